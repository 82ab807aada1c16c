// The orders table's per-second refresh of 200 open positions: the copy of the poller's map,
// the row check and the refresh of every row (prices, profit, status, operation cell) while the
// price of their instrument moves. The positions come from the simulated trading service.

#include <simservice/tradingservice.h>

#include <vakcichuandancontrol.h>
#include <vakdingdanthread.h>
#include <vakusertoken.h>
#include <zubclock.h>
#include <zubcommon.h>

#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {
constexpr int kOrders = 200;
} // namespace

class bench_OrdersTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        sim::TradingOptions options;
        options.clockMs = QDateTime(QDate(2026, 12, 9), QTime(10, 0)).toMSecsSinceEpoch();
        options.frozenClock = true;
        options.startTicker = false;
        options.demoBalance = 1e7;
        service = std::make_unique<sim::LocalService>(options);
        QVERIFY(service->isRunning());
        sim::TradingService *svc = &service->service();
        ZubClock::setSource([svc] { return svc->nowMs(); });
        ZubCommon *common = ZubCommon::Instance;
        common->AddHQService(service->tradeBase(), QStringLiteral("基准"), service->quoteBase(), service->quoteBase());
        auto *token = new VakUserToken(nullptr);
        token->access_token = service->token();
        common->installUserToken(token);
        common->getVakModeList(0);
        const QString trade = svc->tradeId(0, QStringLiteral("FX"), QStringLiteral("EURUSD"));
        for (int i = 0; i < kOrders; ++i)
            QVERIFY(!common->getOrderBuyReturnId(trade, i % 2, QStringLiteral("100"), QStringLiteral("300")).isEmpty());
        svc->advance(500);

        // Today's list comes in one page, so all 200 positions are in the table at once.
        table = std::make_unique<VakCiChuanDanControl>();
        table->setPlayType(-1);
        table->setStatusFilter({0, 1, 11, 12});
        table->setListKind(VakCiChuanDanControl::ListPositions);
        table->setTodayOnly(true);
        table->reload(true);
        table->resize(1400, 800);
        table->show();
        QTRY_COMPARE_WITH_TIMEOUT(table->table()->rowCount(), kOrders, 10000);
        QTRY_VERIFY(table->table()->cellWidget(0, table->columns().operation));
    }

    void cleanupTestCase()
    {
        table.reset();
        ZubClock::setSource(ZubClock::Source());
        service.reset();
    }

    // One refresh as the poller's report triggers it every second.
    void refresh200OpenOrders()
    {
        ZubCommon *common = ZubCommon::Instance;
        QDateTime tick = QDateTime(QDate(2026, 12, 9), QTime(10, 0, 1));
        int step = 0;
        QBENCHMARK
        {
            VakQouteDataView price;
            price.market = QStringLiteral("FX");
            price.code = QStringLiteral("EURUSD");
            price.New = 1.1 + (step++ % 3) * 0.0002;
            price.open = price.close = price.low = price.high = price.New;
            tick = tick.addMSecs(500);
            price.localTime = tick;
            common->updataPriceCache(price, price.market, price.code);
            table->onLoadDataFinish();
        }
        QCOMPARE(table->table()->rowCount(), kOrders);
    }

private:
    std::unique_ptr<sim::LocalService> service;
    std::unique_ptr<VakCiChuanDanControl> table;
};

QTEST_MAIN(bench_OrdersTable)
#include "bench_orderstable.moc"
