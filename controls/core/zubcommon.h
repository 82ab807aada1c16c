#ifndef ZUBCOMMON_H
#define ZUBCOMMON_H

#include "vaktypes.h"
#include "workerwait.h"
#include "zubcontrols_global.h"

#include "dingyuemodel.h"
#include "logindialogsettings.h"
#include "vakasset.h"
#include "vakbooks.h"
#include "vakhlocdata.h"
#include "vakmode.h"
#include "vaknews.h"
#include "vakorder.h"
#include "vakoutflow.h"
#include "vakqoutedata.h"
#include "vakqoutesimple.h"
#include "vakreport.h"
#include "vakuserinfo.h"
#include "vakusersettings.h"
#include "vakusertodaycount.h"
#include "vakusertoken.h"
#include "zubipport.h"
#include "zubuser.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class VakLoggerHelper;
class ZubDotNet;

#ifndef ZUB_TIMEOUT_SCALE
#define ZUB_TIMEOUT_SCALE 1
#endif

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
    QString applicationDir;   // application folder without a trailing "/"
    ZubUser *currentUser;     // user of the current login attempt; names the per-user folder
    QColor upColor;           // rising price
    QColor downColor;         // falling price
    WakingFlag running;       // every worker loop ends once this is false; clearing it wakes them
    QString defaultDirectory; // start folder of save dialogs
    QString versionInfo;      // version text sent with every log record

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
    // For the application's end: every other thread that has made requests here leaves the one
    // it waits for at once (it fails as unanswered), and each later request of it fails at once.
    void abandonRequests();
    // The time-out a new client of that kind starts with, in milliseconds.
    static int netTimeOut(NetKind kind);
    // Every request time-out is this many times its usual length: 1, except in a build
    // instrumented by a sanitizer that slows every call down.
    static constexpr int TimeOutScale = ZUB_TIMEOUT_SCALE;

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
    // The state object owns the list it is given (groups, entry lists and entries) and
    // frees the one it held before, except what the new list still holds.
    bool SaveDingYueList(QList<DingYueParent *> *list);
    bool SaveDingYueList();
    // The given list and each group's former entry list are left empty; the former entry
    // lists are freed, the given list stays its caller's.
    QList<DingYueParent *> *SortDingYue(QList<DingYueParent *> *list);
    QList<DingYueModel *> *SortDingYueChild(QList<DingYueModel *> *list);
    // The folder name for a user name: "%", path separators, ".." and a leading "." are
    // escaped, so every user folder stays directly inside the settings folder and is its own.
    static QString userFolderName(const QString &userName);
    // Frees a subscription list with its groups, entry lists and entries, sparing what
    // `keep` holds.
    static void freeDingYueList(QList<DingYueParent *> *list, const QList<DingYueParent *> *keep = nullptr);

    // ---------------------------------------------------------------------------------
    // Server clock (zubcommon_clock.cpp). Any thread. "Now" is ZubClock's.
    // ---------------------------------------------------------------------------------
    qint64 getServerTime();
    qint64 getServerTime2();
    QDateTime getServerDataTime();
    QDateTime getServerDataTime2();
    // getServerDataTime() as milliseconds since the epoch; once the offset is known it is
    // read without building a local date-time, for callers that ask many times a second.
    // *learned, when given, says whether the time is the service's: not while no offset is
    // known, nor once the local clock has been set since the offset was learned, until an
    // answer of the service teaches it again (checkClockJump). It is then the PC's guess.
    qint64 getServerDataTimeMSecs(bool *learned = nullptr);
    void reSetServiceTime();
    // Learns the offset again when the local clock has moved against a steady clock since
    // the offset was learned (the PC clock was set, or jumped); the account poller calls
    // it every cycle, so countdowns and opening hours follow within one poll period.
    void checkClockJump();
    // Server time minus local time in milliseconds; NoServerTimeOffset while none is known.
    qint64 getServerTimeOffset() const;
    static constexpr qint64 NoServerTimeOffset = 10086;
    // A local clock that moved this far from the steady clock has jumped.
    static constexpr qint64 ClockJumpMs = 2000;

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

    // ---------------------------------------------------------------------------------
    // Server lines, login, token renewal and account figures (zubcommon_login.cpp).
    // Login runs on the login thread, Renewal on the account poller.
    // ---------------------------------------------------------------------------------
    void AddHQService(const QString &tradeUrl, const QString &name, const QString &quoteUrl,
                      const QString &quoteListUrl);
    ZubIPPort *getFirstHQService() const;
    // Tries the server lines from the last good one on. The name and the password are
    // UTF-8 text. 0 on success, else the server's error code, or -1 when no line gave a
    // usable answer.
    int Login(const char *userName, const char *password);
    // The same; with fetchFirstScreen (the login dialog's login), the requests the main
    // window's first screen makes that need nothing but the token (the asset list, the server
    // clock and the offers of FirstPlayType) go out beside the login's account request, each on
    // a thread of its own, instead of one after another once the window is built. The login
    // ends with the account's answer; the asset list, the clock and the offers arrive in their
    // caches meanwhile, and a request for those offers while they are on their way waits for
    // them rather than asking again.
    int Login(const char *userName, const char *password, bool fetchFirstScreen);
    // The play type the trading screen opens with.
    static constexpr int FirstPlayType = PlayTypeSixtySeconds;
    // The threads of those requests that still run; the main window waits for them at its close.
    // Called in the application's thread, which deletes them once they have finished.
    QList<QThread *> firstScreenThreads() const;
    // Logs in again with the remembered credentials once the token is within an hour of
    // its expiry; on failure the current token stays and the next call tries again.
    void Renewal();
    // A request carrying `token` was answered 401: the server no longer accepts it (after a
    // restart of the service, for instance). Logs in again at once with the remembered
    // credentials of this session. One thread renews for all: a thread that finds another
    // renewing, or the token already replaced, does not log in itself. True when a token
    // other than `token` is now in use, so that the request may be sent again. A refused
    // renewal is reported through onRenewalRefused and not tried again for a while.
    bool renewRejectedToken(const QString &token);
    void updateHqPassword(const QString &password);
    QString getHqPassword() const;
    VakUserInfoView getUserInfo(bool refresh);
    // *ok (when given) tells whether the server answered with a profile; without one the
    // view is empty, which must not be read as a profile with empty fields.
    VakUserInfoView getUserInfoForForm(bool *ok = nullptr);
    // *answered (when given) tells whether the figures came from the server; a failed
    // request gives zero figures, which are no news. An answer emits serviceAnswered().
    VakUserTodayCountView getUserTodayCount(bool *answered = nullptr);
    // The balance; the previous one when the reply carries none (*read, when given, says which).
    double getUserAmount(bool *read = nullptr);
    double getUserAmount_Cache() const;
    // The balance the login's account answer carried, once, when that answer came within
    // maxAgeMs: the account poller's first round takes it instead of asking again.
    bool takeLoginAmount(qint64 maxAgeMs, double *amount);

    // ---------------------------------------------------------------------------------
    // Assets, trade offers and price history (zubcommon_market.cpp).
    // GetAsset, getAsset, getClassify, getMode and GetQouteData hand their records to
    // the caller, who deletes them.
    // ---------------------------------------------------------------------------------
    QList<VakAsset *> *GetAsset();
    QList<VakAssetView> getAssetViewList();
    // The cached list only; empty while none has come. Never asks the server.
    QList<VakAssetView> getAssetViewListCached();
    VakAssetView getAssetView(const QString &code);
    bool getAssetIsOpen(const QString &code);
    QString getAssetOpenTimeSesc(const QString &code);
    VakAsset *getAsset(QMap<QString, QVariant> map);
    VakClassify *getClassify(QMap<QString, QVariant> map);
    VakTrade *getMode(QMap<QString, QVariant> map);
    // The play type's offers; answered (if given) says whether the service answered with a list.
    QList<VakModeView> getVakModeList(int playType, bool *answered = nullptr);
    int getCode_decimal(const QString &market, const QString &code);
    QStringList getMode_AssetIds(int playType);
    QList<VakQouteDataView> GetQouteDataView(QouteTimeType type, const QString &market, const QString &code,
                                             const QString &start, const QString &end, int limit);
    QList<VakQouteData *> *GetQouteData(QouteTimeType type, const QString &market, const QString &code);

    // ---------------------------------------------------------------------------------
    // Latest prices and the price cache (zubcommon_prices.cpp).
    // ---------------------------------------------------------------------------------
    QList<VakQouteSimpleView> getQouteDataLastList(const QList<QString> &keys);
    // The reading half of getQouteDataLastList: the requested items of a latest-price
    // reply, each fed into the price cache.
    QList<VakQouteSimpleView> readQouteDataLastList(const QString &reply, const QList<QString> &keys);
    void updataPriceCache(VakQouteDataView price, const QString &market, const QString &code);
    // The cached price text, "0" when none. A miss asks the server once; a key it did
    // not bring is not asked for again within PriceMissRetryMs.
    QString getQoutePriceLastString(const QString &market, const QString &code);
    // The cached price text, "0" when none; never asks the server, so a screen that
    // redraws every second never waits on an instrument without a price.
    QString getQoutePriceLastStringCached(const QString &market, const QString &code);
    VakHLOCData getLastHLOCDate(const QString &market, const QString &code);
    void setLastHLOCDataUnClosed(const QString &market, const QString &code, double open, double low, double high,
                                 QouteTimeType type);
    void setLastHLOCDataLastClosed(const QString &market, const QString &code, double open, double low, double high,
                                   double close, QDateTime time);
    static constexpr qint64 PriceMissRetryMs = 5000;

    // ---------------------------------------------------------------------------------
    // Orders (zubcommon_orders.cpp). getOrder and getOrderData(map) hand their records
    // to the caller, who deletes the page, each order of its data list and each order.
    // ---------------------------------------------------------------------------------
    // An empty id is a failure; *inDoubt (when given) then tells whether the service may
    // still have taken the order (the request may have reached it and no complete reply
    // came) rather than refused it or never been reached.
    QString getOrderBuyReturnId(const QString &trade, int direction, const QString &money, const QString &cycle,
                                bool *inDoubt = nullptr);
    bool getOrderBuy(const QString &trade, int direction, const QString &money, const QString &cycle);
    // As above: false with *inDoubt set means the sale may have gone through.
    bool getSellOrder(const QString &orderId, bool *inDoubt = nullptr);
    // After a purchase whose outcome is unknown: the id of an order of today's that matches
    // it (instrument code, direction, amount) and was created at or after sinceMs (server
    // time, ms since the epoch); empty when none is found or the list could not be read.
    QString findPlacedOrder(const QString &assetCode, int direction, const QString &money, qint64 sinceMs);
    // *gone (when given) is set when the server answered that it holds no such order of the
    // user; a request that failed otherwise leaves it false.
    VakOrderDataView getOrderData(const QString &orderId, bool *gone = nullptr);
    VakOrderDataView getOrderData2(const QString &orderId);
    VakOrderData *getOrderData(QMap<QString, QVariant> map);
    // *listed (when given) tells whether the server answered with its list of orders; an empty
    // page of a failed request is no list.
    VakOrder *getOrder(int page, int size, int mode, bool today, QList<int> *statuses, const QString &begin,
                       const QString &end, QList<int> win, const QString &assets, bool *listed = nullptr);
    void setCurrentUserOrder(const QString &orderId, QDateTime expiry);
    void setCurrentUserOrderCountDown(const QString &orderId, int seconds);
    bool checkIsCurrentUserOrder(const QString &orderId);
    QDateTime getCurrentUserOrder(const QString &orderId);
    bool checkIsCurrentUserOrderCountDown(const QString &orderId);
    int getCurrentUserOrderCountDown(const QString &orderId);
    void addToBuyCache(VakOrderDataView order);
    VakOrderDataView takeBuyCache(bool *ok);
    // The orders the service accepted from this client, as it last answered about them to the
    // buyer (the purchase, then the buy dialog's polls), oldest first; only the latest
    // AnsweredOrdersKept are kept. A reader keeps the count it has read (start from
    // answeredOrderCount()) and gets the later ones.
    static constexpr int AnsweredOrdersKept = 64;
    quint64 answeredOrderCount() const;
    QList<VakOrderDataView> answeredOrdersSince(quint64 *read) const;

    // ---------------------------------------------------------------------------------
    // Registration, profile, password, payment, withdrawal, report, fund flow and
    // notices (zubcommon_account.cpp). Money goes out in plain decimal notation.
    // ---------------------------------------------------------------------------------
    static bool isValidIdCard(const QString &number);
    int checkExistUser(const QString &userName);
    int registVirtualUser(const QString &username, const QString &password, const QString &name, const QString &phone,
                          const QString &email, const QString &address);
    QString registUser(const QString &username, const QString &password, const QString &name, const QString &phone,
                       const QString &email, const QString &address, const QString &proxy, const QString &bank,
                       const QString &bankaccount, const QString &bankholder, const QString &bankbranch,
                       const QString &idcard, bool *ok);
    QString SaveUserInfo(const QString &name, const QString &sex, const QString &phone, const QString &address,
                         const QString &email, const QString &idcard, const QString &bank, const QString &bankaccount,
                         const QString &bankholder, const QString &bankbranch, const QString &city,
                         const QString &province);
    QString modifyPassword(const QString &oldPassword, const QString &newPassword);
    double getPayLeastAmount();
    // The payment settings read as numbers: 0 (the fee type -1) when the reply is not one, also
    // when none came. *read, when given, says whether the value was read, so that a fee or odds
    // that did not come are not taken for 0.
    int getHandlingType();
    double getHandlingPercent(bool *read = nullptr);
    double getHandlingAmount(bool *read = nullptr);
    double getOrderHandlingPercent(bool *read = nullptr);
    double getGoodsSalePercent(bool *read = nullptr);
    QByteArray getPay(double fee, const QString &body, bool *isImage);
    QString getPayCommon(double fee, const QString &body, const QString &bankcode, const QString &channel, bool *isUrl);
    QString getPayNew(double fee, const QString &body, bool *isUrl);
    QString getPayHZ(double fee, const QString &body, bool *isUrl);
    QString getPayHuanXun(double fee, const QString &body, const QString &bankcode, bool *isUrl);
    QString getPayRuiFu(double fee, const QString &body, const QString &bankcode, bool *isUrl);
    // *inDoubt (when given) is set when the withdrawal failed without a clear refusal after
    // its request may have reached the server. *errorCode (when given) is the error code of the
    // service's refusal, 0 without one.
    VakOutflowView getOutflow(double amount, bool *ok, bool *inDoubt = nullptr, int *errorCode = nullptr);
    // *ok (when given) tells whether the server answered with a report; a failed request
    // gives zero figures, which must not be shown as the figures of the period.
    VakReportView getReport(const QString &begin, const QString &end, bool *ok = nullptr);
    // *ok (when given) tells whether the server answered with a list: a failed request gives no
    // entries, which must not be shown as a period without any.
    QList<VakBooksView> getBooks(const QString &begin, const QString &end, bool *ok = nullptr);
    QList<VakNewsView> getNewsList(int limit);

private:
    // Login over the server lines without touching the login state: a token is handed
    // back only on success.
    int loginOnLines(const QString &userName, const QString &password, VakUserToken **token, int *lineIndex);
    void completeLogin(VakUserToken *token, const QString &userName, const QString &password, int lineIndex,
                       bool fetchFirstScreen = false);
    // Starts the first screen's requests (see Login) and returns at once.
    void startFirstScreenFetches();
    // Waits, at most as long as the request may take, until the offers fetched for the first
    // screen are in.
    void waitForFirstOffers();
    // The offers fetched with the login for the play type, once and on the day they came (waited for
    // while on their way); false when there are none to take.
    bool takeFirstOffers(int playType, QList<VakModeView> *offers);
    // The play type's offers as the service answers now.
    QList<VakModeView> requestVakModeList(int playType, bool *answered = nullptr);
    struct FirstScreen
    {
        mutable QMutex mutex;
        QList<QPointer<QThread>> threads;
        QSemaphore offersIn;        // released once the offers' request has ended
        int offersType = -1;        // -1: none to take
        bool offersPending = false; // the login's request for them has not ended
        QList<VakModeView> offers;
        qint64 offersAt = 0; // ms since the epoch
    };
    FirstScreen firstScreen;
    // Held by the thread that logs in again for the session (renewal); others do not wait.
    QMutex renewalMutex;
    // The token whose renewal the server refused, and when (renewalMutex).
    QString renewalRefusedToken;
    qint64 renewalRefusedAt = 0;
    // When a latest-price miss last asked the server, by instrument key (cacheMutex).
    QMap<QString, qint64> priceMissedAt;

signals:
    void OnLogin(QString serviceName);
    void OnReLogin(QString serviceName);
    void OnReLoginSuccess(QString serviceName);
    void DingYueChange();
    void updateData();
    void onHttpConnectTypeChanged(int vakApiType, bool connected);
    // The account poller's request was answered (at each poll, not only when the connection
    // comes back): pages whose list could not be read read it again.
    void serviceAnswered();
    // The server no longer accepted the session's token and refused the new login with this
    // error code (a changed password, a locked account): not a network fault.
    void onRenewalRefused(int errorCode);
    // The service accepted a profile save: the cached account record holds the fields saved. Also
    // once a save's outcome was unknown, when the next read of the account record took what the
    // service holds (from whichever thread read it).
    void userInfoSaved();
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

    // Whether a profile save's answer was lost; a read of the account record sent after that
    // hands its profile to takeProfileInDoubt, which caches it and emits userInfoSaved().
    bool profileSaveInDoubt() const;
    void takeProfileInDoubt(const VakUserInfoView &fetched);

protected:
    // State the request methods of every subject share. Locks: stateMutex guards the
    // token pointer, the account values and the credentials; cacheMutex (not
    // recursive, never held across a request) guards the market and order caches.
    std::atomic<int> simulateSystemId;
    std::atomic<int> simulateBalanceType;
    std::atomic<bool> logined;
    double userAmountCache = 0;
    QElapsedTimer loginAmountRead; // stateMutex; valid while the login's balance is not yet taken
    int lastHQServiceIndex = 0;
    VakUserSettings *userSettings;
    std::atomic<int> currentMoneyType;
    HQClientUser *hqClientUser;
    QList<ZubIPPort *> *hqServices;
    QList<DingYueParent *> *dingYueList;
    VakUserToken *userToken;
    QList<VakUserToken *> retiredUserTokens;
    // Settings objects replaced by a reload; screens may still hold them, so they live as
    // long as this object.
    QList<QObject *> retiredSettings;
    VakUserInfoView userInfo;
    bool profileInDoubt = false; // stateMutex
    qint64 serverTimeOffset = NoServerTimeOffset;
    qint64 offsetLearnedLocal = 0;  // ZubClock's time when the offset was learned (ms)
    qint64 offsetLearnedSteady = 0; // the steady clock's time then (ms)
    QDateTime loginTime;
    mutable QMutex stateMutex;
    mutable QMutex cacheMutex;
    QMap<QString, int> codeDecimals;
    QMap<int, QStringList> modeAssetIds;
    QMap<QString, QString> lastPriceTexts;
    QMap<QString, VakAssetView> assetViews;
    QList<VakAssetView> assetViewList;
    QList<VakOrderDataView> buyCache;
    QList<VakOrderDataView> answeredOrders; // cacheMutex
    quint64 answeredTotal = 0;              // cacheMutex
    void noteAnsweredOrder(const VakOrderDataView &order);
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
