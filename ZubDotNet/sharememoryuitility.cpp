#include "sharememoryuitility.h"

#include <QFile>
#include <QMutexLocker>
#include <QTextCodec>
#include <cstring>

#if defined(Q_OS_UNIX) && !defined(QT_POSIX_IPC)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QByteArray blockOf(const QByteArray &payload)
{
    const QByteArray digits = QByteArray::number(payload.size());
    QByteArray block;
    block.reserve(1 + digits.size() + payload.size());
    block.append(static_cast<char>(digits.size()));
    block.append(digits);
    block.append(payload);
    return block;
}

#if defined(Q_OS_UNIX) && !defined(QT_POSIX_IPC)
// A segment's System V key comes from the inode of its key file. A killed process leaves
// its segment behind, and once that key file is gone too (a temporary folder removed with
// the process) nothing can attach to the segment any more; a later key file that is given
// the freed inode lands on the same key, and create() fails. With the key file in place the
// segment can be reached, and so reaped.
void ensureKeyFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0640);
    if (fd >= 0)
        ::close(fd);
}
#endif

} // namespace

ShareMemoryUitility::ShareMemoryUitility() {}

void ShareMemoryUitility::reapStaleSegment(const QString &key)
{
    // Attaching and detaching again removes a segment nobody else holds (the last detach
    // removes it); one that a running process holds stays.
    QSharedMemory probe(key);
#if defined(Q_OS_UNIX) && !defined(QT_POSIX_IPC)
    ensureKeyFile(probe.nativeKey());
#endif
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

bool ShareMemoryUitility::createSegment(QSharedMemory &memory, int size)
{
    // Reaping removes the key file with the segment, and the key file create() makes anew
    // may land on another stale segment's key; a failed create() keeps its key file, so the
    // next round reaches that segment. A segment a running process holds fails every round.
    for (int round = 0; round < 3; ++round) {
        reapStaleSegment(memory.key());
        if (memory.create(size, QSharedMemory::ReadWrite))
            return true;
        if (memory.error() != QSharedMemory::AlreadyExists)
            return false;
    }
    return false;
}

void ShareMemoryUitility::setKey(const QString &newKey)
{
    QMutexLocker lock(&localMutex);
    if (newKey == key)
        return;
    // A new key starts a new channel: the old segment is let go and the next write
    // makes the new one.
    key = newKey;
    sharedMemory.setKey(newKey);
    isCreated = false;
}

QString ShareMemoryUitility::getKey() const
{
    return key;
}

void ShareMemoryUitility::writeData(QSharedMemory *memory, const QByteArray &payload)
{
    const QByteArray block = blockOf(payload);
    memory->lock();
    const int n = qMin(block.size(), memory->size());
    if (n > 0 && memory->data())
        std::memcpy(memory->data(), block.constData(), static_cast<size_t>(n));
    memory->unlock();
}

bool ShareMemoryUitility::setMemory(const QByteArray &payload)
{
    QMutexLocker lock(&localMutex);
    if (!isCreated) {
        if (payload.isEmpty())
            return false;
        const int size = qMax(MinimumSegmentSize, blockOf(payload).size());
        isCreated = createSegment(sharedMemory, size);
        if (!isCreated)
            return false;
    }
    writeData(&sharedMemory, payload);
    return true;
}

bool ShareMemoryUitility::setMemory(const QString &text)
{
    if (text.isEmpty())
        return false;
    return setMemory(QTextCodec::codecForName("UTF-8")->fromUnicode(text));
}

bool ShareMemoryUitility::sendMessage(const QByteArray &payload)
{
    QSharedMemory memory(key);
    if (!memory.attach(QSharedMemory::ReadWrite))
        return false;
    writeData(&memory, payload);
    return true;
}

QByteArray ShareMemoryUitility::getMemoryBytes()
{
    QSharedMemory memory(key);
    if (!memory.attach(QSharedMemory::ReadWrite))
        return QByteArray();
    memory.lock();
    const QByteArray copy(static_cast<const char *>(memory.constData()), memory.size());
    memory.unlock();
    if (copy.isEmpty())
        return copy;

    const int digitCount = static_cast<signed char>(copy.at(0));
    QByteArray digits;
    for (int i = 1; i <= digitCount && i < copy.size(); ++i)
        digits.append(copy.at(i));
    bool ok = false;
    const qint64 length = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
    if (!ok || length <= 0)
        return QByteArray();

    const qint64 begin = qMax(digitCount, 0) + 1;
    const qint64 end = qMin<qint64>(begin + length, copy.size());
    if (begin >= end)
        return QByteArray();
    return copy.mid(static_cast<int>(begin), static_cast<int>(end - begin));
}

QString ShareMemoryUitility::getMemory()
{
    const QByteArray bytes = getMemoryBytes();
    if (bytes.isEmpty())
        return QString();
    return QTextCodec::codecForName("UTF-8")->toUnicode(bytes);
}
