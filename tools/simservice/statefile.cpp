// The state file: accounts, orders, fund flow, deposits, withdrawals, notices, sessions,
// configuration and price adjustments, saved and loaded whole; and, while the state is kept, the
// journal of the changes made since the file was last written.
#include "records.h"
#include "servicehelpers.h"

#include "statejournal.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace sim {

namespace {

// A record with a static fields(fn) list, to and from its state-file object
// (texts, whole numbers, amounts and times in ms, all as JSON strings or numbers).
template <typename R> QJsonObject recordToState(const R &r)
{
    QJsonObject o;
    R::fields([&](const char *key, auto member) { o.insert(QLatin1String(key), QJsonValue(r.*member)); });
    return o;
}

template <typename R> R recordFromState(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    R r;
    R::fields([&](const char *key, auto member) {
        using T = std::decay_t<decltype(r.*member)>;
        r.*member = o.value(QLatin1String(key)).toVariant().value<T>();
    });
    return r;
}

template <typename Records> QJsonArray recordsToState(const Records &records)
{
    QJsonArray out;
    for (const auto &r : records)
        out.append(recordToState(r));
    return out;
}

// A state file is taken whole or not at all: a member of the wrong type (a text amount, a
// number for a name) or a negative or non-finite amount refuses the file, so a bad file is
// never half loaded and then saved over.
template <typename R>
bool recordsFromState(const QJsonValue &v, const char *what, std::vector<R> *out, QString *error,
                      bool moneyNonNegative = false)
{
    if (!v.isUndefined() && !v.isArray()) {
        *error = QStringLiteral("%1: not a list").arg(QLatin1String(what));
        return false;
    }
    int index = 0;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isObject()) {
            *error = QStringLiteral("%1[%2]: not an object").arg(QLatin1String(what)).arg(index);
            return false;
        }
        const QJsonObject o = e.toObject();
        bool ok = true;
        R::fields([&](const char *key, auto member) {
            using T = std::decay_t<decltype(std::declval<R>().*member)>;
            const QJsonValue m = o.value(QLatin1String(key));
            if (!ok || m.isUndefined())
                return;
            bool fits = true;
            if constexpr (std::is_same_v<T, QString>)
                fits = m.isString();
            else if constexpr (std::is_same_v<T, bool>)
                fits = m.isBool();
            else
                fits = m.isDouble() && std::isfinite(m.toDouble());
            if constexpr (std::is_floating_point_v<T>) {
                const QString k = QLatin1String(key);
                if (fits &&
                    (k == QLatin1String("money") || k == QLatin1String("fee") || k == QLatin1String("amount")) &&
                    moneyNonNegative && m.toDouble() < 0)
                    fits = false;
            }
            if (!fits) {
                *error = QStringLiteral("%1[%2].%3: wrong type or value")
                             .arg(QLatin1String(what))
                             .arg(index)
                             .arg(QLatin1String(key));
                ok = false;
            }
        });
        if (!ok)
            return false;
        out->push_back(recordFromState<R>(e));
        ++index;
    }
    return true;
}

} // namespace

QJsonObject TradingService::userStateJson(const User &u) const
{
    QJsonObject o = userJson(u);
    o.insert(QStringLiteral("salt"), u.salt);
    o.insert(QStringLiteral("passwordHash"), u.passwordHash);
    o.insert(QStringLiteral("proxy"), u.proxy);
    o.insert(QStringLiteral("locked"), u.locked);
    o.insert(QStringLiteral("createdMs"), double(u.created));
    o.insert(QStringLiteral("updatedMs"), double(u.updated));
    return o;
}

QJsonObject TradingService::adjustmentsJson(const Adjustments &all) const
{
    QJsonObject adjustments;
    for (const auto &kv : all) {
        QJsonArray list;
        for (const auto &a : kv.second)
            list.append(QJsonArray{double(a.first), a.second});
        const Instrument &ins = m_market->instruments()[size_t(kv.first)];
        adjustments.insert(ins.market + QLatin1Char(':') + ins.code, list);
    }
    return adjustments;
}

// What the state file holds, copied under the lock and written without it.
struct TradingService::Snapshot
{
    std::deque<User> users;
    std::map<QString, Token> tokens;
    std::deque<Order> orders;
    std::vector<Book> books;
    std::vector<Deposit> deposits;
    std::vector<Outflow> outflows;
    std::vector<News> news;
    std::map<QString, QString> config;
    Adjustments adjustments;
    qint64 bookSeq = 0, orderSeq = 0, idSeq = 0;
};

std::unique_ptr<TradingService::Snapshot> TradingService::snapshot() const
{
    const State &s = *m_state;
    auto snap = std::make_unique<Snapshot>();
    snap->users = s.users;
    snap->tokens = s.tokens;
    snap->orders = s.orders;
    snap->books = s.books;
    snap->deposits = s.deposits;
    snap->outflows = s.outflows;
    snap->news = s.news;
    snap->config = s.config;
    snap->adjustments = m_market->adjustments();
    snap->bookSeq = s.bookSeq;
    snap->orderSeq = s.orderSeq;
    snap->idSeq = s.idSeq;
    return snap;
}

namespace {

// Buffered writing to a file descriptor, in pieces of a few megabytes.
class FileWriter
{
public:
    explicit FileWriter(int fd) : m_fd(fd) { m_buffer.reserve(kPiece + 65536); }
    void put(const QByteArray &bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() >= kPiece)
            flush();
    }
    bool flush()
    {
        m_ok = m_ok && StateJournal::writeAll(m_fd, m_buffer.constData(), m_buffer.size());
        m_buffer.resize(0);
        return m_ok;
    }

private:
    static constexpr int kPiece = 4 << 20;
    int m_fd;
    QByteArray m_buffer;
    bool m_ok = true;
};

} // namespace

// The file is one JSON object, written a record at a time: neither the whole tree nor the whole
// text is ever in memory, and the cost is linear in the records. One record a line, for a reader.
bool TradingService::writeSnapshot(int fd, const Snapshot &snap) const
{
    QJsonObject config;
    for (const auto &kv : snap.config)
        config.insert(kv.first, kv.second);
    QByteArray head = QJsonDocument(QJsonObject{{QStringLiteral("format"), 1},
                                                {QStringLiteral("seed"), QString::number(m_market->seed())},
                                                {QStringLiteral("config"), config},
                                                {QStringLiteral("adjustments"), adjustmentsJson(snap.adjustments)},
                                                {QStringLiteral("bookSeq"), double(snap.bookSeq)},
                                                {QStringLiteral("orderSeq"), double(snap.orderSeq)},
                                                {QStringLiteral("idSeq"), double(snap.idSeq)}})
                          .toJson(QJsonDocument::Compact);
    head.chop(1); // the closing brace: the lists follow
    FileWriter out(fd);
    out.put(head);
    auto list = [&](const char *name, const auto &records, auto toJson) {
        out.put(QByteArrayLiteral(",\n\"") + name + QByteArrayLiteral("\":["));
        bool first = true;
        for (const auto &r : records) {
            out.put(first ? QByteArrayLiteral("\n") : QByteArrayLiteral(",\n"));
            out.put(QJsonDocument(toJson(r)).toJson(QJsonDocument::Compact));
            first = false;
        }
        out.put(QByteArrayLiteral("]"));
    };
    list("users", snap.users, [this](const User &u) { return userStateJson(u); });
    list("orders", snap.orders, [](const Order &r) { return recordToState(r); });
    list("books", snap.books, [](const Book &r) { return recordToState(r); });
    list("deposits", snap.deposits, [](const Deposit &r) { return recordToState(r); });
    list("outflows", snap.outflows, [](const Outflow &r) { return recordToState(r); });
    list("news", snap.news, [](const News &r) { return recordToState(r); });
    list("sessions", snap.tokens, [](const std::pair<const QString, Token> &kv) {
        return recordToState(Session{kv.first, kv.second.userId, kv.second.expiresAt});
    });
    out.put(QByteArrayLiteral("}\n"));
    return out.flush();
}

bool TradingService::saveState(const QString &path, QString *error) const
{
    std::unique_ptr<Snapshot> snap;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_journal && path == m_statePath) {
            lock.unlock();
            return const_cast<TradingService *>(this)->fold(error);
        }
        snap = snapshot();
    }
    // The file holds password hashes, bank accounts and identity card numbers: readable by the
    // service's own user only.
    return StateJournal::replaceFile(
        path, [&](int fd) { return writeSnapshot(fd, *snap); }, error);
}

// The journal's lines into the saved state: records by their key, replaced or added in the order
// the lines came; sessions ended; configuration, price adjustments and counters as the last line
// has them. A line cut short by a crash is the last one and was never reported: it is left out.
// Any other damage refuses the file.
static bool applyJournal(QJsonObject &root, const QByteArray *const (&segments)[2], QString *why)
{
    struct Table
    {
        const char *name, *key;
        QVector<QJsonValue> rows; // ended sessions leave an undefined row
        QHash<QString, int> at;
        bool read = false;
    };
    Table tables[] = {{"users", "_id", {}, {}, false},     {"orders", "id", {}, {}, false},
                      {"books", "id", {}, {}, false},      {"deposits", "id", {}, {}, false},
                      {"outflows", "id", {}, {}, false},   {"news", "id", {}, {}, false},
                      {"sessions", "token", {}, {}, false}};
    auto table = [&](Table &t) {
        // A list of the saved state that is no list is left for the load to refuse.
        const QJsonValue v = root.value(QLatin1String(t.name));
        if (!t.read && (v.isUndefined() || v.isArray())) {
            t.read = true;
            for (const QJsonValue &row : v.toArray()) {
                t.at.insert(row.toObject().value(QLatin1String(t.key)).toString(), t.rows.size());
                t.rows.append(row);
            }
        }
        return t.read;
    };
    // Each line ends with a line break: the piece after the last one is empty, or a line cut short.
    int n = 0;
    for (const QByteArray *journal : segments) {
        for (int from = 0, end; (end = journal->indexOf('\n', from)) >= 0; from = end + 1, ++n) {
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray::fromRawData(journal->constData() + from, end - from));
            if (!doc.isObject()) {
                *why = QStringLiteral("journal line %1: not a record").arg(n + 1);
                return false;
            }
            const QJsonObject line = doc.object();
            for (Table &t : tables) {
                const QJsonValue v = line.value(QLatin1String(t.name));
                if (v.isUndefined())
                    continue;
                if (!v.isArray() || !table(t)) {
                    *why = QStringLiteral("journal line %1: %2").arg(n + 1).arg(QLatin1String(t.name));
                    return false;
                }
                for (const QJsonValue &row : v.toArray()) {
                    const QJsonValue key = row.toObject().value(QLatin1String(t.key));
                    if (!key.isString()) {
                        *why = QStringLiteral("journal line %1: %2 without %3")
                                   .arg(n + 1)
                                   .arg(QLatin1String(t.name), QLatin1String(t.key));
                        return false;
                    }
                    const auto it = t.at.constFind(key.toString());
                    if (it != t.at.constEnd()) {
                        t.rows[*it] = row;
                    } else {
                        t.at.insert(key.toString(), t.rows.size());
                        t.rows.append(row);
                    }
                }
            }
            const QJsonValue ended = line.value(QStringLiteral("endedSessions"));
            if (!ended.isUndefined()) {
                Table &sessions = tables[std::size(tables) - 1];
                if (!ended.isArray() || !table(sessions)) {
                    *why = QStringLiteral("journal line %1: endedSessions").arg(n + 1);
                    return false;
                }
                for (const QJsonValue &key : ended.toArray()) {
                    const auto it = sessions.at.find(key.toString());
                    if (it != sessions.at.end()) {
                        sessions.rows[*it] = QJsonValue(QJsonValue::Undefined);
                        sessions.at.erase(it);
                    }
                }
            }
            for (const char *key : {"config", "adjustments", "bookSeq", "orderSeq", "idSeq"}) {
                const QJsonValue v = line.value(QLatin1String(key));
                if (!v.isUndefined())
                    root.insert(QLatin1String(key), v); // checked with the rest of the state
            }
        }
    }
    for (Table &t : tables) {
        if (!t.read)
            continue;
        QJsonArray rows;
        for (const QJsonValue &row : qAsConst(t.rows))
            if (!row.isUndefined())
                rows.append(row);
        root.insert(QLatin1String(t.name), rows);
    }
    return true;
}

bool TradingService::loadState(const QString &path, QString *error)
{
    QJsonObject root;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        QJsonParseError perr{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &perr);
        if (perr.error != QJsonParseError::NoError || !doc.isObject() ||
            doc.object().value(QStringLiteral("format")).toInt() != 1) {
            if (error)
                *error = QStringLiteral("not a state file of this service: %1").arg(perr.errorString());
            return false;
        }
        root = doc.object();
    } // the document goes: the journal's changes to the tree then copy none of it
    // The journal a fold set aside, then the one after it.
    QByteArray old, current;
    QString why;
    if (!StateJournal::readJournal(StateJournal::oldPathFor(path), &old, error) ||
        !StateJournal::readJournal(StateJournal::pathFor(path), &current, error))
        return false;
    const QByteArray *const segments[2] = {&old, &current};
    if (!applyJournal(root, segments, &why)) {
        if (error)
            *error = QStringLiteral("invalid state file: %1").arg(why);
        return false;
    }
    old.clear();
    current.clear();
    if (!loadRoot(root, error))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loadedFrom = path;
        if (!m_journal)
            return true;
        // A state loaded while a journal is kept replaces the kept one in the file at once.
        m_state->changes.tracked = true;
        m_state->changesTaken();
    }
    return fold(error);
}

bool TradingService::loadRoot(const QJsonObject &root, QString *error)
{
    auto ms = [](const QJsonValue &v) { return qint64(v.toDouble()); };
    auto state = std::make_unique<State>();
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("invalid state file: %1").arg(why);
        return false;
    };
    // Every member read below has the type the service writes, or is absent (a file of an older
    // run); any other type is damage, and the file is refused whole rather than read as empty.
    auto isText = [](const QJsonValue &v) { return v.isUndefined() || v.isString(); };
    auto isNumber = [](const QJsonValue &v) {
        return v.isUndefined() || (v.isDouble() && std::isfinite(v.toDouble()));
    };
    const QJsonValue usersValue = root.value(QStringLiteral("users"));
    if (!usersValue.isUndefined() && !usersValue.isArray())
        return refuse(QStringLiteral("users: not a list"));
    for (const char *key : {"config", "adjustments"}) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isObject())
            return refuse(QStringLiteral("%1: not an object").arg(QLatin1String(key)));
    }
    for (const char *key : {"bookSeq", "orderSeq", "idSeq"})
        if (!isNumber(root.value(QLatin1String(key))))
            return refuse(QStringLiteral("%1: not a number").arg(QLatin1String(key)));
    int userIndex = 0;
    for (const QJsonValue &v : usersValue.toArray()) {
        if (!v.isObject())
            return refuse(QStringLiteral("users[%1]: not an object").arg(userIndex));
        const QJsonObject o = v.toObject();
        const QJsonValue amount = o.value(QStringLiteral("amount"));
        if (!o.value(QStringLiteral("_id")).isString() || !o.value(QStringLiteral("username")).isString() ||
            o.value(QStringLiteral("_id")).toString().isEmpty() ||
            o.value(QStringLiteral("username")).toString().isEmpty())
            return refuse(QStringLiteral("users[%1]._id/username: missing").arg(userIndex));
        if (!amount.isDouble() || !std::isfinite(amount.toDouble()) || amount.toDouble() < 0)
            return refuse(QStringLiteral("users[%1].amount: not a balance").arg(userIndex));
        QString wrong;
        for (const char *key : {"salt", "passwordHash", "proxy"})
            if (!isText(o.value(QLatin1String(key))))
                wrong = QLatin1String(key);
        User::profileFields([&](const char *key, QString User::*) {
            if (!isText(o.value(QLatin1String(key))))
                wrong = QLatin1String(key);
        });
        for (const char *key : {"type", "createdMs", "updatedMs"})
            if (!isNumber(o.value(QLatin1String(key))))
                wrong = QLatin1String(key);
        const QJsonValue locked = o.value(QStringLiteral("locked"));
        if (!locked.isUndefined() && !locked.isBool())
            wrong = QStringLiteral("locked");
        if (!wrong.isEmpty())
            return refuse(QStringLiteral("users[%1].%2: wrong type").arg(userIndex).arg(wrong));
        ++userIndex;
        User u;
        u.id = o.value(QStringLiteral("_id")).toString();
        u.username = o.value(QStringLiteral("username")).toString();
        u.salt = o.value(QStringLiteral("salt")).toString();
        u.passwordHash = o.value(QStringLiteral("passwordHash")).toString();
        User::profileFields(
            [&](const char *key, QString User::*field) { u.*field = o.value(QLatin1String(key)).toString(); });
        u.bank = bankCode(u.bank); // a file of older runs names the bank by its display text
        u.proxy = o.value(QStringLiteral("proxy")).toString();
        u.type = o.value(QStringLiteral("type")).toInt(2);
        u.amount = o.value(QStringLiteral("amount")).toDouble();
        u.locked = o.value(QStringLiteral("locked")).toBool();
        u.created = ms(o.value(QStringLiteral("createdMs")));
        u.updated = ms(o.value(QStringLiteral("updatedMs")));
        if (u.id.isEmpty() || u.username.isEmpty())
            continue;
        state->users.push_back(u);
    }
    std::vector<Order> orders;
    std::vector<Session> sessions;
    QString why;
    if (!recordsFromState<Order>(root.value(QStringLiteral("orders")), "orders", &orders, &why, true) ||
        !recordsFromState<Book>(root.value(QStringLiteral("books")), "books", &state->books, &why) ||
        !recordsFromState<Deposit>(root.value(QStringLiteral("deposits")), "deposits", &state->deposits, &why) ||
        !recordsFromState<Outflow>(root.value(QStringLiteral("outflows")), "outflows", &state->outflows, &why) ||
        !recordsFromState<News>(root.value(QStringLiteral("news")), "news", &state->news, &why) ||
        !recordsFromState<Session>(root.value(QStringLiteral("sessions")), "sessions", &sessions, &why))
        return refuse(why);
    for (const Session &x : sessions)
        if (!x.token.isEmpty() && !x.userId.isEmpty())
            state->tokens[x.token] = Token{x.userId, x.expiresAt};
    for (const Order &x : orders) {
        if (x.instrument >= 0 && size_t(x.instrument) < m_market->instruments().size())
            state->orders.push_back(x);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        state->config = m_state->config;
    }
    const QJsonObject config = root.value(QStringLiteral("config")).toObject();
    for (auto it = config.begin(); it != config.end(); ++it) {
        if (!it.value().isString())
            return refuse(QStringLiteral("config.%1: not a text").arg(it.key()));
        state->config[it.key()] = it.value().toString();
    }
    std::map<int, std::vector<std::pair<int64_t, double>>> adjustments;
    const QJsonObject adj = root.value(QStringLiteral("adjustments")).toObject();
    for (auto it = adj.begin(); it != adj.end(); ++it) {
        // Each adjustment is a pair [time in ms, price].
        const QJsonValue list = it.value();
        bool pairs = list.isArray();
        for (const QJsonValue &a : list.toArray())
            pairs = pairs && a.isArray() && a.toArray().size() == 2 && a.toArray().at(0).isDouble() &&
                    a.toArray().at(1).isDouble() && std::isfinite(a.toArray().at(1).toDouble());
        if (!pairs)
            return refuse(QStringLiteral("adjustments.%1: not a list of time and price").arg(it.key()));
        const int colon = it.key().indexOf(':');
        const int i = m_market->find(it.key().left(colon), it.key().mid(colon + 1));
        if (i < 0)
            continue;
        for (const QJsonValue &a : list.toArray())
            adjustments[i].emplace_back(int64_t(a.toArray().at(0).toDouble()), a.toArray().at(1).toDouble());
    }
    state->bookSeq = ms(root.value(QStringLiteral("bookSeq")));
    state->orderSeq = ms(root.value(QStringLiteral("orderSeq")));
    state->idSeq = ms(root.value(QStringLiteral("idSeq")));
    state->indexAll();
    m_market->setAdjustments(adjustments);
    std::lock_guard<std::mutex> lock(m_mutex);
    state->tokenLifetimeSec = m_state->tokenLifetimeSec;
    m_state = std::move(state);
    return true;
}

uint64_t TradingService::journalChanges()
{
    if (!m_journal)
        return 0;
    State &s = *m_state;
    State::Changes &ch = s.changes;
    QJsonObject line;
    auto put = [&](const char *key, const QJsonArray &rows) {
        if (!rows.isEmpty())
            line.insert(QLatin1String(key), rows);
    };
    QJsonArray rows;
    for (const QString &id : ch.users) {
        const auto it = s.userById.find(id);
        if (it != s.userById.end() && it->second < ch.userCount)
            rows.append(userStateJson(s.users[it->second]));
    }
    for (size_t k = ch.userCount; k < s.users.size(); ++k)
        rows.append(userStateJson(s.users[k]));
    put("users", rows);
    rows = QJsonArray();
    for (const size_t k : ch.orders)
        if (k < ch.orderCount)
            rows.append(recordToState(s.orders[k]));
    for (size_t k = ch.orderCount; k < s.orders.size(); ++k)
        rows.append(recordToState(s.orders[k]));
    put("orders", rows);
    rows = QJsonArray();
    for (size_t k = ch.bookCount; k < s.books.size(); ++k)
        rows.append(recordToState(s.books[k]));
    put("books", rows);
    rows = QJsonArray();
    for (const size_t k : ch.deposits)
        if (k < ch.depositCount)
            rows.append(recordToState(s.deposits[k]));
    for (size_t k = ch.depositCount; k < s.deposits.size(); ++k)
        rows.append(recordToState(s.deposits[k]));
    put("deposits", rows);
    rows = QJsonArray();
    for (size_t k = ch.outflowCount; k < s.outflows.size(); ++k)
        rows.append(recordToState(s.outflows[k]));
    put("outflows", rows);
    rows = QJsonArray();
    for (size_t k = ch.newsCount; k < s.news.size(); ++k)
        rows.append(recordToState(s.news[k]));
    put("news", rows);
    rows = QJsonArray();
    QJsonArray ended;
    for (const QString &key : ch.sessions) {
        const auto it = s.tokens.find(key);
        if (it == s.tokens.end())
            ended.append(key);
        else
            rows.append(recordToState(Session{key, it->second.userId, it->second.expiresAt}));
    }
    put("sessions", rows);
    put("endedSessions", ended);
    if (ch.config) {
        QJsonObject config;
        for (const auto &kv : s.config)
            config.insert(kv.first, kv.second);
        line.insert(QStringLiteral("config"), config);
    }
    if (ch.adjustments)
        line.insert(QStringLiteral("adjustments"), adjustmentsJson(m_market->adjustments()));
    s.changesTaken();
    // Nothing changed: the caller still waits for what others changed before, which it may show.
    if (line.isEmpty())
        return m_journal->lastQueued();
    line.insert(QStringLiteral("bookSeq"), double(s.bookSeq));
    line.insert(QStringLiteral("orderSeq"), double(s.orderSeq));
    line.insert(QStringLiteral("idSeq"), double(s.idSeq));
    return m_journal->append(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

void TradingService::waitStored(uint64_t line)
{
    if (line == 0 || !m_journal || m_journal->waitStored(line))
        return;
    // Answering now could report a change that a crash would lose.
    std::fprintf(stderr, "zub-simservice: cannot write the state journal of %s; stopping\n", qPrintable(m_statePath));
    std::fflush(stderr);
    std::_Exit(1);
}

bool TradingService::fold(QString *error, bool onlyIfDue)
{
    // One fold at a time; requests wait only while the journal is set aside and the state copied.
    std::lock_guard<std::mutex> folding(m_foldMutex);
    if (onlyIfDue && !foldDue())
        return true; // another fold did it meanwhile
    std::unique_ptr<Snapshot> snap;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changes made without a request (a load, an account added by the program) are queued
        // first, so the journal's lines and the copy agree.
        journalChanges();
        if (!m_journal->rotate(error))
            return false;
        snap = snapshot();
    }
    // Lines queued before the rotation go to the new journal: read again over the new file they
    // give what it holds. The file is in place before the old journal goes.
    qint64 bytes = 0;
    const bool written = StateJournal::replaceFile(
        m_statePath,
        [&](int fd) {
            if (!writeSnapshot(fd, *snap))
                return false;
            bytes = qint64(::lseek(fd, 0, SEEK_CUR));
            return true;
        },
        error);
    snap.reset();
    if (!written || !m_journal->removeOld(error))
        return false;
    m_stateBytes = bytes;
    return true;
}

bool TradingService::foldDue() const
{
    // Rewriting the file costs in proportion to the state, so it waits until the journal is
    // several times the file: the cost per change stays the same as the state grows.
    return m_journal->hasOld() ||
           m_journal->storedBytes() >= std::max<qint64>(m_options.journalLimitBytes, 4 * m_stateBytes);
}

void TradingService::foldLoop()
{
    using namespace std::chrono;
    milliseconds pause(0);
    steady_clock::time_point retryAt;
    bool failing = false;
    std::unique_lock<std::mutex> lock(m_folderMutex);
    while (!m_folderStop) {
        m_folderCv.wait_for(lock, milliseconds(std::max(10, m_options.tickerIntervalMs)));
        if (m_folderStop || steady_clock::now() < retryAt || !foldDue())
            continue;
        lock.unlock();
        QString error;
        const bool ok = fold(&error, true);
        lock.lock();
        if (ok) {
            if (failing)
                std::fprintf(stderr, "zub-simservice: %s rewritten again\n", qPrintable(m_statePath));
            failing = false;
            pause = milliseconds(0);
            continue;
        }
        // Said once; tried again after a pause that grows to a minute. Every change meanwhile is
        // in the journal, as before.
        if (!failing)
            std::fprintf(stderr,
                         "zub-simservice: cannot rewrite %s: %s; its changes stay in the journal, trying again "
                         "later\n",
                         qPrintable(m_statePath), qPrintable(error));
        std::fflush(stderr);
        failing = true;
        pause = std::min<milliseconds>(minutes(1), std::max<milliseconds>(seconds(1), pause * 2));
        retryAt = steady_clock::now() + pause;
    }
}

void TradingService::stopFolding()
{
    {
        std::lock_guard<std::mutex> lock(m_folderMutex);
        m_folderStop = true;
    }
    m_folderCv.notify_all();
    if (m_folder.joinable())
        m_folder.join();
}

bool TradingService::keepState(const QString &path, QString *error)
{
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_journal)
            return path == m_statePath;
        auto journal = std::make_unique<StateJournal>();
        if (!journal->open(path, error))
            return false;
        m_journal = std::move(journal);
        m_statePath = path;
        m_state->changes.tracked = true;
        m_state->changesTaken();
        loaded = m_loadedFrom == path;
    }
    // A state just loaded from this file is there already: the start does not write it again,
    // however large; a long journal is folded once requests are served.
    if (loaded) {
        m_stateBytes = QFileInfo(path).size();
    } else if (!fold(error)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_journal.reset();
        m_state->changes.tracked = false;
        return false;
    }
    m_folderStop = false;
    m_folder = std::thread([this] { foldLoop(); });
    return true;
}

} // namespace sim
