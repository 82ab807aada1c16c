// The quote list against the simulated service: rows from the asset list, visibility per
// play type, the selection rules, price colours and arrows, and the shared price poller.

#include "tradingtestsupport.h"
#include "usagerecords.h"

#include <vakhqtablelist.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace tradingtest;

namespace {
const QStringList kCodes = {"CL", "GC", "SI", "HG", "EURUSD", "GBPUSD", "USDJPY", "HSI"};

// A trades reply offering the given codes (market taken from the simulated market).
std::string tradesReply(const QStringList &codes)
{
    static const QMap<QString, QPair<QString, int>> markets = {
        {"CL", {"NYMEX", 2}},  {"GC", {"COMEX", 2}},  {"SI", {"COMEX", 3}},  {"HG", {"COMEX", 4}},
        {"EURUSD", {"FX", 5}}, {"GBPUSD", {"FX", 5}}, {"USDJPY", {"FX", 3}}, {"HSI", {"HKEX", 0}}};
    QStringList items;
    for (const QString &code : codes) {
        const QPair<QString, int> m = markets.value(code.toUpper());
        items << QStringLiteral(R"({"trade":"t%1","market":"%2","code":"%1","decimal":%3,"amounts":["100"],)"
                                R"("cycle":[{"time":"60","inprice":0.8,"outprice":0}]})")
                     .arg(code, m.first)
                     .arg(m.second);
    }
    return (QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')).toStdString();
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class tst_VakHQTableList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void beforeFirstShow(); // first: the poller has not been started yet
    void firstShowFillsRows();
    void visibilityPerPlayType_data();
    void visibilityPerPlayType();
    void selectionRules_data();
    void selectionRules();
    void clickChoosesRow();
    void choiceIsRecorded();
    void priceColoursAndArrows_data();
    void priceColoursAndArrows();
    void hiddenRowIsPassedOnOnly();
    void rowMarketIsUsed();
    void secondShowDoesNotReconnect();
    void pollerOutlivesTheList(); // last: destroys the shown list

private:
    int rowOf(const QString &code) const;
    QTableWidget *table() const { return part<QTableWidget>(list, "tableWidget"); }
    void useCodes(int mode, const QStringList &codes);
    void feed(const QString &market, const QString &code, double value);

    Service service;
    VakHQTableList *list = nullptr;
    QWidget window;
    int tickSecond = 0;
};

void tst_VakHQTableList::initTestCase()
{
    QVERIFY(service.start(QDateTime(QDate(2016, 7, 8), QTime(10, 30)).toMSecsSinceEpoch()));
    for (int mode = 0; mode <= 3; ++mode)
        QVERIFY(!ZubCommon::Instance->getVakModeList(mode).isEmpty());
}

void tst_VakHQTableList::cleanupTestCase()
{
    delete list;
    stopPricePoller();
    service.stop();
}

int tst_VakHQTableList::rowOf(const QString &code) const
{
    for (int r = 0; r < table()->rowCount(); ++r)
        if (table()->item(r, VakHQTableList::ColumnCode)->text() == code)
            return r;
    return -1;
}

void tst_VakHQTableList::useCodes(int mode, const QStringList &codes)
{
    service.reply("GET", "/v1/trades", tradesReply(codes));
    QCOMPARE(ZubCommon::Instance->getVakModeList(mode).size(), codes.size());
    ZubCommon::Instance->setCurrentMode(mode);
}

// One tick, later than every tick the simulated market (frozen at 10:30) has given.
void tst_VakHQTableList::feed(const QString &market, const QString &code, double value)
{
    const QString time =
        QDateTime(QDate(2016, 7, 8), QTime(11, 0)).addSecs(++tickSecond).toString("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'");
    const QString reply =
        QStringLiteral(R"([{"code":"%1","market":"%2","time":"%3","value":%4,"open":0,"low":0,"high":0,"close":0}])")
            .arg(code, market, time)
            .arg(value);
    QCOMPARE(ZubCommon::Instance->readQouteDataLastList(reply, {ZubCommon::buildCode(market, code)}).size(), 1);
}

void tst_VakHQTableList::beforeFirstShow()
{
    VakHQTableList unshown;
    QSignalSpy chosen(&unshown, &VakHQTableList::selectionChange);
    ZubCommon::Instance->setCurrentMode(1);
    unshown.filterByMode();
    QCOMPARE(chosen.count(), 0);

    // The poller's word that the asset list was read, while the list did not come and the
    // service holds the request: the list asks nothing itself and waits on nothing.
    sim::Fault stall;
    stall.delayMs = 3000;
    service.server().setFault("GET", "/v1/assets", stall);
    const int asked = service.countTo("/v1/assets");
    QElapsedTimer clock;
    clock.start();
    unshown.onLoadAssetFinish();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(service.countTo("/v1/assets"), asked);
    QTableWidget *t = part<QTableWidget>(&unshown, "tableWidget");
    QCOMPARE(t->rowCount(), 0);
    service.server().clearFaults();

    // A rebuild before the first show fills every row, filters nothing and chooses once.
    QCOMPARE(ZubCommon::Instance->getAssetViewList().size(), kCodes.size()); // as the poller reads it
    unshown.onLoadAssetFinish();
    QCOMPARE(t->rowCount(), kCodes.size());
    for (int r = 0; r < t->rowCount(); ++r) {
        QCOMPARE(t->item(r, VakHQTableList::ColumnCode)->text(), kCodes.at(r));
        QVERIFY(!t->isRowHidden(r));
    }
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(unshown.selectedAsset.code, QStringLiteral("CL"));
    QVERIFY(!VakPriceThread::Instance->isRunning());
}

void tst_VakHQTableList::firstShowFillsRows()
{
    ZubCommon::Instance->setCurrentMode(0);
    list = new VakHQTableList;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    window.resize(300, 500);
    QSignalSpy chosen(list, &VakHQTableList::selectionChange);
    window.show();
    QVERIFY(VakPriceThread::Instance->isRunning());
    // The poller loads the asset list and the list rebuilds. Its filter and the rebuild each
    // choose the first instrument; only the first of them is a new choice and reported.
    QTRY_COMPARE(table()->rowCount(), kCodes.size());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(table()->item(0, VakHQTableList::ColumnName)->text(), QStringLiteral("原油"));
    QCOMPARE(table()->item(0, VakHQTableList::ColumnName)->toolTip(), QStringLiteral("原油"));
    QCOMPARE(table()->item(0, VakHQTableList::ColumnOpen)->text(), QStringLiteral("打开"));
    QCOMPARE(table()->item(0, VakHQTableList::ColumnMarket)->text(), QStringLiteral("NYMEX"));
    QCOMPARE(table()->item(0, VakHQTableList::ColumnName)->textAlignment(), int(Qt::AlignCenter));
    for (int c : {2, 3, 4, 5, 6})
        QVERIFY(table()->isColumnHidden(c));
    QVERIFY(!table()->isColumnHidden(0) && !table()->isColumnHidden(1));
    QCOMPARE(table()->horizontalHeaderItem(1)->text(), QStringLiteral("现价"));
    // The poller fills the price cells from the simulated market.
    QTRY_VERIFY(!table()->item(rowOf("GC"), VakHQTableList::ColumnPrice)->text().isEmpty());
}

void tst_VakHQTableList::visibilityPerPlayType_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("short term: all") << 0 << QStringList();
    QTest::newRow("long term: no index") << 1 << QStringList{"HSI"};
    QTest::newRow("sixty seconds: all") << 2 << QStringList();
    QTest::newRow("one touch: no currencies") << 3 << QStringList{"EURUSD", "GBPUSD", "USDJPY"};
}

void tst_VakHQTableList::visibilityPerPlayType()
{
    QFETCH(int, mode);
    QFETCH(QStringList, hidden);
    QVERIFY(!ZubCommon::Instance->getVakModeList(mode).isEmpty());
    ZubCommon::Instance->setCurrentMode(mode);
    const QString before = list->selectedAsset.code;
    QSignalSpy chosen(list, &VakHQTableList::selectionChange);
    list->filterByMode();
    for (const QString &code : kCodes)
        QVERIFY2(table()->isRowHidden(rowOf(code)) == hidden.contains(code), qPrintable(code));
    // Reported only when the instrument chosen before is not traded in this play type.
    QCOMPARE(chosen.count(), hidden.contains(before) ? 1 : 0);
    QVERIFY(!hidden.contains(list->selectedAsset.code));
}

void tst_VakHQTableList::selectionRules_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("reported"); // times the choice is reported
    // Kept: the instrument already shown is not chosen again, so nothing reloads.
    QTest::newRow("kept when traded") << "GC" << QStringList{"CL", "GC", "SI"} << "GC" << 1 << 0;
    QTest::newRow("not traded: row 0") << "HSI" << QStringList{"CL", "GC"} << "CL" << 0 << 1;
    // Row 0 hidden: the last visible row's instrument, while the current cell stays on row 0.
    QTest::newRow("row 0 hidden: last visible") << "HSI" << QStringList{"GC", "SI"} << "SI" << 0 << 1;
    // Letter case: the row stays visible, but the choice is compared exactly.
    QTest::newRow("case differs") << "GC" << QStringList{"CL", "gc"} << "CL" << 0 << 1;
}

void tst_VakHQTableList::selectionRules()
{
    QFETCH(QString, before);
    QFETCH(QStringList, codes);
    QFETCH(QString, after);
    QFETCH(int, currentRow);
    QFETCH(int, reported);
    useCodes(0, kCodes);
    list->filterByMode();
    table()->setCurrentCell(rowOf(before), 0);
    list->onOpenCellClick();
    QCOMPARE(list->selectedAsset.code, before);

    useCodes(20, codes);
    QSignalSpy chosen(list, &VakHQTableList::selectionChange);
    list->filterByMode();
    QCOMPARE(chosen.count(), reported);
    QCOMPARE(list->selectedAsset.code, after);
    QCOMPARE(table()->currentRow(), currentRow);
    for (const QString &code : kCodes)
        QCOMPARE(table()->isRowHidden(rowOf(code)), !codes.contains(code, Qt::CaseInsensitive));
}

void tst_VakHQTableList::clickChoosesRow()
{
    useCodes(0, kCodes);
    list->filterByMode();
    QSignalSpy chosen(list, &VakHQTableList::selectionChange);
    const int row = rowOf("SI");
    const QRect cell = table()->visualItemRect(table()->item(row, VakHQTableList::ColumnPrice));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(list->selectedAsset.code, QStringLiteral("SI"));
    QCOMPARE(list->selectedAsset.name, QStringLiteral("白银"));
    // A click on the instrument already shown chooses nothing again.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(chosen.count(), 1);
}

// Every choice of an instrument writes one usage record "切换合约" naming the list and the code.
void tst_VakHQTableList::choiceIsRecorded()
{
    useCodes(0, kCodes);
    list->filterByMode();
    // From another instrument, so that each click below is a new choice.
    const QRect first = table()->visualItemRect(table()->item(rowOf("CL"), VakHQTableList::ColumnPrice));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(list->selectedAsset.code, QStringLiteral("CL"));
    UsageRecords records;
    for (const QString &code : {QStringLiteral("SI"), QStringLiteral("HG")}) {
        const QRect cell = table()->visualItemRect(table()->item(rowOf(code), VakHQTableList::ColumnPrice));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(list->selectedAsset.code, code);
        QVERIFY2(records.count(QStringLiteral("切换合约"), QStringLiteral("VakHQTableList:Code:") + code) == 1,
                 qPrintable(records.all()));
    }
}

void tst_VakHQTableList::priceColoursAndArrows_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("text");
    QTest::newRow("rise") << 1330.0 << 1331.25 << true << "1331.25";
    QTest::newRow("fall") << 1331.0 << 1329.5 << false << "1329.50";
    QTest::newRow("equal counts as up") << 1329.0 << 1329.0 << true << "1329.00";
}

void tst_VakHQTableList::priceColoursAndArrows()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(bool, up);
    QFETCH(QString, text);
    useCodes(0, kCodes);
    list->filterByMode();
    feed("COMEX", "GC", first);
    feed("COMEX", "GC", second);
    QSignalSpy passed(list, &VakHQTableList::priceChanged);
    list->onPriceChanged("COMEX", "GC");
    const int row = rowOf("GC");
    QTableWidgetItem *price = table()->item(row, VakHQTableList::ColumnPrice);
    QCOMPARE(price->text(), text);
    QCOMPARE(price->background().color(), up ? ZubCommon::Instance->upColor : ZubCommon::Instance->downColor);
    QCOMPARE(iconImage(table()->item(row, VakHQTableList::ColumnName)->icon()),
             iconImage(QIcon(up ? ":/image/vak_up2.png" : ":/image/vak_down2.png")));
    QCOMPARE(passed.count(), 1);
}

void tst_VakHQTableList::hiddenRowIsPassedOnOnly()
{
    useCodes(21, {"CL", "GC"});
    list->filterByMode();
    const int row = rowOf("HG");
    QVERIFY(table()->isRowHidden(row));
    const QString before = table()->item(row, VakHQTableList::ColumnPrice)->text();
    feed("COMEX", "HG", 9.5);
    QSignalSpy passed(list, &VakHQTableList::priceChanged);
    list->onPriceChanged("COMEX", "HG");
    QCOMPARE(table()->item(row, VakHQTableList::ColumnPrice)->text(), before);
    QCOMPARE(passed.count(), 1);
    QCOMPARE(passed.at(0).at(0).toString(), QStringLiteral("COMEX"));
    QCOMPARE(passed.at(0).at(1).toString(), QStringLiteral("HG"));
}

void tst_VakHQTableList::rowMarketIsUsed()
{
    useCodes(0, kCodes);
    list->filterByMode();
    feed("COMEX", "SI", 19.125);
    QSignalSpy passed(list, &VakHQTableList::priceChanged);
    list->onPriceChanged("ELSEWHERE", "SI");
    QCOMPARE(table()->item(rowOf("SI"), VakHQTableList::ColumnPrice)->text(), QStringLiteral("19.125"));
    QCOMPARE(passed.at(0).at(0).toString(), QStringLiteral("ELSEWHERE"));
}

void tst_VakHQTableList::secondShowDoesNotReconnect()
{
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A second connection would pass each price notice on twice.
    QSignalSpy passed(list, &VakHQTableList::priceChanged);
    emit VakPriceThread::Instance->priceChanged(QStringLiteral("COMEX"), QStringLiteral("SI"));
    QCOMPARE(passed.count(), 1);
}

void tst_VakHQTableList::pollerOutlivesTheList()
{
    delete list;
    list = nullptr;
    QVERIFY(VakPriceThread::Instance->isRunning());
    auto latestPriceRequests = [this] { return service.countTo("/last/", true); };
    const int before = latestPriceRequests();
    // The poller goes on asking for the latest prices every pass.
    QTRY_VERIFY_WITH_TIMEOUT(latestPriceRequests() >= before + 2, 5000);
    QVERIFY(VakPriceThread::Instance->isRunning());
}

QTEST_MAIN(tst_VakHQTableList)
#include "tst_vakhqtablelist.moc"
