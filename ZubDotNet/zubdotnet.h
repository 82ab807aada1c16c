#ifndef ZUBDOTNET_H
#define ZUBDOTNET_H

#include "zubdotnet_global.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// The nested loop a blocking request waits in.
class ZUBDOTNET_EXPORT PQEventLoop : public QEventLoop
{
    Q_OBJECT
public:
    explicit PQEventLoop(QObject *parent = nullptr);

public slots:
    void finished(QNetworkReply *reply);
};

// Blocking HTTP client: each call sends one request and returns when its reply has
// finished or timeOut has passed, running a nested event loop in the calling thread
// meanwhile. One object serves one thread: its manager is made by the first request,
// in the thread that sends it.
class ZUBDOTNET_EXPORT ZubDotNet : public QObject
{
    Q_OBJECT
public:
    explicit ZubDotNet(QObject *parent = nullptr);
    ~ZubDotNet() override;

    int timeOut = 5000;
    // Status of the last reply. 0 when no whole reply arrived (time-out, connection error,
    // a body cut short, over MaxReplyBytes or compressed although a plain body was asked
    // for): the server's outcome is then unknown, and
    // the call returned an empty body. A redirect that is not followed (another server,
    // or too many) keeps its status and also returns an empty body.
    int statusCode = 0;
    bool isDebug = false;

    QNetworkAccessManager *Manager();
    QNetworkRequest initRequres(const QUrl &url);

    QNetworkProxy getProxy();
    void setProxy(const QNetworkProxy &p);
    QString getEncoding() const;
    void setEncoding(const QString &name);
    QString getReferer() const;
    void setReferer(const QString &text);

    QByteArray DownloadData(const QUrl &url, const QString &data, bool post);
    QByteArray DownloadData(const QUrl &url);
    QByteArray DownloadData_Post(const QUrl &url, const QString &data);
    QString DownloadString(const QUrl &url);
    QString DownloadString_Post(const QUrl &url, const QString &data);
    bool UploadDataTextFile(const QUrl &url, const QString &fileContent, const QString &filePath);

    bool replyRawHeadersContants(const QString &name) const;
    QString getReplyRawHeaderSecondValue(const QString &name) const;
    QString getReplyContentType() const;
    QList<QNetworkReply::RawHeaderPair> getReplyRawHeaders() const;

    // Whether the last call's request may have reached the server. False only where it
    // certainly did not leave this machine: no connection could be opened (refused, host not
    // found, the time-out before a connection), so nothing it asks for was carried out. A
    // caller that sent an order or money request may then say it failed rather than that its
    // outcome is unknown.
    bool mayHaveReachedServer() const;

    // Longest redirect chain one call follows.
    static constexpr int MaxRedirects = 10;
    // Largest reply body read, far above any real reply; a larger one fails the request
    // as soon as it shows, before it is buffered.
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;
    // What the network layer may hold for a reply before the client has taken it.
    static constexpr qint64 ReadPieceBytes = 256 * 1024;

private:
    enum class Wait
    {
        Finished,
        TimedOut,
        TooLarge,
        Packed // a compressed body, which the client does not ask for
    };

    // One hop of a call; every hop of a redirect chain ends by the call's deadline. afterPost: a
    // hop that a POST's reply sent us on, which goes on a connection of its own like the POST.
    QByteArray request(const QUrl &url, const QString &data, bool post, int redirectsLeft,
                       const QDeadlineTimer &deadline, bool afterPost);
    // Waits for the reply until the deadline, taking its body out as it comes.
    Wait waitFor(QNetworkReply *reply, QByteArray *body, const QDeadlineTimer &deadline);
    // The body of a whole reply; else empty, statusCode 0 and *failure says why.
    QByteArray readWhole(QNetworkReply *reply, QString *failure, const QDeadlineTimer &deadline);
    // A header's value, its name compared as HTTP compares names (without case); *found says
    // whether there was one.
    QString replyHeaderAnyCase(const QByteArray &name, bool *found) const;
    void writeOutcome(const QUrl &url, const QString &data, QNetworkReply *reply, const QString &failure,
                      const QByteArray &body) const;
    void finishReply(const QUrl &url, QNetworkReply *reply);
    void noteReached(QNetworkReply *reply);

    QMutex mutex; // guards proxy, which the owner may set from another thread
    QNetworkAccessManager *manager = nullptr;
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    QString encoding = QStringLiteral("UTF-8");
    QList<QNetworkReply::RawHeaderPair> replyRawHeaders;
    QString referer;
    bool reachedServer = false;
};

#endif // ZUBDOTNET_H
