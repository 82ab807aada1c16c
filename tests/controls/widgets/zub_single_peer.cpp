// A process of the single-instance tests: zub_single_peer <key> <mode> [message]
//   first   report running=0/1, then print every message as "message:<text>" until "quit" arrives
//   send    report running=0/1 and, when another instance runs, leave the message for it
//   throw   let an event handler throw and report that the process went on

#include "singleapplication.h"

#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

void say(const QByteArray &line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

class Thrower : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = argv[2];
    const QString message = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
    SingleApplication app(argc, argv, key);
    say("running=" + QByteArray::number(app.isRunning()));
    // Never outlive a test that forgot this process.
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });

    if (mode == "first") {
        QObject::connect(&app, &SingleApplication::messageAvailable, &app, [](const QString &text) {
            say("message:" + text.toUtf8());
            if (text == QLatin1String("quit"))
                QCoreApplication::quit();
        });
        return app.exec();
    }
    if (mode == "send") {
        say("sent=" + QByteArray::number(app.sendMessage(message)));
        return 0;
    }
    if (mode == "throw") {
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTimer::singleShot(0, &app, [] {
            say("survived");
            QCoreApplication::quit();
        });
        return app.exec();
    }
    return 2;
}
