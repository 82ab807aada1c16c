// The quote-history worker against the simulated quote server: paging into the fixed slots,
// the live candle merged per period, the wait decision and the history mode.

#include "charttestsupport.h"

#include <chartdefs.h>
#include <vakzhexiangthread.h>
#include <zubcommon.h>

#include <QSignalSpy>
#include <QtTest>

using namespace charttest;

namespace {

// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, a
// page may take seconds.
constexpr int kPatientMs = 60000;

// A started worker that is stopped and waited for when the test ends, whatever happens.
struct Worker
{
    VakZheXiangThread thread;
    Worker(const QString &market, const QString &code, int period)
    {
        thread.setMarket(market);
        thread.setCode(code);
        thread.setQouteTimeType(period);
    }
    // Started as the chart starts it: a reload right behind the start.
    void start()
    {
        thread.start();
        thread.reload();
    }
    ~Worker()
    {
        thread.stop();
        thread.exit(0);
        thread.wait(15000);
    }
};

QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

double ct(const QString &text)
{
    return Chart::chartTime(at(text));
}

} // namespace

class tst_VakZheXiangThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void waitDecision_data();
    void waitDecision();
    void pagingIntoSlots_data();
    void pagingIntoSlots();
    void liveCandleMerge_data();
    void liveCandleMerge();
    void unusablePagesKeepTheSeries_data();
    void unusablePagesKeepTheSeries();
    void historyModeFetchesOncePerReload();
    void pageOfAnEarlierCodeIsStoredQuietly();
    void liveCandleLinesUpWithTheHistory();
    void seriesForUnknownCode();
    void emptyPagesAreRetriedAfterAPause();
    void reloadRedrawsAnUnchangedPage();
    void reloadStoresTheSeriesOfItsCode();

private:
    Service service;
};

void tst_VakZheXiangThread::initTestCase()
{
    QVERIFY(service.start());
}

void tst_VakZheXiangThread::init()
{
    service.server().clearReplies();
}

void tst_VakZheXiangThread::waitDecision_data()
{
    QTest::addColumn<bool>("reload");
    QTest::addColumn<QString>("candle");
    QTest::addColumn<QString>("lastCacheMinute");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("newestBar");
    QTest::addColumn<int>("nextRefresh");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("nextRefreshAfter");
    QTest::addColumn<QString>("lastCacheMinuteAfter");

    const QString c = QStringLiteral("2016-07-08 10:05:02");
    QTest::newRow("reload ends the wait at once")
        << true << c << c << "2016-07-08 10:06:03"
        << "2016-07-08 10:05:00" << 0 << int(VakZheXiangThread::LeaveOnReload) << 0 << c;
    QTest::newRow("candle cache in a new minute")
        << false << "2016-07-08 10:06:01" << c << "2016-07-08 10:06:01"
        << "2016-07-08 10:05:00" << 0 << int(VakZheXiangThread::LeaveOnCacheMinute) << 0 << "2016-07-08 10:06:01";
    QTest::newRow("second 3 of a new server minute")
        << false << c << c << "2016-07-08 10:06:03"
        << "2016-07-08 10:05:00" << 0 << int(VakZheXiangThread::LeaveOnServerMinute) << 4 << c;
    QTest::newRow("second 10 of a new server minute")
        << false << c << c << "2016-07-08 10:06:10"
        << "2016-07-08 10:05:00" << 0 << int(VakZheXiangThread::LeaveOnServerMinute) << 12 << c;
    QTest::newRow("second refetch waits for its second")
        << false << c << c << "2016-07-08 10:06:10"
        << "2016-07-08 10:05:00" << 12 << int(VakZheXiangThread::KeepWaiting) << 12 << c;
    QTest::newRow("the refresh second reached")
        << false << c << c << "2016-07-08 10:06:12"
        << "2016-07-08 10:05:00" << 12 << int(VakZheXiangThread::LeaveOnServerMinute) << 14 << c;
    QTest::newRow("newest bar covers the server minute")
        << false << c << c << "2016-07-08 10:05:30"
        << "2016-07-08 10:05:00" << 0 << int(VakZheXiangThread::KeepWaiting) << 0 << c;
    QTest::newRow("second 56 resets the refresh second")
        << false << c << c << "2016-07-08 10:06:56"
        << "2016-07-08 10:05:00" << 7 << int(VakZheXiangThread::KeepWaiting) << 0 << c;
    QTest::newRow("second 55 still refetches")
        << false << c << c << "2016-07-08 10:06:55"
        << "2016-07-08 10:05:00" << 0 << int(VakZheXiangThread::LeaveOnServerMinute) << 57 << c;
    QTest::newRow("newest bar 300 s old")
        << false << c << c << "2016-07-08 10:05:00"
        << "2016-07-08 10:00:00" << 9 << int(VakZheXiangThread::KeepWaiting) << 0 << c;
    QTest::newRow("newest bar 299 s old")
        << false << c << c << "2016-07-08 10:05:00"
        << "2016-07-08 10:00:01" << 0 << int(VakZheXiangThread::LeaveOnServerMinute) << 1 << c;
}

void tst_VakZheXiangThread::waitDecision()
{
    QFETCH(bool, reload);
    QFETCH(QString, candle);
    QFETCH(QString, lastCacheMinute);
    QFETCH(QString, now);
    QFETCH(QString, newestBar);
    QFETCH(int, nextRefresh);
    QFETCH(int, verdict);
    QFETCH(int, nextRefreshAfter);
    QFETCH(QString, lastCacheMinuteAfter);

    QDateTime cacheMinute = at(lastCacheMinute);
    const auto result =
        VakZheXiangThread::decideWait(reload, at(candle), at(now), at(newestBar), &nextRefresh, &cacheMinute);
    QCOMPARE(int(result), verdict);
    QCOMPARE(nextRefresh, nextRefreshAfter);
    QCOMPARE(cacheMinute, at(lastCacheMinuteAfter));
}

void tst_VakZheXiangThread::pagingIntoSlots_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("newestPrice"); // New for seconds, close for the others

    QTest::newRow("seconds take the latest price") << 0 << "/seconds"
                                                   << "PAGE0" << 1.5;
    QTest::newRow("one minute takes the close") << 1 << "/minutes/1"
                                                << "PAGE1" << 1.25;
    QTest::newRow("hours take the close") << 5 << "/hours"
                                          << "PAGE5" << 1.25;
}

void tst_VakZheXiangThread::pagingIntoSlots()
{
    QFETCH(int, period);
    QFETCH(QString, path);
    QFETCH(QString, code);
    QFETCH(double, newestPrice);

    // Three bars, newest first, the oldest not the last in the reply.
    service.scriptHistory(path.toStdString(),
                          QStringLiteral("[%1,%2,%3]")
                              .arg(bar(QStringLiteral("2016-07-08 10:05:00"), 1.1, 1.3, 1.0, 1.25, 1.5),
                                   bar(QStringLiteral("2016-07-08 10:03:00"), 1.2, 1.4, 1.1, 1.3, 1.35),
                                   bar(QStringLiteral("2016-07-08 10:04:00"), 1.0, 1.2, 0.9, 1.1, 1.15))
                              .toStdString());
    const int before = service.countTo(path.toStdString());
    Worker w(QStringLiteral("FX"), code, period);
    QSignalSpy updates(&w.thread, &VakZheXiangThread::updateData);
    w.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.thread.getTimeSeries().value(99), ct(QStringLiteral("2016-07-08 10:05:00")),
                              kPatientMs);

    const QList<double> time = w.thread.getTimeSeries();
    const QList<double> price = w.thread.getPriceSeries();
    QCOMPARE(time.size(), 100);
    QCOMPARE(price.size(), 100);
    QCOMPARE(time[98], ct(QStringLiteral("2016-07-08 10:03:00")));
    QCOMPARE(time[97], ct(QStringLiteral("2016-07-08 10:04:00")));
    // Empty slots count back in minutes from the oldest bar, whatever the period.
    QCOMPARE(time[96], ct(QStringLiteral("2016-07-08 10:02:00")));
    QCOMPARE(time[0], ct(QStringLiteral("2016-07-08 10:03:00")) - 97 * 60);
    QCOMPARE(price[99], newestPrice);
    QCOMPARE(w.thread.getOpenSeries()[99], 1.1);
    QCOMPARE(w.thread.getHighSeries()[99], 1.3);
    QCOMPARE(w.thread.getLowSeries()[99], 1.0);
    QCOMPARE(w.thread.getCloseSeries()[98], 1.3);
    for (const QList<double> &s : {price, w.thread.getOpenSeries(), w.thread.getCloseSeries(), w.thread.getLowSeries(),
                                   w.thread.getHighSeries()}) {
        QVERIFY(Chart::isNoValue(s[96]));
        QVERIFY(Chart::isNoValue(s[0]));
    }
    QVERIFY(updates.count() >= 2); // the reload's own, then the stored page

    const sim::RecordedRequest r = service.requestsTo(path.toStdString()).at(size_t(before));
    const QMap<QString, QString> q = query(r);
    QCOMPARE(q.value(QStringLiteral("code")), code);
    QCOMPARE(q.value(QStringLiteral("market")), QStringLiteral("FX"));
    QCOMPARE(q.value(QStringLiteral("limit")), QStringLiteral("100"));
    QCOMPARE(q.value(QStringLiteral("start")), QString());
    QCOMPARE(q.value(QStringLiteral("end")), QString());
}

void tst_VakZheXiangThread::liveCandleMerge_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("newestBar");
    QTest::addColumn<QString>("tick");
    QTest::addColumn<bool>("merged");

    QTest::newRow("1 minute, same minute") << 1 << "/minutes/1"
                                           << "2016-07-08 10:05:00"
                                           << "2016-07-08 10:05:20" << true;
    QTest::newRow("1 minute, candle a minute on") << 1 << "/minutes/1"
                                                  << "2016-07-08 10:05:00"
                                                  << "2016-07-08 10:06:20" << false;
    QTest::newRow("5 minutes round 10:07 down to 10:05") << 2 << "/minutes/5"
                                                         << "2016-07-08 10:05:00"
                                                         << "2016-07-08 10:07:31" << true;
    QTest::newRow("15 minutes round 10:14 down to 10:00") << 3 << "/minutes/15"
                                                          << "2016-07-08 10:00:00"
                                                          << "2016-07-08 10:14:59" << true;
    QTest::newRow("30 minutes, candle in the next slot") << 4 << "/minutes/30"
                                                         << "2016-07-08 10:00:00"
                                                         << "2016-07-08 10:30:01" << false;
    QTest::newRow("hours take minute 0") << 5 << "/hours"
                                         << "2016-07-08 10:00:00"
                                         << "2016-07-08 10:59:10" << true;
    QTest::newRow("days: a candle after the first minute") << 6 << "/days"
                                                           << "2016-07-08 00:00:00"
                                                           << "2016-07-08 10:05:10" << false;
    QTest::newRow("seconds match only second 0") << 0 << "/seconds"
                                                 << "2016-07-08 10:05:00"
                                                 << "2016-07-08 10:05:00" << true;
}

void tst_VakZheXiangThread::liveCandleMerge()
{
    QFETCH(int, period);
    QFETCH(QString, path);
    QFETCH(QString, newestBar);
    QFETCH(QString, tick);
    QFETCH(bool, merged);

    const QString code = QStringLiteral("MERGE%1").arg(QTest::currentDataTag());
    feedTick(QStringLiteral("FX"), code, 1.234, at(tick));
    service.scriptHistory(path.toStdString(),
                          QStringLiteral("[%1]").arg(bar(newestBar, 1.1, 1.3, 1.0, 1.25, 1.25)).toStdString());
    Worker w(QStringLiteral("FX"), code, period);
    w.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.thread.getTimeSeries().value(99), ct(newestBar), kPatientMs);

    const VakHLOCData candle = ZubCommon::Instance->getLastHLOCDate(QStringLiteral("FX"), code);
    QCOMPARE(w.thread.getPriceSeries()[99], merged ? 1.234 : 1.25);
    QCOMPARE(w.thread.getCloseSeries()[99], merged ? 1.234 : 1.25);
    // A merged bar hands the server's open to the candle cache.
    QCOMPARE(candle.open, merged ? 1.1 : 1.234);
    if (merged && period == 2) {
        QCOMPARE(candle.low5, 1.0);
        QCOMPARE(candle.high5, 1.3);
    }
}

void tst_VakZheXiangThread::unusablePagesKeepTheSeries_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("fetchesWithinTwoSeconds");

    QTest::newRow("no bars: fetched again after a second") << "[]" << 2;
    QString many;
    for (int i = 0; i < 101; ++i)
        many += (i ? QStringLiteral(",") : QString()) + bar(QDateTime(QDate(2016, 7, 8), QTime(10, 0))
                                                                .addSecs(-60 * i)
                                                                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                                            1, 1, 1, 1, 1);
    QTest::newRow("more bars than slots: not stored") << QStringLiteral("[%1]").arg(many) << 1;
    QTest::newRow("not a list") << "{\"error\":\"busy\"}" << 2;
}

void tst_VakZheXiangThread::unusablePagesKeepTheSeries()
{
    QFETCH(QString, body);
    QFETCH(int, fetchesWithinTwoSeconds);

    service.scriptHistory("/minutes/30", body.toStdString());
    const int before = service.countTo("/minutes/30");
    Worker w(QStringLiteral("FX"), QStringLiteral("EMPTY%1").arg(QTest::currentDataTag()), 4);
    w.start();
    // How soon the retry comes is checked on its own below.
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/30") - before >= fetchesWithinTwoSeconds, kPatientMs);
    for (double v : w.thread.getTimeSeries())
        QVERIFY(Chart::isNoValue(v));
    QCOMPARE(w.thread.getTimeSeries().size(), 100);
}

void tst_VakZheXiangThread::historyModeFetchesOncePerReload()
{
    const QDateTime end = QDateTime::currentDateTime().addDays(-2);
    const QDateTime start = end.addSecs(-3 * 3600);
    Worker w(QStringLiteral("FX"), QStringLiteral("EURUSD"), 2);
    w.thread.setEndTime(end);
    w.thread.setStartTime(start);
    const int before = service.countTo("/minutes/5");
    // Started without a reload, so the first page is the only one until the first reload.
    w.thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(service.countTo("/minutes/5") - before, 1, kPatientMs);
    QTRY_VERIFY_WITH_TIMEOUT(Chart::hasValue(w.thread.getTimeSeries().value(99)), kPatientMs);
    // Idle until the next reload.
    QTest::qWait(700);
    QCOMPARE(service.countTo("/minutes/5") - before, 1);

    const QMap<QString, QString> q = query(service.requestsTo("/minutes/5").back());
    QCOMPARE(q.value(QStringLiteral("start")), start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QCOMPARE(q.value(QStringLiteral("end")), end.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The newest bar lies in the range; the three hours give 36 bars, the older slots stay empty.
    QVERIFY(w.thread.getTimeSeries()[99] <= Chart::chartTime(end));
    QVERIFY(Chart::isNoValue(w.thread.getPriceSeries()[99 - 36]));

    w.thread.reload();
    QTRY_COMPARE_WITH_TIMEOUT(service.countTo("/minutes/5") - before, 2, kPatientMs);
    QTest::qWait(700);
    QCOMPARE(service.countTo("/minutes/5") - before, 2);

    // Back to live: both texts cleared, the next page is the latest one.
    w.thread.clearEndTime();
    w.thread.clearStartTime();
    w.thread.reload();
    // Live again, it goes on fetching at its own pace (a slow build may see several by now): the
    // first of those is the latest page.
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/5") - before >= 3, kPatientMs);
    QCOMPARE(query(service.requestsTo("/minutes/5").at(before + 2)).value(QStringLiteral("end")), QString());
}

void tst_VakZheXiangThread::pageOfAnEarlierCodeIsStoredQuietly()
{
    service.scriptHistory(
        "/minutes/15",
        QStringLiteral("[%1]").arg(bar(QStringLiteral("2016-07-08 10:00:00"), 1, 2, 0.5, 1.5, 1.5)).toStdString());
    sim::Fault slow;
    // Long enough for the change below to come while the page is on its way, on a slowed build too.
    slow.delayMs = 600 * ZubCommon::TimeOutScale;
    slow.times = 1;
    service.server().setFault("GET", "/minutes/15", slow);
    const int before = service.countTo("/minutes/15");
    Worker w(QStringLiteral("FX"), QStringLiteral("QUIETA"), 3);
    QSignalSpy updates(&w.thread, &VakZheXiangThread::updateData);
    w.start();
    QTRY_COMPARE_WITH_TIMEOUT(service.countTo("/minutes/15") - before, 1, kPatientMs);
    // The instrument changes while its page is on the way.
    w.thread.setCode(QStringLiteral("QUIETB"));
    QTRY_COMPARE_WITH_TIMEOUT(w.thread.getTimeSeries().value(99), ct(QStringLiteral("2016-07-08 10:00:00")),
                              kPatientMs);
    QCOMPARE(query(service.requestsTo("/minutes/15").back()).value(QStringLiteral("code")), QStringLiteral("QUIETB"));
    // The reload's own signal and the page of B; the page of A came in silently.
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, kPatientMs);
    QTest::qWait(200);
    QCOMPARE(updates.count(), 2);
    w.thread.setCode(QStringLiteral("QUIETA"));
    QCOMPARE(w.thread.getTimeSeries().value(99), ct(QStringLiteral("2016-07-08 10:00:00")));
    service.server().clearFaults();
}

void tst_VakZheXiangThread::liveCandleLinesUpWithTheHistory()
{
    // The latest price and the history both come from the simulated market: the candle built
    // from its latest prices falls on the newest bar of its history.
    const QString key = ZubCommon::buildCode(QStringLiteral("FX"), QStringLiteral("GBPUSD"));
    Worker w(QStringLiteral("FX"), QStringLiteral("GBPUSD"), 1);
    w.start();
    QTRY_VERIFY_WITH_TIMEOUT(Chart::hasValue(w.thread.getTimeSeries().value(99)), kPatientMs);
    // A minute may turn between the two requests; the worker then fetches the new bar.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (ZubCommon::Instance->getQouteDataLastList({key}).size() != 1)
                return false;
            const VakHLOCData candle =
                ZubCommon::Instance->getLastHLOCDate(QStringLiteral("FX"), QStringLiteral("GBPUSD"));
            return VakZheXiangThread::candleChartTime(candle.firstTime, 1) == w.thread.getTimeSeries().value(99);
        }(),
        kPatientMs);
}

void tst_VakZheXiangThread::seriesForUnknownCode()
{
    VakZheXiangThread w;
    w.setCode(QStringLiteral("NOSERIES"));
    for (const QList<double> &s : {w.getTimeSeries(), w.getPriceSeries(), w.getHighSeries()}) {
        QCOMPARE(s.size(), 100);
        QVERIFY(Chart::isNoValue(s.first()));
    }
    QSignalSpy updates(&w, &VakZheXiangThread::updateData);
    w.reload(); // creates the code's series first
    QCOMPARE(updates.count(), 1);
    w.removeSeries(QStringLiteral("NOSERIES"));
    QCOMPARE(w.getTimeSeries().size(), 100);
}

// A page without bars is asked for again after a pause of a second, so a quote server that has
// nothing does not get a request after request.
void tst_VakZheXiangThread::emptyPagesAreRetriedAfterAPause()
{
    service.scriptHistory("/minutes/30", "[]");
    const int before = service.countTo("/minutes/30");
    Worker w(QStringLiteral("FX"), QStringLiteral("PAUSE"), 4);
    w.start();
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/30") > before, kPatientMs);
    QElapsedTimer since;
    since.start();
    // Retried at all: the second request comes after the pause.
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/30") - before >= 2, kPatientMs);
    QTest::qWait(3000 - int(qMin<qint64>(since.elapsed(), 3000)));
    // Each second holds at most one retry: three seconds hold the first request and at most
    // three retries (one of slack); a slow machine's longer wait, as many more as its seconds.
    const qint64 elapsed = since.elapsed();
    const int fetches = service.countTo("/minutes/30") - before;
    QVERIFY2(fetches <= 2 + elapsed / 1000,
             qPrintable(QStringLiteral("%1 requests in %2 ms").arg(fetches).arg(elapsed)));
}

// A reload redraws even when the page it fetches equals the stored one: the worker signals the
// stored page once more after its own signal.
void tst_VakZheXiangThread::reloadRedrawsAnUnchangedPage()
{
    service.scriptHistory(
        "/minutes/5",
        QStringLiteral("[%1]").arg(bar(QStringLiteral("2016-07-06 10:05:00"), 1, 2, 0.5, 1.5, 1.5)).toStdString());
    // History mode: one fetch per reload and none in between.
    Worker w(QStringLiteral("FX"), QStringLiteral("FORCE"), 2);
    w.thread.setEndTime(at(QStringLiteral("2016-07-06 12:00:00")));
    w.thread.setStartTime(at(QStringLiteral("2016-07-06 09:00:00")));
    QSignalSpy updates(&w.thread, &VakZheXiangThread::updateData);
    const int before = service.countTo("/minutes/5");
    w.thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.thread.getTimeSeries().value(99), ct(QStringLiteral("2016-07-06 10:05:00")),
                              kPatientMs);
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, kPatientMs);
    QTest::qWait(300);
    QCOMPARE(updates.count(), 1);

    w.thread.reload();
    QTRY_COMPARE_WITH_TIMEOUT(service.countTo("/minutes/5") - before, 2, kPatientMs);
    // The reload's own signal, then the unchanged page's.
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 3, kPatientMs);
    QTest::qWait(500);
    QCOMPARE(updates.count(), 3);
    QCOMPARE(service.countTo("/minutes/5") - before, 2);
}

// A reload stores empty series for a code that has none, at the page size in force then; a later
// page size for another code leaves them as they are.
void tst_VakZheXiangThread::reloadStoresTheSeriesOfItsCode()
{
    VakZheXiangThread w;
    w.setCode(QStringLiteral("STORED"));
    w.reload();
    w.setCode(QStringLiteral("RESIZED"));
    w.setPageSize(50);
    QCOMPARE(w.getTimeSeries().size(), 50);
    w.setCode(QStringLiteral("STORED"));
    for (const QList<double> &series : {w.getTimeSeries(), w.getPriceSeries(), w.getOpenSeries(), w.getCloseSeries(),
                                        w.getLowSeries(), w.getHighSeries()}) {
        QCOMPARE(series.size(), 100);
        QVERIFY(Chart::isNoValue(series.last()));
    }
}

QTEST_GUILESS_MAIN(tst_VakZheXiangThread)
#include "tst_vakzhexiangthread.moc"
