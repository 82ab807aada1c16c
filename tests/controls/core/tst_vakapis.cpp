/*
 * Checks that VakAPIs builds each request URL by joining one of three settable base strings
 * (trade, quote and quote-list servers) with a fixed path and a query whose values are
 * percent-encoded. Expected strings are built from the same base constants, so a row passes only
 * if the class prefixes the bases verbatim and adds no separator of its own. Further tests pin the
 * optional filters of the order query, the mapping from quote period numbers to path segments,
 * reads before any base is set, the logger address and its fallback, and the per-type debug
 * tables.
 */
#include <vakapis.h>

#include <QUrl>
#include <QtTest>

namespace {
// The trade base ends in a slash, so each expected URL is T plus a path with no leading slash; the
// three bases use distinct hosts, so a URL built on the wrong base fails its comparison.
const QString T = QStringLiteral("http://trade.test:4002/v1/");
const QString Q = QStringLiteral("http://qoute.test:7794/");
const QString L = QStringLiteral("http://list.test:7794/");
const QString KEY = QStringLiteral("E3C7B2F84A1D9E06C5B83F27");

// Every test that compares full URLs calls this on a fresh VakAPIs first; the expected values show
// the setters store the strings unchanged and the getters prefix them as is.
void setBases(VakAPIs &api)
{
    api.setServerUrl(T);
    api.setQouteServerUrl(Q);
    api.setQouteListServerUrl(L);
}
} // namespace

class tst_VakAPIs : public QObject
{
    Q_OBJECT

private slots:
    void urls_data();
    void urls();
    void orderQuery_data();
    void orderQuery();
    void qoutePeriods_data();
    void qoutePeriods();
    void basesUnsetReadEmpty();
    void logger();
    void apiTestList_data();
    void apiTestList();
};

void tst_VakAPIs::urls_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // The URLs are computed here, while the rows are built, and stored as plain strings; urls()
    // only compares them, so a crash in a getter shows up in this data function rather than under
    // a named row.
    VakAPIs api;
    setBases(api);
    const QString tok = QStringLiteral("tok123");

    QTest::newRow("login") << api.getLogin() << T + "authorize";
    QTest::newRow("userInfo") << api.getUserInfo(tok) << T + "user?access_token=tok123";
    QTest::newRow("saveUserInfo") << api.getSaveUserInfo(tok) << T + "user?access_token=tok123";
    QTest::newRow("modifyPassword") << api.getModifypassword(tok) << T + "user/password?access_token=tok123";
    QTest::newRow("serverTime") << api.getServerTime(tok) << T + "time?access_token=tok123";
    QTest::newRow("asset") << api.getAsset(tok) << T + "assets?access_token=tok123";
    // The mode number becomes a path segment between mode/ and /assets, while getTrades appends it
    // as a query pair after the token, e.g. getTrades(2, tok) ends in
    // "trades?access_token=tok123&mode=2".
    QTest::newRow("mode") << api.getMode(3, tok) << T + "mode/3/assets?access_token=tok123";
    QTest::newRow("trades") << api.getTrades(2, tok) << T + "trades?access_token=tok123&mode=2";
    QTest::newRow("orderData id in path, token in query")
        << api.getOrderData(tok, QStringLiteral("57c8f0a1")) << T + "orders/57c8f0a1?access_token=tok123";
    QTest::newRow("orderBuy") << api.getOrderBuy(tok) << T + "orders/buy?access_token=tok123";
    QTest::newRow("sellOrder") << api.getSellOrder(tok) << T + "orders/sell?access_token=tok123";
    QTest::newRow("todayCount") << api.getUserTodayCount(tok) << T + "user/diary?access_token=tok123";
    QTest::newRow("checkExistUser") << api.getCheckExistUser(QStringLiteral("bob_01"))
                                    << T + "user/check?username=bob_01";
    QTest::newRow("registVirtual") << api.getRegistVirtualUser() << T + "user/simulation";
    QTest::newRow("regist") << api.getRegistUser() << T + "user/register";
    QTest::newRow("report") << api.getReport(tok, QStringLiteral("2016-09-01"), QStringLiteral("2016-09-02"))
                            << T + "report?access_token=tok123&begin=2016-09-01&end=2016-09-02";
    // Empty begin and end are still emitted as empty pairs instead of being dropped, unlike the
    // optional filters of getOrder in orderQuery.
    QTest::newRow("report whole account")
        << api.getReport(tok, QString(), QString()) << T + "report?access_token=tok123&begin=&end=";
    QTest::newRow("books") << api.getBooks(tok, QStringLiteral("2016-09-01"), QStringLiteral("2016-10-01"))
                           << T + "books?access_token=tok123&begin=2016-09-01&end=2016-10-01";
    QTest::newRow("pay") << api.getPay(tok) << T + "wx/pay?access_token=tok123";
    QTest::newRow("outflow") << api.getOutflow(tok) << T + "outflow?access_token=tok123";
    QTest::newRow("news") << api.getNews(tok, 20) << T + "news?access_token=tok123&limit=20";
    // The payment getters share the pay/ prefix; getPayHuanXun yields the same URL as getPayCommon
    // with "ips".
    QTest::newRow("payCommon ips") << api.getPayCommon(tok, QStringLiteral("ips")) << T + "pay/ips?access_token=tok123";
    QTest::newRow("payNew") << api.getPayNew(tok) << T + "pay/ht?access_token=tok123";
    QTest::newRow("payHZ") << api.getPayHZ(tok) << T + "pay/hc?access_token=tok123";
    QTest::newRow("payHuanXun") << api.getPayHuanXun(tok) << T + "pay/ips?access_token=tok123";
    QTest::newRow("payRuiFu") << api.getPayRuiFu(tok) << T + "pay/rfu?access_token=tok123";
    QTest::newRow("payLeastAmount") << api.getPayLeastAmount(tok) << T + "config/pay-least-amount?access_token=tok123";
    QTest::newRow("handlingType") << api.getHandlingType(tok) << T + "config/pay-handling-type?access_token=tok123";
    QTest::newRow("handlingPercent") << api.getHandlingPercent(tok)
                                     << T + "config/pay-handling-percent?access_token=tok123";
    QTest::newRow("handlingAmount") << api.getHandlingAmount(tok)
                                    << T + "config/pay-handling-amount?access_token=tok123";
    QTest::newRow("orderHandlingPercent")
        << api.getOrderHandlingPercent(tok) << T + "config/order-handling-percent?access_token=tok123";
    QTest::newRow("goodsSalePercent") << api.getGoodsSalePercent(tok)
                                      << T + "config/goods-sale-percent?access_token=tok123";

    // Values from the user or the server cannot add query pairs or path segments.
    QTest::newRow("user name cannot add a pair")
        << api.getCheckExistUser(QStringLiteral("a&admin=1")) << T + "user/check?username=a%26admin%3D1";
    // Each UTF-8 byte of the name is percent-encoded, three bytes per character here, so non-ASCII
    // names reach the server unchanged.
    QTest::newRow("user name in UTF-8") << api.getCheckExistUser(QStringLiteral("张三"))
                                        << T + "user/check?username=%E5%BC%A0%E4%B8%89";
    // A space is encoded as %20, not +, and & and = become %26 and %3D, so the whole token stays
    // one query value.
    QTest::newRow("token cannot add a pair")
        << api.getUserInfo(QStringLiteral("a b&c=d")) << T + "user?access_token=a%20b%26c%3Dd";
    // The slash and question mark inside the id are encoded while the dots stay literal, so the id
    // remains a single path segment.
    QTest::newRow("order id cannot leave its segment")
        << api.getOrderData(tok, QStringLiteral("../buy?x")) << T + "orders/..%2Fbuy%3Fx?access_token=tok123";

    // Quote URLs put the KEY constant as the auth pair first, then market, code, start, end and
    // limit in that order; the space and colon in each time become %20 and %3A.
    QTest::newRow("qouteData") << api.getQouteData(QouteTimeMinute5, QStringLiteral("SH"), QStringLiteral("600000"),
                                                   QStringLiteral("2016-09-01 10:00"),
                                                   QStringLiteral("2016-09-01 11:00"), 100)
                               << Q + "minutes/5?auth=" + KEY +
                                      "&market=SH&code=600000&start=2016-09-01%2010%3A00&end=2016-09-01%2011%3A00"
                                      "&limit=100";
    QTest::newRow("qouteData blank in market, empty range")
        << api.getQouteData(QouteTimeSeconds, QStringLiteral("M K"), QStringLiteral("CD"), QString(), QString(), 100)
        << Q + "seconds?auth=" + KEY + "&market=M%20K&code=CD&start=&end=&limit=100";
    QTest::newRow("qouteDataLase") << api.getQouteDataLase(QStringLiteral("SH"), QStringLiteral("a b"))
                                   << Q + "qoute/last?auth=" + KEY + "&market=SH&code=a%20b";
    // The list URL uses base L, not Q, carries no auth pair and joins the keys with a literal |
    // after last/; colons inside keys are left as they are.
    QTest::newRow("last list") << api.getQouteDataLastList({QStringLiteral("a"), QStringLiteral("b")})
                               << L + "last/a|b";
    QTest::newRow("last list of keys") << api.getQouteDataLastList(
                                              {QStringLiteral("SH:600000"), QStringLiteral("NYMEX:CL")})
                                       << L + "last/SH:600000|NYMEX:CL";
    // An empty list leaves only the last/ prefix with nothing after it.
    QTest::newRow("last list empty") << api.getQouteDataLastList({}) << L + "last/";
    // Inside one key, | and / are encoded as %7C and %2F, so only the separators the method itself
    // adds can split keys.
    QTest::newRow("last list key cannot split")
        << api.getQouteDataLastList({QStringLiteral("a|b/c")}) << L + "last/a%7Cb%2Fc";
    // getQouteAuth returns the key alone, the same value that follows auth= in the quote URLs
    // above.
    QTest::newRow("qoute auth") << api.getQouteAuth() << KEY;
}

// Shared check for every row of urls_data; on a mismatch QCOMPARE prints both strings.
void tst_VakAPIs::urls()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void tst_VakAPIs::orderQuery_data()
{
    QTest::addColumn<bool>("today");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("nullStatuses");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QList<int>>("wins");
    QTest::addColumn<QString>("assets");
    QTest::addColumn<QString>("expected");

    // page and size follow the token in that order in every row, and the optional filters are
    // appended after them.
    const QString base = T + "orders?access_token=tok&page=2&size=20";
    // nullStatuses true makes orderQuery pass a null pointer; the next row passes a pointer to an
    // empty list, and both yield the bare base, so null and empty are treated alike.
    QTest::newRow("no filters") << false << -1 << QList<int>() << true << QString() << QString() << QList<int>()
                                << QString() << base;
    QTest::newRow("empty status list") << false << -1 << QList<int>() << false << QString() << QString() << QList<int>()
                                       << QString() << base;
    // today switches the path to orders/today and keeps the same query.
    QTest::newRow("today") << true << -1 << QList<int>() << true << QString() << QString() << QList<int>() << QString()
                           << T + "orders/today?access_token=tok&page=2&size=20";
    // -1 leaves mode out, while 0 still adds mode=0, so zero counts as a real mode rather than as
    // unset.
    QTest::newRow("mode 0 counts") << false << 0 << QList<int>() << true << QString() << QString() << QList<int>()
                                   << QString() << base + "&mode=0";
    // Filters appear in a fixed order: mode, statuses, begin, end, wins, assets; list filters
    // repeat their key once per element, e.g. {1, 11} gives status=1&status=11.
    QTest::newRow("every filter in order")
        << false << 2 << QList<int>{1, 11} << false << QStringLiteral("2016-09-01") << QStringLiteral("2016-09-02")
        << QList<int>{1} << QStringLiteral("CL")
        << base + "&mode=2&status=1&status=11&begin=2016-09-01&end=2016-09-02&win=1&assets=CL";
    // begin and end are checked separately: the empty begin is skipped while end is still added.
    QTest::newRow("end without begin") << false << -1 << QList<int>() << true << QString()
                                       << QStringLiteral("2016-09-02") << QList<int>{0, 1} << QString()
                                       << base + "&end=2016-09-02&win=0&win=1";
}

void tst_VakAPIs::orderQuery()
{
    QFETCH(bool, today);
    QFETCH(int, mode);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, nullStatuses);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QList<int>, wins);
    QFETCH(QString, assets);
    QFETCH(QString, expected);

    VakAPIs api;
    setBases(api);
    // Page 2 and size 20 are fixed here to match base in orderQuery_data; the ternary decides
    // whether getOrder receives nullptr or the fetched list.
    QCOMPARE(api.getOrder(QStringLiteral("tok"), 2, 20, mode, today, nullStatuses ? nullptr : &statuses, begin, end,
                          wins, assets),
             expected);
}

// Periods are passed as plain ints rather than named constants, so these rows also pin the numbers
// behind names like QouteTimeMinute5; row 2 matches the qouteData row in urls_data.
void tst_VakAPIs::qoutePeriods_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("0") << 0 << "seconds";
    QTest::newRow("1") << 1 << "minutes/1";
    QTest::newRow("2") << 2 << "minutes/5";
    QTest::newRow("3") << 3 << "minutes/15";
    QTest::newRow("4") << 4 << "minutes/30";
    QTest::newRow("5") << 5 << "hours";
    QTest::newRow("6") << 6 << "days";
    // Numbers outside 0 to 6, here 9 and -1, fall back to minutes/1.
    QTest::newRow("9 unknown") << 9 << "minutes/1";
    QTest::newRow("-1 unknown") << -1 << "minutes/1";
}

void tst_VakAPIs::qoutePeriods()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    VakAPIs api;
    setBases(api);
    // Empty start and end with limit 7 keep the query fixed, so only the path differs between
    // rows.
    const QString url = api.getQouteData(type, QStringLiteral("M"), QStringLiteral("C"), QString(), QString(), 7);
    QCOMPARE(url, Q + path + "?auth=" + KEY + "&market=M&code=C&start=&end=&limit=7");
}

// Without setBases every base reads back as an empty string, so the getters return just their
// relative path.
void tst_VakAPIs::basesUnsetReadEmpty()
{
    VakAPIs api;
    // isNull tells a default-constructed QString from an empty one; the check requires the unset
    // base to be initialised as empty, not null.
    QVERIFY(!api.getServerUrl().isNull());
    QCOMPARE(api.getServerUrl(), QString());
    QCOMPARE(api.getLogin(), QStringLiteral("authorize"));
    QCOMPARE(api.getQouteDataLastList({}), QStringLiteral("last/"));
    // Setting an empty base explicitly gives the same result as never setting it.
    api.setServerUrl(QString());
    QCOMPARE(api.getLogin(), QStringLiteral("authorize"));
}

// The logger address has a built-in default; only its scheme, port and path are pinned, and the
// host only has to be non-empty.
void tst_VakAPIs::logger()
{
    VakAPIs api;
    const QUrl url(api.getLogger());
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QCOMPARE(url.port(), 5745);
    QCOMPARE(url.path(), QStringLiteral("/log"));
    QVERIFY(!url.host().isEmpty());

    api.setLoggerUrl(QStringLiteral("http://127.0.0.1:1/log"));
    QCOMPARE(api.getLogger(), QStringLiteral("http://127.0.0.1:1/log"));
    // An empty logger URL restores the default instead of leaving an empty address; the default
    // port shows it is back.
    api.setLoggerUrl(QString());
    QCOMPARE(QUrl(api.getLogger()).port(), 5745);
}

// For each debug type the class supplies a description, a URL with {placeholders} for values
// filled in later, and a POST body template.
void tst_VakAPIs::apiTestList_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("post");

    QTest::newRow("login") << 0 << "登录" << T + "authorize"
                           << "username={username}&password={password}";
    QTest::newRow("token user") << 1 << "查询UsetToken" << T + "user?access_token={access_token}"
                                << "";
    QTest::newRow("server time") << 2 << "系统时间" << T + "time?access_token={access_token}"
                                 << "";
    // Type 3 uses the one-minute period with empty start and end and a limit of 100.
    QTest::newRow("quote data") << 3 << "行情数据"
                                << Q + "minutes/1?auth=" + KEY + "&market={market}&code={code}&start=&end=&limit=100"
                                << "";
    QTest::newRow("latest quote") << 4 << "最新行情" << Q + "qoute/last?auth=" + KEY + "&market={market}&code={code}"
                                  << "";
    QTest::newRow("asset list") << 5 << "资产列表" << T + "assets?access_token={access_token}"
                                << "";
    // The mode detail entry is fixed to mode 0.
    QTest::newRow("mode detail") << 6 << "模式详情" << T + "mode/0/assets?access_token={access_token}"
                                 << "";
    // Type 7, one past the listed types, yields a fallback description and an empty URL and body.
    QTest::newRow("unknown") << 7 << "未知接口类型"
                             << ""
                             << "";
}

void tst_VakAPIs::apiTestList()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, post);
    VakAPIs api;
    setBases(api);
    // All three getters are compared per type, so a row fails if any one table is shifted against
    // the others.
    QCOMPARE(api.getAPIDesc(type), name);
    QCOMPARE(api.getAPIDebug(type), url);
    QCOMPARE(api.getAPIPostDataDebug(type), post);
}

QTEST_GUILESS_MAIN(tst_VakAPIs)
#include "tst_vakapis.moc"
