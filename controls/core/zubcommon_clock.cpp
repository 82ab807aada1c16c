// The server clock: the trading service's time, learned as an offset to the local clock.
// Countdowns, opening hours and chart times follow it, not the PC's clock.

#include "zubcommon.h"

#include "vakapis.h"
#include "zubclock.h"
#include "zubdotnet.h"

#include <QDebug>
#include <QUrl>

#include <chrono>

namespace {
// True while this thread waits for its own clock request. The wait runs a nested event
// loop, so the thread's timers may ask the clock again meanwhile; such a call answers
// from what is known instead of starting a second request on the same client.
thread_local bool clockFetchWaiting = false;

struct ClockFetchGuard
{
    ClockFetchGuard() { clockFetchWaiting = true; }
    ~ClockFetchGuard() { clockFetchWaiting = false; }
};

// Milliseconds of a clock that nobody sets: against it a jump of the local clock shows.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether the local clock has moved against the steady clock since an offset was learned at
// (learnedLocal, learnedSteady): the PC clock was set, or jumped, and the offset no longer
// gives the service's time.
bool clockMoved(qint64 now, qint64 learnedLocal, qint64 learnedSteady)
{
    return qAbs((now - learnedLocal) - (steadyMs() - learnedSteady)) >= ZubCommon::ClockJumpMs;
}

bool parseServerTime(const QString &reply, qint64 *value)
{
    bool ok = false;
    *value = reply.trimmed().toLongLong(&ok, 10);
    if (!ok)
        *value = 0;
    return ok;
}

QDateTime localAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Local now shifted by the offset; never a date before 2000.
QDateTime shifted(qint64 now, qint64 offset)
{
    const QDateTime t = localAt(now + offset);
    return t.date().year() >= 2000 ? t : localAt(now);
}

// Stores in *offset what a fetched server time teaches and answers the server's now; an
// implausible time forgets the offset and answers the local now. Caller holds the lock.
QDateTime learnOffset(qint64 server, qint64 now, qint64 min, qint64 max, qint64 *offset)
{
    if (server < min || server > max) {
        *offset = ZubCommon::NoServerTimeOffset;
        return localAt(now);
    }
    *offset = server - now;
    if (*offset == ZubCommon::NoServerTimeOffset)
        return localAt(now);
    return shifted(now, *offset);
}
} // namespace

qint64 ZubCommon::fetchServerTime(bool withRetry)
{
    ClockFetchGuard guard;
    ZubDotNet *client = netServerTime();
    const QUrl url(VakAPIs::Instance->getServerTime(getAccessToken()), QUrl::TolerantMode);
    client->timeOut = serverTimeTimeOut.load();
    const QString reply = client->DownloadString(url);
    qint64 value = 0;
    // Only a reply that came but is no number earns a second, longer try. An empty reply
    // means the time-out ran out; trying again at once would only block the caller longer.
    if (!parseServerTime(reply, &value) && withRetry && !reply.isEmpty()) {
        client->timeOut = 5000 * TimeOutScale;
        parseServerTime(client->DownloadString(url), &value);
    }
    if (withRetry) {
        serverTimeTimeOut = 500 * TimeOutScale;
        client->timeOut = 500 * TimeOutScale;
    }
    return value;
}

qint64 ZubCommon::getServerTime()
{
    const qint64 now = ZubClock::currentMSecsSinceEpoch();
    {
        QMutexLocker lock(&clockMutex);
        const qint64 diff = now - lastServerTimeFetch;
        if (diff >= 1 && diff <= 9999 && cachedServerTime > 10000)
            return cachedServerTime + diff;
        if (clockFetchWaiting) {
            if (serverTimeOffset != NoServerTimeOffset)
                return now + serverTimeOffset;
            // The cache was just brought forward by the wait before this fetch; after a
            // failed fetch that is a count of milliseconds, not a time.
            return cachedServerTime >= serverTimeMin && diff >= 0 ? cachedServerTime + diff : 0;
        }
        cachedServerTime += diff;
        lastServerTimeFetch = now;
    }
    const qint64 fetched = fetchServerTime(true);
    const qint64 elapsed = ZubClock::currentMSecsSinceEpoch() - now;
    QMutexLocker lock(&clockMutex);
    cachedServerTime = elapsed > 300 ? fetched + elapsed : fetched;
    return cachedServerTime;
}

qint64 ZubCommon::getServerTime2()
{
    {
        QMutexLocker lock(&clockMutex);
        if (clockFetchWaiting) {
            const qint64 now = ZubClock::currentMSecsSinceEpoch();
            return serverTimeOffset != NoServerTimeOffset ? now + serverTimeOffset : 0;
        }
    }
    return fetchServerTime(false);
}

QDateTime ZubCommon::getServerDataTime()
{
    const qint64 now = ZubClock::currentMSecsSinceEpoch();
    {
        QMutexLocker lock(&clockMutex);
        if (serverTimeOffset != NoServerTimeOffset)
            return shifted(now, serverTimeOffset);
        if (clockFetchWaiting)
            return localAt(now);
    }
    const qint64 server = getServerTime();
    const qint64 after = ZubClock::currentMSecsSinceEpoch();
    QMutexLocker lock(&clockMutex);
    offsetLearnedLocal = after;
    offsetLearnedSteady = steadyMs();
    return learnOffset(server, after, serverTimeMin, serverTimeMax, &serverTimeOffset);
}

qint64 ZubCommon::getServerDataTimeMSecs(bool *learned)
{
    // The first local midnight of 2000: what shifted() tells by the year, told by the number.
    static const qint64 year2000 = QDate(2000, 1, 1).startOfDay().toMSecsSinceEpoch();
    // Caller holds the lock.
    const auto read = [this, learned](qint64 now) {
        const bool known = serverTimeOffset != NoServerTimeOffset && now + serverTimeOffset >= year2000;
        if (learned)
            *learned = known && !clockMoved(now, offsetLearnedLocal, offsetLearnedSteady);
        return known ? now + serverTimeOffset : now;
    };
    const qint64 now = ZubClock::currentMSecsSinceEpoch();
    {
        QMutexLocker lock(&clockMutex);
        if (serverTimeOffset != NoServerTimeOffset)
            return read(now);
    }
    getServerDataTime(); // learns the offset when the service answers
    const qint64 after = ZubClock::currentMSecsSinceEpoch();
    QMutexLocker lock(&clockMutex);
    return read(after);
}

QDateTime ZubCommon::getServerDataTime2()
{
    {
        QMutexLocker lock(&clockMutex);
        if (clockFetchWaiting) {
            const qint64 now = ZubClock::currentMSecsSinceEpoch();
            return serverTimeOffset != NoServerTimeOffset ? shifted(now, serverTimeOffset) : localAt(now);
        }
    }
    const qint64 server = getServerTime2();
    const qint64 after = ZubClock::currentMSecsSinceEpoch();
    QMutexLocker lock(&clockMutex);
    offsetLearnedLocal = after;
    offsetLearnedSteady = steadyMs();
    return learnOffset(server, after, serverTimeMin, serverTimeMax, &serverTimeOffset);
}

void ZubCommon::checkClockJump()
{
    {
        QMutexLocker lock(&clockMutex);
        if (serverTimeOffset == NoServerTimeOffset || clockFetchWaiting)
            return; // nothing learned yet: the next read learns it
        if (!clockMoved(ZubClock::currentMSecsSinceEpoch(), offsetLearnedLocal, offsetLearnedSteady))
            return;
    }
    const qint64 server = getServerTime2();
    const qint64 after = ZubClock::currentMSecsSinceEpoch();
    QMutexLocker lock(&clockMutex);
    // No plausible answer: the old offset is still the better guess, and the next
    // cycle tries again, as the jump still shows then.
    if (server < serverTimeMin || server > serverTimeMax || server - after == NoServerTimeOffset)
        return;
    serverTimeOffset = server - after;
    offsetLearnedLocal = after;
    offsetLearnedSteady = steadyMs();
    qDebug() << "local clock moved, server time offset learned again";
}

void ZubCommon::reSetServiceTime()
{
    QMutexLocker lock(&clockMutex);
    serverTimeOffset = NoServerTimeOffset;
}

qint64 ZubCommon::getServerTimeOffset() const
{
    QMutexLocker lock(&clockMutex);
    return serverTimeOffset;
}
