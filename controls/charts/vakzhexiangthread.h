#ifndef VAKZHEXIANGTHREAD_H
#define VAKZHEXIANGTHREAD_H

#include "vaktypes.h"
#include "workerwait.h"
#include "zubcontrols_global.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

// The quote-history worker behind one trading chart. It fetches one page of bars for the
// chart's instrument and period, lays them out as six aligned series of page-size slots
// (time, price, open, close, low, high; slot page size - 1 is the newest bar, an empty slot
// holds Chart::NoValue), folds the client core's live one-minute candle into the newest
// slot and signals updateData. Between fetches it waits (30 s at most) for a reload, a new
// minute in the candle cache or a new server minute that the newest bar does not cover; it is
// woken for the first two and looks at the server clock once a second for the third.
//
// With both range texts set (history mode) it fetches once per reload and then idles.
// Every operation but run() belongs to the user-interface thread; the series and the
// request parameters are guarded by the worker's lock.
class ZUBCONTROLS_EXPORT VakZheXiangThread : public QThread
{
    Q_OBJECT

public:
    explicit VakZheXiangThread(QObject *parent = nullptr);
    ~VakZheXiangThread() override;

    void setQouteTimeType(int type);
    void setMarket(const QString &market);
    void setCode(const QString &code);
    QString getMarket();
    QString getCode();
    void setEndTime(const QDateTime &time);
    void setStartTime(const QDateTime &time);
    void setEndTime(const QString &time);
    void setStartTime(const QString &time);
    void clearEndTime();
    void clearStartTime();
    void stop();
    void removeSeries(const QString &code);
    void resetSeries();
    void setPageSize(int size);
    void reload();

    QList<double> getTimeSeries();
    QList<double> getPriceSeries();
    QList<double> getOpenSeries();
    QList<double> getCloseSeries();
    QList<double> getLowSeries();
    QList<double> getHighSeries();

    // What one look of the wait between two fetches decides.
    enum WaitVerdict
    {
        KeepWaiting,
        LeaveOnReload,      // the chart asked for a reload
        LeaveOnCacheMinute, // the candle cache moved to another minute
        LeaveOnServerMinute // the server clock is in a minute the newest bar does not cover
    };
    // One wait step without its sleeps and run checks. nextRefreshSecond and lastCacheMinute
    // are read and brought forward as the step requires.
    static WaitVerdict decideWait(bool reloadRequested, const QDateTime &candleBarTime, const QDateTime &now,
                                  const QDateTime &newestBarTime, int *nextRefreshSecond, QDateTime *lastCacheMinute);

    // The chart time of the live candle's bar for a period: its minute rounded down to the
    // period's 5-, 15-, 30- or 60-minute slot, seconds 0.
    static double candleChartTime(const QDateTime &barTime, int period);

signals:
    void updateData();

protected:
    void run() override;

private:
    struct Request
    {
        QString code, market, start, end;
        int period = QouteTimeMinute1;
        int pageSize = 0;
        // The reload this request answers: its page is always signalled, even when its newest
        // bar is the one already held (a new page size, or a fetch begun before the reload).
        unsigned reload = 0;
    };
    Request takeRequest();
    bool isHistoryMode();
    bool keepRunning() const;
    // Sleeps ms unless stopped; false when the worker is to end.
    bool sleepWhileRunning(int ms);
    QList<double> seriesOf(const QMap<QString, QList<double>> &map);
    void newestOf(const QString &code, double *time, double *price);

    QMutex lock;
    std::atomic<bool> runFlag{false};
    // Set by stop(), so a stop that comes before run() has begun is not lost.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> reloadFlag{false};
    // Counts reloads; the worker signals the first page fetched after each one.
    std::atomic<unsigned> reloadCount{0};
    unsigned signalledReload = 0; // worker thread only
    int pageSize;
    QString endTime;
    QString startTime;
    QString market;
    QString code;
    int period = QouteTimeMinute1;
    QMap<QString, QList<double>> priceSeries;
    QMap<QString, QList<double>> timeSeries;
    QMap<QString, QList<double>> openSeries;
    QMap<QString, QList<double>> closeSeries;
    QMap<QString, QList<double>> lowSeries;
    QMap<QString, QList<double>> highSeries;
    std::atomic<int> nextRefreshSecond{0};
    // Woken by a reload, a stop, a change of the range texts and a new bar in the candle cache.
    WorkerWait pause{WorkerWait::NewBar};
};

#endif // VAKZHEXIANGTHREAD_H
