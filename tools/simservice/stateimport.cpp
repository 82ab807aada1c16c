// The import of a state file of an earlier version (one JSON object, with the journals of the
// changes made since it was written) into a database that takes its place.
#include "servicehelpers.h"
#include "statestore.h"

#include <QFile>
#include <QHash>
#include <QVector>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// A record with a static fields(fn) list, from its object in the file.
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

bool TradingService::readEarlierState(const QByteArray &file, const QByteArray &oldJournal, const QByteArray &journal,
                                      State &s, Adjustments &adjustments, QString *error) const
{
    QJsonObject root;
    {
        QJsonParseError perr{};
        const QJsonDocument doc = QJsonDocument::fromJson(file, &perr);
        if (perr.error != QJsonParseError::NoError || !doc.isObject() ||
            doc.object().value(QStringLiteral("format")).toInt() != 1) {
            if (error)
                *error = QStringLiteral("neither a state database of this service nor a state file of an earlier "
                                        "version: %1")
                             .arg(perr.errorString());
            return false;
        }
        root = doc.object();
    } // the document goes: the journal's changes to the tree then copy none of it
    // The journal a fold set aside, then the one after it.
    QString why;
    const QByteArray *const segments[2] = {&oldJournal, &journal};
    if (!applyJournal(root, segments, &why)) {
        if (error)
            *error = QStringLiteral("invalid state file: %1").arg(why);
        return false;
    }
    auto ms = [](const QJsonValue &v) { return qint64(v.toDouble()); };
    State *state = &s;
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
    for (Order &x : orders) {
        // The earlier version took a sale's odds at its settlement and kept none on the order.
        x.saleOdds = -1;
        if (x.instrument >= 0 && size_t(x.instrument) < m_market->instruments().size())
            state->orders.push_back(x);
    }
    const QJsonObject config = root.value(QStringLiteral("config")).toObject();
    for (auto it = config.begin(); it != config.end(); ++it) {
        if (!it.value().isString())
            return refuse(QStringLiteral("config.%1: not a text").arg(it.key()));
        state->config[it.key()] = it.value().toString();
    }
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
    return true;
}

namespace {

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool syncFolderOf(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('.')).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A whole file from a descriptor, or a journal by its name (one that is not there reads empty).
bool readAll(int fd, QByteArray *out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buffer, int(n));
    }
}

bool readJournal(const QString &path, QByteArray *out, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT)
        return true;
    const bool ok = fd >= 0 && readAll(fd, out);
    if (!ok && error)
        *error = systemError(path);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// `from` also under the name `to`; a file already there under that name is kept, and refuses the
// import, unless it is this same file (an import a crash cut short made it).
bool keepAs(const QString &from, const QString &to, bool *kept, QString *error)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    *kept = false;
    if (::link(f.constData(), t.constData()) == 0) {
        *kept = true;
        return true;
    }
    if (errno == ENOENT)
        return true;
    struct stat a, b;
    if (errno == EEXIST && ::lstat(f.constData(), &a) == 0 && ::lstat(t.constData(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
        *kept = true;
        return true;
    }
    if (error)
        *error = errno == EEXIST ? QStringLiteral("%1 is there already; move it away first").arg(to) : systemError(to);
    return false;
}

} // namespace

bool TradingService::importEarlierState(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A service of the earlier version that still runs on the file would lose what it answers
    // from now on.
    const int earlierLock = ::open((name + ".lock").constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (earlierLock >= 0) {
        const bool held = ::flock(earlierLock, LOCK_EX | LOCK_NB) != 0;
        ::close(earlierLock);
        if (held)
            return fail(QStringLiteral("a service of an earlier version keeps its state in %1").arg(path));
    }
    // One import at a time: the file's lock, held until the database has taken its place; a
    // service that gets the lock after that finds another file under the name.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(path));
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat opened, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("another service is importing %1").arg(path));
    if (::fstat(fd, &opened) != 0 || ::stat(name.constData(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino)
        return fail(QStringLiteral("%1 was replaced while it was read; start again").arg(path));
    QByteArray file, oldJournal, journal;
    if (!readAll(fd, &file))
        return fail(systemError(path));
    const QString oldJournalPath = path + QStringLiteral(".journal.old"),
                  journalPath = path + QStringLiteral(".journal");
    if (!readJournal(oldJournalPath, &oldJournal, error) || !readJournal(journalPath, &journal, error))
        return false;
    std::unique_ptr<State> state = freshState();
    Adjustments adjustments;
    if (!readEarlierState(file, oldJournal, journal, *state, adjustments, error))
        return false;
    file.clear();
    oldJournal.clear();
    journal.clear();

    // The database is made beside the file, whole, in one transaction, and closed (everything in
    // its one file) before it takes the file's name.
    const QString temp = path + QStringLiteral(".importing");
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData()); // an import a crash cut short: its file is this lock's
    ::unlink((tempName + "-wal").constData());
    {
        std::unique_ptr<Store> store = Store::open(temp, error);
        if (!store)
            return false;
        if (!store->takeOver(wholeState(*state, adjustments), error)) {
            store->abandon();
            ::unlink(tempName.constData());
            return false;
        }
    }
    // The earlier files stay, under names that say they were imported; then the database takes
    // the file's name in one step.
    const QString kept = path + QStringLiteral(".json-imported");
    bool keptFile = false, keptOld = false, keptJournal = false;
    if (!keepAs(path, kept, &keptFile, error) ||
        !keepAs(oldJournalPath, kept + QStringLiteral(".journal.old"), &keptOld, error) ||
        !keepAs(journalPath, kept + QStringLiteral(".journal"), &keptJournal, error) || !keptFile) {
        ::unlink(tempName.constData());
        return keptFile || fail(systemError(kept));
    }
    if (::rename(tempName.constData(), name.constData()) != 0) {
        const QString why = systemError(path);
        ::unlink(tempName.constData());
        return fail(why);
    }
    // The journals and the earlier version's lock file are the database's now: their names go.
    ::unlink(QFile::encodeName(oldJournalPath).constData());
    ::unlink(QFile::encodeName(journalPath).constData());
    ::unlink((name + ".lock").constData());
    if (!syncFolderOf(path))
        return fail(systemError(path));
    std::fprintf(stderr,
                 "zub-simservice: %s was the state file of an earlier version%s: imported into a database in its "
                 "place; the earlier file is kept as %s\n",
                 qPrintable(path),
                 keptOld && keptJournal   ? " with both its journals"
                 : keptOld || keptJournal ? " with its journal"
                                          : "",
                 qPrintable(kept));
    std::fflush(stderr);
    return true;
}

} // namespace sim
