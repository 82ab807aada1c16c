// The fixed-capacity chart series buffer and the candle file.
#include "candlefile.h"
#include "chartdefs.h"
#include "chartseriesbuffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Registers QList<CandleRecord> as a metatype so the lists compared below can be held in a
// QVariant.
Q_DECLARE_METATYPE(QList<CandleRecord>)

namespace {

// Base of every generated time: minute i lies at kT0 + 60 * i, so minuteAt recovers i by dividing
// the offset by 60.
const double kT0 = Chart::chartTime(2016, 7, 8, 9, 30, 0);

// Points first .. first + count - 1, one a minute; value series k holds time index * 10 + k.
struct Points
{
    // Six parallel lists in the order the buffer takes them, times first; minute 3 gives values
    // 31, 32, 33, 34 and 35.
    QList<double> t, v1, v2, v3, v4, v5;
};

// A count of 0 gives six empty lists, and a negative first gives times before kT0, which the
// older-input row relies on.
Points minutes(int first, int count)
{
    Points p;
    for (int i = first; i < first + count; ++i) {
        p.t << kT0 + 60.0 * i;
        p.v1 << i * 10 + 1;
        p.v2 << i * 10 + 2;
        p.v3 << i * 10 + 3;
        p.v4 << i * 10 + 4;
        p.v5 << i * 10 + 5;
    }
    return p;
}

int append(ChartSeriesBuffer &b, const Points &p)
{
    // Times go in as series 0 and the values as series 1 to 5; the result is 1 when points were
    // stored and 0 otherwise, as the rows below expect.
    return b.append(p.t, p.v1, p.v2, p.v3, p.v4, p.v5);
}

// The minute index held in slot i (from its time), checked against its five values.
int minuteAt(const ChartSeriesBuffer &b, int slot)
{
    // Stored times are whole minutes past kT0, so the truncating cast gives the exact index; any
    // value that does not match makes the helper return -1 and the caller's QCOMPARE fail.
    const int i = int((b.getSeries(0)[slot] - kT0) / 60.0);
    for (int k = 1; k <= 5; ++k)
        if (b.getSeries(k)[slot] != i * 10 + k)
            return -1;
    return i;
}

} // namespace

class tst_ChartSeriesBuffer : public QObject
{
    Q_OBJECT
private slots:
    void startsEmpty();
    void appendsOnlyNewerPoints_data();
    void appendsOnlyNewerPoints();
    void overflowKeepsTheNewest950();
    void quoteRecordsInEitherOrder_data();
    void quoteRecordsInEitherOrder();

    void candleFileRoundTrip();
    void candleFileWritesNothingForNoCandlesOrName();
    void candleFileUnreadable_data();
    void candleFileUnreadable();
    void candleFileLenientMembers();
};

void tst_ChartSeriesBuffer::startsEmpty()
{
    auto b = std::make_unique<ChartSeriesBuffer>();
    QCOMPARE(b->getCount(), 0);
    QCOMPARE(b->getCode(), QString());
    // Probes the first, a middle and the last slot of all six series: every slot reads NoValue
    // before anything is appended.
    for (int k = 0; k <= 5; ++k)
        for (int i : {0, 500, ChartSeriesBuffer::Capacity - 1})
            QCOMPARE(b->getSeries(k)[i], Chart::NoValue);
    b->setCode(QStringLiteral("CL"));
    QCOMPARE(b->getCode(), QStringLiteral("CL"));
}

// The buffer first holds minutes 0..9; each row appends one more input.
void tst_ChartSeriesBuffer::appendsOnlyNewerPoints_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("dropFromOneSeries"); // series whose last value is dropped; 0 none
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("countAfter");

    // Minutes 0..9 again hold nothing newer than minute 9, so the result is 0 and the count stays
    // 10.
    QTest::newRow("the same input again") << 0 << 10 << 0 << 0 << 10;
    // Minute 9 alone equals the newest stored time and is not newer, so nothing is stored.
    QTest::newRow("last input time equals the newest stored, earlier points new") << 9 << 1 << 0 << 0 << 10;
    // Minutes 5..14 overlap the stored 0..9; only 10..14 are added, which gives 15.
    QTest::newRow("overlapping input appends the newer part") << 5 << 10 << 0 << 1 << 15;
    // Minutes -5..-1 are all older than minute 0 and are dropped.
    QTest::newRow("older input only") << -5 << 5 << 0 << 0 << 10;
    // Minutes 10..14 are new, but series 3 is one value short, so the whole input is refused.
    QTest::newRow("a series shorter than the times") << 10 << 5 << 3 << 0 << 10;
    QTest::newRow("empty input") << 10 << 0 << 0 << 0 << 10;
}

void tst_ChartSeriesBuffer::appendsOnlyNewerPoints()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, dropFromOneSeries);
    QFETCH(int, result);
    QFETCH(int, countAfter);

    auto b = std::make_unique<ChartSeriesBuffer>();
    QCOMPARE(append(*b, minutes(0, 10)), 1);
    Points p = minutes(first, count);
    if (dropFromOneSeries == 3)
        p.v3.removeLast();
    QCOMPARE(append(*b, p), result);
    QCOMPARE(b->getCount(), countAfter);
    // Slot i holds minute i, so the buffer keeps points oldest first with no gaps, and the slot
    // after the last stays NoValue.
    for (int i = 0; i < countAfter; ++i)
        QCOMPARE(minuteAt(*b, i), i);
    QCOMPARE(b->getSeries(0)[countAfter], Chart::NoValue);
}

void tst_ChartSeriesBuffer::overflowKeepsTheNewest950()
{
    auto b = std::make_unique<ChartSeriesBuffer>();
    // 1000 points fill the buffer without any trimming.
    QCOMPARE(append(*b, minutes(0, 1000)), 1);
    QCOMPARE(b->getCount(), 1000);
    QCOMPARE(minuteAt(*b, 999), 999);

    // The 1001st point drops the oldest 51.
    QCOMPARE(append(*b, minutes(1000, 1)), 1);
    // 1000 + 1 = 1001 points exceed the capacity, so the oldest 51 go and 950 remain, minutes
    // 51..1000.
    QCOMPARE(b->getCount(), 950);
    QCOMPARE(minuteAt(*b, 0), 51);
    QCOMPARE(minuteAt(*b, 948), 999);
    QCOMPARE(minuteAt(*b, 949), 1000);

    // The next 50 fill it to 1000 again, the one after drops 51 more.
    QCOMPARE(append(*b, minutes(1001, 50)), 1);
    QCOMPARE(b->getCount(), 1000);
    QCOMPARE(minuteAt(*b, 999), 1050);
    // Minutes 51..1050 (1000 points) plus one more drop 51 again: the first kept minute is 51 + 51
    // = 102.
    QCOMPARE(append(*b, minutes(1051, 1)), 1);
    QCOMPARE(b->getCount(), 950);
    QCOMPARE(minuteAt(*b, 0), 102);
    QCOMPARE(minuteAt(*b, 949), 1051);
    // After two trims the kept times still rise strictly from slot to slot.
    for (int i = 1; i < 950; ++i)
        QVERIFY(b->getSeries(0)[i] > b->getSeries(0)[i - 1]);
}

void tst_ChartSeriesBuffer::quoteRecordsInEitherOrder_data()
{
    QTest::addColumn<bool>("newestFirst");
    QTest::newRow("oldest first") << false;
    QTest::newRow("newest first, as the server sends them") << true;
}

void tst_ChartSeriesBuffer::quoteRecordsInEitherOrder()
{
    QFETCH(bool, newestFirst);
    QList<VakQouteDataView> records;
    for (int i = 0; i < 3; ++i) {
        VakQouteDataView r;
        r.datetime = QStringLiteral("2016-07-08 09:3%1:00").arg(i);
        r.close = 10 + i;
        r.open = 20 + i;
        r.low = 30 + i;
        r.high = 40 + i;
        // Records are built oldest first; the newest-first row prepends each, so the list runs
        // 09:32, 09:31, 09:30.
        if (newestFirst)
            records.prepend(r);
        else
            records.append(r);
    }
    auto b = std::make_unique<ChartSeriesBuffer>();
    // An empty record list stores nothing and returns 0.
    QCOMPARE(b->appendQouteRecords({}), 0);
    QCOMPARE(b->appendQouteRecords(records), 1);
    QCOMPARE(b->getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Either order ends oldest first; series 1 and 3 both take the close, 2 the open, 4 the
        // low and 5 the high.
        QCOMPARE(b->getSeries(0)[i], Chart::chartTime(2016, 7, 8, 9, 30 + i, 0));
        QCOMPARE(b->getSeries(1)[i], 10.0 + i); // close
        QCOMPARE(b->getSeries(2)[i], 20.0 + i); // open
        QCOMPARE(b->getSeries(3)[i], 10.0 + i); // close
        QCOMPARE(b->getSeries(4)[i], 30.0 + i); // low
        QCOMPARE(b->getSeries(5)[i], 40.0 + i); // high
    }
    // The same records a second time hold nothing newer, so 0.
    QCOMPARE(b->appendQouteRecords(records), 0);
}

void tst_ChartSeriesBuffer::candleFileRoundTrip()
{
    QTemporaryDir dir;
    // The folders new/folder do not exist yet; the round trip only passes if saving creates them.
    const QString path = dir.filePath(QStringLiteral("new/folder/candles.json"));
    QList<CandleRecord> candles;
    for (int i = 0; i < 5; ++i)
        candles.append({kT0 + 60.0 * i, 71.25 + i, 71.5 - i, 70.125, 72.0 + 0.1 * i, 1e8 / 3 + i});
    saveCandleFile(path, candles);
    QCOMPARE(loadCandleFile(path), candles);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Members are written in alphabetical key order, so "c" comes first, and with no spaces or
    // line breaks.
    QVERIFY(text.startsWith("[{\"c\":"));
    QVERIFY(!text.contains(' ') && !text.contains('\n'));

    // Writing again replaces the file.
    saveCandleFile(path, candles.mid(0, 2));
    QCOMPARE(loadCandleFile(path), candles.mid(0, 2));
}

void tst_ChartSeriesBuffer::candleFileWritesNothingForNoCandlesOrName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("candles.json"));
    // An empty list creates no file.
    saveCandleFile(path, {});
    QVERIFY(!QFile::exists(path));
    // An empty name writes nothing anywhere: the directory stays empty.
    saveCandleFile(QString(), {CandleRecord()});
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void tst_ChartSeriesBuffer::candleFileUnreadable_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::newRow("missing file") << QByteArray();
    // An empty but existing file, unlike the null array of the row above it, which writes no file.
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("truncated inside an element") << QByteArray("[{\"c\":71.5,\"h\":72,\"l\":70.1,\"o\":71,\"t\":6");
    QTest::newRow("truncated after an element") << QByteArray("[{\"c\":1,\"h\":1,\"l\":1,\"o\":1,\"t\":1,\"v\":1},");
    QTest::newRow("an object instead of an array") << QByteArray("{\"c\":1,\"t\":2}");
    QTest::newRow("broken JSON") << QByteArray("[{]");
}

void tst_ChartSeriesBuffer::candleFileUnreadable()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("candles.json"));
    // isNull, not isEmpty, tells the missing-file row apart from the empty-file row.
    if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Every unreadable case gives an empty list rather than a partial one.
    QCOMPARE(loadCandleFile(path), QList<CandleRecord>());
}

void tst_ChartSeriesBuffer::candleFileLenientMembers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("candles.json"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Missing members, a numeric text, true, a text that is no number, an element that is no object.
    f.write("[{\"t\":5,\"o\":\"1.5\",\"c\":true,\"l\":\"x\"},7]");
    f.close();
    const QList<CandleRecord> read = loadCandleFile(path);
    // The element 7 is kept as a default record, not dropped, so both elements are counted.
    QCOMPARE(read.size(), 2);
    // "t" 5 is kept; the text "1.5" reads as 1.5 and true as 1; "x" and the missing members read
    // as 0.
    QCOMPARE(read.at(0), (CandleRecord{5, 1.5, 1, 0, 0, 0}));
    QCOMPARE(read.at(1), CandleRecord());
}

QTEST_MAIN(tst_ChartSeriesBuffer)
#include "tst_chartseriesbuffer.moc"
