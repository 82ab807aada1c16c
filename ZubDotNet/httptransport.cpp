#include "httptransport.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/ssl.h>

#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace {

// An error status as Qt's own transport reports it.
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

// curl's result as the error Qt's transport gives for the same failure.
QNetworkReply::NetworkError errorOfResult(CURLcode result, long osError, bool proxied)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        if (proxied)
            return QNetworkReply::ProxyConnectionRefusedError;
        return osError == ETIMEDOUT ? QNetworkReply::TimeoutError : QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QNetworkReply::SslHandshakeFailedError;
    // The connection ended before the reply did: short of its length or its last chunk,
    // reset, or closed before any reply.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP_RETURNED_ERROR:
        return QNetworkReply::ProtocolFailure;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The printable address and the port of one end of a socket.
bool endpoint(int socket, bool local, QByteArray *ip, int *port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto *raw = reinterpret_cast<sockaddr *>(&addr);
    if ((local ? ::getsockname(socket, raw, &len) : ::getpeername(socket, raw, &len)) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        *port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        *port = ntohs(in->sin6_port);
    } else {
        return false;
    }
    *ip = text;
    return true;
}

// Both ends of a connected socket, as one text; empty for any other socket.
QByteArray endsOf(int socket)
{
    QByteArray localIp, remoteIp;
    int localPort = 0, remotePort = 0;
    if (!endpoint(socket, true, &localIp, &localPort) || !endpoint(socket, false, &remoteIp, &remotePort))
        return QByteArray();
    return localIp + ' ' + QByteArray::number(localPort) + ' ' + remoteIp + ' ' + QByteArray::number(remotePort);
}

// Input waiting on a socket, or its end: either way a connection that must not carry another
// request.
bool hasInput(int socket)
{
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && p.revents != 0;
}

// Input the TLS layer of a transfer's connection holds and curl has not taken. TLS reads whole
// records: bytes past a reply's end that came in the same record as its last ones are read off
// the socket and kept there, where a look at the socket sees nothing.
bool tlsHoldsInput(void *easy)
{
    curl_tlssessioninfo *session = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session || !session->internals)
        return false;
    return session->backend == CURLSSLBACKEND_OPENSSL && SSL_has_pending(static_cast<SSL *>(session->internals));
}

// Ends a connection that must never carry a request again. curl offers no way to close one
// connection of its pool: the connection is ended and left empty, curl finds it ended before any
// reuse (or at its next look at the pool) and closes the socket then.
void endConnection(int socket)
{
    char sink[4096];
    for (int i = 0; i < 64; ++i) {
        if (::recv(socket, sink, sizeof sink, MSG_DONTWAIT) <= 0)
            break;
    }
    ::shutdown(socket, SHUT_RDWR);
}

bool isHttpProxy(const QNetworkProxy &proxy)
{
    return proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Several Content-Length values (in one header or in several) that agree give that length;
// disagreeing or malformed ones give false: which one frames the body is not known.
bool agreedLength(const QList<QPair<QByteArray, QByteArray>> &headers, qint64 *length)
{
    *length = -1;
    for (const auto &header : headers) {
        if (header.first.toLower() != "content-length")
            continue;
        for (const QByteArray &piece : header.second.split(',')) {
            bool ok = false;
            const qint64 n = piece.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || (*length >= 0 && n != *length))
                return false;
            *length = n;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The manager: one curl multi handle, driven by the thread's event loop.
// ---------------------------------------------------------------------------------------

HttpTransportManager::HttpTransportManager(QObject *parent) : QNetworkAccessManager(parent)
{
    initCurlOnce();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpTransportManager::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpTransportManager::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
}

HttpTransportManager::~HttpTransportManager()
{
    // The replies are children of the manager and outlive this body: their transfers leave the
    // pool while it is still there.
    const QSet<HttpTransportReply *> replies = live;
    for (HttpTransportReply *reply : replies)
        reply->release();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi);
    multi = nullptr;
    timer.stop();
    for (const Watch &w : qAsConst(watches)) {
        delete w.read;
        delete w.write;
    }
    for (const Connection &c : qAsConst(connections))
        delete c.idle;
}

int HttpTransportManager::onSocket(void *, int socket, int what, void *self, void *)
{
    static_cast<HttpTransportManager *>(self)->watch(socket, what);
    return 0;
}

int HttpTransportManager::onTimer(void *, long ms, void *self)
{
    auto *manager = static_cast<HttpTransportManager *>(self);
    // Never acts from inside curl: a time-out of 0 runs once the event loop is back.
    if (ms < 0)
        manager->timer.stop();
    else
        manager->timer.start(int(qMin<long>(ms, 24L * 3600 * 1000)));
    return 0;
}

int HttpTransportManager::onSocketOpened(void *self, int socket, int purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        auto *manager = static_cast<HttpTransportManager *>(self);
        // A number curl closed without telling would be taken over here.
        manager->retire(manager->connections.value(socket).idle);
        manager->connections.insert(socket, Connection());
    }
    return CURL_SOCKOPT_OK;
}

int HttpTransportManager::onSocketClose(void *self, int socket)
{
    auto *manager = static_cast<HttpTransportManager *>(self);
    manager->retire(manager->connections.take(socket).idle);
    return ::close(socket);
}

bool HttpTransportManager::takeConnection(HttpTransportReply *reply, const char *remoteIp, const char *localIp,
                                          int remotePort, int localPort)
{
    // curl names the connection by its addresses only.
    const QByteArray ends = QByteArray(localIp) + ' ' + QByteArray::number(localPort) + ' ' + QByteArray(remoteIp) +
                            ' ' + QByteArray::number(remotePort);
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (endsOf(it.key()) != ends)
            continue;
        Connection &c = it.value();
        c.ends = ends;
        retire(c.idle);
        c.idle = nullptr;
        // On a kept connection, bytes before the request went out answer no request of ours: a
        // reply nobody asked for, the rest of an earlier body, or the server's close. The
        // request would get them as its answer, or fail on them. Over TLS a handshake's late
        // records (session tickets) come before the first reply and are read with it, so
        // anything found here came after it as well; a rare record of TLS's own costs no more
        // than a new connection.
        if (c.requests > 0 && (c.spoilt || hasInput(it.key()) || tlsHoldsInput(reply->easy))) {
            c.spoilt = true;
            endConnection(it.key());
            return false;
        }
        c.user = reply;
        ++c.requests;
        return true;
    }
    return true;
}

void HttpTransportManager::watchIdle()
{
    // A connection in the pool: it carried a request, no transfer has it, and curl does not
    // watch it.
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        Connection &c = it.value();
        const int socket = it.key();
        if (c.idle || c.user || c.spoilt || c.requests == 0 || watches.contains(socket))
            continue;
        // Only the connection this socket was: its number is never watched, let alone ended,
        // once it may be another's.
        if (endsOf(socket) != c.ends) {
            c.spoilt = true;
            continue;
        }
        c.idle = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(c.idle, &QSocketNotifier::activated, this, [this, socket] { idleInput(socket); });
    }
}

void HttpTransportManager::idleInput(int socket)
{
    auto it = connections.find(socket);
    if (it == connections.end() || it->user)
        return;
    retire(it->idle);
    it->idle = nullptr;
    // The server closed it, or sent what no request asked for: it is never used again.
    it->spoilt = true;
    if (endsOf(socket) == it->ends)
        endConnection(socket);
}

void HttpTransportManager::retire(QSocketNotifier *notifier)
{
    if (!notifier)
        return;
    // May be the notifier whose signal is running.
    notifier->setEnabled(false);
    notifier->disconnect(this);
    notifier->deleteLater();
}

void HttpTransportManager::watch(int socket, int what)
{
    if (!multi)
        return;
    if (what == CURL_POLL_REMOVE) {
        const Watch w = watches.take(socket);
        retire(w.read);
        retire(w.write);
        return;
    }
    auto pooled = connections.find(socket);
    if (pooled != connections.end() && pooled->idle) {
        retire(pooled->idle);
        pooled->idle = nullptr;
    }
    Watch &w = watches[socket];
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (reading && !w.read) {
        w.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(w.read, &QSocketNotifier::activated, this, [this, socket] { drive(socket, CURL_CSELECT_IN); });
    }
    if (writing && !w.write) {
        w.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(w.write, &QSocketNotifier::activated, this, [this, socket] { drive(socket, CURL_CSELECT_OUT); });
    }
    if (w.read)
        w.read->setEnabled(reading);
    if (w.write)
        w.write->setEnabled(writing);
}

void HttpTransportManager::drive(int socket, int events)
{
    if (!multi)
        return;
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    collectDone();
    watchIdle();
    deliver();
}

void HttpTransportManager::collectDone()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        char *self = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &self);
        auto *reply = reinterpret_cast<HttpTransportReply *>(self);
        if (reply && live.contains(reply))
            reply->transferDone(message->data.result);
    }
}

void HttpTransportManager::markPending(HttpTransportReply *reply)
{
    for (const auto &p : qAsConst(pending)) {
        if (p == reply)
            return;
    }
    pending.append(reply);
}

void HttpTransportManager::deliver()
{
    // A slot may run an event loop that drives this manager again, or delete a reply.
    while (!pending.isEmpty()) {
        QPointer<HttpTransportReply> reply = pending.takeFirst();
        if (reply)
            reply->deliver();
    }
}

void HttpTransportManager::begin(HttpTransportReply *reply)
{
    live.insert(reply);
    curl_multi_add_handle(multi, reply->easy);
}

void HttpTransportManager::end(HttpTransportReply *reply)
{
    // Removing a transfer that has not ended closes its connection: a late reply on it can
    // never become the answer to a later request.
    if (live.remove(reply) && multi)
        curl_multi_remove_handle(multi, reply->easy);
    for (Connection &c : connections) {
        if (c.user == reply)
            c.user = nullptr;
    }
    watchIdle();
}

QNetworkReply *HttpTransportManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web || (op != GetOperation && op != PostOperation))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    // The body is read once, here.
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
    return new HttpTransportReply(this, op, request, body, chosen);
}

// ---------------------------------------------------------------------------------------
// One transfer.
// ---------------------------------------------------------------------------------------

HttpTransportReply::HttpTransportReply(HttpTransportManager *manager, QNetworkAccessManager::Operation op,
                                       const QNetworkRequest &request, const QByteArray &body,
                                       const QNetworkProxy &proxy)
    : QNetworkReply(manager), owner(manager), outgoing(body), proxy(proxy)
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
    if (ended || !owner)
        return;
    const QUrl target = url();
    if (target.host().isEmpty()) {
        refuse(ProtocolInvalidOperationError, QStringLiteral("No host in %1").arg(target.toString()));
        deliver();
        return;
    }
    const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    CURL *handle = curl_easy_init();
    easy = handle;
    curl_easy_setopt(handle, CURLOPT_PRIVATE, this);
    curl_easy_setopt(handle, CURLOPT_URL, target.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment).constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpTransportReply::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpTransportReply::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    // The client follows redirects itself, under rules of its own.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, long(owner->idleSeconds));
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &HttpTransportManager::onSocketOpened);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, owner.data());
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &HttpTransportManager::onSocketClose);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, owner.data());
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &HttpTransportReply::onConnected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);

    const bool post = operation() == QNetworkAccessManager::PostOperation;
    if (post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(outgoing.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, outgoing.constData());
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    // Only on a connection of its own is a request never sent twice: curl sends a request again
    // when a kept connection turns out closed before it answered.
    // Nor is its connection kept: nothing else would go on it, and it would wait in the pool
    // until the server closed it.
    if (post || request().attribute(FreshConnectionAttribute).toBool()) {
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    }

    // The request's headers, but those the transport decides itself.
    curl_slist *headers = nullptr;
    const QNetworkRequest &req = request();
    bool hasCookie = false;
    bool hasAgent = false;
    bool hasLanguage = false;
    for (const QByteArray &name : req.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "proxy-connection" ||
            lower == "transfer-encoding" || lower == "expect")
            continue;
        hasCookie = hasCookie || lower == "cookie";
        hasAgent = hasAgent || lower == "user-agent";
        hasLanguage = hasLanguage || lower == "accept-language";
        const QByteArray value = req.rawHeader(name);
        // curl's way of sending a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headers = curl_slist_append(headers, line.constData());
    }
    const bool loadCookies =
        req.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt() ==
        QNetworkRequest::Automatic;
    if (!hasCookie && loadCookies && owner->cookieJar()) {
        QByteArray line;
        for (const QNetworkCookie &cookie : owner->cookieJar()->cookiesForUrl(target)) {
            if (!line.isEmpty())
                line += "; ";
            line += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!line.isEmpty())
            headers = curl_slist_append(headers, ("Cookie: " + line).constData());
    }
    // As Qt's own transport sends them.
    if (!hasAgent)
        headers = curl_slist_append(headers, "User-Agent: Mozilla/5.0");
    if (!hasLanguage)
        headers = curl_slist_append(headers, "Accept-Language: en-US,*");
    // A body goes at once: no wait for a "100 Continue" that a server may never send.
    headers = curl_slist_append(headers, "Expect:");
    headerList = headers;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

    // The manager's proxy; none means none, whatever the environment says.
    const bool viaProxy = proxy.type() == QNetworkProxy::Socks5Proxy ||
                          (isHttpProxy(proxy) && !(tls && proxy.type() == QNetworkProxy::HttpCachingProxy));
    if (viaProxy) {
        const bool socks = proxy.type() == QNetworkProxy::Socks5Proxy;
        QUrl proxyUrl;
        proxyUrl.setScheme(socks ? QStringLiteral("socks5h") : QStringLiteral("http"));
        proxyUrl.setHost(proxy.hostName());
        proxyUrl.setPort(proxy.port());
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyUrl.toEncoded().constData());
        curl_easy_setopt(handle, CURLOPT_PROXYTYPE, long(socks ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP));
        if (!proxy.user().isEmpty()) {
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    }

    // TLS peers are verified, but where the request or the caller says otherwise.
    bool verify = !sslErrorsIgnored;
#ifndef QT_NO_SSL
    verify = verify && req.sslConfiguration().peerVerifyMode() != QSslSocket::VerifyNone &&
             req.sslConfiguration().peerVerifyMode() != QSslSocket::QueryPeer;
#endif
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);

    owner->begin(this);
}

int HttpTransportReply::onConnected(void *self, char *remoteIp, char *localIp, int remotePort, int localPort)
{
    auto *reply = static_cast<HttpTransportReply *>(self);
    if (reply->owner && !reply->owner->takeConnection(reply, remoteIp, localIp, remotePort, localPort)) {
        // Nothing was sent: ending the attempt closes the connection, and the request starts
        // again on a new one.
        reply->reuseRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    // The request goes out on this connection now: from here on the server may act on it,
    // even where the wait for its reply ends first.
    reply->setAttribute(RequestWrittenAttribute, true);
    return CURL_PREREQFUNC_OK;
}

void HttpTransportReply::startAgainOnNewConnection()
{
    reuseRefused = false;
    errorText[0] = 0;
    curl_multi_remove_handle(owner->multi, easy);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_multi_add_handle(owner->multi, easy);
}

size_t HttpTransportReply::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *reply = static_cast<HttpTransportReply *>(self);
    const size_t n = size * count;
    // Returning less than was given stops the transfer (curl's write error); the reason is ours.
    return reply->takeHeaderLine(QByteArray(data, int(n))) ? n : 0;
}

bool HttpTransportReply::takeHeaderLine(const QByteArray &raw)
{
    if (ended)
        return false;
    headerBytes += raw.size();
    ++headerCount;
    if (headerBytes > MaxHeaderBytes) {
        refuse(ProtocolFailure, QStringLiteral("Reply headers over %1 bytes").arg(MaxHeaderBytes));
        return false;
    }
    if (headerCount > MaxHeaderLines) {
        refuse(ProtocolFailure, QStringLiteral("Reply headers over %1 lines").arg(MaxHeaderLines));
        return false;
    }
    // Trailers after a chunked body count against the bound and are otherwise dropped.
    if (headersSeen)
        return true;
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A status line: a new reply begins (after an interim one).
        const QList<QByteArray> parts = line.split(' ');
        bool ok = false;
        status = parts.value(1).toInt(&ok);
        if (!ok) {
            refuse(ProtocolFailure, QStringLiteral("No HTTP status in the reply"));
            return false;
        }
        const int space = line.indexOf(' ', line.indexOf(' ') + 1);
        reason = space > 0 ? line.mid(space + 1) : QByteArray();
        headerLines.clear();
        return true;
    }
    if (line.isEmpty()) {
        if (status >= 100 && status < 200) {
            // An interim reply is never the answer: "100 Continue" and its like are followed by
            // the real reply; a "101 Switching Protocols" leaves HTTP, and there is no answer.
            if (status == 101) {
                refuse(ProtocolFailure, QStringLiteral("Interim reply 101 and no reply after it"));
                return false;
            }
            headerLines.clear();
            return true;
        }
        return headersDone();
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !headerLines.isEmpty()) {
        headerLines.last().second += ' ' + line.trimmed();
        return true;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0) {
        refuse(ProtocolFailure, QStringLiteral("Malformed reply header"));
        return false;
    }
    headerLines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpTransportReply::headersDone()
{
    qint64 length = -1;
    if (!agreedLength(headerLines, &length)) {
        refuse(ProtocolFailure, QStringLiteral("Reply with a bad or disagreeing Content-Length"));
        return false;
    }
    headersSeen = true;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    // Repeated headers are joined as Qt joins them (cookies a line each), in one pass per name.
    QList<QByteArray> order;
    QHash<QByteArray, QByteArray> joined;
    QHash<QByteArray, QByteArray> spelled;
    QList<QNetworkCookie> cookies;
    for (const auto &header : qAsConst(headerLines)) {
        const QByteArray lower = header.first.toLower();
        auto it = joined.find(lower);
        if (it == joined.end()) {
            order.append(lower);
            spelled.insert(lower, header.first);
            joined.insert(lower, header.second);
        } else {
            it.value() += (lower == "set-cookie" ? "\n" : ", ") + header.second;
        }
        if (lower == "set-cookie")
            cookies += QNetworkCookie::parseCookies(header.second);
    }
    for (const QByteArray &lower : qAsConst(order))
        setRawHeader(spelled.value(lower), joined.value(lower));
    headerLines.clear();

    const bool saveCookies =
        request().attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt() ==
        QNetworkRequest::Automatic;
    if (!cookies.isEmpty() && saveCookies && owner && owner->cookieJar())
        owner->cookieJar()->setCookiesFromUrl(cookies, url());
    metaDataDue = true;
    if (owner)
        owner->markPending(this);
    return true;
}

size_t HttpTransportReply::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *reply = static_cast<HttpTransportReply *>(self);
    const size_t n = size * count;
    if (reply->ended)
        return 0;
    const qint64 limit = reply->readBufferSize();
    if (limit > 0 && reply->buffer.size() >= limit) {
        // curl keeps this piece and gives it again once the transfer resumes.
        reply->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    reply->buffer.append(data, int(n));
    reply->received += qint64(n);
    reply->readyReadDue = true;
    if (reply->owner)
        reply->owner->markPending(reply);
    return n;
}

void HttpTransportReply::resume()
{
    resumeQueued = false;
    if (!paused || !easy || ended)
        return;
    const qint64 limit = readBufferSize();
    if (limit > 0 && buffer.size() >= limit)
        return;
    paused = false;
    // May hand over the piece it kept at once.
    curl_easy_pause(easy, CURLPAUSE_CONT);
    if (owner)
        owner->deliver();
}

void HttpTransportReply::transferDone(int code)
{
    const CURLcode result = CURLcode(code);
    if (result == CURLE_ABORTED_BY_CALLBACK && reuseRefused && owner && !ended) {
        startAgainOnNewConnection();
        return;
    }
    long sent = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    if (sent > 0)
        setAttribute(RequestWrittenAttribute, true);
    const bool tls = url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (result == CURLE_OK && tls)
        setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
    const QString curlText = QString::fromLocal8Bit(errorText[0] ? errorText : curl_easy_strerror(result));
    const bool proxied = proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy;
    release();
    if (ended)
        return;
    if (refusedCode != NoError) {
        refuse(refusedCode, refusedText);
        return;
    }
    if (result != CURLE_OK) {
        refuse(errorOfResult(result, osError, proxied), curlText);
        return;
    }
    if (!headersSeen) {
        refuse(ProtocolFailure, QStringLiteral("No reply"));
        return;
    }
    ended = true;
    setFinished(true);
    if (status >= 400) {
        setError(errorOfStatus(status), QStringLiteral("Error transferring %1 - server replied: %2")
                                            .arg(url().toString(), QString::fromLatin1(reason)));
    }
    finishDue = true;
    if (owner)
        owner->markPending(this);
}

void HttpTransportReply::refuse(NetworkError code, const QString &text)
{
    // Inside a callback only the reason is kept; the transfer ends with curl's result.
    if (easy) {
        if (refusedCode == NoError) {
            refusedCode = code;
            refusedText = text;
        }
        return;
    }
    if (ended)
        return;
    ended = true;
    setError(code, text);
    setFinished(true);
    finishDue = true;
    if (owner)
        owner->markPending(this);
}

void HttpTransportReply::deliver()
{
    QPointer<HttpTransportReply> self(this);
    if (metaDataDue) {
        metaDataDue = false;
        emit metaDataChanged();
        if (!self)
            return;
    }
    if (readyReadDue) {
        readyReadDue = false;
        emit readyRead();
        if (!self)
            return;
        const QVariant length = header(QNetworkRequest::ContentLengthHeader);
        emit downloadProgress(received, length.isValid() ? length.toLongLong() : -1);
        if (!self)
            return;
    }
    if (finishDue) {
        finishDue = false;
        if (error() != NoError) {
            emit errorOccurred(error());
            if (!self)
                return;
        }
        emit finished();
    }
}

void HttpTransportReply::release()
{
    if (!easy)
        return;
    if (owner)
        owner->end(this);
    curl_easy_cleanup(easy);
    easy = nullptr;
    curl_slist_free_all(static_cast<curl_slist *>(headerList));
    headerList = nullptr;
}

void HttpTransportReply::abort()
{
    release();
    if (ended) {
        finishDue = false;
        return;
    }
    ended = true;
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
    if (paused && !resumeQueued) {
        resumeQueued = true;
        QMetaObject::invokeMethod(this, &HttpTransportReply::resume, Qt::QueuedConnection);
    }
}

qint64 HttpTransportReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, qint64(buffer.size()));
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, buffer.constData(), size_t(n));
    buffer.remove(0, int(n));
    // Room again: the transfer goes on once the caller is back in the event loop.
    if (paused && !resumeQueued) {
        resumeQueued = true;
        QMetaObject::invokeMethod(this, &HttpTransportReply::resume, Qt::QueuedConnection);
    }
    return n;
}

void HttpTransportReply::ignoreSslErrors()
{
    // Takes effect for a transfer not started yet.
    sslErrorsIgnored = true;
}

void HttpTransportReply::ignoreSslErrorsImplementation(const QList<QSslError> &errors)
{
    // curl reports no list of errors to compare with, and ignoring all of them for a list of
    // a few would accept any peer: a verification failure stays a failure.
    Q_UNUSED(errors)
}

void HttpTransportReply::sslConfigurationImplementation(QSslConfiguration &configuration) const
{
#ifndef QT_NO_SSL
    configuration = request().sslConfiguration();
#else
    Q_UNUSED(configuration)
#endif
}
