#ifndef DNSPICTURES_H
#define DNSPICTURES_H

// The pictures of the update-help page's DNS steps: each a plain mock-up of the Windows window
// its step talks about, with the entry the step asks for framed in red. Shared by the
// generator, which draws them into the resource tree, and by the test that holds each picture
// to the text of its step and the server addresses the help gives.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVector>

namespace DnsPictures {

enum class RowKind
{
    Text,            // plain window text
    Link,            // a blue link in a side pane
    Item,            // an entry of a list or menu
    Selected,        // the selected entry of a list or menu
    Checked,         // a list entry with a ticked box
    CheckedSelected, // the selected list entry, with a ticked box
    Radio,           // an option button, unselected
    RadioOn,         // an option button, selected
    Field,           // a caption with a filled-in address box
    Buttons          // a row of push buttons, the words separated by '|'
};

struct Row
{
    RowKind kind;
    QString text;
    bool marked = false; // framed in red: what the step asks the user to use
    QString value = {};  // the address typed into a Field
};

struct Shot
{
    QString file; // below the resource tree's root
    int width;
    int height;
    QString title; // window title; empty for the desktop corner with the tray menu
    QVector<Row> rows;

    // Every word the picture shows.
    QStringList texts() const
    {
        QStringList all;
        if (!title.isEmpty())
            all << title;
        for (const Row &r : rows) {
            if (r.kind == RowKind::Buttons)
                all << r.text.split(QLatin1Char('|'));
            else
                all << r.text;
            if (!r.value.isEmpty())
                all << r.value;
        }
        return all;
    }
};

// The primary and alternate name servers of the help text's step 5.
inline QString primaryServer()
{
    return QStringLiteral("114.114.114.114");
}
inline QString alternateServer()
{
    return QStringLiteral("114.114.115.115");
}

inline QVector<Shot> shots()
{
    using K = RowKind;
    return {
        // Step 1: the network icon's menu in the task bar.
        {QStringLiteral("imgaes/DNS/dns01.jpg"),
         850,
         602,
         QString(),
         {{K::Item, QStringLiteral("疑难解答")}, {K::Selected, QStringLiteral("打开网络和共享中心"), true}}},
        // Or: "网络" in the left pane of "此电脑", and its menu with "属性".
        {QStringLiteral("imgaes/DNS/dns0102.png"),
         337,
         160,
         QStringLiteral("此电脑"),
         {{K::Item, QStringLiteral("快速访问")},
          {K::Item, QStringLiteral("此电脑")},
          {K::Selected, QStringLiteral("网络"), true}}},
        {QStringLiteral("imgaes/DNS/dns0101.png"),
         337,
         118,
         QStringLiteral("网络"),
         {{K::Item, QStringLiteral("打开")}, {K::Selected, QStringLiteral("属性"), true}}},
        // Step 2: the link on the left of the network and sharing centre.
        {QStringLiteral("imgaes/DNS/dns02.jpg"),
         640,
         480,
         QStringLiteral("网络和共享中心"),
         {{K::Link, QStringLiteral("控制面板主页")},
          {K::Link, QStringLiteral("更改适配器设置"), true},
          {K::Link, QStringLiteral("更改高级共享设置")},
          {K::Text, QStringLiteral("查看基本网络信息并设置连接")}}},
        // Step 3: the connection's menu with "属性".
        {QStringLiteral("imgaes/DNS/dns03.jpg"),
         420,
         470,
         QStringLiteral("网络连接"),
         {{K::Selected, QStringLiteral("本地连接")},
          {K::Item, QStringLiteral("禁用")},
          {K::Item, QStringLiteral("状态")},
          {K::Item, QStringLiteral("诊断")},
          {K::Selected, QStringLiteral("属性"), true}}},
        // Step 4: the connection's properties, "网络" tab, the IPv4 entry and its button.
        {QStringLiteral("imgaes/DNS/dns04.jpg"),
         480,
         540,
         QStringLiteral("本地连接 属性"),
         {{K::Text, QStringLiteral("网络")},
          {K::Text, QStringLiteral("此连接使用下列项目:")},
          {K::Checked, QStringLiteral("Microsoft 网络客户端")},
          {K::Checked, QStringLiteral("Internet 协议版本 6 (TCP/IPv6)")},
          {K::CheckedSelected, QStringLiteral("Internet 协议版本 4 (TCP/IPv4)"), true},
          {K::Buttons, QStringLiteral("安装|卸载|属性")}}},
        // Step 5: the two name servers of the help text, then OK.
        {QStringLiteral("imgaes/DNS/dns05.jpg"),
         677,
         342,
         QStringLiteral("Internet 协议版本 4 (TCP/IPv4) 属性"),
         {{K::Radio, QStringLiteral("自动获得 DNS 服务器地址(B)")},
          {K::RadioOn, QStringLiteral("使用下面的 DNS 服务器地址(E):"), true},
          {K::Field, QStringLiteral("首选 DNS 服务器(P):"), true, primaryServer()},
          {K::Field, QStringLiteral("备用 DNS 服务器(A):"), true, alternateServer()},
          {K::Buttons, QStringLiteral("确定|取消")}}},
    };
}

inline QFont pixelFont(int pixelSize)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

inline QImage draw(const Shot &shot)
{
    QImage img(shot.width, shot.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(240, 240, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor red(215, 54, 84);
    const QColor ink(30, 30, 30);
    const int rowHeight = 30;
    QRectF area;
    if (shot.title.isEmpty()) {
        // The desktop corner: a task bar along the bottom, the tray menu above its right end.
        p.fillRect(QRectF(0, 0, shot.width, shot.height), QColor(0, 90, 158));
        p.fillRect(QRectF(0, shot.height - 44, shot.width, 44), QColor(20, 28, 36));
        const QRectF icon(shot.width - 150, shot.height - 34, 24, 24);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(icon.left() + 4 + i * 7, icon.bottom()),
                       QPointF(icon.left() + 4 + i * 7, icon.bottom() - 6 - i * 6));
        const qreal w = 300, h = shot.rows.size() * rowHeight + 12;
        area = QRectF(shot.width - 330, shot.height - 54 - h, w, h);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(area);
        area.adjust(6, 6, -6, -6);
    } else {
        // A window: frame, title bar and the client area the rows go into.
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 0.5, shot.width - 1, shot.height - 1));
        QLinearGradient bar(0, 0, 0, 28);
        bar.setColorAt(0, QColor(70, 130, 200));
        bar.setColorAt(1, QColor(40, 100, 170));
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRect(QRectF(1, 1, shot.width - 2, 27));
        p.setPen(Qt::white);
        p.setFont(pixelFont(14));
        p.drawText(QRectF(10, 1, shot.width - 20, 27), Qt::AlignVCenter | Qt::AlignLeft, shot.title);
        area = QRectF(16, 40, shot.width - 32, shot.height - 52);
    }
    p.setFont(pixelFont(14));
    qreal y = area.top();
    for (const Row &r : shot.rows) {
        const QRectF line(area.left(), y, area.width(), rowHeight - 4);
        QRectF mark = line;
        switch (r.kind) {
        case RowKind::Text:
            p.setPen(ink);
            p.drawText(line.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, r.text);
            break;
        case RowKind::Link:
            p.setPen(QColor(0, 84, 166));
            p.drawText(line.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, r.text);
            mark.setWidth(p.fontMetrics().horizontalAdvance(r.text) + 16);
            break;
        case RowKind::Item:
        case RowKind::Selected:
        case RowKind::Checked:
        case RowKind::CheckedSelected: {
            if (r.kind == RowKind::Selected || r.kind == RowKind::CheckedSelected)
                p.fillRect(line, QColor(204, 232, 255));
            qreal x = line.left() + 6;
            if (r.kind == RowKind::Checked || r.kind == RowKind::CheckedSelected) {
                // A ticked box in front of the list entry.
                const QRectF box(x, line.center().y() - 7, 14, 14);
                p.setPen(QPen(QColor(90, 90, 90), 1));
                p.setBrush(Qt::white);
                p.drawRect(box);
                p.setPen(QPen(ink, 2));
                p.drawPolyline(QPolygonF() << box.topLeft() + QPointF(3, 7) << box.topLeft() + QPointF(6, 11)
                                           << box.topLeft() + QPointF(11, 3));
                x += 22;
            }
            p.setPen(ink);
            p.drawText(QRectF(x, line.top(), line.right() - x, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       r.text);
            break;
        }
        case RowKind::Radio:
        case RowKind::RadioOn: {
            const QRectF dot(line.left() + 6, line.center().y() - 7, 14, 14);
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.setBrush(Qt::white);
            p.drawEllipse(dot);
            if (r.kind == RowKind::RadioOn) {
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                p.drawEllipse(dot.adjusted(4, 4, -4, -4));
            }
            p.setPen(ink);
            p.drawText(line.adjusted(28, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, r.text);
            break;
        }
        case RowKind::Field: {
            p.setPen(ink);
            p.drawText(line.adjusted(28, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, r.text);
            const QRectF box(line.left() + 230, line.top() + 1, 220, line.height() - 2);
            p.setPen(QPen(QColor(120, 120, 120), 1));
            p.setBrush(Qt::white);
            p.drawRect(box);
            p.setPen(ink);
            p.drawText(box.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, r.value);
            mark.setRight(box.right() + 6);
            break;
        }
        case RowKind::Buttons: {
            const QStringList words = r.text.split(QLatin1Char('|'));
            qreal x = line.right() - words.size() * 96;
            for (const QString &word : words) {
                const QRectF button(x, line.top(), 86, line.height());
                p.setPen(QPen(QColor(120, 120, 120), 1));
                p.setBrush(QColor(225, 225, 225));
                p.drawRect(button);
                p.setPen(ink);
                p.drawText(button, Qt::AlignCenter, word);
                // The step's last click (属性 or 确定) is framed.
                if (word == QStringLiteral("属性") || word == QStringLiteral("确定")) {
                    p.setPen(QPen(red, 3));
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(button.adjusted(-4, -4, 4, 4), 5, 5);
                }
                x += 96;
            }
            break;
        }
        }
        if (r.marked) {
            p.setPen(QPen(red, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(mark.adjusted(-3, -2, 3, 2), 5, 5);
        }
        y += rowHeight;
    }
    p.end();
    return img;
}

} // namespace DnsPictures

#endif // DNSPICTURES_H
