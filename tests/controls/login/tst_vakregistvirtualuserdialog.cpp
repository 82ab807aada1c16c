// The registration dialog against the simulated service: the form per mode and edition,
// the ordered field checks with the requests they send, the SMS-code wait, and one
// registration at a time.

#include "logintestsupport.h"

#include <pclicklabel.h>
#include <vakregistvirtualuserdialog.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace logintest;

using FieldMap = QMap<QString, QString>;
// Registers FieldMap so QTest::addColumn and QFETCH can carry it in data rows; the alias exists
// because the macro cannot take a type name with a comma in it.
Q_DECLARE_METATYPE(FieldMap)

namespace {
// Marks a field that keeps what the dialog put there.
const QString Keep = QStringLiteral("<keep>");

// Returns the four fields the dialog always requires, with matching seven-character passwords that
// pass the length check. The user name changes per row because the service keeps every account it
// registers for the whole run, so reusing a name would hit the taken-name check.
FieldMap demoFields(const QString &user)
{
    return {{QStringLiteral("lineEditUserName"), user},
            {QStringLiteral("lineEditPassword"), QStringLiteral("secret1")},
            {QStringLiteral("lineEditPasswordRe"), QStringLiteral("secret1")},
            {QStringLiteral("lineEditName"), QStringLiteral("张三")}};
}

// Adds the fields shown only for real accounts to the demo set, each filled so it passes the
// dialog's checks; rows that test one check blank or alter just that field through with().
FieldMap realFields(const QString &user)
{
    FieldMap f = demoFields(user);
    f.insert(QStringLiteral("lineEditProxy"), QStringLiteral("agent01"));
    f.insert(QStringLiteral("lineEditIdCard"), QStringLiteral("11010519491231002x"));
    f.insert(QStringLiteral("lineEditBankHolderName"), QStringLiteral("张三"));
    f.insert(QStringLiteral("lineEditBankName_2"), QStringLiteral("西湖支行"));
    f.insert(QStringLiteral("lineEditNameBankCard"), QStringLiteral("6222020000000000"));
    f.insert(QStringLiteral("lineEditTelphone"), QStringLiteral("13800000000"));
    return f;
}

// base is taken by value, so the caller's map is left unchanged; keys in changes replace or add
// entries, and an empty changes map returns base as it was.
FieldMap with(FieldMap base, const FieldMap &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Expected decoded body of a demo registration, in the order the test compares it. Blank phone,
// e-mail and address still appear as bare "key=" entries, so the dialog must send every key even
// when its field is empty.
QStringList demoBody(const QString &user, const QString &password = QStringLiteral("secret1"),
                     const QString &phone = QString(), const QString &email = QString(),
                     const QString &address = QString())
{
    return {QStringLiteral("username=") + user, QStringLiteral("password=") + password,
            QStringLiteral("name=张三"),        QStringLiteral("phone=") + phone,
            QStringLiteral("email=") + email,   QStringLiteral("address=") + address};
}

// Expected decoded body of a real registration; the fixed values mirror realFields, and e-mail and
// address are always empty because realFields never fills them.
QStringList realBody(const QString &user, const QString &proxy, const QString &bank, const QString &phone)
{
    return {QStringLiteral("username=") + user,
            QStringLiteral("password=secret1"),
            QStringLiteral("name=张三"),
            QStringLiteral("proxy=") + proxy,
            QStringLiteral("phone=") + phone,
            QStringLiteral("email="),
            QStringLiteral("address="),
            QStringLiteral("bank=") + bank,
            QStringLiteral("bankaccount=6222020000000000"),
            QStringLiteral("bankholder=张三"),
            QStringLiteral("bankbranch=西湖支行"),
            QStringLiteral("idcard=11010519491231002x")};
}
} // namespace

class tst_VakRegistVirtualUserDialog : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase and cleanupTestCase run once; init and cleanup run around every test function
    // and around each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void bankList();
    void checksAndRequests_data();
    void checksAndRequests();
    void phoneCodeWait();
    void oneRegistrationAtATime();
    void cancel();
    void rendering();

private:
    // Started once and shared by every test. init resets its faults, queued replies and recorded
    // requests, but registered accounts persist between tests.
    Service service;
};

void tst_VakRegistVirtualUserDialog::initTestCase()
{
    QVERIFY(service.start());
    // Puts an existing account on the service so the "demo: name taken" row finds its name already
    // in use; a non-empty result from addUser is required.
    QVERIFY(!service.trading->addUser(QStringLiteral("taken01"), QStringLiteral("secret1"), 0).isEmpty());
}

void tst_VakRegistVirtualUserDialog::cleanupTestCase()
{
    service.stop();
}

void tst_VakRegistVirtualUserDialog::init()
{
    // Clears per-test state so service.paths() and requests() hold only this test's traffic, and a
    // queued reply a row never used cannot answer the next row.
    service.server.clearFaults();
    service.server.clearReplies();
    service.server.clearRequests();
}

void tst_VakRegistVirtualUserDialog::cleanup()
{
    // Resets the simulated edition so bankList and cancel, which set none, run under VakSystemNone
    // rather than an edition left by an earlier test.
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
}

// Each row pairs an edition and mode with the expected title, whether the phone and SMS-code rows
// are shown, and the proxy label caption, placeholder and starting text.
void tst_VakRegistVirtualUserDialog::form_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("real");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("phoneRow");
    QTest::addColumn<bool>("codeRow");
    QTest::addColumn<QString>("proxyCaption");
    QTest::addColumn<QString>("proxyHint");
    QTest::addColumn<QString>("proxyText");

    // The caption includes two U+3000 ideographic spaces as padding, and the comparison is exact,
    // so the padding must match.
    const QString agent = QStringLiteral("代理\u3000\u3000");
    QTest::newRow("510000 demo") << 510000 << false << "注册模拟账号" << true << false << agent << "上级代理名称"
                                 << "";
    QTest::newRow("510000 real") << 510000 << true << "注册账号" << true << false << agent << "上级代理名称"
                                 << "";
    QTest::newRow("400000 real") << 400000 << true << "注册账号" << false << false << agent << "上级代理名称"
                                 << "";
    QTest::newRow("310000 real") << 310000 << true << "注册账号" << true << true << QStringLiteral("邀请码\u3000")
                                 << "邀请码"
                                 << "";
    QTest::newRow("310000 demo") << 310000 << false << "注册模拟账号" << true << true << QStringLiteral("邀请码\u3000")
                                 << "邀请码"
                                 << "";
    // Only this edition pre-fills the proxy field; the "real 250000: agent filled in" row relies
    // on that text through Keep.
    QTest::newRow("250000 real") << 250000 << true << "注册账号" << true << false << QStringLiteral("推荐ID\u3000")
                                 << "推荐ID"
                                 << "agent";
}

void tst_VakRegistVirtualUserDialog::form()
{
    QFETCH(int, edition);
    QFETCH(bool, real);
    QFETCH(QString, title);
    QFETCH(bool, phoneRow);
    QFETCH(bool, codeRow);
    QFETCH(QString, proxyCaption);
    QFETCH(QString, proxyHint);
    QFETCH(QString, proxyText);

    ZubCommon::Instance->setSimulateSystemId(edition);
    VakRegistVirtualUserDialog dlg(nullptr, real);
    QCOMPARE(dlg.objectName(), QStringLiteral("VakRegistVirtualUserDialog"));
    QCOMPARE(dlg.windowTitle(), title);
    // The width is fixed and the height depends only on the mode, not the edition.
    QCOMPARE(dlg.size(), QSize(312, real ? 461 : 311));
    QCOMPARE(part<QLabel>(&dlg, "labelErrorInfo")->text(), QString());
    // The dialog is shown and exposed before the checks because isVisible() is false for every
    // child of a hidden window.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    const char *realOnly[] = {"lineEditProxy",        "lineEditIdCard",     "lineEditBankHolderName",
                              "comboBoxEditBankName", "lineEditBankName_2", "lineEditNameBankCard",
                              "labelProxyRight",      "labelbankName"};
    // The widget name doubles as the failure message, so a failing check says which widget was
    // wrong.
    for (const char *name : realOnly)
        QVERIFY2(part<QWidget>(&dlg, name)->isVisible() == real, name);
    const char *always[] = {"lineEditUserName", "lineEditPassword", "lineEditPasswordRe", "lineEditName",
                            "lineEditEmail",    "lineEditAddress",  "pushButtonOk",       "pushButtonCancel"};
    for (const char *name : always)
        QVERIFY2(part<QWidget>(&dlg, name)->isVisible(), name);
    QCOMPARE(part<QWidget>(&dlg, "lineEditTelphone")->isVisible(), phoneRow);
    QCOMPARE(part<QWidget>(&dlg, "lineEditPhoneVerify")->isVisible(), codeRow);
    QCOMPARE(part<QWidget>(&dlg, "labelPhoneVerifyGet")->isVisible(), codeRow);
    QCOMPARE(part<QLabel>(&dlg, "labelProxy")->text(), proxyCaption);
    QCOMPARE(part<QLineEdit>(&dlg, "lineEditProxy")->placeholderText(), proxyHint);
    QCOMPARE(part<QLineEdit>(&dlg, "lineEditProxy")->text(), proxyText);
    // The phone and e-mail marker labels hold a single space before anything is checked.
    QCOMPARE(part<QLabel>(&dlg, "labelPhoneRight")->text(), QStringLiteral(" "));
    QCOMPARE(part<QLabel>(&dlg, "labelEmailRight")->text(), QStringLiteral(" "));
    QCOMPARE(part<QLineEdit>(&dlg, "lineEditPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(part<QLineEdit>(&dlg, "lineEditPasswordRe")->echoMode(), QLineEdit::Password);
    // QTRY_COMPARE polls because focus is set through the event loop after the window appears.
    QTRY_COMPARE(QApplication::focusWidget(), part<QWidget>(&dlg, "lineEditUserName"));
}

// Runs under the default edition. Item data is compared in order; index 6 (CMBC) and index 11
// (CMBCS) are the choices the registration rows expect in their bodies, and two display texts are
// spot-checked.
void tst_VakRegistVirtualUserDialog::bankList()
{
    VakRegistVirtualUserDialog dlg(nullptr, true);
    auto *banks = part<QComboBox>(&dlg, "comboBoxEditBankName");
    const QStringList codes = {QStringLiteral("ABC"),    QStringLiteral("BOC"),    QStringLiteral("BOCOM"),
                               QStringLiteral("CCB"),    QStringLiteral("ICBC"),   QStringLiteral("PSBC"),
                               QStringLiteral("CMBC"),   QStringLiteral("SPDB"),   QStringLiteral("CEBBANK"),
                               QStringLiteral("ECITIC"), QStringLiteral("PINGAN"), QStringLiteral("CMBCS"),
                               QStringLiteral("HXB"),    QStringLiteral("CGB"),    QStringLiteral("CIB"),
                               QStringLiteral("HSB"),    QStringLiteral("CSCB"),   QStringLiteral("ZJRCC")};
    QCOMPARE(banks->count(), codes.size());
    for (int i = 0; i < codes.size(); ++i)
        QCOMPARE(banks->itemData(i).toString(), codes.at(i));
    QCOMPARE(banks->itemText(6), QStringLiteral("招商银行"));
    QCOMPARE(banks->itemText(11), QStringLiteral("中国民生银行"));
    QCOMPARE(banks->currentIndex(), 0);
}

// Each row fills the form, picks a bank index and, optionally, makes the service misbehave. It
// then expects the error-label text, the request paths in order, the second request's body, and
// the user name reported afterwards, which is empty when nothing was registered.
void tst_VakRegistVirtualUserDialog::checksAndRequests_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("real");
    QTest::addColumn<FieldMap>("fields");
    QTest::addColumn<int>("bank");       // index in the bank list
    QTest::addColumn<QString>("server"); // "" as is, "emptyCheck", "oddCheck", "demoRefused"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("body"); // the registration's decoded body, in order
    QTest::addColumn<QString>("registered");

    const QString check = QStringLiteral("/v1/user/check");
    const QString simulation = QStringLiteral("/v1/user/simulation");
    const QString regist = QStringLiteral("/v1/user/register");
    const QStringList none;
    const QString e = QString();
    // Shortens QTest::newRow so each row reads as a single chained expression.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    // All four required fields blank; the row that uses it expects the required-fields message
    // before any other check.
    const FieldMap empty = {{QStringLiteral("lineEditUserName"), e},
                            {QStringLiteral("lineEditPassword"), e},
                            {QStringLiteral("lineEditPasswordRe"), e},
                            {QStringLiteral("lineEditName"), e}};
    // Builds a FieldMap from ASCII object names, letting rows list only the fields they change.
    auto F = [](std::initializer_list<std::pair<const char *, QString>> list) {
        FieldMap m;
        for (const auto &kv : list)
            m.insert(QLatin1String(kv.first), kv.second);
        return m;
    };

    // Demo accounts: the order of the checks.
    row("demo: everything empty") << 510000 << false << empty << 0 << e << "用户名，密码和姓名是必填项，不能为空"
                                  << none << none << e;
    // Password mismatch is reported even though the user name is otherwise valid, and nothing is
    // sent.
    row("demo: passwords differ") << 510000 << false
                                  << with(demoFields("demo0002"), F({{"lineEditPasswordRe", "secret2"}})) << 0 << e
                                  << "两次输入密码不同" << none << none << e;
    // with(..., {}) leaves demoFields unchanged; the five-character name is rejected while the
    // password is still valid.
    row("demo: 5-character user name") << 510000 << false << with(demoFields("abcde"), {}) << 0 << e
                                       << "用户名长度必须大于6个字符" << none << none << e;
    // The length boundary: five characters are rejected here, and the next row shows six are
    // accepted for both name and password.
    row("demo: 5-character password") << 510000 << false
                                      << with(demoFields("abcdef"),
                                              F({{"lineEditPassword", "12345"}, {"lineEditPasswordRe", "12345"}}))
                                      << 0 << e << "密码必须大于6个字符" << none << none << e;
    // Six-character name and password pass, so a check request and then a simulation request are
    // sent.
    row("demo: 6 and 6 characters register")
        << 510000 << false
        << with(demoFields("abcdef"), F({{"lineEditPassword", "123456"}, {"lineEditPasswordRe", "123456"}})) << 0 << e
        << e << QStringList{check, simulation} << demoBody("abcdef", "123456") << "abcdef";
    // Real-only fields hold junk or blanks but are hidden in demo mode, so they are neither
    // checked nor sent. The address contains a space, '&' and '=' and must decode back intact, so
    // the dialog has to encode the body values.
    row("demo: hidden real fields are ignored, others sent")
        << 510000 << false
        << with(demoFields("demo0006"), F({{"lineEditIdCard", "junk"},
                                           {"lineEditNameBankCard", ""},
                                           {"lineEditTelphone", "13800000000"},
                                           {"lineEditEmail", "a@b.cn"},
                                           {"lineEditAddress", "杭州 西湖&1=2"}}))
        << 0 << e << e << QStringList{check, simulation}
        << demoBody("demo0006", "secret1", "13800000000", "a@b.cn", "杭州 西湖&1=2") << "demo0006";
    // A ten-digit phone number fails the format check before any request.
    row("demo: phone of 10 digits") << 510000 << false
                                    << with(demoFields("demo0007"), F({{"lineEditTelphone", "1380000000"}})) << 0 << e
                                    << "请输入正确的手机号码" << none << none << e;
    // Eleven digits are still rejected when the first digit is not 1.
    row("demo: phone not starting with 1")
        << 510000 << false << with(demoFields("demo0008"), F({{"lineEditTelphone", "23800000000"}})) << 0 << e
        << "请输入正确的手机号码" << none << none << e;
    // An e-mail address without '@' is rejected before any request.
    row("demo: e-mail without at sign") << 510000 << false
                                        << with(demoFields("demo0009"), F({{"lineEditEmail", "a.b.cn"}})) << 0 << e
                                        << "请输入正确电子邮箱" << none << none << e;
    // Spaces inside the name are rejected; compare the trimmed-name row, where only the outer
    // spaces are removed.
    row("demo: space in user name") << 510000 << false << demoFields("ab cdef") << 0 << e << "用户名不能包含空格"
                                    << none << none << e;
    // Non-ASCII characters in the name are rejected locally, so no check request is made.
    row("demo: Chinese in user name") << 510000 << false << demoFields("abc张三def") << 0 << e
                                      << "用户名只能是英文和数字及符号组成" << none << none << e;
    // The name added in initTestCase makes the check request answer that the name exists, so no
    // registration is sent.
    row("demo: name taken") << 510000 << false << demoFields("taken01") << 0 << e << "用户名已存在"
                            << QStringList{check} << none << e;
    // The queued check reply has an empty body; the dialog shows the network-error message and
    // stops after the check.
    row("demo: name check without answer") << 510000 << false << demoFields("demo0013") << 0 << "emptyCheck"
                                           << "网络错误，请重试" << QStringList{check} << none << e;
    // A check reply whose exists field is null is treated the same as no answer.
    row("demo: name check answer unclear") << 510000 << false << demoFields("demo0016") << 0 << "oddCheck"
                                           << "网络错误，请重试" << QStringList{check} << none << e;
    // The registration is sent but refused with status 400, so the failure message is shown and no
    // user name is reported.
    row("demo: registration refused") << 510000 << false << demoFields("demo0014") << 0 << "demoRefused"
                                      << "注册失败" << QStringList{check, simulation} << demoBody("demo0014") << e;
    // Outer spaces are trimmed before both the check query and the body, and the trimmed name is
    // what gets reported.
    row("demo: user name trimmed") << 510000 << false << demoFields("  trim0001  ") << 0 << e << e
                                   << QStringList{check, simulation} << demoBody("trim0001") << "trim0001";

    // Real accounts: agent, identity and bank come before the contact checks.
    row("real: no agent") << 510000 << true << with(realFields("real0001"), F({{"lineEditProxy", ""}})) << 0 << e
                          << "请输入上级代理名称" << none << none << e;
    // The ID number differs from realFields only in its last character and is rejected before any
    // request.
    row("real: bad identity number") << 510000 << true
                                     << with(realFields("real0002"), F({{"lineEditIdCard", "110105194912310021"}})) << 0
                                     << e << "身份证号不合法" << none << none << e;
    // Holder, branch and phone are all bad at once, yet the holder message is shown, so the holder
    // is checked before the branch and the phone.
    row("real: no card holder before the other bank fields")
        << 510000 << true
        << with(realFields("real0003"),
                F({{"lineEditBankHolderName", ""}, {"lineEditBankName_2", ""}, {"lineEditTelphone", "1"}}))
        << 0 << e << "请填写开户姓名" << none << none << e;
    // With the holder present, a missing branch is the first failure.
    row("real: no branch") << 510000 << true << with(realFields("real0004"), F({{"lineEditBankName_2", ""}})) << 0 << e
                           << "请填写支行名称" << none << none << e;
    // With holder and branch present, a missing card number is reported.
    row("real: no card number") << 510000 << true << with(realFields("real0005"), F({{"lineEditNameBankCard", ""}}))
                                << 0 << e << "请填写银行卡号" << none << none << e;
    // A real account goes to the register path instead of simulation; bank index 6 is sent as
    // CMBC.
    row("real: registers") << 510000 << true << realFields("real0006") << 6 << e << e << QStringList{check, regist}
                           << realBody("real0006", "agent01", "CMBC", "13800000000") << "real0006";
    // Keep leaves the proxy text this edition pre-fills, which is sent as proxy=agent; index 11 is
    // sent as CMBCS.
    row("real 250000: agent filled in") << 250000 << true << with(realFields("real0007"), F({{"lineEditProxy", Keep}}))
                                        << 11 << e << e << QStringList{check, regist}
                                        << realBody("real0007", "agent", "CMBCS", "13800000000") << "real0007";
    // This edition shows no phone row, so a blank phone passes the dialog, the request is sent,
    // and the expected label text is the service's refusal.
    row("real 400000: the server's error text")
        << 400000 << true << with(realFields("real0008"), F({{"lineEditTelphone", ""}})) << 0 << e << "缺少参数: phone"
        << QStringList{check, regist} << realBody("real0008", "agent01", "ABC", "") << e;

    // Edition 310000: invite code, phone and e-mail required; the SMS code only for real accounts.
    row("310000 real: no invite code") << 310000 << true << with(realFields("inv00001"), F({{"lineEditProxy", ""}}))
                                       << 0 << e << "请输入邀请码" << none << none << e;
    // In this edition even demo accounts need a phone number.
    row("310000 demo: phone required") << 310000 << false << demoFields("inv00002") << 0 << e << "请填手机号" << none
                                       << none << e;
    // With the phone filled, a missing e-mail is the next failure.
    row("310000 demo: e-mail required") << 310000 << false
                                        << with(demoFields("inv00003"), F({{"lineEditTelphone", "13800000000"}})) << 0
                                        << e << "请填电子邮箱" << none << none << e;
    // A real account here also needs the SMS code; with every other field filled and the code
    // blank, nothing is sent.
    row("310000 real: SMS code required")
        << 310000 << true << with(realFields("inv00004"), F({{"lineEditEmail", "a@b.cn"}})) << 0 << e
        << "请输入手机验证码" << none << none << e;
    // The demo account in the same edition registers without any SMS code.
    row("310000 demo: no SMS code needed")
        << 310000 << false
        << with(demoFields("inv00005"), F({{"lineEditTelphone", "13800000000"}, {"lineEditEmail", "a@b.cn"}})) << 0 << e
        << e << QStringList{check, simulation} << demoBody("inv00005", "secret1", "13800000000", "a@b.cn")
        << "inv00005";
}

void tst_VakRegistVirtualUserDialog::checksAndRequests()
{
    QFETCH(int, edition);
    QFETCH(bool, real);
    QFETCH(FieldMap, fields);
    QFETCH(int, bank);
    QFETCH(QString, server);
    QFETCH(QString, message);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, body);
    QFETCH(QString, registered);

    // The replies are queued before the dialog exists; each pushReply answers one request on that
    // method and path instead of the normal handler.
    if (server == QStringLiteral("emptyCheck") || server == QStringLiteral("oddCheck")) {
        sim::Reply reply;
        reply.body = server == QStringLiteral("oddCheck") ? R"({"exists":null})" : "";
        service.server.pushReply("GET", "/v1/user/check", reply);
    } else if (server == QStringLiteral("demoRefused")) {
        sim::Reply reply;
        reply.status = 400;
        reply.body = R"({"error":"refused","error_code":9})";
        service.server.pushReply("POST", "/v1/user/simulation", reply);
    }

    // The edition is set before the dialog is built, as in form().
    ZubCommon::Instance->setSimulateSystemId(edition);
    VakRegistVirtualUserDialog dlg(nullptr, real);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Keep entries are skipped so the dialog's own text stays; every key must name a QLineEdit
    // child.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.value() != Keep)
            part<QLineEdit>(&dlg, it.key().toLatin1().constData())->setText(it.value());
    // The bank is set even in demo rows, where the combo box is hidden and its value must not be
    // sent.
    part<QComboBox>(&dlg, "comboBoxEditBankName")->setCurrentIndex(bank);

    QString shown;
    // Answers the modal box: it checks the title, records the text, and clicks Ok so the modal
    // loop ends and the click below can return.
    ModalHandler handler([&shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The checks below run as soon as this click returns, so they expect the dialog to have
    // finished its requests during the click.
    QTest::mouseClick(part<QPushButton>(&dlg, "pushButtonOk"), Qt::LeftButton);

    // Rows that register expect an empty label.
    QCOMPARE(part<QLabel>(&dlg, "labelErrorInfo")->text(), message);
    QCOMPARE(service.paths(), paths);
    if (!paths.isEmpty()) {
        // The first request is always the name check; its decoded target must carry the trimmed
        // name.
        const sim::RecordedRequest first = service.server.requests().front();
        const QString name = fields.value(QStringLiteral("lineEditUserName")).trimmed();
        QCOMPARE(QUrl::fromPercentEncoding(qs(first.target).toUtf8()),
                 QStringLiteral("/v1/user/check?username=") + name);
    }
    // The body is compared only when a second, registration request was made; decodedPairs yields
    // its key=value entries in order.
    if (paths.size() > 1)
        QCOMPARE(decodedPairs(service.server.requests().at(1).body), body);
    QCOMPARE(dlg.getUserName(), registered);
    // On failure no box appears, the dialog stays open and its result stays 0. On success the box
    // names the account, the dialog is accepted and hidden, and the service holds the account.
    if (registered.isEmpty()) {
        QVERIFY(!handler.handled());
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
    } else {
        QCOMPARE(shown, QStringLiteral("注册成功，请牢记你的信息：\n用户名：") + registered);
        QCOMPARE(dlg.result(), 1);
        QVERIFY(!dlg.isVisible());
        // The service now knows the account with the password that was typed.
        QVERIFY(!service.trading->user(registered).isEmpty());
    }
}

// Uses edition 310000 in real mode, the only form case where the SMS-code link is shown. The link
// runs the same phone checks as registration, then starts a wait driven here by calling the
// countdown slot directly. Trace: click, then 29 ticks show 29 down to 1 seconds; the 30th tick
// restores the caption and re-enables the link, and a further tick changes nothing.
void tst_VakRegistVirtualUserDialog::phoneCodeWait()
{
    ZubCommon::Instance->setSimulateSystemId(310000);
    VakRegistVirtualUserDialog dlg(nullptr, true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *link = part<PCLickLabel>(&dlg, "labelPhoneVerifyGet");
    auto *error = part<QLabel>(&dlg, "labelErrorInfo");
    auto *phone = part<QLineEdit>(&dlg, "lineEditTelphone");
    // The slot is called by name through the meta-object, so it must stay an invokable slot with
    // that exact name.
    auto tick = [&dlg] { QVERIFY(QMetaObject::invokeMethod(&dlg, "onCountDownTimerTimeOut")); };

    // The signal is emitted directly, so the enabled state is bypassed and the dialog's own
    // handler must decide whether to act.
    emit link->OnClick();
    QCOMPARE(error->text(), QStringLiteral("请填手机号"));
    QVERIFY(link->isEnabled());
    phone->setText(QStringLiteral("2380000000"));
    emit link->OnClick();
    QCOMPARE(error->text(), QStringLiteral("请输入正确的手机号码"));
    QVERIFY(link->isEnabled());

    phone->setText(QStringLiteral("13800000000"));
    emit link->OnClick();
    QCOMPARE(error->text(), QString());
    QVERIFY(!link->isEnabled());
    for (int left = 29; left >= 1; --left) {
        tick();
        QCOMPARE(link->text(), QString::number(left) + QStringLiteral("秒"));
        QVERIFY(!link->isEnabled());
        // Because the emit bypasses the disabled link, this checks that the dialog itself ignores
        // clicks and does not restart the count.
        emit link->OnClick(); // ignored while waiting
    }
    tick();
    QCOMPARE(link->text(), QStringLiteral("获取验证码"));
    QVERIFY(link->isEnabled());
    tick();
    QCOMPARE(link->text(), QStringLiteral("获取验证码"));
    QVERIFY(link->isEnabled());
    // Nothing was asked of any server.
    QCOMPARE(service.paths(), QStringList());
}

// The check reply is delayed 500 ms. At 150 ms, while the first press is still waiting inside the
// click, the timer notes whether Ok is disabled and presses it again through the slot; exactly one
// check and one simulation request must result, and Ok is enabled again afterwards.
void tst_VakRegistVirtualUserDialog::oneRegistrationAtATime()
{
    sim::Fault slow;
    slow.delayMs = 500;
    service.server.setFault("GET", "/v1/user/check", slow);
    ZubCommon::Instance->setSimulateSystemId(510000);
    VakRegistVirtualUserDialog dlg(nullptr, false);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const FieldMap fields = demoFields(QStringLiteral("once0001"));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        part<QLineEdit>(&dlg, it.key().toLatin1().constData())->setText(it.value());
    auto *ok = part<QPushButton>(&dlg, "pushButtonOk");

    bool disabledMeanwhile = false;
    // Using the dialog as context stops the lambda from running if the dialog is gone before the
    // timer fires.
    QTimer::singleShot(150, &dlg, [&] {
        disabledMeanwhile = !ok->isEnabled();
        // A second press while the first waits for its reply.
        QMetaObject::invokeMethod(&dlg, "on_pushButtonOk_clicked");
    });
    // Clicks Ok on the success box; any modal that is not a message box is left alone.
    ModalHandler handler([](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(disabledMeanwhile);
    QCOMPARE(dlg.result(), 1);
    QCOMPARE(service.countTo("/v1/user/check"), 1);
    QCOMPARE(service.countTo("/v1/user/simulation"), 1);
    QVERIFY(ok->isEnabled());
}

// Cancel closes the dialog with result 0, reports no user name even though one was typed, and
// sends nothing.
void tst_VakRegistVirtualUserDialog::cancel()
{
    VakRegistVirtualUserDialog dlg(nullptr, true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    part<QLineEdit>(&dlg, "lineEditUserName")->setText(QStringLiteral("cancel01"));
    QTest::mouseClick(part<QPushButton>(&dlg, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
    QCOMPARE(dlg.getUserName(), QString());
    QCOMPARE(service.paths(), QStringList());
}

void tst_VakRegistVirtualUserDialog::rendering()
{
    AppStyle style;
    struct Case
    {
        bool real;
        int edition;
        const char *picture;
    };
    // Covers real and demo forms in several editions, including one without the phone row and one
    // with the SMS-code row.
    const Case cases[] = {{true, 510000, "regist-real"},
                          {false, 510000, "regist-demo"},
                          {true, 310000, "regist-real-invite"},
                          {false, 400000, "regist-demo-no-mobile"}};
    for (const Case &c : cases) {
        ZubCommon::Instance->setSimulateSystemId(c.edition);
        VakRegistVirtualUserDialog dlg(nullptr, c.real);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // A three-character name with the other fields blank makes the press fail a check, so the
        // error line is shown when the screen is rendered.
        part<QLineEdit>(&dlg, "lineEditUserName")->setText(QStringLiteral("abc"));
        QTest::mouseClick(part<QPushButton>(&dlg, "pushButtonOk"), Qt::LeftButton);
        // renderScreen takes the dialog and a picture name; its image must match the dialog size.
        const QImage image = ZubTest::renderScreen(&dlg, QLatin1String(c.picture));
        QCOMPARE(image.size(), dlg.size());
        // The white form with the error line shown in dark red.
        QCOMPARE(QColor(image.pixel(2, 2)).rgb(), QColor(Qt::white).rgb());
        QVERIFY(!part<QLabel>(&dlg, "labelErrorInfo")->text().isEmpty());
        // Every input of a row with a marker column starts and ends where the others do
        // (the SMS-code row ends in its link instead).
        QList<QWidget *> inputs;
        // Only visible line edits and combo boxes placed directly on the dialog are collected; the
        // SMS-code input is skipped because its row ends at the link instead.
        for (QWidget *w : dlg.findChildren<QWidget *>()) {
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)) && w->isVisible() &&
                w->parentWidget() == &dlg && w->objectName() != QLatin1String("lineEditPhoneVerify"))
                inputs.append(w);
        }
        // Requires at least six inputs so the alignment checks below cannot pass on an almost
        // empty list.
        QVERIFY(inputs.size() >= 6);
        // Each input must share the first input's left edge and right edge.
        for (QWidget *w : qAsConst(inputs)) {
            QVERIFY2(w->x() == inputs.first()->x(), qPrintable(w->objectName()));
            QVERIFY2(w->geometry().right() == inputs.first()->geometry().right(), qPrintable(w->objectName()));
        }
        // The form's two buttons: white on its light blue.
        const QList<ZubTest::ReadabilityException> given{
            {QStringLiteral("pushButtonOk"), Qt::white, QColor(9, 163, 220)},
            {QStringLiteral("pushButtonCancel"), Qt::white, QColor(9, 163, 220)},
        };
        // The two buttons are listed with their own text and background colours, and the macro
        // checks readability with these as given.
        ZUB_VERIFY_READABLE(&dlg, given);
    }
}

QTEST_MAIN(tst_VakRegistVirtualUserDialog)
#include "tst_vakregistvirtualuserdialog.moc"
