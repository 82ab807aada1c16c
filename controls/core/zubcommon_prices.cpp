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
QDateTime latestPriceTime(const QString &text)
{
    // The digits are taken as local time as they stand; "T" and "Z" are literal.
    if (text.contains(QLatin1Char('T')) && text.contains(QLatin1Char('Z')))
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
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
    for (const QVariantMap &map : maps) {
        VakQouteSimple record(nullptr);
        JsonHelper::FillObj(map, &record);
        VakQouteSimpleView view;
        view.toView(&record);
        if (!requested.contains(buildCode(view.market, view.code)))
            continue;

        VakQouteDataView price;
        price.code = view.code;
        price.market = view.market;
        price.New = view.value;
        price.open = view.open;
        price.close = view.close;
        price.low = view.low;
        price.high = view.high;
        price.localTime = latestPriceTime(view.time);
        price.datetime =
            price.localTime.isValid() ? price.localTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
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
    QMutexLocker lock(&cacheMutex);
    VakHLOCData builder = hlocCache.value(key);
    if (!builder.fillData(value, price.localTime, open, close, low, high))
        return;
    lastPriceTexts.insert(key, QString::number(value, 'f', decimals < 100 ? decimals : 3));
    hlocCache.insert(key, builder);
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
    return hlocCache.value(buildCode(market, code));
}

void ZubCommon::setLastHLOCDataUnClosed(const QString &market, const QString &code, double open, double low,
                                        double high, QouteTimeType type)
{
    const QString key = buildCode(market, code);
    QMutexLocker lock(&cacheMutex);
    VakHLOCData builder = hlocCache.value(key);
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
    VakHLOCData builder = hlocCache.value(key);
    builder.prevOpen = open;
    builder.prevLow = low;
    builder.prevHigh = high;
    builder.prevClose = close;
    builder.prevLastValue = close;
    builder.prevTime = time;
    hlocCache.insert(key, builder);
}
