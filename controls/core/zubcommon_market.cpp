// Market data: the asset list with opening hours, the trade offers of a play type with
// their price decimals and cycles, and pages of price history.

#include "zubcommon.h"

#include "vakapis.h"
#include "zubdotnet.h"
#include "zubrequests_p.h"

#include <QTime>
#include <cmath>

using namespace ZubRequests;

namespace {
// GetAsset runs on the price poller and on the user-interface thread; each uses a client
// of its own, and a call from another thread waits until the first has refilled the
// caches. Recursive, because the wait for the reply runs the thread's events: a slot
// that asks for the asset list again must not lock its own thread out.
QRecursiveMutex assetFetchMutex;
} // namespace

// ---------------------------------------------------------------------------------------
// Assets.
// ---------------------------------------------------------------------------------------

QList<VakAsset *> *ZubCommon::GetAsset()
{
    QMutexLocker fetching(&assetFetchMutex);
    const QString reply = netAsset()->DownloadString(url(VakAPIs::Instance->getAsset(getAccessToken())));
    const QList<QVariantMap> maps = JsonHelper::ToMapList(reply);

    auto *result = new QList<VakAsset *>();
    QList<VakAssetView> views;
    for (const QVariantMap &map : maps) {
        VakAsset *asset = getAsset(map);
        // An error object or an element without a code names no instrument.
        if (asset->code.isEmpty()) {
            delete asset;
            continue;
        }
        result->append(asset);
        VakAssetView view;
        view.toView(asset);
        views.append(view);
    }

    // A failed or empty fetch keeps the list the screens already show.
    if (!views.isEmpty()) {
        QMutexLocker lock(&cacheMutex);
        assetViews.clear();
        assetViewList.clear();
        for (const VakAssetView &view : qAsConst(views)) {
            assetViews.insert(view.code, view);
            assetViewList.append(view);
        }
    }
    return result;
}

QList<VakAssetView> ZubCommon::getAssetViewList()
{
    {
        QMutexLocker lock(&cacheMutex);
        if (!assetViewList.isEmpty())
            return assetViewList;
    }
    // A fetch under way on another thread (the one sent with the login) fills the list: wait for
    // it rather than ask a second time.
    QMutexLocker fetching(&assetFetchMutex);
    {
        QMutexLocker lock(&cacheMutex);
        if (!assetViewList.isEmpty())
            return assetViewList;
    }
    QList<VakAsset *> *fetched = GetAsset();
    qDeleteAll(*fetched);
    delete fetched;
    QMutexLocker lock(&cacheMutex);
    return assetViewList;
}

QList<VakAssetView> ZubCommon::getAssetViewListCached()
{
    QMutexLocker lock(&cacheMutex);
    return assetViewList;
}

VakAssetView ZubCommon::getAssetView(const QString &code)
{
    QMutexLocker lock(&cacheMutex);
    return assetViews.value(code);
}

bool ZubCommon::getAssetIsOpen(const QString &code)
{
    const VakAssetView view = getAssetView(code);
    if (view.openingtime.isEmpty())
        return false;
    const QTime now = getServerDataTime().time();
    const int t = now.msecsSinceStartOfDay();
    // An unparsable time counts as lying before every valid one.
    auto ms = [](const QTime &time) { return time.isValid() ? time.msecsSinceStartOfDay() : -1; };
    const QStringList ranges = view.openingtime.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &range : ranges) {
        const QStringList ends = range.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (ends.size() != 2)
            continue;
        const int start = ms(QTime::fromString(ends.at(0), QStringLiteral("hh:mm")));
        const int end = ms(QTime::fromString(ends.at(1), QStringLiteral("hh:mm")));
        if (start <= t && t <= end)
            return true;
    }
    return false;
}

QString ZubCommon::getAssetOpenTimeSesc(const QString &code)
{
    return getAssetView(code).openingtime;
}

VakAsset *ZubCommon::getAsset(QMap<QString, QVariant> map)
{
    auto *asset = new VakAsset(nullptr);
    JsonHelper::FillObj(map, asset);
    const auto classify = map.constFind(QStringLiteral("classify"));
    if (classify != map.constEnd())
        asset->setClassify(getClassify(classify.value().toMap()));
    else
        asset->setClassify(new VakClassify(nullptr));
    return asset;
}

VakClassify *ZubCommon::getClassify(QMap<QString, QVariant> map)
{
    auto *classify = new VakClassify(nullptr);
    JsonHelper::FillObj(map, classify);
    return classify;
}

VakTrade *ZubCommon::getMode(QMap<QString, QVariant> map)
{
    auto *trade = new VakTrade(nullptr);
    JsonHelper::FillObj(map, trade);
    return trade;
}

// ---------------------------------------------------------------------------------------
// Trade offers.
// ---------------------------------------------------------------------------------------

namespace {
// The offer's decimals truncated toward zero. A value out of 0..100 is stored as -1, which
// reads back as the default of 3; a huge number or NaN from a broken reply must not reach
// the conversion to int, which would be undefined for it.
int decimalsOf(double decimal)
{
    const double whole = std::trunc(decimal);
    return (whole >= 0.0 && whole <= 100.0) ? int(whole) : -1;
}
} // namespace

QList<VakModeView> ZubCommon::getVakModeList(int playType, bool *answered)
{
    // The offers fetched with the login a moment ago serve the trading screen's first choice.
    QList<VakModeView> early;
    if (takeFirstOffers(playType, &early)) {
        if (answered)
            *answered = true;
        return early;
    }
    return requestVakModeList(playType, answered);
}

QList<VakModeView> ZubCommon::requestVakModeList(int playType, bool *answered)
{
    const QString reply = netMode()->DownloadString(url(VakAPIs::Instance->getTrades(playType, getAccessToken())));
    // A list, even an empty one, is the service's answer; no reply or an error object is not.
    if (answered)
        *answered = reply.trimmed().startsWith(QLatin1Char('['));
    const QList<QVariantMap> maps = JsonHelper::ToMapList(reply);

    QList<VakModeView> result;
    for (const QVariantMap &map : maps) {
        VakMode record(nullptr);
        JsonHelper::FillObj(map, &record);
        VakModeView view;
        view.toView(&record);
        // An error object in place of the list, or an offer without a code, is no offer.
        if (view.code.isEmpty())
            continue;
        const auto cycles = map.constFind(QStringLiteral("cycle"));
        if (cycles != map.constEnd()) {
            QList<VakCycleView> cycleViews;
            const QVariantList items = cycles.value().toList();
            for (const QVariant &item : items) {
                VakCycle cycle(nullptr);
                JsonHelper::FillObj(item.toMap(), &cycle);
                VakCycleView cycleView;
                cycleView.toView(&cycle);
                cycleViews.append(cycleView);
            }
            view.cycleview = cycleViews;
        }
        result.append(view);
    }

    if (!result.isEmpty()) {
        QMutexLocker lock(&cacheMutex);
        QStringList codes;
        for (const VakModeView &view : qAsConst(result)) {
            const QString key = buildCode(view.market, view.code);
            codeDecimals.remove(key);
            codeDecimals.insert(key, decimalsOf(view.decimal));
            codes.append(view.code);
        }
        modeAssetIds.insert(playType, codes);
    }
    return result;
}

int ZubCommon::getCode_decimal(const QString &market, const QString &code)
{
    QMutexLocker lock(&cacheMutex);
    const auto found = codeDecimals.constFind(buildCode(market, code));
    if (found == codeDecimals.constEnd() || found.value() < 0 || found.value() > 100)
        return 3;
    return found.value();
}

QStringList ZubCommon::getMode_AssetIds(int playType)
{
    QMutexLocker lock(&cacheMutex);
    return modeAssetIds.value(playType);
}

// ---------------------------------------------------------------------------------------
// Price history.
// ---------------------------------------------------------------------------------------

namespace {
// The service wraps the bars in an object and names the latest value "new"; keep the
// list and rename the key to the record's property.
QString historyListText(const QString &reply)
{
    QString text = reply;
    if (!text.isEmpty() && text.contains(QLatin1Char('[')) && text.contains(QLatin1Char(']'))) {
        text = text.mid(text.indexOf(QLatin1Char('[')) + 1);
        const int close = text.indexOf(QLatin1Char(']'));
        if (close >= 0)
            text = text.left(close);
        text.replace(QStringLiteral("\"new\":"), QStringLiteral("\"New\":"));
    }
    return QLatin1Char('[') + text + QLatin1Char(']');
}

// The service's error object in place of the bars is no bar: read as one, it would draw
// a bar at price 0.
bool isErrorObject(const QVariantMap &map)
{
    return map.contains(QStringLiteral("error_code")) || map.contains(QStringLiteral("error"));
}
} // namespace

QList<VakQouteDataView> ZubCommon::GetQouteDataView(QouteTimeType type, const QString &market, const QString &code,
                                                    const QString &start, const QString &end, int limit)
{
    const QString address = VakAPIs::Instance->getQouteData(type, market, code, start, end, limit);
    debugLine(address);
    const QString reply = netQouteHistory()->DownloadString(url(address));
    const QList<QVariantMap> maps = JsonHelper::ToMapList(historyListText(reply));
    QList<VakQouteDataView> result;
    result.reserve(maps.size());
    for (const QVariantMap &map : maps) {
        if (isErrorObject(map))
            continue;
        VakQouteData record(nullptr);
        JsonHelper::FillObj(map, &record);
        VakQouteDataView view;
        view.toVoew(&record);
        result.append(view);
    }
    return result;
}

QList<VakQouteData *> *ZubCommon::GetQouteData(QouteTimeType type, const QString &market, const QString &code)
{
    const QString address = VakAPIs::Instance->getQouteData(type, market, code, QString(), QString(), 100);
    const QString reply = netQouteHistory()->DownloadString(url(address));
    const QList<QVariantMap> maps = JsonHelper::ToMapList(historyListText(reply));
    auto *result = new QList<VakQouteData *>();
    for (const QVariantMap &map : maps) {
        if (isErrorObject(map))
            continue;
        auto *record = new VakQouteData(nullptr);
        JsonHelper::FillObj(map, record);
        result->append(record);
    }
    return result;
}
