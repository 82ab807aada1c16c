// Loopback load on the simulated service: the price poller asks for 20 instruments
// every 320 ms, so one such request must take far less than that.
#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <httplib.h>

#include <QtTest>

class bench_SimService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void latestPrices20();
    void history_data();
    void history();

private:
    std::unique_ptr<sim::TradingService> m_service;
    std::unique_ptr<sim::SimServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
    std::string m_lastPath;
};

void bench_SimService::initTestCase()
{
    sim::TradingOptions o;
    o.startTicker = false;
    m_service = std::make_unique<sim::TradingService>(o);
    m_server = std::make_unique<sim::SimServer>();
    m_service->installAll(*m_server);
    QVERIFY(m_server->start() > 0);
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    m_client->set_keep_alive(true);
    // 20 keys as the poller batches them; the instruments repeat.
    const auto &instruments = m_service->market().instruments();
    m_lastPath = "/last/";
    for (int k = 0; k < 20; ++k) {
        const sim::Instrument &ins = instruments[size_t(k) % instruments.size()];
        m_lastPath += (k ? "|" : "") + (ins.market + ':' + ins.code).toStdString();
    }
}

void bench_SimService::cleanupTestCase()
{
    m_client.reset();
    m_server.reset();
    m_service.reset();
}

void bench_SimService::latestPrices20()
{
    QBENCHMARK
    {
        auto res = m_client->Get(m_lastPath.c_str());
        QVERIFY(res && res->status == 200);
    }
}

void bench_SimService::history_data()
{
    QTest::addColumn<QString>("period");
    for (const char *p : {"seconds", "minutes/1", "minutes/5", "hours", "days"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void bench_SimService::history()
{
    QFETCH(QString, period);
    const std::string path = "/" + period.toStdString() + "?auth=" + sim::TradingOptions::defaultQuoteAuth() +
                             "&market=NYMEX&code=CL&start=&end=&limit=100";
    QBENCHMARK
    {
        auto res = m_client->Get(path.c_str());
        QVERIFY(res && res->status == 200);
    }
}

QTEST_GUILESS_MAIN(bench_SimService)
#include "bench_simservice.moc"
