/*
 * Tests the startup helpers against a throwaway folder tree and a local simulated service.
 * prepareStartupFiles copies runtime files up from the program's folder and replaces the entry
 * program from an update file. logMessageHandler writes one line to standard error and publishes
 * one to a shared-memory channel. logSystemInfo posts a form to the log service, and entryToken
 * returns a token of fixed length. The file tests share the globals appDir and
 * startupRuntimeFiles: each one sets them, runs the step, then reads the tree back with readFile.
 */
#include "startup.h"

#include "secretredactor.h"
#include <simservice/simserver.h>
#include <simservice/tradingservice.h>
#include "vakapis.h"
#include "vakloggerhelper.h"
#include "zubcommon.h"
#include "zubdotnet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using Files = QMap<QString, QByteArray>;
// Registering the map as a metatype lets QTest columns and QFETCH carry whole file trees.
Q_DECLARE_METATYPE(Files)

namespace {

// Each key is a path relative to root, and its parent folders are created first. Every file ends
// up owner read/write and read-only for group and others, so an update writable by others only
// exists when a test widens the mode afterwards.
void writeFiles(const QString &root, const Files &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(root).filePath(it.key());
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

// Returning "<missing>" for a file that cannot be opened lets data rows expect absence through the
// same QCOMPARE as content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Everything written to standard error while it lives.
class StderrCapture
{
public:
    // Flushing before dup2 keeps stdio output buffered earlier out of the capture. The saved copy
    // of descriptor 2 is what take puts back.
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file.open();
        ::dup2(m_file.handle(), 2);
    }
    // Must be called once: it flushes so buffered writes reach the file, restores and closes the
    // saved descriptor, then rewinds and reads everything written meanwhile.
    QByteArray take()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // Stays -1 until the constructor duplicates descriptor 2.
    int m_saved = -1;
    QTemporaryFile m_file;
};

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startupFiles_data();
    void startupFiles();
    void startupFilesDisabled();
    void messageHandler_data();
    void messageHandler();
    void systemInfo();
    void entryToken();
};

// The process id in the key gives each test run its own shared-memory channel.
void tst_Startup::initTestCase()
{
    logShareMemory.setKey(QStringLiteral("VAKDEBUG-tst-%1").arg(QCoreApplication::applicationPid()));
}

// Layout: <root>/bin is the program's folder, <root> the entry program's.
void tst_Startup::startupFiles_data()
{
    // Relative paths the step is told to copy up from bin to root.
    QTest::addColumn<QStringList>("runtime");
    // Files written under root before the step, with keys relative to root.
    QTest::addColumn<Files>("before");
    // When true, the update file is made writable by others before the step.
    QTest::addColumn<bool>("openUpdate");
    // Expected content after the step; "<missing>" expects the file to be absent.
    QTest::addColumn<Files>("after");
    // True expects the step to take at least 1000 ms, false under 900 ms.
    QTest::addColumn<bool>("waits");

    // The "./" prefix and the nested plugin path both map to the same relative place under root,
    // e.g. bin/plugins/platforms/libp.so to plugins/platforms/libp.so.
    const QStringList runtime{QStringLiteral("./libA.so"), QStringLiteral("./plugins/platforms/libp.so")};
    QTest::newRow("runtime files copied up when missing")
        << runtime << Files{{"bin/libA.so", "A"}, {"bin/plugins/platforms/libp.so", "P"}} << false
        << Files{{"libA.so", "A"}, {"plugins/platforms/libp.so", "P"}} << false;
    QTest::newRow("a runtime file already up there is left alone")
        << runtime << Files{{"bin/libA.so", "new"}, {"libA.so", "old"}} << false << Files{{"libA.so", "old"}}
        << false;
    QTest::newRow("a runtime file missing here is not made up")
        << runtime << Files{} << false << Files{{"libA.so", "<missing>"}} << false;
    // Same content in the update and the entry program: no copy and no delay.
    QTest::newRow("update equal to the entry program: nothing happens")
        << QStringList() << Files{{"p_bin_update_.bin", "v2"}, {"MorvaneQuorinEnter", "v2"}} << false
        << Files{{"MorvaneQuorinEnter", "v2"}, {"p_bin_update_.bin", "v2"}} << false;
    // Differing content: the entry program takes the update's content, and the step lasts at least
    // a second.
    QTest::newRow("different update replaces the entry program after a second")
        << QStringList() << Files{{"p_bin_update_.bin", "v3"}, {"MorvaneQuorinEnter", "v2"}} << false
        << Files{{"MorvaneQuorinEnter", "v3"}, {"p_bin_update_.bin", "v3"}} << true;
    // With no entry program there is nothing to wait for, so the copy happens without the delay.
    QTest::newRow("update without an entry program is copied at once")
        << QStringList() << Files{{"p_bin_update_.bin", "v3"}} << false
        << Files{{"MorvaneQuorinEnter", "v3"}, {"p_bin_update_.bin", "v3"}} << false;
    // The writable update leaves the entry program at v2, yet the row still expects the one-second
    // wait.
    QTest::newRow("an update others may write is refused")
        << QStringList() << Files{{"p_bin_update_.bin", "evil"}, {"MorvaneQuorinEnter", "v2"}} << true
        << Files{{"MorvaneQuorinEnter", "v2"}} << true;
    QTest::newRow("no update file")
        << QStringList() << Files{{"MorvaneQuorinEnter", "v2"}} << false << Files{{"MorvaneQuorinEnter", "v2"}}
        << false;
}

// The 100 ms gap between the two timing limits means a run of, say, 950 ms fails either way.
void tst_Startup::startupFiles()
{
    QFETCH(QStringList, runtime);
    QFETCH(Files, before);
    QFETCH(bool, openUpdate);
    QFETCH(Files, after);
    QFETCH(bool, waits);

    QTemporaryDir root;
    writeFiles(root.path(), before);
    // bin always exists, even when before lists nothing under it.
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    // This overrides the mode writeFiles set, adding write access for others.
    if (openUpdate)
        QFile::setPermissions(root.filePath(QStringLiteral("p_bin_update_.bin")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther | QFile::ReadOther);
    // With appDir at root/bin, the folder above it is root, where copies and the entry program are
    // checked.
    appDir = root.filePath(QStringLiteral("bin"));
    startupRuntimeFiles = runtime;

    // The step must not depend on the current folder.
    const QString cwd = QDir::currentPath();
    // Moving to the temp folder makes any use of relative paths by the step land in the wrong
    // place and fail the comparisons.
    QDir::setCurrent(QDir::tempPath());
    QElapsedTimer timer;
    timer.start();
    prepareStartupFiles(true);
    const qint64 took = timer.elapsed();
    QDir::setCurrent(cwd);
    // Clearing the list keeps later tests from copying these files.
    startupRuntimeFiles.clear();

    // plugins/platforms must exist after every enabled run, including rows with no runtime files.
    QVERIFY(QDir(root.filePath(QStringLiteral("plugins/platforms"))).exists());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(readFile(root.filePath(it.key())), it.value());
    if (waits)
        QVERIFY2(took >= 1000, qPrintable(QString::number(took)));
    else
        QVERIFY2(took < 900, qPrintable(QString::number(took)));
    const QString entry = root.filePath(QStringLiteral("MorvaneQuorinEnter"));
    // The executable bit is checked only when the entry program's content changed.
    if (after.value(QStringLiteral("MorvaneQuorinEnter")) != before.value(QStringLiteral("MorvaneQuorinEnter")))
        QVERIFY(QFileInfo(entry).isExecutable());
    // No ".update-tmp" file may be left beside the entry program.
    QVERIFY(!QFile::exists(entry + QStringLiteral(".update-tmp")));
}

// With the step disabled, neither the plugins folder nor the entry program appears, although an
// update file is present.
void tst_Startup::startupFilesDisabled()
{
    QTemporaryDir root;
    writeFiles(root.path(), Files{{"p_bin_update_.bin", "v3"}});
    appDir = root.filePath(QStringLiteral("bin"));
    prepareStartupFiles(false);
    QVERIFY(!QDir(root.filePath(QStringLiteral("plugins"))).exists());
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("MorvaneQuorinEnter"))));
}

void tst_Startup::messageHandler_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stderrLine"); // empty: nothing written
    QTest::addColumn<QString>("channelTail"); // empty: nothing published

    // The stderr form is "Type: message (file:line, function)"; the channel tail is
    // "[Type](file@line:N)function:" with the message on the next line.
    QTest::newRow("debug") << int(QtDebugMsg) << true << "abc" << "Debug: abc (src/a.cpp:42, void f())\n"
                           << "[Debug](src/a.cpp@line:42)void f():\nabc\n";
    QTest::newRow("info") << int(QtInfoMsg) << true << "abc" << "Info: abc (src/a.cpp:42, void f())\n"
                          << "[Info](src/a.cpp@line:42)void f():\nabc\n";
    QTest::newRow("critical") << int(QtCriticalMsg) << true << "abc"
                              << "Critical: abc (src/a.cpp:42, void f())\n"
                              << "[Critical](src/a.cpp@line:42)void f():\nabc\n";
    // A warning reaches neither standard error nor the channel.
    QTest::newRow("warning writes nothing") << int(QtWarningMsg) << true << "abc" << "" << "";
    QTest::newRow("no context") << int(QtDebugMsg) << false << "abc" << "Debug: abc (:0, )\n"
                                << "[Debug](@line:0):\nabc\n";
    // The password value is replaced by SecretRedactor::mask() in both outputs, while "&x=1" is
    // kept as it was.
    QTest::newRow("secrets masked")
        << int(QtDebugMsg) << false << "password=hunter2&x=1"
        << QStringLiteral("Debug: password=%1&x=1 (:0, )\n").arg(SecretRedactor::mask())
        << QStringLiteral("[Debug](@line:0):\npassword=%1&x=1\n").arg(SecretRedactor::mask());
}

void tst_Startup::messageHandler()
{
    QFETCH(int, type);
    QFETCH(bool, withContext);
    QFETCH(QString, message);
    QFETCH(QString, stderrLine);
    QFETCH(QString, channelTail);

    // Preloading "marker" lets a row that publishes nothing be told apart: the channel then still
    // reads "marker".
    logShareMemory.setMemory(QByteArray("marker"));
    const QMessageLogContext context = withContext ? QMessageLogContext("src/a.cpp", 42, "void f()", "default")
                                                   : QMessageLogContext();
    // Capture is limited to the one handler call, so the test framework's own output stays out of
    // the comparison.
    StderrCapture capture;
    logMessageHandler(QtMsgType(type), context, message);
    QCOMPARE(QString::fromLocal8Bit(capture.take()), stderrLine);

    // A second instance with the same key reads what the handler published.
    ShareMemoryUitility reader;
    reader.setKey(logShareMemory.getKey());
    const QString line = reader.getMemory();
    if (channelTail.isEmpty()) {
        QCOMPARE(line, QStringLiteral("marker"));
        return;
    }
    // The channel line starts with a bracketed millisecond timestamp. DotMatchesEverything lets
    // the second group take in the tail's newlines.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\](.*)$"),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // The timestamp must lie within 5 seconds of now, in either direction.
    QVERIFY(qAbs(stamp.msecsTo(QDateTime::currentDateTime())) < 5000);
    QCOMPARE(m.captured(2), channelTail);
}

// The logger URL points at the local service, and the fixed version string makes the expected
// content exact.
void tst_Startup::systemInfo()
{
    sim::LocalService service;
    QVERIFY(service.isRunning());
    VakAPIs::Instance->setLoggerUrl(service.logUrl());
    ZubCommon::Instance->versionInfo = QStringLiteral("2016070818");

    logSystemInfo();
    ZubDotNet client;
    ZubCommon::Instance->getLoggerThread()->postLogs(true, &client);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    bool found = false;
    // Every request recorded by the server is scanned for a /log form with the expected title. Its
    // content joins the version, product name, width and height of the primary screen's available
    // area, and build ABI, separated by semicolons.
    for (const auto &r : service.server().requests()) {
        if (r.path != "/log")
            continue;
        const auto form = sim::parseForm(r.body);
        auto value = [&](const char *key) {
            auto it = form.find(QString::fromLatin1(key));
            return it == form.end() ? QString() : it->second;
        };
        if (value("title") != QStringLiteral("系统基本信息"))
            continue;
        found = true;
        QCOMPARE(value("content"), QStringLiteral("版本:2016070818;系统:%1;可用桌面:%2 * %3;信息:%4")
                                       .arg(QSysInfo::prettyProductName())
                                       .arg(area.width())
                                       .arg(area.height())
                                       .arg(QSysInfo::buildAbi()));
    }
    // At least one matching log form must have been posted.
    QVERIFY(found);
}

void tst_Startup::entryToken()
{
    // The leading :: calls the free function, not this slot of the same name. The token is 28
    // characters, each printable ASCII from 33 to 126, so it has no space and no control
    // character.
    QCOMPARE(::entryToken().size(), 28);
    for (QChar c : ::entryToken())
        QVERIFY(c.unicode() > 32 && c.unicode() < 127);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
