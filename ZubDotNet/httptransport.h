#ifndef HTTPTRANSPORT_H
#define HTTPTRANSPORT_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QSocketNotifier;

// Set on a reply (true) once any byte of its request was handed to a connection: from then on
// the server may have acted on it. A reply without it never left this machine.
constexpr QNetworkRequest::Attribute RequestWrittenAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
// Set on a request (true) that must go on a connection of its own and never be sent twice: a
// request that may change something at the server. A kept connection that the server closed
// while idle fails such a request instead of sending it again on a new one.
constexpr QNetworkRequest::Attribute FreshConnectionAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 2);

class HttpTransportReply;

// A network access manager whose HTTP and HTTPS GETs and POSTs go over libcurl; every other
// request goes to Qt's own transport. Qt 5's HTTP layer can end a chunked body that the server
// cut off as a whole reply when the close is read together with the body; curl tells a cut
// body from a whole one. The manager keeps one curl pool of kept-alive connections (managers
// are per thread, one per client), driven from the thread's event loop: curl's sockets are
// watched by socket notifiers and its time-outs by a timer.
class HttpTransportManager : public QNetworkAccessManager
{
    Q_OBJECT
    // For connections opened from now on; a property, so that a test can set it through the
    // client's manager without a wait of the full age.
    Q_PROPERTY(int idleConnectionSeconds READ idleConnectionSeconds WRITE setIdleConnectionSeconds)
public:
    explicit HttpTransportManager(QObject *parent = nullptr);
    ~HttpTransportManager() override;

    // An idle kept connection older than this is closed rather than used again: a few seconds
    // below the trading service's keep-alive (30 s), so that the pollers, which ask every 10 to
    // 20 s, keep their connections. A server that drops idle connections sooner costs nothing
    // but a new connection: its close has as a rule arrived before the next request, and a GET
    // whose kept connection closes just as it goes out is sent again on a new one. POSTs never go
    // on a kept connection.
    static constexpr int IdleConnectionSeconds = 25;
    int idleConnectionSeconds() const { return idleSeconds; }
    void setIdleConnectionSeconds(int seconds) { idleSeconds = seconds; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    friend class HttpTransportReply;
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    // A connection's socket, from its opening to its close. curl 7.88 neither watches the
    // sockets of its idle connections nor looks for input on one before it sends on it again;
    // so the manager does both.
    struct Connection
    {
        HttpTransportReply *user = nullptr; // the transfer on it now
        int requests = 0;                   // requests that went out on it
        bool spoilt = false;                // input no request asked for, or the server's close
        QSocketNotifier *idle = nullptr;    // while it waits in the pool
        QByteArray ends;                    // its addresses and ports, as a request found it
    };

    static int onSocket(void *easy, int socket, int what, void *self, void *socketData);
    static int onTimer(void *multi, long ms, void *self);
    static int onSocketOpened(void *self, int socket, int purpose);
    static int onSocketClose(void *self, int socket);
    // Gives the connection a request is about to go out on to that request; false where the
    // connection holds input no request asked for, on its socket or in its TLS layer: it is never
    // used again.
    bool takeConnection(HttpTransportReply *reply, const char *remoteIp, const char *localIp, int remotePort,
                        int localPort);
    void watchIdle();
    void idleInput(int socket);
    void watch(int socket, int what);
    void retire(QSocketNotifier *notifier);
    // Lets curl act on a socket (or its time-outs), then hands what it did to the replies.
    void drive(int socket, int events);
    void collectDone();
    void deliver();
    void begin(HttpTransportReply *reply);
    void end(HttpTransportReply *reply);
    void markPending(HttpTransportReply *reply);

    void *multi = nullptr;
    QTimer timer;
    QHash<int, Watch> watches;
    QHash<int, Connection> connections;
    int idleSeconds = IdleConnectionSeconds;
    QSet<HttpTransportReply *> live;
    QList<QPointer<HttpTransportReply>> pending;
};

// One request as a curl transfer on its manager's pool. The body is handed over as it comes,
// and the transfer pauses while the caller's read buffer is full, so a body without end costs
// no more than that buffer. A POST, or a request marked with FreshConnectionAttribute, goes on
// a new connection and is never sent again; a GET may go on a kept connection, and curl sends
// it again on a new one only when the kept one turns out closed before any reply came.
class HttpTransportReply : public QNetworkReply
{
    Q_OBJECT
public:
    HttpTransportReply(HttpTransportManager *manager, QNetworkAccessManager::Operation op,
                       const QNetworkRequest &request, const QByteArray &body, const QNetworkProxy &proxy);
    ~HttpTransportReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;
    void ignoreSslErrors() override;

    // What a reply's headers may take, all lines and all interim replies together: far above
    // any real server's, and a peer that sends more is refused before it costs more.
    static constexpr qint64 MaxHeaderBytes = 1024 * 1024;
    static constexpr int MaxHeaderLines = 1000;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    void ignoreSslErrorsImplementation(const QList<QSslError> &errors) override;
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override;

private:
    friend class HttpTransportManager;

    static int onConnected(void *self, char *remoteIp, char *localIp, int remotePort, int localPort);
    // The request went nowhere: sent again on a new connection.
    void startAgainOnNewConnection();
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    bool takeHeaderLine(const QByteArray &line);
    bool headersDone();
    void start();
    void resume();
    // The transfer ended with curl's result code.
    void transferDone(int result);
    // Emits, outside curl's callbacks, what they gathered.
    void deliver();
    void refuse(NetworkError code, const QString &text);
    void release();

    QPointer<HttpTransportManager> owner;
    QByteArray outgoing;
    QNetworkProxy proxy;
    void *easy = nullptr;
    void *headerList = nullptr;
    char errorText[256] = {};
    bool sslErrorsIgnored = false;

    // Gathered by the callbacks.
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headerLines;
    qint64 headerBytes = 0;
    int headerCount = 0;
    bool headersSeen = false; // the final reply's headers are complete
    bool metaDataDue = false;
    bool readyReadDue = false;
    bool finishDue = false;
    bool paused = false;
    bool resumeQueued = false;
    bool ended = false;        // finished was emitted or is due
    bool reuseRefused = false; // a kept connection with input no request asked for was refused
    NetworkError refusedCode = NoError;
    QString refusedText;
    qint64 received = 0;
    QByteArray buffer; // body bytes not read by the caller yet
};

#endif // HTTPTRANSPORT_H
