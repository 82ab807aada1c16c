#include "coretestsupport.h"

#include <vakloggerhelper.h>
#include <vakpricethread.h>
#include <vakuserinfothread.h>

#include <QtTest>
#include <memory>

using namespace coretest;

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, each
// request may take seconds.
constexpr int kPatientMs = 60000;
} // namespace

// The whole road of the client core without a window, against the simulated service
// with its ticker running: log in, poll prices, buy and follow the order to settlement,
// sell another early, read the fund flow, upload the log, stop every thread.
class tst_CoreSmoke : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeRoad();

private:
    VakOrderDataView waitForStatus(const QString &id, int status, int timeoutMs);

    sim::SimServer server;
    std::unique_ptr<sim::TradingService> service;
};

void tst_CoreSmoke::initTestCase()
{
    service = std::make_unique<sim::TradingService>();
    // A trading hour of today; the service's clock runs on from there.
    service->setNow(QDateTime(QDate::currentDate(), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
    QVERIFY(server.start() > 0);
    service->installAll(server);
}

void tst_CoreSmoke::cleanupTestCase()
{
    server.stop();
    service.reset();
}

VakOrderDataView tst_CoreSmoke::waitForStatus(const QString &id, int status, int timeoutMs)
{
    // As the order confirmation dialog does: ask for the order every 100 ms.
    QElapsedTimer timer;
    timer.start();
    VakOrderDataView view = ZubCommon::Instance->getOrderData2(id);
    while (view.status != status && timer.elapsed() < timeoutMs) {
        QTest::qWait(100);
        view = ZubCommon::Instance->getOrderData2(id);
    }
    return view;
}

void tst_CoreSmoke::wholeRoad()
{
    ZubCommon *c = ZubCommon::Instance;
    useServer(c, server, QStringLiteral("模拟线路"));
    VakAPIs::Instance->setLoggerUrl(qs(server.url("/log")));
    c->versionInfo = QStringLiteral("2016070818");

    // Log in, as the login thread does.
    QCOMPARE(c->Login("demo", "demo123"), 0);
    QCOMPARE(c->getUserInfo(false).username, QStringLiteral("demo"));

    // The account poller and the log upload start with the main window.
    QList<double> amounts;
    int todayRounds = 0;
    connect(VakUserInfoThread::Instance, &VakUserInfoThread::onAmountChanged, this,
            [&amounts](double amount) { amounts << amount; });
    connect(VakUserInfoThread::Instance, &VakUserInfoThread::onUserTodayInfoChange, this,
            [&todayRounds] { ++todayRounds; });
    connect(c, &ZubCommon::onUpdateUserCountRequest, VakUserInfoThread::Instance, &VakUserInfoThread::setUpdateNow);
    VakUserInfoThread::Instance->start();
    c->startLog();
    QTRY_COMPARE_WITH_TIMEOUT(amounts.value(0), 100000.0, kPatientMs);

    // The quote list starts the price poller; prices flow for a few seconds.
    QSet<QString> moved;
    int loaded = 0;
    connect(VakPriceThread::Instance, &VakPriceThread::onLoadAssetFinished, this, [&loaded] { ++loaded; });
    connect(VakPriceThread::Instance, &VakPriceThread::priceChanged, this,
            [&moved](const QString &market, const QString &code) { moved << ZubCommon::buildCode(market, code); });
    VakPriceThread::Instance->start();
    QTRY_COMPARE_WITH_TIMEOUT(loaded, 1, kPatientMs);
    QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 8, kPatientMs);
    moved.clear();
    QTRY_VERIFY_WITH_TIMEOUT(moved.contains(QStringLiteral("FX:EURUSD")), kPatientMs); // a later tick moved it
    const QString price = c->getQoutePriceLastString(QStringLiteral("FX"), QStringLiteral("EURUSD"));
    QVERIFY(price != QLatin1String("0"));
    QCOMPARE(price.section(QLatin1Char('.'), 1).size(), 3); // no offers loaded yet: 3 decimals

    // The trading screen loads the offers; prices now show the instrument's decimals.
    QString trade;
    for (const VakModeView &offer : c->getVakModeList(PlayTypeShortTerm))
        if (offer.market == QLatin1String("FX") && offer.code == QLatin1String("EURUSD"))
            trade = offer.trade;
    QVERIFY(!trade.isEmpty());
    QCOMPARE(c->getCode_decimal(QStringLiteral("FX"), QStringLiteral("EURUSD")), 5);
    QTRY_COMPARE_WITH_TIMEOUT(
        c->getQoutePriceLastString(QStringLiteral("FX"), QStringLiteral("EURUSD")).section(QLatin1Char('.'), 1).size(),
        5, kPatientMs);
    QVERIFY(c->getAssetIsOpen(QStringLiteral("EURUSD")));

    // Buy up and follow the order to settlement.
    c->AppenToLog(QStringLiteral("点击按钮"), QStringLiteral("smoke:pushButtonUp"), VakLogUserOperation);
    const QString bought = c->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60"));
    QVERIFY(bought.size() >= 6);
    QCOMPARE(waitForStatus(bought, OrderStatusOpen, kPatientMs).status, int(OrderStatusOpen));
    c->sendUpdateUserCountRequest(); // the balance follows at once, not after 10 s
    QTRY_VERIFY_WITH_TIMEOUT(amounts.contains(99900.0), 9000);
    service->advance(60000); // the cycle runs out
    const VakOrderDataView settled = waitForStatus(bought, OrderStatusSettled, kPatientMs);
    QCOMPARE(settled.status, int(OrderStatusSettled));
    QVERIFY(settled.endQoute > 0);

    // Buy down on another and sell it early.
    const QString sold = c->getOrderBuyReturnId(trade, 0, QStringLiteral("200"), QStringLiteral("180"));
    QVERIFY(!sold.isEmpty());
    QCOMPARE(waitForStatus(sold, OrderStatusOpen, kPatientMs).status, int(OrderStatusOpen));
    QVERIFY(c->getSellOrder(sold));
    QCOMPARE(waitForStatus(sold, OrderStatusSoldEarly, kPatientMs).status, int(OrderStatusSoldEarly));

    // Today's orders and the fund flow.
    VakOrder *today = c->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
    QCOMPARE(today->info->total, 2);
    qDeleteAll(*today->data);
    delete today;
    const QList<VakBooksView> books = c->getBooks(QString(), QString());
    int opened = 0;
    int settledEntries = 0;
    for (const VakBooksView &entry : books) {
        opened += entry.type == BooksOrderOpened;
        settledEntries += entry.type == BooksProfitLoss;
    }
    QCOMPARE(opened, 2);
    QCOMPARE(settledEntries, 2);
    QCOMPARE(books.first().balance, service->balance(QStringLiteral("demo")));
    c->sendUpdateUserCountRequest();
    QTRY_COMPARE_WITH_TIMEOUT(c->getUserAmount_Cache(), service->balance(QStringLiteral("demo")), kPatientMs);

    // The operation log reaches the collector.
    auto logged = [this] {
        for (const auto &record : service->logRecords())
            if (record.value(QStringLiteral("content")) == QLatin1String("smoke:pushButtonUp"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged(), kPatientMs);
    QVERIFY(todayRounds >= 2);

    // Close: every thread is stopped and ends within a bound.
    c->stopLog();
    VakPriceThread::Instance->stop();
    VakUserInfoThread::Instance->stop();
    c->running = false;
    QVERIFY(VakPriceThread::Instance->wait(kPatientMs));
    QVERIFY(VakUserInfoThread::Instance->wait(kPatientMs));
    QVERIFY(c->getLoggerThread()->wait(kPatientMs));
}

QTEST_MAIN(tst_CoreSmoke)
#include "tst_coresmoke.moc"
