// Order records: an order with its trade offer and instrument, a page of orders, and the flat
// order View the screens keep.
#include "jsonhelper.h"
#include "vakorder.h"

#include <QPointer>
#include <QtTest>

namespace {

// A single-order reply as the trade server writes it.
const char *const orderReply =
    R"({"_id":"57c8d9e0f1a2b3c4d5e6f708","status":110,"direction":1,"created":"2016-07-08T02:31:05.123Z",)"
    R"("buyQoute":45.72,"money":100,"no":"201607080231050001","__v":0,"user":"5763a1d0e4b0",)"
    R"("cycle":"60","expired":"2016-07-08T02:32:05.123Z","mode":2,"win":1,"endQoute":45.81,)"
    R"("profit":80.5,"message":"到期结算","inprice":0.805,"outprice":0.1,)"
    R"("trade":{"cycle":["60","120"],"createtime":"2016-06-01T00:00:00.000Z","minprice":"50",)"
    R"("inprice":0.8,"mode":2,"_id":"57b1c2d3e4","maxprice":"5000","amounts":["50","100"],)"
    R"("created":"2016-06-01T00:00:00.000Z","assets":"5763a1d0e4b0c1a2","outprice":0.1,"status":1},)"
    R"("assets":{"_id":"5763a1d0e4b0c1a2","code":"CL","name":"美原油","decimal":2,"isgroup":true,)"
    R"("intro":"NYMEX原油","openingday":5,"openingtime":"06:00-23:59","market":"NYMEX","quotation":"USD/bbl"}})";

// Builds an order the way the client core does: scalars through the bridge, then the two
// nested records from their sub-objects.
VakOrderData *buildOrder(const QVariantMap &map)
{
    // The order and the trade and asset records made here have no QObject parent. The caller
    // deletes the order, which frees both nested records with it. A missing or non-object "trade"
    // or "assets" value becomes an empty map, so that record keeps its defaults.
    auto *order = new VakOrderData(nullptr);
    // Fills only the order's own scalar fields. Nested objects in the map never reach the trade or
    // asset pointers, which is why they are filled separately below.
    JsonHelper::FillObj(map, order);
    auto *trade = new VakTrade(nullptr);
    JsonHelper::FillObj(map.value(QStringLiteral("trade")).toMap(), trade);
    // setTrade deletes the default trade record the constructor made, so replacing it leaks
    // nothing.
    order->setTrade(trade);
    auto *asset = new VakAsset(nullptr);
    JsonHelper::FillObj(map.value(QStringLiteral("assets")).toMap(), asset);
    order->setAssets(asset);
    return order;
}

} // namespace

class TstOrderRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void fillLeavesNestedRecordsAlone();
    void viewFromFullOrder();
    void openingdayAccessors();
    void replacingNestedRecordsFreesTheOldOnes();
    void orderDeletesItsNestedRecords();
    void viewWithMissingNestedRecordKeepsDefaults();
    void nullOrderLeavesViewUnchanged();
    void pageFromPagedReply();
    void pageDoesNotDeleteItsRecords();
    void copyFromSourceDoesNotShareNestedRecords();
};

void TstOrderRecords::defaults()
{
    VakOrderInfo info(nullptr);
    // A fresh page descriptor reads as page 1 of size 1, with a total of 0.
    QCOMPARE(info.total, 0);
    QCOMPARE(info.page, 1);
    QCOMPARE(info.size, 1);

    VakOrderData order(nullptr);
    QVERIFY(order._id.isEmpty() && order.no.isEmpty() && order.message.isEmpty());
    QCOMPARE(order.status, 0);
    QCOMPARE(order.money, 0.0);
    // Each order starts with its own default trade record but no asset, so code reading assets()
    // must allow for null.
    QVERIFY(order.trade());
    QVERIFY(order.trade()->cycle.isEmpty() && order.trade()->amounts.isEmpty());
    QCOMPARE(order.trade()->inprice, 0.0);
    QCOMPARE(order.trade()->status, 0);
    QVERIFY(!order.assets());
    // The default trade has no parent, so it is the order's destructor, not QObject ownership,
    // that frees it.
    QVERIFY(!order.trade()->parent());

    VakOrder page(nullptr);
    // The page makes its info without a parent and starts with an empty order list.
    QVERIFY(page.info && !page.info->parent());
    QVERIFY(page.data && page.data->isEmpty());
}

void TstOrderRecords::fillLeavesNestedRecordsAlone()
{
    VakOrderData order(nullptr);
    VakTrade *trade = order.trade();
    // Fills from the raw reply text. The scalars land, but the reply's nested trade and assets
    // objects leave the pointers as they were.
    JsonHelper::FillObj(QString::fromUtf8(orderReply), &order);
    // The same default trade object survives the fill with an empty _id, and assets stays null
    // despite the reply's assets object.
    QCOMPARE(order.trade(), trade);
    QVERIFY(!order.assets());
    QCOMPARE(order._id, QStringLiteral("57c8d9e0f1a2b3c4d5e6f708"));
    QCOMPARE(order.status, 110);
    QCOMPARE(order.money, 100.0);
    QCOMPARE(order.message, QStringLiteral("到期结算"));
    QVERIFY(trade->_id.isEmpty());

    // Through the property system the pointer is the member itself.
    QCOMPARE(order.property("trade").value<VakTrade *>(), trade);
}

void TstOrderRecords::viewFromFullOrder()
{
    VakOrderData *order = buildOrder(JsonHelper::ToMap(QString::fromUtf8(orderReply)));
    VakOrderDataView view;
    // toView copies values out of the order and keeps no pointer to it, so the order can be
    // deleted straight after.
    view.toView(order);
    delete order;

    QCOMPARE(view._id, QStringLiteral("57c8d9e0f1a2b3c4d5e6f708"));
    QCOMPARE(view.status, 110);
    QCOMPARE(view.direction, 1);
    QCOMPARE(view.created, QStringLiteral("2016-07-08T02:31:05.123Z"));
    QCOMPARE(view.buyQoute, 45.72);
    QCOMPARE(view.money, 100.0);
    QCOMPARE(view.no, QStringLiteral("201607080231050001"));
    QCOMPARE(view.__v, 0);
    QCOMPARE(view.user, QStringLiteral("5763a1d0e4b0"));
    QCOMPARE(view.cycle, QStringLiteral("60"));
    QCOMPARE(view.expired, QStringLiteral("2016-07-08T02:32:05.123Z"));
    QCOMPARE(view.mode, 2);
    QCOMPARE(view.win, 1);
    QCOMPARE(view.endQoute, 45.81);
    QCOMPARE(view.profit, 80.5);
    QCOMPARE(view.message, QStringLiteral("到期结算"));
    // The order's own inprice 0.805 and the trade's inprice 0.8 share a key name but land in
    // separate fields. The trade's values carry the trade prefix.
    QCOMPARE(view.inprice, 0.805);
    QCOMPARE(view.outprice, 0.1);
    QCOMPARE(view.tradeCreatetime, QStringLiteral("2016-06-01T00:00:00.000Z"));
    QCOMPARE(view.tradeMinprice, QStringLiteral("50"));
    QCOMPARE(view.tradeInprice, 0.8);
    QCOMPARE(view.tradeMaxprice, QStringLiteral("5000"));
    QCOMPARE(view.tradeAmounts, (QStringList{"50", "100"}));
    QCOMPARE(view.tradeOutprice, 0.1);
    QCOMPARE(view.assetCode, QStringLiteral("CL"));
    QCOMPARE(view.assetName, QStringLiteral("美原油"));
    QCOMPARE(view.assetDecimal, 2);
    QCOMPARE(view.assetIsgroup, true);
    QCOMPARE(view.assetIntro, QStringLiteral("NYMEX原油"));
    QCOMPARE(view.openingday(), 5);
    QCOMPARE(view.assetOpeningtime, QStringLiteral("06:00-23:59"));
    QCOMPARE(view.assetMarket, QStringLiteral("NYMEX"));
    QCOMPARE(view.assetQuotation, QStringLiteral("USD/bbl"));
}

void TstOrderRecords::openingdayAccessors()
{
    VakOrderDataView view;
    QCOMPARE(view.openingday(), 0);
    VakOrderData order(nullptr);
    order.setAssets(new VakAsset(nullptr));
    order.assets()->openingday = 5;
    order.assets()->code = QStringLiteral("CL");
    // An asset holding only a code and an opening day is enough for toView to fill the asset
    // fields.
    view.toView(&order);
    QCOMPARE(view.openingday(), 5);

    const VakOrderDataView before = view;
    // setOpeningday changes that one value. The snapshot taken before shows that the code and
    // decimal stay as they were.
    view.setOpeningday(7);
    QCOMPARE(view.openingday(), 7);
    QCOMPARE(view.assetCode, before.assetCode);
    QCOMPARE(view.assetDecimal, before.assetDecimal);
}

void TstOrderRecords::replacingNestedRecordsFreesTheOldOnes()
{
    VakOrderData order(nullptr);
    // QPointer clears itself when its object is destroyed, so a null guard proves that setTrade
    // deleted the replaced record.
    QPointer<VakTrade> defaultTrade = order.trade();
    auto *trade = new VakTrade(nullptr);
    order.setTrade(trade);
    QVERIFY2(!defaultTrade, "the replaced default trade record is freed");
    // Passing the record already held must not delete it, or the order would keep a dangling
    // pointer.
    order.setTrade(trade); // the same record again is kept
    QCOMPARE(order.trade(), trade);

    QPointer<VakAsset> firstAsset = new VakAsset(nullptr);
    order.setAssets(firstAsset);
    QPointer<VakAsset> secondAsset = new VakAsset(nullptr);
    // Writing the assets property goes through the same replacing path: setProperty returns true
    // and the first asset is freed.
    QVERIFY(order.setProperty("assets", QVariant::fromValue<VakAsset *>(secondAsset.data())));
    QVERIFY(!firstAsset);
    QCOMPARE(order.assets(), secondAsset.data());
}

void TstOrderRecords::orderDeletesItsNestedRecords()
{
    auto *order = buildOrder(JsonHelper::ToMap(QString::fromUtf8(orderReply)));
    QPointer<VakTrade> trade = order->trade();
    QPointer<VakAsset> asset = order->assets();
    auto *classify = new VakClassify(nullptr);
    QPointer<VakClassify> classifyGuard = classify;
    // The asset takes the classify record, so deleting the order frees the whole chain: trade,
    // asset and the asset's classify.
    asset->setClassify(classify);
    delete order;
    QVERIFY(!trade);
    QVERIFY(!asset);
    QVERIFY(!classifyGuard);

    // With no asset set, deleting the order still frees the default trade it created.
    auto *withoutAsset = new VakOrderData(nullptr);
    QPointer<VakTrade> onlyTrade = withoutAsset->trade();
    delete withoutAsset;
    QVERIFY(!onlyTrade);
}

void TstOrderRecords::viewWithMissingNestedRecordKeepsDefaults()
{
    // A reply whose "trade" and "assets" are null clears both pointers through the bridge.
    VakOrderData nulled(nullptr);
    // Unlike nested objects, explicit JSON nulls reach the setters and clear both pointers, so
    // trade() can be null after a fill.
    JsonHelper::FillObj(QStringLiteral(R"({"_id":"n1","trade":null,"assets":null,"money":20})"), &nulled);
    QVERIFY(!nulled.trade());
    QVERIFY(!nulled.assets());

    // A View reused from a full order: the trade and asset fields fall back to their defaults.
    VakOrderData *full = buildOrder(JsonHelper::ToMap(QString::fromUtf8(orderReply)));
    VakOrderDataView view;
    view.toView(full);
    delete full;
    QCOMPARE(view.assetCode, QStringLiteral("CL"));

    // Filling from an order without nested records resets those fields to the View's defaults
    // instead of keeping the previous order's values. Status 0 shows that the order's own fields
    // are overwritten from its defaults as well.
    view.toView(&nulled);
    const VakOrderDataView fresh;
    QCOMPARE(view._id, QStringLiteral("n1"));
    QCOMPARE(view.money, 20.0);
    QCOMPARE(view.status, 0);
    QCOMPARE(view.tradeCreatetime, fresh.tradeCreatetime);
    QCOMPARE(view.tradeMinprice, fresh.tradeMinprice);
    QCOMPARE(view.tradeInprice, fresh.tradeInprice);
    QCOMPARE(view.tradeMaxprice, fresh.tradeMaxprice);
    QCOMPARE(view.tradeAmounts, fresh.tradeAmounts);
    QCOMPARE(view.tradeOutprice, fresh.tradeOutprice);
    QCOMPARE(view.assetCode, fresh.assetCode);
    QCOMPARE(view.assetName, fresh.assetName);
    QCOMPARE(view.assetDecimal, fresh.assetDecimal);
    QCOMPARE(view.assetIsgroup, fresh.assetIsgroup);
    QCOMPARE(view.assetIntro, fresh.assetIntro);
    QCOMPARE(view.openingday(), fresh.openingday());
    QCOMPARE(view.assetOpeningtime, fresh.assetOpeningtime);
    QCOMPARE(view.assetMarket, fresh.assetMarket);
    QCOMPARE(view.assetQuotation, fresh.assetQuotation);

    // Only one of them missing: the other one still fills its fields.
    VakOrderData tradeOnly(nullptr);
    // This order keeps its default trade but has no asset. Maxprice 900 reaches the View, while
    // the asset fields stay at their defaults.
    tradeOnly.trade()->maxprice = QStringLiteral("900");
    view.toView(&tradeOnly);
    QCOMPARE(view.tradeMaxprice, QStringLiteral("900"));
    QVERIFY(view.assetName.isEmpty());
}

void TstOrderRecords::nullOrderLeavesViewUnchanged()
{
    VakOrderDataView view;
    view._id = QStringLiteral("keep");
    view.setOpeningday(3);
    // A null order leaves every field alone, including the opening day set through the accessor.
    view.toView(nullptr);
    QCOMPARE(view._id, QStringLiteral("keep"));
    QCOMPARE(view.openingday(), 3);
}

void TstOrderRecords::pageFromPagedReply()
{
    const QString reply = QStringLiteral(R"({"total":23,"page":2,"size":10,"data":[)") + QString::fromUtf8(orderReply) +
                          QStringLiteral(R"(,{"_id":"second","status":1},"not-an-object"]})");
    auto *page = new VakOrder(nullptr);
    // The info reads total, page and size from the top level of the same reply. The data array is
    // built by hand below.
    JsonHelper::FillObj(reply, page->info);
    const QVariantList elements = JsonHelper::ToMap(reply).value(QStringLiteral("data")).toList();
    // Every element becomes an order, even the bare string, whose toMap is an empty map. That
    // gives three entries, with none skipped.
    for (const QVariant &element : elements)
        page->data->append(buildOrder(element.toMap()));

    QCOMPARE(page->info->total, 23);
    QCOMPARE(page->info->page, 2);
    QCOMPARE(page->info->size, 10);
    QCOMPARE(page->data->size(), 3);

    QList<VakOrderDataView> views;
    for (VakOrderData *order : qAsConst(*page->data)) {
        VakOrderDataView view;
        view.toView(order);
        views.append(view);
    }
    // The page does not delete its orders, so they are freed here before the page itself. The
    // views already hold copies.
    qDeleteAll(*page->data);
    delete page;

    QCOMPARE(views[0].assetName, QStringLiteral("美原油"));
    QCOMPARE(views[1]._id, QStringLiteral("second"));
    QCOMPARE(views[1].status, 1);
    // The second element has no assets key, so its asset fields are empty. The third, from the
    // string, is a default order with status 0.
    QVERIFY(views[1].assetCode.isEmpty());
    QVERIFY(views[2]._id.isEmpty());
    QCOMPARE(views[2].status, 0);
}

void TstOrderRecords::pageDoesNotDeleteItsRecords()
{
    auto *page = new VakOrder(nullptr);
    QList<QPointer<VakOrderData>> records;
    for (int i = 0; i < 3; ++i) {
        auto *order = new VakOrderData(nullptr);
        order->_id = QString::number(i);
        records.append(order);
        page->data->append(order);
    }
    QPointer<VakOrderInfo> info = page->info;
    // Deleting the page frees its info but leaves every listed order alive, so the caller must
    // delete them.
    delete page;
    QVERIFY(!info);
    for (const QPointer<VakOrderData> &record : records) {
        QVERIFY(record);
        delete record.data();
    }
}

void TstOrderRecords::copyFromSourceDoesNotShareNestedRecords()
{
    auto *source = new VakOrderData(nullptr);
    source->setObjectName(QStringLiteral("orig"));
    source->_id = QStringLiteral("abc");
    source->money = 50.0;
    source->setAssets(new VakAsset(nullptr));
    QPointer<VakTrade> sourceTrade = source->trade();

    // Building from the source copies the scalars and the object name. The copy gets a new trade
    // of its own, and the source's asset is not carried over.
    auto *copy = new VakOrderData(source);
    // Detaching the copy from any parent keeps it alive when the source is deleted below.
    copy->setParent(nullptr);
    QCOMPARE(copy->_id, QStringLiteral("abc"));
    QCOMPARE(copy->money, 50.0);
    QCOMPARE(copy->objectName(), QStringLiteral("orig"));
    // Because the trade records are separate, deleting the source frees only its own trade and the
    // copy's pointer stays valid.
    QVERIFY(copy->trade() && copy->trade() != sourceTrade.data());
    QVERIFY(!copy->assets());

    delete source;
    QVERIFY(!sourceTrade);
    VakOrderDataView view;
    view.toView(copy); // still a live, fully owned record
    QCOMPARE(view._id, QStringLiteral("abc"));
    delete copy;

    VakOrder namedPage(nullptr);
    namedPage.setObjectName(QStringLiteral("page"));
    // The page copy takes the object name but builds its own info, so the two pages never share
    // one.
    VakOrder pageCopy(&namedPage);
    QCOMPARE(pageCopy.objectName(), QStringLiteral("page"));
    QVERIFY(pageCopy.info != namedPage.info);
}

// Runs the slots under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TstOrderRecords)
#include "tst_orderrecords.moc"
