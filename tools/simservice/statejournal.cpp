/*
 * Keeps an append-only journal of state-change lines beside a state file, plus helpers to replace
 * a file atomically, read a journal and lock a state path. Lines are queued under a mutex by
 * append, and the first caller of waitStored writes the whole queue with one fdatasync while
 * others wait on the condition variable. The sequence numbers m_lastQueued and m_lastStored tell
 * each caller when its line is on disk. On open, a torn last line is cut off. rotate moves the
 * journal to its old name and opens a fresh one, and removeOld deletes the old one unless writes
 * still go to it (m_appendingToOld).
 */
#include "statejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

QString systemError(const QString &what)
{
    // With O_NOFOLLOW, open reports ELOOP when the last name is a symbolic link, so that case gets
    // its own message.
    if (errno == ELOOP)
        return QStringLiteral("%1: a symbolic link, refused (the service opens its own files only)").arg(what);
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool syncFolderOf(const QString &path)
{
    // A created or renamed entry is durable only once its folder is synced; absolutePath yields
    // the folder even for a bare file name.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Password hashes, bank accounts and identity numbers pass through the journal: its owner's alone,
// and never a file some link points to.
int openJournal(const QString &path, int extraFlags)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | extraFlags, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // O_NOFOLLOW refuses links but not a fifo or device under the name; anything but a regular
    // file is refused with EINVAL.
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    // The 0600 given to open applies only to a new file, so fchmod narrows a journal that was
    // already there.
    if (!ok || ::fchmod(fd, 0600) != 0) {
        // Saved so that close cannot replace the reason the caller reports.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// The length of the journal up to its last line break: what follows is a line a crash cut short.
off_t wholeLinesLength(int fd, off_t size)
{
    char buffer[65536];
    off_t end = size;
    // Scans backward in 64 KiB blocks. For example, with size 100 and the last '\n' at offset 89,
    // it returns 90 and 10 bytes are cut. With no line break at all it returns 0, and a short read
    // gives -1.
    while (end > 0) {
        const off_t from = std::max<off_t>(0, end - off_t(sizeof(buffer)));
        const ssize_t n = ::pread(fd, buffer, size_t(end - from), from);
        if (n != ssize_t(end - from))
            return -1;
        for (ssize_t k = n - 1; k >= 0; --k)
            if (buffer[k] == '\n')
                return from + k + 1;
        end = from;
    }
    return 0;
}

} // namespace

StateJournal::~StateJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StateJournal::writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // Each write is capped at 1 GiB; partial writes advance and repeat, and EINTR retries.
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool StateJournal::open(const QString &statePath, QString *error)
{
    const QString path = pathFor(statePath);
    m_path = statePath;
    m_fd = openJournal(path, 0);
    struct stat st;
    bool ok = m_fd >= 0 && ::fstat(m_fd, &st) == 0;
    if (ok && st.st_size > 0) {
        const off_t whole = wholeLinesLength(m_fd, st.st_size);
        // Truncation and fsync happen only when a tail was cut; st_size becomes the kept length so
        // m_bytes counts whole lines only.
        ok = whole >= 0 && (whole == st.st_size || (::ftruncate(m_fd, whole) == 0 && ::fsync(m_fd) == 0));
        st.st_size = whole;
    }
    // The folder is synced on success too, so a newly created journal's entry survives a crash.
    if (!ok || !syncFolderOf(path)) {
        if (error)
            *error = systemError(path);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_bytes = qint64(st.st_size);
    return true;
}

uint64_t StateJournal::append(const QByteArray &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only queues; nothing reaches disk until some caller runs waitStored with the returned
    // sequence number.
    m_queued += line;
    m_queued += '\n';
    return ++m_lastQueued;
}

uint64_t StateJournal::lastQueued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastQueued;
}

bool StateJournal::waitStored(uint64_t seq)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Once a write fails, m_failed ends the loop for this and every waiting caller, and they
    // return false.
    while (m_lastStored < seq && !m_failed) {
        if (m_writing) {
            m_stored.wait(lock);
            continue;
        }
        // This caller writes what is queued, its own line and everyone else's, with one flush;
        // lines queued meanwhile go with the next.
        m_writing = true;
        QByteArray batch;
        batch.swap(m_queued);
        const uint64_t upTo = m_lastQueued;
        // Copied under the lock; rotate waits for m_writing to clear before it changes m_fd.
        const int fd = m_fd;
        lock.unlock();
        // Write and sync run unlocked so append keeps queuing meanwhile.
        const bool ok = writeAll(fd, batch.constData(), batch.size()) && ::fdatasync(fd) == 0;
        lock.lock();
        m_writing = false;
        if (ok) {
            m_lastStored = upTo;
            m_bytes += batch.size();
        } else {
            m_failed = true;
        }
        // All waiters wake; those whose sequence is still above m_lastStored loop, and one of them
        // becomes the next writer.
        m_stored.notify_all();
    }
    return !m_failed;
}

qint64 StateJournal::storedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

bool StateJournal::hasOld() const
{
    struct stat st;
    return ::lstat(QFile::encodeName(oldPathFor(m_path)).constData(), &st) == 0;
}

bool StateJournal::rotate(QString *error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A write under way goes to the journal it started on.
    m_stored.wait(lock, [this] { return !m_writing; });
    const QString path = pathFor(m_path), old = oldPathFor(m_path);
    const QByteArray pathName = QFile::encodeName(path), oldName = QFile::encodeName(old);
    // An old journal that is still there would be overwritten by the rename, so the current
    // journal is kept and the call succeeds.
    if (hasOld() && !m_appendingToOld)
        return true; // the file to be written holds the old journal and this one so far
    // While m_appendingToOld is set, the open descriptor already is the file under the old name,
    // so there is nothing to rename.
    if (!m_appendingToOld && ::rename(pathName.constData(), oldName.constData()) != 0) {
        if (error)
            *error = systemError(path);
        return false;
    }
    // O_EXCL refuses a file that appeared under the name meanwhile.
    const int fd = openJournal(path, O_EXCL);
    if (fd < 0 || !syncFolderOf(path)) {
        if (error)
            *error = systemError(path);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(pathName.constData());
        }
        // Back under its own name; should even that fail, lines go on to the old journal, which a
        // load reads, and it is kept until a later fold sets a new journal beside it.
        if (!m_appendingToOld)
            m_appendingToOld = ::rename(oldName.constData(), pathName.constData()) != 0;
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    // m_bytes counts the new journal only.
    m_bytes = 0;
    m_appendingToOld = false;
    return true;
}

bool StateJournal::removeOld(QString *error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Lines still go to the old journal, so it must stay.
        if (m_appendingToOld)
            return true;
    }
    const QString old = oldPathFor(m_path);
    // A missing old journal counts as removed.
    if ((::unlink(QFile::encodeName(old).constData()) != 0 && errno != ENOENT) || !syncFolderOf(old)) {
        if (error)
            *error = systemError(old);
        return false;
    }
    return true;
}

bool StateJournal::replaceFile(const QString &path, const Writer &write, QString *error)
{
    // The pid keeps two processes apart and gives the name removeLeftTemporaries matches.
    const QString temp = QStringLiteral("%1.%2.tmp").arg(path).arg(::getpid());
    const QByteArray tempName = QFile::encodeName(temp);
    // Created for this write alone: never a file that is already there, nor one a link points to;
    // its mode is set before anything is written, and the file it replaces passes on no other.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error =
                errno == EEXIST ? QStringLiteral("%1: already there, not written over").arg(temp) : systemError(temp);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && write(fd) && ::fsync(fd) == 0;
    if (!ok && error)
        *error = systemError(temp);
    // close is checked too, since it can report a write that was lost.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = systemError(path);
        ok = false;
    }
    // On any failure the temporary goes and the target keeps its previous contents.
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    // The rename has already happened here; a failure only leaves its durability unconfirmed.
    if (!syncFolderOf(path)) {
        if (error)
            *error = systemError(QFileInfo(path).absolutePath());
        return false;
    }
    return true;
}

bool StateJournal::replaceFile(const QString &path, const QByteArray &data, QString *error)
{
    return replaceFile(
        path, [&](int fd) { return writeAll(fd, data.constData(), data.size()); }, error);
}

void StateJournal::removeLeftTemporaries(const QString &statePath)
{
    const QFileInfo info(statePath);
    const QRegularExpression temporary(
        QStringLiteral("^%1\\.[0-9]+\\.tmp$").arg(QRegularExpression::escape(info.fileName())));
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (temporary.match(name).hasMatch())
            ::unlink(QFile::encodeName(folder.filePath(name)).constData()); // a link goes, not what it points to
    }
}

bool StateJournal::readJournal(const QString &path, QByteArray *out, QString *error)
{
    out->clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = systemError(path);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    if (ok) {
        // Reads exactly the size seen by fstat; if read returns 0 before that, ok turns false.
        out->resize(qsizetype(st.st_size));
        qint64 done = 0;
        while (ok && done < out->size()) {
            const ssize_t n = ::read(fd, out->data() + done, size_t(out->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    if (!ok && error)
        *error = systemError(path);
    ::close(fd);
    return ok;
}

int StateJournal::lockState(const QString &statePath, QString *error)
{
    const QString path = statePath + QStringLiteral(".lock");
    // The descriptor is returned open because closing it would release the flock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = systemError(path);
        return -1;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno == EWOULDBLOCK
                         ? QStringLiteral("another service keeps its state in %1 (it holds %2)").arg(statePath, path)
                         : systemError(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace sim
