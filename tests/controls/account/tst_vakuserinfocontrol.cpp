// The user information page against the simulated service: filling the form from the
// profile, a profile that did not come (never saved, asked for again), the bank checks before
// saving, the save and its reload, the edition rules, the password button and a double click on
// save.

#include "accounttestsupport.h"
#include "readabilitycheck.h"
#include "statuslabel.h"

#include <basedialog.h>
#include <vakmodifypassworddialog.h>
#include <vakuserinfocontrol.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

using namespace accounttest;

// The page's reads run off the window's thread: waits until their results are in.
#define SETTLE() QVERIFY(readsDone(page.get()))

namespace {
const QString kUser = QStringLiteral("info01");
const std::string kPath = "/v1/user";
const QString kNotRead = QStringLiteral("网络出错或无权限");
const char *const kPersonalRows[] = {"widgetAddress", "widgetEmail", "widgetIdCard",  "widgetNickName",
                                     "widgetPhone",   "widgetSex",   "widgetUserName"};

// A profile reply as the service sends it, with the given fields replaced.
std::string profile(const QJsonObject &changes = {})
{
    QJsonObject o{{"_id", "u1"},
                  {"username", kUser},
                  {"amount", 1000},
                  {"type", 1},
                  {"name", "张三"},
                  {"sex", "female"},
                  {"phone", "13800000000"},
                  {"address", "上海市浦东新区"},
                  {"email", "zs@example.com"},
                  {"idcard", "11010519491231002X"},
                  {"bank", "ICBC"},
                  {"bankaccount", "6222020000000000"},
                  {"bankholder", "张三"},
                  {"bankbranch", "陆家嘴支行"},
                  {"city", "上海"},
                  {"province", "上海"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
} // namespace

class tst_VakUserInfoControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void fill_data();
    void fill();
    void fillWithoutProfile();
    void openedDuringOutage_data();
    void openedDuringOutage();
    void readAgainWhenTheServiceAnswers_data();
    void readAgainWhenTheServiceAnswers();
    void saveOffWhileLoading_data();
    void saveOffWhileLoading();
    void checksBeforeSaving_data();
    void checksBeforeSaving();
    void save_data();
    void save();
    void saveRefused_data();
    void saveRefused();
    void savedWithoutReload();
    void editionRules_data();
    void editionRules();
    void doubleClickSavesOnce();
    void passwordButtonOpensPage();
    void cancelHidesPage();
    void rendering();
    void longestMessagesWhole_data();
    void longestMessagesWhole();

private:
    // settle: wait until the first show's read is in.
    VakUserInfoControl *open(const std::string &profileReply = profile(), bool settle = true);
    QString text(const char *name) const { return part<QLineEdit>(page.get(), name)->text(); }
    QString error() const { return ZubTest::statusText(part<QLabel>(page.get(), "labelError")); }
    QComboBox *banks() const { return part<QComboBox>(page.get(), "comboBoxBank"); }

    int posts() const;
    void fillBankFields();

    Service service;
    int port = 0;
    std::unique_ptr<VakUserInfoControl> page;
};

void tst_VakUserInfoControl::initTestCase()
{
    QVERIFY(service.start());
    port = service.server.port();
    QVERIFY(!service.trading->addUser(kUser, QStringLiteral("secret1"), 1000, 1).isEmpty());
    signIn(service, kUser);
}

void tst_VakUserInfoControl::cleanupTestCase()
{
    service.stop();
}

void tst_VakUserInfoControl::init()
{
    reset(service);
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
}

void tst_VakUserInfoControl::cleanup()
{
    page.reset();
    PageRead::setTimeOut(0);
    // A row that stopped the service and failed before starting it again.
    if (!service.server.isRunning())
        QCOMPARE(service.server.start(port), port);
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
}

VakUserInfoControl *tst_VakUserInfoControl::open(const std::string &profileReply, bool settle)
{
    if (!profileReply.empty())
        scriptReply(service, "GET", kPath, profileReply);
    page = std::make_unique<VakUserInfoControl>();
    page->show();
    if (settle && !readsDone(page.get()))
        qWarning("the page's read did not end");
    return page.get();
}

void tst_VakUserInfoControl::form()
{
    page = std::make_unique<VakUserInfoControl>();
    QCOMPARE(page->windowTitle(), QStringLiteral("修改用户信息"));
    QCOMPARE(page->size(), QSize(446, 444));
    QCOMPARE(error(), QString());
    QVERIFY(part<QLineEdit>(page.get(), "lineEditUserName")->isReadOnly());
    // The bank list in the server's codes, "请选择银行" first and current.
    QCOMPARE(banks()->count(), 19);
    QCOMPARE(banks()->currentIndex(), 0);
    const QList<QPair<int, QString>> samples = {{0, ""}, {1, "ABC"}, {7, "CMBC"}, {12, "CMBCS"}, {18, "ZJRCC"}};
    for (const auto &s : samples)
        QCOMPARE(banks()->itemData(s.first).toString(), s.second);
    QCOMPARE(banks()->itemText(0), QStringLiteral("请选择银行"));
    QCOMPARE(banks()->itemText(18), QStringLiteral("浙江省农村信用社联合社"));
    // Nothing is asked before the first show.
    QCOMPARE(service.countTo(kPath), 0);
}

void tst_VakUserInfoControl::fill_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<bool>("female");
    QTest::addColumn<int>("bankIndex");
    QTest::newRow("female, ABC") << "female"
                                 << "ABC" << true << 1;
    QTest::newRow("Female, last bank") << "Female"
                                       << "ZJRCC" << true << 18;
    QTest::newRow("FEMALE, CMBCS") << "FEMALE"
                                   << "CMBCS" << true << 12;
    QTest::newRow("male, lower-case code") << "male"
                                           << "abc" << false << 0;
    QTest::newRow("M, unknown code") << "M"
                                     << "XYZ" << false << 0;
    QTest::newRow("1, empty code") << "1"
                                   << "" << false << 0;
    QTest::newRow("empty sex, ICBC") << ""
                                     << "ICBC" << false << 5;
}

void tst_VakUserInfoControl::fill()
{
    QFETCH(QString, sex);
    QFETCH(QString, bank);
    QFETCH(bool, female);
    QFETCH(int, bankIndex);
    open(profile({{"sex", sex}, {"bank", bank}}));
    QCOMPARE(service.countTo(kPath), 1);
    QCOMPARE(part<QRadioButton>(page.get(), "radioButtonF")->isChecked(), female);
    QCOMPARE(part<QRadioButton>(page.get(), "radioButtonM")->isChecked(), !female);
    QCOMPARE(banks()->currentIndex(), bankIndex);
    const QList<QPair<const char *, QString>> fields = {{"lineEditUserName", kUser},
                                                        {"lineEditName", "张三"},
                                                        {"lineEditPhone", "13800000000"},
                                                        {"lineEditAddress", "上海市浦东新区"},
                                                        {"lineEditEmail", "zs@example.com"},
                                                        {"lineEditIdCard", "11010519491231002X"},
                                                        {"lineEditBankaccount", "6222020000000000"},
                                                        {"lineEditBankholder", "张三"},
                                                        {"lineEditBankbranch", "陆家嘴支行"},
                                                        {"lineEditCity", "上海"},
                                                        {"lineEditProvince", "上海"}};
    for (const auto &f : fields)
        QCOMPARE(text(f.first), f.second);
    QCOMPARE(error(), QString());
}

void tst_VakUserInfoControl::fillWithoutProfile()
{
    dropAll(service, "GET", kPath);
    open(std::string());
    QVERIFY(service.countTo(kPath) >= 1);
    for (const char *name :
         {"lineEditUserName", "lineEditName", "lineEditPhone", "lineEditBankaccount", "lineEditCity"})
        QCOMPARE(text(name), QString());
    QVERIFY(part<QRadioButton>(page.get(), "radioButtonM")->isChecked());
    QCOMPARE(banks()->currentIndex(), 0);
    // Empty fields here are no profile, and the page says so.
    QCOMPARE(error(), kNotRead);
}

// Profile writes in the service's request log.
int tst_VakUserInfoControl::posts() const
{
    int count = 0;
    for (const auto &r : service.requestsTo(kPath))
        count += r.method == "POST";
    return count;
}

// What a user fills in on an empty form, with the keys: only the bank fields.
void tst_VakUserInfoControl::fillBankFields()
{
    QTest::keyClick(banks(), Qt::Key_Down);
    QCOMPARE(banks()->currentIndex(), 1);
    const QList<QPair<const char *, QString>> typed = {{"lineEditBankaccount", "6228480000000000"},
                                                       {"lineEditBankholder", "李四"},
                                                       {"lineEditBankbranch", "西湖支行"}};
    for (const auto &field : typed)
        QTest::sendKeyEvent(QTest::Click, part<QLineEdit>(page.get(), field.first), Qt::Key_unknown, field.second,
                            Qt::NoModifier);
    QCOMPARE(text("lineEditBankholder"), QStringLiteral("李四"));
}

// The page is opened while the service is stalled or stopped: the empty form is no profile, so
// 保存信息 sends nothing; it asks for the profile instead, and so does the next show. Once the
// profile came, it fills the fields the user left alone, the bank fields typed meanwhile stay, and
// a save sends what the form shows.
void tst_VakUserInfoControl::openedDuringOutage_data()
{
    QTest::addColumn<bool>("stopped"); // else stalled
    QTest::addColumn<QString>("then"); // "save meanwhile", "save once back", "show once back"
    QTest::newRow("stalled, saved during the stall") << false << "save meanwhile";
    QTest::newRow("stalled, saved once the service answers") << false << "save once back";
    QTest::newRow("stalled, shown again once the service answers") << false << "show once back";
    QTest::newRow("stopped, saved while stopped") << true << "save meanwhile";
    QTest::newRow("stopped, shown again once it runs") << true << "show once back";
}

void tst_VakUserInfoControl::openedDuringOutage()
{
    QFETCH(bool, stopped);
    QFETCH(QString, then);
    if (stopped)
        service.stop();
    else
        slowDown(service, "GET", kPath, 7000 * ZubCommon::TimeOutScale); // past the client's time-out
    // The page is there at once and says it reads.
    QElapsedTimer clock;
    clock.start();
    open(std::string(), false);
    // Well before the stalled read could end, however loaded the machine.
    QVERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(error(), QStringLiteral("正在查询,请稍候"));
    QVERIFY(!part<QPushButton>(page.get(), "pushButtonSaveinfo")->isEnabled());
    SETTLE();
    QCOMPARE(error(), kNotRead);
    for (const char *name : {"lineEditUserName", "lineEditName", "lineEditPhone", "lineEditBankaccount"})
        QCOMPARE(text(name), QString());
    QVERIFY(part<QPushButton>(page.get(), "pushButtonSaveinfo")->isEnabled());

    fillBankFields();
    if (then == QLatin1String("save meanwhile")) {
        QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
        SETTLE();
        QCOMPARE(error(), kNotRead);
        QCOMPARE(text("lineEditBankaccount"), QStringLiteral("6228480000000000"));
    }

    // The service answers again; a stalled request it still holds is carried out first, so it
    // cannot take the reply scripted below.
    if (stopped)
        QCOMPARE(service.server.start(port), port);
    service.server.clearFaults();
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
    QCOMPARE(posts(), 0);
    if (then == QLatin1String("save meanwhile"))
        return;
    const int asked = service.countTo(kPath);
    scriptReply(service, "GET", kPath, profile());
    if (then == QLatin1String("show once back")) {
        page->hide();
        page->show();
        SETTLE();
    } else {
        QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
        SETTLE();
    }
    QCOMPARE(service.countTo(kPath), asked + 1);
    QCOMPARE(posts(), 0);
    QCOMPARE(error(), QString());
    QCOMPARE(text("lineEditUserName"), kUser);
    QCOMPARE(text("lineEditName"), QStringLiteral("张三"));
    QCOMPARE(text("lineEditPhone"), QStringLiteral("13800000000"));
    QVERIFY(part<QRadioButton>(page.get(), "radioButtonF")->isChecked());
    QCOMPARE(text("lineEditBankaccount"), QStringLiteral("6228480000000000"));
    QCOMPARE(text("lineEditBankholder"), QStringLiteral("李四"));
    QCOMPARE(text("lineEditBankbranch"), QStringLiteral("西湖支行"));
    QCOMPARE(banks()->currentIndex(), 1);
    // Shown again, a page with its profile asks nothing.
    page->hide();
    page->show();
    SETTLE();
    QCOMPARE(service.countTo(kPath), asked + 1);

    // Now a save sends what the form shows.
    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(error(), QStringLiteral("修改完成"));
    const auto requests = service.requestsTo(kPath);
    QVERIFY(!requests.empty());
    QCOMPARE(logintest::qs(requests[0].method), QStringLiteral("POST"));
    const QStringList sent = logintest::decodedPairs(requests[0].body);
    QVERIFY2(sent.contains(QStringLiteral("name=张三")), qPrintable(sent.join(QLatin1Char('&'))));
    QVERIFY2(sent.contains(QStringLiteral("phone=13800000000")), qPrintable(sent.join(QLatin1Char('&'))));
    QVERIFY2(sent.contains(QStringLiteral("email=zs@example.com")), qPrintable(sent.join(QLatin1Char('&'))));
    QVERIFY2(sent.contains(QStringLiteral("bank=ABC")), qPrintable(sent.join(QLatin1Char('&'))));
    QVERIFY2(sent.contains(QStringLiteral("bankaccount=6228480000000000")), qPrintable(sent.join(QLatin1Char('&'))));
}

// The page's read failed, and the service answers again (the account poller's next request is
// answered) while it is shown: the page reads the profile once more by itself, and nothing is sent.
// It fills the fields the user has left alone; what the user typed or chose meanwhile stays. A read
// still waiting when the service answered is made again once it failed. Once the profile came,
// later answers read nothing.
void tst_VakUserInfoControl::readAgainWhenTheServiceAnswers_data()
{
    QTest::addColumn<bool>("answeredWhileWaiting");
    QTest::addColumn<bool>("typed"); // the nickname typed, 男 and a bank chosen after the failure
    QTest::newRow("the read failed, then the service answers") << false << false;
    QTest::newRow("the read failed, fields typed, then the service answers") << false << true;
    QTest::newRow("the service answered while the read waited") << true << false;
}

void tst_VakUserInfoControl::readAgainWhenTheServiceAnswers()
{
    QFETCH(bool, answeredWhileWaiting);
    QFETCH(bool, typed);
    const int timeOut = 1500 * ZubCommon::TimeOutScale;
    // Only the first read is held past its time-out; the held one takes a reply too when it ends.
    PageRead::setTimeOut(timeOut);
    sim::Fault stall;
    stall.delayMs = 3 * timeOut;
    stall.times = 1;
    service.server.setFault("GET", kPath, stall);
    coretest::reply(service.server, "GET", kPath, profile(), 2);
    open(std::string(), false);
    if (answeredWhileWaiting) {
        QTRY_COMPARE(service.countTo(kPath), 1);
        ZubCommon::Instance->getUserTodayCount();
    } else {
        SETTLE();
        QCOMPARE(error(), kNotRead);
        QCOMPARE(text("lineEditName"), QString());
        if (typed) {
            QTest::keyClicks(part<QLineEdit>(page.get(), "lineEditName"), QStringLiteral("zhang3"));
            QTest::mouseClick(part<QRadioButton>(page.get(), "radioButtonM"), Qt::LeftButton);
            QTest::keyClick(banks(), Qt::Key_Down);
            QCOMPARE(banks()->currentIndex(), 1);
        }
        ZubCommon::Instance->getUserTodayCount();
    }
    // A read made again starts within the delivery of the one before, so this waits for both.
    SETTLE();
    QCOMPARE(error(), QString());
    QCOMPARE(service.countTo(kPath), 2);
    QCOMPARE(posts(), 0);
    QCOMPARE(text("lineEditName"), typed ? QStringLiteral("zhang3") : QStringLiteral("张三"));
    QCOMPARE(part<QRadioButton>(page.get(), "radioButtonM")->isChecked(), typed);
    QCOMPARE(banks()->currentIndex(), typed ? 1 : 5);
    QCOMPARE(text("lineEditUserName"), kUser);
    QCOMPARE(text("lineEditPhone"), QStringLiteral("13800000000"));
    QCOMPARE(text("lineEditBankaccount"), QStringLiteral("6222020000000000"));
    QCOMPARE(text("lineEditBankbranch"), QStringLiteral("陆家嘴支行"));
    QVERIFY(part<QPushButton>(page.get(), "pushButtonSaveinfo")->isEnabled());
    // A profile that came is not read again at the next answers.
    ZubCommon::Instance->getUserTodayCount();
    SETTLE();
    QCOMPARE(service.countTo(kPath), 2);
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
}

// While the profile loads, the form holds no profile yet: 保存信息 stays off until it came, at the
// first show, at a show after a failed load and at the load a save asks for.
void tst_VakUserInfoControl::saveOffWhileLoading_data()
{
    QTest::addColumn<QString>("load"); // "first show", "shown again" or "save clicked"
    QTest::newRow("first show") << "first show";
    QTest::newRow("shown again after a failed load") << "shown again";
    QTest::newRow("save clicked after a failed load") << "save clicked";
}

void tst_VakUserInfoControl::saveOffWhileLoading()
{
    QFETCH(QString, load);
    if (load != QLatin1String("first show")) {
        dropAll(service, "GET", kPath);
        open(std::string());
        QCOMPARE(error(), kNotRead);
        service.server.clearFaults();
    }
    slowDown(service, "GET", kPath, 400);
    scriptReply(service, "GET", kPath, profile());
    bool checked = false;
    bool offMeanwhile = false;
    QTimer::singleShot(150, this, [&] {
        checked = true;
        offMeanwhile = page && !part<QPushButton>(page.get(), "pushButtonSaveinfo")->isEnabled();
    });
    if (load == QLatin1String("first show")) {
        open(std::string());
    } else if (load == QLatin1String("shown again")) {
        page->hide();
        page->show();
        SETTLE();
    } else {
        QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
        SETTLE();
    }
    QVERIFY(checked);
    QVERIFY(offMeanwhile);
    QCOMPARE(text("lineEditName"), QStringLiteral("张三"));
    QCOMPARE(error(), QString());
    QVERIFY(part<QPushButton>(page.get(), "pushButtonSaveinfo")->isEnabled());
    QCOMPARE(posts(), 0);
}

void tst_VakUserInfoControl::checksBeforeSaving_data()
{
    QTest::addColumn<int>("bankIndex");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("message");
    QTest::newRow("all four empty") << 0 << ""
                                    << ""
                                    << ""
                                    << "请选择银行";
    QTest::newRow("no bank, others filled") << 0 << "622"
                                            << "张三"
                                            << "支行"
                                            << "请选择银行";
    QTest::newRow("bank only") << 1 << ""
                               << ""
                               << ""
                               << "请填写银行卡号";
    QTest::newRow("account only blanks") << 1 << "   "
                                         << "张三"
                                         << "支行"
                                         << "请填写银行卡号";
    QTest::newRow("holder empty") << 2 << "622"
                                  << ""
                                  << "支行"
                                  << "请填写开户人名称";
    QTest::newRow("branch only blanks") << 3 << "622"
                                        << "张三"
                                        << "  "
                                        << "请填写支行名称";
}

void tst_VakUserInfoControl::checksBeforeSaving()
{
    QFETCH(int, bankIndex);
    QFETCH(QString, account);
    QFETCH(QString, holder);
    QFETCH(QString, branch);
    QFETCH(QString, message);
    open();
    banks()->setCurrentIndex(bankIndex);
    part<QLineEdit>(page.get(), "lineEditBankaccount")->setText(account);
    part<QLineEdit>(page.get(), "lineEditBankholder")->setText(holder);
    part<QLineEdit>(page.get(), "lineEditBankbranch")->setText(branch);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(error(), message);
    // Only the first load reached the server.
    QCOMPARE(service.paths(), QStringList{QStringLiteral("/v1/user")});
}

void tst_VakUserInfoControl::save_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("default edition") << int(VakSystemNone);
    // The phone row is hidden there, yet the loaded number is saved like the other fields.
    QTest::newRow("edition 400000") << 400000;
}

void tst_VakUserInfoControl::save()
{
    QFETCH(int, edition);
    ZubCommon::Instance->setSimulateSystemId(edition);
    open();
    part<QLineEdit>(page.get(), "lineEditName")->setText(QStringLiteral("  李四 "));
    part<QRadioButton>(page.get(), "radioButtonM")->setChecked(true);
    banks()->setCurrentIndex(1);
    part<QLineEdit>(page.get(), "lineEditBankaccount")->setText(QStringLiteral(" 6228480000000000 "));
    part<QLineEdit>(page.get(), "lineEditBankholder")->setText(QStringLiteral("李四"));
    part<QLineEdit>(page.get(), "lineEditBankbranch")->setText(QStringLiteral("A&B=支行"));
    part<QLineEdit>(page.get(), "lineEditProvince")->setText(QString());
    part<QLineEdit>(page.get(), "lineEditCity")->setText(QStringLiteral(" 杭州"));
    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
    SETTLE();

    QCOMPARE(error(), QStringLiteral("修改完成"));
    const auto requests = service.server.requests();
    QCOMPARE(int(requests.size()), 2);
    QCOMPARE(logintest::qs(requests[0].method + " " + requests[0].path), QStringLiteral("POST /v1/user"));
    QCOMPARE(logintest::qs(requests[1].method + " " + requests[1].path), QStringLiteral("GET /v1/user"));
    const QStringList expected = {"name=李四",
                                  "sex=male",
                                  "phone=13800000000",
                                  "address=上海市浦东新区",
                                  "email=zs@example.com",
                                  "idcard=11010519491231002X",
                                  "bank=ABC",
                                  "bankaccount=6228480000000000",
                                  "bankholder=李四",
                                  "bankbranch=A&B=支行",
                                  "city=杭州",
                                  "province="};
    QCOMPARE(logintest::decodedPairs(requests[0].body), expected);
    // The form shows the profile as the server now holds it.
    const QJsonObject saved = service.trading->user(kUser);
    QCOMPARE(saved.value("bankbranch").toString(), QStringLiteral("A&B=支行"));
    QCOMPARE(text("lineEditName"), QStringLiteral("李四"));
    QCOMPARE(text("lineEditBankaccount"), QStringLiteral("6228480000000000"));
    QCOMPARE(banks()->currentIndex(), 1);
    QVERIFY(part<QPushButton>(page.get(), "pushButtonSaveinfo")->isEnabled());
}

void tst_VakUserInfoControl::saveRefused_data()
{
    QTest::addColumn<QString>("idcard");
    QTest::addColumn<QString>("body"); // empty: the service's own answer
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("message");
    QTest::newRow("server refuses the id card") << "123"
                                                << "" << false << "身份证号码无效";
    QTest::newRow("error object with empty text") << ""
                                                  << R"({"error":""})" << false << "出错了，请联系管理员";
    QTest::newRow("answer without created") << ""
                                            << R"({"ok":1})" << false << "出错了，请联系管理员";
    QTest::newRow("no answer") << ""
                               << "" << true << "未收到服务器回复,修改结果未知,请稍后查看";
}

void tst_VakUserInfoControl::saveRefused()
{
    QFETCH(QString, idcard);
    QFETCH(QString, body);
    QFETCH(bool, drop);
    QFETCH(QString, message);
    open(profile({{"idcard", idcard}}));
    service.server.clearRequests();
    if (!body.isEmpty())
        scriptReply(service, "POST", kPath, body.toStdString(), 400);
    if (drop) {
        dropAll(service, "POST", kPath);
    }
    part<QLineEdit>(page.get(), "lineEditName")->setText(QStringLiteral("未保存"));
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(error(), message);
    // No reload after a refusal: the form keeps what the user typed.
    QCOMPARE(service.paths(), QStringList{QStringLiteral("/v1/user")});
    QCOMPARE(text("lineEditName"), QStringLiteral("未保存"));
}

// The save is taken but the reload after it gets no profile: the form keeps the values just
// saved, so a second save sends them again instead of empty fields.
void tst_VakUserInfoControl::savedWithoutReload()
{
    open();
    part<QLineEdit>(page.get(), "lineEditName")->setText(QStringLiteral("李四"));
    dropAll(service, "GET", kPath);
    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(error(), QStringLiteral("修改完成"));
    QCOMPARE(posts(), 1);
    QVERIFY(service.countTo(kPath) >= 2);
    QCOMPARE(text("lineEditName"), QStringLiteral("李四"));
    QCOMPARE(text("lineEditPhone"), QStringLiteral("13800000000"));
    QCOMPARE(text("lineEditBankaccount"), QStringLiteral("6222020000000000"));
    QCOMPARE(banks()->currentIndex(), 5);

    service.server.clearRequests();
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"), Qt::LeftButton);
    SETTLE();
    QCOMPARE(posts(), 1);
    const QStringList sent = logintest::decodedPairs(service.requestsTo(kPath).front().body);
    QVERIFY2(sent.contains(QStringLiteral("name=李四")), qPrintable(sent.join(QLatin1Char('&'))));
    QVERIFY2(sent.contains(QStringLiteral("phone=13800000000")), qPrintable(sent.join(QLatin1Char('&'))));
}

void tst_VakUserInfoControl::editionRules_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<bool>("personalEnabled");
    QTest::addColumn<bool>("phoneShown");
    QTest::addColumn<int>("height");
    QTest::newRow("default") << int(VakSystemNone) << true << true << true << 444;
    QTest::newRow("510000") << 510000 << true << true << true << 444;
    QTest::newRow("250000") << 250000 << false << false << true << 444;
    QTest::newRow("400000") << 400000 << true << true << false << 396;
}

void tst_VakUserInfoControl::editionRules()
{
    QFETCH(int, edition);
    QFETCH(bool, canSave);
    QFETCH(bool, personalEnabled);
    QFETCH(bool, phoneShown);
    QFETCH(int, height);
    ZubCommon::Instance->setSimulateSystemId(edition);
    scriptReply(service, "GET", kPath, profile());
    BaseDialog frame;
    VakUserInfoControl framed;
    QCOMPARE(framed.size(), QSize(446, height));
    frame.AddMainControl(&framed);
    frame.SetButtonsVisableFlags(5);
    // The frame follows the page, so in edition 400000 it is 48 px shorter too.
    QCOMPARE(frame.height(), height + part<QLabel>(&frame, "lab_Title")->height() + 18);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(readsDone(&framed));

    QCOMPARE(part<QPushButton>(&framed, "pushButtonSaveinfo")->isVisible(), canSave);
    QVERIFY(part<QPushButton>(&framed, "pushButtonModifyPassword")->isVisible());
    QVERIFY(part<QPushButton>(&framed, "pushCancel")->isVisible());
    for (const char *row : kPersonalRows)
        QCOMPARE(part<QWidget>(&framed, row)->isEnabled(), personalEnabled);
    // The bank rows stay usable in every edition.
    for (const char *row : {"widgetAddress_2", "widgetAddress_3", "widgetAddress_4", "widgetAddress_5",
                            "widgetAddress_6", "widgetAddress_7"}) {
        QVERIFY(part<QWidget>(&framed, row)->isEnabled());
        QVERIFY(part<QWidget>(&framed, row)->isVisible());
    }
    QCOMPARE(part<QWidget>(&framed, "widgetPhone")->isVisible(), phoneShown);
    for (const char *row : {"widgetEmail", "widgetIdCard", "widgetAddress"})
        QVERIFY(!part<QWidget>(&framed, row)->isVisible());
    // The hidden rows are filled all the same.
    QCOMPARE(part<QLineEdit>(&framed, "lineEditEmail")->text(), QStringLiteral("zs@example.com"));
    QCOMPARE(part<QLineEdit>(&framed, "lineEditPhone")->text(), QStringLiteral("13800000000"));
}

void tst_VakUserInfoControl::doubleClickSavesOnce()
{
    open();
    service.server.clearRequests();
    slowDown(service, "POST", kPath);
    postDoubleClick(part<QPushButton>(page.get(), "pushButtonSaveinfo"));
    QTRY_COMPARE(error(), QStringLiteral("修改完成"));
    QTest::qWait(300);
    QCOMPARE(service.countTo(kPath), 2); // one save, one reload
    int posts = 0;
    for (const auto &r : service.server.requests())
        posts += r.method == "POST";
    QCOMPARE(posts, 1);
}

void tst_VakUserInfoControl::passwordButtonOpensPage()
{
    open();
    QString title;
    bool passwordPage = false;
    logintest::ModalHandler handler([&](QWidget *modal) {
        title = modal->windowTitle();
        auto *inner = modal->findChild<VakModifyPasswordDialog *>();
        passwordPage = inner != nullptr;
        if (inner)
            QTest::mouseClick(part<QPushButton>(inner, "pushButtonCancel"), Qt::LeftButton);
        else
            modal->close();
    });
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonModifyPassword"), Qt::LeftButton);
    QVERIFY(handler.handled());
    QVERIFY(passwordPage);
    QCOMPARE(title, QStringLiteral("修改密码"));
    QVERIFY(page->isVisible());
}

void tst_VakUserInfoControl::cancelHidesPage()
{
    open();
    QSignalSpy closed(page.get(), &PQWidget::onClose);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushCancel"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!page->isVisible());
}

void tst_VakUserInfoControl::rendering()
{
    ZubTest::ApplicationStyle style;
    struct Case
    {
        const char *name;
        int edition;
        bool clearBank;
        bool stalled; // opened while the service holds its answer past the time-out
    };
    const Case cases[] = {{"user-info", int(VakSystemNone), false, false},
                          {"user-info-no-bank", int(VakSystemNone), true, false},
                          {"user-info-250000", 250000, false, false},
                          {"user-info-not-loaded", int(VakSystemNone), false, true}};
    for (const Case &c : cases) {
        ZubCommon::Instance->setSimulateSystemId(c.edition);
        service.server.clearRequests();
        if (c.stalled)
            slowDown(service, "GET", kPath, 7000 * ZubCommon::TimeOutScale);
        else
            scriptReply(service, "GET", kPath, profile());
        BaseDialog frame;
        VakUserInfoControl framed;
        frame.AddMainControl(&framed);
        frame.SetButtonsVisableFlags(5);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(readsDone(&framed));
        if (c.clearBank) {
            part<QComboBox>(&framed, "comboBoxBank")->setCurrentIndex(0);
            QTest::mouseClick(part<QPushButton>(&framed, "pushButtonSaveinfo"), Qt::LeftButton);
            QCOMPARE(ZubTest::statusText(part<QLabel>(&framed, "labelError")), QStringLiteral("请选择银行"));
        }
        if (c.stalled)
            QCOMPARE(ZubTest::statusText(part<QLabel>(&framed, "labelError")), kNotRead);
        ZubTest::renderScreen(&frame, QLatin1String(c.name));
        // The page's fixed pairs: white on the green cancel button, the red marks of the
        // required bank fields on the page's dark background.
        const QColor red(255, 0, 0), page(45, 56, 63);
        ZUB_VERIFY_READABLE(&frame, {{"pushCancel", Qt::white, QColor(134, 187, 55)},
                                     {"label_18", red, page},
                                     {"label_19", red, page},
                                     {"label_20", red, page},
                                     {"label_21", red, page}});
        if (c.stalled) {
            // The held request is carried out before the test goes on.
            service.server.clearFaults();
            QVERIFY(
                service.server.waitForCarriedOut(service.server.requests().size(), 60000 * ZubCommon::TimeOutScale));
        }
    }
}

// The longest text each of the two framed dialogs can show in its message line is the unknown
// outcome of a change whose answer never came. It is rendered as the user meets it: the user
// information page in its frame as the main window's and the user centre's buttons open it, the
// password page opened from that page's own button. Both frames take the fixed size of their
// page, whatever the size of the main window, so one render covers the restored 998x580 window
// and a maximised one. The message is wider than its line: it breaks only after its commas.
void tst_VakUserInfoControl::longestMessagesWhole_data()
{
    QTest::addColumn<bool>("passwordPage");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("screen");
    const QString unknown = QStringLiteral("未收到服务器回复,修改结果未知,请稍后查看");
    QTest::newRow("user information, save unanswered")
        << false << int(VakSystemNone) << unknown << "user-info-outcome-unknown";
    // The shortest page: no phone row, 48 px less.
    QTest::newRow("user information of edition 400000, save unanswered")
        << false << 400000 << unknown << "user-info-400000-outcome-unknown";
    QTest::newRow("password change, change unanswered")
        << true << int(VakSystemNone) << unknown << "password-change-outcome-unknown";
}

void tst_VakUserInfoControl::longestMessagesWhole()
{
    QFETCH(bool, passwordPage);
    QFETCH(int, edition);
    QFETCH(QString, message);
    QFETCH(QString, screen);
    ZubTest::ApplicationStyle style;
    ZubCommon::Instance->setSimulateSystemId(edition);
    scriptReply(service, "GET", kPath, profile());
    BaseDialog frame;
    VakUserInfoControl framed;
    frame.AddMainControl(&framed);
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(readsDone(&framed));
    const QList<ZubTest::ReadabilityException> fixedPairs = {
        {"pushCancel", Qt::white, QColor(134, 187, 55)},     {"pushButtonCancel", Qt::white, QColor(134, 187, 55)},
        {"label_18", QColor(255, 0, 0), QColor(45, 56, 63)}, {"label_19", QColor(255, 0, 0), QColor(45, 56, 63)},
        {"label_20", QColor(255, 0, 0), QColor(45, 56, 63)}, {"label_21", QColor(255, 0, 0), QColor(45, 56, 63)}};

    // What the user sees, and what the readability check finds on it.
    bool fixedSize = false;
    QStringList lines;
    auto look = [&](QWidget *window, QWidget *page, QString *shown, QStringList *problems) {
        fixedSize = window->minimumSize() == window->maximumSize();
        *shown = ZubTest::statusText(part<QLabel>(page, "labelError"));
        lines = ZubTest::statusLines(part<QLabel>(page, "labelError"));
        ZubTest::renderScreen(window, screen);
        *problems = ZubTest::checkReadability(window, fixedPairs);
    };
    QString shown;
    QStringList problems;
    if (!passwordPage) {
        dropAll(service, "POST", kPath);
        QTest::mouseClick(part<QPushButton>(&framed, "pushButtonSaveinfo"), Qt::LeftButton);
        look(&frame, &framed, &shown, &problems);
    } else {
        dropAll(service, "POST", "/v1/user/password");
        bool opened = false;
        logintest::ModalHandler handler([&](QWidget *modal) {
            auto *inner = modal->findChild<VakModifyPasswordDialog *>();
            if (!inner) {
                modal->close();
                return;
            }
            opened = true;
            part<QLineEdit>(inner, "lineEditOldPassword")->setText(QStringLiteral("secret1"));
            part<QLineEdit>(inner, "lineNewPassword")->setText(QStringLiteral("abcdef"));
            part<QLineEdit>(inner, "lineNewPasswordComfire")->setText(QStringLiteral("abcdef"));
            QTest::mouseClick(part<QPushButton>(inner, "pushButtonOK"), Qt::LeftButton);
            look(modal, inner, &shown, &problems);
            QTest::mouseClick(part<QPushButton>(inner, "pushButtonCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(part<QPushButton>(&framed, "pushButtonModifyPassword"), Qt::LeftButton);
        QVERIFY(handler.handled());
        QVERIFY(opened);
    }
    QCOMPARE(shown, message);
    // Wider than its room, the message breaks only after a comma: each phrase stands whole.
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines.at(i).endsWith(QLatin1Char(',')) || lines.at(i).endsWith(QChar(0xFF0C)),
                 qPrintable(lines.join(QStringLiteral(" / "))));
    QVERIFY(fixedSize);
    for (const QString &problem : qAsConst(problems))
        qWarning("unreadable: %s", qUtf8Printable(problem));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_VakUserInfoControl)
#include "tst_vakuserinfocontrol.moc"
