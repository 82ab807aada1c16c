// Widgets whose style sheet gives them a solid background are filled again after each polish:
// they look the same, and their repaints no longer repaint the widgets behind them.

#include "opaqueviewport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

namespace {

// The quote list and price panel as the trading page builds them: a sheet without a selector
// on the panel reaches every widget in it.
const char kPanelSheet[] = "border: 1px solid #6D6463;\nbackground-color: rgb(28,35,41);";
const char kPriceSheet[] = "color: rgba(%1, 54, 84, 255);border:0px solid #4D4D4D;font: 20px \"Arial\";";

struct Panel
{
    QWidget page;
    QTableWidget *table = new QTableWidget(4, 2);
    QLabel *price = new QLabel(QStringLiteral("43.46"));

    explicit Panel(bool keep, const char *sheet = kPanelSheet)
    {
        page.setStyleSheet(QString::fromUtf8(sheet));
        // Only one of two windows shown side by side is active: no focus frame to tell them apart.
        table->setFocusPolicy(Qt::NoFocus);
        auto *box = new QHBoxLayout(&page);
        box->addWidget(table);
        box->addWidget(price);
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                table->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1.%2").arg(r).arg(c)));
        price->setStyleSheet(QString::fromUtf8(kPriceSheet).arg(215));
        if (keep) {
            keepViewportOpaque(table);
            keepOpaque(price);
        }
        page.resize(360, 200);
    }
};

class PaintCounter : public QObject
{
public:
    QHash<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestOpaqueBackground : public QObject
{
    Q_OBJECT

private slots:
    void looksTheSame();
    void repaintsStopAtTheWidget_data();
    void repaintsStopAtTheWidget();
    void seeThroughSheetIsLeftAlone();
};

void TestOpaqueBackground::looksTheSame()
{
    Panel plain(false), kept(true);
    plain.page.show();
    kept.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&kept.page));
    settle();
    QVERIFY(kept.table->viewport()->autoFillBackground());
    QVERIFY(kept.price->autoFillBackground());
    QCOMPARE(kept.page.grab().toImage(), plain.page.grab().toImage());
    // The price turns green: its sheet is set again, which polishes it again.
    for (Panel *p : {&plain, &kept})
        p->price->setStyleSheet(QString::fromUtf8(kPriceSheet).arg(28));
    // The page's sheet set again polishes the view and its viewport again.
    for (Panel *p : {&plain, &kept})
        p->page.setStyleSheet(QString::fromUtf8(kPanelSheet));
    settle();
    QVERIFY(kept.table->viewport()->autoFillBackground());
    QVERIFY(kept.price->autoFillBackground());
    QCOMPARE(kept.page.grab().toImage(), plain.page.grab().toImage());
}

void TestOpaqueBackground::repaintsStopAtTheWidget_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("pageRepainted");
    QTest::newRow("as the sheet leaves them") << false << true;
    QTest::newRow("kept opaque") << true << false;
}

void TestOpaqueBackground::repaintsStopAtTheWidget()
{
    QFETCH(bool, keep);
    QFETCH(bool, pageRepainted);
    Panel panel(keep);
    panel.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.page));
    settle();
    PaintCounter counter;
    for (QWidget *w : {&panel.page, static_cast<QWidget *>(panel.table), panel.table->viewport(),
                       static_cast<QWidget *>(panel.price)})
        w->installEventFilter(&counter);
    // A new price in the list, and in the panel's price label.
    panel.table->item(1, 1)->setText(QStringLiteral("1352.70"));
    panel.price->setText(QStringLiteral("43.47"));
    settle();
    QTRY_VERIFY(counter.paints.value(panel.table->viewport()) > 0);
    QTRY_VERIFY(counter.paints.value(panel.price) > 0);
    QCOMPARE(counter.paints.value(&panel.page) > 0, pageRepainted);
    QCOMPARE(counter.paints.value(panel.table) > 0, pageRepainted);
}

void TestOpaqueBackground::seeThroughSheetIsLeftAlone()
{
    // A background that shows what lies behind it must keep doing so.
    Panel panel(true, "border: 1px solid #6D6463;\nbackground-color: rgba(28,35,41,128);");
    panel.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.page));
    settle();
    QVERIFY(!panel.table->viewport()->autoFillBackground());
    QVERIFY(!panel.price->autoFillBackground());
}

QTEST_MAIN(TestOpaqueBackground)
#include "tst_opaquebackground.moc"
