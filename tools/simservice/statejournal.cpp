#include "statejournal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

StateJournal::~StateJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StateJournal::open(const QString &statePath, QString *error)
{
    const QString path = pathFor(statePath);
    // Password hashes, bank accounts and identity numbers pass through it: its owner's alone.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd < 0 || ::fchmod(m_fd, 0600) != 0 || !syncFolderOf(path)) {
        if (error)
            *error = systemError(path);
        return false;
    }
    struct stat st;
    m_bytes = ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
    return true;
}

uint64_t StateJournal::append(const QByteArray &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
        lock.unlock();
        const bool ok = writeAll(m_fd, batch.constData(), batch.size()) && ::fdatasync(m_fd) == 0;
        lock.lock();
        m_writing = false;
        if (ok) {
            m_lastStored = upTo;
            m_bytes += batch.size();
        } else {
            m_failed = true;
        }
        m_stored.notify_all();
    }
    return !m_failed;
}

bool StateJournal::clear(QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed || m_writing || m_lastStored != m_lastQueued || !m_queued.isEmpty()) {
        if (error)
            *error = QStringLiteral("the journal holds lines not yet stored");
        return false;
    }
    if (::ftruncate(m_fd, 0) != 0 || ::fsync(m_fd) != 0) {
        m_failed = true;
        if (error)
            *error = systemError(QStringLiteral("journal"));
        return false;
    }
    m_bytes = 0;
    return true;
}

qint64 StateJournal::storedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

bool StateJournal::replaceFile(const QString &path, const QByteArray &data, QString *error)
{
    const QString temp = QStringLiteral("%1.%2.tmp").arg(path).arg(::getpid());
    const QByteArray tempName = QFile::encodeName(temp);
    // The mode is set before anything is written, and the file that replaces an older one takes
    // this mode, not the older one's.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = systemError(temp);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    if (!ok && error)
        *error = systemError(temp);
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = systemError(path);
        ok = false;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    if (!syncFolderOf(path)) {
        if (error)
            *error = systemError(QFileInfo(path).absolutePath());
        return false;
    }
    return true;
}

} // namespace sim
