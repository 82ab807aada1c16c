#ifndef LOGINDIALOGBASE_H
#define LOGINDIALOGBASE_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class LoginThread;
class PCLickLabel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class VerifyControl;

// What both login dialogs do: the frameless frame with its shadow, the menus, the captcha,
// the checks before a login, the background login and its result, the settings and the
// language choice. LoginDialog and LoginDialogVog bring their own forms and differ only in
// the hooks below (version text, edition rules, registration links).
//
// How the start-up program runs a dialog: create it without parent, set `language`, connect
// SingleApplication::messageAvailable to onReceiveOtherAppMessage, exec(). 1: logged in
// ("login.set" written); -99: another language was chosen (read `language` again); 0: closed.
class ZUBCONTROLS_EXPORT LoginDialogBase : public QDialog
{
    Q_OBJECT
public:
    ~LoginDialogBase() override;

    int language;

    // The longest a closing dialog waits for a login thread told to end (it ends at once).
    static constexpr int LoginThreadWaitMs = 8000;

public slots:
    void onReceiveOtherAppMessage(QString message);
    void on_pushButtonOK_clicked();
    void Login(QString user, QString password);
    void OnLoginThreadExecuteEnd(int loginCode);
    void OnLoginInfo(QString tip);
    void ShowLoading();
    void HideLoading();
    void SaveSettings();
    void LoadSettings();
    void SetLanguageActionCheck(int index);
    void LanguageActionClicked(bool checked);
    void RemeberAccountActionClicked(bool checked);
    void on_checkBoxRememberAccount_stateChanged(int state);
    void on_btnMenu_clicked();
    void OpenPopup();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_Close_clicked();
    void on_lineEditUserName_editingFinished();
    virtual void ClickLinkLabel_RegExAccount();
    virtual void ClickLinkLabel_RegAccount();
    void ClickLinkLabel_FengXianTishi();
    void onNetworkSettingClick(bool checked);
    void on_pushButtonCancel_clicked();
    void ClickLinkLabel_Regist();
    void ClickLinkLabel_ForgetPsw();

public:
    // True while a login runs on its thread.
    bool isLoginRunning() const;
    void done(int r) override;

protected:
    explicit LoginDialogBase(QWidget *parent);

    // The widgets of the form that the common flow works on; both forms name them alike.
    struct Form
    {
        QWidget *widgetWelComeLogo = nullptr;
        QPushButton *btnMenu = nullptr;
        QLabel *lab_Title = nullptr;
        QPushButton *btnMenu_Min = nullptr;
        QPushButton *btnMenu_Close = nullptr;
        QLabel *label_Welcome = nullptr;
        QWidget *panel_User = nullptr;
        QLabel *label = nullptr;
        QLineEdit *lineEditUserName = nullptr;
        QLineEdit *lineEditPassword = nullptr;
        PCLickLabel *label_RegAccoun = nullptr;
        PCLickLabel *label_RegExAccount = nullptr;
        QCheckBox *checkBoxRememberAccount = nullptr;
        QWidget *widgetVerifyLayout = nullptr;
        QVBoxLayout *verticalLayoutVerify = nullptr;
        QLineEdit *lineEditVerify = nullptr;
        QPushButton *pushButtonOK = nullptr;
        PCLickLabel *label_RegAccounLeft = nullptr;
        QLabel *label_4 = nullptr;
        QLabel *label_LoginTip = nullptr;
    };

    template <class UiForm> void bindForm(UiForm *ui)
    {
        form.widgetWelComeLogo = ui->widgetWelComeLogo;
        form.btnMenu = ui->btnMenu;
        form.lab_Title = ui->lab_Title;
        form.btnMenu_Min = ui->btnMenu_Min;
        form.btnMenu_Close = ui->btnMenu_Close;
        form.label_Welcome = ui->label_Welcome;
        form.panel_User = ui->panel_User;
        form.label = ui->label;
        form.lineEditUserName = ui->lineEditUserName;
        form.lineEditPassword = ui->lineEditPassword;
        form.label_RegAccoun = ui->label_RegAccoun;
        form.label_RegExAccount = ui->label_RegExAccount;
        form.checkBoxRememberAccount = ui->checkBoxRememberAccount;
        form.widgetVerifyLayout = ui->widgetVerifyLayout;
        form.verticalLayoutVerify = ui->verticalLayoutVerify;
        form.lineEditVerify = ui->lineEditVerify;
        form.pushButtonOK = ui->pushButtonOK;
        form.label_RegAccounLeft = ui->label_RegAccounLeft;
        form.label_4 = ui->label_4;
        form.label_LoginTip = ui->label_LoginTip;
    }

    // Runs construction steps after the derived form is set up and bound.
    void initDialog(const QString &versionText);

    // Hooks of the two dialogs.
    virtual void applyMenuEditionRules(int systemId) = 0;
    virtual void applyFirstShowRules(int systemId) = 0;
    // A message to refuse every login of the edition with; empty lets the login go on.
    virtual QString editionLoginBlock(int systemId) const = 0;

    // The tip label and the 410000, 310000 and 250000 rules of the first show.
    void applyEditionRules(int systemId);
    // Opens the registration dialog (true: real account) and hands its user name back.
    void runRegistration(bool realAccount);
    // Shows an error (kind 2) or information (kind 0) message box.
    static void showMessage(const QString &text, int kind);
    // The edition in force.
    static int systemId();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    Form form;
    QPoint dragOffset;
    bool dragging;
    bool firstShow;
    // Set once the dialog has been given its result; a login result that arrives later is dropped.
    bool finishing;
    QMenu *popupMenu;
    QMenu *settingsMenu;
    QMenu *languageMenu;
    QAction *rememberAction;
    QAction *networkAction;
    VerifyControl *verify;

private:
    void initFrame();
    void initMenus();
    void waitForLoginThread();

    QPointer<LoginThread> loginThread;
};

#endif // LOGINDIALOGBASE_H
