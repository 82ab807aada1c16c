#ifndef ZUBCOMMON_H
#define ZUBCOMMON_H

#include "vaktypes.h"
#include "zubcontrols_global.h"

#include "dingyuemodel.h"
#include "logindialogsettings.h"
#include "vakasset.h"
#include "vakhlocdata.h"
#include "vakorder.h"
#include "vakuserinfo.h"
#include "vakusersettings.h"
#include "vakusertoken.h"
#include "zubipport.h"
#include "zubuser.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

class VakLoggerHelper;
class ZubDotNet;

// The one state object of the running client, reached through ZubCommon::Instance: the
// login state, the server lines, the access token, the account and market caches, the
// settings files, the server clock, the operation log and one blocking HTTP client per
// kind of request. Its request methods block the calling thread until the reply has been
// read (or the client's time-out has passed) and return value records.
//
// The implementation is split by subject:
//   zubcommon.cpp           the object itself, clients, edition and currency switches,
//                           display texts and conversions
//   zubcommon_settings.cpp  the settings folder and its files
//   zubcommon_clock.cpp     the server clock
//   zubcommon_log.cpp       the operation log
// Request methods of other subjects (login and account, market data, orders, account
// pages) live in files of their own, zubcommon_<subject>.cpp, and declare themselves in
// the marked section below.
//
// Request convention: copy the token with getAccessToken(), build the URL with
// VakAPIs::Instance, send it through this thread's client of the request's kind
// (netXxx()), fill a record with JsonHelper, copy it into its View, delete the record.
class ZUBCONTROLS_EXPORT ZubCommon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString versionInfo MEMBER versionInfo)

public:
    static ZubCommon *Instance;

    explicit ZubCommon(QObject *parent = nullptr);
    ~ZubCommon() override;

    // ---------------------------------------------------------------------------------
    // Members that other subsystems read or write directly.
    // ---------------------------------------------------------------------------------
    QString applicationDir;    // application folder without a trailing "/"
    ZubUser *currentUser;      // user of the current login attempt; names the per-user folder
    QColor upColor;            // rising price
    QColor downColor;          // falling price
    std::atomic<bool> running; // every worker loop ends once this is false
    QString defaultDirectory;  // start folder of save dialogs
    QString versionInfo;       // version text sent with every log record

    // ---------------------------------------------------------------------------------
    // HTTP clients: one client per kind of request and per thread. A client is made on
    // its first use in a thread, with the kind's time-out, the debug flag and the proxy
    // in force, and is deleted when that thread finishes. A client is never shared
    // between threads, so a request on one thread cannot end another thread's wait.
    // ---------------------------------------------------------------------------------
    enum NetKind
    {
        NetLogin,
        NetQouteHistory,
        NetOrderList,
        NetUserInfo,
        NetUserDiary,
        NetUserAmount,
        NetAsset,
        NetMode,
        NetOrderData,
        NetOrderData2,
        NetOrderBuySell,
        NetServerTime,
        NetRegist,
        NetReport,
        NetBooks,
        NetPay,
        NetOutflow,
        NetNews,
        NetQouteLastList,
        NetUserForm,
        NetKindCount
    };

    // Sets up the client kinds with their time-outs and debug flags; the constructor calls it.
    void initNets();
    // This thread's client of that kind.
    ZubDotNet *netClient(NetKind kind);
    // The time-out a new client of that kind starts with, in milliseconds.
    static int netTimeOut(NetKind kind);

    ZubDotNet *netLogin() { return netClient(NetLogin); }
    ZubDotNet *netQouteHistory() { return netClient(NetQouteHistory); }
    ZubDotNet *netOrderList() { return netClient(NetOrderList); }
    ZubDotNet *netUserInfo() { return netClient(NetUserInfo); }
    ZubDotNet *netUserDiary() { return netClient(NetUserDiary); }
    ZubDotNet *netUserAmount() { return netClient(NetUserAmount); }
    ZubDotNet *netAsset() { return netClient(NetAsset); }
    ZubDotNet *netMode() { return netClient(NetMode); }
    ZubDotNet *netOrderData() { return netClient(NetOrderData); }
    ZubDotNet *netOrderData2() { return netClient(NetOrderData2); }
    ZubDotNet *netOrderBuySell() { return netClient(NetOrderBuySell); }
    ZubDotNet *netServerTime() { return netClient(NetServerTime); }
    ZubDotNet *netRegist() { return netClient(NetRegist); }
    ZubDotNet *netReport() { return netClient(NetReport); }
    ZubDotNet *netBooks() { return netClient(NetBooks); }
    ZubDotNet *netPay() { return netClient(NetPay); }
    ZubDotNet *netOutflow() { return netClient(NetOutflow); }
    ZubDotNet *netNews() { return netClient(NetNews); }
    ZubDotNet *netQouteLastList() { return netClient(NetQouteLastList); }
    ZubDotNet *netUserForm() { return netClient(NetUserForm); }

    // Debug line for successful requests on every kind except the diary, fund-withdrawal
    // and notice clients (which keep theirs) and the latest-price client (always off).
    void openDebug(bool on);
    // Every client of this object, in every thread, made before or after, uses the proxy.
    void setNetProxy(const QNetworkProxy &proxy);

    // ---------------------------------------------------------------------------------
    // Edition and balance type.
    // ---------------------------------------------------------------------------------
    VakSystem getSystemId() const;
    void setSimulateSystemId(VakSystem id);
    void setSimulateBalanceType(int type);
    int getSettingBalanceType() const;

    // ---------------------------------------------------------------------------------
    // Login state.
    // ---------------------------------------------------------------------------------
    bool getLogined() const;
    // The current token record. Another thread's login may replace it at any time; read
    // the token text through getAccessToken() instead of through this pointer.
    VakUserToken *getUserToken() const;
    // A copy of the current access token text.
    QString getAccessToken() const;
    // Makes token (filled, parentless) the current record. The previous record stays
    // allocated, because other threads may still hold its pointer.
    void installUserToken(VakUserToken *token);
    VakUserSettings *getUserSettings() const;
    LoginDialogSettings *getLoginSettings() const;
    void setCurrentMode(int mode);
    int getCurrentMode() const;
    void sendUpdateUserCountRequest();

    // ---------------------------------------------------------------------------------
    // Currency.
    // ---------------------------------------------------------------------------------
    void setCurrentMoneyType(VakMoneyType type);
    VakMoneyType getCurrtentMoneyType() const;
    static QString getMoneyTypeSimble(VakMoneyType type);
    QString getCurrentMoneyTypeSimble() const;

    // ---------------------------------------------------------------------------------
    // Display texts.
    // ---------------------------------------------------------------------------------
    QString getUserTypeDesc(int type) const;
    QString getPlayTypeDesc(PlayType type) const;
    static QString getLoinErrorCodeDesc(int code);
    // Icon-font glyph of the edition in force.
    int getSystemTextIcon() const;

    // ---------------------------------------------------------------------------------
    // Conversions and constants.
    // ---------------------------------------------------------------------------------
    static QString buildCode(const QString &market, const QString &code);
    static QString getValueWithDecimal(double value, int decimals);
    static QDateTime toTime(const QString &text, int offsetSeconds);
    // Chart time (seconds since 0001-01-01 00:00:00, no time zone) to a local date-time.
    static QDateTime chartTimeToDataTime(double value);
    static int getQouteHistoryPageSize() { return 100; }
    static int getChartControlMaxHeight() { return 430; }
    static QString getIPInfo() { return QString(); }
    static QString getASEKey();

    // ---------------------------------------------------------------------------------
    // Settings folder and files (zubcommon_settings.cpp). UI thread.
    // ---------------------------------------------------------------------------------
    QString GetSettingPath();
    QString getVersionPath();
    QString GetUserSettingPath();
    QString GetLoginSettingFileName();
    QString getSystemIdFileName();
    QString getSystemSymbleFileName();
    QString getUserSettingsFileName();
    QString GetDingYueXmlFileName();
    QString getVersionWhatsNewFile(VakSystem id);
    QString getVersionWhatsNewHistoryFile(VakSystem id);
    QString getSystemPropertyFile(VakSystem id);
    bool loadLoginSettings();
    bool saveLoginSettings();
    bool loadUserSettings();
    void saveUserSettings();
    QString getWhatsNew(VakSystem id);
    QString getWhatsNewHistory(VakSystem id);
    void initSystemProperty(VakSystem id);
    bool SaveDingYueList(QList<DingYueParent *> *list);
    bool SaveDingYueList();
    QList<DingYueParent *> *SortDingYue(QList<DingYueParent *> *list);
    QList<DingYueModel *> *SortDingYueChild(QList<DingYueModel *> *list);
    // The folder name for a user name: path separators, ".." and a leading "." are
    // escaped, so every user folder stays directly inside the settings folder.
    static QString userFolderName(const QString &userName);

    // ---------------------------------------------------------------------------------
    // Server clock (zubcommon_clock.cpp). Any thread. "Now" is ZubClock's.
    // ---------------------------------------------------------------------------------
    qint64 getServerTime();
    qint64 getServerTime2();
    QDateTime getServerDataTime();
    QDateTime getServerDataTime2();
    void reSetServiceTime();
    // Server time minus local time in milliseconds; NoServerTimeOffset while none is known.
    qint64 getServerTimeOffset() const;
    static constexpr qint64 NoServerTimeOffset = 10086;

    // ---------------------------------------------------------------------------------
    // Operation log (zubcommon_log.cpp). AppenToLog: any thread, never waits.
    // ---------------------------------------------------------------------------------
    void AppenToLog(const QString &title, const QString &content, VakLogType type);
    void startLog();
    void stopLog();
    VakLoggerHelper *getLoggerThread() const { return loggerThread; }

    // ---------------------------------------------------------------------------------
    // Request methods of the other subjects are declared below, one block per file.
    // ---------------------------------------------------------------------------------

signals:
    void OnLogin(QString serviceName);
    void OnReLogin(QString serviceName);
    void OnReLoginSuccess(QString serviceName);
    void DingYueChange();
    void updateData();
    void onHttpConnectTypeChanged(int vakApiType, bool connected);
    void onVakOrderBuy_Sell();
    void onUpdateUserCountRequest();
    void onCurrentMoneySimbleChanged();

private:
    struct NetState;
    struct ThreadNets;
    ThreadNets *threadNets();
    void dropThreadNets(QThread *thread);

    // Shared by the clock code; see zubcommon_clock.cpp.
    qint64 fetchServerTime(bool cached);

protected:
    // State the request methods of every subject share. Locks: stateMutex guards the
    // token pointer, the account values and the credentials; cacheMutex (not
    // recursive, never held across a request) guards the market and order caches.
    std::atomic<int> simulateSystemId;
    std::atomic<int> simulateBalanceType;
    std::atomic<bool> logined;
    double userAmountCache = 0;
    int lastHQServiceIndex = 0;
    VakUserSettings *userSettings;
    std::atomic<int> currentMoneyType;
    HQClientUser *hqClientUser;
    QList<ZubIPPort *> *hqServices;
    QList<DingYueParent *> *dingYueList;
    VakUserToken *userToken;
    QList<VakUserToken *> retiredUserTokens;
    VakUserInfoView userInfo;
    qint64 serverTimeOffset = NoServerTimeOffset;
    QDateTime loginTime;
    mutable QMutex stateMutex;
    mutable QMutex cacheMutex;
    QMap<QString, int> codeDecimals;
    QMap<int, QStringList> modeAssetIds;
    QMap<QString, QString> lastPriceTexts;
    QMap<QString, VakAssetView> assetViews;
    QList<VakAssetView> assetViewList;
    QList<VakOrderDataView> buyCache;
    std::atomic<int> currentMode;
    NetState *nets = nullptr;
    bool httpConnected = false;
    VakLoggerHelper *loggerThread;
    LoginDialogSettings *loginSettings;
    QMap<QString, VakHLOCData> hlocCache;
    QMap<QString, QDateTime> currentUserOrders;
    QMap<QString, int> currentUserOrderCountDowns;

    // The clock's process-wide values, shared by every ZubCommon object.
    static QMutex clockMutex;
    static qint64 cachedServerTime;            // server time at lastServerTimeFetch (ms since the epoch)
    static qint64 lastServerTimeFetch;         // local time the cache was last brought forward (ms)
    static const qint64 serverTimeMin;         // 2000-01-01 00:00 local
    static const qint64 serverTimeMax;         // 2200-01-01 00:00 local
    static std::atomic<int> serverTimeTimeOut; // time-out of the clock clients
};

#endif // ZUBCOMMON_H
