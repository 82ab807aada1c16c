/*
 * Drives the client core's account calls against two simulated servers. `server` answers only with
 * replies pushed through reply() and logs every request, so the table-driven cases can check the
 * exact method, target, body and content type sent, and how each reply body maps to a return value
 * or out flag. `real` carries a TradingService with its handlers installed, and only
 * againstService uses it, for one end-to-end run. initTestCase starts both servers. init empties
 * the scripted replies and both request logs before each test function and each data row, so a
 * case sees only its own traffic. Each case builds a fresh client with clientWithToken, which is
 * why the token appears as access_token in expected targets.
 */
#include "coretestsupport.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <functional>
#include <memory>

using namespace coretest;

namespace {
using Request = std::function<void(ZubCommon *)>;
} // namespace
// Registers the std::function alias with Qt's meta-type system so QTest::addColumn<Request> and
// QFETCH can carry one callable per data row. The macro has to sit at global scope, outside the
// anonymous namespace that declares the alias.
Q_DECLARE_METATYPE(Request)

// Registration, profile, password, payment settings and requests, withdrawal, report,
// fund flow and notices: the exact requests sent and the results read from the replies.
class tst_CoreAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Each *_data slot fills the table for the slot of the same name. QtTest runs that slot once
    // per row and calls init before every row.
    void requestSent_data();
    void requestSent();
    void moneyText_data();
    void moneyText();
    void idCard_data();
    void idCard();
    void checkExistUser_data();
    void checkExistUser();
    void registVirtualUser_data();
    void registVirtualUser();
    void registUser_data();
    void registUser();
    void accountChange_data();
    void accountChange();
    void paySettings_data();
    void paySettings();
    void qrCodeDeposit_data();
    void qrCodeDeposit();
    void payPage_data();
    void payPage();
    void outflow_data();
    void outflow();
    void reportBooksNews();
    void listsIgnoreErrorObjects_data();
    void listsIgnoreErrorObjects();
    void againstService();

private:
    // Scripted server. It answers with whatever reply() pushed and records each request. Every
    // test except againstService talks to it.
    sim::SimServer server;
    // Server that hosts the trading service. init clears its request log, but nothing resets the
    // service's accounts, balances or books between test functions.
    sim::SimServer real;
    std::unique_ptr<sim::TradingService> service;
};

void tst_CoreAccount::initTestCase()
{
    // A result above zero is taken to mean the server is listening. If QVERIFY fails here,
    // initTestCase fails and QtTest skips every test function.
    QVERIFY(server.start() > 0);
    sim::TradingOptions options;
    // Ticker off. againstService asserts an exact balance and exactly three book entries, which
    // assumes only the test's own requests change the account.
    options.startTicker = false;
    service = std::make_unique<sim::TradingService>(options);
    QVERIFY(real.start() > 0);
    // Only `real` gets the service's handlers. `server` stays purely scripted.
    service->installAll(real);
}

void tst_CoreAccount::cleanupTestCase()
{
    // Stops both listeners once, after the last test function.
    server.stop();
    real.stop();
}

void tst_CoreAccount::init()
{
    // Drops replies a previous row pushed but did not consume. Otherwise a leftover reply could
    // answer the next row's request.
    server.clearReplies();
    // requestSent and moneyText assert an exact number of logged requests. That only holds because
    // the log starts empty for every row.
    server.clearRequests();
    real.clearRequests();
}

void tst_CoreAccount::requestSent_data()
{
    // The call to make on a fresh client. The remaining columns are the single request it must
    // produce.
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target"); // path and query as sent
    QTest::addColumn<QString>("body");

    const QString zhang = QStringLiteral("%E5%BC%A0%E4%B8%89"); // 张三
    // The name goes in the GET query. The space becomes %20 rather than +, and the & becomes %26,
    // so it can't split the parameter. No access_token is sent, although the client holds one.
    QTest::newRow("user name check") << Request([](ZubCommon *c) { c->checkExistUser(QStringLiteral("张三 &x")); })
                                     << "GET"
                                     << "/v1/user/check?username=" + zhang + "%20%26x"
                                     << "";
    QTest::newRow("demo registration")
        << Request([](ZubCommon *c) {
               // Body keys follow the argument order: username, password, name, phone, email,
               // address. The & in the password and address and the @ in the email are
               // percent-encoded.
               c->registVirtualUser(QStringLiteral("u1"), QStringLiteral("pw&1"), QStringLiteral("张三"),
                                    QStringLiteral("138"), QStringLiteral("a@b.c"), QStringLiteral("北京 & 上海"));
           })
        << "POST"
        << "/v1/user/simulation"
        << "username=u1&password=pw%261&name=" + zhang +
               "&phone=138&email=a%40b.c&address=%E5%8C%97%E4%BA%AC%20%26%20%E4%B8%8A%E6%B5%B7";
    QTest::newRow("real registration without bank")
        << Request([](ZubCommon *c) {
               bool ok = false;
               // Arguments run username, password, name, phone, email, address, proxy, four bank
               // fields, id card, then the out flag. The body puts proxy right after name, and it
               // still sends the four empty bank fields as empty keys.
               c->registUser(QStringLiteral("u2"), QStringLiteral("secret"), QStringLiteral("张三"),
                             QStringLiteral("139"), QStringLiteral("e"), QStringLiteral("addr"), QStringLiteral("p7"),
                             QString(), QString(), QString(), QString(), QStringLiteral("11010519491231002x"), &ok);
           })
        << "POST"
        << "/v1/user/register"
        << "username=u2&password=secret&name=" + zhang +
               "&proxy=p7&phone=139&email=e&address=addr&bank=&bankaccount=&bankholder=&bankbranch=&idcard="
               "11010519491231002x";
    QTest::newRow("profile without bank") << Request([](ZubCommon *c) {
        // An empty seventh argument (the bank) means only the six personal fields are sent. The
        // account, holder, branch, city and province passed after it are dropped. The = in the
        // address is encoded as %3D.
        c->SaveUserInfo(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("138"), QStringLiteral("a&b=c"),
                        QStringLiteral("e@x"), QStringLiteral("id"), QString(), QStringLiteral("acc"),
                        QStringLiteral("h"), QStringLiteral("br"), QStringLiteral("c"), QStringLiteral("p"));
    }) << "POST"
                                          << "/v1/user?access_token=tok"
                                          << "name=" + zhang +
                                                 "&sex=%E7%94%B7&phone=138&address=a%26b%3Dc&email=e%40x&idcard=id";
    QTest::newRow("profile with bank")
        << Request([](ZubCommon *c) {
               // With a bank given, all twelve fields are sent, city and province last. The space
               // in the account number becomes %20.
               c->SaveUserInfo(QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("1"), QStringLiteral("a"),
                               QStringLiteral("e"), QStringLiteral("i"), QStringLiteral("中国银行"),
                               QStringLiteral("6217 0000"), QStringLiteral("h"), QStringLiteral("br"),
                               QStringLiteral("c"), QStringLiteral("p"));
           })
        << "POST"
        << "/v1/user?access_token=tok"
        << "name=n&sex=s&phone=1&address=a&email=e&idcard=i&bank=%E4%B8%AD%E5%9B%BD%E9%93%B6%E8%A1%8C&bankaccount="
           "6217%200000&bankholder=h&bankbranch=br&city=c&province=p";
    QTest::newRow("password") << Request([](ZubCommon *c) {
        // The call passes the old password first, but the body lists new before old.
        c->modifyPassword(QStringLiteral("old&1"), QStringLiteral("new 2"));
    }) << "POST"
                              << "/v1/user/password?access_token=tok"
                              << "new=new%202&old=old%261";
    // The six config reads are bare GETs that carry only the token.
    QTest::newRow("least amount") << Request([](ZubCommon *c) { c->getPayLeastAmount(); }) << "GET"
                                  << "/v1/config/pay-least-amount?access_token=tok"
                                  << "";
    QTest::newRow("handling type") << Request([](ZubCommon *c) { c->getHandlingType(); }) << "GET"
                                   << "/v1/config/pay-handling-type?access_token=tok"
                                   << "";
    QTest::newRow("handling percent") << Request([](ZubCommon *c) { c->getHandlingPercent(); }) << "GET"
                                      << "/v1/config/pay-handling-percent?access_token=tok"
                                      << "";
    QTest::newRow("handling amount") << Request([](ZubCommon *c) { c->getHandlingAmount(); }) << "GET"
                                     << "/v1/config/pay-handling-amount?access_token=tok"
                                     << "";
    QTest::newRow("order handling") << Request([](ZubCommon *c) { c->getOrderHandlingPercent(); }) << "GET"
                                    << "/v1/config/order-handling-percent?access_token=tok"
                                    << "";
    QTest::newRow("goods sale") << Request([](ZubCommon *c) { c->getGoodsSalePercent(); }) << "GET"
                                << "/v1/config/goods-sale-percent?access_token=tok"
                                << "";
    QTest::newRow("qr code deposit") << Request([](ZubCommon *c) {
        bool image = false;
        // The image flag is an out parameter. This table only checks what was sent, not the flag.
        c->getPay(100, QStringLiteral("入金 1"), &image);
    }) << "POST"
                                     << "/v1/wx/pay?access_token=tok"
                                     << "fee=100&body=%E5%85%A5%E9%87%91%201";
    QTest::newRow("pay page with bank code") << Request([](ZubCommon *c) {
        bool url = false;
        // 12345.67 must be written as plain decimals. A non-empty bank code is appended. The
        // fourth argument picks the path segment, here /v1/pay/hc.
        c->getPayCommon(12345.67, QStringLiteral("b"), QStringLiteral("ICBC"), QStringLiteral("hc"), &url);
    }) << "POST"
                                             << "/v1/pay/hc?access_token=tok"
                                             << "fee=12345.67&body=b&bankcode=ICBC";
    QTest::newRow("pay page without bank code") << Request([](ZubCommon *c) {
        bool url = false;
        // 1234567 must appear without an exponent or a trailing .0. An empty bank code leaves the
        // bankcode key out entirely.
        c->getPayCommon(1234567, QStringLiteral("b"), QString(), QStringLiteral("tl"), &url);
    }) << "POST"
                                                << "/v1/pay/tl?access_token=tok"
                                                << "fee=1234567&body=b";
    QTest::newRow("pay ht") << Request([](ZubCommon *c) {
        bool url = false;
        // getPayNew posts to the fixed segment ht with no bankcode key.
        c->getPayNew(99.5, QStringLiteral("b"), &url);
    }) << "POST"
                            << "/v1/pay/ht?access_token=tok"
                            << "fee=99.5&body=b";
    QTest::newRow("pay hc") << Request([](ZubCommon *c) {
        bool url = false;
        // getPayHZ posts to the same path as getPayCommon with "hc".
        c->getPayHZ(10, QStringLiteral("b"), &url);
    }) << "POST"
                            << "/v1/pay/hc?access_token=tok"
                            << "fee=10&body=b";
    QTest::newRow("pay ips") << Request([](ZubCommon *c) {
        bool url = false;
        // Unlike getPayCommon, getPayHuanXun keeps an empty bankcode= key when no code is given.
        c->getPayHuanXun(10, QStringLiteral("b"), QString(), &url);
    }) << "POST"
                             << "/v1/pay/ips?access_token=tok"
                             << "fee=10&body=b&bankcode=";
    QTest::newRow("pay rfu") << Request([](ZubCommon *c) {
        bool url = false;
        // The & inside the bank code is encoded, so the code stays one value.
        c->getPayRuiFu(10, QStringLiteral("b"), QStringLiteral("A&B"), &url);
    }) << "POST"
                             << "/v1/pay/rfu?access_token=tok"
                             << "fee=10&body=b&bankcode=A%26B";
    QTest::newRow("withdrawal") << Request([](ZubCommon *c) {
        bool ok = false;
        c->getOutflow(1234567, &ok);
    }) << "POST"
                                << "/v1/outflow?access_token=tok"
                                << "amount=1234567";
    // The token comes first in the query, then begin and end.
    QTest::newRow("report") << Request([](ZubCommon *c) {
        c->getReport(QStringLiteral("2016-07-01"), QStringLiteral("2016-07-09"));
    }) << "GET"
                            << "/v1/report?access_token=tok&begin=2016-07-01&end=2016-07-09"
                            << "";
    // Empty dates are still sent, as empty begin and end values.
    QTest::newRow("whole account report") << Request([](ZubCommon *c) { c->getReport(QString(), QString()); }) << "GET"
                                          << "/v1/report?access_token=tok&begin=&end="
                                          << "";
    QTest::newRow("fund flow") << Request([](ZubCommon *c) {
        c->getBooks(QStringLiteral("2016-07-01"), QStringLiteral("2016-07-09"));
    }) << "GET"
                               << "/v1/books?access_token=tok&begin=2016-07-01&end=2016-07-09"
                               << "";
    QTest::newRow("notices") << Request([](ZubCommon *c) { c->getNewsList(20); }) << "GET"
                             << "/v1/news?access_token=tok&limit=20"
                             << "";
}

void tst_CoreAccount::requestSent()
{
    // Runs one call and checks the only logged request byte for byte. No reply is scripted here,
    // so only what was sent is tested, not how any answer is read.
    QFETCH(Request, request);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);

    auto c = clientWithToken(server, QStringLiteral("tok"));
    request(c.get());
    const std::vector<sim::RecordedRequest> sent = server.requests();
    // Exactly one request: a call must not retry or make extra lookups.
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(qs(sent.front().method), method);
    QCOMPARE(qs(sent.front().target), target);
    QCOMPARE(qs(sent.front().body), body);
    // Only POST bodies are form-encoded, so only they must carry the form content type.
    if (method == QLatin1String("POST"))
        QCOMPARE(qs(sent.front().header("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
}

void tst_CoreAccount::moneyText_data()
{
    // Expected texts fit rounding to at most two decimals and dropping trailing zeros. For
    // example, 0.1 + 0.2 is stored as 0.30000000000000004 but must print 0.3, 0.001 prints 0, and
    // -5.5 keeps its sign.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("million, no exponent") << 1234567.0 << "1234567";
    QTest::newRow("cents") << 12345.67 << "12345.67";
    QTest::newRow("one decimal") << 99.5 << "99.5";
    QTest::newRow("sum of doubles") << 0.1 + 0.2 << "0.3";
    QTest::newRow("ten million") << 1e7 << "10000000";
    QTest::newRow("large with cents") << 98765432.1 << "98765432.1";
    QTest::newRow("below a cent") << 0.001 << "0";
    QTest::newRow("negative") << -5.5 << "-5.5";
}

void tst_CoreAccount::moneyText()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    // The same amount goes through the withdrawal and a pay page, so both call sites are held to
    // one formatting.
    auto c = clientWithToken(server, QStringLiteral("tok"));
    bool ok = false;
    c->getOutflow(amount, &ok);
    bool url = false;
    c->getPayCommon(amount, QStringLiteral("b"), QString(), QStringLiteral("hc"), &url);
    const auto sent = server.requests();
    QCOMPARE(int(sent.size()), 2);
    // The withdrawal body has only the amount key, so it is compared whole. The pay body is
    // decoded and only fee is compared.
    QCOMPARE(qs(sent.at(0).body), QStringLiteral("amount=") + text);
    QCOMPARE(form(sent.at(1).body)[QStringLiteral("fee")], text);
}

void tst_CoreAccount::idCard_data()
{
    // Cases fix the rules. The number needs exactly 18 characters, and the last is a check
    // character that may be X in either case. Changing the last digit from 4 to 5 fails. The
    // letter row differs from the first row only by A for 0 at the fifteenth place, and both pass.
    // An empty string is invalid.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("check X") << "11010519491231002X" << true;
    QTest::newRow("check x lower case") << "11010519491231002x" << true;
    QTest::newRow("check digit") << "440524188001010014" << true;
    QTest::newRow("last changed") << "440524188001010015" << false;
    QTest::newRow("17 characters") << "44052418800101001" << false;
    QTest::newRow("19 characters") << "4405241880010100140" << false;
    QTest::newRow("letter counts as 0") << "110105194912310A2X" << true;
    QTest::newRow("empty") << "" << false;
}

void tst_CoreAccount::idCard()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    // isValidIdCard is static, so no client or server is involved.
    QCOMPARE(ZubCommon::isValidIdCard(number), valid);
}

void tst_CoreAccount::checkExistUser_data()
{
    // Expected returns are 1 for taken, 0 for free and -1 when neither word is found. The body
    // "true false" gives 0, so false wins when both appear, and the body need not be JSON.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::newRow("taken") << QByteArray(R"({"exists":true})") << 1;
    QTest::newRow("free") << QByteArray(R"({"exists":false})") << 0;
    QTest::newRow("both words") << QByteArray("true false") << 0;
    QTest::newRow("neither") << QByteArray(R"({"error":"x"})") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void tst_CoreAccount::checkExistUser()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    // No token: the check is made without one.
    auto c = clientWithToken(server, QString());
    reply(server, "GET", "/v1/user/check", body.toStdString());
    QCOMPARE(c->checkExistUser(QStringLiteral("u")), result);
}

void tst_CoreAccount::registVirtualUser_data()
{
    // Expected returns are 0 for created, 1 for refused and -1 for an empty body. A body whose
    // error mentions _id is still refused, so an error key outweighs the presence of _id.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::newRow("created") << QByteArray(R"({"_id":"abc","username":"u"})") << 0;
    QTest::newRow("refused") << QByteArray(R"({"error_code":400,"error":"用户名已存在"})") << 1;
    QTest::newRow("error mentioning _id") << QByteArray(R"({"error":"duplicate _id"})") << 1;
    QTest::newRow("no answer") << QByteArray() << -1;
}

void tst_CoreAccount::registVirtualUser()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    auto c = clientWithToken(server, QString());
    reply(server, "POST", "/v1/user/simulation", body.toStdString());
    // The four optional fields are empty. Only the reply reading is under test.
    QCOMPARE(c->registVirtualUser(QStringLiteral("u"), QStringLiteral("p"), QString(), QString(), QString(), QString()),
             result);
}

void tst_CoreAccount::registUser_data()
{
    // On success the text is empty. The service's error text is passed through. An empty error or
    // a non-JSON body yields one fixed fallback text, and an empty body yields a different fixed
    // text.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("created") << QByteArray(R"({"_id":"abc"})") << true << "";
    QTest::newRow("refused") << QByteArray(R"({"error_code":400,"error":"身份证号码无效"})") << false
                             << "身份证号码无效";
    QTest::newRow("empty error") << QByteArray(R"({"error":""})") << false << "未知错误";
    QTest::newRow("unexpected") << QByteArray("ok") << false << "未知错误";
    QTest::newRow("no answer") << QByteArray() << false << "网络错误";
}

void tst_CoreAccount::registUser()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    auto c = clientWithToken(server, QString());
    reply(server, "POST", "/v1/user/register", body.toStdString());
    // The flag starts as the opposite of the expected value, so the check fails unless registUser
    // writes it in every case. The same seeding is used for every out flag below.
    bool created = !ok;
    const QString result =
        c->registUser(QStringLiteral("u"), QStringLiteral("p"), QString(), QString(), QString(), QString(), QString(),
                      QString(), QString(), QString(), QString(), QString(), &created);
    QCOMPARE(created, ok);
    QCOMPARE(result, text);
}

void tst_CoreAccount::accountChange_data()
{
    // Profile save and password change read replies the same way. An account object, or the bare
    // word CREATED in capitals, means success and returns an empty string. A non-empty error text
    // is returned as is, even one containing "created". An empty or null error, or no error key,
    // gives one generic text.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QString generic = QStringLiteral("出错了，请联系管理员");
    QTest::newRow("account object") << QByteArray(R"({"_id":"a","created":"2016-07-08T02:00:00.000Z"})") << "";
    QTest::newRow("CREATED in capitals") << QByteArray("CREATED") << "";
    QTest::newRow("error text") << QByteArray(R"({"error_code":400,"error":"原密码错误"})") << "原密码错误";
    QTest::newRow("error with empty text") << QByteArray(R"({"error":""})") << generic;
    QTest::newRow("error null") << QByteArray(R"({"error":null})") << generic;
    QTest::newRow("error saying created") << QByteArray(R"({"error":"not created"})") << "not created";
    QTest::newRow("no error key") << QByteArray(R"({"status":"fail"})") << generic;
    // An empty body is no answer of the service's: the change may have been made.
    QTest::newRow("no answer") << QByteArray() << QStringLiteral("未收到服务器回复,修改结果未知,请稍后查看");
}

void tst_CoreAccount::accountChange()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    auto c = clientWithToken(server, QStringLiteral("tok"));
    // One body, pushed once for each path, so both calls read the same reply.
    reply(server, "POST", "/v1/user", body.toStdString());
    reply(server, "POST", "/v1/user/password", body.toStdString());
    QCOMPARE(c->SaveUserInfo(QStringLiteral("n"), QString(), QString(), QString(), QString(), QString(), QString(),
                             QString(), QString(), QString(), QString(), QString()),
             text);
    QCOMPARE(c->modifyPassword(QStringLiteral("old"), QStringLiteral("new")), text);
}

void tst_CoreAccount::paySettings_data()
{
    // The type column is the handling type read from the same body. Decimals and unreadable bodies
    // give -1; whitespace and a JSON string around an integer are accepted. The read column
    // separates a real zero, which is readable, from text, an error object or an empty body, which
    // all return 0.0.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("read"); // as the fee and odds say; 0 is a fee that can be read
    QTest::newRow("decimal") << QByteArray("2.5") << 2.5 << -1 << true;
    QTest::newRow("integer") << QByteArray("1") << 1.0 << 1 << true;
    QTest::newRow("spaces") << QByteArray(" 10\n") << 10.0 << 10 << true;
    QTest::newRow("json string") << QByteArray("\"3\"") << 3.0 << 3 << true;
    QTest::newRow("zero") << QByteArray("0") << 0.0 << 0 << true;
    QTest::newRow("text") << QByteArray("abc") << 0.0 << -1 << false;
    QTest::newRow("error object") << QByteArray(R"({"error":"配置项不存在"})") << 0.0 << -1 << false;
    QTest::newRow("empty") << QByteArray() << 0.0 << -1 << false;
}

void tst_CoreAccount::paySettings()
{
    QFETCH(QByteArray, body);
    QFETCH(double, number);
    QFETCH(int, type);
    QFETCH(bool, read);
    auto c = clientWithToken(server, QStringLiteral("tok"));
    // One pattern reply, used six times, answers all six config GETs below. It is sent as
    // text/plain, so the reading must not depend on a JSON content type.
    reply(server, "GET", "/v1/config/.*", body.toStdString(), 6, 200, "text/plain");
    // getPayLeastAmount has no flag, so a real zero and an unreadable body both come back as 0.0.
    QCOMPARE(c->getPayLeastAmount(), number);
    bool percentRead = !read;
    bool fixedRead = !read;
    QCOMPARE(c->getHandlingPercent(&percentRead), number);
    QCOMPARE(c->getHandlingAmount(&fixedRead), number);
    QCOMPARE(percentRead, read);
    QCOMPARE(fixedRead, read);
    bool orderFeeRead = !read;
    bool oddsRead = !read;
    QCOMPARE(c->getOrderHandlingPercent(&orderFeeRead), number);
    QCOMPARE(c->getGoodsSalePercent(&oddsRead), number);
    QCOMPARE(orderFeeRead, read);
    QCOMPARE(oddsRead, read);
    // "2.5" gives -1 while "2.5" as a fee gives 2.5: the type must be a whole number.
    QCOMPARE(c->getHandlingType(), type);
}

void tst_CoreAccount::qrCodeDeposit_data()
{
    // Builds a real 8×8 PNG in memory, so the image rows carry bytes that decode as a picture.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));

    // The flag should be true only for an image content type, in any case, with bytes that decode.
    // A broken picture sent as image/png gives false, so the content type alone does not decide.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("image");
    QTest::newRow("png") << QByteArray("image/png") << png << true;
    QTest::newRow("upper case") << QByteArray("IMAGE/PNG") << png << true;
    QTest::newRow("json") << QByteArray("application/json") << QByteArray(R"({"error":"金额无效"})") << false;
    QTest::newRow("broken picture") << QByteArray("image/png") << QByteArray("{\"code\":0,") << false;
}

void tst_CoreAccount::qrCodeDeposit()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, image);
    auto c = clientWithToken(server, QStringLiteral("tok"));
    reply(server, "POST", "/v1/wx/pay", body.toStdString(), 1, 200, contentType.toStdString());
    bool isImage = !image;
    // getPay returns the reply body unchanged in every row, picture or error text.
    QCOMPARE(c->getPay(100, QStringLiteral("b"), &isImage), body);
    QCOMPARE(isImage, image);
}

void tst_CoreAccount::payPage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isUrl");
    QTest::addColumn<QString>("result");
    QTest::newRow("http") << QByteArray("http://pay.local/p/1") << true << "http://pay.local/p/1";
    QTest::newRow("HTTPS upper case") << QByteArray("HTTPS://PAY.LOCAL/p") << true << "HTTPS://PAY.LOCAL/p";
    QTest::newRow("address after text") << QByteArray("go to https://pay.local") << false << "";
    QTest::newRow("error object") << QByteArray(R"({"error_code":400,"error":"金额无效"})") << false << "金额无效";
    QTest::newRow("no answer") << QByteArray() << false << "";
}

void tst_CoreAccount::payPage()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, isUrl);
    QFETCH(QString, result);
    auto c = clientWithToken(server, QStringLiteral("tok"));
    // Five uses of one pattern reply serve the five pay calls. The flag is shared across them, so
    // only the first call's and the last call's writes are checked.
    reply(server, "POST", "/v1/pay/.*", body.toStdString(), 5, 200, "text/plain");
    bool url = !isUrl;
    QCOMPARE(c->getPayCommon(10, QStringLiteral("b"), QString(), QStringLiteral("yz"), &url), result);
    QCOMPARE(url, isUrl);
    QCOMPARE(c->getPayNew(10, QStringLiteral("b"), &url), result);
    QCOMPARE(c->getPayHZ(10, QStringLiteral("b"), &url), result);
    QCOMPARE(c->getPayHuanXun(10, QStringLiteral("b"), QString(), &url), result);
    QCOMPARE(c->getPayRuiFu(10, QStringLiteral("b"), QString(), &url), result);
    QCOMPARE(url, isUrl);
}

void tst_CoreAccount::outflow_data()
{
    // A reply with _id is accepted and its operator is read into the view's Operator field. An
    // error mentioning _id is refused, and a refused or empty reply leaves both fields empty.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("operatorName");
    QTest::newRow("accepted") << QByteArray(R"({"_id":"o1","amount":150,"operator":"system","type":1})") << true << "o1"
                              << "system";
    QTest::newRow("refused") << QByteArray(R"({"error_code":400,"error":"余额不足"})") << false << ""
                             << "";
    QTest::newRow("error mentioning _id") << QByteArray(R"({"error":"bad _id"})") << false << ""
                                          << "";
    QTest::newRow("no answer") << QByteArray() << false << ""
                               << "";
}

void tst_CoreAccount::outflow()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, id);
    QFETCH(QString, operatorName);
    auto c = clientWithToken(server, QStringLiteral("tok"));
    reply(server, "POST", "/v1/outflow", body.toStdString());
    bool accepted = !ok;
    // The amount matches the scripted reply's amount of 150.
    const VakOutflowView view = c->getOutflow(150, &accepted);
    QCOMPARE(accepted, ok);
    QCOMPARE(view._id, id);
    QCOMPARE(view.Operator, operatorName);
}

void tst_CoreAccount::reportBooksNews()
{
    // Checks that report, books and notices map their fields. Book entries keep the reply's order,
    // and the numeric type is compared against the enum value.
    auto c = clientWithToken(server, QStringLiteral("tok"));
    reply(server, "GET", "/v1/report", R"({"balance_today":1500.5,"order_times":3,"pay_total":20})");
    const VakReportView report = c->getReport(QString(), QString());
    QCOMPARE(report.balance_today, 1500.5);
    QCOMPARE(report.order_times, 3);
    QCOMPARE(report.pay_total, 20.0);

    reply(
        server, "GET", "/v1/books",
        R"([{"id":"2","type":3,"amount":-100,"balance":900,"remark":"买涨"},{"id":"1","type":2,"amount":1000,"balance":1000}])");
    const QList<VakBooksView> books = c->getBooks(QStringLiteral("2016-07-01"), QStringLiteral("2016-07-09"));
    QCOMPARE(books.size(), 2);
    QCOMPARE(books.at(0).remark, QStringLiteral("买涨"));
    QCOMPARE(books.at(0).amount, -100.0);
    QCOMPARE(books.at(1).type, int(BooksDeposit));

    reply(server, "GET", "/v1/news", R"([{"_id":"n1","title":"风险提示"},{"_id":"n2","title":"b"}])");
    const QList<VakNewsView> news = c->getNewsList(10);
    QCOMPARE(news.size(), 2);
    QCOMPARE(news.at(0).title, QStringLiteral("风险提示"));

    // An error object for the report yields a zero-filled view, not a failure.
    reply(server, "GET", "/v1/report", R"({"error_code":401,"error":"expired_token"})");
    QCOMPARE(c->getReport(QString(), QString()).balance_today, 0.0);
}

void tst_CoreAccount::listsIgnoreErrorObjects_data()
{
    // An error object, truncated JSON and an empty body must all give empty lists, never an entry
    // built from the object.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("error object") << QByteArray(R"({"error_code":401,"error":"expired_token"})");
    QTest::newRow("malformed") << QByteArray(R"([{"id":"1",)");
    QTest::newRow("empty") << QByteArray();
}

void tst_CoreAccount::listsIgnoreErrorObjects()
{
    QFETCH(QByteArray, body);
    auto c = clientWithToken(server, QStringLiteral("tok"));
    reply(server, "GET", "/v1/books", body.toStdString());
    reply(server, "GET", "/v1/news", body.toStdString());
    QVERIFY(c->getBooks(QString(), QString()).isEmpty());
    QVERIFY(c->getNewsList(10).isEmpty());
}

void tst_CoreAccount::againstService()
{
    // The calls run in order, and later steps depend on earlier ones. Bank details must be saved
    // before a withdrawal succeeds, the password must change before the second call, and the books
    // reflect every earlier step.
    const QString user = QStringLiteral("acct");
    // Opening balance 1000 with password first1, as the balance and password checks below show.
    service->addUser(user, QStringLiteral("first1"), 1000, 1);
    auto c = clientWithToken(real, service->issueToken(user));

    QCOMPARE(c->checkExistUser(user), 1);
    QCOMPARE(c->checkExistUser(QStringLiteral("free-name")), 0);

    // Withdrawal needs bank details; the profile page saves them.
    bool ok = true;
    // Refused before bank details exist. ok starts true, so the refusal must clear it.
    c->getOutflow(200, &ok);
    QVERIFY(!ok);
    QCOMPARE(c->SaveUserInfo(QStringLiteral("王五"), QStringLiteral("男"), QStringLiteral("13900000000"),
                             QStringLiteral("上海 & 北京"), QStringLiteral("w@x.cn"),
                             QStringLiteral("11010519491231002X"), QStringLiteral("工商银行"),
                             QStringLiteral("6222 0000"), QStringLiteral("王五"), QStringLiteral("浦东支行"),
                             QStringLiteral("上海"), QStringLiteral("上海")),
             QString());
    // Reads the profile back to show the & in the address and the space in the account survived
    // encoding.
    const VakUserInfoView profile = c->getUserInfoForForm();
    QCOMPARE(profile.address, QStringLiteral("上海 & 北京"));
    QCOMPARE(profile.bankaccount, QStringLiteral("6222 0000"));
    // The service's settings are a least amount of 100, type 0 and a 1 percent fee.
    QCOMPARE(c->getPayLeastAmount(), 100.0);
    QCOMPARE(c->getHandlingType(), 0);
    QCOMPARE(c->getHandlingPercent(), 1.0);
    const VakOutflowView out = c->getOutflow(200, &ok);
    QVERIFY(ok);
    QCOMPARE(out.amount, 200.0);
    QCOMPARE(out.Operator, QStringLiteral("system"));
    // A 1 percent fee on 200 is 2, so 1000 - 200 - 2 leaves 798.
    QCOMPARE(service->balance(user), 1000.0 - 200 - 2);

    // Password: a wrong old password is refused with the service's text.
    QCOMPARE(c->modifyPassword(QStringLiteral("wrong"), QStringLiteral("second2")), QStringLiteral("原密码错误"));
    QCOMPARE(c->modifyPassword(QStringLiteral("first1"), QStringLiteral("second2")), QString());

    // Deposits: a QR code picture, and a payment page that credits the account.
    bool isImage = false;
    const QByteArray png = c->getPay(100, QStringLiteral("入金"), &isImage);
    QVERIFY(isImage);
    QVERIFY(!QImage::fromData(png).isNull());
    bool isUrl = false;
    const QString page = c->getPayCommon(50.5, QStringLiteral("入金"), QString(), QStringLiteral("hc"), &isUrl);
    QVERIFY2(isUrl, qPrintable(page));
    // 0.5 is refused with the service's text, and the URL flag is cleared again.
    QCOMPARE(c->getPayCommon(0.5, QStringLiteral("入金"), QString(), QStringLiteral("hc"), &isUrl),
             QStringLiteral("金额无效"));
    QVERIFY(!isUrl);

    const QList<VakBooksView> books = c->getBooks(QString(), QString());
    QCOMPARE(books.size(), 3); // newest first: the fee, the withdrawal, the opening credit
    // Indexes are checked as 0, 2, then 1, but the order the test relies on is newest first, as
    // the comment above says.
    QCOMPARE(books.at(0).type, int(BooksHandlingFee));
    QCOMPARE(books.at(2).type, int(BooksCredit));
    QCOMPARE(books.at(1).type, int(BooksWithdrawal));
    QCOMPARE(books.at(1).amount, -200.0);
    QCOMPARE(c->getReport(QString(), QString()).pay_times, 1);
    // The limit is passed through: asking for two notices returns two.
    QCOMPARE(c->getNewsList(2).size(), 2);
}

// Builds the Qt application object and runs the private slots in declaration order.
QTEST_MAIN(tst_CoreAccount)
#include "tst_coreaccount.moc"
