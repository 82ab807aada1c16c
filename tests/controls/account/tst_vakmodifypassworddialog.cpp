// The password change page against the simulated service: the checks before anything is
// sent, the change itself, the password the client remembers for its re-login, failures
// and a double click.

#include "accounttestsupport.h"
#include "readabilitycheck.h"
#include "statuslabel.h"

#include <basedialog.h>
#include <vakmodifypassworddialog.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace accounttest;

namespace {
// The user is added in initTestCase and is signed in for the whole run.
const QString kUser = QStringLiteral("pwuser01");
// Seven characters, so it passes the page's own length check when used as the new password.
const QString kPassword = QStringLiteral("secret1");
// The password endpoint, whose request count shows whether the page sent anything.
const std::string kPath = "/v1/user/password";
} // namespace

class tst_VakModifyPasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void change_data();
    void change();
    void failures_data();
    void failures();
    void doubleClickSendsOnce();
    void keyAfterTheResult();
    void cancelClosesFrame();
    void rendering();

private:
    void fill(const QString &oldPassword, const QString &newPassword, const QString &repeated);
    // The status text of labelError, where the page shows both check failures and results.
    QString error() const { return ZubTest::statusText(part<QLabel>(page.get(), "labelError")); }

    Service service;
    std::unique_ptr<VakModifyPasswordDialog> page;
};

// addUser returns a non-empty value on success. signIn gives the client a token and caches this
// user's account.
void tst_VakModifyPasswordDialog::initTestCase()
{
    QVERIFY(service.start());
    QVERIFY(!service.trading->addUser(kUser, kPassword, 1000, 1).isEmpty());
    signIn(service, kUser);
}

void tst_VakModifyPasswordDialog::cleanupTestCase()
{
    service.stop();
}

// Every test starts with kPassword both on the server and as the client's remembered password,
// whatever the previous test changed, and with a fresh page shown.
void tst_VakModifyPasswordDialog::init()
{
    QVERIFY(service.trading->setPassword(kUser, kPassword));
    ZubCommon::Instance->updateHqPassword(kPassword);
    reset(service);
    page = std::make_unique<VakModifyPasswordDialog>();
    page->show();
}

void tst_VakModifyPasswordDialog::cleanup()
{
    page.reset();
}

// Fills the old password, new password and repetition fields in that order.
void tst_VakModifyPasswordDialog::fill(const QString &oldPassword, const QString &newPassword, const QString &repeated)
{
    part<QLineEdit>(page.get(), "lineEditOldPassword")->setText(oldPassword);
    part<QLineEdit>(page.get(), "lineNewPassword")->setText(newPassword);
    part<QLineEdit>(page.get(), "lineNewPasswordComfire")->setText(repeated);
}

void tst_VakModifyPasswordDialog::form()
{
    QCOMPARE(page->windowTitle(), QStringLiteral("修改密码"));
    QCOMPARE(page->objectName(), QStringLiteral("VakModifyPasswordDialog"));
    QCOMPARE(error(), QString());
    // What is typed into the three fields is masked.
    for (const char *name : {"lineEditOldPassword", "lineNewPassword", "lineNewPasswordComfire"})
        QCOMPARE(part<QLineEdit>(page.get(), name)->echoMode(), QLineEdit::Password);
    QCOMPARE(part<QLineEdit>(page.get(), "lineNewPasswordComfire")->placeholderText(),
             QStringLiteral("请再次输入新密码"));
    // Opening the page sends nothing.
    QCOMPARE(service.countTo(kPath), 0);
}

// The rows fix the order of checks: the old password first, where blanks count as empty; then the
// length of the trimmed new password; then an exact, case-sensitive match of the repetition. For
// example, "  abcde  " trims to 5 characters and is refused, while 6 passes, as change's "exactly
// 6" row shows.
void tst_VakModifyPasswordDialog::checksBeforeSending_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("message");
    QTest::newRow("old empty") << ""
                               << "abcdef"
                               << "abcdef"
                               << "请输入旧密码";
    QTest::newRow("old only blanks") << "   "
                                     << "abcdef"
                                     << "abcdef"
                                     << "请输入旧密码";
    QTest::newRow("old empty and new short") << ""
                                             << "abc"
                                             << "xyz"
                                             << "请输入旧密码";
    QTest::newRow("new of 5") << kPassword << "abcde"
                              << "abcde"
                              << "新密码必须大于6个字符";
    QTest::newRow("new of 5 inside blanks") << kPassword << "  abcde  "
                                            << "  abcde  "
                                            << "新密码必须大于6个字符";
    QTest::newRow("new empty") << kPassword << ""
                               << ""
                               << "新密码必须大于6个字符";
    QTest::newRow("repetition differs") << kPassword << "abcdef"
                                        << "abcdeg"
                                        << "两次新密码输入不同";
    QTest::newRow("repetition differs in case") << kPassword << "abcdef"
                                                << "ABCDEF"
                                                << "两次新密码输入不同";
}

// A failed check sends nothing, leaves the remembered password unchanged and keeps what was typed.
void tst_VakModifyPasswordDialog::checksBeforeSending()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeated);
    QFETCH(QString, message);
    fill(oldPassword, newPassword, repeated);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(error(), message);
    QCOMPARE(service.countTo(kPath), 0);
    QCOMPARE(ZubCommon::Instance->getHqPassword(), kPassword);
    // The fields keep what was typed.
    QCOMPARE(part<QLineEdit>(page.get(), "lineNewPassword")->text(), newPassword);
}

// The sent column is what reaches the server. The new password is trimmed, and the repetition is
// compared with the trimmed value, so "  pa&ss=9 " and "pa&ss=9" match. '&' and '=' survive the
// form encoding.
void tst_VakModifyPasswordDialog::change_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("sent");
    QTest::newRow("exactly 6") << "abcdef"
                               << "abcdef"
                               << "abcdef";
    QTest::newRow("blanks around, repetition without") << "  pa&ss=9 "
                                                       << "pa&ss=9"
                                                       << "pa&ss=9";
    QTest::newRow("chinese") << "密码密码密码"
                             << "密码密码密码"
                             << "密码密码密码";
}

void tst_VakModifyPasswordDialog::change()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, repeated);
    QFETCH(QString, sent);
    // The leading blank in the old password is trimmed before sending, so the request carries
    // plain kPassword.
    fill(QStringLiteral(" ") + kPassword, newPassword, repeated);
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonOK"), Qt::LeftButton);

    QCOMPARE(error(), QStringLiteral("密码修改完成，请牢记"));
    const auto requests = service.requestsTo(kPath);
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(logintest::decodedPairs(requests.front().body),
             (QStringList{QStringLiteral("new=") + sent, QStringLiteral("old=") + kPassword}));
    // The automatic re-login uses the new password from now on, and the server takes it.
    QCOMPARE(ZubCommon::Instance->getHqPassword(), sent);
    // A separate client logs in with the new password against the same service; 0 is the expected
    // result of a successful login.
    ZubCommon probe;
    probe.AddHQService(logintest::qs(service.server.url("/v1/")), QStringLiteral("线路"),
                       logintest::qs(service.server.url("/")), logintest::qs(service.server.url("/")));
    QCOMPARE(probe.Login(kUser.toUtf8().constData(), sent.toUtf8().constData()), 0);
    QCOMPARE(part<QLineEdit>(page.get(), "lineNewPassword")->text(), newPassword);
}

// A status of 0 with an empty body leaves the service's own answer in place. The "wrong old
// password" row gets it because failures then fills "wrong1".
void tst_VakModifyPasswordDialog::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body"); // empty: the service's own answer
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong old password") << 0 << "" << false << "原密码错误";
    QTest::newRow("server text") << 403 << R"({"error":"账号已冻结"})" << false << "账号已冻结";
    QTest::newRow("error object with empty text") << 400 << R"({"error":""})" << false << "出错了，请联系管理员";
    QTest::newRow("empty error beside created")
        << 200 << R"({"error":"","created":"2016-07-08"})" << false << "出错了，请联系管理员";
    QTest::newRow("reply without created") << 200 << R"({"ok":true})" << false << "出错了，请联系管理员";
    QTest::newRow("no answer") << 0 << "" << true << "未收到服务器回复,修改结果未知,请稍后查看";
}

void tst_VakModifyPasswordDialog::failures()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, drop);
    QFETCH(QString, message);
    if (!body.isEmpty())
        scriptReply(service, "POST", kPath, body.toStdString(), status);
    if (drop) {
        dropAll(service, "POST", kPath);
    }
    // With a scripted reply or a drop, the real old password is used, so only the scripted fault
    // can make the change fail.
    fill(drop || !body.isEmpty() ? kPassword : QStringLiteral("wrong1"), QStringLiteral("abcdef"),
         QStringLiteral("abcdef"));
    QTest::mouseClick(part<QPushButton>(page.get(), "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(error(), message);
    // After any failure, the remembered password stays kPassword and OK is usable again.
    QCOMPARE(ZubCommon::Instance->getHqPassword(), kPassword);
    QVERIFY(part<QPushButton>(page.get(), "pushButtonOK")->isEnabled());
}

// The 200 ms delay keeps the first request open while the second queued click arrives. The extra
// 300 ms wait lets a second request show up before counting.
void tst_VakModifyPasswordDialog::doubleClickSendsOnce()
{
    slowDown(service, "POST", kPath);
    fill(kPassword, QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    postDoubleClick(part<QPushButton>(page.get(), "pushButtonOK"));
    QTRY_COMPARE(error(), QStringLiteral("密码修改完成，请牢记"));
    QTest::qWait(300);
    QCOMPARE(service.countTo(kPath), 1);
    QVERIFY(part<QPushButton>(page.get(), "pushButtonOK")->isEnabled());
}

// A change made with Space on OK, in the page's frame as the user has it. The result shows with
// the focus back on OK, and the Space that follows at once neither closes the page nor sends the
// change again.
void tst_VakModifyPasswordDialog::keyAfterTheResult()
{
    // The page made by init is replaced by one shown inside a frame.
    page.reset();
    const DoubleClickInterval interval(1000);
    // The test is retried when both Space presses did not fall inside the double-click interval,
    // and skipped after the fifth try.
    for (int attempt = 1;; ++attempt) {
        // init is called by hand to restore the password and the request log on each attempt.
        init();
        page.reset();
        BaseDialog frame;
        VakModifyPasswordDialog framed;
        QVERIFY(showFramedAndActive(&frame, &framed));
        part<QLineEdit>(&framed, "lineEditOldPassword")->setText(kPassword);
        part<QLineEdit>(&framed, "lineNewPassword")->setText(QStringLiteral("abcdef"));
        part<QLineEdit>(&framed, "lineNewPasswordComfire")->setText(QStringLiteral("abcdef"));
        auto *ok = part<QPushButton>(&framed, "pushButtonOK");
        ok->setFocus();

        // The first Space on the focused OK sends the change, and the clock starts once it has
        // returned.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ZubTest::statusText(part<QLabel>(&framed, "labelError")), QStringLiteral("密码修改完成，请牢记"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // A second press that came too late does not test the double-press case, so the attempt is
        // repeated.
        if (clock.elapsed() >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to press twice within the double-click interval");
            continue;
        }

        QVERIFY(framed.isVisible());
        QCOMPARE(ZubTest::statusText(part<QLabel>(&framed, "labelError")), QStringLiteral("密码修改完成，请牢记"));
        QCOMPARE(service.countTo(kPath), 1);
        QCOMPARE(QApplication::focusWidget(), ok);
        return;
    }
}

// The handler clicks Cancel once the frame's modal exec shows it; exec returns only after the
// frame closes. The frame takes the page's title when the page is added.
void tst_VakModifyPasswordDialog::cancelClosesFrame()
{
    page.reset();
    BaseDialog frame;
    VakModifyPasswordDialog framed;
    frame.AddMainControl(&framed);
    frame.SetButtonsVisableFlags(5);
    QCOMPARE(frame.windowTitle(), QStringLiteral("修改密码"));
    logintest::ModalHandler handler(
        [&framed](QWidget *) { QTest::mouseClick(part<QPushButton>(&framed, "pushButtonCancel"), Qt::LeftButton); });
    frame.exec();
    QVERIFY(handler.handled());
    QVERIFY(!frame.isVisible());
    QCOMPARE(service.countTo(kPath), 0);
}

// Renders the empty page and the refused change under their own names, each time checking that the
// cancel button's fixed colours stay readable.
void tst_VakModifyPasswordDialog::rendering()
{
    page.reset();
    ZubTest::ApplicationStyle style;
    struct Case
    {
        const char *name;
        QString oldPassword;
        QString message;
    };
    const Case cases[] = {{"password-change", QString(), QString()},
                          {"password-change-refused", QStringLiteral("wrong1"), QStringLiteral("原密码错误")}};
    for (const Case &c : cases) {
        BaseDialog frame;
        VakModifyPasswordDialog framed;
        frame.AddMainControl(&framed);
        frame.SetButtonsVisableFlags(5);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        if (!c.oldPassword.isEmpty()) {
            part<QLineEdit>(&framed, "lineEditOldPassword")->setText(c.oldPassword);
            part<QLineEdit>(&framed, "lineNewPassword")->setText(QStringLiteral("abcdef"));
            part<QLineEdit>(&framed, "lineNewPasswordComfire")->setText(QStringLiteral("abcdef"));
            QTest::mouseClick(part<QPushButton>(&framed, "pushButtonOK"), Qt::LeftButton);
        }
        QCOMPARE(ZubTest::statusText(part<QLabel>(&framed, "labelError")), c.message);
        ZubTest::renderScreen(&frame, QLatin1String(c.name));
        // The fixed colour of the cancel button: white on green.
        ZUB_VERIFY_READABLE(&frame, {{"pushButtonCancel", Qt::white, QColor(134, 187, 55)}});
    }
}

QTEST_MAIN(tst_VakModifyPasswordDialog)
#include "tst_vakmodifypassworddialog.moc"
