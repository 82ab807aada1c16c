#include "coretestsupport.h"
#include "stoppedtradeserver.h"

#include <zubdotnet.h>

#include <httplib.h>

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using namespace coretest;

namespace {
enum class FaultKind
{
    Dropped,
    Malformed,
    HttpError,
    GatewayPage,
    Truncated,
    CutHeld,
    CutChunked,
    WrongTypes,
    Large,
    Endless,
    ForeignRedirect,
    Down,
    Slow,
};

// One request, the route its fault is put on, and a check that the caller saw the
// request's own failure result: empty text when it did, else what it saw instead.
struct Case
{
    QString name;
    std::string method;
    std::string path;
    std::function<QString()> run;
};

QString expect(bool ok, const QString &seen)
{
    return ok ? QString() : seen;
}

int posts(const sim::SimServer &server)
{
    int n = 0;
    for (const sim::RecordedRequest &r : server.requests())
        n += r.method == "POST" ? 1 : 0;
    return n;
}

QMap<QString, QByteArray> readTree(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files[f.fileName()] = f.readAll();
    }
    return files;
}
} // namespace
Q_DECLARE_METATYPE(FaultKind)

// The fault switches of the simulated service against every kind of request: each gives
// its failure result, nothing crashes, and good replies are read again afterwards.
class tst_CoreFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyRequest_data();
    void everyRequest();
    void recoversAfterFaults(); // after the slow row: waits for the delayed replies
    void acceptedReplyLost_data();
    void acceptedReplyLost();
    void requestNeverLeft_data();
    void requestNeverLeft();

private:
    static void shortTimeOuts(ZubCommon *client);
    static void patientTimeOuts(ZubCommon *client);
    std::vector<Case> cases();

    sim::SimServer real;
    sim::SimServer foreign; // another server that answers believable figures
    std::unique_ptr<sim::TradingService> service;
    std::unique_ptr<ZubCommon> c;
    QTemporaryDir appDir;
    QMap<QString, QByteArray> storedFiles; // settings files as they were before any fault
    int casesTried = 0;
    QString orderId;
    QString trade;
    int registrations = 0;
};

void tst_CoreFaults::initTestCase()
{
    sim::TradingOptions options;
    options.startTicker = false;
    service = std::make_unique<sim::TradingService>(options);
    service->setClockFrozen(true);
    service->setNow(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
    QVERIFY(real.start() > 0);
    service->installAll(real);
    QVERIFY(foreign.start() > 0);
    foreign.on("*", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"_id":"5f00000000000000000000ff","access_token":"foreign","expires_in":7200,)"
                        R"("username":"demo","amount":987654321,"count":7,"bet":700,"profit":70,"hold":1,)"
                        R"("status":1,"least":1,"type":1,"url":"http://pay.invalid/"})",
                        "application/json");
    });

    c = std::make_unique<ZubCommon>();
    useServer(c.get(), real);
    // The set-up's login must succeed on a loaded or sanitizer build too.
    patientTimeOuts(c.get());
    QCOMPARE(c->Login("demo", "demo123"), 0);
    // Stored data that no fault may change or lose.
    QVERIFY(appDir.isValid());
    c->applicationDir = appDir.path();
    QVERIFY(c->loadLoginSettings());
    c->saveUserSettings();
    storedFiles = readTree(appDir.path());
    QVERIFY(storedFiles.size() >= 2);
    // The clock sets its own time-out: after its first fetch it waits 500 ms at most.
    QVERIFY(c->getServerTime() > 0);
    QCOMPARE(c->getUserAmount(), 100000.0);
    QCOMPARE(c->getAssetViewList().size(), 8);
    for (const VakModeView &offer : c->getVakModeList(PlayTypeShortTerm))
        if (offer.code == QLatin1String("CL"))
            trade = offer.trade;
    QVERIFY(!trade.isEmpty());
    orderId = c->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60"));
    QVERIFY(!orderId.isEmpty());
    // The set-up's requests above must be answered; the faults' requests below need not be.
    shortTimeOuts(c.get());
}

void tst_CoreFaults::cleanupTestCase()
{
    qInfo("fault cases tried: %d", casesTried);
    QCOMPARE(readTree(appDir.path()), storedFiles);
    c.reset();
    real.stop();
    foreign.stop();
}

void tst_CoreFaults::shortTimeOuts(ZubCommon *client)
{
    // A slow reply outlives these, as it would outlive the real ones.
    for (int k = 0; k < ZubCommon::NetKindCount; ++k)
        client->netClient(ZubCommon::NetKind(k))->timeOut = 300;
}

void tst_CoreFaults::patientTimeOuts(ZubCommon *client)
{
    // For requests that must be answered, however loaded the machine.
    for (int k = 0; k < ZubCommon::NetKindCount; ++k)
        client->netClient(ZubCommon::NetKind(k))->timeOut = 60000;
}

std::vector<Case> tst_CoreFaults::cases()
{
    ZubCommon *cc = c.get();
    const QString id = orderId;
    const QString offer = trade;
    const double amountBefore = cc->getUserAmount_Cache();
    std::vector<Case> list = {
        {"login", "POST", "/v1/authorize",
         [this] {
             ZubCommon fresh;
             useServer(&fresh, real);
             shortTimeOuts(&fresh);
             const int result = fresh.Login("demo", "demo123");
             return expect(result != 0 && !fresh.getLogined() && fresh.getAccessToken().isEmpty(),
                           QString::number(result));
         }},
        {"balance", "GET", "/v1/user",
         [cc, amountBefore] {
             const double amount = cc->getUserAmount();
             return expect(amount == amountBefore, QString::number(amount));
         }},
        {"account refresh", "GET", "/v1/user",
         [cc] {
             const QString name = cc->getUserInfo(true).username;
             return expect(name == QLatin1String("demo"), name);
         }},
        {"account form", "GET", "/v1/user",
         [cc] {
             const VakUserInfoView view = cc->getUserInfoForForm();
             return expect(view.username.isEmpty() && view.bank.isEmpty(), view.username);
         }},
        {"today's counts", "GET", "/v1/user/diary",
         [cc] {
             const VakUserTodayCountView view = cc->getUserTodayCount();
             return expect(view.count == 0 && view.bet == 0 && view.hold == 0, QString::number(view.count));
         }},
        {"assets", "GET", "/v1/assets",
         [cc] {
             QList<VakAsset *> *list = cc->GetAsset();
             const int fetched = list->size();
             qDeleteAll(*list);
             delete list;
             return expect(fetched == 0 && cc->getAssetViewList().size() == 8, QString::number(fetched));
         }},
        {"offers", "GET", "/v1/trades",
         [cc] {
             const int n = cc->getVakModeList(PlayTypeShortTerm).size();
             return expect(n == 0 && cc->getMode_AssetIds(PlayTypeShortTerm).size() == 8, QString::number(n));
         }},
        {"price history", "GET", "/minutes/1",
         [cc] {
             const int n = cc->GetQouteDataView(QouteTimeMinute1, QStringLiteral("NYMEX"), QStringLiteral("CL"),
                                                QString(), QString(), 10)
                               .size();
             return expect(n == 0, QString::number(n));
         }},
        {"latest prices", "GET", "/last/.*",
         [cc] {
             const int n = cc->getQouteDataLastList({QStringLiteral("FX:GBPUSD")}).size();
             return expect(n == 0, QString::number(n));
         }},
        {"buy", "POST", "/v1/orders/buy",
         [cc, offer] {
             const QString got = cc->getOrderBuyReturnId(offer, 1, QStringLiteral("100"), QStringLiteral("60"));
             const bool bought = cc->getOrderBuy(offer, 0, QStringLiteral("100"), QStringLiteral("60"));
             return expect(got.isEmpty() && !bought, got);
         }},
        {"sell", "POST", "/v1/orders/sell", [cc, id] { return expect(!cc->getSellOrder(id), QStringLiteral("sold")); }},
        {"single order", "GET", "/v1/orders/[0-9a-f]{24}",
         [cc, id] {
             const VakOrderDataView a = cc->getOrderData(id);
             const VakOrderDataView b = cc->getOrderData2(id);
             return expect(a._id.isEmpty() && a.status == 0 && b._id.isEmpty() && b.status == 0, a._id);
         }},
        {"order page", "GET", "/v1/orders",
         [cc] {
             VakOrder *page = cc->getOrder(1, 10, -1, false, nullptr, QString(), QString(), QList<int>(), QString());
             const int n = page->data->size();
             const int total = page->info->total;
             qDeleteAll(*page->data);
             delete page;
             return expect(n == 0 && total == 0, QString::number(n));
         }},
        {"today's orders", "GET", "/v1/orders/today",
         [cc] {
             VakOrder *page = cc->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
             const int n = page->data->size();
             qDeleteAll(*page->data);
             delete page;
             return expect(n == 0, QString::number(n));
         }},
        {"user name check", "GET", "/v1/user/check",
         [cc] {
             const int r = cc->checkExistUser(QStringLiteral("demo"));
             return expect(r == -1, QString::number(r));
         }},
        {"demo registration", "POST", "/v1/user/simulation",
         [this, cc] {
             const int r = cc->registVirtualUser(QStringLiteral("sim%1").arg(++registrations),
                                                 QStringLiteral("secret1"), QString(), QString(), QString(), QString());
             return expect(r != 0, QString::number(r));
         }},
        {"registration", "POST", "/v1/user/register",
         [this, cc] {
             bool ok = true;
             const QString text =
                 cc->registUser(QStringLiteral("reg%1").arg(++registrations), QStringLiteral("secret1"),
                                QStringLiteral("n"), QStringLiteral("1"), QString(), QString(), QString(), QString(),
                                QString(), QString(), QString(), QString(), &ok);
             return expect(!ok && !text.isEmpty(), text);
         }},
        {"profile", "POST", "/v1/user",
         [cc] {
             const QString text = cc->SaveUserInfo(QStringLiteral("演示用户"), QString(), QStringLiteral("13800000000"),
                                                   QString(), QString(), QString(), QString(), QString(), QString(),
                                                   QString(), QString(), QString());
             return expect(!text.isEmpty(), QStringLiteral("saved"));
         }},
        {"password", "POST", "/v1/user/password",
         [cc] {
             const QString text = cc->modifyPassword(QStringLiteral("demo123"), QStringLiteral("demo123"));
             return expect(!text.isEmpty(), QStringLiteral("changed"));
         }},
        {"payment settings", "GET", "/v1/config/.*",
         [cc] {
             const double least = cc->getPayLeastAmount();
             const int type = cc->getHandlingType();
             return expect(least == 0 && type == -1, QStringLiteral("%1 %2").arg(least).arg(type));
         }},
        {"qr code deposit", "POST", "/v1/wx/pay",
         [cc] {
             bool image = true;
             cc->getPay(100, QStringLiteral("入金"), &image);
             return expect(!image, QStringLiteral("image"));
         }},
        {"payment page", "POST", "/v1/pay/.*",
         [cc] {
             bool url = true;
             const QString text = cc->getPayCommon(100, QStringLiteral("入金"), QString(), QStringLiteral("hc"), &url);
             return expect(!url, text);
         }},
        {"withdrawal", "POST", "/v1/outflow",
         [cc] {
             bool ok = true;
             const VakOutflowView view = cc->getOutflow(150, &ok);
             return expect(!ok && view._id.isEmpty(), view._id);
         }},
        {"report", "GET", "/v1/report",
         [cc] {
             const VakReportView view = cc->getReport(QString(), QString());
             return expect(view.balance_today == 0 && view.order_times == 0, QString::number(view.balance_today));
         }},
        {"fund flow", "GET", "/v1/books",
         [cc] {
             const int n = cc->getBooks(QString(), QString()).size();
             return expect(n == 0, QString::number(n));
         }},
        {"notices", "GET", "/v1/news",
         [cc] {
             const int n = cc->getNewsList(10).size();
             return expect(n == 0, QString::number(n));
         }},
        {"server time", "GET", "/v1/time",
         [cc] {
             // Half of 1467943200000 reads as a number too: 146794.
             const qint64 t = cc->getServerTime2();
             return expect(t == 0, QString::number(t));
         }},
    };
    return list;
}

void tst_CoreFaults::everyRequest_data()
{
    QTest::addColumn<FaultKind>("kind");
    QTest::newRow("dropped") << FaultKind::Dropped;
    QTest::newRow("malformed") << FaultKind::Malformed;
    QTest::newRow("http error") << FaultKind::HttpError;
    QTest::newRow("gateway page") << FaultKind::GatewayPage;
    QTest::newRow("truncated") << FaultKind::Truncated;
    QTest::newRow("cut body, connection held") << FaultKind::CutHeld;
    QTest::newRow("cut chunked body") << FaultKind::CutChunked;
    QTest::newRow("wrong types") << FaultKind::WrongTypes;
    QTest::newRow("very large body") << FaultKind::Large;
    QTest::newRow("endless body") << FaultKind::Endless;
    QTest::newRow("redirect to another server") << FaultKind::ForeignRedirect;
    QTest::newRow("service down") << FaultKind::Down;
    QTest::newRow("slow") << FaultKind::Slow; // last: its delayed replies come after the test
}

void tst_CoreFaults::everyRequest()
{
    QFETCH(FaultKind, kind);
    // Wrong types still parse: that row only asks that nothing crashes and every request
    // returns. A cut body, an oversized one and another server's answer are no answer.
    const bool strict = kind != FaultKind::WrongTypes;

    // Each row starts from good state: a fault row may leave odd but valid values behind.
    real.clearFaults();
    real.clearReplies();
    foreign.clearRequests();
    QCOMPARE(c->getUserInfo(true).username, QStringLiteral("demo"));
    QVERIFY(c->getUserAmount() > 0);

    // A body far larger than any reply: 8 MB inside one JSON text.
    static const std::string large = R"({"error_code":0,"data":")" + std::string(8 << 20, 'x') + R"("})";
    const int port = real.port();
    if (kind == FaultKind::Down)
        real.stop();

    QStringList failures;
    for (const Case &one : cases()) {
        ++casesTried;
        real.clearFaults();
        real.clearReplies();
        sim::Fault fault;
        switch (kind) {
        case FaultKind::Dropped:
            fault.drop = true;
            break;
        case FaultKind::Malformed:
            fault.malformed = true;
            break;
        case FaultKind::Truncated:
            fault.truncate = true;
            break;
        case FaultKind::CutHeld:
            fault.cutHold = true;
            break;
        case FaultKind::CutChunked:
            fault.cutChunked = true;
            break;
        case FaultKind::Endless:
            fault.hugeBody = size_t(256) << 20;
            break;
        case FaultKind::ForeignRedirect:
            fault.status = 302;
            fault.location = foreign.url("/v1/user");
            break;
        case FaultKind::WrongTypes:
            fault.wrongTypes = true;
            break;
        case FaultKind::Slow:
            // Later than every time-out in use, the clock's own included: the answer is held
            // until the client has given up, however slowly its time-out runs.
            fault.holdUntilClosed = true;
            break;
        case FaultKind::HttpError:
            reply(real, one.method, one.path, R"({"error_code":500,"error":"内部错误"})", -1, 500);
            break;
        case FaultKind::GatewayPage:
            reply(real, one.method, one.path, "<html><body>502 Bad Gateway</body></html>", -1, 502, "text/html");
            break;
        case FaultKind::Large:
            reply(real, one.method, one.path, large, -1);
            break;
        case FaultKind::Down:
            break;
        }
        if (kind != FaultKind::HttpError && kind != FaultKind::GatewayPage && kind != FaultKind::Large &&
            kind != FaultKind::Down)
            real.setFault(one.method, one.path, fault);
        const QString seen = one.run();
        if (strict && !seen.isNull())
            failures << one.name + QStringLiteral(": ") + seen;
    }
    if (kind == FaultKind::Down)
        QCOMPARE(real.start(port), port);
    real.clearFaults();
    real.clearReplies();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    QCOMPARE(int(foreign.requests().size()), 0);
}

void tst_CoreFaults::recoversAfterFaults()
{
    QTest::qWait(1000 * ZubCommon::TimeOutScale); // the slow row's replies
    for (int k = 0; k < ZubCommon::NetKindCount; ++k)
        c->netClient(ZubCommon::NetKind(k))->timeOut = ZubCommon::netTimeOut(ZubCommon::NetKind(k));
    QCOMPARE(c->checkExistUser(QStringLiteral("demo")), 1);
    QVERIFY(c->getUserAmount() > 0);
    QCOMPARE(c->getAssetViewList().size(), 8);
    QCOMPARE(c->getVakModeList(PlayTypeShortTerm).size(), 8);
    QCOMPARE(c->getOrderData(orderId)._id, orderId);
    QVERIFY(!c->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60")).isEmpty());
    QCOMPARE(c->getNewsList(10).size(), 3);
    ZubCommon fresh;
    useServer(&fresh, real);
    QCOMPARE(fresh.Login("demo", "demo123"), 0);
}

// Requests that move money or change the account, carried out by the service while their
// answer is lost (the connection dropped, or the reply later than the client waits): the
// client reports a failure it is not sure of as unknown, never as a refusal, and the service
// holds exactly one effect of the one request.
void tst_CoreFaults::acceptedReplyLost_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("late");
    for (const char *request :
         {"buy", "sell", "withdrawal", "qr code deposit", "payment page", "password", "profile"}) {
        QTest::addRow("%s, connection dropped", request) << QString::fromLatin1(request) << false;
        QTest::addRow("%s, reply too late", request) << QString::fromLatin1(request) << true;
    }
}

void tst_CoreFaults::acceptedReplyLost()
{
    QFETCH(QString, request);
    QFETCH(bool, late);
    ZubCommon *cc = c.get();
    real.clearFaults();
    real.clearReplies();
    // Only the one request whose reply comes too late has the short time-out: the set-up and
    // the re-reads must be answered on a loaded machine too.
    patientTimeOuts(cc);
    const QString user = QStringLiteral("demo");
    // Orders made before this one lie outside the time the re-read looks at (and those due
    // settle now, before the balance is set).
    service->advance(5000);
    service->processNow();
    service->setBalance(user, 100000);
    QVERIFY(service->setBankDetails(user, QStringLiteral("工商银行"), QStringLiteral("6222020000000000"),
                                    QStringLiteral("演示"), QStringLiteral("北京分行")));
    service->completeDeposits();

    sim::Fault fault;
    if (late)
        fault.delayAfterMs = 3000; // the client waits 300 ms
    else
        fault.dropAfter = true;
    fault.times = 1;
    const int ordersBefore = service->orders(user).size();
    const int booksBefore = service->books(user).size();
    const qint64 sentAt = service->nowMs();
    // Around the request whose answer is lost. A client that gave up waiting may have done so
    // before the service even read the request, so what follows waits until it was carried out.
    const auto sending = [&] {
        real.clearRequests();
        if (late)
            shortTimeOuts(cc);
    };
    const auto sent = [&] {
        patientTimeOuts(cc);
        QDeadlineTimer deadline(60000);
        while (posts(real) < 1 && !deadline.hasExpired())
            QTest::qWait(10);
        return posts(real) >= 1 && real.waitForCarriedOut(real.requests().size(), int(deadline.remainingTime()));
    };

    if (request == QLatin1String("buy")) {
        real.setFault("POST", "/v1/orders/buy", fault);
        sending();
        bool inDoubt = false;
        const QString id = cc->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60"), &inDoubt);
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY(id.isEmpty());
        QVERIFY2(inDoubt, "an unanswered order read as refused");
        QCOMPARE(service->orders(user).size(), ordersBefore + 1);
        // The re-read of today's orders finds it.
        const QString placed = cc->findPlacedOrder(QStringLiteral("CL"), 1, QStringLiteral("100"), sentAt);
        QCOMPARE(placed, service->orders(user).first().toObject().value(QStringLiteral("_id")).toString());
        QVERIFY(cc->findPlacedOrder(QStringLiteral("CL"), 0, QStringLiteral("100"), sentAt).isEmpty());
    } else if (request == QLatin1String("sell")) {
        const QString id = cc->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60"));
        QVERIFY(!id.isEmpty());
        service->advance(1000); // confirmed, so it may be sold
        real.setFault("POST", "/v1/orders/sell", fault);
        sending();
        bool inDoubt = false;
        QVERIFY(!cc->getSellOrder(id, &inDoubt));
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY2(inDoubt, "an unanswered sale read as refused");
        QCOMPARE(service->order(id).value(QStringLiteral("status")).toInt(), 12);
        // A second sale of the same order is a clear refusal.
        QVERIFY(!cc->getSellOrder(id, &inDoubt));
        QVERIFY(!inDoubt);
    } else if (request == QLatin1String("withdrawal")) {
        real.setFault("POST", "/v1/outflow", fault);
        sending();
        bool ok = true;
        bool inDoubt = false;
        cc->getOutflow(150, &ok, &inDoubt);
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY(!ok);
        QVERIFY2(inDoubt, "an unanswered withdrawal read as refused");
        QVERIFY(service->balance(user) <= 100000 - 150);
        QVERIFY(service->balance(user) >= 100000 - 150 - 10);
        QVERIFY(service->books(user).size() > booksBefore);
        // A withdrawal beyond the balance is a clear refusal.
        cc->getOutflow(1e9, &ok, &inDoubt);
        QVERIFY(!ok);
        QVERIFY(!inDoubt);
    } else if (request == QLatin1String("qr code deposit")) {
        real.setFault("POST", "/v1/wx/pay", fault);
        sending();
        bool image = true;
        cc->getPay(100, QStringLiteral("入金"), &image);
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY(!image);
        QCOMPARE(service->completeDeposits(), 1);
    } else if (request == QLatin1String("payment page")) {
        real.setFault("POST", "/v1/pay/.*", fault);
        sending();
        bool isUrl = true;
        cc->getPayCommon(100, QStringLiteral("入金"), QString(), QStringLiteral("hc"), &isUrl);
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY(!isUrl);
        QCOMPARE(service->completeDeposits(), 1);
    } else if (request == QLatin1String("password")) {
        real.setFault("POST", "/v1/user/password", fault);
        sending();
        const QString text = cc->modifyPassword(QStringLiteral("demo123"), QStringLiteral("demo456"));
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY2(text.contains(QStringLiteral("未知")), qPrintable(text));
        ZubCommon fresh;
        useServer(&fresh, real);
        QCOMPARE(fresh.Login("demo", "demo456"), 0);
        QVERIFY(service->setPassword(user, QStringLiteral("demo123")));
    } else if (request == QLatin1String("profile")) {
        real.setFault("POST", "/v1/user", fault);
        sending();
        const QString phone = late ? QStringLiteral("13900000001") : QStringLiteral("13900000002");
        const QString text =
            cc->SaveUserInfo(QStringLiteral("演示用户"), QString(), phone, QString(), QString(), QString(), QString(),
                             QString(), QString(), QString(), QString(), QString());
        QVERIFY(sent());
        QCOMPARE(posts(real), 1); // sent once, not again behind the caller's back
        QVERIFY2(text.contains(QStringLiteral("未知")), qPrintable(text));
        QCOMPARE(service->user(user).value(QStringLiteral("phone")).toString(), phone);
    }
    real.clearFaults();
}

// The same requests with the service stopped: each connection is refused, so nothing was
// carried out. That is a plain failure, never an outcome reported as unknown.
void tst_CoreFaults::requestNeverLeft_data()
{
    QTest::addColumn<QString>("request");
    for (const char *request : {"buy", "sell", "withdrawal", "password", "profile"})
        QTest::newRow(request) << QString::fromLatin1(request);
}

void tst_CoreFaults::requestNeverLeft()
{
    QFETCH(QString, request);
    ZubCommon *cc = c.get();
    real.clearFaults();
    real.clearReplies();
    patientTimeOuts(cc);
    const auto restoreTimeOuts = qScopeGuard([cc] { shortTimeOuts(cc); });
    real.clearRequests();
    zubtest::TradeServerStopped stopped;
    const QString failed = QStringLiteral("出错了，请联系管理员");
    bool inDoubt = true;
    if (request == QLatin1String("buy")) {
        QVERIFY(cc->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60"), &inDoubt).isEmpty());
        QVERIFY2(!inDoubt, "an order that never left read as perhaps placed");
    } else if (request == QLatin1String("sell")) {
        QVERIFY(!cc->getSellOrder(orderId, &inDoubt));
        QVERIFY2(!inDoubt, "a sale that never left read as perhaps made");
    } else if (request == QLatin1String("withdrawal")) {
        bool ok = true;
        cc->getOutflow(150, &ok, &inDoubt);
        QVERIFY(!ok);
        QVERIFY2(!inDoubt, "a withdrawal that never left read as perhaps made");
    } else if (request == QLatin1String("password")) {
        QCOMPARE(cc->modifyPassword(QStringLiteral("demo123"), QStringLiteral("demo456")), failed);
    } else if (request == QLatin1String("profile")) {
        QCOMPARE(cc->SaveUserInfo(QStringLiteral("演示用户"), QString(), QStringLiteral("13900000003"), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                  QString()),
                 failed);
    }
    QCOMPARE(int(real.requests().size()), 0);
}

QTEST_MAIN(tst_CoreFaults)
#include "tst_corefaults.moc"
