#ifndef VAKLOGGERHELPER_H
#define VAKLOGGERHELPER_H

#include "zubcontrols_global.h"

#include "vaklogmodel.h"
#include "workerwait.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

class ZubDotNet;

// Queue and uploader of the operation log. Any thread appends records; the thread posts
// everything queued to the log collector every 5 seconds, one request per record, in
// the order queued. Secret values are masked before a record is queued, so neither the
// debug line nor the upload carries them.
class ZUBCONTROLS_EXPORT VakLoggerHelper : public QThread
{
    Q_OBJECT

public:
    // The pause after each upload; stop() ends it at once.
    static constexpr int UploadEveryMs = 5000;

    explicit VakLoggerHelper(QObject *parent = nullptr);
    ~VakLoggerHelper() override;

    void append(const QString &user, int type, const QString &title, const QString &content, const QString &system,
                const QString &version);
    // Posts every queued record through client; without force only when at least the
    // threshold of records waits. Runs in the upload thread.
    void postLogs(bool force, ZubDotNet *client);
    // Sets the running flag and starts the thread; the loop runs until stop().
    void startUpload();
    void stop();
    static QString getLogTypeName(int type);

    // The form body that uploads one record.
    static QString formBody(const VakLogModelView &record);
    // Records waiting to be posted.
    int queuedCount() const;

protected:
    void run() override;

private:
    QList<VakLogModelView> queue;
    int threshold = 1;
    std::atomic<bool> runningFlag{false};
    WorkerWait pause;
    mutable QMutex queueMutex;
};

#endif // VAKLOGGERHELPER_H
