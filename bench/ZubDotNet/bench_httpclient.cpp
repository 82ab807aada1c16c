// What the HTTP client's connections cost, beside their targets:
//  - the median of 50 sequential GETs of the quote list through one ZubDotNet against the
//    simulated service: within 1.2x of one round trip, as a kept connection allows;
//  - the TCP connections opened per minute by the real program, logged in and left alone
//    (Tcp: ActiveOpens of /proc/net/snmp): at most 10.
// Over loopback the first figure is a fraction of a millisecond and says little; scripts/bench-net
// runs this inside a private network namespace whose loopback is delayed, where the program is
// also the only client, so that the second figure is its own. Not a test: figures are printed,
// never judged.
//
//   bench_httpclient [idle seconds = 60]
//   ZUB_BENCH_RTT_MS=<round trip>   the delayed link's round trip: the ratio is printed too
//   ZUB_BENCH_SHORT=1               a few seconds idle: that it runs

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <zubdotnet.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

bool shortRun()
{
    return qEnvironmentVariableIntValue("ZUB_BENCH_SHORT") > 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

// The service's eight instruments, as the quote list asks for them.
const char *const kQuoteList = "/last/NYMEX:CL|COMEX:GC|COMEX:SI|COMEX:HG|FX:EURUSD|FX:GBPUSD|FX:USDJPY|HKEX:HSI";

// Median of 50 sequential GETs through one client, in ms; < 0 when a GET got no answer.
double quoteListMedian()
{
    sim::TradingOptions options;
    options.marketHours = sim::Market::Hours::AlwaysOpen;
    sim::TradingService service(options);
    sim::SimServer server;
    if (server.start() <= 0)
        return -1;
    service.installQuote(server);
    const QUrl url(QString::fromStdString(server.url(kQuoteList)));

    ZubDotNet net;
    net.timeOut = 10000;
    // The first GET opens the connection the others may keep.
    if (net.DownloadData(url).isEmpty())
        return -1;
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray reply = net.DownloadData(url);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (reply.isEmpty() || net.statusCode != 200)
            return -1;
    }
    std::sort(ms.begin(), ms.end());
    return (ms[24] + ms[25]) / 2;
}

// Tcp: ActiveOpens of this network namespace: the connections its programs have opened.
qint64 activeOpens()
{
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/net/snmp")).split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith("Tcp:") || !lines.at(i + 1).startsWith("Tcp:"))
            continue;
        const QList<QByteArray> names = lines.at(i).simplified().split(' ');
        const QList<QByteArray> values = lines.at(i + 1).simplified().split(' ');
        const int at = names.indexOf("ActiveOpens");
        return at >= 0 ? values.value(at).toLongLong() : -1;
    }
    return -1;
}

// Whether this process is in a network namespace of its own, as scripts/bench-net makes it
// (no interface but the loopback and the delay's device); else every program of the machine
// counts in ActiveOpens.
bool privateNetwork()
{
    // /proc/net/dev lists the interfaces of this process's namespace, after two heading lines.
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/net/dev")).split('\n').mid(2);
    for (const QByteArray &line : lines) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed();
        if (!name.isEmpty() && name != "lo" && name != "dly")
            return false;
    }
    return !lines.isEmpty();
}

#ifdef ZUB_PROGRAM

QString local(quint16 port, const char *path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
}

bool portOpen(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(200);
}

// TCP connections of a process that the other end closed and the process did not (CLOSE-WAIT).
int closeWaitOf(qint64 pid)
{
    QSet<QByteArray> inodes;
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        const int open = target.indexOf(QLatin1String("socket:["));
        if (open >= 0)
            inodes.insert(target.mid(open + 8).chopped(1).toLatin1());
    }
    int n = 0;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        for (const QByteArray &line : readAll(QString::fromLatin1(table)).split('\n').mid(1)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // st 08 is CLOSE-WAIT; the inode is the tenth field.
            if (f.size() > 9 && f.at(3) == "08" && inodes.contains(f.at(9)))
                ++n;
        }
    }
    return n;
}

int freeDisplay()
{
    for (int n = 90; n < 200; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

// Connections opened per minute by the logged-in idle program; < 0 when it did not get there.
// Also the connections it holds that the server closed, at the end (CLOSE-WAIT).
double idleOpensPerMinute(int seconds, int *closeWait)
{
    *closeWait = -1;
    quint16 ports[4] = {};
    {
        // Free ports for the service, held together so that they differ.
        QTcpServer held[4];
        for (int i = 0; i < 4; ++i) {
            if (!held[i].listen(QHostAddress::LocalHost, 0))
                return -1;
            ports[i] = held[i].serverPort();
        }
    }
    const quint16 trade = ports[0], quote = ports[1], log = ports[2], update = ports[3];
    QProcess service;
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(QStringLiteral(ZUB_SIMSERVICE),
                  {QStringLiteral("--market-hours"), QStringLiteral("always"), QStringLiteral("--trade-port"),
                   QString::number(trade), QStringLiteral("--quote-port"), QString::number(quote),
                   QStringLiteral("--log-port"), QString::number(log), QStringLiteral("--update-port"),
                   QString::number(update)});
    if (!waitFor([&] { return portOpen(trade) && portOpen(quote); }, 60000)) {
        std::fprintf(stderr, "the simulated service did not start\n");
        return -1;
    }

    const int display = freeDisplay();
    QProcess xvfb;
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    double perMinute = -1;
    QTemporaryDir root;
    QProcess program;
    if (display >= 0 &&
        waitFor([display] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 10000)) {
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        const QString copy = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
        QFile::copy(qEnvironmentVariable("ZUB_PROGRAM", QStringLiteral(ZUB_PROGRAM)), copy);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"),
                   qEnvironmentVariable("ZUB_DRIVER_PLUGINS", QStringLiteral(ZUB_DRIVER_PLUGINS)));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
        env.insert(QStringLiteral("ZUB_DRIVER"), QStringLiteral("idle"));
        const QString out = root.filePath(QStringLiteral("out"));
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
        env.insert(QStringLiteral("ZUB_DRIVER_TRADE_URL"), local(trade, "/v1/"));
        env.insert(QStringLiteral("ZUB_DRIVER_QUOTE_URL"), local(quote, "/"));
        env.insert(QStringLiteral("ZUB_DRIVER_LOG_URL"), local(log, "/log"));
        env.insert(QStringLiteral("ZUB_DRIVER_UPDATE_URL"), local(update, "/apps/list"));
        // A single-instance segment of its own, so a client the user has open does not stop the run.
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(copy, {QStringLiteral(ZUB_ENTRY_TOKEN)});
        const QString driverLog = out + QStringLiteral("/driver.log");
        program.waitForStarted();
        waitFor(
            [&] {
                const QByteArray text = readAll(driverLog);
                return text.contains(" IDLE") || text.contains(" FAIL ") || program.state() != QProcess::Running;
            },
            shortRun() ? 40000 : 180000);
        if (readAll(driverLog).contains(" IDLE") && program.state() == QProcess::Running) {
            // Past the start-up work.
            QThread::sleep(shortRun() ? 1 : 10);
            const qint64 before = activeOpens();
            QElapsedTimer clock;
            clock.start();
            QThread::sleep(ulong(seconds));
            const qint64 after = activeOpens();
            if (program.state() == QProcess::Running && before >= 0)
                perMinute = (after - before) * 60000.0 / clock.elapsed();
            *closeWait = closeWaitOf(program.processId());
        } else {
            std::fprintf(stderr, "the program did not reach its first chart:\n%s\n", readAll(driverLog).constData());
        }
    } else {
        std::fprintf(stderr, "Xvfb did not start\n");
    }
    program.kill();
    program.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    service.terminate();
    service.waitForFinished(5000);
    return perMinute;
}

#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = shortRun() ? 5 : argc > 1 ? std::max(10, atoi(argv[1])) : 60;
    const int rtt = qEnvironmentVariableIntValue("ZUB_BENCH_RTT_MS");
    bool ok = true;

    const double median = quoteListMedian();
    if (median < 0) {
        std::printf("%-58s %12s\n", "quote list GET, median of 50 through one client", "failed");
        ok = false;
    } else {
        std::printf("%-58s %9.2f ms   target: within 1.2x of one round trip\n",
                    "quote list GET, median of 50 through one client", median);
        if (rtt > 0)
            std::printf("%-58s %9.2fx   (round trip %d ms)\n", "  ratio to one round trip", median / rtt, rtt);
    }

#ifdef ZUB_PROGRAM
    int closeWait = -1;
    const double perMinute = idleOpensPerMinute(seconds, &closeWait);
    const char *name = "connections opened per minute, idle logged-in program";
    if (perMinute < 0) {
        std::printf("%-58s %12s\n", name, "failed");
        ok = false;
    } else {
        std::printf("%-58s %9.1f      target: at most 10 (%d s measured)\n", name, perMinute, seconds);
        std::printf("%-58s %9d      target: 0 but those closed in the last seconds\n",
                    "  connections the server closed, still held (CLOSE-WAIT)", closeWait);
        if (!privateNetwork())
            std::printf("  (counted machine-wide: other programs' connections count too; scripts/bench-net "
                        "counts the program alone)\n");
    }
#else
    Q_UNUSED(seconds)
    std::printf("connections opened by the idle program: not measured (no program in this build)\n");
#endif
    return ok ? 0 : 1;
}
