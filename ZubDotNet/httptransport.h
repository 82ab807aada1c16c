#ifndef HTTPTRANSPORT_H
#define HTTPTRANSPORT_H

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

class QTcpSocket;

// Set on a reply (true) once any byte of its request was handed to a connection: from then on
// the server may have acted on it. A reply without it never left this machine.
constexpr QNetworkRequest::Attribute RequestWrittenAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);

// A network access manager whose HTTP and HTTPS GETs and POSTs go over a transport of its
// own; every other request goes to Qt's. Qt 5's HTTP layer can end a chunked body that the
// server cut off (the connection closed before the last chunk) as a whole reply, with no
// error at all, when the close is read together with the body, as happens on a busy
// machine. Nothing the reply shows then tells it from a whole one. This transport reads
// the body's framing itself: a body cut short of its length or of its last chunk is
// RemoteHostClosedError, whatever the timing.
class HttpTransportManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit HttpTransportManager(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

// One request on a connection of its own ("Connection: close"), read as HTTP/1.1: the body
// by Content-Length, chunked encoding or until the close. Never sent twice.
class HttpTransportReply : public QNetworkReply
{
    Q_OBJECT
public:
    HttpTransportReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, const QByteArray &method,
                       const QByteArray &body, const QNetworkProxy &proxy, QNetworkAccessManager *manager);
    ~HttpTransportReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;
    void ignoreSslErrors() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    void ignoreSslErrorsImplementation(const QList<QSslError> &errors) override;
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override;

private:
    enum class Stage
    {
        StatusLine,
        Headers,
        Body,      // by Content-Length, or until the close when there is none
        ChunkSize, // the line announcing the next chunk
        ChunkData, // the rest of the current chunk
        ChunkEnd,  // the line break after a chunk's data
        Trailers,  // after the last chunk, until an empty line
        Done
    };

    void start();
    void sendRequest();
    // Parses what the socket holds, as far as the read buffer has room.
    void pump();
    bool takeLine(QByteArray *line);
    bool parseStatusLine(const QByteArray &line);
    void headersDone();
    void appendBody(const QByteArray &bytes);
    void peerClosed();
    void socketError();
    void fail(NetworkError code, const QString &text);
    void complete();
    void release();

    QNetworkAccessManager::Operation operation;
    QByteArray method;
    QByteArray outgoing;
    QNetworkProxy proxy;
    QPointer<QNetworkAccessManager> owner;

    QTcpSocket *socket = nullptr;
    bool viaHttpProxy = false; // a plain request sent to an HTTP proxy, target in absolute form
    bool sslErrorsIgnored = false;
    QList<QSslError> expectedSslErrors;
    bool closed = false; // the peer closed; what the socket still holds is the rest
    bool pumpQueued = false;
    bool ended = false; // finished was emitted or is on its way

    Stage stage = Stage::StatusLine;
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headerLines;
    qint64 bodyLength = -1; // announced by Content-Length, -1 when none
    qint64 chunkLeft = 0;
    qint64 received = 0; // body bytes taken from the connection
    QByteArray buffer;   // body bytes not read by the caller yet
};

#endif // HTTPTRANSPORT_H
