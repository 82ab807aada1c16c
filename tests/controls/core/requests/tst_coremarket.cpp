/*
 * Checks ZubCommon's market-data requests against two local servers: `server` answers with
 * scripted bodies, status codes and delays, and `real` hosts the simulated trading service for
 * end-to-end checks. `initTestCase` starts both and makes the scripted time endpoint report the
 * fake clock. Before each test, `init` clears scripted replies, faults and recorded requests, and
 * resets the fake clock to 10:00 local time on a fixed day. Each test builds a fresh client
 * through `client()` and compares the returned views with the recorded request targets. The
 * `_data` tables feed bodies, decimals, opening-time strings and history replies through the same
 * checks.
 */
#include "coretestsupport.h"

#include <httplib.h>

#include <QtTest>
#include <memory>

using namespace coretest;

// Assets, trade offers with cycles and decimals, opening hours and price history, against
// the simulated service (scripted replies where a table needs exact server data).
class tst_CoreMarket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void assetListAndCache();
    void assetClassify();
    void failedAssetFetchKeepsCache_data();
    void failedAssetFetchKeepsCache();
    void assetsFromService();
    void assetFetchReenteredDuringWait();
    void offersWithCycles();
    void offersRefillCaches();
    void failedOfferFetchKeepsCaches_data();
    void failedOfferFetchKeepsCaches();
    void decimals_data();
    void decimals();
    void openingHours_data();
    void openingHours();
    void historyParsing_data();
    void historyParsing();
    void historyRequest();
    void historyFromService();

private:
    // Builds a client aimed at `target` and installs a parentless token whose access token is
    // "tok"; tests read that value back from the `access_token` query parameter. Each test owns
    // its own client through the `unique_ptr`.
    std::unique_ptr<ZubCommon> client(const sim::SimServer &target);

    // Scripted server: replies, faults and recorded requests are reset per test in `init`.
    sim::SimServer server;
    // Hosts every route of `service`, so tests using it see the service's own seeded data.
    sim::SimServer real;
    // Built once per test case with its ticker option off, then installed on `real`.
    std::unique_ptr<sim::TradingService> service;
};

void tst_CoreMarket::initTestCase()
{
    // A non-positive result from `start()` ends the test case before any handler or service is set
    // up.
    QVERIFY(server.start() > 0);
    // The server clock follows the test's clock exactly, so the offset learned is 0.
    server.on("GET", "/v1/time", [](const httplib::Request &, httplib::Response &res) {
        // Reads the fake clock on every request, so a test that later writes `FakeClock::now()`,
        // as `openingHours` does, moves the server's reported time with it.
        res.set_content(std::to_string(FakeClock::now().load()), "text/plain");
    });
    sim::TradingOptions options;
    options.startTicker = false;
    service = std::make_unique<sim::TradingService>(options);
    QVERIFY(real.start() > 0);
    service->installAll(real);
}

void tst_CoreMarket::cleanupTestCase()
{
    // `init` installs the fake clock again before every test, so it is removed only once, after
    // the last one.
    FakeClock::uninstall();
    server.stop();
    real.stop();
}

void tst_CoreMarket::init()
{
    // Clearing replies, faults and requests keeps one test's scripted bodies, delays and counts
    // out of `countTo` and `lastRequest` in the next.
    server.clearReplies();
    server.clearFaults();
    server.clearRequests();
    // Reinstalled each time because `openingHours` overwrites the fake clock's value.
    FakeClock::install(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

std::unique_ptr<ZubCommon> tst_CoreMarket::client(const sim::SimServer &target)
{
    auto c = std::make_unique<ZubCommon>();
    useServer(c.get(), target);
    auto *token = new VakUserToken(nullptr);
    token->access_token = QStringLiteral("tok");
    c->installUserToken(token);
    return c;
}

void tst_CoreMarket::assetListAndCache()
{
    auto c = client(server);
    // Three entries, two sharing code A, so the list and the lookup by code can be told apart.
    reply(server, "GET", "/v1/assets",
          R"([{"code":"A","market":"M","name":"first","openingtime":"09:00-10:00"},
              {"code":"B","market":"M","name":"second"},
              {"code":"A","market":"M","name":"third","decimal":4}])");
    // The list keeps every entry, duplicates included.
    const QList<VakAssetView> list = c->getAssetViewList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).name, QStringLiteral("first"));
    QCOMPARE(list.at(2).name, QStringLiteral("third"));
    // A lookup by code yields the last entry with that code: "third", with decimal 4.
    QCOMPARE(c->getAssetView(QStringLiteral("A")).name, QStringLiteral("third"));
    QCOMPARE(c->getAssetView(QStringLiteral("A")).decimal, 4);
    QCOMPARE(c->getAssetView(QStringLiteral("B")).name, QStringLiteral("second"));
    // An unknown code gives a default view with an empty code, not a failure.
    QVERIFY(c->getAssetView(QStringLiteral("C")).code.isEmpty());
    QVERIFY(c->getAssetOpenTimeSesc(QStringLiteral("A")).isEmpty()); // the third A has none
    // One request served the list and all the lookups above, which read the cache it filled.
    QCOMPARE(countTo(server, "/v1/assets"), 1);

    // A filled list is not fetched again; GetAsset always fetches.
    QCOMPARE(c->getAssetViewList().size(), 3);
    QCOMPARE(countTo(server, "/v1/assets"), 1);
    // Only X has a non-empty code; the second entry's code is empty and the third has none.
    reply(server, "GET", "/v1/assets", R"([{"code":"X","market":"M"},{"code":"","market":"M"},{"market":"M"}])");
    // The caller owns both the returned list and the assets in it, hence the `qDeleteAll` and
    // `delete` below.
    QList<VakAsset *> *fetched = c->GetAsset();
    QCOMPARE(fetched->size(), 1); // assets without a code are skipped
    QCOMPARE(fetched->at(0)->code, QStringLiteral("X"));
    qDeleteAll(*fetched);
    delete fetched;
    // A successful `GetAsset` replaces the cached list: one entry remains, and A is gone.
    QCOMPARE(c->getAssetViewList().size(), 1);
    QVERIFY(c->getAssetView(QStringLiteral("A")).code.isEmpty());
    QCOMPARE(query(server.lastRequest().target)[QStringLiteral("access_token")], QStringLiteral("tok"));
}

void tst_CoreMarket::assetClassify()
{
    auto c = client(server);
    // The classify field appears as a reference object, as absent, and as a plain number.
    reply(server, "GET", "/v1/assets",
          R"([{"code":"A","classify":{"$ref":"classifies","$id":"c1","$db":"trade"}},
              {"code":"B"},
              {"code":"C","classify":17}])");
    const QList<VakAssetView> list = c->getAssetViewList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).classifyRef, QStringLiteral("classifies"));
    QCOMPARE(list.at(0).classifyId, QStringLiteral("c1"));
    QCOMPARE(list.at(0).classifyDb, QStringLiteral("trade"));
    QVERIFY(list.at(1).classifyRef.isEmpty() && list.at(1).classifyId.isEmpty() && list.at(1).classifyDb.isEmpty());
    // Only an object fills the classify fields; a missing or numeric classify leaves all three
    // empty.
    QVERIFY(list.at(2).classifyId.isEmpty());
}

void tst_CoreMarket::failedAssetFetchKeepsCache_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("empty") << QByteArray() << 200;
    QTest::newRow("empty list") << QByteArray("[]") << 200;
    QTest::newRow("error object") << QByteArray(R"({"error_code":401,"error":"expired_token"})") << 401;
    QTest::newRow("malformed") << QByteArray(R"([{"code":"A",)") << 200;
    QTest::newRow("html error") << QByteArray("<html>502 Bad Gateway</html>") << 502;
}

void tst_CoreMarket::failedAssetFetchKeepsCache()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    auto c = client(server);
    reply(server, "GET", "/v1/assets", R"([{"code":"A","market":"M","openingtime":"00:00-23:59"}])");
    QCOMPARE(c->getAssetViewList().size(), 1);
    // Scripts the row's body with the row's status code after the cache was filled by a good
    // reply.
    reply(server, "GET", "/v1/assets", body.toStdString(), 1, status);
    QList<VakAsset *> *fetched = c->GetAsset();
    // A failed fetch returns an empty list, yet the cached asset and its opening time survive;
    // compare the successful fetch in `assetListAndCache`, which replaced the cache.
    QVERIFY(fetched->isEmpty());
    delete fetched;
    QCOMPARE(c->getAssetViewList().size(), 1);
    QCOMPARE(c->getAssetView(QStringLiteral("A")).openingtime, QStringLiteral("00:00-23:59"));
}

void tst_CoreMarket::assetsFromService()
{
    auto c = client(real);
    // Replaces the "tok" token from `client()` with one the service issued for the demo user.
    auto *token = new VakUserToken(nullptr);
    token->access_token = service->issueToken(QStringLiteral("demo"));
    c->installUserToken(token);
    const QList<VakAssetView> list = c->getAssetViewList();
    // The exact counts, codes and opening times come from the service's seeded data.
    QCOMPARE(list.size(), 8);
    QCOMPARE(list.at(0).market, QStringLiteral("NYMEX"));
    QCOMPARE(list.at(0).code, QStringLiteral("CL"));
    QCOMPARE(c->getAssetView(QStringLiteral("HSI")).openingtime, QStringLiteral("09:15-12:00,13:00-16:30"));
    QCOMPARE(c->getAssetView(QStringLiteral("GC")).classifyDb, QStringLiteral("trade"));

    const QList<VakModeView> offers = c->getVakModeList(PlayTypeShortTerm);
    QCOMPARE(offers.size(), 8);
    QCOMPARE(offers.at(0).cycleview.size(), 3);
    QCOMPARE(offers.at(0).cycleview.at(0).time, QStringLiteral("60"));
    QCOMPARE(c->getCode_decimal(QStringLiteral("FX"), QStringLiteral("EURUSD")), 5);
    QCOMPARE(c->getCode_decimal(QStringLiteral("HKEX"), QStringLiteral("HSI")), 0);
    // HSI is absent from the long-term ids both before the long-term offers are fetched and after,
    // when that mode holds 7 asset ids.
    QVERIFY(!c->getMode_AssetIds(PlayTypeLongTerm).contains(QStringLiteral("HSI")));
    c->getVakModeList(PlayTypeLongTerm);
    QCOMPARE(c->getMode_AssetIds(PlayTypeLongTerm).size(), 7);
    QVERIFY(!c->getMode_AssetIds(PlayTypeLongTerm).contains(QStringLiteral("HSI")));
}

void tst_CoreMarket::assetFetchReenteredDuringWait()
{
    auto c = client(server);
    sim::Fault slow;
    // Delays every asset reply by 300 ms, so the outer call is still waiting when the timer fires.
    slow.delayMs = 300;
    server.setFault("GET", "/v1/assets", slow);
    // Two replies are scripted because both the outer and the re-entered call are expected to
    // fetch.
    reply(server, "GET", "/v1/assets", R"([{"code":"A"}])", 2);
    // A slot run by the wait's event loop asks for the list again on the same thread.
    int inner = -1;
    // Fires 50 ms in, inside the event loop that the outer call runs while it waits, so the inner
    // call re-enters on the same thread.
    QTimer::singleShot(50, this, [&c, &inner] { inner = c->getAssetViewList().size(); });
    QCOMPARE(c->getAssetViewList().size(), 1);
    // Polled, because `inner` is set from the timer slot rather than in line.
    QTRY_COMPARE(inner, 1);
    // Two requests: the re-entered call makes its own fetch instead of sharing the pending one,
    // and both calls end with one asset.
    QCOMPARE(countTo(server, "/v1/assets"), 2);
}

void tst_CoreMarket::offersWithCycles()
{
    auto c = client(server);
    // T1 has two full cycles, T2 has none, and T3's cycle array starts with a bare number.
    reply(server, "GET", "/v1/trades",
          R"([{"name":"n1","trade":"T1","market":"M","code":"X","decimal":2,"amounts":["50","100"],
               "cycle":[{"inprice":0.8,"outprice":0.05,"time":"60"},{"inprice":0.85,"outprice":0,"time":"300"}]},
              {"name":"n2","trade":"T2","market":"M","code":"Y","decimal":3},
              {"name":"n3","trade":"T3","market":"M","code":"Z","cycle":[7,{"time":"120"}]}])");
    const QList<VakModeView> offers = c->getVakModeList(PlayTypeSixtySeconds);
    // `PlayTypeSixtySeconds` is sent as mode 2.
    QCOMPARE(query(server.lastRequest().target)[QStringLiteral("mode")], QStringLiteral("2"));
    QCOMPARE(offers.size(), 3);
    QCOMPARE(offers.at(0).trade, QStringLiteral("T1"));
    QCOMPARE(offers.at(0).amounts, (QStringList{QStringLiteral("50"), QStringLiteral("100")}));
    QCOMPARE(offers.at(0).cycleview.size(), 2);
    QCOMPARE(offers.at(0).cycleview.at(0).inprice, 0.8);
    QCOMPARE(offers.at(0).cycleview.at(1).time, QStringLiteral("300"));
    QVERIFY(offers.at(1).cycleview.isEmpty());
    QCOMPARE(offers.at(2).cycleview.size(), 2);
    // A non-object cycle entry still takes a slot, with price 0 and an empty time, so the next
    // entry stays at index 1.
    QCOMPARE(offers.at(2).cycleview.at(0).inprice, 0.0);
    QVERIFY(offers.at(2).cycleview.at(0).time.isEmpty());
    QCOMPARE(offers.at(2).cycleview.at(1).time, QStringLiteral("120"));
}

void tst_CoreMarket::offersRefillCaches()
{
    auto c = client(server);
    // X carries decimal 5 and Y none; both are listed under the sixty-seconds mode in reply order.
    reply(server, "GET", "/v1/trades", R"([{"market":"M","code":"X","decimal":5},{"market":"M","code":"Y"}])");
    c->getVakModeList(PlayTypeSixtySeconds);
    QCOMPARE(c->getMode_AssetIds(PlayTypeSixtySeconds), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    // Fetching one mode leaves the other modes' id lists empty.
    QVERIFY(c->getMode_AssetIds(PlayTypeShortTerm).isEmpty());
    reply(server, "GET", "/v1/trades", R"([{"market":"M","code":"Y","decimal":1}])");
    c->getVakModeList(PlayTypeSixtySeconds);
    // The mode's id list is replaced as a whole by the refreshed reply.
    QCOMPARE(c->getMode_AssetIds(PlayTypeSixtySeconds), QStringList{QStringLiteral("Y")});
    // Decimals of earlier offers stay; the refreshed offer's replace its old ones.
    QCOMPARE(c->getCode_decimal(QStringLiteral("M"), QStringLiteral("X")), 5);
    QCOMPARE(c->getCode_decimal(QStringLiteral("M"), QStringLiteral("Y")), 1);
}

void tst_CoreMarket::failedOfferFetchKeepsCaches_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("error object") << QByteArray(R"({"error_code":400,"error":"参数值非法: mode"})");
    QTest::newRow("malformed") << QByteArray("[{\"code\":");
    QTest::newRow("offer without code") << QByteArray(R"([{"market":"M","decimal":7}])");
}

void tst_CoreMarket::failedOfferFetchKeepsCaches()
{
    QFETCH(QByteArray, body);
    auto c = client(server);
    reply(server, "GET", "/v1/trades", R"([{"market":"M","code":"X","decimal":5}])");
    c->getVakModeList(PlayTypeSixtySeconds);
    reply(server, "GET", "/v1/trades", body.toStdString());
    // A failed fetch returns an empty list but leaves the mode's ids and the cached decimals
    // untouched.
    QVERIFY(c->getVakModeList(PlayTypeSixtySeconds).isEmpty());
    QCOMPARE(c->getMode_AssetIds(PlayTypeSixtySeconds), QStringList{QStringLiteral("X")});
    QCOMPARE(c->getCode_decimal(QStringLiteral("M"), QStringLiteral("X")), 5);
    QCOMPARE(c->getCode_decimal(QString(), QString()), 3); // nothing cached under ":"
}

void tst_CoreMarket::decimals_data()
{
    // The `decimal` column holds raw JSON text that is placed unquoted into the reply body.
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<int>("expected");
    // Values from 0 to 100 are kept. Outside that range, including 101, -1 and anything beyond
    // int, the result is 3. A fraction is truncated, 2.9 giving 2, a quoted number is read, and
    // null gives 0.
    QTest::newRow("5") << "5" << 5;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("100") << "100" << 100;
    QTest::newRow("101 -> 3") << "101" << 3;
    QTest::newRow("-1 -> 3") << "-1" << 3;
    QTest::newRow("2.9 truncated") << "2.9" << 2;
    QTest::newRow("text number") << "\"4\"" << 4;
    QTest::newRow("missing -> 0") << "null" << 0;
    QTest::newRow("huge -> 3") << "1e300" << 3;
    QTest::newRow("huge negative -> 3") << "-1e300" << 3;
    // One more than the largest 32-bit int.
    QTest::newRow("just past int -> 3") << "2147483648" << 3;
}

void tst_CoreMarket::decimals()
{
    QFETCH(QString, decimal);
    QFETCH(int, expected);
    auto c = client(server);
    // `%1` takes the row's text as is, so `"\"4\""` becomes a JSON string and "null" a JSON null.
    reply(server, "GET", "/v1/trades", ss(QStringLiteral(R"([{"market":"M","code":"D","decimal":%1}])").arg(decimal)));
    QCOMPARE(c->getVakModeList(PlayTypeShortTerm).size(), 1);
    QCOMPARE(c->getCode_decimal(QStringLiteral("M"), QStringLiteral("D")), expected);
    // A market and code pair that was never cached yields the default of 3.
    QCOMPARE(c->getCode_decimal(QStringLiteral("M"), QStringLiteral("not cached")), 3);
}

void tst_CoreMarket::openingHours_data()
{
    QTest::addColumn<QString>("openingTime");
    QTest::addColumn<QTime>("serverTime");
    QTest::addColumn<bool>("open");

    // Comma-separated ranges, each written as start-end in hours and minutes.
    const QString day = QStringLiteral("09:00-11:30,13:00-15:00");
    // Both ends count as open, to the millisecond: 11:30:00.000 is open, 11:30:00.001 is not.
    QTest::newRow("end of first range") << day << QTime(11, 30, 0, 0) << true;
    QTest::newRow("1 ms after") << day << QTime(11, 30, 0, 1) << false;
    QTest::newRow("lunch") << day << QTime(12, 0) << false;
    QTest::newRow("start of second") << day << QTime(13, 0) << true;
    QTest::newRow("end of second") << day << QTime(15, 0) << true;
    QTest::newRow("before opening") << day << QTime(8, 59, 59, 999) << false;
    // A range whose end precedes its start is never open, on either side of midnight.
    QTest::newRow("no wrap past midnight 23:00") << "22:00-02:00" << QTime(23, 0) << false;
    QTest::newRow("no wrap past midnight 01:00") << "22:00-02:00" << QTime(1, 0) << false;
    // Ranges with three parts or an empty start are ignored.
    QTest::newRow("three parts") << "09:00-10:00-11:00" << QTime(9, 30) << false;
    QTest::newRow("one part") << "-09:00" << QTime(8, 0) << false;
    // An unparsable start acts as the start of the day, giving open from 00:00 through 10:00. An
    // unparsable end is never open.
    QTest::newRow("start unparsable") << "x-10:00" << QTime(0, 0) << true;
    QTest::newRow("start unparsable after end") << "x-10:00" << QTime(10, 0, 1) << false;
    QTest::newRow("end unparsable") << "09:00-y" << QTime(9, 30) << false;
    QTest::newRow("empty parts dropped") << ",,09:00-10:00,," << QTime(9, 30) << true;
    QTest::newRow("empty text") << "" << QTime(9, 30) << false;
}

void tst_CoreMarket::openingHours()
{
    QFETCH(QString, openingTime);
    QFETCH(QTime, serverTime);
    QFETCH(bool, open);

    auto c = client(server);
    // Built with `QJsonDocument` so that any opening-time text is escaped into valid JSON.
    QJsonObject asset{{QStringLiteral("code"), QStringLiteral("H")}, {QStringLiteral("openingtime"), openingTime}};
    reply(server, "GET", "/v1/assets", ss(QString::fromUtf8(QJsonDocument(QJsonArray{asset}).toJson())));
    // Fills the cache before the clock moves; the fetch must happen first.
    c->getAssetViewList();
    // Same date as `init`; only the time of day changes, and the scripted time endpoint reports
    // the new value as well.
    FakeClock::now() = QDateTime(QDate(2016, 7, 8), serverTime, Qt::LocalTime).toMSecsSinceEpoch();
    QCOMPARE(c->getAssetIsOpen(QStringLiteral("H")), open);
    // The opening-time text is returned as stored, even when it cannot be parsed.
    QCOMPARE(c->getAssetOpenTimeSesc(QStringLiteral("H")), openingTime);
    // An asset that is not cached counts as closed.
    QVERIFY(!c->getAssetIsOpen(QStringLiteral("not cached")));
}

void tst_CoreMarket::historyParsing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("bars");
    QTest::addColumn<double>("firstNew");
    QTest::addColumn<double>("firstClose");

    // Plain array of bars.
    QTest::newRow("plain list") << QByteArray(R"([{"new":1.5,"close":1.4},{"new":2.5,"close":2.4}])") << 2 << 1.5
                                << 1.4;
    // Bars wrapped in an object under "data".
    QTest::newRow("list inside object")
        << QByteArray(R"({"code":0,"data":[{"new":3.25,"close":3,"datetime":"2016-07-08 10:00:00"}],"n":1})") << 1
        << 3.25 << 3.0;
    // A lone object still gives one bar, whose New reads as 0 while close is 9.
    QTest::newRow("one object without brackets") << QByteArray(R"({"new":9.5,"close":9})") << 1 << 0.0 << 9.0;
    // Sound behaviour: the service's error object is not drawn as a bar at price 0.
    QTest::newRow("error object") << QByteArray(R"({"error_code":401,"error":"auth failed"})") << 0 << 0.0 << 0.0;
    QTest::newRow("empty reply") << QByteArray() << 0 << 0.0 << 0.0;
    QTest::newRow("empty list") << QByteArray("[]") << 0 << 0.0 << 0.0;
    // The HTML body contains brackets yet yields no bars.
    QTest::newRow("not json") << QByteArray("<html>[error]</html>") << 0 << 0.0 << 0.0;
    QTest::newRow("malformed") << QByteArray(R"([{"new":1.5,"close")") << 0 << 0.0 << 0.0;
}

void tst_CoreMarket::historyParsing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, bars);
    QFETCH(double, firstNew);
    QFETCH(double, firstClose);

    auto c = client(server);
    // `QouteTimeMinute1` requests `/minutes/1`.
    reply(server, "GET", "/minutes/1", body.toStdString());
    const QList<VakQouteDataView> list =
        c->GetQouteDataView(QouteTimeMinute1, QStringLiteral("M"), QStringLiteral("C"), QString(), QString(), 100);
    QCOMPARE(list.size(), bars);
    // Bar values are compared only when the row expects at least one bar.
    if (bars > 0) {
        QCOMPARE(list.at(0).New, firstNew);
        QCOMPARE(list.at(0).close, firstClose);
    }
}

void tst_CoreMarket::historyRequest()
{
    auto c = client(server);
    reply(server, "GET", "/minutes/5", "[]");
    // The market has non-ASCII letters and a space, and the code has an ampersand; both come back
    // intact below, so the values are percent-encoded in the query.
    c->GetQouteDataView(QouteTimeMinute5, QStringLiteral("上海 A"), QStringLiteral("C&D"),
                        QStringLiteral("2016-07-08 09:00:00"), QStringLiteral("2016-07-08 10:00:00"), 50);
    const sim::RecordedRequest request = server.lastRequest();
    QCOMPARE(request.path, std::string("/minutes/5"));
    auto q = query(request.target);
    QCOMPARE(q[QStringLiteral("market")], QStringLiteral("上海 A"));
    QCOMPARE(q[QStringLiteral("code")], QStringLiteral("C&D"));
    QCOMPARE(q[QStringLiteral("start")], QStringLiteral("2016-07-08 09:00:00"));
    QCOMPARE(q[QStringLiteral("end")], QStringLiteral("2016-07-08 10:00:00"));
    QCOMPARE(q[QStringLiteral("limit")], QStringLiteral("50"));
    // The `auth` parameter equals the value from `VakAPIs::Instance->getQouteAuth()`.
    QCOMPARE(q[QStringLiteral("auth")], VakAPIs::Instance->getQouteAuth());

    // GetQouteData asks for the latest 100 bars and hands the records over.
    reply(server, "GET", "/hours", R"({"list":[{"new":1,"close":2},{"new":3,"close":4}]})");
    // The caller owns the list and each record; both are freed at the end.
    QList<VakQouteData *> *records = c->GetQouteData(QouteTimeHour, QStringLiteral("M"), QStringLiteral("C"));
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(1)->New, 3.0);
    // `GetQouteData` sends a limit of 100.
    QCOMPARE(query(server.lastRequest().target)[QStringLiteral("limit")], QStringLiteral("100"));
    qDeleteAll(*records);
    delete records;
}

void tst_CoreMarket::historyFromService()
{
    auto c = client(real);
    // Ten one-minute bars generated by the service for FX EURUSD.
    const QList<VakQouteDataView> bars =
        c->GetQouteDataView(QouteTimeMinute1, QStringLiteral("FX"), QStringLiteral("EURUSD"), QString(), QString(), 10);
    QCOMPARE(bars.size(), 10);
    for (const VakQouteDataView &bar : bars) {
        QCOMPARE(bar.market, QStringLiteral("FX"));
        QVERIFY(bar.New > 0);
        QCOMPARE(bar.New, bar.close); // the service's "new" reached the record
        QVERIFY(bar.low <= bar.high);
    }
    QVERIFY(bars.at(0).datetime > bars.at(9).datetime); // newest first
}

QTEST_MAIN(tst_CoreMarket)
#include "tst_coremarket.moc"
