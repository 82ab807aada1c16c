// The operation log: records of what the user does and the system notices, queued on
// the log-upload thread and posted to the log collector.

#include "zubcommon.h"

#include "vakloggerhelper.h"

void ZubCommon::AppenToLog(const QString &title, const QString &content, VakLogType type)
{
    QString user = QStringLiteral("unknow");
    {
        QMutexLocker lock(&stateMutex);
        if (userToken)
            user = userToken->user_id;
        else if (!userInfo.username.isEmpty())
            user = userInfo.username;
    }
    loggerThread->append(user, type, title, content, QString::number(getSystemId()), versionInfo);
}

void ZubCommon::startLog()
{
    loggerThread->startUpload();
}

void ZubCommon::stopLog()
{
    loggerThread->stop();
}
