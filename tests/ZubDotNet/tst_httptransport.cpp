// The HTTP client against a raw scripted peer that counts connections and requests: which
// connections are kept and reused, and what the client makes of replies a real server would
// not send (cut, malformed, endless, interim, redirected, untrusted). Everything goes through
// ZubDotNet, as the program sends it; a TLS peer it is to trust is asked through the client's
// manager, with the certificate unchecked.

#include <httptransport.h>
#include <zubdotnet.h>

#include "processmemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
// Run (outside the lock) for each message: stands for a client thread that is held up between
// two steps of a call.
std::function<void(const QString &)> g_onMessage;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log << message;
    }
    // Set and run on the test's own thread only.
    if (g_onMessage && QThread::currentThread() == QCoreApplication::instance()->thread())
        g_onMessage(message);
}

QStringList capturedLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

void clearCapturedLines()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

using ZubTest::memoryStatus;
using ZubTest::resetPeakMemory;
constexpr qint64 kSanitizerMemoryFactor = ZubTest::SanitizerMemoryFactor;

// Longest a call may take beyond its time-out on a loaded machine or under a sanitizer.
constexpr qint64 kMarginMs = 10000 * ZubTest::SlowBuildFactor;
// Most a call may grow the process by, whatever the peer sends.
constexpr qint64 kMemoryBoundBytes = 64 * 1024 * 1024 * kSanitizerMemoryFactor;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Whatever";
    }
}

// A whole reply with a Content-Length.
QByteArray whole(int status, const QByteArray &body, const QByteArray &headers = QByteArray())
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

// What the peer was sent on one of its connections.
struct PeerRequest
{
    int index = 0;      // in the order the peer read them, over all connections
    int connection = 0; // in the order the peer accepted them, from 0
    QByteArray head;    // request line and headers
    QByteArray body;

    QByteArray requestLine() const { return head.left(head.indexOf("\r\n")); }
    QByteArray method() const { return requestLine().split(' ').value(0); }
    QByteArray target() const { return requestLine().split(' ').value(1); }
    // The first value of a header, its name in any case; empty when there is none.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n').mid(1)) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
};

// How the peer answers one request.
struct Answer
{
    enum End
    {
        Keep,     // the connection stays open for the next request
        Close,    // closed once the bytes are written
        Reset,    // reset (RST) once the bytes are written
        HalfClose // the peer's end closed once the bytes are written; read until the client closes
    };

    Answer() = default;
    Answer(const QByteArray &bytes) : bytes(bytes) {}

    QByteArray bytes;      // written as they are
    int delayMs = 0;       // before anything is written
    End end = Keep;        // what follows the bytes (and endDelayMs)
    int endDelayMs = 0;    // between the bytes and the close or reset
    QByteArray stream;     // written over and over after the bytes, until the client goes away
    int streamPauseMs = 0; // between two writes of the stream: a peer that drips
    bool startTls = false; // the connection turns to TLS after the bytes (a proxy's tunnel)
    QByteArray rest;       // written right after the bytes, in a write (and a TLS record) of its own
    QByteArray unasked;    // written laterMs after the bytes, while the connection waits
    int laterMs = 0;
    // The unasked bytes wait for the test's cue (ScriptedPeer::cue) instead of laterMs.
    bool onCue = false;
    // Nothing is written: the peer waits until the client has closed the connection.
    bool untilGone = false;
};

using Script = std::function<Answer(const PeerRequest &)>;

// A TCP listener on 127.0.0.1 that answers each request as its script says, on threads of its
// own (the client blocks the test's thread while it waits). It keeps connections open unless
// the script ends them, and counts what it accepted and read. Every loop ends with the peer.
class ScriptedPeer
{
public:
    enum class Tls
    {
        None,
        FromTheStart // every connection is TLS with the untrusted certificate
    };

    explicit ScriptedPeer(Script script, Tls tls = Tls::None, quint16 wantedPort = 0,
                          const QByteArray &address = "127.0.0.1")
        : m_script(std::move(script)), m_tls(tls), m_address(address)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.constData(), &addr.sin_addr);
        addr.sin_port = htons(wantedPort);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0) {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::fcntl(m_listen, F_SETFL, O_NONBLOCK);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~ScriptedPeer()
    {
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (std::thread &t : workers)
            t.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }

    bool listening() const { return m_listen >= 0; }
    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("%1://%2:%3%4")
            .arg(m_tls == Tls::FromTheStart ? QStringLiteral("https") : QStringLiteral("http"),
                 QString::fromLatin1(m_address))
            .arg(m_port)
            .arg(path);
    }

    int connections() const { return m_connections; }
    int endedConnections() const { return m_ended; }
    // The client's port of the connection of this number (in the order accepted, from 0).
    quint16 clientPort(int connection) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clientPorts.value(connection);
    }
    // Whether the connection of this number has ended.
    bool connectionEnded(int connection) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_endedIds.contains(connection);
    }
    int tlsHandshakes() const { return m_handshakes; }
    // Lets the unasked bytes of an Answer::onCue go.
    void cue() { m_cued = true; }
    // Times Answer::unasked reached the client's end of the connection: all of it is in the
    // client's socket then.
    int unaskedDelivered() const { return m_delivered; }

    QList<PeerRequest> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // The requests whose target ends with this path.
    QList<PeerRequest> requestsFor(const QByteArray &path) const
    {
        QList<PeerRequest> out;
        for (const PeerRequest &r : requests())
            if (r.target().endsWith(path))
                out << r;
        return out;
    }

    static QSslConfiguration serverTls()
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QFile crt(QStringLiteral(ZUB_TEST_DATA "/untrusted-peer.crt"));
        QFile key(QStringLiteral(ZUB_TEST_DATA "/untrusted-peer.key"));
        if (crt.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            conf.setLocalCertificate(QSslCertificate(crt.readAll()));
            conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        }
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        return conf;
    }

private:
    // One connection, plain or TLS.
    struct Connection
    {
        int fd = -1;
        std::unique_ptr<QSslSocket> ssl;

        ~Connection()
        {
            if (ssl)
                ssl->abort();
            else if (fd >= 0)
                ::close(fd);
        }
    };

    bool stopping() const { return m_stopping; }

    void waitForCue() const
    {
        while (!stopping() && !m_cued)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Until the client's end has acknowledged every byte sent: all of it is in the client's socket
    // then. Plain connections only.
    void settle(const Connection &c) const
    {
        QElapsedTimer t;
        t.start();
        int unacknowledged = 0;
        while (!stopping() && t.elapsed() < kMarginMs && ::ioctl(c.fd, SIOCOUTQ, &unacknowledged) == 0 &&
               unacknowledged > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void pause(int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (!stopping() && t.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void acceptLoop()
    {
        while (!stopping()) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in client{};
            socklen_t len = sizeof client;
            const int fd =
                ::accept4(m_listen, reinterpret_cast<sockaddr *>(&client), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            const int id = m_connections++;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clientPorts.insert(id, ntohs(client.sin_port));
            m_workers.emplace_back([this, fd, id] {
                serve(fd, id);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_endedIds.insert(id);
                }
                ++m_ended;
            });
        }
    }

    bool startTls(Connection &c)
    {
        c.ssl = std::make_unique<QSslSocket>();
        // The socket takes the descriptor over, blocking as it wants it.
        ::fcntl(c.fd, F_SETFL, 0);
        if (!c.ssl->setSocketDescriptor(c.fd)) {
            c.ssl.reset();
            return false;
        }
        c.ssl->setSslConfiguration(serverTls());
        c.ssl->startServerEncryption();
        while (!stopping() && !c.ssl->isEncrypted() && c.ssl->state() == QAbstractSocket::ConnectedState)
            c.ssl->waitForEncrypted(50);
        if (!c.ssl->isEncrypted())
            return false;
        ++m_handshakes;
        return true;
    }

    // Bytes the client sent, waiting up to 50 ms; false once the client has gone.
    bool readSome(Connection &c, QByteArray *into)
    {
        if (c.ssl) {
            if (c.ssl->state() != QAbstractSocket::ConnectedState)
                return false;
            c.ssl->waitForReadyRead(50);
            *into += c.ssl->readAll();
            return c.ssl->state() == QAbstractSocket::ConnectedState || c.ssl->bytesAvailable() > 0;
        }
        pollfd p{c.fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            return true;
        char piece[65536];
        const ssize_t n = ::recv(c.fd, piece, sizeof piece, 0);
        if (n > 0) {
            into->append(piece, int(n));
            return true;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }

    // All of bytes; false once the client has gone.
    bool writeAll(Connection &c, const QByteArray &bytes)
    {
        if (c.ssl) {
            c.ssl->write(bytes);
            while (!stopping() && c.ssl->bytesToWrite() > 0 && c.ssl->state() == QAbstractSocket::ConnectedState)
                c.ssl->waitForBytesWritten(50);
            return c.ssl->state() == QAbstractSocket::ConnectedState;
        }
        qint64 done = 0;
        while (done < bytes.size() && !stopping()) {
            pollfd p{c.fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::send(c.fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0)
                done += n;
        }
        return done == bytes.size();
    }

    void serve(int fd, int id)
    {
        Connection c;
        c.fd = fd;
        if (m_tls == Tls::FromTheStart && !startTls(c))
            return;
        QByteArray pending;
        while (!stopping()) {
            // One request: its head, then as much body as it announces.
            const int headEnd = pending.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (!readSome(c, &pending))
                    return;
                continue;
            }
            PeerRequest r;
            r.connection = id;
            r.head = pending.left(headEnd);
            const qint64 length = r.header("Content-Length").toLongLong();
            if (pending.size() < headEnd + 4 + length) {
                if (!readSome(c, &pending))
                    return;
                continue;
            }
            r.body = pending.mid(headEnd + 4, int(length));
            pending.remove(0, headEnd + 4 + int(length));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                r.index = m_requests.size();
                m_requests << r;
            }
            const Answer a = m_script(r);
            if (a.untilGone) {
                while (!stopping() && readSome(c, &pending)) {
                }
                return;
            }
            pause(a.delayMs);
            if (!writeAll(c, a.bytes))
                return;
            if (!a.rest.isEmpty() && !writeAll(c, a.rest))
                return;
            if (a.startTls && !startTls(c))
                return;
            if (!a.unasked.isEmpty()) {
                if (a.onCue)
                    waitForCue();
                else
                    pause(a.laterMs);
                if (!writeAll(c, a.unasked))
                    return;
                settle(c);
                ++m_delivered;
            }
            if (!a.stream.isEmpty()) {
                while (!stopping() && writeAll(c, a.stream))
                    pause(a.streamPauseMs);
                return;
            }
            if (a.end == Answer::HalfClose) {
                pause(a.endDelayMs);
                ::shutdown(c.fd, SHUT_WR);
                // Ends once the client has closed its end too.
                while (!stopping() && readSome(c, &pending)) {
                }
                return;
            }
            if (a.end != Answer::Keep) {
                pause(a.endDelayMs);
                if (a.end == Answer::Reset && !c.ssl) {
                    const linger now{1, 0};
                    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                }
                return;
            }
        }
    }

    Script m_script;
    Tls m_tls;
    QByteArray m_address;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_ended{0};
    std::atomic<int> m_handshakes{0};
    std::atomic<bool> m_cued{false};
    std::atomic<int> m_delivered{0};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    QList<PeerRequest> m_requests;
    QSet<int> m_endedIds;
    QHash<int, quint16> m_clientPorts;
};

// Each request answered with a whole reply whose body names the request ("answer 0", ...).
Answer numbered(const PeerRequest &r)
{
    return Answer{whole(200, "answer " + QByteArray::number(r.index))};
}

// What a GET through the client's manager gave.
struct Got
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// A GET through the client's manager, the peer's certificate not checked: the client itself
// trusts no certificate of a test's.
Got getUnchecked(QNetworkAccessManager *manager, const QUrl &url)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QByteArray body;
    QObject::connect(reply.get(), &QIODevice::readyRead, [&body, &reply] { body += reply->readAll(); });
    if (!reply->isFinished())
        finished.wait(int(kMarginMs));
    Got got;
    got.finished = reply->isFinished();
    got.error = reply->error();
    got.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    got.body = body + reply->readAll();
    return got;
}

// Whether this process holds a TCP socket bound to this local port (the client's end of a
// connection, closed or not, until its descriptor is).
bool descriptorOpenOnPort(quint16 port)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (ok && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
            ntohs(addr.sin_port) == port)
            return true;
    }
    return false;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    ScriptedPeer gone(numbered);
    return gone.port();
}

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Answer::End)

class tst_HttpTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Connections kept and reused
    void sequentialGetsShareOneConnection();
    void idleConnectionClosedByPeer_data();
    void idleConnectionClosedByPeer();
    void keptConnectionClosedAsAGetGoesOut();
    void postGoesOnAFreshConnection_data();
    void postGoesOnAFreshConnection();
    void connectionNotReusedAfter_data();
    void connectionNotReusedAfter();
    void lateReplyNeverAnswersNextRequest_data();
    void lateReplyNeverAnswersNextRequest();
    void unaskedInputSpoilsKeptConnection_data();
    void unaskedInputSpoilsKeptConnection();
    void unaskedTlsInputSpoilsKeptConnection_data();
    void unaskedTlsInputSpoilsKeptConnection();
    void inputJustBeforeSendRefusedThere_data();
    void inputJustBeforeSendRefusedThere();

    // What a reply must be to be believed
    void brokenReplyGivesNothing_data();
    void brokenReplyGivesNothing();
    void boundedWhateverPeerSends_data();
    void boundedWhateverPeerSends();
    void interimAndErrorReplies_data();
    void interimAndErrorReplies();
    void postBodyGoesAtOnce_data();
    void postBodyGoesAtOnce();
    void redirects_data();
    void redirects();
    void redirectsBoundedByTimeOut_data();
    void redirectsBoundedByTimeOut();
    void untrustedTlsPeerRefused_data();
    void untrustedTlsPeerRefused();
    void requestThroughHttpProxy_data();
    void requestThroughHttpProxy();
    void mayHaveReachedServer_data();
    void mayHaveReachedServer();
};

void tst_HttpTransport::initTestCase()
{
    qRegisterMetaType<Answer::End>();
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void tst_HttpTransport::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void tst_HttpTransport::init()
{
    clearCapturedLines();
}

void tst_HttpTransport::sequentialGetsShareOneConnection()
{
    ScriptedPeer peer(numbered);
    QVERIFY(peer.listening());
    ZubDotNet net;
    net.timeOut = 10000;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/q")))), "answer " + QByteArray::number(i));
        QCOMPARE(net.statusCode, 200);
    }
    QCOMPARE(peer.requests().size(), 5);
    QCOMPARE(peer.connections(), 1);
}

void tst_HttpTransport::idleConnectionClosedByPeer_data()
{
    QTest::addColumn<Answer::End>("end");
    QTest::addColumn<int>("endDelayMs");

    QTest::newRow("closed right after the reply") << Answer::Close << 0;
    QTest::newRow("closed after a pause") << Answer::Close << 300;
    QTest::newRow("reset after a pause") << Answer::Reset << 300;
    // The peer waits for the client's close: the client closes an idle connection the server
    // closed, rather than holding it half closed until its next request.
    QTest::newRow("half closed after a pause, until the client closes") << Answer::HalfClose << 300;
}

void tst_HttpTransport::idleConnectionClosedByPeer()
{
    QFETCH(Answer::End, end);
    QFETCH(int, endDelayMs);

    // The first connection ends while it waits for a next request, as a server drops an idle one.
    ScriptedPeer peer([end, endDelayMs](const PeerRequest &r) {
        Answer a = numbered(r);
        if (r.index == 0) {
            a.end = end;
            a.endDelayMs = endDelayMs;
        }
        return a;
    });
    ZubDotNet net;
    net.timeOut = 10000;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/first")))), QByteArray("answer 0"));
    QTRY_VERIFY_WITH_TIMEOUT(peer.endedConnections() >= 1, kMarginMs);

    // Answered without a failure, on one new connection, sent once.
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/second")))), QByteArray("answer 1"));
    QCOMPARE(net.statusCode, 200);
    QCOMPARE(peer.connections(), 2);
    const QList<PeerRequest> second = peer.requestsFor("/second");
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().connection, 1);
    QVERIFY2(capturedLines().isEmpty(), qPrintable(capturedLines().join('\n')));
}

// The server drops a kept connection just as the next GET goes out on it: it reads the request
// and closes without an answer. A GET asks for nothing to change, so it is sent again on a new
// connection and answered there, without a failure.
void tst_HttpTransport::keptConnectionClosedAsAGetGoesOut()
{
    ScriptedPeer peer([](const PeerRequest &r) {
        Answer a = numbered(r);
        if (r.index == 1) {
            a.bytes.clear();
            a.end = Answer::Close;
        }
        return a;
    });
    ZubDotNet net;
    net.timeOut = 10000;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/first")))), QByteArray("answer 0"));
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/second")))), QByteArray("answer 2"));
    QCOMPARE(net.statusCode, 200);
    QCOMPARE(peer.connections(), 2);
    const QList<PeerRequest> second = peer.requestsFor("/second");
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(0).connection, 0);
    QCOMPARE(second.at(1).connection, 1);
    QVERIFY2(capturedLines().isEmpty(), qPrintable(capturedLines().join('\n')));
}

void tst_HttpTransport::postGoesOnAFreshConnection_data()
{
    QTest::addColumn<bool>("redirected"); // the post's answer sends the client on with a GET

    QTest::newRow("post") << false;
    QTest::newRow("post answered with a redirect") << true;
}

void tst_HttpTransport::postGoesOnAFreshConnection()
{
    QFETCH(bool, redirected);

    ScriptedPeer peer([redirected](const PeerRequest &r) {
        if (redirected && r.target().endsWith("/order"))
            return Answer{whole(302, "moved", "Location: /landed\r\n")};
        return numbered(r);
    });
    ZubDotNet net;
    net.timeOut = 10000;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/a")))), QByteArray("answer 0"));
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/b")))), QByteArray("answer 1"));
    const QByteArray answer = net.DownloadData_Post(QUrl(peer.url(QStringLiteral("/order"))), QStringLiteral("x=1"));
    QCOMPARE(answer, redirected ? QByteArray("answer 3") : QByteArray("answer 2"));

    // The post is the first request of a connection opened for it, and it is sent once. The GET
    // it leads to changes nothing, but it follows the post on the same terms: a connection of its
    // own, since the post's answer may depend on it.
    const QList<PeerRequest> all = peer.requests();
    QList<PeerRequest> fresh = peer.requestsFor("/order");
    QCOMPARE(fresh.size(), 1);
    QCOMPARE(fresh.first().method(), QByteArray("POST"));
    QCOMPARE(fresh.first().body, QByteArray("x=1"));
    fresh += peer.requestsFor("/landed");
    QCOMPARE(fresh.size(), redirected ? 2 : 1);
    for (const PeerRequest &own : fresh) {
        for (const PeerRequest &r : all)
            QVERIFY2(r.index == own.index || r.connection != own.connection,
                     qPrintable(
                         QStringLiteral("request %1 shared the connection of request %2").arg(r.index).arg(own.index)));
    }
    // Their connections are closed, not kept idle for nothing; the GETs' one is kept.
    QTRY_COMPARE_WITH_TIMEOUT(peer.endedConnections(), fresh.size(), kMarginMs);
    QCOMPARE(peer.connections(), fresh.size() + 1);
}

void tst_HttpTransport::connectionNotReusedAfter_data()
{
    QTest::addColumn<Answer>("first");
    QTest::addColumn<int>("idleSeconds"); // the connection age set on the client; 0: as built

    Answer close;
    // The peer leaves the connection open all the same: the client must not send on it again.
    close.bytes = whole(200, "answer 0", "Connection: close\r\n");
    QTest::newRow("Connection: close") << close << 0;
    Answer untilClose;
    untilClose.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nanswer 0";
    untilClose.end = Answer::Close;
    QTest::newRow("body ended by the close") << untilClose << 0;
    // A connection idle for longer than the client keeps one is not used again, however long
    // the server would keep it.
    QTest::newRow("idle past its age") << Answer{whole(200, "answer 0")} << 1;
}

void tst_HttpTransport::connectionNotReusedAfter()
{
    QFETCH(Answer, first);
    QFETCH(int, idleSeconds);
    ScriptedPeer peer([first](const PeerRequest &r) { return r.index == 0 ? first : numbered(r); });
    ZubDotNet net;
    net.timeOut = 10000;
    if (idleSeconds > 0)
        QVERIFY(net.Manager()->setProperty("idleConnectionSeconds", idleSeconds));
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/a")))), QByteArray("answer 0"));
    // Ages are counted in whole seconds.
    if (idleSeconds > 0)
        QTest::qWait((idleSeconds + 2) * 1000);
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/b")))), QByteArray("answer 1"));
    QCOMPARE(net.statusCode, 200);
    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(peer.connections(), 2);
    QCOMPARE(peer.requestsFor("/b").value(0).connection, 1);
}

void tst_HttpTransport::lateReplyNeverAnswersNextRequest_data()
{
    QTest::addColumn<Answer>("first");
    QTest::addColumn<int>("timeOut");

    Answer late;
    late.bytes = whole(200, "late answer");
    late.delayMs = 3000;
    QTest::newRow("timed out") << late << 1000;
    Answer huge;
    // Announced over the size cap: abandoned at its head, while the peer still sends its body.
    huge.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(ZubDotNet::MaxReplyBytes + 1) + "\r\n\r\n";
    huge.stream = whole(200, "late answer");
    QTest::newRow("abandoned over the size cap") << huge << 10000;
}

void tst_HttpTransport::lateReplyNeverAnswersNextRequest()
{
    QFETCH(Answer, first);
    QFETCH(int, timeOut);

    ScriptedPeer peer(
        [first](const PeerRequest &r) { return r.target().endsWith("/abandoned") ? first : numbered(r); });
    ZubDotNet net;
    // A kept connection, which the abandoned request may take.
    net.timeOut = 10000;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/warm")))), QByteArray("answer 0"));
    net.timeOut = timeOut;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/abandoned")))), QByteArray());
    QCOMPARE(net.statusCode, 0);
    net.timeOut = 10000;
    const QByteArray next = net.DownloadData(QUrl(peer.url(QStringLiteral("/next"))));
    const QList<PeerRequest> nextSeen = peer.requestsFor("/next");
    QCOMPARE(nextSeen.size(), 1);
    QCOMPARE(next, "answer " + QByteArray::number(nextSeen.first().index));
    QCOMPARE(net.statusCode, 200);
}

void tst_HttpTransport::unaskedInputSpoilsKeptConnection_data()
{
    QTest::addColumn<Answer>("first");

    const QByteArray unasked = whole(200, "unasked answer");
    QTest::newRow("unasked reply in the same write") << Answer{whole(200, "answer 0") + unasked};
    Answer later{whole(200, "answer 0")};
    later.unasked = unasked;
    later.laterMs = 200;
    QTest::newRow("unasked reply while idle") << later;
    const QByteArray overLong = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nanswer 0";
    QTest::newRow("body longer than its length, in the same write") << Answer{overLong + " and more"};
    Answer tail{overLong};
    tail.unasked = " and more";
    tail.laterMs = 200;
    QTest::newRow("body longer than its length, its tail while idle") << tail;
}

// Bytes on a kept connection that no request asked for would be taken as the answer to the
// next request on it, or make it fail; and every later answer would be one request late.
void tst_HttpTransport::unaskedInputSpoilsKeptConnection()
{
    QFETCH(Answer, first);

    ScriptedPeer peer([first](const PeerRequest &r) { return r.index == 0 ? first : numbered(r); });
    ZubDotNet net;
    net.timeOut = 10000;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/a")))), QByteArray("answer 0"));
    if (!first.unasked.isEmpty()) {
        // Not a wait for the event loop: the bytes may be found only as the next request goes out.
        // They are in the client's socket before it goes out, however late a busy machine
        // delivers them.
        for (int i = 0; i < kMarginMs / 10 && peer.unaskedDelivered() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCOMPARE(peer.unaskedDelivered(), 1);
    }

    // Each answered with its own answer, on one new connection.
    for (const char *path : {"/b", "/c", "/d"}) {
        const QByteArray body = net.DownloadData(QUrl(peer.url(QString::fromLatin1(path))));
        const QList<PeerRequest> seen = peer.requestsFor(path);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(body, "answer " + QByteArray::number(seen.first().index));
        QCOMPARE(net.statusCode, 200);
        QCOMPARE(seen.first().connection, 1);
    }
    QCOMPARE(peer.requests().size(), 4);
    QCOMPARE(peer.connections(), 2);
    QVERIFY2(capturedLines().isEmpty(), qPrintable(capturedLines().join('\n')));
}

void tst_HttpTransport::unaskedTlsInputSpoilsKeptConnection_data()
{
    QTest::addColumn<Answer>("first");
    QTest::addColumn<QByteArray>("firstBody");

    const QByteArray unasked = whole(200, "unasked answer");
    const QByteArray small = "answer 0";
    Answer apart{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\n"};
    apart.rest = small + unasked;
    QTest::newRow("head, then body and an unasked reply in one write") << apart << small;
    // TLS records hold 16 kB at most: the body's tail shares the last one with what follows it.
    const QByteArray large = QByteArray(40 * 1024 - 8, 'x') + small;
    QTest::newRow("40 kB body and an unasked reply in one write") << Answer{whole(200, large) + unasked} << large;
    QTest::newRow("40 kB body longer than its length")
        << Answer{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(large.size()) + "\r\n\r\n" + large +
                  " and more"}
        << large;
}

// Over TLS, bytes past a reply's end come off the socket with its last record and wait in the TLS
// layer, where a look at the socket does not see them: they spoil the connection all the same.
void tst_HttpTransport::unaskedTlsInputSpoilsKeptConnection()
{
    QFETCH(Answer, first);
    QFETCH(QByteArray, firstBody);

    ScriptedPeer peer([first](const PeerRequest &r) { return r.index == 0 ? first : numbered(r); },
                      ScriptedPeer::Tls::FromTheStart);
    QVERIFY(peer.listening());
    ZubDotNet net;
    net.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkAccessManager *manager = net.Manager();
    const Got got = getUnchecked(manager, QUrl(peer.url(QStringLiteral("/a"))));
    QVERIFY(got.finished);
    QCOMPARE(got.error, QNetworkReply::NoError);
    QCOMPARE(got.body, firstBody);

    // Each answered with its own answer, on one new connection.
    for (const char *path : {"/b", "/c", "/d"}) {
        const Got next = getUnchecked(manager, QUrl(peer.url(QString::fromLatin1(path))));
        const QList<PeerRequest> seen = peer.requestsFor(path);
        QCOMPARE(seen.size(), 1);
        QVERIFY(next.finished);
        QCOMPARE(next.body, "answer " + QByteArray::number(seen.first().index));
        QCOMPARE(next.status, 200);
        QCOMPARE(seen.first().connection, 1);
    }
    QCOMPARE(peer.requests().size(), 4);
    QCOMPARE(peer.connections(), 2);
    QCOMPARE(peer.tlsHandshakes(), 2);
    // The refused connection is closed; the new one is kept.
    QTRY_VERIFY_WITH_TIMEOUT(peer.connectionEnded(0), kMarginMs);
    QCOMPARE(peer.endedConnections(), 1);
}

void tst_HttpTransport::inputJustBeforeSendRefusedThere_data()
{
    QTest::addColumn<bool>("anotherKept"); // a second kept connection waits in the pool beside the spoilt one

    QTest::newRow("the only kept connection") << false;
    // curl takes the oldest idle connection first: the spoilt one; the GET sent again must not go
    // on the other kept one either, but on a connection opened for it.
    QTest::newRow("another kept connection beside it") << true;
}

// An unasked reply that comes to a kept connection after the event loop last looked at it, just
// before the next GET goes out on it: found at the send, where the reuse is refused and the
// connection closed, and the GET goes on a new connection instead and gets its own answer there.
void tst_HttpTransport::inputJustBeforeSendRefusedThere()
{
    QFETCH(bool, anotherKept);

    Answer first{whole(200, "answer 0")};
    first.unasked = whole(200, "unasked answer");
    first.onCue = true;
    std::atomic<bool> secondCame{false};
    ScriptedPeer peer([first, anotherKept, &secondCame](const PeerRequest &r) {
        if (r.index != 0) {
            secondCame = true;
            return numbered(r);
        }
        // Held until the second request has come on a connection of its own, so that both are
        // kept: the first connection opened is the spoilt one.
        QElapsedTimer t;
        t.start();
        while (anotherKept && !secondCame && t.elapsed() < kMarginMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return first;
    });
    ZubDotNet net;
    net.timeOut = 10000;
    QNetworkAccessManager *manager = net.Manager();
    std::unique_ptr<QNetworkReply> a(manager->get(QNetworkRequest(QUrl(peer.url(QStringLiteral("/a"))))));
    if (anotherKept) {
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 1, kMarginMs);
        std::unique_ptr<QNetworkReply> other(manager->get(QNetworkRequest(QUrl(peer.url(QStringLiteral("/other"))))));
        QTRY_VERIFY_WITH_TIMEOUT(other->isFinished(), kMarginMs);
        QCOMPARE(other->readAll(), QByteArray("answer 1"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(a->isFinished(), kMarginMs);
    QCOMPARE(a->readAll(), QByteArray("answer 0"));
    const int kept = anotherKept ? 2 : 1;
    QCOMPARE(peer.connections(), kept);

    // Fires once the next call waits, after the event loop's look at the sockets and before the
    // transfer goes on: the peer's bytes reach the client's socket while the thread is held here.
    QTimer hold;
    hold.setSingleShot(true);
    bool delivered = false;
    connect(&hold, &QTimer::timeout, this, [&peer, &delivered] {
        peer.cue();
        QElapsedTimer t;
        t.start();
        while (peer.unaskedDelivered() == 0 && t.elapsed() < kMarginMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delivered = peer.unaskedDelivered() == 1;
    });
    hold.start(0);
    const QByteArray body = net.DownloadData(QUrl(peer.url(QStringLiteral("/b"))));
    QVERIFY(delivered);
    // Sent once, on the new connection only: nothing went out on the refused one or another kept one.
    const QList<PeerRequest> seen = peer.requestsFor("/b");
    QCOMPARE(seen.size(), 1);
    QCOMPARE(body, "answer " + QByteArray::number(seen.first().index));
    QCOMPARE(net.statusCode, 200);
    QCOMPARE(seen.first().connection, kept);
    QCOMPARE(peer.connections(), kept + 1);
    // The refused connection is closed, its descriptor too, not left open until it ages out; the
    // others stay kept.
    QTRY_VERIFY_WITH_TIMEOUT(peer.connectionEnded(0), kMarginMs);
    QCOMPARE(peer.endedConnections(), 1);
    QVERIFY(!descriptorOpenOnPort(peer.clientPort(0)));
    QVERIFY(descriptorOpenOnPort(peer.clientPort(kept)));
    QVERIFY2(capturedLines().isEmpty(), qPrintable(capturedLines().join('\n')));
}

void tst_HttpTransport::brokenReplyGivesNothing_data()
{
    QTest::addColumn<bool>("warm"); // a whole reply first, so the request may go on a kept connection
    QTest::addColumn<bool>("post");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("why"); // what the debug line says of it

    const QString cut = QStringLiteral("Reply cut off after");
    Answer chunked;
    chunked.bytes = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "17\r\n{\"_id\":\"5f01\",\"money\":1\r\n";
    chunked.end = Answer::Close;
    QTest::newRow("chunked body cut before its last chunk, fresh connection") << false << false << chunked << cut;
    QTest::newRow("chunked body cut before its last chunk, kept connection") << true << false << chunked << cut;
    QTest::newRow("chunked body of a post cut, kept connection") << true << true << chunked << cut;

    Answer shortBody;
    shortBody.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 47\r\n\r\n{\"_id\":\"5f01\",\"money\":1000";
    shortBody.end = Answer::Close;
    QTest::newRow("body shorter than its length, then closed") << true << false << shortBody << cut;

    Answer twoLengths;
    twoLengths.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    QTest::newRow("two disagreeing Content-Length headers")
        << false << false << twoLengths
        << QStringLiteral("Reply refused: Reply with a bad or disagreeing Content-Length");

    Answer switching;
    switching.bytes = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
    switching.end = Answer::Close;
    switching.endDelayMs = 200;
    QTest::newRow("101 then closed") << false << false << switching
                                     << QStringLiteral("Reply refused: Interim reply 101 and no reply after it");
    Answer interim{"HTTP/1.1 100 Continue\r\n\r\n"};
    interim.end = Answer::Close;
    interim.endDelayMs = 200;
    QTest::newRow("100 then closed") << false << false << interim << QStringLiteral("Reply refused: ");

    Answer reset;
    // Read by the client before the reset comes.
    reset.bytes = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"_id\":\"5f01\",\"money\":1000";
    reset.end = Answer::Reset;
    reset.endDelayMs = 300;
    QTest::newRow("body without length ended by a reset") << false << false << reset << cut;

    // Short lines, far under the bound on the headers' bytes.
    QByteArray lines;
    for (int i = 0; i <= HttpTransportReply::MaxHeaderLines; ++i)
        lines += "X-A: " + QByteArray::number(i % 10) + "\r\n";
    QTest::newRow("more header lines than the bound")
        << false << false << Answer{whole(200, "{}", lines)}
        << QStringLiteral("Reply refused: Reply headers over %1 lines").arg(HttpTransportReply::MaxHeaderLines);
}

void tst_HttpTransport::brokenReplyGivesNothing()
{
    QFETCH(bool, warm);
    QFETCH(bool, post);
    QFETCH(Answer, answer);
    QFETCH(QString, why);

    ScriptedPeer peer([answer](const PeerRequest &r) { return r.target().endsWith("/broken") ? answer : numbered(r); });
    ZubDotNet net;
    net.timeOut = 10000;
    // A cut reply was once believed depending on when the close was read beside the body,
    // which a busy machine makes likely: tried several times.
    for (int i = 0; i < 5; ++i) {
        if (warm)
            QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/warm")))).left(7), QByteArray("answer "));
        clearCapturedLines();
        const QUrl target(peer.url(QStringLiteral("/broken")));
        const QByteArray body = post ? net.DownloadData_Post(target, QStringLiteral("a=1")) : net.DownloadData(target);
        QVERIFY2(body.isEmpty(), qPrintable(QStringLiteral("try %1: %2").arg(i).arg(QString::fromLatin1(body))));
        QCOMPARE(net.statusCode, 0);
        QVERIFY(net.mayHaveReachedServer());
        // Sent once: never again on another connection after it failed.
        QCOMPARE(peer.requestsFor("/broken").size(), i + 1);
        // Said apart from a server that could not be reached.
        bool reported = false;
        for (const QString &line : capturedLines())
            reported = reported || (line.startsWith(target.toString()) && line.contains(why));
        QVERIFY2(reported, qPrintable(capturedLines().join('\n')));
    }
    // The client stays usable.
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/after")))).left(7), QByteArray("answer "));
    QCOMPARE(net.statusCode, 200);
}

void tst_HttpTransport::boundedWhateverPeerSends_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("endless"); // no reply to believe: empty, status 0

    const QByteArray filler = "X-Filler: " + QByteArray(100, 'h') + "\r\n";
    Answer endlessHeaders;
    endlessHeaders.bytes = "HTTP/1.1 200 OK\r\n";
    endlessHeaders.stream = filler.repeated(512);
    QTest::newRow("endless headers") << endlessHeaders << true;

    Answer sameName;
    QByteArray lines;
    for (int i = 0; i < 40000; ++i)
        lines += "X-Many: " + QByteArray::number(i) + "\r\n";
    sameName.bytes = whole(200, "{}", lines);
    QTest::newRow("40,000 header lines of one name") << sameName << false;

    Answer ownNames;
    lines.clear();
    for (int i = 0; i < 40000; ++i)
        lines += "X-Header-No-" + QByteArray::number(i) + ": 1\r\n";
    ownNames.bytes = whole(200, "{}", lines);
    QTest::newRow("40,000 header lines, each of its own name") << ownNames << false;

    Answer cookies;
    lines.clear();
    for (int i = 0; i < 7000; ++i)
        lines += "Set-Cookie: c" + QByteArray::number(i) + "=1; Path=/\r\n";
    cookies.bytes = whole(200, "{}", lines);
    QTest::newRow("7,000 cookies") << cookies << false;

    Answer endlessBody;
    endlessBody.bytes = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[";
    endlessBody.stream = QByteArray(64 * 1024, '1');
    QTest::newRow("endless body without length") << endlessBody << true;

    Answer endlessChunks;
    endlessChunks.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    endlessChunks.stream = "4000\r\n" + QByteArray(0x4000, '1') + "\r\n";
    QTest::newRow("endless chunked body") << endlessChunks << true;

    // A peer that keeps the connection busy a few bytes at a time: the time-out still ends the call.
    Answer drippingHeaders;
    drippingHeaders.bytes = "HTTP/1.1 200 OK\r\n";
    drippingHeaders.stream = "X-Drip: 1\r\n";
    drippingHeaders.streamPauseMs = 50;
    QTest::newRow("headers dripping") << drippingHeaders << true;
    Answer drippingBody;
    drippingBody.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n[";
    drippingBody.stream = "1";
    drippingBody.streamPauseMs = 20;
    QTest::newRow("body dripping") << drippingBody << true;
}

void tst_HttpTransport::boundedWhateverPeerSends()
{
    QFETCH(Answer, answer);
    QFETCH(bool, endless);

    ScriptedPeer peer([answer](const PeerRequest &r) { return r.target().endsWith("/bad") ? answer : numbered(r); });
    ZubDotNet net;
    net.timeOut = 3000;
    const bool peakKnown = resetPeakMemory();
    const qint64 before = memoryStatus("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = net.DownloadData(QUrl(peer.url(QStringLiteral("/bad"))));
    const qint64 elapsed = clock.elapsed();
    const qint64 grown = memoryStatus(peakKnown ? "VmHWM:" : "VmRSS:") - before;

    QVERIFY2(elapsed < net.timeOut + kMarginMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QVERIFY2(grown < kMemoryBoundBytes, qPrintable(QStringLiteral("grew by %1 MB").arg(grown >> 20)));
    if (endless) {
        QCOMPARE(body, QByteArray());
        QCOMPARE(net.statusCode, 0);
    }
    QCOMPARE(peer.requestsFor("/bad").size(), 1);
    // The client stays usable.
    net.timeOut = 10000;
    QCOMPARE(net.DownloadData(QUrl(peer.url(QStringLiteral("/after")))).left(7), QByteArray("answer "));
}

void tst_HttpTransport::interimAndErrorReplies_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("error"); // reported as an error line

    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    QTest::newRow("100 then 200") << false << interim + whole(200, "final") << 200 << QByteArray("final") << false;
    QTest::newRow("100 then 200 to a post")
        << true << interim + whole(200, "final") << 200 << QByteArray("final") << false;
    QTest::newRow("400") << false << whole(400, R"({"error":"bad"})") << 400 << QByteArray(R"({"error":"bad"})")
                         << true;
    QTest::newRow("400 to a post") << true << whole(400, R"({"error":"bad"})") << 400
                                   << QByteArray(R"({"error":"bad"})") << true;
    QTest::newRow("404") << false << whole(404, "Not Found") << 404 << QByteArray("Not Found") << true;
    QTest::newRow("500") << false << whole(500, R"({"error":"boom"})") << 500 << QByteArray(R"({"error":"boom"})")
                         << true;
}

void tst_HttpTransport::interimAndErrorReplies()
{
    QFETCH(bool, post);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, error);

    ScriptedPeer peer([reply](const PeerRequest &) { return Answer{reply}; });
    ZubDotNet net;
    net.timeOut = 10000;
    const QUrl target(peer.url(QStringLiteral("/r")));
    const QString data = post ? QStringLiteral("a=1") : QString();
    QCOMPARE(post ? net.DownloadData_Post(target, data) : net.DownloadData(target), body);
    QCOMPARE(net.statusCode, status);
    const QString errorLine = QStringLiteral("%1  %2  Error Code:%3  Response:%4")
                                  .arg(target.toString(), data)
                                  .arg(status)
                                  .arg(QString::fromLatin1(body));
    if (error)
        QVERIFY2(capturedLines().contains(errorLine), qPrintable(capturedLines().join('\n')));
    else
        QVERIFY2(capturedLines().isEmpty(), qPrintable(capturedLines().join('\n')));
    QCOMPARE(peer.requests().size(), 1);
}

void tst_HttpTransport::postBodyGoesAtOnce_data()
{
    QTest::addColumn<int>("size");

    QTest::newRow("empty") << 0;
    // Large enough that a client would ask first whether the server wants it ("Expect: 100-continue").
    QTest::newRow("2 MB") << 2 * 1024 * 1024;
}

// The body's length is announced, and the body follows the head at once: a server that never
// sends a "100 Continue" is not waited for.
void tst_HttpTransport::postBodyGoesAtOnce()
{
    QFETCH(int, size);

    ScriptedPeer peer(numbered);
    ZubDotNet net;
    net.timeOut = 10000;
    const QString data = size > 0 ? QStringLiteral("a=") + QString(size - 2, QLatin1Char('1')) : QString();
    QCOMPARE(net.DownloadData_Post(QUrl(peer.url(QStringLiteral("/post"))), data), QByteArray("answer 0"));
    QCOMPARE(peer.requests().size(), 1);
    const PeerRequest post = peer.requests().first();
    QCOMPARE(post.method(), QByteArray("POST"));
    QCOMPARE(post.header("Content-Length"), QByteArray::number(size));
    QCOMPARE(post.body.size(), size);
    QVERIFY(post.header("Transfer-Encoding").isEmpty());
    QVERIFY2(post.header("Expect").isEmpty(), post.header("Expect").constData());
}

void tst_HttpTransport::redirects_data()
{
    QTest::addColumn<QByteArray>("header"); // with %1 for the other server's port
    QTest::addColumn<bool>("followed");

    QTest::newRow("same origin") << QByteArray("Location: /landed") << true;
    QTest::newRow("same origin, written in lower case") << QByteArray("location: /landed") << true;
    QTest::newRow("same origin, absolute") << QByteArray("Location: http://127.0.0.1:%2/landed") << true;
    QTest::newRow("another server") << QByteArray("Location: http://127.0.0.1:%1/landed") << false;
}

void tst_HttpTransport::redirects()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, followed);

    ScriptedPeer other(numbered);
    QByteArray location = header;
    location.replace("%1", QByteArray::number(other.port()));
    std::atomic<quint16> ownPort{0};
    ScriptedPeer peer([&location, &ownPort](const PeerRequest &r) {
        if (r.target().endsWith("/landed"))
            return Answer{whole(200, "landed")};
        QByteArray l = location;
        l.replace("%2", QByteArray::number(int(ownPort.load())));
        return Answer{whole(302, "moved", l + "\r\n")};
    });
    ownPort = peer.port();
    ZubDotNet net;
    net.timeOut = 10000;
    const QByteArray body = net.DownloadData(QUrl(peer.url(QStringLiteral("/from"))));
    QCOMPARE(other.connections(), 0);
    if (followed) {
        QCOMPARE(body, QByteArray("landed"));
        QCOMPARE(net.statusCode, 200);
        QCOMPARE(peer.requestsFor("/landed").size(), 1);
    } else {
        QCOMPARE(body, QByteArray());
        QCOMPARE(net.statusCode, 302);
        QCOMPARE(peer.requests().size(), 1);
    }
}

void tst_HttpTransport::redirectsBoundedByTimeOut_data()
{
    QTest::addColumn<int>("hopMs");     // before each redirect comes
    QTest::addColumn<int>("landingMs"); // before the redirects' end answers; < 0: no end
    QTest::addColumn<int>("heldMs");    // the client held up once the first redirect came
    // The end answers only once the client has gone.
    QTest::addColumn<bool>("landingUntilGone");

    // Each hop comes just within the time-out, and the chain is one hop longer than followed.
    QTest::newRow("chain of slow hops") << 1500 << -1 << 0 << false;
    // The redirect comes within the time-out and its end never within what is left of it: the
    // end waits for the client to give up, so the row does not depend on how fast the client's
    // time-out runs.
    QTest::newRow("answer slower than what is left") << 2000 << 0 << 0 << true;
    // The time-out runs out between the redirect and the request that follows it.
    QTest::newRow("time-out over as the redirect comes") << 0 << 0 << 4000 << false;
}

// The time-out bounds the whole call, redirects and all; a call it ended has no status.
void tst_HttpTransport::redirectsBoundedByTimeOut()
{
    QFETCH(int, hopMs);
    QFETCH(int, landingMs);
    QFETCH(int, heldMs);
    QFETCH(bool, landingUntilGone);

    ScriptedPeer peer([hopMs, landingMs, landingUntilGone](const PeerRequest &r) {
        Answer a{whole(302, "moved", "Location: /hop" + QByteArray::number(r.index + 1) + "\r\n")};
        a.delayMs = hopMs;
        if (landingMs >= 0 && r.index > 0) {
            a = Answer{whole(200, "landed")};
            a.delayMs = landingMs;
            a.untilGone = landingUntilGone;
        }
        return a;
    });
    ZubDotNet net;
    net.timeOut = 3000;
    // The client's own line on the first redirect.
    net.isDebug = heldMs > 0;
    bool held = false;
    g_onMessage = [&held, heldMs](const QString &line) {
        if (!held && line.contains(QLatin1String("/hop0"))) {
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        }
    };
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = net.DownloadData(QUrl(peer.url(QStringLiteral("/hop0"))));
    const qint64 elapsed = clock.elapsed();
    g_onMessage = nullptr;
    QVERIFY2(elapsed < net.timeOut + kMarginMs,
             qPrintable(QStringLiteral("%1 ms for %2 hops").arg(elapsed).arg(peer.requests().size())));
    QCOMPARE(body, QByteArray());
    QCOMPARE(net.statusCode, 0);
    QVERIFY(peer.requests().size() <= ZubDotNet::MaxRedirects);
    QVERIFY2(!capturedLines().isEmpty() && capturedLines().last().contains(QLatin1String("TimeOut@3000ms")),
             qPrintable(capturedLines().join('\n')));
}

void tst_HttpTransport::untrustedTlsPeerRefused_data()
{
    QTest::addColumn<bool>("tunnel"); // through an HTTP proxy that opens a tunnel to the TLS peer

    QTest::newRow("direct") << false;
    QTest::newRow("through a proxy's tunnel") << true;
}

void tst_HttpTransport::untrustedTlsPeerRefused()
{
    QFETCH(bool, tunnel);

    // An https request always goes to port 443; a tunnel reaches the peer wherever it listens. So
    // that runs side by side never want the same port, a direct peer takes 443 on an address of
    // the loopback network drawn at random.
    const Script answer = [](const PeerRequest &r) {
        if (r.method() == "CONNECT") {
            Answer a{"HTTP/1.1 200 Connection established\r\n\r\n"};
            a.startTls = true;
            return a;
        }
        return numbered(r);
    };
    std::unique_ptr<ScriptedPeer> peer;
    QByteArray address = "127.0.0.1";
    if (tunnel) {
        peer = std::make_unique<ScriptedPeer>(answer);
    } else {
        for (int i = 0; i < 20 && !(peer && peer->listening()); ++i) {
            const quint32 host = QRandomGenerator::global()->bounded(1u, 0xfffffeu);
            address = "127." + QByteArray::number(host >> 16) + '.' + QByteArray::number((host >> 8) & 0xff) + '.' +
                      QByteArray::number(host & 0xff);
            peer = std::make_unique<ScriptedPeer>(answer, ScriptedPeer::Tls::FromTheStart, 443, address);
        }
        if (!peer->listening())
            QSKIP("port 443 of the loopback network cannot be taken here");
    }
    const QString host = QString::fromLatin1(address);

    // The peer does serve TLS: a client that trusts its certificate gets an answer.
    {
        QSslSocket trusting;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        const QSslCertificate certificate = ScriptedPeer::serverTls().localCertificate();
        conf.setCaCertificates({certificate});
        trusting.setSslConfiguration(conf);
        // The certificate names 127.0.0.1 alone.
        trusting.ignoreSslErrors({QSslError(QSslError::HostNameMismatch, certificate)});
        if (tunnel) {
            trusting.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), peer->port()));
        }
        // Driven by the event loop alone (no blocking wait on a socket inside the test's wait), and
        // bounded as the rest of this test is, for a sanitizer build on a busy machine.
        QSignalSpy encrypted(&trusting, &QSslSocket::encrypted);
        trusting.connectToHostEncrypted(host, 443);
        QTRY_VERIFY2_WITH_TIMEOUT(encrypted.count() > 0 || trusting.state() == QAbstractSocket::UnconnectedState,
                                  qPrintable(trusting.errorString()), kMarginMs);
        QVERIFY2(trusting.isEncrypted(), qPrintable(trusting.errorString()));
        trusting.write("GET /check HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        trusting.flush();
        QTRY_VERIFY2_WITH_TIMEOUT(trusting.peek(4096).contains("answer "),
                                  qPrintable(QStringLiteral("state %1, %2 bytes in, %3 requests at the peer: %4")
                                                 .arg(trusting.state())
                                                 .arg(trusting.bytesAvailable())
                                                 .arg(peer->requests().size())
                                                 .arg(trusting.errorString())),
                                  kMarginMs);
        trusting.abort();
    }
    const int handshakes = peer->tlsHandshakes();
    const int requests = peer->requests().size();

    ZubDotNet net;
    net.timeOut = 10000;
    if (tunnel)
        net.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), peer->port()));
    const QUrl target(QStringLiteral("https://%1/secret?access_token=tok").arg(host));
    QCOMPARE(net.DownloadData(target), QByteArray());
    QCOMPARE(net.statusCode, 0);
    // The peer was reached, and was sent nothing over TLS.
    QTRY_VERIFY_WITH_TIMEOUT(peer->connections() >= 2, 10000);
    QCOMPARE(peer->tlsHandshakes(), handshakes);
    QCOMPARE(peer->requestsFor("/secret?access_token=tok").size(), 0);
    if (!tunnel)
        QCOMPARE(peer->requests().size(), requests);
}

void tst_HttpTransport::requestThroughHttpProxy_data()
{
    QTest::addColumn<bool>("proxied"); // a proxy set on the client
    QTest::addColumn<QString>("user"); // that the proxy asks for; empty: it asks for none

    QTest::newRow("no proxy chosen, one in the environment") << false << QString();
    QTest::newRow("HTTP proxy") << true << QString();
    QTest::newRow("HTTP proxy that asks for a user and password") << true << QStringLiteral("trader");
}

void tst_HttpTransport::requestThroughHttpProxy()
{
    QFETCH(bool, proxied);
    QFETCH(QString, user);

    const QString password = QStringLiteral("pass:w0rd");
    const QByteArray credentials = "Basic " + (user + ':' + password).toUtf8().toBase64();
    ScriptedPeer proxy([user, credentials](const PeerRequest &r) {
        if (!user.isEmpty() && r.header("Proxy-Authorization") != credentials)
            return Answer{whole(407, "who?", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n")};
        return numbered(r);
    });
    ScriptedPeer origin(numbered);

    // The proxy named in every way the environment can name one, and no host exempted from it:
    // the client's own choice holds all the same.
    const char *const names[] = {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY",
                                 "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::vector<std::pair<const char *, QByteArray>> saved;
    for (const char *name : names)
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    auto restore = qScopeGuard([&saved] {
        for (const auto &v : saved) {
            if (v.second.isNull())
                qunsetenv(v.first);
            else
                qputenv(v.first, v.second);
        }
    });
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    for (const char *name : names) {
        if (QByteArray(name).toLower() == "no_proxy")
            qunsetenv(name);
        else
            qputenv(name, proxyUrl);
    }

    ZubDotNet net;
    net.timeOut = 10000;
    if (proxied) {
        net.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port(), user, password));
        QCOMPARE(net.DownloadData(QUrl(QStringLiteral("http://example.invalid/x"))), QByteArray("answer 0"));
        QCOMPARE(net.statusCode, 200);
        QCOMPARE(proxy.requests().size(), 1);
        QCOMPARE(proxy.requests().first().requestLine(), QByteArray("GET http://example.invalid/x HTTP/1.1"));
    } else {
        net.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(net.DownloadData(QUrl(origin.url(QStringLiteral("/x")))), QByteArray("answer 0"));
        QCOMPARE(origin.requests().size(), 1);
        QCOMPARE(proxy.connections(), 0);
    }
}

void tst_HttpTransport::mayHaveReachedServer_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("post");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("reached");

    QTest::newRow("GET, nothing listening") << false << false << Answer{} << false;
    QTest::newRow("POST, nothing listening") << false << true << Answer{} << false;
    Answer cut{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"money\":"};
    cut.end = Answer::Close;
    QTest::newRow("GET, reply cut") << true << false << cut << true;
    QTest::newRow("POST, reply cut") << true << true << cut << true;
    Answer never;
    never.delayMs = 60000; // held past the time-out; the peer's end stops the wait
    QTest::newRow("POST, timed out after it was written") << true << true << never << true;
}

void tst_HttpTransport::mayHaveReachedServer()
{
    QFETCH(bool, listening);
    QFETCH(bool, post);
    QFETCH(Answer, answer);
    QFETCH(bool, reached);

    ScriptedPeer peer([answer](const PeerRequest &) { return answer; });
    const QUrl target(listening ? peer.url(QStringLiteral("/order"))
                                : QStringLiteral("http://127.0.0.1:%1/order").arg(closedPort()));
    ZubDotNet net;
    // Room for the request to go out before the time-out, also in a sanitizer build on a busy machine.
    net.timeOut = 2000 * ZubTest::SlowBuildFactor;
    const QByteArray body = post ? net.DownloadData_Post(target, QStringLiteral("a=1")) : net.DownloadData(target);
    QCOMPARE(body, QByteArray());
    QCOMPARE(net.statusCode, 0);
    QCOMPARE(net.mayHaveReachedServer(), reached);
    // The peer may read what went out just before the time-out only after it.
    if (reached)
        QTRY_COMPARE_WITH_TIMEOUT(peer.requestsFor("/order").size(), 1, kMarginMs);
}

QTEST_GUILESS_MAIN(tst_HttpTransport)
#include "tst_httptransport.moc"
