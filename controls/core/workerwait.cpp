#include "workerwait.h"

#include <QList>
#include <QMutexLocker>

namespace {
// Every wait that exists, for the wakes that reach more than one. Made once and never freed:
// waits of objects that live until the process ends deregister late.
struct Registry
{
    QMutex mutex;
    QList<WorkerWait *> waits;
};

Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// The waits a predicate picks, woken under the registry's lock so that none is freed meanwhile.
template <typename Pick> void wakeWhere(Pick pick)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (WorkerWait *w : qAsConst(r.waits))
        if (pick(w))
            w->wake();
}
} // namespace

WorkerWait::WorkerWait(int topics_) : topics(topics_)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.waits.append(this);
}

WorkerWait::~WorkerWait()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.waits.removeOne(this);
}

bool WorkerWait::sleepUntil(QDeadlineTimer deadline)
{
    QMutexLocker lock(&mutex);
    while (!pending) {
        if (!condition.wait(&mutex, deadline) && deadline.hasExpired())
            return false;
    }
    pending = false;
    return true;
}

void WorkerWait::wake()
{
    QMutexLocker lock(&mutex);
    pending = true;
    condition.wakeAll();
}

void WorkerWait::wakeAll()
{
    wakeWhere([](WorkerWait *) { return true; });
}

void WorkerWait::wakeTopic(Topic topic)
{
    wakeWhere([topic](WorkerWait *w) { return (w->topics & topic) != 0; });
}
