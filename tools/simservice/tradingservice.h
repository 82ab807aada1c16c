// The simulated trading service: the trade server's API (under /v1/), the quote
// and quote-list servers, the log collector and the update list, with accounts,
// orders that open, expire and settle, a fund flow and a live market, all in memory.
// Tests install it on SimServer instances and drive its clock and prices directly.
#pragma once

#include "market.h"
#include "simserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// The service's clock: wall time plus an offset, or frozen at a set instant.
class SimClock
{
public:
    qint64 nowMs() const;
    void setNow(qint64 msSinceEpoch); // the clock keeps running from there unless frozen
    void advance(qint64 ms);
    void setFrozen(bool frozen); // a frozen clock only moves through setNow/advance
    bool isFrozen() const;

private:
    mutable std::mutex m_mutex;
    qint64 m_offset = 0;
    bool m_frozen = false;
    qint64 m_frozenAt = 0;
};

struct TradingOptions
{
    uint64_t seed = 1;
    qint64 clockMs = 0;       // the clock's start, ms since the epoch; 0 for the wall clock
    bool frozenClock = false; // the clock only moves through setNow/advance
    bool demoAccount = true;  // the account "demo" with demoPassword and demoBalance
    QString demoUser = QStringLiteral("demo");
    QString demoPassword = QStringLiteral("demo123");
    double demoBalance = 100000;
    int tokenLifetimeSec = 7200;
    qint64 confirmDelayMs = 300;  // status 0 -> 1
    qint64 settleDelayMs = 1000;  // status 11 -> 110 and 12 -> 120
    qint64 depositDelayMs = 3000; // an unpaid deposit is credited after this; <= 0 waits for completeDeposits()
    bool startTicker = true;      // a thread that moves orders and deposits along the clock
    int tickerIntervalMs = 200;
    QString quoteAuth = QString::fromLatin1(defaultQuoteAuth());
    // Each instrument's listed trading hours, or trading at any hour of the day.
    Market::Hours marketHours = Market::Hours::Listed;
    int historyLimit = 2000; // the most bars one history reply holds

    static const char *defaultQuoteAuth() { return "E3C7B2F84A1D9E06C5B83F27"; }
};

class TradingService
{
public:
    explicit TradingService(const TradingOptions &options = TradingOptions());
    ~TradingService();
    TradingService(const TradingService &) = delete;
    TradingService &operator=(const TradingService &) = delete;

    // Routes. The trade API lives under "/v1/", history under "/seconds", "/minutes/N",
    // "/hours", "/days", latest prices under "/last/", the log collector at "/log" and
    // the update list at "/apps/list"; installAll puts everything on one server.
    void installTrade(SimServer &server);
    void installQuote(SimServer &server);
    void installLog(SimServer &server);
    void installUpdate(SimServer &server);
    void installAll(SimServer &server);

    // Clock
    SimClock &clock() { return m_clock; }
    qint64 nowMs() const { return m_clock.nowMs(); }
    void setNow(qint64 msSinceEpoch);
    void advance(qint64 ms); // moves the clock and processes orders and deposits at once
    void setClockFrozen(bool frozen) { m_clock.setFrozen(frozen); }

    // Market
    Market &market() { return *m_market; }
    bool setPrice(const QString &market, const QString &code, double price); // at the current clock
    double price(const QString &market, const QString &code) const;          // 0 when unknown
    bool isOpen(const QString &market, const QString &code) const;

    // Accounts. type: 1 ordinary, 2 demo. Returns the user's _id (empty when the name is taken).
    QString addUser(const QString &name, const QString &password, double balance, int type = 2);
    bool setPassword(const QString &name, const QString &password);
    bool setBalance(const QString &name, double balance);
    double balance(const QString &name) const;        // NaN when unknown
    bool setLocked(const QString &name, bool locked); // a locked account's login gets error 401
    // The bank by its code ("BOC"); a display text the code list knows ("中国银行") becomes its code.
    bool setBankDetails(const QString &name, const QString &bank, const QString &account, const QString &holder,
                        const QString &branch);
    QJsonObject user(const QString &name) const; // the GET user reply, empty when unknown
    QString issueToken(const QString &name);     // a valid access token without a login request
    void setTokenLifetime(int seconds);
    void expireTokens(); // every token issued so far is expired from now on

    // Offers
    QString tradeId(int mode, const QString &market, const QString &code) const; // empty when not offered
    QJsonArray trades(int mode) const;                                           // the GET trades reply

    // Orders
    QJsonObject order(const QString &id) const;       // the order as the API shows it, empty when unknown
    QJsonArray orders(const QString &userName) const; // newest first
    bool expireOrder(const QString &id);              // expiry moved to now; settled at once
    void processNow();                                // runs the order and deposit step for the current clock

    // Fund flow, deposits, configuration, notices
    QJsonArray books(const QString &userName) const; // newest first
    int completeDeposits();                          // credits every unpaid deposit; returns how many
    void setConfig(const QString &name, const QString &value);
    // The fee a withdrawal of `amount` is charged under the fee rule (pay-handling-type,
    // -percent and -amount): whole cents, 0 for an unknown rule.
    static double outflowFee(int type, double percent, double fixed, double amount);
    QString config(const QString &name) const;
    void addNews(const QString &title, const QString &content);

    // Log collector
    std::vector<QMap<QString, QString>> logRecords() const;
    void clearLogRecords();

    // Keeps the state (accounts, sessions, orders, fund flow, deposits, withdrawals, notices,
    // configuration and price adjustments) in the SQLite database at path, from now until the
    // service ends: a database with records replaces the state in memory, a new one gets the
    // state as it is, and a state file of an earlier version (JSON, with its journals) is
    // imported into a database that takes its place (the file is kept as path.json-imported).
    // From then on every change is committed before the reply that reports it goes out. False
    // with the reason, everything on disk left as it was, when another service keeps its state
    // there or the file is damaged. `found` tells a state read from the file: a file without one
    // (new, or left by a first start cut short) gets the state in memory.
    bool keepState(const QString &path, QString *error = nullptr, bool *found = nullptr);

    // Requests wait from holdRequests() until releaseRequests(): the program binds its ports
    // before it loads its state, and serves once the state is there.
    void holdRequests();
    void releaseRequests();

    void startTicker();
    void stopTicker();

private:
    struct User;
    struct Token;
    struct Session;
    struct Order;
    struct Book;
    struct Deposit;
    struct Outflow;
    struct News;
    struct Offer;
    struct State;
    class Change;
    class Store;
    struct Batch; // what changes touched, as the store commits it

    using Params = std::multimap<QString, QString>;

    // Routes: a table per server of method, path, who may call and handler; serve() parses
    // the request, checks the caller and hands the handler a Call with everything it reads.
    enum class Access;
    struct Route;
    struct Call;
    void install(SimServer &server, const Route *routes, size_t count);
    void serve(const Route &route, const httplib::Request &req, httplib::Response &res);

    // Handlers, each only its own rule.
    void hAuthorize(Call &);
    void hGetUser(Call &);
    void hSaveUser(Call &);
    void hPassword(Call &);
    void hDiary(Call &);
    void hCheckUser(Call &);
    void hSimulation(Call &);
    void hRegister(Call &);
    void hTime(Call &);
    void hAssets(Call &);
    void hModeAssets(Call &);
    void hTrades(Call &);
    void hOrders(Call &);
    void hOrdersToday(Call &);
    void hOrder(Call &);
    void hBuy(Call &);
    void hSell(Call &);
    void hReport(Call &);
    void hBooks(Call &);
    void hNews(Call &);
    void hOutflow(Call &);
    void hWxPay(Call &);
    void hPay(Call &);
    void hPayPage(Call &);
    void hConfig(Call &);
    void hHistory(Call &);
    void hLast(Call &);
    void hQuoteLast(Call &);
    void hLog(Call &);
    void hApps(Call &);

    // Helpers; the ones taking State& or Call& expect m_mutex held.
    User *authorized(Call &c); // the token's user, or nullptr after the error reply
    User *findUser(State &s, const QString &name) const;
    const User *findUser(const State &s, const QString &name) const;
    User *userById(State &s, const QString &id) const;
    User *createUser(State &s, const QString &name, const QString &password, double balance, int type, qint64 now);
    bool checkProfile(Call &c);                   // the identity card number; false after the reply
    bool checkNewAccount(Call &c);                // user name and password of a new account; false after the reply
    Order *userOrder(Call &c, const QString &id); // the caller's order, or nullptr after the 404 reply
    static void setProfile(User &u, const Params &form);   // the profile fields the form carries
    QString newId(State &s, qint64 now);                   // a record id: its time, then a counter
    QString newToken(State &s, const User &u, qint64 now); // a fresh access token for the user
    void endOtherSessions(State &s, const QString &userId, const QString &keptToken);
    void addBook(State &s, User &u, int type, double amount, const QString &remark, qint64 when);
    void creditDeposit(State &s, Deposit &d, qint64 when);
    Deposit *addDeposit(Call &c, const QString &channel); // from the fee, body and bank code; nullptr after the reply
    void process(State &s, qint64 now);
    void settle(State &s, Order &o, qint64 now);
    QJsonObject orderJson(const Order &o) const;
    QJsonObject userJson(const User &u) const;
    static QJsonObject bookJson(const Book &b);
    QJsonObject assetJson(int instrument) const;
    QJsonObject tradeJson(const Offer &offer, qint64 now) const;
    QJsonArray cyclesJson(const Offer &offer, qint64 now) const;
    const Offer *findOffer(const QString &tradeId) const;
    void buildOffers();
    void tickerLoop();

    // The kept state (statestore.cpp), and the import of an earlier version's file (stateimport.cpp).
    using Adjustments = std::map<int, std::vector<std::pair<int64_t, double>>>;
    using PriceAdjustments = std::map<QString, std::vector<std::pair<int64_t, double>>>; // by "market:code"
    PriceAdjustments priceAdjustments(const Adjustments &all) const;
    Adjustments marketAdjustments(const PriceAdjustments &all) const; // instruments the market lacks left out
    std::unique_ptr<State> freshState() const;                        // no records; the configuration's defaults
    Batch wholeState(const State &s, const Adjustments &adjustments) const;
    Batch takeChanges();                // m_mutex held: what changed since the last batch
    uint64_t queueChanges();            // m_mutex held: the batch to wait for; 0 without a kept state
    void waitCommitted(uint64_t batch); // without m_mutex
    bool importEarlierState(const QString &path, QString *error);
    bool readEarlierState(const QByteArray &file, const QByteArray &oldJournal, const QByteArray &journal, State &s,
                          Adjustments &adjustments, QString *error) const;

    TradingOptions m_options;
    SimClock m_clock;
    std::unique_ptr<Market> m_market;
    std::vector<Offer> m_offers;
    SimServer *m_tradeServer = nullptr; // its address is the payment page's

    mutable std::mutex m_mutex; // guards m_state
    std::unique_ptr<State> m_state;

    std::unique_ptr<Store> m_store; // set by keepState
    QString m_statePath;

    // Requests wait while the program loads its state.
    std::atomic<bool> m_held{false};
    std::mutex m_heldMutex;
    std::condition_variable m_heldCv;

    std::thread m_ticker;
    std::mutex m_tickerMutex;
    std::condition_variable m_tickerCv;
    bool m_tickerStop = false;
};

// The whole service in-process on one ephemeral port, for tests: started by the
// constructor, stopped by the destructor.
class LocalService
{
public:
    explicit LocalService(const TradingOptions &options = TradingOptions());
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    bool isRunning() const { return m_server.port() > 0; }
    TradingService &service() { return m_service; }
    SimServer &server() { return m_server; }
    QString tradeBase() const; // "http://127.0.0.1:<port>/v1/"
    QString quoteBase() const; // "http://127.0.0.1:<port>/" (quote and quote-list server)
    QString logUrl() const;    // "http://127.0.0.1:<port>/log"
    QString updateUrl() const; // "http://127.0.0.1:<port>/apps/list"
    QString token(const QString &user = QStringLiteral("demo")); // a valid access token

private:
    TradingService m_service;
    SimServer m_server;
};

// Form and query helpers, shared with the tests: values are percent-decoded. A form body is
// application/x-www-form-urlencoded, where a "+" is a blank (a standard form encoder's); in a query
// a "+" stays a "+".
std::multimap<QString, QString> parseForm(const std::string &text);
std::multimap<QString, QString> parseQuery(const std::string &target);

} // namespace sim
