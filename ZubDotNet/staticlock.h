/*
 * A QObject holding one mutex, shared through the single global instance made at library load.
 */
#ifndef STATICLOCK_H
#define STATICLOCK_H

#include "zubdotnet_global.h"

#include <QMutex>
#include <QObject>

class ZUBDOTNET_EXPORT StaticLock : public QObject
{
    Q_OBJECT
public:
    explicit StaticLock(QObject *parent = nullptr);

    QMutex mutex;
};

#endif // STATICLOCK_H
