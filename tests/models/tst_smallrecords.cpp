// Server line, credential, subscription and legacy records.
#include "cicangdan.h"
#include "dingyuemodel.h"
#include "huobi.h"
#include "lishicicang.h"
#include "zubipport.h"
#include "zubuser.h"

#include <QtTest>

class TstSmallRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void serverLineCopies();
    void dingYueModelDebug();
    void dingYueParentDebug();
};

void TstSmallRecords::defaults()
{
    // The value records default to empty strings, zero numbers, false flags and null pointers.
    const ZubIPPort line;
    QVERIFY(line.ServiceDesc.isEmpty() && line.TradeUrl.isEmpty() && line.QouteUrl.isEmpty() &&
            line.QouteListUrl.isEmpty());

    const HQClientUser hq;
    QVERIFY(hq.UserName.isEmpty() && hq.Password.isEmpty());

    QObject owner;
    auto *user = new ZubUser(&owner);
    QCOMPARE(user->parent(), &owner);
    QVERIFY(user->UserName.isEmpty() && user->Password.isEmpty());
    QCOMPARE(user->metaObject()->propertyCount(), 1); // no property of its own for the bridge

    const DingYueModel entry;
    QCOMPARE(entry.Visable, false);
    QCOMPARE(entry.Index, 0);
    QVERIFY(entry.Market.isEmpty() && entry.Code.isEmpty() && entry.Name.isEmpty() && entry.TypeTr.isEmpty());
    const DingYueParent group;
    QCOMPARE(group.Visable, false);
    QCOMPARE(group.Index, 0);
    // ChildList starts null. The group only points at a list it does not own, as the stack list in
    // the Debug test shows.
    QVERIFY(!group.ChildList);

    const CiCangDan position;
    // OpenTime is a null date-time until it is set.
    QVERIFY(position.OpenTime.isNull());
    QVERIFY(position.Code.isEmpty() && position.Remark.isEmpty());
    QCOMPARE(position.OpenPrice, 0.0);
    QCOMPARE(position.Count, 0);
    const HuoBi currency;
    const LiShiCiCang history;
    // HuoBi and LiShiCiCang start without a parent, while ZubUser takes the one it is given.
    QVERIFY(!currency.parent() && !history.parent());
}

void TstSmallRecords::serverLineCopies()
{
    ZubIPPort line;
    line.ServiceDesc = QStringLiteral("电信线路");
    line.TradeUrl = QStringLiteral("http://127.0.0.1:8080/");
    line.QouteUrl = QStringLiteral("http://127.0.0.1:8081/");
    line.QouteListUrl = QStringLiteral("http://127.0.0.1:8082/");
    // The list holds its own copy, so clearing the original's TradeUrl afterwards leaves the
    // stored line intact.
    QList<ZubIPPort> lines{line};
    line.TradeUrl.clear();
    QCOMPARE(lines[0].TradeUrl, QStringLiteral("http://127.0.0.1:8080/"));
    QCOMPARE(lines[0].ServiceDesc, QStringLiteral("电信线路"));
}

void TstSmallRecords::dingYueModelDebug()
{
    DingYueModel entry;
    entry.Index = 3;
    entry.Name = QStringLiteral("Gold");
    entry.Market = QStringLiteral("M1");
    entry.Code = QStringLiteral("K7");
    entry.MarketTr = QStringLiteral("not written");
    entry.Visable = true;
    // ignoreMessage both hides the line and fails the test unless Debug emits exactly this text.
    // MarketTr is left out of the output.
    QTest::ignoreMessage(QtDebugMsg, R"(Index: 3 Name: "Gold" Market: "M1" Code: "K7" Visable: true)");
    entry.Debug();
}

void TstSmallRecords::dingYueParentDebug()
{
    DingYueModel child;
    child.Name = QStringLiteral("child");
    QList<DingYueModel *> children{&child};
    DingYueParent group;
    group.Index = 1;
    group.Name = QStringLiteral("贵金属");
    group.ChildList = &children;
    // The group prints only its own index, name and flag, never its children.
    QTest::ignoreMessage(QtDebugMsg, R"(Index: 1 Name: "贵金属" Visable: false)");
    group.Debug();
}

QTEST_GUILESS_MAIN(TstSmallRecords)
#include "tst_smallrecords.moc"
