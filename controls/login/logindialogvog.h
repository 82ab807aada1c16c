#ifndef LOGINDIALOGVOG_H
#define LOGINDIALOGVOG_H

#include "logindialogbase.h"

namespace Ui {
class LoginDialogVog;
}

// The red login dialog of edition 330000. It runs the same flow as LoginDialog but shows
// no captcha and no registration links; only the demo link can remain, and its links go
// by edition rather than by feature flags.
class ZUBCONTROLS_EXPORT LoginDialogVog : public LoginDialogBase
{
    Q_OBJECT
public:
    explicit LoginDialogVog(QWidget *parent = nullptr);
    ~LoginDialogVog() override;

public slots:
    void ClickLinkLabel_RegExAccount() override;
    void ClickLinkLabel_RegAccount() override;

protected:
    void applyMenuEditionRules(int systemId) override;
    void applyFirstShowRules(int systemId) override;
    QString editionLoginBlock(int systemId) const override;

private:
    Ui::LoginDialogVog *ui;
};

#endif // LOGINDIALOGVOG_H
