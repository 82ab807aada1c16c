/*
 * Tests CharService by running it on a thread of its own and talking to it through ChatClient,
 * ZubSocket or a raw QTcpSocket, judging what the server did from the log lines it emits. A
 * message handler installed for the whole test case appends every line to a shared list under a
 * mutex, since both the test thread and the server thread log. init clears that list, starts the
 * thread, moves a new service onto it and starts it there. cleanup deletes the service on that
 * thread before stopping it. The service is only touched through BlockingQueuedConnection calls,
 * so it is used on its own thread while the test waits.
 */
#include <charservice.h>
#include <chatclient.h>
#include <zubsocket.h>

#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>

namespace {

QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Type and context are dropped. The lock is needed because the server thread and the test thread
// can log at the same time.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_logMutex);
    g_log << message;
}

QStringList capturedLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

// Keeps the lines that begin with the 14-character prefix "receive data: " and strips it, so
// "receive data: hello" gives "hello". A line with no space after the colon, such as "receive
// data:received", is not counted.
QStringList receivedByServer()
{
    QStringList out;
    for (const QString &line : capturedLines()) {
        if (line.startsWith(QLatin1String("receive data: ")))
            out << line.mid(14);
    }
    return out;
}

// Zero-pads text to one 1024-byte frame, the unit the server reads and answers in; frameOf("one")
// is "one" followed by 1021 zero bytes.
QByteArray frameOf(const QByteArray &text)
{
    QByteArray frame(1024, '\0');
    frame.replace(0, text.size(), text);
    return frame;
}

} // namespace

// The server runs on a thread of its own, since the client's sends block the
// calling thread while they wait for the answer.
class tst_CharService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listensOnLoopbackOnly();
    void clientRoundTrip();
    void textIsEncodedAndCutIntoFrames_data();
    void textIsEncodedAndCutIntoFrames();
    void framesArrivingTogetherAreAllAnswered();
    void partialFrameWaitsForTheRest();
    void connectFailures_data();
    void connectFailures();
    void emptyTextSendsNothing();
    void destroyingAConnectedClientReachesNoOwnSlot();

private:
    // The blocking call waits until the lambda has run on the service's thread, so capturing the
    // local count by reference stays valid.
    int clientCount()
    {
        int count = -1;
        QMetaObject::invokeMethod(
            m_service, [this, &count] { count = m_service->clients.size(); }, Qt::BlockingQueuedConnection);
        return count;
    }

    quint16 m_port = 0;
    QThread m_thread;
    CharService *m_service = nullptr;
};

void tst_CharService::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void tst_CharService::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void tst_CharService::init()
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
    // The thread must be running before the blocking calls below, or they would wait forever for
    // an event loop that never runs.
    m_thread.start();
    m_service = new CharService();
    m_service->moveToThread(&m_thread);
    bool ok = false;
    // Run(0) asks for any free port, and serverPort() then gives the one it took.
    QMetaObject::invokeMethod(
        m_service,
        [this, &ok] {
            ok = m_service->Run(0);
            m_port = m_service->serverPort();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(ok);
    QVERIFY(m_port > 0);
}

void tst_CharService::cleanup()
{
    // The service lives on m_thread, so it is deleted there; only then can the thread be quit and
    // joined.
    QMetaObject::invokeMethod(
        m_service, [this] { delete m_service; }, Qt::BlockingQueuedConnection);
    m_service = nullptr;
    m_thread.quit();
    QVERIFY(m_thread.wait(5000));
}

void tst_CharService::listensOnLoopbackOnly()
{
    QHostAddress address;
    QMetaObject::invokeMethod(
        m_service, [this, &address] { address = m_service->serverAddress(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(address, QHostAddress(QHostAddress::LocalHost));
    QVERIFY(capturedLines().contains(QStringLiteral("started at port %1").arg(m_port)));
}

void tst_CharService::clientRoundTrip()
{
    ChatClient client;
    QSignalSpy replies(&client, &ChatClient::ReceivedServiceReply);
    QVERIFY(client.ConnectToService(QStringLiteral("127.0.0.1"), m_port));
    QVERIFY(client.WriteData("hello"));
    QTRY_COMPARE(replies.count(), 1);
    QCOMPARE(receivedByServer(), QStringList{QStringLiteral("hello")});
    QVERIFY(capturedLines().contains(QStringLiteral("receive data:received")));
    const QStringList lines = capturedLines();
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                        [](const QString &l) { return l.startsWith(QLatin1String("connected: ")); }));

    client.Close();
    // The server sees the disconnect on its own thread later, so both checks are retried until
    // they pass.
    QTRY_VERIFY(capturedLines().contains(QStringLiteral("disconnect")));
    QTRY_COMPARE(clientCount(), 0);
}

void tst_CharService::textIsEncodedAndCutIntoFrames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("blank is encoded") << QByteArray("a b") << QStringList{"a%20b"};
    QTest::newRow("utf-8 bytes encoded") << QStringLiteral("中").toUtf8() << QStringList{"%E4%B8%AD"};
    // Encoded text over 1024 bytes is cut into frames, each answered on its own: 1025 'x' bytes
    // give a 1024-byte frame and a 1-byte frame.
    QTest::newRow("1025 encoded bytes take two frames")
        << QByteArray(1025, 'x') << QStringList{QString(1024, QLatin1Char('x')), "x"};
    QTest::newRow("exactly one full frame") << QByteArray(1024, 'y') << QStringList{QString(1024, QLatin1Char('y'))};
}

void tst_CharService::textIsEncodedAndCutIntoFrames()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, frames);

    ChatClient client;
    QSignalSpy replies(&client, &ChatClient::ReceivedServiceReply);
    QVERIFY(client.ConnectToService(QStringLiteral("127.0.0.1"), m_port));
    QVERIFY(client.WriteData(text.constData()));
    // One reply per frame, so the reply count must reach the frame count.
    QTRY_COMPARE(replies.count(), frames.size());
    QCOMPARE(receivedByServer(), frames);
}

void tst_CharService::framesArrivingTogetherAreAllAnswered()
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(raw.waitForConnected(5000));
    // All three frames arrive in one write, so the server has to split its buffer into 1024-byte
    // frames.
    raw.write(frameOf("one") + frameOf("two") + frameOf("three"));
    QVERIFY(raw.waitForBytesWritten(5000));

    QByteArray answers;
    // The comma expression adds whatever has arrived on each retry, until three frames' worth is
    // in.
    QTRY_VERIFY((answers += raw.readAll(), answers.size() >= 3 * 1024));
    QCOMPARE(answers, frameOf("received") + frameOf("received") + frameOf("received"));
    QCOMPARE(receivedByServer(), (QStringList{"one", "two", "three"}));
}

void tst_CharService::partialFrameWaitsForTheRest()
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(raw.waitForConnected(5000));
    const QByteArray frame = frameOf("split");
    // Only 300 of the 1024 bytes go out, so after the wait there must be no log line and no
    // answer.
    raw.write(frame.left(300));
    QVERIFY(raw.waitForBytesWritten(5000));
    QTest::qWait(100);
    QVERIFY(receivedByServer().isEmpty());
    QCOMPARE(raw.bytesAvailable(), qint64(0));

    raw.write(frame.mid(300));
    QByteArray answers;
    QTRY_VERIFY((answers += raw.readAll(), answers.size() >= 1024));
    QCOMPARE(answers, frameOf("received"));
    QCOMPARE(receivedByServer(), QStringList{"split"});
}

void tst_CharService::connectFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("closedPort");

    QTest::newRow("nobody listens") << "127.0.0.1" << true;
    QTest::newRow("not an address") << "not-an-address" << false;
}

void tst_CharService::connectFailures()
{
    QFETCH(QString, address);
    QFETCH(bool, closedPort);

    quint16 port = m_port;
    if (closedPort) {
        // The probe closes at the end of this block, leaving a port that was free a moment ago and
        // now has no listener.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ChatClient client;
    QVERIFY(!client.ConnectToService(address, port));
    QVERIFY(capturedLines().contains(QStringLiteral("connect timeout")));
    // A send on the unconnected socket fails.
    QVERIFY(!client.WriteData("x"));
}

void tst_CharService::emptyTextSendsNothing()
{
    ZubSocket socket;
    QVERIFY(socket.SendData(QString()));
    ChatClient client;
    QVERIFY(client.WriteData(""));
    QVERIFY(client.WriteData(nullptr));
}

void tst_CharService::destroyingAConnectedClientReachesNoOwnSlot()
{
    auto *client = new ChatClient;
    QVERIFY(client->ConnectToService(QStringLiteral("127.0.0.1"), m_port));
    {
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
    // Its state-change and disconnect slots would run on a half-destroyed object.
    delete client;
    const QStringList lines = capturedLines();
    for (const QString &line : lines) {
        QVERIFY2(!line.startsWith(QLatin1String("state changed:")) && line != QLatin1String("disconnected"),
                 qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(tst_CharService)
#include "tst_charservice.moc"
