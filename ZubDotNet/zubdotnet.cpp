#include "zubdotnet.h"

#include "httptransport.h"
#include "secretredactor.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QIODevice>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <cstring>

#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace {

// A name the platform does not know falls back to UTF-8, so a bad setting never
// stops a request.
QTextCodec *codecFor(const QString &codecName)
{
    // Every reply and header is decoded through here, nearly always with the same name: the
    // last answer is kept (per thread, as requests run on several), so the platform's list
    // is not searched under its lock each time.
    thread_local QString lastName;
    thread_local QTextCodec *lastCodec = nullptr;
    if (lastCodec && codecName == lastName)
        return lastCodec;
    QTextCodec *codec = QTextCodec::codecForName(codecName.toLocal8Bit());
    lastName = codecName;
    lastCodec = codec ? codec : QTextCodec::codecForName("UTF-8");
    return lastCodec;
}

QByteArray stringToBytes(const QString &text, const QString &codecName)
{
    return codecFor(codecName)->fromUnicode(text);
}

QByteArray stringToBytes(const QString &text)
{
    return stringToBytes(text, QStringLiteral("UTF-8"));
}

QString bytesToString(const QByteArray &bytes, const QString &codecName)
{
    return codecFor(codecName)->toUnicode(bytes);
}

QString bytesToString(const QByteArray &bytes)
{
    return bytesToString(bytes, QStringLiteral("UTF-8"));
}

bool startsWithHttps(const QUrl &url)
{
    return url.toString().toLower().startsWith(QLatin1String("https"));
}

// Scheme, host and port as a browser compares origins.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString schemeA = a.scheme().toLower();
    const QString schemeB = b.scheme().toLower();
    if (schemeA != schemeB || a.host().compare(b.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int defaultPort = schemeA == QLatin1String("https") ? 443 : 80;
    return a.port(defaultPort) == b.port(defaultPort);
}

// A body as it was sent, with no content coding ("identity", or no header at all).
bool plainEncoding(const QNetworkReply *reply)
{
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return coding.isEmpty() || coding == "identity";
}

// A URL as a debug line holds it: encoded, so that a value holding a space or a separator is
// one piece that the redaction masks whole.
QString loggedUrl(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

void debugLine(const QString &line)
{
    qDebug().noquote() << SecretRedactor::redact(line);
}

// A form body that can be read once only. Qt 5 sends a request again by itself when
// the connection closes before any reply came, POSTs included, so an order or a money
// request the server already took could be acted on twice. A body that refuses to
// rewind turns that resend into a reported failure; the caller decides whether to try
// again.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(const QByteArray &data) : bytes(data) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes.size(); }
    bool reset() override { return !readOnce && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(bytes.size()) - pos());
        if (n <= 0)
            return n < 0 ? -1 : 0;
        readOnce = true;
        memcpy(data, bytes.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray bytes;
    bool readOnce = false;
};

} // namespace

PQEventLoop::PQEventLoop(QObject *parent) : QEventLoop(parent) {}

void PQEventLoop::finished(QNetworkReply *reply)
{
    Q_UNUSED(reply)
    quit();
}

ZubDotNet::ZubDotNet(QObject *parent) : QObject(parent) {}

ZubDotNet::~ZubDotNet()
{
    if (!manager)
        return;
    // The manager belongs to the thread that sent the first request; a thread that
    // still runs must delete it itself.
    QThread *owner = manager->thread();
    if (owner == QThread::currentThread() || !owner || owner->isFinished() || !owner->isRunning())
        delete manager;
    else
        manager->deleteLater();
}

QNetworkAccessManager *ZubDotNet::Manager()
{
    // HTTP goes over a transport that tells a cut chunked body from a whole one.
    if (!manager)
        manager = new HttpTransportManager();
    // setProxy may come from another thread, so it only records the proxy; the
    // manager's own thread applies it here before each use.
    QNetworkProxy current = getProxy();
    if (!(manager->proxy() == current))
        manager->setProxy(current);
    return manager;
}

QNetworkRequest ZubDotNet::initRequres(const QUrl &url)
{
    QNetworkRequest request;
    QUrl target = url;
    if (startsWithHttps(url)) {
        target.setPort(443);
#ifndef QT_NO_SSL
        QSslConfiguration tls = request.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::SecureProtocols);
        request.setSslConfiguration(tls);
#endif
    }
    request.setUrl(target);
    // The previous URL can carry the access token: it goes only back to the same server.
    const QString sentReferer = sameOrigin(QUrl(referer), url) ? referer : QString();
    request.setRawHeader("Referer", sentReferer.toUtf8());
    // Replies come unpacked. The network layer unpacks a compressed body in pieces of its own
    // choosing before the reply cap sees any of it, so a small compressed body could take
    // gigabytes; a plain body is counted against the cap as it arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

QNetworkProxy ZubDotNet::getProxy()
{
    QMutexLocker lock(&mutex);
    return proxy;
}

void ZubDotNet::setProxy(const QNetworkProxy &p)
{
    QMutexLocker lock(&mutex);
    proxy = p;
}

QString ZubDotNet::getEncoding() const
{
    return encoding;
}

void ZubDotNet::setEncoding(const QString &name)
{
    encoding = name;
}

QString ZubDotNet::getReferer() const
{
    return referer;
}

void ZubDotNet::setReferer(const QString &text)
{
    referer = text;
}

QByteArray ZubDotNet::DownloadData(const QUrl &url, const QString &data, bool post)
{
    reachedServer = false;
    // The time-out bounds the whole call, however many hops its redirects take.
    return request(url, data, post, MaxRedirects, QDeadlineTimer(qMax(0, timeOut)), false);
}

QByteArray ZubDotNet::DownloadData(const QUrl &url)
{
    return DownloadData(url, QString(), false);
}

QByteArray ZubDotNet::DownloadData_Post(const QUrl &url, const QString &data)
{
    return DownloadData(url, data, true);
}

QString ZubDotNet::DownloadString(const QUrl &url)
{
    return bytesToString(DownloadData(url), encoding);
}

QString ZubDotNet::DownloadString_Post(const QUrl &url, const QString &data)
{
    return bytesToString(DownloadData(url, data, true), encoding);
}

ZubDotNet::Wait ZubDotNet::waitFor(QNetworkReply *reply, QByteArray *body, const QDeadlineTimer &deadline)
{
    // The body is taken out as it comes, and the network layer holds back what it has
    // not handed over beyond this much: a body without end costs no more than the bound.
    reply->setReadBufferSize(ReadPieceBytes);
    auto take = [reply, body] {
        body->append(reply->readAll());
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        return !plainEncoding(reply) || (known && announced > MaxReplyBytes) || body->size() > MaxReplyBytes;
    };
    // A packed body was not asked for and is never unpacked here: abandoned as soon as its header shows.
    auto abandoned = [reply] { return plainEncoding(reply) ? Wait::TooLarge : Wait::Packed; };
    if (reply->isFinished())
        return take() ? abandoned() : Wait::Finished;
    PQEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Only this request's reply ends this wait: another client on the same thread
    // (or a request re-entered from an event of this loop) has a reply of its own.
    connect(reply, &QNetworkReply::finished, &loop, [&loop, reply] { loop.finished(reply); });
    bool over = false;
    auto check = [&loop, &over, take] {
        if (!over && take()) {
            over = true;
            loop.quit();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, &loop, check);
    connect(reply, &QIODevice::readyRead, &loop, check);
    timer.start(int(qMax<qint64>(0, deadline.remainingTime())));
    loop.exec();
    if (over || take())
        return abandoned();
    return reply->isFinished() ? Wait::Finished : Wait::TimedOut;
}

QByteArray ZubDotNet::readWhole(QNetworkReply *reply, QString *failure, const QDeadlineTimer &deadline)
{
    QByteArray body;
    const Wait wait = waitFor(reply, &body, deadline);
    statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    failure->clear();
    if (wait == Wait::TimedOut) {
        *failure = tr("TimeOut@") + QString::number(timeOut) + QStringLiteral("ms");
    } else if (wait == Wait::TooLarge) {
        *failure = QStringLiteral("Reply over %1 bytes abandoned").arg(MaxReplyBytes);
    } else if (wait == Wait::Packed) {
        *failure = QStringLiteral("Reply in an encoding not asked for (%1) abandoned")
                       .arg(QString::fromLatin1(reply->rawHeader("Content-Encoding").left(32)));
    } else {
        const QNetworkReply::NetworkError error = reply->error();
        // Network-layer errors (1-99), a broken protocol and a request that could not be sent
        // again (a post whose kept connection closed during the reply) mean the connection
        // failed during the reply; an HTTP error status is a whole reply of its own.
        const bool transportFailed =
            (error >= QNetworkReply::ConnectionRefusedError && error < QNetworkReply::ProxyConnectionRefusedError) ||
            error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ContentReSendError;
        bool known = false;
        const qint64 announced = reply->rawHeader("Content-Length").toLongLong(&known);
        const bool shortOfLength = known && body.size() < announced;
        if (statusCode == 0 &&
            (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::RemoteHostClosedError)) {
            // The server was reached, but what came back was no reply to believe: said apart
            // from a server that could not be reached.
            *failure = QStringLiteral("Reply refused: ") + reply->errorString();
        } else if (statusCode == 0) {
            *failure = QStringLiteral("Error Code:0  Response:");
        } else if (transportFailed || shortOfLength) {
            *failure = QStringLiteral("Reply cut off after %1 of %2 bytes")
                           .arg(body.size())
                           .arg(known ? QString::number(announced) : QStringLiteral("?"));
        } else {
            return body;
        }
    }
    // No whole reply: nothing of it is believed, and the status says so.
    statusCode = 0;
    return QByteArray();
}

void ZubDotNet::writeOutcome(const QUrl &url, const QString &data, QNetworkReply *reply, const QString &failure,
                             const QByteArray &body) const
{
    QString outcome = failure;
    if (!outcome.isEmpty()) {
        // As it stands.
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome = QStringLiteral("Error Code:") + QString::number(statusCode) + QStringLiteral("  Response:") +
                  SecretRedactor::loggedBody(bytesToString(body, encoding));
    } else if (isDebug) {
        outcome = QStringLiteral("200");
    } else {
        return;
    }
    // One pass, so that a "%" inside a value is not expanded.
    debugLine(QStringLiteral("%1  %2  %3").arg(loggedUrl(url), data, outcome));
}

void ZubDotNet::noteReached(QNetworkReply *reply)
{
    // Replies of the platform's own transport (other schemes) say nothing of it: counted as sent.
    const QVariant written = reply->attribute(RequestWrittenAttribute);
    reachedServer = reachedServer || !written.isValid() || written.toBool() ||
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 0;
}

bool ZubDotNet::mayHaveReachedServer() const
{
    return reachedServer;
}

void ZubDotNet::finishReply(const QUrl &url, QNetworkReply *reply)
{
    replyRawHeaders = reply->rawHeaderPairs();
    referer = url.toString();
    reply->abort();
    delete reply;
}

QByteArray ZubDotNet::request(const QUrl &url, const QString &data, bool post, int redirectsLeft,
                              const QDeadlineTimer &deadline, bool afterPost)
{
    QNetworkRequest req = initRequres(url);
    if (post || afterPost)
        req.setAttribute(FreshConnectionAttribute, true);
    QNetworkReply *reply = nullptr;
    if (post) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        auto *body = new OneShotBody(stringToBytes(data, encoding));
        req.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        reply = Manager()->post(req, body);
        // Freed with the reply, which reads it until it has finished.
        body->setParent(reply);
    } else {
        reply = Manager()->get(req);
    }

    QString failure;
    const QByteArray result = readWhole(reply, &failure, deadline);
    noteReached(reply);
    writeOutcome(url, data, reply, failure, result);
    finishReply(url, reply);

    // Only a whole reply may send us on; a cut one's Location may be cut as well. However the
    // server spells the header's name.
    bool redirected = false;
    const QString location = replyHeaderAnyCase("location", &redirected);
    if (!failure.isEmpty() || !redirected)
        return result;

    const QUrl target = location.contains(QLatin1String("://")) ? QUrl(location) : url.resolved(QUrl(location));
    QString refused;
    if (redirectsLeft <= 0)
        refused = QStringLiteral("Redirect limit reached, not following ");
    // Another server's answer is not this server's: its balance or order id would be
    // believed as ours, and the access token in the URL would go with the request.
    else if (!sameOrigin(url, target))
        refused = QStringLiteral("Redirect to another server refused: ");
    if (!refused.isEmpty()) {
        debugLine(QStringLiteral("%1  %2  %3").arg(loggedUrl(url), data, refused + loggedUrl(target)));
        // The reply was whole (its status stays), but it is no answer to the request.
        return QByteArray();
    }
    if (deadline.hasExpired()) {
        debugLine(QStringLiteral("%1  %2  %3")
                      .arg(loggedUrl(url), data,
                           tr("TimeOut@") + QString::number(timeOut) + QStringLiteral("ms, not following ") +
                               loggedUrl(target)));
        statusCode = 0;
        return QByteArray();
    }
    return request(target, QString(), false, redirectsLeft - 1, deadline, post || afterPost);
}

bool ZubDotNet::UploadDataTextFile(const QUrl &url, const QString &fileContent, const QString &filePath)
{
    QNetworkRequest req = initRequres(url);

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart pathPart;
    pathPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"file_path\""));
    pathPart.setBody(stringToBytes(filePath));
    QHttpPart contentPart;
    contentPart.setHeader(QNetworkRequest::ContentDispositionHeader,
                          QStringLiteral("form-data; name=\"file_content\"; filename=\"%1\"").arg(filePath));
    contentPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    contentPart.setBody(stringToBytes(fileContent));
    multiPart->append(pathPart);
    multiPart->append(contentPart);

    req.setAttribute(FreshConnectionAttribute, true);
    QNetworkReply *reply = Manager()->post(req, multiPart);
    multiPart->setParent(reply);

    QString failure;
    reachedServer = false;
    const QByteArray body = readWhole(reply, &failure, QDeadlineTimer(qMax(0, timeOut)));
    noteReached(reply);
    const bool ok = failure.isEmpty() && reply->error() == QNetworkReply::NoError;
    writeOutcome(url, QString(), reply, failure, body);
    finishReply(url, reply);
    return ok;
}

bool ZubDotNet::replyRawHeadersContants(const QString &name) const
{
    for (const auto &pair : replyRawHeaders) {
        if (bytesToString(pair.first) == name)
            return true;
    }
    return false;
}

QString ZubDotNet::getReplyRawHeaderSecondValue(const QString &name) const
{
    for (const auto &pair : replyRawHeaders) {
        if (bytesToString(pair.first) == name)
            return bytesToString(pair.second);
    }
    return QString();
}

QString ZubDotNet::replyHeaderAnyCase(const QByteArray &name, bool *found) const
{
    for (const auto &pair : replyRawHeaders) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            *found = true;
            return bytesToString(pair.second);
        }
    }
    *found = false;
    return QString();
}

QString ZubDotNet::getReplyContentType() const
{
    return getReplyRawHeaderSecondValue(QStringLiteral("Content-Type"));
}

QList<QNetworkReply::RawHeaderPair> ZubDotNet::getReplyRawHeaders() const
{
    return replyRawHeaders;
}
