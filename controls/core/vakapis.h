#ifndef VAKAPIS_H
#define VAKAPIS_H

#include "vaktypes.h"
#include "zubcontrols_global.h"

#include <QList>
#include <QReadWriteLock>
#include <QString>

// Entries of the API test list of the debug dialog.
using VAKAPITypeDebug = int;
enum VAKAPITypeDebugValues : int
{
    VakApiDebugLogin = 0,
    VakApiDebugTokenUser = 1,
    VakApiDebugServerTime = 2,
    VakApiDebugQouteData = 3,
    VakApiDebugLatestQoute = 4,
    VakApiDebugAssetList = 5,
    VakApiDebugModeDetail = 6,
};

// Knows the address of every request of the trading service. It keeps the trade,
// quote and quote-list base URLs and builds each URL from a base, a fixed path and the
// request's values; it sends nothing. Values that come from the user or the server are
// percent-encoded as UTF-8, so plain values reach the server unchanged and others cannot
// change the request's shape. Safe to use from any thread.
class ZUBCONTROLS_EXPORT VakAPIs
{
public:
    static VakAPIs *Instance;

    VakAPIs();

    void setServerUrl(const QString &url);
    void setQouteServerUrl(const QString &url);
    void setQouteListServerUrl(const QString &url);
    QString getServerUrl() const;
    QString getQouteServerUrl() const;
    QString getQouteListServerUrl() const;

    // Trade server.
    QString getLogin() const;
    QString getUserInfo(const QString &token) const;
    QString getSaveUserInfo(const QString &token) const;
    QString getModifypassword(const QString &token) const;
    QString getServerTime(const QString &token) const;
    QString getAsset(const QString &token) const;
    QString getMode(int id, const QString &token) const;
    QString getTrades(int mode, const QString &token) const;
    QString getOrder(const QString &token, int page, int size, int mode, bool today, QList<int> *statuses,
                     const QString &begin, const QString &end, const QList<int> &wins, const QString &assets) const;
    QString getOrderData(const QString &token, const QString &orderId) const;
    QString getOrderBuy(const QString &token) const;
    QString getSellOrder(const QString &token) const;
    QString getUserTodayCount(const QString &token) const;
    QString getCheckExistUser(const QString &name) const;
    QString getRegistVirtualUser() const;
    QString getRegistUser() const;
    QString getReport(const QString &token, const QString &begin, const QString &end) const;
    QString getBooks(const QString &token, const QString &begin, const QString &end) const;
    QString getPay(const QString &token) const;
    QString getOutflow(const QString &token) const;
    QString getNews(const QString &token, int limit) const;
    QString getPayCommon(const QString &token, const QString &channel) const;
    QString getPayNew(const QString &token) const;
    QString getPayHZ(const QString &token) const;
    QString getPayHuanXun(const QString &token) const;
    QString getPayRuiFu(const QString &token) const;
    QString getPayLeastAmount(const QString &token) const;
    QString getHandlingType(const QString &token) const;
    QString getHandlingPercent(const QString &token) const;
    QString getHandlingAmount(const QString &token) const;
    QString getOrderHandlingPercent(const QString &token) const;
    QString getGoodsSalePercent(const QString &token) const;

    // Quote server.
    QString getQouteData(QouteTimeType type, const QString &market, const QString &code, const QString &start,
                         const QString &end, int limit) const;
    QString getQouteDataLase(const QString &market, const QString &code) const;

    // Quote-list server.
    QString getQouteDataLastList(const QList<QString> &codes) const;

    // Log collector: http://<log host>:5745/log, unless setLoggerUrl gave another address.
    QString getLogger() const;
    // Points the log upload at another collector (tests use an ephemeral port); an empty
    // text restores the deployment address.
    void setLoggerUrl(const QString &url);

    QString getQouteAuth() const;

    // The API test list.
    QString getAPIDesc(VAKAPITypeDebug type) const;
    QString getAPIDebug(VAKAPITypeDebug type) const;
    QString getAPIPostDataDebug(VAKAPITypeDebug type) const;

    // Period path of a price-history request ("minutes/1" for an unknown period).
    static QString qoutePeriodPath(QouteTimeType type);

private:
    QString trade(const QString &path) const;

    mutable QReadWriteLock lock; // guards the bases, which a login may change while others build URLs
    QString serverUrl;
    QString qouteServerUrl;
    QString qouteListServerUrl;
    QString loggerUrl;
};

#endif // VAKAPIS_H
