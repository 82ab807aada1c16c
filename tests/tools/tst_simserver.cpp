#include <simservice/simserver.h>

#include <httplib.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <future>

namespace {
// Time limits stretch under a sanitizer, which slows every call it instruments.
#if defined(__SANITIZE_THREAD__)
constexpr int Slowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int Slowdown = 3;
#else
constexpr int Slowdown = 1;
#endif
} // namespace

using sim::Fault;
using sim::SimServer;

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(std::string)

class tst_SimServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsEveryRequest();
    void routesByMethodAndPath();
    void multipartBodyIsRecordedRaw();
    void faults_data();
    void faults();
    void truncateSendsLessThanAnnounced_data();
    void truncateSendsLessThanAnnounced();
    void hugeBodyIsStreamedWhole();
    void faultAppliesOnlyNTimes();
    void delayIsInterruptedByStop();
    void stopWithIdleKeepAliveClient();
    void portInUseIsRefused();
    void idleConnectionsDoNotBlockNewOnes();
    void keptConnectionAnswersWithoutDelay();
    void swapJsonTypes_data();
    void swapJsonTypes();

private:
    std::unique_ptr<SimServer> m_sim;
    std::unique_ptr<httplib::Client> m_client;
};

void tst_SimServer::init()
{
    m_sim = std::make_unique<SimServer>();
    QVERIFY(m_sim->start() > 0);
    m_sim->on("GET", "/json", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"code":0,"price":12.5,"name":"7","list":[1,"2"]})", "application/json");
    });
    m_sim->on("GET", "/time",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("1700000000000", "text/plain"); });
    m_sim->on("GET", "/empty",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("", "text/plain"); });
    m_sim->on("POST", "/echo",
              [](const httplib::Request &req, httplib::Response &res) { res.set_content(req.body, "text/plain"); });
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_sim->port());
    m_client->set_read_timeout(5, 0);
}

void tst_SimServer::cleanup()
{
    m_client.reset();
    m_sim.reset();
}

void tst_SimServer::recordsEveryRequest()
{
    QCOMPARE(m_sim->url("/a?b=1"), "http://127.0.0.1:" + std::to_string(m_sim->port()) + "/a?b=1");
    httplib::Headers h{{"Referer", "http://127.0.0.1/prev"}};
    auto r1 = m_client->Get("/json?access_token=t%2Bx&n=2", h);
    QVERIFY(r1);
    auto r2 = m_client->Post("/echo", "user=a&password=b", "application/x-www-form-urlencoded");
    QVERIFY(r2);
    QCOMPARE(r2->body, std::string("user=a&password=b"));
    auto r3 = m_client->Get("/nowhere");
    QVERIFY(r3);
    QCOMPARE(r3->status, 404);

    const auto log = m_sim->requests();
    QCOMPARE(log.size(), size_t(3));
    QCOMPARE(log[0].method, std::string("GET"));
    QCOMPARE(log[0].target, std::string("/json?access_token=t%2Bx&n=2"));
    QCOMPARE(log[0].path, std::string("/json"));
    QCOMPARE(log[0].header("referer"), std::string("http://127.0.0.1/prev"));
    QVERIFY(!log[0].hasHeader("REMOTE_ADDR"));
    QCOMPARE(log[1].method, std::string("POST"));
    QCOMPARE(log[1].body, std::string("user=a&password=b"));
    QCOMPARE(log[1].header("Content-Type"), std::string("application/x-www-form-urlencoded"));
    QCOMPARE(m_sim->lastRequest().path, std::string("/nowhere"));
    m_sim->clearRequests();
    QVERIFY(m_sim->requests().empty());
    QVERIFY(m_sim->lastRequest().method.empty());
}

void tst_SimServer::routesByMethodAndPath()
{
    // The POST route does not answer a GET.
    QCOMPARE(m_client->Get("/echo")->status, 404);
    // Re-registering the same route replaces its handler.
    m_sim->on("GET", "/json",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("v2", "text/plain"); });
    QCOMPARE(m_client->Get("/json")->body, std::string("v2"));
    // A later, more general route wins over an earlier specific one; removing it restores the earlier.
    m_sim->on("*", "/.*",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("any", "text/plain"); });
    QCOMPARE(m_client->Get("/json")->body, std::string("any"));
    QCOMPARE(m_client->Delete("/x")->body, std::string("any"));
    m_sim->remove("*", "/.*");
    QCOMPARE(m_client->Get("/json")->body, std::string("v2"));
    // The regex must match the whole path.
    QCOMPARE(m_client->Get("/json/more")->status, 404);
}

void tst_SimServer::multipartBodyIsRecordedRaw()
{
    httplib::MultipartFormDataItems items{{"file", "line one\nline two", "log.txt", "text/plain"}};
    auto r = m_client->Post("/echo", items);
    QVERIFY(r);
    const auto rec = m_sim->lastRequest();
    QVERIFY(rec.header("Content-Type").rfind("multipart/form-data; boundary=", 0) == 0);
    QVERIFY(rec.body.find("line one\nline two") != std::string::npos);
    QVERIFY(rec.body.find("filename=\"log.txt\"") != std::string::npos);
}

void tst_SimServer::faults_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("expectReply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("body");

    const std::string json = "/json";
    const QString good = R"({"code":0,"price":12.5,"name":"7","list":[1,"2"]})";
    Fault f;
    QTest::newRow("none") << json << f << true << 200 << QString() << good;
    f = {};
    f.status = 500;
    QTest::newRow("status") << json << f << true << 500 << QString() << good;
    f = {};
    f.status = 302;
    f.location = "http://127.0.0.1:1/next";
    QTest::newRow("redirect") << json << f << true << 302 << f.location.c_str() << good;
    f = {};
    f.location = "/moved";
    QTest::newRow("200 with Location") << json << f << true << 200 << "/moved" << good;
    f = {};
    f.drop = true;
    QTest::newRow("drop") << json << f << false << 0 << QString() << QString();
    f = {};
    f.truncate = true;
    QTest::newRow("truncate") << json << f << false << 0 << QString() << QString();
    f = {};
    f.wrongTypes = true;
    QTest::newRow("wrong types") << json << f << true << 200 << QString()
                                 << R"({"code":"0","list":["1",2],"name":7,"price":"12.5"})";
    QTest::newRow("wrong types on a bare number")
        << std::string("/time") << f << true << 200 << QString() << R"("1700000000000")";
}

void tst_SimServer::faults()
{
    QFETCH(std::string, path);
    QFETCH(Fault, fault);
    QFETCH(bool, expectReply);
    m_sim->setFault("GET", path, fault);
    auto r = m_client->Get(path.c_str());
    QCOMPARE(bool(r), expectReply);
    // Even a dropped request is recorded.
    QCOMPARE(m_sim->lastRequest().path, path);
    if (!expectReply)
        return;
    QTEST(r->status, "status");
    QTEST(QString::fromStdString(r->get_header_value("Location")), "location");
    QTEST(QString::fromStdString(r->body), "body");
}

void tst_SimServer::truncateSendsLessThanAnnounced_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("received");
    QTest::addColumn<std::string>("announced");
    QTest::addColumn<QString>("kind");

    const std::string good = R"({"code":0,"price":12.5,"name":"7","list":[1,"2"]})";
    const std::string half = good.substr(0, good.size() / 2);
    QTest::newRow("json body: its first half")
        << std::string("/json") << half << std::to_string(good.size()) << "truncate";
    QTest::newRow("empty body: nothing of one byte")
        << std::string("/empty") << std::string() << std::string("1") << "truncate";
    QTest::newRow("held open: its first half")
        << std::string("/json") << half << std::to_string(good.size()) << "cutHold";
    QTest::newRow("chunked: its first half, no length")
        << std::string("/json") << half << std::string() << "cutChunked";
}

void tst_SimServer::truncateSendsLessThanAnnounced()
{
    QFETCH(std::string, path);
    QFETCH(QString, kind);
    Fault f;
    f.truncate = kind == QLatin1String("truncate");
    f.cutHold = kind == QLatin1String("cutHold");
    f.cutChunked = kind == QLatin1String("cutChunked");
    m_sim->setFault("GET", path, f);
    // The held connection ends for the client only when it stops waiting.
    m_client->set_read_timeout(0, 300000);

    std::string contentLength;
    std::string received;
    auto r = m_client->Get(
        path.c_str(),
        [&](const httplib::Response &head) {
            contentLength = head.get_header_value("Content-Length");
            return true;
        },
        [&](const char *data, size_t n) {
            received.append(data, n);
            return true;
        });
    // The connection closes short of the announced length, so the client sees an error.
    QVERIFY(!r);
    QTEST(contentLength, "announced");
    QTEST(received, "received");
}

void tst_SimServer::hugeBodyIsStreamedWhole()
{
    Fault f;
    f.hugeBody = 1 << 20;
    m_sim->setFault("GET", "/json", f);
    auto r = m_client->Get("/json");
    QVERIFY(r);
    QVERIFY(r->get_header_value("Content-Length").empty());
    QCOMPARE(r->body.size(), size_t(1 << 20));
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).isObject());
}

void tst_SimServer::faultAppliesOnlyNTimes()
{
    Fault f;
    f.malformed = true;
    f.times = 2;
    m_sim->setFault("GET", "/js.*", f);
    for (int i = 0; i < 2; ++i) {
        auto r = m_client->Get("/json");
        QVERIFY(r);
        QJsonParseError err{};
        QJsonDocument::fromJson(QByteArray::fromStdString(r->body), &err);
        QVERIFY(err.error != QJsonParseError::NoError);
    }
    QCOMPARE(m_client->Get("/json")->body.substr(0, 9), std::string("{\"code\":0"));
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(m_client->Get("/json")->body)).isObject());

    // clearFaults removes faults that were meant to last forever.
    f = {};
    f.status = 503;
    m_sim->setFault("*", ".*", f);
    QCOMPARE(m_client->Post("/echo", "x", "text/plain")->status, 503);
    m_sim->clearFaults();
    QCOMPARE(m_client->Post("/echo", "x", "text/plain")->status, 200);
}

void tst_SimServer::delayIsInterruptedByStop()
{
    Fault f;
    f.delayMs = 150;
    m_sim->setFault("GET", "/json", f);
    QElapsedTimer t;
    t.start();
    QVERIFY(m_client->Get("/json"));
    QVERIFY(t.elapsed() >= 140);

    f.delayMs = 60000;
    m_sim->setFault("GET", "/json", f);
    auto pending = std::async(std::launch::async, [this] { return bool(m_client->Get("/json")); });
    QVERIFY(m_sim->waitForRequests(2));
    t.restart();
    m_sim->stop();
    QVERIFY(t.elapsed() < 5000);
    pending.get();
}

// A second service on a port already served must fail to start: sharing it would send part
// of the clients' requests to the wrong service. After a stop, the port is free again at once.
void tst_SimServer::portInUseIsRefused()
{
    const int port = m_sim->port();
    SimServer second;
    QCOMPARE(second.start(port, "127.0.0.1"), -1);
    QVERIFY(m_client->Get("/time")); // a kept connection...
    m_sim->stop();
    QCOMPARE(second.start(port, "127.0.0.1"), port); // ...does not hold the port
}

void tst_SimServer::stopWithIdleKeepAliveClient()
{
    m_client->set_keep_alive(true);
    QVERIFY(m_client->Get("/json"));
    QElapsedTimer t;
    t.start();
    m_sim->stop();
    QVERIFY(!m_sim->isRunning());
    QVERIFY2(t.elapsed() < 1000 * Slowdown, "an idle keep-alive connection held stop()");
    // It can be started again on a fresh port.
    QVERIFY(m_sim->start() > 0);
    httplib::Client c("127.0.0.1", m_sim->port());
    QCOMPARE(c.Get("/json")->status, 200);
}

void tst_SimServer::idleConnectionsDoNotBlockNewOnes()
{
    // The client keeps an open connection per HTTP client object; twenty of them idle
    // must not make the next request wait for a free worker.
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<httplib::Client>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<httplib::Client>("127.0.0.1", m_sim->port()));
        idle.back()->set_keep_alive(true);
        QVERIFY(idle.back()->Get("/json"));
    }
    httplib::Client fresh("127.0.0.1", m_sim->port());
    QVERIFY(fresh.Get("/json"));
    QVERIFY2(t.elapsed() < 1500 * Slowdown, qPrintable(QString::number(t.elapsed())));
}

void tst_SimServer::keptConnectionAnswersWithoutDelay()
{
    // The price poller asks every 320 ms over one kept connection; a reply must not
    // wait for the peer's delayed acknowledgement (some 40 ms each).
    m_client->set_keep_alive(true);
    QVERIFY(m_client->Get("/json"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_client->Get("/json"));
    QVERIFY2(t.elapsed() < 200 * Slowdown, qPrintable(QString::number(t.elapsed())));
}

void tst_SimServer::swapJsonTypes_data()
{
    QTest::addColumn<std::string>("body");
    QTest::addColumn<std::string>("swapped");

    QTest::newRow("not json") << std::string("not json") << std::string("not json");
    QTest::newRow("text that only starts like json") << std::string("12 apples") << std::string("12 apples");
    QTest::newRow("array of objects") << std::string(R"([{"a":"x","b":true,"c":null,"d":[false]}])")
                                      << std::string(R"([{"a":0,"b":"true","c":null,"d":["false"]}])");
    QTest::newRow("bare number") << std::string("1700000000000") << std::string(R"("1700000000000")");
    QTest::newRow("bare string") << std::string(R"("2.5")") << std::string("2.5");
    QTest::newRow("bare boolean") << std::string("true") << std::string(R"("true")");
}

void tst_SimServer::swapJsonTypes()
{
    QFETCH(std::string, body);
    QTEST(SimServer::swapJsonTypes(body), "swapped");
}

QTEST_GUILESS_MAIN(tst_SimServer)
#include "tst_simserver.moc"
