#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

// Loaded into the real program as a Qt generic plug-in (QT_QPA_GENERIC_PLUGINS=zubdriver), it
// drives the program the way a person would, by the object names of its widgets, and writes
// what it saw to "<ZUB_DRIVER_OUT>/driver.log" and screenshots beside it. ZUB_DRIVER names the
// scenario: "boxes" only reads and closes message boxes; "session" logs in with the demo
// account, buys, waits for the order to settle, looks at the fund flow and closes the window;
// "soak" logs in and buys the same way, then leaves the program alone, buying again once a
// minute, until a file "stop" appears in the driver's folder; "recovery" logs in and buys the
// same way, then each time a file "go" appears (the test has taken the service away and brought
// it back) waits until the trading page is usable again by itself and buys once more; "die" ends
// the program the way ZUB_DRIVER_DIE names once the login dialog shows; "idle" logs in, waits for the first chart and
// then stops looking (its figures are measured from outside); "language" picks English in the login dialog's menu, logs
// in through the dialog the program opens next and closes the main window once it shows; "closing" logs in, waits for
// the chart and for a file "stalled" (the test has stalled the service), opens and closes 报表 and 账户, goes to
// 个人中心, 主界面 and 个人中心 again, and once a file "close" appears clicks the window's close button; with
// ZUB_DRIVER_CLOSE_DURING=buy it instead opens the buy confirmation, says "CONFIRM_SHOWN", presses its OK once
// "stalled" appears and clicks the close button, once "close" appears, while the order's request waits. The test's
// service listens on ports chosen at run time: ZUB_DRIVER_TRADE_URL, ZUB_DRIVER_QUOTE_URL, ZUB_DRIVER_LOG_URL and
// ZUB_DRIVER_UPDATE_URL, when set, take the place of the default edition's addresses as soon as the start-up has
// registered them. ZUB_DRIVER_TICK_MS: how often the driver looks (default 100 ms).
class ZubDriver : public QObject
{
    Q_OBJECT
public:
    explicit ZubDriver(QObject *parent = nullptr);

private slots:
    void onMessage(const QString &message);

private:
    void tick();
    void pointAtTestService();
    bool answerBoxes();
    void session();
    void pickLanguage();
    void die();
    void log(const QString &line);
    void shot(QWidget *w, const QString &name);
    void fail(const QString &why);

    QString m_scenario;
    QString m_out;
    QFile m_log;
    QTimer *m_timer = nullptr;
    int m_step = 0; // "language" starts at -2: its steps come before the session's
    QPointer<QWidget> m_firstLogin;
    QElapsedTimer m_stepTime;
    QElapsedTimer m_total;
    bool m_inTick = false;
    bool m_warned = false;
    QElapsedTimer m_switched;
    bool m_pointed = false;
    bool m_playTypeShown = false;
    bool m_positionsListed = false;
};
