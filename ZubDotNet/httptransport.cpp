#include "httptransport.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QTcpSocket>

#include <cstring>

#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace {

// A status or header line longer than this is no HTTP reply.
constexpr qint64 MaxLineBytes = 64 * 1024;
// Nor are headers larger than this, all lines together.
constexpr qint64 MaxHeaderBytes = 1024 * 1024;
// What one pass takes from the connection when the caller sets no read bound.
constexpr qint64 PieceBytes = 64 * 1024;

// An error status as the platform's own transport reports it.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

bool isHttpProxy(const QNetworkProxy &proxy)
{
    return proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
}

} // namespace

HttpTransportManager::HttpTransportManager(QObject *parent) : QNetworkAccessManager(parent) {}

QNetworkReply *HttpTransportManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web || (op != GetOperation && op != PostOperation))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    // The body is read once, here: the request is never sent again.
    QByteArray body;
    if (op == PostOperation && outgoingData)
        body = outgoingData->readAll();

    QNetworkProxy chosen = proxy();
    if (chosen.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(request.url());
        const QList<QNetworkProxy> offered =
            proxyFactory() ? proxyFactory()->queryProxy(query) : QNetworkProxyFactory::proxyForQuery(query);
        chosen = offered.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
        if (chosen.type() == QNetworkProxy::DefaultProxy)
            chosen = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return new HttpTransportReply(op, request, op == GetOperation ? QByteArray("GET") : QByteArray("POST"), body,
                                  chosen, this);
}

HttpTransportReply::HttpTransportReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                                       const QByteArray &method, const QByteArray &body, const QNetworkProxy &proxy,
                                       QNetworkAccessManager *manager)
    : QNetworkReply(manager), operation(op), method(method), outgoing(body), proxy(proxy), owner(manager)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    setAttribute(RequestWrittenAttribute, false);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The caller connects to the reply once it has it.
    QMetaObject::invokeMethod(this, &HttpTransportReply::start, Qt::QueuedConnection);
}

HttpTransportReply::~HttpTransportReply()
{
    release();
}

void HttpTransportReply::start()
{
    if (ended)
        return;
    const QUrl target = url();
    const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (target.host().isEmpty()) {
        fail(ProtocolInvalidOperationError, QStringLiteral("No host in %1").arg(target.toString()));
        return;
    }
    if (tls) {
#ifndef QT_NO_SSL
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(request().sslConfiguration());
        connect(ssl, &QSslSocket::encrypted, this, [this] {
            setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
            emit encrypted();
            sendRequest();
        });
        connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [this, ssl](const QList<QSslError> &errors) {
                    emit sslErrors(errors);
                    if (sslErrorsIgnored)
                        ssl->ignoreSslErrors();
                    else if (!expectedSslErrors.isEmpty())
                        ssl->ignoreSslErrors(expectedSslErrors);
                });
        socket = ssl;
#else
        fail(ProtocolUnknownError, QStringLiteral("No TLS support for %1").arg(target.toString()));
        return;
#endif
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &HttpTransportReply::sendRequest);
    }
    socket->setReadBufferSize(readBufferSize());
    connect(socket, &QTcpSocket::readyRead, this, &HttpTransportReply::pump);
    connect(socket, &QTcpSocket::disconnected, this, &HttpTransportReply::peerClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpTransportReply::socketError);

    QString host = target.host();
    quint16 port = quint16(target.port(tls ? 443 : 80));
    if (!tls && isHttpProxy(proxy)) {
        // A plain request goes to the proxy itself, which is given the whole URL.
        viaHttpProxy = true;
        socket->setProxy(QNetworkProxy::NoProxy);
        host = proxy.hostName();
        port = proxy.port();
    } else {
        // A caching proxy serves plain HTTP only; anything else the socket tunnels through.
        socket->setProxy(proxy.type() == QNetworkProxy::HttpCachingProxy ? QNetworkProxy(QNetworkProxy::NoProxy)
                                                                         : proxy);
    }
#ifndef QT_NO_SSL
    if (tls) {
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(host, port);
        return;
    }
#endif
    socket->connectToHost(host, port);
}

void HttpTransportReply::sendRequest()
{
    const QUrl target = url();
    QByteArray path;
    if (viaHttpProxy) {
        path = target.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!path.startsWith('/'))
            path.prepend('/');
    }
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (target.port() != -1 && target.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(target.port());

    QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QNetworkRequest &req = request();
    bool hasCookie = false;
    bool hasAgent = false;
    bool hasLanguage = false;
    for (const QByteArray &name : req.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // What the transport decides itself.
        if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "proxy-connection" ||
            lower == "transfer-encoding")
            continue;
        hasCookie = hasCookie || lower == "cookie";
        hasAgent = hasAgent || lower == "user-agent";
        hasLanguage = hasLanguage || lower == "accept-language";
        head += name + ": " + req.rawHeader(name) + "\r\n";
    }
    const bool loadCookies =
        req.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt() ==
        QNetworkRequest::Automatic;
    if (!hasCookie && loadCookies && owner && owner->cookieJar()) {
        QByteArray line;
        for (const QNetworkCookie &cookie : owner->cookieJar()->cookiesForUrl(target)) {
            if (!line.isEmpty())
                line += "; ";
            line += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!line.isEmpty())
            head += "Cookie: " + line + "\r\n";
    }
    // As the platform's own transport sends them.
    if (!hasAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    if (!hasLanguage)
        head += "Accept-Language: en-US,*\r\n";
    if (viaHttpProxy && !proxy.user().isEmpty())
        head += "Proxy-Authorization: Basic " + (proxy.user() + ':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    if (operation == QNetworkAccessManager::PostOperation || !outgoing.isEmpty())
        head += "Content-Length: " + QByteArray::number(outgoing.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    setAttribute(RequestWrittenAttribute, true);
    socket->write(head + outgoing);
}

bool HttpTransportReply::takeLine(QByteArray *line)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxLineBytes)
            fail(ProtocolFailure, QStringLiteral("Reply line over %1 bytes").arg(MaxLineBytes));
        return false;
    }
    *line = socket->readLine(MaxLineBytes + 2);
    if (!line->endsWith('\n')) {
        fail(ProtocolFailure, QStringLiteral("Reply line over %1 bytes").arg(MaxLineBytes));
        return false;
    }
    line->chop(line->endsWith("\r\n") ? 2 : 1);
    return true;
}

bool HttpTransportReply::parseStatusLine(const QByteArray &line)
{
    // HTTP/1.x SP code [SP reason]
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ')
        return false;
    bool ok = false;
    const int code = line.mid(9, 3).toInt(&ok);
    if (!ok || code < 100 || code > 999 || (line.size() > 12 && line.at(12) != ' '))
        return false;
    status = code;
    reason = line.mid(13);
    return true;
}

void HttpTransportReply::headersDone()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    bool chunked = false;
    QByteArray lengths;
    QList<QNetworkCookie> cookies;
    for (const auto &header : qAsConst(headerLines)) {
        const QByteArray lower = header.first.toLower();
        // Repeated headers are joined as the platform joins them (cookies a line each).
        const QByteArray before = rawHeader(header.first);
        const QByteArray glue = lower == "set-cookie" ? "\n" : ", ";
        setRawHeader(header.first, before.isEmpty() ? header.second : before + glue + header.second);
        if (lower == "transfer-encoding")
            chunked = header.second.toLower().trimmed().endsWith("chunked");
        else if (lower == "content-length")
            lengths += (lengths.isEmpty() ? "" : ",") + header.second;
        else if (lower == "set-cookie")
            cookies += QNetworkCookie::parseCookies(header.second);
    }
    headerLines.clear();

    const QNetworkRequest &req = request();
    const bool saveCookies =
        req.attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt() ==
        QNetworkRequest::Automatic;
    if (!cookies.isEmpty() && saveCookies && owner && owner->cookieJar())
        owner->cookieJar()->setCookiesFromUrl(cookies, url());

    if (!chunked && !lengths.isEmpty()) {
        // Several Content-Length headers must agree.
        for (const QByteArray &piece : lengths.split(',')) {
            bool ok = false;
            const qint64 n = piece.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || (bodyLength >= 0 && n != bodyLength)) {
                fail(ProtocolFailure, QStringLiteral("Reply with a bad Content-Length"));
                return;
            }
            bodyLength = n;
        }
    }
    emit metaDataChanged();
    if (ended)
        return;
    const bool noBody = status == 204 || status == 304 || (status >= 100 && status < 200);
    if (noBody || (!chunked && bodyLength == 0)) {
        complete();
        return;
    }
    stage = chunked ? Stage::ChunkSize : Stage::Body;
}

void HttpTransportReply::appendBody(const QByteArray &bytes)
{
    buffer += bytes;
    received += bytes.size();
}

void HttpTransportReply::pump()
{
    pumpQueued = false;
    if (ended || !socket)
        return;
    const int before = buffer.size();
    qint64 headerBytes = 0;
    bool full = false;
    auto flush = [this, before] {
        if (buffer.size() > before) {
            emit readyRead();
            emit downloadProgress(received, bodyLength);
        }
    };
    for (;;) {
        if (ended)
            return;
        const qint64 limit = readBufferSize();
        const qint64 room = limit > 0 ? limit - buffer.size() : PieceBytes;
        const bool inBody = stage == Stage::Body || stage == Stage::ChunkData;
        if (inBody && room <= 0) {
            full = true;
            break;
        }
        QByteArray line;
        if (stage == Stage::StatusLine) {
            if (!takeLine(&line))
                break;
            if (line.isEmpty())
                continue;
            if (!parseStatusLine(line)) {
                fail(ProtocolFailure, QStringLiteral("No HTTP status line in the reply"));
                return;
            }
            stage = Stage::Headers;
        } else if (stage == Stage::Headers) {
            if (!takeLine(&line))
                break;
            headerBytes += line.size();
            if (headerBytes > MaxHeaderBytes) {
                fail(ProtocolFailure, QStringLiteral("Reply headers over %1 bytes").arg(MaxHeaderBytes));
                return;
            }
            if (line.isEmpty()) {
                if (status >= 100 && status < 200 && status != 101) {
                    // An interim reply; the real one follows.
                    headerLines.clear();
                    stage = Stage::StatusLine;
                    continue;
                }
                headersDone();
                if (ended || stage == Stage::Done)
                    return;
            } else if ((line.startsWith(' ') || line.startsWith('\t')) && !headerLines.isEmpty()) {
                headerLines.last().second += ' ' + line.trimmed();
            } else {
                const int colon = line.indexOf(':');
                if (colon <= 0) {
                    fail(ProtocolFailure, QStringLiteral("Malformed reply header"));
                    return;
                }
                headerLines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        } else if (stage == Stage::Body) {
            const qint64 want = bodyLength >= 0 ? qMin(bodyLength - received, room) : room;
            const QByteArray piece = socket->read(want);
            if (piece.isEmpty())
                break;
            appendBody(piece);
            if (bodyLength >= 0 && received == bodyLength) {
                flush();
                complete();
                return;
            }
        } else if (stage == Stage::ChunkSize) {
            if (!takeLine(&line))
                break;
            const int extension = line.indexOf(';');
            bool ok = false;
            const QByteArray digits = (extension >= 0 ? line.left(extension) : line).trimmed();
            const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                fail(ProtocolFailure, QStringLiteral("Malformed chunk size in the reply"));
                return;
            }
            chunkLeft = size;
            stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
        } else if (stage == Stage::ChunkData) {
            const QByteArray piece = socket->read(qMin(chunkLeft, room));
            if (piece.isEmpty())
                break;
            appendBody(piece);
            chunkLeft -= piece.size();
            if (chunkLeft == 0)
                stage = Stage::ChunkEnd;
        } else if (stage == Stage::ChunkEnd) {
            if (!takeLine(&line))
                break;
            if (!line.isEmpty()) {
                fail(ProtocolFailure, QStringLiteral("Malformed chunk end in the reply"));
                return;
            }
            stage = Stage::ChunkSize;
        } else if (stage == Stage::Trailers) {
            if (!takeLine(&line))
                break;
            if (line.isEmpty()) {
                flush();
                complete();
                return;
            }
        } else {
            return;
        }
    }
    if (ended)
        return;
    flush();
    if (ended || !closed || full)
        return;
    // The peer closed and nothing more will come.
    if (stage == Stage::Body && bodyLength < 0) {
        complete(); // a body without a length ends with the connection
    } else {
        fail(RemoteHostClosedError, stage == Stage::StatusLine && received == 0
                                        ? QStringLiteral("Connection closed before any reply")
                                        : QStringLiteral("Connection closed after %1 bytes of the reply body, before "
                                                         "its end")
                                              .arg(received));
    }
}

void HttpTransportReply::peerClosed()
{
    closed = true;
    pump();
}

void HttpTransportReply::socketError()
{
    if (ended || !socket)
        return;
    const QAbstractSocket::SocketError e = socket->error();
    NetworkError code = UnknownNetworkError;
    switch (e) {
    case QAbstractSocket::RemoteHostClosedError:
        peerClosed();
        return;
    case QAbstractSocket::ConnectionRefusedError:
        code = ConnectionRefusedError;
        break;
    case QAbstractSocket::HostNotFoundError:
        code = HostNotFoundError;
        break;
    case QAbstractSocket::SocketTimeoutError:
        code = TimeoutError;
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        code = SslHandshakeFailedError;
        break;
    case QAbstractSocket::ProxyConnectionRefusedError:
        code = ProxyConnectionRefusedError;
        break;
    case QAbstractSocket::ProxyConnectionClosedError:
        code = ProxyConnectionClosedError;
        break;
    case QAbstractSocket::ProxyNotFoundError:
        code = ProxyNotFoundError;
        break;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        code = ProxyTimeoutError;
        break;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        code = ProxyAuthenticationRequiredError;
        break;
    default:
        break;
    }
    fail(code, socket->errorString());
}

void HttpTransportReply::fail(NetworkError code, const QString &text)
{
    if (ended)
        return;
    ended = true;
    stage = Stage::Done;
    setError(code, text);
    setFinished(true);
    release();
    emit errorOccurred(code);
    emit finished();
}

void HttpTransportReply::complete()
{
    if (ended)
        return;
    ended = true;
    stage = Stage::Done;
    setFinished(true);
    release();
    // A whole reply with an error status.
    if (status >= 400) {
        const NetworkError code = errorOfStatus(status);
        setError(code, QStringLiteral("Error transferring %1 - server replied: %2")
                           .arg(url().toString(), QString::fromLatin1(reason)));
        emit errorOccurred(code);
    }
    emit finished();
}

void HttpTransportReply::release()
{
    if (!socket)
        return;
    QTcpSocket *gone = socket;
    socket = nullptr;
    gone->disconnect(this);
    gone->abort();
    // May be inside one of its own signals.
    gone->deleteLater();
}

void HttpTransportReply::abort()
{
    if (ended) {
        release();
        return;
    }
    ended = true;
    stage = Stage::Done;
    release();
    QNetworkReply::close();
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}

qint64 HttpTransportReply::bytesAvailable() const
{
    return buffer.size() + QNetworkReply::bytesAvailable();
}

void HttpTransportReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (socket)
        socket->setReadBufferSize(size);
    if (!pumpQueued && socket) {
        pumpQueued = true;
        QMetaObject::invokeMethod(this, &HttpTransportReply::pump, Qt::QueuedConnection);
    }
}

qint64 HttpTransportReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, qint64(buffer.size()));
    if (n <= 0)
        return ended ? -1 : 0;
    std::memcpy(data, buffer.constData(), size_t(n));
    buffer.remove(0, int(n));
    // Room again in the read buffer: read on, once the caller is back in the event loop.
    if (!pumpQueued && socket) {
        pumpQueued = true;
        QMetaObject::invokeMethod(this, &HttpTransportReply::pump, Qt::QueuedConnection);
    }
    return n;
}

void HttpTransportReply::ignoreSslErrors()
{
    sslErrorsIgnored = true;
#ifndef QT_NO_SSL
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->ignoreSslErrors();
#endif
}

void HttpTransportReply::ignoreSslErrorsImplementation(const QList<QSslError> &errors)
{
    expectedSslErrors = errors;
#ifndef QT_NO_SSL
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->ignoreSslErrors(errors);
#endif
}

void HttpTransportReply::sslConfigurationImplementation(QSslConfiguration &configuration) const
{
#ifndef QT_NO_SSL
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        configuration = ssl->sslConfiguration();
    else
        configuration = request().sslConfiguration();
#else
    Q_UNUSED(configuration)
#endif
}
