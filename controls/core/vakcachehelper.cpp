/*
 * Keeps a user, a token and maps of quotes and orders behind one mutex. Each getter copies its
 * value out under the lock, a missing key gives a default value, and run() returns at once.
 */
#include "vakcachehelper.h"

VakCacheHelper::VakCacheHelper(QObject *parent) : QThread(parent) {}

void VakCacheHelper::stop()
{
    running = false;
}

VakUserInfoView VakCacheHelper::getUser() const
{
    QMutexLocker lock(&mutex);
    return user;
}

QString VakCacheHelper::getToken() const
{
    QMutexLocker lock(&mutex);
    return token;
}

VakQouteSimpleView VakCacheHelper::getQoute(const QString &market, const QString &code) const
{
    QMutexLocker lock(&mutex);
    return qoutes.value(QStringLiteral("%1_%2").arg(market, code));
}

VakOrderDataView VakCacheHelper::getOrder(const QString &orderId) const
{
    QMutexLocker lock(&mutex);
    return orders.value(orderId);
}

void VakCacheHelper::run() {}
