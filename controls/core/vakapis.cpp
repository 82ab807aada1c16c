/*
 * Builds the request address of each service call as text and sends nothing. trade() appends trade
 * paths to the trade base; price-history and last-price paths go on the quote base, and the
 * batched last-price path on the quote-list base. All three bases and the logger address sit
 * behind one read-write lock, so a base changed on one thread shows in the next URL built on any
 * other. Outside values pass through enc() before they enter a URL, and the debug list reuses the
 * same builders with brace placeholders.
 */
#include "vakapis.h"

#include "httputility.h"
#include "zubcore_deploy.h"

#include <QObject>
#include <QUrl>

namespace {
// One wrapper for all value encoding, so changing the scheme here changes every URL built in this
// file.
QString enc(const QString &value)
{
    return HttpUtility::UrlEncodeUTF8(value);
}

// Reads the bytes as Latin-1, one character per byte, with no UTF-8 decoding; no length is passed,
// so the array must end in NUL.
QString fromKeyBytes(const char *bytes)
{
    return QString::fromLatin1(bytes);
}
} // namespace

VakAPIs::VakAPIs() {}

void VakAPIs::setServerUrl(const QString &url)
{
    // The write lock makes the new base visible whole to builders on other threads; no setter
    // checks or normalises the text.
    QWriteLocker l(&lock);
    serverUrl = url;
}

void VakAPIs::setQouteServerUrl(const QString &url)
{
    QWriteLocker l(&lock);
    qouteServerUrl = url;
}

void VakAPIs::setQouteListServerUrl(const QString &url)
{
    QWriteLocker l(&lock);
    qouteListServerUrl = url;
}

QString VakAPIs::getServerUrl() const
{
    QReadLocker l(&lock);
    // A base that was never set is null; it comes back as an empty, non-null string, so a URL
    // built before configuration is the bare path.
    return serverUrl.isNull() ? QString(QLatin1String("")) : serverUrl;
}

QString VakAPIs::getQouteServerUrl() const
{
    QReadLocker l(&lock);
    return qouteServerUrl.isNull() ? QString(QLatin1String("")) : qouteServerUrl;
}

QString VakAPIs::getQouteListServerUrl() const
{
    QReadLocker l(&lock);
    return qouteListServerUrl.isNull() ? QString(QLatin1String("")) : qouteListServerUrl;
}

QString VakAPIs::trade(const QString &path) const
{
    return getServerUrl() + path;
}

QString VakAPIs::getLogin() const
{
    return trade(QStringLiteral("authorize"));
}

QString VakAPIs::getUserInfo(const QString &token) const
{
    return trade(QStringLiteral("user?access_token=") + enc(token));
}

QString VakAPIs::getSaveUserInfo(const QString &token) const
{
    // Builds the same address as getUserInfo.
    return trade(QStringLiteral("user?access_token=") + enc(token));
}

QString VakAPIs::getModifypassword(const QString &token) const
{
    return trade(QStringLiteral("user/password?access_token=") + enc(token));
}

QString VakAPIs::getServerTime(const QString &token) const
{
    return trade(QStringLiteral("time?access_token=") + enc(token));
}

QString VakAPIs::getAsset(const QString &token) const
{
    return trade(QStringLiteral("assets?access_token=") + enc(token));
}

QString VakAPIs::getMode(int id, const QString &token) const
{
    return trade(QStringLiteral("mode/") + QString::number(id) + QStringLiteral("/assets?access_token=") + enc(token));
}

QString VakAPIs::getTrades(int mode, const QString &token) const
{
    return trade(QStringLiteral("trades?access_token=%1&mode=%2").arg(enc(token), QString::number(mode)));
}

QString VakAPIs::getOrder(const QString &token, int page, int size, int mode, bool today, QList<int> *statuses,
                          const QString &begin, const QString &end, const QList<int> &wins, const QString &assets) const
{
    // The today flag only picks the path; both paths share the first three parameters, filled by
    // one arg() call.
    QString path = today ? QStringLiteral("orders/today?access_token=%1&page=%2&size=%3")
                         : QStringLiteral("orders?access_token=%1&page=%2&size=%3");
    path = path.arg(enc(token), QString::number(page), QString::number(size));
    // A negative mode leaves the parameter out; 0 and above are sent.
    if (mode >= 0)
        path += QStringLiteral("&mode=") + QString::number(mode);
    // A null pointer and an empty list both add nothing; otherwise each status becomes its own
    // repeated key, e.g. {1, 2} gives "&status=1&status=2".
    if (statuses) {
        for (int status : *statuses)
            path += QStringLiteral("&status=") + QString::number(status);
    }
    // Empty dates are left out rather than sent empty; wins repeat like statuses.
    if (!begin.isEmpty())
        path += QStringLiteral("&begin=") + enc(begin);
    if (!end.isEmpty())
        path += QStringLiteral("&end=") + enc(end);
    for (int win : wins)
        path += QStringLiteral("&win=") + QString::number(win);
    if (!assets.isEmpty())
        path += QStringLiteral("&assets=") + enc(assets);
    return trade(path);
}

QString VakAPIs::getOrderData(const QString &token, const QString &orderId) const
{
    // The order id is a path segment here, encoded like a query value; the placeholders take the
    // id first and the token second.
    return trade(QStringLiteral("orders/%1?access_token=%2").arg(enc(orderId), enc(token)));
}

QString VakAPIs::getOrderBuy(const QString &token) const
{
    return trade(QStringLiteral("orders/buy?access_token=") + enc(token));
}

QString VakAPIs::getSellOrder(const QString &token) const
{
    return trade(QStringLiteral("orders/sell?access_token=") + enc(token));
}

QString VakAPIs::getUserTodayCount(const QString &token) const
{
    return trade(QStringLiteral("user/diary?access_token=") + enc(token));
}

QString VakAPIs::getCheckExistUser(const QString &name) const
{
    return trade(QStringLiteral("user/check?username=") + enc(name));
}

QString VakAPIs::getRegistVirtualUser() const
{
    return trade(QStringLiteral("user/simulation"));
}

QString VakAPIs::getRegistUser() const
{
    return trade(QStringLiteral("user/register"));
}

QString VakAPIs::getReport(const QString &token, const QString &begin, const QString &end) const
{
    // The begin and end keys are always present, even for empty values, unlike in getOrder.
    return trade(QStringLiteral("report?access_token=%1&begin=%2&end=%3").arg(enc(token), enc(begin), enc(end)));
}

QString VakAPIs::getBooks(const QString &token, const QString &begin, const QString &end) const
{
    return trade(QStringLiteral("books?access_token=%1&begin=%2&end=%3").arg(enc(token), enc(begin), enc(end)));
}

QString VakAPIs::getPay(const QString &token) const
{
    return trade(QStringLiteral("wx/pay?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getOutflow(const QString &token) const
{
    return trade(QStringLiteral("outflow?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getNews(const QString &token, int limit) const
{
    return trade(QStringLiteral("news?access_token=%1&limit=%2").arg(enc(token), QString::number(limit)));
}

QString VakAPIs::getPayCommon(const QString &token, const QString &channel) const
{
    // The channel becomes the segment after "pay/"; the fixed-channel builders below differ only
    // in having that segment written in.
    return trade(QStringLiteral("pay/%1?access_token=%2").arg(enc(channel), enc(token)));
}

QString VakAPIs::getPayNew(const QString &token) const
{
    return trade(QStringLiteral("pay/ht?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getPayHZ(const QString &token) const
{
    return trade(QStringLiteral("pay/hc?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getPayHuanXun(const QString &token) const
{
    return trade(QStringLiteral("pay/ips?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getPayRuiFu(const QString &token) const
{
    return trade(QStringLiteral("pay/rfu?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getPayLeastAmount(const QString &token) const
{
    return trade(QStringLiteral("config/pay-least-amount?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getHandlingType(const QString &token) const
{
    return trade(QStringLiteral("config/pay-handling-type?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getHandlingPercent(const QString &token) const
{
    return trade(QStringLiteral("config/pay-handling-percent?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getHandlingAmount(const QString &token) const
{
    return trade(QStringLiteral("config/pay-handling-amount?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getOrderHandlingPercent(const QString &token) const
{
    return trade(QStringLiteral("config/order-handling-percent?access_token=%1").arg(enc(token)));
}

QString VakAPIs::getGoodsSalePercent(const QString &token) const
{
    return trade(QStringLiteral("config/goods-sale-percent?access_token=%1").arg(enc(token)));
}

// Static, so it needs no instance or lock; any value outside the listed periods falls back to one
// minute, the same as QouteTimeMinute1.
QString VakAPIs::qoutePeriodPath(QouteTimeType type)
{
    switch (type) {
    case QouteTimeSeconds:
        return QStringLiteral("seconds");
    case QouteTimeMinute1:
        return QStringLiteral("minutes/1");
    case QouteTimeMinute5:
        return QStringLiteral("minutes/5");
    case QouteTimeMinute15:
        return QStringLiteral("minutes/15");
    case QouteTimeMinute30:
        return QStringLiteral("minutes/30");
    case QouteTimeHour:
        return QStringLiteral("hours");
    case QouteTimeDay:
        return QStringLiteral("days");
    default:
        return QStringLiteral("minutes/1");
    }
}

QString VakAPIs::getQouteData(QouteTimeType type, const QString &market, const QString &code, const QString &start,
                              const QString &end, int limit) const
{
    // The period path leads with no slash added, so the quote base must end with one; start and
    // end keys are present even when empty, as in getAPIDebug. QouteTimeDay, for instance, gives
    // "days?auth=...".
    const QString path = QStringLiteral("%1?auth=%2&market=%3&code=%4&start=%5&end=%6&limit=%7")
                             .arg(qoutePeriodPath(type), enc(getQouteAuth()), enc(market), enc(code), enc(start),
                                  enc(end), QString::number(limit));
    return getQouteServerUrl() + path;
}

QString VakAPIs::getQouteDataLase(const QString &market, const QString &code) const
{
    const QString path =
        QStringLiteral("qoute/last?auth=%1&market=%2&code=%3").arg(enc(getQouteAuth()), enc(market), enc(code));
    return getQouteServerUrl() + path;
}

QString VakAPIs::getQouteDataLastList(const QList<QString> &codes) const
{
    // The instrument keys travel in the path joined by "|"; the colon inside a key
    // stays as it is, anything that could end the segment is encoded.
    QString joined;
    // Each key is encoded with ':' kept and '|' among the encoded characters, so a separator can
    // never come from inside a key: {"A:1", "B:2"} gives "last/A:1|B:2".
    for (const QString &code : codes)
        joined += QString::fromLatin1(QUrl::toPercentEncoding(code, ":")) + QLatin1Char('|');
    // Drops the trailing separator; an empty list leaves the URL ending in "last/".
    if (joined.endsWith(QLatin1Char('|')))
        joined.chop(1);
    return getQouteListServerUrl() + QStringLiteral("last/") + joined;
}

QString VakAPIs::getLogger() const
{
    {
        QReadLocker l(&lock);
        if (!loggerUrl.isEmpty())
            return loggerUrl;
    }
    // The default comes from the deploy-time host macro with a fixed port and path, so only
    // setLoggerUrl or a rebuild changes it.
    return QStringLiteral("http://") + QStringLiteral(ZUB_DEPLOY_LOG_HOST) + QStringLiteral(":5745/log");
}

void VakAPIs::setLoggerUrl(const QString &url)
{
    QWriteLocker l(&lock);
    loggerUrl = url;
}

QString VakAPIs::getQouteAuth() const
{
    // The static byte array from the deployment header is copied into a new QString on each call;
    // no lock is taken because nothing here changes.
    static const char key[] = ZUB_DEPLOY_QOUTE_AUTH_KEY_BYTES;
    return fromKeyBytes(key);
}

QString VakAPIs::getAPIDesc(VAKAPITypeDebug type) const
{
    switch (type) {
    case VakApiDebugLogin:
        return QObject::tr("登录");
    case VakApiDebugTokenUser:
        return QObject::tr("查询UsetToken");
    case VakApiDebugServerTime:
        return QObject::tr("系统时间");
    case VakApiDebugQouteData:
        return QObject::tr("行情数据");
    case VakApiDebugLatestQoute:
        return QObject::tr("最新行情");
    case VakApiDebugAssetList:
        return QObject::tr("资产列表");
    case VakApiDebugModeDetail:
        return QObject::tr("模式详情");
    default:
        return QObject::tr("未知接口类型");
    }
}

QString VakAPIs::getAPIDebug(VAKAPITypeDebug type) const
{
    // Brace placeholders go where real values would, so the shown URL has the same shape as a live
    // request; the samples below use a one-minute period, an empty range, limit 100 and mode id 0.
    const QString token = QStringLiteral("{access_token}");
    const QString market = QStringLiteral("{market}");
    const QString code = QStringLiteral("{code}");
    QString url;
    switch (type) {
    case VakApiDebugLogin:
        url = getLogin();
        break;
    case VakApiDebugTokenUser:
        url = getUserInfo(token);
        break;
    case VakApiDebugServerTime:
        url = getServerTime(token);
        break;
    case VakApiDebugQouteData:
        url = getQouteData(QouteTimeMinute1, market, code, QString(), QString(), 100);
        break;
    case VakApiDebugLatestQoute:
        url = getQouteDataLase(market, code);
        break;
    case VakApiDebugAssetList:
        url = getAsset(token);
        break;
    case VakApiDebugModeDetail:
        url = getMode(0, token);
        break;
    default:
        // Unknown types return a null string and skip the decode step.
        return QString();
    }
    // The placeholders were encoded like real values; decode once so the braces show.
    const std::string decoded = HttpUtility::UrlDecode(url.toLocal8Bit().toStdString());
    return QString::fromUtf8(decoded.data(), int(decoded.size()));
}

QString VakAPIs::getAPIPostDataDebug(VAKAPITypeDebug type) const
{
    // Only login has a sample form body; every other type returns a null string.
    if (type == VakApiDebugLogin)
        return QStringLiteral("username={username}&password={password}");
    return QString();
}
