// The client core after its service went away: a restart that loses every session (the token
// is renewed at once, by one thread for all, and a refused renewal is reported as such), and
// the real service program killed and started again or paused with SIGSTOP/SIGCONT.

#include "childstderr.h"
#include "coretestsupport.h"
#include "serviceports.h"

#include <vakpricethread.h>
#include <zubdotnet.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

using namespace coretest;

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, a
// request may take seconds.
constexpr int kPatientMs = 60000;

QString tradeOffer(ZubCommon *c)
{
    for (const VakModeView &offer : c->getVakModeList(PlayTypeShortTerm))
        if (offer.code == QLatin1String("CL"))
            return offer.trade;
    return QString();
}

// The stand-alone service program on ports of its own, with every instrument open at any hour;
// started again, it listens on the same ports.
class ServiceProcess
{
public:
    ServiceProcess() : ports(zubtest::freePorts(4)) {}
    ~ServiceProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
        keepChildStderr(process.readAllStandardError(), QStringLiteral("zub-simservice"));
    }
    bool start()
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(qEnvironmentVariable("ZUB_SIMSERVICE"), zubtest::servicePortOptions(ports)
                                                                  << QStringLiteral("--market-hours")
                                                                  << QStringLiteral("always"));
        if (!process.waitForStarted(5000))
            return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("seed") && t.elapsed() < 10000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        return out.contains("seed");
    }
    // A stop or continue takes effect when each of the program's threads is next scheduled; it
    // is waited for, so that the client's next request meets the program as the test means.
    void signal(int sig)
    {
        const qint64 pid = process.processId();
        ::kill(pid_t(pid), sig);
        if (sig != SIGSTOP && sig != SIGCONT)
            return;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        auto allStopped = [&] {
            for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile stat(tasks.filePath(t + QStringLiteral("/stat")));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray line = stat.readAll();
                const int end = line.lastIndexOf(')');
                if (end >= 0 && end + 2 < line.size() && line.at(end + 2) != 'T' && line.at(end + 2) != 't')
                    return false;
            }
            return true;
        };
        QElapsedTimer t;
        t.start();
        while (allStopped() != (sig == SIGSTOP) && t.elapsed() < 5000)
            QThread::msleep(5);
    }
    QString base(int k, const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(ports[k]).arg(QLatin1String(path));
    }

    zubtest::ChildProcess process;
    QList<int> ports;
};
} // namespace

class tst_CoreRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restartRenewsTheTokenAtOnce();
    void orderAndSaleRenewTheirToken();
    void oneThreadRenewsForAll();
    void refusedRenewalIsReported();
    void realServiceKilledAndStalled();
    void assetListAskedAgainUntilItComes();

private:
    void restart(const QString &password = QString());

    sim::SimServer real;
    std::unique_ptr<sim::TradingService> service;
    std::unique_ptr<ZubCommon> c;
};

void tst_CoreRecovery::init()
{
    sim::TradingOptions options;
    options.startTicker = false;
    options.marketHours = sim::Market::Hours::AlwaysOpen; // what is bought trades at any hour
    service = std::make_unique<sim::TradingService>(options);
    QVERIFY(real.start() > 0);
    service->installAll(real);
    c = std::make_unique<ZubCommon>();
    useServer(c.get(), real);
    QCOMPARE(c->Login("demo", "demo123"), 0);
    QVERIFY(c->getUserTodayCount().count >= 0);
}

void tst_CoreRecovery::cleanup()
{
    c.reset();
    real.stop();
    real.clearRequests();
    real.clearFaults();
}

// The service starts again on the same port with its accounts but none of its sessions.
void tst_CoreRecovery::restart(const QString &password)
{
    const int port = real.port();
    real.stop();
    sim::TradingOptions options;
    options.startTicker = false;
    options.marketHours = sim::Market::Hours::AlwaysOpen; // what is bought trades at any hour
    service = std::make_unique<sim::TradingService>(options);
    if (!password.isEmpty())
        QVERIFY(service->setPassword(QStringLiteral("demo"), password));
    service->installAll(real);
    QCOMPARE(real.start(port), port);
    real.clearRequests();
}

void tst_CoreRecovery::restartRenewsTheTokenAtOnce()
{
    const QString before = c->getAccessToken();
    restart();
    QSignalSpy connection(c.get(), &ZubCommon::onHttpConnectTypeChanged);
    QSignalSpy refused(c.get(), &ZubCommon::onRenewalRefused);
    // One cycle of the account poller: the figures come, and the connection was never called lost.
    const VakUserTodayCountView counts = c->getUserTodayCount();
    Q_UNUSED(counts)
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
    QVERIFY(c->getAccessToken() != before);
    QVERIFY(c->getLogined());
    QCOMPARE(c->getUserAmount(), 100000.0);
    for (const QList<QVariant> &args : qAsConst(connection))
        QVERIFY2(args.at(1).toBool(), "the connection was reported lost");
    QCOMPARE(refused.count(), 0);
    // The orders poller's page comes with the new token, and trading works again.
    VakOrder *page = c->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
    QCOMPARE(page->info->total, 0);
    qDeleteAll(*page->data);
    delete page;
    QVERIFY(!c->getOrderBuyReturnId(tradeOffer(c.get()), 1, QStringLiteral("100"), QStringLiteral("60")).isEmpty());
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
}

// An order or a sale sent with the rejected token, before any poller has renewed it: the
// token is renewed and the request sent again; the service holds one order and one sale.
void tst_CoreRecovery::orderAndSaleRenewTheirToken()
{
    const QString offer = tradeOffer(c.get());
    restart();
    const QString id = c->getOrderBuyReturnId(offer, 1, QStringLiteral("100"), QStringLiteral("60"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(service->orders(QStringLiteral("demo")).size(), 1);
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
    service->advance(1000);
    restart();
    bool inDoubt = true;
    // The new service knows no order of the old one: a clear refusal, after one renewal.
    QVERIFY(!c->getSellOrder(id, &inDoubt));
    QVERIFY(!inDoubt);
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
    QCOMPARE(countTo(real, "/v1/orders/sell"), 2);
}

// The pollers run on threads of their own and all meet the rejected token at once: one login.
void tst_CoreRecovery::oneThreadRenewsForAll()
{
    restart();
    sim::Fault slow; // the renewal's login takes a while, so the others meet it under way
    slow.delayMs = 300;
    real.setFault("POST", "/v1/authorize", slow);
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> pages{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create([this, &pages] {
            for (int round = 0; round < 3; ++round) {
                VakOrder *page = c->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
                // An answered page of today's orders has its total set to its size, 0 here;
                // only whether the service answered is of interest: count the requests below.
                qDeleteAll(*page->data);
                delete page;
                ++pages;
                QThread::msleep(200);
            }
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        QVERIFY(t->wait(30000));
    QCOMPARE(pages.load(), 12);
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
    // The last round of every thread went out with the new token and was answered.
    const QString token = c->getAccessToken();
    int withNewToken = 0;
    for (const sim::RecordedRequest &r : requestsTo(real, "/v1/orders/today"))
        withNewToken += query(r.target)[QStringLiteral("access_token")] == token ? 1 : 0;
    QVERIFY2(withNewToken >= 4, qPrintable(QString::number(withNewToken)));
}

// The password was changed elsewhere while the service was down: the new login is refused,
// which is said plainly (not as a network fault), and not tried again on every request.
void tst_CoreRecovery::refusedRenewalIsReported()
{
    restart(QStringLiteral("changed1"));
    QSignalSpy refused(c.get(), &ZubCommon::onRenewalRefused);
    c->getUserTodayCount();
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0).toInt(), 21302);
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
    for (int i = 0; i < 3; ++i) {
        c->getUserTodayCount();
        VakOrder *page = c->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
        qDeleteAll(*page->data);
        delete page;
    }
    QCOMPARE(countTo(real, "/v1/authorize"), 1);
    QCOMPARE(refused.count(), 1);
}

// The service program itself: paused (SIGSTOP) past the client's time-outs, then resumed; then
// killed and started again, so that every session is lost. The client needs no new login by
// hand for either, and trades again.
void tst_CoreRecovery::realServiceKilledAndStalled()
{
    if (qEnvironmentVariableIsEmpty("ZUB_SIMSERVICE"))
        QSKIP("ZUB_SIMSERVICE names the service program");
    ServiceProcess svc;
    QVERIFY(svc.start());
    ZubCommon client;
    client.AddHQService(svc.base(0, "/v1/"), QStringLiteral("线路"), svc.base(1, "/"), svc.base(1, "/"));
    QCOMPARE(client.Login("demo", "demo123"), 0);
    const QString offer = tradeOffer(&client);
    QVERIFY(!offer.isEmpty());
    QVERIFY(client.getUserTodayCount().count == 0);
    QSignalSpy connection(&client, &ZubCommon::onHttpConnectTypeChanged);

    // Short time-outs only while the service is paused, so that its requests end soon; with the
    // service running, a sanitizer build on a busy machine may take longer than they allow.
    int usual[ZubCommon::NetKindCount] = {};
    for (int k = 0; k < ZubCommon::NetKindCount; ++k) {
        ZubDotNet *net = client.netClient(ZubCommon::NetKind(k));
        usual[k] = net->timeOut;
        net->timeOut = 400;
    }
    svc.signal(SIGSTOP);
    client.getUserTodayCount();
    QCOMPARE(connection.count(), 1);
    QCOMPARE(connection.last().at(1).toBool(), false);
    bool inDoubt = false;
    QVERIFY(client.getOrderBuyReturnId(offer, 1, QStringLiteral("100"), QStringLiteral("60"), &inDoubt).isEmpty());
    QVERIFY2(inDoubt, "an unanswered order read as refused");
    svc.signal(SIGCONT);
    for (int k = 0; k < ZubCommon::NetKindCount; ++k)
        client.netClient(ZubCommon::NetKind(k))->timeOut = usual[k];
    client.getUserTodayCount();
    QCOMPARE(connection.last().at(1).toBool(), true);
    // The order sent during the pause reached the service when it resumed: it is found.
    QTRY_VERIFY_WITH_TIMEOUT(!client.findPlacedOrder(QStringLiteral("CL"), 1, QStringLiteral("100"), 0).isEmpty(),
                             kPatientMs);

    svc.process.kill();
    QVERIFY(svc.process.waitForFinished(5000));
    QVERIFY(svc.start());
    const QString before = client.getAccessToken();
    const int reports = connection.count();
    client.getUserTodayCount();
    QVERIFY(client.getAccessToken() != before);
    QCOMPARE(connection.count(), reports); // the connection was never called lost
    QCOMPARE(client.getUserAmount(), 100000.0);
    QVERIFY(!client.getOrderBuyReturnId(tradeOffer(&client), 1, QStringLiteral("100"), QStringLiteral("60")).isEmpty());
}

// The price poller loads the asset list when it starts; when the service does not answer then,
// the quote list and the trading page would stay empty: the list is asked for again until it
// comes, and then handed on.
void tst_CoreRecovery::assetListAskedAgainUntilItComes()
{
    ZubCommon *common = ZubCommon::Instance;
    useServer(common, real);
    QCOMPARE(common->Login("demo", "demo123"), 0);
    sim::Fault lost;
    lost.drop = true;
    real.setFault("GET", "/v1/assets", lost);
    real.clearRequests();
    VakPriceThread poller;
    QSignalSpy loaded(&poller, &VakPriceThread::onLoadAssetFinished);
    poller.start();
    // The first, empty load; one request may be sent more than once by the network layer, so
    // the asking again is counted from the end of that load.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kPatientMs);
    const int firstLoad = countTo(real, "/v1/assets");
    QVERIFY(firstLoad >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(countTo(real, "/v1/assets") > firstLoad, kPatientMs);
    QCOMPARE(loaded.count(), 1); // a list that did not come is no load
    real.clearFault("GET", "/v1/assets");
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, kPatientMs);
    QCOMPARE(common->getAssetViewList().size(), 8);
    const int asked = countTo(real, "/v1/assets");
    QTest::qWait(2500);
    QCOMPARE(countTo(real, "/v1/assets"), asked); // not again once it came
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
}

QTEST_GUILESS_MAIN(tst_CoreRecovery)
#include "tst_corerecovery.moc"
