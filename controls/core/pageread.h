#ifndef PAGEREAD_H
#define PAGEREAD_H

#include "zubcontrols_global.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

// A page's read of the service, off the window's thread: the page shows at once and answers
// clicks while the request waits. Each read runs on a worker thread of its own (so with HTTP
// clients of its own), and its result reaches the page in the page's thread, only while that
// read is the newest one: a newer read supersedes it, and the older read is stopped and its
// result dropped. The read itself must not touch widgets.
class ZUBCONTROLS_EXPORT PageRead : public QObject
{
    Q_OBJECT
public:
    explicit PageRead(QObject *parent = nullptr);
    // Stops the reads still running and waits for them (bounded) before they are freed.
    ~PageRead() override;

    // Starts read() on a worker and returns at once; deliver(result) runs later in this
    // object's thread unless another start() came meanwhile.
    template <typename Read, typename Deliver> void start(Read read, Deliver deliver)
    {
        using Result = decltype(read());
        auto result = std::make_shared<Result>();
        launch([read, result]() mutable { *result = read(); },
               [deliver, result]() mutable { deliver(std::move(*result)); });
    }

    // Whether the newest read's result is still to come.
    bool busy() const { return pending; }

    // The service answered again. While a read is under way that is noted, and false returned:
    // a page whose read then fails reads again (takeAnsweredMeanwhile()), since the read may
    // have been sent before the service answered.
    bool noteServiceAnswered()
    {
        answeredMeanwhile = pending;
        return pending;
    }
    // Once, after a delivery: whether the service answered while that read was under way.
    bool takeAnsweredMeanwhile() { return std::exchange(answeredMeanwhile, false); }

    // Every request of the reads started later times out after this many ms; 0 (the default)
    // keeps each kind's own time-out. Tests shorten the long ones with it.
    static void setTimeOut(int ms);

signals:
    // After the newest read's result was delivered.
    void delivered();

private:
    void launch(std::function<void()> work, std::function<void()> deliver);
    void stopWorkers();

    quint64 generation = 0;
    bool pending = false;
    bool answeredMeanwhile = false;
    QList<QPointer<QThread>> workers;
};

#endif // PAGEREAD_H
