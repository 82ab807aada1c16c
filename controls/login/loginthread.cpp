#include "loginthread.h"

#include "zubcommon.h"

LoginThread::LoginThread(QObject *parent) : QThread(parent) {}

void LoginThread::run()
{
    // The client core reads both texts as UTF-8, so a name or password outside Latin-1
    // reaches the server as typed.
    const QByteArray user = userName.toUtf8();
    const QByteArray pass = password.toUtf8();
    const int code = ZubCommon::Instance->Login(user.constData(), pass.constData(), true);
    emit ExecuteEnd(code);
}
