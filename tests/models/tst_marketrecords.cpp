// Market records (price bars, latest prices, assets, trade offers) filled from server replies
// through the JSON bridge, and their Views.
#include "jsonhelper.h"
#include "vakasset.h"
#include "vakmode.h"
#include "vakqoutecompaire.h"
#include "vakqoutedata.h"
#include "vakqoutesimple.h"

#include <QPointer>
#include <QtTest>

// Tests that market records are filled by JsonHelper::FillObj from server reply text or maps, and
// then copied into plain View structs by toView or toVoew. The usual path is for ToMapList to
// split a reply array into maps, FillObj to write each map into a record's properties, and a View
// to copy the record's fields so it outlives the record. Nested objects (classify, cycle) are
// filled separately and attached by hand, because FillObj leaves them unset. Other cases check
// that an asset frees its classify record when it is replaced or destroyed, and which constructors
// copy fields from the object passed to them. They also check that a null record leaves a View
// untouched and that mistyped server values leave defaults.
class TstMarketRecords : public QObject
{
    Q_OBJECT

private slots:
    void qouteDataFromHistoryReply();
    void qouteDataViewKeepsItsConstructionTime();
    void qouteSimpleFromLatestPriceReply();
    void assetWithClassifyFromAssetList();
    void assetViewWithoutClassifyKeepsClassifyFields();
    void assetOwnsItsClassify();
    void modeWithCyclesFromModeList();
    void copyFromSource();
    void nullRecordLeavesViewsUnchanged();
    void badServerValuesLeaveDefaults();
};

void TstMarketRecords::qouteDataFromHistoryReply()
{
    // One bar of a minutes reply, after the request has renamed "new" to "New".
    const QString element = QStringLiteral(
        R"({"code":"CL","market":"NYMEX","datetime":"2016-07-08T02:31:00.000Z","high":45.87,)"
        R"("low":45.61,"New":45.72,"close":45.70,"open":45.65,"time_to_chart_double":63603570660.0,"vol":12})");
    // A fresh record starts at zero and empty text, so the later checks show that each value came
    // from the reply.
    VakQouteData record(nullptr);
    QCOMPARE(record.high, 0.0);
    QCOMPARE(record.New, 0.0);
    QVERIFY(record.code.isEmpty());

    JsonHelper::FillObj(element, &record);
    VakQouteDataView view;
    view.toVoew(&record);
    QCOMPARE(view.code, QStringLiteral("CL"));
    QCOMPARE(view.market, QStringLiteral("NYMEX"));
    QCOMPARE(view.datetime, QStringLiteral("2016-07-08T02:31:00.000Z"));
    QCOMPARE(view.high, 45.87);
    QCOMPARE(view.low, 45.61);
    QCOMPARE(view.New, 45.72);
    QCOMPARE(view.close, 45.70);
    QCOMPARE(view.open, 45.65);
    // The chart time is copied as the same double, with no conversion.
    QCOMPARE(view.time_to_chart_double, 63603570660.0);
}

// The View stamps localTime in local time when it is constructed, and copying a record into it
// must not change that stamp.
void TstMarketRecords::qouteDataViewKeepsItsConstructionTime()
{
    const QDateTime before = QDateTime::currentDateTime();
    VakQouteDataView view;
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(view.localTime >= before && view.localTime <= after);
    QCOMPARE(view.localTime.timeSpec(), Qt::LocalTime);

    const QDateTime made = view.localTime;
    // The short wait means a reset stamp would differ from the one saved.
    QTest::qWait(5);
    VakQouteData record(nullptr);
    record.open = 1.5;
    view.toVoew(&record);
    QCOMPARE(view.localTime, made);
    QCOMPARE(view.open, 1.5);
}

// Each map fills its own record, which is copied into a View and deleted; the Views keep their
// values because they hold copies.
void TstMarketRecords::qouteSimpleFromLatestPriceReply()
{
    const QList<QVariantMap> list = JsonHelper::ToMapList(
        QStringLiteral(R"([{"code":"XAU","time":"2016-07-08T02:31:05.123Z","value":1362.35,"open":1358.1,"low":1355.0,)"
                       R"("high":1366.8,"close":1359.9,"market":"SGE"},{"code":"CL","market":"NYMEX","value":45.7}])"));
    QCOMPARE(list.size(), 2);

    QList<VakQouteSimpleView> views;
    for (const QVariantMap &map : list) {
        auto *record = new VakQouteSimple(nullptr);
        JsonHelper::FillObj(map, record);
        VakQouteSimpleView view;
        view.toView(record);
        views.append(view);
        delete record;
    }
    QCOMPARE(views[0].code, QStringLiteral("XAU"));
    QCOMPARE(views[0].market, QStringLiteral("SGE"));
    QCOMPARE(views[0].time, QStringLiteral("2016-07-08T02:31:05.123Z"));
    QCOMPARE(views[0].value, 1362.35);
    QCOMPARE(views[0].open, 1358.1);
    QCOMPARE(views[0].low, 1355.0);
    QCOMPARE(views[0].high, 1366.8);
    QCOMPARE(views[0].close, 1359.9);
    // Keys missing in the second element keep the defaults.
    QCOMPARE(views[1].value, 45.7);
    QVERIFY(views[1].time.isEmpty());
    QCOMPARE(views[1].open, 0.0);
    QCOMPARE(views[1].close, 0.0);
}

// classify arrives as a nested object with $ref, $id and $db keys, and the View flattens these
// into classifyRef, classifyId and classifyDb.
void TstMarketRecords::assetWithClassifyFromAssetList()
{
    const QString reply = QStringLiteral(
        R"([{"_id":"5763a1d0e4b0c1a2b3c4d5e6","code":"XAU","name":"现货黄金","decimal":2,"isgroup":true,)"
        R"("intro":"伦敦金","openingday":5,"openingtime":"09:00-11:30,13:00-15:00","market":"SGE",)"
        R"("quotation":"USD/oz","classify":{"$ref":"classify","$id":"57a0b1c2","$db":"quorin"}}])");
    const QList<QVariantMap> list = JsonHelper::ToMapList(reply);
    QCOMPARE(list.size(), 1);

    auto *asset = new VakAsset(nullptr);
    JsonHelper::FillObj(list.first(), asset);
    QVERIFY(!asset->classify()); // the bridge cannot make a nested record
    auto *classify = new VakClassify(nullptr);
    // The nested map fills a separate record, which setClassify hands to the asset; deleting the
    // asset below also frees it, while the View keeps its copies.
    JsonHelper::FillObj(list.first().value(QStringLiteral("classify")).toMap(), classify);
    asset->setClassify(classify);

    QCOMPARE(asset->property("code").toString(), QStringLiteral("XAU"));
    VakAssetView view;
    view.toView(asset);
    delete asset;

    QCOMPARE(view._id, QStringLiteral("5763a1d0e4b0c1a2b3c4d5e6"));
    QCOMPARE(view.code, QStringLiteral("XAU"));
    QCOMPARE(view.name, QStringLiteral("现货黄金"));
    QCOMPARE(view.decimal, 2);
    QCOMPARE(view.isgroup, true);
    QCOMPARE(view.intro, QStringLiteral("伦敦金"));
    QCOMPARE(view.openingday, 5);
    QCOMPARE(view.openingtime, QStringLiteral("09:00-11:30,13:00-15:00"));
    QCOMPARE(view.market, QStringLiteral("SGE"));
    QCOMPARE(view.quotation, QStringLiteral("USD/oz"));
    QCOMPARE(view.classifyRef, QStringLiteral("classify"));
    QCOMPARE(view.classifyId, QStringLiteral("57a0b1c2"));
    QCOMPARE(view.classifyDb, QStringLiteral("quorin"));
}

// When the asset has no classify, toView leaves the three classify fields as they were: a fresh
// View stays empty, and a reused View keeps its earlier values.
void TstMarketRecords::assetViewWithoutClassifyKeepsClassifyFields()
{
    VakAsset asset(nullptr);
    asset.code = QStringLiteral("CL");
    VakAssetView fresh;
    QCOMPARE(fresh.decimal, 0);
    QCOMPARE(fresh.isgroup, false);
    QCOMPARE(fresh.openingday, 0);
    fresh.toView(&asset);
    QCOMPARE(fresh.code, QStringLiteral("CL"));
    QVERIFY(fresh.classifyRef.isEmpty() && fresh.classifyId.isEmpty() && fresh.classifyDb.isEmpty());

    VakAssetView reused;
    reused.classifyRef = QStringLiteral("r");
    reused.classifyId = QStringLiteral("i");
    reused.classifyDb = QStringLiteral("d");
    reused.toView(&asset);
    QCOMPARE(reused.classifyRef, QStringLiteral("r"));
    QCOMPARE(reused.classifyId, QStringLiteral("i"));
    QCOMPARE(reused.classifyDb, QStringLiteral("d"));
}

void TstMarketRecords::assetOwnsItsClassify()
{
    auto *asset = new VakAsset(nullptr);
    // QPointer becomes null when its object is deleted, which lets the test see when a classify
    // record is freed.
    QPointer<VakClassify> first = new VakClassify(nullptr);
    asset->setClassify(first);
    asset->setClassify(first); // setting the same record again keeps it
    QVERIFY(first);

    QPointer<VakClassify> second = new VakClassify(nullptr);
    // Setting the classify property goes through the same ownership rule as setClassify, so the
    // record it replaces is deleted.
    QVERIFY(asset->setProperty("classify", QVariant::fromValue<VakClassify *>(second.data())));
    QVERIFY2(!first, "a replaced classify record is freed");
    QCOMPARE(asset->property("classify").value<VakClassify *>(), second.data());

    delete asset;
    QVERIFY2(!second, "the classify record is freed with its asset");
}

// decimal is read as a double, so 2.9 is kept whole. The amounts texts fill a text list.
void TstMarketRecords::modeWithCyclesFromModeList()
{
    const QString reply = QStringLiteral(
        R"([{"name":"原油60秒","intro":"","trade":"57b1c2d3e4","market":"NYMEX","code":"CL","decimal":2.9,)"
        R"("inprice":0.8,"outprice":0.0,"amounts":["50","100","500"],)"
        R"("cycle":[{"inprice":0.8,"outprice":0.1,"time":"60"},{"inprice":0.75,"outprice":0.05,"time":"120"}]}])");
    const QVariantMap map = JsonHelper::ToMapList(reply).value(0);

    auto *mode = new VakMode(nullptr);
    JsonHelper::FillObj(map, mode);
    VakModeView view;
    view.toView(mode);
    delete mode;

    // The cycles are built by hand from the nested list, because FillObj leaves cycleview empty
    // (badServerValuesLeaveDefaults checks this).
    QList<VakCycleView> cycles;
    for (const QVariant &element : map.value(QStringLiteral("cycle")).toList()) {
        VakCycle cycle(nullptr);
        JsonHelper::FillObj(element.toMap(), &cycle);
        VakCycleView cycleView;
        cycleView.toView(&cycle);
        cycles.append(cycleView);
    }
    view.cycleview = cycles;

    QCOMPARE(view.name, QStringLiteral("原油60秒"));
    QCOMPARE(view.trade, QStringLiteral("57b1c2d3e4"));
    QCOMPARE(view.market, QStringLiteral("NYMEX"));
    QCOMPARE(view.code, QStringLiteral("CL"));
    QCOMPARE(view.decimal, 2.9);
    QCOMPARE(view.inprice, 0.8);
    QCOMPARE(view.amounts, (QStringList{"50", "100", "500"}));
    // The cycle objects reach the record's text list only as empty texts, one per element.
    QCOMPARE(view.cycle, (QStringList{QString(), QString()}));
    QCOMPARE(view.cycleview.size(), 2);
    QCOMPARE(view.cycleview[0].time, QStringLiteral("60"));
    QCOMPARE(view.cycleview[0].inprice, 0.8);
    QCOMPARE(view.cycleview[0].outprice, 0.1);
    QCOMPARE(view.cycleview[1].time, QStringLiteral("120"));
    QCOMPARE(view.cycleview[1].inprice, 0.75);

    // The cycle list also travels through the property system.
    VakMode holder(nullptr);
    // setProperty returns true only if the property exists and accepts the value, so this shows
    // the cycle list type works with QVariant.
    QVERIFY(holder.setProperty("cycleview", QVariant::fromValue(cycles)));
    QCOMPARE(holder.cycleview, cycles);
    QCOMPARE(holder.property("cycleview").value<QList<VakCycleView>>(), cycles);

    VakCycle fresh(nullptr);
    QCOMPARE(fresh.inprice, 0.0);
    QCOMPARE(fresh.outprice, 0.0);
    QVERIFY(fresh.time.isEmpty());
}

// Constructors given a source object make it the parent, but they differ in what they copy.
// VakMode copies its fields, VakQouteSimple copies none, and VakAsset copies code and objectName
// but not classify.
void TstMarketRecords::copyFromSource()
{
    VakMode named(nullptr);
    named.name = QStringLiteral("A");
    named.decimal = 3.0;

    auto *copy = new VakMode(&named);
    QCOMPARE(copy->parent(), &named);
    QCOMPARE(copy->name, QStringLiteral("A"));
    QCOMPARE(copy->decimal, 3.0);

    VakQouteSimple simpleSource(nullptr);
    simpleSource.code = QStringLiteral("XAU");
    simpleSource.setObjectName(QStringLiteral("s"));
    auto *simple = new VakQouteSimple(&simpleSource);
    QCOMPARE(simple->parent(), &simpleSource);
    QVERIFY(simple->code.isEmpty());
    QVERIFY(simple->objectName().isEmpty());

    // An asset copied from another does not share its classify record.
    auto *original = new VakAsset(nullptr);
    original->code = QStringLiteral("XAG");
    original->setObjectName(QStringLiteral("orig"));
    QPointer<VakClassify> classify = new VakClassify(nullptr);
    original->setClassify(classify);
    auto *assetCopy = new VakAsset(original);
    // Clearing the parent keeps the copy alive when the original is deleted below.
    assetCopy->setParent(nullptr);
    QCOMPARE(assetCopy->code, QStringLiteral("XAG"));
    QCOMPARE(assetCopy->objectName(), QStringLiteral("orig"));
    QVERIFY(!assetCopy->classify());
    delete original;
    // Deleting the original frees its own classify record; the copy never held it.
    QVERIFY(!classify);
    delete assetCopy;
}

// Converting a null record returns without touching any field of any of the five View types.
void TstMarketRecords::nullRecordLeavesViewsUnchanged()
{
    VakQouteDataView quote;
    quote.code = QStringLiteral("keep");
    quote.toVoew(nullptr);
    QCOMPARE(quote.code, QStringLiteral("keep"));

    VakQouteSimpleView simple;
    simple.value = 7.0;
    simple.toView(nullptr);
    QCOMPARE(simple.value, 7.0);

    VakAssetView asset;
    asset.name = QStringLiteral("keep");
    asset.toView(nullptr);
    QCOMPARE(asset.name, QStringLiteral("keep"));

    VakModeView mode;
    mode.amounts = QStringList{"1"};
    mode.toView(nullptr);
    QCOMPARE(mode.amounts, QStringList{"1"});

    VakCycleView cycle;
    cycle.time = QStringLiteral("60");
    cycle.toView(nullptr);
    QCOMPARE(cycle.time, QStringLiteral("60"));
}

void TstMarketRecords::badServerValuesLeaveDefaults()
{
    // Wrong types and nulls from the server: a safe value, never a crash.
    VakAsset asset(nullptr);
    JsonHelper::FillObj(QStringLiteral(R"({"decimal":"two","isgroup":null,"openingday":[1,2],"name":7,)"
                                       R"("classify":"not-an-object"})"),
                        &asset);
    QCOMPARE(asset.decimal, 0);
    QCOMPARE(asset.isgroup, false);
    QCOMPARE(asset.openingday, 0);
    // A number sent for a text property is kept as its text form, "7".
    QCOMPARE(asset.name, QStringLiteral("7"));
    // A string where an object is expected leaves the classify pointer null.
    QVERIFY(!asset.classify());

    VakMode mode(nullptr);
    // A number for the text list, null for the double, and a cycleview array all leave their
    // properties empty or zero.
    JsonHelper::FillObj(QStringLiteral(R"({"amounts":12,"decimal":null,"cycleview":[{"time":"60"}]})"), &mode);
    QVERIFY(mode.amounts.isEmpty());
    QCOMPARE(mode.decimal, 0.0);
    QVERIFY(mode.cycleview.isEmpty());

    VakQouteData bar(nullptr);
    JsonHelper::FillObj(QStringLiteral("{\"high\":"), &bar); // truncated reply
    QCOMPARE(bar.high, 0.0);

    VakQouteCompaire compaire(nullptr);
    QCOMPARE(compaire.metaObject()->propertyCount(), 1); // objectName only
    // With no declared properties, FillObj could set nothing here, and the plain fields start at
    // zero and empty text.
    QVERIFY(compaire.market.isEmpty() && compaire.code.isEmpty());
    QCOMPARE(compaire.lastIndex, 0);
    QCOMPARE(compaire.count, 0);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstMarketRecords)
#include "tst_marketrecords.moc"
