/*
 * Shares the frameless login window among the edition dialogs. Subclasses supply the form and the
 * hooks applyMenuEditionRules, applyFirstShowRules and editionLoginBlock; this code builds the
 * menus, keeps the remembered account and language, and runs the login. initDialog reads the
 * widgets through form, so it follows the binding of the form. The first showEvent loads the saved
 * settings and applies the edition rules. Login puts a new ZubUser into ZubCommon and starts a
 * LoginThread, whose queued ExecuteEnd reaches OnLoginThreadExecuteEnd; done, closeEvent and the
 * destructor stop that thread and wait for it.
 */
#include "logindialogbase.h"

#include "basedialog.h"
#include "frmmessagebox.h"
#include "iconhelper.h"
#include "loginsettingsdialog.h"
#include "loginthread.h"
#include "pclicklabel.h"
#include "shadowpanel.h"
#include "vakfengxiantishicontrol.h"
#include "vakregistvirtualuserdialog.h"
#include "vaksystemhelper.h"
#include "verifycontrol.h"
#include "zubcommon.h"
#include "zublogin_deploy.h"

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// Only nulls and flags here; the menus, the captcha control and the connections are made in
// initDialog.
LoginDialogBase::LoginDialogBase(QWidget *parent)
    : QDialog(parent), language(0), dragging(false), firstShow(true), finishing(false), popupMenu(nullptr),
      settingsMenu(nullptr), languageMenu(nullptr), rememberAction(nullptr), networkAction(nullptr), verify(nullptr)
{
}

LoginDialogBase::~LoginDialogBase()
{
    waitForLoginThread();
    // The login thread is stopped first. verify is deleted only while it has no parent: once
    // showEvent adds it to the layout, its parent widget owns it.
    if (verify && !verify->parent())
        delete verify;
}

int LoginDialogBase::systemId()
{
    return ZubCommon::Instance->getSystemId();
}

// versionText is kept in ZubCommon, where applyEditionRules later shows it in label_LoginTip. The
// remember box stays unchecked until the first show loads the saved choice. The captcha control is
// made without a parent and joins the layout only in showEvent.
void LoginDialogBase::initDialog(const QString &versionText)
{
    ZubCommon::Instance->versionInfo = versionText;
    centreOnDesktop(this);
    form.lineEditUserName->setFocus();
    initFrame();
    initMenus();
    firstShow = true;
    form.checkBoxRememberAccount->setChecked(false);
    connect(ZubCommon::Instance, &ZubCommon::OnLogin, this, &LoginDialogBase::OnLoginInfo);
    verify = new VerifyControl(nullptr);
    setWindowState(windowState() | Qt::WindowActive);
}

void LoginDialogBase::initFrame()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    // The filters route the title's and the name field's events through eventFilter below.
    form.lab_Title->installEventFilter(this);
    form.lineEditUserName->installEventFilter(this);
    IconHelper::Instance()->SetIcon(form.btnMenu_Close, QChar(0xF00D), 10);
    IconHelper::Instance()->SetIcon(form.btnMenu_Min, QChar(0xF068), 10);
    IconHelper::Instance()->SetIcon(form.btnMenu, QChar(0xF0C9), 10);
    setWindowTitle(VakSystemHelper::Instance->getSystemName(systemId()) + tr(" - 用户登录"));
}

void LoginDialogBase::initMenus()
{
    // The language list is reloaded before the language menu is built from LanguageCount.
    LoginDialogSettings::ReloadLanguage();

    popupMenu = new QMenu(this);
    settingsMenu = new QMenu(tr("设置"), popupMenu);
    languageMenu = new QMenu(tr("语言"), popupMenu);
    popupMenu->addMenu(settingsMenu);
    popupMenu->addMenu(languageMenu);

    rememberAction = settingsMenu->addAction(tr("记住账号"));
    rememberAction->setCheckable(true);
    connect(rememberAction, &QAction::triggered, this, &LoginDialogBase::RemeberAccountActionClicked);
    networkAction = settingsMenu->addAction(tr("网络设置"));
    networkAction->setVisible(false);
    connect(networkAction, &QAction::triggered, this, &LoginDialogBase::onNetworkSettingClick);

    for (int i = 0; i < LoginDialogSettings::LanguageCount; ++i) {
        QAction *action = languageMenu->addAction(LoginDialogSettings::GetLanguageName(i));
        action->setCheckable(true);
        // Each action carries its index as data for LanguageActionClicked, and
        // SetLanguageActionCheck picks by position, so menu order and index must agree.
        action->setData(i);
        connect(action, &QAction::triggered, this, &LoginDialogBase::LanguageActionClicked);
    }

    setAttribute(Qt::WA_TranslucentBackground);

    const int id = systemId();
    if (id == 310000)
        form.label_RegExAccount->setText(tr(" 忘记密码"));

    connect(form.label_RegExAccount, &PCLickLabel::OnClick, this, &LoginDialogBase::ClickLinkLabel_RegExAccount);
    connect(form.label_RegAccoun, &PCLickLabel::OnClick, this, &LoginDialogBase::ClickLinkLabel_RegAccount);
    // In edition 310000 the left link opens the risk notice; elsewhere it is a second registration
    // link. It stays hidden unless applyEditionRules shows it.
    if (id == 310000)
        connect(form.label_RegAccounLeft, &PCLickLabel::OnClick, this, &LoginDialogBase::ClickLinkLabel_FengXianTishi);
    else
        connect(form.label_RegAccounLeft, &PCLickLabel::OnClick, this, &LoginDialogBase::ClickLinkLabel_RegAccount);

    if (LoginDialogSettings::LanguageCount <= 0)
        languageMenu->menuAction()->setVisible(false);

    // The subclass hook runs last, after every link is labelled and connected.
    applyMenuEditionRules(id);
}

// ---------------------------------------------------------------------------------------
// Login.
// ---------------------------------------------------------------------------------------

void LoginDialogBase::on_pushButtonOK_clicked()
{
    Login(form.lineEditUserName->text(), form.lineEditPassword->text());
}

void LoginDialogBase::Login(QString user, QString password)
{
    // One attempt at a time: the inputs are disabled while it runs, and a queued second
    // click must not start another thread either.
    if (isLoginRunning())
        return;

    // Checked in order: edition block, empty fields, then the captcha, which counts only while its
    // row is visible and is compared ignoring case.
    const QString block = editionLoginBlock(systemId());
    if (!block.isEmpty()) {
        showMessage(block, frmMessageBox::Error);
        return;
    }
    if (user.isEmpty() || password.isEmpty()) {
        showMessage(tr("用户名或密码不能为空"), frmMessageBox::Error);
        return;
    }
    if (form.widgetVerifyLayout->isVisibleTo(this) &&
        form.lineEditVerify->text().toLower() != verify->getCode().toLower()) {
        showMessage(tr("验证码输入错误"), frmMessageBox::Error);
        return;
    }

    // The new user becomes currentUser before the thread starts, so loadUserSettings after a
    // success uses this name. The previous object goes through deleteLater because other code may
    // still hold it.
    auto *attempt = new ZubUser(nullptr);
    attempt->UserName = user;
    attempt->Password = password;
    ZubUser *previous = ZubCommon::Instance->currentUser;
    ZubCommon::Instance->currentUser = attempt;
    if (previous)
        previous->deleteLater();

    auto *thread = new LoginThread(nullptr);
    thread->userName = user;
    thread->password = password;
    // Queued, so the result is handled in this dialog's thread. The connection ends with the
    // dialog.
    connect(thread, &LoginThread::ExecuteEnd, this, &LoginDialogBase::OnLoginThreadExecuteEnd, Qt::QueuedConnection);
    // Released once run() has returned, whether or not this dialog still exists.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    loginThread = thread;
    // Inputs and menu stay disabled until HideLoading in the result handler.
    ShowLoading();
    thread->start(QThread::InheritPriority);
}

bool LoginDialogBase::isLoginRunning() const
{
    return loginThread && !loginThread->isFinished();
}

void LoginDialogBase::OnLoginThreadExecuteEnd(int loginCode)
{
    // finishing is set by done. A result arriving after that must neither accept the dialog nor
    // show a box.
    if (finishing)
        return;
    HideLoading();
    // Code 0 means success: user settings load for the new user, the login settings are saved, and
    // accept goes through done, which waits for the thread that sent this result. Any other code
    // is described by getLoinErrorCodeDesc and shown both in a box and in the tip label.
    if (loginCode == 0) {
        ZubCommon::Instance->loadUserSettings();
        SaveSettings();
        accept();
        close();
        return;
    }
    const QString text = ZubCommon::getLoinErrorCodeDesc(loginCode);
    showMessage(text, frmMessageBox::Error);
    form.label_LoginTip->setText(text);
}

void LoginDialogBase::OnLoginInfo(QString tip)
{
    form.label_LoginTip->setText(tip);
}

void LoginDialogBase::ShowLoading()
{
    form.pushButtonOK->setText(tr("正在登录"));
    popupMenu->setEnabled(false);
    form.panel_User->setEnabled(false);
}

void LoginDialogBase::HideLoading()
{
    form.pushButtonOK->setText(tr("登    录"));
    popupMenu->setEnabled(true);
    form.panel_User->setEnabled(true);
}

void LoginDialogBase::waitForLoginThread()
{
    // The process ends soon after a closed dialog, so the login thread must be out of the client
    // core first; but the window's thread never waits on the network for it: a running login's
    // wait for its answer is ended (its thread is told to exit), which ends the login at once.
    if (loginThread && loginThread->isRunning()) {
        // Interruption is requested, and exit ends the thread's event loop. wait then gives up
        // after LoginThreadWaitMs even if the thread still runs, so the window never blocks longer
        // than that.
        loginThread->requestInterruption();
        loginThread->exit(0);
        loginThread->wait(QDeadlineTimer(LoginThreadWaitMs));
    }
}

void LoginDialogBase::done(int r)
{
    // Set before the wait, so a result already queued from the thread is ignored when the loop
    // reaches it.
    finishing = true;
    waitForLoginThread();
    QDialog::done(r);
}

void LoginDialogBase::showMessage(const QString &text, int kind)
{
    auto *box = new frmMessageBox(nullptr);
    box->SetMessage(text, kind);
    // Modal: the caller resumes only after the box is closed.
    box->exec();
}

// ---------------------------------------------------------------------------------------
// Settings and language.
// ---------------------------------------------------------------------------------------

void LoginDialogBase::SaveSettings()
{
    LoginDialogSettings *settings = ZubCommon::Instance->getLoginSettings();
    // Auto-run is always cleared on save.
    settings->IsAutoRun = false;
    settings->IsRememberAccount = form.checkBoxRememberAccount->isChecked();
    settings->Language = language;
    // A user who asks not to be remembered leaves no name behind, nor an earlier one.
    settings->UserName = settings->IsRememberAccount ? form.lineEditUserName->text() : QString();
    // saveLoginSettings replaces the file whole or leaves the old one.
    ZubCommon::Instance->saveLoginSettings();
}

void LoginDialogBase::LoadSettings()
{
    const LoginDialogSettings *settings = ZubCommon::Instance->getLoginSettings();
    form.checkBoxRememberAccount->setChecked(settings->IsRememberAccount);
    rememberAction->setChecked(settings->IsRememberAccount);
    SetLanguageActionCheck(settings->Language);
    // Name is filled in and selected only when remembering is on, ready to be typed over.
    if (settings->IsRememberAccount) {
        form.lineEditUserName->setText(settings->UserName);
        form.lineEditUserName->selectAll();
    }
}

void LoginDialogBase::SetLanguageActionCheck(int index)
{
    const QList<QAction *> actions = languageMenu->actions();
    for (QAction *action : actions)
        action->setChecked(false);
    // All are unchecked first, so an out-of-range index leaves none checked.
    if (index >= 0 && index < actions.size())
        actions.at(index)->setChecked(true);
}

void LoginDialogBase::LanguageActionClicked(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    language = action->data().toInt();
    SaveSettings();
    // A language change saves and ends with result -99, distinct from 1 for a login and 0 for the
    // close button.
    done(-99);
    close();
}

void LoginDialogBase::RemeberAccountActionClicked(bool checked)
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        action->setChecked(checked);
    // The checkbox's stateChanged then sets the action again, with the same state.
    form.checkBoxRememberAccount->setChecked(checked);
}

void LoginDialogBase::on_checkBoxRememberAccount_stateChanged(int state)
{
    if (rememberAction)
        rememberAction->setChecked(state == Qt::Checked);
}

// ---------------------------------------------------------------------------------------
// Title bar and window.
// ---------------------------------------------------------------------------------------

void LoginDialogBase::on_btnMenu_clicked()
{
    OpenPopup();
}

void LoginDialogBase::OpenPopup()
{
    // The point below the button: the window position, plus the button's offset in its parent,
    // plus its height.
    const QPoint at = pos() + form.btnMenu->pos() + QPoint(0, form.btnMenu->height());
    popupMenu->popup(at);
}

void LoginDialogBase::on_btnMenu_Min_clicked()
{
    showMinimized();
}

void LoginDialogBase::on_btnMenu_Close_clicked()
{
    // Ends with result 0 through done, which stops the login thread.
    done(0);
}

void LoginDialogBase::on_pushButtonCancel_clicked()
{
    close();
}

void LoginDialogBase::onReceiveOtherAppMessage(QString)
{
    // Restores from minimised and brings the window to the front, whatever the message says.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void LoginDialogBase::on_lineEditUserName_editingFinished()
{
    // Queued: when the user name loses the focus to another field, that change has to
    // finish before the password field can take the focus over.
    QLineEdit *password = form.lineEditPassword;
    QTimer::singleShot(0, password, [password] { password->setFocus(); });
}

bool LoginDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form.lab_Title || watched == form.lineEditUserName) {
        // Double clicks on the title and the name field are consumed. Return or Enter in the name
        // field, on press and on release, moves the focus to the password and never reaches the
        // field.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (watched == form.lineEditUserName &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                form.lineEditPassword->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialogBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!firstShow)
        return;
    // The left link is hidden before the rules, which show it only for editions 310000 and 250000.
    // LoadSettings waits until now, when rememberAction exists.
    form.label_RegAccounLeft->hide();
    firstShow = false;
    LoadSettings();
    form.verticalLayoutVerify->addWidget(verify);
    applyFirstShowRules(systemId());
}

void LoginDialogBase::applyEditionRules(int id)
{
    // Edition 410000 hides label_4 instead of showing the version text in the tip label.
    if (id != 410000) {
        form.label_LoginTip->setText(ZubCommon::Instance->versionInfo);
    } else {
        form.label_4->hide();
    }
    if (id == 310000) {
        form.label_4->hide();
        form.label_RegAccounLeft->setText(tr("*风险提醒"));
        form.label_RegAccounLeft->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        form.label_RegAccounLeft->show();
    }
    // Edition 250000 hides both registration links and the welcome text, uses its own logo image
    // and clears the style of label.
    if (id == 250000) {
        form.label_4->hide();
        form.label_RegAccoun->hide();
        form.label_RegExAccount->hide();
        form.label_Welcome->setText(QString());
        form.widgetWelComeLogo->setStyleSheet(
            QStringLiteral("QWidget#widgetWelComeLogo{border-image: url(:/imgaes/tolmlogin_welcom.png);}"));
        form.label_RegAccounLeft->show();
        form.label->setStyleSheet(QString());
    }
}

void LoginDialogBase::paintEvent(QPaintEvent *)
{
    paintShadowPanel(this);
}

void LoginDialogBase::closeEvent(QCloseEvent *event)
{
    waitForLoginThread();
    QDialog::closeEvent(event);
}

void LoginDialogBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        // Keeps the cursor-to-window offset so the window follows the cursor without jumping.
        dragOffset = event->globalPos() - pos();
        event->accept();
    }
}

void LoginDialogBase::mouseMoveEvent(QMouseEvent *event)
{
    // Moves only while a press that began on the dialog itself is held.
    if (dragging && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - dragOffset);
        event->accept();
    }
}

void LoginDialogBase::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
}

// ---------------------------------------------------------------------------------------
// Links.
// ---------------------------------------------------------------------------------------

void LoginDialogBase::runRegistration(bool realAccount)
{
    VakRegistVirtualUserDialog dialog(this, realAccount);
    // Result 1 copies the registered user name into the login form.
    if (dialog.exec() == 1)
        form.lineEditUserName->setText(dialog.getUserName());
}

// Empty here; LoginDialog overrides both registration slots.
void LoginDialogBase::ClickLinkLabel_RegExAccount() {}

void LoginDialogBase::ClickLinkLabel_RegAccount() {}

void LoginDialogBase::ClickLinkLabel_FengXianTishi()
{
    // The risk notice page is shown modally inside a BaseDialog frame; both live on the stack for
    // the duration of exec.
    BaseDialog frame(nullptr);
    VakFengXianTiShiControl page(nullptr);
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.exec();
}

void LoginDialogBase::onNetworkSettingClick(bool)
{
    LoginSettingsDialog dialog(nullptr);
}

void LoginDialogBase::ClickLinkLabel_Regist()
{
    // Both links open the deploy-time home page ZUB_DEPLOY_LOGIN_MAKER_HOME.
    QDesktopServices::openUrl(QUrl(QStringLiteral(ZUB_DEPLOY_LOGIN_MAKER_HOME)));
}

void LoginDialogBase::ClickLinkLabel_ForgetPsw()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(ZUB_DEPLOY_LOGIN_MAKER_HOME)));
}
