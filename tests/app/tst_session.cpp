// The whole client as a person uses it: the real program against the simulated service on
// ports chosen at run time, with every instrument open at any hour. The test plug-in points
// the program at the service, logs in as the demo user, waits for the chart, buys, follows the
// order until it settles and closes the window; the test moves the market's clock past the
// order's expiry. Screenshots of each step go to the driver's folder (ZUB_RENDER_DIR when set).

#include "programsession.h"
#include "slowbuild.h"
#include "stylewarnings.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

class tst_Session : public QObject
{
    Q_OBJECT

private slots:
    void buyFollowAndClose();
};

void tst_Session::buyFollowAndClose()
{
    ProgramSession session(QStringLiteral("session"), QString());
    QString why;
    QVERIFY2(session.start(&why), qPrintable(why));
    sim::TradingService &service = session.service;
    QProcess &client = session.client;
    // Generous: every step of the driver has a deadline of its own.
    QTRY_VERIFY_WITH_TIMEOUT(session.reached("ORDER_OPEN"), 240000);
    QVERIFY2(!session.driverLog().contains(QLatin1String(" FAIL ")), qPrintable(session.driverLog()));
    const QJsonArray orders = service.orders(QStringLiteral("demo"));
    QCOMPARE(orders.size(), 1);

    // Past the longest expiry the service offers; its ticker settles the order.
    service.advance(11 * 60 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(session.reached("CLOSING"), 180000);
    QVERIFY2(!session.driverLog().contains(QLatin1String(" FAIL ")), qPrintable(session.driverLog()));

    // Closing the window ends the program by itself, cleanly (it may already have ended while
    // the wait above ran the event loop, which is not an error).
    QVERIFY2(client.state() == QProcess::NotRunning || client.waitForFinished(ZubTest::ProgramEndMs),
             "the program did not end after its window closed");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(!QDir(session.appDir() + QStringLiteral("/crash")).exists());
    const QString text = session.driverLog();
    for (const char *marker : {"SERVICE", "LOGIN_SHOWN", "MAIN_SHOWN", "CHART_DRAWN", "ORDER_PLACED", "ORDER_OPEN",
                               "ORDER_SETTLED", "FUNDFLOW_SHOWN"})
        QVERIFY2(text.contains(QLatin1String(marker)), marker);
    QVERIFY(service.order(orders.first().toObject().value(QStringLiteral("_id")).toString())
                .value(QStringLiteral("status"))
                .toInt() == 110);
    QVERIFY(!service.books(QStringLiteral("demo")).isEmpty());

    // The whole session printed no style-text or layout fault on standard error (the program's
    // message handler writes Qt's debug lines there, "Unknown property ..." among them).
    QStringList found;
    for (const QString &line : QString::fromLocal8Bit(session.stderrText()).split(QLatin1Char('\n')))
        if (ZubTest::StyleWarningWatch::isFault(line))
            found << line;
    QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 20).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
