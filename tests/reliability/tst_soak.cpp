// The client core's pollers (prices and account) against the simulated service running as
// its own process with a live market open at every hour, buying every ten seconds so that
// orders are open and settle while it runs: after a warm-up, resident memory stays within a
// stated bound and threads and open descriptors fall back to their level; prices arrived and
// orders were bought and settled. The CPU share is printed, not judged: it depends on the
// machine and on what else runs (the idle-cost benchmark measures it). ZUB_SOAK_SECONDS sets
// the length (default 70, so that the first order settles; run 600 or more by hand).
#include "coretestsupport.h"
#include "serviceports.h"
#include "soakfigures.h"

#include <vakapis.h>
#include <vakpricethread.h>
#include <vakuserinfothread.h>
#include <zubcommon.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace coretest;

namespace {
SoakSample sample(const QElapsedTimer &clock)
{
    SoakSample s;
    s.seconds = clock.elapsed() / 1000.0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                s.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            else if (line.startsWith("Threads:"))
                s.threads = line.mid(8).trimmed().toInt();
        }
    }
    s.fds = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    s.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return s;
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void flatAfterWarmUp();
};

void tst_Soak::flatAfterWarmUp()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("memory and CPU figures mean nothing under a sanitizer");
#endif
    // The shortest expiry is a minute: a shorter soak would see no order settle.
    const int asked = qEnvironmentVariableIntValue("ZUB_SOAK_SECONDS");
    const int seconds = asked > 0 ? qMax(70, asked) : 70;
    const QList<int> ports = zubtest::freePorts(4);
    zubtest::ChildProcess service;
    service.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/zub-simservice"));
    service.setArguments(zubtest::servicePortOptions(ports)
                         << QStringLiteral("--market-hours") << QStringLiteral("always"));
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start();
    QVERIFY(service.waitForStarted(10000));
    QByteArray banner; // gathered, as the macro evaluates its condition more than once
    QTRY_VERIFY_WITH_TIMEOUT((banner += service.readAllStandardOutput()).contains("listening") ||
                                 service.state() != QProcess::Running,
                             20000);
    QCOMPARE(service.state(), QProcess::Running);

    ZubCommon *c = ZubCommon::Instance;
    const QString host = QStringLiteral("http://127.0.0.1:%1/");
    c->AddHQService(host.arg(ports[0]) + QStringLiteral("v1/"), QStringLiteral("soak"), host.arg(ports[1]),
                    host.arg(ports[1]));
    VakAPIs::Instance->setLoggerUrl(host.arg(ports[2]) + QStringLiteral("log"));
    QCOMPARE(c->Login("demo", "demo123"), 0);
    QString trade;
    for (const VakModeView &offer : c->getVakModeList(PlayTypeShortTerm))
        if (trade.isEmpty())
            trade = offer.trade;
    QVERIFY(!trade.isEmpty());

    int prices = 0, amounts = 0, attempts = 0;
    QStringList bought;
    connect(VakPriceThread::Instance, &VakPriceThread::priceChanged, this, [&prices] { ++prices; });
    connect(VakUserInfoThread::Instance, &VakUserInfoThread::onAmountChanged, this, [&amounts] { ++amounts; });
    VakPriceThread::Instance->start();
    VakUserInfoThread::Instance->start();

    QElapsedTimer clock;
    clock.start();
    const double warmUp = qMax(5.0, seconds / 4.0);
    QList<SoakSample> samples;
    while (clock.elapsed() < seconds * 1000) {
        QTest::qWait(1000);
        // An order now and then: open orders are polled and settled while the soak runs.
        if (samples.size() % 10 == 0) {
            ++attempts;
            const QString id =
                c->getOrderBuyReturnId(trade, samples.size() % 20 ? 1 : 0, QStringLiteral("100"), QStringLiteral("60"));
            if (!id.isEmpty())
                bought << id;
        }
        samples << sample(clock);
    }
    // Settled: the service paid out (110) or took a sale (120); refused orders (-1) count for nothing.
    int settled = 0, refused = 0;
    for (const QString &id : qAsConst(bought)) {
        const int status = c->getOrderData2(id).status;
        settled += status == 110 || status == 120;
        refused += status < 0;
    }
    VakPriceThread::Instance->stop();
    VakUserInfoThread::Instance->stop();
    QVERIFY(VakPriceThread::Instance->wait(5000));
    QVERIFY(VakUserInfoThread::Instance->wait(5000));
    service.terminate();
    service.waitForFinished(5000);

    const SoakFigures figures(samples, warmUp);
    qInfo("soak: %d s (warm-up %.0f s), %d price signals, %d account signals, %d orders bought, %d settled, "
          "%d refused",
          seconds, warmUp, prices, amounts, int(bought.size()), settled, refused);
    figures.print("soak");

    // The work happened: a soak that bought or settled nothing proves nothing about open orders.
    QVERIFY2(prices > 0, "the price poller saw the live market");
    QVERIFY2(amounts > 0, "the account poller ran");
    QVERIFY2(attempts >= 2 && bought.size() == attempts, "every purchase was accepted");
    QCOMPARE(refused, 0);
    QVERIFY2(settled > 0, "an order settled while the pollers ran");
    // Flat: no growth beyond the noise of the allocator; threads and descriptors come and go
    // with connections, a leak raises the level they fall back to.
    const SoakSample &after = figures.afterWarmUp;
    const qint64 rssBound = qMax<qint64>(4096, after.rssKb / 20);
    QVERIFY2(figures.last.rssKb - after.rssKb <= rssBound,
             qPrintable(QStringLiteral("resident memory grew by %1 kB after the warm-up (bound %2 kB)")
                            .arg(figures.last.rssKb - after.rssKb)
                            .arg(rssBound)));
    QVERIFY2(figures.lateThreads <= figures.earlyThreads + 1, "threads grow");
    QVERIFY2(figures.lateFds <= figures.earlyFds + 2, "descriptors grow");
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
