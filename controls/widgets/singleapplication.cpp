/*
 * Single-instance application object that uses a named shared-memory segment as a one-slot
 * mailbox. The constructor removes a stale segment, then either attaches as a later instance or
 * creates, zeroes and marks the segment and starts a one-second poll. sendMessage writes a '1'
 * marker plus UTF-8 text under the lock; checkForMessage copies the segment, emits the text and
 * resets the marker to '0'.
 */
#include "singleapplication.h"

#include "sharememoryuitility.h"

#include <QDebug>
#include <QTimer>

#include <cstring>
#include <exception>

SingleApplication::SingleApplication(int &argc, char **argv, const QString &uniqueKey)
    : QApplication(argc, argv), _isRunning(false)
{
    // The key has to be set before attach or create, since both find the segment by it.
    sharedMemory.setKey(uniqueKey);

    // A segment left by a crashed instance has nobody attached and is removed here; a live
    // instance keeps its segment.
    ShareMemoryUitility::reapStaleSegment(uniqueKey);

    if (sharedMemory.attach(QSharedMemory::ReadWrite)) {
        _isRunning = true;
        return;
    }
    _isRunning = false;
    if (!ShareMemoryUitility::createSegment(sharedMemory, SegmentSize)) {
        qDebug() << "SingleApplication: cannot create the segment" << uniqueKey << sharedMemory.errorString();
        return;
    }
    // The whole segment is zeroed and byte 0 set to '0', so the poller sees nothing waiting until
    // a client writes.
    sharedMemory.lock();
    char *to = static_cast<char *>(sharedMemory.data());
    std::memset(to, 0, size_t(sharedMemory.size()));
    to[0] = '0';
    sharedMemory.unlock();

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
    pollTimer->start(1000);
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isRunning()
{
    return _isRunning;
}

bool SingleApplication::sendMessage(const QString &message)
{
    if (!_isRunning)
        return false;
    // The '1' prefix counts toward the size: bytes beyond the segment are dropped, e.g. 5000 bytes
    // into 4096 keep the first 4096 with no terminator.
    const QByteArray bytes = QByteArray("1") + message.toUtf8();
    if (!sharedMemory.lock())
        return false;
    char *to = static_cast<char *>(sharedMemory.data());
    const int size = sharedMemory.size();
    const int n = qMin(size, bytes.size());
    std::memcpy(to, bytes.constData(), size_t(n));
    // End the text, so that a shorter message does not pick up the tail of an earlier one.
    if (n < size)
        to[n] = '\0';
    sharedMemory.unlock();
    return true;
}

void SingleApplication::checkForMessage()
{
    if (!sharedMemory.isAttached() || !sharedMemory.lock())
        return;
    // The bytes are copied under the lock and parsed after unlocking, so a sender is not held
    // while the signal runs.
    const QByteArray bytes(static_cast<const char *>(sharedMemory.constData()), sharedMemory.size());
    sharedMemory.unlock();
    if (bytes.isEmpty() || bytes.at(0) != '1')
        return;
    QByteArray rest = bytes.mid(1);
    const int end = rest.indexOf('\0');
    if (end >= 0)
        rest.truncate(end);
    emit messageAvailable(QString::fromUtf8(rest));

    if (!sharedMemory.lock())
        return;
    static_cast<char *>(sharedMemory.data())[0] = '0';
    sharedMemory.unlock();
}

bool SingleApplication::notify(QObject *receiver, QEvent *event)
{
    // An exception thrown from an event handler is logged and the event counted as handled,
    // instead of leaving the event loop.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        qDebug() << "EXP:" << e.what();
        return true;
    }
}
