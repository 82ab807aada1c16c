// The sell button cell: its countdown text, its looks per state and its click.

#include "readabilitycheck.h"
#include "tradingtestsupport.h"

#include <pqtablewidgetbutton.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace tradingtest;

namespace {
// A whole-second moment that every expiry string and every test clock is measured from.
const QDateTime kNow(QDate(2026, 12, 9), QTime(10, 0, 0));

// Formats an expiry the way an order carries it, with a blank between date and time, no zone and
// no milliseconds; for example, expiryIn(125000) gives "2026-12-09 10:02:05".
QString expiryIn(qint64 ms)
{
    return kNow.addMSecs(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Counts the timeouts of every QTimer in the program.
struct TimerTicks : QObject
{
    int ticks = 0;
    // Installed on qApp, it sees every object's events but counts only timer events that reach a
    // QTimer, which is one per timeout. Returning false lets each event go on to its target
    // unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer *>(watched))
            ++ticks;
        return false;
    }
};
} // namespace

// QTest runs the private slots in order and feeds each `_data` slot's rows to the slot of the same
// name.
class TestPQTableWidgetButton : public QObject
{
    Q_OBJECT

private slots:
    // These rows show the rule from the outside. Above a minute, the text reads minutes and
    // seconds (125 s gives 2分5秒), or whole minutes (120 s gives 2分钟). At 60 s and below it reads
    // bare seconds. The figure stays 0 until a second has passed after the expiry, and then the
    // closing text appears.
    void countdownText_data()
    {
        QTest::addColumn<QString>("expire");
        QTest::addColumn<qint64>("nowOffsetMs"); // added to the whole-second now
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QString>("text");
        const QString wait = QStringLiteral("等待结算");
        QTest::newRow("125 s") << expiryIn(125000) << qint64(0) << "" << wait << "2分5秒";
        QTest::newRow("120 s, whole minutes") << expiryIn(120000) << qint64(0) << "" << wait << "2分钟";
        QTest::newRow("61 s") << expiryIn(61000) << qint64(0) << "" << wait << "1分1秒";
        QTest::newRow("60 s") << expiryIn(60000) << qint64(0) << "" << wait << "60";
        QTest::newRow("0.4 s left") << expiryIn(0) << qint64(-400) << "" << wait << "0";
        QTest::newRow("0.4 s after") << expiryIn(0) << qint64(400) << "" << wait << "0";
        // The expiry is 10:00:00 and now is 10:00:01.2, which is past the one second that still
        // reads 0.
        QTest::newRow("1.2 s after") << expiryIn(0) << qint64(1200) << "" << wait << "等待结算";
        QTest::newRow("passed, empty closing text") << expiryIn(-5000) << qint64(0) << ""
                                                    << ""
                                                    << "";
        // A null closing text leaves the negative seconds showing, while an empty one gives an
        // empty text.
        QTest::newRow("passed, no closing text") << expiryIn(-5000) << qint64(0) << "" << QString() << "-5";
        QTest::newRow("with base, 125 s") << expiryIn(125000) << qint64(0) << "出售" << wait << "出售(2分5秒)";
        QTest::newRow("with base, 30 s") << expiryIn(30000) << qint64(0) << "出售" << wait << "出售(30)";
        // 9999 s still counts (166×60+39), but three hours reads 0.
        QTest::newRow("three hours read 0") << expiryIn(3 * 3600000) << qint64(0) << "" << wait << "0";
        QTest::newRow("9999 s") << expiryIn(9999000) << qint64(0) << "" << wait << "166分39秒";
        // A "+08:00" appended to the expiry does not change the 65 s reading.
        QTest::newRow("zone suffix ignored") << expiryIn(65000) + "+08:00" << qint64(0) << "" << wait << "1分5秒";
        QTest::newRow("unreadable counts as passed") << "2026-13-45 99:00:00" << qint64(0) << "" << wait << "等待结算";
        QTest::newRow("no blank: unchanged") << "2026-12-09T10:01:00" << qint64(0) << "" << wait << QString();
        QTest::newRow("no colon: unchanged") << "2026-12-09 100100" << qint64(0) << "" << wait << QString();
    }
    void countdownText()
    {
        QFETCH(QString, expire);
        QFETCH(qint64, nowOffsetMs);
        QFETCH(QString, base);
        QFETCH(QString, endText);
        QFETCH(QString, text);
        const QString got = PQTableWidgetButton::countdownText(expire, kNow.addMSecs(nowOffsetMs), base, endText);
        QCOMPARE(got, text);
        // QCOMPARE treats null and empty strings as equal, so this check keeps rows such as
        // "passed, empty closing text" honest.
        QCOMPARE(got.isNull(), text.isNull());
    }

    // Only status 1 with the sellable flag gives 出售 and the active sheet. Status 0 and 12 have
    // their own texts, and everything else, including 110 with the flag set, shows "--".
    void looks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sellable");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("active");
        QTest::newRow("open, sellable") << 1 << true << "出售" << true;
        QTest::newRow("open, not sellable") << 1 << false << "--" << false;
        QTest::newRow("confirming") << 0 << false << "确认中" << false;
        QTest::newRow("selling") << 12 << false << "出售中" << false;
        QTest::newRow("settled, sellable flag") << 110 << true << "--" << false;
        QTest::newRow("failed") << -1 << false << "--" << false;
    }
    void looks()
    {
        QFETCH(int, status);
        QFETCH(bool, sellable);
        QFETCH(QString, text);
        QFETCH(bool, active);
        AppStyle style;
        PQTableWidgetButton cell;
        cell.setState(status, sellable);
        // The enabled state follows the same rule as the active look, as the table would set it.
        cell.setEnabled(sellable && status == 1);
        QCOMPARE(cell.button()->text(), text);
        QCOMPARE(cell.button()->styleSheet(),
                 active ? PQTableWidgetButton::activeSheet() : PQTableWidgetButton::dimSheet());
        // The two sheets share one colour and differ only in alpha: 180 when active, 80 when dim.
        QVERIFY(cell.button()->styleSheet().contains(active ? "rgba(149, 67, 131, 180)" : "rgba(149, 67, 131, 80)"));
        cell.resize(90, 38);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        // The picture is named after the data tag; for example, "open, not sellable" becomes
        // "sell-button-open-not-sellable" once blanks turn to dashes and commas are dropped.
        ZubTest::renderScreen(&cell, QStringLiteral("sell-button-%1")
                                         .arg(QString::fromLatin1(QTest::currentDataTag())
                                                  .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                  .remove(QLatin1Char(','))));
        ZUB_VERIFY_READABLE(&cell);
    }

    void formLook()
    {
        PQTableWidgetButton cell;
        QCOMPARE(cell.objectName(), QStringLiteral("PQTableWidgetButton"));
        QCOMPARE(cell.button()->text(), QStringLiteral("出售"));
        // simplified() makes the comparison ignore differences in whitespace and line breaks.
        QCOMPARE(cell.button()->styleSheet().simplified(), PQTableWidgetButton::formSheet().simplified());
        QCOMPARE(cell.button()->minimumSize(), QSize(60, 15));
    }

    void clickCarriesOrderTexts()
    {
        PQTableWidgetButton cell;
        QSignalSpy clicks(&cell, &PQTableWidgetButton::onButtonClicked);
        QTest::mouseClick(cell.button(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        // Before any order data is set, a click still emits, carrying six empty strings.
        QCOMPARE(clicks.at(0), (QList<QVariant>{"", "", "", "", "", ""}));

        // After this, the click carries the six texts in the same order setOrderData takes them.
        cell.setOrderData("id1", "N1", "欧元美元", "￥100", "买涨", "2026-12-09 10:01:00");
        cell.setState(1, true);
        QTest::mouseClick(cell.button(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(1), (QList<QVariant>{"id1", "N1", "欧元美元", "￥100", "买涨", "2026-12-09 10:01:00"}));
    }

    // The countdown runs from the first show against the client's clock; one switched on after
    // the first show never starts.
    void countdownRunsFromFirstShow()
    {
        qint64 now = kNow.toMSecsSinceEpoch();
        // The lambda captures `now` by reference, so each `now +=` below moves the button's clock.
        // The source is reset at the end before `now` goes out of scope.
        ZubClock::setSource([&now] { return now; });
        PQTableWidgetButton cell;
        cell.setOrderData("id1", "N1", "欧元美元", "￥100", "买涨", expiryIn(65000));
        cell.setState(1, false);
        // Before the first show, the countdown has not started and the text is empty.
        cell.setCountdown(QString(), QStringLiteral("等待结算"));
        QCOMPARE(cell.button()->text(), QString());
        QVERIFY(!cell.isCountingDown());
        cell.show();
        QVERIFY(cell.isCountingDown());
        QTRY_COMPARE(cell.button()->text(), QStringLiteral("1分5秒"));
        // This leaves 0.5 s before the expiry, so the text reads "0"; the next step puts the clock
        // 1.5 s past it, which gives the closing text.
        now += 64500;
        QTRY_COMPARE(cell.button()->text(), QStringLiteral("0"));
        now += 2000;
        QTRY_COMPARE(cell.button()->text(), QStringLiteral("等待结算"));

        PQTableWidgetButton late;
        late.show();
        // Switched on after the first show, the countdown never starts.
        late.setCountdown(QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY(!late.isCountingDown());
        ZubClock::setSource(ZubClock::Source());
    }

    // With the clock running, the button is woken when its figure turns, about once a second,
    // and shows every figure on the way to the closing text.
    void countdownWakesWhenTheFigureTurns()
    {
        QElapsedTimer running;
        running.start();
        const qint64 start = kNow.toMSecsSinceEpoch() + 350; // 2.65 s before the expiry
        // A real running clock that starts 0.35 s after kNow, with the expiry 3 s after kNow.
        ZubClock::setSource([&running, start] { return start + running.elapsed(); });
        PQTableWidgetButton cell;
        cell.setOrderData("id1", "N1", "欧元美元", "￥100", "买涨", expiryIn(3000));
        cell.setState(1, false);
        cell.setCountdown(QString(), QStringLiteral("等待结算"));
        QStringList shown;
        TimerTicks counter;
        // Counts timer timeouts only while the cell counts down.
        qApp->installEventFilter(&counter);
        cell.show();
        shown << cell.button()->text();
        QElapsedTimer waited;
        waited.start();
        // Only changes are recorded, so `shown` lists each figure once in the order it appeared.
        // The 15 s bound ends the loop if the closing text never comes.
        while (shown.last() != QStringLiteral("等待结算") && waited.elapsed() < 15000) {
            QTest::qWait(20);
            if (cell.button()->text() != shown.last())
                shown << cell.button()->text();
        }
        qApp->removeEventFilter(&counter);
        // The clock lambda captures locals of this slot, so the default source must be back before
        // they go.
        ZubClock::setSource(ZubClock::Source());
        // In order, ending in the closing text; on a machine that held the test up for a whole
        // second a figure could be passed over, as with any timer.
        const QStringList figures{"2", "1", "0", "等待结算"};
        QCOMPARE(shown.first(), figures.first());
        QCOMPARE(shown.last(), figures.last());
        // Each index must rise strictly, which rules out repeats and steps backwards while still
        // allowing a skipped figure.
        for (int k = 1; k < shown.size(); ++k)
            QVERIFY2(figures.indexOf(shown.at(k)) > figures.indexOf(shown.at(k - 1)), qPrintable(shown.join(' ')));
        // Turns at 0.65 s, 1.65 s and 3.65 s, and one wake at 2.65 s that changes nothing
        // (a 0 stands for two seconds); a tick every 100 ms would have made 36.
        QVERIFY2(counter.ticks <= 6, qPrintable(QString::number(counter.ticks)));
        // The cell still reports counting down after it shows the closing text.
        QVERIFY(cell.isCountingDown());
    }
};

// Creates the application that the widgets need and runs the slots. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPQTableWidgetButton)
#include "tst_pqtablewidgetbutton.moc"
