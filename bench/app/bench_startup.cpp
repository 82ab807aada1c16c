// Prints, over several runs of the real program against the simulated service: process start to
// the login dialog shown, and the login click to the main window with its first chart drawn. The
// service runs in this process on free ports chosen at run time, every instrument open at any
// hour, and the test plug-in points the program there, so a running client or service changes
// nothing.
//
// Beside each time it prints what the service saw in that span: the requests, how many of them
// came one after another (the longest chain of requests in which each reached the service only
// after the one before it had been answered and that answer had come back: a round trip the user
// waits for) and the connections the program opened. Over a delayed link (scripts/bench-startup-net)
// these are the round trips behind the time.
//
//   bench_startup [runs] [--list]          --list: the requests of the median run, one a line
//   ZUB_BENCH_RTT_MS=<round trip>          the delayed link's round trip (0: the plain loopback)
//   ZUB_BENCH_BASE="<dialog ms> <chart ms>" the plain loopback's figures, for the targets

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

struct Seen
{
    const char *server;
    sim::RecordedRequest request;
    int depth = 1; // its place in the longest chain of answers waited for that ends with it
    bool newConnection = false;
};

// What the service saw between two instants of one run.
struct Span
{
    int requests = 0;
    int sequential = 0; // the longest chain of requests that each waited for the one before
    int connections = 0;
    std::vector<Seen> list;
};

Span spanOf(std::vector<Seen> all, qint64 from, qint64 to, int rttMs)
{
    std::sort(all.begin(), all.end(),
              [](const Seen &a, const Seen &b) { return a.request.receivedMs < b.request.receivedMs; });
    QSet<int> portsBefore;
    for (const Seen &s : all)
        if (s.request.receivedMs < from)
            portsBefore.insert(s.request.clientPort);
    Span span;
    QSet<int> ports;
    for (const Seen &s : all) {
        if (s.request.receivedMs < from || s.request.receivedMs > to)
            continue;
        Seen seen = s;
        // A request that needed an earlier one's answer reaches the service a whole round trip
        // after that answer left it; one sent beside it comes sooner. A tenth of the round trip
        // is left for the program's own work between the two.
        for (const Seen &before : span.list)
            if (before.request.answeredMs > 0 && seen.request.receivedMs > before.request.answeredMs + rttMs * 9 / 10)
                seen.depth = std::max(seen.depth, before.depth + 1);
        seen.newConnection = !portsBefore.contains(seen.request.clientPort) && !ports.contains(seen.request.clientPort);
        ports.insert(seen.request.clientPort);
        span.requests += 1;
        span.connections += seen.newConnection ? 1 : 0;
        span.sequential = std::max(span.sequential, seen.depth);
        span.list.push_back(seen);
    }
    return span;
}

struct Run
{
    qint64 toLogin = 0;
    qint64 toChart = 0;
    Span beforeDialog;
    Span path;
    qint64 clicked = 0;
};

template <typename T> T medianBy(std::vector<Run> runs, T Run::*field)
{
    std::sort(runs.begin(), runs.end(), [field](const Run &a, const Run &b) { return a.*field < b.*field; });
    return runs.at(runs.size() / 2).*field;
}

int medianOf(const std::vector<Run> &runs, int (*pick)(const Run &))
{
    std::vector<int> v;
    for (const Run &r : runs)
        v.push_back(pick(r));
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--list") == 0)
            list = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    const int rtt = qEnvironmentVariableIntValue("ZUB_BENCH_RTT_MS");
    const QStringList base = qEnvironmentVariable("ZUB_BENCH_BASE").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qint64 baseLogin = base.size() == 2 ? base.at(0).toLongLong() : -1;
    const qint64 baseChart = base.size() == 2 ? base.at(1).toLongLong() : -1;

    sim::TradingOptions options;
    options.marketHours = sim::Market::Hours::AlwaysOpen;
    sim::TradingService service(options);
    sim::SimServer trade, quote, log, update;
    service.installTrade(trade);
    service.installQuote(quote);
    service.installLog(log);
    service.installUpdate(update);
    const struct
    {
        sim::SimServer *server;
        const char *name;
    } servers[] = {{&trade, "trade"}, {&quote, "quote"}, {&log, "log"}, {&update, "update"}};
    for (const auto &s : servers) {
        if (s.server->start(0, "127.0.0.1") <= 0) {
            std::fprintf(stderr, "the simulated service cannot listen on 127.0.0.1\n");
            return 2;
        }
    }

    std::vector<Run> done;
    for (int i = 0; i < runs; ++i) {
        for (const auto &s : servers)
            s.server->clearRequests();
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
        env.insert(QStringLiteral("ZUB_DRIVER_TICK_MS"), QStringLiteral("10"));
        env.insert(QStringLiteral("ZUB_DRIVER_OUT"), root.filePath(QStringLiteral("out")));
        env.insert(QStringLiteral("ZUB_DRIVER_TRADE_URL"), QString::fromStdString(trade.url("/v1/")));
        env.insert(QStringLiteral("ZUB_DRIVER_QUOTE_URL"), QString::fromStdString(quote.url("/")));
        env.insert(QStringLiteral("ZUB_DRIVER_LOG_URL"), QString::fromStdString(log.url("/log")));
        env.insert(QStringLiteral("ZUB_DRIVER_UPDATE_URL"), QString::fromStdString(update.url("/apps/list")));
        // A single-instance segment of its own, so an open client does not stop the run.
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(root.filePath(QStringLiteral("stderr.txt")));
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
        std::vector<Seen> seen;
        for (const auto &s : servers)
            for (const sim::RecordedRequest &r : s.server->requests())
                seen.push_back(Seen{s.name, r});
        Run run;
        run.clicked = m.value(QStringLiteral("LOGIN_CLICKED"));
        run.toLogin = m.value(QStringLiteral("LOGIN_SHOWN")) - started;
        run.toChart = m.value(QStringLiteral("CHART_DRAWN")) - run.clicked;
        run.beforeDialog = spanOf(seen, started, m.value(QStringLiteral("LOGIN_SHOWN")), rtt);
        run.path = spanOf(seen, run.clicked, m.value(QStringLiteral("CHART_DRAWN")), rtt);
        done.push_back(run);
    }
    if (done.empty()) {
        std::fprintf(stderr, "no run reached the chart\n");
        return 1;
    }

    const qint64 toLogin = medianBy(done, &Run::toLogin);
    const qint64 toChart = medianBy(done, &Run::toChart);
    QByteArray loginTarget = "< 1000";
    QByteArray chartTarget = "< 1500";
    if (rtt > 0 && baseLogin >= 0) {
        loginTarget = QStringLiteral("<= %1 (loopback %2 + 10%)").arg(baseLogin * 11 / 10).arg(baseLogin).toUtf8();
        chartTarget =
            QStringLiteral("<= %1 (loopback %2 + 6 x %3)").arg(baseChart + 6 * rtt).arg(baseChart).arg(rtt).toUtf8();
    } else if (rtt > 0) {
        loginTarget = "loopback + 10%";
        chartTarget = QStringLiteral("loopback + 6 x %1").arg(rtt).toUtf8();
    }
    if (rtt > 0)
        std::printf("MorvaneQuorin start-up over a %d ms round trip (median of %d runs)\n", rtt, int(done.size()));
    else
        std::printf("MorvaneQuorin start-up on the plain loopback (median of %d runs)\n", int(done.size()));
    std::printf("%-58s %6s   %s\n", "", "ms", "target");
    std::printf("%-58s %6lld   %s\n", "process start -> login dialog shown", toLogin, loginTarget.constData());
    std::printf("%-58s %6d\n", "  requests before the dialog",
                medianOf(done, [](const Run &r) { return r.beforeDialog.requests; }));
    std::printf("%-58s %6lld   %s\n", "login click -> main window, first chart drawn", toChart,
                chartTarget.constData());
    std::printf("%-58s %6d\n", "  requests on the way", medianOf(done, [](const Run &r) { return r.path.requests; }));
    // Without a delay every request is answered before the next is sent, needed or not.
    if (rtt > 0)
        std::printf("%-58s %6d\n", "  of them one after another (answers waited for)",
                    medianOf(done, [](const Run &r) { return r.path.sequential; }));
    else
        std::printf("%-58s %6s\n", "  of them one after another (answers waited for)", "-");
    std::printf("%-58s %6d\n", "  connections opened", medianOf(done, [](const Run &r) { return r.path.connections; }));
    std::printf("runs completed: %d of %d\n", int(done.size()), runs);
    // For scripts: the two medians, to give the delayed runs their targets.
    std::printf("figures: %lld %lld\n", toLogin, toChart);

    if (list) {
        // The run whose login -> chart time is the median one.
        std::vector<Run> byChart = done;
        std::sort(byChart.begin(), byChart.end(), [](const Run &a, const Run &b) { return a.toChart < b.toChart; });
        const Run &run = byChart.at(byChart.size() / 2);
        std::printf("each run (start -> dialog, click -> chart):");
        for (const Run &r : done)
            std::printf(" %lld/%lld", r.toLogin, r.toChart);
        std::printf("\n");
        std::printf("requests of the median run (ms after the click: received, answered; chain depth; * new "
                    "connection):\n");
        for (const Seen &s : run.path.list)
            std::printf("  %6lld %6lld  %2d %s %-6s %-4s %s\n", qint64(s.request.receivedMs - run.clicked),
                        qint64(s.request.answeredMs - run.clicked), s.depth, s.newConnection ? "*" : " ", s.server,
                        s.request.method.c_str(), s.request.path.c_str());
    }
    return 0;
}
