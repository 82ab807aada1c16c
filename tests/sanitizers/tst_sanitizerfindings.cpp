// The sanitizer figure that ends a sanitizer run of scripts/test: every report counts once, in
// each of the forms its first line takes, and lines that are no report count none.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both helpers find the scripts under this folder, and runOption puts it in place of $root in the
// options it reads.
const QString kSourceDir = QStringLiteral(ZUB_SOURCE_DIR);

// The figure scripts/test prints for these files; -1 when the counting script failed.
int findings(const QStringList &files, QString *output)
{
    QProcess p;
    // Running the script through bash means it needs no execute bit; every file is passed as its
    // own argument, so paths with spaces stay whole.
    p.start(QStringLiteral("bash"), QStringList{kSourceDir + QStringLiteral("/scripts/sanitizer-findings")} + files);
    // A run longer than a minute, a crash or a nonzero exit all give -1, with the script's
    // standard error left in output rather than its figure.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *output = QString::fromUtf8(p.readAllStandardError());
        return -1;
    }
    *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    bool ok = false;
    // The figure must be the whole trimmed output: "2\n" gives 2, but "2 reports" fails toInt and
    // gives -1, so a row expecting 0 cannot pass on stray text.
    const int n = output->toInt(&ok);
    return ok ? n : -1;
}

// The value of "export NAME=..." in the sanitizer run of scripts/test, the first one that holds
// `marker`, with its report folder and source folder filled in.
QString runOption(const QString &name, const QString &marker, const QString &reports)
{
    QFile script(kSourceDir + QStringLiteral("/scripts/test"));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    // The name goes into the pattern as it is, so it must hold no pattern characters. A line such
    // as `export UBSAN_OPTIONS="halt_on_error=1"` yields halt_on_error=1; the quotes are optional,
    // and MultilineOption lets ^ and $ match at each line of the script.
    const QRegularExpression line(QStringLiteral("^\\s*export %1=\"?([^\"\\n]*)\"?\\s*$").arg(name),
                                  QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(script.readAll()));
    while (it.hasNext()) {
        QString value = it.next().captured(1);
        // Where the script exports the same name more than once, the marker picks the sanitizer
        // run's line and every other one is skipped.
        if (!value.contains(marker))
            continue;
        // Only these two placeholders are filled in; no shell expansion happens, so any other $
        // text stays as written.
        value.replace(QLatin1String("$reports"), reports);
        value.replace(QLatin1String("$root"), kSourceDir);
        return value;
    }
    // An empty value means the script could not be read or no line held the marker; realFault
    // checks for this.
    return QString();
}

} // namespace

class tst_SanitizerFindings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each slot once for every row its _data slot of the same name adds.
    void reportLines_data();
    void reportLines();
    void realFault_data();
    void realFault();
};

void tst_SanitizerFindings::reportLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");

    // A whole report with its SUMMARY and ABORTING lines still counts once: only its first line
    // counts.
    QTest::newRow("AddressSanitizer") << "==4242==ERROR: AddressSanitizer: heap-use-after-free on address "
                                         "0x602000000018 at pc 0x55d0 bp 0x7ffc sp 0x7ffc\n"
                                         "READ of size 4 at 0x602000000018 thread T0\n"
                                         "    #0 0x55d0 in main /src/a.cpp:5\n"
                                         "SUMMARY: AddressSanitizer: heap-use-after-free /src/a.cpp:5 in main\n"
                                         "==4242==ABORTING\n"
                                      << 1;
    QTest::newRow("AddressSanitizer, with the program's name")
        << "==tst_session==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000018\n"
           "SUMMARY: AddressSanitizer: heap-use-after-free /src/a.cpp:5 in main\n"
           "==tst_session==4242==ABORTING\n"
        << 1;
    // The SUMMARY line names AddressSanitizer, yet the leak report counts once, so the summary
    // must add nothing of its own.
    QTest::newRow("LeakSanitizer") << "\n==77==ERROR: LeakSanitizer: detected memory leaks\n\n"
                                      "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n"
                                      "    #0 0x7f00 in operator new[](unsigned long)\n\n"
                                      "SUMMARY: AddressSanitizer: 16 byte(s) leaked in 1 allocation(s).\n"
                                   << 1;
    QTest::newRow("LeakSanitizer, with the program's name")
        << "==zub-simservice==77==ERROR: LeakSanitizer: detected memory leaks\n"
           "SUMMARY: AddressSanitizer: 16 byte(s) leaked in 1 allocation(s).\n"
        << 1;
    // The frame of = lines and the closing tally of warnings add nothing to the one warning.
    QTest::newRow("ThreadSanitizer warning") << "==================\n"
                                                "WARNING: ThreadSanitizer: data race (pid=99)\n"
                                                "  Write of size 8 at 0x7b04 by thread T1:\n"
                                                "SUMMARY: ThreadSanitizer: data race /src/b.cpp:3 in f\n"
                                                "==================\n"
                                                "ThreadSanitizer: reported 1 warnings\n"
                                             << 1;
    QTest::newRow("ThreadSanitizer warning, with the pid") << "==99==WARNING: ThreadSanitizer: unexpected memory "
                                                              "mapping 0x7f00-0x7f10\n"
                                                           << 1;
    QTest::newRow("ThreadSanitizer warning, with the program's name")
        << "==tst_vakdingdanthread==99==WARNING: ThreadSanitizer: data race (pid=99)\n"
        << 1;
    QTest::newRow("ThreadSanitizer error") << "==99==ERROR: ThreadSanitizer: SEGV on unknown address 0x000000000020 "
                                              "(pc 0x55d0 bp 0x7ffc sp 0x7ffc T5)\n"
                                              "==99==The signal is caused by a READ memory access.\n"
                                              "SUMMARY: ThreadSanitizer: SEGV /src/c.cpp:9 in g\n"
                                              "==99==ABORTING\n"
                                           << 1;
    QTest::newRow("ThreadSanitizer error, with the program's name")
        << "==tst_simserver==99==ERROR: ThreadSanitizer: SEGV on unknown address 0x000000000020\n"
           "==tst_simserver==99==ABORTING\n"
        << 1;
    // A UBSan report starts with the file position and "runtime error:", with no sanitizer name in
    // that line.
    QTest::newRow("UBSan runtime error")
        << "/src/d.cpp:12:5: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in "
           "type 'int'\n"
           "    #0 0x55d0 in main /src/d.cpp:12\n"
           "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior /src/d.cpp:12:5 in \n"
        << 1;
    // Two WARNING lines count two, while the "reported 2 warnings" tally adds none.
    QTest::newRow("two warnings of one run") << "WARNING: ThreadSanitizer: data race (pid=99)\n"
                                                "SUMMARY: ThreadSanitizer: data race /src/b.cpp:3 in f\n"
                                                "WARNING: ThreadSanitizer: lock-order-inversion (potential "
                                                "deadlock) (pid=99)\n"
                                                "ThreadSanitizer: reported 2 warnings\n"
                                             << 2;
    QTest::newRow("a report in the test output") << "********* Start testing of tst_x *********\n"
                                                    "PASS   : tst_x::initTestCase()\n"
                                                    "==tst_x==5==ERROR: AddressSanitizer: stack-buffer-overflow\n"
                                                    "Totals: 1 passed, 0 failed\n"
                                                 << 1;
    // Each line here looks like part of a report but is not its first line: a sanitizer name
    // inside a message, a lone SUMMARY, a tally, ABORTING, a WARNING with no sanitizer name after
    // it, and an ERROR from the program itself.
    QTest::newRow("no report") << "PASS   : tst_x::f()\n"
                                  "QWARN  : tst_x::f() ERROR: AddressSanitizer in a message\n"
                                  "SUMMARY: AddressSanitizer: heap-use-after-free /src/a.cpp:5 in main\n"
                                  "ThreadSanitizer: reported 2 warnings\n"
                                  "==4242==ABORTING\n"
                                  "==4242==WARNING: ASan doesn't fully support makecontext/swapcontext\n"
                                  "ThreadSanitizer: a warning about a data race is expected here\n"
                                  "ERROR: the service did not answer\n"
                               << 0;
}

// Each table text as a report file and as a log with other lines around it.
void tst_SanitizerFindings::reportLines()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The bare file carries a name in the form of the files in the report folder.
    const QString bare = dir.filePath(QStringLiteral("asan.tst_x.1"));
    const QString log = dir.filePath(QStringLiteral("LastTest.log"));
    QFile f(bare);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    QFile g(log);
    QVERIFY(g.open(QIODevice::WriteOnly));
    // The same text wrapped in the head and tail lines of a test log must count the same.
    g.write("Start testing: Jan 01 00:00 CST\n----\n" + text.toUtf8() + "\n<end of output>\nTest time = 1.00 sec");
    g.close();
    QString out;
    QCOMPARE(findings({bare}, &out), count);
    // Log plus bare file give twice the count; the missing file adds nothing and must not make the
    // script fail, or findings would give -1.
    QCOMPARE(findings({log, bare, dir.filePath(QStringLiteral("no such file"))}, &out), 2 * count);
}

void tst_SanitizerFindings::realFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report");

    // Each row gives the argument zub_sanitizer_fault takes and a piece of text its report must
    // hold.
    QTest::newRow("use after free") << "use-after-free"
                                    << "ERROR: AddressSanitizer: heap-use-after-free";
    QTest::newRow("leak") << "leak"
                          << "ERROR: LeakSanitizer: detected memory leaks";
    QTest::newRow("signed overflow") << "overflow"
                                     << "runtime error: signed integer overflow";
}

// A faulty program run with the options of scripts/test --sanitize: its report, written to the
// report folder or to standard error (which stands for the test log), counts once.
void tst_SanitizerFindings::realFault()
{
    QFETCH(QString, fault);
    QFETCH(QString, report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder the options' $reports points at, made before the run so its listing afterwards
    // reads it whether or not a report was written there.
    const QString reports = dir.filePath(QStringLiteral("sanitizer-reports"));
    QVERIFY(QDir().mkpath(reports));
    const QString asan = runOption(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("log_path="), reports);
    const QString lsan = runOption(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions="), reports);
    const QString ubsan = runOption(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error"), reports);
    // log_exe_name=1 puts the program's name into report file names and lines, the form the "with
    // the program's name" rows check.
    QVERIFY2(asan.contains(QLatin1String("log_exe_name=1")), qPrintable(asan));
    QVERIFY2(!lsan.isEmpty() && !ubsan.isEmpty(), "the sanitizer run's options are not found in scripts/test");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    env.insert(QStringLiteral("LSAN_OPTIONS"), lsan);
    env.insert(QStringLiteral("UBSAN_OPTIONS"), ubsan);
    p.setProcessEnvironment(env);
    const QString log = dir.filePath(QStringLiteral("LastTest.log"));
    // Standard output and standard error go into one log, error appended, so a report written to
    // standard error lands in the log.
    p.setStandardOutputFile(log);
    p.setStandardErrorFile(log, QIODevice::Append);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zub_sanitizer_fault"), {fault});
    QVERIFY(p.waitForFinished(120000));
    // Either a signal or a nonzero exit passes; a clean exit would mean the sanitizer did not stop
    // the fault.
    QVERIFY(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0);

    QStringList files{log};
    QString all;
    // Every file in the report folder is read, whatever name the options gave it.
    for (const QFileInfo &info : QDir(reports).entryInfoList(QDir::Files))
        files << info.filePath();
    for (const QString &path : files) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        all += QString::fromUtf8(f.readAll());
    }
    // The report is there, with the program's name where the options ask for it.
    QVERIFY2(all.contains(report), qPrintable(files.join(QLatin1Char(' '))));
    QString out;
    // Exactly one across the log and all report files: a report written both to a file and to the
    // log would count two and fail.
    QCOMPARE(findings(files, &out), 1);
}

// The test needs a QCoreApplication for applicationDirPath, where zub_sanitizer_fault is looked
// for.
QTEST_GUILESS_MAIN(tst_SanitizerFindings)
#include "tst_sanitizerfindings.moc"
