// The real start-up program, run as a process from a copy in a temporary application folder,
// with the test plug-in loaded into it to read and answer its windows.

#include "faultsignals.h"
#include "programsession.h"
#include "slowbuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Bounds on the program's progress; each only ends a run that is stuck.
constexpr int kStartMs = 30000 * ZubTest::SlowBuildFactor; // a start up to the login dialog, or to a refusal's end
constexpr int kStopMs = 10000 * ZubTest::SlowBuildFactor;  // the end of a program that was told to end
constexpr int kHandOverMs = 10000 * ZubTest::SlowBuildFactor;

// One copy of the program in its own application folder; each run writes its own log. Its
// runs share a temporary folder of their own, and with it the single-instance segment: they
// see each other, never another run of the tests or a client the user has open.
class Program
{
public:
    Program()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
        m_path = m_root.filePath(QStringLiteral("bin/MorvaneQuorin"));
        QFile::copy(qEnvironmentVariable("ZUB_PROGRAM"), m_path);
    }
    QString appDir() const { return m_root.filePath(QStringLiteral("bin")); }

    void start(QProcess &p, const QStringList &args, const QString &name, const QString &scenario = QStringLiteral("boxes"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZUB_DRIVER_PLUGINS"));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
        env.insert(QStringLiteral("ZUB_DRIVER"), scenario);
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out(name));
        leaveFaultsToTheProgram(&env);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(m_path, args);
    }
    QString out(const QString &name) const { return m_root.filePath(QStringLiteral("out-") + name); }
    QString log(const QString &name) const
    {
        QFile f(out(name) + QStringLiteral("/driver.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_root;
    QString m_path;
};

QString token()
{
    return qEnvironmentVariable("ZUB_ENTRY_TOKEN");
}

} // namespace

class tst_MorvaneQuorin : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutToken_data();
    void refusedWithoutToken();
    void singleInstance();
    void crashBox();
    void crashReport();
    void languagePickReopensLogin();
};

void tst_MorvaneQuorin::refusedWithoutToken_data()
{
    QTest::addColumn<QStringList>("args");
    QString oneOff = token();
    oneOff[5] = oneOff[5] == QLatin1Char('x') ? QLatin1Char('y') : QLatin1Char('x');
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("one character differs") << QStringList{oneOff};
    QTest::newRow("letter case") << QStringList{token().toLower() == token() ? token().toUpper() : token().toLower()};
    QTest::newRow("token with more after it") << QStringList{token() + QLatin1Char('!')};
}

void tst_MorvaneQuorin::refusedWithoutToken()
{
    QFETCH(QStringList, args);
    Program program;
    QProcess p;
    program.start(p, args, QStringLiteral("refused"));
    QVERIFY(p.waitForFinished(kStartMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString log = program.log(QStringLiteral("refused"));
    QVERIFY2(log.contains(QStringLiteral("BOX 出错啦|不能直接打开该程序，请用入口程序进入。")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("LoginDialog")));
    // The start-up file step has run before the check.
    QVERIFY(QDir(program.appDir() + QStringLiteral("/../plugins/platforms")).exists());
}

// A second start hands over to the first ("show_dialog") and ends; after the first is killed,
// its left-over segment does not keep a new start from running.
void tst_MorvaneQuorin::singleInstance()
{
    Program program;
    QProcess first;
    program.start(first, {token()}, QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(program.log(QStringLiteral("first")).contains(QStringLiteral("WINDOW LoginDialog")),
                             kStartMs);

    QProcess second;
    program.start(second, {token()}, QStringLiteral("second"));
    QVERIFY(second.waitForFinished(kStartMs));
    QCOMPARE(second.exitCode(), 0);
    const QString log = program.log(QStringLiteral("second"));
    QVERIFY2(log.contains(QStringLiteral("BOX 出错啦|已有程序在运行")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("WINDOW LoginDialog")));
    QTRY_VERIFY_WITH_TIMEOUT(program.log(QStringLiteral("first")).contains(QStringLiteral("MESSAGE show_dialog")),
                             kHandOverMs);

    // A copy whose temporary folder differs (another user session, another test run) has a
    // segment of its own: it runs beside the first and hands nothing over.
    Program elsewhere;
    QProcess beside;
    elsewhere.start(beside, {token()}, QStringLiteral("beside"));
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere.log(QStringLiteral("beside")).contains(QStringLiteral("WINDOW LoginDialog")),
                             kStartMs);
    QVERIFY(!elsewhere.log(QStringLiteral("beside")).contains(QStringLiteral("已有程序在运行")));
    beside.terminate();
    QVERIFY(beside.waitForFinished(kStopMs));
    QCOMPARE(program.log(QStringLiteral("first")).count(QStringLiteral("MESSAGE show_dialog")), 1);

    first.kill();
    QVERIFY(first.waitForFinished(kStopMs));
    QProcess third;
    program.start(third, {token()}, QStringLiteral("third"));
    QTRY_VERIFY_WITH_TIMEOUT(program.log(QStringLiteral("third")).contains(QStringLiteral("WINDOW LoginDialog")),
                             kStartMs);
    QVERIFY(!program.log(QStringLiteral("third")).contains(QStringLiteral("已有程序在运行")));
    third.terminate();
    QVERIFY(third.waitForFinished(kStopMs));
}

void tst_MorvaneQuorin::crashBox()
{
    Program program;
    QProcess p;
    program.start(p, {QStringLiteral("--crash-box"), QStringLiteral("c0000005"), QStringLiteral("4a3f")},
                  QStringLiteral("box"));
    QVERIFY(p.waitForFinished(kStartMs));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(program.log(QStringLiteral("box")).contains(
        QStringLiteral("BOX 程式崩溃|<FONT size=4><div><b>对于发生的错误，表示诚挚的歉意</b><br/></div>"
                       "<div>错误代码：c0000005</div><div>错误地址：4a3f</div></FONT>")));
}

// A fault in the running program leaves a report in "<application folder>/crash" and the box,
// shown by a separate process of the program, before the process ends.
void tst_MorvaneQuorin::crashReport()
{
    Program program;
    QProcess p;
    program.start(p, {token()}, QStringLiteral("crash"));
    QTRY_VERIFY_WITH_TIMEOUT(program.log(QStringLiteral("crash")).contains(QStringLiteral("WINDOW LoginDialog")),
                             kStartMs);
    ::kill(pid_t(p.processId()), SIGSEGV);
    QVERIFY(p.waitForFinished(kStartMs));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    const QStringList dumps = QDir(program.appDir() + QStringLiteral("/crash")).entryList({QStringLiteral("*.dmp")});
    QCOMPARE(dumps.size(), 1);
    QVERIFY(program.log(QStringLiteral("crash")).contains(QStringLiteral("BOX 程式崩溃|")));
    QVERIFY(program.log(QStringLiteral("crash")).contains(QStringLiteral("错误代码：c0000005")));
}

// A language picked in the login dialog ends that dialog; the program opens a new one with that
// language's translation loaded, and the login through it keeps the choice in "login.set".
void tst_MorvaneQuorin::languagePickReopensLogin()
{
    ProgramSession session(QStringLiteral("language"), QStringLiteral("language"));
    // The translations the build makes, beside the program as an installation has them:
    // simplified and traditional Chinese, English (index 2) and Japanese.
    const QDir built(QFileInfo(qEnvironmentVariable("ZUB_PROGRAM")).absolutePath() + QStringLiteral("/languages"));
    const QDir languages(session.appDir() + QStringLiteral("/languages"));
    QVERIFY(QDir().mkpath(languages.path()));
    for (const char *file : {"chinese_simple.qm", "chinese_tradition.qm", "english.qm", "japan.qm"})
        QVERIFY2(QFile::copy(built.filePath(QLatin1String(file)), languages.filePath(QLatin1String(file))), file);

    QString why;
    QVERIFY2(session.start(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(session.reached("CLOSING"), 240000);
    const QString log = session.driverLog();
    QVERIFY2(!session.failed(), qPrintable(log));
    QVERIFY2(session.client.state() == QProcess::NotRunning || session.client.waitForFinished(ZubTest::ProgramEndMs),
             "the program did not end after its window closed");
    QCOMPARE(session.client.exitCode(), 0);

    QVERIFY2(log.contains(QStringLiteral("LANGUAGE_BEFORE 确定")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("LANGUAGE_PICKED 2")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("LANGUAGE_REOPENED checked=2 ok=OK")), qPrintable(log));
    QVERIFY2(log.indexOf(QStringLiteral("LANGUAGE_REOPENED")) < log.indexOf(QStringLiteral("MAIN_SHOWN")),
             qPrintable(log));
    const QJsonObject saved =
        QJsonDocument::fromJson(ProgramSession::readAll(session.appDir() + QStringLiteral("/settings/login.set")))
            .object();
    QCOMPARE(saved.value(QStringLiteral("Language")).toInt(-1), 2);
}

QTEST_GUILESS_MAIN(tst_MorvaneQuorin)
#include "tst_morvanequorin.moc"
