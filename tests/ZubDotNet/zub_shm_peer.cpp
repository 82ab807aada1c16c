// Second process of the shared-memory tests.
//   zub_shm_peer read <key>         prints the latest text of the channel
//   zub_shm_peer hold <key> <text>  publishes the text, prints "ready" and waits to be killed
#include <sharememoryuitility.h>

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    ShareMemoryUitility channel;
    channel.setKey(args.at(2));
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    if (args.at(1) == QLatin1String("read")) {
        out << channel.getMemory();
        return 0;
    }
    if (args.at(1) == QLatin1String("hold") && args.size() >= 4) {
        if (!channel.setMemory(args.at(3))) {
            out << "failed" << Qt::endl;
            return 1;
        }
        out << "ready" << Qt::endl;
        for (;;)
            QThread::sleep(1);
    }
    return 2;
}
