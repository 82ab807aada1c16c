// Prints, over several runs of the real program against the simulated service on the default
// edition's ports: process start to the login dialog shown, and the login click to the main window
// with its first chart drawn. Nothing else may hold those ports while it runs.
//
//   bench_startup [runs]

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

QMap<QString, qint64> markers(const QString &logPath)
{
    QMap<QString, qint64> out;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0 && !out.contains(QString::fromUtf8(line.mid(space + 1))))
            out.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space).toLongLong());
    }
    return out;
}

bool portOpen(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(200);
}

qint64 median(QList<qint64> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (portOpen(4002)) {
        std::fprintf(stderr, "port 4002 is in use: stop the running service first\n");
        return 2;
    }
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(ZUB_SIMSERVICE), QStringList());
    QElapsedTimer wait;
    wait.start();
    while (!portOpen(4002) && wait.elapsed() < 10000)
        QThread::msleep(50);

    QList<qint64> toLogin, toChart;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        const QString program = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
        QFile::copy(QStringLiteral(ZUB_PROGRAM), program);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ZUB_DRIVER_PLUGINS));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
        env.insert(QStringLiteral("ZUB_DRIVER"), QStringLiteral("session"));
        env.insert(QStringLiteral("ZUB_DRIVER_STOP"), QStringLiteral("chart"));
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), root.filePath(QStringLiteral("out")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        p.start(program, {QStringLiteral(ZUB_ENTRY_TOKEN)});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        const auto m = markers(root.filePath(QStringLiteral("out/driver.log")));
        if (!m.contains(QStringLiteral("LOGIN_SHOWN")) || !m.contains(QStringLiteral("CHART_DRAWN"))) {
            std::fprintf(stderr, "run %d did not reach the chart (exit %d)\n", i + 1, p.exitCode());
            continue;
        }
        toLogin << m.value(QStringLiteral("LOGIN_SHOWN")) - started;
        toChart << m.value(QStringLiteral("CHART_DRAWN")) - m.value(QStringLiteral("LOGIN_CLICKED"));
    }
    service.terminate();
    service.waitForFinished(5000);

    std::printf("%-48s %8s %8s\n", "MorvaneQuorin start-up (median of runs)", "ms", "target");
    std::printf("%-48s %8lld %8s\n", "process start -> login dialog shown", median(toLogin), "< 1000");
    std::printf("%-48s %8lld %8s\n", "login click -> main window, first chart drawn", median(toChart), "< 1500");
    std::printf("runs completed: %d of %d\n", int(toLogin.size()), runs);
    return toLogin.isEmpty() ? 1 : 0;
}
