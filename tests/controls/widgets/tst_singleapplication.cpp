// Two processes of SingleApplication on a unique key: the hand-over of a message within about
// a second, the segment's layout, a restart after the first instance was killed, and an
// exception from an event handler that does not end the process.

#include <QProcess>
#include <QSharedMemory>
#include <QtTest>

#include <stalesegment.h>

#include <memory>

namespace {
// How long a peer process is waited for: on a loaded machine, or in a sanitizer build, its start,
// its end and its next look at the segment (once a second on a quiet machine) may take seconds.
constexpr int kPatientMs = 60000;

QString peerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zub_single_peer");
}

// Reads and collects a peer's output lines.
class Peer
{
public:
    Peer(const QString &key, const QString &mode, const QString &message = QString())
    {
        QStringList args{key, mode};
        if (!message.isNull())
            args << message;
        process.setProgram(peerPath());
        process.setArguments(args);
        process.start();
    }
    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    QStringList lines()
    {
        out += QString::fromUtf8(process.readAllStandardOutput());
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool has(const QString &line) { return lines().contains(line); }
    QProcess process;

private:
    QString out;
};

// Runs a sender to completion and returns its output.
QStringList sendMessage(const QString &key, const QString &message)
{
    Peer sender(key, QStringLiteral("send"), message);
    if (!sender.process.waitForFinished(kPatientMs))
        return {QStringLiteral("timeout")};
    return sender.lines();
}

// Byte 0 and the size of the segment, read under its lock.
QPair<char, int> segmentState(const QString &key)
{
    QSharedMemory shm(key);
    if (!shm.attach(QSharedMemory::ReadOnly))
        return {'?', -1};
    shm.lock();
    const char marker = static_cast<const char *>(shm.constData())[0];
    shm.unlock();
    const int size = shm.size();
    shm.detach();
    return {marker, size};
}

int g_keyCounter = 0;

QString uniqueKey()
{
    return QStringLiteral("zubtest-single-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_keyCounter);
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handOver();
    void messages_data();
    void messages();
    void restartAfterKill();
    void restartAfterNormalEnd();
    void restartOnReusedKeyOfDeletedKeyFile();
    void senderWithoutFirstInstance();
    void exceptionInHandler();
};

void TestSingleApplication::initTestCase()
{
    QVERIFY2(QFileInfo::exists(peerPath()), qPrintable(peerPath()));
}

void TestSingleApplication::handOver()
{
    const QString key = uniqueKey();
    Peer first(key, QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("running=0")), kPatientMs);
    const auto empty = segmentState(key);
    QCOMPARE(empty.first, '0');
    QVERIFY(empty.second >= 4096);

    const QStringList sent = sendMessage(key, QStringLiteral("show_dialog"));
    QVERIFY2(sent.contains(QStringLiteral("running=1")), qPrintable(sent.join(',')));
    QVERIFY(sent.contains(QStringLiteral("sent=1")));
    // Polled every second: picked up within about one second of being left.
    QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("message:show_dialog")), 2500);
    // The marker is reset, so the message is announced once.
    QTRY_COMPARE_WITH_TIMEOUT(segmentState(key).first, '0', kPatientMs);
    QTest::qWait(1200);
    QCOMPARE(first.lines().count(QStringLiteral("message:show_dialog")), 1);

    sendMessage(key, QStringLiteral("quit"));
    QVERIFY(first.process.waitForFinished(kPatientMs));
    QCOMPARE(first.process.exitCode(), 0);
}

void TestSingleApplication::messages_data()
{
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("empty message") << QStringList{QString("")};
    QTest::newRow("Chinese text") << QStringList{QStringLiteral("已有程序在运行")};
    QTest::newRow("shorter after longer") << QStringList{QStringLiteral("show_dialog"), QStringLiteral("hi")};
}

void TestSingleApplication::messages()
{
    QFETCH(QStringList, sent);
    const QString key = uniqueKey();
    Peer first(key, QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("running=0")), kPatientMs);
    for (const QString &m : sent) {
        QVERIFY(sendMessage(key, m).contains(QStringLiteral("sent=1")));
        QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("message:") + m), kPatientMs);
        QTRY_COMPARE_WITH_TIMEOUT(segmentState(key).first, '0', kPatientMs);
    }
    sendMessage(key, QStringLiteral("quit"));
    QVERIFY(first.process.waitForFinished(kPatientMs));
}

void TestSingleApplication::restartAfterKill()
{
    const QString key = uniqueKey();
    {
        Peer crashed(key, QStringLiteral("first"));
        QTRY_VERIFY_WITH_TIMEOUT(crashed.has(QStringLiteral("running=0")), kPatientMs);
        crashed.process.kill(); // no clean-up: the segment stays behind
        QVERIFY(crashed.process.waitForFinished(kPatientMs));
    }
    Peer restarted(key, QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(restarted.lines().size() >= 1, kPatientMs);
    QCOMPARE(restarted.lines().first(), QStringLiteral("running=0"));
    QVERIFY(sendMessage(key, QStringLiteral("show_dialog")).contains(QStringLiteral("sent=1")));
    QTRY_VERIFY_WITH_TIMEOUT(restarted.has(QStringLiteral("message:show_dialog")), kPatientMs);
    sendMessage(key, QStringLiteral("quit"));
    QVERIFY(restarted.process.waitForFinished(kPatientMs));
}

void TestSingleApplication::restartAfterNormalEnd()
{
    const QString key = uniqueKey();
    {
        Peer first(key, QStringLiteral("first"));
        QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("running=0")), kPatientMs);
        sendMessage(key, QStringLiteral("quit"));
        QVERIFY(first.process.waitForFinished(kPatientMs));
    }
    QCOMPARE(segmentState(key).second, -1); // gone with its last user
    Peer again(key, QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(again.has(QStringLiteral("running=0")), kPatientMs);
    sendMessage(key, QStringLiteral("quit"));
    QVERIFY(again.process.waitForFinished(kPatientMs));
}

// A killed instance's segment whose key file went with its temporary folder: the new key file
// gets the freed inode and so the segment's key. The new instance still becomes the first one.
void TestSingleApplication::restartOnReusedKeyOfDeletedKeyFile()
{
    const QString key = uniqueKey();
    StaleSegmentOnReusedKey stale(key);
    if (!stale.isReady())
        QSKIP(stale.reason());

    Peer restarted(key, QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(restarted.has(QStringLiteral("running=0")), kPatientMs);
    QVERIFY(sendMessage(key, QStringLiteral("show_dialog")).contains(QStringLiteral("sent=1")));
    QTRY_VERIFY_WITH_TIMEOUT(restarted.has(QStringLiteral("message:show_dialog")), kPatientMs);
    const bool missed = stale.exists();
    if (missed)
        QVERIFY(!stale.keyFileReachesIt());
    sendMessage(key, QStringLiteral("quit"));
    QVERIFY(restarted.process.waitForFinished(kPatientMs));
    if (missed)
        QSKIP("another file took the freed inode first; the key file missed the segment");
}

void TestSingleApplication::senderWithoutFirstInstance()
{
    // Without another instance the process is the first one: sendMessage writes nothing.
    const QString key = uniqueKey();
    const QStringList out = sendMessage(key, QStringLiteral("show_dialog"));
    QVERIFY(out.contains(QStringLiteral("running=0")));
    QVERIFY(out.contains(QStringLiteral("sent=0")));
}

void TestSingleApplication::exceptionInHandler()
{
    Peer peer(uniqueKey(), QStringLiteral("throw"));
    QVERIFY(peer.process.waitForFinished(kPatientMs));
    QCOMPARE(peer.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(peer.process.exitCode(), 0);
    QVERIFY(peer.has(QStringLiteral("survived")));
    QVERIFY(QString::fromUtf8(peer.process.readAllStandardError()).contains(QStringLiteral("EXP: handler failed")));
}

QTEST_GUILESS_MAIN(TestSingleApplication)
#include "tst_singleapplication.moc"
