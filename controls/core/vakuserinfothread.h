#ifndef VAKUSERINFOTHREAD_H
#define VAKUSERINFOTHREAD_H

#include "workerwait.h"
#include "zubcontrols_global.h"

#include <QThread>
#include <atomic>

// The account poller: every 10 s (or at once after setUpdateNow) it reads today's counts
// and the balance, renews the access token when it is about to expire and checks the
// server clock, and hands the figures to the screens through queued signals.
//
// Ends when stop() is called or ZubCommon::running is cleared; a caller that deletes a
// poller stops it and waits for it first (the process-wide one is never deleted).
class ZUBCONTROLS_EXPORT VakUserInfoThread : public QThread
{
    Q_OBJECT

public:
    static VakUserInfoThread *Instance;

    explicit VakUserInfoThread(QObject *parent = nullptr);
    ~VakUserInfoThread() override;

    void stop();

    // Longest wait between two cycles; a stop or setUpdateNow ends it at once.
    static constexpr int WaitMs = 10000;

signals:
    void onAmountChanged(double amount);
    void onUserTodayInfoChange(int count, double bet, double profit, double hold);

public slots:
    void setUpdateNow();
    // A screen shows a balance it read itself: the next balance read after this call is reported
    // even when it is the one reported last, so that the screen's figure gives way to a newer one.
    void reportAmountAgain();

protected:
    void run() override;

private:
    // One round: figures, signals, renewal, clock check.
    void poll();
    bool keepRunning() const;

    std::atomic<bool> running{false};
    double lastAmount = -99.0; // touched only by the poller thread
    bool firstRound = true;    // touched only by the poller thread
    std::atomic<bool> updateNow{false};
    std::atomic<bool> amountAgain{false};
    WorkerWait pause;
};

#endif // VAKUSERINFOTHREAD_H
