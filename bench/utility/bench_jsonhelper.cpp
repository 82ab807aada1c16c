// Cost of reading a latest-price reply into records through the property bridge, compared with
// only parsing the same bytes. The price poller does this for every batch of 20 instruments
// every 320 ms, so the ratio says how much the bridge adds on top of the JSON reader.

#include "jsonhelper.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// One element of the latest-price reply, declared here so the benchmark needs only ZubLib.
class PriceRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString market MEMBER market)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(double value MEMBER value)
    Q_PROPERTY(double open MEMBER open)
    Q_PROPERTY(double low MEMBER low)
    Q_PROPERTY(double high MEMBER high)
    Q_PROPERTY(double close MEMBER close)
public:
    QString code;
    QString market;
    QString time;
    double value = 0;
    double open = 0;
    double low = 0;
    double high = 0;
    double close = 0;
};

QByteArray latestPriceReply(int items)
{
    QJsonArray array;
    for (int i = 0; i < items; ++i) {
        const double base = 50.0 + i * 1.25;
        QJsonObject price;
        price.insert("code", QStringLiteral("CODE%1").arg(i, 2, 10, QLatin1Char('0')));
        price.insert("market", i % 2 ? "NYMEX" : "SGE");
        price.insert("time", QStringLiteral("2016-07-08T02:%1:15.250Z").arg(i, 2, 10, QLatin1Char('0')));
        price.insert("value", base + 0.37);
        price.insert("open", base);
        price.insert("low", base - 0.81);
        price.insert("high", base + 1.02);
        price.insert("close", base + 0.12);
        array.append(price);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The client's path for a list reply: one map per element, one record filled per map.
double fillRecords(const QString &text)
{
    double sum = 0;
    const QList<QVariantMap> maps = JsonHelper::ToMapList(text);
    for (const QVariantMap &map : maps) {
        PriceRecord record;
        JsonHelper::FillObj(map, &record);
        sum += record.value;
    }
    return sum;
}

double parseOnly(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).array().first().toObject().value("value").toDouble();
}

} // namespace

class BenchJsonHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fillObj();
    void fromJson();
    void ratio();

private:
    QByteArray bytes;
    QString text;
};

void BenchJsonHelper::initTestCase()
{
    bytes = latestPriceReply(20);
    text = QString::fromUtf8(bytes);
    QVERIFY(fillRecords(text) > 0);
    QVERIFY(parseOnly(bytes) > 0);
}

void BenchJsonHelper::fillObj()
{
    QBENCHMARK
    {
        fillRecords(text);
    }
}

void BenchJsonHelper::fromJson()
{
    QBENCHMARK
    {
        parseOnly(bytes);
    }
}

void BenchJsonHelper::ratio()
{
    // QBENCHMARK keeps its results to itself, so time both paths once more for the ratio.
    const int rounds = 2000;
    volatile double sink = 0;
    QElapsedTimer timer;

    timer.start();
    for (int i = 0; i < rounds; ++i)
        sink = sink + fillRecords(text);
    const qint64 fillNs = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < rounds; ++i)
        sink = sink + parseOnly(bytes);
    const qint64 parseNs = timer.nsecsElapsed();

    QVERIFY(parseNs > 0);
    const QString line = QStringLiteral("20-item latest-price reply: FillObj %1 us, fromJson %2 us, ratio %3")
                             .arg(fillNs / 1000.0 / rounds, 0, 'f', 2)
                             .arg(parseNs / 1000.0 / rounds, 0, 'f', 2)
                             .arg(double(fillNs) / double(parseNs), 0, 'f', 2);
    qInfo().noquote() << line;
}

QTEST_GUILESS_MAIN(BenchJsonHelper)
#include "bench_jsonhelper.moc"
