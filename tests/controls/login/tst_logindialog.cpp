// The two login dialogs against the simulated service: captcha, keys, the background login
// with its result codes, settings and language, the edition rules, the links and closing
// while a login runs.

#include "logintestsupport.h"

#include <basedialog.h>
#include <frmmessagebox.h>
#include <logindialog.h>
#include <logindialogvog.h>
#include <loginthread.h>
#include <pclicklabel.h>
#include <vakfengxiantishicontrol.h>
#include <vakregistvirtualuserdialog.h>
#include <vaksystemhelper.h>
#include <verifycontrol.h>

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace logintest;

// Receives the pages that the dialogs open in the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Slot looked up by the name "open" that initTestCase passes to
    // QDesktopServices::setUrlHandler, so renaming it breaks the routing of links to this catcher.
    void open(const QUrl &url) { urls << url; }
};

// A flag of "login.set": the settings file writes its flags as the texts "true" and "false".
bool flag(const QJsonObject &saved, const char *key)
{
    // A missing key gives an undefined value whose text is empty, so an absent flag reads as
    // false.
    const QJsonValue value = saved.value(QLatin1String(key));
    // Accepts both a JSON boolean and the texts the settings file writes. For example "true" and
    // true give true, while "True" or "1" give false because the text must match exactly.
    return value.isBool() ? value.toBool() : value.toString() == QStringLiteral("true");
}

// Each test opens at most one dialog through openDialog, held in `dialog`, which cleanup destroys.
class tst_LoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void captchaAnyLetterCase_data();
    void captchaAnyLetterCase();
    void wrongCaptchaKeepsCode();
    void captchaWidget();
    void returnKey_data();
    void returnKey();
    void successWritesLoginSettings();
    void rememberOffForgetsStoredName();
    void languagePick_data();
    void languagePick();
    void errorCodes_data();
    void errorCodes();
    void emptyFields_data();
    void emptyFields();
    void editionRules_data();
    void editionRules();
    void editionLoginBlock_data();
    void editionLoginBlock();
    void links_data();
    void links();
    void riskNoticeLink();
    void busyWhileLoginRuns();
    void closeDoesNotWaitForTheLogin();
    void loginThreadReleased();
    void rendering();

private:
    // A dialog of the right kind for the edition, shown and active.
    LoginDialogBase *openDialog(int edition, bool red = false);
    // With withCode false the captcha field is left as it was, so the caller can type its own
    // entry after the name and password.
    void fill(LoginDialogBase *dlg, const QString &user, const QString &password, bool withCode = true);

    // Started once for the whole run in initTestCase. init only clears its faults, replies and
    // request log, so users added at the start stay for every test.
    Service service;
    // Registered as the http handler for the whole run; init clears its list so each test sees
    // only its own opened pages.
    UrlCatcher urls;
    // Owning the dialog here lets cleanup destroy it even when a QVERIFY returns from the test
    // early.
    std::unique_ptr<LoginDialogBase> dialog;
};

void tst_LoginDialog::initTestCase()
{
    // A failure in initTestCase makes QtTest skip every test function, since none can run without
    // the service.
    QVERIFY(service.start());
    // The check treats any non-empty return of addUser as success. Both users share the password
    // that the success tests type.
    QVERIFY(!service.trading->addUser(QStringLiteral("alice01"), QStringLiteral("secret1"), 5000).isEmpty());
    QVERIFY(!service.trading->addUser(QStringLiteral("locked01"), QStringLiteral("secret1"), 5000).isEmpty());
    // The locked user is what produces the "not activated" row of errorCodes.
    QVERIFY(service.trading->setLocked(QStringLiteral("locked01"), true));
    // Routes every QDesktopServices::openUrl call for http to urls.open, so no browser starts and
    // links() can compare the opened address.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
}

void tst_LoginDialog::cleanupTestCase()
{
    // Removes the route set in initTestCase before the catcher goes away with the test object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    service.stop();
}

void tst_LoginDialog::init()
{
    // Faults, scripted replies and the request log are all cleared, so countTo and paths count
    // only the current test's requests.
    service.server.clearFaults();
    service.server.clearReplies();
    service.server.clearRequests();
    urls.urls.clear();
    // Restores the answer value that tests replace with 1 before they click into a message box.
    frmMessageBox::setNextAnswer(-1);
    // Without this a file from an earlier test would satisfy the file checks, and
    // closeDoesNotWaitForTheLogin's check that no file exists would fail.
    QFile::remove(service.loginSetPath());
    // The in-memory settings are reset as well as the file, because a dialog's first show loads
    // these values rather than reading the deleted file.
    LoginDialogSettings *settings = ZubCommon::Instance->getLoginSettings();
    settings->UserName.clear();
    settings->IsRememberAccount = false;
    // Set to true here so successWritesLoginSettings can see the login store it as false.
    settings->IsAutoRun = true;
    settings->Language = 0;
}

void tst_LoginDialog::cleanup()
{
    // The dialog goes before the edition is reset, so it never sees the edition change under it.
    dialog.reset();
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
}

LoginDialogBase *tst_LoginDialog::openDialog(int edition, bool red)
{
    // Set before construction, because the constructor already reads the edition, as form shows
    // with the window title it checks.
    ZubCommon::Instance->setSimulateSystemId(edition);
    if (red)
        dialog = std::make_unique<LoginDialogVog>();
    else
        dialog = std::make_unique<LoginDialog>();
    // Shown and made active so key clicks and focus checks reach it. A failed activation only
    // warns, and tests that need focus then fail in their own QTRY checks.
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("login dialog not active");
    // The pointer stays valid until `dialog` is reset or replaced.
    return dialog.get();
}

void tst_LoginDialog::fill(LoginDialogBase *dlg, const QString &user, const QString &password, bool withCode)
{
    part<QLineEdit>(dlg, "lineEditUserName")->setText(user);
    part<QLineEdit>(dlg, "lineEditPassword")->setText(password);
    // The code is read from the dialog's own VerifyControl, so the entry always matches the code
    // shown.
    if (withCode)
        part<QLineEdit>(dlg, "lineEditVerify")->setText(dlg->findChild<VerifyControl *>()->getCode());
}

void tst_LoginDialog::form_data()
{
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("okText");
    // Rows differ in class, size, version string and the spacing inside the OK button's text.
    QTest::newRow("blue") << false << "LoginDialog" << QSize(434, 364) << "2016092918" << QStringLiteral("登    录");
    QTest::newRow("red") << true << "LoginDialogVog" << QSize(442, 363) << "2016073112" << QStringLiteral("登  录");
}

void tst_LoginDialog::form()
{
    QFETCH(bool, red);
    QFETCH(QString, objectName);
    QFETCH(QSize, size);
    QFETCH(QString, version);
    QFETCH(QString, okText);

    // The dialog is constructed but never shown here, so these checks see the state left by
    // construction alone.
    ZubCommon::Instance->setSimulateSystemId(510000);
    std::unique_ptr<LoginDialogBase> dlg;
    if (red)
        dlg = std::make_unique<LoginDialogVog>();
    else
        dlg = std::make_unique<LoginDialog>();
    QCOMPARE(dlg->objectName(), objectName);
    QCOMPARE(dlg->size(), size);
    // The version is a field of the shared ZubCommon instance that constructing the dialog sets,
    // so it is checked there and not on the dialog.
    QCOMPARE(ZubCommon::Instance->versionInfo, version);
    QCOMPARE(dlg->windowTitle(), VakSystemHelper::Instance->getSystemName(510000) + QStringLiteral(" - 用户登录"));
    QVERIFY(dlg->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dlg->testAttribute(Qt::WA_TranslucentBackground));
    // Passwords are never shown as typed.
    QCOMPARE(part<QLineEdit>(dlg.get(), "lineEditPassword")->echoMode(), QLineEdit::Password);
    // Being the default button is what makes Return in a field other than the user name start the
    // login, as returnKey shows.
    QVERIFY(part<QPushButton>(dlg.get(), "pushButtonOK")->isDefault());
    QCOMPARE(part<QPushButton>(dlg.get(), "pushButtonOK")->text(), okText);
    QCOMPARE(part<QPushButton>(dlg.get(), "btnMenu_Close")->text(), QString(QChar(0xF00D)));
    QCOMPARE(part<QPushButton>(dlg.get(), "btnMenu_Min")->text(), QString(QChar(0xF068)));
    QCOMPARE(part<QPushButton>(dlg.get(), "btnMenu")->text(), QString(QChar(0xF0C9)));
    // The construction unchecks the remembered-account box; the first show loads the setting.
    QVERIFY(!part<QCheckBox>(dlg.get(), "checkBoxRememberAccount")->isChecked());
    // The title label stays empty; the window title carries the system name instead.
    QCOMPARE(part<QLabel>(dlg.get(), "lab_Title")->text(), QString());
}

void tst_LoginDialog::captchaAnyLetterCase_data()
{
    // 0 types the code as shown, 1 all upper case, 2 all lower case and 3 with each letter's case
    // flipped.
    QTest::addColumn<int>("letterCase");
    QTest::newRow("as shown") << 0;
    QTest::newRow("upper case") << 1;
    QTest::newRow("lower case") << 2;
    QTest::newRow("swapped case") << 3;
}

void tst_LoginDialog::captchaAnyLetterCase()
{
    QFETCH(int, letterCase);
    LoginDialogBase *dlg = openDialog(510000);
    auto *verify = dlg->findChild<VerifyControl *>();
    QVERIFY(verify);
    const QString code = verify->getCode();
    QString entry = code;
    if (letterCase == 1)
        entry = code.toUpper();
    else if (letterCase == 2)
        entry = code.toLower();
    else if (letterCase == 3)
        for (QChar &c : entry)
            c = c.isUpper() ? c.toLower() : c.toUpper();

    // The code is left out here so the transformed entry can be typed at the next line.
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"), false);
    part<QLineEdit>(dlg, "lineEditVerify")->setText(entry);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    // The login runs in the background, so QTRY polls until the dialog hides.
    QTRY_VERIFY(!dlg->isVisible());
    // A result of 1 is the accepted result after a successful login; any case of the code passes.
    QCOMPARE(dlg->result(), 1);
    QCOMPARE(service.countTo("/v1/authorize"), 1);
}

void tst_LoginDialog::wrongCaptchaKeepsCode()
{
    LoginDialogBase *dlg = openDialog(510000);
    auto *verify = dlg->findChild<VerifyControl *>();
    const QString code = verify->getCode();
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"), false);
    // A wrong entry of the same length: every character replaced by one outside the alphabet.
    part<QLineEdit>(dlg, "lineEditVerify")->setText(QString(code.size(), QLatin1Char('0')));
    // Lets the error box that follows close without a user.
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(frmMessageBox::lastMessage(), QStringLiteral("验证码输入错误"));
    QCOMPARE(frmMessageBox::lastKind(), int(frmMessageBox::Error));
    // A wrong entry leaves the code as it was, so the user can retype the same picture.
    QCOMPARE(verify->getCode(), code);
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->isLoginRunning());
    // The captcha is checked locally, before any request reaches the service.
    QCOMPARE(service.countTo("/v1/authorize"), 0);

    // The kept code still logs in.
    part<QLineEdit>(dlg, "lineEditVerify")->setText(code);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    // Polled with QTRY because the second attempt completes in the background.
    QTRY_COMPARE(dlg->result(), 1);
}

void tst_LoginDialog::captchaWidget()
{
    // A control on its own, outside any dialog, so clicks and size concern only itself.
    VerifyControl verify;
    QCOMPARE(verify.objectName(), QStringLiteral("VerifyControl"));
    QCOMPARE(verify.size(), QSize(175, 27));
    const QString alphabet = QStringLiteral("wertyupasdfghjkzxcvbnm8765432QWERTYUPASDFGHJKZXCVBNM2345678");
    QSet<QString> seen;
    // Each of the 20 rounds checks length 4 and the alphabet, then clicks to draw a new code.
    for (int i = 0; i < 20; ++i) {
        const QString code = verify.getCode();
        QCOMPARE(code.size(), 4);
        for (const QChar c : code)
            QVERIFY2(alphabet.contains(c), qPrintable(code));
        seen << code;
        QTest::mouseClick(&verify, Qt::LeftButton);
        QTest::qWait(2); // the generator is seeded from the clock's milliseconds
    }
    // Only two distinct codes in 20 are required, so an occasional repeat does not fail the test.
    QVERIFY(seen.size() > 1);
}

void tst_LoginDialog::returnKey_data()
{
    QTest::addColumn<QString>("field"); // the edit that has the focus at the last key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result"); // 1: logged in; 0: closed without a login
    // Each row ends with a different key in a different field; the result column also gives the
    // expected number of requests.
    QTest::newRow("Return in the password") << "lineEditPassword" << int(Qt::Key_Return) << 1;
    QTest::newRow("Enter in the captcha") << "lineEditVerify" << int(Qt::Key_Enter) << 1;
    QTest::newRow("Escape closes") << "lineEditPassword" << int(Qt::Key_Escape) << 0;
}

void tst_LoginDialog::returnKey()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, result);
    LoginDialogBase *dlg = openDialog(510000);
    auto *user = part<QLineEdit>(dlg, "lineEditUserName");
    auto *password = part<QLineEdit>(dlg, "lineEditPassword");
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"));

    // Focus is moved explicitly and awaited before each key, because keyClick sends to the named
    // widget whatever has the focus.
    user->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(user));
    // Return in the user name moves to the password instead of starting a login.
    QTest::keyClick(user, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(password));
    // Enter sent to the user name also starts nothing, as the next two checks show.
    QTest::keyClick(user, Qt::Key_Enter);
    QCOMPARE(service.countTo("/v1/authorize"), 0);
    QVERIFY(!dlg->isLoginRunning());

    // Leaving the user name for the captcha still lands in the password field.
    user->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(user));
    // Moving from the user name straight to the captcha is redirected, and focus ends in the
    // password field.
    auto *captcha = part<QLineEdit>(dlg, "lineEditVerify");
    captcha->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(password));

    // The field name from the data row is converted to Latin-1 because part takes a C string.
    auto *target = part<QLineEdit>(dlg, field.toLatin1().constData());
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
    QTest::keyClick(target, Qt::Key(key));
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), result);
    // Return and Enter log in once, so the count is 1; Escape closes with result 0 and sends
    // nothing.
    QCOMPARE(service.countTo("/v1/authorize"), result);
}

void tst_LoginDialog::successWritesLoginSettings()
{
    LoginDialogBase *dlg = openDialog(510000);
    // For edition 510000 the tip label shows the version string.
    QCOMPARE(part<QLabel>(dlg, "label_LoginTip")->text(), QStringLiteral("2016092918"));
    // Fixed at 0 so the saved Language value can be compared.
    dlg->language = 0;
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"));
    part<QCheckBox>(dlg, "checkBoxRememberAccount")->setChecked(true);
    // The spy records the progress text that the login emits.
    QSignalSpy tips(ZubCommon::Instance, &ZubCommon::OnLogin);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), 1);
    QCOMPARE(tips.count(), 1);
    // The text names the line "测试线路" that Service::start registered, so it shows which server line
    // was used.
    QCOMPARE(tips.at(0).at(0).toString(), QStringLiteral("正在连接到服务器:测试线路"));
    QCOMPARE(ZubCommon::Instance->currentUser->UserName, QStringLiteral("alice01"));

    QFile file(service.loginSetPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An unparsable file gives an empty object, so the comparisons that follow fail instead of
    // crashing.
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(saved.value(QStringLiteral("UserName")).toString(), QStringLiteral("alice01"));
    QCOMPARE(flag(saved, "IsRememberAccount"), true);
    // init set IsAutoRun to true, so false here shows that the login wrote the flag.
    QCOMPARE(flag(saved, "IsAutoRun"), false);
    QCOMPARE(saved.value(QStringLiteral("Language")).toInt(), 0);

    // A new dialog offers the remembered name, selected.
    dialog.reset();
    LoginDialogBase *again = openDialog(510000);
    auto *user = part<QLineEdit>(again, "lineEditUserName");
    QCOMPARE(user->text(), QStringLiteral("alice01"));
    QCOMPARE(user->selectedText(), QStringLiteral("alice01"));
    // The ticked box comes from the saved IsRememberAccount, although construction unchecks it, as
    // form shows.
    QVERIFY(part<QCheckBox>(again, "checkBoxRememberAccount")->isChecked());
}

void tst_LoginDialog::rememberOffForgetsStoredName()
{
    // A stored name is planted first, so the check can show that an unticked box clears it as well
    // as the typed one.
    ZubCommon::Instance->getLoginSettings()->UserName = QStringLiteral("stored01");
    LoginDialogBase *dlg = openDialog(510000);
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"));
    part<QCheckBox>(dlg, "checkBoxRememberAccount")->setChecked(false);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    QTRY_COMPARE(dlg->result(), 1);
    QFile file(service.loginSetPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QJsonObject saved = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(saved.value(QStringLiteral("UserName")).toString(), QString());
    // Searching the raw bytes makes sure neither name is left under any key of the file.
    QVERIFY(!bytes.contains("stored01") && !bytes.contains("alice01"));
    QCOMPARE(flag(saved, "IsRememberAccount"), false);
}

void tst_LoginDialog::languagePick_data()
{
    QTest::addColumn<bool>("red");
    QTest::newRow("blue") << false;
    QTest::newRow("red") << true;
}

void tst_LoginDialog::languagePick()
{
    QFETCH(bool, red);
    // The red dialog runs as edition 330000 and the blue one as 510000, both editions with a
    // language menu.
    LoginDialogBase *dlg = openDialog(red ? 330000 : 510000, red);
    dlg->language = 0;
    // The first QMenu child is taken to be the dialog's popup menu.
    QMenu *popup = dlg->findChild<QMenu *>();
    QVERIFY(popup);
    QMenu *languages = nullptr;
    // Finds the submenu by its title; when several match, the last one wins.
    for (QAction *entry : popup->actions())
        if (entry->menu() && entry->text() == QStringLiteral("语言"))
            languages = entry->menu();
    QVERIFY(languages);
    // The test runs beside the program in the build's folder, whose "languages" folder the build
    // fills with all four translation files: the user can pick each of them.
    QStringList names;
    for (QAction *entry : languages->actions())
        names << entry->text();
    QCOMPARE(names, (QStringList{"简体中文", "繁体中文", "English", "日本語"}));
    QCOMPARE(LoginDialogSettings::LanguageCount, 4);
    // The stored language is checked; picking the one in force still ends with -99.
    QAction *current = languages->actions().at(0);
    QVERIFY(current->isChecked());
    // trigger() runs synchronously, so the dialog has already closed with -99 by the next check.
    current->trigger();
    QCOMPARE(dlg->result(), -99);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->language, 0);
    QFile file(service.loginSetPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    // The settings are written even though the language did not change.
    QCOMPARE(saved.value(QStringLiteral("Language")).toInt(), 0);
    QCOMPARE(service.countTo("/v1/authorize"), 0);
}

void tst_LoginDialog::errorCodes_data()
{
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("scripted"); // a reply body for the login, or empty
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("text");

    // Every row types the password "wrong99", so alice01 fails on the password and nobody01 fails
    // because it was never added.
    QTest::newRow("wrong password") << false << "alice01" << QString() << false << QStringLiteral("密码错误");
    QTest::newRow("no such user") << false << "nobody01" << QString() << false << QStringLiteral("用户不存在");
    QTest::newRow("not activated") << false << "locked01" << QString() << false
                                   << QStringLiteral("账号未激活，请联系管理员");
    QTest::newRow("no server") << false << "alice01" << QString() << true << QStringLiteral("连接服务器失败");
    // The scripted body carries an error code that the dialog has no text for, and the number
    // shows up in the message.
    QTest::newRow("other code") << false << "alice01" << QStringLiteral(R"({"error":"x","error_code":777})") << false
                                << QStringLiteral("未知代码：777，请联系管理员");
    QTest::newRow("red, wrong password") << true << "alice01" << QString() << false << QStringLiteral("密码错误");
}

void tst_LoginDialog::errorCodes()
{
    QFETCH(bool, red);
    QFETCH(QString, user);
    QFETCH(QString, scripted);
    QFETCH(bool, drop);
    QFETCH(QString, text);

    // One scripted reply with status 400 is queued for the next POST to the authorize path.
    if (!scripted.isEmpty()) {
        sim::Reply reply;
        reply.status = 400;
        reply.body = scripted.toStdString();
        service.server.pushReply("POST", "/v1/authorize", reply);
    }
    // The drop fault makes the authorize request fail without a reply, which gives the
    // connection-failure text.
    if (drop) {
        sim::Fault fault;
        fault.drop = true;
        service.server.setFault("POST", "/v1/authorize", fault);
    }
    LoginDialogBase *dlg = openDialog(red ? 330000 : 510000, red);
    // The captcha is filled only for the blue dialog, because the red one hides it (see
    // editionRules).
    fill(dlg, user, QStringLiteral("wrong99"), !red);
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    // The tip label is polled because the result arrives from the background login; the message
    // box is then checked for the same text.
    QTRY_COMPARE(part<QLabel>(dlg, "label_LoginTip")->text(), text);
    QCOMPARE(frmMessageBox::lastMessage(), text);
    QCOMPARE(frmMessageBox::lastKind(), int(frmMessageBox::Error));
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), 0);
    // After a failure the input panel is enabled again and the button text is restored, so the
    // user can retry.
    QVERIFY(part<QWidget>(dlg, "panel_User")->isEnabled());
    QCOMPARE(part<QPushButton>(dlg, "pushButtonOK")->text(), QStringLiteral("登    录"));
    // The typed name is set as the current user even when the login fails.
    QCOMPARE(ZubCommon::Instance->currentUser->UserName, user);
}

void tst_LoginDialog::emptyFields_data()
{
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no user name") << false << ""
                                  << "secret1" << true;
    QTest::newRow("no password") << false << "alice01"
                                 << "" << true;
    QTest::newRow("red, no password") << true << "alice01"
                                      << "" << true;
    // Blanks are text: the check lets the login go on (and the server refuses it).
    QTest::newRow("blank user name") << false << "   "
                                     << "secret1" << false;
}

void tst_LoginDialog::emptyFields()
{
    QFETCH(bool, red);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, refused);
    LoginDialogBase *dlg = openDialog(red ? 330000 : 510000, red);
    fill(dlg, user, password, !red);
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    // Refused rows stop before the network: a message, no running login and no request.
    if (refused) {
        QCOMPARE(frmMessageBox::lastMessage(), QStringLiteral("用户名或密码不能为空"));
        QVERIFY(!dlg->isLoginRunning());
        QCOMPARE(service.countTo("/v1/authorize"), 0);
    } else {
        QTRY_COMPARE(part<QLabel>(dlg, "label_LoginTip")->text(), QStringLiteral("用户不存在"));
        QCOMPARE(service.countTo("/v1/authorize"), 1);
    }
}

void tst_LoginDialog::editionRules_data()
{
    QTest::addColumn<bool>("red");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("label4");
    QTest::addColumn<bool>("regLink");  // label_RegAccoun
    QTest::addColumn<bool>("demoLink"); // label_RegExAccount
    QTest::addColumn<QString>("demoText");
    QTest::addColumn<bool>("leftLink"); // label_RegAccounLeft
    QTest::addColumn<QString>("leftText");
    QTest::addColumn<bool>("captcha");
    QTest::addColumn<bool>("welcomeEmpty");

    // v1 and v2 are the versions that blue and red dialogs show in the tip label.
    const QString v1 = QStringLiteral("2016092918");
    const QString v2 = QStringLiteral("2016073112");
    const QString demo = QStringLiteral(" 模拟账号");
    const QString reg = QStringLiteral("注册账号");
    // edition, tip, label_4, links, captcha, welcome
    QTest::newRow("510000") << false << 510000 << v1 << true << true << true << demo << false << reg << true << false;
    QTest::newRow("410000") << false << 410000 << QStringLiteral("就绪") << false << true << true << demo << false
                            << reg << true << false;
    QTest::newRow("310000") << false << 310000 << v1 << false << true << true << QStringLiteral(" 忘记密码") << true
                            << QStringLiteral("*风险提醒") << true << false;
    QTest::newRow("250000") << false << 250000 << v1 << false << false << false << demo << true << reg << true << true;
    // Feature flag 8 off: no demo link.
    QTest::newRow("900004") << false << 900004 << v1 << true << true << false << demo << false << reg << true << false;
    // No red row shows the captcha or the register link.
    QTest::newRow("red 330000") << true << 330000 << v2 << true << false << true << demo << false << reg << false
                                << false;
    QTest::newRow("red 518000") << true << 518000 << v2 << true << false << false << demo << false << reg << false
                                << false;
    QTest::newRow("red 410000") << true << 410000 << QStringLiteral("就绪") << false << false << true << demo << false
                                << reg << false << false;
    QTest::newRow("red 310000") << true << 310000 << v2 << false << false << true << QStringLiteral(" 忘记密码")
                                << false << QStringLiteral("*风险提醒") << false << false;
}

void tst_LoginDialog::editionRules()
{
    QFETCH(bool, red);
    QFETCH(int, edition);
    QFETCH(QString, tip);
    QFETCH(bool, label4);
    QFETCH(bool, regLink);
    QFETCH(bool, demoLink);
    QFETCH(QString, demoText);
    QFETCH(bool, leftLink);
    QFETCH(QString, leftText);
    QFETCH(bool, captcha);
    QFETCH(bool, welcomeEmpty);

    LoginDialogBase *dlg = openDialog(edition, red);
    // Visibility checks rely on openDialog having shown the dialog; isVisible is false for widgets
    // of a hidden window.
    QCOMPARE(part<QLabel>(dlg, "label_LoginTip")->text(), tip);
    QCOMPARE(part<QLabel>(dlg, "label_4")->isVisible(), label4);
    QCOMPARE(part<QLabel>(dlg, "label_RegAccoun")->isVisible(), regLink);
    QCOMPARE(part<QLabel>(dlg, "label_RegExAccount")->isVisible(), demoLink);
    QCOMPARE(part<QLabel>(dlg, "label_RegExAccount")->text(), demoText);
    QCOMPARE(part<QLabel>(dlg, "label_RegAccounLeft")->isVisible(), leftLink);
    QCOMPARE(part<QLabel>(dlg, "label_RegAccounLeft")->text(), leftText);
    QCOMPARE(part<QWidget>(dlg, "widgetVerifyLayout")->isVisible(), captcha);
    QCOMPARE(part<QLabel>(dlg, "label_Welcome")->text().isEmpty(), welcomeEmpty);
    // The red dialog's welcome is the system name; the blue one's is the welcome text, except
    // where welcomeEmpty is set.
    if (red)
        QCOMPARE(part<QLabel>(dlg, "label_Welcome")->text(), VakSystemHelper::Instance->getSystemName(edition));
    else if (!welcomeEmpty)
        QCOMPARE(part<QLabel>(dlg, "label_Welcome")->text(), VakSystemHelper::Instance->getSystemWelcomeText(edition));
    if (edition == 310000 && !red)
        QCOMPARE(part<QLabel>(dlg, "label_RegAccounLeft")->styleSheet(), QStringLiteral("color: rgb(255, 0, 0);"));
    // Edition 250000 swaps in its own welcome picture and clears the style of "label".
    if (edition == 250000) {
        QVERIFY(part<QWidget>(dlg, "widgetWelComeLogo")->styleSheet().contains(QStringLiteral("tolmlogin_welcom.png")));
        QCOMPARE(part<QLabel>(dlg, "label")->styleSheet(), QString());
    }
}

void tst_LoginDialog::editionLoginBlock_data()
{
    QTest::addColumn<bool>("red");
    QTest::newRow("blue refuses") << false;
    QTest::newRow("red lets it go") << true;
}

void tst_LoginDialog::editionLoginBlock()
{
    QFETCH(bool, red);
    // With edition 900003 the blue dialog refuses to log in while the red one does not.
    LoginDialogBase *dlg = openDialog(900003, red);
    // The red dialog hides its captcha, so any entry there is ignored.
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"), false);
    // Any captcha entry is typed so that the blue refusal cannot come from an empty captcha field.
    part<QLineEdit>(dlg, "lineEditVerify")->setText(QStringLiteral("nonsense"));
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    if (red) {
        QTRY_COMPARE(dlg->result(), 1);
        QCOMPARE(service.countTo("/v1/authorize"), 1);
    } else {
        // The refusal is checked through its message and through the absence of any request.
        QCOMPARE(frmMessageBox::lastMessage(), QStringLiteral("系统升级中"));
        QCOMPARE(frmMessageBox::lastKind(), int(frmMessageBox::Error));
        QCOMPARE(service.countTo("/v1/authorize"), 0);
    }
}

void tst_LoginDialog::links_data()
{
    QTest::addColumn<bool>("red");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expect"); // "dialog:<title>", "url:<url>", "box:<text>" or "none"

    // The expected pages start with this fixed address, which is not the simulated service's port.
    const QString host = QStringLiteral("http://127.0.0.1:8866");
    // 510000 registers on web pages (flags 7 and 9 off).
    QTest::newRow("510000 demo") << false << 510000 << "label_RegExAccount"
                                 << "url:" + host + "/simulation";
    QTest::newRow("510000 register") << false << 510000 << "label_RegAccoun"
                                     << "url:" + host + "/useredit?mode=1&route=1";
    // 410000 registers inside the client (flags 7 and 9 on).
    QTest::newRow("410000 demo") << false << 410000 << "label_RegExAccount"
                                 << "dialog:注册模拟账号";
    QTest::newRow("410000 register") << false << 410000 << "label_RegAccoun"
                                     << "dialog:注册账号";
    // An edition without a record: no registration inside the client and no pages.
    QTest::newRow("unknown edition demo") << false << 123456 << "demo"
                                          << "box:未配置系统注册地址";
    QTest::newRow("unknown edition register") << false << 123456 << "register"
                                              << "box:未配置系统注册地址";
    QTest::newRow("red 330000 demo") << true << 330000 << "label_RegExAccount"
                                     << "dialog:注册模拟账号";
    QTest::newRow("red 310000 demo") << true << 310000 << "label_RegExAccount"
                                     << "url:" + host + "/forgetpsw";
    QTest::newRow("red 310000 register") << true << 310000 << "register"
                                         << "url:" + host + "/member";
    QTest::newRow("red 518000 register") << true << 518000 << "register"
                                         << "url:" + host + "/member";
    // In this row nothing happens at all: no dialog, no page and no new message.
    QTest::newRow("red 518000 demo") << true << 518000 << "demo"
                                     << "none";
    QTest::newRow("red 330000 register") << true << 330000 << "register"
                                         << "dialog:注册账号";
}

void tst_LoginDialog::links()
{
    QFETCH(bool, red);
    QFETCH(int, edition);
    QFETCH(QString, link);
    QFETCH(QString, expect);

    LoginDialogBase *dlg = openDialog(edition, red);
    QString dialogTitle;
    // Each modal window is answered here so that its event loop returns. A registration dialog
    // records its title and is rejected; anything else is closed.
    ModalHandler handler([&](QWidget *modal) {
        if (auto *reg = qobject_cast<VakRegistVirtualUserDialog *>(modal)) {
            dialogTitle = reg->windowTitle();
            reg->reject();
        } else {
            modal->close();
        }
    });
    frmMessageBox::setNextAnswer(1);
    // The last message before the click is kept, so the "none" case can show that no new text was
    // set.
    const QString before = frmMessageBox::lastMessage();
    // Slots are called directly, or OnClick is emitted on the named label as its click would.
    if (link == QStringLiteral("register"))
        dlg->ClickLinkLabel_RegAccount();
    else if (link == QStringLiteral("demo"))
        dlg->ClickLinkLabel_RegExAccount();
    else
        emit part<PCLickLabel>(dlg, link.toLatin1().constData())->OnClick();

    // The prefix of expect picks the check; mid(7) and mid(4) strip "dialog:" and "url:" or
    // "box:".
    if (expect.startsWith(QStringLiteral("dialog:"))) {
        QCOMPARE(dialogTitle, expect.mid(7));
        QVERIFY(urls.urls.isEmpty());
    } else if (expect.startsWith(QStringLiteral("url:"))) {
        QCOMPARE(urls.urls.size(), 1);
        QCOMPARE(urls.urls.at(0).toString(), expect.mid(4));
    } else if (expect.startsWith(QStringLiteral("box:"))) {
        QCOMPARE(frmMessageBox::lastMessage(), expect.mid(4));
        QCOMPARE(frmMessageBox::lastKind(), int(frmMessageBox::Information));
        QVERIFY(urls.urls.isEmpty());
    } else {
        QVERIFY(!handler.handled());
        QVERIFY(urls.urls.isEmpty());
        QCOMPARE(frmMessageBox::lastMessage(), before);
    }
    // Restored so a later message box in this test gets the default answer again.
    frmMessageBox::setNextAnswer(-1);
}

void tst_LoginDialog::riskNoticeLink()
{
    // Edition 310000 in blue has the risk-notice link on its left label.
    LoginDialogBase *dlg = openDialog(310000);
    QString title;
    QSize pageSize;
    // The notice arrives as a BaseDialog frame around the notice page; title and page size are
    // recorded before closing.
    ModalHandler handler([&](QWidget *modal) {
        auto *frame = qobject_cast<BaseDialog *>(modal);
        QVERIFY(frame);
        auto *page = frame->findChild<VakFengXianTiShiControl *>();
        QVERIFY(page);
        title = frame->windowTitle();
        pageSize = page->size();
        frame->close();
    });
    emit part<PCLickLabel>(dlg, "label_RegAccounLeft")->OnClick();
    // handled() confirms that a modal window really appeared and was answered.
    QVERIFY(handler.handled());
    QCOMPARE(title, QStringLiteral("风险提醒"));
    QCOMPARE(pageSize, QSize(670, 460));
}

void tst_LoginDialog::busyWhileLoginRuns()
{
    // The 600 ms delay keeps the login running long enough to check the dialog's busy state.
    sim::Fault slow;
    slow.delayMs = 600;
    service.server.setFault("POST", "/v1/authorize", slow);
    LoginDialogBase *dlg = openDialog(510000);
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"));
    auto *ok = part<QPushButton>(dlg, "pushButtonOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    // Checked right after the click, so the login must already be marked as running before the
    // request finishes.
    QVERIFY(dlg->isLoginRunning());
    QCOMPARE(ok->text(), QStringLiteral("正在登录"));
    QVERIFY(!ok->isEnabled());
    QVERIFY(!part<QWidget>(dlg, "panel_User")->isEnabled());
    QVERIFY(!dlg->findChild<QMenu *>()->isEnabled());
    // A second attempt while the first runs sends nothing.
    dlg->on_pushButtonOK_clicked();
    QTest::keyClick(part<QLineEdit>(dlg, "lineEditPassword"), Qt::Key_Return);
    QTRY_COMPARE(dlg->result(), 1);
    // Only the first attempt reached the service.
    QCOMPARE(service.countTo("/v1/authorize"), 1);
}

// Closing the dialog while the service does not answer the login ends the login's wait for it
// instead of waiting it out on the window's thread: the dialog goes at once, and the attempt's
// end changes nothing.
void tst_LoginDialog::closeDoesNotWaitForTheLogin()
{
    // The 20 second delay keeps the request unanswered for the whole test.
    sim::Fault stalled;
    stalled.delayMs = 20000;
    service.server.setFault("POST", "/v1/authorize", stalled);
    LoginDialogBase *dlg = openDialog(510000);
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("secret1"));
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(dlg->isLoginRunning());
    // Waiting until the request is logged makes the close happen while it is in flight.
    QTRY_COMPARE(service.countTo("/v1/authorize"), 1);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(part<QPushButton>(dlg, "btnMenu_Close"), Qt::LeftButton);
    // Less than one of the login's tries, each of which would wait out its time-out.
    QVERIFY2(clock.elapsed() < ZubCommon::netTimeOut(ZubCommon::NetLogin),
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!dlg->isLoginRunning());
    QVERIFY(!dlg->isVisible());
    // The short wait lets queued events run, so a late result of the attempt would show in the
    // checks below.
    QTest::qWait(50);
    QCOMPARE(dlg->result(), 0);
    // No settings file means the aborted attempt saved nothing.
    QVERIFY(!QFile::exists(service.loginSetPath()));
    // Cleared here as well as in init, so the stalled fault is lifted right away.
    service.server.clearFaults();
}

void tst_LoginDialog::loginThreadReleased()
{
    // A QPointer becomes null when the thread object is destroyed, which is what the last check
    // waits for.
    QPointer<QThread> worker;
    // A direct connection runs the lambda in the emitting thread, so currentThread is the thread
    // that runs the login.
    auto grab = connect(
        ZubCommon::Instance, &ZubCommon::OnLogin, ZubCommon::Instance,
        [&worker](const QString &) { worker = QThread::currentThread(); }, Qt::DirectConnection);
    LoginDialogBase *dlg = openDialog(510000);
    fill(dlg, QStringLiteral("alice01"), QStringLiteral("wrong99"));
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonOK"), Qt::LeftButton);
    QTRY_COMPARE(part<QLabel>(dlg, "label_LoginTip")->text(), QStringLiteral("密码错误"));
    // Disconnected before the test ends, because the lambda refers to the local `worker`.
    disconnect(grab);
    // By now the thread is either a LoginThread or already deleted.
    QVERIFY(qobject_cast<LoginThread *>(worker.data()) || worker.isNull());
    // Polls until the login's thread object is gone after a failed attempt.
    QTRY_VERIFY(worker.isNull());
}

void tst_LoginDialog::rendering()
{
    // The style stays in force for the whole loop and is taken away when `style` leaves scope.
    AppStyle style;
    // The two dialogs as the user sees them: the colour bands in place and the shadow ring
    // around a white panel on a transparent margin.
    struct Case
    {
        bool red;
        int edition;
        QColor header;
    };
    // One blue and one red case, each with the header colour its form uses.
    const Case cases[] = {{false, 510000, QColor(0, 77, 135)}, {true, 330000, QColor(168, 32, 39)}};
    for (const Case &c : cases) {
        LoginDialogBase *dlg = openDialog(c.edition, c.red);
        const QImage image = ZubTest::renderScreen(dlg, c.red ? QStringLiteral("login-red") : QStringLiteral("login"));
        QVERIFY(!image.isNull());
        // The top-left pixel lies in the transparent margin, so its alpha is 0.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The point (20, 60) falls in the header band.
        QCOMPARE(QColor(image.pixel(20, 60)).rgb(), c.header.rgb());
        // Below the inputs the panel is white.
        QCOMPARE(QColor(image.pixel(15, image.height() - 15)).rgb(), QColor(Qt::white).rgb());
        // Whatever the desktop's default font, no field of a row lies under its neighbour.
        const char *rows[][2] = {{"lineEditUserName", c.red ? "checkBoxRememberAccount" : "label_RegAccoun"},
                                 {"lineEditPassword", "label_RegExAccount"}};
        for (const auto &row : rows) {
            auto *left = part<QWidget>(dlg, row[0]);
            auto *right = part<QWidget>(dlg, row[1]);
            // Both rectangles are mapped into dialog coordinates, so widgets with different
            // parents can be compared.
            const QRect a(left->mapTo(dlg, QPoint(0, 0)), left->size());
            const QRect b(right->mapTo(dlg, QPoint(0, 0)), right->size());
            QVERIFY2(!a.intersects(b), row[1]);
        }
        // Colour pairs the forms give: the turquoise links, the blue login button, and the
        // maker's name and (red dialog) the tip line drawn fully transparent on purpose.
        const QColor link(0, 203, 203);
        // Each entry gives the text and background colours that the readability check accepts for
        // that widget; label_4 and label_LoginTip have alpha 0.
        const QList<ZubTest::ReadabilityException> given{
            {QStringLiteral("label_RegAccoun"), link, Qt::white},
            {QStringLiteral("label_RegExAccount"), link, Qt::white},
            {QStringLiteral("label_RegAccounLeft"), link, Qt::white},
            {QStringLiteral("pushButtonOK"), Qt::white, QColor(9, 163, 220)},
            {QStringLiteral("label_4"), QColor(132, 132, 132, 0), Qt::white},
            {QStringLiteral("label_LoginTip"), QColor(182, 182, 182, 0), Qt::white},
        };
        ZUB_VERIFY_READABLE(dlg, given);
        // Reset here so that only one dialog exists at a time. Otherwise openDialog would build
        // the next dialog before dropping this one.
        dialog.reset();
    }
}

// QTEST_MAIN creates the application object and runs the private slots in declaration order, with
// each _data row run as its own case.
QTEST_MAIN(tst_LoginDialog)
#include "tst_logindialog.moc"
