// zub-simservice: the simulated trading service on the default edition's ports,
// for running the client locally. Stops cleanly on SIGINT or SIGTERM.
#include "simservice/simserver.h"
#include "simservice/tradingservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

namespace {

// Leaves port at its default and returns true when the option is absent; a value that is not a
// whole number, or lies outside 1 to 65535, prints why and returns false.
bool portOption(const QCommandLineParser &parser, const QString &name, int &port)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 1 || value > 65535) {
        std::fprintf(stderr, "zub-simservice: --%s needs a port from 1 to 65535, not \"%s\"\n", qPrintable(name),
                     qPrintable(parser.value(name)));
        return false;
    }
    port = value;
    return true;
}

// "yyyy-MM-ddThh:mm[:ss]" or "hh:mm[:ss]" (today) in local time; 0 when unreadable.
qint64 clockStart(const QString &text)
{
    // The full ISO date and time is tried first, then a time with seconds, then without; a time
    // alone is placed on today's date in local time.
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) {
        QTime time = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(text, QStringLiteral("hh:mm"));
        if (time.isValid())
            at = QDateTime(QDate::currentDate(), time);
    }
    return at.isValid() ? at.toMSecsSinceEpoch() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocking happens before QCoreApplication or any server exists, so no thread can take SIGINT
    // or SIGTERM with the default action, which would end the process without stopping the
    // servers.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zub-simservice"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated trading service (trade, quote, log and update servers)"));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("seed"), QStringLiteral("Seed of the price walk (default 1)."), QStringLiteral("n")},
        {QStringLiteral("state"),
         QStringLiteral("Keep the state in this SQLite database, read at start: every change is committed "
                        "before its reply goes out. A state file of an earlier version is imported once."),
         QStringLiteral("file")},
        {QStringLiteral("trade-port"), QStringLiteral("Trade server port (default 4002)."), QStringLiteral("port")},
        {QStringLiteral("quote-port"), QStringLiteral("Quote and quote-list server port (default 7794)."),
         QStringLiteral("port")},
        {QStringLiteral("log-port"), QStringLiteral("Log collector port (default 5745)."), QStringLiteral("port")},
        {QStringLiteral("update-port"), QStringLiteral("Update server port (default 3000)."), QStringLiteral("port")},
        {QStringLiteral("demo-user"), QStringLiteral("Name of the demo account (default demo)."),
         QStringLiteral("name")},
        {QStringLiteral("demo-password"), QStringLiteral("Password of the demo account (default demo123)."),
         QStringLiteral("password")},
        {QStringLiteral("market-hours"),
         QStringLiteral("\"listed\": each instrument trades in its listed hours (default); \"always\": every "
                        "instrument trades at any hour."),
         QStringLiteral("hours")},
        {QStringLiteral("clock"),
         QStringLiteral("Start the service's clock at this local time, yyyy-MM-ddThh:mm[:ss] or hh:mm[:ss] (today), "
                        "instead of now; it runs on from there."),
         QStringLiteral("time")},
    });
    // parse() only reports, where process() would exit on its own, so a bad option ends here with
    // exit code 2 and this program's message.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "zub-simservice: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // The service takes options only; any bare argument is an error.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "zub-simservice: unexpected argument \"%s\"\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    sim::TradingOptions options;
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        options.seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "zub-simservice: --seed needs a whole number, not \"%s\"\n",
                         qPrintable(parser.value(QStringLiteral("seed"))));
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("market-hours")) &&
        !sim::Market::hoursFromText(parser.value(QStringLiteral("market-hours")), options.marketHours)) {
        std::fprintf(stderr, "zub-simservice: --market-hours is \"listed\" or \"always\", not \"%s\"\n",
                     qPrintable(parser.value(QStringLiteral("market-hours"))));
        return 2;
    }
    if (parser.isSet(QStringLiteral("clock"))) {
        // clockStart returns 0 for text it cannot read, so 0 here means the option was unreadable.
        options.clockMs = clockStart(parser.value(QStringLiteral("clock")));
        if (options.clockMs == 0) {
            std::fprintf(stderr, "zub-simservice: --clock needs yyyy-MM-ddThh:mm[:ss] or hh:mm[:ss], not \"%s\"\n",
                         qPrintable(parser.value(QStringLiteral("clock"))));
            return 2;
        }
    }
    // The defaults of each server, each replaced only when its option is given.
    int tradePort = 4002, quotePort = 7794, logPort = 5745, updatePort = 3000;
    if (!portOption(parser, QStringLiteral("trade-port"), tradePort) ||
        !portOption(parser, QStringLiteral("quote-port"), quotePort) ||
        !portOption(parser, QStringLiteral("log-port"), logPort) ||
        !portOption(parser, QStringLiteral("update-port"), updatePort))
        return 2;
    const QList<int> ports = {tradePort, quotePort, logPort, updatePort};
    for (int k = 0; k < ports.size(); ++k) {
        // indexOf finds the first equal entry, so a repeated port is caught at its second place:
        // with trade and log both 4002, k = 2 finds index 0.
        if (ports.indexOf(ports[k]) != k) {
            std::fprintf(stderr, "zub-simservice: port %d is given twice\n", ports[k]);
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("demo-user"))) {
        options.demoUser = parser.value(QStringLiteral("demo-user"));
        // A name of spaces alone is refused, but a name that passes is kept as typed, untrimmed.
        if (options.demoUser.trimmed().isEmpty()) {
            std::fprintf(stderr, "zub-simservice: --demo-user must not be empty\n");
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("demo-password"))) {
        options.demoPassword = parser.value(QStringLiteral("demo-password"));
        if (options.demoPassword.size() < 6) {
            std::fprintf(stderr, "zub-simservice: --demo-password needs at least 6 characters\n");
            return 2;
        }
    }
    // The demo account is made with the service; a state read from the file replaces it.
    const QString statePath = parser.value(QStringLiteral("state"));

    sim::TradingService service(options);
    // The ports first: a start that cannot listen leaves the state's files as they are. Requests
    // wait until the state is loaded.
    service.holdRequests();
    // Each server gets its routes installed before it starts listening, so a request never reaches
    // a server without handlers.
    sim::SimServer trade, quote, log, update;
    service.installTrade(trade);
    service.installQuote(quote);
    service.installLog(log);
    service.installUpdate(update);
    // One table drives both the start loop and the stop loop, so the four servers start and stop
    // in the same order.
    const struct
    {
        sim::SimServer *server;
        int port;
        const char *what;
    } servers[] = {{&trade, tradePort, "trade"},
                   {&quote, quotePort, "quote"},
                   {&log, logPort, "log"},
                   {&update, updatePort, "update"}};
    // A start refused after binding ends at once: a request that came meanwhile waits for a state
    // that is never there, and nothing of the service's own ending may touch the files.
    auto refuseStart = [] {
        std::fflush(stderr);
        std::_Exit(1);
        return 1;
    };
    for (const auto &s : servers) {
        // start returns the port actually bound; anything else is taken as failure, and only the
        // loopback address is bound.
        if (s.server->start(s.port, "127.0.0.1") != s.port) {
            std::fprintf(stderr, "zub-simservice: cannot listen on 127.0.0.1:%d for the %s server (port in use?)\n",
                         s.port, s.what);
            return refuseStart();
        }
    }

    bool demoFromState = false; // its password is the one saved, not the option's
    if (!statePath.isEmpty()) {
        // One service per database, by the database's own lock: a second one is refused here.
        QString error;
        bool found = false;
        // Either reads an existing database and replaces the in-memory state (found is true), or
        // writes the whole current state into a new, empty one; refused, the process ends at once
        // through refuseStart.
        if (!service.keepState(statePath, &error, &found)) {
            std::fprintf(stderr, "zub-simservice: cannot keep the state in %s: %s\n", qPrintable(statePath),
                         qPrintable(error));
            return refuseStart();
        }
        // A state saved by an older run keeps its accounts; the demo account is added when missing.
        demoFromState = found;
        // The demo account is added only when the loaded state lacks that name, so a saved account
        // and its password are never overwritten by the options.
        if (found && service.user(options.demoUser).isEmpty())
            demoFromState = service.addUser(options.demoUser, options.demoPassword, options.demoBalance, 2).isEmpty();
    }
    // Only after keepState has finished, so held requests run against the state the database
    // holds.
    service.releaseRequests();

    std::printf("zub-simservice listening on 127.0.0.1\n");
    std::printf("  trade server       %s\n", trade.url("/v1/").c_str());
    std::printf("  quote server       %s\n", quote.url("/").c_str());
    // The quote and quote-list services share one server, hence the same address twice.
    std::printf("  quote-list server  %s\n", quote.url("/").c_str());
    std::printf("  log collector      %s\n", log.url("/log").c_str());
    std::printf("  update list        %s\n", update.url("/apps/list").c_str());
    // Checked again after loading, since the account may come from the state, from the options, or
    // be absent.
    if (service.user(options.demoUser).isEmpty())
        std::printf("demo account: none\n");
    else if (demoFromState)
        std::printf("demo account: %s (password as saved in %s)\n", qPrintable(options.demoUser),
                    qPrintable(statePath));
    else
        std::printf("demo account: %s / %s\n", qPrintable(options.demoUser), qPrintable(options.demoPassword));
    std::printf("market hours: %s; clock %s\n",
                options.marketHours == sim::Market::Hours::AlwaysOpen ? "always open" : "as listed",
                qPrintable(QDateTime::fromMSecsSinceEpoch(service.nowMs()).toString(Qt::ISODate)));
    std::printf("seed %llu; stop with Ctrl+C\n", static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);

    int sig = 0;
    // The signals are blocked in every thread, so sigwait is the only place they are taken; the
    // main thread sleeps here until one arrives.
    sigwait(&stopSignals, &sig);
    std::printf("zub-simservice: signal %d, stopping\n", sig);
    // The servers stop first so no new request reaches the service, then the ticker stops.
    for (const auto &s : servers)
        s.server->stop();
    service.stopTicker();
    return 0; // every change is committed already: the database is only closed
}
