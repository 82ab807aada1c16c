#ifndef LOGINDIALOG_H
#define LOGINDIALOG_H

#include "logindialogbase.h"
#include "vaktypes.h"

namespace Ui {
class LoginDialog;
}

// The login dialog of every edition but 330000: blue frame, user picture, captcha, and the
// registration links that the edition's feature flags 7, 8 and 9 switch.
class ZUBCONTROLS_EXPORT LoginDialog : public LoginDialogBase
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

public slots:
    void ClickLinkLabel_RegExAccount() override;
    void ClickLinkLabel_RegAccount() override;

protected:
    void applyMenuEditionRules(int systemId) override;
    void applyFirstShowRules(int systemId) override;
    QString editionLoginBlock(int systemId) const override;

private:
    // Runs the registration dialog when the edition registers inside the client, else opens
    // the edition's registration page.
    void openRegistration(bool realAccount, SystemProperty inClientFlag, const QString &pageUrl);

    Ui::LoginDialog *ui;
};

#endif // LOGINDIALOG_H
