#pragma once

#include "faultsignals.h"

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>

// The simulated service on the ports the program uses by default (its hosts are 127.0.0.1),
// and the real program run from a copy in its own application folder with the test plug-in
// loaded to drive it (ZUB_DRIVER names the scenario). Screenshots and the driver's log go to
// "<ZUB_RENDER_DIR>/<outName>" when that is set, else to the temporary folder.
class ProgramSession
{
public:
    ProgramSession(const QString &scenario, const QString &outName) : m_scenario(scenario)
    {
        service.installTrade(trade);
        service.installQuote(quote);
        service.installLog(log);
        service.installUpdate(update);
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        program = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
        const QString render = qEnvironmentVariable("ZUB_RENDER_DIR");
        if (render.isEmpty()) {
            out = root.filePath(QStringLiteral("out"));
        } else if (outName.isEmpty()) {
            out = render;
            QFile::remove(out + QStringLiteral("/driver.log"));
        } else {
            out = render + QLatin1Char('/') + outName;
            QDir(out).removeRecursively();
        }
    }

    // Standard error goes to a file (stderrText) or, when forwardStderr, to the test's own.
    bool start(QString *why, bool forwardStderr = false)
    {
        for (auto [server, port] :
             {std::pair<sim::SimServer *, int>{&trade, 4002}, {&quote, 7794}, {&log, 5745}, {&update, 3000}})
            if (server->start(port, "127.0.0.1") != port) {
                *why = QStringLiteral("port %1 is in use (is scripts/run running?)").arg(port);
                return false;
            }
        if (!QFile::copy(qEnvironmentVariable("ZUB_PROGRAM"), program)) {
            *why = QStringLiteral("cannot copy the program");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZUB_DRIVER_PLUGINS"));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
        env.insert(QStringLiteral("ZUB_DRIVER"), m_scenario);
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
        leaveFaultsToTheProgram(&env);
        client.setProcessEnvironment(env);
        client.setStandardOutputFile(QProcess::nullDevice());
        if (forwardStderr)
            client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            client.setStandardErrorFile(root.filePath(QStringLiteral("stderr.txt")));
        client.start(program, {qEnvironmentVariable("ZUB_ENTRY_TOKEN")});
        if (!client.waitForStarted()) {
            *why = QStringLiteral("the program did not start");
            return false;
        }
        return true;
    }

    QString driverLog() const { return QString::fromUtf8(readAll(out + QStringLiteral("/driver.log"))); }
    // The marker is in the driver's log, or the driver gave up.
    bool reached(const char *marker) const
    {
        const QString text = driverLog();
        return text.contains(QLatin1String(marker)) || text.contains(QLatin1String(" FAIL "));
    }
    bool failed() const { return driverLog().contains(QLatin1String(" FAIL ")); }
    QString appDir() const { return root.filePath(QStringLiteral("bin")); }
    QByteArray stderrText() const { return readAll(root.filePath(QStringLiteral("stderr.txt"))); }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    sim::TradingService service;
    sim::SimServer trade, quote, log, update;
    QTemporaryDir root;
    QString program, out;
    QProcess client;

private:
    QString m_scenario;
};
