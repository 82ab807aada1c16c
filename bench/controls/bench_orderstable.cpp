// The orders table's per-second refresh of 200 open positions: the copy of the poller's map,
// the row check and the refresh of every row (prices, profit, status, operation cell) while the
// price of their instrument moves; and the same refresh at 2,000 positions beside it. The
// positions come from the simulated trading service.

#include <simservice/tradingservice.h>

#include <vakcichuandancontrol.h>
#include <vakdingdanthread.h>
#include <vakusertoken.h>
#include <zubclock.h>
#include <zubcommon.h>

#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// ZUB_BENCH_SHORT: a tenth of the positions, bought over HTTP in seconds; its figures only show
// that the benchmark runs.
const int kOrders = qEnvironmentVariableIntValue("ZUB_BENCH_SHORT") > 0 ? 20 : 200;

// A simulated trading service with `orders` open positions of the demo account, and an orders
// table that shows them all (today's list comes in one page).
struct Positions
{
    std::unique_ptr<sim::LocalService> service;
    std::unique_ptr<VakCiChuanDanControl> table;
    int step = 0;

    bool open(int orders)
    {
        sim::TradingOptions options;
        options.clockMs = QDateTime(QDate(2026, 12, 9), QTime(10, 0)).toMSecsSinceEpoch();
        options.frozenClock = true;
        options.startTicker = false;
        options.demoBalance = 1e9;
        service = std::make_unique<sim::LocalService>(options);
        if (!service->isRunning())
            return false;
        sim::TradingService *svc = &service->service();
        ZubClock::setSource([svc] { return svc->nowMs(); });
        ZubCommon *common = ZubCommon::Instance;
        common->AddHQService(service->tradeBase(), QStringLiteral("基准"), service->quoteBase(), service->quoteBase());
        auto *token = new VakUserToken(nullptr);
        token->access_token = service->token();
        common->installUserToken(token);
        common->getVakModeList(0);
        const QString trade = svc->tradeId(0, QStringLiteral("FX"), QStringLiteral("EURUSD"));
        for (int i = 0; i < orders; ++i)
            if (common->getOrderBuyReturnId(trade, i % 2, QStringLiteral("100"), QStringLiteral("300")).isEmpty())
                return false;
        svc->advance(500);

        table = std::make_unique<VakCiChuanDanControl>();
        table->setPlayType(-1);
        table->setStatusFilter({0, 1, 11, 12});
        table->setListKind(VakCiChuanDanControl::ListPositions);
        table->setTodayOnly(true);
        table->reload(true);
        table->resize(1400, 800);
        table->show();
        if (!QTest::qWaitFor([&] { return table->table()->rowCount() == orders; }, 60000))
            return false;
        return QTest::qWaitFor([&] { return table->table()->cellWidget(0, table->columns().operation) != nullptr; });
    }

    // One refresh as the poller's report triggers it every second, with a new price of the
    // positions' instrument.
    void refresh()
    {
        static QDateTime tick = QDateTime(QDate(2026, 12, 9), QTime(10, 0, 1));
        VakQouteDataView price;
        price.market = QStringLiteral("FX");
        price.code = QStringLiteral("EURUSD");
        price.New = 1.1 + (step++ % 3) * 0.0002;
        price.open = price.close = price.low = price.high = price.New;
        tick = tick.addMSecs(500);
        price.localTime = tick;
        ZubCommon::Instance->updataPriceCache(price, price.market, price.code);
        table->onLoadDataFinish();
    }

    // The median time of a refresh, in milliseconds.
    double medianRefreshMs(int rounds)
    {
        QVector<double> ms;
        QElapsedTimer timer;
        for (int i = 0; i < rounds; ++i) {
            timer.start();
            refresh();
            ms << timer.nsecsElapsed() / 1e6;
        }
        std::sort(ms.begin(), ms.end());
        return ms.at(ms.size() / 2);
    }

    void close()
    {
        table.reset();
        ZubClock::setSource(ZubClock::Source());
        service.reset();
    }
    ~Positions() { close(); }
};
} // namespace

class bench_OrdersTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(positions.open(kOrders)); }

    void cleanupTestCase() { positions.close(); }

    void refresh200OpenOrders()
    {
        QBENCHMARK
        {
            positions.refresh();
        }
        QCOMPARE(positions.table->table()->rowCount(), kOrders);
    }

    // Ten times the positions should cost no more than ten times the refresh.
    void growthTo2000()
    {
        const double small = positions.medianRefreshMs(41);
        // Its poller would otherwise fetch from the next service.
        positions.close();
        Positions large;
        QVERIFY(large.open(10 * kOrders));
        const double big = large.medianRefreshMs(21);
        QCOMPARE(large.table->table()->rowCount(), 10 * kOrders);
        qInfo().noquote() << QStringLiteral("orders table refresh: %1 ms at %2 positions, %3 ms at %4: x%5 "
                                            "(target: under x10)")
                                 .arg(small, 0, 'f', 2)
                                 .arg(kOrders)
                                 .arg(big, 0, 'f', 2)
                                 .arg(10 * kOrders)
                                 .arg(big / small, 0, 'f', 1);
    }

private:
    Positions positions;
};

QTEST_MAIN(bench_OrdersTable)
#include "bench_orderstable.moc"
