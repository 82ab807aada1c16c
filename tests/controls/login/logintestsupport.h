#ifndef LOGINTESTSUPPORT_H
#define LOGINTESTSUPPORT_H

// Shared by the login screen tests: the simulated trading service on an ephemeral port of
// 127.0.0.1 registered as the client's one server line, a temporary application folder,
// readers of the request log and a handler for modal windows that tests must answer.

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <zubcommon.h>

#include "modalhandler.h"
#include "readabilitycheck.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace logintest {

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
        // Every instrument trades at any hour: what the window tests buy must not depend on
        // the hour they run at.
        options.marketHours = sim::Market::Hours::AlwaysOpen;
        trading = std::make_unique<sim::TradingService>(options);
        trading->installAll(server);
        ZubCommon::Instance->applicationDir = appDir.path();
        ZubCommon::Instance->AddHQService(qs(server.url("/v1/")), QStringLiteral("测试线路"), qs(server.url("/")),
                                          qs(server.url("/")));
        return true;
    }

    void stop() { server.stop(); }

    // Requests whose path is exactly `path`, in order.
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

    // The settings file written by the login dialogs.
    QString loginSetPath() const { return appDir.path() + QStringLiteral("/settings/login.set"); }
};

// A form body as its decoded "key=value" pairs, in the order sent.
inline QStringList decodedPairs(const std::string &body)
{
    QStringList out;
    const QStringList parts = qs(body).split(QLatin1Char('&'));
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding(part.left(eq).toUtf8());
        out << key + QLatin1Char('=') + QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
    }
    return out;
}

using ModalHandler = ZubTest::ModalHandler;

// Applies the application style sheet as the start-up program does, for pictures that look
// like the running client; the destructor takes it away again.
using AppStyle = ZubTest::ApplicationStyle;

// Looks a child up by object name and fails the test at once when it is missing.
template <typename T> T *part(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("missing child %s", name);
    return child;
}

} // namespace logintest

#endif // LOGINTESTSUPPORT_H
