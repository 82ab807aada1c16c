// Draws every picture and window icon of the resource tree.
//
// The pictures are our own: each has the path, pixel size and role the client expects,
// and is drawn here with QPainter so that it can be regenerated and reviewed as code.
// Run: zubrc_generator <resources folder>   (or the build target zubrc_regenerate)
// The outputs are committed; the build does not run this program.

#include "dnspictures.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Draws the client's pictures and icons with QPainter and writes them as PNG, JPEG and ICO files
// below a root folder named on the command line. Each drawing routine follows one pattern:
// canvas() makes a blank image, begin() attaches a painter with smoothing switched on, the routine
// draws and ends the painter, and save() or saveIco() writes the result relative to g_root and
// counts it in g_written. main() must set g_root before any of these run, because both writers
// build their target paths from it. The DNS help pictures come from DnsPictures, whose layouts and
// drawing are shared with a test.
QString g_root;
// Raised by each successful save() and saveIco() call, so the closing summary counts files,
// including any written more than once under the same name.
int g_written = 0;

const QColor kPanel(45, 56, 63);
const QColor kTeal(57, 173, 152);
// kUp marks rising prices and kDown falling ones, in the candle picture, the price marks and the
// timer hand.
const QColor kUp(215, 54, 84);
const QColor kDown(134, 187, 55);
// Qt substitutes another installed family when one of these is missing, so the text in the
// pictures can differ between machines.
const QString kLatin = QStringLiteral("DejaVu Sans");
const QString kCjk = QStringLiteral("WenQuanYi Micro Hei");

// Transparent by default, so icons keep clear corners. Premultiplied ARGB is the format QPainter
// draws into fastest; save() converts to the stored format afterwards.
QImage canvas(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Each caller ends the painter before it saves or returns the image, so every stroke has been
// finished when the pixels are read.
void begin(QPainter &p, QImage &img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The target folder is created first, so a new subfolder needs no preparation. JPEG has no alpha
// channel, so a ".jpg" image is flattened to RGB32; only opaque pictures such as the DNS shots use
// that suffix. Passing nullptr as the format lets QImage pick the encoder from the suffix. quality
// -1 keeps the encoder's default. Any failure ends the program with status 1, and files written
// before that stay on disk.
void save(const QImage &img, const QString &rel, int quality = -1)
{
    const QString path = g_root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage out =
        img.convertToFormat(rel.endsWith(QLatin1String(".jpg")) ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (!out.save(path, nullptr, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
}

QFont font(const QString &family, int pixelSize, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The first point of each polygon is the tip, in the middle of the side the arrow points to; the
// other two points span the opposite side. For example, UpArrow in QRectF(11, 1, 10, 7) gives the
// tip (16, 1) and a base from (21, 8) to (11, 8). Every direction not listed, RightArrow included,
// takes the default branch.
QPolygonF triangle(QRectF r, Qt::ArrowType dir)
{
    switch (dir) {
    case Qt::UpArrow:
        return QPolygonF() << QPointF(r.center().x(), r.top()) << r.bottomRight() << r.bottomLeft();
    case Qt::DownArrow:
        return QPolygonF() << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom());
    case Qt::LeftArrow:
        return QPolygonF() << QPointF(r.left(), r.center().y()) << r.topRight() << r.bottomRight();
    default:
        return QPolygonF() << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
    }
}

// A round badge with a glyph drawn by the caller: the message-box kind pictures.
QImage badge(int w, int h, const QColor &c, const std::function<void(QPainter &, QRectF)> &glyph)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    // The 1.5 px inset keeps the whole 1.5 px outline inside the image.
    QRectF r(1.5, 1.5, w - 3, h - 3);
    // Shifting the gradient centre 15% up and to the left puts the highlight in the upper-left of
    // the badge.
    QRadialGradient g(r.center() - QPointF(w * 0.15, h * 0.15), w * 0.7);
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(1, c.darker(115));
    p.setPen(QPen(c.darker(140), 1.5));
    p.setBrush(g);
    p.drawEllipse(r);
    glyph(p, r);
    p.end();
    return img;
}

void messagePictures()
{
    save(badge(67, 67, QColor(36, 132, 206),
               [](QPainter &p, QRectF r) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(Qt::white);
                   const qreal cx = r.center().x();
                   // The dot of the "i" sits a quarter of the way down; the bar below runs from
                   // 38% to 80% of the height.
                   p.drawEllipse(QPointF(cx, r.top() + r.height() * 0.25), r.width() * 0.07, r.width() * 0.07);
                   p.drawRoundedRect(
                       QRectF(cx - r.width() * 0.065, r.top() + r.height() * 0.38, r.width() * 0.13, r.height() * 0.42),
                       3, 3);
               }),
         "image/info.png");
    save(badge(70, 70, QColor(242, 153, 30),
               [](QPainter &p, QRectF r) {
                   p.setPen(Qt::white);
                   p.setFont(font(kLatin, int(r.height() * 0.62), true));
                   // Moving the text rectangle up 2 px lifts the glyph towards the optical centre
                   // of the circle.
                   p.drawText(r.adjusted(0, -2, 0, 0), Qt::AlignCenter, QStringLiteral("?"));
               }),
         "image/question.png");
    save(badge(68, 68, QColor(215, 54, 54),
               [](QPainter &p, QRectF r) {
                   p.setPen(QPen(Qt::white, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap));
                   // Each arm of the cross reaches 22% of the badge's width from the centre in
                   // both axes.
                   const qreal d = r.width() * 0.22;
                   const QPointF c = r.center();
                   p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
                   p.drawLine(c + QPointF(d, -d), c + QPointF(-d, d));
               }),
         "image/error.png");
}

void indicators()
{
    // The unticked box and the unselected radio are open: only a mid-grey outline, which stands
    // out at 3:1 on the white login panel and on the dark slate panel alike, and an inside the
    // panel shows through, so neither reads as a filled (ticked) box on a light panel.
    const QColor outline(130, 140, 146);
    // Both states share one 52 x 52 size, so switching a checkbox between the two images does not
    // shift its layout.
    for (bool checked : {true, false}) {
        QImage img = canvas(52, 52);
        QPainter p;
        begin(p, img);
        if (checked) {
            // The ticked box is filled teal and has a light grey outline of its own.
            p.setPen(QPen(QColor(160, 170, 176), 3));
            p.setBrush(kTeal);
            p.drawRoundedRect(QRectF(3, 3, 46, 46), 7, 7);
            p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF() << QPointF(13, 27) << QPointF(22, 36) << QPointF(39, 16));
        } else {
            p.setPen(QPen(outline, 6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(4, 4, 44, 44), 7, 7);
        }
        p.end();
        save(img, checked ? "image/checkbox_checked.png" : "image/checkbox_unchecked.png");
    }
    // Both radio images are 37 x 37; only the selected one has a filled centre.
    for (bool selected : {true, false}) {
        QImage img = canvas(37, 37);
        QPainter p;
        begin(p, img);
        if (selected) {
            p.setPen(QPen(kTeal, 2.5));
            p.setBrush(QColor(60, 72, 80));
            p.drawEllipse(QRectF(2, 2, 33, 33));
            p.setPen(Qt::NoPen);
            p.setBrush(kTeal);
            p.drawEllipse(QRectF(10, 10, 17, 17));
        } else {
            p.setPen(QPen(outline, 4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(3, 3, 31, 31));
        }
        p.end();
        save(img, selected ? "image/radio_selected.png" : "image/radio_normal.png");
    }
}

// The triangle fills the image less the inset on each side, with half a pixel more trimmed at top
// and bottom. For example, 10 x 9 with inset 1 gives QRectF(1, 1.5, 8, 6).
void smallArrow(int w, int h, Qt::ArrowType dir, const QColor &c, const QString &rel, qreal inset = 1)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(triangle(QRectF(inset, inset + 0.5, w - 2 * inset, h - 2 * inset - 1), dir));
    p.end();
    save(img, rel);
}

void styleArrows()
{
    // Only the combo box arrow is light; the four scroll-bar arrows share the grey bar colour.
    smallArrow(10, 9, Qt::DownArrow, QColor(220, 220, 220), "image/array_down.png");
    const QColor bar(120, 120, 124);
    smallArrow(10, 9, Qt::DownArrow, bar, "image/add-line_vertical.png");
    smallArrow(10, 9, Qt::UpArrow, bar, "image/sub-line_vertical.png");
    smallArrow(9, 10, Qt::RightArrow, bar, "image/add-line_horizontal.png");
    smallArrow(9, 10, Qt::LeftArrow, bar, "image/sub-line_horizontal.png");
}

// Every measure is a fraction of the size s, so one routine serves any icon size. At s = 16 the
// lens spans 1.28 to 10.56 px and its centre is at (5.92, 5.92). The minus stroke is always drawn;
// plus adds the vertical stroke.
void magnifier(QPainter &p, qreal s, bool plus)
{
    p.setPen(QPen(QColor(230, 230, 230), s * 0.12));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.58, s * 0.58));
    p.setPen(QPen(QColor(230, 230, 230), s * 0.17, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.9, s * 0.9));
    p.setPen(QPen(QColor(230, 230, 230), s * 0.09));
    const QPointF c(s * 0.37, s * 0.37);
    p.drawLine(c - QPointF(s * 0.15, 0), c + QPointF(s * 0.15, 0));
    if (plus)
        p.drawLine(c - QPointF(0, s * 0.15), c + QPointF(0, s * 0.15));
}

void chartTools()
{
    {
        QImage img = canvas(16, 16);
        QPainter p;
        begin(p, img);
        QPolygonF cursor;
        // The outline traces the tip, the left edge, the tail and the right notch of a pointer
        // cursor.
        cursor << QPointF(3, 1) << QPointF(3, 13) << QPointF(6, 10) << QPointF(8.5, 15) << QPointF(10.5, 14)
               << QPointF(8, 9) << QPointF(12, 9);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(cursor);
        p.end();
        save(img, "image/pointer.png");
    }
    {
        // Four-way move arrow: the scroll tool of the chart.
        QImage img = canvas(32, 32);
        QPainter p;
        begin(p, img);
        // Two crossing strokes form the shaft; a triangle at each of the four ends makes the
        // heads.
        p.setPen(QPen(QColor(230, 230, 230), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 5), QPointF(16, 27));
        p.drawLine(QPointF(5, 16), QPointF(27, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 230));
        p.drawPolygon(triangle(QRectF(11, 1, 10, 7), Qt::UpArrow));
        p.drawPolygon(triangle(QRectF(11, 24, 10, 7), Qt::DownArrow));
        p.drawPolygon(triangle(QRectF(1, 11, 7, 10), Qt::LeftArrow));
        p.drawPolygon(triangle(QRectF(24, 11, 7, 10), Qt::RightArrow));
        p.end();
        save(img, "image/arrow.png");
    }
    for (bool plus : {true, false}) {
        QImage img = canvas(16, 16);
        QPainter p;
        begin(p, img);
        magnifier(p, 16, plus);
        p.end();
        save(img, plus ? "image/zoomin.png" : "image/zoomout.png");
    }
    {
        QImage img = canvas(44, 49);
        QPainter p;
        begin(p, img);
        struct Candle
        {
            qreal x, hi, lo, open, close;
        } candles[] = {{8, 8, 40, 14, 30}, {22, 14, 46, 36, 22}, {36, 3, 30, 24, 9}};
        // Each candle is a wick from hi to lo with a body between open and close. The first
        // candle, open 14 and close 30, has its close lower on the image, so it is falling: it is
        // drawn in kDown with a body at y 14 and 16 px tall.
        for (const Candle &c : candles) {
            const bool rising = c.close < c.open; // y grows downwards
            const QColor col = rising ? kUp : kDown;
            p.setPen(QPen(col, 1.5));
            p.drawLine(QPointF(c.x, c.hi), QPointF(c.x, c.lo));
            p.setBrush(col);
            p.drawRect(QRectF(c.x - 4.5, qMin(c.open, c.close), 9, qAbs(c.open - c.close)));
        }
        p.end();
        save(img, "image/vak_kxian.png");
    }
    {
        QImage img = canvas(50, 51);
        QPainter p;
        begin(p, img);
        p.setPen(QPen(QColor(120, 130, 136), 1.5));
        p.drawLine(QPointF(4, 4), QPointF(4, 47));
        p.drawLine(QPointF(4, 47), QPointF(47, 47));
        p.setPen(QPen(kTeal, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A line in the teal of the checked indicators, drawn over the two axes.
        p.drawPolyline(QPolygonF() << QPointF(7, 38) << QPointF(16, 26) << QPointF(24, 32) << QPointF(34, 14)
                                   << QPointF(45, 20));
        p.end();
        save(img, "image/vak_zhexian.png");
    }
}

void priceMarks()
{
    // An inset of 1.5 leaves a wider transparent border than the scroll arrows have.
    smallArrow(13, 14, Qt::UpArrow, kUp, "image/vak_up.png", 1.5);
    smallArrow(13, 14, Qt::DownArrow, kDown, "image/vak_down.png", 1.5);
    for (bool up : {true, false}) {
        // Arrow with a stem, wider than the plain marks, for table cells.
        QImage img = canvas(20, 14);
        QPainter p;
        begin(p, img);
        p.setPen(Qt::NoPen);
        p.setBrush(up ? kUp : kDown);
        QPolygonF arrow;
        // Up and down are mirror images: a head 7 px deep and 14 px wide, then a stem 5 px wide to
        // the opposite edge.
        if (up)
            arrow << QPointF(10, 0.5) << QPointF(17, 7.5) << QPointF(12.5, 7.5) << QPointF(12.5, 13.5)
                  << QPointF(7.5, 13.5) << QPointF(7.5, 7.5) << QPointF(3, 7.5);
        else
            arrow << QPointF(10, 13.5) << QPointF(17, 6.5) << QPointF(12.5, 6.5) << QPointF(12.5, 0.5)
                  << QPointF(7.5, 0.5) << QPointF(7.5, 6.5) << QPointF(3, 6.5);
        p.drawPolygon(arrow);
        p.end();
        save(img, up ? "image/vak_up2.png" : "image/vak_down2.png");
    }
}

void timerPicture()
{
    // A stop-watch over a soft dial: the countdown picture of the trading control.
    QImage img = canvas(626, 556);
    QPainter p;
    begin(p, img);
    // The centre is below the middle of the image, to leave room for the crown at the top.
    const QPointF c(313, 300);
    const qreal r = 230;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 84, 93));
    // The crown button is drawn straight above the dial.
    p.drawRoundedRect(QRectF(c.x() - 38, 22, 76, 46), 10, 10);
    p.save();
    p.translate(c);
    // After the rotation, the rectangle drawn straight above the centre lands 40 degrees
    // clockwise: the side button. It sits outside the dial's radius, so the face drawn next does
    // not cover it.
    p.rotate(40);
    p.drawRoundedRect(QRectF(-22, -r - 40, 44, 40), 8, 8);
    p.restore();
    QRadialGradient face(c - QPointF(60, 60), r * 1.3);
    face.setColorAt(0, QColor(78, 95, 105));
    face.setColorAt(1, QColor(38, 47, 53));
    p.setPen(QPen(kTeal, 14));
    p.setBrush(face);
    p.drawEllipse(c, r, r);
    // Sixty ticks, 6 degrees apart. Every fifth tick is longer (starts 38 px in) and thicker (6
    // px). Using sin for x and -cos for y puts angle 0 at the top and turns clockwise.
    for (int i = 0; i < 60; ++i) {
        const qreal a = qDegreesToRadians(i * 6.0);
        const qreal inner = (i % 5 == 0) ? r - 38 : r - 20;
        p.setPen(QPen(QColor(220, 226, 230), i % 5 == 0 ? 6 : 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(qSin(a), -qCos(a)) * inner, c + QPointF(qSin(a), -qCos(a)) * (r - 12));
    }
    // The elapsed sector and the hand.
    QPainterPath sector;
    sector.moveTo(c);
    // In Qt's arc angles, 90 is the top and positive angles run counterclockwise, so the sweep of
    // -110 runs 110 degrees clockwise from the top. That matches the hand, whose 110 degrees are
    // measured clockwise from the top by the same sin and -cos rule.
    sector.arcTo(QRectF(c.x() - r + 45, c.y() - r + 45, 2 * (r - 45), 2 * (r - 45)), 90, -110);
    sector.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(57, 173, 152, 90));
    p.drawPath(sector);
    const qreal ha = qDegreesToRadians(110.0);
    p.setPen(QPen(kUp, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(qSin(ha), -qCos(ha)) * (r - 55));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 236, 240));
    p.drawEllipse(c, 16, 16);
    p.end();
    save(img, "image/timer.png");
}

// The circle is cut into 2 * teeth equal arcs of pi / teeth radians: even ones lie on radius r
// (the tooth tops), odd ones on 0.78 r (the gaps). Joining each arc's start to the previous end
// gives the radial flanks. With 8 teeth that makes 16 arcs of 22.5 degrees. The hub circle is
// added to the same path, and the odd-even fill rule leaves it as a hole.
void gear(QPainter &p, QPointF c, qreal r, int teeth)
{
    QPainterPath path;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = M_PI * i / teeth;
        const qreal a1 = M_PI * (i + 1) / teeth;
        const qreal rr = (i % 2 == 0) ? r : r * 0.78;
        const QPointF p0 = c + QPointF(qCos(a0), qSin(a0)) * rr;
        const QPointF p1 = c + QPointF(qCos(a1), qSin(a1)) * rr;
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, r * 0.32, r * 0.32);
    path.setFillRule(Qt::OddEvenFill);
    p.drawPath(path);
}

void menuIcons()
{
    const QColor ink(236, 240, 242);
    // The lambda wraps the canvas, begin, end and save pattern, so each icon below supplies only
    // its drawing.
    auto icon = [&](int w, int h, const QString &rel, const std::function<void(QPainter &)> &draw) {
        QImage img = canvas(w, h);
        QPainter p;
        begin(p, img);
        draw(p);
        p.end();
        save(img, rel);
    };
    icon(69, 69, "image/settings.png", [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        gear(p, QPointF(34.5, 34.5), 30, 8);
    });
    icon(69, 69, "image/bell.png", [&](QPainter &p) {
        QPainterPath bell;
        bell.moveTo(12, 52);
        bell.cubicTo(18, 46, 17, 34, 19, 26);
        bell.cubicTo(21, 14, 48, 14, 50, 26);
        bell.cubicTo(52, 34, 51, 46, 57, 52);
        bell.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(bell);
        p.drawEllipse(QPointF(34.5, 58), 6, 6);
        p.drawEllipse(QPointF(34.5, 13), 4, 4);
    });
    icon(64, 64, "image/version.png", [&](QPainter &p) {
        p.setPen(QPen(ink, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(12, 6, 40, 52), 4, 4);
        p.setFont(font(kLatin, 26, true));
        p.drawText(QRectF(12, 6, 40, 52), Qt::AlignCenter, QStringLiteral("V"));
    });
    icon(64, 64, "image/huanyuan.png", [&](QPainter &p) {
        p.setPen(QPen(ink, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(20, 10, 34, 30));
        // The front square is filled with the panel colour, so the back square's lines do not show
        // through it.
        p.setBrush(QColor(45, 56, 63));
        p.drawRect(QRectF(10, 24, 34, 30));
    });
    icon(69, 69, "image/zuidahua.png", [&](QPainter &p) {
        p.setPen(QPen(ink, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(12, 12, 45, 45));
        p.drawLine(QPointF(12, 20), QPointF(57, 20));
    });
    icon(69, 69, "image/zuixiaohua.png", [&](QPainter &p) {
        p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 48), QPointF(55, 48));
    });
    icon(64, 64, "image/guanbi.png", [&](QPainter &p) {
        p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(50, 50));
        p.drawLine(QPointF(50, 14), QPointF(14, 50));
    });
    icon(64, 64, "image/user.png", [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QRectF(1, 1, 62, 62));
        p.setBrush(QColor(220, 228, 232));
        p.drawEllipse(QPointF(32, 24), 11, 11);
        QPainterPath body;
        body.moveTo(12, 55);
        body.cubicTo(13, 38, 51, 38, 52, 55);
        body.closeSubpath();
        p.drawPath(body);
    });
    icon(16, 16, "image/save.png", [&](QPainter &p) {
        p.setPen(QPen(QColor(40, 60, 90), 1));
        p.setBrush(QColor(70, 110, 170));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(210, 215, 220));
        p.drawRect(QRectF(4, 9, 8, 5.5));
    });
    // Arrows of a list-scroll box: to the bottom, to the top, one up, one down.
    struct Nav
    {
        // bar adds a flat line in front of the tip: the "to the bottom" and "to the top" arrows.
        const char *name;
        Qt::ArrowType dir;
        bool bar;
    } navs[] = {{"image/btm.png", Qt::DownArrow, true},
                {"image/top.png", Qt::UpArrow, true},
                {"image/up.png", Qt::UpArrow, false},
                {"image/down.png", Qt::DownArrow, false}};
    for (const Nav &n : navs)
        icon(21, 20, n.name, [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            const bool up = n.dir == Qt::UpArrow;
            // The triangle is shifted away from the bar's side. An up arrow spans y 6 to 16, with
            // its bar at y 2; a down arrow spans y 3 to 13, with its bar at y 15.
            p.drawPolygon(triangle(QRectF(3, up ? 6 : 3, 15, 10), n.dir));
            if (n.bar)
                p.drawRect(QRectF(3, up ? 2 : 15, 15, 2.5));
        });
    for (const char *name : {"image/comBg.png", "image/conBg.png"}) {
        // Only "image/conBg.png" contains "con", so it alone gets the lighter top colour of the
        // gradient.
        const bool con = QByteArray(name).contains("con");
        icon(328, 278, name, [&](QPainter &p) {
            QLinearGradient g(0, 0, 0, 278);
            g.setColorAt(0, con ? QColor(58, 72, 80) : QColor(50, 62, 70));
            g.setColorAt(1, QColor(36, 45, 51));
            p.setPen(QPen(QColor(99, 99, 99), 1));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(0.5, 0.5, 327, 277), 6, 6);
            p.setPen(QPen(QColor(255, 255, 255, 18), 1));
            // Faint horizontal lines every 40 px, from y 40 down to y 240.
            for (int y = 40; y < 278; y += 40)
                p.drawLine(QPointF(8, y), QPointF(320, y));
        });
    }
}

// An edition's mark: a rounded tile in the edition's colour with its initial.
void editionTile(QPainter &p, QRectF r, const QColor &c, const QString &letter)
{
    // The corner radius, the ring inset and the letter size are fractions of the tile, so one
    // routine draws sizes from 16 px up. The pen width stays at least 1 px and the font at least 6
    // px, so the smallest tiles still show both.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.lighter(125));
    g.setColorAt(1, c.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.2, r.height() * 0.2);
    p.setPen(QPen(QColor(255, 255, 255, 200), qMax<qreal>(1, r.width() * 0.035)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(r.width() * 0.14, r.height() * 0.14, -r.width() * 0.14, -r.height() * 0.14));
    p.setPen(Qt::white);
    p.setFont(font(kLatin, qMax(6, int(r.height() * 0.46)), true));
    p.drawText(r, Qt::AlignCenter, letter);
}

struct Edition
{
    const char *tag;
    QColor color;
    const char *letter;
};

const Edition kEditions[] = {
    {"tolm", QColor(33, 150, 243), "T"},  {"kuvet", QColor(0, 150, 136), "K"},  {"cavro", QColor(121, 85, 72), "C"},
    {"vogra", QColor(156, 39, 176), "V"}, {"senka", QColor(255, 152, 0), "S"},  {"lirop", QColor(76, 175, 80), "L"},
    {"nimbo", QColor(63, 81, 181), "N"},  {"pomel", QColor(233, 30, 99), "P"},  {"porra", QColor(255, 87, 34), "R"},
    {"tavel", QColor(0, 188, 212), "A"},  {"bodri", QColor(96, 125, 139), "B"}, {"dekla", QColor(139, 195, 74), "D"},
    {"ulmet", QColor(205, 220, 57), "U"}, {"wesla", QColor(103, 58, 183), "W"}, {"quarn", QColor(158, 158, 158), "Q"},
};

QImage editionImage(int w, int h, const QColor &c, const QString &letter)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    // The margin grows with the width but never drops below half a pixel: 128 px gives 4, and 16
    // px gives 0.5.
    const qreal m = qMax<qreal>(0.5, w / 32.0);
    editionTile(p, QRectF(m, m, w - 2 * m, h - 2 * m), c, letter);
    p.end();
    return img;
}

// Writes an ICO file whose entries are PNG streams (readable by Qt's ICO reader and by Windows).
void saveIco(const QList<QImage> &images, const QString &rel)
{
    // Each image is encoded as a PNG stream in memory first, because the directory written below
    // needs each stream's byte size and offset.
    QList<QByteArray> blobs;
    for (const QImage &img : images) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.convertToFormat(QImage::Format_ARGB32).save(&buf, "PNG");
        blobs << png;
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // The header has three little-endian 16-bit fields: reserved 0, type 1 (icon) and the image
    // count.
    s << quint16(0) << quint16(1) << quint16(images.size());
    // Image data starts after the 6-byte header and one 16-byte directory entry per image; for
    // five images that is offset 86.
    quint32 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const QImage &img = images.at(i);
        // Width or height 0 in an entry stands for 256 in the ICO directory, which is why 256 and
        // larger are stored as 0. Then come no palette, a reserved byte, 1 plane, 32 bits per
        // pixel, the stream size and its offset.
        s << quint8(img.width() >= 256 ? 0 : img.width()) << quint8(img.height() >= 256 ? 0 : img.height()) << quint8(0)
          << quint8(0) << quint16(1) << quint16(32) << quint32(blobs.at(i).size()) << quint32(offset);
        offset += blobs.at(i).size();
    }
    for (const QByteArray &b : blobs)
        out.append(b);
    // Unlike save(), this does not create the folder; "image" already exists by the time
    // windowIcons runs, because earlier save() calls create it.
    const QString path = g_root + QLatin1Char('/') + rel;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
}

void windowIcons()
{
    QList<QImage> mainSizes;
    // The main icon carries five sizes from 64 down to 16, each drawn separately rather than
    // scaled from one.
    for (int s : {64, 48, 32, 24, 16})
        mainSizes << editionImage(s, s, kTeal, QStringLiteral("M"));
    saveIco(mainSizes, "image/main.ico");
    for (const Edition &e : kEditions) {
        const QString tag = QString::fromLatin1(e.tag);
        saveIco({editionImage(128, 128, e.color, QString::fromLatin1(e.letter))}, "image/main" + tag + ".ico");
        // The kuvet and quarn editions get only the ICO file; every other edition also gets a 128
        // px PNG.
        if (tag != QLatin1String("kuvet") && tag != QLatin1String("quarn"))
            save(editionImage(128, 128, e.color, QString::fromLatin1(e.letter)), "image/main" + tag + ".png");
    }
    // The nimbo edition also has its logo as drawn for its icon-font mark.
    {
        QImage img = canvas(128, 128);
        QPainter p;
        begin(p, img);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(63, 81, 181));
        p.drawEllipse(QRectF(4, 4, 120, 120));
        p.setPen(Qt::white);
        p.setFont(font(kLatin, 64, true));
        p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, QStringLiteral("N"));
        p.end();
        save(img, "image/mainnimbottf.png");
    }
    save(editionImage(64, 63, QColor(156, 39, 176), QStringLiteral("V")), "image/mainvogra6464.png");
    save(editionImage(48, 48, kPanel.lighter(160), QStringLiteral("Z")), "image/logo.png");
}

void helpPictures()
{
    // Each shot carries its own path, kept under "imgaes" as it stands. All of them are written
    // with quality 85; the one PNG shot ignores that setting.
    for (const DnsPictures::Shot &shot : DnsPictures::shots())
        save(DnsPictures::draw(shot), shot.file, 85);

    QImage img = canvas(408, 171);
    QPainter p;
    begin(p, img);
    editionTile(p, QRectF(18, 35, 100, 100), QColor(33, 150, 243), QStringLiteral("T"));
    p.setPen(Qt::white);
    p.setFont(font(kCjk, 40, true));
    p.drawText(QRectF(136, 30, 260, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("欢迎使用"));
    p.setFont(font(kLatin, 22, true));
    p.setPen(QColor(144, 202, 249));
    p.drawText(QRectF(138, 92, 260, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TOLM TRADER"));
    p.end();
    save(img, "imgaes/tolmlogin_welcom.png");
}

void shortcutPictures()
{
    // The numbers become part of each file name, so each of the two sets yields seven tiles.
    const QStringList numbers = {"03", "06", "08", "10", "12", "14", "16"};
    struct Set
    {
        QString prefix;
        QColor color;
    } sets[] = {{QStringLiteral("UI股市-玫红色_"), QColor(214, 40, 120)},
                {QStringLiteral("蓝色_"), QColor(30, 120, 210)}};
    for (const Set &set : sets) {
        for (int i = 0; i < numbers.size(); ++i) {
            QImage img = canvas(76, 76);
            QPainter p;
            begin(p, img);
            p.setPen(Qt::NoPen);
            p.setBrush(set.color);
            p.drawRoundedRect(QRectF(2, 2, 72, 72), 14, 14);
            // Each tile shows a small bar chart whose bars rise with the picture's number.
            p.setBrush(QColor(255, 255, 255, 220));
            for (int b = 0; b < 4; ++b) {
                // Bar heights cycle through 10, 18, 26, 34 and 42 px, shifted by the tile's index.
                // Tile 0 gets 10, 18, 26 and 34; tile 3 gets 34, 42, 10 and 18.
                const qreal bh = 10 + ((b + i) % 5) * 8;
                p.drawRect(QRectF(16 + b * 12, 60 - bh, 8, bh));
            }
            p.end();
            // The file name is the set's prefix followed by the number, for example the blue set's
            // prefix with "03.png".
            save(img, "shortcutImages/" + set.prefix + numbers.at(i) + ".png");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The variable must be set before QGuiApplication is created; with it the program needs no
    // display. The application object itself is needed for the fonts the text drawing uses.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The argument is checked only after the application object is created; a wrong count ends
    // with status 2 before any file is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    // Made absolute once here, so every path built from g_root stays the same whatever the
    // routines below do.
    g_root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    messagePictures();
    indicators();
    styleArrows();
    chartTools();
    priceMarks();
    timerPicture();
    menuIcons();
    windowIcons();
    helpPictures();
    shortcutPictures();
    // The count is printed only when every routine has finished, because any write failure exits
    // earlier.
    std::printf("%d files written under %s\n", g_written, qPrintable(g_root));
    return 0;
}
