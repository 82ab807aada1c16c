// The pause of the client's worker threads: a wake is never lost, a sleep ends at its deadline
// or at its wake, and every worker leaves its pause at once when it is stopped, when the client
// ends (ZubCommon's running flag cleared) or when it is given work, long before its period.

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <deskrectthread.h>
#include <vakdingdanthread.h>
#include <vakloggerhelper.h>
#include <vakpricethread.h>
#include <vakuserinfothread.h>
#include <vakusertoken.h>
#include <vakzhexiangthread.h>
#include <workerwait.h>
#include <zubcommon.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Far below the pauses the rows below cut short (1 s to 30 s, or for ever in history mode),
// and far above what a loaded machine needs to wake a thread.
constexpr int kPromptMs = 3000;

// Selects which worker a row of workerLeavesItsPause starts; ChartWorkerInHistory is the chart
// worker given a start and an end time.
enum Worker
{
    PricePoller,
    AccountPoller,
    LogUploader,
    OrderPoller,
    ScreenWatcher,
    ChartWorker,
    ChartWorkerInHistory
};

// Stop calls the worker's own stop, or sets stopFlag for the screen watcher. Work needs a work
// hook set for that worker.
enum Cause
{
    Stop,
    ClientEnds, // ZubCommon's running flag cleared
    Work        // a reload, a new query, a refresh asked for now
};

// The running flag is set again however a row ends.
struct RunningFlagBack
{
    // A failing check returns from the slot early, so the restore lives in a destructor. Without
    // it, every later row would start with the running flag cleared.
    ~RunningFlagBack() { ZubCommon::Instance->running = true; }
};
} // namespace

// All rows share one sim::LocalService, started in initTestCase and stopped in cleanupTestCase.
// The service records each request, so rows can count them.
class tst_WorkerWait : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sleepEnds_data();
    void sleepEnds();
    void workerLeavesItsPause_data();
    void workerLeavesItsPause();

private:
    int requestsTo(const std::string &path) const;

    std::unique_ptr<sim::LocalService> service;
};

// Points ZubCommon's trade and quote URLs at the local service and installs a token holding the
// service's access token, so worker threads send their requests there.
void tst_WorkerWait::initTestCase()
{
    service = std::make_unique<sim::LocalService>();
    QVERIFY(service->isRunning());
    ZubCommon *common = ZubCommon::Instance;
    common->AddHQService(service->tradeBase(), QStringLiteral("基准"), service->quoteBase(), service->quoteBase());
    auto *token = new VakUserToken(nullptr);
    token->access_token = service->token();
    common->installUserToken(token);
}

void tst_WorkerWait::cleanupTestCase()
{
    service.reset();
}

// Counts recorded requests whose path equals path exactly. Each row clears the record first, so
// counts start from zero per row.
int tst_WorkerWait::requestsTo(const std::string &path) const
{
    int n = 0;
    for (const sim::RecordedRequest &r : service->server().requests())
        n += r.path == path ? 1 : 0;
    return n;
}

// wake names who wakes and when: own wakes this wait, all calls wakeAll, and new bar wakes the
// NewBar topic. before wakes ahead of sleepFor, and during wakes from another thread 100 ms into
// it. topics goes to the WorkerWait constructor, with 0 listening to none.
void tst_WorkerWait::sleepEnds_data()
{
    QTest::addColumn<int>("topics");
    QTest::addColumn<QString>("wake"); // what happens; "" for nothing
    QTest::addColumn<bool>("woken");

    QTest::newRow("a wake before the sleep is kept") << 0 << "own, before" << true;
    QTest::newRow("a wake from another thread") << 0 << "own, during" << true;
    QTest::newRow("no wake: the deadline") << 0 << "" << false;
    QTest::newRow("the client ends: every wait") << 0 << "all, during" << true;
    QTest::newRow("a new bar: a wait that listens") << int(WorkerWait::NewBar) << "new bar, during" << true;
    QTest::newRow("a new bar: a wait that does not listen") << 0 << "new bar, during" << false;
}

void tst_WorkerWait::sleepEnds()
{
    QFETCH(int, topics);
    QFETCH(QString, wake);
    QFETCH(bool, woken);

    WorkerWait wait(topics);
    std::function<void()> doWake;
    if (wake.startsWith(QLatin1String("own")))
        doWake = [&wait] { wait.wake(); };
    else if (wake.startsWith(QLatin1String("all")))
        doWake = [] { WorkerWait::wakeAll(); };
    else if (wake.startsWith(QLatin1String("new bar")))
        doWake = [] { WorkerWait::wakeTopic(WorkerWait::NewBar); };
    // With wake empty, doWake stays unset and is never called, since "" ends with neither before
    // nor during.
    if (wake.endsWith(QLatin1String("before")))
        doWake();

    // A long sleep when a wake is to end it, a short one when it must run out.
    const int sleepMs = woken ? 60000 : 300;
    std::unique_ptr<QThread> waker;
    if (wake.endsWith(QLatin1String("during"))) {
        // The 100 ms delay lets sleepFor start waiting first; doWake is copied into the lambda.
        waker.reset(QThread::create([doWake] {
            QThread::msleep(100);
            doWake();
        }));
        waker->start();
    }
    QElapsedTimer clock;
    clock.start();
    // sleepFor returns true when a wake ended it and false when the deadline passed.
    QCOMPARE(wait.sleepFor(sleepMs), woken);
    if (woken)
        QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
    else
        QVERIFY(clock.elapsed() >= sleepMs - 5);
    if (waker)
        QVERIFY(waker->wait(kPromptMs));
    // A wake is used up by the sleep it ended.
    QVERIFY(!wait.sleepFor(10));
}

// Work rows appear only for the workers whose case below sets work and workDone; any other Work
// row would fail at QVERIFY(work).
void tst_WorkerWait::workerLeavesItsPause_data()
{
    QTest::addColumn<int>("worker");
    QTest::addColumn<int>("cause");

    QTest::newRow("price poller, stop") << int(PricePoller) << int(Stop);
    QTest::newRow("price poller, client ends") << int(PricePoller) << int(ClientEnds);
    QTest::newRow("account poller, stop") << int(AccountPoller) << int(Stop);
    QTest::newRow("account poller, client ends") << int(AccountPoller) << int(ClientEnds);
    QTest::newRow("account poller, update now") << int(AccountPoller) << int(Work);
    QTest::newRow("log uploader, stop") << int(LogUploader) << int(Stop);
    QTest::newRow("order poller, stop") << int(OrderPoller) << int(Stop);
    QTest::newRow("order poller, client ends") << int(OrderPoller) << int(ClientEnds);
    QTest::newRow("order poller, new query") << int(OrderPoller) << int(Work);
    QTest::newRow("screen watcher, stop") << int(ScreenWatcher) << int(Stop);
    QTest::newRow("chart worker, stop") << int(ChartWorker) << int(Stop);
    QTest::newRow("chart worker, client ends") << int(ChartWorker) << int(ClientEnds);
    QTest::newRow("chart worker, reload") << int(ChartWorker) << int(Work);
    QTest::newRow("chart worker in history mode, stop") << int(ChartWorkerInHistory) << int(Stop);
    QTest::newRow("chart worker in history mode, reload") << int(ChartWorkerInHistory) << int(Work);
}

// Starts one worker against the local service and waits for its first round plus 300 ms more. It
// then times how long the worker takes to answer the cause, and everything must fit in kPromptMs
// even though the pauses last far longer.
void tst_WorkerWait::workerLeavesItsPause()
{
    QFETCH(int, worker);
    QFETCH(int, cause);
    // Declared before thread, so it is destroyed after the worker object and the flag comes back
    // only once that worker is gone.
    RunningFlagBack flagBack;
    service->server().clearRequests();

    // Each worker is started, allowed to finish its first round and to settle into its pause;
    // then the cause comes, and `done` tells when the worker has answered it.
    std::unique_ptr<QThread> thread;
    // work and workDone stay empty for workers that have no Work row.
    std::function<void()> stop;
    std::function<void()> work;
    std::function<bool()> workDone;
    const QString history = QStringLiteral("/minutes/1");
    switch (Worker(worker)) {
    case PricePoller: {
        auto *t = new VakPriceThread;
        // thread owns the worker from here on, so the worker is deleted when the row ends.
        thread.reset(t);
        stop = [t] { t->stop(); };
        t->start();
        // With no signal to spy on, two recorded requests serve as the sign that the first round
        // has happened.
        QTRY_VERIFY_WITH_TIMEOUT(service->server().requests().size() >= 2, 10000);
        break;
    }
    case AccountPoller: {
        auto *t = new VakUserInfoThread;
        thread.reset(t);
        stop = [t] { t->stop(); };
        // Held in a shared_ptr so that the copy captured by workDone keeps the spy alive after
        // this case block ends.
        auto rounds = std::make_shared<QSignalSpy>(t, &VakUserInfoThread::onUserTodayInfoChange);
        t->start();
        QTRY_COMPARE_WITH_TIMEOUT(rounds->count(), 1, 10000);
        work = [t] { t->setUpdateNow(); };
        workDone = [rounds] { return rounds->count() >= 2; };
        break;
    }
    case LogUploader: {
        auto *t = new VakLoggerHelper;
        thread.reset(t);
        stop = [t] { t->stop(); };
        // No first round is awaited; the 300 ms wait below is all the uploader gets before the
        // cause.
        t->startUpload();
        break;
    }
    case OrderPoller: {
        auto *t = new VakDingDanThread;
        thread.reset(t);
        stop = [t] { t->stop(); };
        t->start();
        t->setParams(1, 10, -1, true, {0, 1, 11, 12}, true);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("/v1/orders/today") >= 1, 10000);
        // before records the request count at the moment of the new setParams call, so workDone
        // needs at least one request beyond it.
        auto before = std::make_shared<int>(0);
        work = [this, t, before] {
            *before = requestsTo("/v1/orders/today");
            t->setParams(1, 10, -1, true, {0, 1}, false);
        };
        workDone = [this, before] { return requestsTo("/v1/orders/today") > *before; };
        break;
    }
    case ScreenWatcher: {
        auto *t = new DeskRectThread;
        thread.reset(t);
        // DeskRectThread is stopped by setting stopFlag directly.
        stop = [t] { t->stopFlag = true; };
        t->start();
        break;
    }
    case ChartWorker:
    case ChartWorkerInHistory: {
        auto *t = new VakZheXiangThread;
        thread.reset(t);
        stop = [t] { t->stop(); };
        t->setMarket(QStringLiteral("FX"));
        t->setCode(QStringLiteral("EURUSD"));
        t->setQouteTimeType(QouteTimeMinute1);
        // Start and end times put the worker in history mode, whose pause has no period, so only a
        // cause can end it.
        if (worker == ChartWorkerInHistory) {
            t->setStartTime(QStringLiteral("2016-07-08 09:00:00"));
            t->setEndTime(QStringLiteral("2016-07-08 10:00:00"));
        }
        t->start();
        // In both modes, the row waits for the first request on /minutes/1 after this reload.
        t->reload();
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(history.toStdString()) >= 1, 10000);
        auto before = std::make_shared<int>(0);
        work = [this, t, history, before] {
            *before = requestsTo(history.toStdString());
            t->reload();
        };
        workDone = [this, history, before] { return requestsTo(history.toStdString()) > *before; };
        break;
    }
    }
    // Lets the worker finish its first round and enter its pause, so the cause finds it waiting
    // rather than in the middle of a request.
    QTest::qWait(300);

    QElapsedTimer clock;
    clock.start();
    switch (Cause(cause)) {
    case Stop:
        stop();
        QVERIFY(thread->wait(kPromptMs));
        break;
    case ClientEnds:
        // The worker must leave without any stop call; flagBack sets the flag again when the row
        // ends.
        ZubCommon::Instance->running = false;
        QVERIFY(thread->wait(kPromptMs));
        break;
    case Work:
        QVERIFY(work);
        work();
        // The worker must answer with a new round while still running; only after that is it
        // stopped and joined.
        QTRY_VERIFY_WITH_TIMEOUT(workDone(), kPromptMs);
        QVERIFY(thread->isRunning());
        stop();
        QVERIFY(thread->wait(kPromptMs));
        break;
    }
    // The clock covers the cause and the answer, including the stop and join of Work rows.
    QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(tst_WorkerWait)
#include "tst_workerwait.moc"
