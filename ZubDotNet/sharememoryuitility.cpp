#include "sharememoryuitility.h"

#include <QMutexLocker>
#include <QTextCodec>
#include <cstring>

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

// A process that crashed never detached, so its segment outlives it and blocks every
// later create(). Attaching and detaching again removes a segment nobody else holds;
// one that a running process holds stays untouched.
void reapStaleSegment(const QString &key)
{
    QSharedMemory probe(key);
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

} // namespace

ShareMemoryUitility::ShareMemoryUitility() {}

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
        reapStaleSegment(key);
        const int size = qMax(MinimumSegmentSize, blockOf(payload).size());
        isCreated = sharedMemory.create(size, QSharedMemory::ReadWrite);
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
