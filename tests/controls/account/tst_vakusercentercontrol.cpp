// The user centre against the simulated service: the summary from the report and today's
// figures, kept with a message when they do not come, the fund flow of a date range with its
// total, the export to a workbook that a real reader opens, the user information button and the
// page as the user sees it.

#include "accounttestsupport.h"
#include "readabilitycheck.h"
#include "statuslabel.h"
#include "xlsxreader.h"

#include <basedialog.h>
#include <frmmessagebox.h>
#include <vakusercentercontrol.h>
#include <vakuserinfocontrol.h>
#include <vakuserinfothread.h>
#include <zubclock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

using namespace accounttest;

// The page's reads run off the window's thread: waits until their results are in.
#define SETTLE() QVERIFY(readsDone(page.get()))

namespace {

const QString kUser = QStringLiteral("center01");
const QString kName = QStringLiteral("张三");
const QString kBalanceUser = QStringLiteral("center02");
const std::string kBooks = "/v1/books";
// "Now" of the client and of the service: 2016-07-08 12:00 in Shanghai.
const qint64 kNow = QDateTime(QDate(2016, 7, 8), QTime(12, 0), Qt::OffsetFromUTC, 8 * 3600).toMSecsSinceEpoch();

const char *const kSummaryLabels[] = {"labelHYuE",          "labelHYingKuiZongE", "labelHKaiCuangZongE",
                                      "labelHRuJinZongE",   "labelHChuJingZongE", "labelHRuJinZongBi",
                                      "labelHChuJinZongBi", "labelTJinRiYingKui", "labelTJinRiChiCuang"};
// Labels that nothing writes, with the texts they keep.
const QList<QPair<const char *, QString>> kUnwritten = {{"labelHJingRuJinZongE", "￥NA"},
                                                        {"labelHKaiCuangZongBi", "--"},
                                                        {"labelTZuoRiYingKui", "￥NA"},
                                                        {"labelTZuoRiCiCuang", "--"}};
// The summary before its figures first come, in the order of kSummaryLabels.
const QStringList kNotLoaded = {"￥NA", "￥NA", "￥NA", "￥NA", "￥NA", "--", "--", "￥NA", "--"};
const QString kRefreshFailed = QStringLiteral("刷新失败,请稍后重试");
const QString kQueryFailed = QStringLiteral("查询失败,请稍后重试");
const QString kReading = QStringLiteral("正在查询,请稍候");
const QString kExportWhileReading = QStringLiteral("资金流水正在查询,请在查询完成后导出");
const QString kExportNotRead = QStringLiteral("资金流水未能读取,请重新查询后导出");
// The reads' time-out in the rows that stall the service, and a stall well past it.
const int kReadTimeOutMs = 2000 * ZubCommon::TimeOutScale;
const int kStallMs = 3 * kReadTimeOutMs;

struct Entry
{
    QString id;
    QString remark;
    double amount;
    QString created;
};

std::string booksReply(const QList<Entry> &entries)
{
    QJsonArray out;
    int type = 2;
    for (const Entry &e : entries)
        out.append(QJsonObject{{"id", e.id},
                               {"remark", e.remark},
                               {"type", type++},
                               {"amount", e.amount},
                               {"created", e.created},
                               {"balance", 1000}});
    return QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString();
}

// The next request of a path is carried out at once (so its answer holds what the service held
// then) and its answer sent only after holdMs.
void answerLate(Service &service, const std::string &path, int holdMs)
{
    sim::Fault late;
    late.delayAfterMs = holdMs;
    late.times = 1;
    service.server.setFault("GET", path, late);
}

// How many of the page's reads still run, superseded ones included.
int readsRunning(QObject *page)
{
    int running = 0;
    for (const PageRead *read : page->findChildren<PageRead *>())
        running += read->running();
    return running;
}

// Answers the save dialog of one export and the message box that follows it.
struct ExportRun
{
    QString caption;
    QString filters;
    QString offered; // the file the dialog suggested, with its folder
    bool boxShown = false;
    QString boxTitle;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    // Runs with the dialog as it opened.
    std::function<void(QFileDialog *)> onOpen;

    // A null choice cancels the dialog. beforeAccept runs once the choice is made.
    void run(QPushButton *exportButton, const QString &choice, const std::function<void()> &beforeAccept = {})
    {
        std::unique_ptr<logintest::ModalHandler> boxHandler;
        logintest::ModalHandler dialogHandler([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            caption = dialog->windowTitle();
            filters = dialog->nameFilters().join(QStringLiteral(";;"));
            offered = dialog->selectedFiles().value(0);
            if (onOpen)
                onOpen(dialog);
            if (choice.isNull()) {
                dialog->reject();
                return;
            }
            // selectFile() leaves the name field alone while it has the focus: type the name.
            dialog->selectFile(choice);
            part<QLineEdit>(dialog, "fileNameEdit")->setText(QFileInfo(choice).fileName());
            // Watched for only now: a wait of beforeAccept would take the dialog for the box.
            if (beforeAccept)
                beforeAccept();
            boxHandler = std::make_unique<logintest::ModalHandler>([this](QWidget *next) {
                auto *box = qobject_cast<QMessageBox *>(next);
                if (!box) {
                    next->close();
                    return;
                }
                boxShown = true;
                boxTitle = box->windowTitle();
                boxText = box->text();
                boxIcon = box->icon();
                box->button(QMessageBox::Ok)->click();
            });
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept checks the choice
        });
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(dialogHandler.handled());
    }
};

} // namespace

class tst_VakUserCenterControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void summary_data();
    void summary();
    void summaryWithoutFigures_data();
    void summaryWithoutFigures();
    void summaryReadAgain_data();
    void summaryReadAgain();
    void pollerFiguresDuringARead();
    void balanceDuringARead_data();
    void balanceDuringARead();
    void pollerToldOfTheBalanceShown_data();
    void pollerToldOfTheBalanceShown();
    void threadSignals();
    void currencyChange();
    void booksQuery_data();
    void booksQuery();
    void booksRows();
    void booksTotals_data();
    void booksTotals();
    void booksFromService();
    void booksNotRead_data();
    void booksNotRead();
    void doubleClickQueriesInTurn();
    void readsDuringStall();
    void booksReadAgain_data();
    void booksReadAgain();
    void sameRangeAskedAgainDuringTheRead();
    void newerRangeEndsTheOlderRead();
    void exportFileName_data();
    void exportFileName();
    void exportWorkbook();
    void exportExtension_data();
    void exportExtension();
    void exportFailure_data();
    void exportFailure();
    void exportUnread_data();
    void exportUnread();
    void exportRefusalRendering();
    void exportOfTheRangeRead_data();
    void exportOfTheRangeRead();
    void savedNickname_data();
    void savedNickname();
    void modifyInfoButton();
    void moneyButtons_data();
    void moneyButtons();
    void rendering_data();
    void rendering();

private:
    // settle: wait until the first show's reads are in.
    VakUserCenterControl *open(bool settle = true);
    QString label(const char *name) const { return part<QLabel>(page.get(), name)->text(); }
    QTableWidget *table() const { return part<QTableWidget>(page.get(), "tableWidget"); }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    void setName(const QString &name);
    void setRange(bool startTicked, const QDate &start, bool endTicked, const QDate &end);

    Service service;
    int port = 0;
    QTemporaryDir home;
    std::unique_ptr<VakUserCenterControl> page;
};

void tst_VakUserCenterControl::initTestCase()
{
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Desktop")));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    ZubClock::setSource([] { return kNow; });

    QVERIFY(service.start());
    port = service.server.port();
    service.trading->setClockFrozen(true);
    service.trading->setNow(kNow);
    QVERIFY(!service.trading->addUser(kUser, QStringLiteral("secret1"), 8888, 1).isEmpty());
    signIn(service, kUser);
    setName(kName);
}

void tst_VakUserCenterControl::cleanupTestCase()
{
    ZubClock::setSource(ZubClock::Source());
    service.stop();
}

void tst_VakUserCenterControl::init()
{
    reset(service);
}

void tst_VakUserCenterControl::cleanup()
{
    page.reset();
    PageRead::setTimeOut(0);
    // A row that stopped the service and failed before starting it again.
    if (!service.server.isRunning())
        QCOMPARE(service.server.start(port), port);
    ZubCommon::Instance->setCurrentMoneyType(VakMoneyRMB);
    // A row that failed with a fault still set on the profile's path.
    service.server.clearFaults();
    if (ZubCommon::Instance->getUserInfo(false).name != kName)
        setName(kName);
}

// The account's display name, on the service and in the client's cached account record.
void tst_VakUserCenterControl::setName(const QString &name)
{
    QCOMPARE(ZubCommon::Instance->SaveUserInfo(name, "male", "", "", "", "", "", "", "", "", "", ""), QString());
    QCOMPARE(ZubCommon::Instance->getUserInfo(true).name, name);
}

VakUserCenterControl *tst_VakUserCenterControl::open(bool settle)
{
    page = std::make_unique<VakUserCenterControl>();
    page->resize(1130, 520);
    page->show();
    if (settle && !readsDone(page.get()))
        qWarning("the page's reads did not end");
    return page.get();
}

void tst_VakUserCenterControl::setRange(bool startTicked, const QDate &start, bool endTicked, const QDate &end)
{
    part<QDateEdit>(page.get(), "dateEditStart")->setDate(start);
    part<QDateEdit>(page.get(), "dateEditEnd")->setDate(end);
    auto *startBox = part<QCheckBox>(page.get(), "checkBoxStart");
    auto *endBox = part<QCheckBox>(page.get(), "CheckBoxEnd");
    if (startBox->isChecked() != startTicked)
        QTest::mouseClick(startBox, Qt::LeftButton);
    if (endBox->isChecked() != endTicked)
        QTest::mouseClick(endBox, Qt::LeftButton);
}

void tst_VakUserCenterControl::form()
{
    page = std::make_unique<VakUserCenterControl>();
    for (int i = 0; i < kNotLoaded.size(); ++i)
        QCOMPARE(label(kSummaryLabels[i]), kNotLoaded.at(i));
    QCOMPARE(label("labelSummaryError"), QString());
    QCOMPARE(part<QDateEdit>(page.get(), "dateEditStart")->date(), QDate(2016, 7, 7));
    QCOMPARE(part<QDateEdit>(page.get(), "dateEditEnd")->date(), QDate(2016, 7, 8));
    QVERIFY(part<QCheckBox>(page.get(), "checkBoxStart")->isChecked());
    QVERIFY(part<QCheckBox>(page.get(), "CheckBoxEnd")->isChecked());
    QVERIFY(part<QComboBox>(page.get(), "comboBoxStatus")->isHidden());

    QTableWidget *t = table();
    QCOMPARE(t->columnCount(), 8);
    const QStringList headers = {"Id", "编号", "用户名称", "所属代理商", "金额", "类型", "备注", "时间"};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(t->horizontalHeaderItem(c)->text(), headers.at(c));
    QVERIFY(t->isColumnHidden(0));
    QVERIFY(t->isColumnHidden(6));
    QCOMPARE(t->columnWidth(1), 100);
    QCOMPARE(t->columnWidth(4), 170);
    // The time column takes the room the others leave.
    QVERIFY(t->columnWidth(7) >= 180);
    QVERIFY(!t->verticalHeader()->isVisible());
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Nothing is asked before the first show.
    QVERIFY(service.server.requests().empty());
}

void tst_VakUserCenterControl::summary_data()
{
    QTest::addColumn<QString>("report"); // empty: the service's own answer
    QTest::addColumn<QString>("diary");
    QTest::addColumn<bool>("noAnswer");
    QTest::addColumn<QStringList>("texts"); // in the order of kSummaryLabels
    QTest::newRow("whole amounts")
        << R"({"balance_today":1500,"balance_yesterday":900,"income_times":3,"income_total":3000,"order_profit":200,"order_times":9,"order_total":700,"pay_times":1,"pay_total":500})"
        << R"({"count":4,"bet":80,"profit":50,"hold":300})" << false
        << QStringList{"￥1500", "￥200", "￥300", "￥3000", "￥500", "3", "1", "￥50", "4"};
    QTest::newRow("cents and losses")
        << R"({"balance_today":1500.5,"order_profit":-2.25,"income_total":0.1,"pay_total":12.346})"
        << R"({"count":0,"profit":-7.5,"hold":0.5})" << false
        << QStringList{"￥1500.50", "￥-2.25", "￥0.50", "￥0.10", "￥12.35", "0", "0", "￥-7.50", "0"};
    QTest::newRow("below a millionth") << R"({"balance_today":1500.0000004})"
                                       << R"({"count":2,"hold":1e-7})" << false
                                       << QStringList{"￥1500", "￥0", "￥0", "￥0", "￥0", "0", "0", "￥0", "2"};
    QTest::newRow("service's own figures")
        << ""
        << "" << false << QStringList{"￥8888", "￥0", "￥0", "￥0", "￥0", "0", "0", "￥0", "0"};
    // Nothing came: the figures are not known, and are not shown as zeros.
    QTest::newRow("no answer") << ""
                               << "" << true << kNotLoaded;
}

void tst_VakUserCenterControl::summary()
{
    QFETCH(QString, report);
    QFETCH(QString, diary);
    QFETCH(bool, noAnswer);
    QFETCH(QStringList, texts);
    if (!report.isEmpty())
        coretest::reply(service.server, "GET", "/v1/report", report.toStdString(), 2);
    if (!diary.isEmpty())
        coretest::reply(service.server, "GET", "/v1/user/diary", diary.toStdString(), 2);
    if (noAnswer) {
        dropAll(service, "GET", "/v1/report");
        dropAll(service, "GET", "/v1/user/diary");
    }
    open();
    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonRefreshA"), Qt::LeftButton);
    SETTLE();

    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(label(kSummaryLabels[i]), texts.at(i));
    for (const auto &u : kUnwritten)
        QCOMPARE(label(u.first), u.second);
    QCOMPARE(label("labelSummaryError"), noAnswer ? kRefreshFailed : QString());
    // The report covers the whole account. (Qt may retry a dropped connection once.)
    const auto reports = service.requestsTo("/v1/report");
    QVERIFY(!reports.empty());
    QVERIFY(noAnswer || reports.size() == 1);
    for (const auto &r : reports) {
        const auto query = sim::parseQuery(r.target);
        QCOMPARE(query.find("begin")->second, QString());
        QCOMPARE(query.find("end")->second, QString());
    }

    // The second refresh button does the same.
    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonRefreshB"), Qt::LeftButton);
    SETTLE();
    QVERIFY(noAnswer || service.countTo("/v1/report") == 1);
    QCOMPARE(label("labelHYuE"), texts.at(0));
}

// A refresh during an outage, after figures were shown or as the first one: what came is shown,
// what did not keeps what the page showed, and the user is told. Once the service answers again,
// a refresh shows its figures and the message goes.
void tst_VakUserCenterControl::summaryWithoutFigures_data()
{
    QTest::addColumn<bool>("shownBefore"); // a refresh showed figures first
    QTest::addColumn<QString>("outage");   // "report stalled", "today dropped", "stopped" or empty
    QTest::addColumn<QString>("report");   // scripted for the refresh under test; empty: none
    QTest::addColumn<QString>("diary");
    QTest::addColumn<QStringList>("texts"); // in the order of kSummaryLabels
    QTest::addColumn<QString>("message");

    const QString zeroReport =
        R"({"balance_today":0,"balance_yesterday":0,"income_times":0,"income_total":0,"order_profit":0,)"
        R"("order_times":0,"order_total":0,"pay_times":0,"pay_total":0})";
    const QString zeroDiary = R"({"count":0,"bet":0,"profit":0,"hold":0})";
    const QString secondReport =
        R"({"balance_today":88000,"order_profit":120,"income_total":100000,"pay_total":12120,"income_times":2,"pay_times":2})";
    const QString secondDiary = R"({"count":5,"bet":900,"profit":-40.5,"hold":700})";
    const QStringList first = {"￥99663", "￥-337", "￥300", "￥100000", "￥500", "2", "1", "￥85", "3"};
    const QStringList zeros = {"￥0", "￥0", "￥0", "￥0", "￥0", "0", "0", "￥0", "0"};

    QTest::newRow("refresh, the report stalled")
        << true << "report stalled"
        << "" << secondDiary
        << QStringList{"￥99663", "￥-337", "￥700", "￥100000", "￥500", "2", "1", "￥-40.50", "5"} << kRefreshFailed;
    QTest::newRow("refresh, today's figures unanswered")
        << true << "today dropped" << secondReport << ""
        << QStringList{"￥88000", "￥120", "￥300", "￥100000", "￥12120", "2", "2", "￥85", "3"} << kRefreshFailed;
    QTest::newRow("refresh, service stopped") << true << "stopped"
                                              << ""
                                              << "" << first << kRefreshFailed;
    QTest::newRow("refresh, real zeros") << true << "" << zeroReport << zeroDiary << zeros << QString();
    QTest::newRow("first show, service stopped") << false << "stopped"
                                                 << ""
                                                 << "" << kNotLoaded << kRefreshFailed;
    QTest::newRow("first show, the report stalled")
        << false << "report stalled"
        << "" << zeroDiary << QStringList{"￥NA", "￥NA", "￥0", "￥NA", "￥NA", "--", "--", "￥0", "0"}
        << kRefreshFailed;
    QTest::newRow("first show, real zeros") << false << "" << zeroReport << zeroDiary << zeros << QString();
}

void tst_VakUserCenterControl::summaryWithoutFigures()
{
    QFETCH(bool, shownBefore);
    QFETCH(QString, outage);
    QFETCH(QString, report);
    QFETCH(QString, diary);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    open();
    QPushButton *refresh = part<QPushButton>(page.get(), "pushButtonRefreshA");
    if (shownBefore) {
        scriptReply(
            service, "GET", "/v1/report",
            R"({"balance_today":99663,"order_profit":-337,"income_total":100000,"pay_total":500,"income_times":2,"pay_times":1})");
        scriptReply(service, "GET", "/v1/user/diary", R"({"count":3,"bet":400,"profit":85,"hold":300})");
        QTest::mouseClick(refresh, Qt::LeftButton);
        SETTLE();
        QCOMPARE(label("labelHYuE"), QStringLiteral("￥99663"));
        QCOMPARE(label("labelSummaryError"), QString());
    }

    service.server.clearRequests();
    if (!report.isEmpty())
        scriptReply(service, "GET", "/v1/report", report.toStdString());
    if (!diary.isEmpty())
        scriptReply(service, "GET", "/v1/user/diary", diary.toStdString());
    if (outage == QLatin1String("report stalled"))
        slowDown(service, "GET", "/v1/report", 7000 * ZubCommon::TimeOutScale); // past the client's time-out
    else if (outage == QLatin1String("today dropped"))
        dropAll(service, "GET", "/v1/user/diary");
    else if (outage == QLatin1String("stopped"))
        service.stop();
    // The main window refreshes the page when it shows it; the user presses 刷新.
    if (shownBefore)
        QTest::mouseClick(refresh, Qt::LeftButton);
    else
        page->refreshSummary();
    SETTLE();

    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(label(kSummaryLabels[i]), texts.at(i));
    for (const auto &u : kUnwritten)
        QCOMPARE(label(u.first), u.second);
    QCOMPARE(label("labelSummaryError"), message);

    // The service answers again: the next refresh shows its figures and clears the message.
    if (outage == QLatin1String("stopped"))
        QCOMPARE(service.server.start(port), port);
    service.server.clearFaults();
    // A stalled request still held by the service is carried out first, so it cannot take a
    // reply scripted later.
    if (outage == QLatin1String("report stalled"))
        QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
    QTest::mouseClick(refresh, Qt::LeftButton);
    SETTLE();
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥8888"));
    QCOMPARE(label("labelTJinRiChiCuang"), QStringLiteral("0"));
    QCOMPARE(label("labelSummaryError"), QString());
}

// A refresh made while the service did not answer, or that got only one of its two reads: once
// the service answers again (the account poller's next request), the summary is read again by
// itself, as the fund flow is.
void tst_VakUserCenterControl::summaryReadAgain_data()
{
    QTest::addColumn<QString>("outage");  // "stalled", "stopped", "report stalled" or "today refused"
    QTest::addColumn<QString>("balance"); // shown after the failed refresh
    QTest::newRow("stalled, the service answers again") << "stalled"
                                                        << "￥NA";
    QTest::newRow("stopped, the service answers again") << "stopped"
                                                        << "￥NA";
    QTest::newRow("only the report stalled") << "report stalled"
                                             << "￥NA";
    QTest::newRow("only today's figures refused") << "today refused"
                                                  << "￥8888";
}

void tst_VakUserCenterControl::summaryReadAgain()
{
    QFETCH(QString, outage);
    QFETCH(QString, balance);
    open();
    if (outage.endsWith(QLatin1String("stalled"))) {
        PageRead::setTimeOut(kReadTimeOutMs);
        slowDown(service, "GET", "/v1/report", kStallMs); // past the read's time-out
        if (outage == QLatin1String("stalled"))
            slowDown(service, "GET", "/v1/user/diary", kStallMs);
    } else if (outage == QLatin1String("today refused")) {
        coretest::reply(service.server, "GET", "/v1/user/diary", R"({"error":"busy"})", 6); // each try
    } else {
        service.stop();
    }
    page->refreshSummary();
    SETTLE();
    QCOMPARE(label("labelSummaryError"), kRefreshFailed);
    QCOMPARE(label("labelHYuE"), balance);

    if (outage == QLatin1String("stopped"))
        QCOMPARE(service.server.start(port), port);
    service.server.clearFaults();
    service.server.clearReplies();
    // Stalled requests still held by the service are carried out first.
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
    const int asked = service.countTo("/v1/report");
    // The account poller's next request is answered.
    ZubCommon::Instance->getUserTodayCount();
    QTRY_COMPARE(service.countTo("/v1/report"), asked + 1);
    SETTLE();
    QCOMPARE(label("labelSummaryError"), QString());
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥8888"));
    QCOMPARE(label("labelTJinRiChiCuang"), QStringLiteral("0"));
    // A summary that came is not read again at the poller's answers.
    ZubCommon::Instance->getUserTodayCount();
    SETTLE();
    QCOMPARE(service.countTo("/v1/report"), asked + 1);
}

// The account poller reports today's figures while a refresh of the summary is read: the
// refresh's answer, which may be older, does not replace them (the poller reports them each
// round, but the page would show the older ones until then). Figures the poller brought before
// the refresh started are replaced by the refresh's. The balance: balanceDuringARead.
void tst_VakUserCenterControl::pollerFiguresDuringARead()
{
    open();
    page->onAmountChanged(1);
    page->onUserTodayInfoChange(1, 1, 1, 1);
    service.server.clearRequests();
    scriptReply(service, "GET", "/v1/user/diary", R"({"count":0,"bet":0,"profit":0,"hold":0})");
    page->refreshSummary();
    // The report is on its way when the poller reports today's figures that came later.
    QVERIFY(service.server.waitForCarriedOut(1, 60000 * ZubCommon::TimeOutScale));
    QCOMPARE(service.server.requests().front().path, std::string("/v1/report"));
    page->onUserTodayInfoChange(3, 400, 50, 300);
    SETTLE();
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥8888"));
    QCOMPARE(label("labelTJinRiChiCuang"), QStringLiteral("3"));
    QCOMPARE(label("labelTJinRiYingKui"), QStringLiteral("￥50"));
    QCOMPARE(label("labelHKaiCuangZongE"), QStringLiteral("￥300"));
    QCOMPARE(label("labelSummaryError"), QString());

    // The next refresh is newer than what the poller reported.
    page->refreshSummary();
    SETTLE();
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥8888"));
    QCOMPARE(label("labelTJinRiChiCuang"), QStringLiteral("0"));
    QCOMPARE(label("labelHKaiCuangZongE"), QStringLiteral("￥0"));
}

// The account poller reports a balance while a refresh of the summary is read, and the service's
// balance changes from 8888 to 5555 meanwhile. The poller's read may have been before or after
// the report's at the service: when the two differ, the balance is asked once more and the page
// shows what the service holds.
void tst_VakUserCenterControl::balanceDuringARead_data()
{
    QTest::addColumn<bool>("pollerFirst"); // the poller read before the change, the report after
    QTest::addColumn<double>("poller");
    QTest::addColumn<int>("askedAgain");
    QTest::newRow("older summary, newer poller") << false << 5555.0 << 1;
    QTest::newRow("newer summary, older poller") << true << 8888.0 << 1;
    QTest::newRow("both after the change") << true << 5555.0 << 0;
}

namespace {
// Rows that change the balance do it as a user of their own, who has 8888 at the start: each
// change is an entry of the fund flow, which other rows read.
bool signInWithBalance(Service &service)
{
    const double balance = service.trading->balance(kBalanceUser);
    if (std::isnan(balance)) {
        if (service.trading->addUser(kBalanceUser, QStringLiteral("secret2"), 8888, 1).isEmpty())
            return false;
    } else if (balance != 8888 && !service.trading->setBalance(kBalanceUser, 8888)) {
        return false;
    }
    signIn(service, kBalanceUser);
    return true;
}
} // namespace

void tst_VakUserCenterControl::balanceDuringARead()
{
    QFETCH(bool, pollerFirst);
    QFETCH(double, poller);
    QFETCH(int, askedAgain);
    const auto restore = qScopeGuard([this] { signIn(service, kUser); });
    QVERIFY(signInWithBalance(service));
    open();
    service.server.clearRequests();
    if (pollerFirst) {
        // The report is read after the change; the poller's figure, from before it or after,
        // reaches the page while the read runs.
        service.trading->setBalance(kBalanceUser, 5555);
        page->refreshSummary();
    } else {
        // The report is read before the change, the poller's after it.
        page->refreshSummary();
        QVERIFY(service.server.waitForCarriedOut(1, 60000 * ZubCommon::TimeOutScale));
        QCOMPARE(service.server.requests().front().path, std::string("/v1/report"));
        service.trading->setBalance(kBalanceUser, 5555);
    }
    page->onAmountChanged(poller);
    SETTLE();
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥5555"));
    QCOMPARE(label("labelSummaryError"), QString());
    QCOMPARE(service.countTo("/v1/user"), askedAgain);
}

// A refresh shows the report's balance, or the balance asked again after the poller's differed.
// The account poller reports a balance only when it differs from the one it reported last, so it
// is told: its next balance is shown even when it is the one it reported before the refresh.
void tst_VakUserCenterControl::pollerToldOfTheBalanceShown_data()
{
    QTest::addColumn<bool>("pollerDuringRead"); // its balance from before the change comes during the read
    QTest::newRow("the report's balance shown") << false;
    QTest::newRow("the balance asked again shown") << true;
}

void tst_VakUserCenterControl::pollerToldOfTheBalanceShown()
{
    QFETCH(bool, pollerDuringRead);
    VakUserInfoThread *poller = VakUserInfoThread::Instance;
    // Counts the poller's rounds here; goes after the poller stopped, with any round still queued.
    QObject watch;
    int rounds = 0;
    const auto restore = qScopeGuard([this, poller] {
        poller->stop();
        QVERIFY(poller->wait(60000 * ZubCommon::TimeOutScale));
        signIn(service, kUser);
    });
    QVERIFY(signInWithBalance(service));
    open();
    // Connected before the poller runs. The page and the watch live here, so a round's balance
    // reaches the page before its counts are counted.
    connect(poller, &VakUserInfoThread::onAmountChanged, page.get(), &VakUserCenterControl::onAmountChanged);
    connect(poller, &VakUserInfoThread::onUserTodayInfoChange, &watch, [&rounds] { ++rounds; });
    // The first round may take the cached balance of the login: it is the service's. It reports
    // it also when an earlier row left the process's poller with that balance.
    ZubCommon::Instance->getUserAmount();
    poller->reportAmountAgain();
    poller->start();
    QTRY_COMPARE_WITH_TIMEOUT(rounds, 1, 60000 * ZubCommon::TimeOutScale);
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥8888"));

    service.trading->setBalance(kBalanceUser, 5555);
    page->refreshSummary();
    if (pollerDuringRead)
        page->onAmountChanged(8888);
    SETTLE();
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥5555"));
    // The balance goes back to what the poller reported last, before its next round. (A round
    // that read 5555 may still be on its way; rounds report in their order.)
    service.trading->setBalance(kBalanceUser, 8888);
    poller->setUpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(label("labelHYuE"), QStringLiteral("￥8888"), 60000 * ZubCommon::TimeOutScale);
}

void tst_VakUserCenterControl::threadSignals()
{
    open();
    QSignalSpy relayed(page.get(), &VakUserCenterControl::onRecvAmountChanged);
    page->onAmountChanged(1234.5);
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥1234.50"));
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(relayed.at(0).at(0).toDouble(), 1234.5);

    page->onUserTodayInfoChange(7, 100, -3.5, 20);
    QCOMPARE(label("labelTJinRiYingKui"), QStringLiteral("￥-3.50"));
    QCOMPARE(label("labelTJinRiChiCuang"), QStringLiteral("7"));
    // Bet and hold of the thread are not shown.
    QCOMPARE(label("labelHKaiCuangZongE"), QStringLiteral("￥NA"));
}

void tst_VakUserCenterControl::currencyChange()
{
    open();
    page->onAmountChanged(10);
    QCOMPARE(table()->item(table()->rowCount() - 1, 4)->text().left(1), QStringLiteral("￥"));
    ZubCommon::Instance->setCurrentMoneyType(VakMoneyUSD);
    // Texts already written keep the old symbol until they are written again.
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥10"));
    page->onAmountChanged(11);
    QCOMPARE(label("labelHYuE"), QStringLiteral("$11"));
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(table()->item(table()->rowCount() - 1, 4)->text(), QStringLiteral("$8888"));
}

void tst_VakUserCenterControl::booksQuery_data()
{
    QTest::addColumn<bool>("startTicked");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<bool>("endTicked");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("endSent");
    QTest::newRow("both ticked") << true << QDate(2016, 7, 1) << true << QDate(2016, 7, 8) << "2016-07-01"
                                 << "2016-07-09";
    QTest::newRow("end on a month's last day")
        << true << QDate(2016, 6, 1) << true << QDate(2016, 6, 30) << "2016-06-01"
        << "2016-07-01";
    QTest::newRow("start not ticked") << false << QDate(2016, 7, 1) << true << QDate(2016, 7, 8) << "1990-01-01"
                                      << "2016-07-09";
    QTest::newRow("end not ticked: tomorrow") << true << QDate(2016, 7, 1) << false << QDate(2016, 7, 3) << "2016-07-01"
                                              << "2016-07-09";
    QTest::newRow("neither ticked") << false << QDate(2016, 7, 1) << false << QDate(2016, 7, 3) << "1990-01-01"
                                    << "2016-07-09";
}

void tst_VakUserCenterControl::booksQuery()
{
    QFETCH(bool, startTicked);
    QFETCH(QDate, start);
    QFETCH(bool, endTicked);
    QFETCH(QDate, end);
    QFETCH(QString, begin);
    QFETCH(QString, endSent);
    open();
    // The first show asks for yesterday and today.
    auto first = sim::parseQuery(service.requestsTo(kBooks).at(0).target);
    QCOMPARE(first.find("begin")->second, QStringLiteral("2016-07-07"));
    QCOMPARE(first.find("end")->second, QStringLiteral("2016-07-09"));

    setRange(startTicked, start, endTicked, end);
    QCOMPARE(part<QDateEdit>(page.get(), "dateEditStart")->isEnabled(), startTicked);
    QCOMPARE(part<QDateEdit>(page.get(), "dateEditEnd")->isEnabled(), endTicked);
    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    SETTLE();
    const auto requests = service.requestsTo(kBooks);
    QCOMPARE(int(requests.size()), 1);
    const auto query = sim::parseQuery(requests.front().target);
    QCOMPARE(query.find("begin")->second, begin);
    QCOMPARE(query.find("end")->second, endSent);
}

void tst_VakUserCenterControl::booksRows()
{
    scriptReply(service, "GET", kBooks,
                booksReply({{"b1", "入金", 12.5, "2016-07-08T02:03:04.000Z"},
                            {"b2", "订单结算", -3, "2016-07-07T23:59:59.500Z"}}));
    open();
    QTableWidget *t = table();
    QCOMPARE(t->rowCount(), 3);
    const QStringList row0 = {"b1", "M00001", kName, "", "￥12.5", "入金", "入金", "2016-07-08 10:03:04"};
    const QStringList row1 = {"b2", "M00002", kName, "", "￥-3", "订单结算", "订单结算", "2016-07-08 07:59:59"};
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(cell(0, c), row0.at(c));
        QCOMPARE(cell(1, c), row1.at(c));
        QCOMPARE(t->item(0, c)->textAlignment(), int(Qt::AlignCenter));
    }
    const QStringList total = {"", "", "", "合计：", "￥9.5", "", "", "<none>"};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(cell(2, c), total.at(c));
    QVERIFY(t->isEnabled());
}

void tst_VakUserCenterControl::booksTotals_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("total"); // text of the total row's amount, empty without one
    QTest::addColumn<QString>("message");
    // An empty list is a period without entries; a reply that is no list says the query failed.
    QTest::newRow("empty list") << "[]" << 0 << "" << QString();
    QTest::newRow("not a list") << R"({"error":"无权限"})" << 0 << "" << kQueryFailed;
    QTest::newRow("malformed") << "[{\"id\":" << 0 << "" << kQueryFailed;
    QTest::newRow("0.1 and 0.2") << QString::fromStdString(booksReply({{"a", "x", 0.1, "2016-07-08T01:00:00.000Z"},
                                                                       {"b", "y", 0.2, "2016-07-08T01:00:00.000Z"}}))
                                 << 3 << "￥0.3" << QString();
    QTest::newRow("five decimals") << QString::fromStdString(
                                          booksReply({{"a", "x", 0.123456, "2016-07-08T01:00:00.000Z"}}))
                                   << 2 << "￥0.12346" << QString();
}

void tst_VakUserCenterControl::booksTotals()
{
    QFETCH(QString, reply);
    QFETCH(int, rows);
    QFETCH(QString, total);
    QFETCH(QString, message);
    scriptReply(service, "GET", kBooks, reply.toStdString());
    open();
    QCOMPARE(table()->rowCount(), rows);
    QCOMPARE(label("labelBooksError"), message);
    if (rows > 0) {
        QCOMPARE(cell(rows - 1, 3), QStringLiteral("合计："));
        QCOMPARE(cell(rows - 1, 4), total);
    }
    QVERIFY(table()->isEnabled());
}

void tst_VakUserCenterControl::booksFromService()
{
    // The service's own fund flow: the opening credit of the account, booked "today".
    open();
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(cell(0, 1), QStringLiteral("M00001"));
    QCOMPARE(cell(0, 4), QStringLiteral("￥8888"));
    QCOMPARE(cell(0, 7), QStringLiteral("2016-07-08 12:00:00"));
    QCOMPARE(cell(1, 4), QStringLiteral("￥8888"));
    // A range before the account existed holds nothing.
    setRange(true, QDate(2016, 7, 1), true, QDate(2016, 7, 7));
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(table()->rowCount(), 0);
}

// Opened while the service does not answer, the fund flow is no empty period: the page says the
// query failed. It reads the list again at its next show or once the service answers again, and
// then shows the entries without the message.
void tst_VakUserCenterControl::booksNotRead_data()
{
    QTest::addColumn<QString>("outage"); // "stalled", "dropped", "error reply" or "stopped"
    QTest::addColumn<QString>("then");   // "shown again" or "service answers"
    QTest::newRow("stalled, the service answers again") << "stalled"
                                                        << "service answers";
    QTest::newRow("dropped, shown again") << "dropped"
                                          << "shown again";
    QTest::newRow("error reply, shown again") << "error reply"
                                              << "shown again";
    QTest::newRow("stopped, the service answers again") << "stopped"
                                                        << "service answers";
}

void tst_VakUserCenterControl::booksNotRead()
{
    QFETCH(QString, outage);
    QFETCH(QString, then);
    if (outage == QLatin1String("stalled")) {
        PageRead::setTimeOut(kReadTimeOutMs);
        slowDown(service, "GET", kBooks, kStallMs); // past the read's time-out
        sim::Fault busy;
        busy.status = 503;
        busy.malformed = true;
        service.server.setFault("GET", "/v1/user/diary", busy);
    } else if (outage == QLatin1String("dropped")) {
        dropAll(service, "GET", kBooks);
    } else if (outage == QLatin1String("error reply")) {
        scriptReply(service, "GET", kBooks, R"({"error_code":500,"error":"服务繁忙"})", 500);
    } else {
        service.stop();
    }
    // The account poller meets the outage too.
    ZubCommon::Instance->getUserTodayCount();
    open();
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(label("labelBooksError"), kQueryFailed);
    QVERIFY(table()->isEnabled());

    if (outage == QLatin1String("stopped"))
        QCOMPARE(service.server.start(port), port);
    service.server.clearFaults();
    // A stalled request still held by the service is carried out first.
    if (outage == QLatin1String("stalled"))
        QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
    const int asked = service.countTo(kBooks);
    if (then == QLatin1String("shown again")) {
        page->hide();
        page->show();
    } else {
        // The account poller's next request is answered.
        ZubCommon::Instance->getUserTodayCount();
    }
    QTRY_COMPARE(service.countTo(kBooks), asked + 1);
    SETTLE();
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(cell(0, 4), QStringLiteral("￥8888"));
    QCOMPARE(label("labelBooksError"), QString());
    // A list that came is not asked for again at a show.
    page->hide();
    page->show();
    ZubCommon::Instance->getUserTodayCount();
    SETTLE();
    QCOMPARE(service.countTo(kBooks), asked + 1);
}

// Each click of a double click gets the list as it was at that click: the second one's read
// follows the first's, never beside it, and the table is disabled until the last one is in.
void tst_VakUserCenterControl::doubleClickQueriesInTurn()
{
    open();
    reset(service);
    slowDown(service, "GET", kBooks);
    QPushButton *query = part<QPushButton>(page.get(), "pushButton");
    bool disabledMeanwhile = false;
    QTimer::singleShot(100, page.get(), [&] { disabledMeanwhile = !table()->isEnabled(); });
    postDoubleClick(query);
    QTRY_VERIFY(disabledMeanwhile);
    SETTLE();
    QVERIFY(table()->isEnabled());
    const auto asked = service.requestsTo(kBooks);
    QCOMPARE(int(asked.size()), 2);
    QVERIFY(asked.at(1).receivedMs >= asked.at(0).answeredMs);
    QCOMPARE(table()->rowCount(), 2);
}

// Shown while the service holds every request, the page is there at once and says that it reads
// the fund flow; the rest of the page takes clicks meanwhile, a refresh of the summary returns at
// once too, and after the read's time-out the page says the query failed.
void tst_VakUserCenterControl::readsDuringStall()
{
    PageRead::setTimeOut(kReadTimeOutMs);
    for (const char *path : {"/v1/books", "/v1/report", "/v1/user/diary"})
        slowDown(service, "GET", path, kStallMs);
    open(false);
    page->refreshSummary();
    // No answer can have come yet (none is delivered before the page's events run): the page
    // says it reads, and neither read waited for the service.
    const QList<PageRead *> reads = page->findChildren<PageRead *>();
    QCOMPARE(reads.size(), 2);
    for (const PageRead *read : reads)
        QVERIFY(read->busy());
    QCOMPARE(label("labelBooksError"), kReading);
    QCOMPARE(label("labelSummaryError"), QString());
    QCOMPARE(table()->rowCount(), 0);

    // A click elsewhere on the page works while the list is read.
    auto *startBox = part<QCheckBox>(page.get(), "checkBoxStart");
    const bool ticked = startBox->isChecked();
    QTimer::singleShot(100, page.get(), [startBox] { QTest::mouseClick(startBox, Qt::LeftButton); });
    QTRY_COMPARE(startBox->isChecked(), !ticked);
    QCOMPARE(part<QDateEdit>(page.get(), "dateEditStart")->isEnabled(), !ticked);
    QCOMPARE(label("labelBooksError"), kReading);

    QTRY_COMPARE_WITH_TIMEOUT(label("labelBooksError"), kQueryFailed, kReadTimeOutMs + 10000);
    QCOMPARE(table()->rowCount(), 0);
    QVERIFY(table()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(label("labelSummaryError"), kRefreshFailed, kReadTimeOutMs + 10000);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
}

// The service answers again while the fund flow is read, or after the page said the query
// failed (with or without the account poller having met the outage): the list fills by itself
// at the poller's next answer, and an older read never overwrites a newer one.
void tst_VakUserCenterControl::booksReadAgain_data()
{
    QTest::addColumn<QString>("when"); // "during the read", "after the failure" or "newer range"
    QTest::newRow("answers again during the read") << "during the read";
    QTest::newRow("answers again after the failure, no warning") << "after the failure";
    QTest::newRow("a newer range answers first") << "newer range";
}

void tst_VakUserCenterControl::booksReadAgain()
{
    QFETCH(QString, when);
    open();
    QCOMPARE(table()->rowCount(), 2);
    PageRead::setTimeOut(kReadTimeOutMs);
    sim::Fault stall;
    stall.delayMs = kStallMs;
    stall.times = 1;
    service.server.setFault("GET", kBooks, stall);
    const int asked = service.countTo(kBooks);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    QCOMPARE(label("labelBooksError"), kReading);
    QTRY_COMPARE(service.countTo(kBooks), asked + 1);

    if (when == QLatin1String("during the read")) {
        // The account poller's request is answered while the list is read.
        ZubCommon::Instance->getUserTodayCount();
        QTRY_COMPARE_WITH_TIMEOUT(service.countTo(kBooks), asked + 2, kReadTimeOutMs + 10000);
    } else if (when == QLatin1String("after the failure")) {
        QTRY_COMPARE_WITH_TIMEOUT(label("labelBooksError"), kQueryFailed, kReadTimeOutMs + 10000);
        QCOMPARE(table()->rowCount(), 0);
        ZubCommon::Instance->getUserTodayCount();
        QTRY_COMPARE(service.countTo(kBooks), asked + 2);
    } else {
        // A range before the account existed, asked for while the first read waits.
        setRange(true, QDate(2016, 7, 1), true, QDate(2016, 7, 7));
        QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
        SETTLE();
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(label("labelBooksError"), QString());
        // The older read's end, whatever it brought, changes nothing.
        QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
        QTest::qWait(200);
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(label("labelBooksError"), QString());
        return;
    }
    SETTLE();
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(cell(0, 4), QStringLiteral("￥8888"));
    QCOMPARE(label("labelBooksError"), QString());
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
}

// The list of the range being read is asked for again (an entry was booked meanwhile): that
// click gets a read of its own once the first read is in, and the page shows its answer.
void tst_VakUserCenterControl::sameRangeAskedAgainDuringTheRead()
{
    open();
    service.server.clearRequests();
    scriptReply(service, "GET", kBooks, booksReply({{"b1", "入金", 100, "2016-07-08T02:00:00.000Z"}}));
    answerLate(service, kBooks, 1000);
    QPushButton *query = part<QPushButton>(page.get(), "pushButton");
    QTest::mouseClick(query, Qt::LeftButton);
    QVERIFY(service.server.waitForCarriedOut(1, 60000 * ZubCommon::TimeOutScale));
    scriptReply(
        service, "GET", kBooks,
        booksReply({{"b2", "出金", -30, "2016-07-08T03:00:00.000Z"}, {"b1", "入金", 100, "2016-07-08T02:00:00.000Z"}}));
    QTest::mouseClick(query, Qt::LeftButton);
    QCOMPARE(label("labelBooksError"), kReading);
    SETTLE();
    const auto asked = service.requestsTo(kBooks);
    QCOMPARE(int(asked.size()), 2);
    QVERIFY(asked.at(1).receivedMs >= asked.at(0).answeredMs);
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(cell(0, 0), QStringLiteral("b2"));
    QCOMPARE(cell(2, 4), QStringLiteral("￥70"));
    QCOMPARE(label("labelBooksError"), QString());
}

// Another range asked for while a read waits for the service: the older read stops waiting at
// once, long before its time-out or its answer.
void tst_VakUserCenterControl::newerRangeEndsTheOlderRead()
{
    const int holdMs = 600000 * ZubCommon::TimeOutScale;
    open();
    PageRead::setTimeOut(2 * holdMs);
    service.server.clearRequests();
    answerLate(service, kBooks, holdMs);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    QVERIFY(service.server.waitForCarriedOut(1, 60000 * ZubCommon::TimeOutScale));
    setRange(true, QDate(2016, 7, 1), true, QDate(2016, 7, 7));
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(label("labelBooksError"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(readsRunning(page.get()), 0, 30000 * ZubCommon::TimeOutScale);
}

void tst_VakUserCenterControl::exportFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("startTicked");
    QTest::addColumn<bool>("endTicked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both ticked") << kName << true << true << "张三的资金流水(2016-07-01到2016-07-03).xlsx";
    QTest::newRow("start not ticked") << kName << false << true << "张三的资金流水(2016-07-03).xlsx";
    QTest::newRow("end not ticked: today") << kName << true << false << "张三的资金流水(2016-07-01到2016-07-08).xlsx";
    QTest::newRow("neither ticked") << kName << false << false << "张三的资金流水(2016-07-08).xlsx";
    QTest::newRow("no display name: user name")
        << "" << true << true << "center01的资金流水(2016-07-01到2016-07-03).xlsx";
    QTest::newRow("separators in the name")
        << "../a/b\\c" << true << true << ".._a_b_c的资金流水(2016-07-01到2016-07-03).xlsx";
}

void tst_VakUserCenterControl::exportFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, startTicked);
    QFETCH(bool, endTicked);
    QFETCH(QString, expected);
    setName(name);
    open();
    setRange(startTicked, QDate(2016, 7, 1), endTicked, QDate(2016, 7, 3));
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    SETTLE();
    service.server.clearRequests();

    ExportRun cancelled;
    cancelled.run(part<QPushButton>(page.get(), "pushButtonExport"), QString());
    QCOMPARE(cancelled.caption, QStringLiteral("导出"));
    QCOMPARE(cancelled.filters, QStringLiteral("Excel 2007或以上(*.xlsx)"));
    // The first export starts on the desktop.
    QCOMPARE(cancelled.offered, home.path() + QStringLiteral("/Desktop/") + expected);
    QVERIFY(!cancelled.boxShown);
    QCOMPARE(QDir(home.path() + QStringLiteral("/Desktop")).entryList(QDir::Files), QStringList());
    // The export itself asks the server nothing.
    QCOMPARE(service.countTo(kBooks), 0);
}

void tst_VakUserCenterControl::exportWorkbook()
{
    scriptReply(service, "GET", kBooks,
                booksReply({{"id-1", "入金", 12.5, "2016-07-08T02:03:04.000Z"},
                            {"id-2", "=HYPERLINK(\"http://x\",\"点我\")", -2, "2016-07-08T03:00:00.000Z"},
                            {"id-3", "+86 手续费", 0.25, "2016-07-08T04:00:00.000Z"},
                            {"id-4", "-1+1", 1, "2016-07-08T05:00:00.000Z"},
                            {"id-5", "@SUM(1)", 1, "2016-07-08T06:00:00.000Z"}}));
    open();
    QCOMPARE(table()->rowCount(), 6);
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("流水"));

    ExportRun run;
    run.run(part<QPushButton>(page.get(), "pushButtonExport"), chosen);
    QVERIFY(run.boxShown);
    QCOMPARE(run.boxTitle, QStringLiteral("提示"));
    QCOMPARE(run.boxText, QStringLiteral("导出完成"));
    QVERIFY(QFileInfo::exists(chosen + QStringLiteral(".xlsx")));

    const xlsxtest::Content book = xlsxtest::read(chosen + QStringLiteral(".xlsx"));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 1);
    // The six visible columns; the hidden id and remark columns never reach the sheet.
    const QStringList header = {"编号", "用户名称", "所属代理商", "金额", "类型", "时间"};
    for (int k = 0; k < header.size(); ++k)
        QCOMPARE(book.cells.value({1, k + 1}).value, header.at(k));
    for (auto it = book.cells.begin(); it != book.cells.end(); ++it) {
        QVERIFY2(it.key().second <= 6, qPrintable(it.value().value));
        QVERIFY2(!it.value().value.startsWith(QLatin1String("id-")), qPrintable(it.value().value));
        // Every cell is text, formula-looking remarks included.
        QCOMPARE(it.value().type, QStringLiteral("s"));
    }
    const QList<QStringList> rows = {
        {"M00001", kName, "", "￥12.5", "入金", "2016-07-08 10:03:04"},
        {"M00002", kName, "", "￥-2", "=HYPERLINK(\"http://x\",\"点我\")", "2016-07-08 11:00:00"},
        {"M00003", kName, "", "￥0.25", "+86 手续费", "2016-07-08 12:00:00"},
        {"M00004", kName, "", "￥1", "-1+1", "2016-07-08 13:00:00"},
        {"M00005", kName, "", "￥1", "@SUM(1)", "2016-07-08 14:00:00"},
        {"", "", "合计：", "￥12.75", "", ""}};
    for (int r = 0; r < rows.size(); ++r) {
        for (int k = 0; k < 6; ++k) {
            const QString expected = rows.at(r).at(k);
            // Empty table cells leave their sheet cells unwritten.
            QCOMPARE(book.cells.contains({r + 2, k + 1}), !expected.isEmpty());
            QCOMPARE(book.cells.value({r + 2, k + 1}).value, expected);
        }
    }
    QCOMPARE(book.cells.size(), 6 + 5 * 5 + 2);
    for (int k = 0; k < 5; ++k)
        QVERIFY2(qAbs(book.widths.value(k + 1) - table()->columnWidth(k + 1) / 6.5) < 1,
                 qPrintable(QString::number(k + 1)));
    QVERIFY(qAbs(book.widths.value(6) - table()->columnWidth(7) / 6.5) < 1);

    // The next export starts in the folder of this one.
    ExportRun next;
    next.run(part<QPushButton>(page.get(), "pushButtonExport"), QString());
    QCOMPARE(QFileInfo(next.offered).absolutePath(), QFileInfo(chosen).absolutePath());
}

void tst_VakUserCenterControl::exportExtension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "flow"
                                  << "flow.xlsx";
    QTest::newRow("lower case") << "flow.xlsx"
                                << "flow.xlsx";
    QTest::newRow("upper case kept") << "flow.XLSX"
                                     << "flow.XLSX";
    QTest::newRow("mixed case kept") << "flow.XlSx"
                                     << "flow.XlSx";
    QTest::newRow("other extension") << "flow.xls"
                                     << "flow.xls.xlsx";
}

void tst_VakUserCenterControl::exportExtension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    open();
    QTemporaryDir out;
    ExportRun run;
    run.run(part<QPushButton>(page.get(), "pushButtonExport"), out.filePath(chosen));
    QCOMPARE(run.boxText, QStringLiteral("导出完成"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    QCOMPARE(xlsxtest::read(out.filePath(written)).cells.value({2, 4}).value, QStringLiteral("￥8888"));
}

void tst_VakUserCenterControl::exportFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder removed") << "removed";
    QTest::newRow("folder replaced by a file") << "file";
}

void tst_VakUserCenterControl::exportFailure()
{
    QFETCH(QString, kind);
    open();
    QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = folder + QStringLiteral("/flow.xlsx");
    ExportRun run;
    run.run(part<QPushButton>(page.get(), "pushButtonExport"), chosen, [&] {
        QVERIFY(QDir(folder).removeRecursively());
        if (kind == QLatin1String("file")) {
            QFile plain(folder);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
    });
    QVERIFY(run.boxShown);
    QVERIFY(run.boxText != QStringLiteral("导出完成"));
    QVERIFY2(run.boxText.startsWith(QStringLiteral("导出失败")), qPrintable(run.boxText));
    QVERIFY(run.boxText.contains(QStringLiteral("flow.xlsx")));
    QCOMPARE(run.boxIcon, QMessageBox::Warning);
    QVERIFY(!QFileInfo::exists(chosen));
    const QStringList left = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, kind == QLatin1String("file") ? QStringList{QStringLiteral("sub")} : QStringList());
}

// A workbook is written only from a fund flow that was read: while the list is read, after its
// read failed, or when a read starts while the save dialog is open, the page says the list was
// not read and writes nothing.
void tst_VakUserCenterControl::exportUnread_data()
{
    QTest::addColumn<QString>("when"); // "reading", "failed" or "read in the dialog"
    QTest::addColumn<QString>("message");
    QTest::newRow("while the list is read") << "reading" << kExportWhileReading;
    QTest::newRow("after the read failed") << "failed" << kExportNotRead;
    QTest::newRow("a read starts while the save dialog is open") << "read in the dialog" << kExportWhileReading;
}

void tst_VakUserCenterControl::exportUnread()
{
    QFETCH(QString, when);
    QFETCH(QString, message);
    const bool readInDialog = when == QLatin1String("read in the dialog");
    PageRead::setTimeOut(kReadTimeOutMs);
    if (readInDialog) {
        open();
        QCOMPARE(table()->rowCount(), 2);
    } else {
        slowDown(service, "GET", kBooks, kStallMs); // past the read's time-out
        open(false);
        if (when == QLatin1String("failed"))
            QTRY_COMPARE_WITH_TIMEOUT(label("labelBooksError"), kQueryFailed, kReadTimeOutMs + 10000);
        else
            QCOMPARE(label("labelBooksError"), kReading);
    }
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("flow.xlsx"));
    bool dialogShown = false;
    std::unique_ptr<logintest::ModalHandler> boxHandler;
    // The save dialog, where it opens, is answered with a file; a box after it is closed.
    logintest::ModalHandler dialogHandler([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        dialogShown = true;
        boxHandler = std::make_unique<logintest::ModalHandler>([](QWidget *next) { next->close(); });
        if (readInDialog) {
            slowDown(service, "GET", kBooks, kStallMs);
            QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
        }
        dialog->selectFile(chosen);
        part<QLineEdit>(dialog, "fileNameEdit")->setText(QFileInfo(chosen).fileName());
        static_cast<QDialog *>(dialog)->accept();
    });
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonExport"), Qt::LeftButton);
    frmMessageBox::setNextAnswer(-1);
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(home.path() + QStringLiteral("/Desktop")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(dialogShown, readInDialog);
    QCOMPARE(frmMessageBox::lastMessage(), message);
    // The stalled requests still held by the service are carried out before the next row.
    page.reset();
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
}

// The refusal as the user meets it: the list could not be read, the page at the smallest window
// says so, and 导出 answers with its box.
void tst_VakUserCenterControl::exportRefusalRendering()
{
    ZubTest::ApplicationStyle style;
    dropAll(service, "GET", kBooks);
    open();
    page->resize(990, 420);
    QCOMPARE(label("labelBooksError"), kQueryFailed);
    QString shown;
    QStringList problems;
    logintest::ModalHandler boxHandler([&](QWidget *modal) {
        auto *box = qobject_cast<frmMessageBox *>(modal);
        if (box) {
            shown = part<QLabel>(box, "labInfo")->text();
            ZubTest::renderScreen(box, QStringLiteral("user-centre-export-refused"));
            problems = ZubTest::checkReadability(box);
        }
        modal->close();
    });
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonExport"), Qt::LeftButton);
    QVERIFY(boxHandler.handled());
    QCOMPARE(shown, kExportNotRead);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A workbook is named for the range its rows were read for. The dates changed without 查询
// (or a range read while the save dialog is open) change neither its name nor its rows.
void tst_VakUserCenterControl::exportOfTheRangeRead_data()
{
    QTest::addColumn<QString>("change");      // "dates", "start tick", "dates back" or "read in the dialog"
    QTest::addColumn<QString>("name");        // the workbook's name offered
    QTest::addColumn<QStringList>("amounts"); // its amount column below the header
    // The first show reads yesterday and today: the account's opening credit and the total.
    const QStringList opening = {"￥8888", "￥8888"};
    QTest::newRow("dates changed without 查询") << "dates"
                                                << "张三的资金流水(2016-07-07到2016-07-08).xlsx" << opening;
    QTest::newRow("start unticked without 查询") << "start tick"
                                                 << "张三的资金流水(2016-07-07到2016-07-08).xlsx" << opening;
    // A range without entries was read: the dates of one with entries must not name its empty list.
    QTest::newRow("dates set to a range with entries without 查询")
        << "dates back"
        << "张三的资金流水(2016-07-01到2016-07-07).xlsx" << QStringList();
    QTest::newRow("another range read while the save dialog is open")
        << "read in the dialog"
        << "张三的资金流水(2016-07-07到2016-07-08).xlsx" << opening;
}

void tst_VakUserCenterControl::exportOfTheRangeRead()
{
    QFETCH(QString, change);
    QFETCH(QString, name);
    QFETCH(QStringList, amounts);
    ZubTest::ApplicationStyle style;
    open();
    page->resize(990, 420);
    QPushButton *query = part<QPushButton>(page.get(), "pushButton");
    if (change == QLatin1String("dates")) {
        setRange(true, QDate(2016, 7, 1), true, QDate(2016, 7, 3));
        // The page as the user then meets it, in the smallest window: the new dates over the list
        // of the range read.
        ZubTest::renderScreen(page.get(), QStringLiteral("user-centre-dates-changed-not-queried"));
        ZUB_VERIFY_READABLE(page.get(), QList<ZubTest::ReadabilityException>{
                                            {"pushButtonOut", QColor(255, 255, 255), QColor(134, 187, 55)},
                                            {"pushButtonRefreshA", QColor(255, 255, 255), QColor(134, 187, 55)},
                                            {"pushButtonRefreshB", QColor(255, 255, 255), QColor(134, 187, 55)},
                                            {"pushButtonModifyInfo", QColor(255, 255, 255), QColor(254, 170, 0)}});
    } else if (change == QLatin1String("start tick")) {
        setRange(false, QDate(2016, 7, 7), true, QDate(2016, 7, 8));
    } else if (change == QLatin1String("dates back")) {
        setRange(true, QDate(2016, 7, 1), true, QDate(2016, 7, 7));
        QTest::mouseClick(query, Qt::LeftButton);
        SETTLE();
        QCOMPARE(table()->rowCount(), 0);
        setRange(true, QDate(2016, 7, 7), true, QDate(2016, 7, 8));
    }
    QTemporaryDir out;
    ExportRun run;
    if (change == QLatin1String("dates")) {
        // The save dialog offers the name of the range read.
        run.onOpen = [](QFileDialog *dialog) {
            // As large as the main window at its smallest: the test's folder has a long path.
            dialog->resize(998, 580);
            ZubTest::renderScreen(dialog, QStringLiteral("user-centre-dates-changed-export-dialog"));
            ZUB_VERIFY_READABLE(dialog);
        };
    }
    run.run(part<QPushButton>(page.get(), "pushButtonExport"), out.filePath(name), [&] {
        if (change != QLatin1String("read in the dialog"))
            return;
        setRange(true, QDate(2016, 7, 1), true, QDate(2016, 7, 7));
        QTest::mouseClick(query, Qt::LeftButton);
        QVERIFY(readsDone(page.get()));
        QCOMPARE(table()->rowCount(), 0);
    });
    QCOMPARE(QFileInfo(run.offered).fileName(), name);
    QCOMPARE(run.boxText, QStringLiteral("导出完成"));
    const xlsxtest::Content book = xlsxtest::read(out.filePath(name));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QStringList written;
    int lastRow = 1;
    for (auto it = book.cells.begin(); it != book.cells.end(); ++it) {
        lastRow = qMax(lastRow, it.key().first);
        if (it.key().first > 1 && it.key().second == 4)
            written << it.value().value;
    }
    QCOMPARE(written, amounts);
    QCOMPARE(lastRow, 1 + amounts.size());
}

// A new nickname saved on the profile page that 修改信息 opens: from the save's answer on, the rows
// of the fund flow name the user by it, and so do the workbook's name and rows. A save refused or
// not answered leaves the name shown as it was.
void tst_VakUserCenterControl::savedNickname_data()
{
    QTest::addColumn<QString>("save");  // "answered", "refused" or "unanswered"
    QTest::addColumn<QString>("shown"); // the name in the rows and the workbook's name then
    QTest::addColumn<QString>("message");
    QTest::newRow("save answered") << "answered"
                                   << "李四"
                                   << "修改完成";
    QTest::newRow("save refused") << "refused"
                                  << "张三"
                                  << "昵称不可用";
    QTest::newRow("save not answered") << "unanswered"
                                       << "张三"
                                       << "未收到服务器回复,修改结果未知,请稍后查看";
}

void tst_VakUserCenterControl::savedNickname()
{
    QFETCH(QString, save);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    open();
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(cell(0, 2), kName);
    if (save == QLatin1String("refused"))
        scriptReply(service, "POST", "/v1/user", R"({"error_code":400,"error":"昵称不可用"})", 400);
    else if (save == QLatin1String("unanswered"))
        dropAll(service, "POST", "/v1/user");
    QString said;
    QString rowAfterTheAnswer;
    logintest::ModalHandler handler([&](QWidget *modal) {
        auto *info = modal->findChild<VakUserInfoControl *>();
        if (!info || !readsDone(info)) {
            modal->close();
            return;
        }
        part<QLineEdit>(info, "lineEditName")->setText(QStringLiteral("李四"));
        part<QComboBox>(info, "comboBoxBank")->setCurrentIndex(1);
        part<QLineEdit>(info, "lineEditBankaccount")->setText(QStringLiteral("6228480000000000"));
        part<QLineEdit>(info, "lineEditBankholder")->setText(QStringLiteral("李四"));
        part<QLineEdit>(info, "lineEditBankbranch")->setText(QStringLiteral("西湖支行"));
        QTest::mouseClick(part<QPushButton>(info, "pushButtonSaveinfo"), Qt::LeftButton);
        readsDone(info);
        said = ZubTest::statusText(part<QLabel>(info, "labelError"));
        // The profile page is still open.
        rowAfterTheAnswer = cell(0, 2);
        QTest::mouseClick(part<QPushButton>(info, "pushCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonModifyInfo"), Qt::LeftButton);
    QVERIFY(handler.handled());
    QCOMPARE(said, message);
    QCOMPARE(rowAfterTheAnswer, shown);
    QCOMPARE(cell(0, 2), shown);
    // The total's row names nobody.
    QCOMPARE(cell(1, 2), QString());

    QTemporaryDir out;
    const QString name = shown + QStringLiteral("的资金流水(2016-07-07到2016-07-08).xlsx");
    ExportRun run;
    run.run(part<QPushButton>(page.get(), "pushButtonExport"), out.filePath(name));
    QCOMPARE(QFileInfo(run.offered).fileName(), name);
    QCOMPARE(run.boxText, QStringLiteral("导出完成"));
    const xlsxtest::Content book = xlsxtest::read(out.filePath(name));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.cells.value(qMakePair(1, 2)).value, QStringLiteral("用户名称"));
    QCOMPARE(book.cells.value(qMakePair(2, 2)).value, shown);
}

void tst_VakUserCenterControl::modifyInfoButton()
{
    open();
    QSignalSpy modified(page.get(), &VakUserCenterControl::onModifyUserInfo);
    QString title;
    bool infoPage = false;
    logintest::ModalHandler handler([&](QWidget *modal) {
        title = modal->windowTitle();
        infoPage = modal->findChild<VakUserInfoControl *>() != nullptr;
        // Closed with the frame's own close button.
        QTest::mouseClick(part<QWidget>(modal, "btnMenu_Close"), Qt::LeftButton);
    });
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonModifyInfo"), Qt::LeftButton);
    QVERIFY(handler.handled());
    QVERIFY(infoPage);
    QCOMPARE(title, QStringLiteral("修改用户信息"));
    QCOMPARE(modified.count(), 1);
}

void tst_VakUserCenterControl::moneyButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pageClass");
    QTest::addColumn<QString>("title");
    QTest::newRow("deposit") << "pushButtonPay"
                             << "VakPayControl"
                             << "入金";
    QTest::newRow("withdrawal") << "pushButtonOut"
                                << "VakOutflowControl"
                                << "出金";
}

void tst_VakUserCenterControl::moneyButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, pageClass);
    QFETCH(QString, title);
    open();
    QString shownTitle;
    QString framedClass;
    QString balanceText;
    logintest::ModalHandler handler([&](QWidget *modal) {
        shownTitle = modal->windowTitle();
        if (auto *framed = modal->findChild<PQWidget *>())
            framedClass = QLatin1String(framed->metaObject()->className());
        if (auto *available = modal->findChild<QLabel *>(QStringLiteral("labelCanMoney"))) {
            // A balance change that reaches the user centre while the withdrawal page is open
            // reaches that page too.
            service.trading->setBalance(kUser, 4321);
            ZubCommon::Instance->getUserAmount();
            page->onAmountChanged(4321);
            balanceText = available->text();
        }
        QTest::mouseClick(part<QWidget>(modal, "btnMenu_Close"), Qt::LeftButton);
    });
    QTest::mouseClick(part<QPushButton>(page.get(), qPrintable(button)), Qt::LeftButton);
    QVERIFY(handler.handled());
    QCOMPARE(framedClass, pageClass);
    QCOMPARE(shownTitle, title);
    if (pageClass == QLatin1String("VakOutflowControl"))
        QCOMPARE(balanceText, QStringLiteral("￥4321.00"));
    service.trading->setBalance(kUser, 8888);
    ZubCommon::Instance->getUserAmount();
}

void tst_VakUserCenterControl::rendering_data()
{
    // The page as the main window shows it at its smallest size and maximised on a 1366 x 768
    // screen.
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest window") << QSize(990, 420);
    QTest::newRow("maximised") << QSize(1366, 640);
}

void tst_VakUserCenterControl::rendering()
{
    QFETCH(QSize, size);
    ZubTest::ApplicationStyle style;
    QList<Entry> entries;
    // The descriptions the service writes, with full-length order numbers, and large amounts.
    const QStringList remarks = {"入金",
                                 "买涨原油 订单202612122058280014",
                                 "订单202612122058280014手续费",
                                 "订单202612122058280014结算(平)",
                                 "买跌欧元美元 订单202612122059110027",
                                 "订单202612122059110027结算(盈利)",
                                 "出金",
                                 "出金手续费"};
    const double amounts[] = {200000, -5000, -50, 5000, -100000, 185000, -99755.5, -997.55};
    for (int i = 0; i < remarks.size(); ++i)
        entries << Entry{QStringLiteral("id%1").arg(i), remarks.at(i), amounts[i],
                         QStringLiteral("2026-12-12T1%1:54:21.000Z").arg(i)};
    scriptReply(service, "GET", kBooks, booksReply(entries));
    scriptReply(
        service, "GET", "/v1/report",
        R"({"balance_today":99755.5,"order_profit":-15000,"income_total":200000,"pay_total":99755.5,"income_times":1,"pay_times":1})");
    scriptReply(service, "GET", "/v1/user/diary", R"({"count":3,"bet":105000,"profit":85000,"hold":100000})");
    open();
    page->resize(size);
    page->refreshSummary();
    SETTLE();
    QCOMPARE(table()->rowCount(), remarks.size() + 1);
    ZubTest::renderScreen(page.get(), QStringLiteral("user-centre-%1x%2").arg(size.width()).arg(size.height()));
    // The fixed colours of the account buttons: white on green and on orange.
    const QColor white(255, 255, 255), green(134, 187, 55), orange(254, 170, 0);
    const QList<ZubTest::ReadabilityException> buttons = {{"pushButtonOut", white, green},
                                                          {"pushButtonRefreshA", white, green},
                                                          {"pushButtonRefreshB", white, green},
                                                          {"pushButtonModifyInfo", white, orange}};
    ZUB_VERIFY_READABLE(page.get(), buttons);

    // A refresh that got nothing: the figures shown stay, with the message in the summary's title
    // bar, in view however far the summary is scrolled.
    dropAll(service, "GET", "/v1/report");
    dropAll(service, "GET", "/v1/user/diary");
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonRefreshA"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(label("labelSummaryError"), kRefreshFailed);
    QCOMPARE(label("labelHYuE"), QStringLiteral("￥99755.50"));
    ZubTest::renderScreen(page.get(),
                          QStringLiteral("user-centre-refresh-failed-%1x%2").arg(size.width()).arg(size.height()));
    ZUB_VERIFY_READABLE(page.get(), buttons);
    ZUB_VERIFY_IN_VIEW(page.get(), QStringList{QStringLiteral("labelSummaryError")});

    // A fund flow that could not be read: the empty table, and the message in its title bar.
    dropAll(service, "GET", kBooks);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(label("labelBooksError"), kQueryFailed);
    QCOMPARE(table()->rowCount(), 0);
    ZubTest::renderScreen(page.get(),
                          QStringLiteral("user-centre-books-failed-%1x%2").arg(size.width()).arg(size.height()));
    ZUB_VERIFY_READABLE(page.get(), buttons);
    ZUB_VERIFY_IN_VIEW(page.get(), QStringList{QStringLiteral("labelBooksError")});

    // While the service holds the list, the page says it reads it.
    service.server.clearFaults();
    service.server.clearRequests();
    slowDown(service, "GET", kBooks, 3000);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButton"), Qt::LeftButton);
    QCOMPARE(label("labelBooksError"), kReading);
    ZubTest::renderScreen(page.get(),
                          QStringLiteral("user-centre-books-reading-%1x%2").arg(size.width()).arg(size.height()));
    ZUB_VERIFY_READABLE(page.get(), buttons);
    ZUB_VERIFY_IN_VIEW(page.get(), QStringList{QStringLiteral("labelBooksError")});
    // Closed while the service holds the list's request: the read is stopped, and the close
    // does not wait for the answer.
    QVERIFY(service.server.waitForRequests(1, 60000 * ZubCommon::TimeOutScale));
    page.reset();
    QCOMPARE(service.server.requests().front().answeredMs, int64_t(0));
    // The held request is carried out before the next row scripts its replies.
    QVERIFY(service.server.waitForCarriedOut(1, 60000 * ZubCommon::TimeOutScale));
}

QTEST_MAIN(tst_VakUserCenterControl)
#include "tst_vakusercentercontrol.moc"
