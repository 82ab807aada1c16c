#include "pageread.h"

#include "zubcommon.h"
#include "zubdotnet.h"

#include <atomic>

namespace {
std::atomic<int> timeOutOverride{0};
// A stopped worker leaves its request's wait at once; the bound only keeps a close from hanging.
constexpr int kStopWaitMs = 3000;
} // namespace

PageRead::PageRead(QObject *parent) : QObject(parent) {}

PageRead::~PageRead()
{
    stopWorkers();
    for (const QPointer<QThread> &worker : qAsConst(workers)) {
        // A worker that did not end in time is left to end on its own: nothing is freed while it runs.
        if (worker && worker->wait(kStopWaitMs))
            delete worker.data();
    }
}

void PageRead::setTimeOut(int ms)
{
    timeOutOverride = ms;
}

void PageRead::stopWorkers()
{
    // quit() ends the nested wait of a request in that thread, and the requests after it at once.
    for (const QPointer<QThread> &worker : qAsConst(workers))
        if (worker)
            worker->quit();
}

void PageRead::launch(std::function<void()> work, std::function<void()> deliver)
{
    // A superseded read is of no use any more.
    stopWorkers();
    const quint64 mine = ++generation;
    pending = true;
    answeredMeanwhile = false;
    const int timeOut = timeOutOverride;
    QThread *thread = QThread::create([work, timeOut]() {
        if (timeOut > 0)
            for (int kind = 0; kind < ZubCommon::NetKindCount; ++kind)
                ZubCommon::Instance->netClient(ZubCommon::NetKind(kind))->timeOut = timeOut;
        work();
    });
    workers.append(thread);
    connect(
        thread, &QThread::finished, this,
        [this, thread, mine, deliver]() {
            // finished() comes just before the thread ends.
            workers.removeAll(QPointer<QThread>(thread));
            if (thread->wait(kStopWaitMs))
                delete thread;
            if (mine != generation)
                return;
            pending = false;
            deliver();
            emit delivered();
        },
        Qt::QueuedConnection);
    thread->start();
}
