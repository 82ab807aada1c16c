// Account-side records (token, profile, error, daily summary, report, fund flow, withdrawal,
// notices, operation log, user settings) filled from server replies, and their Views.
#include "jsonhelper.h"
#include "vakbooks.h"
#include "vakerrorinfo.h"
#include "vaklocaluser.h"
#include "vaklogmodel.h"
#include "vaknews.h"
#include "vakoutflow.h"
#include "vakreport.h"
#include "vakuserinfo.h"
#include "vakusersettings.h"
#include "vakusertodaycount.h"
#include "vakusertoken.h"

#include <QtTest>
#include <cmath>
#include <limits>

// Registers the view type with the meta-type system, which QTest::addColumn and QFETCH need to
// carry it in data rows.
Q_DECLARE_METATYPE(VakLogModelView)

class TstAccountRecords : public QObject
{
    Q_OBJECT

private slots:
    void tokenFromLoginReply();
    void userInfoFromProfileReply();
    void userInfoWithoutTypeStaysUnset();
    void errorReply();
    void todayCountAndReport();
    // Each _data slot fills a table of rows that QtTest runs through the slot of the same name
    // without the suffix.
    void booksAmountKeepsCents_data();
    void booksAmountKeepsCents();
    void booksBalanceRule_data();
    void booksBalanceRule();
    void outflowOperatorKey();
    void newsList();
    void logModelText_data();
    void logModelText();
    void userSettingsAndEmptyRecords();
    void nullRecordLeavesViewsUnchanged();
};

void TstAccountRecords::tokenFromLoginReply()
{
    VakUserToken token(nullptr);
    JsonHelper::FillObj(QStringLiteral(R"({"access_token":"c3f1e2d4a5b6c7d8e9f0a1b2c3d4e5f6","expires_in":7200,)"
                                       R"("user_id":"5763a1d0e4b0","token_type":"bearer"})"),
                        &token);
    QCOMPARE(token.access_token, QStringLiteral("c35bde0761a4e8b9c15b1bcfcc6f2575"));
    QCOMPARE(token.expires_in, 7200);
    QCOMPARE(token.user_id, QStringLiteral("5763a1d0e4b0"));

    // The constructor taking another token copies its fields and makes that token the new object's
    // parent, as the three checks show.
    VakUserToken copy(&token);
    QCOMPARE(copy.access_token, token.access_token);
    QCOMPARE(copy.expires_in, 7200);
    QCOMPARE(copy.parent(), &token);
}

void TstAccountRecords::userInfoFromProfileReply()
{
    VakUserInfo info(nullptr);
    JsonHelper::FillObj(
        QStringLiteral(R"({"username":"zhang01","name":"张三","amount":1234567.89,"sex":"男","phone":"13800138000",)"
                       R"("address":"上海市浦东新区","email":"z@example.com","idcard":"310101199001011234","type":2,)"
                       R"("bank":"中国银行","bankaccount":"6217000010001234567","bankholder":"张三",)"
                       R"("bankbranch":"浦东支行","city":"上海","province":"上海"})"),
        &info);
    // Every filled field is checked through the view, so a property the record fills but toView
    // leaves out fails here.
    VakUserInfoView view;
    view.toView(&info);
    QCOMPARE(view.username, QStringLiteral("zhang01"));
    QCOMPARE(view.name, QStringLiteral("张三"));
    // 1234567.89 has more digits than single precision holds, so this also checks that the amount
    // stays a double through the bridge and the view.
    QCOMPARE(view.amount, 1234567.89);
    QCOMPARE(view.sex, QStringLiteral("男"));
    QCOMPARE(view.phone, QStringLiteral("13800138000"));
    QCOMPARE(view.address, QStringLiteral("上海市浦东新区"));
    QCOMPARE(view.email, QStringLiteral("z@example.com"));
    QCOMPARE(view.idcard, QStringLiteral("310101199001011234"));
    QCOMPARE(view.type, 2);
    QCOMPARE(view.bank, QStringLiteral("中国银行"));
    QCOMPARE(view.bankaccount, QStringLiteral("6217000010001234567"));
    QCOMPARE(view.bankholder, QStringLiteral("张三"));
    QCOMPARE(view.bankbranch, QStringLiteral("浦东支行"));
    QCOMPARE(view.city, QStringLiteral("上海"));
    QCOMPARE(view.province, QStringLiteral("上海"));

    // The bridge visits properties in declared order: name is the second declared one.
    QCOMPARE(QByteArray(info.metaObject()->property(2).name()), QByteArray("name"));
}

void TstAccountRecords::userInfoWithoutTypeStaysUnset()
{
    VakUserInfo info(nullptr);
    // A fresh record holds -1 for type, a marker distinct from the view's own default of 0.
    QCOMPARE(info.type, -1);
    JsonHelper::FillObj(QStringLiteral(R"({"username":"u1","amount":"oops"})"), &info);
    QCOMPARE(info.amount, 0.0); // a balance that is not a number stays at its default
    VakUserInfoView view;
    QCOMPARE(view.type, 0);
    QVERIFY(view.username.isEmpty());
    view.toView(&info);
    // The view started at 0, so reading -1 here proves toView copied the unset type instead of
    // keeping its own value; the username shows that the valid key was still taken despite the bad
    // amount.
    QCOMPARE(view.type, -1);
    QCOMPARE(view.username, QStringLiteral("u1"));
}

void TstAccountRecords::errorReply()
{
    VakErrorInfo error(nullptr);
    JsonHelper::FillObj(QStringLiteral(R"({"error":"invalid_grant","error_code":20003,)"
                                       R"("error_description":"用户名或密码错误"})"),
                        &error);
    QCOMPARE(error.error_code, 20003);
    QCOMPARE(error.error, QStringLiteral("invalid_grant"));

    VakErrorInfo withoutCode(nullptr);
    JsonHelper::FillObj(QStringLiteral(R"({"error":"余额不足"})"), &withoutCode);
    // A reply without error_code leaves the field at 0, while the message is still read.
    QCOMPARE(withoutCode.error_code, 0);
    QCOMPARE(withoutCode.error, QStringLiteral("余额不足"));
}

void TstAccountRecords::todayCountAndReport()
{
    VakUserTodayCount count(nullptr);
    JsonHelper::FillObj(QStringLiteral(R"({"count":12,"bet":1500.5,"profit":-230.25,"hold":300})"), &count);
    VakUserTodayCountView countView;
    countView.toView(&count);
    QCOMPARE(countView.count, 12);
    QCOMPARE(countView.bet, 1500.5);
    QCOMPARE(countView.profit, -230.25);
    // hold arrives as the integer 300 and reads back as 300.0, so integer JSON numbers fill double
    // properties.
    QCOMPARE(countView.hold, 300.0);

    VakReport report(nullptr);
    JsonHelper::FillObj(
        QStringLiteral(R"({"balance_today":10234.56,"balance_yesterday":9800.1,"income_times":2,"income_total":5000,)"
                       R"("order_profit":-120.5,"order_times":35,"order_total":7000,"pay_times":1,"pay_total":1000,)"
                       R"("close_times":5,"close_total":250.5})"),
        &report);
    // close_times and close_total are checked on the record itself, before the view is taken.
    QCOMPARE(report.close_times, 5);
    QCOMPARE(report.close_total, 250.5);
    VakReportView view;
    view.toView(&report);
    QCOMPARE(view.balance_today, 10234.56);
    QCOMPARE(view.balance_yesterday, 9800.1);
    QCOMPARE(view.income_times, 2);
    QCOMPARE(view.income_total, 5000.0);
    QCOMPARE(view.order_profit, -120.5);
    QCOMPARE(view.order_times, 35);
    QCOMPARE(view.order_total, 7000.0);
    QCOMPARE(view.pay_times, 1);
    QCOMPARE(view.pay_total, 1000.0);
}

void TstAccountRecords::booksAmountKeepsCents_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<double>("amount");
    // Each amount needs more than single precision or has a cents part: as a float, 98765432.01
    // would lose its cents.
    QTest::newRow("above single precision") << "1234567.89" << 1234567.89;
    QTest::newRow("large deposit") << "98765432.01" << 98765432.01;
    QTest::newRow("small fee") << "0.01" << 0.01;
    QTest::newRow("negative order") << "-150000.37" << -150000.37;
}

void TstAccountRecords::booksAmountKeepsCents()
{
    QFETCH(QString, json);
    QFETCH(double, amount);
    const QString reply = QStringLiteral(R"([{"id":"B20160708001","remark":"下单","type":3,"amount":%1,)"
                                         R"("created":"2016-07-08T02:31:05.123Z","balance":8800.5}])")
                              .arg(json);
    // value(0) gives an empty map if the list fails to parse, which leaves amount unfilled and
    // fails the comparisons below.
    const QVariantMap map = JsonHelper::ToMapList(reply).value(0);
    VakBooks books(nullptr);
    JsonHelper::FillObj(map, &books);
    QCOMPARE(books.property("amount").toDouble(), amount);
    // The property must stay a double, not turn into an integer or a string, on its way through
    // the bridge.
    QCOMPARE(books.property("amount").userType(), int(QMetaType::Double));

    VakBooksView view;
    view.toView(&books);
    QCOMPARE(view.amount, amount);
    QCOMPARE(view.id, QStringLiteral("B20160708001"));
    QCOMPARE(view.remark, QStringLiteral("下单"));
    QCOMPARE(view.type, 3);
    QCOMPARE(view.created, QStringLiteral("2016-07-08T02:31:05.123Z"));
    QCOMPARE(view.balance, 8800.5);
}

void TstAccountRecords::booksBalanceRule_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("shown");
    // The rows set the cut-off: -0.000001 and lower are shown as 0, while -0.0000009 and
    // -0.0000005 pass unchanged, as do zero and positive balances.
    QTest::newRow("at the threshold") << -0.0000009 << -0.0000009;
    QTest::newRow("just below") << -0.000001 << 0.0;
    QTest::newRow("negative") << -5.0 << 0.0;
    QTest::newRow("tiny negative") << -0.0000005 << -0.0000005;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("positive") << 1234.56 << 1234.56;
}

void TstAccountRecords::booksBalanceRule()
{
    QFETCH(double, balance);
    QFETCH(double, shown);
    VakBooks books(nullptr);
    books.balance = balance;
    VakBooksView view;
    view.toView(&books);
    QCOMPARE(view.balance, shown);

    // NaN fails every comparison, so it escapes the cut-off and reaches the view; the same view is
    // reused, so this toView overwrites the earlier balance.
    books.balance = std::numeric_limits<double>::quiet_NaN();
    view.toView(&books);
    QVERIFY(std::isnan(view.balance));
}

void TstAccountRecords::outflowOperatorKey()
{
    const QString reply = QStringLiteral(R"({"__v":0,"_id":"57d0e1f2a3b4","amount":500.5,)"
                                         R"("created":"2016-07-08T03:00:00.000Z","operator":"system",)"
                                         R"("payee":"张三","payer":"平台","type":1})");
    VakOutflow lower(nullptr);
    JsonHelper::FillObj(reply, &lower);
    // The lower-case operator key does not fill the Operator property, while other keys of the
    // same reply, such as _id, still fill theirs.
    QVERIFY(lower.Operator.isEmpty());
    QCOMPARE(lower._id, QStringLiteral("57d0e1f2a3b4"));

    VakOutflow renamed(nullptr);
    // Renaming the key to match the property's case makes the field fill.
    JsonHelper::FillObj(QString(reply).replace(QStringLiteral("\"operator\":"), QStringLiteral("\"Operator\":")),
                        &renamed);
    VakOutflowView view;
    view.toView(&renamed);
    // Keys with leading underscores, __v and _id, map to properties of the same names.
    QCOMPARE(view.__v, 0);
    QCOMPARE(view._id, QStringLiteral("57d0e1f2a3b4"));
    QCOMPARE(view.amount, 500.5);
    QCOMPARE(view.created, QStringLiteral("2016-07-08T03:00:00.000Z"));
    QCOMPARE(view.Operator, QStringLiteral("system"));
    QCOMPARE(view.payee, QStringLiteral("张三"));
    QCOMPARE(view.payer, QStringLiteral("平台"));
    QCOMPARE(view.type, 1);
}

void TstAccountRecords::newsList()
{
    const QList<QVariantMap> maps = JsonHelper::ToMapList(
        QStringLiteral(R"([{"_id":"n1","content":"<p>系统维护通知</p>","created":"2016-07-01T00:00:00.000Z",)"
                       R"("createtime":"2016-07-01 08:00:00","title":"维护","updated":"2016-07-02T00:00:00.000Z"},)"
                       R"({"_id":"n2","title":"春节休市"}])"));
    QList<VakNewsView> views;
    for (const QVariantMap &map : maps) {
        VakNews news(nullptr);
        JsonHelper::FillObj(map, &news);
        VakNewsView view;
        view.toView(&news);
        views.append(view);
    }
    QCOMPARE(views.size(), 2);
    QCOMPARE(views[0]._id, QStringLiteral("n1"));
    QCOMPARE(views[0].content, QStringLiteral("<p>系统维护通知</p>"));
    QCOMPARE(views[0].created, QStringLiteral("2016-07-01T00:00:00.000Z"));
    QCOMPARE(views[0].createtime, QStringLiteral("2016-07-01 08:00:00"));
    QCOMPARE(views[0].title, QStringLiteral("维护"));
    QCOMPARE(views[0].updated, QStringLiteral("2016-07-02T00:00:00.000Z"));
    QCOMPARE(views[1].title, QStringLiteral("春节休市"));
    // The second entry has only _id and title, so its content stays empty and the list still
    // yields two views.
    QVERIFY(views[1].content.isEmpty());
}

void TstAccountRecords::logModelText_data()
{
    QTest::addColumn<VakLogModelView>("view");
    QTest::addColumn<QString>("text");

    // A default view prints type -1 and an add time of 1970-1-1 00:00:00, so its addon default is
    // not empty.
    QTest::newRow("defaults") << VakLogModelView()
                              << QStringLiteral("用户:;类型:-1;标题:;内容:;添加时间:1970-1-1 00:00:00;系统ID:;版本:;");

    VakLogModelView filled;
    filled.user = QStringLiteral("5763a1d0e4b0");
    filled.type = 1;
    filled.title = QStringLiteral("点击按钮");
    filled.content = QStringLiteral("frmMain:pushButtonOK");
    filled.addon = QStringLiteral("2016-07-08 10:31:05");
    filled.system = QStringLiteral("210206");
    filled.version = QStringLiteral("2016070818");
    QTest::newRow("filled") << filled
                            << QStringLiteral("用户:5763a1d0e4b0;类型:1;标题:点击按钮;内容:frmMain:pushButtonOK;"
                                              "添加时间:2016-07-08 10:31:05;系统ID:210206;版本:2016070818;");

    VakLogModelView placeholders;
    // Values holding % markers must come out verbatim, so toText must not feed field values
    // through further placeholder substitution; clearing addon empties the add-time field.
    placeholders.title = QStringLiteral("%1");
    placeholders.content = QStringLiteral("%2 and %7");
    placeholders.type = 0;
    placeholders.addon.clear();
    QTest::newRow("placeholders in values")
        << placeholders << QStringLiteral("用户:;类型:0;标题:%1;内容:%2 and %7;添加时间:;系统ID:;版本:;");
}

void TstAccountRecords::logModelText()
{
    QFETCH(VakLogModelView, view);
    QFETCH(QString, text);
    // Each field appears as a Chinese label, a colon, the value and a semicolon, in fixed order:
    // user, type, title, content, add time, system ID, version.
    QCOMPARE(view.toText(), text);
}

void TstAccountRecords::userSettingsAndEmptyRecords()
{
    VakLogModel record(nullptr);
    // The record's type defaults to 0, unlike the view's -1, and its addon starts empty.
    QCOMPARE(record.type, 0);
    QVERIFY(record.addon.isEmpty());
    JsonHelper::FillObj(QStringLiteral(R"({"user":"u","type":2,"title":"t","content":"c","addon":"a",)"
                                       R"("system":"s","version":"v"})"),
                        &record);
    VakLogModelView logView;
    logView.toView(&record);
    QCOMPARE(logView.toText(), QStringLiteral("用户:u;类型:2;标题:t;内容:c;添加时间:a;系统ID:s;版本:v;"));

    VakUserSettings settings(nullptr);
    JsonHelper::FillObj(QStringLiteral(R"({"userName":"张三"})"), &settings);
    VakUserSettingsView settingsView;
    settingsView.toView(&settings);
    QCOMPARE(settingsView.userName, QStringLiteral("张三"));
    // ToJson writes only the declared userName property, with no objectName entry from QObject.
    QCOMPARE(JsonHelper::ToJson(&settings), QStringLiteral(R"({"userName":"张三"})"));

    VakLocalUser local(nullptr);
    // A count of 1 means the class declares no properties of its own beyond QObject's objectName.
    QCOMPARE(local.metaObject()->propertyCount(), 1);
}

void TstAccountRecords::nullRecordLeavesViewsUnchanged()
{
    VakUserInfoView info;
    info.username = QStringLiteral("keep");
    // Each toView given a null record must return without touching the view's fields.
    info.toView(nullptr);
    QCOMPARE(info.username, QStringLiteral("keep"));

    VakUserTodayCountView count;
    count.count = 4;
    count.toView(nullptr);
    QCOMPARE(count.count, 4);

    VakReportView report;
    report.pay_times = 2;
    report.toView(nullptr);
    QCOMPARE(report.pay_times, 2);

    VakBooksView books;
    books.balance = -3.0;
    books.toView(nullptr);
    QCOMPARE(books.balance, -3.0);

    VakOutflowView outflow;
    outflow.Operator = QStringLiteral("keep");
    outflow.toView(nullptr);
    QCOMPARE(outflow.Operator, QStringLiteral("keep"));

    VakNewsView news;
    news.title = QStringLiteral("keep");
    news.toView(nullptr);
    QCOMPARE(news.title, QStringLiteral("keep"));

    VakLogModelView log;
    // The log view has no field set first, so it keeps its default type of -1.
    log.toView(nullptr);
    QCOMPARE(log.type, -1);

    VakUserSettingsView settings;
    settings.userName = QStringLiteral("keep");
    settings.toView(nullptr);
    QCOMPARE(settings.userName, QStringLiteral("keep"));
}

// Builds a QCoreApplication rather than a GUI application, since the records need no widgets; the
// moc include supplies the meta-object code for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TstAccountRecords)
#include "tst_accountrecords.moc"
