// Every way the real program can die leaves a crash report in "<application folder>/crash" and
// the crash box, whichever thread it dies in. The program runs from a copy in a temporary
// application folder; the test plug-in makes it die once its login dialog shows, and reads the
// box that the program's separate box process shows.

#include "childstderr.h"
#include "faultsignals.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class tst_FatalEnds : public QObject
{
    Q_OBJECT

private slots:
    void reportAndBox_data();
    void reportAndBox();
};

void tst_FatalEnds::reportAndBox_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("inWorker");
    const QString fatalExit = QStringLiteral("40000015");
    const QString cppException = QStringLiteral("e06d7363");
    const QString access = QStringLiteral("c0000005");
    QTest::newRow("uncaught exception") << "throw" << int(SIGABRT) << cppException << false;
    QTest::newRow("uncaught exception in a worker") << "thread-throw" << int(SIGABRT) << cppException << true;
    QTest::newRow("qFatal") << "qfatal" << int(SIGABRT) << fatalExit << false;
    QTest::newRow("qFatal in a worker") << "thread-qfatal" << int(SIGABRT) << fatalExit << true;
    QTest::newRow("abort") << "abort" << int(SIGABRT) << fatalExit << false;
    QTest::newRow("failed assertion in a worker") << "thread-assert" << int(SIGABRT) << fatalExit << true;
    QTest::newRow("stack overflow in a worker") << "thread-overflow" << int(SIGSEGV) << access << true;
    QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << access << false;
}

void tst_FatalEnds::reportAndBox()
{
    QFETCH(QString, way);
    QFETCH(int, signal);
    QFETCH(QString, code);
    QFETCH(bool, inWorker);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (way.contains(QLatin1String("overflow")))
        QSKIP("the sanitizers keep the threads' alternate stacks themselves");
#endif
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const QString program = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
    QVERIFY(QFile::copy(qEnvironmentVariable("ZUB_PROGRAM"), program));
    const QString out = root.filePath(QStringLiteral("out"));
    // Its own single-instance segment and log channel: a client the user has open, or another
    // run of the suite, changes nothing here.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("tmp")));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZUB_DRIVER_PLUGINS"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
    env.insert(QStringLiteral("ZUB_DRIVER"), QStringLiteral("die"));
    env.insert(QStringLiteral("ZUB_DRIVER_DIE"), way);
    env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    leaveFaultsToTheProgram(&env);
    p.setProcessEnvironment(env);
    p.start(program, {qEnvironmentVariable("ZUB_ENTRY_TOKEN")});
    QVERIFY(p.waitForStarted());
    const qint64 pid = p.processId();
    QVERIFY(p.waitForFinished(60000));
    keepChildStderr(p.readAllStandardError(), QStringLiteral("MorvaneQuorin"));
    QFile logFile(out + QStringLiteral("/driver.log"));
    const QString log = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
    QVERIFY2(log.contains(QStringLiteral("DIE ") + way), qPrintable(log));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(p.exitCode(), signal);

    const QDir crash(root.filePath(QStringLiteral("bin/crash")));
    const QStringList dumps = crash.entryList({QStringLiteral("*.dmp")}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QFile f(crash.filePath(dumps.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(f.readAll());
    QVERIFY2(report.startsWith(QStringLiteral("MorvaneQuorin crash report\nprocess id: %1\n").arg(pid)),
             qPrintable(report.left(200)));
    QVERIFY(report.contains(QStringLiteral("signal: %1 (").arg(signal)));
    QVERIFY2(report.contains(QStringLiteral("exception code: ") + code + QLatin1Char('\n')),
             qPrintable(report.left(400)));
    const QRegularExpressionMatch thread = QRegularExpression(QStringLiteral("thread id: (\\d+)\n")).match(report);
    QVERIFY(thread.hasMatch());
    // The report comes from the thread that died.
    QCOMPARE(thread.captured(1) != QString::number(pid), inWorker);
    QVERIFY(report.contains(QStringLiteral("\nbacktrace:\n")));
    QVERIFY(report.contains(QStringLiteral("\nmemory map:\n")));

    // The box, shown by the program's box process, which the plug-in reads as well.
    QVERIFY2(
        log.contains(QStringLiteral("BOX 程式崩溃|<FONT size=4><div><b>对于发生的错误，表示诚挚的歉意</b><br/></div>"
                                    "<div>错误代码：%1</div><div>错误地址：")
                         .arg(code)),
        qPrintable(log));
}

QTEST_GUILESS_MAIN(tst_FatalEnds)
#include "tst_fatalends.moc"
