// The whole client as a person uses it: the real program against the simulated service on
// ports chosen at run time, with every instrument open at any hour. The test plug-in points
// the program at the service, logs in as the demo user, waits for the chart, buys, follows the
// order until it settles and closes the window; the test moves the market's clock past the
// order's expiry. Screenshots of each step go to the driver's folder (ZUB_RENDER_DIR when set).

#include "programsession.h"
#include "slowbuild.h"
#include "stylewarnings.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <limits>

class tst_Session : public QObject
{
    Q_OBJECT

private slots:
    void buyFollowAndClose();
    void firstScreenAsksOnce_data();
    void firstScreenAsksOnce();
    void closeWhileNothingAnswers_data();
    void closeWhileNothingAnswers();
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

// From the login click to the first chart drawn, the program asks once for each of the first
// screen's answers that its pollers ask for again later, and for the play type's offers: none
// of them is sent a second time before its poller's own period (for the chart, a new minute)
// calls for it. A request the service did not answer in time may be sent again.
void tst_Session::firstScreenAsksOnce_data()
{
    QTest::addColumn<bool>("offersLate");
    QTest::newRow("every answer in time") << false;
    // The login's request for the offers is answered after the client's time-out: the trading
    // page asks again, which is no repeat of an answered read.
    QTest::newRow("the login's offers late") << true;
}

void tst_Session::firstScreenAsksOnce()
{
    QFETCH(bool, offersLate);
    qputenv("ZUB_DRIVER_STOP", "chart");
    ProgramSession session(QStringLiteral("session"), QStringLiteral("firstscreen"));
    qunsetenv("ZUB_DRIVER_STOP");
    if (offersLate) {
        sim::Fault late;
        late.delayMs = 8000;
        late.times = 1;
        session.trade.setFault("GET", "/v1/trades", late);
    }
    QString why;
    QVERIFY2(session.start(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(session.reached("CHART_DRAWN"), 240000);
    QVERIFY2(!session.failed(), qPrintable(session.driverLog()));

    // The driver's markers: "<ms since the epoch> MARKER ...", the clock the service records with.
    QMap<QString, qint64> at;
    for (const QString &line : session.driverLog().split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() >= 2 && !at.contains(words.at(1)))
            at.insert(words.at(1), words.at(0).toLongLong());
    }
    QVERIFY(at.contains(QStringLiteral("LOGIN_CLICKED")) && at.contains(QStringLiteral("CHART_DRAWN")));
    const qint64 from = at.value(QStringLiteral("LOGIN_CLICKED"));
    const qint64 to = at.value(QStringLiteral("CHART_DRAWN"));
    qint64 offersTo = to;
    if (offersLate) {
        // Up to the offers asked for again, which may come after the chart.
        const auto offersAsked = [&session] {
            std::vector<qint64> times;
            for (const sim::RecordedRequest &r : session.trade.requests())
                if (r.path == "/v1/trades")
                    times.push_back(r.receivedMs);
            std::sort(times.begin(), times.end());
            return times;
        };
        QTRY_VERIFY_WITH_TIMEOUT(offersAsked().size() >= 2, 60000 * ZubTest::SlowBuildFactor);
        offersTo = std::max(to, offersAsked().at(1));
    }

    // How soon each is due again: the account poller's round, the order poller's reload; the
    // chart's history only in another minute; the play type's offers, once shown, only on
    // another day or for another play type.
    const qint64 notAgain = std::numeric_limits<qint64>::max();
    const QMap<std::string, qint64> periodMs{{"/v1/user", 10000},
                                             {"/v1/user/diary", 10000},
                                             {"/v1/orders", 20000},
                                             {"/minutes/1", -1},
                                             {"/v1/trades", notAgain}};
    // A request the service held past the client's time-out (5 s) was not answered: asking again
    // after it is no repeat.
    constexpr qint64 clientTimeOutMs = 5000;
    QStringList repeats;
    for (auto it = periodMs.cbegin(); it != periodMs.cend(); ++it) {
        sim::SimServer &server = it.key() == "/minutes/1" ? session.quote : session.trade;
        std::vector<std::pair<qint64, qint64>> times; // received, answered (0: not yet)
        const qint64 until = it.key() == "/v1/trades" ? offersTo : to;
        for (const sim::RecordedRequest &r : server.requests())
            if (r.path == it.key() && r.receivedMs >= from && r.receivedMs <= until)
                times.emplace_back(r.receivedMs, r.answeredMs);
        std::sort(times.begin(), times.end());
        QVERIFY2(!times.empty(), it.key().c_str());
        const qint64 first = times[0].first;
        for (size_t i = 1; i < times.size(); ++i) {
            const qint64 sent = times[i].first;
            const auto &before = times[i - 1];
            const bool unanswered = before.second == 0 || before.second - before.first >= clientTimeOutMs;
            const bool due = it.value() < 0 ? sent / 60000 != first / 60000 : sent - first >= it.value() || unanswered;
            if (!due)
                repeats << QStringLiteral("%1 again %2 ms after the first (answered after %3 ms)")
                               .arg(QString::fromStdString(it.key()))
                               .arg(sent - first)
                               .arg(before.second ? before.second - before.first : -1);
        }
    }
    QVERIFY2(repeats.isEmpty(), qPrintable(repeats.join(QStringLiteral("; "))));
}

// Closed while neither the service nor the log collector answers: the window's close button
// ends the program soon after, its requests abandoned rather than waited out, those its window's
// own thread waits for included. The close used to wait for the log upload's request to the
// collector (and the end for the pages' pollers), 5-8 s; a close during the buy confirmation's
// order request ran on until the forced end, 10 s after it.
void tst_Session::closeWhileNothingAnswers_data()
{
    QTest::addColumn<QString>("during");
    // With pages opened and closed meanwhile, while the collector holds a record the program
    // posts (it posts them one by one, each until its time-out, and the pages' clicks gave it
    // several).
    QTest::newRow("pages opened, log upload held") << QString();
    // While the window's thread waits for the order its buy confirmation sent.
    QTest::newRow("buy confirmation's order held") << QStringLiteral("buy");
}

void tst_Session::closeWhileNothingAnswers()
{
    QFETCH(QString, during);
    const bool buying = during == QLatin1String("buy");
    qputenv("ZUB_DRIVER_CLOSE_DURING", during.toUtf8());
    ProgramSession session(QStringLiteral("closing"), QStringLiteral("closing-") + (buying ? during : "pages"));
    QString why;
    const bool started = session.start(&why);
    qunsetenv("ZUB_DRIVER_CLOSE_DURING");
    QVERIFY2(started, qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(session.reached(buying ? "CONFIRM_SHOWN" : "CHART_DRAWN"), 240000);
    QVERIFY2(!session.failed(), qPrintable(session.driverLog()));

    // Every request is held far past every time-out of the client and the whole row.
    sim::Fault held;
    held.delayMs = 3600 * 1000;
    for (sim::SimServer *server : {&session.trade, &session.quote, &session.log, &session.update})
        server->setFault("*", ".*", held);
    // OK reads the trading fee before it sends the order: that read is answered, so that the
    // window's thread goes on to wait for the order.
    if (buying)
        session.trade.setFault("GET", "/v1/config/order-handling-percent", sim::Fault{});
    const auto touch = [&session](const char *name) {
        QFile file(session.out + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::WriteOnly);
    };
    QVERIFY(touch("stalled"));
    if (buying) {
        const auto orderSent = [&session] {
            for (const sim::RecordedRequest &r : session.trade.requests())
                if (r.method == "POST" && r.path == "/v1/orders/buy")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(orderSent() || session.failed(), 60000 * ZubTest::SlowBuildFactor);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(session.driverLog().count(QLatin1String("SWITCHED")) == 3 || session.failed(),
                                 60000 * ZubTest::SlowBuildFactor);
        session.log.clearRequests();
        QVERIFY(session.log.waitForRequests(1, 30000 * ZubTest::SlowBuildFactor));
    }
    QVERIFY2(!session.failed(), qPrintable(session.driverLog()));

    QVERIFY(touch("close"));
    QVERIFY2(session.client.waitForFinished(ZubTest::ProgramEndMs), "the program did not end after its close");
    const qint64 ended = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(session.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(session.client.exitCode(), 0);

    qint64 clicked = 0;
    for (const QString &line : session.driverLog().split(QLatin1Char('\n')))
        if (line.endsWith(QLatin1String(" CLOSE_CLICKED")))
            clicked = line.section(QLatin1Char(' '), 0, 0).toLongLong();
    QVERIFY2(clicked > 0, qPrintable(session.driverLog()));
    // The program is to end within 2 s; the bound leaves room for a loaded machine, and in a
    // sanitizer build for its slower end and leak check, and is still well under the old hold.
    const qint64 boundMs = ZubTest::SanitizerBuild ? 4500 : 3000;
    qInfo("from the close button to the program's end: %lld ms (bound %lld ms)", ended - clicked, boundMs);
    QVERIFY2(ended - clicked < boundMs, qPrintable(QStringLiteral("%1 ms").arg(ended - clicked)));
}

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
