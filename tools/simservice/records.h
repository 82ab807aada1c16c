// The service's records (accounts, sessions, orders, fund flow, deposits, withdrawals, notices,
// offers) and the state they make up, with the indexes a request reads them by.
#pragma once

#include "tradingservice.h"

#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace sim {

struct TradingService::User
{
    QString id, username, salt, passwordHash;
    QString name, sex, phone, address, email, idcard, bank, bankaccount, bankholder, bankbranch, city, province, proxy;
    int type = 2;
    double amount = 0;
    bool locked = false;
    qint64 created = 0, updated = 0;

    // Every field the state keeps, by its column in the database.
    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &User::id);
        fn("username", &User::username);
        fn("salt", &User::salt);
        fn("passwordHash", &User::passwordHash);
        profileFields(fn);
        fn("proxy", &User::proxy);
        fn("type", &User::type);
        fn("amount", &User::amount);
        fn("locked", &User::locked);
        fn("created", &User::created);
        fn("updated", &User::updated);
    }

    // The profile fields, by their key in forms, replies, the database and an earlier state file.
    template <typename Fn> static void profileFields(Fn &&fn)
    {
        fn("name", &User::name);
        fn("sex", &User::sex);
        fn("phone", &User::phone);
        fn("address", &User::address);
        fn("email", &User::email);
        fn("idcard", &User::idcard);
        fn("bank", &User::bank);
        fn("bankaccount", &User::bankaccount);
        fn("bankholder", &User::bankholder);
        fn("bankbranch", &User::bankbranch);
        fn("city", &User::city);
        fn("province", &User::province);
    }
};

struct TradingService::Token
{
    QString userId;
    qint64 expiresAt = 0;
};

// A session as the database keeps it: the token's SHA-256, never the token.
struct TradingService::Session
{
    QString token, userId;
    qint64 expiresAt = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("token", &Session::token);
        fn("userId", &Session::userId);
        fn("expiresAt", &Session::expiresAt);
    }
};

struct TradingService::Order
{
    QString id, no, userId, tradeId, cycle, message;
    int mode = 0, instrument = 0, direction = 0, status = 0, win = 0;
    double money = 0, fee = 0, buyQoute = 0, endQoute = 0, profit = 0, inprice = 0, outprice = 0;
    double saleOdds = -1; // fixed by the sale request; -1 before it, and on orders sold before it was kept
    qint64 created = 0, confirmAt = 0, expired = 0, settleAt = 0, closed = 0;

    // The fields by their key in the database and an earlier state file; records below list theirs the same way.
    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Order::id);
        fn("no", &Order::no);
        fn("userId", &Order::userId);
        fn("tradeId", &Order::tradeId);
        fn("cycle", &Order::cycle);
        fn("message", &Order::message);
        fn("mode", &Order::mode);
        fn("instrument", &Order::instrument);
        fn("direction", &Order::direction);
        fn("status", &Order::status);
        fn("win", &Order::win);
        fn("money", &Order::money);
        fn("fee", &Order::fee);
        fn("buyQoute", &Order::buyQoute);
        fn("endQoute", &Order::endQoute);
        fn("profit", &Order::profit);
        fn("inprice", &Order::inprice);
        fn("outprice", &Order::outprice);
        fn("created", &Order::created);
        fn("confirmAt", &Order::confirmAt);
        fn("expired", &Order::expired);
        fn("settleAt", &Order::settleAt);
        fn("closed", &Order::closed);
        fn("saleOdds", &Order::saleOdds);
    }
};

struct TradingService::Book
{
    QString id, userId, remark;
    int type = 0;
    double amount = 0, balance = 0;
    qint64 created = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Book::id);
        fn("userId", &Book::userId);
        fn("remark", &Book::remark);
        fn("type", &Book::type);
        fn("amount", &Book::amount);
        fn("balance", &Book::balance);
        fn("created", &Book::created);
    }
};

struct TradingService::Deposit
{
    QString id, userId, channel, body, bankcode;
    double fee = 0;
    qint64 created = 0, completed = 0; // 0 while unpaid

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Deposit::id);
        fn("userId", &Deposit::userId);
        fn("channel", &Deposit::channel);
        fn("body", &Deposit::body);
        fn("bankcode", &Deposit::bankcode);
        fn("fee", &Deposit::fee);
        fn("created", &Deposit::created);
        fn("completed", &Deposit::completed);
    }
};

struct TradingService::Outflow
{
    QString id, userId;
    double amount = 0, fee = 0;
    qint64 created = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Outflow::id);
        fn("userId", &Outflow::userId);
        fn("amount", &Outflow::amount);
        fn("fee", &Outflow::fee);
        fn("created", &Outflow::created);
    }
};

struct TradingService::News
{
    QString id, title, content;
    qint64 created = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &News::id);
        fn("title", &News::title);
        fn("content", &News::content);
        fn("created", &News::created);
    }
};

struct TradingService::Offer
{
    struct Cycle
    {
        QString time; // seconds; fixed-time offers build theirs from the clock
        double inprice = 0, outprice = 0;
    };
    QString id;
    int mode = 0;
    int instrument = 0;
    QStringList amounts;
    std::vector<Cycle> cycles;
    bool fixedTimes = false; // long term: expiries at the next full hours
    double inprice = 0, outprice = 0;
};

struct TextHash
{
    size_t operator()(const QString &s) const { return qHash(s); }
};
using Positions = std::vector<size_t>;

inline bool isOpenStatus(int status)
{
    return status == 0 || status == 1 || status == 11 || status == 12;
}

struct TradingService::State
{
    std::deque<User> users;          // a deque keeps references stable while accounts are added
    std::map<QString, Token> tokens; // by the token's SHA-256: the tokens themselves are kept nowhere
    std::deque<Order> orders;
    std::vector<Book> books;
    std::vector<Deposit> deposits;
    std::vector<Outflow> outflows;
    std::vector<News> news;
    std::map<QString, QString> config;
    std::deque<QMap<QString, QString>> logs;
    size_t logBytes = 0;
    qint64 bookSeq = 0, orderSeq = 0, idSeq = 0;
    int tokenLifetimeSec = 7200;
    size_t tokensSinceSweep = 0;

    // What changed since the store last took it, while the state is kept: records by id or
    // position, and for each list the length the store has (records past it are new).
    struct Changes
    {
        bool tracked = false;
        std::set<QString> users, sessions; // user ids; session keys, kept or ended
        std::set<size_t> orders, deposits;
        bool config = false, adjustments = false;
        size_t userCount = 0, orderCount = 0, bookCount = 0, depositCount = 0, outflowCount = 0, newsCount = 0;
    } changes;
    void userChanged(const User &u)
    {
        if (changes.tracked)
            changes.users.insert(u.id);
    }
    void orderChanged(size_t k)
    {
        if (changes.tracked)
            changes.orders.insert(k);
    }
    void depositChanged(size_t k)
    {
        if (changes.tracked)
            changes.deposits.insert(k);
    }
    void sessionChanged(const QString &key)
    {
        if (changes.tracked)
            changes.sessions.insert(key);
    }
    void configChanged() { changes.config = changes.tracked; }
    // The store has everything up to here.
    void changesTaken()
    {
        changes.users.clear();
        changes.sessions.clear();
        changes.orders.clear();
        changes.deposits.clear();
        changes.config = changes.adjustments = false;
        changes.userCount = users.size();
        changes.orderCount = orders.size();
        changes.bookCount = books.size();
        changes.depositCount = deposits.size();
        changes.outflowCount = outflows.size();
        changes.newsCount = news.size();
    }

    // Indexes by position in the lists above, so that a request reads its caller's records
    // only and the clock step only the orders and deposits still on their way.
    std::unordered_map<QString, size_t, TextHash> userByName, userById, orderById;
    std::unordered_map<QString, Positions, TextHash> ordersOfUser, booksOfUser;
    // Each user's orders by status, so that a page of orders in some states costs that page, not
    // a walk over every order of the user.
    std::unordered_map<QString, std::map<int, std::set<size_t>>, TextHash> ordersByStatus;
    std::set<size_t> unpaidDeposits;
    // The open orders by the time of their next step (confirmation, expiry, settlement), so the
    // clock step takes only those due. An entry left by a change of plan is passed over.
    std::set<std::pair<qint64, size_t>> due;

    void indexUser(size_t k)
    {
        userByName[users[k].username] = k;
        userById[users[k].id] = k;
    }
    void indexOrder(size_t k)
    {
        orderById[orders[k].id] = k;
        ordersOfUser[orders[k].userId].push_back(k);
        ordersByStatus[orders[k].userId][orders[k].status].insert(k);
        schedule(k);
    }
    // Every change of an order's status goes through here, so the index by status stays right.
    void setStatus(Order &o, int status)
    {
        const size_t k = orderById.at(o.id);
        auto &mine = ordersByStatus[o.userId];
        mine[o.status].erase(k);
        mine[status].insert(k);
        o.status = status;
    }
    void schedule(size_t k)
    {
        const Order &o = orders[k];
        if (isOpenStatus(o.status))
            due.emplace(o.status == 0 ? o.confirmAt : o.status == 1 ? o.expired : o.settleAt, k);
    }
    void indexBook(size_t k) { booksOfUser[books[k].userId].push_back(k); }
    void indexDeposit(size_t k)
    {
        if (!deposits[k].completed)
            unpaidDeposits.insert(k);
    }
    void indexAll()
    {
        for (size_t k = 0; k < users.size(); ++k)
            indexUser(k);
        for (size_t k = 0; k < orders.size(); ++k)
            indexOrder(k);
        for (size_t k = 0; k < books.size(); ++k)
            indexBook(k);
        for (size_t k = 0; k < deposits.size(); ++k)
            indexDeposit(k);
    }
    const Positions &ordersOf(const QString &userId) const { return positions(ordersOfUser, userId); }
    const Positions &booksOf(const QString &userId) const { return positions(booksOfUser, userId); }
    Order *order(const QString &id)
    {
        const auto it = orderById.find(id);
        return it == orderById.end() ? nullptr : &orders[it->second];
    }

private:
    static const Positions &positions(const std::unordered_map<QString, Positions, TextHash> &m, const QString &key)
    {
        static const Positions none;
        const auto it = m.find(key);
        return it == m.end() ? none : it->second;
    }
};

// m_mutex held over a change of the state. At its end what the change touched is queued for the
// store, while the state is kept, and the caller goes on once it is committed: a reply that
// shows nothing changed by its own request still waits for what others changed before.
class TradingService::Change
{
public:
    explicit Change(const TradingService &service)
        : m_service(const_cast<TradingService &>(service)), m_lock(service.m_mutex)
    {
    }
    ~Change()
    {
        const uint64_t batch = m_service.queueChanges();
        m_lock.unlock();
        m_service.waitCommitted(batch);
    }
    Change(const Change &) = delete;
    Change &operator=(const Change &) = delete;

private:
    TradingService &m_service;
    std::unique_lock<std::mutex> m_lock;
};

} // namespace sim
