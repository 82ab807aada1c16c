#ifndef VAKQOUTETHREAD_H
#define VAKQOUTETHREAD_H

#include "zubcontrols_global.h"

#include <QStringList>
#include <QThread>
#include <atomic>

// An idle quote thread: one object exists from library load and nothing starts it.
// Its body only waits until it is stopped or the client stops running.
class ZUBCONTROLS_EXPORT VakQouteThread : public QThread
{
    Q_OBJECT

public:
    static VakQouteThread *Instance;

    explicit VakQouteThread(QObject *parent = nullptr);
    ~VakQouteThread() override;

    void stop();

signals:
    void onAssetListChanged(QStringList assetIds);

protected:
    void run() override;

private:
    std::atomic<bool> running{true};
};

#endif // VAKQOUTETHREAD_H
