/*
 * Exercises the logging path: ZubCommon::AppenToLog writes a record's text to the Qt debug stream
 * and queues it in a VakLoggerHelper, whose postLogs sends each queued record as its own
 * form-encoded POST to the logger URL. A local SimServer stands in for the log endpoint and
 * records request bodies, and a message handler captures debug output so tests can check what was
 * printed. The clock is pinned through ZubClock, so every record's addon time, and with it every
 * body, is predictable. Tests cover body encoding, who a record is attributed to, send order,
 * empty queues and replies, masking of secrets, restarting the upload thread and the debug
 * broadcaster.
 */
#include <simservice/simserver.h>

#include <vakapis.h>
#include <vakloggerhelper.h>
#include <zubclock.h>
#include <zubcommon.h>
#include <zubdebugmessagebroadcast.h>
#include <zubdotnet.h>

#include <httplib.h>

#include <QMutex>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, an
// upload may take seconds.
constexpr int kPatientMs = 60000;

// The tests' own upload client: none of them is about its time-out.
struct PatientClient : ZubDotNet
{
    // timeOut is inherited from ZubDotNet; setting it in the constructor gives every client made
    // here the long wait.
    PatientClient() { timeOut = kPatientMs; }
};

// logMutex guards logLines because messages can arrive from the upload thread as well as from the
// test thread.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// Stores the message, then forwards it to the handler installed before, so output still reaches
// the console; the lock is released before forwarding.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Swapping with an empty list returns everything captured so far and clears the store in one
// locked step; init calls it to discard output from earlier tests.
QStringList takeLines()
{
    QMutexLocker lock(&logMutex);
    QStringList out;
    out.swap(logLines);
    return out;
}

// The time every record of these tests is stamped with: 2016-09-01 12:30:05 local.
qint64 stamp()
{
    // initTestCase installs this as the clock source, so every record made during the run carries
    // this same instant.
    return QDateTime(QDate(2016, 9, 1), QTime(12, 30, 5), Qt::LocalTime).toMSecsSinceEpoch();
}
// The stamp's text as it appears inside bodies: the space becomes %20 and each colon %3A.
const QString Addon = QStringLiteral("2016-09-01%2012%3A30%3A05");

// A state object whose account values a test can set.
class TestCommon : public ZubCommon
{
public:
    // userInfo and userToken are reached through this subclass; dropToken deletes the token and
    // nulls the pointer, so records must fall back to the cached name.
    void setCachedUserName(const QString &name) { userInfo.username = name; }
    void dropToken()
    {
        delete userToken;
        userToken = nullptr;
    }
};

// Keeps the order in which the server received the requests, so tests can check both order and
// content.
QStringList bodies(const std::vector<sim::RecordedRequest> &requests)
{
    QStringList out;
    for (const auto &r : requests)
        out << QString::fromStdString(r.body);
    return out;
}
} // namespace

class tst_VakLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void formBody_data();
    void formBody();
    void clickRecordBeforeLogin();
    void userOfRecord_data();
    void userOfRecord();
    void oneRequestPerRecordInOrder();
    void emptyQueueSendsNothing();
    void emptyReplyStillDropsRecord();
    void noSecretReachesLogOrUpload();
    void uploadThreadPostsAndStops();
    void logTypeNames();
    void broadcasterMasksSecrets();

private:
    // One server serves every test; init clears its recorded requests before each one.
    sim::SimServer server;
    // Atomic because the server handler reads it on the server's thread while tests write it.
    std::atomic<int> replyMode{0}; // 0 "ok", 1 empty body
};

void tst_VakLogger::initTestCase()
{
    // Installed before any logging, so every debug line of the run is captured.
    previousHandler = qInstallMessageHandler(captureMessage);
    ZubClock::setSource([] { return stamp(); });
    // start returns the port it listens on, positive on success.
    QVERIFY(server.start() > 0);
    server.on("POST", "/log", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(replyMode == 1 ? "" : "ok", "text/plain");
    });
    // The shared VakAPIs instance is pointed at the local server, so records posted by any test
    // arrive there.
    VakAPIs::Instance->setLoggerUrl(QString::fromStdString(server.url("/log")));
}

void tst_VakLogger::cleanupTestCase()
{
    server.stop();
    // Restores the clock and the message handler in reverse order of setup.
    ZubClock::setSource(nullptr);
    qInstallMessageHandler(previousHandler);
}

// Resets recorded requests, reply mode and captured lines so each test sees only its own traffic.
void tst_VakLogger::init()
{
    server.clearRequests();
    replyMode = 0;
    takeLines();
}

void tst_VakLogger::formBody_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("body");

    QTest::newRow("plain") << "u1" << 0 << "start"
                           << "ok"
                           << "user=u1&tyep=0&title=start&content=ok&addon=" + Addon + "&system=510000&version=v1";
    // &, =, %, + and space in values are encoded, so text in a field cannot add or split fields.
    QTest::newRow("reserved characters") << "a&b" << 2 << "x=y"
                                         << "50% off+1"
                                         << "user=a%26b&tyep=2&title=x%3Dy&content=50%25%20off%2B1&addon=" + Addon +
                                                "&system=510000&version=v1";
    // A negative type is passed through, and %1 and %2 arrive as %251 and %252, so no argument
    // substitution is applied to title or content.
    QTest::newRow("negative type, placeholders kept")
        << "" << -3 << "%1"
        << "%2"
        << "user=&tyep=-3&title=%251&content=%252&addon=" + Addon + "&system=510000&version=v1";
}

void tst_VakLogger::formBody()
{
    QFETCH(QString, user);
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, body);
    VakLogModelView record;
    record.user = user;
    record.type = type;
    record.title = title;
    record.content = content;
    // addon is given as plain text here; formBody encodes it to match Addon.
    record.addon = QStringLiteral("2016-09-01 12:30:05");
    record.system = QStringLiteral("510000");
    record.version = QStringLiteral("v1");
    QCOMPARE(VakLoggerHelper::formBody(record), body);
}

void tst_VakLogger::clickRecordBeforeLogin()
{
    ZubCommon c;
    c.setSimulateSystemId(510000);
    c.versionInfo = QStringLiteral("2016070818");
    c.AppenToLog(QStringLiteral("点击按钮"), QStringLiteral("frmMain:btnMenu_Close"), 1);

    // The record's text went to the debug stream at once.
    QVERIFY(takeLines().contains(QStringLiteral("用户:;类型:1;标题:点击按钮;内容:frmMain:btnMenu_Close;"
                                                "添加时间:2016-09-01 12:30:05;系统ID:510000;版本:2016070818;")));

    PatientClient client;
    // The tests read server.requests() right after postLogs returns, so a direct call on the test
    // thread finishes its posts before returning.
    c.getLoggerThread()->postLogs(true, &client);
    QCOMPARE(
        bodies(server.requests()),
        QStringList{"user=&tyep=1&title=%E7%82%B9%E5%87%BB%E6%8C%89%E9%92%AE&content=frmMain%3AbtnMenu_Close&addon=" +
                    Addon + "&system=510000&version=2016070818"});
    const sim::RecordedRequest r = server.lastRequest();
    QCOMPARE(QString::fromStdString(r.path), QStringLiteral("/log"));
    // startsWith allows a charset parameter after the form content type.
    QVERIFY(QString::fromStdString(r.header("Content-Type")).startsWith("application/x-www-form-urlencoded"));
}

void tst_VakLogger::userOfRecord_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("dropToken");
    QTest::addColumn<QString>("cachedName");
    QTest::addColumn<QString>("user");
    // The token's user_id wins over a cached name; an empty id is sent as empty rather than
    // falling back.
    QTest::newRow("token's user id") << "57b1" << false << "alice"
                                     << "57b1";
    QTest::newRow("empty user id before login") << "" << false << "alice"
                                                << "";
    // Only with no token does the cached name apply, and with no name either the literal unknow is
    // sent.
    QTest::newRow("no token: cached user name") << "" << true << "alice"
                                                << "alice";
    QTest::newRow("no token, no name") << "" << true << ""
                                       << "unknow";
}

void tst_VakLogger::userOfRecord()
{
    QFETCH(QString, userId);
    QFETCH(bool, dropToken);
    QFETCH(QString, cachedName);
    QFETCH(QString, user);
    TestCommon c;
    // The id is set before dropToken, which deletes the token.
    c.getUserToken()->user_id = userId;
    c.setCachedUserName(cachedName);
    if (dropToken)
        c.dropToken();
    c.AppenToLog(QStringLiteral("t"), QStringLiteral("c"), 0);
    PatientClient client;
    c.getLoggerThread()->postLogs(true, &client);
    // section('&', 0, 0) takes the first field, user=...; value(0) gives an empty string when
    // nothing was sent, so the comparison fails instead of crashing.
    QCOMPARE(bodies(server.requests()).value(0).section('&', 0, 0), QStringLiteral("user=") + user);
}

void tst_VakLogger::oneRequestPerRecordInOrder()
{
    // Uses VakLoggerHelper without ZubCommon, so the test sets every field of each record.
    VakLoggerHelper logger;
    for (int i = 1; i <= 3; ++i)
        logger.append(QStringLiteral("u"), 1, QStringLiteral("t%1").arg(i), QStringLiteral("c"), "1", "v");
    QCOMPARE(logger.queuedCount(), 3);
    PatientClient client;
    // Each record goes out as its own POST in queue order, leaving the queue empty.
    logger.postLogs(false, &client);
    QCOMPARE(logger.queuedCount(), 0);
    const QStringList sent = bodies(server.requests());
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sent.at(i).contains(QStringLiteral("&title=t%1&").arg(i + 1)), qPrintable(sent.at(i)));
    const QStringList lines = takeLines();
    // Each post also writes one PostLog: posturl: line to the debug stream.
    QCOMPARE(lines.filter(QStringLiteral("PostLog: posturl: ")).size(), 3);
}

void tst_VakLogger::emptyQueueSendsNothing()
{
    VakLoggerHelper logger;
    PatientClient client;
    // With nothing queued, neither flag value sends a request or writes a PostLog line.
    logger.postLogs(true, &client);
    logger.postLogs(false, &client);
    QCOMPARE(int(server.requests().size()), 0);
    QVERIFY(takeLines().filter(QStringLiteral("PostLog")).isEmpty());
}

void tst_VakLogger::emptyReplyStillDropsRecord()
{
    // The server replies with an empty body until init resets the mode.
    replyMode = 1;
    VakLoggerHelper logger;
    logger.append("u", 1, "t", "c", "1", "v");
    PatientClient client;
    logger.postLogs(false, &client);
    QCOMPARE(int(server.requests().size()), 1);
    // An empty reply still counts as sent: the record leaves the queue, so the next postLogs has
    // nothing to resend.
    QCOMPARE(logger.queuedCount(), 0);
    logger.postLogs(true, &client);
    QCOMPARE(int(server.requests().size()), 1);
}

void tst_VakLogger::noSecretReachesLogOrUpload()
{
    ZubCommon c;
    // Token, passwords, phone and bank account appear in title, content and a JSON reply; each
    // value contains SECRET, so one search checks the debug output and the uploads.
    c.AppenToLog(QStringLiteral("POST user/password?access_token=tok-SECRET1"),
                 QStringLiteral("new=pw-SECRET2&old=pw-SECRET3&phone=SECRET6&cycle=60"), 2);
    c.AppenToLog(QStringLiteral("reply"),
                 QStringLiteral("{\"password\":\"pw-SECRET4\",\"bankaccount\":\"6222-SECRET5\"}"), 2);
    PatientClient client;
    c.getLoggerThread()->postLogs(true, &client);

    const QStringList sent = bodies(server.requests());
    QCOMPARE(sent.size(), 2);
    const QString all = sent.join('\n') + '\n' + takeLines().join('\n');
    QVERIFY2(!all.contains(QStringLiteral("SECRET")), qPrintable(all));
    // What is not secret still arrives.
    QVERIFY(sent.at(0).contains(QStringLiteral("cycle%3D60")));
}

void tst_VakLogger::uploadThreadPostsAndStops()
{
    ZubCommon c;
    for (int i = 1; i <= 3; ++i)
        c.AppenToLog(QStringLiteral("r%1").arg(i), QStringLiteral("c"), 1);
    // startLog runs the upload loop on the logger thread; waitForRequests blocks until three posts
    // arrive or the wait ends.
    c.startLog();
    QVERIFY(server.waitForRequests(3, kPatientMs));
    const QStringList sent = bodies(server.requests());
    QVERIFY(sent.at(0).contains("&title=r1&"));
    QVERIFY(sent.at(1).contains("&title=r2&"));
    QVERIFY(sent.at(2).contains("&title=r3&"));

    c.stopLog();
    // wait returns true once the thread has finished, so the stop is complete before the late
    // record is added.
    QVERIFY(c.getLoggerThread()->wait(kPatientMs));
    // A record logged after the stop stays queued and is not sent.
    c.AppenToLog(QStringLiteral("late"), QStringLiteral("c"), 1);
    // The pause gives a still-running loop time to send, which would show up as a fourth request.
    QTest::qWait(100);
    QCOMPARE(int(server.requests().size()), 3);
    QCOMPARE(c.getLoggerThread()->queuedCount(), 1);

    // Starting again runs a new pass that posts what waits.
    c.startLog();
    // The same thread object can be started again after it finished; the record queued while
    // stopped arrives as the fourth request.
    QVERIFY(server.waitForRequests(4, kPatientMs));
    c.stopLog();
    // The thread is stopped and waited for before c goes out of scope.
    QVERIFY(c.getLoggerThread()->wait(kPatientMs));
}

void tst_VakLogger::logTypeNames()
{
    QCOMPARE(VakLoggerHelper::getLogTypeName(0), QStringLiteral("系统信息"));
    QCOMPARE(VakLoggerHelper::getLogTypeName(1), QStringLiteral("用户操作"));
    QCOMPARE(VakLoggerHelper::getLogTypeName(2), QStringLiteral("调试信息"));
    // Type 3 gets the fallback name.
    QCOMPARE(VakLoggerHelper::getLogTypeName(3), QStringLiteral("未知类型"));
}

void tst_VakLogger::broadcasterMasksSecrets()
{
    // The spy records each onMessage emission on the shared broadcaster.
    QSignalSpy spy(ZubDebugMessageBroadCast::Instance, &ZubDebugMessageBroadCast::onMessage);
    ZubDebugMessageBroadCast::Instance->broadCastMessage(QStringLiteral("GET /user?access_token=abc123 200"));
    QCOMPARE(spy.count(), 1);
    const QString line = spy.at(0).at(0).toString();
    QVERIFY(!line.contains(QStringLiteral("abc123")));
    // The token's value is removed while the key and the text before it stay, so the line still
    // shows which request it was.
    QVERIFY(line.startsWith(QStringLiteral("GET /user?access_token=")));
}

QTEST_GUILESS_MAIN(tst_VakLogger)
#include "tst_vaklogger.moc"
