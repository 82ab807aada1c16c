// Table delegates: the tile frame of GridDelegateLayout, its selection line and focus rule,
// and the list delegate held by the library.

#include "griddelegatelayout.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

namespace {

const QColor kFrame(45, 56, 63);
const QColor kCell(200, 200, 200);

struct Painted
{
    QImage image;
    QRect cell;
};

// Paints one cell of a 1x1 model at (x, y, w, h) on a magenta canvas.
template <typename Delegate>
Painted paintCell(Delegate &delegate, QSize cellSize, QStyle::State state, QPoint at = QPoint(5, 5))
{
    QStandardItemModel model(1, 1);
    auto *item = new QStandardItem(QStringLiteral("1"));
    item->setBackground(kCell);
    item->setForeground(kCell); // keep the text out of the pixel checks
    model.setItem(0, 0, item);
    QImage img(cellSize + QSize(10, 10), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(at, cellSize);
    option.state = state | QStyle::State_Enabled;
    option.palette.setColor(QPalette::Highlight, kCell);
    QPainter p(&img);
    delegate.paint(&p, option, model.index(0, 0));
    p.end();
    return {img, option.rect};
}

QColor at(const Painted &p, int dx, int dy)
{
    return QColor(p.image.pixel(p.cell.topLeft() + QPoint(dx, dy)));
}

} // namespace

class TestDelegates : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void tileFrame();
    void selectionLine_data();
    void selectionLine();
    void narrowCellHasNoFrame_data();
    void narrowCellHasNoFrame();
    void drawFrameStrips();
    void focusRectangle();
    void listDelegate();
};

void TestDelegates::defaults()
{
    GridDelegateLayout d;
    QVERIFY(!d.noFocus);
    QCOMPARE(d.frameWidth, 10);
    QCOMPARE(d.frameColor, QColor(Qt::transparent));
    QVERIFY(d.parent() == nullptr);
}

void TestDelegates::tileFrame()
{
    GridDelegateLayout d;
    d.frameColor = kFrame;
    const Painted p = paintCell(d, QSize(100, 38), QStyle::State_None);
    const int w = 100, h = 38;
    // Left and right strips of 10 px, top and bottom strips of 5 px: neighbours are 20 px apart across and 10 px down.
    QCOMPARE(at(p, 0, h / 2), kFrame);
    QCOMPARE(at(p, 9, h / 2), kFrame);
    QCOMPARE(at(p, 10, h / 2), kCell);
    QCOMPARE(at(p, w - 10, h / 2), kFrame);
    QCOMPARE(at(p, w - 11, h / 2), kCell);
    QCOMPARE(at(p, w / 2, 4), kFrame);
    QCOMPARE(at(p, w / 2, 5), kCell);
    QCOMPARE(at(p, w / 2, h - 5), kFrame);
    QCOMPARE(at(p, w / 2, h - 6), kCell);
    // Nothing outside the cell.
    QCOMPARE(QColor(p.image.pixel(p.cell.right() + 1, p.cell.center().y())), QColor(Qt::magenta));
}

void TestDelegates::selectionLine_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("line");
    QTest::newRow("plain") << int(QStyle::State_None) << false;
    QTest::newRow("selected") << int(QStyle::State_Selected) << true;
    QTest::newRow("focus") << int(QStyle::State_HasFocus) << true;
}

void TestDelegates::selectionLine()
{
    QFETCH(int, state);
    QFETCH(bool, line);
    GridDelegateLayout d;
    d.frameColor = kFrame;
    d.noFocus = true;
    const Painted p = paintCell(d, QSize(100, 38), QStyle::State(state));
    const QColor yellow(Qt::yellow);
    QCOMPARE(at(p, 50, 37) == yellow, line);
    QCOMPARE(at(p, 50, 36) == yellow, line);
    QVERIFY(at(p, 50, 35) != yellow);
    // The line runs the whole width, over the side strips too.
    QCOMPARE(at(p, 0, 37) == yellow, line);
}

void TestDelegates::narrowCellHasNoFrame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<bool>("framed");
    QTest::newRow("narrower than the frame") << QSize(10, 38) << 10 << false; // x2 - x1 = 9
    QTest::newRow("just wide enough") << QSize(11, 38) << 10 << true;         // x2 - x1 = 10
    QTest::newRow("too low") << QSize(100, 10) << 10 << false;
    QTest::newRow("frame of 2") << QSize(100, 38) << 2 << false;
    QTest::newRow("frame of 3") << QSize(100, 38) << 3 << true;
}

void TestDelegates::narrowCellHasNoFrame()
{
    QFETCH(QSize, size);
    QFETCH(int, frameWidth);
    QFETCH(bool, framed);
    GridDelegateLayout d;
    d.frameColor = kFrame;
    d.frameWidth = frameWidth;
    const Painted p = paintCell(d, size, QStyle::State_None);
    QCOMPARE(at(p, 0, size.height() / 2) == kFrame, framed);
}

void TestDelegates::drawFrameStrips()
{
    GridDelegateLayout d;
    d.frameWidth = 4;
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    d.drawFrame(2, 2, 17, 17, QBrush(Qt::black), &p);
    p.end();
    auto black = [&img](int x, int y) { return QColor(img.pixel(x, y)) == QColor(Qt::black); };
    QVERIFY(black(2, 10) && black(5, 10) && !black(6, 10));    // left: x1 .. x1 + w - 1
    QVERIFY(black(17, 10) && black(14, 10) && !black(13, 10)); // right: x2 + 1 - w .. x2
    QVERIFY(black(10, 2) && black(10, 3) && !black(10, 4));    // top: y1 .. y1 + w/2 - 1
    QVERIFY(black(10, 17) && black(10, 16) && !black(10, 15)); // bottom: y2 + 1 - w/2 .. y2
    QVERIFY(!black(1, 1) && !black(18, 18));
}

void TestDelegates::focusRectangle()
{
    // A subclass reaches the protected focus hook.
    struct Probe : GridDelegateLayout
    {
        void focus(QPainter *p, const QStyleOptionViewItem &o) { drawFocus(p, o, o.rect); }
    };
    Probe d;
    QImage img(40, 20, QImage::Format_ARGB32);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 20);
    option.state = QStyle::State_HasFocus | QStyle::State_Enabled;
    auto drawn = [&]() {
        img.fill(Qt::white);
        QPainter p(&img);
        d.focus(&p, option);
        p.end();
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 20; ++y)
                if (QColor(img.pixel(x, y)) != QColor(Qt::white))
                    return true;
        return false;
    };
    QVERIFY(drawn());
    d.noFocus = true;
    QVERIFY(!drawn());
}

void TestDelegates::listDelegate()
{
    ListDelegate d;
    d.selectedImages = QStringList{QStringLiteral(":/image/vak_up.png")};
    d.normalImages = QStringList{QStringLiteral(":/image/vak_down.png")};
    const Painted sel = paintCell(d, QSize(200, 40), QStyle::State_Selected);
    QCOMPARE(at(sel, 0, 20), QColor(184, 62, 132)); // marker strip
    QCOMPARE(at(sel, 1, 20), QColor(184, 62, 132));
    QCOMPARE(at(sel, 150, 35), QColor(49, 47, 48)); // selected row fill
    // The picture is scaled into the square (height - 16) at (8, 8).
    const QColor pic = at(sel, 8 + 12, 8 + 14);
    QVERIFY2(pic.red() > 150 && pic.green() < 120, qPrintable(pic.name()));
    const Painted hover = paintCell(d, QSize(200, 40), QStyle::State_MouseOver);
    QCOMPARE(at(hover, 0, 20), QColor(254, 242, 58));
    QCOMPARE(at(hover, 150, 35), QColor(39, 37, 38));
}

QTEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
