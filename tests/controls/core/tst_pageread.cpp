// A page's read off the window's thread, when the page closes while the read still runs: the
// close never waits for the worker, not even one that waits outside an event loop (as one inside
// a token renewal does), the worker is freed once it ends, and the application's end waits for
// the reads of pages already closed and stops those of pages still open.

#include <pageread.h>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {
// Before, a close waited up to 3 s for each worker; two stuck workers held it twice as long.
// Far above what a loaded machine needs to free an object.
constexpr int kPromptMs = 3000;
// Far longer than any row runs: a worker never stays stuck past the end of its row.
constexpr int kGateMs = 120000;

// A read that waits outside an event loop until the test lets it go (or the gate's time has
// passed), as a read inside a token renewal waits for another thread's login.
struct Gate
{
    QSemaphore open;
    std::atomic<int> ended{0};
    std::atomic<int> delivered{0};
    QSemaphore started;
    QList<QPointer<QThread>> workers; // written by the workers before they say they started

    // A row that failed halfway leaves no worker waiting on a gate that is gone.
    ~Gate()
    {
        open.release(workers.size());
        QDeadlineTimer deadline(kGateMs);
        while (ended < workers.size() && !deadline.hasExpired())
            QThread::msleep(1);
    }

    void startRead(PageRead &read)
    {
        read.start(
            [this] {
                workers.append(QThread::currentThread());
                started.release();
                open.tryAcquire(1, kGateMs);
                ++ended;
                return 0;
            },
            [this](int) { ++delivered; });
        // The next read starts only once this one is inside its wait.
        QVERIFY(started.tryAcquire(1, kGateMs));
    }
};
} // namespace

class tst_PageRead : public QObject
{
    Q_OBJECT

private slots:
    void closeWhileTheWorkerWaits();
    void applicationEndWaitsForClosedPagesReads();
    void applicationEndStopsOpenPagesReads();
};

// Closed with two reads inside such a wait (the newer one superseding the older): the close
// returns at once, the reads' results go nowhere, and each worker is freed once it ends.
void tst_PageRead::closeWhileTheWorkerWaits()
{
    Gate gate;
    auto *read = new PageRead;
    gate.startRead(*read);
    gate.startRead(*read);
    QCOMPARE(read->running(), 2);
    QElapsedTimer clock;
    clock.start();
    delete read;
    QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(gate.ended.load(), 0);
    QVERIFY(gate.workers.at(0) && gate.workers.at(1));

    gate.open.release(2);
    QTRY_VERIFY_WITH_TIMEOUT(!gate.workers.at(0) && !gate.workers.at(1), kGateMs);
    QCOMPARE(gate.ended.load(), 2);
    QCOMPARE(gate.delivered.load(), 0);
}

// The application's end stops every read still running, also of a page closed already, and
// waits for it: the worker that leaves its wait only later has ended and is freed when it returns.
void tst_PageRead::applicationEndWaitsForClosedPagesReads()
{
    Gate gate;
    auto *read = new PageRead;
    gate.startRead(*read);
    delete read;
    std::thread opener([&gate] {
        QThread::msleep(200);
        gate.open.release();
    });
    const bool stopped = PageRead::stopAll(QDeadlineTimer(kGateMs));
    opener.join();
    QVERIFY(stopped);
    QCOMPARE(gate.ended.load(), 1);
    QVERIFY(!gate.workers.at(0));
    QCOMPARE(gate.delivered.load(), 0);
}

// The application's end also stops the read of a page still open, one that waits in an event loop
// as a request does: the read leaves its wait when told to, rather than being waited out, and its
// worker is freed.
void tst_PageRead::applicationEndStopsOpenPagesReads()
{
    QSemaphore started;
    std::atomic<bool> left{false};
    std::atomic<bool> waitedOut{false};
    QPointer<QThread> worker;
    PageRead read;
    read.start(
        [&] {
            worker = QThread::currentThread();
            QEventLoop loop;
            QTimer gate;
            gate.setSingleShot(true);
            QObject::connect(&gate, &QTimer::timeout, &loop, [&] {
                waitedOut = true;
                loop.quit();
            });
            gate.start(kGateMs);
            started.release();
            loop.exec();
            left = true;
            return 0;
        },
        [](int) {});
    QVERIFY(started.tryAcquire(1, kGateMs));
    QVERIFY(PageRead::stopAll(QDeadlineTimer(kGateMs / 2)));
    QVERIFY(left);
    QVERIFY(!waitedOut);
    QVERIFY(!worker);
    QCOMPARE(read.running(), 0);
}

QTEST_GUILESS_MAIN(tst_PageRead)
#include "tst_pageread.moc"
