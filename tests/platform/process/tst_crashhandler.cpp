/*
 * Checks the crash handler end to end. A separate probe program is made to fault in a chosen way,
 * on the main thread or in a thread. It must die by the expected signal after writing exactly one
 * report file, named after the local time, into a folder the handler creates. It must also print
 * the crash box's title and text on standard output. The helpers for the signal-to-code mapping,
 * the box's HTML text and the report file name are tested directly first. The printed box text is
 * rebuilt from the code and instruction address in the report, which ties the two outputs
 * together.
 */
#include "crashhandler.h"
#include "faultsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class tst_CrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void dumpFileName();
    void crash_data();
    void crash();
};

void tst_CrashHandler::texts_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("code");
    QTest::newRow("access violation") << int(SIGSEGV) << "c0000005";
    // SIGBUS maps to the same code as SIGSEGV.
    QTest::newRow("bus error is an access violation") << int(SIGBUS) << "c0000005";
    QTest::newRow("illegal instruction") << int(SIGILL) << "c000001d";
    QTest::newRow("division by zero") << int(SIGFPE) << "c0000094";
    QTest::newRow("abort is a fatal application exit") << int(SIGABRT) << "40000015";
}

void tst_CrashHandler::texts()
{
    QFETCH(int, signal);
    QFETCH(QString, code);
    // The code is compared as lowercase hex with no prefix or leading zeros.
    QCOMPARE(QString::number(ZubCrash::exceptionCode(signal), 16), code);
    // The address goes into the box text as bare lowercase hex, so 0x4a3f shows as 4a3f.
    const QString text = ZubCrash::boxText(ZubCrash::exceptionCode(signal), 0x4a3fULL);
    QCOMPARE(text, QStringLiteral("<FONT size=4><div><b>对于发生的错误，表示诚挚的歉意</b><br/></div>"
                                  "<div>错误代码：%1</div><div>错误地址：4a3f</div></FONT>")
                       .arg(code));
}

void tst_CrashHandler::dumpFileName()
{
    // Date and time are joined by a space and the time fields by dots, so 09:05:04 becomes
    // 09.05.04.
    QCOMPARE(ZubCrash::dumpFileName(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4))),
             QStringLiteral("2026-03-07 09.05.04.dmp"));
}

void tst_CrashHandler::crash_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("inThread");
    const QString access = QStringLiteral("c0000005");
    const QString fatalExit = QStringLiteral("40000015");
    const QString cppException = QStringLiteral("e06d7363");
    QTest::newRow("segv") << "segv" << int(SIGSEGV) << access << false;
    QTest::newRow("bus") << "bus" << int(SIGBUS) << access << false;
    QTest::newRow("fpe") << "fpe" << int(SIGFPE) << "c0000094" << false;
    QTest::newRow("ill") << "ill" << int(SIGILL) << "c000001d" << false;
    QTest::newRow("abort") << "abort" << int(SIGABRT) << fatalExit << false;
    // qFatal and failed assertions end the same way as abort. An uncaught exception also ends by
    // SIGABRT but must report its own code.
    QTest::newRow("qFatal") << "qfatal" << int(SIGABRT) << fatalExit << false;
    QTest::newRow("failed assertion") << "assert" << int(SIGABRT) << fatalExit << false;
    QTest::newRow("uncaught exception") << "throw" << int(SIGABRT) << cppException << false;
    // A stack overflow shows as SIGSEGV with the access-violation code, whether it happens in the
    // main thread, a QThread or a std::thread.
    QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << access << false;
    QTest::newRow("segv in a QThread") << "thread-segv" << int(SIGSEGV) << access << true;
    QTest::newRow("abort in a QThread") << "thread-abort" << int(SIGABRT) << fatalExit << true;
    QTest::newRow("qFatal in a QThread") << "thread-qfatal" << int(SIGABRT) << fatalExit << true;
    QTest::newRow("uncaught exception in a QThread") << "thread-throw" << int(SIGABRT) << cppException << true;
    QTest::newRow("stack overflow in a QThread") << "thread-overflow" << int(SIGSEGV) << access << true;
    QTest::newRow("stack overflow in a std::thread") << "std-thread-overflow" << int(SIGSEGV) << access << true;
}

// The probe really faults; the report lands in a folder the handler creates, named by the
// local time, and the box process gets the code and the instruction address.
void tst_CrashHandler::crash()
{
    QFETCH(QString, fault);
    QFETCH(int, signal);
    QFETCH(QString, code);
    QFETCH(bool, inThread);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (fault.contains(QLatin1String("overflow")))
        QSKIP("the sanitizers keep the threads' alternate stacks themselves");
#endif
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("app/crash"));

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    leaveFaultsToTheProgram(&env);
    probe.setProcessEnvironment(env);
    // Both bounds are widened by a second because the file name only records whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The probe is expected next to this test's executable and gets the fault kind and the target
    // folder as its arguments.
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zub_crash_probe"), {fault, folder});
    QVERIFY(probe.waitForStarted());
    const qint64 pid = probe.processId();
    // Allows up to 20 seconds for the probe to fault, write its report and exit.
    QVERIFY(probe.waitForFinished(20000));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    // For a crash exit, QProcess reports the terminating signal as the exit code, so the handler
    // must let the process end by the original signal.
    QCOMPARE(probe.exitCode(), signal);

    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QDateTime stamp = QDateTime::fromString(files.first(), QStringLiteral("yyyy-MM-dd hh.mm.ss'.dmp'"));
    QVERIFY2(stamp.isValid(), qPrintable(files.first()));
    // before is cut to a whole second first. With before at 10:00:00.700, a stamp of 10:00:00
    // still passes.
    QVERIFY2(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after, qPrintable(files.first()));

    QFile f(QDir(folder).filePath(files.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(f.readAll());
    QVERIFY(report.contains(QStringLiteral("process id: %1\n").arg(pid)));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    // The report names the thread that failed: the main thread's id is the process id.
    const QRegularExpressionMatch thread =
        QRegularExpression(QStringLiteral("^THREAD (\\d+)$"), QRegularExpression::MultilineOption).match(out);
    // The probe prints a THREAD line only for faults raised off the main thread.
    QCOMPARE(thread.hasMatch(), inThread);
    const QString threadId = inThread ? thread.captured(1) : QString::number(pid);
    QVERIFY2(report.contains(QStringLiteral("thread id: %1\n").arg(threadId)), qPrintable(report.left(300)));
    QVERIFY(report.contains(QStringLiteral("signal: %1 (").arg(signal)));
    QVERIFY2(report.contains(QStringLiteral("exception code: ") + code + QLatin1Char('\n')),
             qPrintable(report.left(300)));
    QVERIFY(report.contains(QStringLiteral("fault address: 0x")));
    const QRegularExpressionMatch ip =
        QRegularExpression(QStringLiteral("instruction pointer: 0x([0-9a-f]+)\n")).match(report);
    QVERIFY(ip.hasMatch());
    // The backtrace names the probe binary, in either the parenthesised or the bracketed frame
    // form.
    QVERIFY(report.contains(QStringLiteral("zub_crash_probe(")) || report.contains(QStringLiteral("zub_crash_probe[")));
    QVERIFY(report.contains(QStringLiteral("memory map:\n")));
    // The memory map must include the stack region.
    QVERIFY(report.contains(QStringLiteral("[stack]")));

    QVERIFY2(out.contains(QStringLiteral("TITLE 程式崩溃\n")), qPrintable(out));
    // The box text is rebuilt from the report's code and instruction pointer, so the report and
    // the box must agree on the address.
    QVERIFY2(out.contains(QStringLiteral("TEXT ") +
                          ZubCrash::boxText(code.toUInt(nullptr, 16), ip.captured(1).toULongLong(nullptr, 16))),
             qPrintable(out));
    QVERIFY(ip.captured(1) != QLatin1String("0"));
}

QTEST_GUILESS_MAIN(tst_CrashHandler)
#include "tst_crashhandler.moc"
