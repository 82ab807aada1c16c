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
// minute, until a file "stop" appears in the driver's folder; "idle" logs in, waits for the
// first chart and then stops looking (its figures are measured from outside).
class ZubDriver : public QObject
{
    Q_OBJECT
public:
    explicit ZubDriver(QObject *parent = nullptr);

private slots:
    void onMessage(const QString &message);

private:
    void tick();
    bool answerBoxes();
    void session();
    void log(const QString &line);
    void shot(QWidget *w, const QString &name);
    void fail(const QString &why);

    QString m_scenario;
    QString m_out;
    QFile m_log;
    QTimer *m_timer = nullptr;
    int m_step = 0;
    QElapsedTimer m_stepTime;
    QElapsedTimer m_total;
    bool m_inTick = false;
};
