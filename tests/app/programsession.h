#pragma once

#include "childstderr.h"
#include "faultsignals.h"

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>

// The simulated service on ports chosen at run time, with every instrument open at any hour,
// and the real program run from a copy in its own application folder with the test plug-in
// loaded to drive it (ZUB_DRIVER names the scenario) and pointed by it at those ports. The
// program's temporary folder is private, and with it its single-instance segment and log
// channel: a second run of the tests, or a client the user has open, is neither seen nor
// disturbed. Screenshots and the driver's log go to "<ZUB_RENDER_DIR>/<outName>" when that
// is set, else to the temporary folder.
class ProgramSession
{
public:
    ProgramSession(const QString &scenario, const QString &outName) : service(serviceOptions()), m_scenario(scenario)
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

    ~ProgramSession()
    {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(10000);
        }
        keepChildStderrFile(root.filePath(QStringLiteral("stderr.txt")), QStringLiteral("MorvaneQuorin"));
    }

    // Standard error goes to a file (stderrText) or, when forwardStderr, to the test's own.
    bool start(QString *why, bool forwardStderr = false)
    {
        for (sim::SimServer *server : {&trade, &quote, &log, &update})
            if (server->start(0, "127.0.0.1") <= 0) {
                *why = QStringLiteral("the simulated service cannot listen on 127.0.0.1");
                return false;
            }
        if (!QFile::copy(qEnvironmentVariable("ZUB_PROGRAM"), program)) {
            *why = QStringLiteral("cannot copy the program");
            return false;
        }
        const QString temp = root.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temp);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp);
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZUB_DRIVER_PLUGINS"));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
        env.insert(QStringLiteral("ZUB_DRIVER"), m_scenario);
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
        env.insert(QStringLiteral("ZUB_DRIVER_TRADE_URL"), QString::fromStdString(trade.url("/v1/")));
        env.insert(QStringLiteral("ZUB_DRIVER_QUOTE_URL"), QString::fromStdString(quote.url("/")));
        env.insert(QStringLiteral("ZUB_DRIVER_LOG_URL"), QString::fromStdString(log.url("/log")));
        env.insert(QStringLiteral("ZUB_DRIVER_UPDATE_URL"), QString::fromStdString(update.url("/apps/list")));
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

    // Every instrument trades at any hour, so that what the session buys does not depend on
    // the hour the tests run at.
    static sim::TradingOptions serviceOptions()
    {
        sim::TradingOptions options;
        options.marketHours = sim::Market::Hours::AlwaysOpen;
        return options;
    }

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
