#ifndef ACCOUNTTESTSUPPORT_H
#define ACCOUNTTESTSUPPORT_H

// Shared by the account page tests: the login tests' service on 127.0.0.1 with a client that
// holds a token of the demo account, the core tests' request readers, and the money-path
// double click.

#include "../core/requests/coretestsupport.h"
#include "../login/logintestsupport.h"
#include "doubleclickinterval.h"
#include "readabilitycheck.h"

#include <basedialog.h>
#include <pageread.h>
#include <vakusertoken.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace accounttest {

using coretest::form;
using coretest::query;
using logintest::part;
using logintest::Service;

// Waits until every read of the page, which runs off the window's thread, has been delivered.
inline bool readsDone(QObject *page, int timeoutMs = 60000 * ZubCommon::TimeOutScale)
{
    return QTest::qWaitFor(
        [page] {
            const QList<PageRead *> reads = page->findChildren<PageRead *>();
            return std::none_of(reads.begin(), reads.end(), [](PageRead *r) { return r->busy(); });
        },
        timeoutMs);
}

// Starts the service and logs the client in as the demo account.
inline bool startLoggedIn(Service &service)
{
    if (!service.start())
        return false;
    auto *token = new VakUserToken(nullptr);
    token->access_token = service.trading->issueToken(QStringLiteral("demo"));
    ZubCommon::Instance->installUserToken(token);
    return true;
}

// Back to a quiet service: no scripted replies or faults, an empty request log.
inline void reset(Service &service)
{
    service.server.clearFaults();
    service.server.clearReplies();
    service.server.clearRequests();
}

// Sets the demo account's balance and lets the client read it, as the account poller does.
inline void setBalance(Service &service, double balance)
{
    service.trading->setBalance(QStringLiteral("demo"), balance);
    ZubCommon::Instance->getUserAmount();
}

// A scripted reply for the next request of a path.
inline void scriptReply(Service &service, const std::string &method, const std::string &path, const std::string &body,
                        int status = 200, const std::string &contentType = "application/json; charset=utf-8")
{
    coretest::reply(service.server, method, path, body, 1, status, contentType);
}

// The client holds a fresh access token of the user and has the user's account cached.
inline void signIn(Service &service, const QString &user)
{
    auto *token = new VakUserToken(nullptr);
    token->access_token = service.trading->issueToken(user);
    ZubCommon::Instance->installUserToken(token);
    ZubCommon::Instance->getUserInfo(true);
}

// Delays the answers on a path, so a request stays open long enough for input that arrives
// meanwhile.
inline void slowDown(Service &service, const std::string &method, const std::string &path, int delayMs = 200)
{
    sim::Fault fault;
    fault.delayMs = delayMs;
    service.server.setFault(method, path, fault);
}

// Every request of a path is dropped without an answer (Qt may retry one once).
inline void dropAll(Service &service, const std::string &method, const std::string &path)
{
    sim::Fault fault;
    fault.drop = true;
    service.server.setFault(method, path, fault);
}

// A user's double click: both clicks wait in the event queue, so the second one reaches the
// widget while the first one's slot still waits for its reply.
inline void postDoubleClick(QWidget *widget)
{
    const QPointF pos = QPointF(widget->rect().center());
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::postEvent(
            widget, new QMouseEvent(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            widget, new QMouseEvent(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
}

// A user's double click on `ok`: both clicks wait in the event queue, so the second arrives
// while the first one's request still waits for its reply; `atMs` into that wait one more press
// goes straight into the slot. True when OK and Cancel were both disabled at that moment; returns
// once OK is enabled again.
inline bool doubleClickWhileWaiting(QWidget *page, QPushButton *ok, QPushButton *cancel, int atMs)
{
    bool disabledMeanwhile = false;
    bool checked = false;
    QTimer::singleShot(atMs, page, [&] {
        disabledMeanwhile = !ok->isEnabled() && !cancel->isEnabled();
        checked = true;
        QMetaObject::invokeMethod(page, "on_pushButtonOK_clicked");
    });
    const QPointF pos = QPointF(ok->rect().center());
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::postEvent(
            ok, new QMouseEvent(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            ok, new QMouseEvent(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    return QTest::qWaitFor([&] { return checked && ok->isEnabled(); }) && disabledMeanwhile;
}

// Shows a page in its frame, as its opener does, with the frame the active window so that keys
// go where the focus is.
inline bool showFramedAndActive(BaseDialog *frame, PQWidget *page)
{
    frame->AddMainControl(page);
    frame->SetButtonsVisableFlags(5);
    frame->show();
    frame->activateWindow();
    return QTest::qWaitForWindowActive(frame);
}

// Fixed colour pairs of the account pages: white button text on the green cancel and the
// orange finish buttons.
inline QList<ZubTest::ReadabilityException> buttonColourPairs()
{
    return {{QStringLiteral("pushButtonCancel"), QColor(255, 255, 255), QColor(134, 187, 55)},
            {QStringLiteral("pushButtonFinish"), QColor(255, 255, 255), QColor(254, 170, 0)}};
}

} // namespace accounttest

#endif // ACCOUNTTESTSUPPORT_H
