#include "pageread.h"

#include "zubcommon.h"
#include "zubdotnet.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<int> timeOutOverride{0};
// A thread that said it has finished ends at once; the bound only keeps the window from hanging.
constexpr int kFinishWaitMs = 3000;
// The longest the application's end waits for reads still running: a stopped read leaves its
// request at once, one inside a renewal of the token once that login has its answer.
constexpr int kShutdownWaitMs = 10000 * ZubCommon::TimeOutScale;

// Every page read's worker, from its start until it has ended and is freed; lives in the
// application's thread and is never freed itself. A worker that does not leave its wait at once
// (one inside a token renewal waits for the login, not in an event loop) so never holds the
// close of its page, and is still freed once it ends.
class Workers : public QObject
{
public:
    static Workers *instance()
    {
        static Workers *const workers = [] {
            auto *made = new Workers;
            qAddPostRoutine([] {
                if (!PageRead::stopAll(QDeadlineTimer(kShutdownWaitMs)))
                    qWarning("a page read still runs at the application's end");
            });
            return made;
        }();
        return workers;
    }

    void adopt(QThread *thread)
    {
        threads.append(thread);
        const QPointer<QThread> guarded(thread);
        connect(
            thread, &QThread::finished, this,
            [this, guarded] {
                // finished() comes just before the thread ends.
                if (guarded && guarded->wait(kFinishWaitMs))
                    release(guarded);
            },
            Qt::QueuedConnection);
    }

    void release(const QPointer<QThread> &thread)
    {
        threads.removeAll(thread);
        delete thread.data();
    }

    QList<QPointer<QThread>> threads;
};
} // namespace

PageRead::PageRead(QObject *parent) : QObject(parent) {}

PageRead::~PageRead()
{
    // The workers end by themselves once stopped; their results die with this object.
    stopWorkers();
}

void PageRead::setTimeOut(int ms)
{
    timeOutOverride = ms;
}

int PageRead::running() const
{
    int count = 0;
    for (const QPointer<QThread> &worker : workers)
        if (worker && !worker->isFinished())
            ++count;
    return count;
}

bool PageRead::stopAll(QDeadlineTimer deadline)
{
    Workers *owner = Workers::instance();
    const QList<QPointer<QThread>> threads = owner->threads;
    for (const QPointer<QThread> &thread : threads)
        if (thread)
            thread->quit();
    bool ended = true;
    for (const QPointer<QThread> &thread : threads) {
        if (!thread)
            continue;
        if (thread->wait(deadline))
            owner->release(thread);
        else
            ended = false;
    }
    return ended;
}

void PageRead::stopWorkers()
{
    // quit() ends the nested wait of a request in that thread, and the requests after it at once.
    for (const QPointer<QThread> &worker : qAsConst(workers))
        if (worker)
            worker->quit();
}

void PageRead::launch(const QString &what, std::function<void()> work, std::function<void()> deliver)
{
    // A superseded read is of no use any more.
    stopWorkers();
    workers.removeAll(QPointer<QThread>());
    const quint64 mine = ++generation;
    pending = true;
    answeredMeanwhile = false;
    reading = what;
    askedAgain = false;
    const int timeOut = timeOutOverride;
    QThread *thread = QThread::create([work, timeOut]() {
        if (timeOut > 0)
            for (int kind = 0; kind < ZubCommon::NetKindCount; ++kind)
                ZubCommon::Instance->netClient(ZubCommon::NetKind(kind))->timeOut = timeOut;
        work();
    });
    const QPointer<QThread> guarded(thread);
    workers.append(guarded);
    connect(
        thread, &QThread::finished, this,
        [this, guarded, mine, what, work, deliver]() {
            workers.removeAll(guarded);
            if (mine != generation)
                return;
            if (askedAgain) {
                launch(what, work, deliver);
                return;
            }
            pending = false;
            deliver();
            emit delivered();
        },
        Qt::QueuedConnection);
    Workers::instance()->adopt(thread);
    thread->start();
}
