#include "httpanswer.h"
#include "serviceports.h"
#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <httplib.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using sim::Fault;
using sim::SimServer;
using sim::TradingOptions;
using sim::TradingService;

namespace {
// How long what must happen is waited for: a loaded machine, or a sanitizer build, may take
// seconds over a reply or a start.
constexpr int kPatientSeconds = 60;
constexpr int kPatientMs = kPatientSeconds * 1000;

// ThreadSanitizer slows every call several times over: what a test expects within a time is
// given that many times as long there.
#if defined(__SANITIZE_THREAD__)
constexpr int Slowdown = 10;
#else
constexpr int Slowdown = 1;
#endif

const QString kAuth = QString::fromLatin1(TradingOptions::defaultQuoteAuth());

struct Reply
{
    int status = 0;
    std::string body;
    std::string contentType;
    QJsonDocument json;
    QJsonObject obj() const { return json.object(); }
    QJsonArray arr() const { return json.array(); }
};

// The permission bits of a file; 0 when it cannot be read.
unsigned fileMode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The clock of the saved state in data/state-format1.json, and the token of its demo session.
constexpr qint64 kEarlierStateMs = 1797226200000; // 2026-12-14 13:30 in the test zone
const QString kEarlierStateToken = QStringLiteral("3449aa887a7a8a1ba360af06c69ec163472d3fb2");

// The service program on these arguments, started and serving.
bool startService(QProcess &p, const QStringList &args)
{
    p.start(QCoreApplication::applicationDirPath() + "/zub-simservice", args);
    return p.waitForStarted() && QTest::qWaitFor([&] { return p.peek(4096).contains("stop with"); }, kPatientMs);
}

// SIGKILL: nothing of the service's own ending runs.
bool killService(QProcess &p)
{
    p.kill();
    return p.waitForFinished(kPatientMs) && p.exitStatus() == QProcess::CrashExit;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// 2016-07-08 10:00:00 in the test zone (Asia/Shanghai): every market is open.
qint64 tenAm()
{
    return QDateTime(QDate(2016, 7, 8), QTime(10, 0)).toMSecsSinceEpoch();
}

} // namespace

class tst_TradingService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void authorize_data();
    void authorize();
    void tokenIsChecked_data();
    void tokenIsChecked();
    void passwordChangeTakesEffectAtNextLogin();
    void registration();
    void profileAndWithdrawal();
    void withdrawalFeeInCents_data();
    void withdrawalFeeInCents();
    void orderFeeInCents_data();
    void orderFeeInCents();
    void orderSettles_data();
    void orderSettles();
    void sellBeforeExpiry_data();
    void sellBeforeExpiry();
    void saleSettlesAtTheOddsOfItsRequest_data();
    void saleSettlesAtTheOddsOfItsRequest();
    void stateWithoutSaleOddsLoads();
    void buyIsRefused_data();
    void buyIsRefused();
    void orderQueries();
    void ordersAreListedUnderTheirStatusOnly();
    void depositsAndConfig();
    void reportAndNotices();
    void quoteHistory_data();
    void quoteHistory();
    void historyBarsAgreeAcrossPeriods();
    void latestPrices();
    void closedMarketKeepsItsPrice();
    void alwaysOpenMarket_data();
    void alwaysOpenMarket();
    void seedMakesTheMarketRepeatable();
    void logCollectorAndUpdateList();
    void faultsAndScriptedReplies();
    void stateSurvivesARestart();
    void stateOfAnEarlierVersionLoads();
    void saleInAnEarlierStateFileSettles();
    void earlierStateWithItsJournalsIsImportedOnce_data();
    void earlierStateWithItsJournalsIsImportedOnce();
    void importCutShortByACrashIsMadeAgain();
    void earlierStateStillInUseIsNotImported();
    void stateThatCannotBeWrittenIsSaidSo_data();
    void stateThatCannotBeWrittenIsSaidSo();
    void answeredChangesSurviveAKill_data();
    void answeredChangesSurviveAKill();
    void changeAnsweredJustBeforeAKillIsKept_data();
    void changeAnsweredJustBeforeAKillIsKept();
    void changesOfSeveralClientsSurviveAKill();
    void failedCommitStopsTheService();
    void secondServiceOnTheSameStateIsRefused_data();
    void secondServiceOnTheSameStateIsRefused();
    void doubleStartRunsOneAndKeepsWhatItAnswers_data();
    void doubleStartRunsOneAndKeepsWhatItAnswers();
    void firstStartCutShortIsMadeWhole();
    void startThatCannotListenChangesNothingOnDisk();
    void stateFilesAreNeverOpenedThroughALink_data();
    void stateFilesAreNeverOpenedThroughALink();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void invalidStateFileIsRefusedWhole_data();
    void invalidStateFileIsRefusedWhole();
    void bodiesWithoutLengthDoNotHoldWorkers();
    void programServesAndStops();
    void programMarketClock();
    void damagedStateIsRefusedAndUntouched_data();
    void damagedStateIsRefusedAndUntouched();
    void localServiceFixture();
    void formValuesAreDecoded_data();
    void formValuesAreDecoded();
    void profileUsesBankCodes_data();
    void profileUsesBankCodes();
    void orderIdsRiseWithTime();
    void payAddressIgnoresTheHostHeader();
    void sessionsSurviveARestartOnlyWithState_data();
    void sessionsSurviveARestartOnlyWithState();
    void recordsStayWithTheirUser();
    void historyDoesNotHoldUpLatestPrices();
    void logCollectorKeepsTheNewest();

private:
    Reply get(const std::string &target);
    Reply post(const std::string &target, const std::string &form);
    QString login(const QString &name = QStringLiteral("alice"), const QString &password = QStringLiteral("secret1"));
    std::string withToken(const std::string &path, const QString &token);
    // Places an order and returns its id; empty when refused.
    QString buy(const QString &token, int mode, const QString &market, const QString &code, int direction,
                const QString &money, const QString &cycle, Reply *reply = nullptr);
    // The service of init() closed and started again on the state it keeps in path, its clock
    // where it was.
    void restartOn(const QString &path, const std::function<void()> &whileClosed = {});
    // Everything the service shows of these accounts: profile, balance, orders and fund flow.
    QJsonObject shown(const QStringList &names) const;

    std::unique_ptr<TradingService> m_service;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

void tst_TradingService::init()
{
    TradingOptions o;
    o.startTicker = false;
    o.demoAccount = false;
    o.frozenClock = true;
    o.clockMs = tenAm();
    m_service = std::make_unique<TradingService>(o);
    QVERIFY(!m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), 1000).isEmpty());
    m_server = std::make_unique<SimServer>();
    m_service->installAll(*m_server);
    QVERIFY(m_server->start() > 0);
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    m_client->set_read_timeout(kPatientSeconds, 0);
}

void tst_TradingService::cleanup()
{
    m_client.reset();
    m_server.reset();
    m_service.reset();
}

Reply tst_TradingService::get(const std::string &target)
{
    Reply r;
    auto res = m_client->Get(target.c_str());
    if (!res)
        return r;
    r.status = res->status;
    r.body = res->body;
    r.contentType = res->get_header_value("Content-Type");
    r.json = QJsonDocument::fromJson(QByteArray::fromStdString(res->body));
    return r;
}

Reply tst_TradingService::post(const std::string &target, const std::string &form)
{
    Reply r;
    auto res = m_client->Post(target.c_str(), form, "application/x-www-form-urlencoded");
    if (!res)
        return r;
    r.status = res->status;
    r.body = res->body;
    r.contentType = res->get_header_value("Content-Type");
    r.json = QJsonDocument::fromJson(QByteArray::fromStdString(res->body));
    return r;
}

QString tst_TradingService::login(const QString &name, const QString &password)
{
    const Reply r = post("/v1/authorize", QStringLiteral("username=%1&password=%2").arg(name, password).toStdString());
    return r.obj().value(QStringLiteral("access_token")).toString();
}

std::string tst_TradingService::withToken(const std::string &path, const QString &token)
{
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "access_token=" + token.toStdString();
}

QString tst_TradingService::buy(const QString &token, int mode, const QString &market, const QString &code,
                                int direction, const QString &money, const QString &cycle, Reply *reply)
{
    const QString trade = m_service->tradeId(mode, market, code);
    const Reply r = post(withToken("/v1/orders/buy", token), QStringLiteral("trade=%1&direction=%2&money=%3&cycle=%4")
                                                                 .arg(trade)
                                                                 .arg(direction)
                                                                 .arg(money, cycle)
                                                                 .toStdString());
    if (reply)
        *reply = r;
    return r.obj().value(QStringLiteral("_id")).toString();
}

void tst_TradingService::restartOn(const QString &path, const std::function<void()> &whileClosed)
{
    const qint64 now = m_service->nowMs();
    m_client.reset();
    m_server.reset();
    m_service.reset(); // the database is closed
    if (whileClosed)
        whileClosed();
    TradingOptions o;
    o.startTicker = false;
    o.demoAccount = false;
    o.frozenClock = true;
    o.clockMs = now;
    m_service = std::make_unique<TradingService>(o);
    QString error;
    QVERIFY2(m_service->keepState(path, &error), qPrintable(error));
    m_server = std::make_unique<SimServer>();
    m_service->installAll(*m_server);
    QVERIFY(m_server->start() > 0);
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    m_client->set_read_timeout(kPatientSeconds, 0);
}

QJsonObject tst_TradingService::shown(const QStringList &names) const
{
    QJsonObject out;
    for (const QString &name : names)
        out.insert(name, QJsonObject{{"user", m_service->user(name)},
                                     {"balance", m_service->balance(name)},
                                     {"orders", m_service->orders(name)},
                                     {"books", m_service->books(name)}});
    return out;
}

// The files in a folder, each with its bytes and mode.
static QMap<QString, QByteArray> folderFiles(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        out.insert(name, fileBytes(QDir(folder).filePath(name)) +
                             QByteArray::number(fileMode(QDir(folder).filePath(name)), 8));
    return out;
}

// A copy of the earlier version's state file, with the clock and seed it was saved with.
static TradingOptions earlierStateOptions()
{
    TradingOptions o;
    o.startTicker = false;
    o.demoAccount = false;
    o.frozenClock = true;
    o.seed = 7;
    o.clockMs = kEarlierStateMs;
    return o;
}

static QByteArray earlierState()
{
    return fileBytes(QFINDTESTDATA("data/state-format1.json"));
}

// ---------------------------------------------------------------------------

void tst_TradingService::authorize_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("errorCode");

    QTest::newRow("right password") << "username=alice&password=secret1" << false << 0;
    QTest::newRow("wrong password") << "username=alice&password=secret2" << false << 21302;
    QTest::newRow("unknown user") << "username=bob&password=secret1" << false << 20003;
    QTest::newRow("locked account") << "username=alice&password=secret1" << true << 401;
    QTest::newRow("no password field") << "username=alice" << false << 10016;
    QTest::newRow("empty body") << "" << false << 10016;
}

void tst_TradingService::authorize()
{
    QFETCH(QString, form);
    QFETCH(bool, locked);
    QFETCH(int, errorCode);
    m_service->setLocked(QStringLiteral("alice"), locked);
    const Reply r = post("/v1/authorize", form.toStdString());
    const QJsonObject o = r.obj();
    if (errorCode == 0) {
        QCOMPARE(r.status, 200);
        // The client takes any reply holding "error" for a failure.
        QVERIFY(r.body.find("error") == std::string::npos);
        QCOMPARE(o.value("access_token").toString().size(), 40);
        QCOMPARE(o.value("expires_in").toInt(), 7200);
        QCOMPARE(o.value("user_id").toString(), m_service->user("alice").value("_id").toString());
    } else {
        QVERIFY(r.status >= 400);
        QCOMPARE(o.value("error_code").toInt(), errorCode);
        QVERIFY(!o.value("error").toString().isEmpty());
        QVERIFY(!o.contains("access_token"));
    }
}

void tst_TradingService::tokenIsChecked_data()
{
    QTest::addColumn<QString>("token"); // valid, lifetime-passed, expired-by-hook, none or made-up
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("errorCode");

    QTest::newRow("valid token, user") << "valid"
                                       << "GET"
                                       << "/v1/user" << 0;
    QTest::newRow("no token, user") << "none"
                                    << "GET"
                                    << "/v1/user" << 21301;
    QTest::newRow("made-up token, time") << "made-up"
                                         << "GET"
                                         << "/v1/time" << 21332;
    QTest::newRow("lifetime passed, orders") << "lifetime-passed"
                                             << "GET"
                                             << "/v1/orders?page=1&size=10" << 21327;
    QTest::newRow("made-up token, buy") << "made-up"
                                        << "POST"
                                        << "/v1/orders/buy" << 21332;
    QTest::newRow("expired token, config") << "expired-by-hook"
                                           << "GET"
                                           << "/v1/config/pay-least-amount" << 21327;
    QTest::newRow("no token, books") << "none"
                                     << "GET"
                                     << "/v1/books?begin=&end=" << 21301;
    QTest::newRow("made-up token, wx pay") << "made-up"
                                           << "POST"
                                           << "/v1/wx/pay" << 21332;
}

void tst_TradingService::tokenIsChecked()
{
    QFETCH(QString, token);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, errorCode);
    std::string target = path.toStdString();
    if (token == QLatin1String("made-up")) {
        target = withToken(target, QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    } else if (token != QLatin1String("none")) {
        target = withToken(target, login());
        if (token == QLatin1String("lifetime-passed"))
            m_service->advance(7200 * 1000);
        else if (token == QLatin1String("expired-by-hook"))
            m_service->expireTokens();
    }
    const Reply r = method == QLatin1String("GET") ? get(target) : post(target, "fee=100&body=x");
    if (errorCode == 0) {
        QCOMPARE(r.status, 200);
        QCOMPARE(r.obj().value("username").toString(), QStringLiteral("alice"));
        return;
    }
    QCOMPARE(r.status, 401);
    QCOMPARE(r.obj().value("error_code").toInt(), errorCode);
    QVERIFY(!r.obj().value("error").toString().isEmpty());
}

void tst_TradingService::passwordChangeTakesEffectAtNextLogin()
{
    const QString token = login();
    const QString elsewhere = login(); // the same account on another machine
    const QString issued = m_service->issueToken("alice");
    QVERIFY(!m_service->addUser("bob", "secret2", 10).isEmpty());
    const QString bob = login("bob", "secret2");
    Reply r = post(withToken("/v1/user/password", token), "new=newpass1&old=wrong1");
    QCOMPARE(r.obj().value("error_code").toInt(), 20204);
    QVERIFY(r.body.find("created") == std::string::npos);

    r = post(withToken("/v1/user/password", token), "new=newpass1&old=secret1");
    QCOMPARE(r.status, 200);
    // The client counts "created" in the reply as success.
    QVERIFY(QString::fromStdString(r.body).toLower().contains("created"));
    QVERIFY(login().isEmpty());
    QVERIFY(!login("alice", "newpass1").isEmpty());
    // The token in use stays valid; the account's other sessions end, other accounts' do not.
    QCOMPARE(get(withToken("/v1/user", token)).status, 200);
    QCOMPARE(get(withToken("/v1/user", elsewhere)).obj().value("error_code").toInt(), 21332);
    QCOMPARE(get(withToken("/v1/user", issued)).status, 401);
    QCOMPARE(get(withToken("/v1/user", bob)).status, 200);
}

void tst_TradingService::registration()
{
    Reply r = get("/v1/user/check?username=alice");
    QVERIFY(r.body.find("true") != std::string::npos && r.body.find("false") == std::string::npos);
    r = get("/v1/user/check?username=%E5%BC%A0%E4%B8%89");
    QVERIFY(r.body.find("false") != std::string::npos && r.body.find("true") == std::string::npos);
    r = get("/v1/user/check");
    QVERIFY(r.body.find("true") == std::string::npos && r.body.find("false") == std::string::npos);

    // A demo account with Chinese and an ampersand in its address, as the client encodes them.
    r = post("/v1/user/simulation",
             "username=%E5%BC%A0%E4%B8%89&password=pass123&name=%E5%BC%A0&phone=139&email=a%40b.c"
             "&address=A%26B%E8%B7%AF");
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.find("_id") != std::string::npos);
    QCOMPARE(r.obj().value("type").toInt(), 2);
    QCOMPARE(r.obj().value("address").toString(), QStringLiteral("A&B路"));
    QVERIFY(!login(QStringLiteral("张三"), QStringLiteral("pass123")).isEmpty());

    r = post("/v1/user/simulation", "username=alice&password=pass123");
    QCOMPARE(r.obj().value("error_code").toInt(), 20010);
    QVERIFY(r.body.find("_id") == std::string::npos);

    // A real account: name and phone are required, the identity number is checked.
    r = post("/v1/user/register", "username=carol&password=pass123&name=C&proxy=&phone=&email=&address=&bank="
                                  "&bankaccount=&bankholder=&bankbranch=&idcard=");
    QCOMPARE(r.obj().value("error_code").toInt(), 10016);
    r = post("/v1/user/register", "username=carol&password=pass123&name=C&proxy=&phone=1&email=&address=&bank="
                                  "&bankaccount=&bankholder=&bankbranch=&idcard=11010519491231002Y");
    QCOMPARE(r.obj().value("error_code").toInt(), 10017);
    r = post("/v1/user/register", "username=carol&password=pass123&name=C&proxy=p1&phone=1&email=&address=&bank="
                                  "&bankaccount=&bankholder=&bankbranch=&idcard=11010519491231002x");
    QVERIFY(r.body.find("_id") != std::string::npos);
    QCOMPARE(r.obj().value("type").toInt(), 1);
    QCOMPARE(r.obj().value("amount").toDouble(), 0.0);
}

void tst_TradingService::profileAndWithdrawal()
{
    const QString token = login();
    // Without bank details no withdrawal goes out.
    Reply r = post(withToken("/v1/outflow", token), "amount=200");
    QCOMPARE(r.obj().value("error_code").toInt(), 20202);

    r = post(withToken("/v1/user", token), "name=Alice&sex=F&phone=1&address=x&email=e&idcard=&bank=ICBC"
                                           "&bankaccount=622&bankholder=Alice&bankbranch=BJ&city=BJ&province=BJ");
    QVERIFY(QString::fromStdString(r.body).toLower().contains("created"));
    r = get(withToken("/v1/user", token));
    QCOMPARE(r.obj().value("bankholder").toString(), QStringLiteral("Alice"));
    QCOMPARE(r.obj().value("type").toInt(), 2);

    QCOMPARE(post(withToken("/v1/outflow", token), "amount=50").obj().value("error_code").toInt(), 20203);
    QCOMPARE(post(withToken("/v1/outflow", token), "amount=995").obj().value("error_code").toInt(), 20201);
    QCOMPARE(post(withToken("/v1/outflow", token), "amount=abc").obj().value("error_code").toInt(), 20104);
    // A sub-cent amount would be paid out rounded one way and booked another.
    r = post(withToken("/v1/outflow", token), "amount=100.005");
    QCOMPARE(r.status, 400);
    QCOMPARE(r.obj().value("error_code").toInt(), 20104);
    QCOMPARE(r.obj().value("error").toString(), QStringLiteral("金额最多两位小数"));
    QCOMPARE(m_service->balance("alice"), 1000.0);

    // 1 % fee by default: 200 out costs 202; the client sends amounts in 6-digit general format.
    r = post(withToken("/v1/outflow", token), "amount=200");
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.find("_id") != std::string::npos);
    QVERIFY(r.obj().contains("operator"));
    QCOMPARE(r.obj().value("amount").toDouble(), 200.0);
    QCOMPARE(m_service->balance("alice"), 798.0);
    const QJsonArray books = m_service->books("alice");
    QCOMPARE(books.at(0).toObject().value("type").toInt(), 8);
    QCOMPARE(books.at(0).toObject().value("amount").toDouble(), -2.0);
    QCOMPARE(books.at(1).toObject().value("type").toInt(), 1);
    QCOMPARE(books.at(1).toObject().value("amount").toDouble(), -200.0);
    QCOMPARE(books.at(0).toObject().value("balance").toDouble(), 798.0);

    // Cents stay cents: after a withdrawal with cents the fund flow still adds up to the balance.
    QCOMPARE(post(withToken("/v1/outflow", token), "amount=100.01").status, 200);
    double sum = 0;
    for (const QJsonValue &b : m_service->books("alice"))
        sum += b.toObject().value("amount").toDouble();
    QCOMPARE(m_service->balance("alice"), 696.99); // 798 - 100.01 - 1.00 fee
    QVERIFY(std::fabs(sum - m_service->balance("alice")) < 0.001);
}

void tst_TradingService::withdrawalFeeInCents_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<double>("fee");

    // 1.665 rounds to 1.67: the fee entry and the balance both move by whole cents.
    QTest::newRow("333 at 0.5 %") << "333"
                                  << "0.5" << 1.67;
    // 0.0035 is no cent: no fee, and no fee entry.
    QTest::newRow("1 at 0.35 %") << "1"
                                 << "0.35" << 0.0;
    // Halves of a cent whose binary products lie on either side of the half: the exact decimal
    // value is rounded, as the withdrawal page shows it.
    QTest::newRow("103 at 1.5 %") << "103"
                                  << "1.5" << 1.55;
    QTest::newRow("205 at 0.5 %") << "205"
                                  << "0.5" << 1.03;
    QTest::newRow("69 at 1.5 %") << "69"
                                 << "1.5" << 1.04;
}

// A percent fee is rounded to cents before it is booked, so the fund flow adds up to the balance.
void tst_TradingService::withdrawalFeeInCents()
{
    QFETCH(QString, amount);
    QFETCH(QString, percent);
    QFETCH(double, fee);
    QVERIFY(m_service->setBankDetails(QStringLiteral("alice"), QStringLiteral("ICBC"), QStringLiteral("622"),
                                      QStringLiteral("Alice"), QStringLiteral("BJ")));
    m_service->setConfig(QStringLiteral("pay-least-amount"), QStringLiteral("1"));
    m_service->setConfig(QStringLiteral("pay-handling-type"), QStringLiteral("0"));
    m_service->setConfig(QStringLiteral("pay-handling-percent"), percent);
    const QString token = login();
    const int before = m_service->books(QStringLiteral("alice")).size();
    QCOMPARE(post(withToken("/v1/outflow", token), "amount=" + amount.toStdString()).status, 200);

    const double balance = m_service->balance(QStringLiteral("alice"));
    QCOMPARE(qRound64(balance * 100), qRound64((1000 - amount.toDouble() - fee) * 100));
    QVERIFY2(std::fabs(balance * 100 - std::round(balance * 100)) < 1e-6,
             qPrintable(QString::number(balance, 'g', 17)));
    const QJsonArray books = m_service->books(QStringLiteral("alice"));
    QCOMPARE(books.size(), before + (fee > 0 ? 2 : 1)); // newest first: the fee, then the withdrawal
    if (fee > 0) {
        QCOMPARE(books.at(0).toObject().value("type").toInt(), 8);
        QCOMPARE(books.at(0).toObject().value("amount").toDouble(), -fee);
    }
    const QJsonObject withdrawal = books.at(fee > 0 ? 1 : 0).toObject();
    QCOMPARE(withdrawal.value("type").toInt(), 1);
    QCOMPARE(withdrawal.value("amount").toDouble(), -amount.toDouble());
}

void tst_TradingService::orderFeeInCents_data()
{
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("handling"); // the fraction of the stake
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("fee");

    QTest::newRow("50 at 2 %") << "50"
                               << "0.02" << 1000.0 << 1.0;
    // 0.225 and 0.145: decimal halves whose binary products lie below the half.
    QTest::newRow("50 at 0.45 %") << "50"
                                  << "0.0045" << 1000.0 << 0.23;
    QTest::newRow("50 at 0.29 %") << "50"
                                  << "0.0029" << 1000.0 << 0.15;
    // The buy confirmation shows 150 %: that is the fee, and a balance that cannot pay it refuses
    // the buy as one that cannot pay the stake does.
    QTest::newRow("50 at 150 %") << "50"
                                 << "1.5" << 1000.0 << 75.0;
    QTest::newRow("50 at 150 %, more than the balance") << "50"
                                                        << "1.5" << 100.0 << 75.0;
}

// The trading fee is the exact decimal value of the stake times the fraction, rounded half up to
// the cent, and the balance and the fund flow move by it.
void tst_TradingService::orderFeeInCents()
{
    QFETCH(QString, money);
    QFETCH(QString, handling);
    QFETCH(double, balance);
    QFETCH(double, fee);
    m_service->setConfig(QStringLiteral("order-handling-percent"), handling);
    QVERIFY(m_service->setBalance(QStringLiteral("alice"), balance));
    const QString token = login();
    Reply r;
    const QString id = buy(token, 0, "NYMEX", "CL", 1, money, "60", &r);
    QVERIFY2(id.size() == 24, r.body.c_str());
    m_service->advance(300);
    if (money.toDouble() + fee > balance) {
        QCOMPARE(m_service->order(id).value("status").toInt(), -1);
        QCOMPARE(m_service->order(id).value("message").toString(), QStringLiteral("余额不足"));
        QCOMPARE(m_service->balance(QStringLiteral("alice")), balance);
        return;
    }
    QCOMPARE(m_service->order(id).value("status").toInt(), 1);
    QCOMPARE(qRound64(m_service->balance(QStringLiteral("alice")) * 100),
             qRound64((balance - money.toDouble() - fee) * 100));
    const QJsonArray books = m_service->books(QStringLiteral("alice"));
    QCOMPARE(books.at(0).toObject().value("type").toInt(), 8);
    QCOMPARE(books.at(0).toObject().value("amount").toDouble(), -fee);
}

void tst_TradingService::orderSettles_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("endPrice");
    QTest::addColumn<int>("win");
    QTest::addColumn<double>("profit");

    // Mode 0, 60 s: payout 80 %, 5 % back on a loss; entry at 48.00, stake 100.
    QTest::newRow("up, price rises") << 1 << 48.10 << 1 << 80.0;
    QTest::newRow("up, price falls") << 1 << 47.90 << -1 << -95.0;
    QTest::newRow("down, price falls") << 0 << 47.99 << 1 << 80.0;
    QTest::newRow("down, price rises") << 0 << 48.01 << -1 << -95.0;
    QTest::newRow("unchanged") << 1 << 48.00 << 0 << 0.0;
}

void tst_TradingService::orderSettles()
{
    QFETCH(int, direction);
    QFETCH(double, endPrice);
    QFETCH(int, win);
    QFETCH(double, profit);
    const QString token = login();
    Reply r;
    const QString id = buy(token, 0, "NYMEX", "CL", direction, "100", "60", &r);
    QVERIFY2(id.size() == 24, r.body.c_str());
    QCOMPARE(r.obj().value("status").toInt(), 0);
    QCOMPARE(m_service->balance("alice"), 1000.0); // nothing is taken before the confirmation

    // Confirmation after 300 ms at the price of that moment.
    m_service->clock().advance(300);
    QVERIFY(m_service->setPrice("NYMEX", "CL", 48.00));
    r = get(withToken("/v1/orders/" + id.toStdString(), token));
    QJsonObject o = r.obj();
    QCOMPARE(o.value("status").toInt(), 1);
    QCOMPARE(o.value("buyQoute").toDouble(), 48.00);
    QCOMPARE(o.value("trade").toObject().value("_id").toString(), m_service->tradeId(0, "NYMEX", "CL"));
    QCOMPARE(o.value("assets").toObject().value("code").toString(), QStringLiteral("CL"));
    QCOMPARE(m_service->balance("alice"), 900.0);
    const QDateTime expired = QDateTime::fromString(o.value("expired").toString(), Qt::ISODateWithMs);
    QCOMPARE(expired.toMSecsSinceEpoch(), tenAm() + 300 + 60000);
    QCOMPARE(get(withToken("/v1/user/diary", token)).obj().value("hold").toDouble(), 100.0);

    // At expiry: settling at the price of that moment, then settled.
    m_service->clock().advance(60000);
    QVERIFY(m_service->setPrice("NYMEX", "CL", endPrice));
    o = get(withToken("/v1/orders/" + id.toStdString(), token)).obj();
    QCOMPARE(o.value("status").toInt(), 11);
    QCOMPARE(o.value("endQoute").toDouble(), endPrice);
    m_service->advance(1000);
    o = get(withToken("/v1/orders/" + id.toStdString(), token)).obj();
    QCOMPARE(o.value("status").toInt(), 110);
    QCOMPARE(o.value("win").toInt(), win);
    QCOMPARE(o.value("profit").toDouble(), profit);
    QCOMPARE(m_service->balance("alice"), 1000.0 + profit);

    // The fund flow: the stake out at the opening, stake plus profit back at the settlement.
    const QJsonArray books = get(withToken("/v1/books?begin=&end=", token)).arr();
    QCOMPARE(books.size(), 3);
    QCOMPARE(books.at(0).toObject().value("type").toInt(), 4);
    QCOMPARE(books.at(0).toObject().value("amount").toDouble(), 100.0 + profit);
    QCOMPARE(books.at(0).toObject().value("balance").toDouble(), 1000.0 + profit);
    QCOMPARE(books.at(1).toObject().value("type").toInt(), 3);
    QCOMPARE(books.at(1).toObject().value("amount").toDouble(), -100.0);
    QCOMPARE(books.at(1).toObject().value("balance").toDouble(), 900.0);

    const QJsonObject diary = get(withToken("/v1/user/diary", token)).obj();
    QCOMPARE(diary.value("count").toInt(), 1);
    QCOMPARE(diary.value("bet").toDouble(), 100.0);
    QCOMPARE(diary.value("profit").toDouble(), profit);
    QCOMPARE(diary.value("hold").toDouble(), 0.0);
}

void tst_TradingService::sellBeforeExpiry_data()
{
    QTest::addColumn<double>("salePrice"); // bought up at 1300.00
    QTest::addColumn<double>("profit");

    // 200 x 85 % (the 300 s payout) x the sale odds 0.8.
    QTest::newRow("winning sale") << 1301.00 << 136.0;
    // 200 x (1 - 5 % back) x the sale odds 0.8: a sale costs less than the whole loss (190).
    QTest::newRow("losing sale") << 1299.00 << -152.0;
    QTest::newRow("sale at the buying price") << 1300.00 << 0.0;
}

void tst_TradingService::sellBeforeExpiry()
{
    QFETCH(double, salePrice);
    QFETCH(double, profit);
    const QString token = login();
    const QString id = buy(token, 0, "COMEX", "GC", 1, "200", "300");
    m_service->clock().advance(300);
    QVERIFY(m_service->setPrice("COMEX", "GC", 1300.00));
    m_service->processNow();
    m_service->clock().advance(10000);
    QVERIFY(m_service->setPrice("COMEX", "GC", salePrice));

    Reply r = post(withToken("/v1/orders/sell", token), ("order=" + id).toStdString());
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.find("_id") != std::string::npos);
    QCOMPARE(r.obj().value("status").toInt(), 12);
    QCOMPARE(r.obj().value("endQoute").toDouble(), salePrice);
    // Selling twice is refused.
    QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + id).toStdString()).obj().value("error_code").toInt(),
             20106);
    m_service->advance(1000);
    const QJsonObject o = m_service->order(id);
    QCOMPARE(o.value("status").toInt(), 120);
    QCOMPARE(o.value("profit").toDouble(), profit);
    QCOMPARE(m_service->balance("alice"), 1000.0 + profit);

    // Sixty-second orders cannot be sold; nor can another user's order.
    const QString sixty = buy(token, 2, "COMEX", "GC", 1, "100", "60");
    m_service->advance(300);
    QCOMPARE(m_service->order(sixty).value("status").toInt(), 1);
    QCOMPARE(
        post(withToken("/v1/orders/sell", token), ("order=" + sixty).toStdString()).obj().value("error_code").toInt(),
        20106);
    m_service->addUser("bob", "secret1", 100);
    QCOMPARE(post(withToken("/v1/orders/sell", login("bob")), ("order=" + sixty).toStdString()).status, 404);
}

void tst_TradingService::saleSettlesAtTheOddsOfItsRequest_data()
{
    QTest::addColumn<QString>("odds");     // at the sale request
    QTest::addColumn<QString>("later");    // set after the request, before its settlement
    QTest::addColumn<double>("salePrice"); // bought up at 1300.00
    QTest::addColumn<double>("profit");

    // 100 x 85 % (the 300 s payout) x the odds the sale confirmation showed, 120 %.
    QTest::newRow("1.2, a winning sale") << "1.2"
                                         << "1.2" << 1301.00 << 102.0;
    QTest::newRow("0.8, a winning sale, then 0.5") << "0.8"
                                                   << "0.5" << 1301.00 << 68.0;
    // 100 x (1 - 5 % back) x 0.8.
    QTest::newRow("0.8, a losing sale, then 0.5") << "0.8"
                                                  << "0.5" << 1299.00 << -76.0;
    // 100 x 95 % x 1.2 would take 114: the loss stops at the stake.
    QTest::newRow("1.2, a losing sale") << "1.2"
                                        << "1.2" << 1299.00 << -100.0;
    // The confirmation shows no odds line: none apply, whatever the odds are by the settlement.
    QTest::newRow("0, then 0.8") << "0"
                                 << "0.8" << 1301.00 << 0.0;
    QTest::newRow("-0.1, then 0.8") << "-0.1"
                                    << "0.8" << 1301.00 << 0.0;
}

// A sale is settled at the odds the service had when it took the sale request, as the confirmation
// showed them, and the stake and that profit are credited.
void tst_TradingService::saleSettlesAtTheOddsOfItsRequest()
{
    QFETCH(QString, odds);
    QFETCH(QString, later);
    QFETCH(double, salePrice);
    QFETCH(double, profit);
    const QString token = login();
    const QString id = buy(token, 0, "COMEX", "GC", 1, "100", "300");
    m_service->clock().advance(300);
    QVERIFY(m_service->setPrice("COMEX", "GC", 1300.00));
    m_service->processNow();
    QCOMPARE(m_service->order(id).value("status").toInt(), 1);
    m_service->clock().advance(10000);
    QVERIFY(m_service->setPrice("COMEX", "GC", salePrice));
    m_service->setConfig(QStringLiteral("goods-sale-percent"), odds);
    QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + id).toStdString()).status, 200);
    m_service->setConfig(QStringLiteral("goods-sale-percent"), later);
    m_service->advance(1000);
    const QJsonObject o = m_service->order(id);
    QCOMPARE(o.value("status").toInt(), 120);
    QCOMPARE(o.value("profit").toDouble(), profit);
    QCOMPARE(m_service->balance("alice"), 1000.0 + profit);
    const QJsonObject credit = m_service->books("alice").at(0).toObject();
    QCOMPARE(credit.value("type").toInt(), 4);
    QCOMPARE(credit.value("amount").toDouble(), 100.0 + profit);
}

// A database made before orders kept the odds of their sale: it loads, a sale it holds settles at
// the odds of now, and from then on a sale's odds are kept across a restart.
void tst_TradingService::stateWithoutSaleOddsLoads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.db");
    QString error;
    QVERIFY2(m_service->keepState(path, &error), qPrintable(error));
    QString token = login();
    const QString soldBefore = buy(token, 0, "COMEX", "GC", 1, "100", "300");
    const QString soldAfter = buy(token, 0, "COMEX", "GC", 1, "100", "300");
    m_service->clock().advance(300);
    QVERIFY(m_service->setPrice("COMEX", "GC", 1300.00));
    m_service->processNow();
    m_service->clock().advance(10000);
    QVERIFY(m_service->setPrice("COMEX", "GC", 1301.00));
    QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + soldBefore).toStdString()).status, 200);
    restartOn(path, [&] {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db, "ALTER TABLE orders DROP COLUMN saleOdds", nullptr, nullptr, nullptr);
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(why));
    });
    QCOMPARE(m_service->order(soldBefore).value("status").toInt(), 12);
    m_service->setConfig(QStringLiteral("goods-sale-percent"), QStringLiteral("0.8"));
    m_service->advance(1000);
    QCOMPARE(m_service->order(soldBefore).value("status").toInt(), 120);
    QCOMPARE(m_service->order(soldBefore).value("profit").toDouble(), 68.0);

    token = login();
    m_service->setConfig(QStringLiteral("goods-sale-percent"), QStringLiteral("1.2"));
    QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + soldAfter).toStdString()).status, 200);
    restartOn(path);
    m_service->setConfig(QStringLiteral("goods-sale-percent"), QStringLiteral("0.5"));
    m_service->advance(1000);
    QCOMPARE(m_service->order(soldAfter).value("status").toInt(), 120);
    QCOMPARE(m_service->order(soldAfter).value("profit").toDouble(), 102.0);
}

void tst_TradingService::buyIsRefused_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("clock"); // local time of day
    QTest::addColumn<int>("errorCode");

    const QString hsi = "trade={hsi}";
    QTest::newRow("unknown trade") << "trade=000000000000000000000000&direction=1&money=100&cycle=60"
                                   << "10:00" << 20102;
    QTest::newRow("direction 2") << hsi + "&direction=2&money=100&cycle=60"
                                 << "10:00" << 10017;
    QTest::newRow("amount not offered") << hsi + "&direction=1&money=150&cycle=60"
                                        << "10:00" << 20104;
    QTest::newRow("amount not a number") << hsi + "&direction=1&money=abc&cycle=60"
                                         << "10:00" << 20104;
    QTest::newRow("cycle not offered") << hsi + "&direction=1&money=100&cycle=61"
                                       << "10:00" << 20103;
    QTest::newRow("missing cycle") << hsi + "&direction=1&money=100"
                                   << "10:00" << 10016;
    QTest::newRow("lunch break") << hsi + "&direction=1&money=100&cycle=60"
                                 << "12:30" << 20101;
    QTest::newRow("last minute of the morning") << hsi + "&direction=1&money=100&cycle=60"
                                                << "12:00" << 0;
}

void tst_TradingService::buyIsRefused()
{
    QFETCH(QString, form);
    QFETCH(QString, clock);
    QFETCH(int, errorCode);
    m_service->setNow(QDateTime(QDate(2016, 7, 8), QTime::fromString(clock, "hh:mm")).toMSecsSinceEpoch());
    form.replace("{hsi}", m_service->tradeId(0, "HKEX", "HSI"));
    const Reply r = post(withToken("/v1/orders/buy", login()), form.toStdString());
    if (errorCode == 0) {
        QVERIFY(r.body.find("_id") != std::string::npos);
        return;
    }
    QCOMPARE(r.status, 400);
    QCOMPARE(r.obj().value("error_code").toInt(), errorCode);
    // The client counts any "_id" in the reply as an accepted order.
    QVERIFY(r.body.find("_id") == std::string::npos);
    QVERIFY(m_service->orders("alice").isEmpty());
}

void tst_TradingService::orderQueries()
{
    const QString token = login();
    // A long-term order with a fixed expiry, form-encoded as the client sends it ("+" as %2B).
    const QJsonArray longTerm = get(withToken("/v1/trades?mode=1", token)).arr();
    QVERIFY(!longTerm.isEmpty());
    const QString fixed = longTerm.at(0).toObject().value("cycle").toArray().at(0).toObject().value("time").toString();
    QVERIFY2(fixed.contains('T') && fixed.contains("+08:00"), qPrintable(fixed));
    const QString first = buy(token, 1, "NYMEX", "CL", 1, "100", QString::fromLatin1(QUrl::toPercentEncoding(fixed)));
    QVERIFY(!first.isEmpty());
    QCOMPARE(QDateTime::fromString(m_service->order(first).value("expired").toString(), Qt::ISODateWithMs),
             QDateTime::fromString(fixed, Qt::ISODate));

    m_service->advance(1000);
    const QString second = buy(token, 0, "FX", "EURUSD", 0, "50", "60");
    m_service->advance(1000);
    // More than the balance: accepted, then failed at the confirmation.
    const QString third = buy(token, 0, "FX", "EURUSD", 0, "2000", "60");
    m_service->advance(1000);
    QCOMPARE(m_service->order(third).value("status").toInt(), -1);
    QCOMPARE(m_service->order(third).value("message").toString(), QStringLiteral("余额不足"));

    Reply r = get(withToken("/v1/orders?page=1&size=2", token));
    QCOMPARE(r.obj().value("total").toInt(), 3);
    QCOMPARE(r.obj().value("size").toInt(), 2);
    QCOMPARE(r.obj().value("data").toArray().size(), 2);
    QCOMPARE(r.obj().value("data").toArray().at(0).toObject().value("_id").toString(), third); // newest first
    r = get(withToken("/v1/orders?page=2&size=2", token));
    QCOMPARE(r.obj().value("data").toArray().at(0).toObject().value("_id").toString(), first);

    r = get(withToken("/v1/orders?page=1&size=10&mode=0&status=0&status=1&status=11&status=12", token));
    QCOMPARE(r.obj().value("total").toInt(), 1);
    QCOMPARE(r.obj().value("data").toArray().at(0).toObject().value("_id").toString(), second);
    const QString eurusd = m_service->market().instruments()[size_t(m_service->market().find("FX", "EURUSD"))].id;
    r = get(withToken("/v1/orders?page=1&size=10&assets=" + eurusd.toStdString(), token));
    QCOMPARE(r.obj().value("total").toInt(), 2);
    r = get(withToken("/v1/orders?page=1&size=10&begin=2016-07-09&end=2016-07-10", token));
    QCOMPARE(r.obj().value("total").toInt(), 0);
    r = get(withToken("/v1/orders?page=1&size=10&begin=someday", token));
    QCOMPARE(r.obj().value("error_code").toInt(), 10017);

    // Settle the sixty-second order; the result filter only matches settled orders.
    QVERIFY(m_service->expireOrder(second));
    const int result = m_service->order(second).value("win").toInt();
    r = get(withToken("/v1/orders?page=1&size=10&win=" + std::to_string(result), token));
    QCOMPARE(r.obj().value("total").toInt(), 1);

    r = get(withToken("/v1/orders/today?page=1&size=10&status=110&status=120", token));
    QCOMPARE(r.arr().size(), 1);
    QCOMPARE(r.arr().at(0).toObject().value("_id").toString(), second);

    QCOMPARE(get(withToken("/v1/orders/0123456789abcdef01234567", token)).status, 404);
}

// Each order through each step of its life (confirmation, expiry, settlement; a sale, then its
// settlement): asked by status after every step, an order is listed under its current status only,
// once, and each total is the number listed.
void tst_TradingService::ordersAreListedUnderTheirStatusOnly()
{
    const QString token = login();
    const QString expiring = buy(token, 0, "NYMEX", "CL", 1, "100", "60");
    const QString sold = buy(token, 0, "COMEX", "GC", 1, "100", "300");
    QVERIFY(!expiring.isEmpty() && !sold.isEmpty());
    // What is wrong with the lists after a step that took `id` to `status`; empty when nothing.
    auto wrong = [&](const QString &id, int status) -> QString {
        if (m_service->order(id).value("status").toInt() != status)
            return QStringLiteral("%1 is %2").arg(id).arg(m_service->order(id).value("status").toInt());
        QMap<QString, int> seen; // order -> its status, by the lists
        for (const int asked : {0, 1, 11, 12, 110, 120}) {
            const QJsonObject page =
                get(withToken("/v1/orders?page=1&size=10&status=" + std::to_string(asked), token)).obj();
            const QJsonArray data = page.value("data").toArray();
            if (page.value("total").toInt() != data.size())
                return QStringLiteral("status %1: total %2 for %3 listed")
                    .arg(asked)
                    .arg(page.value("total").toInt())
                    .arg(data.size());
            for (const QJsonValue &v : data) {
                const QString listed = v.toObject().value("_id").toString();
                if (seen.contains(listed))
                    return QStringLiteral("%1 listed under %2 and %3").arg(listed).arg(seen.value(listed)).arg(asked);
                seen.insert(listed, asked);
            }
        }
        for (const QString &order : {expiring, sold}) {
            const int now = m_service->order(order).value("status").toInt();
            if (seen.value(order, -100) != now)
                return QStringLiteral("%1 is %2, listed under %3").arg(order).arg(now).arg(seen.value(order, -100));
        }
        return QString();
    };
    QCOMPARE(wrong(expiring, 0), QString()); // bought
    m_service->advance(300);
    QCOMPARE(wrong(expiring, 1), QString()); // confirmed
    QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + sold).toStdString()).status, 200);
    QCOMPARE(wrong(sold, 12), QString());
    m_service->advance(1000);
    QCOMPARE(wrong(sold, 120), QString()); // the sale settled
    m_service->clock().advance(59000);     // to its expiry, a minute after its confirmation
    m_service->processNow();
    QCOMPARE(wrong(expiring, 11), QString());
    m_service->advance(1000);
    QCOMPARE(wrong(expiring, 110), QString()); // settled
}

void tst_TradingService::depositsAndConfig()
{
    const QString token = login();
    // QR-code deposit: a PNG picture; the deposit is credited when the service completes it.
    Reply r = post(withToken("/v1/wx/pay", token), "fee=100&body=%E5%85%A5%E9%87%91");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, std::string("image/png"));
    QVERIFY(!QImage::fromData(QByteArray::fromStdString(r.body), "PNG").isNull());
    QCOMPARE(m_service->balance("alice"), 1000.0);
    QCOMPARE(m_service->completeDeposits(), 1);
    QCOMPARE(m_service->balance("alice"), 1100.0);

    r = post(withToken("/v1/wx/pay", token), "fee=0&body=x");
    QVERIFY(r.contentType.find("image") == std::string::npos);

    // Payment page: a URL on this server that credits the deposit when opened.
    r = post(withToken("/v1/pay/ips", token), "fee=0.5&body=x&bankcode=1100");
    QCOMPARE(r.obj().value("error_code").toInt(), 20104);
    QVERIFY(r.body.rfind("http", 0) != 0);
    r = post(withToken("/v1/pay/hc", token), "fee=250&body=x");
    const std::string prefix = "http://127.0.0.1:" + std::to_string(m_server->port()) + "/v1/pay/page/";
    QVERIFY2(r.body.rfind(prefix, 0) == 0, r.body.c_str());
    r = get(r.body.substr(r.body.find("/v1/")));
    QCOMPARE(r.status, 200);
    QCOMPARE(m_service->balance("alice"), 1350.0);
    QCOMPARE(m_service->books("alice").at(0).toObject().value("type").toInt(), 2);
    QCOMPARE(post(withToken("/v1/pay/xx", token), "fee=250&body=x").status, 404);

    // Configuration values are plain numbers.
    const std::pair<const char *, const char *> config[] = {
        {"pay-least-amount", "100"},  {"pay-handling-type", "0"},      {"pay-handling-percent", "1"},
        {"pay-handling-amount", "2"}, {"order-handling-percent", "0"}, {"goods-sale-percent", "0.8"},
    };
    for (const auto &c : config)
        QCOMPARE(get(withToken(std::string("/v1/config/") + c.first, token)).body, std::string(c.second));
    m_service->setConfig("order-handling-percent", "0.01");
    const QString id = buy(token, 0, "NYMEX", "CL", 1, "1000", "60");
    m_service->advance(300);
    QCOMPARE(m_service->order(id).value("status").toInt(), 1);
    QCOMPARE(m_service->balance("alice"), 340.0); // 1000 stake and 10 handling fee
    // A stake the balance covers, but not with its fee: refused at the confirmation.
    m_service->setConfig("order-handling-percent", "0.1");
    QVERIFY(m_service->setBalance("alice", 200));
    const QString uncovered = buy(token, 0, "NYMEX", "CL", 1, "200", "60");
    m_service->advance(300);
    QCOMPARE(m_service->order(uncovered).value("status").toInt(), -1);
    QCOMPARE(m_service->order(uncovered).value("message").toString(), QStringLiteral("余额不足"));
    QCOMPARE(m_service->balance("alice"), 200.0);
}

void tst_TradingService::reportAndNotices()
{
    const QString token = login();
    QVERIFY(m_service->setBankDetails("alice", "B", "1", "A", "BR"));
    post(withToken("/v1/outflow", token), "amount=100");
    const QString id = buy(token, 0, "NYMEX", "CL", 1, "200", "60");
    m_service->advance(300);
    QVERIFY(m_service->expireOrder(id));
    const double profit = m_service->order(id).value("profit").toDouble();

    QJsonObject rep = get(withToken("/v1/report?begin=&end=", token)).obj();
    QCOMPARE(rep.value("pay_times").toInt(), 1);
    QCOMPARE(rep.value("pay_total").toDouble(), 100.0);
    QCOMPARE(rep.value("order_times").toInt(), 1);
    QCOMPARE(rep.value("order_total").toDouble(), 200.0);
    QCOMPARE(rep.value("order_profit").toDouble(), profit);
    QCOMPARE(rep.value("balance_today").toDouble(), m_service->balance("alice"));
    // The account got its 1000 today, so it held nothing at the end of yesterday.
    QCOMPARE(rep.value("balance_yesterday").toDouble(), 0.0);
    rep = get(withToken("/v1/report?begin=2016-07-09&end=2016-07-10", token)).obj();
    QCOMPARE(rep.value("order_times").toInt(), 0);

    m_service->advance(60000);
    m_service->addNews("Newest", "<p>x</p>");
    const QJsonArray news = get(withToken("/v1/news?limit=2", token)).arr();
    QCOMPARE(news.size(), 2);
    QCOMPARE(news.at(0).toObject().value("title").toString(), QStringLiteral("Newest"));
    // The notice table shows createtime's digits as they come: local wall-clock time.
    QCOMPARE(news.at(0).toObject().value("createtime").toString(), QStringLiteral("2016-07-08T10:01:00.300Z"));
}

void tst_TradingService::quoteHistory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<int>("stepSeconds");

    QTest::newRow("seconds") << "seconds"
                             << ""
                             << "" << 100 << 100 << "2016-07-08 10:00:00" << 1;
    QTest::newRow("1 minute") << "minutes/1"
                              << ""
                              << "" << 100 << 100 << "2016-07-08 10:00:00" << 60;
    QTest::newRow("5 minutes") << "minutes/5"
                               << ""
                               << "" << 30 << 30 << "2016-07-08 10:00:00" << 300;
    QTest::newRow("15 minutes") << "minutes/15"
                                << ""
                                << "" << 10 << 10 << "2016-07-08 10:00:00" << 900;
    QTest::newRow("30 minutes") << "minutes/30"
                                << ""
                                << "" << 8 << 8 << "2016-07-08 10:00:00" << 1800;
    QTest::newRow("hours") << "hours"
                           << ""
                           << "" << 5 << 5 << "2016-07-08 10:00:00" << 3600;
    QTest::newRow("days") << "days"
                          << ""
                          << "" << 20 << 20 << "2016-07-08 00:00:00" << 86400;
    QTest::newRow("range") << "minutes/1"
                           << "2016-07-08 09:00:00"
                           << "2016-07-08 09:09:59" << 100 << 10 << "2016-07-08 09:09:00" << 60;
    QTest::newRow("range cut by the limit") << "minutes/5"
                                            << "2016-07-07 00:00:00"
                                            << "2016-07-08 09:30:00" << 3 << 3 << "2016-07-08 09:30:00" << 300;
    QTest::newRow("end in the future") << "minutes/1"
                                       << ""
                                       << "2016-07-09 00:00:00" << 2 << 2 << "2016-07-08 10:00:00" << 60;
}

void tst_TradingService::quoteHistory()
{
    QFETCH(QString, path);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, limit);
    QFETCH(int, count);
    QFETCH(QString, newest);
    QFETCH(int, stepSeconds);
    // Values encoded as the client encodes them (blank and colon escaped).
    auto enc = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    const QString target = "/" + path + "?auth=" + kAuth + "&market=NYMEX&code=CL&start=" + enc(start) +
                           "&end=" + enc(end) + "&limit=" + QString::number(limit);
    const Reply reply = get(target.toStdString());
    const QJsonArray bars = reply.arr();
    QVERIFY2(bars.size() == count, (target.toStdString() + " -> " + reply.body.substr(0, 300)).c_str());
    QCOMPARE(bars.at(0).toObject().value("datetime").toString(), newest);
    for (int k = 0; k < bars.size(); ++k) {
        const QJsonObject b = bars.at(k).toObject();
        QCOMPARE(b.value("code").toString(), QStringLiteral("CL"));
        QCOMPARE(b.value("new").toDouble(), b.value("close").toDouble());
        QVERIFY(b.value("low").toDouble() <= std::min(b.value("open").toDouble(), b.value("close").toDouble()));
        QVERIFY(b.value("high").toDouble() >= std::max(b.value("open").toDouble(), b.value("close").toDouble()));
        if (k == 0)
            continue;
        // Newest first, one period apart (the commodity pauses 05:00-06:00, not inside these windows).
        const QDateTime prev =
            QDateTime::fromString(bars.at(k - 1).toObject().value("datetime").toString(), "yyyy-MM-dd hh:mm:ss");
        const QDateTime cur = QDateTime::fromString(b.value("datetime").toString(), "yyyy-MM-dd hh:mm:ss");
        if (stepSeconds < 3600 || path == QLatin1String("days"))
            QCOMPARE(cur.secsTo(prev), qint64(stepSeconds));
        else
            QVERIFY(cur.secsTo(prev) >= stepSeconds);
    }
    // The newest bar ends with the latest price.
    if (end.isEmpty() && start.isEmpty())
        QCOMPARE(bars.at(0).toObject().value("close").toDouble(), m_service->price("NYMEX", "CL"));
}

void tst_TradingService::historyBarsAgreeAcrossPeriods()
{
    // Bars of every period are cut from one price path: an hour is its sixty minutes.
    auto fetch = [this](const char *path, int limit) {
        return get("/" + std::string(path) + "?auth=" + kAuth.toStdString() +
                   "&market=COMEX&code=GC&start=2016-07-08%2007%3A00%3A00&end=2016-07-08%2007%3A59%3A59&limit=" +
                   std::to_string(limit))
            .arr();
    };
    const QJsonArray hour = fetch("hours", 10), minutes = fetch("minutes/1", 100), fives = fetch("minutes/5", 100);
    QCOMPARE(hour.size(), 1);
    QCOMPARE(minutes.size(), 60);
    QCOMPARE(fives.size(), 12);
    double high = -1, low = 1e9;
    for (const QJsonValue &v : minutes) {
        high = std::max(high, v.toObject().value("high").toDouble());
        low = std::min(low, v.toObject().value("low").toDouble());
    }
    const QJsonObject h = hour.at(0).toObject();
    QCOMPARE(h.value("high").toDouble(), high);
    QCOMPARE(h.value("low").toDouble(), low);
    QCOMPARE(h.value("open").toDouble(), minutes.last().toObject().value("open").toDouble());
    QCOMPARE(h.value("close").toDouble(), minutes.first().toObject().value("close").toDouble());
    QCOMPARE(fives.first().toObject().value("close").toDouble(), h.value("close").toDouble());

    // The key is checked; an unknown instrument has no bars.
    Reply r = get("/minutes/1?auth=WRONG&market=COMEX&code=GC&start=&end=&limit=10");
    QCOMPARE(r.status, 401);
    r = get(QStringLiteral("/minutes/1?auth=%1&market=COMEX&code=XX&start=&end=&limit=10").arg(kAuth).toStdString());
    QCOMPARE(r.body, std::string("[]"));
    r = get(QStringLiteral("/minutes/1?auth=%1&market=COMEX&code=GC&start=yesterday&end=&limit=10")
                .arg(kAuth)
                .toStdString());
    QCOMPARE(r.status, 400);
    QCOMPARE(get(QStringLiteral("/minutes/2?auth=%1&market=COMEX&code=GC").arg(kAuth).toStdString()).status, 404);
}

void tst_TradingService::latestPrices()
{
    const Reply r = get("/last/NYMEX:CL|FX:EURUSD|NYMEX:XX|bad|HKEX:HSI");
    QCOMPARE(r.status, 200);
    const QJsonArray list = r.arr();
    QCOMPARE(list.size(), 3);
    const char *expected[][2] = {{"NYMEX", "CL"}, {"FX", "EURUSD"}, {"HKEX", "HSI"}};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject o = list.at(k).toObject();
        QCOMPARE(o.value("market").toString(), QLatin1String(expected[k][0]));
        QCOMPARE(o.value("code").toString(), QLatin1String(expected[k][1]));
        QCOMPARE(o.value("value").toDouble(), m_service->price(expected[k][0], expected[k][1]));
        // The figures are the current minute's, closing at the latest value.
        QCOMPARE(o.value("close").toDouble(), o.value("value").toDouble());
        QVERIFY(o.value("low").toDouble() <= o.value("value").toDouble());
        QVERIFY(o.value("high").toDouble() >= o.value("value").toDouble());
        // Local wall-clock digits in the T...Z form, the same clock as the history's datetime.
        QCOMPARE(o.value("time").toString(), QStringLiteral("2016-07-08T10:00:00.000Z"));
    }
    // Escaped separators, as a URL library may send them, are understood.
    QCOMPARE(get("/last/NYMEX%3ACL%7CFX%3AEURUSD").arr().size(), 2);
    QCOMPARE(get("/last/").body, std::string("[]"));

    // Prices move within a few hundred milliseconds, and setPrice is seen at once.
    const double before = m_service->price("FX", "EURUSD");
    bool moved = false;
    for (int k = 0; k < 20 && !moved; ++k) {
        m_service->advance(500);
        moved = m_service->price("FX", "EURUSD") != before;
    }
    QVERIFY(moved);
    QVERIFY(m_service->setPrice("FX", "EURUSD", 1.23456));
    QCOMPARE(get("/last/FX:EURUSD").arr().at(0).toObject().value("value").toDouble(), 1.23456);
}

void tst_TradingService::closedMarketKeepsItsPrice()
{
    m_service->setNow(QDateTime(QDate(2016, 7, 8), QTime(12, 30)).toMSecsSinceEpoch());
    QVERIFY(!m_service->isOpen("HKEX", "HSI"));
    QVERIFY(m_service->isOpen("NYMEX", "CL"));
    const QJsonObject a = get("/last/HKEX:HSI").arr().at(0).toObject();
    m_service->advance(10 * 60000);
    const QJsonObject b = get("/last/HKEX:HSI").arr().at(0).toObject();
    QCOMPARE(b.value("value").toDouble(), a.value("value").toDouble());
    QCOMPARE(a.value("time").toString(), QStringLiteral("2016-07-08T12:00:00.000Z"));
    QCOMPARE(b.value("time").toString(), a.value("time").toString());
    // No bars for the lunch break: the newest minute bar is the last one of the morning.
    const QJsonArray bars =
        get(QStringLiteral("/minutes/1?auth=%1&market=HKEX&code=HSI&start=&end=&limit=2").arg(kAuth).toStdString())
            .arr();
    QCOMPARE(bars.at(0).toObject().value("datetime").toString(), QStringLiteral("2016-07-08 12:00:00"));
    QCOMPARE(bars.at(1).toObject().value("datetime").toString(), QStringLiteral("2016-07-08 11:59:00"));
}

// Always open: the instants at which an instrument's listed hours are closed (the commodities'
// daily break, the index's lunch, the last minute of the day) trade like any other, and the
// assets say so; the listed hours still refuse them.
void tst_TradingService::alwaysOpenMarket_data()
{
    QTest::addColumn<bool>("always");
    QTest::addColumn<QString>("clock"); // local time of day
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("code");

    const struct
    {
        const char *name, *clock, *market, *code;
    } closed[] = {{"commodity break", "05:30:00", "NYMEX", "CL"},
                  {"index lunch", "12:30:00", "HKEX", "HSI"},
                  {"index night", "21:30:00", "HKEX", "HSI"},
                  {"last minute of the day", "23:59:30", "FX", "EURUSD"}};
    for (const auto &c : closed) {
        QTest::addRow("%s, listed hours", c.name) << false << c.clock << c.market << c.code;
        QTest::addRow("%s, always open", c.name) << true << c.clock << c.market << c.code;
    }
}

void tst_TradingService::alwaysOpenMarket()
{
    QFETCH(bool, always);
    QFETCH(QString, clock);
    QFETCH(QString, market);
    QFETCH(QString, code);
    cleanup();
    TradingOptions o;
    o.startTicker = false;
    o.demoAccount = false;
    o.frozenClock = true;
    o.clockMs = QDateTime(QDate(2016, 7, 8), QTime::fromString(clock, "hh:mm:ss")).toMSecsSinceEpoch();
    o.marketHours = always ? sim::Market::Hours::AlwaysOpen : sim::Market::Hours::Listed;
    m_service = std::make_unique<TradingService>(o);
    QVERIFY(!m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), 1000).isEmpty());
    m_server = std::make_unique<SimServer>();
    m_service->installAll(*m_server);
    QVERIFY(m_server->start() > 0);
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    m_client->set_read_timeout(kPatientSeconds, 0);

    QCOMPARE(m_service->isOpen(market, code), always);
    const QString token = login();
    QString hours;
    for (const QJsonValue &a : get(withToken("/v1/assets", token)).arr())
        if (a.toObject().value("code").toString() == code)
            hours = a.toObject().value("openingtime").toString();
    QString listed;
    for (const sim::Instrument &ins : sim::Market::defaultInstruments())
        if (ins.code == code)
            listed = ins.openingtime;
    QCOMPARE(hours, always ? sim::Market::alwaysOpenText() : listed);

    Reply r;
    const QString id = buy(token, 0, market, code, 1, "100", "60", &r);
    QCOMPARE(!id.isEmpty(), always);
    if (!always) {
        QCOMPARE(r.obj().value("error_code").toInt(), 20101);
        return;
    }
    // Confirmed at the closed hour's price and settled a minute later, as at any other hour.
    m_service->advance(1000);
    QCOMPARE(m_service->order(id).value("status").toInt(), 1);
    QVERIFY(m_service->order(id).value("buyQoute").toDouble() > 0);
    m_service->advance(62000);
    QCOMPARE(m_service->order(id).value("status").toInt(), 110);
    // The price walks on through the hour a listed market would be closed.
    const double before = m_service->price(market, code);
    bool moved = false;
    for (int k = 0; k < 20 && !moved; ++k) {
        m_service->advance(500);
        moved = m_service->price(market, code) != before;
    }
    QVERIFY(moved);
}

void tst_TradingService::seedMakesTheMarketRepeatable()
{
    sim::Market a(7), b(7), c(8);
    const qint64 t = tenAm();
    for (int i = 0; i < int(a.instruments().size()); ++i) {
        QCOMPARE(a.priceAt(i, t), b.priceAt(i, t));
        QCOMPARE(a.bars(i, sim::Period::Hour, 0, t, 3).front().high,
                 b.bars(i, sim::Period::Hour, 0, t, 3).front().high);
    }
    int differ = 0;
    for (int i = 0; i < int(a.instruments().size()); ++i)
        differ += a.priceAt(i, t) != c.priceAt(i, t);
    QVERIFY(differ > 0);
    // Prices stay near their base over long spans.
    for (int i = 0; i < int(a.instruments().size()); ++i) {
        for (qint64 day = 0; day < 3000; day += 97) {
            const double p = a.priceAt(i, t - day * 86400000LL), base = a.instruments()[size_t(i)].basePrice;
            QVERIFY2(p > base / 2 && p < base * 2, qPrintable(QString::number(p)));
        }
    }
}

void tst_TradingService::logCollectorAndUpdateList()
{
    Reply r = post("/log", "user=&tyep=1&title=%E7%82%B9%E5%87%BB%E6%8C%89%E9%92%AE&content=frmMain%3AbtnMenu_Close"
                           "&addon=2016-09-01%2012%3A30%3A05&system=510000&version=2016070818");
    QCOMPARE(r.status, 200);
    const auto logs = m_service->logRecords();
    QCOMPARE(int(logs.size()), 1);
    QCOMPARE(logs[0].value("title"), QStringLiteral("点击按钮"));
    QCOMPARE(logs[0].value("content"), QStringLiteral("frmMain:btnMenu_Close"));
    QCOMPARE(logs[0].value("addon"), QStringLiteral("2016-09-01 12:30:05"));
    QCOMPARE(logs[0].value("tyep"), QStringLiteral("1"));

    r = get("/apps/list");
    QCOMPARE(r.status, 200);
    QVERIFY(r.json.isArray());
    QVERIFY(r.body.find('[') != std::string::npos && r.body.find(']') != std::string::npos);
    QCOMPARE(get("/v1/nothing-here").status, 404);
    QCOMPARE(get("/nothing-here").status, 404);
}

void tst_TradingService::faultsAndScriptedReplies()
{
    const QString token = login();
    // A scripted reply replaces the next answer of a route only.
    sim::Reply scripted;
    scripted.body = "abc";
    scripted.contentType = "text/plain";
    m_server->pushReply("GET", "/v1/time", scripted);
    QCOMPARE(get(withToken("/v1/time", token)).body, std::string("abc"));
    QCOMPARE(get(withToken("/v1/time", token)).body, std::to_string(tenAm()));

    Fault f;
    f.wrongTypes = true;
    f.times = 1;
    m_server->setFault("GET", "/v1/user", f);
    QCOMPARE(get(withToken("/v1/user", token)).obj().value("amount").toString(), QStringLiteral("1000"));
    QCOMPARE(get(withToken("/v1/user", token)).obj().value("amount").toDouble(), 1000.0);

    f = {};
    f.truncate = true;
    m_server->setFault("GET", "/last/.*", f);
    QVERIFY(!m_client->Get("/last/NYMEX:CL"));
    m_server->clearFaults();
    QCOMPARE(get("/last/NYMEX:CL").arr().size(), 1);
}

void tst_TradingService::badInputIsRefused_data()
{
    QTest::addColumn<QString>("path"); // "T" stands for a valid token
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("errorText"); // start of the refusal text
    QTest::newRow("NUL in a user name") << "/v1/authorize"
                                        << "username=alice%00garbage&password=secret1"
                                        << "参数含有非法字符";
    QTest::newRow("NUL in a password") << "/v1/authorize"
                                       << "username=alice&password=secret1%00x"
                                       << "参数含有非法字符";
    QTest::newRow("control character in a profile field") << "/v1/user?access_token=T"
                                                          << "name=A%0DB"
                                                          << "参数含有非法字符";
    QTest::newRow("profile field of 257 characters")
        << "/v1/user?access_token=T" << QStringLiteral("address=") + QString(257, QLatin1Char('x')) << "参数过长";
    QTest::newRow("amount a hair above an offered one") << "/v1/orders/buy?access_token=T"
                                                        << "trade=TRADE&direction=1&money=100.0000000001&cycle=300"
                                                        << "金额无效";
    QTest::newRow("amount a hair below an offered one") << "/v1/orders/buy?access_token=T"
                                                        << "trade=TRADE&direction=1&money=99.9999999999&cycle=300"
                                                        << "金额无效";
}

// Each refusal is a 400 with the service's error object, and nothing was changed.
void tst_TradingService::badInputIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, form);
    QFETCH(QString, errorText);
    const QString token = login();
    const double balance = m_service->balance(QStringLiteral("alice"));
    path.replace(QLatin1String("=T"), QLatin1String("=") + token);
    form.replace(QLatin1String("TRADE"), m_service->tradeId(0, QStringLiteral("NYMEX"), QStringLiteral("CL")));
    const Reply r = post(path.toStdString(), form.toStdString());
    QCOMPARE(r.status, 400);
    QVERIFY2(r.obj().value(QStringLiteral("error")).toString().startsWith(errorText), r.body.c_str());
    QCOMPARE(m_service->balance(QStringLiteral("alice")), balance);
    QVERIFY(m_service->orders(QStringLiteral("alice")).isEmpty());
    // The same request with sound values still goes through.
    if (path.startsWith(QLatin1String("/v1/authorize")))
        QVERIFY(!login().isEmpty());
}

void tst_TradingService::invalidStateFileIsRefusedWhole_data()
{
    QTest::addColumn<QString>("key"); // the list whose first record is changed, or "" for the file's own member
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("negative balance") << "users"
                                      << "amount" << QJsonValue(-5.0);
    QTest::newRow("balance as text") << "users"
                                     << "amount" << QJsonValue(QStringLiteral("1000"));
    QTest::newRow("user without a name") << "users"
                                         << "username" << QJsonValue(QString());
    QTest::newRow("password hash as a number") << "users"
                                               << "passwordHash" << QJsonValue(5.0);
    QTest::newRow("profile field as a number") << "users"
                                               << "phone" << QJsonValue(12.0);
    QTest::newRow("account type as text") << "users"
                                          << "type" << QJsonValue(QStringLiteral("2"));
    QTest::newRow("lock as text") << "users"
                                  << "locked" << QJsonValue(QStringLiteral("false"));
    QTest::newRow("creation time as text") << "users"
                                           << "createdMs" << QJsonValue(QStringLiteral("1"));
    QTest::newRow("order amount as text") << "orders"
                                          << "money" << QJsonValue(QStringLiteral("abc"));
    QTest::newRow("negative order amount") << "orders"
                                           << "money" << QJsonValue(-100.0);
    QTest::newRow("order id as a number") << "orders"
                                          << "id" << QJsonValue(12.0);
    QTest::newRow("users as text") << ""
                                   << "users" << QJsonValue(QStringLiteral("alice"));
    QTest::newRow("a user as text") << ""
                                    << "users" << QJsonValue(QJsonArray{QStringLiteral("alice")});
    QTest::newRow("orders as an object") << ""
                                         << "orders" << QJsonValue(QJsonObject());
    QTest::newRow("fund flow as text") << ""
                                       << "books" << QJsonValue(QStringLiteral("[]"));
    QTest::newRow("configuration as a list") << ""
                                             << "config" << QJsonValue(QJsonArray());
    QTest::newRow("configuration value as a number")
        << ""
        << "config" << QJsonValue(QJsonObject{{QStringLiteral("pay-least-amount"), 100}});
    QTest::newRow("an instrument's price adjustments as text")
        << ""
        << "adjustments" << QJsonValue(QJsonObject{{QStringLiteral("NYMEX:CL"), QStringLiteral("50")}});
    // Read as no adjustments, the prices would change, and the next save would drop them for good.
    QTest::newRow("price adjustments as a list") << ""
                                                 << "adjustments" << QJsonValue(QJsonArray{QJsonArray{1000.0, 50.0}});
    QTest::newRow("price adjustments as text") << ""
                                               << "adjustments" << QJsonValue(QStringLiteral("NYMEX:CL 50"));
    QTest::newRow("price adjustment without its price")
        << ""
        << "adjustments" << QJsonValue(QJsonObject{{QStringLiteral("NYMEX:CL"), QJsonArray{QJsonArray{1000.0}}}});
    QTest::newRow("sequence as text") << ""
                                      << "idSeq" << QJsonValue(QStringLiteral("7"));
}

// A bad earlier file is refused with a reason, the running state is kept and nothing on disk
// changes: the file is not touched and no database is made.
void tst_TradingService::invalidStateFileIsRefusedWhole()
{
    QFETCH(QString, key);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    buy(login(), 0, "NYMEX", "CL", 1, "100", "300");
    QJsonObject root = QJsonDocument::fromJson(earlierState()).object();
    if (key.isEmpty()) {
        QVERIFY(root.contains(member));
        root.insert(member, value);
    } else {
        QJsonArray list = root.value(key).toArray();
        QVERIFY(!list.isEmpty());
        QJsonObject first = list.first().toObject();
        first.insert(member, value);
        list.replace(0, first);
        root.insert(key, list);
    }
    const QByteArray bad = QJsonDocument(root).toJson();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    f.close();
    const auto before = folderFiles(dir.path());

    const double balance = m_service->balance(QStringLiteral("alice"));
    QString error;
    QVERIFY(!m_service->keepState(path, &error));
    QVERIFY2(error.contains(member), qPrintable(error));
    QCOMPARE(m_service->balance(QStringLiteral("alice")), balance);
    QCOMPARE(m_service->orders(QStringLiteral("alice")).size(), 1);
    QCOMPARE(folderFiles(dir.path()), before);
}

// A POST without a length is refused before its body is read; bodies shorter than announced
// hold a worker only briefly, so many of them do not stall other clients.
void tst_TradingService::bodiesWithoutLengthDoNotHoldWorkers()
{
    auto rawRequest = [this](const QByteArray &text, bool waitForReply) {
        auto *s = new QTcpSocket;
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        if (!s->waitForConnected(2000))
            return std::unique_ptr<QTcpSocket>(s);
        s->write(text);
        s->waitForBytesWritten(2000);
        // The reply is waited for generously; how soon it came is checked below.
        if (waitForReply)
            s->waitForReadyRead(30000);
        return std::unique_ptr<QTcpSocket>(s);
    };
    QElapsedTimer t;
    t.start();
    auto noLength = rawRequest("POST /v1/authorize HTTP/1.1\r\nHost: x\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n\r\nusername=alice",
                               true);
    const QByteArray reply = noLength->readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
    QVERIFY2(t.elapsed() < 2500 * Slowdown, qPrintable(QString::number(t.elapsed())));

    std::vector<std::unique_ptr<QTcpSocket>> stalls;
    for (int i = 0; i < 64; ++i)
        stalls.push_back(rawRequest("POST /v1/authorize HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\n\r\nusername=a",
                                    false));
    t.restart();
    QVERIFY(!login().isEmpty());
    // With the default five-second read time this took ten seconds.
    QVERIFY2(t.elapsed() < 5000 * Slowdown, qPrintable(QString::number(t.elapsed())));
}

// With the state kept, every kind of change a request or the clock makes is in the database: the
// service started again on it shows the same accounts, orders, fund flow, sessions, configuration,
// notices and prices, and the orders go on living.
void tst_TradingService::stateSurvivesARestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.db");
    QString error;
    QVERIFY2(m_service->keepState(path, &error), qPrintable(error));

    QCOMPARE(post("/v1/user/simulation", "username=bob&password=pass123&name=B&phone=1").status, 200);
    const QString bob = login("bob", "pass123");
    const QString token = login();
    const QString other = login();
    QCOMPARE(post(withToken("/v1/user", token), "name=A&sex=F&phone=1&address=x&email=e&idcard=&bank=ICBC"
                                                "&bankaccount=622&bankholder=A&bankbranch=BJ&city=C&province=P")
                 .status,
             200);
    QCOMPARE(post(withToken("/v1/user/password", token), "new=newpass1&old=secret1").status, 200); // ends `other`
    const QString held = buy(token, 0, "NYMEX", "CL", 1, "100", "300");
    const QString sold = buy(token, 0, "COMEX", "GC", 0, "200", "300");
    const QString settled = buy(bob, 0, "FX", "EURUSD", 1, "50", "60");
    m_service->advance(300);
    QVERIFY(m_service->setPrice("COMEX", "GC", 1250.00));
    QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + sold).toStdString()).status, 200);
    m_service->advance(61000);
    QCOMPARE(m_service->order(settled).value("status").toInt(), 110);
    QCOMPARE(m_service->order(sold).value("status").toInt(), 120);
    QCOMPARE(post(withToken("/v1/wx/pay", token), "fee=100&body=x").status, 200);
    QCOMPARE(m_service->completeDeposits(), 1);
    QCOMPARE(post(withToken("/v1/pay/ips", token), "fee=100&body=x&bankcode=ICBC").status, 200); // left unpaid
    QCOMPARE(post(withToken("/v1/outflow", token), "amount=200").status, 200);
    QVERIFY(m_service->setBankDetails("bob", "BOC", "1", "B", "BR"));
    QVERIFY(m_service->setLocked("bob", true));
    m_service->setConfig("pay-least-amount", "50");
    m_service->addNews("Notice", "<p>x</p>");
    QCOMPARE(get(withToken("/v1/user", other)).status, 401);
    // Hashes, bank and identity numbers: the database and its log are their owner's alone,
    // whatever the umask; with the lock held exclusively there is no shared-memory side file.
    QCOMPARE(fileMode(path), 0600u);
    QCOMPARE(fileMode(path + "-wal"), 0600u);
    QVERIFY(!QFileInfo::exists(path + "-shm"));
    {
        // The lock is the database's own: a second store in this process is refused as well.
        TradingOptions o;
        o.startTicker = false;
        o.demoAccount = false;
        TradingService second(o);
        QVERIFY(!second.keepState(path, &error));
        QVERIFY2(error.contains("another service"), qPrintable(error));
    }

    const QJsonObject before = shown({"alice", "bob"});
    const double price = m_service->price("COMEX", "GC");
    const QJsonArray news = get(withToken("/v1/news", token)).arr();
    // A copy of the database put back readable by all: the service makes it private again.
    restartOn(path, [&] { QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileMode(path), 0600u);
    QCOMPARE(fileMode(path + "-wal"), 0600u);
    const QJsonObject after = shown({"alice", "bob"});
    for (const QString &name : before.keys())
        for (const QString &what : before.value(name).toObject().keys())
            QVERIFY2(after.value(name).toObject().value(what) == before.value(name).toObject().value(what),
                     qPrintable(name + ": " + what));
    QCOMPARE(m_service->price("COMEX", "GC"), price);
    QCOMPARE(m_service->config("pay-least-amount"), QStringLiteral("50"));
    QCOMPARE(get(withToken("/v1/news", token)).arr(), news);
    QCOMPARE(get(withToken("/v1/user", token)).status, 200); // the session is kept
    QCOMPARE(get(withToken("/v1/user", other)).status, 401); // the ended one stays ended
    QVERIFY(!login("alice", "newpass1").isEmpty());
    QVERIFY(login("bob", "pass123").isEmpty()); // locked
    QCOMPARE(m_service->completeDeposits(), 1); // the unpaid deposit is still unpaid
    // The order goes on living in the new service.
    QCOMPARE(m_service->order(held).value("status").toInt(), 1);
    m_service->advance(301 * 1000);
    QCOMPARE(m_service->order(held).value("status").toInt(), 110);

    m_client.reset();
    m_server.reset();
    m_service.reset();
    QVERIFY(!QFileInfo::exists(path + "-wal")); // closed: the log went into the file
    const QByteArray file = fileBytes(path);
    QVERIFY(file.startsWith("SQLite format 3"));
    const QByteArray tokenBytes = token.toLatin1();
    for (const char *secret : {"secret1", "newpass1", "pass123", tokenBytes.constData()})
        QVERIFY2(!file.contains(secret), secret); // passwords as salted hashes, sessions by a token's hash
}

// A state file as an earlier version wrote it (accounts, a changed password, orders open and sold,
// a deposit, withdrawals, sessions) is imported into a database that takes its place; the earlier
// file is kept beside it, and the state is as the file had it, also after a restart.
void tst_TradingService::stateOfAnEarlierVersionLoads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    const QByteArray saved = earlierState();
    QVERIFY(saved.startsWith("{"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(saved);
    }
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
    QJsonArray lastSeen;
    for (int start = 0; start < 2; ++start) {
        TradingService earlier(earlierStateOptions());
        QString error;
        QVERIFY2(earlier.keepState(path, &error), qPrintable(error));
        QCOMPARE(fileMode(path), 0600u);
        QCOMPARE(fileBytes(path + ".json-imported"), saved);
        auto seen = [&] {
            QJsonArray out;
            for (const char *name : {"demo", "zhang"})
                out << earlier.user(name) << earlier.balance(name) << earlier.orders(name) << earlier.books(name);
            return out;
        };
        if (start == 1) { // as the first start left it, requests brought up to the clock included
            QCOMPARE(seen(), lastSeen);
            break;
        }
        QCOMPARE(earlier.balance("demo"), 99344.0);
        QCOMPARE(earlier.balance(QStringLiteral("zhang")), 10000.0);
        QCOMPARE(earlier.user(QStringLiteral("zhang")).value("name").toString(), QStringLiteral("张三"));
        QCOMPARE(earlier.orders("demo").size(), 4);
        QCOMPARE(earlier.books("demo").size(), 12);
        const QJsonObject sale = earlier.order("01a272fcb633000000000007");
        QCOMPARE(sale.value("status").toInt(), 120);
        QCOMPARE(sale.value("profit").toDouble(), -152.0);
        QCOMPARE(
            earlier.config("goods-sale-percent"),
            QJsonDocument::fromJson(saved).object().value("config").toObject().value("goods-sale-percent").toString());
        SimServer server;
        earlier.installAll(server);
        QVERIFY(server.start() > 0);
        m_client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        m_client->set_read_timeout(kPatientSeconds, 0);
        // The demo account's saved session, and the password changed on the other account.
        const Reply user = get(withToken("/v1/user", kEarlierStateToken));
        QCOMPARE(user.status, 200);
        QCOMPARE(user.obj().value("phone").toString(), QStringLiteral("13800000000"));
        QVERIFY(login("zhang", "pass123").isEmpty());
        QVERIFY(!login("zhang", "pass456").isEmpty());
        m_client.reset();
        lastSeen = seen();
    }
}

// A sale an earlier state file holds unsettled is paid at the odds of the service, as that version
// paid it: the file keeps no odds on its orders.
void tst_TradingService::saleInAnEarlierStateFileSettles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    QJsonObject root = QJsonDocument::fromJson(earlierState()).object();
    QCOMPARE(root.value("config").toObject().value("goods-sale-percent").toString(), QStringLiteral("0.8"));
    QJsonArray orders = root.value("orders").toArray();
    QJsonObject sold = orders.at(1).toObject(); // 200 down at 55.27, for 300 s
    QCOMPARE(sold.value("status").toInt(), 1);
    sold.insert("status", 12);
    sold.insert("endQoute", 55.20);
    sold.insert("settleAt", sold.value("confirmAt").toDouble() + 10000);
    orders.replace(1, sold);
    root.insert("orders", orders);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
    }
    TradingService earlier(earlierStateOptions());
    QString error;
    QVERIFY2(earlier.keepState(path, &error), qPrintable(error));
    earlier.processNow();
    const QJsonObject o = earlier.order(sold.value("id").toString());
    QCOMPARE(o.value("status").toInt(), 120);
    QCOMPARE(o.value("profit").toDouble(), 136.0); // 200 x 85 % x 0.8
}

void tst_TradingService::earlierStateWithItsJournalsIsImportedOnce_data()
{
    QTest::addColumn<bool>("setAside"); // FILE.journal.old, the journal a fold set aside
    QTest::addColumn<bool>("current");  // FILE.journal
    QTest::addColumn<bool>("cutShort"); // each journal ends in a line a crash cut short
    QTest::newRow("with its journal") << false << true << false;
    QTest::newRow("with a journal a fold set aside") << true << false << false;
    QTest::newRow("with both journals") << true << true << false;
    QTest::newRow("with both journals, each ending in a line cut short") << true << true << true;
}

// An earlier state file is imported with every change its journals hold, the set-aside one first,
// in one go, and without a last line a crash cut short; the journals are kept beside it under
// names that say so. Started again, the service reads the database and imports nothing again: a
// change made after the import stays.
void tst_TradingService::earlierStateWithItsJournalsIsImportedOnce()
{
    QFETCH(bool, setAside);
    QFETCH(bool, current);
    QFETCH(bool, cutShort);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    const QByteArray saved = earlierState();
    const QJsonObject zhang = QJsonDocument::fromJson(saved).object().value("users").toArray().at(1).toObject();
    QCOMPARE(zhang.value("username").toString(), QStringLiteral("zhang"));
    // A journal line: accounts as their records, the counters as they then were.
    auto line = [&](double zhangAmount, const QString &newName, const QString &newId) {
        QJsonObject changed = zhang, added = zhang;
        changed.insert("amount", zhangAmount);
        added.insert("_id", newId);
        added.insert("username", newName);
        return QJsonDocument(QJsonObject{{"users", QJsonArray{changed, added}}, {"idSeq", 20.0}})
                   .toJson(QJsonDocument::Compact) +
               "\n";
    };
    // A line cut short: its account and balance were never reported.
    const QByteArray cut = cutShort ? line(1, "cutshort", "01a272fcb633000000000103").left(200) : QByteArray();
    const QByteArray oldLines = line(5000, "fromold", "01a272fcb633000000000101") + cut;
    const QByteArray lines = line(7000, "fromjournal", "01a272fcb633000000000102") + cut;
    for (const auto &file : {std::make_pair(QString(), saved), std::make_pair(QString(".journal.old"), oldLines),
                             std::make_pair(QString(".journal"), lines)}) {
        if ((file.first == ".journal.old" && !setAside) || (file.first == ".journal" && !current))
            continue;
        QFile f(path + file.first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.second);
    }
    {
        TradingService service(earlierStateOptions());
        QString error;
        QVERIFY2(service.keepState(path, &error), qPrintable(error));
        QCOMPARE(service.balance("zhang"), current ? 7000.0 : 5000.0);
        QCOMPARE(service.user("fromold").isEmpty(), !setAside);
        QCOMPARE(service.user("fromjournal").isEmpty(), !current);
        QVERIFY(service.user("cutshort").isEmpty());
        QCOMPARE(service.balance("demo"), 99344.0);
        QVERIFY(service.setBalance("zhang", 1234));
    }
    QCOMPARE(fileBytes(path + ".json-imported"), saved);
    QCOMPARE(fileBytes(path + ".json-imported.journal.old"), setAside ? oldLines : QByteArray("(none)"));
    QCOMPARE(fileBytes(path + ".json-imported.journal"), current ? lines : QByteArray("(none)"));
    QVERIFY(!QFileInfo::exists(path + ".journal") && !QFileInfo::exists(path + ".journal.old"));
    const auto imported = folderFiles(dir.path());

    TradingService again(earlierStateOptions());
    QString error;
    QVERIFY2(again.keepState(path, &error), qPrintable(error));
    QCOMPARE(again.balance("zhang"), 1234.0);
    QCOMPARE(again.user("fromold").isEmpty(), !setAside);
    QCOMPARE(again.user("fromjournal").isEmpty(), !current);
    for (const QString &name : imported.keys())
        if (name.contains("imported"))
            QCOMPARE(fileBytes(dir.filePath(name)) + QByteArray::number(fileMode(dir.filePath(name)), 8),
                     imported.value(name));
}

// An import a crash cut short left its unfinished database and the earlier file under its kept
// name: the next start makes the import again, whole. A different file under the kept name is
// never written over: the start is refused and nothing changes.
void tst_TradingService::importCutShortByACrashIsMadeAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    const QByteArray saved = earlierState();
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(saved);
        QFile half(path + ".importing");
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("SQLite format 3");
    }
    {
        QFile other(path + ".json-imported");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another file\n");
    }
    const auto before = folderFiles(dir.path());
    QString error;
    {
        TradingService service(earlierStateOptions());
        QVERIFY(!service.keepState(path, &error));
        QVERIFY2(error.contains(path + ".json-imported"), qPrintable(error));
    }
    QMap<QString, QByteArray> after = folderFiles(dir.path());
    QCOMPARE(after.value("state.json"), before.value("state.json"));
    QCOMPARE(after.value("state.json.json-imported"), before.value("state.json.json-imported"));

    QVERIFY(QFile::remove(path + ".json-imported"));
    // Linked as the import links it before its database takes the file's name.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".json-imported").constData()), 0);
    TradingService service(earlierStateOptions());
    QVERIFY2(service.keepState(path, &error), qPrintable(error));
    QCOMPARE(service.balance("demo"), 99344.0);
    QVERIFY(!QFileInfo::exists(path + ".importing"));
    QCOMPARE(fileBytes(path + ".json-imported"), saved);
}

// A service of the earlier version still running on its file holds FILE.lock: the import is
// refused and every file is left as it was; once that lock is let go, the import is made.
void tst_TradingService::earlierStateStillInUseIsNotImported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    for (const auto &file :
         {std::make_pair(QString(), earlierState()), std::make_pair(QString(".lock"), QByteArray())}) {
        QFile f(path + file.first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.second);
    }
    // Its lock as the earlier version takes it, by a descriptor of its own.
    const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto files = folderFiles(dir.path());
    QString error;
    {
        TradingService service(earlierStateOptions());
        const bool kept = service.keepState(path, &error);
        ::close(held);
        QVERIFY(!kept);
    }
    QVERIFY2(error.contains("earlier version") && error.contains(path), qPrintable(error));
    QCOMPARE(folderFiles(dir.path()), files);

    TradingService service(earlierStateOptions());
    QVERIFY2(service.keepState(path, &error), qPrintable(error));
    QCOMPARE(service.balance("demo"), 99344.0);
    QVERIFY(!QFileInfo::exists(path + ".lock"));
}

void tst_TradingService::stateThatCannotBeWrittenIsSaidSo_data()
{
    QTest::addColumn<QString>("readOnly"); // "file" or "folder"
    QTest::addColumn<bool>("existing");    // a database there, or a new one asked for
    QTest::newRow("read-only database") << "file" << true;
    QTest::newRow("database in a read-only folder") << "folder" << true;
    QTest::newRow("new database in a read-only folder") << "folder" << false;
}

// A whole database that cannot be written, or a folder where it or its log cannot be made: the
// start is refused with that and its reason, never as damage, and every file is left as it was.
// Permission bits do not stop root: as root, the file or folder is made immutable instead where
// the file system can, and the row is skipped where it cannot.
void tst_TradingService::stateThatCannotBeWrittenIsSaidSo()
{
    QFETCH(QString, readOnly);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("kept");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/state.db";
    if (existing) {
        QVERIFY(m_service->keepState(path));
        m_client.reset();
        m_server.reset();
        m_service.reset();
    }
    const QString target = readOnly == "file" ? path : folder;
    const bool root = ::geteuid() == 0;
    auto chattr = [&](const char *flag) {
        QProcess p;
        p.start("chattr", {flag, target});
        return p.waitForFinished(kPatientMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (root) {
        if (!chattr("+i"))
            QSKIP("root writes whatever the permission bits say, and this file system has no immutable files");
    } else {
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), readOnly == "file" ? 0400 : 0500), 0);
    }
    struct Restore
    {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        if (root)
            chattr("-i");
        else
            ::chmod(QFile::encodeName(target).constData(), readOnly == "file" ? 0600 : 0700);
    }};
    const auto files = folderFiles(folder);

    TradingService service{TradingOptions()};
    QString error;
    QVERIFY(!service.keepState(path, &error));
    QVERIFY2(error.contains(path + " cannot be written: ") && !error.contains("damaged"), qPrintable(error));
    const QString why = QString::fromLocal8Bit(std::strerror(root ? EPERM : EACCES));
    QVERIFY2(error.contains(why), qPrintable(error));
    if (readOnly == "folder")
        QVERIFY2(error.contains("its folder " + folder), qPrintable(error));
    QCOMPARE(folderFiles(folder), files);
}

void tst_TradingService::answeredChangesSurviveAKill_data()
{
    QTest::addColumn<bool>("earlier"); // the file is a state file of an earlier version, imported at the start
    QTest::addColumn<bool>("stream");  // killed while a client places orders one after another

    QTest::newRow("each kind of change, killed right after the last answer") << false << false;
    QTest::newRow("on a file of an earlier version") << true << false;
    QTest::newRow("killed amid a stream of orders") << false << true;
}

// The service program with --state, killed with SIGKILL: started again on the same file, it has
// everything it answered.
void tst_TradingService::answeredChangesSurviveAKill()
{
    QFETCH(bool, earlier);
    QFETCH(bool, stream);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    if (earlier)
        QVERIFY(QFile::copy(QFINDTESTDATA("data/state-format1.json"), path));
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    QStringList args = zubtest::servicePortOptions(ports) << "--state" << path << "--market-hours"
                                                          << "always";
    if (earlier) // before the saved sessions expire
        args << "--clock" << QDateTime::fromMSecsSinceEpoch(kEarlierStateMs).toString(Qt::ISODate);
    auto run = [&](QProcess &p) {
        p.start(QCoreApplication::applicationDirPath() + "/zub-simservice", args);
        return p.waitForStarted() && QTest::qWaitFor([&] { return p.peek(4096).contains("stop with"); }, kPatientMs);
    };
    auto kill = [](QProcess &p) {
        p.kill(); // SIGKILL: nothing of the service's own ending runs
        return p.waitForFinished(kPatientMs) && p.exitStatus() == QProcess::CrashExit;
    };
    auto orderStatus = [this](const QString &token, const QString &id) {
        return get(withToken("/v1/orders/" + id.toStdString(), token)).obj().value("status").toInt();
    };

    zubtest::ChildProcess first;
    QVERIFY(run(first));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    QString token, sold, open;
    std::vector<QString> streamed;
    Reply account, books;
    if (stream) {
        token = login("demo", "demo123");
        QVERIFY(!token.isEmpty());
        std::mutex mutex;
        std::atomic<bool> stop{false};
        const std::string form =
            "trade=" + m_service->tradeId(0, "NYMEX", "CL").toStdString() + "&direction=1&money=50&cycle=60";
        std::thread buyer([&] {
            httplib::Client c("127.0.0.1", ports[0]);
            c.set_read_timeout(kPatientSeconds, 0);
            while (!stop) {
                auto res =
                    c.Post(withToken("/v1/orders/buy", token).c_str(), form, "application/x-www-form-urlencoded");
                if (!res)
                    return; // the service is gone
                const QString id =
                    QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object().value("_id").toString();
                std::lock_guard<std::mutex> lock(mutex);
                if (!id.isEmpty())
                    streamed.push_back(id);
            }
        });
        const bool going = QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return streamed.size() >= 30;
            },
            kPatientMs);
        const bool killed = kill(first);
        stop = true;
        buyer.join();
        QVERIFY(going);
        QVERIFY(killed);
    } else {
        QCOMPARE(post("/v1/user/simulation", "username=newbie&password=pass123&name=N&phone=1").status, 200);
        token = login("newbie", "pass123");
        QCOMPARE(post(withToken("/v1/user", token), "name=N&sex=M&phone=139&address=x&email=e&idcard=&bank=ICBC"
                                                    "&bankaccount=622&bankholder=N&bankbranch=BJ&city=C&province=P")
                     .status,
                 200);
        QCOMPARE(post(withToken("/v1/user/password", token), "new=pass456&old=pass123").status, 200);
        sold = buy(token, 0, "NYMEX", "CL", 1, "100", "300");
        open = buy(token, 0, "COMEX", "GC", 0, "200", "300");
        QVERIFY(!sold.isEmpty() && !open.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(orderStatus(token, sold), 1, kPatientMs);
        QTRY_COMPARE_WITH_TIMEOUT(orderStatus(token, open), 1, kPatientMs);
        QCOMPARE(post(withToken("/v1/orders/sell", token), ("order=" + sold).toStdString()).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(orderStatus(token, sold), 120, kPatientMs); // settled by the clock
        const Reply page = post(withToken("/v1/pay/ips", token), "fee=300&body=x&bankcode=ICBC");
        QCOMPARE(page.status, 200);
        QCOMPARE(get(page.body.substr(page.body.find("/v1/"))).status, 200);
        QCOMPARE(post(withToken("/v1/outflow", token), "amount=150").status, 200);
        account = get(withToken("/v1/user", token));
        books = get(withToken("/v1/books?begin=&end=", token));
        // Password hashes, bank and identity numbers: the database and its log are the user's alone,
        // with no shared-memory side file beside them.
        QCOMPARE(fileMode(path), 0600u);
        QCOMPARE(fileMode(path + "-wal"), 0600u);
        QVERIFY(!QFileInfo::exists(path + "-shm"));
        QVERIFY(kill(first));
    }

    // An earlier file is imported once, and said so once.
    const QString firstSaid = QString::fromLocal8Bit(first.readAllStandardError());
    QCOMPARE(firstSaid.count("an earlier version"), earlier ? 1 : 0);
    zubtest::ChildProcess second;
    QVERIFY(run(second));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    // The session is kept; so is every order answered.
    QCOMPARE(get(withToken("/v1/user", token)).status, 200);
    if (stream) {
        for (const QString &id : streamed)
            QVERIFY2(get(withToken("/v1/orders/" + id.toStdString(), token)).status == 200, qPrintable(id));
    } else {
        QVERIFY(login("newbie", "pass123").isEmpty());
        QVERIFY(!login("newbie", "pass456").isEmpty());
        const QJsonObject now = get(withToken("/v1/user", token)).obj();
        for (const char *key : {"amount", "phone", "bank", "bankaccount", "bankholder", "updated"})
            QCOMPARE(now.value(key), account.obj().value(key));
        QCOMPARE(orderStatus(token, sold), 120);
        QCOMPARE(orderStatus(token, open), 1);
        // The fund flow as answered, each entry with its amount and balance.
        QCOMPARE(get(withToken("/v1/books?begin=&end=", token)).arr(), books.arr());
    }
    if (earlier) {
        const Reply saved = get(withToken("/v1/user", kEarlierStateToken));
        QCOMPARE(saved.status, 200);
        QCOMPARE(saved.obj().value("username").toString(), QStringLiteral("demo"));
        QVERIFY(!login("zhang", "pass456").isEmpty());
    }
    m_client.reset();
    second.terminate();
    QVERIFY(second.waitForFinished(kPatientMs));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.readAllStandardError().contains("an earlier version"));
    QVERIFY(!QFileInfo::exists(path + "-wal")); // closed: the log went into the database
}

void tst_TradingService::changeAnsweredJustBeforeAKillIsKept_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("registration") << "registration";
    QTest::newRow("buy") << "buy";
    QTest::newRow("sale, killed within its settle delay") << "sale";
    QTest::newRow("settlement by the ticker") << "settlement";
    QTest::newRow("sale settled by the ticker at the next start") << "settlement at start";
    QTest::newRow("withdrawal") << "withdrawal";
    QTest::newRow("profile with bank details") << "profile";
    QTest::newRow("password") << "password";
}

// One change, answered, then SIGKILL at once: the service started again has it, as answered.
void tst_TradingService::changeAnsweredJustBeforeAKillIsKept()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    const QStringList args = zubtest::servicePortOptions(ports)
                             << "--state" << dir.filePath("state.db") << "--market-hours"
                             << "always";
    zubtest::ChildProcess first;
    QVERIFY(startService(first, args));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    const std::string account = "username=newbie&password=pass123";
    const std::string profile = "name=Changed&phone=13912345678&bank=ICBC&bankaccount=6222020000123456"
                                "&bankholder=Changed&bankbranch=SH";
    QString token;
    if (change != "registration") {
        QCOMPARE(post("/v1/user/simulation", account + "&name=N&phone=1").status, 200);
        token = login("newbie", "pass123");
        QVERIFY(!token.isEmpty());
    }
    auto orderStatus = [&](const QString &id) {
        const Reply r = get(withToken("/v1/orders/" + id.toStdString(), token));
        return r.status == 200 ? r.obj().value("status").toInt() : -100; // -100: no such order
    };
    const QJsonObject before = get(withToken("/v1/user", token)).obj();
    const int booksBefore = get(withToken("/v1/books?begin=&end=", token)).arr().size();
    QString id;
    Reply answer;
    QJsonObject settled;
    if (change == "registration") {
        answer = post("/v1/user/simulation", account + "&name=N&phone=1");
    } else if (change == "buy") {
        id = buy(token, 0, "NYMEX", "CL", 1, "100", "300", &answer);
    } else if (change.startsWith("sale") || change.startsWith("settlement")) {
        id = buy(token, 0, "NYMEX", "CL", 1, "100", "300");
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(orderStatus(id), 1, kPatientMs);
        answer = post(withToken("/v1/orders/sell", token), ("order=" + id).toStdString());
        if (change == "settlement") {
            QTRY_COMPARE_WITH_TIMEOUT(orderStatus(id), 120, kPatientMs); // answered settled
            settled = get(withToken("/v1/user", token)).obj();
        }
    } else if (change == "withdrawal") {
        QCOMPARE(post(withToken("/v1/user", token), profile).status, 200);
        answer = post(withToken("/v1/outflow", token), "amount=150");
    } else if (change == "profile") {
        answer = post(withToken("/v1/user", token), profile);
    } else if (change == "password") {
        answer = post(withToken("/v1/user/password", token), "new=pass456&old=pass123");
    }
    QCOMPARE(answer.status, 200);
    QVERIFY(killService(first)); // right after the answer: nothing else was asked meanwhile

    zubtest::ChildProcess second;
    QVERIFY(startService(second, args));
    if (change == "registration") {
        QVERIFY(!login("newbie", "pass123").isEmpty());
    } else if (change == "password") {
        QVERIFY(login("newbie", "pass123").isEmpty());
        QVERIFY(!login("newbie", "pass456").isEmpty());
    } else if (change == "buy") {
        const int status = orderStatus(id);
        QVERIFY2(status == 0 || status == 1, qPrintable(QStringLiteral("status %1: the order is lost").arg(status)));
    } else if (change == "sale") {
        const int status = orderStatus(id);
        QVERIFY2(status == 12 || status == 120, qPrintable(QStringLiteral("status %1: the sale is lost").arg(status)));
    } else if (change == "settlement") {
        QCOMPARE(orderStatus(id), 120);
        QCOMPARE(get(withToken("/v1/user", token)).obj().value("amount"), settled.value("amount"));
    } else if (change == "settlement at start") {
        // Settled by the ticker of the new start, then killed again: the settlement is kept, once.
        QTRY_COMPARE_WITH_TIMEOUT(orderStatus(id), 120, kPatientMs);
        settled = get(withToken("/v1/user", token)).obj();
        QVERIFY(killService(second));
        QVERIFY(startService(second, args));
        QCOMPARE(orderStatus(id), 120);
        QCOMPARE(get(withToken("/v1/user", token)).obj().value("amount"), settled.value("amount"));
        int settlements = 0;
        for (const QJsonValue &b : get(withToken("/v1/books?begin=&end=", token)).arr())
            settlements += b.toObject().value("type").toInt() == 4 ? 1 : 0;
        QCOMPARE(settlements, 1);
    } else if (change == "withdrawal") {
        // 150 and its fee of 1 %, each an entry of the fund flow.
        QCOMPARE(get(withToken("/v1/user", token)).obj().value("amount").toDouble(),
                 before.value("amount").toDouble() - 151.5);
        QCOMPARE(get(withToken("/v1/books?begin=&end=", token)).arr().size(), booksBefore + 2);
    } else if (change == "profile") {
        const QJsonObject user = get(withToken("/v1/user", token)).obj();
        for (const char *key : {"name", "phone", "bank", "bankaccount", "bankholder", "bankbranch", "updated"})
            QCOMPARE(user.value(key), answer.obj().value(key));
    }
    m_client.reset();
    second.terminate();
    QVERIFY(second.waitForFinished(kPatientMs));
}

// Several clients order and save their profiles at once until the service is killed: started
// again, it has every order answered and each profile as last answered (or as last sent, when
// that was committed but not yet answered).
void tst_TradingService::changesOfSeveralClientsSurviveAKill()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    const QStringList args = zubtest::servicePortOptions(ports) << "--state" << path << "--market-hours"
                                                                << "always";
    zubtest::ChildProcess first;
    QVERIFY(startService(first, args));

    const int clients = 6;
    struct Client
    {
        QString token;
        std::vector<QString> orders;
        int answered = -1, sent = -1; // the profile's last number answered, and sent
    };
    std::vector<Client> seen(clients);
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::atomic<int> placed{0};
    std::vector<std::thread> threads;
    const std::string trade = m_service->tradeId(0, "NYMEX", "CL").toStdString();
    for (int k = 0; k < clients; ++k) {
        threads.emplace_back([&, k] {
            httplib::Client c("127.0.0.1", ports[0]);
            c.set_read_timeout(kPatientSeconds, 0);
            const std::string account = "username=many" + std::to_string(k) + "&password=pass123";
            auto form = [&](const std::string &path, const std::string &body) {
                return c.Post(path.c_str(), body, "application/x-www-form-urlencoded");
            };
            form("/v1/user/simulation", account + "&name=N&phone=1");
            auto login = form("/v1/authorize", account);
            const QString token = login ? QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                              .object()
                                              .value("access_token")
                                              .toString()
                                        : QString();
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen[size_t(k)].token = token;
            }
            if (token.isEmpty())
                return;
            const std::string q = "?access_token=" + token.toStdString();
            for (int n = 0; !stop; ++n) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen[size_t(k)].sent = n;
                }
                auto saved = form("/v1/user" + q, "phone=" + std::to_string(n));
                if (!saved || saved->status != 200)
                    return; // the service is gone
                auto bought = form("/v1/orders/buy" + q, "trade=" + trade + "&direction=1&money=50&cycle=60");
                if (!bought || bought->status != 200)
                    return;
                const QString id =
                    QJsonDocument::fromJson(QByteArray::fromStdString(bought->body)).object().value("_id").toString();
                std::lock_guard<std::mutex> lock(mutex);
                seen[size_t(k)].answered = n;
                seen[size_t(k)].orders.push_back(id);
                ++placed;
            }
        });
    }
    const bool going = QTest::qWaitFor([&] { return placed >= 200; }, kPatientMs);
    const bool killed = killService(first);
    stop = true;
    for (auto &t : threads)
        t.join();
    QVERIFY(going);
    QVERIFY(killed);

    zubtest::ChildProcess second;
    QVERIFY(startService(second, args));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    for (const Client &c : seen) {
        QVERIFY(!c.token.isEmpty());
        for (const QString &id : c.orders)
            QVERIFY2(get(withToken("/v1/orders/" + id.toStdString(), c.token)).status == 200, qPrintable(id));
        const QString phone = get(withToken("/v1/user", c.token)).obj().value("phone").toString();
        QVERIFY2(phone == QString::number(c.answered) || phone == QString::number(c.sent),
                 qPrintable(QStringLiteral("phone %1, answered %2").arg(phone).arg(c.answered)));
    }
    m_client.reset();
    second.terminate();
    QVERIFY(second.waitForFinished(kPatientMs));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(fileBytes(path).startsWith("SQLite format 3"));
}

// A commit that fails (here: every file the program writes is limited in size, as a full disk
// stops it) gets no 200: the service says so and ends, and every change it answered before is
// there after a restart.
void tst_TradingService::failedCommitStopsTheService()
{
    // The limit's signal, which would end the program at once, is ignored: the write fails.
    class SizeLimited : public zubtest::ChildProcess
    {
    protected:
        void setupChildProcess() override
        {
            zubtest::ChildProcess::setupChildProcess();
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 * 1024, 256 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    const QStringList args = zubtest::servicePortOptions(ports) << "--state" << dir.filePath("state.db");
    SizeLimited first;
    QVERIFY(startService(first, args));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    QStringList answered;
    int status = 200;
    // Each account is a few pages of the database's log: the limit is met long before the last.
    for (int k = 0; k < 2000 && status == 200; ++k) {
        const QString name = QStringLiteral("full%1").arg(k);
        status = post("/v1/user/simulation",
                      ("username=" + name + "&password=pass123&name=" + QString(200, 'N') + "&phone=1").toStdString())
                     .status;
        if (status == 200)
            answered << name;
    }
    QVERIFY2(status != 200, "every change was answered");
    QVERIFY(!answered.isEmpty());
    QVERIFY(first.waitForFinished(kPatientMs));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(first.readAllStandardError());
    QVERIFY2(said.contains("cannot write the state database"), qPrintable(said));

    zubtest::ChildProcess second;
    QVERIFY(startService(second, args));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    for (const QString &name : qAsConst(answered))
        QVERIFY2(!login(name, "pass123").isEmpty(), qPrintable(name + " is lost"));
    m_client.reset();
    second.terminate();
    QVERIFY(second.waitForFinished(kPatientMs));
}

void tst_TradingService::secondServiceOnTheSameStateIsRefused_data()
{
    QTest::addColumn<QString>("reach"); // how the second service names the first one's database
    QTest::addColumn<bool>("samePorts");
    QTest::newRow("same path, other ports") << "same path" << false;
    QTest::newRow("same path, same ports") << "same path" << true;
    QTest::newRow("relative path") << "relative path" << false;
    QTest::newRow("symbolic link") << "symbolic link" << false;
    QTest::newRow("hard link") << "hard link" << false;
}

// A second service on the database the first keeps, by whatever name it reaches the file, ends at
// once and changes nothing on disk; the first goes on, and what it answered survives its SIGKILL.
void tst_TradingService::secondServiceOnTheSameStateIsRefused()
{
    QFETCH(QString, reach);
    QFETCH(bool, samePorts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.db");
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    const QStringList args = zubtest::servicePortOptions(ports) << "--state" << path;
    zubtest::ChildProcess first;
    QVERIFY(startService(first, args));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    QCOMPARE(post("/v1/user/simulation", "username=before&password=pass123&name=N&phone=1").status, 200);
    QString named = path;
    if (reach == "relative path") {
        named = QDir::current().relativeFilePath(path);
        QVERIFY(!QFileInfo(named).isAbsolute());
    } else if (reach == "symbolic link") {
        named = dir.filePath("link.db");
        QVERIFY(QFile::link(path, named));
    } else if (reach == "hard link") {
        named = dir.filePath("hard.db");
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(named).constData()), 0);
    }
    const auto files = folderFiles(dir.path());

    for (int attempt = 0; attempt < 2; ++attempt) {
        zubtest::ChildProcess second;
        const QList<int> otherPorts = zubtest::freePorts(4);
        second.start(QCoreApplication::applicationDirPath() + "/zub-simservice",
                     zubtest::servicePortOptions(samePorts ? ports : otherPorts) << "--state" << named);
        const bool ended = second.waitForFinished(kPatientMs);
        if (!ended)
            second.kill();
        QVERIFY2(ended, "a second service runs on the same database");
        QCOMPARE(second.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(samePorts ? said.contains("cannot listen") : said.contains(named) && said.contains("another service"),
                 qPrintable(said));
        QCOMPARE(folderFiles(dir.path()), files);
    }

    QCOMPARE(post("/v1/user/simulation", "username=after&password=pass123&name=N&phone=1").status, 200);
    QVERIFY(killService(first));
    zubtest::ChildProcess third;
    QVERIFY(startService(third, args));
    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    QVERIFY(!login("before", "pass123").isEmpty());
    QVERIFY(!login("after", "pass123").isEmpty());
    m_client.reset();
    third.terminate();
    QVERIFY(third.waitForFinished(kPatientMs));
}

void tst_TradingService::doubleStartRunsOneAndKeepsWhatItAnswers_data()
{
    QTest::addColumn<bool>("existing"); // a database both starts find, or a path neither does
    QTest::newRow("existing database") << true;
    QTest::newRow("new path") << false;
}

// Services started at once on the same state: one runs, the others are refused and remove
// nothing, so what the one that runs answers is there after its SIGKILL.
void tst_TradingService::doubleStartRunsOneAndKeepsWhatItAnswers()
{
    QFETCH(bool, existing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString kept = dir.filePath("state.db");
    if (existing) { // closed, with no log beside it, as a service that stopped leaves it
        QVERIFY(m_service->keepState(kept));
        m_client.reset();
        m_server.reset();
        m_service.reset();
    }
    QStringList answered;   // the accounts registered on the existing database so far
    const int together = 4; // several pairs of starts meet in each round
    for (int round = 0; round < 6; ++round) {
        const QString path = existing ? kept : dir.filePath(QStringLiteral("new%1.db").arg(round));
        const QList<int> ports = zubtest::freePorts(4 * together);
        QVERIFY(!ports.contains(-1));
        zubtest::ChildProcess starts[together];
        for (int k = 0; k < together; ++k)
            starts[k].start(QCoreApplication::applicationDirPath() + "/zub-simservice",
                            zubtest::servicePortOptions(ports.mid(4 * k, 4)) << "--state" << path);
        auto settled = [](zubtest::ChildProcess &p) {
            return p.state() == QProcess::NotRunning || p.peek(4096).contains("stop with");
        };
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(std::begin(starts), std::end(starts), settled), kPatientMs);
        int running = -1;
        for (int k = 0; k < together; ++k) {
            if (starts[k].state() != QProcess::NotRunning) {
                QVERIFY2(running < 0, "two services run on the same state");
                running = k;
            }
        }
        if (running < 0) {
            QByteArray said;
            for (zubtest::ChildProcess &p : starts)
                said += p.readAllStandardError();
            QFAIL(qPrintable(
                QStringLiteral("round %1: no service runs: %2").arg(round).arg(QString::fromLocal8Bit(said))));
        }
        for (int k = 0; k < together; ++k) {
            if (k == running)
                continue;
            QCOMPARE(starts[k].exitCode(), 1);
            const QString said = QString::fromLocal8Bit(starts[k].readAllStandardError());
            QVERIFY2(said.contains("another service"), qPrintable(said));
        }

        m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[4 * running]);
        m_client->set_read_timeout(kPatientSeconds, 0);
        const QString name = QStringLiteral("round%1").arg(round);
        QCOMPARE(
            post("/v1/user/simulation", ("username=" + name + "&password=pass123&name=N&phone=1").toStdString()).status,
            200);
        answered << name;
        QVERIFY(killService(starts[running]));

        zubtest::ChildProcess again;
        QVERIFY(startService(again, zubtest::servicePortOptions(ports.mid(0, 4)) << "--state" << path));
        m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
        m_client->set_read_timeout(kPatientSeconds, 0);
        for (const QString &account : qAsConst(answered))
            QVERIFY2(!login(account, "pass123").isEmpty(), qPrintable(account + " is lost"));
        if (!existing) {
            QVERIFY(!login("demo", "demo123").isEmpty());
            answered.clear();
        }
        m_client.reset();
        again.terminate(); // the next round finds the database closed
        QVERIFY(again.waitForFinished(kPatientMs));
        QCOMPARE(again.exitCode(), 0);
    }
}

// A first start killed at any moment leaves no state, or a whole one: the next start has the demo
// account with its name, phone and bank card, and the notices.
void tst_TradingService::firstStartCutShortIsMadeWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    auto args = [&](const QString &name) {
        return zubtest::servicePortOptions(ports) << "--state" << dir.filePath(name) << "--market-hours"
                                                  << "always";
    };
    // Nothing is on disk before the database file is made: the kills are spread over the rest of
    // the start, from the file's first moment to the service's first line, as long as it takes here.
    auto made = [&](const QString &name) {
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(dir.filePath(name)) && waited.elapsed() < kPatientMs)
            QThread::usleep(100);
        return QFileInfo::exists(dir.filePath(name));
    };
    QElapsedTimer timer;
    {
        zubtest::ChildProcess whole;
        whole.start(QCoreApplication::applicationDirPath() + "/zub-simservice", args("whole.db"));
        QVERIFY(whole.waitForStarted(kPatientMs) && made("whole.db"));
        timer.start();
        QVERIFY(QTest::qWaitFor([&] { return whole.peek(4096).contains("stop with"); }, kPatientMs));
        QVERIFY(killService(whole));
    }
    const qint64 restMs = timer.elapsed();
    const int kills = 10;
    for (int k = 0; k < kills; ++k) {
        const QString name = QStringLiteral("cut%1.db").arg(k);
        {
            zubtest::ChildProcess first;
            first.start(QCoreApplication::applicationDirPath() + "/zub-simservice", args(name));
            QVERIFY(first.waitForStarted(kPatientMs) && made(name));
            QThread::usleep(unsigned(restMs * 1000 * k / kills));
            first.kill();
            QVERIFY(first.waitForFinished(kPatientMs));
        }
        zubtest::ChildProcess next;
        QVERIFY(startService(next, args(name)));
        m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
        m_client->set_read_timeout(kPatientSeconds, 0);
        const QString token = login("demo", "demo123");
        QVERIFY2(!token.isEmpty(), qPrintable(name));
        const QJsonObject demo = get(withToken("/v1/user", token)).obj();
        QCOMPARE(demo.value("name").toString(), QStringLiteral("演示用户"));
        QCOMPARE(demo.value("phone").toString(), QStringLiteral("13800000000"));
        QCOMPARE(demo.value("bankaccount").toString(), QStringLiteral("6217000010001234567"));
        QCOMPARE(get(withToken("/v1/news", token)).arr().size(), 3);
        m_client.reset();
        QVERIFY(killService(next));
    }
}

// Its ports taken by another program: the service ends before it opens its database (here it would
// add its demo account).
void tst_TradingService::startThatCannotListenChangesNothingOnDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.db");
    QVERIFY(m_service->keepState(path)); // without the demo account
    m_client.reset();
    m_server.reset();
    m_service.reset();
    const auto files = folderFiles(dir.path());
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    QList<int> ports = zubtest::freePorts(3);
    QVERIFY(!ports.contains(-1));
    ports.prepend(taken.serverPort());
    zubtest::ChildProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/zub-simservice", zubtest::servicePortOptions(ports)
                                                                            << "--state" << path);
    QVERIFY(p.waitForFinished(kPatientMs));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("cannot listen"));
    QCOMPARE(folderFiles(dir.path()), files);
}

void tst_TradingService::stateFilesAreNeverOpenedThroughALink_data()
{
    QTest::addColumn<QString>("linked"); // the name after the state file's
    QTest::addColumn<QString>("state");  // none, a database, or an earlier version's file
    QTest::newRow("log, new database") << QStringLiteral("-wal") << "none";
    QTest::newRow("log, kept database") << QStringLiteral("-wal") << "database";
    QTest::newRow("temporary database of an import") << QStringLiteral(".importing") << "earlier";
}

// The database's log and an import's temporary database are the service's own: a link in their
// place is refused with its name (or, the import's, replaced), and the file it points to is left
// as it was.
void tst_TradingService::stateFilesAreNeverOpenedThroughALink()
{
    QFETCH(QString, linked);
    QFETCH(QString, state);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.db");
    if (state == "database") {
        QVERIFY(m_service->keepState(path));
        m_client.reset();
        m_server.reset();
        m_service.reset();
    } else if (state == "earlier") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlierState());
    }
    const QString target = dir.filePath("elsewhere.txt");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not the service's\n");
    }
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
    QVERIFY(QFile::link(target, path + linked));
    const QByteArray file = fileBytes(path);

    TradingService service(state == "earlier" ? earlierStateOptions() : TradingOptions());
    QString error;
    const bool kept = service.keepState(path, &error);
    QCOMPARE(fileBytes(target), QByteArray("not the service's\n"));
    QCOMPARE(fileMode(target), 0644u);
    if (state == "earlier") {
        QVERIFY2(kept, qPrintable(error));
        QVERIFY(!QFileInfo::exists(path + linked) && !QFileInfo(path + linked).isSymLink());
        return;
    }
    QVERIFY(!kept);
    QVERIFY2(error.contains(path + linked), qPrintable(error));
    QVERIFY(QFileInfo(path + linked).isSymLink());
    QCOMPARE(fileBytes(path), file);
}

void tst_TradingService::programServesAndStops()
{
    // Four free ports for this run, so that parallel tests never collide.
    QList<int> ports;
    QList<QTcpServer *> holders;
    for (int k = 0; k < 4; ++k) {
        auto *s = new QTcpServer(this);
        QVERIFY(s->listen(QHostAddress::LocalHost, 0));
        ports << s->serverPort();
        holders << s;
    }
    qDeleteAll(holders);
    QTemporaryDir dir;
    const QString state = dir.filePath("state.json");

    zubtest::ChildProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/zub-simservice");
    p.setArguments({"--trade-port", QString::number(ports[0]), "--quote-port", QString::number(ports[1]), "--log-port",
                    QString::number(ports[2]), "--update-port", QString::number(ports[3]), "--seed", "5", "--state",
                    state});
    p.start();
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(p.bytesAvailable() > 0 && p.peek(4096).contains("seed 5"), kPatientMs);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains("demo account: demo / demo123"), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("http://127.0.0.1:%1/v1/").arg(ports[0])));

    httplib::Client trade("127.0.0.1", ports[0]);
    trade.set_read_timeout(kPatientSeconds, 0);
    auto res = trade.Post("/v1/authorize", "username=demo&password=demo123", "application/x-www-form-urlencoded");
    QVERIFY(res);
    QVERIFY(res->body.find("access_token") != std::string::npos);
    httplib::Client quote("127.0.0.1", ports[1]);
    quote.set_read_timeout(kPatientSeconds, 0);
    QVERIFY(quote.Get("/last/NYMEX:CL"));
    httplib::Client log("127.0.0.1", ports[2]);
    log.set_read_timeout(kPatientSeconds, 0);
    res = log.Post("/log", "user=&tyep=0", "application/x-www-form-urlencoded");
    ZUB_VERIFY_ANSWERED(res);
    QCOMPARE(res->status, 200);
    httplib::Client update("127.0.0.1", ports[3]);
    update.set_read_timeout(kPatientSeconds, 0);
    res = update.Get("/apps/list");
    ZUB_VERIFY_ANSWERED(res);
    QCOMPARE(res->status, 200);
    // The servers answer on the loopback address only.
    res = trade.Get("/v1/user");
    ZUB_VERIFY_ANSWERED(res);
    QCOMPARE(res->status, 401);

    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(kPatientMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFile::exists(state));

    // Restarted on the saved state: the saved demo account keeps its saved password;
    // a demo account the state lacks is added with the password of the options.
    const QList<QPair<QString, QString>> restarts = {
        {"demo", QStringLiteral("demo account: demo (password as saved in %1)").arg(state)},
        {"guest", "demo account: guest / demo123"}};
    for (const auto &restart : restarts) {
        zubtest::ChildProcess again;
        QStringList args = p.arguments();
        args << "--demo-user" << restart.first;
        again.start(p.program(), args);
        QVERIFY(again.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(again.peek(4096).contains("seed 5"), kPatientMs);
        const QString text = QString::fromUtf8(again.readAllStandardOutput());
        QVERIFY2(text.contains(restart.second), qPrintable(text));
        again.terminate();
        QVERIFY(again.waitForFinished(kPatientMs));
        QCOMPARE(again.exitCode(), 0);
    }

    // Bad options are refused with a message.
    zubtest::ChildProcess bad;
    bad.start(QCoreApplication::applicationDirPath() + "/zub-simservice", {"--trade-port", "70000"});
    QVERIFY(bad.waitForFinished(kPatientMs));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("--trade-port"));
}

// The program's market clock: started at a closed hour of the listed market with every
// instrument open, it sells at that hour; bad values are refused.
void tst_TradingService::programMarketClock()
{
    const QList<int> ports = zubtest::freePorts(4);
    zubtest::ChildProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/zub-simservice");
    p.setArguments(zubtest::servicePortOptions(ports) << "--market-hours"
                                                      << "always"
                                                      << "--clock"
                                                      << "2016-07-08T05:30");
    p.start();
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(p.peek(4096).contains("seed 1"), kPatientMs);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains("market hours: always open; clock 2016-07-08T05:30"), qPrintable(out));

    m_client = std::make_unique<httplib::Client>("127.0.0.1", ports[0]);
    m_client->set_read_timeout(kPatientSeconds, 0);
    const QString token = login("demo", "demo123");
    QVERIFY(!token.isEmpty());
    const qint64 now = QByteArray::fromStdString(get(withToken("/v1/time", token)).body).toLongLong();
    const qint64 start = QDateTime(QDate(2016, 7, 8), QTime(5, 30)).toMSecsSinceEpoch();
    QVERIFY2(now >= start && now - start < 3600000, qPrintable(QString::number(now - start)));
    QVERIFY(!buy(token, 0, "NYMEX", "CL", 1, "100", "60").isEmpty());
    p.terminate();
    QVERIFY(p.waitForFinished(kPatientMs));
    QCOMPARE(p.exitCode(), 0);

    const QList<QStringList> refused = {{"--market-hours", "sometimes"}, {"--clock", "tomorrow"}};
    for (const QStringList &args : refused) {
        zubtest::ChildProcess bad;
        bad.start(p.program(), args);
        QVERIFY(bad.waitForFinished(kPatientMs));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(bad.readAllStandardError().contains(args.first().toLatin1()));
    }
}

void tst_TradingService::damagedStateIsRefusedAndUntouched_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    QTest::newRow("earlier file, its accounts as text") << "earlier accounts"
                                                        << "users";
    QTest::newRow("database, a page of its orders overwritten") << "page"
                                                                << "damaged";
    QTest::newRow("database, its head overwritten") << "head"
                                                    << "neither a state database";
}

// A damaged state: the program does not start on what it could read, it says why and leaves every
// file as it was (no log, no import, no demo account).
void tst_TradingService::damagedStateIsRefusedAndUntouched()
{
    QFETCH(QString, damage);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state");
    QFile f(path);
    if (damage == "earlier accounts") {
        QJsonObject root = QJsonDocument::fromJson(earlierState()).object();
        root.insert(QStringLiteral("users"), QStringLiteral("alice"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
        f.close();
    } else {
        QVERIFY(m_service->keepState(path)); // alice, with her balance, and her orders
        const QString token = login();
        for (int k = 0; k < 3; ++k)
            QVERIFY(!buy(token, 0, "NYMEX", "CL", 1, "100", "300").isEmpty());
        m_client.reset();
        m_server.reset();
        m_service.reset();
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(100);
        const int pageSize = (uchar(head[16]) << 8) | uchar(head[17]);
        QVERIFY(pageSize >= 512);
        // The tables' first pages follow the schema's in the order they were made: users, orders.
        QVERIFY(f.seek(damage == "page" ? 2 * pageSize : 0));
        f.write(QByteArray(damage == "page" ? pageSize : 100, '\xA5'));
        f.close();
    }
    const auto files = folderFiles(dir.path());

    zubtest::ChildProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/zub-simservice",
            zubtest::servicePortOptions(zubtest::freePorts(4)) << "--state" << path);
    QVERIFY(p.waitForStarted());
    // It ends, or it starts serving (and would write its state).
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning || p.peek(4096).contains("seed"), kPatientMs);
    const bool serving = p.state() != QProcess::NotRunning;
    if (serving) {
        p.kill();
        p.waitForFinished(kPatientMs);
    }
    QVERIFY2(!serving, "the service started on a damaged state");
    QCOMPARE(p.exitCode(), 1);
    const QString error = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("cannot keep the state in %1").arg(path)) && error.contains(said),
             qPrintable(error));
    QCOMPARE(folderFiles(dir.path()), files);
}

void tst_TradingService::localServiceFixture()
{
    int port = 0;
    {
        sim::LocalService local;
        QVERIFY(local.isRunning());
        port = local.server().port();
        QCOMPARE(local.tradeBase(), QStringLiteral("http://127.0.0.1:%1/v1/").arg(port));
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(kPatientSeconds, 0);
        auto res = c.Get(("/v1/user?access_token=" + local.token().toStdString()).c_str());
        QVERIFY(res);
        QVERIFY(res->body.find("\"username\":\"demo\"") != std::string::npos);
        QVERIFY(c.Get("/apps/list"));
        QVERIFY(c.Get("/last/NYMEX:CL"));
    }
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(kPatientSeconds, 0);
    QVERIFY(!c.Get("/apps/list")); // stopped with the fixture
}

void tst_TradingService::formValuesAreDecoded_data()
{
    QTest::addColumn<QString>("sent"); // the phone field's value as it goes into the form body
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("inQuery"); // sent in the query string instead

    QTest::newRow("plus encoded") << "%2B12"
                                  << "+12" << false;
    QTest::newRow("plus for a blank") << "a+b"
                                      << "a b" << false;
    QTest::newRow("blank encoded") << "a%20b"
                                   << "a b" << false;
    QTest::newRow("a standard encoder's blanks around a plus") << "+%2B12+"
                                                               << " +12 " << false;
    QTest::newRow("UTF-8") << "%E7%94%B5%E8%AF%9D" << QStringLiteral("电话") << false;
    // In a query a "+" is a plus, encoded (as the client sends it) or not.
    QTest::newRow("plus encoded in a query") << "%2B12"
                                             << "+12" << true;
    QTest::newRow("plus in a query") << "+86+12"
                                     << "+86+12" << true;
    QTest::newRow("blank encoded in a query") << "a%20b"
                                              << "a b" << true;
}

// A form body is read as application/x-www-form-urlencoded, as a standard form encoder writes it.
void tst_TradingService::formValuesAreDecoded()
{
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    QFETCH(bool, inQuery);
    const QString token = login();
    // The query goes out as written: the test's own HTTP client would otherwise encode a "+".
    m_client->set_url_encode(false);
    if (inQuery)
        QCOMPARE(post(withToken("/v1/user?phone=" + sent.toStdString(), token), std::string()).status, 200);
    else
        QCOMPARE(post(withToken("/v1/user", token), "phone=" + sent.toStdString()).status, 200);
    QCOMPARE(get(withToken("/v1/user", token)).obj().value("phone").toString(), stored);
}

void tst_TradingService::profileUsesBankCodes_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("stored");

    QTest::newRow("code") << "ICBC"
                          << "ICBC";
    QTest::newRow("last code of the list") << "ZJRCC"
                                           << "ZJRCC";
    // A display text the code list knows is stored as its code, which the client's list matches.
    QTest::newRow("display text") << QStringLiteral("中国银行") << "BOC";
    QTest::newRow("no bank") << ""
                             << "";
}

void tst_TradingService::profileUsesBankCodes()
{
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    // The demo account banks by code, as the account page's bank list expects.
    TradingOptions o;
    o.startTicker = false;
    TradingService demo(o);
    QCOMPARE(demo.user("demo").value("bank").toString(), QStringLiteral("BOC"));

    const QString token = login();
    const QString form = QStringLiteral("name=A&sex=male&phone=1&address=x&email=e&idcard=&bank=%1"
                                        "&bankaccount=622&bankholder=A&bankbranch=BJ&city=C&province=P")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(sent)));
    const Reply r = post(withToken("/v1/user", token), form.toStdString());
    QCOMPARE(r.status, 200);
    QCOMPARE(r.obj().value("bank").toString(), stored);
    QCOMPARE(get(withToken("/v1/user", token)).obj().value("bank").toString(), stored);
}

void tst_TradingService::orderIdsRiseWithTime()
{
    // The client lists positions and history in id order: ids must sort as the orders were made,
    // also within one millisecond and across users.
    QVERIFY(!m_service->addUser("bob", "secret2", 100000).isEmpty());
    const QString tokens[] = {login(), login("bob", "secret2")};
    QStringList ids;
    for (int k = 0; k < 12; ++k) {
        const QString id = buy(tokens[k % 2], 0, "NYMEX", "CL", 1, "50", "60");
        QVERIFY(!id.isEmpty());
        QCOMPARE(id.size(), 24);
        ids << id;
        if (k % 3 == 2)
            m_service->advance(k * 1000); // some in the same instant, some seconds apart
    }
    QStringList sorted = ids;
    sorted.sort();
    QCOMPARE(sorted, ids);
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    // The order is found by its id as before.
    QCOMPARE(get(withToken("/v1/orders/" + ids.first().toStdString(), tokens[0])).obj().value("_id").toString(),
             ids.first());
}

void tst_TradingService::payAddressIgnoresTheHostHeader()
{
    const QString token = login();
    httplib::Headers forged{{"Host", "evil.example"}};
    auto res = m_client->Post(withToken("/v1/pay/ips", token).c_str(), forged, "fee=100&body=x&bankcode=ICBC",
                              "application/x-www-form-urlencoded");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    const std::string prefix = m_server->url("/v1/pay/page/");
    QVERIFY2(res->body.rfind(prefix, 0) == 0, res->body.c_str());
    QVERIFY(res->body.find("evil") == std::string::npos);
}

void tst_TradingService::sessionsSurviveARestartOnlyWithState_data()
{
    QTest::addColumn<bool>("withState");
    QTest::newRow("with --state") << true;
    QTest::newRow("without --state") << false;
}

void tst_TradingService::sessionsSurviveARestartOnlyWithState()
{
    QFETCH(bool, withState);
    // Four distinct ports: each one is held until all are chosen.
    const QList<int> ports = zubtest::freePorts(4);
    QVERIFY(!ports.contains(-1));
    QTemporaryDir dir;
    QStringList args = zubtest::servicePortOptions(ports);
    if (withState)
        args << "--state" << dir.filePath("state.json");
    auto run = [&](QProcess &p) {
        p.start(QCoreApplication::applicationDirPath() + "/zub-simservice", args);
        return p.waitForStarted() && QTest::qWaitFor([&] { return p.peek(4096).contains("stop with"); }, kPatientMs);
    };
    auto stop = [](QProcess &p) {
        p.terminate();
        return p.waitForFinished(kPatientMs) && p.exitCode() == 0;
    };
    QString token;
    {
        zubtest::ChildProcess first;
        QVERIFY(run(first));
        httplib::Client trade("127.0.0.1", ports[0]);
        trade.set_read_timeout(kPatientSeconds, 0);
        auto res = trade.Post("/v1/authorize", "username=demo&password=demo123", "application/x-www-form-urlencoded");
        QVERIFY(res);
        token = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object().value("access_token").toString();
        QVERIFY(!token.isEmpty());
        QVERIFY(stop(first));
    }
    if (withState) {
        QFile state(dir.filePath("state.json"));
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(!state.readAll().contains(token.toUtf8())); // the file holds no usable token
    }
    zubtest::ChildProcess second;
    QVERIFY(run(second));
    httplib::Client trade("127.0.0.1", ports[0]);
    trade.set_read_timeout(kPatientSeconds, 0);
    auto res = trade.Get(withToken("/v1/user", token).c_str());
    QVERIFY(res);
    QCOMPARE(res->status, withState ? 200 : 401);
    QVERIFY(stop(second));
}

void tst_TradingService::recordsStayWithTheirUser()
{
    // Orders and fund-flow entries are kept per user: each sees exactly its own, also after
    // the state went through its database.
    QTemporaryDir dir;
    const QString path = dir.filePath("state.db");
    QVERIFY(m_service->keepState(path));
    QVERIFY(!m_service->addUser("bob", "secret2", 5000).isEmpty());
    const QString alice = login(), bob = login("bob", "secret2");
    QStringList aliceIds, bobIds;
    for (int k = 0; k < 6; ++k) {
        aliceIds << buy(alice, 0, "NYMEX", "CL", 1, "50", "60");
        bobIds << buy(bob, 0, "NYMEX", "CL", 0, "100", "60");
        bobIds << buy(bob, 0, "NYMEX", "CL", 0, "100", "180");
    }
    m_service->advance(90 * 1000); // the 60 s orders settle, the 180 s ones stay open
    restartOn(path);
    if (QTest::currentTestFailed())
        return;
    m_service->advance(1000);

    auto ids = [this](const QString &token, const char *query) {
        QStringList out;
        for (const QJsonValue &v :
             get(withToken(std::string("/v1/orders?size=100") + query, token)).obj().value("data").toArray())
            out << v.toObject().value("_id").toString();
        return out;
    };
    QStringList newestFirst = aliceIds;
    std::reverse(newestFirst.begin(), newestFirst.end());
    QCOMPARE(ids(alice, ""), newestFirst);
    QCOMPARE(ids(bob, "").size(), 12);
    QCOMPARE(ids(bob, "&status=1").size(), 6);   // the open ones
    QCOMPARE(ids(alice, "&status=1").size(), 0); // all settled
    // States asked together come newest first as one list, paged and counted as one.
    const QStringList bobAll = ids(bob, "");
    QCOMPARE(ids(bob, "&status=110&status=1&status=110"), bobAll);
    const QJsonObject page = get(withToken("/v1/orders?page=2&size=5&status=1&status=110", bob)).obj();
    QCOMPARE(page.value("total").toInt(), 12);
    QStringList second;
    for (const QJsonValue &v : page.value("data").toArray())
        second << v.toObject().value("_id").toString();
    QCOMPARE(second, bobAll.mid(5, 5));
    QCOMPARE(get(withToken("/v1/orders?page=1&size=5&status=1&mode=0", bob)).obj().value("total").toInt(), 6);
    QCOMPARE(get(withToken("/v1/orders/" + bobIds.first().toStdString(), alice)).status, 404);
    QCOMPARE(get(withToken("/v1/orders/today", bob)).arr().size(), 12);
    for (const QJsonValue &b : get(withToken("/v1/books", alice)).arr())
        QVERIFY(!b.toObject().value("remark").toString().contains(QStringLiteral("买跌"))); // bob's direction
    QCOMPARE(get(withToken("/v1/report", alice)).obj().value("order_times").toInt(), 6);
    QCOMPARE(get(withToken("/v1/user/diary", bob)).obj().value("hold").toDouble(), 600.0);
}

void tst_TradingService::historyDoesNotHoldUpLatestPrices()
{
    // A long day history takes seconds to build the first time; latest prices asked for
    // meanwhile are answered without waiting for it.
    TradingOptions o;
    o.startTicker = false;
    o.seed = 977; // caches of no other test
    o.frozenClock = true;
    o.clockMs = tenAm();
    TradingService service(o);
    SimServer server;
    service.installAll(server);
    QVERIFY(server.start() > 0);
    std::atomic<int> historiesDone{0};
    std::vector<std::thread> builders;
    // Four instruments, so that no build waits on another's cache.
    for (const char *key :
         {"market=NYMEX&code=CL", "market=COMEX&code=GC", "market=COMEX&code=SI", "market=FX&code=GBPUSD"}) {
        builders.emplace_back([&, key] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_read_timeout(120, 0);
            c.Get(("/days?auth=" + kAuth.toStdString() + "&" + key + "&limit=2000").c_str());
            ++historiesDone;
        });
    }
    QVERIFY(server.waitForRequests(4, kPatientMs));
    httplib::Client latest("127.0.0.1", server.port());
    latest.set_read_timeout(120, 0);
    int answeredMeanwhile = 0;
    for (int k = 0; k < 5; ++k) {
        auto res = latest.Get("/last/NYMEX:CL|FX:EURUSD");
        QVERIFY(res && res->status == 200);
        answeredMeanwhile += historiesDone == 0 ? 1 : 0; // each history takes seconds, a reply milliseconds
    }
    for (auto &t : builders)
        t.join();
    QCOMPARE(answeredMeanwhile, 5);
}

void tst_TradingService::logCollectorKeepsTheNewest()
{
    // Some 20 MB of log texts: the collector keeps the newest, within its size bound.
    httplib::Client log("127.0.0.1", m_server->port());
    log.set_read_timeout(kPatientSeconds, 0);
    log.set_keep_alive(true);
    log.set_tcp_nodelay(true);
    const std::string text(8000, 'x');
    const int posted = 2500;
    for (int k = 0; k < posted; ++k) {
        auto res = log.Post("/log", "user=u" + std::to_string(k) + "&tyep=0&content=" + text,
                            "application/x-www-form-urlencoded");
        QVERIFY(res && res->status == 200);
    }
    const auto records = m_service->logRecords();
    QVERIFY2(records.size() < size_t(posted) && records.size() > 100, qPrintable(QString::number(records.size())));
    QCOMPARE(records.back().value("user"), QStringLiteral("u%1").arg(posted - 1));
    // A body over the service's limit is refused on its announced length.
    auto res = log.Post("/log", std::string(5 << 20, 'y'), "application/x-www-form-urlencoded");
    QVERIFY(!res || res->status == 413);
    QCOMPARE(m_service->logRecords().back().value("user"), QStringLiteral("u%1").arg(posted - 1));
}

// The functions that run the service program with a state file on disk take most of this test's
// time (starts, kills and folds); ctest runs them as a test of their own beside the rest
// (ZUB_TEST_GROUP=state or rest), so the two halves run at once. Without the variable, or with
// any argument given, the test runs as usual.
static QStringList functionsOfGroup(const QMetaObject &meta, const QString &group)
{
    static const QSet<QString> kStateFunctions = {
        QStringLiteral("answeredChangesSurviveAKill"),
        QStringLiteral("changeAnsweredJustBeforeAKillIsKept"),
        QStringLiteral("changesOfSeveralClientsSurviveAKill"),
        QStringLiteral("failedCommitStopsTheService"),
        QStringLiteral("secondServiceOnTheSameStateIsRefused"),
        QStringLiteral("doubleStartRunsOneAndKeepsWhatItAnswers"),
        QStringLiteral("firstStartCutShortIsMadeWhole"),
        QStringLiteral("startThatCannotListenChangesNothingOnDisk"),
        QStringLiteral("stateFilesAreNeverOpenedThroughALink"),
        QStringLiteral("programServesAndStops"),
        QStringLiteral("programMarketClock"),
        QStringLiteral("damagedStateIsRefusedAndUntouched"),
    };
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        const QString name = QString::fromLatin1(m.name());
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Private || m.parameterCount() != 0 ||
            name.endsWith(QLatin1String("_data")) || name == QLatin1String("initTestCase") ||
            name == QLatin1String("cleanupTestCase") || name == QLatin1String("init") ||
            name == QLatin1String("cleanup"))
            continue;
        if (kStateFunctions.contains(name) == (group == QLatin1String("state")))
            names << name;
    }
    return names;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_TradingService tc;
    QTEST_SET_MAIN_SOURCE_PATH
    QStringList args = app.arguments();
    const QString group = qEnvironmentVariable("ZUB_TEST_GROUP");
    if (!group.isEmpty() && args.size() == 1)
        args << functionsOfGroup(tc.staticMetaObject, group);
    return QTest::qExec(&tc, args);
}
#include "tst_tradingservice.moc"
