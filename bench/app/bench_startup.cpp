// Prints, over several runs of the real program against the simulated service: process start to
// the login dialog shown, and the login click to the main window with its first chart drawn. The
// service listens on free ports chosen at run time, every instrument open at any hour, and the
// test plug-in points the program there, so a running client or service changes nothing.
//
//   bench_startup [runs]

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The first time of each marker of the driver's log ("<ms> CHART_DRAWN CL": by its first word).
QMap<QString, qint64> markers(const QString &logPath)
{
    QMap<QString, qint64> out;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 2)
            continue;
        const QString marker = QString::fromUtf8(words.at(1));
        if (!out.contains(marker))
            out.insert(marker, words.at(0).toLongLong());
    }
    return out;
}

// Free ports on 127.0.0.1, as many as asked for, all different.
QList<quint16> freePorts(int count)
{
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<QTcpServer>());
        if (!held.back()->listen(QHostAddress::LocalHost, 0))
            return {};
        ports << held.back()->serverPort();
    }
    return ports;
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
    const QList<quint16> ports = freePorts(4);
    if (ports.size() != 4) {
        std::fprintf(stderr, "no free ports on 127.0.0.1\n");
        return 2;
    }
    const quint16 tradePort = ports.at(0), quotePort = ports.at(1), logPort = ports.at(2), updatePort = ports.at(3);
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.setStandardOutputFile(QProcess::nullDevice());
    service.start(QStringLiteral(ZUB_SIMSERVICE),
                  {QStringLiteral("--market-hours"), QStringLiteral("always"), QStringLiteral("--trade-port"),
                   QString::number(tradePort), QStringLiteral("--quote-port"), QString::number(quotePort),
                   QStringLiteral("--log-port"), QString::number(logPort), QStringLiteral("--update-port"),
                   QString::number(updatePort)});
    QElapsedTimer wait;
    wait.start();
    while (!(portOpen(tradePort) && portOpen(quotePort)) && wait.elapsed() < 60000 &&
           service.state() != QProcess::NotRunning)
        QThread::msleep(50);
    if (!portOpen(tradePort)) {
        std::fprintf(stderr, "the simulated service did not start\n");
        return 2;
    }
    const QString local = QStringLiteral("http://127.0.0.1:%1");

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
        env.insert(QStringLiteral("ZUB_DRIVER_TRADE_URL"), local.arg(tradePort) + QStringLiteral("/v1/"));
        env.insert(QStringLiteral("ZUB_DRIVER_QUOTE_URL"), local.arg(quotePort) + QStringLiteral("/"));
        env.insert(QStringLiteral("ZUB_DRIVER_LOG_URL"), local.arg(logPort) + QStringLiteral("/log"));
        env.insert(QStringLiteral("ZUB_DRIVER_UPDATE_URL"), local.arg(updatePort) + QStringLiteral("/apps/list"));
        // A single-instance segment of its own, so an open client does not stop the run.
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        p.start(program, {QStringLiteral(ZUB_ENTRY_TOKEN)});
        if (!p.waitForFinished(120000)) {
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
