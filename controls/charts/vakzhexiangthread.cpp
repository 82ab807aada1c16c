#include "vakzhexiangthread.h"

#include "chartdefs.h"
#include "zubcommon.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// The longest wait between two fetches in live mode.
const int kFetchEveryMs = 30000;
// The pause between a new server minute and the fetch of its bar.
const int kServerMinuteDelayMs = 50;

// The candle-cache minute at which a worker last ended a wait, shared by every worker; invalid
// until the first fetch.
QMutex g_cacheMinuteMutex;
QDateTime g_lastCacheMinute;

QList<double> noValues(int count)
{
    return QVector<double>(qMax(0, count), Chart::NoValue).toList();
}

} // namespace

VakZheXiangThread::VakZheXiangThread(QObject *parent) : QThread(parent), pageSize(ZubCommon::getQouteHistoryPageSize())
{
    resetSeries();
}

VakZheXiangThread::~VakZheXiangThread() = default;

void VakZheXiangThread::setQouteTimeType(int type)
{
    QMutexLocker locker(&lock);
    period = type;
}

void VakZheXiangThread::setMarket(const QString &value)
{
    QMutexLocker locker(&lock);
    market = value;
}

void VakZheXiangThread::setCode(const QString &value)
{
    QMutexLocker locker(&lock);
    code = value;
}

QString VakZheXiangThread::getMarket()
{
    QMutexLocker locker(&lock);
    return market;
}

QString VakZheXiangThread::getCode()
{
    QMutexLocker locker(&lock);
    return code;
}

void VakZheXiangThread::setEndTime(const QDateTime &time)
{
    setEndTime(time.toString(kTimeFormat));
}

void VakZheXiangThread::setStartTime(const QDateTime &time)
{
    setStartTime(time.toString(kTimeFormat));
}

void VakZheXiangThread::setEndTime(const QString &time)
{
    {
        QMutexLocker locker(&lock);
        endTime = time;
    }
    // The worker may be idling in history mode, which this can end.
    pause.wake();
}

void VakZheXiangThread::setStartTime(const QString &time)
{
    {
        QMutexLocker locker(&lock);
        startTime = time;
    }
    pause.wake();
}

void VakZheXiangThread::clearEndTime()
{
    setEndTime(QString());
}

void VakZheXiangThread::clearStartTime()
{
    setStartTime(QString());
}

void VakZheXiangThread::stop()
{
    stopRequested = true;
    runFlag = false;
    pause.wake();
}

void VakZheXiangThread::removeSeries(const QString &key)
{
    QMutexLocker locker(&lock);
    for (auto *map : {&priceSeries, &timeSeries, &openSeries, &closeSeries, &lowSeries, &highSeries})
        map->remove(key);
}

void VakZheXiangThread::resetSeries()
{
    QString key;
    int size;
    {
        QMutexLocker locker(&lock);
        key = code;
        size = pageSize;
    }
    const QList<double> empty = noValues(size);
    removeSeries(key);
    QMutexLocker locker(&lock);
    for (auto *map : {&priceSeries, &timeSeries, &openSeries, &closeSeries, &lowSeries, &highSeries})
        map->insert(key, empty);
}

void VakZheXiangThread::setPageSize(int size)
{
    {
        QMutexLocker locker(&lock);
        pageSize = size;
    }
    resetSeries();
}

void VakZheXiangThread::reload()
{
    bool hasSeries;
    {
        QMutexLocker locker(&lock);
        hasSeries = timeSeries.contains(code);
    }
    if (!hasSeries)
        resetSeries();
    ++reloadCount;
    reloadFlag = true;
    nextRefreshSecond = 0;
    pause.wake();
    emit updateData();
}

QList<double> VakZheXiangThread::seriesOf(const QMap<QString, QList<double>> &map)
{
    QMutexLocker locker(&lock);
    const auto found = map.constFind(code);
    if (found == map.constEnd())
        return noValues(pageSize);
    return found.value();
}

QList<double> VakZheXiangThread::getTimeSeries()
{
    return seriesOf(timeSeries);
}

QList<double> VakZheXiangThread::getPriceSeries()
{
    return seriesOf(priceSeries);
}

QList<double> VakZheXiangThread::getOpenSeries()
{
    return seriesOf(openSeries);
}

QList<double> VakZheXiangThread::getCloseSeries()
{
    return seriesOf(closeSeries);
}

QList<double> VakZheXiangThread::getLowSeries()
{
    return seriesOf(lowSeries);
}

QList<double> VakZheXiangThread::getHighSeries()
{
    return seriesOf(highSeries);
}

double VakZheXiangThread::candleChartTime(const QDateTime &barTime, int period)
{
    const QDate d = barTime.date();
    int minute = barTime.time().minute();
    switch (period) {
    case QouteTimeMinute5:
        minute -= minute % 5;
        break;
    case QouteTimeMinute15:
        minute -= minute % 15;
        break;
    case QouteTimeMinute30:
        minute -= minute % 30;
        break;
    case QouteTimeHour:
        minute = 0;
        break;
    default:
        break;
    }
    return Chart::chartTime(d.year(), d.month(), d.day(), barTime.time().hour(), minute, 0);
}

VakZheXiangThread::WaitVerdict VakZheXiangThread::decideWait(bool reloadRequested, const QDateTime &candleBarTime,
                                                             const QDateTime &now, const QDateTime &newestBarTime,
                                                             int *nextRefresh, QDateTime *lastCacheMinute)
{
    if (reloadRequested)
        return LeaveOnReload;
    if (candleBarTime.time().minute() != lastCacheMinute->time().minute()) {
        *lastCacheMinute = candleBarTime;
        return LeaveOnCacheMinute;
    }
    const int second = now.time().second();
    const qint64 age = (now.toMSecsSinceEpoch() - newestBarTime.toMSecsSinceEpoch()) / 1000;
    if (age <= 299 && second <= 55) {
        if (second >= *nextRefresh && now.time().minute() != newestBarTime.time().minute()) {
            *nextRefresh = second < 5 ? second + 1 : second + 2;
            return LeaveOnServerMinute;
        }
        return KeepWaiting;
    }
    *nextRefresh = 0;
    return KeepWaiting;
}

VakZheXiangThread::Request VakZheXiangThread::takeRequest()
{
    QMutexLocker locker(&lock);
    Request r;
    // The parameters are read after this, so this fetch serves every reload made so far; only a
    // reload that comes later leads to another.
    reloadFlag = false;
    // Read before the parameters: a reload that changes them afterwards leads to another fetch.
    r.reload = reloadCount;
    r.code = code;
    r.market = market;
    r.period = period;
    r.pageSize = pageSize;
    r.start = startTime;
    r.end = endTime;
    return r;
}

bool VakZheXiangThread::isHistoryMode()
{
    // The range texts are written by the user-interface thread, so they are read under the lock.
    QMutexLocker locker(&lock);
    return startTime.length() > 5 && endTime.length() > 5;
}

bool VakZheXiangThread::keepRunning() const
{
    return runFlag && ZubCommon::Instance->running;
}

bool VakZheXiangThread::sleepWhileRunning(int ms)
{
    // Only a stop ends the pause early; the wakes of a reload or a new bar do not.
    const QDeadlineTimer deadline(ms);
    while (keepRunning() && pause.sleepUntil(deadline)) {
    }
    return keepRunning();
}

void VakZheXiangThread::newestOf(const QString &key, double *time, double *price)
{
    QMutexLocker locker(&lock);
    const QList<double> times = timeSeries.value(key);
    const QList<double> prices = priceSeries.value(key);
    *time = times.isEmpty() ? Chart::NoValue : times.last();
    *price = prices.isEmpty() ? Chart::NoValue : prices.last();
}

void VakZheXiangThread::run()
{
    runFlag = !stopRequested;
    ZubCommon *common = ZubCommon::Instance;
    while (runFlag && common->running) {
        const Request r = takeRequest();
        const int size = qMax(0, r.pageSize);
        QVector<double> time(size, Chart::NoValue), price(size, Chart::NoValue), open(size, Chart::NoValue),
            close(size, Chart::NoValue), low(size, Chart::NoValue), high(size, Chart::NoValue);

        qDebug().noquote() << QStringLiteral("Read Qoute History Code@") + r.code + QStringLiteral("(Service Time)")
                           << common->getServerDataTime().toString(kTimeFormat);
        {
            // The first fetch holds the candle cache's minute as it is now: only a later minute is
            // a reason to fetch again.
            const VakHLOCData candle = common->getLastHLOCDate(r.market, r.code);
            QMutexLocker cacheLocker(&g_cacheMinuteMutex);
            if (!g_lastCacheMinute.isValid())
                g_lastCacheMinute = candle.firstTime;
        }

        const QList<VakQouteDataView> records =
            common->GetQouteDataView(r.period, r.market, r.code, r.start, r.end, r.pageSize);
        const int n = records.size();

        double oldTime, oldPrice;
        newestOf(r.code, &oldTime, &oldPrice);

        if (n == 0) {
            if (!sleepWhileRunning(1000))
                return;
            continue;
        }

        if (n <= size) {
            double oldest = Chart::NoValue;
            for (int i = 0; i < size; ++i) {
                const int s = size - 1 - i;
                if (i < n) {
                    const VakQouteDataView &rec = records.at(i);
                    const QDateTime dt = QDateTime::fromString(rec.datetime, kTimeFormat);
                    if (dt.isValid()) {
                        time[s] = Chart::chartTime(dt);
                        if (Chart::isNoValue(oldest) || time[s] < oldest)
                            oldest = time[s];
                    }
                    price[s] = r.period == QouteTimeSeconds ? rec.New : rec.close;
                    open[s] = rec.open;
                    close[s] = rec.close;
                    low[s] = rec.low;
                    high[s] = rec.high;
                } else {
                    // Empty slots older than the oldest bar keep one-minute steps of time.
                    if (Chart::hasValue(oldest))
                        oldest -= 60;
                    time[s] = oldest;
                }
            }

            QMutexLocker locker(&lock);
            const VakHLOCData candle = common->getLastHLOCDate(r.market, r.code);
            if (size > 0 && candleChartTime(candle.firstTime, r.period) == time[size - 1]) {
                price[size - 1] = candle.lastValue;
                close[size - 1] = candle.lastValue;
                common->setLastHLOCDataUnClosed(r.market, r.code, open[size - 1], low[size - 1], high[size - 1],
                                                r.period);
            }
            priceSeries.insert(r.code, price.toList());
            timeSeries.insert(r.code, time.toList());
            openSeries.insert(r.code, open.toList());
            closeSeries.insert(r.code, close.toList());
            lowSeries.insert(r.code, low.toList());
            highSeries.insert(r.code, high.toList());
        }

        double newTime, newPrice;
        newestOf(r.code, &newTime, &newPrice);
        if (Chart::isNoValue(oldTime) || oldTime != newTime || Chart::isNoValue(oldPrice) || oldPrice != newPrice ||
            r.reload != signalledReload) {
            signalledReload = r.reload;
            if (getCode() == r.code)
                emit updateData();
        }

        const QDateTime newestBarTime = QDateTime::fromString(records.first().datetime, kTimeFormat);

        // Live mode fetches at least this often.
        const QDeadlineTimer fetchDeadline(kFetchEveryMs);
        for (;;) {
            // History mode: one fetch per reload, then idle until the next reload.
            while (isHistoryMode() && !reloadFlag) {
                if (!keepRunning())
                    return;
                pause.sleepUntil(QDeadlineTimer(QDeadlineTimer::Forever));
            }
            const VakHLOCData candle = common->getLastHLOCDate(r.market, r.code);
            int next = nextRefreshSecond;
            const QDateTime now = reloadFlag ? QDateTime() : common->getServerDataTime();
            WaitVerdict verdict;
            {
                QMutexLocker cacheLocker(&g_cacheMinuteMutex);
                verdict = decideWait(reloadFlag, candle.firstTime, now, newestBarTime, &next, &g_lastCacheMinute);
            }
            nextRefreshSecond = next;
            if (verdict == LeaveOnServerMinute) {
                qDebug().noquote() << QStringLiteral("CR:%1  NR:%2").arg(now.time().second()).arg(next);
                QThread::msleep(kServerMinuteDelayMs);
            }
            if (verdict != KeepWaiting)
                break;
            if (!keepRunning())
                return;
            if (fetchDeadline.hasExpired())
                break;
            // The server-minute rule changes only with the server clock's second, so the worker
            // looks again at the next whole second, or sooner when woken: a reload, a stop, a new
            // bar in the candle cache, the end of the client.
            const qint64 toNextSecond = now.isValid() ? 1000 - now.time().msec() : 1000;
            QDeadlineTimer nextLook(toNextSecond);
            if (fetchDeadline < nextLook)
                nextLook = fetchDeadline;
            pause.sleepUntil(nextLook);
        }
        // A reload that this clears is not lost: the next request is read after it, with its
        // parameters and its reload count, so its page is signalled.
        reloadFlag = false;
        if (!runFlag)
            return;
    }
}
