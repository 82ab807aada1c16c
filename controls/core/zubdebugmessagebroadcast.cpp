/*
 * Masks secrets in each debug line with SecretRedactor, then emits it as onMessage.
 */
#include "zubdebugmessagebroadcast.h"

#include "secretredactor.h"

ZubDebugMessageBroadCast::ZubDebugMessageBroadCast(QObject *parent) : QObject(parent) {}

void ZubDebugMessageBroadCast::broadCastMessage(const QString &msg)
{
    emit onMessage(SecretRedactor::redact(msg));
}
