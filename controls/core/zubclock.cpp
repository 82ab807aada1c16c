/*
 * Gives the client's time from a replaceable source guarded by a mutex; an empty source means the
 * system clock.
 */
#include "zubclock.h"

#include <QMutex>

namespace {
QMutex &sourceMutex()
{
    static QMutex m;
    return m;
}

ZubClock::Source &source()
{
    static ZubClock::Source s;
    return s;
}
} // namespace

qint64 ZubClock::currentMSecsSinceEpoch()
{
    Source s;
    {
        // Copied under the lock and called outside it, so setSource never waits on a running
        // source.
        QMutexLocker lock(&sourceMutex());
        s = source();
    }
    return s ? s() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime ZubClock::currentDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch());
}

void ZubClock::setSource(Source s)
{
    QMutexLocker lock(&sourceMutex());
    source() = std::move(s);
}

int ZubClock::msToNextSecond(qint64 ms)
{
    // The double modulo keeps negative ms in 0..999: -1 gives 999, leaving 1 ms.
    const qint64 intoSecond = ((ms % 1000) + 1000) % 1000;
    return int(1000 - intoSecond);
}
