#ifndef MAINWINDOWTESTSUPPORT_H
#define MAINWINDOWTESTSUPPORT_H

// Shared by the main window tests: the login tests' service fixture (the simulated trading
// service on an ephemeral port as the client's one server line), a real login, and the
// update list of the service as the window's update address.

#include "../login/logintestsupport.h"

#include <frmmain.h>
#include <vakapis.h>

#include <QByteArray>

namespace mainwindowtest {

using namespace logintest;

// Logs the user in through the client core and refreshes the cached account, so the window
// reads this user's type and name.
inline bool loginAs(const QString &user, const QString &password)
{
    const QByteArray name = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    if (ZubCommon::Instance->Login(name.constData(), secret.constData()) != 0)
        return false;
    return ZubCommon::Instance->getUserInfo(true).username == user;
}

// Points the update check and the log upload at the service.
inline void useServiceForSideChannels(const Service &service)
{
    frmMain::setUpdateListUrl(qs(service.server.url("/apps/list")));
    VakAPIs::Instance->setLoggerUrl(qs(service.server.url("/log")));
}

} // namespace mainwindowtest

#endif // MAINWINDOWTESTSUPPORT_H
