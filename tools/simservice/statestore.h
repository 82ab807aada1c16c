// The service's durable state: one SQLite database holding every record the service keeps
// (accounts, sessions, orders, fund flow, deposits, withdrawals, notices, configuration, price
// adjustments and record counters). A change is committed, in one transaction with every record
// it touched, before the answer that reports it goes out; changes queued together by several
// requests share one transaction. The database's own exclusive lock, taken when it is opened and
// held until it is closed, makes one service its only user, whatever path reaches the file.
#pragma once

#include "records.h"

#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sim {

// What changes touched, copied under the service's lock: records by their position in their list.
struct TradingService::Batch
{
    template <typename R> using Rows = std::vector<std::pair<size_t, R>>;
    Rows<User> users;
    Rows<Order> orders;
    Rows<Book> books;
    Rows<Deposit> deposits;
    Rows<Outflow> outflows;
    Rows<News> news;
    std::vector<Session> sessions;
    std::vector<QString> endedSessions;
    std::map<QString, QString> config; // empty when unchanged
    bool adjustmentsChanged = false;
    PriceAdjustments adjustments;
    qint64 bookSeq = 0, orderSeq = 0, idSeq = 0;

    bool hasRecords() const
    {
        return !users.empty() || !orders.empty() || !books.empty() || !deposits.empty() || !outflows.empty() ||
               !news.empty() || !sessions.empty() || !endedSessions.empty() || !config.empty() || adjustmentsChanged;
    }
};

class TradingService::Store
{
public:
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens the database at path (made, readable by its owner only, when the file is not there)
    // and takes its exclusive lock. The lock is a POSIX lock of the process: nothing else in the
    // process may open and close the file while the store has it, as closing any descriptor of the
    // file ends that lock. nullptr with the reason when another service holds it, the file or its
    // folder cannot be written, or the file is no database of this service; the file and its side
    // files are then left as they were (a file made empty here stays, as a new database).
    // notDatabase tells a file that is no SQLite database at all (an earlier version's state file).
    static std::unique_ptr<Store> open(const QString &path, QString *error, bool *notDatabase = nullptr);

    bool isEmpty() const { return m_empty; } // new, or its first start cut short: no tables yet
    // Every record into `s` (its config holds the defaults, which stored values replace);
    // false with the reason when the database is damaged.
    bool load(State &s, PriceAdjustments &adjustments, QString *error);
    // Leaves the files as they are at closing (a start refused after opening): no checkpoint, and
    // a log with nothing in it removed by SQLite.
    void abandon();

    // The start's first write (a new database's tables with the batch): the exclusive lock is
    // this service's from here until the database is closed, and the files are made its owner's
    // alone, whatever mode an earlier run or a copy left on them.
    bool takeOver(const Batch &batch, QString *error);
    // Batches are committed in the order they are queued. waitCommitted returns once batch `n`
    // and every one before it are committed (false when committing failed, with the reason).
    uint64_t queue(Batch &&batch);
    uint64_t lastQueued() const;
    bool waitCommitted(uint64_t n, QString *error);

private:
    Store() = default;
    bool exec(const char *sql, QString *error);
    bool prepare(sqlite3_stmt **stmt, const QString &sql, QString *error);
    bool createTables(QString *error);
    bool prepareStatements(QString *error);
    bool apply(const Batch &batch);
    bool commit(const std::vector<Batch> &batches, QString *error);
    QString reason(const char *what) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_walName;  // the write-ahead log beside the database
    bool m_locked = false; // the database's lock is this store's
    bool m_empty = false;
    QStringList m_missing; // columns added since the database was made, as "table.column"
    struct Statements;
    std::unique_ptr<Statements> m_st;

    mutable std::mutex m_mutex;
    std::condition_variable m_committed;
    std::vector<Batch> m_queued;
    uint64_t m_lastQueued = 0, m_lastCommitted = 0;
    bool m_writing = false, m_failed = false;
    QString m_failure;
};

} // namespace sim
