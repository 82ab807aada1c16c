// The readability check on widgets made to show one fault each, and on clean ones it must pass.
#include "readabilitycheck.h"
#include "stylewarnings.h"

#include "griddelegatelayout.h"

#include <qchartviewer.h>
#include <xychart.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using Builder = std::function<QWidget *()>;
// Lets a std::function that builds a screen travel through a QTest data column, so each row's
// widgets are made only when findings() runs that row and live only for its check.
Q_DECLARE_METATYPE(Builder)

namespace {

// Makes the top-level widget the checks are run on. Its object name is "panel" so that rules
// written as QWidget#panel{...}, like dark and white below, colour this widget alone and leave its
// children with their own or the platform's colours. The 320x200 default is the size
// renderWritesPicture expects back.
QWidget *panel(const QString &style, int w = 320, int h = 200)
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("panel"));
    p->setStyleSheet(style);
    p->resize(w, h);
    return p;
}

// Creates a child of type T at a fixed geometry in its parent's coordinates. The object name is
// what each finding line starts with, so the expected fragments in findings_data name widgets by
// it.
template <typename T> T *add(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

// A plain three-row, two-column table, 300x150 at (10, 10). Its first column holds the longer
// texts: at a width of 40 they are elided, one finding per row, while 120 fits them, as the clean
// rows expect.
QTableWidget *table(QWidget *parent, int firstColumnWidth)
{
    auto *t = add<QTableWidget>(parent, "tableWidget", QRect(10, 10, 300, 150));
    t->setColumnCount(2);
    t->setRowCount(3);
    t->setHorizontalHeaderLabels({QStringLiteral("合约"), QStringLiteral("价格")});
    for (int r = 0; r < 3; ++r) {
        t->setItem(r, 0, new QTableWidgetItem(QStringLiteral("美原油连续%1").arg(r)));
        t->setItem(r, 1, new QTableWidgetItem(QStringLiteral("45.%1").arg(r)));
    }
    t->setColumnWidth(0, firstColumnWidth);
    return t;
}

// An orders table as the trading screen has it: tiles in a dark frame, times centred in a
// column of the given width.
QTableWidget *tileTable(QWidget *parent, int timeColumnWidth)
{
    // 440 px wide, so the panels that hold it are made 460 px wide instead of panel's default 320.
    auto *t = add<QTableWidget>(parent, "tableOrders", QRect(10, 10, 440, 150));
    QFont font = t->font();
    // A fixed pixel size makes the width that "time cut by the tile frame" measures with
    // QFontMetrics(t->font()) the width the table actually draws with.
    font.setPixelSize(12);
    t->setFont(font);
    auto *delegate = new GridDelegateLayout(t);
    // The frame is drawn in the same colour as the table's background set below, so the strips
    // show as background over the edges of each cell.
    delegate->frameColor = QColor(45, 56, 63);
    t->setItemDelegate(delegate);
    t->setStyleSheet(QStringLiteral("QTableWidget{background-color: rgb(45, 56, 63); color: white;}"));
    t->setColumnCount(2);
    t->setRowCount(1);
    t->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("下单时间")});
    // Tile rows are 38 px high.
    t->verticalHeader()->setDefaultSectionSize(38);
    const QStringList row{QStringLiteral("202612122058280014"), QStringLiteral("2026-12-12 20:54:21")};
    for (int c = 0; c < 2; ++c) {
        auto *item = new QTableWidgetItem(row.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        t->setItem(0, c, item);
    }
    // The id column is fixed at 170; only the time column's width comes from the caller, and "time
    // cut by the tile frame" passes 0 and then sets it itself.
    t->setColumnWidth(0, 170);
    t->setColumnWidth(1, timeColumnWidth);
    return t;
}

// A dark chart with time labels under its plot and price labels left of it, and a tag drawn on
// its cursor layer: the date tag at the bottom left, over the first time label, or a price tag
// over the middle price label. With pointerOnPlot the pointer is over the plot.
enum class Tag
{
    Date,
    Price
};
QWidget *chartWithTag(bool pointerOnPlot, Tag tag = Tag::Date)
{
    // A chart viewer named "chartViewer", the name the expected findings start with.
    auto *viewer = new QChartViewer;
    viewer->setObjectName(QStringLiteral("chartViewer"));
    // The background 0x1C2329 is dark, behind light grey axis labels.
    auto *c = new XYChart(400, 160, 0x1C2329);
    // The plot spans x 30 to 370 and y 10 to 120, so the time labels sit below y 120 and the price
    // labels left of x 30.
    c->setPlotArea(30, 10, 340, 110, Chart::Transparent, -1, Chart::Transparent, Chart::Transparent);
    c->addLineLayer({1, 3, 2}, 0xCCFFDD);
    // A scale from 0 to 2 in steps of 1 gives the time labels 0, 1 and 2. The first, "0", stands
    // at the plot's left edge, where the date tag is drawn.
    c->xAxis()->setLinearScale(0, 2, 1);
    c->xAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, 0xCCCCCC);
    c->yAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, 0xCCCCCC);
    // The date tag starts at (0, 124), just below the plot's bottom at 120, over the label "0".
    // The price tag starts at (0, 58), near the plot's vertical middle, where the expected finding
    // places the label "2".
    if (tag == Tag::Date)
        c->initDynamicLayer()->text(QStringLiteral("<*font,bgColor=000000*> 2026/12/13 21:02:00 <*/font*>"),
                                    QStringLiteral("arialbd.ttf"), 10, 0xFFFFFF, 0, 124, Chart::TopLeft);
    else
        c->initDynamicLayer()->text(QStringLiteral("<*font,bgColor=000000*>2.02<*/font*>"),
                                    QStringLiteral("arialbd.ttf"), 10, 0xFFFFFF, 0, 58, Chart::TopLeft);
    viewer->setChart(c);
    // The pointer at (200, 60) lies inside the plot area. The row that does this expects no
    // finding, while the two rows without it expect one each.
    if (pointerOnPlot) {
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 60), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &move);
    }
    return viewer;
}

// A large price in a scroll area 80 px high, at 50 px in its 300 px content: the view's bottom
// edge cuts it through. `scroll` moves the area down by that many pixels; a negative one moves the
// price below the view (the content is set 60 px lower instead).
QWidget *scrolledPrice(int scroll)
{
    // Built by hand rather than with panel(), but styled and sized the same way.
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("panel"));
    p->setStyleSheet(QStringLiteral("QWidget#panel{background-color: rgb(255, 255, 255);}"));
    p->resize(320, 200);
    auto *area = add<QScrollArea>(p, "scrollArea", QRect(10, 10, 200, 80));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("scrollContents"));
    inner->resize(180, 300);
    // The view is 80 px high, less its frame. At scroll 0 the 44 px label spans 50 to 94 and
    // crosses the view's lower edge. At scroll 40 the view shows from 40 down to about 118, so the
    // label is whole. For a negative scroll the label spans 110 to 154, below a view that shows
    // only the top 80 px or so.
    auto *price = add<QLabel>(inner, "labelCurrentPrice", QRect(0, scroll < 0 ? 110 : 50, 160, 44));
    price->setStyleSheet(QStringLiteral("font: 32px;"));
    price->setText(QStringLiteral("1301.50"));
    area->setWidget(inner);
    // A negative scroll never reaches the scroll bar; the bar stays at 0 and only the label's
    // lower place above takes effect.
    area->verticalScrollBar()->setValue(std::max(scroll, 0));
    return p;
}

// Both rules reach only the widget named "panel". The dark colour is the one the tile table and
// the list rows also use for their backgrounds.
const QString dark = QStringLiteral("QWidget#panel{background-color: rgb(45, 56, 63);}");
const QString white = QStringLiteral("QWidget#panel{background-color: rgb(255, 255, 255);}");

} // namespace

// Runs the readability check, the in-view check, the screen render and the style-warning watch on
// small screens built for one case each.
class tst_ReadabilityCheck : public QObject
{
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void inView_data();
    void inView();
    void renderWritesPicture();
    void styleWarningWatch_data();
    void styleWarningWatch();
};

void tst_ReadabilityCheck::findings_data()
{
    // The row's builder; its returned widget is owned and shown by findings().
    QTest::addColumn<Builder>("build");
    // Widget, foreground and background triples the check must not report, applied to the named
    // widget only.
    QTest::addColumn<QList<ZubTest::ReadabilityException>>("exceptions");
    // Each expected finding is a fragment of one reported line; none means the screen is readable.
    QTest::addColumn<QStringList>("expected");

    // The label has no colour of its own, so it keeps the platform's text colour on the dark
    // panel. The fragment "contrast 1." expects a ratio whose whole part is 1.
    QTest::newRow("black text on the dark panel")
        << Builder([] {
               QWidget *p = panel(dark);
               add<QLabel>(p, "labelDark", QRect(10, 10, 200, 24))->setText(QStringLiteral("货币符号："));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelDark \"货币符号：\": contrast 1.")};

    // The exception names the widget and the exact colour pair it is allowed, so this row reports
    // nothing.
    QTest::newRow("pale grey on white, as an exception") << Builder([] {
        QWidget *p = panel(white);
        auto *l = add<QLabel>(p, "labelPale", QRect(10, 10, 200, 24));
        l->setText(QStringLiteral("就绪"));
        l->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
        return p;
    }) << QList<ZubTest::ReadabilityException>{{QStringLiteral("labelPale"), QColor(200, 200, 200), Qt::white}}
                                                         << QStringList{};

    // Same colours, but the exception names labelPale: the pair is excepted only on the widget it
    // names, so labelOther is reported.
    QTest::newRow("the same pair on another widget is not excepted") << Builder([] {
        QWidget *p = panel(white);
        auto *l = add<QLabel>(p, "labelOther", QRect(10, 10, 200, 24));
        l->setText(QStringLiteral("就绪"));
        l->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
        return p;
    }) << QList<ZubTest::ReadabilityException>{{QStringLiteral("labelPale"), QColor(200, 200, 200), Qt::white}}
                                                                     << QStringList{QStringLiteral("labelOther")};

    // The dark rule reaches only #panel, so the check box's text keeps the platform's colour.
    QTest::newRow("check box keeps the platform's black text on the dark panel") << Builder([] {
        QWidget *p = panel(dark);
        add<QCheckBox>(p, "checkBoxDark", QRect(10, 10, 200, 24))->setText(QStringLiteral("保存账号"));
        return p;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{QStringLiteral("checkBoxDark")};

    // The indicator is given a filled dark background even while unticked, which the check reports
    // as a filled square.
    QTest::newRow("unticked box drawn filled on a white panel")
        << Builder([] {
               QWidget *p =
                   panel(white + QStringLiteral("QCheckBox::indicator{width: 16px; height: 16px; "
                                                "background: rgb(60, 72, 80); border: 2px solid rgb(160, 170, 176);}"));
               add<QCheckBox>(p, "checkBoxRememberAccount", QRect(10, 10, 200, 24))
                   ->setText(QStringLiteral("记住账号"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("checkBoxRememberAccount \"记住账号\": unticked box drawn as a filled square")};

    // The panel's rule darkens the drop-down list and the combo box's own rule darkens its face,
    // while the text keeps the platform's colour. This gives two findings: the shown text and a
    // cell of the list.
    QTest::newRow("combo box text and its list")
        << Builder([] {
               QWidget *p = panel(dark + QStringLiteral("QComboBox QAbstractItemView{background: rgb(45, 56, 63);}"));
               auto *c = add<QComboBox>(p, "comboBoxDark", QRect(10, 10, 200, 26));
               c->addItems({QStringLiteral("中国农业银行"), QStringLiteral("中国银行")});
               c->setStyleSheet(QStringLiteral("QComboBox{background: rgb(45, 56, 63);}"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("comboBoxDark \"中国农业银行\": contrast"),
                       QStringLiteral("comboBoxDark list cell 1,0")};

    // A 120 px box cannot hold the placeholder, so it is drawn elided.
    QTest::newRow("placeholder elided") << Builder([] {
        QWidget *p = panel(white);
        add<QLineEdit>(p, "lineEditIdCard", QRect(10, 10, 120, 26))
            ->setPlaceholderText(QStringLiteral("中国大陆有效二代身份证号码"));
        return p;
    }) << QList<ZubTest::ReadabilityException>{}
                                        << QStringList{QStringLiteral(
                                               "lineEditIdCard \"中国大陆有效二代身份证号码\": placeholder elided")};

    // The style sets a text colour on the line edit, and the check is expected to find the
    // placeholder drawn in it.
    QTest::newRow("placeholder drawn like typed text")
        << Builder([] {
               QWidget *p = panel(white + QStringLiteral("QLineEdit{color: rgb(0, 0, 0);}"));
               add<QLineEdit>(p, "lineEditName", QRect(10, 10, 200, 26))->setPlaceholderText(QStringLiteral("姓名"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("lineEditName \"姓名\": placeholder drawn like typed text")};

    // Four lines in 50 px are more than the font's line height allows. The expected fragment shows
    // the lines joined by spaces, as the finding quotes them.
    QTest::newRow("four lines in a label for three")
        << Builder([] {
               QWidget *p = panel(dark);
               auto *l = add<QLabel>(p, "labInfo", QRect(10, 10, 200, 50));
               l->setStyleSheet(QStringLiteral("color: white;"));
               l->setWordWrap(true);
               l->setText(QStringLiteral("第一行\n第二行\n第三行\n第四行"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labInfo \"第一行 第二行 第三行 第四行\": clipped by its widget")};

    // Five characters do not fit in 40 px.
    QTest::newRow("button text wider than the button")
        << Builder([] {
               QWidget *p = panel(dark);
               auto *b = add<QPushButton>(p, "pushButtonNarrow", QRect(10, 10, 40, 26));
               b->setStyleSheet(QStringLiteral("color: white; background: rgb(27, 143, 112); border: none;"));
               b->setText(QStringLiteral("获取验证码"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("pushButtonNarrow \"获取验证码\": clipped by its widget")};

    QTest::newRow("label reaching past its parent")
        << Builder([] {
               QWidget *p = panel(white);
               // The label is 280 px wide inside an 80 px parent.
               auto *box = add<QWidget>(p, "widgetRow", QRect(10, 10, 80, 30));
               auto *l = add<QLabel>(box, "labelWide", QRect(0, 0, 280, 30));
               l->setText(QStringLiteral("开户时银行预留的持卡人"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelWide \"开户时银行预留的持卡人\": clipped by its parent")};

    // Each of the next three fits its own parent; a parent further up, a plain box or a scroll
    // area's view, lets only part of it, or none, reach the screen.
    QTest::newRow("label clipped by a small parent further up")
        << Builder([] {
               // widgetRow is 60 high inside widgetInfo, which is only 24 high. The label spans 10
               // to 50 in widgetRow and fits it, but widgetInfo cuts it at 24, so only its top
               // part is seen.
               QWidget *p = panel(white);
               auto *box = add<QWidget>(p, "widgetInfo", QRect(10, 10, 200, 24));
               auto *row = add<QWidget>(box, "widgetRow", QRect(0, 0, 200, 60));
               add<QLabel>(row, "labelRatio", QRect(0, 10, 120, 40))->setText(QStringLiteral("80%"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelRatio \"80%\": clipped by its parent")};

    QTest::newRow("label wholly outside a small parent")
        << Builder([] {
               // Here the label spans 50 to 74 in widgetRow, wholly below widgetInfo's 24 px, so
               // none of it shows.
               QWidget *p = panel(white);
               auto *box = add<QWidget>(p, "widgetInfo", QRect(10, 10, 200, 24));
               auto *row = add<QWidget>(box, "widgetRow", QRect(0, 0, 200, 90));
               add<QLabel>(row, "labelPayout", QRect(0, 50, 120, 24))->setText(QStringLiteral("￥90/￥2.5"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelPayout \"￥90/￥2.5\": hidden by its parent")};

    // The view is lower than the figure: no scroll position shows it whole.
    QTest::newRow("label cut by a scroll area's view")
        << Builder([] {
               // The view is at most 26 px high and the label 50.
               QWidget *p = panel(white);
               auto *scroll = add<QScrollArea>(p, "scrollArea", QRect(10, 10, 200, 26));
               auto *inner = new QWidget;
               inner->setObjectName(QStringLiteral("scrollContents"));
               inner->resize(180, 300);
               auto *ratio = add<QLabel>(inner, "labelInOutPricePencent", QRect(0, 0, 120, 50));
               ratio->setStyleSheet(QStringLiteral("font: 40px;"));
               ratio->setText(QStringLiteral("80%"));
               scroll->setWidget(inner);
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelInOutPricePencent \"80%\": cut by the edge of its "
                                      "scroll area's view where it stands")};

    // A price cut in half at the bottom of the view: scrolling would show it whole, but the user
    // sees half a figure where the area stands.
    QTest::newRow("price cut at the edge of a view that scrolling would show it in")
        << Builder([] { return scrolledPrice(0); }) << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelCurrentPrice \"1301.50\": cut by the edge of its "
                                      "scroll area's view where it stands")};
    // A line of a list that goes on below the view: the user scrolls it as any list.
    QTest::newRow("line at the edge of a scrolled list") << Builder([] {
        // Five lines with the same name, 30 px apart. The first, at 45 to 69, already crosses the
        // lower edge of the 60 px view, yet the row expects nothing.
        QWidget *p = panel(white);
        auto *scroll = add<QScrollArea>(p, "scrollArea", QRect(10, 10, 200, 60));
        auto *inner = new QWidget;
        inner->setObjectName(QStringLiteral("scrollContents"));
        inner->resize(180, 300);
        for (int i = 0; i < 5; ++i)
            add<QLabel>(inner, "labelEdition", QRect(0, 45 + 30 * i, 120, 24))
                ->setText(QStringLiteral("版本 3300%1").arg(i));
        scroll->setWidget(inner);
        return p;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{};
    QTest::newRow("clean: the price scrolled whole into view")
        << Builder([] { return scrolledPrice(40); }) << QList<ZubTest::ReadabilityException>{} << QStringList{};
    // Wholly scrolled out, it is read when the user scrolls to it (checkInView asks more).
    QTest::newRow("clean: the price wholly scrolled out of view")
        << Builder([] { return scrolledPrice(-40); }) << QList<ZubTest::ReadabilityException>{} << QStringList{};

    QTest::newRow("table rows cut by a small parent")
        << Builder([] {
               QWidget *p = panel(white);
               // The box starts as large as the panel and is shrunk once the table's row and
               // header sizes are known.
               auto *box = add<QWidget>(p, "widgetOrders", QRect(0, 0, 320, 200));
               QTableWidget *t = table(box, 120);
               // The box ends across the middle of the second row.
               const int rows = t->verticalHeader()->defaultSectionSize();
               // The new height is the table's top, its frame, the header's height, one whole row
               // and half of the next. For example, with 30 px rows, a 25 px header and a 1 px
               // frame, it is 10 + 1 + 25 + 30 + 15 = 81. The expected findings are both cells of
               // the second row and the vertical header's section for that row, which shows "2".
               box->resize(320,
                           t->y() + t->frameWidth() + t->horizontalHeader()->sizeHint().height() + rows + rows / 2);
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("tableWidget cell 1,0 \"美原油连续1\": "
                                      "clipped by a parent of its list"),
                       QStringLiteral("tableWidget cell 1,1"), QStringLiteral("QHeaderView section 1 \"2\"")};

    // A 40 px first column elides each of its three texts.
    QTest::newRow("table cell elided") << Builder([] {
        QWidget *p = panel(white);
        table(p, 40);
        return p;
    }) << QList<ZubTest::ReadabilityException>{}
                                       << QStringList{QStringLiteral("tableWidget cell 0,0 \"美原油连续0\": elided"),
                                                      QStringLiteral("tableWidget cell 1,0"),
                                                      QStringLiteral("tableWidget cell 2,0")};

    // The tile frame covers each cell's edges: a time that fills the cell loses its first and
    // last digits under the strips although the cell itself is wide enough.
    QTest::newRow("time cut by the tile frame") << Builder([] {
        // 460 px wide to hold the 440 px tile table.
        QWidget *p = panel(dark, 460, 200);
        QTableWidget *t = tileTable(p, 0);
        // The cell is 8 px wider than the time's text, but the row expects the frame strips to
        // cover enough of it for the time to be drawn elided.
        t->setColumnWidth(1, QFontMetrics(t->font()).horizontalAdvance(QStringLiteral("2026-12-12 20:54:21")) + 8);
        return p;
    }) << QList<ZubTest::ReadabilityException>{}
                                                << QStringList{QStringLiteral(
                                                       "tableOrders cell 0,1 \"2026-12-12 20:54:21\": elided")};

    QTest::newRow("amount line cut at its end")
        << Builder([] {
               QWidget *p = panel(dark + QStringLiteral("QLabel{color: white;}"));
               // The zero width in the rect is replaced by the fixed width set below.
               auto *l = add<QLabel>(p, "labelWillMoney", QRect(10, 10, 0, 24));
               l->setText(QStringLiteral("200000.00 / ￥99755.50"));
               // The fixed width is 12 px short of the text's measured width, so the end of the
               // amount is cut.
               l->setFixedWidth(QFontMetrics(l->font()).horizontalAdvance(l->text()) - 12);
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelWillMoney \"200000.00 / ￥99755.50\": clipped by its widget")};

    QTest::newRow("title under a button laid over it") << Builder([] {
        QWidget *p = panel(dark + QStringLiteral("QLabel{color: white;}"));
        add<QLabel>(p, "labelCurrentQouteName", QRect(10, 10, 200, 24))->setText(QStringLiteral("欧元美元 EURUSD"));
        // The button spans x 60 to 140 over the label's 10 to 210.
        auto *b = add<QPushButton>(p, "pushButtonPeriod", QRect(60, 10, 80, 24));
        b->setStyleSheet(QStringLiteral("color: white; background: rgb(57, 173, 152); border: none;"));
        b->setText(QStringLiteral("1分钟"));
        return p;
    }) << QList<ZubTest::ReadabilityException>{{QStringLiteral("pushButtonPeriod"), Qt::white, QColor(57, 173, 152)}}
                                                       << QStringList{QStringLiteral(
                                                              "labelCurrentQouteName \"欧元美元 EURUSD\": covered by")};

    QTest::newRow("light picture in a light menu")
        << Builder([] {
               QWidget *p = panel(white);
               // The menu is a child of the panel but is never opened.
               auto *menu = new QMenu(p);
               menu->setObjectName(QStringLiteral("windowMenu"));
               menu->setStyleSheet(QStringLiteral("QMenu{background-color: #F0F0F0; color: black;}"));
               QPixmap picture(16, 16);
               // The picture's fill is close to the menu's #F0F0F0 background, so it fails on
               // contrast. The second, dark picture passes and adds no finding.
               picture.fill(QColor(236, 240, 242));
               menu->addAction(QIcon(picture), QStringLiteral("最小化"));
               QPixmap dark(16, 16);
               dark.fill(QColor(40, 40, 40));
               menu->addAction(QIcon(dark), QStringLiteral("关闭"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("windowMenu item picture \"最小化\": contrast")};

    QTest::newRow("date squeezed in its box")
        << Builder([] {
               QWidget *p = panel(white);
               // Ten characters of date do not fit in 60 px beside the spin buttons.
               auto *d = add<QDateEdit>(p, "dateEditStart", QRect(10, 10, 60, 26));
               d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
               d->setDate(QDate(2026, 12, 13));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("dateEditStart \"2026-12-13\": value cut off")};

    QTest::newRow("value shortened before it was shown")
        << Builder([] {
               QWidget *p = panel(dark + QStringLiteral("QLabel{color: white;}"));
               // The text already ends in an ellipsis character and fits its 280 px width, so the
               // finding is "shortened" rather than clipped.
               add<QLabel>(p, "labelRemark", QRect(10, 10, 280, 24))->setText(QStringLiteral("买涨原油 订…"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("labelRemark \"买涨原油 订…\": shortened")};

    QTest::newRow("low contrast words inside a text")
        << Builder([] {
               QWidget *p = panel(white);
               auto *t = add<QTextBrowser>(p, "textBrowser", QRect(10, 10, 300, 120));
               // Only the light grey span is reported; the surrounding text keeps the browser's
               // default colour.
               t->setHtml(QStringLiteral("<p>黑色的说明 <span style=\"color:#e0e0e0\">浅灰色的提醒</span></p>"));
               return p;
           })
        << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("textBrowser \"浅灰色的提醒\": contrast")};

    QTest::newRow("clean: readable widgets, a table, nothing to measure") << Builder([] {
        // One rule makes both label and check box text white on the dark panel.
        QWidget *p = panel(dark + QStringLiteral("QLabel, QCheckBox{color: white;}"));
        add<QLabel>(p, "labelWhite", QRect(10, 10, 200, 24))->setText(QStringLiteral("系统选择"));
        add<QCheckBox>(p, "checkBoxWhite", QRect(10, 40, 200, 24))->setText(QStringLiteral("记住账号"));
        // Empty, hidden and icon-only widgets carry no text to read.
        add<QLabel>(p, "labelEmpty", QRect(10, 70, 50, 20));
        // Its text would fail on contrast and width, but it is hidden.
        auto *hidden = add<QLabel>(p, "labelHidden", QRect(10, 70, 20, 20));
        hidden->setText(QStringLiteral("看不见的长长的文字"));
        hidden->setStyleSheet(QStringLiteral("color: rgb(45, 56, 63);"));
        hidden->hide();
        auto *icon = add<QPushButton>(p, "pushButtonIcon", QRect(70, 70, 24, 24));
        // An icon only, with no text.
        icon->setIcon(p->style()->standardIcon(QStyle::SP_DialogCloseButton));
        // A label scrolled out of view is read when the user scrolls to it.
        auto *scroll = add<QScrollArea>(p, "scrollArea", QRect(10, 100, 300, 90));
        auto *inner = new QWidget;
        inner->setObjectName(QStringLiteral("scrollContents"));
        inner->resize(280, 400);
        // It stands at y 300 in a 90 px high view, so it is out of view. Its colour matches the
        // dark background and would fail if it were read.
        auto *far = add<QLabel>(inner, "labelFar", QRect(0, 300, 80, 20));
        far->setText(QStringLiteral("很长很长的一行说明文字"));
        far->setStyleSheet(QStringLiteral("color: rgb(45, 56, 63);"));
        scroll->setWidget(inner);
        return p;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{};

    QTest::newRow("a list row under a widget stacked above it is not read") << Builder([] {
        QWidget *p = panel(dark);
        auto *list = add<QListWidget>(p, "listWidget", QRect(10, 10, 200, 120));
        list->setStyleSheet(QStringLiteral("background-color: rgb(45, 56, 63); color: white;"));
        for (int i = 0; i < 10; ++i)
            list->addItem(QStringLiteral("行%1").arg(i));
        // Covers the lower rows the way a combo box list's scroll arrow covers its last row.
        auto *cover = add<QWidget>(p, "coverArrow", QRect(10, 70, 200, 60));
        cover->setStyleSheet(QStringLiteral("background-color: rgb(45, 56, 63);"));
        // A plain QWidget paints its style-sheet background only with this attribute; without it
        // the cover would not hide the rows under it.
        cover->setAttribute(Qt::WA_StyledBackground);
        return p;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{};

    QTest::newRow("a chart's first time label under its cursor's date tag")
        << Builder([] { return chartWithTag(false); }) << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("chartViewer \"0\": axis label covered by the chart's cursor text")};
    QTest::newRow("a chart's price label under its cursor's price tag")
        << Builder([] { return chartWithTag(false, Tag::Price); }) << QList<ZubTest::ReadabilityException>{}
        << QStringList{QStringLiteral("chartViewer \"2\": axis label covered by the chart's cursor text")};
    QTest::newRow("the date tag at the pointer over the plot")
        << Builder([] { return chartWithTag(true); }) << QList<ZubTest::ReadabilityException>{} << QStringList{};

    QTest::newRow("clean: full-length id and time in their tiles") << Builder([] {
        QWidget *p = panel(dark, 460, 200);
        tileTable(p, 160);
        return p;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{};

    // The folder box draws the path cut in the middle, whatever the folder's length.
    QTest::newRow("clean: the save dialog in a folder of a long path") << Builder([] {
        // Static, so the folder outlives the builder lambda and the dialog that browses it until
        // the program ends.
        static QTemporaryDir base;
        // The dialog keeps its places in the user's settings: here in the temporary folder, so
        // it opens without any.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, base.path());
        // Three levels of a 40-character name and then Desktop make a path far wider than the
        // dialog's folder box.
        const QString folder = base.path() + QStringLiteral("/%1/%1/%1/Desktop").arg(QString(40, QLatin1Char('x')));
        QDir().mkpath(folder);
        auto *dialog = new QFileDialog(nullptr, QStringLiteral("导出"), folder + QStringLiteral("/张三的资金流水.xlsx"),
                                       QStringLiteral("Excel 2007或以上(*.xlsx)"));
        // A Qt-drawn dialog is made of widgets the check can walk; a native one is not.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->resize(998, 580);
        // The dialog is itself the top-level window that findings() shows and checks.
        return dialog;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{};

    QTest::newRow("clean: table, typed text, grey placeholder") << Builder([] {
        QWidget *p = panel(white, 320, 260);
        table(p, 120);
        add<QLineEdit>(p, "lineEditTyped", QRect(10, 170, 200, 26))->setText(QStringLiteral("alice01"));
        add<QLineEdit>(p, "lineEditHint", QRect(10, 200, 200, 26))
            ->setPlaceholderText(QStringLiteral("英文字母或数字"));
        return p;
    }) << QList<ZubTest::ReadabilityException>{} << QStringList{};
}

void tst_ReadabilityCheck::findings()
{
    QFETCH(Builder, build);
    QFETCH(QList<ZubTest::ReadabilityException>, exceptions);
    QFETCH(QStringList, expected);

    // Owning the top-level widget deletes the whole screen when the row ends, whether it passes or
    // fails.
    std::unique_ptr<QWidget> w(build());
    w->show();
    // Waiting for exposure gives the check real geometry and painted content rather than widgets
    // that were never laid out.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QStringList found = ZubTest::checkReadability(w.get(), exceptions);
    const QString all = found.join(QLatin1Char('\n'));
    for (const QString &fragment : expected)
        QVERIFY2(all.contains(fragment), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(fragment, all)));
    // Nothing beyond what the row shows: one finding per expected fragment.
    QVERIFY2(found.size() == expected.size(), qPrintable(all));
}

void tst_ReadabilityCheck::inView_data()
{
    // The label is 50 px high; the view shows 62 px of content, since it has no frame and no
    // horizontal bar.
    QTest::addColumn<int>("offset"); // where the label stands in the scrolled content
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<QString>("expected"); // empty: whole on screen
    QTest::newRow("in view") << 10 << 0 << QString();
    // The label spans 40 to 90 while the view shows 0 to 62, so 22 px of its height are seen.
    QTest::newRow("partly below the view") << 40 << 0 << QStringLiteral("labelRatio: 120x22 px of its 120x50 px");
    QTest::newRow("wholly below the view") << 200 << 0 << QStringLiteral("labelRatio: none of its 120x50 px");
    // The view shows 195 to 257, which holds the label's 200 to 250.
    QTest::newRow("scrolled into view") << 200 << 195 << QString();
    // The view shows 100 to 162, and the label, at 10 to 60, is above it.
    QTest::newRow("scrolled away") << 10 << 100 << QStringLiteral("labelRatio: none of its");
}

void tst_ReadabilityCheck::inView()
{
    QFETCH(int, offset);
    QFETCH(int, scrolledTo);
    QFETCH(QString, expected);
    std::unique_ptr<QWidget> p(panel(white));
    auto *scroll = add<QScrollArea>(p.get(), "scrollArea", QRect(10, 10, 200, 62));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->resize(180, 300);
    // Only labelRatio is named to checkInView; the caption at the top is there but not judged.
    add<QLabel>(inner, "labelRatio", QRect(0, offset, 120, 50))->setText(QStringLiteral("80%"));
    add<QLabel>(inner, "labelCaption", QRect(0, 0, 120, 10))->setText(QStringLiteral("支付金额"));
    scroll->setWidget(inner);
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    // Set after exposure because setValue clamps to the bar's current range.
    scroll->verticalScrollBar()->setValue(scrolledTo);
    const QStringList found = ZubTest::checkInView(p.get(), {QStringLiteral("labelRatio")});
    const QString all = found.join(QLatin1Char('\n'));
    if (expected.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(all));
    else
        QVERIFY2(found.size() == 1 && all.contains(expected), qPrintable(all));
    // A name that no widget carries yields a "not found" line rather than an empty result.
    QCOMPARE(ZubTest::checkInView(p.get(), {QStringLiteral("labelNone")}),
             QStringList{QStringLiteral("labelNone: not found")});
}

void tst_ReadabilityCheck::renderWritesPicture()
{
    QTemporaryDir dir;
    // renderScreen writes its picture into the folder this variable names, as <name>.png.
    qputenv("ZUB_RENDER_DIR", dir.path().toUtf8());
    std::unique_ptr<QWidget> w(panel(white));
    w->show();
    const QImage image = ZubTest::renderScreen(w.get(), QStringLiteral("panel-white"));
    // Unset before the comparisons, since a failing QCOMPARE returns at once and would otherwise
    // leave the variable set for the tests after it.
    qunsetenv("ZUB_RENDER_DIR");
    QCOMPARE(image.size(), QSize(320, 200));
    QCOMPARE(QImage(dir.filePath(QStringLiteral("panel-white.png"))).size(), QSize(320, 200));
}

void tst_ReadabilityCheck::styleWarningWatch_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("expected"); // empty: nothing recorded
    // The escaped backslash puts a literal backslash and n into the style text, so the parser
    // reads a property named nborder-radius.
    QTest::newRow("a backslash-n written into the text")
        << QStringLiteral("background-color: rgb(53,69,77);\\nborder-radius:3px;")
        << QStringLiteral("Unknown property nborder-radius");
    // rgb() with four values is a fault the style parser reports under QCssParser.
    QTest::newRow("an alpha given to rgb")
        << QStringLiteral("background-color: rgb(28, 35, 41, 255);") << QStringLiteral("QCssParser");
    // The same text with a real line break is valid and records nothing.
    QTest::newRow("clean") << QStringLiteral("background-color: rgb(53,69,77);\nborder-radius:3px;") << QString();
}

void tst_ReadabilityCheck::styleWarningWatch()
{
    QFETCH(QString, style);
    QFETCH(QString, expected);
    // Made before the panel, so warnings raised while the style is applied are caught. Locals are
    // destroyed in reverse order, so the panel goes first and the previous handler is restored
    // after it.
    ZubTest::StyleWarningWatch watch;
    std::unique_ptr<QWidget> w(panel(style));
    add<QLabel>(w.get(), "labelTitle", QRect(10, 10, 200, 24))->setText(QStringLiteral("提示"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Painting the panel into a pixmap makes sure the style has been applied and drawn before the
    // recorded warnings are read.
    w->grab();
    const QString all = watch.warnings().join(QLatin1Char('\n'));
    if (expected.isEmpty())
        QVERIFY2(all.isEmpty(), qPrintable(all));
    else
        QVERIFY2(all.contains(expected), qPrintable(all));
}

// Creates the application the widgets need and runs every private slot of the class.
QTEST_MAIN(tst_ReadabilityCheck)
#include "tst_readabilitycheck.moc"
