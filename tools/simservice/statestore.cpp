#include "statestore.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

const char kFormat[] = "1"; // the layout of the tables below

template <typename T> const char *columnType()
{
    if constexpr (std::is_same_v<T, QString>)
        return "TEXT";
    else if constexpr (std::is_floating_point_v<T>)
        return "REAL";
    else
        return "INTEGER";
}

template <typename T> void bindValue(sqlite3_stmt *st, int i, const T &v)
{
    if constexpr (std::is_same_v<T, QString>) {
        const QByteArray text = v.toUtf8();
        sqlite3_bind_text(st, i, text.constData(), text.size(), SQLITE_TRANSIENT);
    } else if constexpr (std::is_floating_point_v<T>) {
        sqlite3_bind_double(st, i, v);
    } else {
        sqlite3_bind_int64(st, i, sqlite3_int64(v));
    }
}

// A value of the type its column was made with; false for any other (damage).
template <typename T> bool readValue(sqlite3_stmt *st, int i, T &v)
{
    const int type = sqlite3_column_type(st, i);
    if constexpr (std::is_same_v<T, QString>) {
        if (type != SQLITE_TEXT)
            return false;
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
            return false;
        v = sqlite3_column_double(st, i);
    } else {
        if (type != SQLITE_INTEGER)
            return false;
        v = T(sqlite3_column_int64(st, i));
    }
    return true;
}

// A record's columns, as its fields() lists them.
template <typename R> QStringList columns(bool withTypes)
{
    QStringList out;
    R::fields([&](const char *key, auto member) {
        using T = std::decay_t<decltype(std::declval<R>().*member)>;
        out << (withTypes ? QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(columnType<T>()))
                          : QStringLiteral("\"%1\"").arg(QLatin1String(key)));
    });
    return out;
}

template <typename R> int bindRecord(sqlite3_stmt *st, int first, const R &r)
{
    int i = first;
    R::fields([&](const char *, auto member) { bindValue(st, i++, r.*member); });
    return i;
}

bool step(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// The records kept by their position in the service's lists.
constexpr const char *kListed[] = {"users", "orders", "books", "deposits", "outflows", "news"};

// Columns added to a table of this layout later: a database made before has them added at its
// first write, and its rows read until then with the value the column gives them.
struct AddedColumn
{
    const char *table, *column, *type, *earlier;
};
constexpr AddedColumn kAdded[] = {{"orders", "saleOdds", "REAL", "-1"}};

QString addedName(const AddedColumn &a)
{
    return QStringLiteral("%1.%2").arg(QLatin1String(a.table), QLatin1String(a.column));
}

} // namespace

struct TradingService::Store::Statements
{
    sqlite3_stmt *users = nullptr, *orders = nullptr, *books = nullptr, *deposits = nullptr, *outflows = nullptr,
                 *news = nullptr, *session = nullptr, *endSession = nullptr, *config = nullptr,
                 *clearAdjustments = nullptr, *adjustment = nullptr, *counter = nullptr, *begin = nullptr,
                 *commit = nullptr, *rollback = nullptr;
    ~Statements()
    {
        for (sqlite3_stmt *st : {users, orders, books, deposits, outflows, news, session, endSession, config,
                                 clearAdjustments, adjustment, counter, begin, commit, rollback})
            sqlite3_finalize(st);
    }
};

TradingService::Store::~Store()
{
    m_st.reset();
    if (m_db)
        sqlite3_close(m_db); // the log goes into the file: nothing is rewritten
}

QString TradingService::Store::reason(const char *what) const
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(m_db)));
}

bool TradingService::Store::exec(const char *sql, QString *error)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (error)
        *error = reason(sql);
    return false;
}

bool TradingService::Store::prepare(sqlite3_stmt **st, const QString &sql, QString *error)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, text.constData(), text.size(), SQLITE_PREPARE_PERSISTENT, st, nullptr) == SQLITE_OK)
        return true;
    if (error)
        *error = reason(text.constData());
    return false;
}

// Why the database at `name`, or the log SQLite makes beside it, cannot be written; empty when
// both can. Told instead of damage, as the file is then likely whole.
static QString notWritable(const QByteArray &name)
{
    const QString path = QFile::decodeName(name);
    if (::access(name.constData(), W_OK) != 0 && errno != ENOENT)
        return QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const int slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1 cannot be written: its folder %2: %3 (the database's log is made beside it)")
            .arg(path, QFile::decodeName(folder), QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

std::unique_ptr<TradingService::Store> TradingService::Store::open(const QString &path, QString *error,
                                                                   bool *notDatabase)
{
    const QByteArray name = QFile::encodeName(path);
    if (notDatabase)
        *notDatabase = false;
    // Password hashes, bank accounts and identity numbers: the database is its owner's alone from
    // its first byte, and SQLite gives its side files the database's mode. Made empty here, it is
    // a new database to any start that finds it so, and a start that does not get its lock leaves
    // it, as every file, to the one that does.
    struct stat st;
    auto linkedLog = [&](const QByteArray &log) {
        if (::lstat(log.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return false;
        if (error)
            *error = QStringLiteral("%1: a symbolic link, refused (the service opens its own files only)")
                         .arg(QFile::decodeName(log));
        return true;
    };
    if (::stat(name.constData(), &st) != 0) {
        const bool absent = errno == ENOENT;
        if (absent && linkedLog(name + "-wal"))
            return nullptr;
        const int fd = absent ? ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
        if (fd < 0 && errno != EEXIST) {
            const QString failed = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            const QString why = notWritable(name);
            if (error)
                *error = why.isEmpty() ? failed : why;
            return nullptr;
        }
        if (fd >= 0)
            ::close(fd);
    }
    std::unique_ptr<Store> store(new Store);
    store->m_path = path;
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        store->abandon();
        return nullptr;
    };
    // Not writable, said as such; else what SQLite says, as damage.
    auto unusable = [&](const QString &damaged) {
        const QString why = notWritable(name);
        return refuse(
            !why.isEmpty()
                ? why
                : QStringLiteral("%1: %2: %3").arg(path, damaged, QString::fromUtf8(sqlite3_errmsg(store->m_db))));
    };
    // The lock: exclusive before the first read, so the first access locks the file itself (not
    // a name, so any path or link to it meets the lock), the lock is held until the database is
    // closed, and the log's index is kept in memory, with no shared-memory side file. A start
    // that does not get it holds a lock all the same until it closes, which another start may
    // need: so it closes and tries again a few times, as two starts at once may each hold the
    // other off, and then gives way to the service that has it.
    std::minstd_rand pause(std::random_device{}());
    for (int attempt = 0;; ++attempt) {
        if (sqlite3_open_v2(name.constData(), &store->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            return store->m_db ? unusable(QStringLiteral("cannot open")) : refuse(QStringLiteral("cannot open"));
        if (sqlite3_db_readonly(store->m_db, "main") == 1)
            return unusable(QStringLiteral("opened read-only"));
        store->m_walName = QByteArray(sqlite3_db_filename(store->m_db, "main")) + "-wal";
        if (linkedLog(store->m_walName)) {
            store->abandon();
            return nullptr;
        }
        QString why;
        if (!store->exec("PRAGMA locking_mode=EXCLUSIVE", &why))
            return refuse(why);
        if (store->exec("BEGIN IMMEDIATE", nullptr))
            break;
        const int rc = sqlite3_errcode(store->m_db);
        if (notDatabase)
            *notDatabase = rc == SQLITE_NOTADB;
        if (rc == SQLITE_NOTADB)
            return refuse(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(store->m_db))));
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            return unusable(QStringLiteral("not a state database of this service, or a damaged one"));
        store->abandon();
        if (attempt == 40)
            return refuse(
                QStringLiteral("another service keeps its state in %1 (it holds the database's lock)").arg(path));
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + pause() % 20));
    }
    // Held from here: a start that met this one gives way and closes at once.
    store->m_locked = true;
    sqlite3_busy_timeout(store->m_db, 60000);
    QStringList names;
    sqlite3_stmt *tables = nullptr;
    int rc = SQLITE_ERROR;
    if (store->prepare(&tables, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), nullptr))
        while ((rc = sqlite3_step(tables)) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0)));
    sqlite3_finalize(tables);
    if (rc != SQLITE_DONE)
        return unusable(QStringLiteral("not a state database of this service, or a damaged one"));
    // No tables: a new database, or one whose first start ended before its state was whole (the
    // tables come with it, in one transaction).
    store->m_empty = names.isEmpty();
    if (!store->m_empty) {
        sqlite3_stmt *format = nullptr;
        bool ours = names.contains(QStringLiteral("meta")) &&
                    store->prepare(&format, QStringLiteral("SELECT value FROM meta WHERE key='format'"), nullptr) &&
                    sqlite3_step(format) == SQLITE_ROW &&
                    QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(format, 0))) == kFormat;
        sqlite3_finalize(format);
        for (const char *table : kListed)
            ours = ours && names.contains(QLatin1String(table));
        if (!ours)
            return refuse(QStringLiteral("%1: not a state database of this service").arg(path));
        for (const AddedColumn &a : kAdded) {
            sqlite3_stmt *found = nullptr;
            if (!store->prepare(&found,
                                QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name='%2'")
                                    .arg(QLatin1String(a.table), QLatin1String(a.column)),
                                nullptr))
                return unusable(QStringLiteral("not a state database of this service, or a damaged one"));
            const int rc = sqlite3_step(found);
            sqlite3_finalize(found);
            if (rc == SQLITE_DONE)
                store->m_missing << addedName(a);
            else if (rc != SQLITE_ROW)
                return unusable(QStringLiteral("not a state database of this service, or a damaged one"));
        }
    }
    // FULL: the log is flushed to the disk at every commit, so a power cut loses nothing answered
    // either; commits that come together share the flush.
    QString why;
    if (!store->exec("COMMIT", &why) || !store->exec("PRAGMA journal_mode=WAL", &why) ||
        !store->exec("PRAGMA synchronous=FULL", &why)) {
        const QString cannot = notWritable(name);
        return refuse(cannot.isEmpty() ? why : cannot);
    }
    return store;
}

void TradingService::Store::abandon()
{
    m_st.reset();
    if (!m_db)
        return;
    // A log with nothing in it, which this start may have made, goes: SQLite removes it when it
    // closes normally, as it then holds the lock, and has nothing to copy into the database. A log
    // with frames is kept as it is, for the service that reads it next. Without the lock, nothing
    // of the files is this start's.
    struct stat st;
    const bool emptyLog = m_locked && ::stat(m_walName.constData(), &st) == 0 && st.st_size == 0;
    if (!emptyLog)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
    m_locked = false;
}

bool TradingService::Store::createTables(QString *error)
{
    auto create = [&](const char *table, const QStringList &cols) {
        const QByteArray sql = QStringLiteral("CREATE TABLE %1(pos INTEGER PRIMARY KEY, %2)")
                                   .arg(QLatin1String(table), cols.join(QStringLiteral(", ")))
                                   .toUtf8();
        return exec(sql.constData(), error);
    };
    return create("users", columns<User>(true)) && create("orders", columns<Order>(true)) &&
           create("books", columns<Book>(true)) && create("deposits", columns<Deposit>(true)) &&
           create("outflows", columns<Outflow>(true)) && create("news", columns<News>(true)) &&
           exec("CREATE TABLE sessions(token TEXT PRIMARY KEY, userId TEXT, expiresAt INTEGER) WITHOUT ROWID", error) &&
           exec("CREATE TABLE config(name TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID", error) &&
           exec("CREATE TABLE adjustments(instrument TEXT, n INTEGER, at INTEGER, price REAL, "
                "PRIMARY KEY(instrument, n)) WITHOUT ROWID",
                error) &&
           exec("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID", error) &&
           exec((QByteArray("INSERT INTO meta VALUES('format', '") + kFormat + "')").constData(), error);
}

bool TradingService::Store::prepareStatements(QString *error)
{
    m_st = std::make_unique<Statements>();
    auto upsert = [&](sqlite3_stmt **st, const char *table, const QStringList &cols) {
        QStringList marks;
        for (int k = 0; k <= cols.size(); ++k)
            marks << QStringLiteral("?");
        return prepare(st,
                       QStringLiteral("INSERT OR REPLACE INTO %1(pos, %2) VALUES(%3)")
                           .arg(QLatin1String(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(","))),
                       error);
    };
    Statements &s = *m_st;
    return upsert(&s.users, "users", columns<User>(false)) && upsert(&s.orders, "orders", columns<Order>(false)) &&
           upsert(&s.books, "books", columns<Book>(false)) &&
           upsert(&s.deposits, "deposits", columns<Deposit>(false)) &&
           upsert(&s.outflows, "outflows", columns<Outflow>(false)) && upsert(&s.news, "news", columns<News>(false)) &&
           prepare(&s.session, QStringLiteral("INSERT OR REPLACE INTO sessions VALUES(?, ?, ?)"), error) &&
           prepare(&s.endSession, QStringLiteral("DELETE FROM sessions WHERE token = ?"), error) &&
           prepare(&s.config, QStringLiteral("INSERT OR REPLACE INTO config VALUES(?, ?)"), error) &&
           prepare(&s.clearAdjustments, QStringLiteral("DELETE FROM adjustments"), error) &&
           prepare(&s.adjustment, QStringLiteral("INSERT INTO adjustments VALUES(?, ?, ?, ?)"), error) &&
           prepare(&s.counter, QStringLiteral("INSERT OR REPLACE INTO meta VALUES(?, ?)"), error) &&
           prepare(&s.begin, QStringLiteral("BEGIN IMMEDIATE"), error) &&
           prepare(&s.commit, QStringLiteral("COMMIT"), error) &&
           prepare(&s.rollback, QStringLiteral("ROLLBACK"), error);
}

bool TradingService::Store::load(State &s, PriceAdjustments &adjustments, QString *error)
{
    auto damaged = [&](const QString &where) {
        if (error)
            *error = QStringLiteral("damaged database %1: %2 (%3)")
                         .arg(m_path, where, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    };
    // A list's rows in their order, each at the position it is kept at.
    auto readList = [&](const char *table, auto &list) {
        using R = typename std::decay_t<decltype(list)>::value_type;
        QStringList cols = columns<R>(false);
        for (const AddedColumn &a : kAdded)
            if (m_missing.contains(addedName(a)) && qstrcmp(a.table, table) == 0)
                cols.replaceInStrings(
                    QStringLiteral("\"%1\"").arg(QLatin1String(a.column)),
                    QStringLiteral("%1 AS \"%2\"").arg(QLatin1String(a.earlier), QLatin1String(a.column)));
        sqlite3_stmt *st = nullptr;
        if (!prepare(&st,
                     QStringLiteral("SELECT pos, %1 FROM %2 ORDER BY pos")
                         .arg(cols.join(QStringLiteral(", ")), QLatin1String(table)),
                     nullptr))
            return damaged(QLatin1String(table));
        int rc;
        bool fits = true;
        while (fits && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            R r;
            int i = 1;
            fits = sqlite3_column_int64(st, 0) == qint64(list.size());
            R::fields([&](const char *, auto member) { fits = readValue(st, i++, r.*member) && fits; });
            list.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        if (!fits)
            return damaged(QStringLiteral("%1, row %2").arg(QLatin1String(table)).arg(list.size() - 1));
        return rc == SQLITE_DONE || damaged(QLatin1String(table));
    };
    // Rows of a keyed table: `read` takes one, false when it does not fit.
    auto readRows = [&](const char *sql, auto read) {
        sqlite3_stmt *st = nullptr;
        if (!prepare(&st, QString::fromLatin1(sql), nullptr))
            return damaged(QString::fromLatin1(sql));
        int rc;
        bool fits = true;
        while (fits && (rc = sqlite3_step(st)) == SQLITE_ROW)
            fits = read(st);
        sqlite3_finalize(st);
        return (fits && rc == SQLITE_DONE) || damaged(QString::fromLatin1(sql));
    };
    std::vector<Session> sessions;
    return readList("users", s.users) && readList("orders", s.orders) && readList("books", s.books) &&
           readList("deposits", s.deposits) && readList("outflows", s.outflows) && readList("news", s.news) &&
           readRows("SELECT token, userId, expiresAt FROM sessions",
                    [&](sqlite3_stmt *st) {
                        Session x;
                        const bool fits =
                            readValue(st, 0, x.token) && readValue(st, 1, x.userId) && readValue(st, 2, x.expiresAt);
                        s.tokens[x.token] = Token{x.userId, x.expiresAt};
                        return fits;
                    }) &&
           readRows("SELECT name, value FROM config",
                    [&](sqlite3_stmt *st) {
                        QString name, value;
                        const bool fits = readValue(st, 0, name) && readValue(st, 1, value);
                        s.config[name] = value;
                        return fits;
                    }) &&
           readRows("SELECT instrument, at, price FROM adjustments ORDER BY instrument, n",
                    [&](sqlite3_stmt *st) {
                        QString instrument;
                        qint64 at = 0;
                        double price = 0;
                        const bool fits =
                            readValue(st, 0, instrument) && readValue(st, 1, at) && readValue(st, 2, price);
                        adjustments[instrument].emplace_back(at, price);
                        return fits;
                    }) &&
           readRows("SELECT key, value FROM meta", [&](sqlite3_stmt *st) {
               QString key, value;
               const bool fits = readValue(st, 0, key) && readValue(st, 1, value);
               bool number = true;
               if (key == QLatin1String("bookSeq"))
                   s.bookSeq = value.toLongLong(&number);
               else if (key == QLatin1String("orderSeq"))
                   s.orderSeq = value.toLongLong(&number);
               else if (key == QLatin1String("idSeq"))
                   s.idSeq = value.toLongLong(&number);
               return fits && number;
           });
}

bool TradingService::Store::takeOver(const Batch &batch, QString *error)
{
    // Private to the user whatever mode an earlier run or a copy left on the files. By name, never
    // by a descriptor of its own: closing one would end the process's locks on the file.
    for (const QByteArray &name : {QByteArray(sqlite3_db_filename(m_db, "main")), m_walName}) {
        if (::fchmodat(AT_FDCWD, name.constData(), 0600, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
            if (error)
                *error =
                    QStringLiteral("%1: %2").arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // The first write: from here on the lock is this service's until the database is closed. A
    // new database gets its tables in the same transaction as its state, so that a start cut
    // short leaves one without tables, which the next start takes as new.
    if (m_empty) {
        QString why = QStringLiteral("commit");
        const bool made = exec("BEGIN IMMEDIATE", &why) && createTables(&why) && prepareStatements(&why) &&
                          apply(batch) && exec("COMMIT", &why);
        if (!made) {
            if (error)
                *error = why == QLatin1String("commit") ? reason("commit") : why;
            exec("ROLLBACK", nullptr);
            return false;
        }
        m_empty = false;
        return true;
    }
    for (const AddedColumn &a : kAdded) {
        if (!m_missing.contains(addedName(a)))
            continue;
        const QByteArray sql =
            QStringLiteral("ALTER TABLE %1 ADD COLUMN \"%2\" %3 NOT NULL DEFAULT %4")
                .arg(QLatin1String(a.table), QLatin1String(a.column), QLatin1String(a.type), QLatin1String(a.earlier))
                .toUtf8();
        if (!exec(sql.constData(), error))
            return false;
        m_missing.removeAll(addedName(a));
    }
    if (!prepareStatements(error))
        return false;
    std::vector<Batch> one;
    one.push_back(batch);
    return commit(one, error);
}

bool TradingService::Store::apply(const Batch &b)
{
    Statements &s = *m_st;
    auto rows = [](sqlite3_stmt *st, const auto &list) {
        for (const auto &row : list) {
            sqlite3_bind_int64(st, 1, sqlite3_int64(row.first));
            bindRecord(st, 2, row.second);
            if (!step(st))
                return false;
        }
        return true;
    };
    if (!rows(s.users, b.users) || !rows(s.orders, b.orders) || !rows(s.books, b.books) ||
        !rows(s.deposits, b.deposits) || !rows(s.outflows, b.outflows) || !rows(s.news, b.news))
        return false;
    for (const Session &x : b.sessions) {
        bindRecord(s.session, 1, x);
        if (!step(s.session))
            return false;
    }
    for (const QString &token : b.endedSessions) {
        bindValue(s.endSession, 1, token);
        if (!step(s.endSession))
            return false;
    }
    for (const auto &kv : b.config) {
        bindValue(s.config, 1, kv.first);
        bindValue(s.config, 2, kv.second);
        if (!step(s.config))
            return false;
    }
    if (b.adjustmentsChanged) {
        if (!step(s.clearAdjustments))
            return false;
        for (const auto &kv : b.adjustments) {
            for (size_t n = 0; n < kv.second.size(); ++n) {
                bindValue(s.adjustment, 1, kv.first);
                sqlite3_bind_int64(s.adjustment, 2, sqlite3_int64(n));
                sqlite3_bind_int64(s.adjustment, 3, kv.second[n].first);
                sqlite3_bind_double(s.adjustment, 4, kv.second[n].second);
                if (!step(s.adjustment))
                    return false;
            }
        }
    }
    for (const auto &kv : {std::make_pair("bookSeq", b.bookSeq), std::make_pair("orderSeq", b.orderSeq),
                           std::make_pair("idSeq", b.idSeq)}) {
        sqlite3_bind_text(s.counter, 1, kv.first, -1, SQLITE_STATIC);
        bindValue(s.counter, 2, QString::number(kv.second));
        if (!step(s.counter))
            return false;
    }
    return true;
}

bool TradingService::Store::commit(const std::vector<Batch> &batches, QString *error)
{
    bool ok = step(m_st->begin);
    for (const Batch &b : batches)
        ok = ok && apply(b);
    ok = ok && step(m_st->commit);
    if (!ok) {
        if (error)
            *error = reason("commit");
        step(m_st->rollback);
    }
    return ok;
}

uint64_t TradingService::Store::queue(Batch &&batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.push_back(std::move(batch));
    return ++m_lastQueued;
}

uint64_t TradingService::Store::lastQueued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastQueued;
}

bool TradingService::Store::waitCommitted(uint64_t n, QString *error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_lastCommitted < n && !m_failed) {
        if (m_writing) {
            m_committed.wait(lock);
            continue;
        }
        // This caller commits what is queued, its own batch and everyone else's, in one
        // transaction; batches queued meanwhile go with the next.
        m_writing = true;
        std::vector<Batch> batches;
        batches.swap(m_queued);
        const uint64_t upTo = m_lastQueued;
        lock.unlock();
        QString why;
        const bool ok = commit(batches, &why);
        lock.lock();
        m_writing = false;
        if (ok) {
            m_lastCommitted = upTo;
        } else {
            m_failed = true;
            m_failure = why;
        }
        m_committed.notify_all();
    }
    if (m_failed && error)
        *error = m_failure;
    return !m_failed;
}

} // namespace sim
