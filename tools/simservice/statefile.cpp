// The state file: accounts, orders, fund flow, deposits, withdrawals, notices, sessions,
// configuration and price adjustments, saved and loaded whole.
#include "records.h"
#include "servicehelpers.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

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

bool TradingService::saveState(const QString &path, QString *error) const
{
    QJsonObject root;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const State &s = *m_state;
        QJsonArray users;
        for (const User &u : s.users) {
            QJsonObject o = userJson(u);
            o.insert(QStringLiteral("salt"), u.salt);
            o.insert(QStringLiteral("passwordHash"), u.passwordHash);
            o.insert(QStringLiteral("proxy"), u.proxy);
            o.insert(QStringLiteral("locked"), u.locked);
            o.insert(QStringLiteral("createdMs"), double(u.created));
            o.insert(QStringLiteral("updatedMs"), double(u.updated));
            users.append(o);
        }
        QJsonObject config;
        for (const auto &kv : s.config)
            config.insert(kv.first, kv.second);
        QJsonObject adjustments;
        for (const auto &kv : m_market->adjustments()) {
            QJsonArray list;
            for (const auto &a : kv.second)
                list.append(QJsonArray{double(a.first), a.second});
            adjustments.insert(m_market->instruments()[size_t(kv.first)].market + QLatin1Char(':') +
                                   m_market->instruments()[size_t(kv.first)].code,
                               list);
        }
        std::vector<Session> sessions;
        for (const auto &kv : s.tokens)
            sessions.push_back(Session{kv.first, kv.second.userId, kv.second.expiresAt});
        root = QJsonObject{{QStringLiteral("format"), 1},
                           {QStringLiteral("seed"), QString::number(m_market->seed())},
                           {QStringLiteral("users"), users},
                           {QStringLiteral("orders"), recordsToState(s.orders)},
                           {QStringLiteral("books"), recordsToState(s.books)},
                           {QStringLiteral("deposits"), recordsToState(s.deposits)},
                           {QStringLiteral("outflows"), recordsToState(s.outflows)},
                           {QStringLiteral("news"), recordsToState(s.news)},
                           {QStringLiteral("config"), config},
                           {QStringLiteral("adjustments"), adjustments},
                           {QStringLiteral("bookSeq"), double(s.bookSeq)},
                           {QStringLiteral("orderSeq"), double(s.orderSeq)},
                           {QStringLiteral("idSeq"), double(s.idSeq)},
                           {QStringLiteral("sessions"), recordsToState(sessions)}};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The file holds password hashes, bank accounts and identity card numbers: readable by the
    // service's own user only. The mode is set before anything is written, and the file that
    // replaces an older one takes this mode, not the older one's.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool TradingService::loadState(const QString &path, QString *error)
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
    const QJsonObject root = doc.object();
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

} // namespace sim
