#ifndef VAKPRICETHREAD_H
#define VAKPRICETHREAD_H

#include "zubcontrols_global.h"

#include "vakasset.h"
#include "workerwait.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QThread>
#include <atomic>

// The price poller. It takes the asset list once, then asks the quote-list server for
// the latest prices of all assets, BatchSize instrument keys per request, every pass;
// the replies feed ZubCommon's price cache, and priceChanged(market, code) follows for
// every instrument whose latest value or tick time moved since the poller last looked.
// A pass is followed by PassSleepMs of sleep.
//
// Ends when stop() is called or ZubCommon::running is cleared, after the current pass.
// A caller that deletes a poller stops it and waits for it first (the process-wide one
// is never deleted).
class ZUBCONTROLS_EXPORT VakPriceThread : public QThread
{
    Q_OBJECT

public:
    static VakPriceThread *Instance;

    static constexpr int BatchSize = 20;
    static constexpr int PassSleepMs = 320;

    explicit VakPriceThread(QObject *parent = nullptr);
    ~VakPriceThread() override;

    // Any thread.
    void stop();

    // Poller thread.
    void loadAssets();
    void pollPrices();
    void checkPriceChanged(const QString &market, const QString &code);

signals:
    void priceChanged(QString market, QString code);
    void onLoadAssetFinished();

protected:
    void run() override;

private:
    bool keepRunning() const;

    std::atomic<bool> running{false};
    WorkerWait pause;
    // Touched only by the poller thread.
    QList<VakAssetView> assets;
    QMap<QString, double> lastPrices;
    QMap<QString, QDateTime> lastTimes;
};

#endif // VAKPRICETHREAD_H
