/*
 * Simulates a trading back end in memory: a clock that runs from wall time or stays frozen, a
 * fixed set of offers built from the market's instruments, accounts with sessions, orders that
 * move from pending to open to expiring to settled, a fund flow and deposits. The helpers that
 * take a State expect m_mutex held. Authorised requests, the scripting hooks and the ticker thread
 * all reach process(), which moves every order whose next step has come due and credits deposits
 * whose delay has passed. The JSON builders shape records into API replies. LocalService puts the
 * whole service on one in-process server for tests.
 */
#include "tradingservice.h"
#include "records.h"
#include "routes.h"
#include "servicehelpers.h"
#include "statestore.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

// ---------------------------------------------------------------------------
// Clock

qint64 SimClock::nowMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A running clock reads wall time shifted by m_offset; for example, an offset of -60000 reads
    // one minute behind the wall clock.
    return m_frozen ? m_frozenAt : QDateTime::currentMSecsSinceEpoch() + m_offset;
}

// When the clock is running, the offset is chosen so nowMs() returns msSinceEpoch at this moment
// and keeps ticking from there. For example, a wall time of 1,000,000 and a target of 400,000 give
// an offset of -600,000.
void SimClock::setNow(qint64 msSinceEpoch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frozen)
        m_frozenAt = msSinceEpoch;
    else
        m_offset = msSinceEpoch - QDateTime::currentMSecsSinceEpoch();
}

// A running clock jumps forward by ms and keeps running; a frozen one moves its fixed instant.
void SimClock::advance(qint64 ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frozen)
        m_frozenAt += ms;
    else
        m_offset += ms;
}

// Switching mode carries the current reading over so nowMs() does not jump. Freezing stores wall +
// offset, and thawing computes the offset that resumes from the frozen instant.
void SimClock::setFrozen(bool frozen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without this return, freezing an already frozen clock would overwrite m_frozenAt with wall
    // time plus a stale offset, losing any setNow/advance made while frozen.
    if (frozen == m_frozen)
        return;
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    if (frozen)
        m_frozenAt = wall + m_offset;
    else
        m_offset = m_frozenAt - wall;
    m_frozen = frozen;
}

bool SimClock::isFrozen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frozen;
}

// ---------------------------------------------------------------------------
// Construction

TradingService::TradingService(const TradingOptions &options)
    : m_options(options),
      m_market(std::make_unique<Market>(options.seed, Market::defaultInstruments(), options.marketHours)),
      m_state(std::make_unique<State>())
{
    buildOffers();
    // Freezing before setNow makes a frozen clock read exactly clockMs. Setting it first and
    // freezing afterwards would add the milliseconds that passed in between.
    m_clock.setFrozen(options.frozenClock);
    // Zero leaves the clock on wall time.
    if (options.clockMs != 0)
        m_clock.setNow(options.clockMs);
    State &s = *m_state;
    s.tokenLifetimeSec = options.tokenLifetimeSec;
    // Configuration values are kept as text. settle() reads goods-sale-percent when a sold order
    // was stored without odds of its own.
    s.config = {
        {QStringLiteral("pay-least-amount"), QStringLiteral("100")},
        {QStringLiteral("pay-handling-type"), QStringLiteral("0")},
        {QStringLiteral("pay-handling-percent"), QStringLiteral("1")},
        {QStringLiteral("pay-handling-amount"), QStringLiteral("2")},
        {QStringLiteral("order-handling-percent"), QStringLiteral("0")},
        {QStringLiteral("goods-sale-percent"), QStringLiteral("0.8")},
    };
    // Read once so every notice is dated against the same instant.
    const qint64 now = m_clock.nowMs();
    const struct
    {
        const char *title, *content;
        int daysAgo;
    } notices[] = {
        {"风险提示", "<p>交易有风险，入市需谨慎。</p><p>请合理安排资金，客服电话 400-000-0000。</p>", 0},
        {"新品种上线", "<p>恒生指数已上线，交易时间 09:15-12:00, 13:00-16:30。</p>", 2},
        {"系统维护通知", "<p>每日 05:00-06:00 为商品品种结算时间，暂停交易。</p>", 5},
    };
    for (const auto &n : notices)
        s.news.push_back(News{randomHex(12, false), QString::fromUtf8(n.title), QString::fromUtf8(n.content),
                              now - n.daysAgo * kDayMs - 3600000});
    if (options.demoAccount) {
        addUser(options.demoUser, options.demoPassword, options.demoBalance, 2);
        setBankDetails(options.demoUser, QStringLiteral("BOC"), QStringLiteral("6217000010001234567"),
                       QStringLiteral("演示用户"), QStringLiteral("北京分行"));
        // The name and phone are written only after the account exists. If addUser rejected the
        // demo name (for example, an empty one), findUser returns nullptr and nothing is written.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (User *u = findUser(s, options.demoUser)) {
            u->name = QStringLiteral("演示用户");
            u->phone = QStringLiteral("13800000000");
        }
    }
    // Started last, so the ticker's first pass sees the fully seeded state.
    if (options.startTicker)
        startTicker();
}

TradingService::~TradingService()
{
    // Threads waiting on held requests are released before the ticker is joined, so none of them
    // is left blocked while the service is destroyed.
    releaseRequests();
    stopTicker();
}

void TradingService::holdRequests()
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    // Requests stay held until releaseRequests() clears the flag.
    m_held = true;
}

void TradingService::releaseRequests()
{
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        // Clearing the flag under m_heldMutex means a waiter that checks the flag cannot miss the
        // notify that follows.
        m_held = false;
    }
    // Notifying after the lock is dropped lets woken waiters take m_heldMutex at once.
    m_heldCv.notify_all();
}

void TradingService::buildOffers()
{
    const auto &instruments = m_market->instruments();
    const QStringList amounts = {QStringLiteral("50"),  QStringLiteral("100"),  QStringLiteral("200"),
                                 QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("2000")};
    // An offer id is the first 24 hex characters of an MD5 of mode, market and code. The same mode
    // and instrument therefore get the same id on every start, whatever the seed.
    auto id = [](int mode, const Instrument &ins) {
        return QString::fromLatin1(
            QCryptographicHash::hash(QStringLiteral("trade:%1:%2:%3").arg(mode).arg(ins.market, ins.code).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex()
                .left(24));
    };
    // Modes 0 to 3 for every instrument, except that HSI has no mode-1 offer and FX instruments
    // have no mode-3 offer.
    for (int mode = 0; mode <= 3; ++mode) {
        for (size_t i = 0; i < instruments.size(); ++i) {
            const Instrument &ins = instruments[i];
            Offer o;
            o.id = id(mode, ins);
            o.mode = mode;
            o.instrument = int(i);
            o.amounts = amounts;
            switch (mode) {
            case 0:
                // Each cycle holds its time text, the inprice paid on a win and the outprice
                // returned on a loss.
                o.cycles = {{QStringLiteral("60"), 0.80, 0.05},
                            {QStringLiteral("180"), 0.80, 0.05},
                            {QStringLiteral("300"), 0.85, 0.05}};
                break;
            case 1:
                // The index closes at lunch and in the evening: no long-term offer for it.
                if (ins.code == QLatin1String("HSI"))
                    continue;
                // Fixed-time offers get their times from cyclesJson's next full hours, so the one
                // cycle has an empty time and only carries the odds.
                o.fixedTimes = true;
                o.cycles = {{QString(), 0.85, 0.10}};
                break;
            case 2:
                o.cycles = {{QStringLiteral("60"), 0.75, 0.0}};
                break;
            case 3:
                if (ins.market == QLatin1String("FX"))
                    continue;
                o.cycles = {{QStringLiteral("300"), 0.90, 0.0}, {QStringLiteral("600"), 0.90, 0.0}};
                break;
            }
            // The offer-level odds are always those of its first cycle.
            o.inprice = o.cycles.front().inprice;
            o.outprice = o.cycles.front().outprice;
            m_offers.push_back(o);
        }
    }
}

// ---------------------------------------------------------------------------
// Shared steps (m_mutex held)

TradingService::User *TradingService::findUser(State &s, const QString &name) const
{
    // The name index holds a position in s.users, and the result points at that element.
    const auto it = s.userByName.find(name);
    return it == s.userByName.end() ? nullptr : &s.users[it->second];
}

const TradingService::User *TradingService::findUser(const State &s, const QString &name) const
{
    const auto it = s.userByName.find(name);
    return it == s.userByName.end() ? nullptr : &s.users[it->second];
}

TradingService::User *TradingService::userById(State &s, const QString &id) const
{
    const auto it = s.userById.find(id);
    return it == s.userById.end() ? nullptr : &s.users[it->second];
}

QString TradingService::newToken(State &s, const User &u, qint64 now)
{
    // Expired sessions are swept now and then, so logins do not pile them up.
    if (++s.tokensSinceSweep >= 1000) {
        s.tokensSinceSweep = 0;
        for (auto it = s.tokens.begin(); it != s.tokens.end();) {
            if (now < it->second.expiresAt) {
                ++it;
                continue;
            }
            s.sessionChanged(it->first);
            // erase returns the next iterator, which keeps the loop valid while removing.
            it = s.tokens.erase(it);
        }
    }
    // The caller gets the raw token, but the map is keyed by tokenKey of it, and authorized()
    // looks it up the same way.
    const QString token = randomHex(20, true);
    const QString key = tokenKey(token);
    // Casting to qint64 before multiplying by 1000 keeps a large lifetime from overflowing int.
    s.tokens[key] = Token{u.id, now + qint64(s.tokenLifetimeSec) * 1000};
    s.sessionChanged(key);
    return token;
}

void TradingService::endOtherSessions(State &s, const QString &userId, const QString &keptToken)
{
    // Every session of userId is dropped except the one keyed by keptToken; other users' sessions
    // are never touched.
    const QString kept = tokenKey(keptToken);
    for (auto it = s.tokens.begin(); it != s.tokens.end();) {
        if (it->second.userId != userId || it->first == kept) {
            ++it;
            continue;
        }
        s.sessionChanged(it->first);
        it = s.tokens.erase(it);
    }
}

QString TradingService::newId(State &s, qint64 now)
{
    // Time first, then a counter, as a database's record ids: ids sort as their records were made.
    return QStringLiteral("%1%2")
        .arg(quint64(std::max<qint64>(0, now)) & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
        .arg(quint64(++s.idSeq) & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'));
}

TradingService::User *TradingService::authorized(Call &c)
{
    // The checks run in order: missing token, unknown token, expired token, vanished user, locked
    // account. Each failure writes its reply through c.fail and returns nullptr.
    const QString token = c.arg("access_token");
    if (token.isEmpty()) {
        c.fail(401, kMissingToken, QStringLiteral("缺少访问令牌"));
        return nullptr;
    }
    const auto it = c.s->tokens.find(tokenKey(token));
    if (it == c.s->tokens.end()) {
        c.fail(401, kInvalidToken, QStringLiteral("invalid_access_token"));
        return nullptr;
    }
    // A token whose expiresAt equals now already counts as expired; expireTokens() relies on this.
    if (c.now >= it->second.expiresAt) {
        c.fail(401, kExpiredToken, QStringLiteral("expired_token"));
        return nullptr;
    }
    User *u = userById(*c.s, it->second.userId);
    if (!u) {
        c.fail(401, kInvalidToken, QStringLiteral("invalid_access_token"));
        return nullptr;
    }
    if (u->locked) {
        c.fail(403, kAccountLocked, QStringLiteral("账号未激活，请联系管理员"));
        return nullptr;
    }
    // Every authorised request first brings orders and deposits up to the clock,
    // so that a frozen clock gives the same answers as a running ticker.
    process(*c.s, c.now);
    return u;
}

void TradingService::addBook(State &s, User &u, int type, double amount, const QString &remark, qint64 when)
{
    // The balance is rounded to cents after each entry. The book stores the rounded amount and the
    // balance it produced, so a user's books read as a running balance.
    u.amount = round2(u.amount + amount);
    s.userChanged(u);
    Book b;
    // Book ids are a decimal counter, separate from newId's record ids.
    b.id = QString::number(++s.bookSeq);
    b.userId = u.id;
    b.type = type;
    b.amount = round2(amount);
    b.balance = u.amount;
    b.remark = remark;
    b.created = when;
    s.books.push_back(b);
    s.indexBook(s.books.size() - 1);
}

void TradingService::creditDeposit(State &s, Deposit &d, qint64 when)
{
    d.completed = when;
    // The deposit's position is found by pointer arithmetic, so d must be an element of s.deposits
    // itself, not a copy.
    s.unpaidDeposits.erase(size_t(&d - s.deposits.data()));
    s.depositChanged(size_t(&d - s.deposits.data()));
    // When the user no longer exists, the deposit is still marked complete, but no book is
    // written.
    if (User *u = userById(s, d.userId))
        addBook(s, *u, 2, d.fee, QStringLiteral("入金"), when);
}

void TradingService::settle(State &s, Order &o, qint64 now)
{
    User *u = userById(s, o.userId);
    const double diff = o.endQoute - o.buyQoute;
    // Prices within 1e-9 of each other count as a draw. Direction 1 wins on a rise; any other
    // direction wins on a fall.
    const bool draw = std::fabs(diff) < 1e-9;
    const bool won = !draw && (o.direction == 1 ? diff > 0 : diff < 0);
    double credit = 0;
    if (o.status == 12) {
        // Sold before expiry: the outcome at the sale price, scaled by the odds of the sale request.
        // An order sold before orders kept their odds takes those of now.
        const double p =
            o.saleOdds >= 0 ? o.saleOdds : shownRate(s.config[QStringLiteral("goods-sale-percent")].toDouble());
        // For example, money 100, inprice 0.80, outprice 0.05 and p 0.8 give a profit of 64 on a
        // win, -76 on a loss and 0 on a draw.
        o.profit = draw ? 0 : won ? round2(o.money * o.inprice * p) : -round2(o.money * (1 - o.outprice) * p);
        // Odds above 1 scale a loss past the stake; a sale never takes more than was staked.
        o.profit = std::max(o.profit, -o.money);
        s.setStatus(o, 120);
    } else {
        // With money 100, inprice 0.80 and outprice 0.05, a win is +80 and returns 180, while a
        // loss is -95 and returns 5.
        o.profit = draw ? 0 : won ? round2(o.money * o.inprice) : -round2(o.money * (1 - o.outprice));
        s.setStatus(o, 110);
    }
    o.win = draw ? 0 : won ? 1 : -1;
    // A settlement processed late is still dated at its planned moment.
    o.closed = std::min(now, o.settleAt);
    // The stake was debited at confirmation, so the credit is the stake plus the profit; a loss of
    // -95 on 100 returns 5.
    credit = round2(o.money + o.profit);
    if (u) {
        const QString what = draw ? QStringLiteral("平") : won ? QStringLiteral("盈利") : QStringLiteral("亏损");
        addBook(s, *u, 4, credit, QStringLiteral("订单%1结算(%2)").arg(o.no, what), o.closed);
    }
}

void TradingService::process(State &s, qint64 now)
{
    // s.due is ordered by time, and every order due at or before now is taken from its front.
    while (!s.due.empty() && s.due.begin()->first <= now) {
        const size_t k = s.due.begin()->second;
        s.due.erase(s.due.begin());
        Order &o = s.orders[k];
        s.orderChanged(k);
        // The order is stepped repeatedly, so one pass can take an order far behind the clock
        // through several steps. For example, confirmAt t, expiry t+60000 and a settle delay of
        // 1000 processed at t+70000 confirm, expire and settle it together.
        for (bool changed = true; changed;) {
            changed = false;
            // Confirmation fails with status -1 when the user is gone, the market is closed at
            // confirmAt, or the balance (with 1e-9 tolerance) is below money plus fee.
            if (o.status == 0 && now >= o.confirmAt) {
                User *u = userById(s, o.userId);
                if (!u) {
                    s.setStatus(o, -1);
                    o.message = QStringLiteral("账户不存在");
                } else if (!m_market->isOpen(o.instrument, o.confirmAt)) {
                    s.setStatus(o, -1);
                    o.message = QStringLiteral("休市中");
                } else if (u->amount + 1e-9 < o.money + o.fee) {
                    s.setStatus(o, -1);
                    o.message = QStringLiteral("余额不足");
                } else {
                    // The opening price is taken at confirmAt, not at now, so late processing
                    // gives the same price as a running ticker.
                    o.buyQoute = m_market->priceAt(o.instrument, o.confirmAt);
                    const Instrument &ins = m_market->instruments()[size_t(o.instrument)];
                    addBook(
                        s, *u, 3, -o.money,
                        QStringLiteral("%1%2 订单%3")
                            .arg(o.direction == 1 ? QStringLiteral("买涨") : QStringLiteral("买跌"), ins.name, o.no),
                        o.confirmAt);
                    if (o.fee > 0)
                        addBook(s, *u, 8, -o.fee, QStringLiteral("订单%1手续费").arg(o.no), o.confirmAt);
                    s.setStatus(o, 1);
                }
                changed = true;
            } else if (o.status == 1 && now >= o.expired) {
                s.setStatus(o, 11);
                o.endQoute = m_market->priceAt(o.instrument, o.expired);
                // A negative settle delay is treated as zero.
                o.settleAt = o.expired + std::max<qint64>(0, m_options.settleDelayMs);
                changed = true;
            } else if ((o.status == 11 || o.status == 12) && now >= o.settleAt) {
                settle(s, o, now);
                changed = true;
            }
        }
        s.schedule(k); // its next step, while it is open
    }
    if (m_options.depositDelayMs > 0) {
        for (auto unpaid = s.unpaidDeposits.begin(); unpaid != s.unpaidDeposits.end();) {
            // The iterator is advanced before crediting because creditDeposit erases this deposit
            // from unpaidDeposits, which would invalidate it.
            Deposit &d = s.deposits[*unpaid++]; // crediting takes it off the list
            if (now >= d.created + m_options.depositDelayMs)
                creditDeposit(s, d, d.created + m_options.depositDelayMs);
        }
    }
}

QJsonObject TradingService::userJson(const User &u) const
{
    QJsonObject o{
        {QStringLiteral("_id"), u.id},
        {QStringLiteral("username"), u.username},
        {QStringLiteral("amount"), u.amount},
        {QStringLiteral("type"), u.type},
        {QStringLiteral("created"), utcText(u.created)},
        {QStringLiteral("updated"), utcText(u.updated)},
    };
    // profileFields hands each profile field's JSON key and member pointer to the lambda.
    // setProfile uses the same list, so the reply shows the keys the form accepts.
    User::profileFields([&](const char *key, QString User::*field) { o.insert(QLatin1String(key), u.*field); });
    return o;
}

void TradingService::setProfile(User &u, const Params &form)
{
    User::profileFields([&](const char *key, QString User::*field) {
        // Only keys present in the form overwrite a field; absent keys keep the stored value.
        if (hasParam(form, QLatin1String(key)))
            u.*field = param(form, QLatin1String(key));
    });
    // The bank is normalised to its code even when the form did not send one.
    u.bank = bankCode(u.bank);
}

QJsonObject TradingService::bookJson(const Book &b)
{
    return QJsonObject{{QStringLiteral("id"), b.id},
                       {QStringLiteral("remark"), b.remark},
                       {QStringLiteral("type"), b.type},
                       {QStringLiteral("amount"), b.amount},
                       {QStringLiteral("created"), utcText(b.created)},
                       {QStringLiteral("balance"), b.balance}};
}

QJsonObject TradingService::assetJson(int i) const
{
    const Instrument &ins = m_market->instruments()[size_t(i)];
    return QJsonObject{
        {QStringLiteral("_id"), ins.id},
        {QStringLiteral("code"), ins.code},
        {QStringLiteral("name"), ins.name},
        {QStringLiteral("decimal"), ins.decimal},
        {QStringLiteral("isgroup"), false},
        {QStringLiteral("intro"), ins.intro},
        {QStringLiteral("openingday"), 127},
        {QStringLiteral("openingtime"), ins.openingtime},
        {QStringLiteral("market"), ins.market},
        {QStringLiteral("quotation"), ins.quotation},
        {QStringLiteral("classify"), QJsonObject{{QStringLiteral("$ref"), QStringLiteral("classifies")},
                                                 {QStringLiteral("$id"), ins.id.left(16) + QStringLiteral("c1a55000")},
                                                 {QStringLiteral("$db"), QStringLiteral("trade")}}},
    };
}

QJsonArray TradingService::cyclesJson(const Offer &offer, qint64 now) const
{
    QJsonArray out;
    if (offer.fixedTimes) {
        // The next three full hours that are at least ten minutes away.
        QDateTime t = QDateTime::fromMSecsSinceEpoch(now);
        // Truncating to the full hour and adding one hour; if that hour is under ten minutes away,
        // one more is added. At 10:55 the times are 12:00, 13:00 and 14:00; at 10:40 they are
        // 11:00, 12:00 and 13:00 (local time).
        t = QDateTime(t.date(), QTime(t.time().hour(), 0)).addSecs(3600);
        if (t.toMSecsSinceEpoch() - now < 600000)
            t = t.addSecs(3600);
        for (int k = 0; k < 3; ++k, t = t.addSecs(3600))
            out.append(QJsonObject{{QStringLiteral("inprice"), offer.cycles.front().inprice},
                                   {QStringLiteral("outprice"), offer.cycles.front().outprice},
                                   {QStringLiteral("time"), fixedTimeText(t)}});
        return out;
    }
    for (const auto &c : offer.cycles)
        out.append(QJsonObject{{QStringLiteral("inprice"), c.inprice},
                               {QStringLiteral("outprice"), c.outprice},
                               {QStringLiteral("time"), c.time}});
    return out;
}

QJsonObject TradingService::tradeJson(const Offer &offer, qint64 now) const
{
    const Instrument &ins = m_market->instruments()[size_t(offer.instrument)];
    return QJsonObject{
        {QStringLiteral("name"), QStringLiteral("%1 %2").arg(ins.name, modeName(offer.mode))},
        {QStringLiteral("intro"), ins.intro},
        {QStringLiteral("trade"), offer.id},
        {QStringLiteral("market"), ins.market},
        {QStringLiteral("code"), ins.code},
        {QStringLiteral("decimal"), ins.decimal},
        {QStringLiteral("inprice"), offer.inprice},
        {QStringLiteral("outprice"), offer.outprice},
        {QStringLiteral("amounts"), QJsonArray::fromStringList(offer.amounts)},
        {QStringLiteral("cycle"), cyclesJson(offer, now)},
    };
}

QJsonObject TradingService::orderJson(const Order &o) const
{
    // An order whose offer id is unknown gets an empty trade object.
    const Offer *offer = findOffer(o.tradeId);
    QJsonObject trade;
    if (offer) {
        QStringList cycles;
        // Times are computed at the order's creation, so a fixed-time order lists the hours
        // offered when it was placed.
        for (const QJsonValue &c : cyclesJson(*offer, o.created))
            cycles << c.toObject().value(QStringLiteral("time")).toString();
        const Instrument &ins = m_market->instruments()[size_t(offer->instrument)];
        trade = QJsonObject{
            {QStringLiteral("_id"), offer->id},
            {QStringLiteral("cycle"), QJsonArray::fromStringList(cycles)},
            {QStringLiteral("createtime"), utcText(o.created)},
            {QStringLiteral("minprice"), offer->amounts.first()},
            {QStringLiteral("maxprice"), offer->amounts.last()},
            {QStringLiteral("inprice"), offer->inprice},
            {QStringLiteral("outprice"), offer->outprice},
            {QStringLiteral("mode"), offer->mode},
            {QStringLiteral("amounts"), QJsonArray::fromStringList(offer->amounts)},
            {QStringLiteral("created"), utcText(o.created)},
            {QStringLiteral("assets"), ins.id},
            {QStringLiteral("status"), 1},
        };
    }
    return QJsonObject{
        {QStringLiteral("_id"), o.id},
        {QStringLiteral("status"), o.status},
        {QStringLiteral("direction"), o.direction},
        {QStringLiteral("created"), utcText(o.created)},
        {QStringLiteral("buyQoute"), o.buyQoute},
        {QStringLiteral("money"), o.money},
        {QStringLiteral("no"), o.no},
        {QStringLiteral("__v"), 0},
        {QStringLiteral("user"), o.userId},
        {QStringLiteral("cycle"), o.cycle},
        {QStringLiteral("expired"), utcText(o.expired)},
        {QStringLiteral("mode"), o.mode},
        {QStringLiteral("win"), o.win},
        {QStringLiteral("trade"), trade},
        {QStringLiteral("assets"), assetJson(o.instrument)},
        {QStringLiteral("endQoute"), o.endQoute},
        {QStringLiteral("profit"), o.profit},
        {QStringLiteral("message"), o.message},
        {QStringLiteral("inprice"), o.inprice},
        {QStringLiteral("outprice"), o.outprice},
    };
}

const TradingService::Offer *TradingService::findOffer(const QString &tradeId) const
{
    // A linear search over all offers.
    for (const Offer &o : m_offers)
        if (o.id == tradeId)
            return &o;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Scripting hooks

void TradingService::setNow(qint64 msSinceEpoch)
{
    m_clock.setNow(msSinceEpoch);
    // Orders and deposits are moved to the new time at once, without waiting for the ticker.
    processNow();
}

void TradingService::advance(qint64 ms)
{
    m_clock.advance(ms);
    processNow();
}

bool TradingService::setPrice(const QString &market, const QString &code, double price)
{
    Change change(*this);
    m_state->changes.adjustments = m_state->changes.tracked;
    return m_market->setPrice(m_market->find(market, code), m_clock.nowMs(), price);
}

double TradingService::price(const QString &market, const QString &code) const
{
    const int i = m_market->find(market, code);
    return i < 0 ? 0 : m_market->priceAt(i, m_clock.nowMs());
}

bool TradingService::isOpen(const QString &market, const QString &code) const
{
    return m_market->isOpen(m_market->find(market, code), m_clock.nowMs());
}

QString TradingService::addUser(const QString &name, const QString &password, double balance, int type)
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    const User *u = createUser(*m_state, name, password, balance, type, now);
    return u ? u->id : QString();
}

TradingService::User *TradingService::createUser(State &s, const QString &name, const QString &password, double balance,
                                                 int type, qint64 now)
{
    // An empty or taken name returns nullptr with no record made.
    if (name.isEmpty() || findUser(s, name))
        return nullptr;
    User u;
    u.id = newId(s, now);
    u.username = name;
    // Each account gets a fresh random salt, hashed together with the password.
    u.salt = randomHex(8, true);
    u.passwordHash = passwordHash(u.salt, password);
    u.type = type;
    u.created = u.updated = now;
    s.users.push_back(u);
    s.indexUser(s.users.size() - 1);
    // A non-zero opening balance is entered as a type-6 book, so the fund flow adds up to the
    // balance. A zero balance leaves no book.
    if (balance != 0)
        addBook(s, s.users.back(), 6, balance, type == 2 ? QStringLiteral("模拟账户资金") : QStringLiteral("初始资金"),
                now);
    return &s.users.back();
}

bool TradingService::setPassword(const QString &name, const QString &password)
{
    Change change(*this);
    User *u = findUser(*m_state, name);
    if (!u)
        return false;
    // A new salt is drawn on every password change.
    u->salt = randomHex(8, true);
    u->passwordHash = passwordHash(u->salt, password);
    m_state->userChanged(*u);
    return true;
}

bool TradingService::setBalance(const QString &name, double balance)
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    User *u = findUser(*m_state, name);
    if (!u || !std::isfinite(balance))
        return false;
    // The balance is set by booking the difference; moving 1000 to 250 books -750 and keeps the
    // fund flow consistent.
    addBook(*m_state, *u, 6, balance - u->amount, QStringLiteral("资金调整"), now);
    return true;
}

double TradingService::balance(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const User *u = findUser(*m_state, name);
    // NaN, not 0, so that an unknown user is not mistaken for an empty account.
    return u ? u->amount : std::numeric_limits<double>::quiet_NaN();
}

bool TradingService::setLocked(const QString &name, bool locked)
{
    Change change(*this);
    User *u = findUser(*m_state, name);
    if (u) {
        u->locked = locked;
        m_state->userChanged(*u);
    }
    return u != nullptr;
}

bool TradingService::setBankDetails(const QString &name, const QString &bank, const QString &account,
                                    const QString &holder, const QString &branch)
{
    Change change(*this);
    User *u = findUser(*m_state, name);
    if (!u)
        return false;
    u->bank = bankCode(bank);
    u->bankaccount = account;
    u->bankholder = holder;
    u->bankbranch = branch;
    m_state->userChanged(*u);
    return true;
}

QJsonObject TradingService::user(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const User *u = findUser(*m_state, name);
    return u ? userJson(*u) : QJsonObject();
}

QString TradingService::issueToken(const QString &name)
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    const User *u = findUser(*m_state, name);
    return u ? newToken(*m_state, *u, now) : QString();
}

void TradingService::setTokenLifetime(int seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->tokenLifetimeSec = seconds;
}

void TradingService::expireTokens()
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    for (auto &kv : m_state->tokens) {
        // min keeps an earlier expiry as it was. Setting expiresAt to now makes authorized()
        // reject every token from this instant.
        kv.second.expiresAt = std::min(kv.second.expiresAt, now);
        m_state->sessionChanged(kv.first);
    }
}

QString TradingService::tradeId(int mode, const QString &market, const QString &code) const
{
    // An unknown instrument gives -1, which matches no offer, so the result is empty.
    const int i = m_market->find(market, code);
    for (const Offer &o : m_offers)
        if (o.mode == mode && o.instrument == i)
            return o.id;
    return QString();
}

QJsonArray TradingService::trades(int mode) const
{
    QJsonArray out;
    const qint64 now = m_clock.nowMs();
    for (const Offer &o : m_offers)
        if (o.mode == mode)
            out.append(tradeJson(o, now));
    return out;
}

QJsonObject TradingService::order(const QString &id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Order *o = m_state->order(id);
    return o ? orderJson(*o) : QJsonObject();
}

QJsonArray TradingService::orders(const QString &userName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray out;
    const User *u = findUser(*m_state, userName);
    if (!u)
        return out;
    const Positions &mine = m_state->ordersOf(u->id);
    // Positions are kept in creation order, so walking them backwards gives newest first.
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        out.append(orderJson(m_state->orders[*it]));
    return out;
}

bool TradingService::expireOrder(const QString &id)
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    Order *o = m_state->order(id);
    if (!o)
        return false;
    // A pending order is first confirmed by pulling confirmAt to now and processing. If
    // confirmation fails (status -1), the check below returns false.
    if (o->status == 0) {
        o->confirmAt = std::min(o->confirmAt, now);
        m_state->schedule(m_state->orderById[id]);
        process(*m_state, now);
    }
    // Orders that are already expiring, sold or settled are left alone and return false.
    if (o->status != 1)
        return false;
    o->expired = now;
    m_state->setStatus(*o, 11);
    // The closing price is taken at now, and settleAt = now makes settle() date the close at now.
    o->endQoute = m_market->priceAt(o->instrument, now);
    o->settleAt = now;
    m_state->orderChanged(m_state->orderById[id]);
    settle(*m_state, *o, now); // its planned steps are passed over from now on
    return true;
}

void TradingService::processNow()
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    process(*m_state, now);
}

QJsonArray TradingService::books(const QString &userName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray out;
    const User *u = findUser(*m_state, userName);
    if (!u)
        return out;
    const Positions &mine = m_state->booksOf(u->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        out.append(bookJson(m_state->books[*it]));
    return out;
}

int TradingService::completeDeposits()
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    State &s = *m_state;
    // The set is copied because creditDeposit erases from unpaidDeposits while the loop walks it.
    // These credits are dated now, whatever depositDelayMs is.
    const std::set<size_t> unpaid = s.unpaidDeposits; // crediting takes each off the list
    for (const size_t k : unpaid)
        creditDeposit(s, s.deposits[k], now);
    return int(unpaid.size());
}

void TradingService::setConfig(const QString &name, const QString &value)
{
    Change change(*this);
    m_state->config[name] = value;
    m_state->configChanged();
}

QString TradingService::config(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_state->config.find(name);
    return it == m_state->config.end() ? QString() : it->second;
}

void TradingService::addNews(const QString &title, const QString &content)
{
    const qint64 now = m_clock.nowMs();
    Change change(*this);
    m_state->news.push_back(News{newId(*m_state, now), title, content, now});
}

std::vector<QMap<QString, QString>> TradingService::logRecords() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy, so the caller can read it after the lock is released.
    return std::vector<QMap<QString, QString>>(m_state->logs.begin(), m_state->logs.end());
}

void TradingService::clearLogRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->logs.clear();
    // The byte count is reset together with the records it counts.
    m_state->logBytes = 0;
}

// ---------------------------------------------------------------------------
// Ticker

void TradingService::startTicker()
{
    // Returns at once if a ticker thread is already running.
    if (m_ticker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_tickerMutex);
        // The flag is reset before the thread starts, so a flag left by an earlier stopTicker does
        // not end the new loop at once.
        m_tickerStop = false;
    }
    m_ticker = std::thread([this] { tickerLoop(); });
}

void TradingService::stopTicker()
{
    {
        std::lock_guard<std::mutex> lock(m_tickerMutex);
        // The flag is set under m_tickerMutex so the loop cannot miss it between its check and its
        // wait.
        m_tickerStop = true;
    }
    m_tickerCv.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
}

void TradingService::tickerLoop()
{
    std::unique_lock<std::mutex> lock(m_tickerMutex);
    while (!m_tickerStop) {
        // Intervals below 10 ms are raised to 10. A notify from stopTicker ends the wait early.
        m_tickerCv.wait_for(lock, std::chrono::milliseconds(std::max(10, m_options.tickerIntervalMs)));
        if (m_tickerStop)
            break;
        // The ticker mutex is released during processing, so stopTicker can set the flag without
        // waiting for a whole pass.
        lock.unlock();
        processNow();
        lock.lock();
    }
}

// ---------------------------------------------------------------------------
// In-process fixture

LocalService::LocalService(const TradingOptions &options) : m_service(options)
{
    // Routes are installed before the server starts, so the first request finds them.
    m_service.installAll(m_server);
    m_server.start();
}

LocalService::~LocalService()
{
    // The server stops before the ticker, so no request arrives while orders are no longer being
    // processed.
    m_server.stop();
    m_service.stopTicker();
}

QString LocalService::tradeBase() const
{
    return QString::fromStdString(m_server.url("/v1/"));
}

QString LocalService::quoteBase() const
{
    return QString::fromStdString(m_server.url("/"));
}

QString LocalService::logUrl() const
{
    return QString::fromStdString(m_server.url("/log"));
}

QString LocalService::updateUrl() const
{
    return QString::fromStdString(m_server.url("/apps/list"));
}

QString LocalService::token(const QString &user)
{
    // The token comes without a login request and lasts for the service's current token lifetime.
    return m_service.issueToken(user);
}

} // namespace sim
