#ifndef PAGEREAD_H
#define PAGEREAD_H

#include "zubcontrols_global.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

// A page's read of the service, off the window's thread: the page shows at once and answers
// clicks while the request waits. Each read runs on a worker thread of its own (so with HTTP
// clients of its own), and its result reaches the page in the page's thread, only while that
// read is the newest one: a newer read supersedes it, and the older read is stopped and its
// result dropped. The read itself must not touch widgets.
//
// The workers belong to the process, not to the page: a page closed while its read runs tells
// the read to stop and goes at once, and the worker is freed once it has ended. The application
// stops and waits for those still running at its end (stopAll), so no read outlives it.
class ZUBCONTROLS_EXPORT PageRead : public QObject
{
    Q_OBJECT
public:
    explicit PageRead(QObject *parent = nullptr);
    // Tells the reads still running to stop, without waiting for them.
    ~PageRead() override;

    // Starts read() on a worker and returns at once; deliver(result) runs later in this
    // object's thread unless another start() came meanwhile.
    template <typename Read, typename Deliver> void start(Read read, Deliver deliver)
    {
        start(QString(), read, deliver);
    }
    // As start(), for a read of what `what` names (a range, say), which askAgain() can match.
    template <typename Read, typename Deliver> void start(const QString &what, Read read, Deliver deliver)
    {
        using Result = decltype(read());
        auto result = std::make_shared<Result>();
        launch(
            what, [read, result]() mutable { *result = read(); },
            [deliver, result]() mutable { deliver(std::move(*result)); });
    }

    // When the newest read, still under way, is of `what`, returns true: its answer may be older
    // than this ask (the service's data may have changed since it was sent), so that read is made
    // once more when it ends, in place of delivering its answer. More asks meanwhile add no read.
    bool askAgain(const QString &what)
    {
        if (!pending || reading.isNull() || what != reading)
            return false;
        askedAgain = true;
        return true;
    }

    // Whether the newest read's result is still to come.
    bool busy() const { return pending; }
    // How many of this object's workers still run, superseded ones included.
    int running() const;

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

    // Tells every read of every page, closed ones included, to stop and waits for them until
    // the deadline; true when none runs any more. The application's end calls it.
    static bool stopAll(QDeadlineTimer deadline);

signals:
    // After the newest read's result was delivered.
    void delivered();

private:
    void launch(const QString &what, std::function<void()> work, std::function<void()> deliver);
    void stopWorkers();

    quint64 generation = 0;
    bool pending = false;
    bool answeredMeanwhile = false;
    QString reading; // what the newest read was started for, null when unnamed
    bool askedAgain = false;
    QList<QPointer<QThread>> workers;
};

#endif // PAGEREAD_H
