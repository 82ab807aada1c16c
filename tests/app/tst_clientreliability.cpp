// The real program against the simulated service on the default edition's ports, driven by the
// test plug-in: a soak of the whole client (screens, pollers, chart worker) with a live market
// and open positions, measured from outside through /proc; and the crash report and standard
// error of a logged-in, trading client, which must hold no password, token or key.
// ZUB_SOAK_SECONDS sets the soak's length after the first position opens (default 40; run
// 600 or more by hand).

#include "programsession.h"
#include "soakfigures.h"

#include <zubcommon.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// Another process's figures, as top and ls /proc/<pid>/fd would show them.
SoakSample sampleOf(qint64 pid, double seconds)
{
    SoakSample s;
    s.seconds = seconds;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    for (const QByteArray &line : ProgramSession::readAll(proc + QStringLiteral("status")).split('\n')) {
        if (line.startsWith("VmRSS:"))
            s.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        else if (line.startsWith("Threads:"))
            s.threads = line.mid(8).trimmed().toInt();
    }
    s.fds = int(QDir(proc + QStringLiteral("fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    // utime and stime are the 14th and 15th fields; the command name before them may hold spaces.
    const QByteArray stat = ProgramSession::readAll(proc + QStringLiteral("stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double tick = double(sysconf(_SC_CLK_TCK));
    s.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
    return s;
}

} // namespace

class tst_ClientReliability : public QObject
{
    Q_OBJECT

private slots:
    void soakStaysFlat();
    void crashReportHoldsNoSecret();
};

void tst_ClientReliability::soakStaysFlat()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("memory and CPU figures mean nothing under a sanitizer");
#endif
    const int asked = qEnvironmentVariableIntValue("ZUB_SOAK_SECONDS");
    const int seconds = asked > 0 ? qMax(20, asked) : 40;
    const double warmUp = qMax(10.0, seconds / 5.0);
    ProgramSession f(QStringLiteral("soak"), QStringLiteral("clientreliability"));
    QString why;
    QVERIFY2(f.start(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(f.reached("ORDER_OPEN"), 120000);
    QVERIFY2(!f.failed(), qPrintable(f.driverLog()));

    const qint64 pid = f.client.processId();
    QElapsedTimer clock;
    clock.start();
    QList<SoakSample> samples;
    while (clock.elapsed() < seconds * 1000 && f.client.state() == QProcess::Running && !f.failed()) {
        QTest::qWait(1000);
        samples << sampleOf(pid, clock.elapsed() / 1000.0);
    }
    QVERIFY2(!f.failed(), qPrintable(f.driverLog()));
    QCOMPARE(f.client.state(), QProcess::Running);
    QVERIFY(!samples.isEmpty() && samples.last().seconds >= warmUp);
    const int orders = f.service.orders(QStringLiteral("demo")).size();

    // Closing the window still ends the program cleanly after the soak.
    QFile stop(f.out + QStringLiteral("/stop"));
    QVERIFY(stop.open(QIODevice::WriteOnly));
    stop.close();
    QVERIFY2(f.client.waitForFinished(30000), "the program did not end after its window closed");
    QCOMPARE(f.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(f.client.exitCode(), 0);
    QVERIFY(!QDir(f.appDir() + QStringLiteral("/crash")).exists());

    const SoakFigures figures(samples, warmUp);
    qInfo("client soak: %d s after the first position opened (warm-up %.0f s), %d orders bought", seconds, warmUp,
          orders);
    figures.print("client soak");
    const SoakSample &after = figures.afterWarmUp;
    QVERIFY2(figures.last.rssKb - after.rssKb <= qMax<qint64>(6144, after.rssKb / 20), "resident memory grows");
    // A purchase a minute opens a dialog and connections for a while: the level threads and
    // descriptors fall back to is what must stay.
    QVERIFY2(figures.lateThreads <= figures.earlyThreads + 1, "threads grow");
    QVERIFY2(figures.lateFds <= figures.earlyFds + 2, "descriptors grow");
    if (!SoakFigures::machineOverloaded("client soak"))
        QVERIFY2(figures.cpuPercent < 2.0, "the idle client uses 2% of a core or more");
}

// A fault after login and a trade: the report the crash handler writes, and what the program
// wrote to standard error on the way, hold none of the session's secrets.
void tst_ClientReliability::crashReportHoldsNoSecret()
{
    ProgramSession f(QStringLiteral("soak"), QStringLiteral("clientreliability"));
    QString why;
    QVERIFY2(f.start(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(f.reached("ORDER_OPEN"), 120000);
    QVERIFY2(!f.failed(), qPrintable(f.driverLog()));
    ::kill(pid_t(f.client.processId()), SIGSEGV);
    QVERIFY(f.client.waitForFinished(30000));
    QCOMPARE(f.client.exitStatus(), QProcess::CrashExit);
    const QDir crash(f.appDir() + QStringLiteral("/crash"));
    const QStringList dumps = crash.entryList({QStringLiteral("*.dmp")});
    QCOMPARE(dumps.size(), 1);
    const QByteArray report = ProgramSession::readAll(crash.filePath(dumps.first()));
    QVERIFY2(report.size() > 200, "the report holds the backtrace and memory map");

    // Every token the service saw, the password, and the built-in keys.
    QStringList secrets{sim::TradingOptions().demoPassword, sim::TradingOptions().quoteAuth, ZubCommon::getASEKey()};
    const QRegularExpression tokenIn(QStringLiteral("access_token=([^&\\s]+)"));
    for (sim::SimServer *server : {&f.trade, &f.quote, &f.log}) {
        for (const sim::RecordedRequest &r : server->requests()) {
            const QString text = QString::fromStdString(r.target + '\n' + r.body);
            for (auto m = tokenIn.globalMatch(text); m.hasNext();)
                secrets << QUrl::fromPercentEncoding(m.next().captured(1).toUtf8());
        }
    }
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    QVERIFY2(secrets.size() >= 4, "the session used a token");

    const QMap<QString, QByteArray> places{{QStringLiteral("crash report"), report},
                                           {QStringLiteral("standard error"), f.stderrText()}};
    QStringList found;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        for (const QString &secret : qAsConst(secrets))
            if (it.value().contains(secret.toUtf8()) || it.value().contains(QUrl::toPercentEncoding(secret)))
                found << it.key() + QStringLiteral(": ") + secret.left(3) + QStringLiteral("...");
    qInfo().noquote() << "secrets looked for:" << secrets.size() << "in" << places.size()
                      << "places of the running program";
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(tst_ClientReliability)
#include "tst_clientreliability.moc"
