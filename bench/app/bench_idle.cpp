// The idle cost of the whole client: the real program against the simulated service on free
// ports chosen at run time, on a virtual full-HD display (Xvfb 1920x1080), logged in through the test
// plug-in and then left alone. Over the measured time it prints the program's share of one
// core (user and system time from /proc) and its wake-ups per second (voluntary context
// switches of all its threads), with each thread's wake-ups, first with no position, then
// with open positions bought over HTTP (a cycle long enough to outlast the measurement).
// Not a test: it reports figures and their targets.
//
//   bench_idle [seconds=30] [positions=20]
//   ZUB_BENCH_SHORT=1 bench_idle    (a few seconds of each case, two positions: that it runs)
//
// ZUB_PROGRAM and ZUB_DRIVER_PLUGINS, when set, name another build's program and plug-in;
// ZUB_BASELINE_BUILD=<build folder> measures that build beside this one, over the same seconds
// against the same service (CPU time on a shared machine swings too much between runs to
// compare builds one after the other). Beside the case with no position it measures
// idle_floor twice, each on a display of its own: a bare Qt table of live prices, and the
// same table fed by the service's latest prices polled over HTTP at the client's pace. They
// are the least such a screen costs on this machine, without and with its network.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The service's ports, chosen when it starts.
quint16 g_tradePort = 0;
quint16 g_quotePort = 0;
quint16 g_logPort = 0;
quint16 g_updatePort = 0;

QString local(quint16 port, const char *path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
}

// A short run only shows that the benchmark works: its figures mean little.
bool shortRun()
{
    return qEnvironmentVariableIntValue("ZUB_BENCH_SHORT") > 0;
}

bool portOpen(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(200);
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

// What /proc tells of a process: its CPU time and each thread's voluntary context switches.
struct Sample
{
    double cpuSeconds = 0;
    QMap<qint64, QPair<QString, qint64>> switches; // thread id -> (name, voluntary switches)
    QMap<qint64, double> threadCpu;                // thread id -> CPU seconds
};

// User and system time of a /proc stat line, in seconds.
double cpuOf(const QByteArray &stat)
{
    // utime and stime are the 14th and 15th fields; the command name before them may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

Sample sampleOf(qint64 pid)
{
    Sample s;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    s.cpuSeconds = cpuOf(readAll(proc + QStringLiteral("stat")));
    const QStringList tasks = QDir(proc + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tasks) {
        QString name;
        qint64 voluntary = 0;
        for (const QByteArray &line : readAll(proc + QStringLiteral("task/%1/status").arg(tid)).split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                voluntary = line.mid(24).trimmed().toLongLong();
        }
        s.switches.insert(tid.toLongLong(), qMakePair(name, voluntary));
        s.threadCpu.insert(tid.toLongLong(), cpuOf(readAll(proc + QStringLiteral("task/%1/stat").arg(tid))));
    }
    return s;
}

QByteArray request(QNetworkAccessManager *net, const QString &method, const QUrl &url, const QByteArray &body = {})
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = method == QLatin1String("POST") ? net->post(req, body) : net->get(req);
    waitFor([reply] { return reply->isFinished(); }, 10000);
    const QByteArray out = reply->readAll();
    reply->deleteLater();
    return out;
}

// The play type the positions are bought in: the short-term page, whose offers run for minutes
// (the sixty-second page the client opens on has only one-minute cycles, which would end during
// the measurement). The client is shown that page, since each page lists only its own positions.
const int kPositionsPlayType = 0;

// Buys `count` positions for the demo account over HTTP in kPositionsPlayType, each with the
// longest cycle of the first trade that takes it; returns how many the service took.
int buyPositions(int count)
{
    QNetworkAccessManager net;
    QUrlQuery login;
    login.addQueryItem(QStringLiteral("username"), QStringLiteral("demo"));
    login.addQueryItem(QStringLiteral("password"), QStringLiteral("demo123"));
    const QString tradeUrl = local(g_tradePort, "/v1/");
    const QString token = QJsonDocument::fromJson(request(&net, QStringLiteral("POST"), QUrl(tradeUrl + "authorize"),
                                                          login.toString(QUrl::FullyEncoded).toUtf8()))
                              .object()
                              .value(QStringLiteral("access_token"))
                              .toString();
    if (token.isEmpty())
        return 0;
    int bought = 0;
    QUrl tradesUrl(tradeUrl + "trades");
    tradesUrl.setQuery(QStringLiteral("mode=%1&access_token=%2").arg(kPositionsPlayType).arg(token));
    const QJsonArray trades = QJsonDocument::fromJson(request(&net, QStringLiteral("GET"), tradesUrl)).array();
    for (const QJsonValue &t : trades) {
        const QJsonObject trade = t.toObject();
        QString cycle;
        int longest = 0;
        for (const QJsonValue &c : trade.value(QStringLiteral("cycle")).toArray()) {
            const int seconds = c.toObject().value(QStringLiteral("time")).toString().toInt();
            if (seconds > longest) {
                longest = seconds;
                cycle = QString::number(seconds);
            }
        }
        const QString money = trade.value(QStringLiteral("amounts")).toArray().first().toString();
        if (longest < 120 || money.isEmpty())
            continue;
        while (bought < count) {
            QUrlQuery form;
            form.addQueryItem(QStringLiteral("access_token"), token);
            form.addQueryItem(QStringLiteral("trade"), trade.value(QStringLiteral("trade")).toString());
            form.addQueryItem(QStringLiteral("direction"), QString::number(bought % 2));
            form.addQueryItem(QStringLiteral("money"), money);
            form.addQueryItem(QStringLiteral("cycle"), cycle);
            const QJsonObject reply =
                QJsonDocument::fromJson(request(&net, QStringLiteral("POST"), QUrl(tradeUrl + "orders/buy"),
                                                form.toString(QUrl::FullyEncoded).toUtf8()))
                    .object();
            if (reply.isEmpty() || reply.contains(QStringLiteral("error")))
                break;
            ++bought;
        }
        if (bought >= count)
            break;
    }
    return bought;
}

// A free X display number.
int freeDisplay()
{
    for (int n = 90; n < 200; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

struct Figures
{
    bool ok = false;
    double cpuPercent = 0;
    double wakeups = 0;
    QList<QPair<double, QString>> threads;   // wake-ups per second, thread name
    QList<QPair<double, QString>> threadCpu; // CPU % of a core, thread name
};

// A build to measure: its program and test plug-in. A reference program is no client: it
// runs on its own, without the plug-in or the service.
struct Build
{
    QString name;
    QString program;
    QString plugins;
    bool reference = false;
    QStringList arguments; // a reference program's own
};

// One program on a virtual display of its own, logged in through the test plug-in.
struct Client
{
    QProcess xvfb;
    QProcess program;
    QTemporaryDir root;
    QString log;
    bool reference = false; // a reference program: running is all it needs to be measured

    // playType >= 0: the client shows that play type's page (where the bought positions are
    // listed) before it is left alone.
    bool start(const Build &build, int display, int playType)
    {
        xvfb.setStandardOutputFile(QProcess::nullDevice());
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (display < 0 ||
            !waitFor([display] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 10000)) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return false;
        }
        reference = build.reference;
        if (reference) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
            program.setProcessEnvironment(env);
            program.setStandardOutputFile(QProcess::nullDevice());
            program.setStandardErrorFile(QProcess::nullDevice());
            program.start(build.program, build.arguments);
            return program.waitForStarted();
        }
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        const QString copy = root.filePath(QStringLiteral("bin/MorvaneQuorin"));
        QFile::copy(build.program, copy);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), build.plugins);
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zubdriver"));
        env.insert(QStringLiteral("ZUB_DRIVER"), QStringLiteral("idle"));
        if (playType >= 0)
            env.insert(QStringLiteral("ZUB_DRIVER_PLAY_TYPE"), QString::number(playType));
        const QString out = root.filePath(QStringLiteral("out"));
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), out);
        env.insert(QStringLiteral("ZUB_DRIVER_TRADE_URL"), local(g_tradePort, "/v1/"));
        env.insert(QStringLiteral("ZUB_DRIVER_QUOTE_URL"), local(g_quotePort, "/"));
        env.insert(QStringLiteral("ZUB_DRIVER_LOG_URL"), local(g_logPort, "/log"));
        env.insert(QStringLiteral("ZUB_DRIVER_UPDATE_URL"), local(g_updatePort, "/apps/list"));
        // A single-instance segment of its own: a client the user has open, or the other build
        // measured beside this one, does not stop the run.
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(root.filePath(QStringLiteral("stderr.txt")));
        program.start(copy, {QStringLiteral(ZUB_ENTRY_TOKEN)});
        log = out + QStringLiteral("/driver.log");
        return program.waitForStarted();
    }

    bool reachedIdle()
    {
        if (reference)
            return program.state() == QProcess::Running;
        waitFor(
            [&] {
                const QByteArray text = readAll(log);
                return text.contains(" IDLE") || text.contains(" FAIL ") || program.state() != QProcess::Running;
            },
            120000);
        if (readAll(log).contains(" IDLE"))
            return true;
        std::fprintf(stderr, "the program did not reach its first chart:\n%s\n", readAll(log).constData());
        return false;
    }

    ~Client()
    {
        program.kill();
        program.waitForFinished(5000);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

Figures figuresOf(const Sample &before, const Sample &after, double elapsed)
{
    Figures f;
    f.ok = true;
    f.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
    for (auto it = after.switches.constBegin(); it != after.switches.constEnd(); ++it) {
        const qint64 was = before.switches.value(it.key(), qMakePair(QString(), qint64(0))).second;
        const double perSecond = (it.value().second - was) / elapsed;
        f.wakeups += perSecond;
        f.threads << qMakePair(perSecond, it.value().first);
        const double cpu = after.threadCpu.value(it.key()) - before.threadCpu.value(it.key());
        f.threadCpu << qMakePair(100.0 * cpu / elapsed, it.value().first);
    }
    const auto byFigure = [](const auto &a, const auto &b) { return a.first > b.first; };
    std::sort(f.threads.begin(), f.threads.end(), byFigure);
    std::sort(f.threadCpu.begin(), f.threadCpu.end(), byFigure);
    return f;
}

// Each build's figures over the same seconds, all against one service: side by side, the
// builds see the same prices and share whatever else the machine is doing.
QVector<Figures> measure(const QVector<Build> &builds, int positions, int seconds)
{
    QVector<Figures> figures(builds.size());
    QProcess service;
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    // Every instrument open, so the positions are bought at any hour; the price walk is a
    // function of the service's clock, so a clock started at the same time of day gives every
    // run the same prices (how often the chart's price scale moves depends on them).
    service.start(QStringLiteral(ZUB_SIMSERVICE),
                  {QStringLiteral("--market-hours"), QStringLiteral("always"), QStringLiteral("--clock"),
                   QStringLiteral("10:30:00"), QStringLiteral("--trade-port"), QString::number(g_tradePort),
                   QStringLiteral("--quote-port"), QString::number(g_quotePort), QStringLiteral("--log-port"),
                   QString::number(g_logPort), QStringLiteral("--update-port"), QString::number(g_updatePort)});
    if (!waitFor([] { return portOpen(g_tradePort) && portOpen(g_quotePort); }, 60000)) {
        std::fprintf(stderr, "the simulated service did not start\n");
        return figures;
    }
    {
        std::vector<std::unique_ptr<Client>> clients;
        bool idle = true;
        for (const Build &build : builds) {
            clients.push_back(std::make_unique<Client>());
            idle = clients.back()->start(build, freeDisplay(), positions > 0 ? kPositionsPlayType : -1) && idle;
        }
        for (auto &c : clients)
            idle = idle && c->reachedIdle();
        if (idle) {
            if (positions > 0) {
                const int bought = buyPositions(positions);
                if (bought < positions)
                    std::fprintf(stderr, "only %d of %d positions bought\n", bought, positions);
            }
            // Past the start-up work, and with positions past the orders table's next full reload.
            QThread::sleep(shortRun() ? 2 : positions > 0 ? 25 : 10);
            QElapsedTimer clock;
            clock.start();
            QVector<Sample> before;
            for (auto &c : clients)
                before << sampleOf(c->program.processId());
            QThread::sleep(ulong(seconds));
            QVector<Sample> after;
            for (auto &c : clients)
                after << sampleOf(c->program.processId());
            const double elapsed = clock.nsecsElapsed() / 1e9;
            for (int i = 0; i < builds.size(); ++i)
                if (clients[size_t(i)]->program.state() == QProcess::Running)
                    figures[i] = figuresOf(before.at(i), after.at(i), elapsed);
        }
    }
    service.terminate();
    service.waitForFinished(5000);
    return figures;
}

void print(const QString &name, const char *target, const Figures &f)
{
    if (!f.ok) {
        std::printf("%-34s %12s\n", qPrintable(name), "failed");
        return;
    }
    std::printf("%-34s %12.2f %10s %14.1f\n", qPrintable(name), f.cpuPercent, target, f.wakeups);
    QStringList busiest;
    for (int i = 0; i < f.threads.size() && i < 8; ++i)
        if (f.threads.at(i).first >= 0.05)
            busiest << QStringLiteral("%1 %2").arg(f.threads.at(i).second).arg(f.threads.at(i).first, 0, 'f', 1);
    std::printf("    wake-ups by thread: %s\n", qPrintable(busiest.join(QStringLiteral(", "))));
    QStringList cpu;
    for (int i = 0; i < f.threadCpu.size() && i < 6; ++i)
        if (f.threadCpu.at(i).first >= 0.01)
            cpu << QStringLiteral("%1 %2").arg(f.threadCpu.at(i).second).arg(f.threadCpu.at(i).first, 0, 'f', 2);
    std::printf("    CPU %% by thread: %s\n", qPrintable(cpu.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = shortRun() ? 3 : argc > 1 ? std::max(30, atoi(argv[1])) : 30;
    const int positions = shortRun() ? 2 : argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    {
        // Free ports for the service, held together so that they differ.
        QTcpServer held[4];
        quint16 *ports[] = {&g_tradePort, &g_quotePort, &g_logPort, &g_updatePort};
        for (int i = 0; i < 4; ++i) {
            if (!held[i].listen(QHostAddress::LocalHost, 0)) {
                std::fprintf(stderr, "no free ports on 127.0.0.1\n");
                return 2;
            }
            *ports[i] = held[i].serverPort();
        }
    }
    QVector<Build> builds{{QStringLiteral("this build"),
                           qEnvironmentVariable("ZUB_PROGRAM", QStringLiteral(ZUB_PROGRAM)),
                           qEnvironmentVariable("ZUB_DRIVER_PLUGINS", QStringLiteral(ZUB_DRIVER_PLUGINS)),
                           false,
                           {}}};
    // ZUB_BASELINE_BUILD=<build folder of another checkout> measures that build beside this one.
    const QString baseline = qEnvironmentVariable("ZUB_BASELINE_BUILD");
    if (!baseline.isEmpty())
        builds.prepend({QStringLiteral("baseline"),
                        baseline + QStringLiteral("/bin/MorvaneQuorin"),
                        baseline + QStringLiteral("/driverplugins"),
                        false,
                        {}});
    struct Case
    {
        int positions;
        const char *target;
    };
    bool any = false;
    // Beside the first case, what a bare Qt table of live prices costs on the same display: on
    // its own, and fed by the latest prices of the service's eight instruments polled over HTTP
    // at the client's pace.
    const QVector<Build> floors{
        {QStringLiteral("reference: bare Qt price table"), QStringLiteral(ZUB_IDLE_FLOOR), QString(), true, {}},
        {QStringLiteral("reference: the same, polled over HTTP"),
         QStringLiteral(ZUB_IDLE_FLOOR),
         QString(),
         true,
         {QStringLiteral("--poll"), local(g_quotePort, "/last/NYMEX:CL|COMEX:GC|COMEX:SI|COMEX:HG|FX:EURUSD|"
                                                       "FX:GBPUSD|FX:USDJPY|HKEX:HSI")}}};
    std::printf("MorvaneQuorin idle, logged in, Xvfb 1920x1080, %d s measured\n", seconds);
    std::printf("%-34s %12s %10s %14s\n", "case", "CPU % core", "target", "wake-ups / s");
    for (const Case &c : {Case{0, "< 1.5"}, Case{positions, "< 2"}}) {
        QVector<Build> measured = builds;
        if (c.positions == 0)
            measured << floors;
        const QVector<Figures> f = measure(measured, c.positions, seconds);
        QString name =
            c.positions == 0 ? QStringLiteral("no position") : QStringLiteral("%1 open positions").arg(c.positions);
        for (int i = 0; i < measured.size(); ++i) {
            const Build &b = measured.at(i);
            if (b.reference) {
                print(b.name, "-", f.at(i));
                continue;
            }
            any = any || f.at(i).ok;
            print(builds.size() > 1 ? name + QStringLiteral(", ") + b.name : name, c.target, f.at(i));
        }
    }
    return any ? 0 : 1;
}
