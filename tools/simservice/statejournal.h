// The state journal beside a state file: each change of the service's records as one line of
// JSON, appended and flushed to the disk before the reply that reports it goes out. Requests that
// wait at the same time share one flush, so the cost of a change does not grow with the state.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sim {

class StateJournal
{
public:
    StateJournal() = default;
    ~StateJournal();
    StateJournal(const StateJournal &) = delete;
    StateJournal &operator=(const StateJournal &) = delete;

    static QString pathFor(const QString &statePath) { return statePath + QStringLiteral(".journal"); }

    // Opens (creating, readable by its owner only) the journal of this state file for appending.
    bool open(const QString &statePath, QString *error);
    // Queues one line; returns its number. Lines are written in the order they are queued.
    uint64_t append(const QByteArray &line);
    uint64_t lastQueued() const;
    // Returns once line `seq` and every line before it are on the disk; false when writing failed.
    bool waitStored(uint64_t seq);
    // Empties the journal once its lines are in the state file; every queued line must be stored.
    bool clear(QString *error);
    qint64 storedBytes() const;

    // Replaces `path` whole: a temporary file in the same folder, flushed, renamed over it, and
    // the folder flushed, so a crash leaves the old file or the new one, never a part of either.
    static bool replaceFile(const QString &path, const QByteArray &data, QString *error);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_stored;
    int m_fd = -1;
    QByteArray m_queued;
    uint64_t m_lastQueued = 0, m_lastStored = 0;
    bool m_writing = false, m_failed = false;
    qint64 m_bytes = 0;
};

} // namespace sim
