/*
 * Runs the price poller thread and the shared price cache against a scripted quote-list route on a
 * simulated server. The tests check batching, change signals, stopping, tick-time reading, price
 * text, miss retries and bar updates. The route handler records each request's keys and arrival
 * time in a mutex-guarded Quotes record and answers from its price map, so tests can read request
 * counts and spacing while the poller thread or the cache is asking. initTestCase must run first:
 * it installs the route and points the shared ZubCommon instance at the server. init clears
 * recorded requests and extra items but keeps prices, so each test picks instrument codes of its
 * own.
 */
#include "coretestsupport.h"

#include <vakpricethread.h>

#include <httplib.h>

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>
#include <mutex>

using namespace coretest;

namespace {
// How long what the poller must do is waited for: a loaded machine, or a sanitizer build, may take
// seconds over a pass.
constexpr int kPatientMs = 60000;
// What the scripted quote-list server knows: price and tick time per instrument key.
struct Quotes
{
    // Guards every field below: the route runs on the server's threads while the test thread reads
    // and writes the same record.
    std::mutex mutex;
    // Keyed by "MARKET:CODE", holding the price and the tick time text. init never clears it, so
    // prices from earlier tests remain and later tests use distinct codes.
    QMap<QString, QPair<double, QString>> prices;
    QStringList extraItems;      // raw JSON objects appended to every reply
    QList<QStringList> requests; // the keys of every request, in order
    // Counted from the clock started in initTestCase; batchesOfTwentyAndChangeSignals uses the gap
    // between two entries to measure the pause between passes.
    QList<qint64> times;         // when each request came, ms of a monotonic clock
    QElapsedTimer clock;
};

// Builds a compact JSON asset list of n entries in market "MK" with codes prefix0 to prefix(n-1)
// and an all-day opening time; for example ("B", 2) gives codes B0 and B1.
QString assetsJson(const QString &prefix, int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{QStringLiteral("market"), QStringLiteral("MK")},
                                {QStringLiteral("code"), prefix + QString::number(i)},
                                {QStringLiteral("openingtime"), QStringLiteral("00:00-23:59")}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}
} // namespace

// The price poller and the price cache against a scripted quote-list server.
class tst_VakPriceThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void emptyAssetListMakesNoRequest(); // first: the asset cache is still empty
    void batchesOfTwentyAndChangeSignals();
    void stopEndsAfterPass();
    void onlyRequestedItemsAreKept();
    void tickTimes_data();
    void tickTimes();
    void tickTimesMatchGeneralReader_data();
    void tickTimesMatchGeneralReader();
    void priceText_data();
    void priceText();
    void olderTickIsIgnored();
    void missAsksOnceThenWaits();
    void freshBuilderForUnknownInstrument();
    void checkPriceChanged();
    void unclosedBar_data();
    void unclosedBar();
    void lastClosedBar();

private:
    void setPrice(const QString &key, double value, const QString &time = QStringLiteral("2016-07-08T10:00:05.123Z"));
    int lastRequests();
    void feed(const QString &code, double value, const QString &time);

    // The route for /last/ is registered in initTestCase; other routes are answered through
    // reply() per test.
    sim::SimServer server;
    Quotes quotes;
    // Set in initTestCase to the shared instance; the cache calls in every test go through it.
    ZubCommon *c = nullptr;
};

void tst_VakPriceThread::initTestCase()
{
    quotes.clock.start();
    QVERIFY(server.start() > 0);
    server.on("GET", "/last/(.*)", [this](const httplib::Request &req, httplib::Response &res) {
        // The captured path is a '|'-separated key list; SkipEmptyParts drops empty segments, but
        // the request is still recorded even when no key remains.
        const QStringList keys = qs(req.matches[1]).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QStringList items;
        {
            // The lock stays held while the reply is built, so a setPrice from the test thread
            // cannot change the map halfway through a reply.
            std::lock_guard<std::mutex> lock(quotes.mutex);
            quotes.requests.append(keys);
            quotes.times.append(quotes.clock.elapsed());
            for (const QString &key : keys) {
                const auto found = quotes.prices.constFind(key);
                // An unknown key yields no item at all; this is how a miss is simulated for
                // missAsksOnceThenWaits and for R3 in onlyRequestedItemsAreKept.
                if (found == quotes.prices.constEnd())
                    continue;
                // The key is split at its first colon: "MK:B7" gives market "MK" and code "B7".
                const int colon = key.indexOf(QLatin1Char(':'));
                // The value is written with 17 significant digits so the double reads back
                // unchanged; open, close, low and high all repeat that value.
                items
                    << QStringLiteral(
                           R"({"market":"%1","code":"%2","value":%3,"time":"%4","open":%3,"close":%3,"low":%3,"high":%3})")
                           .arg(key.left(colon), key.mid(colon + 1), QString::number(found->first, 'g', 17),
                                found->second);
            }
            // Appended whatever was asked, so a test can check that the receiver drops items it
            // did not request.
            items << quotes.extraItems;
        }
        res.set_content(ss(QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')), "application/json");
    });
    c = ZubCommon::Instance;
    useServer(c, server);
}

void tst_VakPriceThread::cleanupTestCase()
{
    // Repeated here because a failed QCOMPARE in missAsksOnceThenWaits returns early and skips
    // that test's own uninstall.
    FakeClock::uninstall();
    server.stop();
}

void tst_VakPriceThread::init()
{
    // Prices are kept on purpose; only replies, recorded requests and extra items are reset for
    // each test.
    server.clearReplies();
    server.clearRequests();
    std::lock_guard<std::mutex> lock(quotes.mutex);
    quotes.requests.clear();
    quotes.times.clear();
    // Otherwise the junk items of onlyRequestedItemsAreKept would be appended to every later
    // reply.
    quotes.extraItems.clear();
}

// The default time has the server's own shape, ISO with milliseconds and a trailing Z.
void tst_VakPriceThread::setPrice(const QString &key, double value, const QString &time)
{
    std::lock_guard<std::mutex> lock(quotes.mutex);
    quotes.prices.insert(key, qMakePair(value, time));
}

int tst_VakPriceThread::lastRequests()
{
    std::lock_guard<std::mutex> lock(quotes.mutex);
    return quotes.requests.size();
}

void tst_VakPriceThread::feed(const QString &code, double value, const QString &time)
{
    // Stores the price, then asks the cache directly on the test thread, so the tick is cached
    // without a poller; feed("O1", 10, ...) asks for "MK:O1".
    setPrice(QStringLiteral("MK:") + code, value, time);
    c->getQouteDataLastList({QStringLiteral("MK:") + code});
}

void tst_VakPriceThread::emptyAssetListMakesNoRequest()
{
    // An empty asset list; the poller should load it once and then ask for no prices.
    reply(server, "GET", "/v1/assets", "[]");
    VakPriceThread poller;
    int loaded = 0;
    connect(&poller, &VakPriceThread::onLoadAssetFinished, this, [&loaded] { ++loaded; });
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(loaded, 1, kPatientMs);
    // Gives any pass that would request prices 800 ms to do so before the count is checked for
    // zero.
    QTest::qWait(800);
    QCOMPARE(lastRequests(), 0);
    QCOMPARE(countTo(server, "/v1/assets"), 1); // taken once, not again per pass
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    QCOMPARE(loaded, 1);
}

void tst_VakPriceThread::batchesOfTwentyAndChangeSignals()
{
    // 45 assets, B0 to B44, priced 100 to 144.
    reply(server, "GET", "/v1/assets", ss(assetsJson(QStringLiteral("B"), 45)));
    for (int i = 0; i < 45; ++i)
        setPrice(QStringLiteral("MK:B%1").arg(i), 100 + i);

    VakPriceThread poller;
    QStringList changed;
    int loaded = 0;
    connect(&poller, &VakPriceThread::priceChanged, this,
            [&changed](const QString &market, const QString &code) { changed << market + QLatin1Char(':') + code; });
    connect(&poller, &VakPriceThread::onLoadAssetFinished, this, [&loaded] { ++loaded; });
    poller.start();
    // Six requests make two full passes of three batches each.
    QTRY_VERIFY_WITH_TIMEOUT(lastRequests() >= 6, kPatientMs);

    QList<QStringList> requests;
    QList<qint64> times;
    {
        // Copied under the lock because the poller keeps asking and the route keeps appending
        // while the test checks.
        std::lock_guard<std::mutex> lock(quotes.mutex);
        requests = quotes.requests;
        times = quotes.times;
    }
    // 45 keys are split into batches of 20, 20 and 5, in asset order.
    QCOMPARE(requests.at(0).size(), 20);
    QCOMPARE(requests.at(1).size(), 20);
    QCOMPARE(requests.at(2).size(), 5);
    QCOMPARE(requests.at(0).first(), QStringLiteral("MK:B0"));
    QCOMPARE(requests.at(1).first(), QStringLiteral("MK:B20"));
    QCOMPARE(requests.at(2).last(), QStringLiteral("MK:B44"));
    QCOMPARE(requests.at(3), requests.at(0)); // the next pass starts over
    // The pause between the last batch of one pass and the first batch of the next is at least
    // PassSleepMs, with 20 ms slack for timer granularity.
    QVERIFY2(times.at(3) - times.at(2) >= VakPriceThread::PassSleepMs - 20,
             qPrintable(QString::number(times.at(3) - times.at(2))));

    // Every instrument moved from "nothing" on the first pass; then nothing moves.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 45, kPatientMs);
    // The first signal belongs to the first key of the first batch, so signals follow request
    // order.
    QCOMPARE(changed.first(), QStringLiteral("MK:B0"));
    QCOMPARE(loaded, 1);
    // B7 costs 100 + 7; with no decimals cached for the offer, the text has three decimals, as in
    // the "none cached" row of priceText.
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("B7")), QStringLiteral("107.000"));
    // Two more full passes with unchanged prices must add no signals.
    const int before = lastRequests();
    QTRY_VERIFY_WITH_TIMEOUT(lastRequests() >= before + 6, kPatientMs);
    QCOMPARE(changed.size(), 45);

    // A new price, and a new tick time at the same price, each signal their instrument once.
    setPrice(QStringLiteral("MK:B30"), 131.5);
    // 131 equals B31's old price (100 + 31), so only its tick time changes.
    setPrice(QStringLiteral("MK:B31"), 131, QStringLiteral("2016-07-08T10:00:06.000Z"));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 47, kPatientMs);
    QCOMPARE(changed.mid(45), (QStringList{QStringLiteral("MK:B30"), QStringLiteral("MK:B31")}));
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("B30")), QStringLiteral("131.500"));
    // Two pause lengths later neither instrument has signalled again.
    QTest::qWait(2 * VakPriceThread::PassSleepMs);
    QCOMPARE(changed.size(), 47);

    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
}

void tst_VakPriceThread::stopEndsAfterPass()
{
    VakPriceThread poller;
    poller.start();
    // Three requests show that a pass is under way when stop is called.
    QTRY_VERIFY_WITH_TIMEOUT(lastRequests() >= 3, kPatientMs);
    QElapsedTimer timer;
    timer.start();
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    // The pass under way ends, as long as its requests may take, and no other begins.
    QVERIFY2(timer.elapsed() < 5000 * ZubCommon::TimeOutScale, qPrintable(QString::number(timer.elapsed())));
    const int after = lastRequests();
    // No request may come within 500 ms of the thread ending.
    QTest::qWait(500);
    QCOMPARE(lastRequests(), after);

    // A stop between start() and the thread body still ends it, and deleting a poller
    // that runs waits for it instead of aborting the process.
    VakPriceThread early;
    early.start();
    early.stop();
    QVERIFY(early.wait(kPatientMs));
    auto *running = new VakPriceThread();
    running->start();
    QTRY_VERIFY_WITH_TIMEOUT(running->isRunning(), kPatientMs);
    delete running;
}

void tst_VakPriceThread::onlyRequestedItemsAreKept()
{
    setPrice(QStringLiteral("MK:R1"), 5.5);
    {
        std::lock_guard<std::mutex> lock(quotes.mutex);
        // None of these may be kept: R2 was not asked for, the lower-case "mk:r1" does not match
        // "MK:R1", and the error object names no instrument.
        quotes.extraItems << QStringLiteral(R"({"market":"MK","code":"R2","value":7,"time":"2016-07-08 10:00:00"})")
                          << QStringLiteral(R"({"market":"mk","code":"r1","value":8,"time":"2016-07-08 10:00:00"})")
                          << QStringLiteral(R"({"error":"x"})");
    }
    // R3 has no price on the server, so it yields no item; only R1 comes back.
    const QList<VakQouteSimpleView> got = c->getQouteDataLastList({QStringLiteral("MK:R1"), QStringLiteral("MK:R3")});
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).code, QStringLiteral("R1"));
    // The time text is returned exactly as the server sent it.
    QCOMPARE(got.at(0).time, QStringLiteral("2016-07-08T10:00:05.123Z"));
    QCOMPARE(c->getLastHLOCDate(QStringLiteral("MK"), QStringLiteral("R1")).lastValue, 5.5);
    // -1.0 is a fresh builder's lastValue, so nothing for R2 or the lower-case key entered the
    // cache.
    QCOMPARE(c->getLastHLOCDate(QStringLiteral("MK"), QStringLiteral("R2")).lastValue, -1.0);
    QCOMPARE(c->getLastHLOCDate(QStringLiteral("mk"), QStringLiteral("r1")).lastValue, -1.0);
}

void tst_VakPriceThread::tickTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // The server shape is read as local time even though it ends in Z; "T without Z" and garbage
    // are expected to give no usable time.
    QTest::newRow("T and Z") << "2016-07-08T10:00:05.123Z"
                             << QDateTime(QDate(2016, 7, 8), QTime(10, 0, 5, 123), Qt::LocalTime);
    QTest::newRow("plain") << "2016-07-08 10:00:05" << QDateTime(QDate(2016, 7, 8), QTime(10, 0, 5), Qt::LocalTime);
    QTest::newRow("T without Z") << "2016-07-08T10:00:05" << QDateTime();
    QTest::newRow("garbage") << "yesterday" << QDateTime();
}

void tst_VakPriceThread::tickTimes()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // Each row gets its own instrument from its tag with spaces removed, for example "T and Z"
    // becomes "TTandZ".
    const QString code = QStringLiteral("T") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' '));
    feed(code, 42, text);
    const VakHLOCData builder = c->getLastHLOCDate(QStringLiteral("MK"), code);
    if (expected.isValid()) {
        QCOMPARE(builder.lastTime, expected);
        QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), code), QStringLiteral("42.000"));
    } else {
        // A tick without a usable time is not placed in the cache.
        QCOMPARE(builder.lastTime, QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
    }
}

// The pass reads the server's own time shape by hand; every text, of that shape or not, must
// give what the general date-time reader gives (an unreadable time places no tick).
void tst_VakPriceThread::tickTimesMatchGeneralReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("server shape") << "2016-07-08T10:00:05.123Z";
    QTest::newRow("same text again") << "2016-07-08T10:00:05.123Z";
    QTest::newRow("leap day, last millisecond") << "2016-02-29T23:59:59.999Z";
    QTest::newRow("midnight") << "2016-07-09T00:00:00.000Z";
    QTest::newRow("no leap day") << "2015-02-29T10:00:00.000Z";
    QTest::newRow("hour 24") << "2016-07-08T24:00:00.000Z";
    QTest::newRow("minute 60") << "2016-07-08T10:60:00.000Z";
    QTest::newRow("month 13") << "2016-13-08T10:00:00.000Z";
    QTest::newRow("one-digit month") << "2016-7-08T10:00:05.123Z";
    QTest::newRow("two-digit milliseconds") << "2016-07-08T10:00:05.12Z";
    QTest::newRow("letter in the digits") << "2016-07-0xT10:00:05.123Z";
    QTest::newRow("full-width digit") << QStringLiteral("2016-07-0\uFF18T10:00:05.123Z");
    QTest::newRow("sign in the year") << "+016-07-08T10:00:05.123Z";
    QTest::newRow("space for T") << "2016-07-08 10:00:05.123Z";
    QTest::newRow("plain shape") << "2016-07-08 10:00:06";
    QTest::newRow("empty") << "";
}

void tst_VakPriceThread::tickTimesMatchGeneralReader()
{
    QFETCH(QString, text);
    // Chooses the format the way the rows need: "space for T" contains a Z but no T, so it is read
    // with the plain format and fails on its trailing ".123Z".
    const bool tz = text.contains(QLatin1Char('T')) && text.contains(QLatin1Char('Z'));
    const QDateTime reference = QDateTime::fromString(text, tz ? QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'")
                                                               : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The code combines the numeric value of the tag's first character with a hash of the whole
    // tag, so "server shape" and "same text again" still get separate instruments.
    const QString code = QStringLiteral("G") + QString::number(QTest::currentDataTag()[0]) +
                         QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
    feed(code, 7, text);
    const VakHLOCData builder = c->getLastHLOCDate(QStringLiteral("MK"), code);
    // A tick before the fresh builder's time is not placed either.
    if (reference.isValid() && reference >= VakHLOCData().lastTime) {
        QCOMPARE(builder.lastTime, reference);
        // QDateTime equality compares instants only, so the time spec and the ISO text are also
        // compared to catch a UTC reading of a local time.
        QCOMPARE(builder.lastTime.timeSpec(), reference.timeSpec());
        QCOMPARE(builder.lastTime.toString(Qt::ISODateWithMs), reference.toString(Qt::ISODateWithMs));
    } else {
        QCOMPARE(builder.lastTime, VakHLOCData().lastTime);
    }
}

void tst_VakPriceThread::priceText_data()
{
    QTest::addColumn<QString>("decimal"); // the offer's decimals; empty for none cached
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");
    // With decimals cached, both the text and the stored value are rounded to them; without any,
    // three decimals are used. The 100-decimal row expects three-decimal text but the unrounded
    // stored value.
    QTest::newRow("2 decimals") << "2" << 1234.5678 << "1234.57" << 1234.57;
    QTest::newRow("none cached") << "" << 1234.5678 << "1234.568" << 1234.568;
    QTest::newRow("0 decimals") << "0" << 21850.4 << "21850" << 21850.0;
    QTest::newRow("100 decimals") << "100" << 1234.5678 << "1234.568" << 1234.5678;
}

void tst_VakPriceThread::priceText()
{
    QFETCH(QString, decimal);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, stored);
    const QString code = QStringLiteral("D") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' '));
    // The trades route offers the instrument with the row's decimals, and loading the one-touch
    // mode list caches that offer before the tick arrives.
    if (!decimal.isEmpty()) {
        reply(server, "GET", "/v1/trades",
              ss(QStringLiteral(R"([{"market":"MK","code":"%1","decimal":%2}])").arg(code, decimal)));
        QCOMPARE(c->getVakModeList(PlayTypeOneTouch).size(), 1);
    }
    feed(code, value, QStringLiteral("2016-07-08 10:00:05"));
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), code), text);
    QCOMPARE(c->getLastHLOCDate(QStringLiteral("MK"), code).lastValue, stored);
}

void tst_VakPriceThread::olderTickIsIgnored()
{
    feed(QStringLiteral("O1"), 10, QStringLiteral("2016-07-08 10:00:05"));
    feed(QStringLiteral("O1"), 11, QStringLiteral("2016-07-08 10:00:07"));
    // 10:00:06 is older than the 10:00:07 tick already cached, so the value 9 must not touch the
    // last value, the low or the high.
    feed(QStringLiteral("O1"), 9, QStringLiteral("2016-07-08 10:00:06"));
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("O1")), QStringLiteral("11.000"));
    const VakHLOCData builder = c->getLastHLOCDate(QStringLiteral("MK"), QStringLiteral("O1"));
    QCOMPARE(builder.lastValue, 11.0);
    QCOMPARE(builder.high, 11.0);
    QCOMPARE(builder.low, 10.0);
    QCOMPARE(builder.lastTime, QDateTime(QDate(2016, 7, 8), QTime(10, 0, 7), Qt::LocalTime));
}

void tst_VakPriceThread::missAsksOnceThenWaits()
{
    // A fixed fake clock lets the retry window be crossed to the exact millisecond.
    FakeClock::install(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
    // With no price cached, the text is "0", and the single request is made during the call.
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M1")), QStringLiteral("0"));
    QCOMPARE(lastRequests(), 1);
    QCOMPARE(quotes.requests.at(0), QStringList{QStringLiteral("MK:M1")});
    // Not brought: the key is not asked for again for a while, so a redraw does not stall.
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M1")), QStringLiteral("0"));
    // One millisecond short of the retry window: the call still makes no request.
    FakeClock::advance(ZubCommon::PriceMissRetryMs - 1);
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M1")), QStringLiteral("0"));
    QCOMPARE(lastRequests(), 1);

    setPrice(QStringLiteral("MK:M1"), 3.25);
    // Reaching the window exactly lets the next call ask again, and this time a price exists.
    FakeClock::advance(1);
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M1")), QStringLiteral("3.250"));
    QCOMPARE(lastRequests(), 2);
    // Once cached, the price needs no more requests.
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M1")), QStringLiteral("3.250"));
    QCOMPARE(lastRequests(), 2);

    // A dead quote-list server costs one wait, not one per call.
    sim::Fault fault;
    fault.drop = true;
    // Dropping the route's replies makes M2's first lookup fail after a wait.
    server.setFault("GET", "/last/.*", fault);
    QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M2")), QStringLiteral("0"));
    const int asked = lastRequests();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(c->getQoutePriceLastString(QStringLiteral("MK"), QStringLiteral("M2")), QStringLiteral("0"));
    // Five further calls within the retry window add no requests.
    QCOMPARE(lastRequests(), asked);
    server.clearFaults();
    FakeClock::uninstall();
}

void tst_VakPriceThread::freshBuilderForUnknownInstrument()
{
    // Asking for an unknown instrument gives a fresh builder and sends no request.
    const VakHLOCData builder = c->getLastHLOCDate(QStringLiteral("MK"), QStringLiteral("nothing"));
    QCOMPARE(builder.open, -1.0);
    QCOMPARE(builder.lastValue, -1.0);
    QCOMPARE(builder.lastTime, QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
    QCOMPARE(lastRequests(), 0);
}

void tst_VakPriceThread::checkPriceChanged()
{
    VakPriceThread poller; // not started: the comparison runs on this thread
    QStringList changed;
    connect(&poller, &VakPriceThread::priceChanged, this,
            [&changed](const QString &, const QString &code) { changed << code; });

    // The first comparison for an instrument always signals; a repeat with nothing new does not.
    poller.checkPriceChanged(QStringLiteral("MK"), QStringLiteral("C0")); // fresh builder, -1.0
    QCOMPARE(changed, QStringList{QStringLiteral("C0")});
    poller.checkPriceChanged(QStringLiteral("MK"), QStringLiteral("C0"));
    QCOMPARE(changed.size(), 1);

    feed(QStringLiteral("C1"), 10, QStringLiteral("2016-07-08 10:00:05"));
    // Two checks after one tick give one signal.
    poller.checkPriceChanged(QStringLiteral("MK"), QStringLiteral("C1"));
    poller.checkPriceChanged(QStringLiteral("MK"), QStringLiteral("C1"));
    QCOMPARE(changed.size(), 2);
    feed(QStringLiteral("C1"), 10, QStringLiteral("2016-07-08 10:00:06")); // same price, new time
    poller.checkPriceChanged(QStringLiteral("MK"), QStringLiteral("C1"));
    QCOMPARE(changed.size(), 3);
    feed(QStringLiteral("C1"), 10.5, QStringLiteral("2016-07-08 10:00:06")); // new price, same time
    poller.checkPriceChanged(QStringLiteral("MK"), QStringLiteral("C1"));
    // One signal for C0, then one each for the first tick, the new time and the new price of C1.
    QCOMPARE(changed,
             (QStringList{QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C1"), QStringLiteral("C1")}));
}

void tst_VakPriceThread::unclosedBar_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("ticked"); // a tick of 10 before: every low and high is 10
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("field"); // "", "", "5", "15", "30", "60"
    QTest::addColumn<double>("expectedLow");
    QTest::addColumn<double>("expectedHigh");

    // Periods 1 to 5 select the 1, 5, 15, 30 and 60 pairs. Untouched, the pair takes the given low
    // and high; after a tick of 10, a wider range is taken, and an inverted one such as 10.5 over
    // 9.5 leaves 10 and 10. Periods 0 and 6 set only the open.
    QTest::newRow("1 fresh") << 1 << false << 9.0 << 11.0 << "1" << 9.0 << 11.0;
    QTest::newRow("1 wider") << 1 << true << 9.0 << 11.0 << "1" << 9.0 << 11.0;
    QTest::newRow("1 inside") << 1 << true << 10.5 << 9.5 << "1" << 10.0 << 10.0;
    QTest::newRow("2 wider") << 2 << true << 9.0 << 11.0 << "5" << 9.0 << 11.0;
    QTest::newRow("3 inside") << 3 << true << 10.5 << 9.5 << "15" << 10.0 << 10.0;
    QTest::newRow("4 fresh") << 4 << false << 9.0 << 11.0 << "30" << 9.0 << 11.0;
    QTest::newRow("5 fresh") << 5 << false << 9.0 << 11.0 << "60" << 9.0 << 11.0;
    QTest::newRow("5 wider") << 5 << true << 9.0 << 11.0 << "60" << 9.0 << 11.0;
    QTest::newRow("5 inside, as for 1") << 5 << true << 10.5 << 9.5 << "60" << 10.0 << 10.0;
    QTest::newRow("0 open only") << 0 << true << 1.0 << 99.0 << "" << 0.0 << 0.0;
    QTest::newRow("6 open only") << 6 << true << 1.0 << 99.0 << "" << 0.0 << 0.0;
}

void tst_VakPriceThread::unclosedBar()
{
    QFETCH(int, period);
    QFETCH(bool, ticked);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, field);
    QFETCH(double, expectedLow);
    QFETCH(double, expectedHigh);

    const QString code = QStringLiteral("U") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' '));
    if (ticked)
        feed(code, 10, QStringLiteral("2016-07-08 10:00:05"));
    const VakHLOCData before = c->getLastHLOCDate(QStringLiteral("MK"), code);
    // Sets open 7.5 and the given low and high for the period's pair only.
    c->setLastHLOCDataUnClosed(QStringLiteral("MK"), code, 7.5, low, high, period);
    const VakHLOCData after = c->getLastHLOCDate(QStringLiteral("MK"), code);
    QCOMPARE(after.open, 7.5);

    // Any name not matched earlier, including "", falls to the 60 pair; since "" never equals a
    // name in the loop, the open-only rows compare every pair against before.
    auto pick = [](const VakHLOCData &b, const QString &name, bool isLow) {
        if (name == QLatin1String("1"))
            return isLow ? b.low : b.high;
        if (name == QLatin1String("5"))
            return isLow ? b.low5 : b.high5;
        if (name == QLatin1String("15"))
            return isLow ? b.low15 : b.high15;
        if (name == QLatin1String("30"))
            return isLow ? b.low30 : b.high30;
        return isLow ? b.low60 : b.high60;
    };
    // The period's pair takes the rule; every other pair stays as it was.
    for (const char *name : {"1", "5", "15", "30", "60"}) {
        const QString f = QLatin1String(name);
        QCOMPARE(pick(after, f, true), f == field ? expectedLow : pick(before, f, true));
        QCOMPARE(pick(after, f, false), f == field ? expectedHigh : pick(before, f, false));
    }
    // The unclosed bar leaves the last tick's value and time alone.
    QCOMPARE(after.lastValue, before.lastValue);
    QCOMPARE(after.lastTime, before.lastTime);
}

void tst_VakPriceThread::lastClosedBar()
{
    const QDateTime t(QDate(2016, 7, 8), QTime(9, 59), Qt::LocalTime);
    // Open 1, low 0.5, high 2, close 1.5 at time t; the close also becomes prevLastValue, and the
    // current bar keeps its fresh open of -1.
    c->setLastHLOCDataLastClosed(QStringLiteral("MK"), QStringLiteral("LC"), 1, 0.5, 2, 1.5, t);
    const VakHLOCData b = c->getLastHLOCDate(QStringLiteral("MK"), QStringLiteral("LC"));
    QCOMPARE(b.prevOpen, 1.0);
    QCOMPARE(b.prevLow, 0.5);
    QCOMPARE(b.prevHigh, 2.0);
    QCOMPARE(b.prevClose, 1.5);
    QCOMPARE(b.prevLastValue, 1.5);
    QCOMPARE(b.prevTime, t);
    QCOMPARE(b.open, -1.0);
}

QTEST_MAIN(tst_VakPriceThread)
#include "tst_vakpricethread.moc"
