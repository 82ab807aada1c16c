#include "coretestsupport.h"

#include <slowbuild.h>
#include <vakuserinfothread.h>

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace coretest;

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, a
// poller's round may take seconds.
constexpr int kPatientMs = 60000;
// Well before the account poller's next regular round (10 s): a build slowed by a sanitizer
// is allowed closer to it.
constexpr int kBeforeNextRoundMs = ZubCommon::TimeOutScale > 1 ? 9000 : 5000;
const std::string kTokenA = R"({"access_token":"tok-a","expires_in":7200,"user_id":"u1"})";
const std::string kTokenB = R"({"access_token":"tok-b","expires_in":7200,"user_id":"u1"})";
} // namespace

// Login over the server lines, result codes, token renewal, the account requests and the
// account poller, against the simulated service.
class tst_CoreLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void failoverAfterFourEmptyReplies();
    void nextLoginStartsAtLastGoodLine();
    void results_data();
    void results();
    void realServiceResults_data();
    void realServiceResults();
    void credentialsGoAsUtf8();
    void firstScreenRequestsGoWithTheLogin_data();
    void firstScreenRequestsGoWithTheLogin();
    void loginDoesNotWaitOutTheOffers_data();
    void loginDoesNotWaitOutTheOffers();
    void loginOffersServeWhileFresh_data();
    void loginOffersServeWhileFresh();
    void renewalBoundary_data();
    void renewalBoundary();
    void failedRenewalKeepsTokenAndRetries();
    void userInfoCache();
    void userInfoForForm();
    void amountKeepsPreviousOnFailure_data();
    void amountKeepsPreviousOnFailure();
    void diaryRetriesAndConnectionSignal();
    void pollerSignalsAndClamps();
    void pollerUpdateNowAndStop();
    void pollerKeepsTodayFiguresOnFailure_data();
    void pollerKeepsTodayFiguresOnFailure();
    void pollerFailedRoundReportsNoBalance_data();
    void pollerFailedRoundReportsNoBalance();
    void pollerFirstRoundTakesTheLoginBalance();

private:
    // A client object with one line on the scripted server, logged in with tokenBody.
    std::unique_ptr<ZubCommon> loggedIn(const std::string &tokenBody);

    sim::SimServer server;
    std::unique_ptr<sim::TradingService> service;
    sim::SimServer real;
};

void tst_CoreLogin::initTestCase()
{
    QVERIFY(server.start() > 0);
    sim::TradingOptions options;
    options.startTicker = false;
    service = std::make_unique<sim::TradingService>(options);
    QVERIFY(real.start() > 0);
    service->installAll(real);
}

void tst_CoreLogin::cleanupTestCase()
{
    FakeClock::uninstall();
    real.stop();
    server.stop();
}

void tst_CoreLogin::init()
{
    server.clearReplies();
    server.clearFaults();
    server.clearRequests();
    real.clearRequests();
    FakeClock::install(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

std::unique_ptr<ZubCommon> tst_CoreLogin::loggedIn(const std::string &tokenBody)
{
    auto c = std::make_unique<ZubCommon>();
    useServer(c.get(), server);
    reply(server, "POST", "/v1/authorize", tokenBody);
    if (c->Login("demo", "pw") != 0)
        return nullptr;
    return c;
}

void tst_CoreLogin::failoverAfterFourEmptyReplies()
{
    ZubCommon c;
    c.AddHQService(qs(server.url("/a/")), QStringLiteral("线路A"), qs(server.url("/qa/")), qs(server.url("/")));
    c.AddHQService(qs(server.url("/b/")), QStringLiteral("线路B"), qs(server.url("/qb/")), qs(server.url("/")));
    reply(server, "POST", "/a/authorize", "", 4);
    reply(server, "POST", "/b/authorize", kTokenB);
    QSignalSpy progress(&c, &ZubCommon::OnLogin);

    QCOMPARE(c.Login("demo", "pw"), 0);
    QCOMPARE(countTo(server, "/a/authorize"), 4);
    QCOMPARE(countTo(server, "/b/authorize"), 1);
    QVERIFY(c.getLogined());
    QCOMPARE(c.getAccessToken(), QStringLiteral("tok-b"));
    QCOMPARE(VakAPIs::Instance->getServerUrl(), qs(server.url("/b/")));
    QCOMPARE(VakAPIs::Instance->getQouteServerUrl(), qs(server.url("/qb/")));
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("正在连接到服务器:线路A"));
    QCOMPARE(progress.at(1).at(0).toString(), QStringLiteral("正在连接到服务器:线路B"));
}

void tst_CoreLogin::nextLoginStartsAtLastGoodLine()
{
    ZubCommon c;
    c.AddHQService(qs(server.url("/a/")), QStringLiteral("A"), qs(server.url("/")), qs(server.url("/")));
    c.AddHQService(qs(server.url("/b/")), QStringLiteral("B"), qs(server.url("/")), qs(server.url("/")));
    reply(server, "POST", "/a/authorize", R"({"error_code":21302,"error":"x"})");
    reply(server, "POST", "/b/authorize", kTokenB);
    QCOMPARE(c.Login("demo", "pw"), 0);
    server.clearRequests();

    // Line 1 refuses; line 0 is not tried again and its answer would not count.
    reply(server, "POST", "/a/authorize", kTokenA);
    reply(server, "POST", "/b/authorize", R"({"error_code":21302,"error":"密码错误"})");
    QCOMPARE(c.Login("demo", "bad"), 21302);
    QCOMPARE(countTo(server, "/a/authorize"), 0);
    QVERIFY(!c.getLogined());
    QVERIFY(c.getAccessToken().isEmpty());
    server.clearReplies();
}

void tst_CoreLogin::results_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");

    QTest::newRow("token") << QByteArray(kTokenA.c_str()) << false << 0 << QStringLiteral("登录成功");
    QTest::newRow("wrong password") << QByteArray(R"({"error_code":21302,"error":"密码错误"})") << false << 21302
                                    << QStringLiteral("密码错误");
    QTest::newRow("no such user") << QByteArray(R"({"error_code":20003,"error":"x"})") << false << 20003
                                  << QStringLiteral("用户不存在");
    QTest::newRow("not activated") << QByteArray(R"({"error_code":401,"error":"x"})") << false << 401
                                   << QStringLiteral("账号未激活，请联系管理员");
    QTest::newRow("unknown code") << QByteArray(R"({"error_code":12345,"error":"x"})") << false << 12345
                                  << QStringLiteral("未知代码：12345，请联系管理员");
    // Sound behaviour: an error reply never logs in, even without a code.
    QTest::newRow("error without code") << QByteArray(R"({"error":"server busy"})") << false << -1
                                        << QStringLiteral("连接服务器失败");
    QTest::newRow("token and error") << QByteArray(R"({"access_token":"t","error":"x"})") << false << -1
                                     << QStringLiteral("连接服务器失败");
    QTest::newRow("no token") << QByteArray(R"({"expires_in":7200})") << false << -1
                              << QStringLiteral("连接服务器失败");
    QTest::newRow("empty token") << QByteArray(R"({"access_token":"","expires_in":7200})") << false << -1
                                 << QStringLiteral("连接服务器失败");
    QTest::newRow("not json") << QByteArray("<html>bad gateway</html>") << false << -1
                              << QStringLiteral("连接服务器失败");
    QTest::newRow("dropped") << QByteArray() << true << -1 << QStringLiteral("连接服务器失败");
}

void tst_CoreLogin::results()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(int, result);
    QFETCH(QString, text);

    ZubCommon c;
    useServer(&c, server);
    if (drop) {
        sim::Fault fault;
        fault.drop = true;
        server.setFault("POST", "/v1/authorize", fault);
    } else {
        reply(server, "POST", "/v1/authorize", body.toStdString(), -1);
    }
    const int got = c.Login("demo", "pw");
    QCOMPARE(got, result);
    QCOMPARE(ZubCommon::getLoinErrorCodeDesc(got), text);
    QCOMPARE(c.getLogined(), result == 0);
    QCOMPARE(c.getAccessToken().isEmpty(), result != 0);
    // Only an empty reply is posted again, up to four times in all. (The network layer
    // itself may resend once over a fresh connection when a kept-alive one was closed.)
    if (drop)
        QVERIFY(countTo(server, "/v1/authorize") >= 4);
    else
        QCOMPARE(countTo(server, "/v1/authorize"), 1);
}

void tst_CoreLogin::realServiceResults_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");

    QTest::newRow("demo") << QStringLiteral("demo") << QStringLiteral("demo123") << 0;
    QTest::newRow("wrong password") << QStringLiteral("demo") << QStringLiteral("nope") << 21302;
    QTest::newRow("unknown user") << QStringLiteral("nobody") << QStringLiteral("x") << 20003;
    QTest::newRow("locked") << QStringLiteral("locked") << QStringLiteral("locked1") << 401;
}

void tst_CoreLogin::realServiceResults()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, result);

    if (service->user(QStringLiteral("locked")).isEmpty()) {
        service->addUser(QStringLiteral("locked"), QStringLiteral("locked1"), 10, 2);
        service->setLocked(QStringLiteral("locked"), true);
    }
    ZubCommon c;
    useServer(&c, real);
    QCOMPARE(c.Login(user.toUtf8().constData(), password.toUtf8().constData()), result);
    if (result == 0) {
        // The login primes the account cache.
        QCOMPARE(c.getUserInfo(false).username, user);
        QCOMPARE(c.getHqPassword(), password);
    }
}

void tst_CoreLogin::credentialsGoAsUtf8()
{
    const QString name = QStringLiteral("张三");
    const QString password = QStringLiteral("密码&=+1");
    service->addUser(name, password, 500, 2);
    ZubCommon c;
    useServer(&c, real);
    QCOMPARE(c.Login(name.toUtf8().constData(), password.toUtf8().constData()), 0);
    const auto posts = requestsTo(real, "/v1/authorize");
    QCOMPARE(int(posts.size()), 1);
    QCOMPARE(qs(posts.front().body),
             QStringLiteral("username=%E5%BC%A0%E4%B8%89&password=%E5%AF%86%E7%A0%81%26%3D%2B1"));
    QCOMPARE(c.getUserInfo(false).username, name);
}

void tst_CoreLogin::firstScreenRequestsGoWithTheLogin_data()
{
    QTest::addColumn<bool>("firstScreen");
    QTest::newRow("the login dialog's login") << true;
    QTest::newRow("a login without the first screen") << false;
}

// The login dialog's login sends the requests of the main window's first screen that need only
// the token beside its account request: each answer is held back, so sent one after another none
// would reach the service before the one ahead of it had been answered. What the screen asks for
// next then comes from the caches, and the offers serve once.
void tst_CoreLogin::firstScreenRequestsGoWithTheLogin()
{
    QFETCH(bool, firstScreen);
    const char *const paths[] = {"/v1/user", "/v1/assets", "/v1/time", "/v1/trades"};
    // Each answer is held well within the client's time-out, which scales with it in a build that
    // stretches time-outs: held past it, the request would end unanswered and be asked again.
    const int holdMs = 1500 * ZubCommon::TimeOutScale;
    for (const char *path : paths) {
        sim::Fault late;
        // The asset list longest: it is still on its way when the login has ended.
        late.delayMs = qstrcmp(path, "/v1/assets") == 0 ? 2 * holdMs : holdMs;
        real.setFault("GET", path, late);
    }
    auto c = std::make_unique<ZubCommon>();
    useServer(c.get(), real);
    QCOMPARE(c->Login("demo", "demo123", firstScreen), 0);
    // Waits, as the price poller would, for the list already asked for.
    const bool assetsListed = !c->getAssetViewList().isEmpty();
    for (QThread *thread : c->firstScreenThreads())
        QVERIFY(thread->wait(60000 * ZubTest::SlowBuildFactor));
    real.clearFaults();

    QVERIFY(assetsListed);
    QCOMPARE(countTo(real, "/v1/user"), 1);
    QCOMPARE(countTo(real, "/v1/assets"), 1);
    QCOMPARE(countTo(real, "/v1/time"), firstScreen ? 1 : 0);
    QCOMPARE(countTo(real, "/v1/trades"), firstScreen ? 1 : 0);
    if (!firstScreen)
        return;
    int64_t firstAnswer = std::numeric_limits<int64_t>::max();
    for (const char *path : paths)
        firstAnswer = std::min(firstAnswer, requestsTo(real, path).front().answeredMs);
    for (const char *path : paths)
        QVERIFY2(requestsTo(real, path).front().receivedMs < firstAnswer, path);

    real.clearRequests();
    QVERIFY(c->getServerTimeOffset() != ZubCommon::NoServerTimeOffset);
    QVERIFY(!c->getVakModeList(ZubCommon::FirstPlayType).isEmpty());
    QCOMPARE(int(real.requests().size()), 0);
    QVERIFY(!c->getVakModeList(ZubCommon::FirstPlayType).isEmpty());
    QCOMPARE(countTo(real, "/v1/trades"), 1);
}

void tst_CoreLogin::loginDoesNotWaitOutTheOffers_data()
{
    QTest::addColumn<bool>("offersHeld");
    QTest::newRow("offers answered") << false;
    QTest::newRow("offers held past their time-out") << true;
}

// The login ends with its own answer and the account's: offers that came are handed out at
// once, and offers held back keep neither the login nor anything else waiting for them beyond
// their request's own time-out.
void tst_CoreLogin::loginDoesNotWaitOutTheOffers()
{
    QFETCH(bool, offersHeld);
    const int offersTimeOutMs = ZubCommon::netTimeOut(ZubCommon::NetMode);
    if (offersHeld) {
        sim::Fault held;
        held.delayMs = 2 * offersTimeOutMs;
        real.setFault("GET", "/v1/trades", held);
    }
    auto c = std::make_unique<ZubCommon>();
    useServer(c.get(), real);
    QElapsedTimer took;
    took.start();
    QCOMPARE(c->Login("demo", "demo123", true), 0);
    const qint64 loginMs = took.elapsed();
    QVERIFY2(loginMs < offersTimeOutMs, qPrintable(QString::number(loginMs)));
    if (!offersHeld) {
        // The offers came (or come): they are taken, without a second request and without
        // waiting out the request's time-out.
        QVERIFY(!c->getVakModeList(ZubCommon::FirstPlayType).isEmpty());
        const qint64 offersMs = took.elapsed();
        QVERIFY2(offersMs < offersTimeOutMs, qPrintable(QString::number(offersMs)));
        QCOMPARE(countTo(real, "/v1/trades"), 1);
    }
    for (QThread *thread : c->firstScreenThreads())
        QVERIFY(thread->wait(60000 * ZubTest::SlowBuildFactor));
    real.clearFaults();
}

void tst_CoreLogin::loginOffersServeWhileFresh_data()
{
    QTest::addColumn<QTime>("loginAt"); // local time
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<int>("requests");
    QTest::newRow("taken at 10 s") << QTime(10, 0) << qint64(10000) << 0;
    // A window slow to come (a loaded machine) still takes the answered offers.
    QTest::newRow("taken after more than 10 s") << QTime(10, 0) << qint64(10001) << 0;
    QTest::newRow("not taken the same day") << QTime(10, 0) << qint64(24 * 3600 * 1000) << 1;
    // Early in the local day, when the day in UTC (here, at UTC+8) is still the one before.
    QTest::newRow("login at 07:00, taken at 10 s") << QTime(7, 0) << qint64(10000) << 0;
}

// Offers fetched with the login serve the screen's first choice on the local day they came; on
// another day the screen asks the service again.
void tst_CoreLogin::loginOffersServeWhileFresh()
{
    QFETCH(QTime, loginAt);
    QFETCH(qint64, ageMs);
    QFETCH(int, requests);
    FakeClock::install(QDateTime(QDate(2016, 7, 8), loginAt, Qt::LocalTime).toMSecsSinceEpoch());
    auto c = std::make_unique<ZubCommon>();
    useServer(c.get(), real);
    QCOMPARE(c->Login("demo", "demo123", true), 0);
    for (QThread *thread : c->firstScreenThreads())
        QVERIFY(thread->wait(60000 * ZubTest::SlowBuildFactor));
    real.clearRequests();
    FakeClock::advance(ageMs);
    QVERIFY(!c->getVakModeList(ZubCommon::FirstPlayType).isEmpty());
    QCOMPARE(countTo(real, "/v1/trades"), requests);
}

void tst_CoreLogin::renewalBoundary_data()
{
    QTest::addColumn<int>("expiresIn");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("renewed");

    QTest::newRow("7200 at 3600 s") << 7200 << 3600 << false;
    QTest::newRow("7200 at 3600.999 s") << 7200 << -3600999 << false; // negative: milliseconds
    QTest::newRow("7200 at 3601 s") << 7200 << 3601 << true;
    QTest::newRow("3600 never") << 3600 << 100000 << false;
    QTest::newRow("3601 at 1 s") << 3601 << 1 << false;
    QTest::newRow("3601 at 2 s") << 3601 << 2 << true;
}

void tst_CoreLogin::renewalBoundary()
{
    QFETCH(int, expiresIn);
    QFETCH(int, ageSeconds);
    QFETCH(bool, renewed);

    auto c = loggedIn(QStringLiteral(R"({"access_token":"old","expires_in":%1})").arg(expiresIn).toStdString());
    QVERIFY(c);
    server.clearRequests();
    FakeClock::advance(ageSeconds < 0 ? -qint64(ageSeconds) : qint64(ageSeconds) * 1000);
    reply(server, "POST", "/v1/authorize", R"({"access_token":"new","expires_in":7200})");
    c->Renewal();
    QCOMPARE(countTo(server, "/v1/authorize"), renewed ? 1 : 0);
    QCOMPARE(c->getAccessToken(), renewed ? QStringLiteral("new") : QStringLiteral("old"));
    if (renewed) {
        // The new token's age counts from the renewal.
        server.clearRequests();
        c->Renewal();
        QCOMPARE(countTo(server, "/v1/authorize"), 0);
    }
    server.clearReplies();
}

void tst_CoreLogin::failedRenewalKeepsTokenAndRetries()
{
    auto c = loggedIn(kTokenA);
    QVERIFY(c);
    const QString base = VakAPIs::Instance->getServerUrl();
    FakeClock::advance(3601 * 1000);
    server.clearRequests();

    reply(server, "POST", "/v1/authorize", R"({"error_code":503,"error":"busy"})");
    c->Renewal();
    QCOMPARE(countTo(server, "/v1/authorize"), 1);
    QCOMPARE(c->getAccessToken(), QStringLiteral("tok-a"));
    QVERIFY(c->getLogined());
    QCOMPARE(VakAPIs::Instance->getServerUrl(), base);

    reply(server, "POST", "/v1/authorize", "", 4);
    c->Renewal();
    QCOMPARE(countTo(server, "/v1/authorize"), 5);
    QCOMPARE(c->getAccessToken(), QStringLiteral("tok-a"));

    reply(server, "POST", "/v1/authorize", kTokenB);
    c->Renewal();
    QCOMPARE(c->getAccessToken(), QStringLiteral("tok-b"));
    QVERIFY(c->getLogined());
}

void tst_CoreLogin::userInfoCache()
{
    auto c = loggedIn(kTokenA);
    QVERIFY(c);
    server.clearRequests();
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":12.5,"type":2})");
    QCOMPARE(c->getUserInfo(false).username, QStringLiteral("demo"));
    QCOMPARE(countTo(server, "/v1/user"), 1);
    QCOMPARE(c->getUserInfo(false).amount, 12.5); // from the cache
    QCOMPARE(countTo(server, "/v1/user"), 1);

    // A failed refresh keeps the cached account.
    reply(server, "GET", "/v1/user", R"({"error_code":401,"error":"expired"})");
    QCOMPARE(c->getUserInfo(true).username, QStringLiteral("demo"));
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":99,"type":2})");
    QCOMPARE(c->getUserInfo(true).amount, 99.0);
    QCOMPARE(countTo(server, "/v1/user"), 3);
    QCOMPARE(query(requestsTo(server, "/v1/user").back().target)[QStringLiteral("access_token")],
             QStringLiteral("tok-a"));
}

void tst_CoreLogin::userInfoForForm()
{
    auto c = loggedIn(kTokenA);
    QVERIFY(c);
    reply(server, "GET", "/v1/user", R"({"username":"demo","bank":"中国银行"})");
    QCOMPARE(c->getUserInfoForForm().bank, QStringLiteral("中国银行"));
    reply(server, "GET", "/v1/user", R"({"error":"expired","bank":"x"})");
    QVERIFY(c->getUserInfoForForm().bank.isEmpty());
}

void tst_CoreLogin::amountKeepsPreviousOnFailure_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<double>("expected");

    QTest::newRow("empty reply") << QByteArray() << false << 1234.56;
    QTest::newRow("dropped") << QByteArray() << true << 1234.56;
    QTest::newRow("error object") << QByteArray(R"({"error_code":401,"error":"expired"})") << false << 1234.56;
    QTest::newRow("not json") << QByteArray("oops") << false << 1234.56;
    QTest::newRow("amount null") << QByteArray(R"({"username":"demo","amount":null})") << false << 1234.56;
    QTest::newRow("amount partly a number")
        << QByteArray(R"({"username":"demo","amount":"12abc"})") << false << 1234.56;
    QTest::newRow("amount empty text") << QByteArray(R"({"username":"demo","amount":""})") << false << 1234.56;
    QTest::newRow("amount an object") << QByteArray(R"({"username":"demo","amount":{"value":5}})") << false << 1234.56;
    QTest::newRow("no amount") << QByteArray(R"({"username":"demo"})") << false << 1234.56;
    QTest::newRow("amount as text") << QByteArray(R"({"username":"demo","amount":"77.5"})") << false << 77.5;
    QTest::newRow("new balance") << QByteArray(R"({"username":"demo","amount":77.5})") << false << 77.5;
    QTest::newRow("zero balance") << QByteArray(R"({"username":"demo","amount":0})") << false << 0.0;
    QTest::newRow("below floor") << QByteArray(R"({"username":"demo","amount":-100000000})") << false << 0.0;
}

void tst_CoreLogin::amountKeepsPreviousOnFailure()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(double, expected);

    auto c = loggedIn(kTokenA);
    QVERIFY(c);
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":1234.56})");
    QCOMPARE(c->getUserAmount(), 1234.56);
    if (drop) {
        sim::Fault fault;
        fault.drop = true;
        fault.times = 1;
        server.setFault("GET", "/v1/user", fault);
    } else {
        reply(server, "GET", "/v1/user", body.toStdString());
    }
    QCOMPARE(c->getUserAmount(), expected);
    QCOMPARE(c->getUserAmount_Cache(), expected);
}

void tst_CoreLogin::diaryRetriesAndConnectionSignal()
{
    auto c = loggedIn(kTokenA);
    QVERIFY(c);
    QSignalSpy connection(c.get(), &ZubCommon::onHttpConnectTypeChanged);

    server.clearRequests();
    reply(server, "GET", "/v1/user/diary", R"({"error":"busy"})", 5);
    reply(server, "GET", "/v1/user/diary", R"({"COUNT":3,"bet":150,"profit":-20.5,"hold":100})");
    VakUserTodayCountView view = c->getUserTodayCount();
    QCOMPARE(countTo(server, "/v1/user/diary"), 6);
    QCOMPARE(view.bet, 150.0);
    QCOMPARE(view.profit, -20.5);
    QCOMPARE(connection.count(), 0); // still connected after the login

    server.clearRequests();
    reply(server, "GET", "/v1/user/diary", R"({"error":"busy"})", 6);
    view = c->getUserTodayCount();
    QCOMPARE(countTo(server, "/v1/user/diary"), 6);
    QCOMPARE(view.count, 0);
    QCOMPARE(connection.count(), 1);
    QCOMPARE(connection.at(0).at(0).toInt(), 0);
    QCOMPARE(connection.at(0).at(1).toBool(), false);

    reply(server, "GET", "/v1/user/diary", R"({"count":1})");
    QCOMPARE(c->getUserTodayCount().count, 1);
    QCOMPARE(connection.count(), 2);
    QCOMPARE(connection.at(1).at(1).toBool(), true);

    // Lost again, then a login (a renewal) gets through before the next diary: the
    // screens hear that the connection is back, or they would keep trading disabled
    // although every later diary succeeds.
    reply(server, "GET", "/v1/user/diary", R"({"error":"busy"})", 6);
    c->getUserTodayCount();
    QCOMPARE(connection.count(), 3);
    QCOMPARE(connection.at(2).at(1).toBool(), false);
    reply(server, "POST", "/v1/authorize", kTokenB);
    QCOMPARE(c->Login("demo", "pw"), 0);
    QCOMPARE(connection.count(), 4);
    QCOMPARE(connection.at(3).at(0).toInt(), 0);
    QCOMPARE(connection.at(3).at(1).toBool(), true);
    reply(server, "GET", "/v1/user/diary", R"({"count":1})");
    c->getUserTodayCount();
    QCOMPARE(connection.count(), 4);
}

namespace {
struct PollerLog : QObject
{
    QList<double> amounts;
    QList<QList<double>> today;

    // The poller runs on its own thread; the log lives on the test's, so the signals queue.
    void listenTo(VakUserInfoThread &poller)
    {
        connect(&poller, &VakUserInfoThread::onAmountChanged, this, [this](double a) { amounts << a; });
        connect(&poller, &VakUserInfoThread::onUserTodayInfoChange, this,
                [this](int count, double bet, double profit, double hold) {
                    today << QList<double>{double(count), bet, profit, hold};
                });
    }
};
} // namespace

void tst_CoreLogin::pollerSignalsAndClamps()
{
    ZubCommon *c = ZubCommon::Instance;
    useServer(c, server);
    reply(server, "POST", "/v1/authorize", R"({"access_token":"tok-p","expires_in":0})");
    QCOMPARE(c->Login("demo", "pw"), 0);

    PollerLog log;
    VakUserInfoThread poller;
    log.listenTo(poller);

    reply(server, "GET", "/v1/user/diary", R"({"count":-3,"bet":-1,"profit":-1000000000,"hold":-999999999})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":500.25})");
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 1, kPatientMs);
    QCOMPARE(log.today.at(0), (QList<double>{0, 0, 0, -999999999}));
    QTRY_COMPARE_WITH_TIMEOUT(log.amounts, QList<double>{500.25}, kPatientMs);

    // Same balance: no amount signal; the counts are sent every round.
    reply(server, "GET", "/v1/user/diary", R"({"count":2,"bet":300,"profit":-5,"hold":100})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":500.25})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 2, kPatientMs);
    QCOMPARE(log.today.at(1), (QList<double>{2, 300, -5, 100}));

    // The floor itself is outside the range and not reported.
    reply(server, "GET", "/v1/user/diary", R"({"count":2})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":-99999999})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 3, kPatientMs);
    reply(server, "GET", "/v1/user/diary", R"({"count":2})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":10})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 4, kPatientMs);
    QTRY_COMPARE_WITH_TIMEOUT(log.amounts, (QList<double>{500.25, 10}), kPatientMs);

    // A screen showed a balance of its own read: the next balance read is reported even when it
    // is the one reported last, and a round whose balance is not read keeps that for the next.
    poller.reportAmountAgain();
    reply(server, "GET", "/v1/user/diary", R"({"count":2})");
    reply(server, "GET", "/v1/user", R"({"error":"busy"})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 5, kPatientMs);
    reply(server, "GET", "/v1/user/diary", R"({"count":2})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":10})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 6, kPatientMs);
    QTRY_COMPARE_WITH_TIMEOUT(log.amounts, (QList<double>{500.25, 10, 10}), kPatientMs);

    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    QCOMPARE(c->getUserAmount_Cache(), 10.0);
}

void tst_CoreLogin::pollerUpdateNowAndStop()
{
    ZubCommon *c = ZubCommon::Instance;
    useServer(c, server);
    reply(server, "GET", "/v1/user/diary", R"({"count":1})", -1);
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":1})", -1);

    VakUserInfoThread poller;
    int rounds = 0;
    connect(&poller, &VakUserInfoThread::onUserTodayInfoChange, this, [&rounds] { ++rounds; });
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(rounds, 1, kPatientMs);
    // Without a request the next round would come after 10 s.
    QTest::qWait(200);
    QCOMPARE(rounds, 1);
    QElapsedTimer timer;
    timer.start();
    poller.setUpdateNow();
    // Both well before the 10 s, on a loaded machine too.
    QTRY_COMPARE_WITH_TIMEOUT(rounds, 2, kBeforeNextRoundMs);
    QVERIFY2(timer.elapsed() < kBeforeNextRoundMs, qPrintable(QString::number(timer.elapsed())));

    timer.restart();
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    QVERIFY2(timer.elapsed() < kBeforeNextRoundMs, qPrintable(QString::number(timer.elapsed())));

    // A stop between start() and the thread body still ends the thread.
    VakUserInfoThread early;
    early.start();
    early.stop();
    QVERIFY(early.wait(kPatientMs));
    server.clearReplies();
}

void tst_CoreLogin::pollerKeepsTodayFiguresOnFailure_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("error objects") << "error";
    QTest::newRow("connection dropped") << "drop";
    QTest::newRow("cut reply") << "cut";
}

void tst_CoreLogin::pollerKeepsTodayFiguresOnFailure()
{
    QFETCH(QString, fault);
    ZubCommon *c = ZubCommon::Instance;
    useServer(c, server);
    reply(server, "POST", "/v1/authorize", R"({"access_token":"tok-k","expires_in":0})");
    QCOMPARE(c->Login("demo", "pw"), 0);

    PollerLog log;
    VakUserInfoThread poller;
    log.listenTo(poller);
    reply(server, "GET", "/v1/user/diary", R"({"count":2,"bet":300,"profit":-5,"hold":100})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":500})");
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 1, kPatientMs);

    // The figures request fails in every way it can; the balance still comes.
    sim::Fault f;
    if (fault == QLatin1String("error"))
        reply(server, "GET", "/v1/user/diary", R"({"error":"busy"})", -1);
    else if (fault == QLatin1String("drop"))
        f.drop = true;
    else
        f.truncate = true; // half of it still names "count"
    if (fault != QLatin1String("error")) {
        reply(server, "GET", "/v1/user/diary", R"({"count":0,"bet":0,"profit":0,"hold":0})", -1);
        server.setFault("GET", "/v1/user/diary", f);
    }
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":600})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.amounts, (QList<double>{500, 600}), kPatientMs);
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    // Today's figures stay as last known: no zeros were sent.
    QCOMPARE(log.today, (QList<QList<double>>{{2, 300, -5, 100}}));
    server.clearFaults();
    server.clearReplies();
}

// A round whose balance request fails reports no balance, whatever the client has cached: not
// when a screen asked for the next balance again, nor when another read (the withdrawal page's)
// cached a balance the poller has not reported. The next answered round reports the balance.
void tst_CoreLogin::pollerFailedRoundReportsNoBalance_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens between the first round and the failed one
    QTest::addColumn<double>("next");       // the balance of the round after the failed one
    QTest::addColumn<QList<double>>("reported");
    QTest::newRow("a screen asked for the balance again") << "again" << 500.0 << QList<double>{500, 500};
    QTest::newRow("another read cached a newer balance") << "cached" << 700.0 << QList<double>{500, 700};
}

void tst_CoreLogin::pollerFailedRoundReportsNoBalance()
{
    QFETCH(QString, meanwhile);
    QFETCH(double, next);
    QFETCH(QList<double>, reported);
    ZubCommon *c = ZubCommon::Instance;
    useServer(c, server);
    reply(server, "POST", "/v1/authorize", R"({"access_token":"tok-f","expires_in":0})");
    QCOMPARE(c->Login("demo", "pw"), 0);

    PollerLog log;
    VakUserInfoThread poller;
    log.listenTo(poller);
    reply(server, "GET", "/v1/user/diary", R"({"count":1})", 3);
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":500})");
    poller.start();
    // Each round's balance is signalled before its counts, so a round's are in with its counts.
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 1, kPatientMs);
    QCOMPARE(log.amounts, QList<double>{500});

    if (meanwhile == QLatin1String("again")) {
        poller.reportAmountAgain();
    } else {
        reply(server, "GET", "/v1/user", R"({"username":"demo","amount":700})");
        QCOMPARE(c->getUserAmount(), 700.0);
    }
    reply(server, "GET", "/v1/user", R"({"error":"busy"})");
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 2, kPatientMs);
    QCOMPARE(log.amounts, QList<double>{500});

    reply(server, "GET", "/v1/user", QStringLiteral(R"({"username":"demo","amount":%1})").arg(next).toStdString());
    poller.setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 3, kPatientMs);
    QCOMPARE(log.amounts, reported);
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    server.clearReplies();
}

// The login's account answer holds the balance, and the poller's first round reports that one
// rather than asking again; it is newer than the balance the client had cached before.
void tst_CoreLogin::pollerFirstRoundTakesTheLoginBalance()
{
    ZubCommon *c = ZubCommon::Instance;
    useServer(c, server);
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":100})");
    QCOMPARE(c->getUserAmount(), 100.0);
    server.clearRequests();
    reply(server, "POST", "/v1/authorize", R"({"access_token":"tok-l","expires_in":0})");
    reply(server, "GET", "/v1/user", R"({"username":"demo","amount":250,"type":2})");
    QCOMPARE(c->Login("demo", "pw"), 0);
    QCOMPARE(countTo(server, "/v1/user"), 1); // the login read the account
    server.clearRequests();

    PollerLog log;
    VakUserInfoThread poller;
    log.listenTo(poller);
    reply(server, "GET", "/v1/user/diary", R"({"count":1})");
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.today.size(), 1, kPatientMs);
    QCOMPARE(log.amounts, QList<double>{250});
    QCOMPARE(countTo(server, "/v1/user"), 0);
    poller.stop();
    QVERIFY(poller.wait(kPatientMs));
    server.clearReplies();
}

QTEST_MAIN(tst_CoreLogin)
#include "tst_corelogin.moc"
