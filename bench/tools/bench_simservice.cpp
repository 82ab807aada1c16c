// Loopback load on the simulated service: the price poller asks for 20 instruments
// every 320 ms, so one such request must take far less than that; fifty clients placing
// orders for a minute keep their pace and the money adds up; a hundred slow connections
// leave the others answered within a second. Everything runs on 127.0.0.1.
#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <httplib.h>

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the second field of /proc/self/statm, the resident page count, and converts it to MiB:
// 25,600 pages of 4,096 bytes give 100.0. Returns 0 when the file cannot be opened or has fewer
// than two fields.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// ZUB_BENCH_SHORT above zero shortens the long run to a few seconds.
bool shortRun()
{
    return qEnvironmentVariableIntValue("ZUB_BENCH_SHORT") > 0;
}

// Uses the variable only if it parses and is positive, capped at 3,600 seconds: "7200" gives 3600,
// while "0", "-5" or "abc" give the fallback.
int envSeconds(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? std::min(v, 3600) : fallback;
}

} // namespace

// Benchmarks the simulated service over loopback HTTP: single requests are timed with QBENCHMARK,
// and the load tests run many client threads and print their figures against targets.
class bench_SimService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void latestPrices20();
    void history_data();
    void history();
    void fiftyClientsPlacingOrders_data();
    void fiftyClientsPlacingOrders();
    void slowConnectionsBesideNormalOnes();
    void programWithStateOverLongRun();

private:
    // Shared by latestPrices20, history and the trade id the long run needs; cleanupTestCase frees
    // the client first, then the server and then the service the server's routes were installed
    // from.
    std::unique_ptr<sim::TradingService> m_service;
    std::unique_ptr<sim::SimServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
    std::string m_lastPath;
    // Stays 0 until the "in memory" row has run, so a --state row run on its own prints no
    // comparison.
    double m_inMemoryPer10s = 0; // the mean of the in-memory run's windows, for the --state run's target
};

void bench_SimService::initTestCase()
{
    sim::TradingOptions o;
    o.startTicker = false;
    m_service = std::make_unique<sim::TradingService>(o);
    m_server = std::make_unique<sim::SimServer>();
    m_service->installAll(*m_server);
    QVERIFY(m_server->start() > 0);
    // Keep-alive reuses one connection, so each timed request excludes the TCP connect.
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    m_client->set_keep_alive(true);
    // 20 keys as the poller batches them; the instruments repeat.
    const auto &instruments = m_service->market().instruments();
    m_lastPath = "/last/";
    // Builds "/last/" followed by 20 market:code keys joined by "|". With fewer than 20
    // instruments the index wraps: with 8 instruments the keys are 0 to 7, 0 to 7, then 0 to 3.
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
    // A failed QVERIFY inside the loop ends the benchmark at once.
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
    // Empty start and end with a limit of 100 ask for a fixed amount of history for NYMEX:CL in
    // every period.
    const std::string path = "/" + period.toStdString() + "?auth=" + sim::TradingOptions::defaultQuoteAuth() +
                             "&market=NYMEX&code=CL&start=&end=&limit=100";
    QBENCHMARK
    {
        auto res = m_client->Get(path.c_str());
        QVERIFY(res && res->status == 200);
    }
}

void bench_SimService::fiftyClientsPlacingOrders_data()
{
    QTest::addColumn<bool>("keptState");
    QTest::newRow("in memory") << false;
    // As the program with --state: every change on the disk before its answer.
    QTest::newRow("--state") << true;
}

void bench_SimService::fiftyClientsPlacingOrders()
{
    QFETCH(bool, keptState);
    // Fifty clients, each logging in and then, until the time is up, buying, reading its
    // first page of orders and the latest prices, with a short pause as a screen would.
    const int seconds = envSeconds("ZUB_BENCH_LOAD_SECONDS", 60);
    const int clients = 50;
    const double initial = 1000000;
    sim::TradingOptions o;
    // 10:00 local on a weekday, the clock running: every market is open for the whole run.
    o.clockMs = QDateTime(QDate(2016, 7, 8), QTime(10, 0)).toMSecsSinceEpoch();
    // Owned through unique_ptrs so that, for the --state row, both can be destroyed before the
    // database is read back, while the threads use the references.
    auto owned = std::make_unique<sim::TradingService>(o);
    sim::TradingService &service = *owned;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString statePath = dir.filePath(QStringLiteral("state.db"));
    QString error;
    // Set before installAll and start, so every request the clients make goes through the kept
    // state.
    if (keptState)
        QVERIFY2(service.keepState(statePath, &error), qPrintable(error));
    auto served = std::make_unique<sim::SimServer>();
    sim::SimServer &server = *served;
    service.installAll(server);
    QVERIFY(server.start() > 0);
    const QString trade = service.tradeId(0, QStringLiteral("FX"), QStringLiteral("EURUSD"));
    // Each load user starts with the same balance, which the money check below builds its expected
    // figure from.
    for (int k = 0; k < clients; ++k)
        QVERIFY(!service.addUser(QStringLiteral("load%1").arg(k), QStringLiteral("secret1"), initial).isEmpty());

    // Counters shared by all threads; they are atomic because each client thread adds to them
    // without a lock.
    std::atomic<long> requests{0}, failures{0}, placed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < clients; ++k) {
        // Everything is captured by reference except k, which each thread copies to pick its own
        // user and direction.
        threads.emplace_back([&, k] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            c.set_read_timeout(60, 0); // a slow answer is a figure, not a failure
            auto login =
                c.Post("/v1/authorize", QStringLiteral("username=load%1&password=secret1").arg(k).toStdString(),
                       "application/x-www-form-urlencoded");
            // When the login fails or its body has no access_token, the token is empty, one
            // failure is counted and that client stops.
            const QString token = login ? QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                              .object()
                                              .value(QStringLiteral("access_token"))
                                              .toString()
                                        : QString();
            if (token.isEmpty()) {
                ++failures;
                return;
            }
            const std::string q = "?access_token=" + token.toStdString();
            const std::string buy =
                "trade=" + trade.toStdString() + "&direction=" + std::to_string(k % 2) + "&money=50&cycle=60";
            // Checks stop once per round, so a client finishes its current three requests and
            // pause before it ends; the round limit only bounds the loop.
            for (long round = 0; round < 1000000 && !stop; ++round) {
                auto r1 = c.Post(("/v1/orders/buy" + q).c_str(), buy, "application/x-www-form-urlencoded");
                if (r1 && r1->status == 200)
                    ++placed;
                auto r2 = c.Get(("/v1/orders" + q + "&page=1&size=10").c_str());
                auto r3 = c.Get("/last/FX:EURUSD|NYMEX:CL|COMEX:GC");
                requests += 3;
                // A request counts as failed both when no response came back and when the status
                // is not 200.
                failures += (r1 && r1->status == 200 ? 0 : 1) + (r2 && r2->status == 200 ? 0 : 1) +
                            (r3 && r3->status == 200 ? 0 : 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    // Requests per 10 s window, and the memory in use after the first and the last.
    std::vector<long> windows;
    double rssStart = 0, rssEnd = 0;
    long last = 0;
    const Clock::time_point begin = Clock::now();
    // One window per ten seconds, rounding up: 60 s gives 6 windows, 65 s gives 7, the last only 5
    // s long. sleep_until on the fixed start keeps oversleeping in one window from pushing the
    // later ones back.
    for (int w = 0; w < (seconds + 9) / 10; ++w) {
        std::this_thread::sleep_until(begin + std::chrono::seconds(std::min(seconds, (w + 1) * 10)));
        const long now = requests;
        windows.push_back(now - last);
        last = now;
        // Memory is first read after the first window, once all fifty clients have logged in and
        // started ordering.
        if (w == 0)
            rssStart = residentMegabytes();
    }
    rssEnd = residentMegabytes();
    // Stop is set only after the last window, and joining waits for each thread's last round, so
    // the counters are final before the checks.
    stop = true;
    for (auto &t : threads)
        t.join();

    // Every order settles; then each balance must be exactly the initial one and the orders'
    // results, and every accepted order must be there once.
    service.advance(10 * 60 * 1000);
    long kept = 0; // orders
    int exact = 0;
    for (int k = 0; k < clients; ++k) {
        const QString name = QStringLiteral("load%1").arg(k);
        // The expected balance is the initial one plus the profit of each order with status 110 or
        // 120; status -1 leaves it unchanged. Any other status makes it NaN, and then the
        // difference is never below 0.005, so that client is not counted as exact.
        double expected = initial;
        for (const QJsonValue &v : service.orders(name)) {
            const QJsonObject order = v.toObject();
            ++kept;
            const int status = order.value(QStringLiteral("status")).toInt();
            if (status == 110 || status == 120)
                expected += order.value(QStringLiteral("profit")).toDouble();
            else if (status != -1)
                expected = std::nan(""); // still open: no figure to check against
        }
        // Within half a cent counts as exact.
        exact += std::fabs(service.balance(name) - expected) < 0.005 ? 1 : 0;
    }

    // When the run length is not a multiple of ten, the last window is shorter and its count, and
    // so the printed ratio, is lower.
    const double first = windows.empty() ? 0 : windows.front(), end = windows.empty() ? 0 : windows.back();
    double mean = 0;
    QStringList each;
    for (const long w : windows) {
        mean += double(w) / double(windows.size());
        each << QString::number(w);
    }
    std::printf("load (%s): %d clients for %d s, %ld requests, %ld failed\n", QTest::currentDataTag(), clients, seconds,
                long(requests), long(failures));
    std::printf("requests per 10 s: %s; start %.0f, end %.0f (%.0f%% of start; target at least 80%%)\n",
                qPrintable(each.join(QStringLiteral(", "))), first, end, first > 0 ? 100.0 * end / first : 0.0);
    // The data rows run in the order they are added, so the in-memory mean is stored before the
    // --state row compares against it.
    if (!keptState) {
        m_inMemoryPer10s = mean;
    } else if (m_inMemoryPer10s > 0) {
        std::printf("requests per 10 s with --state: mean %.0f, %.0f%% of the in-memory run's %.0f (target at least "
                    "50%%)\n",
                    mean, 100.0 * mean / m_inMemoryPer10s, m_inMemoryPer10s);
    }
    std::printf("resident memory: start %.1f MB, end %.1f MB (target: bounded, no growth beyond the orders kept)\n",
                rssStart, rssEnd);
    std::printf("balances: %d of %d exact; orders accepted %ld, kept %ld (target: all exact, none lost or doubled)\n",
                exact, clients, long(placed), kept);
    std::fflush(stdout);
    // The checks come after the prints, so the figures appear even when a check fails.
    QCOMPARE(failures.load(), 0L);
    QCOMPARE(exact, clients);
    QCOMPARE(kept, placed.load());
    if (!keptState)
        return;
    // The database as a restart reads it, once this service has closed it.
    served.reset();
    owned.reset();
    const qint64 fileBytes = QFileInfo(statePath).size();
    sim::TradingOptions plain;
    plain.startTicker = false;
    plain.demoAccount = false;
    sim::TradingService again(plain);
    // The same file opened by a fresh service; the total of its orders for the fifty users must
    // equal what the first service kept.
    QVERIFY2(again.keepState(statePath, &error), qPrintable(error));
    long reread = 0;
    for (int k = 0; k < clients; ++k)
        reread += again.orders(QStringLiteral("load%1").arg(k)).size();
    std::printf("database %.1f MB at the end; read back: %ld orders of %ld kept (target: all)\n",
                double(fileBytes) / (1 << 20), reread, kept);
    std::fflush(stdout);
    QCOMPARE(reread, kept);
}

void bench_SimService::slowConnectionsBesideNormalOnes()
{
    // A hundred connections trickle a request body, one byte every 0.3 s; a normal client
    // keeps asking for the server time meanwhile.
    sim::TradingOptions o;
    o.startTicker = false;
    sim::TradingService service(o);
    sim::SimServer server;
    service.installAll(server);
    QVERIFY(server.start() > 0);
    // A token for the demo account, used by the normal client's time requests.
    const std::string token = service.issueToken(QStringLiteral("demo")).toStdString();
    std::atomic<bool> stop{false};
    // Written by the slow thread each tick and polled by the main thread to know when all hundred
    // have sent their request head.
    std::atomic<int> connected{0};
    std::thread slow([&] {
        // Each announces a body and sends it a byte every 0.3 s, each byte well within the
        // server's read time-out; a connection the server ends is opened again. Connected
        // without waiting for the handshake, so all start at once even where accepting lags.
        const std::string head = "POST /log HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: 1000\r\n\r\n";
        // The socket is non-blocking, so connect returns at once without waiting for the
        // handshake, and its result is not checked; sends fail until the connection is up and are
        // retried on the next tick.
        auto open = [&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(server.port()));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            return fd;
        };
        std::vector<std::pair<int, int>> conns; // descriptor, body bytes sent (-1: head not yet)
        for (int k = 0; k < 100; ++k)
            conns.emplace_back(open(), -1);
        // At most 2,000 ticks of 0.3 s, about ten minutes, even if stop never comes.
        for (int tick = 0; tick < 2000 && !stop; ++tick) {
            int sending = 0;
            for (auto &c : conns) {
                // The head goes first, then one body byte per tick. A body of 1,000 bytes at that
                // pace stays incomplete for about 300 s, far longer than the normal client's forty
                // requests take.
                const std::string next = c.second < 0 ? head : std::string("a");
                // Only a complete send advances the count; a short or failed send with any other
                // errno leaves the connection as it is for the next tick.
                if (::send(c.first, next.data(), next.size(), MSG_NOSIGNAL) == ssize_t(next.size())) {
                    ++c.second;
                } else if (errno == EPIPE || errno == ECONNRESET) {
                    ::close(c.first);
                    c = {open(), -1};
                }
                // Counts the connections whose head is sent, the figure the main thread waits to
                // reach 100.
                sending += c.second >= 0 ? 1 : 0;
            }
            connected = sending;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (const auto &c : conns)
            ::close(c.first);
    });
    // All of them connected and a few bytes into their requests before the normal client starts.
    const Clock::time_point connecting = Clock::now();
    // Waits for all hundred for at most 60 s, then goes on regardless; the time taken is printed.
    while (connected < 100 && Clock::now() - connecting < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long connectMs =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connecting).count());
    // One more second gives each slow connection about three body bytes before the normal client
    // starts.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long worstMs = 0;
    int answered = 0;
    // Forty requests 250 ms apart, about ten seconds of normal traffic.
    for (int k = 0; k < 40; ++k) {
        httplib::Client c("127.0.0.1", server.port()); // a new connection each time, as after a reconnect
        c.set_read_timeout(60, 0);                     // a slow answer is a figure, not a failure
        const Clock::time_point t0 = Clock::now();
        auto res = c.Get(("/v1/time?access_token=" + token).c_str());
        worstMs = std::max<long>(
            worstMs, long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
        answered += res && res->status == 200 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stop = true;
    slow.join();
    std::printf("100 slow connections (connected in %ld ms): %d of 40 normal requests answered, the slowest in "
                "%ld ms (target: all, within 1000 ms)\n",
                connectMs, answered, worstMs);
    std::fflush(stdout);
    // Only the count of answers is checked; the slowest time is printed against its 1,000 ms
    // target.
    QCOMPARE(answered, 40);
}

// The program with --state and with its state in memory alone, the same fifty clients ordering on
// each for the same time. Then the program is stopped and started again on the database it left.
// ZUB_BENCH_STATE_SECONDS sets the length of each run (default 600; a few seconds when
// ZUB_BENCH_SHORT is set). The figures are printed beside their targets in one table.
void bench_SimService::programWithStateOverLongRun()
{
#ifndef ZUB_SIMSERVICE
    QSKIP("built without the service program");
#else
    // Three seconds in a short run; otherwise ZUB_BENCH_STATE_SECONDS, default 600, capped at
    // 3,600.
    const int seconds = shortRun() ? 3 : envSeconds("ZUB_BENCH_STATE_SECONDS", 600);
    const int clients = 50;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString statePath = dir.filePath(QStringLiteral("state.db"));
    using ms = std::chrono::milliseconds;
    auto elapsedMs = [](Clock::time_point since) {
        return long(std::chrono::duration_cast<ms>(Clock::now() - since).count());
    };
    // Each server listens on port 0 so the system picks a free port; all four are held at once so
    // the ports differ, then released for the program. The arguments come out as name, port pairs,
    // so args[1] is always the trade port.
    auto freePorts = [] {
        QStringList args;
        QList<QTcpServer *> held;
        for (const char *name : {"--trade-port", "--quote-port", "--log-port", "--update-port"}) {
            auto *s = new QTcpServer;
            s->listen(QHostAddress::LocalHost, 0);
            args << QString::fromLatin1(name) << QString::number(s->serverPort());
            held << s;
        }
        qDeleteAll(held);
        return args;
    };
    // Started when it says it serves; the time that took.
    auto start = [&](QProcess &p, const QStringList &args, long *tookMs) {
        const Clock::time_point t0 = Clock::now();
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(ZUB_SIMSERVICE), args);
        const bool up =
            p.waitForStarted() && QTest::qWaitFor([&] { return p.peek(4096).contains("stop with"); }, 10 * 60 * 1000);
        *tookMs = elapsedMs(t0);
        return up;
    };
    // terminate sends SIGTERM; the stop counts only when the program exits normally with code 0
    // within ten minutes.
    auto stop = [&](QProcess &p, long *tookMs) {
        const Clock::time_point t0 = Clock::now();
        p.terminate();
        const bool done =
            p.waitForFinished(10 * 60 * 1000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *tookMs = elapsedMs(t0);
        return done;
    };
    // Reads VmHWM, the peak resident size in kB, from the program's /proc status: "VmHWM: 204800
    // kB" gives 200.0 MB. It returns 0 when the file cannot be read, so it must run while the
    // program is still alive.
    auto peakMegabytes = [](qint64 pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0.0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0.0;
    };
    struct Figures
    {
        std::vector<long> windows;
        long requests = 0, failures = 0;
        long longestGapMs = 0, longestGapAtS = 0; // the longest stretch with no answer to any client
        long changeP99Us = 0;                     // a buy's answer, the state change of the load
        double peakMb = 0;
        long startMs = 0, exitMs = 0;
    };
    // Fifty clients register, log in and then loop over a buy, the first page of orders and the
    // account until done is set. It fills f with the per-window request counts, the failures, the
    // longest pause in answers, the p99 of a buy and the program's peak memory.
    auto runLoad = [&](QProcess &p, int tradePort, Figures &f) {
        std::atomic<long> requests{0}, failures{0};
        std::atomic<bool> done{false}, ordering{false};
        std::mutex answers;
        // The time of the latest answer to any client, read and written only under the answers
        // mutex.
        Clock::time_point lastAnswer = Clock::now();
        const Clock::time_point begin = Clock::now();
        std::vector<long> changeUs;
        std::vector<std::thread> threads;
        for (int k = 0; k < clients; ++k) {
            threads.emplace_back([&, k] {
                httplib::Client c("127.0.0.1", tradePort);
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true);
                c.set_read_timeout(120, 0); // a slow answer is a figure, not a failure
                std::vector<long> mine;
                // Times one request and counts it and any failure. Once ordering is set, it keeps
                // a buy's latency and records the gap since any client's last answer if it is the
                // longest so far. The last answer only moves forward, because threads may finish
                // their requests out of order.
                auto timed = [&](auto call, bool change) {
                    const Clock::time_point t0 = Clock::now();
                    auto res = call();
                    const Clock::time_point t1 = Clock::now();
                    ++requests;
                    if (!res || res->status != 200)
                        ++failures;
                    // The first answers to fifty new connections at once are no pause.
                    if (ordering) {
                        if (change)
                            mine.push_back(
                                long(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
                        std::lock_guard<std::mutex> lock(answers);
                        const long gap = long(std::chrono::duration_cast<ms>(t1 - lastAnswer).count());
                        if (gap > f.longestGapMs) {
                            f.longestGapMs = gap;
                            f.longestGapAtS =
                                long(std::chrono::duration_cast<std::chrono::seconds>(t1 - begin).count());
                        }
                    }
                    std::lock_guard<std::mutex> lock(answers);
                    lastAnswer = std::max(lastAnswer, t1);
                    return res;
                };
                const std::string account = "username=load" + std::to_string(k) + "&password=secret1";
                timed(
                    [&] {
                        return c.Post("/v1/user/simulation", account + "&name=L&phone=1",
                                      "application/x-www-form-urlencoded");
                    },
                    false);
                auto login =
                    timed([&] { return c.Post("/v1/authorize", account, "application/x-www-form-urlencoded"); }, false);
                // The login body's access_token; an empty token makes every later request fail and
                // be counted.
                const std::string token = login ? QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                                      .object()
                                                      .value(QStringLiteral("access_token"))
                                                      .toString()
                                                      .toStdString()
                                                : std::string();
                const std::string q = "?access_token=" + token;
                // The trade id comes from the in-process service set up in initTestCase, so this
                // run relies on that having happened first.
                const std::string buy = "trade=" + m_service->tradeId(0, "FX", "EURUSD").toStdString() +
                                        "&direction=" + std::to_string(k % 2) + "&money=50&cycle=60";
                while (!done) {
                    timed(
                        [&] {
                            return c.Post(("/v1/orders/buy" + q).c_str(), buy, "application/x-www-form-urlencoded");
                        },
                        true);
                    timed([&] { return c.Get(("/v1/orders" + q + "&page=1&size=10").c_str()); }, false);
                    timed([&] { return c.Get(("/v1/user" + q).c_str()); }, false);
                    std::this_thread::sleep_for(ms(50));
                }
                // Each thread merges its buy times into the shared list once, at the end, so the
                // timed loop takes the lock only for the gap.
                std::lock_guard<std::mutex> lock(answers);
                changeUs.insert(changeUs.end(), mine.begin(), mine.end());
            });
        }
        // Every client logged in before the figures count.
        std::this_thread::sleep_for(ms(shortRun() ? 200 : 2000));
        {
            std::lock_guard<std::mutex> lock(answers);
            // Reset just before counting starts, so the time spent logging in is not measured as a
            // gap.
            lastAnswer = Clock::now();
        }
        ordering = true;
        long last = 0;
        const Clock::time_point counted = Clock::now();
        const int window = shortRun() ? 1 : 10;
        // 600 s in 10 s windows gives 60; a short run of 3 s in 1 s windows gives 3.
        for (int w = 0; w < (seconds + window - 1) / window; ++w) {
            std::this_thread::sleep_until(counted + std::chrono::seconds(std::min(seconds, (w + 1) * window)));
            const long now = requests;
            f.windows.push_back(now - last);
            last = now;
        }
        done = true;
        for (auto &t : threads)
            t.join();
        f.requests = requests;
        f.failures = failures;
        // Read before the program is stopped, while its /proc entry still exists.
        f.peakMb = peakMegabytes(p.processId());
        std::sort(changeUs.begin(), changeUs.end());
        // The p99 index is the smaller of size*99/100 and the last index: 1,000 buys give index
        // 990, and 50 give 49, the slowest.
        f.changeP99Us = changeUs.empty() ? 0 : changeUs[std::min(changeUs.size() - 1, changeUs.size() * 99 / 100)];
    };
    // Sums the first n and the last n windows and returns the last as a percentage of the first,
    // or 0 when the first sum is 0. n is at most six, a minute of 10 s windows, and at least one:
    // 60 windows give 6, 4 windows give 2.
    auto firstAndLastMinute = [&](const std::vector<long> &windows) {
        // The first and the last minute's windows (in a short run, its first and last window).
        const size_t n = shortRun() ? 1 : std::min<size_t>(6, std::max<size_t>(1, windows.size() / 2));
        double first = 0, last = 0;
        for (size_t k = 0; k < n && k < windows.size(); ++k) {
            first += double(windows[k]);
            last += double(windows[windows.size() - 1 - k]);
        }
        return first > 0 ? 100 * last / first : 0;
    };
    // Gives 0 for an empty list, since the loop then adds nothing.
    auto mean = [](const std::vector<long> &windows) {
        double m = 0;
        for (const long w : windows)
            m += double(w) / double(windows.size());
        return m;
    };
    auto joined = [](const std::vector<long> &windows) {
        QStringList each;
        for (const long w : windows)
            each << QString::number(w);
        return each.join(QStringLiteral(", "));
    };

    // "--market-hours always" keeps every market open, so buys are not refused for the time of
    // day.
    const QStringList common = {QStringLiteral("--market-hours"), QStringLiteral("always")};
    Figures memory, kept;
    long restartMs = 0, lastExitMs = 0;
    qint64 databaseBytes = 0, logBytes = 0;
    {
        QStringList args = freePorts() + common;
        QProcess p;
        QVERIFY(start(p, args, &memory.startMs));
        // args[1] is the trade port picked by freePorts.
        runLoad(p, args[1].toInt(), memory);
        QVERIFY(stop(p, &memory.exitMs));
    }
    {
        QStringList args = freePorts() + common;
        args << QStringLiteral("--state") << statePath;
        QProcess p;
        QVERIFY(start(p, args, &kept.startMs));
        runLoad(p, args[1].toInt(), kept);
        // Both sizes are read while the program still runs, before its stop; the file with the
        // -wal suffix is printed as the database's log.
        databaseBytes = QFileInfo(statePath).size();
        logBytes = QFileInfo(statePath + QStringLiteral("-wal")).size();
        QVERIFY(stop(p, &kept.exitMs));
        // The same arguments, so the second start reads the database the load left; both its start
        // and its exit are timed.
        QProcess again;
        QVERIFY(start(again, args, &restartMs));
        QVERIFY(stop(again, &lastExitMs));
    }
    const char *unit = shortRun() ? "1 s" : "10 s";
    std::printf("program over %d s each, %d clients ordering (buy, first page of orders, account; 50 ms pause)\n",
                seconds, clients);
    std::printf("in memory: requests per %s: %s; %ld requests, %ld failed\n", unit, qPrintable(joined(memory.windows)),
                memory.requests, memory.failures);
    std::printf("--state:   requests per %s: %s; %ld requests, %ld failed\n", unit, qPrintable(joined(kept.windows)),
                kept.requests, kept.failures);
    const double meanMemory = mean(memory.windows), meanKept = mean(kept.windows);
    // An empty first column, then the headings over the two runs and the targets.
    std::printf("%-46s %-16s %-16s %s\n", "", "in memory", "--state", "target");
    std::printf("%-46s %-16.0f %-16s %s\n", qPrintable(QStringLiteral("requests per %1 (mean)").arg(unit)), meanMemory,
                qPrintable(QStringLiteral("%1 (%2%)")
                               .arg(meanKept, 0, 'f', 0)
                               .arg(meanMemory > 0 ? 100 * meanKept / meanMemory : 0, 0, 'f', 0)),
                "--state at least 50% of in memory");
    std::printf("%-46s %-16s %-16s %s\n", "last minute / first minute",
                qPrintable(QStringLiteral("%1%").arg(firstAndLastMinute(memory.windows), 0, 'f', 0)),
                qPrintable(QStringLiteral("%1%").arg(firstAndLastMinute(kept.windows), 0, 'f', 0)),
                "at least 90%, both");
    std::printf("%-46s %-16s %-16s %s\n", "longest stretch with no answer to any client",
                qPrintable(QStringLiteral("%1 ms at %2 s").arg(memory.longestGapMs).arg(memory.longestGapAtS)),
                qPrintable(QStringLiteral("%1 ms at %2 s").arg(kept.longestGapMs).arg(kept.longestGapAtS)),
                "under 100 ms beyond in memory's");
    std::printf("%-46s %-16s %-16s %s\n", "p99 of a state change (a buy's answer)",
                qPrintable(QStringLiteral("%1 ms").arg(memory.changeP99Us / 1000.0, 0, 'f', 1)),
                qPrintable(QStringLiteral("%1 ms").arg(kept.changeP99Us / 1000.0, 0, 'f', 1)), "(figure)");
    std::printf("%-46s %-16s %-16s %s\n", "peak resident memory",
                qPrintable(QStringLiteral("%1 MB").arg(memory.peakMb, 0, 'f', 0)),
                qPrintable(QStringLiteral("%1 MB").arg(kept.peakMb, 0, 'f', 0)), "(figure)");
    std::printf("%-46s %-16s %-16s %s\n", "database at the end of the load (and its log)", "-",
                qPrintable(QStringLiteral("%1 MB (%2 MB)")
                               .arg(double(databaseBytes) / (1 << 20), 0, 'f', 1)
                               .arg(double(logBytes) / (1 << 20), 0, 'f', 1)),
                "(figure)");
    std::printf("%-46s %-16s %-16s %s\n", "exit after the load", qPrintable(QStringLiteral("%1 ms").arg(memory.exitMs)),
                qPrintable(QStringLiteral("%1 ms").arg(kept.exitMs)), "under 2 s");
    std::printf("%-46s %-16s %-16s %s\n", "start on what the load left, then its exit", "-",
                qPrintable(QStringLiteral("%1 ms, %2 ms").arg(restartMs).arg(lastExitMs)), "under 10 s; under 2 s");
    std::fflush(stdout);
    // Only the failures are checked; every other figure is printed beside its target.
    QCOMPARE(memory.failures, 0L);
    QCOMPARE(kept.failures, 0L);
#endif
}

// Sets QtTest's function time-out to two hours unless it is already set, before qExec reads it,
// because the long run is two runs of up to ten minutes each.
int main(int argc, char *argv[])
{
    // The long run with --state is two runs of minutes each, past QtTest's limit for one function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    // A QCoreApplication is enough, as this benchmark opens no window.
    QCoreApplication app(argc, argv);
    bench_SimService bench;
    // Records this source file's path so QtTest can report failures relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_simservice.moc"
