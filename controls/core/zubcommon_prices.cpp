// Latest prices and the price cache: the latest price text and the one-minute candle
// builder of every instrument, fed by the price poller and read by the screens.

#include "zubcommon.h"

#include "vakapis.h"
#include "zubclock.h"
#include "zubconverter.h"
#include "zubdotnet.h"
#include "zubrequests_p.h"

#include <QSet>
#include <QThread>

using namespace ZubRequests;

namespace {
// The general parser, for any text the fast reading below does not take.
QDateTime parsedPriceTime(const QString &text)
{
    // The digits are taken as local time as they stand; "T" and "Z" are literal.
    if (text.contains(QLatin1Char('T')) && text.contains(QLatin1Char('Z')))
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The number of `count` digits at `at`, or -1 when one of them is not a digit.
int digitsAt(const QString &text, int at, int count)
{
    int n = 0;
    for (int i = at; i < at + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The server's own shape, "yyyy-MM-ddThh:mm:ss.zzzZ", read digit by digit. The general parser
// costs more than the rest of a price pass, and each QDateTime it builds on the way asks the
// system for the local time zone. Any other text, and any reading that the local time zone
// would shift, goes to the general parser, so both ways give the same date-time.
QDateTime fastPriceTime(const QString &text)
{
    if (text.size() != 24 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char('T') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':') ||
        text.at(19) != QLatin1Char('.') || text.at(23) != QLatin1Char('Z'))
        return parsedPriceTime(text);
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int ms = digitsAt(text, 20, 3);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0 || !date.isValid() ||
        !time.isValid())
        return parsedPriceTime(text);
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid() || local.date() != date || local.time() != time)
        return parsedPriceTime(text);
    return local;
}

// A tick time and its display text.
struct PriceTime
{
    QDateTime time;
    QString text;
};

// The items of one reply mostly carry the same tick time: the text read last is kept per
// thread with its reading, so a repeated text costs a comparison.
const PriceTime &latestPriceTime(const QString &text)
{
    thread_local QString lastText;
    thread_local PriceTime last;
    if (text != lastText || text.isEmpty()) {
        last.time = fastPriceTime(text);
        last.text = last.time.isValid() ? last.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
        lastText = text;
    }
    return last;
}

// The builder of a key; a fresh one for a key without one. QMap::value would build its
// default argument on every call, and a builder's three date-times each ask the system
// for the local time zone.
VakHLOCData builderOf(const QMap<QString, VakHLOCData> &cache, const QString &key)
{
    static const VakHLOCData fresh;
    const auto found = cache.constFind(key);
    return found != cache.constEnd() ? found.value() : fresh;
}
} // namespace

QList<VakQouteSimpleView> ZubCommon::getQouteDataLastList(const QList<QString> &keys)
{
    const QString reply = netQouteLastList()->DownloadString(url(VakAPIs::Instance->getQouteDataLastList(keys)));
    return readQouteDataLastList(reply, keys);
}

QList<VakQouteSimpleView> ZubCommon::readQouteDataLastList(const QString &reply, const QList<QString> &keys)
{
    const QList<QVariantMap> maps = JsonHelper::ToMapList(reply);
    const QSet<QString> requested(keys.begin(), keys.end());

    QList<VakQouteSimpleView> result;
    // One record for all items: a new one reads the local clock, and every field the price
    // cache reads is set for each item below.
    VakQouteDataView price;
    for (const QVariantMap &map : maps) {
        VakQouteSimple record(nullptr);
        JsonHelper::FillObj(map, &record);
        VakQouteSimpleView view;
        view.toView(&record);
        if (!requested.contains(buildCode(view.market, view.code)))
            continue;

        price.code = view.code;
        price.market = view.market;
        price.New = view.value;
        price.open = view.open;
        price.close = view.close;
        price.low = view.low;
        price.high = view.high;
        const PriceTime &tick = latestPriceTime(view.time);
        price.localTime = tick.time;
        price.datetime = tick.text;
        updataPriceCache(price, view.market, view.code);
        result.append(view);
    }
    return result;
}

void ZubCommon::updataPriceCache(VakQouteDataView price, const QString &market, const QString &code)
{
    // Takes cacheMutex itself, so it comes before the lock below.
    const int decimals = getCode_decimal(market, code);
    if (price.code != code || price.market != market)
        return;
    const short d = short(decimals);
    const double value = ZubConverter::Round(price.New, d);
    const double open = ZubConverter::Round(price.open, d);
    const double close = ZubConverter::Round(price.close, d);
    const double low = ZubConverter::Round(price.low, d);
    const double high = ZubConverter::Round(price.high, d);

    const QString key = buildCode(market, code);
    bool newBar;
    {
        QMutexLocker lock(&cacheMutex);
        // The builder is changed where it is kept: a copy would share its tick map and copy
        // the whole minute's ticks on its first write, so a pass would grow slower as the
        // minute goes on.
        static const VakHLOCData fresh;
        auto found = hlocCache.find(key);
        // A tick without a time or older than the latest one leaves the cache as it is
        // (fillData would still take its value as the latest and might move the open).
        const QDateTime &latest = found != hlocCache.end() ? found.value().lastTime : fresh.lastTime;
        if (!price.localTime.isValid() || price.localTime < latest)
            return;
        if (found == hlocCache.end())
            found = hlocCache.insert(key, fresh);
        VakHLOCData &builder = found.value();
        const QDateTime barBefore = builder.firstTime;
        builder.fillData(value, price.localTime, open, close, low, high);
        newBar = builder.firstTime != barBefore;
        lastPriceTexts.insert(key, QString::number(value, 'f', decimals < 100 ? decimals : 3));
    }
    // A chart's worker fetches the bars again when its instrument begins a new minute.
    if (newBar)
        WorkerWait::wakeTopic(WorkerWait::NewBar);
}

QString ZubCommon::getQoutePriceLastString(const QString &market, const QString &code)
{
    const QString key = buildCode(market, code);
    bool ask = false;
    {
        QMutexLocker lock(&cacheMutex);
        const auto found = lastPriceTexts.constFind(key);
        if (found != lastPriceTexts.constEnd())
            return found.value();
        // A key the server did not bring is not asked for again for a while, so a screen
        // that redraws often does not block on it over and over. The time is noted
        // before the request, so a call re-entered during the wait does not ask again.
        const qint64 now = ZubClock::currentMSecsSinceEpoch();
        const auto missed = priceMissedAt.constFind(key);
        if (missed == priceMissedAt.constEnd() || now - missed.value() >= PriceMissRetryMs || now < missed.value()) {
            priceMissedAt.insert(key, now);
            ask = true;
        }
    }
    if (ask)
        getQouteDataLastList(QList<QString>{key});
    QMutexLocker lock(&cacheMutex);
    const auto found = lastPriceTexts.constFind(key);
    if (found == lastPriceTexts.constEnd())
        return QStringLiteral("0");
    priceMissedAt.remove(key);
    return found.value();
}

QString ZubCommon::getQoutePriceLastStringCached(const QString &market, const QString &code)
{
    QMutexLocker lock(&cacheMutex);
    return lastPriceTexts.value(buildCode(market, code), QStringLiteral("0"));
}

VakHLOCData ZubCommon::getLastHLOCDate(const QString &market, const QString &code)
{
    QMutexLocker lock(&cacheMutex);
    return builderOf(hlocCache, buildCode(market, code));
}

void ZubCommon::setLastHLOCDataUnClosed(const QString &market, const QString &code, double open, double low,
                                        double high, QouteTimeType type)
{
    const QString key = buildCode(market, code);
    QMutexLocker lock(&cacheMutex);
    VakHLOCData builder = builderOf(hlocCache, key);
    builder.open = open;
    double *lowField = nullptr;
    double *highField = nullptr;
    switch (type) {
    case QouteTimeMinute1:
        lowField = &builder.low;
        highField = &builder.high;
        break;
    case QouteTimeMinute5:
        lowField = &builder.low5;
        highField = &builder.high5;
        break;
    case QouteTimeMinute15:
        lowField = &builder.low15;
        highField = &builder.high15;
        break;
    case QouteTimeMinute30:
        lowField = &builder.low30;
        highField = &builder.high30;
        break;
    case QouteTimeHour:
        lowField = &builder.low60;
        highField = &builder.high60;
        break;
    default:
        break;
    }
    if (lowField && (*lowField > low || *lowField <= 0))
        *lowField = low;
    if (highField && (*highField < high || *highField <= 0))
        *highField = high;
    hlocCache.insert(key, builder);
}

void ZubCommon::setLastHLOCDataLastClosed(const QString &market, const QString &code, double open, double low,
                                          double high, double close, QDateTime time)
{
    const QString key = buildCode(market, code);
    QMutexLocker lock(&cacheMutex);
    VakHLOCData builder = builderOf(hlocCache, key);
    builder.prevOpen = open;
    builder.prevLow = low;
    builder.prevHigh = high;
    builder.prevClose = close;
    builder.prevLastValue = close;
    builder.prevTime = time;
    hlocCache.insert(key, builder);
}
