#include "vakpricethread.h"

#include "zubcommon.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {
// Longest wait for the thread to end when a poller object is deleted: one blocked
// latest-price request (20 s) and a little more.
constexpr int kDeleteWaitMs = 25000;
// An asset list that could not be loaded is asked for again after this long.
constexpr qint64 kAssetRetryMs = 2000;
} // namespace

VakPriceThread::VakPriceThread(QObject *parent) : QThread(parent) {}

VakPriceThread::~VakPriceThread()
{
    stop();
    // Waited for even when isRunning() is already false: that holds while Qt still ends the
    // thread (it emits finished() there). wait() returns at once for a thread that never ran.
    if (!wait(kDeleteWaitMs))
        qWarning() << "VakPriceThread deleted while its request still runs";
}

void VakPriceThread::stop()
{
    running = false;
    // Also holds when stop() comes between start() and the first line of run().
    requestInterruption();
    pause.wake();
}

bool VakPriceThread::keepRunning() const
{
    return running && !isInterruptionRequested() && ZubCommon::Instance->running;
}

void VakPriceThread::run()
{
    running = true;
    loadAssets();
    pollPrices();
}

void VakPriceThread::loadAssets()
{
    assets = ZubCommon::Instance->getAssetViewList();
    emit onLoadAssetFinished();
}

void VakPriceThread::pollPrices()
{
    ZubCommon *common = ZubCommon::Instance;
    QElapsedTimer sinceAssetLoad;
    sinceAssetLoad.start();
    while (keepRunning()) {
        // The list could not be loaded (the service did not answer): ask again until it comes,
        // so that the quote list and the trading page fill once the service answers.
        if (assets.isEmpty() && sinceAssetLoad.elapsed() >= kAssetRetryMs) {
            sinceAssetLoad.restart();
            assets = common->getAssetViewList();
            if (!assets.isEmpty())
                emit onLoadAssetFinished();
        }
        const int n = assets.size();
        for (int first = 0; first < n; first += BatchSize) {
            QList<QString> keys;
            for (int i = first; i < n && i < first + BatchSize; ++i)
                keys.append(ZubCommon::buildCode(assets.at(i).market, assets.at(i).code));
            const QList<VakQouteSimpleView> prices = common->getQouteDataLastList(keys);
            for (const VakQouteSimpleView &price : prices)
                checkPriceChanged(price.market, price.code);
        }
        // The pause ends early only for a stop.
        const QDeadlineTimer deadline(PassSleepMs);
        while (keepRunning() && pause.sleepUntil(deadline)) {
        }
    }
}

void VakPriceThread::checkPriceChanged(const QString &market, const QString &code)
{
    const VakHLOCData builder = ZubCommon::Instance->getLastHLOCDate(market, code);
    const double price = builder.lastValue;
    const QString key = ZubCommon::buildCode(market, code);
    const auto previous = lastTimes.constFind(key);
    // Tick times are compared as date-times (the same instants as their milliseconds since
    // the epoch, without asking the system for the local time zone each time); an instrument
    // seen for the first time is compared with 0 and 0 ms.
    const bool timeMoved = previous != lastTimes.constEnd() ? builder.lastTime != previous.value()
                                                            : builder.lastTime.toMSecsSinceEpoch() != 0;
    const double previousPrice = lastPrices.value(key, 0.0);
    // A NaN on either side compares unequal, so it counts as a change.
    if (price != previousPrice || timeMoved)
        emit priceChanged(market, code);
    lastPrices.insert(key, price);
    lastTimes.insert(key, builder.lastTime);
}
