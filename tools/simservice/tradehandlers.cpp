// The trade server's handlers: accounts, offers, orders, fund flow, deposits and withdrawals.
#include "routes.h"

#include <zubconverter.h>

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

// The checks run in a fixed order: missing fields, unknown name, locked account, then password. A
// locked account therefore gets the locked answer even when the password is wrong. The token comes
// from newToken and its lifetime from tokenLifetimeSec.
void TradingService::hAuthorize(Call &c)
{
    const QString name = c.arg("username");
    // The password only has to be present, not non-empty; an empty one still goes on to the hash
    // comparison.
    if (name.isEmpty() || !c.has("password"))
        return c.missing(QStringLiteral("username/password"));
    User *u = findUser(*c.s, name);
    if (!u)
        return c.fail(400, kNoSuchUser, QStringLiteral("用户不存在"));
    if (u->locked)
        return c.fail(403, kAccountLocked, QStringLiteral("账号未激活，请联系管理员"));
    // The given password is hashed with the salt stored on the user and compared with the stored
    // hash; hPassword sets both together.
    if (passwordHash(u->salt, c.arg("password")) != u->passwordHash)
        return c.fail(400, kWrongPassword, QStringLiteral("用户名或密码错误"));
    c.json(QJsonObject{{QStringLiteral("access_token"), newToken(*c.s, *u, c.now)},
                       {QStringLiteral("expires_in"), c.s->tokenLifetimeSec},
                       {QStringLiteral("user_id"), u->id}});
}

void TradingService::hGetUser(Call &c)
{
    c.json(userJson(*c.user));
}

// The id card is optional and checked only when given. On failure the answer is already written,
// so the caller only has to return.
bool TradingService::checkProfile(Call &c)
{
    const QString idcard = c.arg("idcard");
    if (!idcard.isEmpty() && !validIdCard(idcard)) {
        c.fail(400, kBadParam, QStringLiteral("身份证号码无效"));
        return false;
    }
    return true;
}

void TradingService::hSaveUser(Call &c)
{
    // The profile is validated before anything is set, so an invalid id card leaves the user
    // untouched.
    if (!checkProfile(c))
        return;
    setProfile(*c.user, c.p);
    c.user->updated = c.now;
    // Called after the fields and the time are set, so the recorded change carries the new values.
    c.s->userChanged(*c.user);
    c.json(userJson(*c.user));
}

void TradingService::hPassword(Call &c)
{
    // Both fields only have to be present; the old one is then checked against the stored hash
    // with the current salt.
    if (!c.has("new") || !c.has("old"))
        return c.missing(QStringLiteral("new/old"));
    User &u = *c.user;
    if (passwordHash(u.salt, c.arg("old")) != u.passwordHash)
        return c.fail(400, kWrongOldPassword, QStringLiteral("原密码错误"));
    const QString fresh = c.arg("new");
    // QString::size counts UTF-16 units, so six units are the minimum; hRegister and hSimulation
    // apply the same limit through checkNewAccount.
    if (fresh.size() < 6)
        return c.fail(400, kBadParam, QStringLiteral("新密码至少6位"));
    // Each change draws a fresh salt, so the stored hash differs even when the same password is
    // set again. The hash must use the new salt, because hAuthorize and the check above read
    // u.salt.
    u.salt = randomHex(8, true);
    u.passwordHash = passwordHash(u.salt, fresh);
    u.updated = c.now;
    c.s->userChanged(u);
    // Whoever knew the old password is logged out everywhere but here.
    endOtherSessions(*c.s, u.id, c.arg("access_token"));
    c.json(userJson(u));
}

// Sums the user's orders for the local day [day0, day1). Count and bet come from orders created
// today, and profit from orders settled (status 110 or 120) today. Hold is the money of every
// order in status 0, 1, 11 or 12, whatever its date. Orders with status -1 count nowhere. For
// example, an order created yesterday, still in status 1 with money 100, adds 100 to hold and
// nothing to count or bet.
void TradingService::hDiary(Call &c)
{
    const qint64 day0 = localDayStart(c.now), day1 = day0 + kDayMs;
    int count = 0;
    double bet = 0, profit = 0, hold = 0;
    for (const size_t k : c.s->ordersOf(c.user->id)) {
        const Order &o = c.s->orders[k];
        if (o.status == -1)
            continue;
        if (o.created >= day0 && o.created < day1) {
            ++count;
            bet += o.money;
        }
        if ((o.status == 110 || o.status == 120) && o.closed >= day0 && o.closed < day1)
            profit += o.profit;
        if (o.status == 0 || o.status == 1 || o.status == 11 || o.status == 12)
            hold += o.money;
    }
    c.json(QJsonObject{{QStringLiteral("count"), count},
                       {QStringLiteral("bet"), round2(bet)},
                       {QStringLiteral("profit"), round2(profit)},
                       {QStringLiteral("hold"), round2(hold)}});
}

void TradingService::hCheckUser(Call &c)
{
    const QString name = c.arg("username");
    if (name.isEmpty())
        return c.missing(QStringLiteral("username"));
    c.json(QJsonObject{{QStringLiteral("exists"), findUser(*c.s, name) != nullptr}});
}

// Writes the failure itself and returns false, so a caller stops at the first bad field.
bool TradingService::checkNewAccount(Call &c)
{
    if (!validUserName(c.arg("username"))) {
        c.fail(400, kBadParam, QStringLiteral("用户名无效"));
        return false;
    }
    if (c.arg("password").size() < 6) {
        c.fail(400, kBadParam, QStringLiteral("密码至少6位"));
        return false;
    }
    return true;
}

void TradingService::hSimulation(Call &c)
{
    if (!checkNewAccount(c))
        return;
    User *u = createUser(*c.s, c.arg("username"), c.arg("password"), 10000, 2, c.now);
    // A null user from createUser is answered as a taken name.
    if (!u)
        return c.fail(400, kNameTaken, QStringLiteral("用户名已存在"));
    setProfile(*u, c.p);
    c.json(userJson(*u));
}

void TradingService::hRegister(Call &c)
{
    // Name and phone must be non-blank after trimming; they are checked before the account fields,
    // so they are reported first.
    for (const char *required : {"name", "phone"})
        if (c.arg(required).trimmed().isEmpty())
            return c.missing(QLatin1String(required));
    if (!checkNewAccount(c) || !checkProfile(c))
        return;
    // The profile and proxy are set only after createUser succeeds, so a taken name changes
    // nothing.
    User *u = createUser(*c.s, c.arg("username"), c.arg("password"), 0, 1, c.now);
    if (!u)
        return c.fail(400, kNameTaken, QStringLiteral("用户名已存在"));
    setProfile(*u, c.p);
    u->proxy = c.arg("proxy");
    c.json(userJson(*u));
}

void TradingService::hTime(Call &c)
{
    // c.now is milliseconds since the epoch, as its use with QDateTime::fromMSecsSinceEpoch in
    // hBuy shows; it goes out as plain decimal text.
    c.text(QString::number(c.now));
}

void TradingService::hAssets(Call &c)
{
    QJsonArray out;
    // One entry per instrument, in the market's own order, with the index as the instrument
    // number.
    for (size_t i = 0; i < m_market->instruments().size(); ++i)
        out.append(assetJson(int(i)));
    c.json(out);
}

void TradingService::hModeAssets(Call &c)
{
    // QString::toInt gives 0 for a match that is no number, so such a path lists the mode 0
    // offers.
    const int mode = c.match().toInt();
    QJsonArray out;
    for (const Offer &o : m_offers)
        if (o.mode == mode)
            out.append(assetJson(o.instrument));
    c.json(out);
}

void TradingService::hTrades(Call &c)
{
    bool ok = false;
    const int mode = c.arg("mode").toInt(&ok);
    // The mode must parse as an integer from 0 to 3. Anything else is refused rather than yielding
    // an empty list.
    if (!ok || mode < 0 || mode > 3)
        return c.badParam(QStringLiteral("mode"));
    QJsonArray out;
    for (const Offer &o : m_offers)
        if (o.mode == mode)
            out.append(tradeJson(o, c.now));
    c.json(out);
}

namespace {

// The defaults mean "no constraint": mode -1, empty lists, the whole qint64 range and no asset.
// hOrders compares against exactly these values to tell whether a query narrows the candidates.
struct OrderFilter
{
    int mode = -1;
    QList<int> statuses, wins;
    qint64 begin = std::numeric_limits<qint64>::min(), end = std::numeric_limits<qint64>::max();
    QString assets;
};

// status and win may each be given several times, and every value must be an integer. The first
// bad one stops parsing and is named in `bad`. The time range is left to parseRange, whose result
// is returned.
bool parseOrderFilter(const std::multimap<QString, QString> &q, OrderFilter &f, QString &bad)
{
    bool ok = true;
    if (hasParam(q, QStringLiteral("mode"))) {
        f.mode = param(q, QStringLiteral("mode")).toInt(&ok);
        if (!ok) {
            bad = QStringLiteral("mode");
            return false;
        }
    }
    for (const QString &v : params(q, QStringLiteral("status"))) {
        f.statuses << v.toInt(&ok);
        if (!ok) {
            bad = QStringLiteral("status");
            return false;
        }
    }
    for (const QString &v : params(q, QStringLiteral("win"))) {
        f.wins << v.toInt(&ok);
        if (!ok) {
            bad = QStringLiteral("win");
            return false;
        }
    }
    f.assets = param(q, QStringLiteral("assets"));
    return parseRange(q, f.begin, f.end, bad);
}

} // namespace

void TradingService::hOrders(Call &c)
{
    int page = 1, size = 10;
    // Defaults are page 1 and size 10. Zero or negative values are refused.
    if (!c.number("page", 1, page) || !c.number("size", 10, size) || page < 1 || size < 1)
        return c.badParam(QStringLiteral("page/size"));
    OrderFilter f;
    QString bad;
    if (!parseOrderFilter(c.p, f, bad))
        return c.badParam(bad);
    // The cap comes after validation, so size=500 is accepted as 100, and the reply reports 100.
    size = std::min(size, 100);
    // The candidates newest first: every order of the user, or those in the asked states, merged
    // from the index by status. Filtered further only when the query asks more than states;
    // otherwise their number is the total and the walk stops at the page's end.
    const State &s = *c.s;
    using Walk = std::pair<std::set<size_t>::const_reverse_iterator, std::set<size_t>::const_reverse_iterator>;
    std::vector<Walk> walks;
    size_t candidates = 0;
    const Positions &mine = s.ordersOf(c.user->id);
    auto all = mine.rbegin();
    if (!f.statuses.isEmpty()) {
        const auto byStatus = s.ordersByStatus.find(c.user->id);
        // The QSet drops repeated status values, so status=1&status=1 does not walk the same set
        // twice or count its orders twice.
        for (const int status : QSet<int>(f.statuses.begin(), f.statuses.end())) {
            // With no status index for the user, no walk is made and there are 0 candidates.
            if (byStatus == s.ordersByStatus.end())
                break;
            const auto it = byStatus->second.find(status);
            if (it != byStatus->second.end() && !it->second.empty()) {
                walks.emplace_back(it->second.rbegin(), it->second.rend());
                candidates += it->second.size();
            }
        }
    } else {
        candidates = mine.size();
    }
    // Each call yields the next order newest first. With statuses it merges the walks by taking
    // the one whose current position is largest. For example, walks over {3, 9} and {5} yield 9,
    // 5, 3, and then null.
    auto next = [&]() -> const Order * {
        if (f.statuses.isEmpty())
            return all == mine.rend() ? nullptr : &s.orders[*all++];
        Walk *newest = nullptr;
        for (Walk &w : walks)
            if (w.first != w.second && (!newest || *w.first > *newest->first))
                newest = &w;
        return newest ? &s.orders[*newest->first++] : nullptr;
    };
    // True when any part of the query besides the states differs from the OrderFilter defaults, so
    // that some candidates may not fit.
    const bool narrower = f.mode >= 0 || !f.wins.isEmpty() || f.begin != std::numeric_limits<qint64>::min() ||
                          f.end != std::numeric_limits<qint64>::max() || !f.assets.isEmpty();
    auto fits = [&](const Order &o) {
        if (f.mode >= 0 && o.mode != f.mode)
            return false;
        // A result filter only matches settled orders: an open order has no result yet.
        if (!f.wins.isEmpty() && !((o.status == 110 || o.status == 120) && f.wins.contains(o.win)))
            return false;
        // The range is half-open on creation time: begin is included and end is not.
        if (o.created < f.begin || o.created >= f.end)
            return false;
        if (!f.assets.isEmpty()) {
            const Instrument &ins = m_market->instruments()[size_t(o.instrument)];
            if (f.assets != ins.id && f.assets != ins.code)
                return false;
        }
        return true;
    };
    QJsonArray data;
    // The number of fitting orders to skip before the page. Page 3 with size 10 skips 30.
    const size_t first = size_t(page - 1) * size_t(size);
    size_t total = 0;
    // Without further filters the walk ends at the page's end, so page 2 with size 10 reads at
    // most 20 candidates. With filters it runs to the end, because the total has to count every
    // fit.
    for (const Order *o = next(); o && (narrower || total < first + size_t(size)); o = next()) {
        if (narrower && !fits(*o))
            continue;
        if (total >= first && total < first + size_t(size))
            data.append(orderJson(*o));
        ++total;
    }
    // Here every candidate fits, so the candidate count is the total even though the walk stopped
    // early.
    if (!narrower)
        total = candidates;
    c.json(QJsonObject{{QStringLiteral("total"), int(total)},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("size"), size},
                       {QStringLiteral("data"), data}});
}

// Only the filter's mode and statuses are applied here. The other fields are still parsed, so a
// bad value of any of them is refused.
void TradingService::hOrdersToday(Call &c)
{
    OrderFilter f;
    QString bad;
    if (!parseOrderFilter(c.p, f, bad))
        return c.badParam(bad);
    // The client reads today's deals as one list, so the whole day goes out at once.
    const qint64 day0 = localDayStart(c.now), day1 = day0 + kDayMs;
    QJsonArray out;
    const Positions &mine = c.s->ordersOf(c.user->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        const Order &o = c.s->orders[*it];
        if (f.mode >= 0 && o.mode != f.mode)
            continue;
        if (!f.statuses.isEmpty() && !f.statuses.contains(o.status))
            continue;
        // An order counts for today when either its creation or its close falls in today's local
        // window. An order opened earlier and not closed today is left out.
        const bool today = (o.created >= day0 && o.created < day1) || (o.closed >= day0 && o.closed < day1);
        if (today)
            out.append(orderJson(o));
    }
    c.json(out);
}

void TradingService::hOrder(Call &c)
{
    // The id is lowercased before the lookup; userOrder writes the 404 itself.
    if (const Order *o = userOrder(c, c.match().toLower()))
        c.json(orderJson(*o));
}

TradingService::Order *TradingService::userOrder(Call &c, const QString &id)
{
    Order *o = c.s->order(id);
    // Another user's order gets the same 404 as an unknown id, so the answer does not tell which
    // of the two it was.
    if (o && o->userId == c.user->id)
        return o;
    c.fail(404, kNoSuchOrder, QStringLiteral("订单不存在"));
    return nullptr;
}

void TradingService::hBuy(Call &c)
{
    State &s = *c.s;
    // Presence is checked for every field before any of them is parsed, so the first missing one
    // is reported.
    for (const char *key : {"trade", "direction", "money", "cycle"})
        if (!c.has(key))
            return c.missing(QLatin1String(key));
    const Offer *offer = findOffer(c.arg("trade"));
    if (!offer)
        return c.fail(400, kNoSuchTrade, QStringLiteral("交易不存在"));
    const QString direction = c.arg("direction").trimmed();
    if (direction != QLatin1String("0") && direction != QLatin1String("1"))
        return c.badParam(QStringLiteral("direction"));
    bool ok = false;
    const double money = c.arg("money").toDouble(&ok);
    bool offered = false;
    for (const QString &a : offer->amounts)
        offered = offered || a.toDouble() == money; // exactly an offered amount, not a hair off
    if (!ok || !std::isfinite(money) || money <= 0 || !offered)
        return c.fail(400, kBadAmount, QStringLiteral("金额无效"));
    const QString cycle = c.arg("cycle").trimmed();
    qint64 expiry = 0;
    double inprice = 0, outprice = 0;
    bool cycleOk = false;
    // A negative confirm delay is treated as 0. Expiry for timed cycles counts from this moment,
    // not from the request.
    const qint64 confirmAt = c.now + std::max<qint64>(0, m_options.confirmDelayMs);
    if (offer->fixedTimes) {
        const QDateTime t = QDateTime::fromString(cycle, Qt::ISODate);
        // For fixed times the cycle is an ISO time on a whole hour. It must lie between one minute
        // and kDayMs after the request. Its prices are taken from the offer's first cycle.
        if (t.isValid() && t.time().minute() == 0 && t.time().second() == 0) {
            expiry = t.toMSecsSinceEpoch();
            cycleOk = expiry - c.now >= 60000 && expiry - c.now <= kDayMs;
            inprice = offer->cycles.front().inprice;
            outprice = offer->cycles.front().outprice;
        }
    } else {
        // The loop does not break, so when two cycles share a time, the last one's prices and
        // expiry win. With a confirm delay of 2000 ms and cycle "60", expiry is now + 62000 ms.
        for (const auto &cy : offer->cycles) {
            if (cy.time == cycle) {
                expiry = confirmAt + cy.time.toLongLong() * 1000;
                inprice = cy.inprice;
                outprice = cy.outprice;
                cycleOk = true;
            }
        }
    }
    if (!cycleOk)
        return c.fail(400, kBadCycle, QStringLiteral("周期无效"));
    // Checked after every field is validated, so a closed market is reported only for requests
    // that are otherwise valid.
    if (!m_market->isOpen(offer->instrument, c.now))
        return c.fail(400, kMarketClosed, QStringLiteral("休市中"));
    const double handling = shownRate(s.config[QStringLiteral("order-handling-percent")].toDouble());
    Order o;
    o.id = newId(s, c.now);
    // The number is the local time to the second, then the order counter incremented and taken
    // modulo 10000, padded to four digits. A counter at 41 becomes 42 and gives "0042"; reaching
    // 10000 gives "0000".
    o.no = QDateTime::fromMSecsSinceEpoch(c.now).toString(QStringLiteral("yyyyMMddhhmmss")) +
           QStringLiteral("%1").arg(++s.orderSeq % 10000, 4, 10, QLatin1Char('0'));
    o.userId = c.user->id;
    o.tradeId = offer->id;
    o.mode = offer->mode;
    o.instrument = offer->instrument;
    o.direction = direction.toInt();
    o.money = money;
    // The fee is fixed at purchase from the handling rate configured at that moment.
    o.fee = ZubConverter::chargeRounded(money, handling, 0);
    o.cycle = cycle;
    o.created = c.now;
    o.confirmAt = confirmAt;
    o.expired = expiry;
    o.inprice = inprice;
    o.outprice = outprice;
    s.orders.push_back(o);
    // The order is indexed at its position before process runs, so processing and the lookups of
    // other handlers can find it.
    s.indexOrder(s.orders.size() - 1);
    process(s, c.now);
    // The reply is built after process, so it shows whatever process changed on the new order.
    c.json(orderJson(s.orders.back()));
}

void TradingService::hSell(Call &c)
{
    // The id is trimmed and lowercased to match the form hOrder looks up.
    const QString id = c.arg("order").trimmed().toLower();
    if (id.isEmpty())
        return c.missing(QStringLiteral("order"));
    Order *o = userOrder(c, id);
    if (!o)
        return;
    // Only orders in status 1 and outside mode 2 can be sold.
    if (o->status != 1 || o->mode == 2)
        return c.fail(400, kNotSellable, QStringLiteral("订单不可出售"));
    if (!m_market->isOpen(o->instrument, c.now))
        return c.fail(400, kMarketClosed, QStringLiteral("休市中"));
    c.s->setStatus(*o, 12);
    o->endQoute = m_market->priceAt(o->instrument, c.now);
    // The odds are those of the request, as the trading fee is that of the buy.
    o->saleOdds = shownRate(c.s->config[QStringLiteral("goods-sale-percent")].toDouble());
    // A negative settle delay is treated as 0, so settling is due at once.
    o->settleAt = c.now + std::max<qint64>(0, m_options.settleDelayMs);
    // Both calls get the order's entry in orderById, looked up by its id.
    c.s->orderChanged(c.s->orderById[o->id]);
    c.s->schedule(c.s->orderById[o->id]);
    process(*c.s, c.now);
    c.json(orderJson(*o));
}

void TradingService::hReport(Call &c)
{
    qint64 begin, end;
    if (!c.range(begin, end))
        return;
    // Book types 2 and 1 are summed as income and payout. Payout entries are negative, as hOutflow
    // books -amount, so payTotal is subtracted to come out positive. Fee entries (type 8) count in
    // neither. Orders are counted as in hDiary, but over the requested range.
    const User &u = *c.user;
    // Yesterday's closing balance: after the last entry before today, else before the first entry.
    const qint64 today = localDayStart(c.now);
    // With no entries, yesterday's balance is the current one.
    double yesterday = u.amount;
    bool first = true;
    int incomeTimes = 0, payTimes = 0, orderTimes = 0, closeTimes = 0;
    double incomeTotal = 0, payTotal = 0, orderTotal = 0, orderProfit = 0, closeTotal = 0;
    for (const size_t k : c.s->booksOf(u.id)) {
        const Book &b = c.s->books[k];
        // When entries come oldest first, the last one before today leaves its balance. If instead
        // the very first entry is from today, its balance minus its amount is used: balance 150
        // after +50 gives 100. `first` turns false after any entry, so that fallback only applies
        // to the first one.
        if (b.created < today)
            yesterday = b.balance;
        else if (first)
            yesterday = round2(b.balance - b.amount);
        first = false;
        if (b.created < begin || b.created >= end)
            continue;
        if (b.type == 2) {
            ++incomeTimes;
            incomeTotal += b.amount;
        } else if (b.type == 1) {
            ++payTimes;
            payTotal -= b.amount;
        }
    }
    for (const size_t k : c.s->ordersOf(u.id)) {
        const Order &o = c.s->orders[k];
        if (o.status == -1)
            continue;
        if (o.created >= begin && o.created < end) {
            ++orderTimes;
            orderTotal += o.money;
        }
        if ((o.status == 110 || o.status == 120) && o.closed >= begin && o.closed < end) {
            ++closeTimes;
            closeTotal += o.money;
            orderProfit += o.profit;
        }
    }
    c.json(QJsonObject{{QStringLiteral("balance_today"), u.amount},
                       {QStringLiteral("balance_yesterday"), yesterday},
                       {QStringLiteral("income_times"), incomeTimes},
                       {QStringLiteral("income_total"), round2(incomeTotal)},
                       {QStringLiteral("order_profit"), round2(orderProfit)},
                       {QStringLiteral("order_times"), orderTimes},
                       {QStringLiteral("order_total"), round2(orderTotal)},
                       {QStringLiteral("pay_times"), payTimes},
                       {QStringLiteral("pay_total"), round2(payTotal)},
                       {QStringLiteral("close_times"), closeTimes},
                       {QStringLiteral("close_total"), round2(closeTotal)}});
}

// Entries go out newest first by walking the positions backwards, within the half-open range
// [begin, end).
void TradingService::hBooks(Call &c)
{
    qint64 begin, end;
    if (!c.range(begin, end))
        return;
    QJsonArray out;
    const Positions &mine = c.s->booksOf(c.user->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        const Book &b = c.s->books[*it];
        if (b.created >= begin && b.created < end)
            out.append(bookJson(b));
    }
    c.json(out);
}

void TradingService::hNews(Call &c)
{
    int limit = 10;
    // The default is 10 and values below 1 are refused. Larger values are capped at 100 without an
    // error.
    if (!c.number("limit", 10, limit) || limit < 1)
        return c.badParam(QStringLiteral("limit"));
    std::vector<News> news = c.s->news;
    // The sort is done on a copy, newest first. stable_sort keeps the stored order among notices
    // with the same creation time.
    std::stable_sort(news.begin(), news.end(), [](const News &a, const News &b) { return a.created > b.created; });
    QJsonArray out;
    for (size_t k = 0; k < news.size() && int(k) < std::min(limit, 100); ++k)
        out.append(QJsonObject{{QStringLiteral("_id"), news[k].id},
                               {QStringLiteral("title"), news[k].title},
                               {QStringLiteral("content"), news[k].content},
                               {QStringLiteral("created"), utcText(news[k].created)},
                               {QStringLiteral("createtime"), localIsoText(news[k].created)},
                               {QStringLiteral("updated"), utcText(news[k].created)}});
    c.json(out);
}

// Type 0 takes a percentage rounded by chargeRounded to 2, and type 1 a fixed charge. Any other
// type costs nothing. A result that is not finite, or is negative, also becomes 0.
double TradingService::outflowFee(int type, double percent, double fixed, double amount)
{
    double fee = 0;
    if (type == 0)
        fee = ZubConverter::chargeRounded(amount, percent, 2);
    else if (type == 1)
        fee = ZubConverter::fixedCharge(fixed);
    return std::isfinite(fee) && fee >= 0 ? fee : 0.0;
}

void TradingService::hOutflow(Call &c)
{
    State &s = *c.s;
    User &u = *c.user;
    bool ok = false;
    const double amount = c.arg("amount").toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0)
        return c.fail(400, kBadAmount, QStringLiteral("金额无效"));
    // The ledger keeps whole cents: a finer amount would be paid out rounded one way and
    // taken off the balance rounded another, and the fund flow would drift from the balance.
    const double cents = amount * 100;
    // 12.34 * 100 gives 1233.9999999999998, which is within the tolerance and accepted. 12.345
    // gives 1234.5 and is refused.
    if (std::fabs(cents - std::round(cents)) > 1e-7 + 1e-12 * cents) // the tolerance of the conversion only
        return c.fail(400, kBadAmount, QStringLiteral("金额最多两位小数"));
    // All four bank fields must be non-empty before any amount rule is checked.
    if (u.bank.isEmpty() || u.bankaccount.isEmpty() || u.bankholder.isEmpty() || u.bankbranch.isEmpty())
        return c.fail(400, kNoBankDetails, QStringLiteral("请先完善银行信息"));
    if (amount < s.config[QStringLiteral("pay-least-amount")].toDouble())
        return c.fail(400, kBelowMinimum, QStringLiteral("低于最低出金金额"));
    const double fee = outflowFee(s.config[QStringLiteral("pay-handling-type")].toInt(),
                                  s.config[QStringLiteral("pay-handling-percent")].toDouble(),
                                  s.config[QStringLiteral("pay-handling-amount")].toDouble(), amount);
    // The fee is paid on top of the amount. With balance 100, amount 98 and fee 2, the sum equals
    // the balance and is accepted; the 1e-9 only absorbs floating error.
    if (amount + fee > u.amount + 1e-9)
        return c.fail(400, kNoFunds, QStringLiteral("余额不足"));
    // Amount and fee are booked as separate entries of types 1 and 8, so hReport counts only the
    // amount as payout.
    addBook(s, u, 1, -amount, QStringLiteral("出金"), c.now);
    if (fee > 0)
        addBook(s, u, 8, -fee, QStringLiteral("出金手续费"), c.now);
    Outflow out{newId(s, c.now), u.id, round2(amount), fee, c.now};
    s.outflows.push_back(out);
    c.json(QJsonObject{{QStringLiteral("__v"), 0},
                       {QStringLiteral("_id"), out.id},
                       {QStringLiteral("amount"), out.amount},
                       {QStringLiteral("created"), utcText(c.now)},
                       {QStringLiteral("operator"), QStringLiteral("system")},
                       {QStringLiteral("payee"), u.bankholder},
                       {QStringLiteral("payer"), QStringLiteral("platform")},
                       {QStringLiteral("type"), 1}});
}

TradingService::Deposit *TradingService::addDeposit(Call &c, const QString &channel)
{
    bool ok = false;
    const double fee = c.arg("fee").toDouble(&ok);
    // The "fee" argument is the deposit amount; hPayPage shows it as the sum paid in. It must lie
    // between 1 and 10,000,000.
    if (!ok || !std::isfinite(fee) || fee < 1 || fee > 10000000) {
        c.fail(400, kBadAmount, QStringLiteral("金额无效"));
        return nullptr;
    }
    // Not from newId: the payment page at this id credits the deposit, so it is not to be guessed.
    c.s->deposits.push_back(
        Deposit{randomHex(12, false), c.user->id, channel, c.arg("body"), c.arg("bankcode"), round2(fee), c.now, 0});
    c.s->indexDeposit(c.s->deposits.size() - 1);
    // The pointer refers to the last element, and it stays valid only until deposits grows again.
    return &c.s->deposits.back();
}

void TradingService::hWxPay(Call &c)
{
    if (const Deposit *d = addDeposit(c, QStringLiteral("wx"))) {
        // Instead of a link, this channel answers with a PNG drawn by payPicture from the deposit
        // id.
        const QByteArray png = payPicture(d->id);
        c.res.status = 200;
        c.res.set_content(png.constData(), size_t(png.size()), "image/png");
    }
}

void TradingService::hPay(Call &c)
{
    // The channel is taken from the path match.
    const Deposit *d = addDeposit(c, c.match());
    if (!d)
        return;
    // The page is served by the trade server, at the address it was started on: the request's
    // Host header is the client's to choose and no part of a link the service hands out.
    const std::string path = "/v1/pay/page/" + d->id.toStdString();
    c.text(QString::fromStdString(m_tradeServer ? m_tradeServer->url(path) : c.req.get_header_value("Host") + path));
}

void TradingService::hPayPage(Call &c)
{
    const QString id = c.match();
    // Deposits are searched one by one by id.
    for (Deposit &d : c.s->deposits) {
        if (d.id != id)
            continue;
        // Only an uncompleted deposit is credited, so opening the page again shows success without
        // crediting twice.
        if (!d.completed)
            creditDeposit(*c.s, d, c.now);
        return c.text(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>支付结果</title></head>"
                                     "<body><h1>支付成功</h1><p>入金 %1 已到账，请返回客户端。</p></body></html>")
                          .arg(QString::number(d.fee, 'f', 2)),
                      "text/html; charset=utf-8");
    }
    // An unknown id gets an HTML 404 rather than the JSON failure the other handlers write.
    c.res.status = 404;
    c.res.set_content("<!DOCTYPE html><html><body><h1>404</h1></body></html>", "text/html; charset=utf-8");
}

void TradingService::hConfig(Call &c)
{
    // Any configuration key can be read by its path. The value goes out as plain text, and an
    // unknown key gets a 404.
    const auto it = c.s->config.find(c.match());
    if (it == c.s->config.end())
        return c.fail(404, kNotFound, QStringLiteral("配置项不存在"));
    c.text(it->second);
}

} // namespace sim
