// The one-minute candle builder: its worked example replayed step by step, bar and period
// boundaries, late ticks and the server's figures.
#include "vakhlocdata.h"

#include <QtTest>

namespace {

// The default date for every tick time. Times are local, like the builder's own.
const QDate day(2016, 7, 8);

QDateTime at(int hour, int minute, int second, QDate date = day)
{
    return QDateTime(date, QTime(hour, minute, second));
}

// Every field of the builder by name, so that a test can show exactly what changed.
QVariantMap state(const VakHLOCData &d)
{
    // Tick keys become ISO strings with milliseconds, so the whole builder compares as one
    // QVariantMap and any unexpected change shows up as a differing key.
    QVariantMap ticks;
    for (auto it = d.ticks.constBegin(); it != d.ticks.constEnd(); ++it)
        ticks.insert(it.key().toString(Qt::ISODateWithMs), it.value());
    return {{"isUp", d.isUp},
            {"open", d.open},
            {"close", d.close},
            {"low", d.low},
            {"high", d.high},
            {"lastValue", d.lastValue},
            {"low5", d.low5},
            {"low15", d.low15},
            {"low30", d.low30},
            {"low60", d.low60},
            {"high5", d.high5},
            {"high15", d.high15},
            {"high30", d.high30},
            {"high60", d.high60},
            {"lastTime", d.lastTime},
            {"prevOpen", d.prevOpen},
            {"prevClose", d.prevClose},
            {"prevLow", d.prevLow},
            {"prevHigh", d.prevHigh},
            {"prevLastValue", d.prevLastValue},
            {"prevTime", d.prevTime},
            {"firstTime", d.firstTime},
            {"ticks", ticks}};
}

bool tick(VakHLOCData &d, double value, const QDateTime &time)
{
    // Passes zero for all four server figures, which the builder ignores. The result is true for a
    // tick taken in time order and false for a late one.
    return d.fillData(value, time, 0, 0, 0, 0);
}

} // namespace

class TstVakHLOCData : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void workedExample();
    void firstTickStartsABar_data();
    void firstTickStartsABar();
    void barAndPeriodBoundaries_data();
    void barAndPeriodBoundaries();
    void sameTimeReplacesTickEntry();
    void lateTickInsideTheBar();
    void invalidTimeIsALateTick();
    void serverFigures_data();
    void serverFigures();
    void serverFiguresWithATickDoNotReachPeriods();
    void copiesAreIndependent();
};

void TstVakHLOCData::construction()
{
    const VakHLOCData d;
    const QDateTime start(QDate(1990, 1, 1), QTime(0, 0));
    QCOMPARE(d.isUp, true);
    // open and lastValue start at -1 because no price has been seen yet. prevOpen is -1 too.
    QCOMPARE(d.open, -1.0);
    QCOMPARE(d.close, 0.0);
    QCOMPARE(d.low, 0.0);
    QCOMPARE(d.high, 0.0);
    QCOMPARE(d.lastValue, -1.0);
    QCOMPARE(d.low5, 0.0);
    QCOMPARE(d.high60, 0.0);
    // All three times start at the same fixed construction moment, in local time.
    QCOMPARE(d.lastTime, start);
    QCOMPARE(d.lastTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(d.prevTime, start);
    QCOMPARE(d.firstTime, start);
    QCOMPARE(d.prevOpen, -1.0);
    QCOMPARE(d.prevClose, 0.0);
    QCOMPARE(d.prevLastValue, 0.0);
    QVERIFY(d.ticks.isEmpty());
}

void TstVakHLOCData::workedExample()
{
    VakHLOCData d;

    // 100.0 at 10:00:05: the first bar, every period at 100.0.
    QVERIFY(tick(d, 100.0, at(10, 0, 5)));
    QCOMPARE(d.open, 100.0);
    QCOMPARE(d.close, 100.0);
    QCOMPARE(d.low, 100.0);
    QCOMPARE(d.high, 100.0);
    QCOMPARE(d.firstTime, at(10, 0, 5));
    QCOMPARE(d.lastTime, at(10, 0, 5));
    QCOMPARE(d.prevOpen, -1.0);
    QCOMPARE(d.prevClose, 0.0);
    QCOMPARE(d.prevLow, 0.0);
    QCOMPARE(d.prevHigh, 0.0);
    // prevLastValue takes the first price too, while the previous-bar fields stay at their
    // defaults.
    QCOMPARE(d.prevLastValue, 100.0);
    for (double v : {d.low5, d.low15, d.low30, d.low60, d.high5, d.high15, d.high30, d.high60})
        QCOMPARE(v, 100.0);
    QVERIFY(d.isUp);
    // The tick that opens a bar is not stored in ticks. Only later ticks inside the bar are.
    QVERIFY(d.ticks.isEmpty());

    // 101.0 at 10:00:30: the same bar goes up.
    QVERIFY(tick(d, 101.0, at(10, 0, 30)));
    QCOMPARE(d.open, 100.0);
    QCOMPARE(d.close, 101.0);
    QCOMPARE(d.high, 101.0);
    QCOMPARE(d.low, 100.0);
    // Ticks after the first are keyed by time: here 10:00:30 maps to 101.0.
    QCOMPARE(d.ticks.keys(), QList<QDateTime>{at(10, 0, 30)});
    QCOMPARE(d.ticks.value(at(10, 0, 30)), 101.0);
    for (double v : {d.high5, d.high15, d.high30, d.high60})
        QCOMPARE(v, 101.0);
    for (double v : {d.low5, d.low15, d.low30, d.low60})
        QCOMPARE(v, 100.0);
    QVERIFY(d.isUp);
    QCOMPARE(d.firstTime, at(10, 0, 5));

    // 99.5 at 10:01:02: a new bar; the previous one is kept; the periods go on.
    QVERIFY(tick(d, 99.5, at(10, 1, 2)));
    // 10:01:02 falls in another minute. The old bar (open 100, close 101, low 100, high 101) moves
    // to the prev fields, prevTime takes its last tick time 10:00:30, ticks is cleared, and the
    // new bar starts at 99.5.
    QCOMPARE(d.open, 99.5);
    QCOMPARE(d.close, 99.5);
    QCOMPARE(d.low, 99.5);
    QCOMPARE(d.high, 99.5);
    QCOMPARE(d.prevOpen, 100.0);
    QCOMPARE(d.prevClose, 101.0);
    QCOMPARE(d.prevLow, 100.0);
    QCOMPARE(d.prevHigh, 101.0);
    QCOMPARE(d.prevLastValue, 99.5);
    QCOMPARE(d.prevTime, at(10, 0, 30));
    QCOMPARE(d.firstTime, at(10, 1, 2));
    QCOMPARE(d.lastTime, at(10, 1, 2));
    QVERIFY(d.ticks.isEmpty());
    // This is still the same 5-minute slot, so the period ranges widen: the lows drop to 99.5
    // while the highs keep 101.
    for (double v : {d.low5, d.low15, d.low30, d.low60})
        QCOMPARE(v, 99.5);
    for (double v : {d.high5, d.high15, d.high30, d.high60})
        QCOMPARE(v, 101.0);
    // isUp turns false because 99.5 is below the previous price of 101.
    QVERIFY(!d.isUp);

    // 99.0 at 10:01:00: late, but the earliest price of the bar's minute: it becomes the open.
    QVariantMap expected = state(d);
    expected["open"] = 99.0;
    expected["isUp"] = false;
    expected["lastValue"] = 99.0;
    // 10:01:00 is before lastTime 10:01:02, so fillData returns false. Because it is earlier than
    // firstTime but in the same minute, 99.0 replaces the open, while close, low and high stay
    // 99.5.
    QVERIFY(!tick(d, 99.0, at(10, 1, 0)));
    QCOMPARE(state(d), expected);

    // 98.0 at 10:00:59: late and outside the bar's minute: only the direction and last value.
    expected["lastValue"] = 98.0;
    // 10:00:59 lies in the previous minute. The bar is untouched, isUp stays false, and only
    // lastValue moves to 98.
    QVERIFY(!tick(d, 98.0, at(10, 0, 59)));
    QCOMPARE(state(d), expected);
}

void TstVakHLOCData::firstTickStartsABar_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("ordinary time") << at(10, 0, 5);
    QTest::newRow("the construction time itself") << QDateTime(QDate(1990, 1, 1), QTime(0, 0));
    QTest::newRow("within the construction minute") << QDateTime(QDate(1990, 1, 1), QTime(0, 0, 30));
}

void TstVakHLOCData::firstTickStartsABar()
{
    QFETCH(QDateTime, time);
    VakHLOCData d;
    // Each time, even one equal to the construction time or in the same minute, opens the first
    // bar and seeds all eight period extremes.
    QVERIFY(tick(d, 42.5, time));
    QCOMPARE(d.open, 42.5);
    QCOMPARE(d.firstTime, time);
    QVERIFY(d.ticks.isEmpty());
    for (double v : {d.low5, d.low15, d.low30, d.low60, d.high5, d.high15, d.high30, d.high60})
        QCOMPARE(v, 42.5);
}

void TstVakHLOCData::barAndPeriodBoundaries_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<bool>("newBar");
    // Which of the 5-, 15-, 30- and 60-minute ranges start again at the second tick.
    QTest::addColumn<QList<bool>>("reset");

    // Two ticks at first widen every range to 50..52, and the tick at second is 51. A range that
    // restarted therefore reads 51..51, and one that continued still reads 50..52.
    const QList<bool> none{false, false, false, false};
    const QList<bool> all{true, true, true, true};
    QTest::newRow("same minute") << at(10, 1, 0) << at(10, 1, 59) << false << none;
    // Another minute inside the same 5-minute slot starts a new bar but keeps every period range.
    QTest::newRow("same 5-minute slot") << at(10, 1, 0) << at(10, 4, 59) << true << none;
    // Slots follow the clock, so going from 10:04:59 to 10:05:00 restarts only the 5-minute range.
    QTest::newRow("5-minute boundary") << at(10, 4, 59) << at(10, 5, 0) << true
                                       << QList<bool>{true, false, false, false};
    QTest::newRow("15-minute boundary") << at(10, 14, 59) << at(10, 15, 0) << true
                                        << QList<bool>{true, true, false, false};
    QTest::newRow("30-minute boundary") << at(10, 29, 59) << at(10, 30, 0) << true
                                        << QList<bool>{true, true, true, false};
    QTest::newRow("hour boundary") << at(10, 59, 59) << at(11, 0, 0) << true << all;
    // The minute slots match here but the hour differs, so all four ranges restart. The same holds
    // for a later day at the very same time.
    QTest::newRow("other hour, same 5-minute slot") << at(10, 7, 10) << at(11, 8, 0) << true << all;
    QTest::newRow("midday break") << at(11, 29, 40) << at(13, 2, 0) << true << all;
    QTest::newRow("one hour later, same minute") << at(10, 7, 10) << at(11, 7, 10) << true << all;
    QTest::newRow("one day later, same minute") << at(10, 7, 10) << at(10, 7, 10, day.addDays(1)) << true << all;
}

void TstVakHLOCData::barAndPeriodBoundaries()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(bool, newBar);
    QFETCH(QList<bool>, reset);

    VakHLOCData d;
    QVERIFY(tick(d, 50.0, first));
    // A tick at exactly the previous time still counts as in order and returns true.
    QVERIFY(tick(d, 52.0, first.addMSecs(0))); // widen every range to 50..52 in the first minute
    QVERIFY(tick(d, 51.0, second));

    // A new bar sets open to the second tick's 51; otherwise open stays 50.
    QCOMPARE(d.open == 51.0, newBar);
    QCOMPARE(d.firstTime, newBar ? second : first);
    const double lows[] = {d.low5, d.low15, d.low30, d.low60};
    const double highs[] = {d.high5, d.high15, d.high30, d.high60};
    const char *names[] = {"5", "15", "30", "60"};
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(lows[i] == (reset[i] ? 51.0 : 50.0), names[i]);
        QVERIFY2(highs[i] == (reset[i] ? 51.0 : 52.0), names[i]);
    }
}

void TstVakHLOCData::sameTimeReplacesTickEntry()
{
    VakHLOCData d;
    QVERIFY(tick(d, 10.0, at(9, 30, 0)));
    QVERIFY(tick(d, 10.5, at(9, 30, 10)));
    // A second tick at the same time overwrites its entry, leaving one entry holding 10.2. High
    // still remembers 10.5, and isUp turns false because 10.2 is below 10.5.
    QVERIFY(tick(d, 10.2, at(9, 30, 10)));
    QCOMPARE(d.ticks.size(), 1);
    QCOMPARE(d.ticks.value(at(9, 30, 10)), 10.2);
    QCOMPARE(d.close, 10.2);
    QCOMPARE(d.high, 10.5);
    QCOMPARE(d.open, 10.0);
    QVERIFY(!d.isUp);
}

void TstVakHLOCData::lateTickInsideTheBar()
{
    VakHLOCData d;
    QVERIFY(tick(d, 10.0, at(9, 30, 5)));
    QVERIFY(tick(d, 10.4, at(9, 30, 40)));
    QVariantMap expected = state(d);
    expected["lastValue"] = 12.0;
    expected["isUp"] = true;
    // 9:30:20 lies between firstTime 9:30:05 and lastTime 9:30:40. It is a late tick that is not
    // the earliest, so only lastValue and isUp change; isUp is true because 12 is above 10.4.
    QVERIFY(!d.fillData(12.0, at(9, 30, 20), 11.0, 11.0, 1.0, 20.0)); // server figures are ignored too
    QCOMPARE(state(d), expected);
}

void TstVakHLOCData::invalidTimeIsALateTick()
{
    VakHLOCData d;
    QVERIFY(tick(d, 10.0, at(9, 30, 5)));
    QVariantMap expected = state(d);
    expected["lastValue"] = 9.0;
    expected["isUp"] = false;
    // An invalid time is handled like a late tick: only lastValue and isUp change.
    QVERIFY(!d.fillData(9.0, QDateTime(), 8.0, 8.0, 1.0, 30.0));
    QCOMPARE(state(d), expected);

    VakHLOCData fresh;
    // An impossible calendar date gives an invalid date-time. Even with no bar yet, open stays -1
    // and only lastValue is set.
    QVERIFY(!tick(fresh, 5.0, QDateTime(QDate(2016, 2, 30), QTime(10, 0))));
    QCOMPARE(fresh.open, -1.0);
    QCOMPARE(fresh.lastValue, 5.0);
    // The next valid tick still starts the first bar.
    QVERIFY(tick(fresh, 6.0, at(10, 0, 0)));
    QCOMPARE(fresh.open, 6.0);
}

void TstVakHLOCData::serverFigures_data()
{
    QTest::addColumn<double>("open");
    QTest::addColumn<double>("close");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("expected"); // open, close, low, high after the call

    // The bar before each row: open 10, close 11, low 9, high 12.
    QTest::newRow("all zero") << 0.0 << 0.0 << 0.0 << 0.0 << QList<double>{10, 11, 9, 12};
    QTest::newRow("negative figures") << -1.0 << -1.0 << -1.0 << -1.0 << QList<double>{10, 11, 9, 12};
    // Zero or negative figures are ignored. Low and high can only widen the bar, so 9.5..11.5
    // leaves 9..12, while 8..13 replaces it.
    QTest::newRow("narrower range") << 0.0 << 0.0 << 9.5 << 11.5 << QList<double>{10, 11, 9, 12};
    QTest::newRow("wider range") << 0.0 << 0.0 << 8.0 << 13.0 << QList<double>{10, 11, 8, 13};
    // A positive open or close is taken as is, even when it lies outside the bar's low and high.
    QTest::newRow("open and close move anywhere") << 20.0 << 1.0 << 0.0 << 0.0 << QList<double>{20, 1, 9, 12};
}

void TstVakHLOCData::serverFigures()
{
    QFETCH(double, open);
    QFETCH(double, close);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, expected);

    VakHLOCData d;
    d.open = 10;
    d.close = 11;
    d.low = 9;
    d.high = 12;
    d.fillServicData(open, close, low, high);
    QCOMPARE((QList<double>{d.open, d.close, d.low, d.high}), expected);
}

void TstVakHLOCData::serverFiguresWithATickDoNotReachPeriods()
{
    VakHLOCData d;
    // The tick 100.0 opens the bar and the server figures then override it: open 99 and close
    // 100.5, plus low 95 and high 105 because they widen it.
    QVERIFY(d.fillData(100.0, at(10, 0, 5), 99.0, 100.5, 95.0, 105.0));
    QCOMPARE(d.open, 99.0);
    QCOMPARE(d.close, 100.5);
    QCOMPARE(d.low, 95.0);
    QCOMPARE(d.high, 105.0);
    // The period extremes come from the tick alone and stay at 100.
    QCOMPARE(d.low5, 100.0);
    QCOMPARE(d.high60, 100.0);
}

void TstVakHLOCData::copiesAreIndependent()
{
    VakHLOCData d;
    QVERIFY(tick(d, 10.0, at(9, 30, 0)));
    QVERIFY(tick(d, 11.0, at(9, 30, 10)));
    // Copies are by value, ticks map included, so adding a tick to the copy leaves the original
    // with one entry and close 11.
    VakHLOCData copy = d;
    QCOMPARE(state(copy), state(d));
    QVERIFY(tick(copy, 12.0, at(9, 30, 20)));
    QCOMPARE(d.ticks.size(), 1);
    QCOMPARE(d.close, 11.0);
    QCOMPARE(copy.ticks.size(), 2);
    // Assignment brings the original level with the copy again.
    d = copy;
    QCOMPARE(state(d), state(copy));
}

QTEST_GUILESS_MAIN(TstVakHLOCData)
#include "tst_vakhlocdata.moc"
