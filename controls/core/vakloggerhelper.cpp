/*
 * Masks, stamps and queues log records on the caller's thread, and posts them from its own thread
 * through a client it creates there. The queue is the only shared state, guarded by queueMutex,
 * and stop() both clears the flag and wakes the pause.
 */
#include "vakloggerhelper.h"

#include "httputility.h"
#include "secretredactor.h"
#include "vakapis.h"
#include "zubclock.h"
#include "zubcommon.h"
#include "zubdotnet.h"

#include <QDebug>
#include <QUrl>

VakLoggerHelper::VakLoggerHelper(QObject *parent) : QThread(parent) {}

VakLoggerHelper::~VakLoggerHelper() = default;

void VakLoggerHelper::append(const QString &user, int type, const QString &title, const QString &content,
                             const QString &system, const QString &version)
{
    VakLogModelView record;
    record.user = user;
    record.type = type;
    record.title = SecretRedactor::redact(title);
    record.content = SecretRedactor::redact(content);
    record.addon = ZubClock::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    record.system = system;
    record.version = version;
    {
        QMutexLocker lock(&queueMutex);
        queue.append(record);
    }
    qDebug().noquote() << record.toText();
}

QString VakLoggerHelper::formBody(const VakLogModelView &record)
{
    return QStringLiteral("user=%1&tyep=%2&title=%3&content=%4&addon=%5&system=%6&version=%7")
        .arg(HttpUtility::UrlEncodeUTF8(record.user), HttpUtility::UrlEncodeUTF8(QString::number(record.type)),
             HttpUtility::UrlEncodeUTF8(record.title), HttpUtility::UrlEncodeUTF8(record.content),
             HttpUtility::UrlEncodeUTF8(record.addon), HttpUtility::UrlEncodeUTF8(record.system),
             HttpUtility::UrlEncodeUTF8(record.version));
}

void VakLoggerHelper::postLogs(bool force, ZubDotNet *client)
{
    if (!client)
        return;
    QList<VakLogModelView> batch;
    {
        QMutexLocker lock(&queueMutex);
        // With the threshold at 1, a non-forced call posts once any record waits; an empty queue
        // returns before any request in either case.
        if (queue.isEmpty() || (!force && queue.size() < threshold))
            return;
        // The swap moves every queued record out under the lock in one step, so posting runs
        // without holding the lock and records appended meanwhile wait for the next pass.
        batch.swap(queue);
    }
    for (const VakLogModelView &record : qAsConst(batch)) {
        const QString body = formBody(record);
        // The logger address is read for each record, so a setLoggerUrl between records redirects
        // the rest of the batch; each record is posted once, whatever the result.
        const QString url = VakAPIs::Instance->getLogger();
        const QString result = client->DownloadString_Post(QUrl(url, QUrl::TolerantMode), body);
        qDebug() << SecretRedactor::redact(
            QStringLiteral("PostLog: posturl: %1 postdata: %2 result:%3").arg(url, body, result));
    }
}

void VakLoggerHelper::startUpload()
{
    // The flag is set before the thread starts, so a stop that follows at once is not
    // undone by the new thread.
    runningFlag = true;
    start();
}

void VakLoggerHelper::run()
{
    auto *client = new ZubDotNet(nullptr);
    client->timeOut *= ZubCommon::TimeOutScale;
    while (runningFlag) {
        postLogs(false, client);
        const QDeadlineTimer deadline(UploadEveryMs);
        // The wait repeats until sleepUntil returns false or the flag drops; once the flag drops,
        // records still queued are not posted by this loop.
        while (runningFlag && pause.sleepUntil(deadline)) {
        }
    }
    delete client;
}

void VakLoggerHelper::stop()
{
    // The flag is cleared before the wake, so the woken loop sees it and leaves instead of
    // starting another pass.
    runningFlag = false;
    pause.wake();
}

QString VakLoggerHelper::getLogTypeName(int type)
{
    switch (type) {
    case 0:
        return tr("系统信息");
    case 1:
        return tr("用户操作");
    case 2:
        return tr("调试信息");
    default:
        return tr("未知类型");
    }
}

int VakLoggerHelper::queuedCount() const
{
    QMutexLocker lock(&queueMutex);
    return queue.size();
}
