#ifndef ACCOUNTTESTSUPPORT_H
#define ACCOUNTTESTSUPPORT_H

// Shared by the account page tests: the simulated trading service on an ephemeral port of
// 127.0.0.1 as the client's one server line, a logged-in client holding a token of the demo
// account, a temporary application folder, and readers of the request log.

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <vakusertoken.h>
#include <zubcommon.h>

#include "readabilitycheck.h"

#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace accounttest {

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// One service and one server line for the whole test program: the client core keeps its
// server lines for the life of the process.
struct Service
{
    QTemporaryDir appDir;
    sim::SimServer server;
    std::unique_ptr<sim::TradingService> trading;

    bool start()
    {
        if (!appDir.isValid() || server.start() <= 0)
            return false;
        sim::TradingOptions options;
        options.startTicker = false;
        trading = std::make_unique<sim::TradingService>(options);
        trading->installAll(server);
        ZubCommon::Instance->applicationDir = appDir.path();
        ZubCommon::Instance->AddHQService(qs(server.url("/v1/")), QStringLiteral("测试线路"), qs(server.url("/")),
                                          qs(server.url("/")));
        auto *token = new VakUserToken(nullptr);
        token->access_token = trading->issueToken(QStringLiteral("demo"));
        ZubCommon::Instance->installUserToken(token);
        return true;
    }

    void stop() { server.stop(); }

    // Back to a quiet service: no scripted replies or faults, an empty request log.
    void reset()
    {
        server.clearFaults();
        server.clearReplies();
        server.clearRequests();
    }

    // Sets the demo account's balance and lets the client read it, as the account poller does.
    void setBalance(double balance)
    {
        trading->setBalance(QStringLiteral("demo"), balance);
        ZubCommon::Instance->getUserAmount();
    }

    // A scripted reply for the next request of a path.
    void reply(const std::string &method, const std::string &path, const std::string &body, int status = 200,
               const std::string &contentType = "application/json; charset=utf-8")
    {
        sim::Reply r;
        r.status = status;
        r.body = body;
        r.contentType = contentType;
        server.pushReply(method, path, r);
    }

    std::vector<sim::RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<sim::RecordedRequest> out;
        for (const sim::RecordedRequest &r : server.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }

    int countTo(const std::string &path) const { return int(requestsTo(path).size()); }

    // The paths of every recorded request, in order.
    QStringList paths() const
    {
        QStringList out;
        for (const sim::RecordedRequest &r : server.requests())
            out << qs(r.path);
        return out;
    }
};

// A form body or a query, decoded, key -> value.
inline std::map<QString, QString> form(const std::string &body)
{
    std::map<QString, QString> out;
    for (const auto &kv : sim::parseForm(body))
        out[kv.first] = kv.second;
    return out;
}

inline std::map<QString, QString> query(const std::string &target)
{
    std::map<QString, QString> out;
    for (const auto &kv : sim::parseQuery(target))
        out[kv.first] = kv.second;
    return out;
}

// A user's double click: both clicks wait in the event queue, so the second one arrives while
// the first one's request still waits for its reply.
inline void postDoubleClick(QWidget *button)
{
    const QPointF pos = QPointF(button->rect().center());
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
}

// Colour pairs the account pages' design gives: white button text on the green cancel and the
// orange finish buttons.
inline QList<ZubTest::ReadabilityException> buttonColourPairs()
{
    return {{QStringLiteral("pushButtonCancel"), QColor(255, 255, 255), QColor(134, 187, 55)},
            {QStringLiteral("pushButtonFinish"), QColor(255, 255, 255), QColor(254, 170, 0)}};
}

// Looks a child up by object name and fails the test at once when it is missing.
template <typename T> T *part(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("missing child %s", name);
    return child;
}

} // namespace accounttest

#endif // ACCOUNTTESTSUPPORT_H
