#ifndef WORKERWAIT_H
#define WORKERWAIT_H

#include "zubcontrols_global.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>

// The pause of a worker thread between two rounds of its work. The thread sleeps on a wait
// condition until its time is up or another thread wakes it: because there is work (a reload,
// a refresh asked for now, a new bar in the candle cache) or because it is to end. An idle
// worker so costs one wake-up per period, and still reacts at once.
//
// A wake that comes while the worker is busy is kept and ends its next sleep at once, so
// nothing asked for between the worker's check of its flags and its sleep is lost. A sleep may
// end early for a reason that does not concern the worker: callers check their own flags after
// it and sleep again until their deadline.
class ZUBCONTROLS_EXPORT WorkerWait
{
public:
    // What else, besides its own wake(), ends the sleeps of a wait.
    enum Topic
    {
        NoTopic = 0,
        NewBar = 1 // an instrument's candle in the price cache began a new bar
    };

    explicit WorkerWait(int topics = NoTopic);
    ~WorkerWait();
    WorkerWait(const WorkerWait &) = delete;
    WorkerWait &operator=(const WorkerWait &) = delete;

    // Sleeps until the deadline or a wake. True when woken (also by a wake that was already
    // waiting), false when the time ran out.
    bool sleepUntil(QDeadlineTimer deadline);
    bool sleepFor(int ms) { return sleepUntil(QDeadlineTimer(ms)); }

    // Any thread: ends the current or the next sleep.
    void wake();

    // Every wait in the process, for example when the whole client is ending.
    static void wakeAll();
    // Every wait that listens to the topic.
    static void wakeTopic(Topic topic);

private:
    QMutex mutex;
    QWaitCondition condition;
    bool pending = false; // guarded by mutex
    const int topics;
};

// A flag that reads and writes like an atomic bool and wakes waits when it takes the value that
// ends their loops: the given wait, or every wait in the process when none is given.
class ZUBCONTROLS_EXPORT WakingFlag
{
public:
    WakingFlag(bool initial, bool wakeOn, WorkerWait *wait = nullptr) : value(initial), wakeOn(wakeOn), wait(wait) {}
    WakingFlag(const WakingFlag &) = delete;
    WakingFlag &operator=(const WakingFlag &) = delete;

    operator bool() const { return value.load(); }
    WakingFlag &operator=(bool v)
    {
        value = v;
        if (v == wakeOn) {
            if (wait)
                wait->wake();
            else
                WorkerWait::wakeAll();
        }
        return *this;
    }

private:
    std::atomic<bool> value;
    const bool wakeOn;
    WorkerWait *const wait;
};

#endif // WORKERWAIT_H
