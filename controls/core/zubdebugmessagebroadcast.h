#ifndef ZUBDEBUGMESSAGEBROADCAST_H
#define ZUBDEBUGMESSAGEBROADCAST_H

#include "zubcontrols_global.h"

#include <QObject>
#include <QString>

// Carries debug lines to the debug message viewer of the main window.
class ZUBCONTROLS_EXPORT ZubDebugMessageBroadCast : public QObject
{
    Q_OBJECT

public:
    static ZubDebugMessageBroadCast *Instance;

    explicit ZubDebugMessageBroadCast(QObject *parent = nullptr);

    // Emits onMessage with the line, its secret values masked.
    void broadCastMessage(const QString &msg);

signals:
    void onMessage(QString msg);
};

#endif // ZUBDEBUGMESSAGEBROADCAST_H
