/*
 * Checks ZubCommon's order requests: buying and selling, reading one order, pages of orders and
 * today's orders, plus two local bookkeeping helpers. Tests against the scripted `server` use
 * `kOrder` as a complete order body. `buyToSettlementAndSell` runs against the simulated service,
 * whose clock is frozen at 10:00 local time, so orders change state only when the test calls
 * `advance`. Before each test, `init` clears replies and recorded requests on both servers, so
 * `countTo`, `requestsTo` and `lastRequest` see only the current test's traffic. Clients come from
 * `clientWithToken`, with a fixed token or one issued by the service.
 */
#include "coretestsupport.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace coretest;

namespace {
// A full order with nested trade and assets objects. Its 24-character `_id` matches the id length
// checked at the service buy. `orderPage` reads the asset name, the "2000" maxprice and the code
// CL from it.
const char kOrder[] = R"({"_id":"5f0c1a2b3c4d5e6f70818293","status":1,"direction":1,"money":100,"no":"N1",
    "cycle":"60","expired":"2016-07-08T02:01:00.000Z","mode":0,"win":0,"buyQoute":48.52,
    "trade":{"_id":"T1","inprice":0.8,"outprice":0.05,"minprice":"50","maxprice":"2000","amounts":["50","100"]},
    "assets":{"code":"CL","market":"NYMEX","name":"原油","decimal":2,"classify":{"$id":"c"}}})";
} // namespace

// Buy, sell, single orders, pages of orders and today's orders; the buy road to
// settlement runs against the simulated service with its clock held still.
class tst_CoreOrders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void buyBody_data();
    void buyBody();
    void buyResult_data();
    void buyResult();
    void sellResult_data();
    void sellResult();
    void singleOrder_data();
    void singleOrder();
    void orderPage_data();
    void orderPage();
    void orderPageQuery();
    void buyToSettlementAndSell();
    void registryRecordsNothing();
    void buyCacheIsFirstInFirstOut();

private:
    // Scripted server for body, query and parsing checks.
    sim::SimServer server;
    // Hosts the simulated service for the buy-to-settlement path.
    sim::SimServer real;
    std::unique_ptr<sim::TradingService> service;
};

void tst_CoreOrders::initTestCase()
{
    QVERIFY(server.start() > 0);
    sim::TradingOptions options;
    options.startTicker = false;
    service = std::make_unique<sim::TradingService>(options);
    // A frozen clock set to 10:00 means expiry, settlement and opening hours move only through
    // `advance` and `setNow`.
    service->setClockFrozen(true);
    service->setNow(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
    QVERIFY(real.start() > 0);
    service->installAll(real);
}

void tst_CoreOrders::cleanupTestCase()
{
    // `registryRecordsNothing` uninstalls its own fake clock only if it reaches its last line,
    // since a failed check returns early; this covers that case.
    FakeClock::uninstall();
    server.stop();
    real.stop();
}

void tst_CoreOrders::init()
{
    server.clearReplies();
    server.clearRequests();
    // The service's recorded requests are cleared too, since one test talks to it.
    real.clearRequests();
}

void tst_CoreOrders::buyBody_data()
{
    QTest::addColumn<QString>("trade");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("body");

    // Fields are sent in the order trade, direction, money, cycle.
    QTest::newRow("up") << "T1" << 1 << "100"
                        << "60"
                        << "trade=T1&direction=1&money=100&cycle=60";
    QTest::newRow("down") << "T1" << 0 << "50"
                          << "300"
                          << "trade=T1&direction=0&money=50&cycle=300";
    // Values are form-encoded: an ampersand cannot add a key, a fixed expiry keeps its "+".
    QTest::newRow("ampersand in money") << "T1" << 1 << "1&money=9"
                                        << "60"
                                        << "trade=T1&direction=1&money=1%26money%3D9&cycle=60";
    // The : and + become %3A and %2B; a bare + would decode as a space.
    QTest::newRow("fixed expiry") << "T2" << 1 << "100"
                                  << "2016-07-08T11:00:00+08:00"
                                  << "trade=T2&direction=1&money=100&cycle=2016-07-08T11%3A00%3A00%2B08%3A00";
}

void tst_CoreOrders::buyBody()
{
    QFETCH(QString, trade);
    QFETCH(int, direction);
    QFETCH(QString, money);
    QFETCH(QString, cycle);
    QFETCH(QString, body);

    auto c = clientWithToken(server, QStringLiteral("tok"));
    // Scripted for two posts, because both buy calls below send one.
    reply(server, "POST", "/v1/orders/buy", kOrder, 2);
    QCOMPARE(c->getOrderBuyReturnId(trade, direction, money, cycle), QStringLiteral("5f0c1a2b3c4d5e6f70818293"));
    QVERIFY(c->getOrderBuy(trade, direction, money, cycle));
    // Both posts carry the same form body and put the token in the query string, not in the body.
    const auto posts = requestsTo(server, "/v1/orders/buy");
    QCOMPARE(int(posts.size()), 2);
    for (const sim::RecordedRequest &post : posts) {
        QCOMPARE(qs(post.body), body);
        QCOMPARE(query(post.target)[QStringLiteral("access_token")], QStringLiteral("tok"));
        QCOMPARE(qs(post.header("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
    }
    // Decoding the form body gives back the exact money and cycle passed in.
    QCOMPARE(form(posts.front().body)[QStringLiteral("money")], money);
    QCOMPARE(form(posts.front().body)[QStringLiteral("cycle")], cycle);
}

void tst_CoreOrders::buyResult_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("id");

    // A string id is returned as is, and a numeric id as its text, "42". An error whose message
    // mentions `_id`, an empty id, an array, plain text and an empty body all give no id.
    QTest::newRow("order") << QByteArray(kOrder) << 200 << "5f0c1a2b3c4d5e6f70818293";
    QTest::newRow("numeric id") << QByteArray(R"({"_id":42})") << 200 << "42";
    QTest::newRow("error mentioning _id")
        << QByteArray(R"({"error_code":400,"error":"invalid trade _id"})") << 400 << "";
    QTest::newRow("empty id") << QByteArray(R"({"_id":""})") << 200 << "";
    QTest::newRow("list") << QByteArray(R"([{"_id":"x"}])") << 200 << "";
    QTest::newRow("text with _id") << QByteArray("_id missing") << 500 << "";
    QTest::newRow("empty") << QByteArray() << 200 << "";
}

void tst_CoreOrders::buyResult()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, id);

    auto c = clientWithToken(server, QStringLiteral("tok"));
    // Spies on the signal emitted after each buy or sell.
    QSignalSpy done(c.get(), &ZubCommon::onVakOrderBuy_Sell);
    reply(server, "POST", "/v1/orders/buy", body.toStdString(), 2, status);
    QCOMPARE(c->getOrderBuyReturnId(QStringLiteral("T1"), 1, QStringLiteral("100"), QStringLiteral("60")), id);
    // `getOrderBuy` is true exactly when `getOrderBuyReturnId` would return a non-empty id.
    QCOMPARE(c->getOrderBuy(QStringLiteral("T1"), 1, QStringLiteral("100"), QStringLiteral("60")), !id.isEmpty());
    QCOMPARE(done.count(), 2); // after every buy, accepted or not
}

void tst_CoreOrders::sellResult_data()
{
    // Reuses the buy table; in the sell test, the id column only marks whether the sale is
    // accepted.
    buyResult_data();
}

void tst_CoreOrders::sellResult()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, id);

    auto c = clientWithToken(server, QStringLiteral("tok"));
    QSignalSpy done(c.get(), &ZubCommon::onVakOrderBuy_Sell);
    reply(server, "POST", "/v1/orders/sell", body.toStdString(), 1, status);
    QCOMPARE(c->getSellOrder(QStringLiteral("5f0c1a2b3c4d5e6f70818293")), !id.isEmpty());
    // The sell body is the single field `order=<id>`.
    QCOMPARE(qs(server.lastRequest().body), QStringLiteral("order=5f0c1a2b3c4d5e6f70818293"));
    QCOMPARE(done.count(), 1);
}

void tst_CoreOrders::singleOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("tradeInprice");
    QTest::addColumn<QString>("assetCode");

    // A full order fills the trade and asset fields. A missing trade or assets object leaves 0.0
    // and empty values.
    QTest::newRow("full") << QByteArray(kOrder) << "5f0c1a2b3c4d5e6f70818293" << 1 << 0.8 << "CL";
    QTest::newRow("no trade, no assets") << QByteArray(R"({"_id":"a1","status":110})") << "a1" << 110 << 0.0 << "";
    // Error objects, empty bodies and truncated JSON give an empty id and status 0.
    QTest::newRow("error object") << QByteArray(R"({"error_code":404,"error":"订单不存在"})") << "" << 0 << 0.0 << "";
    QTest::newRow("empty") << QByteArray() << "" << 0 << 0.0 << "";
    QTest::newRow("malformed") << QByteArray(R"({"_id":"a1","status":)") << "" << 0 << 0.0 << "";
    // The text "11" is read as status 11; a string trade and an array of assets are ignored.
    QTest::newRow("wrong types") << QByteArray(R"({"_id":"a1","status":"11","trade":"x","assets":[1]})") << "a1" << 11
                                 << 0.0 << "";
}

void tst_CoreOrders::singleOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, id);
    QFETCH(int, status);
    QFETCH(double, tradeInprice);
    QFETCH(QString, assetCode);

    auto c = clientWithToken(server, QStringLiteral("tok"));
    // Two replies, one for each getter; the count at the end confirms both fetch.
    reply(server, "GET", "/v1/orders/abc", body.toStdString(), 2);
    for (const VakOrderDataView &view :
         {c->getOrderData(QStringLiteral("abc")), c->getOrderData2(QStringLiteral("abc"))}) {
        QCOMPARE(view._id, id);
        QCOMPARE(view.status, status);
        QCOMPARE(view.tradeInprice, tradeInprice);
        QCOMPARE(view.assetCode, assetCode);
    }
    QCOMPARE(countTo(server, "/v1/orders/abc"), 2);
}

void tst_CoreOrders::orderPage_data()
{
    QTest::addColumn<bool>("today");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("size");

    // Today rows get an array body; page rows get an object with total, page, size and data.
    const QByteArray order(kOrder);
    // For today's orders, total is the number of records, page is 1 and size is 999999, whatever
    // the body.
    QTest::newRow("today, three") << true << QByteArray("[" + order + "," + order + "," + order + "]") << 3 << 3 << 1
                                  << 999999;
    QTest::newRow("today, none") << true << QByteArray("[]") << 0 << 0 << 1 << 999999;
    QTest::newRow("today, error object") << true << QByteArray(R"({"error_code":401,"error":"expired_token"})") << 0
                                         << 0 << 1 << 999999;
    QTest::newRow("today, empty") << true << QByteArray() << 0 << 0 << 1 << 999999;
    QTest::newRow("page") << false
                          << QByteArray(R"({"total":25,"page":2,"size":10,"data":[)" + order + "," + order + "]}") << 2
                          << 25 << 2 << 10;
    // A page without data still reports its total, page and size.
    QTest::newRow("page without data") << false << QByteArray(R"({"total":25,"page":3,"size":10})") << 0 << 25 << 3
                                       << 10;
    // A non-object element still counts as one record.
    QTest::newRow("page element not object")
        << false << QByteArray(R"({"total":1,"page":1,"size":10,"data":[7]})") << 1 << 1 << 1 << 10;
    // An empty or truncated page body gives total 0, page 1 and size 1, not the size 10 that was
    // asked for.
    QTest::newRow("page, empty") << false << QByteArray() << 0 << 0 << 1 << 1;
    QTest::newRow("page, malformed") << false << QByteArray(R"({"total":25,"data":[)") << 0 << 0 << 1 << 1;
}

void tst_CoreOrders::orderPage()
{
    QFETCH(bool, today);
    QFETCH(QByteArray, body);
    QFETCH(int, records);
    QFETCH(int, total);
    QFETCH(int, page);
    QFETCH(int, size);

    auto c = clientWithToken(server, QStringLiteral("tok"));
    reply(server, "GET", today ? "/v1/orders/today" : "/v1/orders", body.toStdString());
    // Page 1, size 10, mode -1, the row's today flag, and no status list, dates, win filter or
    // asset code.
    VakOrder *result = c->getOrder(1, 10, -1, today, nullptr, QString(), QString(), QList<int>(), QString());
    // A result object is expected even for empty or broken bodies.
    QVERIFY(result);
    QCOMPARE(result->data->size(), records);
    QCOMPARE(result->info->total, total);
    QCOMPARE(result->info->page, page);
    QCOMPARE(result->info->size, size);
    // Even the non-object element must yield non-null trade and asset records.
    for (VakOrderData *order : *result->data) {
        // Every record has its trade and asset records.
        QVERIFY(order->trade());
        QVERIFY(order->assets());
    }
    // Only rows built from `kOrder` contain "CL".
    if (records > 0 && body.contains("CL")) {
        VakOrderDataView view;
        // `toView` flattens the nested trade and asset records into the view's fields.
        view.toView(result->data->first());
        QCOMPARE(view.assetName, QStringLiteral("原油"));
        QCOMPARE(view.tradeMaxprice, QStringLiteral("2000"));
    }
    // The caller frees the records first and then the result.
    qDeleteAll(*result->data);
    delete result;
}

void tst_CoreOrders::orderPageQuery()
{
    auto c = clientWithToken(server, QStringLiteral("tok"));
    reply(server, "GET", "/v1/orders", R"({"total":0,"page":2,"size":20,"data":[]})");
    QList<int> statuses{110, 120};
    // `PlayTypeShortTerm` is sent as mode 0. Each status in the list becomes a repeated key, which
    // is why the query is parsed into a multimap.
    VakOrder *result = c->getOrder(2, 20, PlayTypeShortTerm, false, &statuses, QStringLiteral("2016-07-01"),
                                   QStringLiteral("2016-07-09"), QList<int>{1}, QStringLiteral("CL"));
    delete result;
    const std::multimap<QString, QString> q = sim::parseQuery(server.lastRequest().target);
    // Collects every value of one key, in query order.
    auto values = [&q](const char *key) {
        QStringList out;
        auto range = q.equal_range(QLatin1String(key));
        for (auto it = range.first; it != range.second; ++it)
            out << it->second;
        return out;
    };
    QCOMPARE(values("access_token"), QStringList{QStringLiteral("tok")});
    QCOMPARE(values("page"), QStringList{QStringLiteral("2")});
    QCOMPARE(values("size"), QStringList{QStringLiteral("20")});
    QCOMPARE(values("mode"), QStringList{QStringLiteral("0")});
    QCOMPARE(values("status"), (QStringList{QStringLiteral("110"), QStringLiteral("120")}));
    QCOMPARE(values("begin"), QStringList{QStringLiteral("2016-07-01")});
    QCOMPARE(values("end"), QStringList{QStringLiteral("2016-07-09")});
    QCOMPARE(values("win"), QStringList{QStringLiteral("1")});
    QCOMPARE(values("assets"), QStringList{QStringLiteral("CL")});

    reply(server, "GET", "/v1/orders/today", "[]");
    // Mode -1 on today's endpoint adds no mode key; the result is freed in line.
    delete c->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
    QCOMPARE(server.lastRequest().path, std::string("/v1/orders/today"));
    QVERIFY(!qs(server.lastRequest().target).contains(QLatin1String("mode=")));
}

void tst_CoreOrders::buyToSettlementAndSell()
{
    const QString user = QStringLiteral("buyer");
    // The user starts with a balance of 10000, as the balance checks below show.
    service->addUser(user, QStringLiteral("buyer1"), 10000, 2);
    auto c = clientWithToken(real, service->issueToken(user));

    // Finds the trade id of the CL offer among the short-term offers.
    QList<VakModeView> offers = c->getVakModeList(PlayTypeShortTerm);
    QString trade;
    for (const VakModeView &offer : offers)
        if (offer.code == QLatin1String("CL"))
            trade = offer.trade;
    QVERIFY(!trade.isEmpty());

    // Buy up: confirming, open, settling at expiry, settled.
    const QString id = c->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60"));
    QCOMPARE(id.size(), 24);
    // Right after the buy, the order is still confirming.
    QCOMPARE(c->getOrderData2(id).status, int(OrderStatusConfirming));
    // After 300 ms the order is open and the stake of 100 has left the balance.
    service->advance(300);
    VakOrderDataView view = c->getOrderData2(id);
    QCOMPARE(view.status, int(OrderStatusOpen));
    QVERIFY(view.buyQoute > 0);
    QCOMPARE(view.assetCode, QStringLiteral("CL"));
    QCOMPARE(service->balance(user), 9900.0);
    // After 60000 ms the 60-second cycle has expired, and the order is settling.
    service->advance(60000);
    QCOMPARE(c->getOrderData(id).status, int(OrderStatusSettling));
    service->advance(1000);
    view = c->getOrderData(id);
    QCOMPARE(view.status, int(OrderStatusSettled));
    // At settlement the balance is 9900 plus the stake of 100 plus the view's profit.
    QCOMPARE(service->balance(user), 9900.0 + 100 + view.profit);

    // Buy down on another offer and sell it early.
    const QString second = c->getOrderBuyReturnId(trade, 0, QStringLiteral("200"), QStringLiteral("180"));
    QVERIFY(!second.isEmpty());
    service->advance(300);
    QVERIFY(c->getSellOrder(second));
    QCOMPARE(c->getOrderData(second).status, int(OrderStatusSelling));
    QVERIFY(!c->getSellOrder(second)); // already sold: the service refuses
    service->advance(1000);
    QCOMPARE(c->getOrderData(second).status, int(OrderStatusSoldEarly));

    // Both show in today's orders and in the first page of all orders, newest first.
    VakOrder *today = c->getOrder(1, 10, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
    QCOMPARE(today->info->total, 2);
    QCOMPARE(today->data->at(0)->_id, second);
    qDeleteAll(*today->data);
    delete today;
    // A page of size 1 still reports a total of 2 and holds the newest order.
    VakOrder *page = c->getOrder(1, 1, -1, false, nullptr, QString(), QString(), QList<int>(), QString());
    QCOMPARE(page->info->total, 2);
    QCOMPARE(page->data->size(), 1);
    QCOMPARE(page->data->at(0)->_id, second);
    qDeleteAll(*page->data);
    delete page;

    // A closed market refuses the order: no id.
    service->setNow(QDateTime(QDate(2016, 7, 8), QTime(5, 30), Qt::LocalTime).toMSecsSinceEpoch());
    QVERIFY(c->getOrderBuyReturnId(trade, 1, QStringLiteral("100"), QStringLiteral("60")).isEmpty());
    service->setNow(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

void tst_CoreOrders::registryRecordsNothing()
{
    FakeClock::install(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
    ZubCommon c;
    const QString id = QStringLiteral("o1");
    // After an order time and a countdown are set, no check sees them: the checks are false, the
    // countdown reads 0 and the order time falls back to the current time.
    c.setCurrentUserOrder(id, QDateTime(QDate(2016, 7, 8), QTime(10, 1)));
    c.setCurrentUserOrderCountDown(id, 60);
    QVERIFY(!c.checkIsCurrentUserOrder(id));
    QVERIFY(!c.checkIsCurrentUserOrderCountDown(id));
    QCOMPARE(c.getCurrentUserOrderCountDown(id), 0);
    QCOMPARE(c.getCurrentUserOrder(id), ZubClock::currentDateTime());
    FakeClock::uninstall();
}

void tst_CoreOrders::buyCacheIsFirstInFirstOut()
{
    ZubCommon c;
    bool ok = true;
    // `ok` starts true to show that taking from an empty cache writes false and returns a view
    // with an empty id.
    QVERIFY(c.takeBuyCache(&ok)._id.isEmpty());
    QVERIFY(!ok);
    VakOrderDataView first;
    first._id = QStringLiteral("1");
    VakOrderDataView second;
    second._id = QStringLiteral("2");
    c.addToBuyCache(first);
    c.addToBuyCache(second);
    // Views come out in the order they were added.
    QCOMPARE(c.takeBuyCache(&ok)._id, QStringLiteral("1"));
    QVERIFY(ok);
    QCOMPARE(c.takeBuyCache(&ok)._id, QStringLiteral("2"));
    QVERIFY(ok);
    // After two takes the cache is empty again.
    c.takeBuyCache(&ok);
    QVERIFY(!ok);
}

QTEST_MAIN(tst_CoreOrders)
#include "tst_coreorders.moc"
