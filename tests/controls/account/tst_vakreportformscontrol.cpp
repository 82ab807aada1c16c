// The report page against the simulated service: the date range it asks for, the figures it
// shows, and what a failed query leaves: the figures shown before, and a message.

#include "accounttestsupport.h"
#include "readabilitycheck.h"

#include <accountformat.h>
#include <basedialog.h>
#include <vakreportformscontrol.h>

#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

using namespace accounttest;

using LabelTexts = QMap<QString, QString>;
Q_DECLARE_METATYPE(LabelTexts)

namespace {
const char *const ValueLabels[] = {"labelOrderTimes",  "labelOrderTotal",   "labelProfit",
                                   "labelIncomeTimes", "labelIncomeTotal",  "labelPayTimes",
                                   "labelPayTotal",    "labelBalanceToday", "labelBalanceYesterday"};

// The report the page shows before the query of a test.
const std::string kFirstReport =
    R"({"balance_today":99755.5,"balance_yesterday":200000,"income_times":12,"income_total":1200000,)"
    R"("order_profit":-15000.25,"order_times":3700,"order_total":1185000,"pay_times":10,"pay_total":1099755.5})";

LabelTexts shownFirst()
{
    return {{"labelOrderTimes", "3700"},    {"labelOrderTotal", "1185000"},   {"labelProfit", "-15000.25"},
            {"labelIncomeTimes", "12"},     {"labelIncomeTotal", "1200000"},  {"labelPayTimes", "10"},
            {"labelPayTotal", "1099755.5"}, {"labelBalanceToday", "99755.5"}, {"labelBalanceYesterday", "200000"}};
}

// The figures until a query is first answered: the marks of figures not read.
LabelTexts notRead()
{
    return {{"labelOrderTimes", "--"},  {"labelOrderTotal", "￥NA"},   {"labelProfit", "￥NA"},
            {"labelIncomeTimes", "--"}, {"labelIncomeTotal", "￥NA"},  {"labelPayTimes", "--"},
            {"labelPayTotal", "￥NA"},  {"labelBalanceToday", "￥NA"}, {"labelBalanceYesterday", "￥NA"}};
}

// Whether the label has the room to show its text on one line.
bool onOneLine(const QLabel *label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

QString day(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

class tst_VakReportFormsControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstShow();
    void dates_data();
    void dates();
    void figures_data();
    void figures();
    void firstShowUnanswered();
    void formatMoney_data();
    void formatMoney();
    void busyWhileRequesting();
    void firstShowDuringStall();
    void queryAgain_data();
    void queryAgain();
    void readAgainWhenTheServiceAnswers_data();
    void readAgainWhenTheServiceAnswers();
    void rendering();

private:
    Service service;
};

void tst_VakReportFormsControl::initTestCase()
{
    QVERIFY(startLoggedIn(service));
}

void tst_VakReportFormsControl::cleanupTestCase()
{
    service.stop();
}

void tst_VakReportFormsControl::init()
{
    reset(service);
    PageRead::setTimeOut(0);
}

void tst_VakReportFormsControl::firstShow()
{
    VakReportFormsControl page;
    QCOMPARE(page.windowTitle(), QStringLiteral("个人报表"));
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QString());
    QCOMPARE(service.paths(), QStringList()); // nothing before the first show
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    page.hide();
    page.show();
    QVERIFY(readsDone(&page));
    const auto sent = service.requestsTo("/v1/report");
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(query(sent[0].target)[QStringLiteral("begin")], QStringLiteral("2016-01-01"));
    QCOMPARE(query(sent[0].target)[QStringLiteral("end")], day(QDate::currentDate().addDays(1)));
    // The date boxes read as everywhere else in the client, not in the C locale's "1 Jan 2016".
    QCOMPARE(part<QDateEdit>(&page, "dateEditStart")->text(), QStringLiteral("2016-01-01"));

    QTest::mouseClick(part<QPushButton>(&page, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!page.isVisible());
    QCOMPARE(service.countTo("/v1/report"), 1);
}

void tst_VakReportFormsControl::dates_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("endSent");

    QTest::newRow("a month") << QDate(2016, 3, 1) << QDate(2016, 3, 31) << "2016-03-01"
                             << "2016-04-01";
    QTest::newRow("one day") << QDate(2016, 7, 8) << QDate(2016, 7, 8) << "2016-07-08"
                             << "2016-07-09";
    QTest::newRow("year end") << QDate(2016, 12, 1) << QDate(2016, 12, 31) << "2016-12-01"
                              << "2017-01-01";
    QTest::newRow("start after end, sent as it is") << QDate(2016, 5, 10) << QDate(2016, 5, 1) << "2016-05-10"
                                                    << "2016-05-02";
}

void tst_VakReportFormsControl::dates()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, begin);
    QFETCH(QString, endSent);

    VakReportFormsControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    service.server.clearRequests();
    part<QDateEdit>(&page, "dateEditStart")->setDate(start);
    part<QDateEdit>(&page, "dateEditEnd")->setDate(end);
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(readsDone(&page));
    const auto sent = service.requestsTo("/v1/report");
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(query(sent[0].target)[QStringLiteral("begin")], begin);
    QCOMPARE(query(sent[0].target)[QStringLiteral("end")], endSent);
}

void tst_VakReportFormsControl::figures_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: no scripted reply
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fault"); // "drop", "stall", "malformed" or empty
    QTest::addColumn<LabelTexts>("expected");
    QTest::addColumn<QString>("message");

    const LabelTexts zeros = {{"labelOrderTimes", "0"},  {"labelOrderTotal", "0"},   {"labelProfit", "0"},
                              {"labelIncomeTimes", "0"}, {"labelIncomeTotal", "0"},  {"labelPayTimes", "0"},
                              {"labelPayTotal", "0"},    {"labelBalanceToday", "0"}, {"labelBalanceYesterday", "0"}};
    const QString failed = QStringLiteral("查询失败,请稍后重试");

    QTest::newRow("every figure")
        << QByteArray(R"({"balance_today":250.5,"balance_yesterday":250.00,"income_times":3,"income_total":1500,)"
                      R"("order_profit":-12.34,"order_times":42,"order_total":3.1415926,"pay_times":1,)"
                      R"("pay_total":2.000004,"close_times":9,"close_total":99})")
        << 200 << QString()
        << LabelTexts{{"labelOrderTimes", "42"}, {"labelOrderTotal", "3.14159"}, {"labelProfit", "-12.34"},
                      {"labelIncomeTimes", "3"}, {"labelIncomeTotal", "1500"},   {"labelPayTimes", "1"},
                      {"labelPayTotal", "2"},    {"labelBalanceToday", "250.5"}, {"labelBalanceYesterday", "250"}}
        << QString();
    LabelTexts partial = zeros;
    partial.insert(QStringLiteral("labelOrderTimes"), QStringLiteral("5"));
    partial.insert(QStringLiteral("labelBalanceToday"), QStringLiteral("1234567.89"));
    QTest::newRow("missing keys read 0") << QByteArray(R"({"order_times":5,"balance_today":1234567.89})") << 200
                                         << QString() << partial << QString();
    QTest::newRow("a period of real zeros")
        << QByteArray(R"({"balance_today":0,"balance_yesterday":0,"income_times":0,"income_total":0,)"
                      R"("order_profit":0,"order_times":0,"order_total":0,"pay_times":0,"pay_total":0})")
        << 200 << QString() << zeros << QString();
    // The range on screen asked again: a query that got no report shows no zeros, keeps the
    // range's figures, and says that it failed.
    QTest::newRow("error reply") << QByteArray(R"({"code":401,"error":"invalid token"})") << 401 << QString()
                                 << shownFirst() << failed;
    // Status 200 does not make an error object a report of zeros.
    QTest::newRow("error object, status 200")
        << QByteArray(R"({"error_code":500,"error":"报表暂不可用"})") << 200 << QString() << shownFirst() << failed;
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 502 << QString() << shownFirst() << failed;
    QTest::newRow("broken JSON") << QByteArray() << 200 << "malformed" << shownFirst() << failed;
    QTest::newRow("no answer") << QByteArray() << 200 << "drop" << shownFirst() << failed;
    QTest::newRow("stalled past the time-out") << QByteArray() << 200 << "stall" << shownFirst() << failed;
}

void tst_VakReportFormsControl::figures()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, fault);
    QFETCH(LabelTexts, expected);
    QFETCH(QString, message);

    scriptReply(service, "GET", "/v1/report", kFirstReport);
    VakReportFormsControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    for (const char *name : ValueLabels)
        QCOMPARE(part<QLabel>(&page, name)->text(), shownFirst().value(QLatin1String(name)));
    if (!reply.isEmpty())
        scriptReply(service, "GET", "/v1/report", reply.toStdString(), status);
    sim::Fault f;
    f.drop = fault == QLatin1String("drop");
    f.malformed = fault == QLatin1String("malformed");
    f.delayMs = fault == QLatin1String("stall") ? 7000 : 0; // past the client's 5 s
    if (!fault.isEmpty())
        service.server.setFault("GET", "/v1/report", f);
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(readsDone(&page));
    for (const char *name : ValueLabels)
        QCOMPARE(part<QLabel>(&page, name)->text(), expected.value(QLatin1String(name)));
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), message);
    // The next query can be asked, and one that is answered clears the message.
    QVERIFY(part<QPushButton>(&page, "pushButtonOK")->isEnabled());
    service.server.clearFaults();
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QString());
    // The stalled request is still held by the service after the client gave up on it; it must
    // not outlive the row and take a reply that a later test scripts for itself.
    if (fault == QLatin1String("stall"))
        QVERIFY(service.server.waitForCarriedOut(3, 60000));
}

// The first load fails: the figures say they were not read, with the message; no zeros that
// would read as the account's figures.
void tst_VakReportFormsControl::firstShowUnanswered()
{
    dropAll(service, "GET", "/v1/report");
    VakReportFormsControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QVERIFY(service.countTo("/v1/report") >= 1);
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("查询失败,请稍后重试"));
    for (const char *name : ValueLabels)
        QCOMPARE(part<QLabel>(&page, name)->text(), notRead().value(QLatin1String(name)));
    QVERIFY(part<QPushButton>(&page, "pushButtonOK")->isEnabled());
}

void tst_VakReportFormsControl::formatMoney_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("one decimal") << 1234.5 << "1234.5";
    QTest::newRow("negative") << -12.34 << "-12.34";
    QTest::newRow("rounded to five") << 3.1415926 << "3.14159";
    QTest::newRow("rounds away") << 2.000004 << "2";
    QTest::newRow("no exponent, no grouping") << 1234567890.0 << "1234567890";
    QTest::newRow("small") << 0.123456 << "0.12346";
}

void tst_VakReportFormsControl::formatMoney()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::formatMoney(value), text);
}

void tst_VakReportFormsControl::busyWhileRequesting()
{
    VakReportFormsControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    sim::Fault slow;
    slow.delayMs = 400;
    service.server.setFault("GET", "/v1/report", slow);
    QString progress;
    bool queryEnabled = true;
    QTimer::singleShot(150, &page, [&] {
        progress = part<QLabel>(&page, "labelError")->text();
        queryEnabled = part<QPushButton>(&page, "pushButtonOK")->isEnabled();
    });
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(readsDone(&page));
    QCOMPARE(progress, QStringLiteral("正在请求数据"));
    QVERIFY(!queryEnabled);
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QString());
}

// Shown while the service holds the request, the page is there at once and says it reads; after
// the read's time-out it says the query failed. Meanwhile and then, no figure was read.
void tst_VakReportFormsControl::firstShowDuringStall()
{
    const int timeOut = 1500 * ZubCommon::TimeOutScale;
    PageRead::setTimeOut(timeOut);
    slowDown(service, "GET", "/v1/report", 3 * timeOut);
    VakReportFormsControl page;
    QElapsedTimer clock;
    clock.start();
    page.show();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("正在请求数据"));
    QVERIFY(!part<QPushButton>(&page, "pushButtonOK")->isEnabled());
    for (const char *name : ValueLabels)
        QCOMPARE(part<QLabel>(&page, name)->text(), notRead().value(QLatin1String(name)));
    QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(&page, "labelError")->text(), QStringLiteral("查询失败,请稍后重试"),
                              timeOut + 10000);
    QVERIFY(part<QPushButton>(&page, "pushButtonOK")->isEnabled());
    for (const char *name : ValueLabels)
        QCOMPARE(part<QLabel>(&page, name)->text(), notRead().value(QLatin1String(name)));
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
}

// After a first range was read, 查询 again. The range on screen keeps its figures while it is read
// and after its read failed, which is said. For another range the figures say they were not read,
// meanwhile and after a failure (the figures of the first range never stand under the new dates);
// its dates stay as the user chose them, so the next 查询 asks for them again.
void tst_VakReportFormsControl::queryAgain_data()
{
    QTest::addColumn<QString>("dates");   // "same", "both changed" or "end changed"
    QTest::addColumn<QString>("outcome"); // "answered" or "failed"
    QTest::newRow("the same range, its read failed") << "same"
                                                     << "failed";
    QTest::newRow("another range answered") << "both changed"
                                            << "answered";
    QTest::newRow("another range, its read failed") << "both changed"
                                                    << "failed";
    // The same first day: the range is another all the same.
    QTest::newRow("only the end date changed, its read failed") << "end changed"
                                                                << "failed";
}

void tst_VakReportFormsControl::queryAgain()
{
    QFETCH(QString, dates);
    QFETCH(QString, outcome);
    const bool sameRange = dates == QLatin1String("same");
    const int timeOut = 1500 * ZubCommon::TimeOutScale;
    scriptReply(service, "GET", "/v1/report", kFirstReport);
    VakReportFormsControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelOrderTimes")->text(), QStringLiteral("3700"));

    const std::string secondReport =
        R"({"balance_today":10,"balance_yesterday":20,"income_times":1,"income_total":30,)"
        R"("order_profit":4,"order_times":2,"order_total":50,"pay_times":1,"pay_total":6})";
    scriptReply(service, "GET", "/v1/report", secondReport);
    // Held past the read's time-out. An answer, even at once, reaches the page only through its
    // event loop: what the click leaves is what the page shows while the range is read.
    if (outcome == QLatin1String("failed")) {
        PageRead::setTimeOut(timeOut);
        slowDown(service, "GET", "/v1/report", 3 * timeOut);
    }
    service.server.clearRequests();
    if (dates == QLatin1String("both changed"))
        part<QDateEdit>(&page, "dateEditStart")->setDate(QDate(2016, 3, 1));
    if (!sameRange)
        part<QDateEdit>(&page, "dateEditEnd")->setDate(QDate(2016, 3, 31));
    const QDate start = part<QDateEdit>(&page, "dateEditStart")->date();
    const QDate end = part<QDateEdit>(&page, "dateEditEnd")->date();
    const LabelTexts untilAnswered = sameRange ? shownFirst() : notRead();
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("正在请求数据"));
    for (const char *name : ValueLabels)
        QCOMPARE(part<QLabel>(&page, name)->text(), untilAnswered.value(QLatin1String(name)));

    QVERIFY(readsDone(&page));
    if (outcome == QLatin1String("answered")) {
        QCOMPARE(part<QLabel>(&page, "labelError")->text(), QString());
        QCOMPARE(part<QLabel>(&page, "labelOrderTimes")->text(), QStringLiteral("2"));
        QCOMPARE(part<QLabel>(&page, "labelBalanceYesterday")->text(), QStringLiteral("20"));
    } else {
        QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("查询失败,请稍后重试"));
        for (const char *name : ValueLabels)
            QCOMPARE(part<QLabel>(&page, name)->text(), untilAnswered.value(QLatin1String(name)));
    }
    QCOMPARE(part<QDateEdit>(&page, "dateEditStart")->date(), start);
    QCOMPARE(part<QDateEdit>(&page, "dateEditEnd")->date(), end);
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));

    // The next query asks for the dates shown.
    service.server.clearFaults();
    service.server.clearRequests();
    scriptReply(service, "GET", "/v1/report", secondReport);
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(readsDone(&page));
    const auto sent = service.requestsTo("/v1/report");
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(query(sent[0].target)[QStringLiteral("begin")], day(start));
    QCOMPARE(query(sent[0].target)[QStringLiteral("end")], day(end.addDays(1)));
    QCOMPARE(part<QLabel>(&page, "labelOrderTimes")->text(), QStringLiteral("2"));
}

// A read failed, and the service answers again (the account poller's next request is answered):
// the page reads the dates on screen once more by itself and shows their figures, without a press
// of 查询, also when the user changed the dates after the failure. A read still waiting when the
// service answered is made again once it failed. Once the figures came, later answers read nothing.
void tst_VakReportFormsControl::readAgainWhenTheServiceAnswers_data()
{
    // "first show", "dates changed after", "another range" or "answered while waiting"
    QTest::addColumn<QString>("failed");
    QTest::newRow("the first show's read failed") << "first show";
    QTest::newRow("the first show's read failed, then the dates changed") << "dates changed after";
    QTest::newRow("another range's read failed") << "another range";
    QTest::newRow("the service answered while the read waited") << "answered while waiting";
}

void tst_VakReportFormsControl::readAgainWhenTheServiceAnswers()
{
    QFETCH(QString, failed);
    const int timeOut = 1500 * ZubCommon::TimeOutScale;
    const auto shown = [](QWidget *page) {
        LabelTexts texts;
        for (const char *name : ValueLabels)
            texts.insert(QLatin1String(name), part<QLabel>(page, name)->text());
        return texts;
    };
    VakReportFormsControl page;
    if (failed == QLatin1String("another range")) {
        scriptReply(service, "GET", "/v1/report", kFirstReport);
        page.show();
        QVERIFY(readsDone(&page));
        QCOMPARE(shown(&page), shownFirst());
        part<QDateEdit>(&page, "dateEditStart")->setDate(QDate(2016, 3, 1));
        part<QDateEdit>(&page, "dateEditEnd")->setDate(QDate(2016, 3, 31));
    }
    // Only the next read is held past its time-out; the held one takes a reply too when it ends.
    PageRead::setTimeOut(timeOut);
    sim::Fault stall;
    stall.delayMs = 3 * timeOut;
    stall.times = 1;
    service.server.setFault("GET", "/v1/report", stall);
    coretest::reply(service.server, "GET", "/v1/report", kFirstReport, 2);
    service.server.clearRequests();
    if (failed == QLatin1String("another range"))
        QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    else
        page.show();
    if (failed == QLatin1String("answered while waiting")) {
        QTRY_COMPARE(service.countTo("/v1/report"), 1);
        ZubCommon::Instance->getUserTodayCount();
    } else {
        QVERIFY(readsDone(&page));
        QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("查询失败,请稍后重试"));
        QCOMPARE(shown(&page), notRead());
        if (failed == QLatin1String("dates changed after")) {
            part<QDateEdit>(&page, "dateEditStart")->setDate(QDate(2016, 3, 1));
            part<QDateEdit>(&page, "dateEditEnd")->setDate(QDate(2016, 3, 31));
        }
        // The account poller's next request is answered.
        ZubCommon::Instance->getUserTodayCount();
    }
    // A read made again starts within the delivery of the one before, so this waits for both.
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QString());
    QCOMPARE(shown(&page), shownFirst());
    const auto sent = service.requestsTo("/v1/report");
    QCOMPARE(int(sent.size()), 2);
    const QDate start = part<QDateEdit>(&page, "dateEditStart")->date();
    const QDate end = part<QDateEdit>(&page, "dateEditEnd")->date();
    QCOMPARE(query(sent[1].target)[QStringLiteral("begin")], day(start));
    QCOMPARE(query(sent[1].target)[QStringLiteral("end")], day(end.addDays(1)));
    // Figures that came are not read again at the next answers.
    ZubCommon::Instance->getUserTodayCount();
    QVERIFY(readsDone(&page));
    QCOMPARE(service.countTo("/v1/report"), 2);
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
}

void tst_VakReportFormsControl::rendering()
{
    ZubTest::ApplicationStyle style;
    {
        // Opened while the service holds the report: the reading text whole beside the buttons,
        // the figures marked as not read; then the first query failed.
        const int timeOut = 1500 * ZubCommon::TimeOutScale;
        PageRead::setTimeOut(timeOut);
        slowDown(service, "GET", "/v1/report", 3 * timeOut);
        BaseDialog frame;
        VakReportFormsControl page;
        frame.AddMainControl(&page);
        frame.SetButtonsVisableFlags(5);
        frame.show();
        // Lay the page out without delivering anything else: the read's end waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *message = part<QLabel>(&page, "labelError");
        QCOMPARE(message->text(), QStringLiteral("正在请求数据"));
        QVERIFY2(onOneLine(message), qPrintable(QString::number(message->width())));
        ZubTest::renderScreen(&frame, QStringLiteral("report-reading"));
        ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
        QVERIFY(readsDone(&page));
        QCOMPARE(message->text(), QStringLiteral("查询失败,请稍后重试"));
        QCOMPARE(part<QLabel>(&page, "labelBalanceToday")->text(), QStringLiteral("￥NA"));
        ZubTest::renderScreen(&frame, QStringLiteral("report-first-query-failed"));
        ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
        PageRead::setTimeOut(0);
        QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
        reset(service);
    }
    scriptReply(service, "GET", "/v1/report", kFirstReport);
    BaseDialog frame;
    VakReportFormsControl page;
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelOrderTimes")->text(), QStringLiteral("3700"));
    ZubTest::renderScreen(&frame, QStringLiteral("report"));
    ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
    // The same range asked again and its query failed: its figures, and the message beside the
    // buttons.
    dropAll(service, "GET", "/v1/report");
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("查询失败,请稍后重试"));
    QCOMPARE(part<QLabel>(&page, "labelOrderTimes")->text(), QStringLiteral("3700"));
    ZubTest::renderScreen(&frame, QStringLiteral("report-query-failed"));
    ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
    // Dropped requests are never carried out: the count below starts after them.
    service.server.clearFaults();
    service.server.clearRequests();
    // Another range asked for: while the service holds it, and after its read failed, the new
    // dates stand over the marks of figures not read.
    {
        const int timeOut = 1500 * ZubCommon::TimeOutScale;
        PageRead::setTimeOut(timeOut);
        slowDown(service, "GET", "/v1/report", 3 * timeOut);
        part<QDateEdit>(&page, "dateEditStart")->setDate(QDate(2016, 3, 1));
        part<QDateEdit>(&page, "dateEditEnd")->setDate(QDate(2016, 3, 31));
        QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
        QCOMPARE(part<QLabel>(&page, "labelOrderTimes")->text(), QStringLiteral("--"));
        ZubTest::renderScreen(&frame, QStringLiteral("report-second-range-reading"));
        ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
        QVERIFY(readsDone(&page));
        QCOMPARE(part<QLabel>(&page, "labelError")->text(), QStringLiteral("查询失败,请稍后重试"));
        ZubTest::renderScreen(&frame, QStringLiteral("report-second-range-failed"));
        ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
        PageRead::setTimeOut(0);
        QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
        service.server.clearFaults();
    }
}

QTEST_MAIN(tst_VakReportFormsControl)
#include "tst_vakreportformscontrol.moc"
