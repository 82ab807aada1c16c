// The state journal beside a state file: each change of the service's records as one line of
// JSON, appended and flushed to the disk before the reply that reports it goes out. Requests that
// wait at the same time share one flush, so the cost of a change does not grow with the state.
//
// A fold writes the state file anew without holding requests: the journal is first set aside as
// FILE.journal.old (lines from then on go to a new FILE.journal), the file is written, and only
// then is the old journal removed. A load reads the file, the old journal and the journal, in
// that order; a line read again over a newer file gives the record as the file has it or newer.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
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
    static QString oldPathFor(const QString &statePath) { return statePath + QStringLiteral(".journal.old"); }

    // Opens (creating, readable by its owner only, never through a symbolic link) the journal of
    // this state file for appending. A last line cut short by a crash was never reported: it is
    // cut off, so that the lines appended after it stay readable.
    bool open(const QString &statePath, QString *error);
    // Queues one line; returns its number. Lines are written in the order they are queued.
    uint64_t append(const QByteArray &line);
    uint64_t lastQueued() const;
    // Returns once line `seq` and every line before it are on the disk; false when writing failed.
    bool waitStored(uint64_t seq);
    qint64 storedBytes() const;

    // Sets the journal aside for a fold (nothing may be appended meanwhile): every line so far is
    // then in the old journal or queued for the new one. An old journal left by a fold that did
    // not finish stays; the lines since go on to this journal.
    bool rotate(QString *error);
    bool hasOld() const;
    // Removes the old journal once the file written after rotate() holds it.
    bool removeOld(QString *error);

    // Replaces `path` whole: a temporary file in the same folder, created for this write alone and
    // readable by its owner only, flushed, renamed over it, and the folder flushed, so a crash
    // leaves the old file or the new one, never a part of either. `write` fills the file and
    // returns false when it could not.
    using Writer = std::function<bool(int fd)>;
    static bool replaceFile(const QString &path, const Writer &write, QString *error);
    static bool replaceFile(const QString &path, const QByteArray &data, QString *error);
    // Removes the temporary files of folds a crash left beside the state file.
    static void removeLeftTemporaries(const QString &statePath);
    // Reads a journal, never through a symbolic link; a journal that is not there reads empty.
    static bool readJournal(const QString &path, QByteArray *out, QString *error);
    static bool writeAll(int fd, const char *data, qint64 size);

    // One service per state file: an exclusive lock on FILE.lock, held while the returned
    // descriptor is open. -1 with the reason when another holds it or it cannot be taken.
    static int lockState(const QString &statePath, QString *error);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_stored;
    QString m_path;
    int m_fd = -1;
    QByteArray m_queued;
    uint64_t m_lastQueued = 0, m_lastStored = 0;
    bool m_writing = false, m_failed = false;
    bool m_appendingToOld = false; // the journal could not be set aside whole: lines still go to the old one
    qint64 m_bytes = 0;
};

} // namespace sim
