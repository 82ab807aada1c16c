/*
 * Checks the shared server clock against a simulated "/v1/time" route, with "now" read from an
 * atomic fake clock installed as ZubClock's source. The route answers from a queue of scripted
 * bodies and otherwise from a default body holding serverNow, and it can advance the fake clock by
 * advanceMs to make a request seem slow; one mutex guards these because the route runs on the
 * server's threads. init moves the fake clock a day ahead and resets the service time, so each
 * test starts with nothing cached and a known server time. Tests count the server's recorded
 * requests to tell a fetch from a cached or offset-derived answer.
 */
#include <simservice/simserver.h>

#include <vakapis.h>
#include <vakuserinfothread.h>
#include <zubclock.h>
#include <zubcommon.h>

#include <httplib.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

namespace {
// Atomic because the route advances it on a server thread while the test thread reads it.
std::atomic<qint64> fakeNow{0};

// Converts a local date and time to ms since the epoch, so expectations follow the machine's time
// zone; localMs(2020, 6, 1, 8) is 08:00 local on 1 June 2020.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}
} // namespace

// The server clock against the simulated service's "time" route. "Now" is a fake clock
// that only moves when a test moves it, or when the route moves it to make a request
// look slow.
class tst_ServerClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cacheWindow();
    void msToNextSecond_data();
    void msToNextSecond();
    void elapsedCorrection_data();
    void elapsedCorrection();
    void unreadableReplyRetriedOnce();
    void unreadableThenNumber();
    void emptyReplyNotRetried();
    void bounds_data();
    void bounds();
    void knownOffsetCostsNoRequest();
    void offsetGivingDateBefore2000();
    void resetLearnsAgain();
    void fetchEveryCallWithTime2();
    void callDuringOwnFetchDoesNotNest();
    void callDuringFetchAfterFailureGivesNoTime();
    void pollerLearnsAgainAfterLocalClockJump_data();
    void pollerLearnsAgainAfterLocalClockJump();
    void deadServerCostsShortTimeOut(); // last: its slow request outlives the test

private:
    void reply(const std::string &body);
    int timeRequests() const;

    sim::SimServer server;
    mutable std::mutex mutex;
    // One body is taken per request, oldest first; defaultBody answers once the queue is empty.
    std::deque<std::string> scripted;
    std::string defaultBody;
    // Added to the fake clock on each request, so the clock sees the fetch as taking that long.
    int advanceMs = 0;
    ZubCommon *c = nullptr;
    qint64 serverNow = 0;
};

void tst_ServerClock::initTestCase()
{
    fakeNow = QDateTime::currentMSecsSinceEpoch();
    // From here on, the clock's idea of local now is fakeNow.
    ZubClock::setSource([] { return fakeNow.load(); });
    QVERIFY(server.start() > 0);
    server.on("GET", "/v1/time", [this](const httplib::Request &, httplib::Response &res) {
        std::string body;
        int advance = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!scripted.empty()) {
                body = scripted.front();
                scripted.pop_front();
            } else {
                body = defaultBody;
            }
            advance = advanceMs;
        }
        // Changed outside the lock; the atomic alone is enough for this.
        fakeNow += advance;
        res.set_content(body, "text/plain");
    });
    // The base URL ends in "/v1/", so a fetch asks for "/v1/time", as cacheWindow checks.
    VakAPIs::Instance->setServerUrl(QString::fromStdString(server.url("/v1/")));
    c = ZubCommon::Instance;
    // The installed token gives each request its access_token query value "tk1".
    auto *token = new VakUserToken(nullptr);
    token->access_token = QStringLiteral("tk1");
    c->installUserToken(token);
}

void tst_ServerClock::cleanupTestCase()
{
    server.stop();
    ZubClock::setSource(nullptr);
}

void tst_ServerClock::init()
{
    // A day later: whatever the clock cached before is stale.
    fakeNow += 24 * 3600 * 1000LL;
    // Clears the learned offset; resetLearnsAgain shows it reading NoServerTimeOffset afterwards.
    c->reSetServiceTime();
    serverNow = localMs(2020, 6, 1, 8, 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    scripted.clear();
    defaultBody = std::to_string(serverNow);
    advanceMs = 0;
    server.clearFaults();
    server.clearRequests();
}

void tst_ServerClock::reply(const std::string &body)
{
    std::lock_guard<std::mutex> lock(mutex);
    scripted.push_back(body);
}

int tst_ServerClock::timeRequests() const
{
    // Counts every recorded request; only the poller test registers other routes, so it filters by
    // path itself.
    return int(server.requests().size());
}

void tst_ServerClock::cacheWindow()
{
    // The first call fetches.
    QCOMPARE(c->getServerTime(), serverNow);
    QCOMPARE(timeRequests(), 1);
    QCOMPARE(QString::fromStdString(server.lastRequest().target), QStringLiteral("/v1/time?access_token=tk1"));

    fakeNow += 5000;
    // Within ten seconds of the fetch, the cached server time moves with the local clock: +5000
    // and then +9999 without a request.
    QCOMPARE(c->getServerTime(), serverNow + 5000);
    fakeNow += 4999;
    QCOMPARE(c->getServerTime(), serverNow + 9999);
    QCOMPARE(timeRequests(), 1);

    fakeNow += 1; // 10 s after the fetch
    // The fresh fetch gives serverNow again because the scripted server time stands still.
    QCOMPARE(c->getServerTime(), serverNow);
    QCOMPARE(timeRequests(), 2);

    // A clock that went back (diff <= 0) fetches as well.
    fakeNow -= 1000;
    c->getServerTime();
    QCOMPARE(timeRequests(), 3);
}

void tst_ServerClock::msToNextSecond_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("wait");
    // Rows give ms until the next whole second, from 1 to 1000. Times before 1970 use floored
    // seconds: -1 lies 1 ms before 0, so the wait is 1, and -1000 lies on a second, so the wait is
    // 1000.
    QTest::newRow("on a second") << qint64(1765000000000) << 1000;
    QTest::newRow("just after") << qint64(1765000000001) << 999;
    QTest::newRow("just before") << qint64(1765000000999) << 1;
    QTest::newRow("zero") << qint64(0) << 1000;
    QTest::newRow("before 1970, just before a second") << qint64(-1) << 1;
    QTest::newRow("before 1970, on a second") << qint64(-1000) << 1000;
    QTest::newRow("before 1970, just after") << qint64(-999) << 999;
}

void tst_ServerClock::msToNextSecond()
{
    QFETCH(qint64, ms);
    QFETCH(int, wait);
    QCOMPARE(ZubClock::msToNextSecond(ms), wait);
    // Then the clock shows the next second, and a millisecond earlier it did not.
    QCOMPARE(std::floor((ms + wait) / 1000.0), std::floor(ms / 1000.0) + 1);
    QCOMPARE(std::floor((ms + wait - 1) / 1000.0), std::floor(ms / 1000.0));
}

void tst_ServerClock::elapsedCorrection_data()
{
    QTest::addColumn<int>("took");
    QTest::addColumn<qint64>("added");
    // The route advances the clock by took. Up to 300 ms the fetched value is used as it is; above
    // that, the time taken is added, so 301 gives serverNow + 301.
    QTest::newRow("200 ms: as fetched") << 200 << qint64(0);
    QTest::newRow("300 ms: as fetched") << 300 << qint64(0);
    QTest::newRow("301 ms: plus the time taken") << 301 << qint64(301);
    QTest::newRow("400 ms: plus the time taken") << 400 << qint64(400);
}

void tst_ServerClock::elapsedCorrection()
{
    QFETCH(int, took);
    QFETCH(qint64, added);
    {
        std::lock_guard<std::mutex> lock(mutex);
        advanceMs = took;
    }
    QCOMPARE(c->getServerTime(), serverNow + added);
}

void tst_ServerClock::unreadableReplyRetriedOnce()
{
    // Two unreadable bodies: the clock retries once, then gives up.
    reply("abc");
    reply("still not");
    const QDateTime t = c->getServerDataTime();
    QCOMPARE(timeRequests(), 2);
    // With no usable reply, getServerDataTime falls back to local now and learns no offset.
    QCOMPARE(t.toMSecsSinceEpoch(), fakeNow.load());
    QCOMPARE(c->getServerTimeOffset(), ZubCommon::NoServerTimeOffset);

    // Nothing plausible is cached, so the next call asks again.
    reply("x");
    reply("y");
    // getServerTime gives 0 on failure, after another read and retry, four requests in all.
    QCOMPARE(c->getServerTime(), qint64(0));
    QCOMPARE(timeRequests(), 4);
}

void tst_ServerClock::unreadableThenNumber()
{
    reply("<html>busy</html>");
    // The retry reads the default number, so one unreadable body costs one extra request.
    QCOMPARE(c->getServerTime(), serverNow);
    QCOMPARE(timeRequests(), 2);
}

void tst_ServerClock::emptyReplyNotRetried()
{
    reply("");
    // An empty body is not retried: one request, and the result 0.
    QCOMPARE(c->getServerTime(), qint64(0));
    QCOMPARE(timeRequests(), 1);
}

void tst_ServerClock::bounds_data()
{
    QTest::addColumn<qint64>("server");
    QTest::addColumn<bool>("accepted");
    // Accepted server times run from 2000-01-01 to 2200-01-01 local, both ends included; zero and
    // negative values are rejected like times outside.
    QTest::newRow("2000-01-01 00:00 exactly") << localMs(2000, 1, 1) << true;
    QTest::newRow("1 ms before 2000") << localMs(2000, 1, 1) - 1 << false;
    QTest::newRow("2200-01-01 00:00 exactly") << localMs(2200, 1, 1) << true;
    QTest::newRow("1 ms after 2200") << localMs(2200, 1, 1) + 1 << false;
    QTest::newRow("zero") << qint64(0) << false;
    QTest::newRow("negative") << qint64(-5) << false;
}

void tst_ServerClock::bounds()
{
    QFETCH(qint64, server);
    QFETCH(bool, accepted);
    {
        std::lock_guard<std::mutex> lock(mutex);
        defaultBody = std::to_string(server);
    }
    const qint64 now = fakeNow.load();
    const QDateTime first = c->getServerDataTime();
    // A rejected time gives local now and leaves the offset unset.
    QCOMPARE(first.toMSecsSinceEpoch(), accepted ? server : now);
    QCOMPARE(c->getServerTimeOffset(), accepted ? server - now : ZubCommon::NoServerTimeOffset);

    // getServerDataTime2 fetches again even when an offset was just learned, so there are two
    // requests in every row.
    const QDateTime second = c->getServerDataTime2();
    QCOMPARE(second.toMSecsSinceEpoch(), accepted ? server : now);
    QCOMPARE(c->getServerTimeOffset(), accepted ? server - now : ZubCommon::NoServerTimeOffset);
    QCOMPARE(timeRequests(), 2);
}

void tst_ServerClock::knownOffsetCostsNoRequest()
{
    c->getServerDataTime();
    QCOMPARE(timeRequests(), 1);
    // Fifty seconds past the fetch, well beyond the ten-second cache, a known offset still answers
    // without a request.
    for (int i = 0; i < 50; ++i) {
        fakeNow += 1000;
        QCOMPARE(c->getServerDataTime().toMSecsSinceEpoch(), serverNow + (i + 1) * 1000);
    }
    QCOMPARE(timeRequests(), 1);
}

void tst_ServerClock::offsetGivingDateBefore2000()
{
    // 500 ms into the year 2000 local, just inside the accepted range.
    const qint64 s = localMs(2000, 1, 1, 0, 0, 0, 500);
    {
        std::lock_guard<std::mutex> lock(mutex);
        defaultBody = std::to_string(s);
    }
    c->getServerDataTime();
    const qint64 offset = c->getServerTimeOffset();
    QCOMPARE(offset, s - fakeNow.load());

    fakeNow -= 10000; // now + offset lies in 1999
    // Now plus the offset lies before 2000, so local now is returned; the offset is kept, and no
    // fetch is made.
    QCOMPARE(c->getServerDataTime().toMSecsSinceEpoch(), fakeNow.load());
    QCOMPARE(c->getServerTimeOffset(), offset);
    QCOMPARE(timeRequests(), 1);
}

void tst_ServerClock::resetLearnsAgain()
{
    c->getServerDataTime();
    QVERIFY(c->getServerTimeOffset() != ZubCommon::NoServerTimeOffset);
    c->reSetServiceTime();
    QCOMPARE(c->getServerTimeOffset(), ZubCommon::NoServerTimeOffset);

    fakeNow += 60000; // beyond the cache, so the offset is learned from a new fetch
    {
        std::lock_guard<std::mutex> lock(mutex);
        defaultBody = std::to_string(serverNow + 123456);
    }
    QCOMPARE(c->getServerDataTime().toMSecsSinceEpoch(), serverNow + 123456);
    QCOMPARE(c->getServerTimeOffset(), serverNow + 123456 - fakeNow.load());
    QCOMPARE(timeRequests(), 2);
}

void tst_ServerClock::fetchEveryCallWithTime2()
{
    // getServerTime2 fetches on each call.
    QCOMPARE(c->getServerTime2(), serverNow);
    QCOMPARE(c->getServerTime2(), serverNow);
    QCOMPARE(timeRequests(), 2);
    reply("abc");
    QCOMPARE(c->getServerTime2(), qint64(0)); // no retry without the cache
    QCOMPARE(timeRequests(), 3);
}

void tst_ServerClock::pollerLearnsAgainAfterLocalClockJump_data()
{
    QTest::addColumn<qint64>("jump");
    QTest::addColumn<bool>("learned");
    QTest::addColumn<bool>("firstFetchFails");

    // Jumps of five seconds or more make the poller learn the offset again; a 500 ms change counts
    // as none. One row also makes the first fetch after the jump fail.
    QTest::newRow("an hour forward") << qint64(3600000) << true << false;
    QTest::newRow("an hour back") << qint64(-3600000) << true << false;
    QTest::newRow("five seconds forward") << qint64(5000) << true << false;
    QTest::newRow("an hour forward, server silent once") << qint64(3600000) << true << true;
    QTest::newRow("half a second: no jump") << qint64(500) << false << false;
}

void tst_ServerClock::pollerLearnsAgainAfterLocalClockJump()
{
    QFETCH(qint64, jump);
    QFETCH(bool, learned);
    QFETCH(bool, firstFetchFails);

    server.on("GET", "/v1/user/diary", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"count":1})", "application/json");
    });
    server.on("GET", "/v1/user", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"username":"demo","amount":1})", "application/json");
    });
    // Only time-route requests are counted, because the poller's rounds also hit the user routes.
    auto clockRequests = [this] {
        int n = 0;
        for (const sim::RecordedRequest &r : server.requests())
            n += r.path == "/v1/time" ? 1 : 0;
        return n;
    };

    VakUserInfoThread poller;
    int rounds = 0;
    connect(&poller, &VakUserInfoThread::onUserTodayInfoChange, this, [&rounds] { ++rounds; });
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(rounds, 1, 60000);
    // The poller's first round ends by learning the offset: the server's time stands still here.
    QTRY_VERIFY_WITH_TIMEOUT(c->getServerTimeOffset() != ZubCommon::NoServerTimeOffset, 60000);
    // The baseline for counting the clock fetches of later rounds.
    const int fetched = clockRequests();
    QCOMPARE(c->getServerDataTime().toMSecsSinceEpoch(), serverNow);

    // The PC clock is set; countdowns would now be off by the jump.
    fakeNow += jump;
    if (firstFetchFails) {
        // The next fetch gets an empty body, which fails.
        reply("");
        poller.setUpdateNow();
        QTRY_COMPARE(rounds, 2);
        QTRY_COMPARE(clockRequests(), fetched + 1);
        // No answer: the old offset stays, wrong by the jump, until the next round, and the
        // clock does not give that time as the service's.
        QCOMPARE(c->getServerDataTime().toMSecsSinceEpoch(), serverNow + jump);
        bool serviceTime = true;
        // The flag reports whether the time came from the service; after the failed fetch it does
        // not.
        QCOMPARE(c->getServerDataTimeMSecs(&serviceTime), serverNow + jump);
        QVERIFY(!serviceTime);
    }
    poller.setUpdateNow();
    QTRY_COMPARE(rounds, firstFetchFails ? 3 : 2);
    poller.stop();
    QVERIFY(poller.wait(5000)); // the round, clock check included, has ended

    // A relearned offset gives serverNow again because the server's time stands still; otherwise
    // the result is off by the jump.
    QCOMPARE(c->getServerDataTime().toMSecsSinceEpoch(), learned ? serverNow : serverNow + jump);
    // One fetch for relearning and one for the failed attempt, where they apply.
    QCOMPARE(clockRequests(), fetched + (learned ? 1 : 0) + (firstFetchFails ? 1 : 0));
}

void tst_ServerClock::deadServerCostsShortTimeOut()
{
    QCOMPARE(c->getServerTime(), serverNow); // after a fetch the clock waits 500 ms at most

    sim::Fault slow;
    // A 10 s delay, far beyond what the clock waits for.
    slow.delayMs = 10000;
    server.setFault("GET", "/v1/time", slow);
    // Moved past the cache window so the call after reSetServiceTime has to fetch.
    fakeNow += 60000;
    c->reSetServiceTime();
    QElapsedTimer timer;
    timer.start();
    const QDateTime t = c->getServerDataTime();
    // Far from the slow reply, with room for a loaded machine.
    QVERIFY2(timer.elapsed() < slow.delayMs / 2, qPrintable(QString::number(timer.elapsed())));
    // The unanswered fetch gives local now and learns no offset.
    QCOMPARE(t.toMSecsSinceEpoch(), fakeNow.load());
    QCOMPARE(c->getServerTimeOffset(), ZubCommon::NoServerTimeOffset);
    QCOMPARE(timeRequests(), 2);
    server.clearFaults();
}

void tst_ServerClock::callDuringOwnFetchDoesNotNest()
{
    sim::Fault slow;
    // Only the first request is delayed, by 200 ms.
    slow.delayMs = 200;
    slow.times = 1;
    server.setFault("GET", "/v1/time", slow);

    // A 100 ms countdown timer of the same thread reads the clock while it waits.
    bool fired = false;
    QDateTime during;
    // Fires 20 ms in, while the outer fetch waits, so it only runs if that wait processes this
    // thread's events.
    QTimer::singleShot(20, this, [&]() {
        during = c->getServerDataTime();
        c->getServerTime();
        c->getServerDataTime2();
        fired = true;
    });
    const qint64 before = fakeNow.load();
    const QDateTime t = c->getServerDataTime();
    QVERIFY(fired);
    // The inner calls return local now instead of starting a fetch of their own; one request in
    // all.
    QCOMPARE(during.toMSecsSinceEpoch(), before);
    QCOMPARE(t.toMSecsSinceEpoch(), serverNow);
    QCOMPARE(timeRequests(), 1);
}

void tst_ServerClock::callDuringFetchAfterFailureGivesNoTime()
{
    // An empty reply leaves a cached value of 0.
    reply("");
    QCOMPARE(c->getServerTime(), qint64(0));
    fakeNow += 15000; // the next call moves the cache of 0 forward by 15000 before it fetches

    sim::Fault slow;
    slow.delayMs = 200;
    slow.times = 1;
    server.setFault("GET", "/v1/time", slow);
    bool fired = false;
    qint64 during = -1;
    QTimer::singleShot(20, this, [&]() {
        // While the outer fetch waits, an inner getServerTime gives 0 and adds no request.
        during = c->getServerTime();
        fired = true;
    });
    QCOMPARE(c->getServerTime(), serverNow);
    QVERIFY(fired);
    QCOMPARE(during, qint64(0));
    // One request for the failed fetch and one for the slow one.
    QCOMPARE(timeRequests(), 2);
}

QTEST_GUILESS_MAIN(tst_ServerClock)
#include "tst_serverclock.moc"
