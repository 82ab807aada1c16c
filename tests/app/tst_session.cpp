// The whole client as a person uses it: the real program against the simulated service on the
// design's fixed ports (the program's default hosts are 127.0.0.1). The test plug-in logs in as
// the demo user, waits for the chart, buys, follows the order until it settles and closes the
// window; the test moves the market's clock past the order's expiry. Screenshots of each step
// go to the driver's folder (and ZUB_RENDER_DIR when set).

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_Session : public QObject
{
    Q_OBJECT

private slots:
    void buyFollowAndClose();
};

void tst_Session::buyFollowAndClose()
{
    sim::TradingService service;
    sim::SimServer trade, quote, log, update;
    service.installTrade(trade);
    service.installQuote(quote);
    service.installLog(log);
    service.installUpdate(update);
    for (auto [server, port] : {std::pair<sim::SimServer *, int>{&trade, 4002}, {&quote, 7794}, {&log, 5745}, {&update, 3000}})
        QVERIFY2(server->start(port, "127.0.0.1") == port,
                 qPrintable(QStringLiteral("port %1 is in use (is scripts/run running?)").arg(port)));

    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    const QString program = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
    QVERIFY(QFile::copy(qEnvironmentVariable("ZUB_PROGRAM"), program));
    const QString out = qEnvironmentVariable("ZUB_RENDER_DIR").isEmpty() ? root.filePath(QStringLiteral("out"))
                                                                           : qEnvironmentVariable("ZUB_RENDER_DIR");
    QFile::remove(out + QStringLiteral("/driver.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("ZUB_DRIVER_PLUGINS"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
    env.insert(QStringLiteral("ZUB_DRIVER"), QStringLiteral("session"));
    env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(program, {qEnvironmentVariable("ZUB_ENTRY_TOKEN")});
    QVERIFY(client.waitForStarted());

    auto driverLog = [&] {
        QFile f(out + QStringLiteral("/driver.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    auto reached = [&](const char *marker) {
        const QString text = driverLog();
        return text.contains(QLatin1String(marker)) || text.contains(QLatin1String(" FAIL "));
    };
    QTRY_VERIFY_WITH_TIMEOUT(reached("ORDER_OPEN"), 120000);
    QVERIFY2(!driverLog().contains(QLatin1String(" FAIL ")), qPrintable(driverLog()));
    const QJsonArray orders = service.orders(QStringLiteral("demo"));
    QCOMPARE(orders.size(), 1);

    // Past the longest expiry the service offers; its ticker settles the order.
    service.advance(11 * 60 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(reached("CLOSING"), 180000);
    QVERIFY2(!driverLog().contains(QLatin1String(" FAIL ")), qPrintable(driverLog()));

    // Closing the window ends the program by itself, cleanly.
    QVERIFY2(client.waitForFinished(30000), "the program did not end after its window closed");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(!QDir(root.filePath(QStringLiteral("bin/crash"))).exists());
    const QString text = driverLog();
    for (const char *marker : {"LOGIN_SHOWN", "MAIN_SHOWN", "CHART_DRAWN", "ORDER_PLACED", "ORDER_OPEN", "ORDER_SETTLED",
                              "FUNDFLOW_SHOWN"})
        QVERIFY2(text.contains(QLatin1String(marker)), marker);
    QVERIFY(service.order(orders.first().toObject().value(QStringLiteral("_id")).toString())
                .value(QStringLiteral("status"))
                .toInt() == 110);
    QVERIFY(!service.books(QStringLiteral("demo")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
