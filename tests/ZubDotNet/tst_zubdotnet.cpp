#include <simservice/simserver.h>

#include <zubdotnet.h>

#include "processmemory.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_logMutex);
    g_log << message;
}

QStringList capturedLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

void clearCapturedLines()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

QStringList paths(const std::vector<sim::RecordedRequest> &requests)
{
    QStringList out;
    for (const auto &r : requests)
        out << qs(r.method + " " + r.target);
    return out;
}

void text(httplib::Response &res, const std::string &body, int status = 200)
{
    res.status = status;
    res.set_content(body, "text/plain");
}

using ZubTest::memoryStatus;
using ZubTest::resetPeakMemory;
constexpr qint64 kSanitizerMemoryFactor = ZubTest::SanitizerMemoryFactor;

// Runs fn on a thread of its own and waits for it, as the user-interface thread sets
// a proxy on a client that a worker thread uses.

template <typename Fn> void runOnOtherThread(Fn fn)
{
    std::unique_ptr<QThread> thread(QThread::create(fn));
    thread->start();
    QVERIFY(thread->wait(5000));
}

} // namespace

class tst_ZubDotNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void getAndPostCarryRefererChain();
    void postBodyAndReplyUseClientEncoding_data();
    void postBodyAndReplyUseClientEncoding();
    void droppedPostIsSentOncePerCall_data();
    void droppedPostIsSentOncePerCall();
    void redirects_data();
    void redirects();
    void redirectChainIsBounded();
    void redirectToAnotherServerIsRefused_data();
    void redirectToAnotherServerIsRefused();
    void incompleteReplyGivesNothing_data();
    void incompleteReplyGivesNothing();
    void endlessBodyIsNotBuffered();
    void compressedBodyIsNotUnpacked();
    void timeOutGivesEmptyText_data();
    void timeOutGivesEmptyText();
    void errorStatus_data();
    void errorStatus();
    void successLineOnlyWhenDebug();
    void httpsRuleOnPreparedRequest_data();
    void httpsRuleOnPreparedRequest();
    void httpsRequestGoesToPort443();
    void debugLinesRedactSecrets_data();
    void debugLinesRedactSecrets();
    void proxySetFromAnotherThreadIsAppliedByRequestThread();
    void nestedRequestOnSameClientDoesNotEndOuterWait();
    void uploadTextFile();
    void replyHeaders();
    void cookiesAreSentAgainBySameClient();

private:
    QString url(const std::string &path) const { return qs(m_sim->url(path)); }

    std::unique_ptr<sim::SimServer> m_sim;
};

void tst_ZubDotNet::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void tst_ZubDotNet::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void tst_ZubDotNet::init()
{
    clearCapturedLines();
    m_sim = std::make_unique<sim::SimServer>();
    QVERIFY(m_sim->start() > 0);
    const std::string base = m_sim->url("");

    m_sim->on("GET", "/first", [](const httplib::Request &, httplib::Response &res) { text(res, "one"); });
    m_sim->on("*", "/echo", [](const httplib::Request &req, httplib::Response &res) { text(res, req.body); });
    m_sim->on("*", "/target", [](const httplib::Request &, httplib::Response &res) { text(res, "target body"); });
    m_sim->on("*", "/r302", [](const httplib::Request &, httplib::Response &res) {
        text(res, "moved", 302);
        res.set_header("Location", "/target");
    });
    m_sim->on("GET", "/r200", [](const httplib::Request &, httplib::Response &res) {
        text(res, "first");
        res.set_header("Location", "/target");
    });
    m_sim->on("GET", "/rabs", [base](const httplib::Request &, httplib::Response &res) {
        text(res, "moved", 302);
        res.set_header("Location", base + "/target?from=abs");
    });
    m_sim->on("GET", "/dir/rrel", [](const httplib::Request &, httplib::Response &res) {
        text(res, "moved", 301);
        res.set_header("Location", "target");
    });
    m_sim->on("GET", "/dir/target", [](const httplib::Request &, httplib::Response &res) { text(res, "dir target"); });
    m_sim->on("GET", "/loop", [](const httplib::Request &, httplib::Response &res) {
        text(res, "again", 302);
        res.set_header("Location", "/loop");
    });
    m_sim->on("*", "/slow", [](const httplib::Request &, httplib::Response &res) { text(res, "late body"); });
    m_sim->on("*", "/fail500", [](const httplib::Request &, httplib::Response &res) {
        res.status = 500;
        res.set_content(R"({"error":"boom"})", "application/json");
    });
    m_sim->on("*", "/created", [](const httplib::Request &, httplib::Response &res) { text(res, "created", 201); });
    m_sim->on("GET", "/leak", [](const httplib::Request &, httplib::Response &res) {
        res.status = 401;
        res.set_content(R"({"access_token":"SECRET-BODY","error":"denied"})", "application/json");
    });
    m_sim->on("GET", "/leakprofile", [](const httplib::Request &, httplib::Response &res) {
        res.status = 400;
        res.set_content(
            R"({"phone":["SECRET-12","SECRET-13"],"bank":{"name":"ICBC","account":"SECRET-14"},"error":"denied"})",
            "application/json");
    });
    m_sim->on("POST", "/upload", [](const httplib::Request &, httplib::Response &res) { text(res, "stored"); });

    sim::Fault slow;
    slow.delayMs = 8000;
    m_sim->setFault("*", "/slow", slow);
}

void tst_ZubDotNet::cleanup()
{
    m_sim.reset();
}

void tst_ZubDotNet::getAndPostCarryRefererChain()
{
    ZubDotNet net;
    QCOMPARE(net.DownloadString(QUrl(url("/first"))), QStringLiteral("one"));
    QCOMPARE(net.statusCode, 200);
    sim::RecordedRequest first = m_sim->lastRequest();
    QCOMPARE(qs(first.method), QStringLiteral("GET"));
    QVERIFY(first.header("Referer").empty());
    QCOMPARE(net.getReferer(), url("/first"));

    const QString form = QStringLiteral("username=bob&name=%E4%B8%AD");
    QCOMPARE(net.DownloadString_Post(QUrl(url("/echo?x=1")), form), form);
    sim::RecordedRequest post = m_sim->lastRequest();
    QCOMPARE(qs(post.method), QStringLiteral("POST"));
    QCOMPARE(qs(post.header("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(qs(post.body), form);
    QCOMPARE(qs(post.header("Referer")), url("/first"));

    net.DownloadString(QUrl(url("/first")));
    QCOMPARE(qs(m_sim->lastRequest().header("Referer")), url("/echo?x=1"));
    QCOMPARE(qs(m_sim->lastRequest().body), QString()); // a GET sends no data

    // Each client keeps its own chain.
    ZubDotNet other;
    other.DownloadString(QUrl(url("/first")));
    QVERIFY(m_sim->lastRequest().header("Referer").empty());
}

void tst_ZubDotNet::postBodyAndReplyUseClientEncoding_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("wireBody");

    QTest::newRow("utf-8") << "UTF-8" << QByteArray("name=\xE4\xB8\xAD");
    QTest::newRow("gb18030") << "GB18030" << QByteArray("name=\xD6\xD0");
    QTest::newRow("unknown codec falls back to utf-8") << "no-such-codec" << QByteArray("name=\xE4\xB8\xAD");
}

void tst_ZubDotNet::postBodyAndReplyUseClientEncoding()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, wireBody);

    ZubDotNet net;
    net.setEncoding(encoding);
    const QString reply = net.DownloadString_Post(QUrl(url("/echo")), QStringLiteral("name=中"));
    QCOMPARE(QByteArray::fromStdString(m_sim->lastRequest().body), wireBody);
    // The echoed bytes are decoded with the same codec.
    QCOMPARE(reply, QStringLiteral("name=中"));
}

void tst_ZubDotNet::droppedPostIsSentOncePerCall_data()
{
    QTest::addColumn<bool>("keptConnection");
    QTest::addColumn<int>("calls");

    QTest::newRow("fresh connection") << false << 1;
    QTest::newRow("kept-alive connection") << true << 1;
    QTest::newRow("repeated calls on a kept-alive connection") << true << 4;
}

void tst_ZubDotNet::droppedPostIsSentOncePerCall()
{
    QFETCH(bool, keptConnection);
    QFETCH(int, calls);

    ZubDotNet net;
    if (keptConnection)
        QCOMPARE(net.DownloadString(QUrl(url("/first"))), QStringLiteral("one"));
    sim::Fault drop;
    drop.drop = true;
    m_sim->setFault("POST", "/echo", drop);
    m_sim->clearRequests();

    // The server took the order and closed without answering: it must not be placed twice.
    for (int i = 0; i < calls; ++i) {
        QCOMPARE(net.DownloadString_Post(QUrl(url("/echo")), QStringLiteral("id=7&amount=100")), QString());
        QCOMPARE(net.statusCode, 0);
        QTest::qWait(50); // time for a resend to reach the server
        QCOMPARE(int(m_sim->requests().size()), i + 1);
    }
    for (const auto &r : m_sim->requests())
        QCOMPARE(qs(r.body), QStringLiteral("id=7&amount=100"));

    // The client stays usable and sends the whole body again on the caller's next try.
    m_sim->clearFaults();
    QCOMPARE(net.DownloadString_Post(QUrl(url("/echo")), QStringLiteral("id=7&amount=100")),
             QStringLiteral("id=7&amount=100"));
    QCOMPARE(qs(m_sim->lastRequest().header("Content-Length")), QStringLiteral("15"));
}

void tst_ZubDotNet::redirects_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("expectedRequests");
    QTest::addColumn<QString>("expectedBody");

    QTest::newRow("302 relative") << false << "/r302" << QStringList{"GET /r302", "GET /target"} << "target body";
    QTest::newRow("200 carrying Location")
        << false << "/r200" << QStringList{"GET /r200", "GET /target"} << "target body";
    QTest::newRow("absolute Location") << false << "/rabs" << QStringList{"GET /rabs", "GET /target?from=abs"}
                                       << "target body";
    QTest::newRow("Location relative to the folder")
        << false << "/dir/rrel" << QStringList{"GET /dir/rrel", "GET /dir/target"} << "dir target";
    QTest::newRow("POST continues as GET")
        << true << "/r302" << QStringList{"POST /r302", "GET /target"} << "target body";
}

void tst_ZubDotNet::redirects()
{
    QFETCH(bool, post);
    QFETCH(QString, start);
    QFETCH(QStringList, expectedRequests);
    QFETCH(QString, expectedBody);

    ZubDotNet net;
    const QUrl startUrl(url(start.toStdString()));
    const QString body = post ? net.DownloadString_Post(startUrl, QStringLiteral("a=1")) : net.DownloadString(startUrl);
    QCOMPARE(body, expectedBody);

    const auto requests = m_sim->requests();
    QCOMPARE(paths(requests), expectedRequests);
    QCOMPARE(qs(requests.back().body), QString());
    QCOMPARE(qs(requests.back().header("Referer")), startUrl.toString());
    QCOMPARE(net.statusCode, 200);
    QCOMPARE(net.getReferer(), url(expectedRequests.last().section(' ', 1).toStdString()));
    QVERIFY(!net.replyRawHeadersContants(QStringLiteral("Location")));
}

void tst_ZubDotNet::redirectChainIsBounded()
{
    ZubDotNet net;
    // Eleven requests to the local service take a fraction of this on any machine; a chain that
    // went on would be ended by the time-out, with more requests and no status.
    net.timeOut = 30000 * ZubTest::SlowBuildFactor;
    QElapsedTimer clock;
    clock.start();
    const QString body = net.DownloadString(QUrl(url("/loop")));
    QVERIFY2(clock.elapsed() < net.timeOut, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    // The first request and ten redirects, then the call fails: the last reply is only
    // another redirect, no answer.
    QCOMPARE(int(m_sim->requests().size()), 1 + ZubDotNet::MaxRedirects);
    QCOMPARE(body, QString());
    QCOMPARE(net.statusCode, 302);
    bool reported = false;
    for (const QString &line : capturedLines())
        reported = reported || line.contains(QLatin1String("Redirect limit"));
    QVERIFY(reported);
}

void tst_ZubDotNet::redirectToAnotherServerIsRefused_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("where"); // host, port or scheme of the other server

    QTest::newRow("another port") << false << "port";
    QTest::newRow("another port, after a POST") << true << "port";
    QTest::newRow("another host") << false << "host";
    QTest::newRow("another scheme") << false << "scheme";
}

void tst_ZubDotNet::redirectToAnotherServerIsRefused()
{
    QFETCH(bool, post);
    QFETCH(QString, where);

    // The other server answers what a trade server would, with other figures.
    sim::SimServer other;
    QVERIFY(other.start() > 0);
    other.on("*", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"amount":987654321,"_id":"5f0000000000000000000001"})", "application/json");
    });
    std::string landing = other.url("/v1/user?x=1");
    if (where == QLatin1String("host"))
        landing = "http://localhost:" + std::to_string(other.port()) + "/v1/user";
    else if (where == QLatin1String("scheme"))
        landing = "https://127.0.0.1:" + std::to_string(m_sim->port()) + "/v1/user";
    m_sim->on("*", "/away", [landing](const httplib::Request &, httplib::Response &res) {
        text(res, "moved", 302);
        res.set_header("Location", landing);
    });

    ZubDotNet net;
    const QUrl start(url("/away?access_token=tok"));
    const QString body = post ? net.DownloadString_Post(start, QStringLiteral("money=100")) : net.DownloadString(start);
    QCOMPARE(body, QString());
    QCOMPARE(int(other.requests().size()), 0);
    QCOMPARE(int(m_sim->requests().size()), 1);
    // A whole reply came: its status stays, only it is no answer.
    QCOMPARE(net.statusCode, 302);
    QCOMPARE(net.getReferer(), start.toString());
    const QString expected = QStringLiteral("%1  %2  Redirect to another server refused: %3")
                                 .arg(start.toString().replace(QLatin1String("=tok"), QLatin1String("=***")),
                                      post ? QStringLiteral("money=100") : QString(), qs(landing));
    QVERIFY2(capturedLines().contains(expected), qPrintable(capturedLines().join('\n')));

    // Nor does a plain request to another server carry the previous URL.
    net.DownloadString(QUrl(url("/first?access_token=tok")));
    net.DownloadString(QUrl(qs(other.url("/land"))));
    QVERIFY(other.lastRequest().header("Referer").empty());
}

void tst_ZubDotNet::incompleteReplyGivesNothing_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line"); // what the debug line says

    // The body is an order reply: half of it still reads as a believable value.
    QTest::newRow("cut, connection closed") << false << "cut"
                                            << "Reply cut off after 23 of 47 bytes";
    QTest::newRow("cut, connection closed, POST") << true << "cut"
                                                  << "Reply cut off after 23 of 47 bytes";
    QTest::newRow("cut, connection held") << false << "held"
                                          << "TimeOut@1000ms";
    QTest::newRow("cut chunked body") << false << "chunked"
                                      << "Reply cut off after";
    QTest::newRow("cut chunked body of a post") << true << "chunked"
                                                << "Reply cut off after";
    QTest::newRow("announced over the bound") << false << "announced"
                                              << "Reply over 8388608 bytes";
    QTest::newRow("chunked over the bound") << true << "huge"
                                            << "Reply over 8388608 bytes";
    QTest::newRow("error page cut off") << false << "cut500"
                                        << "Reply cut off after";
    QTest::newRow("gzip body though none was asked for") << false << "gzip"
                                                         << "Reply in an encoding not asked for (gzip)";
}

void tst_ZubDotNet::incompleteReplyGivesNothing()
{
    QFETCH(bool, post);
    QFETCH(QString, fault);
    QFETCH(QString, line);

    m_sim->on("*", "/order", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"_id":"5f0000000000000000000001","money":1000})", "application/json");
    });
    m_sim->on("*", "/big", [](const httplib::Request &, httplib::Response &res) {
        // Announces one byte over the bound and sends it all.
        const size_t size = size_t(ZubDotNet::MaxReplyBytes) + 1;
        res.set_content_provider(size, "application/json", [size](size_t offset, size_t, httplib::DataSink &sink) {
            static const std::string piece(64 * 1024, 'x');
            return sink.write(piece.data(), std::min(piece.size(), size - offset));
        });
    });
    sim::Fault f;
    std::string path = "/order";
    if (fault == QLatin1String("cut"))
        f.truncate = true;
    else if (fault == QLatin1String("cut500")) {
        f.truncate = true;
        f.status = 500;
    } else if (fault == QLatin1String("held"))
        f.cutHold = true;
    else if (fault == QLatin1String("chunked"))
        f.cutChunked = true;
    else if (fault == QLatin1String("huge"))
        f.hugeBody = 64 << 20;
    else if (fault == QLatin1String("gzip"))
        f.gzipBody = size_t(1) << 30;
    else
        path = "/big";
    m_sim->setFault("*", path, f);

    ZubDotNet net;
    // Only the held reply needs the time-out to end it; the others end by themselves, and a
    // loaded or sanitizer machine must not turn them into time-outs.
    net.timeOut = fault == QLatin1String("held") ? 1000 : 10000;
    const QUrl target(url(path));
    // A connection already in use, as a running client's is: a post cut off on a kept connection
    // is one the network layer tries to send again, and then fails in a way of its own.
    net.DownloadData(QUrl(url("/fail500")));
    // Whether a cut chunked body was taken as whole depended on when the close was read
    // beside the body, which a busy machine makes likely: it is cut many times over.
    const int tries = fault == QLatin1String("chunked") ? 20 : 1;
    for (int i = 0; i < tries; ++i) {
        clearCapturedLines();
        const QByteArray body = post ? net.DownloadData_Post(target, QStringLiteral("a=1")) : net.DownloadData(target);
        QVERIFY2(body.isEmpty(), qPrintable(QStringLiteral("try %1: %2").arg(i).arg(QString::fromUtf8(body))));
        QCOMPARE(net.statusCode, 0);
        bool reported = false;
        for (const QString &l : capturedLines())
            reported = reported || (l.startsWith(target.toString()) && l.contains(line));
        QVERIFY2(reported, qPrintable(capturedLines().join('\n')));
    }

    // The client stays usable, and a whole reply keeps its status.
    m_sim->clearFaults();
    net.timeOut = 10000;
    QCOMPARE(net.DownloadString(QUrl(url("/fail500"))), QStringLiteral(R"({"error":"boom"})"));
    QCOMPARE(net.statusCode, 500);
    QCOMPARE(net.DownloadData(QUrl(url("/order"))).size(), 47);
    QCOMPARE(net.statusCode, 200);
    // A whole chunked body of many chunks, read beyond the client's read piece, is believed.
    sim::Fault whole;
    whole.hugeBody = size_t(ZubDotNet::ReadPieceBytes) * 3 + 7;
    m_sim->setFault("GET", "/order", whole);
    const QByteArray chunked = net.DownloadData(QUrl(url("/order")));
    QCOMPARE(chunked.size(), int(whole.hugeBody));
    QVERIFY(chunked.startsWith("{\"data\":\"") && chunked.endsWith("\"}"));
    QCOMPARE(net.statusCode, 200);
}

void tst_ZubDotNet::endlessBodyIsNotBuffered()
{
    // A body of 1 GB without a length: the request fails once the bound is passed, and
    // what it held never grows far beyond the bound.
    m_sim->on("GET", "/endless", [](const httplib::Request &, httplib::Response &res) { text(res, "{}"); });
    sim::Fault f;
    f.hugeBody = size_t(1) << 30;
    m_sim->setFault("GET", "/endless", f);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    ZubDotNet net;
    net.timeOut = 60000;
    QCOMPARE(net.DownloadData(QUrl(url("/endless"))), QByteArray());
    QCOMPARE(net.statusCode, 0);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long grownMb = (after.ru_maxrss - before.ru_maxrss) / 1024;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in its quarantine (256 MB by default) before reusing
    // it, so the peak also holds pieces the client has already let go.
    constexpr long kFreedButKeptMb = 256;
#else
    constexpr long kFreedButKeptMb = 0;
#endif
    QVERIFY2(grownMb < 200 + kFreedButKeptMb, qPrintable(QString::number(grownMb)));

    // A body just at the bound is still read.
    const std::string atBound(size_t(ZubDotNet::MaxReplyBytes), 'y');
    m_sim->on("GET", "/full", [&atBound](const httplib::Request &, httplib::Response &res) { text(res, atBound); });
    QCOMPARE(net.DownloadData(QUrl(url("/full"))).size(), int(ZubDotNet::MaxReplyBytes));
    QCOMPARE(net.statusCode, 200);
}

// A 1 MB gzip body that unpacks to 1 GiB, as the account reply: the request fails like an
// oversized one, the process's peak and resident memory grow by less than the reply cap
// (the service runs in this process too and builds its megabyte here; unpacked, the body
// would take a gigabyte), and the next request is answered as usual.
void tst_ZubDotNet::compressedBodyIsNotUnpacked()
{
    m_sim->on("GET", "/v1/user", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"_id":"5f0000000000000000000001","amount":1000})", "application/json");
    });
    ZubDotNet net;
    net.timeOut = 60000;
    const QUrl account(url("/v1/user?access_token=tok"));
    QCOMPARE(net.DownloadData(account).size(), 48); // the client's own buffers are in place

    sim::Fault f;
    f.gzipBody = size_t(1) << 30;
    f.times = 1;
    m_sim->setFault("GET", "/v1/user", f);
    // The peak is set back to what is resident now, so an earlier test's peak hides nothing.
    QVERIFY2(resetPeakMemory(), "the kernel does not reset the peak resident size");
    const qint64 residentBefore = memoryStatus("VmRSS:");
    const qint64 peakBefore = memoryStatus("VmHWM:");
    QVERIFY(residentBefore > 0 && peakBefore > 0);

    QCOMPARE(net.DownloadData(account), QByteArray());
    QCOMPARE(net.statusCode, 0);
    const qint64 peakGrowth = memoryStatus("VmHWM:") - peakBefore;
    const qint64 residentGrowth = memoryStatus("VmRSS:") - residentBefore;
    // Printed past the message capture of this test.
    std::printf("peak grew by %lld KB, resident by %lld KB\n", peakGrowth / 1024, residentGrowth / 1024);
    const qint64 bound = ZubDotNet::MaxReplyBytes * kSanitizerMemoryFactor;
    QVERIFY2(peakGrowth < bound, qPrintable(QString::number(peakGrowth)));
    QVERIFY2(residentGrowth < bound, qPrintable(QString::number(residentGrowth)));
    QVERIFY(m_sim->lastRequest().header("Accept-Encoding") == "identity");

    QCOMPARE(net.DownloadData(account).size(), 48);
    QCOMPARE(net.statusCode, 200);
}

void tst_ZubDotNet::timeOutGivesEmptyText_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("data");

    QTest::newRow("get") << false << QString();
    QTest::newRow("post") << true << QStringLiteral("a=1&b=%41");
}

void tst_ZubDotNet::timeOutGivesEmptyText()
{
    QFETCH(bool, post);
    QFETCH(QString, data);

    ZubDotNet net;
    net.timeOut = 300;
    const QUrl target(url("/slow"));
    QElapsedTimer clock;
    clock.start();
    const QString body = post ? net.DownloadString_Post(target, data) : net.DownloadString(target);
    // Far from the slow reply's 8 s, with room for a loaded machine.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(body.isEmpty());
    QCOMPARE(net.statusCode, 0);
    // The "%" inside the data stays as it is.
    const QString expected = QStringLiteral("%1  %2  TimeOut@300ms").arg(target.toString(), data);
    QVERIFY2(capturedLines().contains(expected), qPrintable(capturedLines().join('\n')));
    QCOMPARE(net.getReferer(), target.toString());

    // The client stays usable (with a time-out a loaded machine keeps to).
    net.timeOut = 10000;
    QCOMPARE(net.DownloadString(QUrl(url("/first"))), QStringLiteral("one"));
}

void tst_ZubDotNet::errorStatus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");

    QTest::newRow("500 with error object") << "/fail500" << false << 500 << R"({"error":"boom"})";
    QTest::newRow("404 without route") << "/nothing" << false << 404 << "Not Found";
    QTest::newRow("connection refused") << "/first" << true << 0 << QString();
}

void tst_ZubDotNet::errorStatus()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QFETCH(int, status);
    QFETCH(QString, body);

    QString target = url(path.toStdString());
    if (refused) {
        sim::SimServer gone;
        QVERIFY(gone.start() > 0);
        target = qs(gone.url(path.toStdString()));
        gone.stop();
    }

    ZubDotNet net;
    QCOMPARE(net.DownloadString(QUrl(target)), body);
    QCOMPARE(net.statusCode, status);
    // The empty data leaves four spaces between the URL and the outcome.
    const QString expected = target + QStringLiteral("    Error Code:%1  Response:").arg(status) + body;
    QVERIFY2(capturedLines().contains(expected), qPrintable(capturedLines().join('\n')));
}

void tst_ZubDotNet::successLineOnlyWhenDebug()
{
    ZubDotNet net;
    QCOMPARE(net.DownloadString_Post(QUrl(url("/created")), QStringLiteral("a=1")), QStringLiteral("created"));
    QCOMPARE(net.statusCode, 201);
    QVERIFY(capturedLines().isEmpty());

    net.isDebug = true;
    net.DownloadString_Post(QUrl(url("/created")), QStringLiteral("a=1"));
    QCOMPARE(capturedLines(), QStringList{url("/created") + QStringLiteral("  a=1  200")});
}

void tst_ZubDotNet::httpsRuleOnPreparedRequest_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");

    QTest::newRow("https on another port") << "https://127.0.0.1:8443/x?a=1" << 443 << true;
    QTest::newRow("https in capitals") << "HTTPS://127.0.0.1:8443/x" << 443 << true;
    QTest::newRow("https without port") << "https://127.0.0.1/x" << 443 << true;
    QTest::newRow("http keeps its port") << "http://127.0.0.1:8443/x" << 8443 << false;
}

void tst_ZubDotNet::httpsRuleOnPreparedRequest()
{
    QFETCH(QString, given);
    QFETCH(int, port);
    QFETCH(bool, tls);

    ZubDotNet net;
    const QUrl url(given);
    const QNetworkRequest request = net.initRequres(url);
    QCOMPARE(request.url().port(), port);
    QCOMPARE(request.url().path(), QStringLiteral("/x"));
    QCOMPARE(url.toString(), QUrl(given).toString()); // the caller's URL is not changed
    QVERIFY(request.rawHeader("Referer").isEmpty());  // a new client has no previous URL
    if (tls) {
        const QSslConfiguration conf = request.sslConfiguration();
        QCOMPARE(conf.peerVerifyMode(), QSslSocket::VerifyPeer);
        QCOMPARE(conf.protocol(), QSsl::SecureProtocols);
    }
}

void tst_ZubDotNet::httpsRequestGoesToPort443()
{
    // The request names the simulated service's port, but https always goes to 443,
    // where nothing of this test listens.
    ZubDotNet net;
    net.timeOut = 3000;
    QUrl target(url("/first"));
    target.setScheme(QStringLiteral("https"));
    QVERIFY(net.DownloadString(target).isEmpty());
    QVERIFY(m_sim->requests().empty());
    bool reported = false;
    for (const QString &line : capturedLines())
        reported = reported || line.startsWith(target.toString() + QStringLiteral("    "));
    QVERIFY2(reported, qPrintable(capturedLines().join('\n')));
}

void tst_ZubDotNet::debugLinesRedactSecrets_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("mustContain");

    QTest::newRow("token in query of an error")
        << false << false << "/fail500?access_token=SECRET-1&page=1" << QString()
        << QStringList{"access_token=***&page=1", "Error Code:500"};
    QTest::newRow("password in form of an error")
        << true << false << "/fail500"
        << "username=bob&password=SECRET-2" << QStringList{"username=bob&password=***"};
    QTest::newRow("auth in query of a time-out") << false << false << "/slow?auth=SECRET-3&market=SH" << QString()
                                                 << QStringList{"auth=***&market=SH", "TimeOut@300ms"};
    QTest::newRow("password change on a debug success line")
        << true << true << "/created?access_token=SECRET-4"
        << "new=SECRET-5&old=SECRET-6" << QStringList{"access_token=***", "new=***&old=***", "  200"};
    QTest::newRow("token inside an error body")
        << false << false << "/leak" << QString() << QStringList{R"("access_token":"***")", "denied"};
    QTest::newRow("token in a redirect") << false << true << "/r302?access_token=SECRET-7" << QString()
                                         << QStringList{"/r302?access_token=***"};
    QTest::newRow("bank branch's city and province in a form of an error")
        << true << false << "/fail500"
        << "bankbranch=SECRET-8&city=SECRET-9&province=SECRET-10" << QStringList{"&city=***&province=***"};
    // Logged as sent, encoded: a value holding a space is masked whole.
    QTest::newRow("value with a space in a query") << false << true << "/created?name=%E5%BC%A0%20SECRET-11&x=1"
                                                   << QString() << QStringList{"/created?name=***&x=1"};
    QTest::newRow("personal arrays and objects inside an error body")
        << false << false << "/leakprofile" << QString()
        << QStringList{R"("phone":"***")", R"("bank":"***")", "denied"};
}

void tst_ZubDotNet::debugLinesRedactSecrets()
{
    QFETCH(bool, post);
    QFETCH(bool, debug);
    QFETCH(QString, path);
    QFETCH(QString, data);
    QFETCH(QStringList, mustContain);

    ZubDotNet net;
    // The slow reply's row is judged by its time-out line; the others wait for their reply.
    net.timeOut = path.startsWith(QLatin1String("/slow")) ? 300 : 10000;
    net.isDebug = debug;
    const QUrl target(url(path.toStdString()));
    post ? net.DownloadString_Post(target, data) : net.DownloadString(target);

    const QStringList lines = capturedLines();
    QVERIFY(!lines.isEmpty());
    const QString all = lines.join('\n');
    QVERIFY2(!all.contains(QLatin1String("SECRET")), qPrintable(all));
    for (const QString &piece : mustContain)
        QVERIFY2(all.contains(piece), qPrintable(all));
    // The server still got the real values. A request the client gave up on before it went out
    // (on a busy machine the time-out may come first) never reaches the server, and its masked
    // line is all there is to judge; one that went out may reach the server after the time-out,
    // so the log is read once it holds the request.
    if (!net.mayHaveReachedServer())
        return;
    QVERIFY(m_sim->waitForRequests(1, 60000));
    const auto requests = m_sim->requests();
    if (path.contains(QLatin1String("SECRET")))
        QVERIFY(qs(requests.front().target).contains(QLatin1String("SECRET")));
    if (post)
        QCOMPARE(qs(requests.front().body), data);
}

void tst_ZubDotNet::proxySetFromAnotherThreadIsAppliedByRequestThread()
{
    sim::SimServer proxy;
    QVERIFY(proxy.start() > 0);
    proxy.on("*", ".*", [](const httplib::Request &, httplib::Response &res) { text(res, "via proxy"); });
    const quint16 proxyPort = quint16(proxy.port());

    ZubDotNet net;
    net.timeOut = 60000;
    runOnOtherThread([&net, proxyPort] {
        net.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort));
    });
    QCOMPARE(net.getProxy().port(), proxyPort);
    QCOMPARE(net.DownloadString(QUrl(QStringLiteral("http://zub-proxy-test.invalid/p"))), QStringLiteral("via proxy"));
    QCOMPARE(int(proxy.requests().size()), 1);
    QVERIFY(qs(proxy.lastRequest().target).contains(QLatin1String("zub-proxy-test.invalid")));

    // Once the manager exists, a new setting from another thread reaches it too.
    runOnOtherThread([&net] { net.setProxy(QNetworkProxy(QNetworkProxy::NoProxy)); });
    QCOMPARE(net.DownloadString(QUrl(url("/first"))), QStringLiteral("one"));
    QCOMPARE(int(proxy.requests().size()), 1);
    QCOMPARE(int(m_sim->requests().size()), 1);
}

void tst_ZubDotNet::nestedRequestOnSameClientDoesNotEndOuterWait()
{
    // The outer reply comes well after the inner one, and never before the inner request was
    // carried out, however late a busy machine runs the inner call.
    sim::Fault slowish;
    slowish.delayMs = 600;
    m_sim->setFault("GET", "/target", slowish);
    sim::SimServer *server = m_sim.get();
    m_sim->on("GET", "/target", [server](const httplib::Request &, httplib::Response &res) {
        server->waitForCarriedOut(1, 60000);
        text(res, "target body");
    });

    ZubDotNet net;
    // Generous: only an outer wait ended by the inner reply may fail this, never a slow machine.
    net.timeOut = 60000;
    QString inner;
    // Runs inside the outer request's nested loop, as a timer of the calling thread would.
    QTimer::singleShot(50, [&] { inner = net.DownloadString(QUrl(url("/first"))); });
    const QString outer = net.DownloadString(QUrl(url("/target")));
    QCOMPARE(inner, QStringLiteral("one"));
    QCOMPARE(outer, QStringLiteral("target body"));
    for (const QString &line : capturedLines())
        QVERIFY2(!line.contains(QLatin1String("TimeOut@")), qPrintable(line));
}

void tst_ZubDotNet::uploadTextFile()
{
    ZubDotNet net;
    net.timeOut = 10000;
    QVERIFY(net.UploadDataTextFile(QUrl(url("/upload")), QStringLiteral("line1\n中"), QStringLiteral("logs/a.txt")));
    const sim::RecordedRequest upload = m_sim->lastRequest();
    QVERIFY(qs(upload.header("Content-Type")).startsWith(QLatin1String("multipart/form-data")));
    const QByteArray body = QByteArray::fromStdString(upload.body);
    const int pathPart = body.indexOf("form-data; name=\"file_path\"");
    const int contentPart = body.indexOf("form-data; name=\"file_content\"; filename=\"logs/a.txt\"");
    QVERIFY(pathPart >= 0);
    QVERIFY(contentPart > pathPart);
    QVERIFY(body.indexOf("application/octet-stream", contentPart) > contentPart);
    QVERIFY(body.indexOf(QStringLiteral("line1\n中").toUtf8(), contentPart) > contentPart);
    QCOMPARE(net.getReferer(), url("/upload"));

    QVERIFY(!net.UploadDataTextFile(QUrl(url("/fail500")), QStringLiteral("x"), QStringLiteral("a.txt")));
    QCOMPARE(net.statusCode, 500);
    net.timeOut = 300;
    QVERIFY(!net.UploadDataTextFile(QUrl(url("/slow")), QStringLiteral("x"), QStringLiteral("a.txt")));
    QVERIFY(capturedLines().contains(url("/slow") + QStringLiteral("    TimeOut@300ms")));
}

void tst_ZubDotNet::replyHeaders()
{
    m_sim->on("GET", "/png", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("png", "image/png");
        res.set_header("X-Zub", "1");
    });
    m_sim->on("GET", "/lower", [](const httplib::Request &, httplib::Response &res) {
        res.body = "png";
        res.set_header("content-type", "image/png");
    });

    ZubDotNet net;
    net.DownloadData(QUrl(url("/png")));
    QCOMPARE(net.getReplyContentType(), QStringLiteral("image/png"));
    QCOMPARE(net.getReplyRawHeaderSecondValue(QStringLiteral("X-Zub")), QStringLiteral("1"));
    QVERIFY(net.getReplyRawHeaderSecondValue(QStringLiteral("X-None")).isEmpty());
    QVERIFY(net.replyRawHeadersContants(QStringLiteral("X-Zub")));
    QVERIFY(!net.replyRawHeadersContants(QStringLiteral("x-zub")));
    QVERIFY(!net.getReplyRawHeaders().isEmpty());

    // Names compare exactly, so a lower-case spelling is not "Content-Type".
    net.DownloadData(QUrl(url("/lower")));
    QVERIFY(net.getReplyContentType().isEmpty());
    QCOMPARE(net.getReplyRawHeaderSecondValue(QStringLiteral("content-type")), QStringLiteral("image/png"));
}

void tst_ZubDotNet::cookiesAreSentAgainBySameClient()
{
    m_sim->on("GET", "/login-cookie", [](const httplib::Request &, httplib::Response &res) {
        text(res, "ok");
        res.set_header("Set-Cookie", "sid=abc; Path=/");
    });
    ZubDotNet net;
    net.DownloadString(QUrl(url("/login-cookie")));
    net.DownloadString(QUrl(url("/first")));
    QCOMPARE(qs(m_sim->lastRequest().header("Cookie")), QStringLiteral("sid=abc"));

    ZubDotNet other;
    other.DownloadString(QUrl(url("/first")));
    QVERIFY(m_sim->lastRequest().header("Cookie").empty());
}

QTEST_GUILESS_MAIN(tst_ZubDotNet)
#include "tst_zubdotnet.moc"
