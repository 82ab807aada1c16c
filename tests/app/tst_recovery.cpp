// The real program against the real service program, driven by the test plug-in
// ("recovery"): it logs in and buys; the service is then killed and started again on the same
// ports (every session lost), and later paused for 20 s with SIGSTOP and resumed. Each time the
// program must trade again by itself, without a restart or a new login by hand, and the lists
// the user asked for during the pause must fill once the service answers.
// The service listens on ports chosen at run time with every instrument open at any hour, and
// the program has a temporary folder (and with it a single-instance segment) of its own, so
// that the test runs beside a second run of itself or a client the user has open.

#include "childstderr.h"
#include "faultsignals.h"
#include "serviceports.h"
#include "slowbuild.h"

#include <zubcommon.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_Recovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tradesAgainAfterRestartAndStall();

private:
    bool startService();
    QString driverLog() const { return QString::fromUtf8(readAll(out + QStringLiteral("/driver.log"))); }
    int markers(const char *marker) const { return driverLog().count(QLatin1String(marker)); }
    bool failed() const { return driverLog().contains(QLatin1String(" FAIL ")); }
    void touch(const char *name) const
    {
        QFile f(out + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Orders of the demo account at the service, read through a client core of the test's own.
    int serviceOrders();
    // The address of the service's server k (0 trade, 1 quote, 2 log, 3 update).
    QString url(int k, const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(ports.value(k)).arg(QLatin1String(path));
    }

    QTemporaryDir root;
    QList<int> ports;
    QString out;
    zubtest::ChildProcess service;
    QProcess client;
};

void tst_Recovery::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZUB_SIMSERVICE") || qEnvironmentVariableIsEmpty("ZUB_PROGRAM"))
        QSKIP("ZUB_SIMSERVICE and ZUB_PROGRAM name the programs");
    QVERIFY(root.isValid());
    const QString render = qEnvironmentVariable("ZUB_RENDER_DIR");
    out = render.isEmpty() ? root.filePath(QStringLiteral("out")) : render + QStringLiteral("/recovery");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1) && !ports.contains(0));
}

void tst_Recovery::cleanupTestCase()
{
    for (QProcess *p : {static_cast<QProcess *>(&client), static_cast<QProcess *>(&service)}) {
        if (p->state() != QProcess::NotRunning) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(10000);
        }
    }
    keepChildStderrFile(root.filePath(QStringLiteral("service-stderr.txt")), QStringLiteral("zub-simservice"));
    keepChildStderrFile(root.filePath(QStringLiteral("stderr.txt")), QStringLiteral("MorvaneQuorin"));
}

bool tst_Recovery::startService()
{
    // Started again, it listens where the program was pointed.
    service.setStandardErrorFile(root.filePath(QStringLiteral("service-stderr.txt")), QIODevice::Append);
    service.start(qEnvironmentVariable("ZUB_SIMSERVICE"),
                  zubtest::servicePortOptions(ports) << QStringLiteral("--market-hours") << QStringLiteral("always"));
    if (!service.waitForStarted(5000))
        return false;
    QByteArray text;
    QElapsedTimer t;
    t.start();
    while (!text.contains("seed") && t.elapsed() < 10000 && service.state() == QProcess::Running) {
        service.waitForReadyRead(200);
        text += service.readAllStandardOutput();
    }
    return text.contains("seed");
}

int tst_Recovery::serviceOrders()
{
    ZubCommon reader;
    reader.AddHQService(url(0, "/v1/"), QStringLiteral("线路"), url(1, "/"), url(1, "/"));
    if (reader.Login("demo", "demo123") != 0)
        return -1;
    VakOrder *page = reader.getOrder(1, 100, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
    const int n = page->data->size();
    qDeleteAll(*page->data);
    delete page;
    return n;
}

void tst_Recovery::tradesAgainAfterRestartAndStall()
{
    QVERIFY2(startService(),
             qPrintable(QString::fromUtf8(readAll(root.filePath(QStringLiteral("service-stderr.txt"))))));
    const QString program = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    QVERIFY(QFile::copy(qEnvironmentVariable("ZUB_PROGRAM"), program));
    const QString temp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZUB_DRIVER_PLUGINS"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
    env.insert(QStringLiteral("ZUB_DRIVER"), QStringLiteral("recovery"));
    env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
    env.insert(QStringLiteral("ZUB_DRIVER_TRADE_URL"), url(0, "/v1/"));
    env.insert(QStringLiteral("ZUB_DRIVER_QUOTE_URL"), url(1, "/"));
    env.insert(QStringLiteral("ZUB_DRIVER_LOG_URL"), url(2, "/log"));
    env.insert(QStringLiteral("ZUB_DRIVER_UPDATE_URL"), url(3, "/apps/list"));
    leaveFaultsToTheProgram(&env);
    client.setProcessEnvironment(env);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(root.filePath(QStringLiteral("stderr.txt")));
    client.start(program, {qEnvironmentVariable("ZUB_ENTRY_TOKEN")});
    QVERIFY(client.waitForStarted());

    // The program's own steps have deadlines that fail the run (failed()); these waits only
    // bound a program that stopped reporting, and allow for a sanitizer build on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(markers("ORDER_OPEN") == 1 || failed(), 240000);
    QVERIFY2(!failed(), qPrintable(driverLog()));
    QCOMPARE(serviceOrders(), 1);

    // Killed and started again: its sessions (and, as it keeps no state here, its orders) are gone.
    service.kill();
    QVERIFY(service.waitForFinished(10000));
    // The client has found the service gone: the warning is up and trading is off.
    QTRY_VERIFY_WITH_TIMEOUT(markers("WARNING_SHOWN") == 1 || failed(), 120000);
    QVERIFY(startService());
    touch("go");
    QTRY_VERIFY_WITH_TIMEOUT(markers("ORDER_OPEN") == 2 || failed(), 240000);
    QVERIFY2(!failed(), qPrintable(driverLog()));
    QCOMPARE(markers("READY_AGAIN"), 1);
    QCOMPARE(serviceOrders(), 1);

    // Paused past every client time-out, then resumed.
    // Meanwhile the user picks another trading mode, whose lists cannot load.
    ::kill(pid_t(service.processId()), SIGSTOP);
    QTest::qWait(2000);
    touch("switch");
    QTRY_VERIFY_WITH_TIMEOUT(markers("PLAY_TYPE_SWITCHED") == 1 || failed(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(markers("DURING_PAUSE") == 1 || failed(), 15000);
    // The mode's lists could not load: the page is empty, as the user saw it.
    QVERIFY2(driverLog().contains(QLatin1String("DURING_PAUSE amounts=0")), qPrintable(driverLog()));
    QTest::qWait(8000);
    ::kill(pid_t(service.processId()), SIGCONT);
    touch("go");
    QTRY_VERIFY_WITH_TIMEOUT(markers("ORDER_OPEN") == 3 || failed(), 240000);
    QVERIFY2(!failed(), qPrintable(driverLog()));
    QCOMPARE(markers("READY_AGAIN"), 2);
    QCOMPARE(serviceOrders(), 2);
    // No order was called failed on the way.
    QVERIFY2(!driverLog().contains(QStringLiteral("失败")), qPrintable(driverLog()));

    touch("stop");
    QVERIFY2(client.waitForFinished(ZubTest::ProgramEndMs), "the program did not end after its window closed");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(!QDir(root.filePath(QStringLiteral("bin/crash"))).exists());
}

QTEST_GUILESS_MAIN(tst_Recovery)
#include "tst_recovery.moc"
