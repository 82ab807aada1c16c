// The kept state between the service and its store: what a change touched goes to the store as a
// batch, a new database gets the whole state, and a start reads the database's records.
#include "statestore.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

TradingService::PriceAdjustments TradingService::priceAdjustments(const Adjustments &all) const
{
    PriceAdjustments out;
    for (const auto &kv : all) {
        const Instrument &ins = m_market->instruments()[size_t(kv.first)];
        out[ins.market + QLatin1Char(':') + ins.code] = kv.second;
    }
    return out;
}

TradingService::Adjustments TradingService::marketAdjustments(const PriceAdjustments &all) const
{
    Adjustments out;
    for (const auto &kv : all) {
        const int colon = kv.first.indexOf(QLatin1Char(':'));
        const int i = m_market->find(kv.first.left(colon), kv.first.mid(colon + 1));
        if (i >= 0)
            out[i] = kv.second;
    }
    return out;
}

std::unique_ptr<TradingService::State> TradingService::freshState() const
{
    auto s = std::make_unique<State>();
    std::lock_guard<std::mutex> lock(m_mutex);
    s->config = m_state->config;
    s->tokenLifetimeSec = m_state->tokenLifetimeSec;
    return s;
}

TradingService::Batch TradingService::wholeState(const State &s, const Adjustments &adjustments) const
{
    Batch b;
    auto all = [](const auto &list, auto &rows) {
        for (size_t k = 0; k < list.size(); ++k)
            rows.emplace_back(k, list[k]);
    };
    all(s.users, b.users);
    all(s.orders, b.orders);
    all(s.books, b.books);
    all(s.deposits, b.deposits);
    all(s.outflows, b.outflows);
    all(s.news, b.news);
    for (const auto &kv : s.tokens)
        b.sessions.push_back(Session{kv.first, kv.second.userId, kv.second.expiresAt});
    b.config = s.config;
    b.adjustmentsChanged = true;
    b.adjustments = priceAdjustments(adjustments);
    b.bookSeq = s.bookSeq;
    b.orderSeq = s.orderSeq;
    b.idSeq = s.idSeq;
    return b;
}

TradingService::Batch TradingService::takeChanges()
{
    State &s = *m_state;
    State::Changes &ch = s.changes;
    Batch b;
    for (const QString &id : ch.users) {
        const auto it = s.userById.find(id);
        if (it != s.userById.end() && it->second < ch.userCount)
            b.users.emplace_back(it->second, s.users[it->second]);
    }
    for (const size_t k : ch.orders)
        if (k < ch.orderCount)
            b.orders.emplace_back(k, s.orders[k]);
    for (const size_t k : ch.deposits)
        if (k < ch.depositCount)
            b.deposits.emplace_back(k, s.deposits[k]);
    // Records past the length the store has are new.
    auto added = [](const auto &list, size_t from, auto &rows) {
        for (size_t k = from; k < list.size(); ++k)
            rows.emplace_back(k, list[k]);
    };
    added(s.users, ch.userCount, b.users);
    added(s.orders, ch.orderCount, b.orders);
    added(s.books, ch.bookCount, b.books);
    added(s.deposits, ch.depositCount, b.deposits);
    added(s.outflows, ch.outflowCount, b.outflows);
    added(s.news, ch.newsCount, b.news);
    for (const QString &key : ch.sessions) {
        const auto it = s.tokens.find(key);
        if (it == s.tokens.end())
            b.endedSessions.push_back(key);
        else
            b.sessions.push_back(Session{key, it->second.userId, it->second.expiresAt});
    }
    if (ch.config)
        b.config = s.config;
    if (ch.adjustments) {
        b.adjustmentsChanged = true;
        b.adjustments = priceAdjustments(m_market->adjustments());
    }
    b.bookSeq = s.bookSeq;
    b.orderSeq = s.orderSeq;
    b.idSeq = s.idSeq;
    s.changesTaken();
    return b;
}

uint64_t TradingService::queueChanges()
{
    if (!m_store)
        return 0;
    Batch b = takeChanges();
    // Nothing changed: the caller still waits for what others changed before, which it may show.
    if (!b.hasRecords())
        return m_store->lastQueued();
    return m_store->queue(std::move(b));
}

void TradingService::waitCommitted(uint64_t batch)
{
    QString why;
    if (batch == 0 || m_store->waitCommitted(batch, &why))
        return;
    // Answering now could report a change that a crash would lose.
    std::fprintf(stderr, "zub-simservice: cannot write the state database %s: %s; stopping\n", qPrintable(m_statePath),
                 qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

bool TradingService::keepState(const QString &path, QString *error, bool *found)
{
    if (found)
        *found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_store) {
            if (error)
                *error = QStringLiteral("the state is kept in %1 already").arg(m_statePath);
            return false;
        }
    }
    // The file is opened by SQLite alone while it may be a database another store of this process
    // has: a descriptor of its own, once closed, would end that store's lock.
    bool notDatabase = false;
    std::unique_ptr<Store> store = Store::open(path, error, &notDatabase);
    if (!store && notDatabase) {
        if (!importEarlierState(path, error))
            return false;
        store = Store::open(path, error);
    }
    if (!store)
        return false;
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        store->abandon();
        return false;
    };
    std::unique_ptr<State> loaded;
    Adjustments adjustments;
    if (!store->isEmpty()) {
        // Read without the lock: the requests wait meanwhile, and the state in memory is replaced.
        loaded = freshState();
        PriceAdjustments stored;
        QString why;
        if (!store->load(*loaded, stored, &why))
            return refuse(why);
        for (size_t k = 0; k < loaded->orders.size(); ++k)
            if (loaded->orders[k].instrument < 0 ||
                size_t(loaded->orders[k].instrument) >= m_market->instruments().size())
                return refuse(
                    QStringLiteral("damaged database %1: orders, row %2: no such instrument").arg(path).arg(k));
        loaded->indexAll();
        adjustments = marketAdjustments(stored);
    }
    // The store takes every change from the moment it has the state: also those the clock makes
    // at once on what was loaded.
    const bool read = loaded != nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    QString why;
    if (loaded) {
        Batch counters;
        counters.bookSeq = loaded->bookSeq;
        counters.orderSeq = loaded->orderSeq;
        counters.idSeq = loaded->idSeq;
        if (!store->takeOver(counters, &why))
            return refuse(why);
        m_market->setAdjustments(adjustments);
        m_state = std::move(loaded);
    } else if (!store->takeOver(wholeState(*m_state, m_market->adjustments()), &why)) {
        return refuse(why);
    }
    m_state->changes.tracked = true;
    m_state->changesTaken();
    m_statePath = path;
    m_store = std::move(store);
    if (found)
        *found = read;
    return true;
}

} // namespace sim
