#include "vakuserinfothread.h"

#include "zubcommon.h"

#include <QDebug>

namespace {
// Balances outside this open range are the server's "no value".
constexpr double kAmountLow = -99999999.0;
constexpr double kAmountHigh = 9999999999999.0;
// Profit and hold below this are shown as 0.
constexpr double kFigureFloor = -999999999.0;
// Longest wait for the thread to end when a poller object is deleted.
constexpr int kDeleteWaitMs = 30000;
} // namespace

VakUserInfoThread::VakUserInfoThread(QObject *parent) : QThread(parent) {}

VakUserInfoThread::~VakUserInfoThread()
{
    // Deleting a running thread would abort the process; stop it and wait, bounded.
    stop();
    // Waited for even when isRunning() is already false: that holds while Qt still ends the
    // thread (it emits finished() there). wait() returns at once for a thread that never ran.
    if (!wait(kDeleteWaitMs))
        qWarning() << "VakUserInfoThread deleted while its request still runs";
}

void VakUserInfoThread::stop()
{
    running = false;
    // Also holds when stop() comes between start() and the first line of run().
    requestInterruption();
    pause.wake();
}

bool VakUserInfoThread::keepRunning() const
{
    return running && !isInterruptionRequested() && ZubCommon::Instance->running;
}

void VakUserInfoThread::setUpdateNow()
{
    updateNow = true;
    pause.wake();
}

void VakUserInfoThread::reportAmountAgain()
{
    amountAgain = true;
}

void VakUserInfoThread::poll()
{
    ZubCommon *common = ZubCommon::Instance;
    bool answered = false;
    const VakUserTodayCountView counts = common->getUserTodayCount(&answered);
    // The first round follows the login, whose account answer of a moment ago holds the balance.
    double amount = 0;
    const bool first = firstRound;
    firstRound = false;
    // Taken before the balance is read, so that a balance reported for it is newer than the
    // screen's figure; kept until a balance is read, as the cached one may be older.
    const bool again = amountAgain.exchange(false);
    bool amountRead = true;
    if (!(first && common->takeLoginAmount(WaitMs, &amount)))
        amount = common->getUserAmount(&amountRead);
    if (again && !amountRead)
        amountAgain = true;
    // A round whose balance was not read reports none: what getUserAmount then gives is the
    // cached balance of some other read, not news of the account.
    if (amountRead && amount > kAmountLow && amount < kAmountHigh && (again || amount != lastAmount)) {
        lastAmount = amount;
        emit onAmountChanged(amount);
    }
    // A failed request says nothing about today's trades: the screens keep the last figures.
    if (answered)
        emit onUserTodayInfoChange(counts.count < 0 ? 0 : counts.count, counts.bet < 0 ? 0.0 : counts.bet,
                                   counts.profit < kFigureFloor ? 0.0 : counts.profit,
                                   counts.hold < kFigureFloor ? 0.0 : counts.hold);
    common->Renewal();
    common->checkClockJump();
    if (common->getServerDataTime().date().year() < 2000) {
        common->reSetServiceTime();
        qDebug() << "reset service time";
    }
}

void VakUserInfoThread::run()
{
    running = true;
    while (keepRunning()) {
        poll();
        const QDeadlineTimer deadline(WaitMs);
        for (;;) {
            if (!keepRunning())
                return;
            if (updateNow.exchange(false) || !pause.sleepUntil(deadline))
                break;
        }
    }
}
