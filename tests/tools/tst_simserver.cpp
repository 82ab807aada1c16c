#include <simservice/simserver.h>

#include <httpanswer.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {
// Time limits stretch under a sanitizer, which slows every call it instruments.
#if defined(__SANITIZE_THREAD__)
constexpr int Slowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int Slowdown = 3;
#else
constexpr int Slowdown = 1;
#endif
// How long a request that must be answered is waited for.
constexpr int kPatientSeconds = 60;
} // namespace

using sim::Fault;
using sim::ServerLimits;
using sim::SimServer;

namespace {

// A plain connection to the server, for requests no HTTP client would send.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool send(const std::string &text) { return m_fd >= 0 && ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) > 0; }
    // Everything that arrives until the server closes or nothing comes for quietMs.
    std::string readUntilQuiet(int quietMs, bool *closed = nullptr)
    {
        std::string out;
        char buf[4096];
        if (closed)
            *closed = false;
        pollfd p{m_fd, POLLIN, 0};
        while (::poll(&p, 1, quietMs) > 0) {
            const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            out.append(buf, size_t(n));
        }
        return out;
    }
    // Everything that arrives until `done` holds for it, the server closes or patienceMs pass: a
    // busy machine may keep a reply back for seconds, so the wait ends on what came, not on a pause.
    std::string readUntil(const std::function<bool(const std::string &)> &done, int patienceMs, bool *closed)
    {
        std::string out;
        char buf[4096];
        *closed = false;
        QElapsedTimer t;
        t.start();
        pollfd p{m_fd, POLLIN, 0};
        while (!done(out) && t.elapsed() < patienceMs) {
            if (::poll(&p, 1, int(std::max<qint64>(1, patienceMs - t.elapsed()))) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                *closed = true;
                break;
            }
            out.append(buf, size_t(n));
        }
        return out;
    }

private:
    int m_fd = -1;
};

int countOf(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Whether `text` holds a whole reply: its head and as many bytes of body as it announces.
bool wholeReply(const std::string &text)
{
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const size_t at = text.find("Content-Length: ");
    const size_t length = at < end ? std::stoul(text.substr(at + 16)) : 0;
    return text.size() >= end + 4 + length;
}

// The server gave a request up: it said so with 408 and that the connection closes, or it said
// nothing; never a reply that keeps the connection.
void checkGivenUp(const std::string &reply, bool closed)
{
    QVERIFY2(closed, "the connection stayed open");
    QVERIFY2(reply.empty() || (reply.rfind("HTTP/1.1 408", 0) == 0 && countOf(reply, "HTTP/1.1 ") == 1 &&
                               reply.find("Connection: close\r\n") != std::string::npos &&
                               reply.find("Keep-Alive") == std::string::npos),
             reply.c_str());
}

} // namespace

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
    void gzipBodyUnpacksToItsSize();
    void faultAppliesOnlyNTimes();
    void delayIsInterruptedByStop();
    void answerLostAfterTheHandlerRan_data();
    void answerLostAfterTheHandlerRan();
    void stopWithIdleKeepAliveClient();
    void portInUseIsRefused();
    void idleConnectionsDoNotBlockNewOnes();
    void keptConnectionAnswersWithoutDelay();
    void swapJsonTypes_data();
    void swapJsonTypes();

    void slowClientsDoNotStarveOthers_data();
    void slowClientsDoNotStarveOthers();
    void trickledRequestMeetsItsDeadline_data();
    void trickledRequestMeetsItsDeadline();
    void latePartOfARequestIsRead_data();
    void latePartOfARequestIsRead();
    void stalledRequestIsGivenUp_data();
    void stalledRequestIsGivenUp();
    void oversizeBodyIsRefused_data();
    void oversizeBodyIsRefused();
    void requestLogIsARing_data();
    void requestLogIsARing();
    void keptConnectionServesManyRequests();

private:
    // The server started again with changed limits (the routes stay); false when it did not start.
    bool restartWith(const std::function<void(ServerLimits &)> &change)
    {
        ServerLimits limits = m_sim->limits();
        change(limits);
        m_sim->stop();
        m_sim->setLimits(limits);
        return m_sim->start() > 0;
    }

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
    // Generous: a loaded or sanitizer machine may take seconds over a reply. A test whose point
    // is a time-out sets its own.
    m_client->set_read_timeout(kPatientSeconds, 0);
    m_client->set_connection_timeout(kPatientSeconds, 0);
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
    auto r = m_client->Get("/echo");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->status, 404);
    // Re-registering the same route replaces its handler.
    m_sim->on("GET", "/json",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("v2", "text/plain"); });
    r = m_client->Get("/json");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->body, std::string("v2"));
    // A later, more general route wins over an earlier specific one; removing it restores the earlier.
    m_sim->on("*", "/.*",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("any", "text/plain"); });
    r = m_client->Get("/json");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->body, std::string("any"));
    r = m_client->Delete("/x");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->body, std::string("any"));
    m_sim->remove("*", "/.*");
    r = m_client->Get("/json");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->body, std::string("v2"));
    // The regex must match the whole path.
    r = m_client->Get("/json/more");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->status, 404);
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
    // Each ends by itself (the held connection when the service stops holding it, 5 s after its
    // first half), so the client waits as long as a loaded sanitizer build may need for that half.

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

// Whole mebibytes and a rest: the stream unpacks (its checksum included) to exactly the size asked for.
void tst_SimServer::gzipBodyUnpacksToItsSize()
{
    const size_t size = (size_t(3) << 20) + 5;
    Fault f;
    f.gzipBody = size;
    m_sim->setFault("GET", "/json", f);
    auto r = m_client->Get("/json"); // the client unpacks gzip and checks its trailer
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    QCOMPARE(r->get_header_value("Content-Encoding"), std::string("gzip"));
    QVERIFY(std::stoul(r->get_header_value("Content-Length")) < size / 500);
    QCOMPARE(r->body.size(), size);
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
    auto whole = m_client->Get("/json");
    ZUB_VERIFY_ANSWERED(whole);
    QCOMPARE(whole->body.substr(0, 9), std::string("{\"code\":0"));
    whole = m_client->Get("/json");
    ZUB_VERIFY_ANSWERED(whole);
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(whole->body)).isObject());

    // clearFaults removes faults that were meant to last forever.
    f = {};
    f.status = 503;
    m_sim->setFault("*", ".*", f);
    auto posted = m_client->Post("/echo", "x", "text/plain");
    ZUB_VERIFY_ANSWERED(posted);
    QCOMPARE(posted->status, 503);
    m_sim->clearFaults();
    posted = m_client->Post("/echo", "x", "text/plain");
    ZUB_VERIFY_ANSWERED(posted);
    QCOMPARE(posted->status, 200);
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
    QVERIFY(m_sim->waitForRequests(2, kPatientSeconds * 1000));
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
    // Kept far longer than the stop may take on a loaded machine: a stop that waited for the
    // idle connection would take all of it.
    QVERIFY(restartWith([](ServerLimits &l) { l.keepAliveSeconds = 300; }));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_sim->port());
    m_client->set_read_timeout(kPatientSeconds, 0);
    m_client->set_keep_alive(true);
    QVERIFY(m_client->Get("/json"));
    QElapsedTimer t;
    t.start();
    m_sim->stop();
    QVERIFY(!m_sim->isRunning());
    QVERIFY2(t.elapsed() < 100000, "an idle keep-alive connection held stop()");
    // It can be started again on a fresh port.
    QVERIFY(m_sim->start() > 0);
    httplib::Client c("127.0.0.1", m_sim->port());
    c.set_read_timeout(kPatientSeconds, 0);
    c.set_connection_timeout(kPatientSeconds, 0);
    auto r = c.Get("/json");
    ZUB_VERIFY_ANSWERED(r);
    QCOMPARE(r->status, 200);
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
        idle.back()->set_read_timeout(kPatientSeconds, 0);
        idle.back()->set_connection_timeout(kPatientSeconds, 0);
        auto r = idle.back()->Get("/json");
        ZUB_VERIFY_ANSWERED(r);
    }
    httplib::Client fresh("127.0.0.1", m_sim->port());
    fresh.set_read_timeout(kPatientSeconds, 0);
    fresh.set_connection_timeout(kPatientSeconds, 0);
    auto r = fresh.Get("/json");
    ZUB_VERIFY_ANSWERED(r);
    QVERIFY2(t.elapsed() < 1500 * Slowdown, qPrintable(QString::number(t.elapsed())));
}

void tst_SimServer::keptConnectionAnswersWithoutDelay()
{
    // The price poller asks every 320 ms over one kept connection; a reply must not
    // wait for the peer's delayed acknowledgement (some 40 ms each, 2 s for fifty): half
    // that leaves a loaded machine 20 ms a request.
    m_client->set_keep_alive(true);
    QVERIFY(m_client->Get("/json"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 50; ++i)
        QVERIFY(m_client->Get("/json"));
    QVERIFY2(t.elapsed() < 1000 * Slowdown, qPrintable(QString::number(t.elapsed())));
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

void tst_SimServer::answerLostAfterTheHandlerRan_data()
{
    QTest::addColumn<Fault>("fault");
    Fault f;
    f.dropAfter = true;
    QTest::newRow("connection dropped") << f;
    f = {};
    f.delayAfterMs = 1500;
    QTest::newRow("reply after the client gave up") << f;
}

// The request is carried out (its handler's effect is there) while the client gets nothing.
void tst_SimServer::answerLostAfterTheHandlerRan()
{
    QFETCH(Fault, fault);
    std::atomic<int> carriedOut{0};
    m_sim->on("POST", "/act", [&carriedOut](const httplib::Request &, httplib::Response &res) {
        ++carriedOut;
        res.set_content("{\"_id\":\"1\"}", "application/json");
    });
    m_sim->setFault("POST", "/act", fault);
    httplib::Client client("127.0.0.1", m_sim->port());
    client.set_read_timeout(0, 500000);
    QVERIFY(!client.Post("/act", "x=1", "application/x-www-form-urlencoded"));
    // A slow machine may give up waiting before the handler has even run; it runs all the same.
    QTRY_COMPARE_WITH_TIMEOUT(carriedOut.load(), 1, kPatientSeconds * 1000);
    m_sim->clearFaults();
    client.set_read_timeout(kPatientSeconds, 0);
    auto r = client.Post("/act", "x=1", "application/x-www-form-urlencoded");
    QVERIFY(r);
    QCOMPARE(carriedOut.load(), 2);
}

namespace {
// Rows of a request whose first `complete` bytes go at once and the rest a byte at a time.
void addTrickleRows()
{
    QTest::addColumn<std::string>("request");
    QTest::addColumn<size_t>("complete");
    const std::string head = "GET /json HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    QTest::newRow("headers") << head + std::string(200, 'a') + "\r\n\r\n" << size_t(0);
    // Every byte of the body well within the read time-out, the body as a whole never.
    const std::string post =
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 200\r\n\r\n";
    QTest::newRow("body") << post + std::string(200, 'b') << post.size();
}
} // namespace

void tst_SimServer::slowClientsDoNotStarveOthers_data()
{
    addTrickleRows();
    // Each holds its worker until the read time-out.
    const std::string head =
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 200\r\n\r\n";
    QTest::newRow("body that never comes") << head << head.size();
}

void tst_SimServer::slowClientsDoNotStarveOthers()
{
    QFETCH(std::string, request);
    QFETCH(size_t, complete);
    // A hundred connections each sending one byte of a request every 0.3 s, or stalled in one:
    // they take a worker each, and the others must still be answered.
    std::atomic<bool> done{false};
    std::atomic<int> connected{0};
    const int port = m_sim->port();
    std::thread slow([&] {
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (int k = 0; k < 100; ++k) {
            conns.push_back(std::make_unique<RawConnection>(port));
            connected += conns.back()->isOpen() ? 1 : 0;
        }
        for (auto &c : conns)
            if (complete > 0)
                c->send(request.substr(0, complete));
        for (size_t at = complete; at < request.size() && !done; ++at) {
            for (auto &c : conns)
                c->send(request.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    // Ended also when a check fails, so that the failure is reported rather than aborting.
    struct Ending
    {
        std::atomic<bool> &done;
        std::thread &thread;
        ~Ending()
        {
            done = true;
            thread.join();
        }
    } ending{done, slow};
    QTRY_COMPARE_WITH_TIMEOUT(connected.load(), 100, kPatientSeconds * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // all of them mid-request
    httplib::Client other("127.0.0.1", port);
    other.set_read_timeout(3 * Slowdown, 0);
    other.set_connection_timeout(3 * Slowdown, 0);
    for (int k = 0; k < 5; ++k) {
        auto res = other.Get("/json");
        QVERIFY2(res && res->status == 200, "a request starved behind slow clients");
    }
}

void tst_SimServer::trickledRequestMeetsItsDeadline_data()
{
    addTrickleRows();
}

void tst_SimServer::trickledRequestMeetsItsDeadline()
{
    QFETCH(std::string, request);
    QFETCH(size_t, complete);
    // Each read gets a byte in time, but the request as a whole does not: the server
    // ends the connection at the request's deadline instead of waiting on.
    QVERIFY(restartWith([](ServerLimits &l) { l.requestDeadlineMs = 1000; }));
    RawConnection c(m_sim->port());
    QVERIFY(c.isOpen());
    QVERIFY(complete == 0 || c.send(request.substr(0, complete)));
    size_t sent = complete;
    bool closed = false;
    std::string reply;
    for (; sent < request.size() && !closed; ++sent) {
        c.send(request.substr(sent, 1));
        reply += c.readUntilQuiet(300, &closed);
    }
    QVERIFY2(closed, "the trickled request was still served");
    QVERIFY(reply.find("200 OK") == std::string::npos);
    checkGivenUp(reply, closed);
    // Cut about a second in, long before its last byte (a minute away).
    QVERIFY2(sent < complete + (request.size() - complete) / 2, qPrintable(QString::number(sent)));
    QCOMPARE(m_sim->requests().size(), size_t(0));
}

void tst_SimServer::latePartOfARequestIsRead_data()
{
    QTest::addColumn<std::string>("first");
    QTest::addColumn<std::string>("rest");
    QTest::addColumn<int>("gapMs");

    const std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n";
    QTest::newRow("body 0.55 s after its head") << post << std::string("late") << 550;
    QTest::newRow("body 2 s after its head") << post << std::string("late") << 2000;
    QTest::newRow("end of the headers 2 s later")
        << std::string("POST /echo HTTP/1.1\r\nHost: x\r\n")
        << std::string("Content-Type: text/plain\r\nContent-Length: 4\r\n\r\nlate") << 2000;
}

// A part of a request that comes seconds after the one before, as from a client the machine
// holds back or after a lost segment, is read within the server's read time-out: the request is
// served, and its connection serves the next one.
void tst_SimServer::latePartOfARequestIsRead()
{
    QFETCH(std::string, first);
    QFETCH(std::string, rest);
    QFETCH(int, gapMs);
    // A kept connection, already served once: its worker waits for the next request, so the
    // late part is as late for the server as for the client.
    RawConnection c(m_sim->port());
    const std::string next = "GET /time HTTP/1.1\r\nHost: x\r\n\r\n";
    bool closed = false;
    QVERIFY(c.send(next));
    std::string reply = c.readUntil(wholeReply, kPatientSeconds * 1000, &closed);
    QVERIFY2(reply.rfind("HTTP/1.1 200", 0) == 0, reply.c_str());

    QVERIFY(c.send(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    QVERIFY(c.send(rest));
    reply = c.readUntil(wholeReply, kPatientSeconds * 1000, &closed);
    QVERIFY2(reply.rfind("HTTP/1.1 200", 0) == 0, reply.c_str());
    QVERIFY(reply.find("Connection: close") == std::string::npos);
    QCOMPARE(reply.substr(reply.size() - 4), std::string("late"));
    QCOMPARE(m_sim->lastRequest().body, std::string("late"));

    QVERIFY(!closed && c.send(next));
    reply = c.readUntil(wholeReply, kPatientSeconds * 1000, &closed);
    QVERIFY2(reply.rfind("HTTP/1.1 200", 0) == 0, reply.c_str());
}

void tst_SimServer::stalledRequestIsGivenUp_data()
{
    QTest::addColumn<std::string>("request");

    QTest::newRow("headers that never end") << std::string("GET /json HTTP/1.1\r\nHost: x\r\n");
    const std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n";
    QTest::newRow("body that stops halfway") << post + "Content-Length: 4\r\n\r\nla";
    QTest::newRow("chunked body that stops") << post + "Transfer-Encoding: chunked\r\n\r\n4\r\nla";
}

// A request whose rest does not come within the read time-out is given up, and the connection
// with it: what is still on its way is no next request.
void tst_SimServer::stalledRequestIsGivenUp()
{
    QFETCH(std::string, request);
    RawConnection c(m_sim->port());
    QVERIFY(c.send(request));
    bool closed = false;
    const std::string reply = c.readUntil([](const std::string &) { return false; }, kPatientSeconds * 1000, &closed);
    checkGivenUp(reply, closed);
    QVERIFY(m_sim->requests().empty());
}

void tst_SimServer::oversizeBodyIsRefused_data()
{
    QTest::addColumn<std::string>("head");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<bool>("accepted");

    const std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n";
    QTest::newRow("at the limit") << post + "Content-Length: 1024\r\n\r\n" << std::string(1024, 'a') << true;
    // Refused on its header alone: the body is never sent, let alone read.
    QTest::newRow("one byte over") << post + "Content-Length: 1025\r\n\r\n" << std::string() << false;
    QTest::newRow("100 MB announced") << post + "Content-Length: 100000000\r\n\r\n" << std::string() << false;
    QTest::newRow("length beyond any number") << post + "Content-Length: 99999999999999999999999\r\n\r\n"
                                              << std::string() << false;
    std::string chunks;
    for (int k = 0; k < 64; ++k)
        chunks += "200\r\n" + std::string(512, 'b') + "\r\n";
    QTest::newRow("chunked past the limit") << post + "Transfer-Encoding: chunked\r\n\r\n"
                                            << chunks + "0\r\n\r\n"
                                            << false;
}

void tst_SimServer::oversizeBodyIsRefused()
{
    QFETCH(std::string, head);
    QFETCH(std::string, body);
    QFETCH(bool, accepted);
    QVERIFY(restartWith([](ServerLimits &l) { l.maxBodyBytes = 1024; }));

    RawConnection c(m_sim->port());
    QVERIFY(c.send(head));
    if (!body.empty())
        c.send(body);
    bool closed = false;
    // An accepted request is answered whole; a refused one is answered and the connection closed.
    const std::string reply = c.readUntil(
        [&](const std::string &r) {
            return accepted && r.find("\r\n\r\n") != std::string::npos && r.size() >= r.find("\r\n\r\n") + 4 + 1024;
        },
        kPatientSeconds * 1000, &closed);
    if (accepted) {
        QVERIFY2(reply.rfind("HTTP/1.1 200", 0) == 0, reply.c_str());
        QCOMPARE(m_sim->requests().size(), size_t(1));
        return;
    }
    QVERIFY2(reply.rfind("HTTP/1.1 4", 0) == 0, reply.c_str());
    if (head.find("chunked") == std::string::npos)
        QVERIFY2(reply.rfind("HTTP/1.1 413", 0) == 0, reply.c_str());
    // The rest of a refused body is no next request: the connection ends.
    QVERIFY(closed);
    QCOMPARE(countOf(reply, "HTTP/1.1 "), 1);
    QVERIFY(m_sim->requests().empty());
}

void tst_SimServer::requestLogIsARing_data()
{
    QTest::addColumn<size_t>("entries");
    QTest::addColumn<size_t>("bodySize");
    QTest::addColumn<size_t>("kept");

    QTest::newRow("by count") << size_t(5) << size_t(100) << size_t(5);
    // Each request's body is 100 kB; a megabyte holds fewer than ten of them.
    QTest::newRow("by size") << size_t(1000) << size_t(100000) << size_t(10);
}

void tst_SimServer::requestLogIsARing()
{
    QFETCH(size_t, entries);
    QFETCH(size_t, bodySize);
    QFETCH(size_t, kept);
    ServerLimits limits = m_sim->limits();
    limits.logEntries = entries;
    limits.logBytes = size_t(1) << 20;
    m_sim->setLimits(limits);
    for (int k = 0; k < 30; ++k)
        QVERIFY(m_client->Post("/echo", std::to_string(k) + std::string(bodySize, 'x'), "text/plain"));
    QVERIFY(m_sim->waitForRequests(30, kPatientSeconds * 1000)); // counted though not all kept
    const auto log = m_sim->requests();
    QVERIFY2(log.size() <= kept && log.size() >= kept - 1, qPrintable(QString::number(log.size())));
    QCOMPARE(log.back().body.substr(0, 2), std::string("29")); // the newest are the ones kept
    QCOMPARE(m_sim->lastRequest().body.substr(0, 2), std::string("29"));
}

void tst_SimServer::keptConnectionServesManyRequests()
{
    // The price poller asks three times a second over one connection; the server keeps it
    // for many more requests than httplib's default of five.
    RawConnection c(m_sim->port());
    std::string requests;
    for (int k = 0; k < 50; ++k)
        requests += "GET /time HTTP/1.1\r\nHost: x\r\n\r\n";
    QVERIFY(c.send(requests));
    bool closed = false;
    const std::string replies = c.readUntil(
        [](const std::string &r) {
            return countOf(r, "HTTP/1.1 200") == 50 && r.rfind("1700000000000") + 13 == r.size();
        },
        kPatientSeconds * 1000, &closed);
    QVERIFY(!closed);
    QCOMPARE(countOf(replies, "HTTP/1.1 200"), 50);
    QCOMPARE(countOf(replies, "Connection: close"), 0);
}

QTEST_GUILESS_MAIN(tst_SimServer)
#include "tst_simserver.moc"
