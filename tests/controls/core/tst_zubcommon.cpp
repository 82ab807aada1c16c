/*
 * Tests ZubCommon: the singletons made when the library loads, its initial state, and the system
 * id and balance type that a simulated value overrides. It also covers the texts and glyphs chosen
 * per edition, money symbols and their change signal, text and time helpers, and the network
 * clients it hands out. Tests that need an object build a ZubCommon of their own; only the load
 * check touches ZubCommon::Instance. Clients are kept per kind and per calling thread, so several
 * tests run lambdas through runOnOtherThread to check that a thread's clients go away with it and
 * that debug and proxy settings reach clients on every thread. The time tests assume the process
 * runs in Asia/Shanghai, and one of them switches TZ briefly.
 */
#include <vakapis.h>
#include <vakcachehelper.h>
#include <vakloggerhelper.h>
#include <vaksystemhelper.h>
#include <zubcommon.h>
#include <zubdebugmessagebroadcast.h>
#include <zubdotnet.h>

#include <QApplication>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <memory>
#include <time.h>

namespace {
// Runs fn on a thread of its own and waits until the thread has finished.
template <typename Fn> bool runOnOtherThread(Fn fn)
{
    std::unique_ptr<QThread> thread(QThread::create(fn));
    thread->start();
    // Returns true only if the thread finished within 5 s; callers QVERIFY the result before
    // reading what the lambda wrote through its captures.
    return thread->wait(5000);
}

// Builds a wall-clock time in the process's local zone, the kind that toTime and
// chartTimeToDataTime are expected to return.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Whole days from 0001-01-01 times 86400, plus the seconds of the day, with no zone; for example,
// local(1, 1, 1, 0, 16, 40) gives 1000. chartTime rows feed the result back, so the conversion
// must return t itself.
double chartSeconds(const QDateTime &t)
{
    return double(QDate(1, 1, 1).daysTo(t.date())) * 86400.0 + t.time().msecsSinceStartOfDay() / 1000.0;
}
} // namespace

class tst_ZubCommon : public QObject
{
    Q_OBJECT

private slots:
    void loadCreatesSingletonsWithoutWidgets();
    void initialState();
    void systemId_data();
    void systemId();
    void balanceType_data();
    void balanceType();
    void userTypeDesc_data();
    void userTypeDesc();
    void playTypeDesc_data();
    void playTypeDesc();
    void loginErrorText_data();
    void loginErrorText();
    void systemTextIcon_data();
    void systemTextIcon();
    void moneySymbols_data();
    void moneySymbols();
    void moneyTypeSignal();
    void updateRequestSignal();
    void buildCode_data();
    void buildCode();
    void valueWithDecimal_data();
    void valueWithDecimal();
    void toTime_data();
    void toTime();
    void toTimeInDaylightSavingZone();
    void chartTime_data();
    void chartTime();
    void constants();
    void tokenInstall();
    void clientTimeOuts_data();
    void clientTimeOuts();
    void oneClientPerKindPerThread();
    void openDebugFlags();
    void proxyReachesEveryClient();
};

// Only loading the library has run at this point. Every singleton exists, the logger thread and
// cache helper are made but not started, and no widget has been created.
void tst_ZubCommon::loadCreatesSingletonsWithoutWidgets()
{
    QVERIFY(VakAPIs::Instance);
    QVERIFY(VakCacheHelper::Instance);
    QVERIFY(VakSystemHelper::Instance);
    QVERIFY(ZubCommon::Instance);
    QVERIFY(ZubDebugMessageBroadCast::Instance);
    QVERIFY(ZubCommon::Instance->getLoggerThread());
    QVERIFY(!ZubCommon::Instance->getLoggerThread()->isRunning());
    QVERIFY(!VakCacheHelper::Instance->isRunning());
    QCOMPARE(QApplication::allWidgets().size(), 0);
    // The edition table is filled at load.
    QCOMPARE(VakSystemHelper::Instance->getSystemInnerName(510000), QStringLiteral("内测"));
}

void tst_ZubCommon::initialState()
{
    // A fresh ZubCommon, not the shared Instance: it is running and not logged in, with user and
    // token records whose name and access token are empty. versionInfo reads the same as a field
    // and as a Qt property.
    ZubCommon c;
    QCOMPARE(c.versionInfo, QStringLiteral("2016"));
    QCOMPARE(c.property("versionInfo").toString(), QStringLiteral("2016"));
    QVERIFY(c.running);
    QCOMPARE(c.upColor, QColor(215, 54, 84, 255));
    QCOMPARE(c.downColor, QColor(134, 187, 55, 255));
    QVERIFY(c.currentUser);
    QVERIFY(c.currentUser->UserName.isEmpty());
    QVERIFY(!c.getLogined());
    QVERIFY(c.getUserToken());
    QVERIFY(c.getAccessToken().isEmpty());
    QVERIFY(c.getUserSettings());
    QVERIFY(c.getLoginSettings());
    QCOMPARE(c.getSystemId(), 0);
    QCOMPARE(c.getCurrtentMoneyType(), 0);
    QCOMPARE(c.getCurrentMode(), 0);
    QCOMPARE(c.getServerTimeOffset(), qint64(10086));
    c.setCurrentMode(2);
    QCOMPARE(c.getCurrentMode(), 2);
}

// -999 as the simulated id means no override, so the stored login setting is used. Any other value
// wins, including 0 and negative ids.
void tst_ZubCommon::systemId_data()
{
    QTest::addColumn<int>("simulated");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("no override") << -999 << 510000 << 510000;
    QTest::newRow("override 0") << 0 << 510000 << 0;
    QTest::newRow("override negative") << -5 << 510000 << -5;
    QTest::newRow("override test edition") << 210206 << 510000 << 210206;
}

void tst_ZubCommon::systemId()
{
    QFETCH(int, simulated);
    QFETCH(int, stored);
    QFETCH(int, expected);
    ZubCommon c;
    c.getLoginSettings()->systemId = stored;
    c.setSimulateSystemId(simulated);
    QCOMPARE(c.getSystemId(), expected);
}

// Here -1 means no override, unlike -999 for the system id.
void tst_ZubCommon::balanceType_data()
{
    QTest::addColumn<int>("simulated");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("no override") << -1 << 1 << 1;
    QTest::newRow("override 0") << 0 << 1 << 0;
    QTest::newRow("override 3") << 3 << 1 << 3;
}

void tst_ZubCommon::balanceType()
{
    QFETCH(int, simulated);
    QFETCH(int, stored);
    QFETCH(int, expected);
    ZubCommon c;
    c.getLoginSettings()->balanceType = stored;
    c.setSimulateBalanceType(simulated);
    QCOMPARE(c.getSettingBalanceType(), expected);
}

// The text for type 1 depends on the simulated edition, and 250000 has one of its own; -1 is an
// unknown type.
void tst_ZubCommon::userTypeDesc_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("ordinary") << 510000 << 1 << "普通用户";
    QTest::newRow("member in 250000") << 250000 << 1 << "会员";
    QTest::newRow("demo") << 250000 << 2 << "模拟用户";
    QTest::newRow("unknown") << 510000 << -1 << "未知类型";
}

void tst_ZubCommon::userTypeDesc()
{
    QFETCH(int, edition);
    QFETCH(int, type);
    QFETCH(QString, text);
    ZubCommon c;
    c.setSimulateSystemId(edition);
    QCOMPARE(c.getUserTypeDesc(type), text);
}

// Type 2 takes a different text in 341000, 410001 and 900003 but not in 900004; type 4 lies past
// the known types.
void tst_ZubCommon::playTypeDesc_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << 510000 << 0 << "短期";
    QTest::newRow("long") << 510000 << 1 << "长期";
    QTest::newRow("60s") << 510000 << 2 << "60秒";
    QTest::newRow("60s in 341000") << 341000 << 2 << "交易";
    QTest::newRow("60s in 410001") << 410001 << 2 << "交易";
    QTest::newRow("60s in 900003") << 900003 << 2 << "交易";
    QTest::newRow("60s in 900004") << 900004 << 2 << "60秒";
    QTest::newRow("one touch") << 341000 << 3 << "一触即付";
    QTest::newRow("unknown") << 510000 << 4 << "未知类型";
}

void tst_ZubCommon::playTypeDesc()
{
    QFETCH(int, edition);
    QFETCH(int, type);
    QFETCH(QString, text);
    ZubCommon c;
    c.setSimulateSystemId(edition);
    QCOMPARE(c.getPlayTypeDesc(type), text);
}

// Unknown codes, positive or negative, put the code into the message: 12345 and -7 both appear in
// their text. Code -1 has a text of its own.
void tst_ZubCommon::loginErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "登录成功";
    QTest::newRow("401") << 401 << "账号未激活，请联系管理员";
    QTest::newRow("20003") << 20003 << "用户不存在";
    QTest::newRow("21302") << 21302 << "密码错误";
    QTest::newRow("-1") << -1 << "连接服务器失败";
    QTest::newRow("12345") << 12345 << "未知代码：12345，请联系管理员";
    QTest::newRow("-7") << -7 << "未知代码：-7，请联系管理员";
}

void tst_ZubCommon::loginErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ZubCommon::getLoinErrorCodeDesc(code), text);
}

// Editions with a glyph of their own get distinct codes; 210206, 510000 and the unknown id 0 share
// one.
void tst_ZubCommon::systemTextIcon_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("glyph");
    const QList<QPair<int, int>> rows = {
        {410000, 0xf501}, {250000, 0xf502}, {310000, 0xf504}, {518000, 0xf505}, {330000, 0xf506}, {900000, 0xf507},
        {900001, 0xf508}, {900002, 0xf509}, {341000, 0xf510}, {200000, 0xf511}, {550000, 0xf512}, {900003, 0xf513},
        {900004, 0xf514}, {900005, 0xf000}, {900006, 0xf001}, {210206, 0xf503}, {510000, 0xf503}, {0, 0xf503}};
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString::number(r.first))) << r.first << r.second;
}

void tst_ZubCommon::systemTextIcon()
{
    QFETCH(int, edition);
    QFETCH(int, glyph);
    ZubCommon c;
    c.setSimulateSystemId(edition);
    QCOMPARE(c.getSystemTextIcon(), glyph);
}

// Types 1 and 7 both give an empty symbol. The test checks that the static lookup and the path
// through the current type agree.
void tst_ZubCommon::moneySymbols_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("RMB") << 0 << "￥";
    QTest::newRow("HKD") << 1 << "";
    QTest::newRow("USD") << 2 << "$";
    QTest::newRow("other") << 7 << "";
}

void tst_ZubCommon::moneySymbols()
{
    QFETCH(int, type);
    QFETCH(QString, symbol);
    QCOMPARE(ZubCommon::getMoneyTypeSimble(type), symbol);
    ZubCommon c;
    c.setCurrentMoneyType(type);
    QCOMPARE(c.getCurrentMoneyTypeSimble(), symbol);
    QCOMPARE(c.getCurrtentMoneyType(), type);
}

// The signal fires only when the type changes. A new ZubCommon starts at 0, so setting 0 and
// setting 2 a second time emit nothing, while 0 to 2 and 2 to 1 emit once each.
void tst_ZubCommon::moneyTypeSignal()
{
    ZubCommon c;
    QSignalSpy spy(&c, &ZubCommon::onCurrentMoneySimbleChanged);
    c.setCurrentMoneyType(0);
    QCOMPARE(spy.count(), 0);
    c.setCurrentMoneyType(2);
    QCOMPARE(spy.count(), 1);
    c.setCurrentMoneyType(2);
    QCOMPARE(spy.count(), 1);
    c.setCurrentMoneyType(1);
    QCOMPARE(spy.count(), 2);
}

void tst_ZubCommon::updateRequestSignal()
{
    ZubCommon c;
    QSignalSpy spy(&c, &ZubCommon::onUpdateUserCountRequest);
    c.sendUpdateUserCountRequest();
    QCOMPARE(spy.count(), 1);
}

// buildCode puts one colon between market and code and does not escape a colon already inside. The
// last row checks that placeholders in the inputs are kept as given, which chained QString::arg
// calls would not do.
void tst_ZubCommon::buildCode_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "MK"
                           << "CD"
                           << "MK:CD";
    QTest::newRow("empty") << ""
                           << ""
                           << ":";
    QTest::newRow("colon stays") << "A:B"
                                 << "C"
                                 << "A:B:C";
    QTest::newRow("no second substitution") << "%2"
                                            << "%1"
                                            << "%2:%1";
}

void tst_ZubCommon::buildCode()
{
    QFETCH(QString, market);
    QFETCH(QString, code);
    QFETCH(QString, key);
    QCOMPARE(ZubCommon::buildCode(market, code), key);
}

// Decimal counts such as 0, 2 and 99 are used as given, with fixed notation even for 1e7; 100 and
// -1 fall back to 3 places. 1.5 at 0 places rounds to 2.
void tst_ZubCommon::valueWithDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("2 decimals") << 1.23456 << 2 << "1.23";
    QTest::newRow("0 decimals") << 1.5 << 0 << "2";
    QTest::newRow("99 decimals kept") << 0.5 << 99 << QStringLiteral("0.5") + QString(98, QLatin1Char('0'));
    QTest::newRow("100 means 3") << 1.23456 << 100 << "1.235";
    QTest::newRow("-1 means 3") << 1.23456 << -1 << "1.235";
    QTest::newRow("no exponent") << 1e7 << 2 << "10000000.00";
}

void tst_ZubCommon::valueWithDecimal()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(ZubCommon::getValueWithDecimal(value, decimals), text);
}

// The text is read as a time offset seconds east of UTC and returned in local time. For example,
// 12:30Z with offset 28800 is 04:30 UTC, shown as 12:30 in Shanghai. A missing Z, hour 25, 30
// February, garbage or empty text gives an invalid time.
void tst_ZubCommon::toTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDateTime>("expected");
    // Tests run in Asia/Shanghai (UTC+8).
    QTest::newRow("UTC") << "2016-09-01T04:30:05.123Z" << 0 << local(2016, 9, 1, 12, 30, 5).addMSecs(123);
    QTest::newRow("UTC+8 text") << "2016-09-01T12:30:05.000Z" << 8 * 3600 << local(2016, 9, 1, 12, 30, 5);
    QTest::newRow("crosses midnight") << "2016-12-31T20:00:00.000Z" << 0 << local(2017, 1, 1, 4, 0, 0);
    QTest::newRow("garbage") << "yesterday" << 0 << QDateTime();
    QTest::newRow("empty") << "" << 0 << QDateTime();
    QTest::newRow("no zone mark") << "2016-09-01T04:30:05.123" << 0 << QDateTime();
    QTest::newRow("bad time") << "2016-09-01T25:30:05.123Z" << 0 << QDateTime();
    QTest::newRow("bad date") << "2016-02-30T04:30:05.123Z" << 0 << QDateTime();
}

void tst_ZubCommon::toTime()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QDateTime, expected);
    const QDateTime t = ZubCommon::toTime(text, offset);
    // Validity is compared first; only valid results are then checked for the same instant and for
    // local time as their spec.
    QCOMPARE(t.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(t.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(t.timeSpec(), Qt::LocalTime);
    }
}

void tst_ZubCommon::toTimeInDaylightSavingZone()
{
    // 02:30 on 2016-03-13 does not exist on New York's clocks; as UTC it is 21:30 the day before.
    const QByteArray zone = qgetenv("TZ");
    // Changing TZ needs tzset so that the C library's local zone follows.
    qputenv("TZ", "America/New_York");
    tzset();
    const QDateTime t = ZubCommon::toTime(QStringLiteral("2016-03-13T02:30:00.000Z"), 0);
    const bool valid = t.isValid();
    const qint64 ms = t.toMSecsSinceEpoch(); // a local time is read in the zone in force
    // The old zone comes back before any check, so a failing check cannot leave later tests in New
    // York time.
    qputenv("TZ", zone);
    tzset();
    QVERIFY(valid);
    QCOMPARE(ms, QDateTime(QDate(2016, 3, 13), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch());
}

// The local 1970-01-01 epoch is the result for values with no usable time: 999, negatives, NaN,
// infinity, 1.7e308 and a value past year 9999. 1000 already gives a real time, 1000 s after
// 0001-01-01, and the 0.9 s fraction is cut rather than rounded into the next day.
void tst_ZubCommon::chartTime_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime epoch = local(1970, 1, 1);
    QTest::newRow("999") << 999.0 << epoch;
    QTest::newRow("no value marker") << 1.7e308 << epoch;
    QTest::newRow("negative") << -5.0 << epoch;
    QTest::newRow("not a number") << double(qQNaN()) << epoch;
    QTest::newRow("infinity") << double(qInf()) << epoch;
    QTest::newRow("beyond year 9999") << 1e15 << epoch;
    QTest::newRow("1000 s") << 1000.0 << local(1, 1, 1, 0, 16, 40);
    QTest::newRow("afternoon") << chartSeconds(local(2016, 9, 1, 12, 30, 5)) << local(2016, 9, 1, 12, 30, 5);
    QTest::newRow("fraction cut") << chartSeconds(local(2016, 9, 1, 23, 59, 59)) + 0.9 << local(2016, 9, 1, 23, 59, 59);
    QTest::newRow("leap day") << chartSeconds(local(2016, 2, 29, 0, 0, 0)) << local(2016, 2, 29);
}

void tst_ZubCommon::chartTime()
{
    QFETCH(double, value);
    QFETCH(QDateTime, expected);
    const QDateTime t = ZubCommon::chartTimeToDataTime(value);
    QCOMPARE(t, expected);
    // Milliseconds are always dropped.
    QCOMPARE(t.time().msec(), 0);
}

void tst_ZubCommon::constants()
{
    QCOMPARE(ZubCommon::getQouteHistoryPageSize(), 100);
    QCOMPARE(ZubCommon::getChartControlMaxHeight(), 430);
    QCOMPARE(ZubCommon::getIPInfo(), QString());
    QCOMPARE(ZubCommon::getASEKey(), QStringLiteral(",:{}|?456&*()_bwprvex"));
}

// installUserToken swaps the token that ZubCommon hands out, and getAccessToken reads the new one.
// first is read afterwards, so the old token must outlive the swap.
void tst_ZubCommon::tokenInstall()
{
    ZubCommon c;
    VakUserToken *first = c.getUserToken();
    auto *token = new VakUserToken(nullptr);
    token->access_token = QStringLiteral("abc");
    c.installUserToken(token);
    QCOMPARE(c.getUserToken(), token);
    QCOMPARE(c.getAccessToken(), QStringLiteral("abc"));
    // A thread that still holds the old record can read it.
    QVERIFY(first->access_token.isEmpty());
}

// timeOut values before TimeOutScale is applied, one row per client kind checked.
void tst_ZubCommon::clientTimeOuts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("timeOut");
    QTest::newRow("login") << int(ZubCommon::NetLogin) << 1500;
    QTest::newRow("quote history") << int(ZubCommon::NetQouteHistory) << 10000;
    QTest::newRow("latest prices") << int(ZubCommon::NetQouteLastList) << 20000;
    QTest::newRow("fund flow") << int(ZubCommon::NetBooks) << 30000;
    QTest::newRow("clock before its first fetch") << int(ZubCommon::NetServerTime) << 5000;
    QTest::newRow("orders") << int(ZubCommon::NetOrderList) << 5000;
    QTest::newRow("buy and sell") << int(ZubCommon::NetOrderBuySell) << 5000;
    QTest::newRow("user form") << int(ZubCommon::NetUserForm) << 5000;
}

void tst_ZubCommon::clientTimeOuts()
{
    QFETCH(int, kind);
    QFETCH(int, timeOut);
    ZubCommon c;
    ZubDotNet *client = c.netClient(ZubCommon::NetKind(kind));
    QVERIFY(client);
    // The stored timeOut is the row's value times TimeOutScale; a new client starts without debug
    // and with no proxy.
    QCOMPARE(client->timeOut, timeOut * ZubCommon::TimeOutScale);
    QVERIFY(!client->isDebug);
    QCOMPARE(client->getProxy().type(), QNetworkProxy::NoProxy);
}

// Repeated calls on one thread give the same client, and different kinds give different ones.
// Another thread gets a login client of its own, stable within that thread, which goes away when
// the thread finishes; the main thread's client stays.
void tst_ZubCommon::oneClientPerKindPerThread()
{
    ZubCommon c;
    ZubDotNet *login = c.netLogin();
    QCOMPARE(c.netLogin(), login);
    QVERIFY(c.netUserInfo() != login);

    // The QPointer notices the deletion. otherRaw is kept only to compare addresses, since it
    // dangles once the thread is gone.
    QPointer<ZubDotNet> other;
    ZubDotNet *otherRaw = nullptr;
    bool stableInWorker = false;
    QVERIFY(runOnOtherThread([&]() {
        otherRaw = c.netLogin();
        other = otherRaw;
        stableInWorker = c.netLogin() == otherRaw;
    }));
    QVERIFY(otherRaw);
    QVERIFY(stableInWorker);
    QVERIFY(otherRaw != login);
    // The worker's clients went with the worker.
    QVERIFY(other.isNull());
    QCOMPARE(c.netLogin(), login);
}

// openDebug switches debug on for some kinds only (here login, server time, user form and order
// list) and leaves latest prices, diary, outflow and news off. The setting is remembered, so a
// client first made later on another thread starts with it; openDebug(false) clears it.
void tst_ZubCommon::openDebugFlags()
{
    ZubCommon c;
    c.openDebug(true);
    QVERIFY(c.netLogin()->isDebug);
    QVERIFY(c.netServerTime()->isDebug);
    QVERIFY(c.netUserForm()->isDebug);
    QVERIFY(!c.netQouteLastList()->isDebug);
    QVERIFY(!c.netUserDiary()->isDebug);
    QVERIFY(!c.netOutflow()->isDebug);
    QVERIFY(!c.netNews()->isDebug);

    // A client made later in another thread starts with the flag in force.
    bool workerDebug = false;
    QVERIFY(runOnOtherThread([&]() { workerDebug = c.netOrderList()->isDebug; }));
    QVERIFY(workerDebug);

    c.openDebug(false);
    QVERIFY(!c.netLogin()->isDebug);
    QVERIFY(!c.netQouteLastList()->isDebug);
}

// setNetProxy must reach clients made before it on this thread, a client held by a thread that is
// still running, clients made after it, and clients on threads started later.
void tst_ZubCommon::proxyReachesEveryClient()
{
    ZubCommon c;
    ZubDotNet *before = c.netLogin();

    // A worker thread that already has its client and keeps running.
    QSemaphore made, proxySet, checked;
    QNetworkProxy seenByWorker;
    // The semaphores order the worker: it makes its client, waits until the proxy is set, reads it
    // and reports back. This way the read happens after setNetProxy while the thread still lives.
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        ZubDotNet *mine = c.netAsset();
        made.release();
        proxySet.acquire();
        seenByWorker = mine->getProxy();
        checked.release();
    }));
    worker->start();
    QVERIFY(made.tryAcquire(1, 5000));

    // No request is sent; only the stored proxy is compared.
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 8888);
    c.setNetProxy(proxy);
    proxySet.release();
    QVERIFY(checked.tryAcquire(1, 5000));
    QVERIFY(worker->wait(5000));

    QCOMPARE(before->getProxy(), proxy);
    QCOMPARE(seenByWorker, proxy);
    QCOMPARE(c.netBooks()->getProxy(), proxy); // made after the call
    QNetworkProxy seenLater;
    QVERIFY(runOnOtherThread([&]() { seenLater = c.netMode()->getProxy(); }));
    QCOMPARE(seenLater, proxy);
}

QTEST_MAIN(tst_ZubCommon)
#include "tst_zubcommon.moc"
