#include <simservice/simserver.h>

#include <vakpricethread.h>
#include <zubcommon.h>

#include <httplib.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtTest>

namespace {
constexpr int kInstruments = 20;

// A latest-price reply for 20 instruments as the quote-list server sends it. The price
// and tick time move with `step`, so every pass takes the cache's update path and the
// change check finds a change.
QString lastReply(int step, const QDateTime &base = QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime))
{
    QStringList items;
    const QString time = base.addMSecs(qint64(step) * 500).toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
    for (int i = 0; i < kInstruments; ++i) {
        const double value = 1000 + i + (step % 7) * 0.25;
        items << QStringLiteral(
                     R"({"code":"C%1","market":"BM","time":"%2","value":%3,"open":%4,"low":%5,"high":%6,"close":%3})")
                     .arg(i)
                     .arg(time)
                     .arg(value, 0, 'f', 2)
                     .arg(value - 1, 0, 'f', 2)
                     .arg(value - 2, 0, 'f', 2)
                     .arg(value + 2, 0, 'f', 2);
    }
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

QList<QString> keys()
{
    QList<QString> out;
    for (int i = 0; i < kInstruments; ++i)
        out << ZubCommon::buildCode(QStringLiteral("BM"), QStringLiteral("C%1").arg(i));
    return out;
}
} // namespace

// One price-poller pass for 20 instruments (reading the reply, updating the price cache,
// checking every instrument for a change) beside the bare JSON parse of the same reply,
// and the same pass with its request to the simulated quote-list server; then the passes
// of whole minutes of advancing ticks, where the candle of each instrument collects the
// minute's ticks, beside the parse of the same replies.
class bench_PricePoller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bareJsonParse();
    void passWithoutNetwork();
    void passOverHttp();
    void sideBySide();
    void wholeMinutes();

private:
    void pass(const QString &reply);

    QString replies[2];
    QList<QString> requested;
    VakPriceThread poller; // never started: its change check runs on this thread
    sim::SimServer server;
    int step = 0;
};

void bench_PricePoller::initTestCase()
{
    replies[0] = lastReply(0);
    replies[1] = lastReply(1);
    requested = keys();
    QVERIFY(server.start() > 0);
    server.on("GET", "/last/.*", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(replies[0].toStdString(), "application/json");
    });
    ZubCommon::Instance->AddHQService(QString::fromStdString(server.url("/v1/")), QStringLiteral("bench"),
                                      QString::fromStdString(server.url("/")), QString::fromStdString(server.url("/")));
    pass(replies[0]);
    QCOMPARE(ZubCommon::Instance->getQoutePriceLastString(QStringLiteral("BM"), QStringLiteral("C3")),
             QStringLiteral("1003.000"));
}

void bench_PricePoller::pass(const QString &reply)
{
    const QList<VakQouteSimpleView> prices = ZubCommon::Instance->readQouteDataLastList(reply, requested);
    for (const VakQouteSimpleView &price : prices)
        poller.checkPriceChanged(price.market, price.code);
}

void bench_PricePoller::bareJsonParse()
{
    QBENCHMARK
    {
        const QJsonDocument doc = QJsonDocument::fromJson(replies[++step & 1].toUtf8());
        QVERIFY(doc.isArray());
    }
}

void bench_PricePoller::passWithoutNetwork()
{
    QBENCHMARK
    {
        pass(replies[++step & 1]);
    }
}

void bench_PricePoller::passOverHttp()
{
    QBENCHMARK
    {
        const QList<VakQouteSimpleView> prices = ZubCommon::Instance->getQouteDataLastList(requested);
        for (const VakQouteSimpleView &price : prices)
            poller.checkPriceChanged(price.market, price.code);
    }
}

void bench_PricePoller::sideBySide()
{
    constexpr int rounds = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        QJsonDocument::fromJson(replies[i & 1].toUtf8());
    const double parseUs = timer.nsecsElapsed() / 1000.0 / rounds;
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        pass(replies[i & 1]);
    const double passUs = timer.nsecsElapsed() / 1000.0 / rounds;
    qInfo().noquote() << QStringLiteral("one pass of %1 instruments: %2 us; bare JSON parse of the reply: %3 us "
                                        "(%4x)")
                             .arg(kInstruments)
                             .arg(passUs, 0, 'f', 1)
                             .arg(parseUs, 0, 'f', 1)
                             .arg(passUs / parseUs, 0, 'f', 1);
}

void bench_PricePoller::wholeMinutes()
{
    // A tick every 500 ms, as the simulated quote server moves; minutes after every tick above.
    constexpr int ticksPerMinute = 120;
    constexpr int minutes = 10;
    constexpr int segments = 6; // ten seconds each
    const QDateTime start(QDate(2016, 7, 8), QTime(11, 0), Qt::LocalTime);
    QVector<QString> minuteReplies;
    for (int i = 0; i < ticksPerMinute * minutes; ++i)
        minuteReplies << lastReply(i, start);

    // In time order, once: the ticks must advance for the candles to collect them. Each pass
    // is timed beside the parse of its own reply, so both see the same machine, and medians
    // keep out the passes that another process interrupted.
    const int n = minuteReplies.size();
    QVector<double> parseUs(n), passUs(n);
    QElapsedTimer timer;
    for (int i = 0; i < n; ++i) {
        timer.start();
        QJsonDocument::fromJson(minuteReplies.at(i).toUtf8());
        parseUs[i] = timer.nsecsElapsed() / 1000.0;
        timer.start();
        pass(minuteReplies.at(i));
        passUs[i] = timer.nsecsElapsed() / 1000.0;
    }
    auto median = [](QVector<double> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
    };
    const double parse = median(parseUs);
    QStringList bySegment;
    for (int k = 0; k < segments; ++k) {
        QVector<double> part;
        for (int i = 0; i < n; ++i)
            if ((i % ticksPerMinute) * segments / ticksPerMinute == k)
                part << passUs.at(i);
        bySegment << QString::number(median(part) / parse, 'f', 1) + QLatin1Char('x');
    }
    const double whole = median(passUs);
    qInfo().noquote() << QStringLiteral("passes over %1 whole minutes of ticks (%2 instruments, a tick every 500 ms): "
                                        "%3 us a pass, bare JSON parse %4 us (medians): %5x (target <= 4x)")
                             .arg(minutes)
                             .arg(kInstruments)
                             .arg(whole, 0, 'f', 1)
                             .arg(parse, 0, 'f', 1)
                             .arg(whole / parse, 0, 'f', 1);
    qInfo().noquote() << QStringLiteral("  by ten seconds of the minute: ") + bySegment.join(QLatin1Char(' '));
}

QTEST_MAIN(bench_PricePoller)
#include "bench_pricepoller.moc"
