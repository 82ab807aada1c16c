#include "logindialogvog.h"
#include "ui_logindialogvog.h"

#include "vaksystemhelper.h"
#include "zubcommon.h"
#include "zublogin_deploy.h"

#include <QDesktopServices>
#include <QFont>
#include <QUrl>

namespace {
QUrl registrationPage(const char *host, const char *path)
{
    return QUrl(QStringLiteral("http://%1:8866%2").arg(QLatin1String(host), QLatin1String(path)));
}
} // namespace

LoginDialogVog::LoginDialogVog(QWidget *parent) : LoginDialogBase(parent), ui(new Ui::LoginDialogVog)
{
    ui->setupUi(this);
    // The input rows sit at fixed pixel positions and widths; text sized by the desktop's
    // default font would push the remember box over the user-name field, so the rows keep
    // the 12-pixel text they were laid out for. Set on every widget: under style sheets a
    // font does not reach the grandchildren.
    const QList<QWidget *> inputs = ui->widgetInput->findChildren<QWidget *>();
    for (QWidget *input : inputs) {
        QFont font = input->font();
        font.setPixelSize(12);
        input->setFont(font);
    }
    bindForm(ui);
    initDialog(QStringLiteral("2016073112"));
}

LoginDialogVog::~LoginDialogVog()
{
    delete ui;
}

void LoginDialogVog::applyMenuEditionRules(int id)
{
    if (id == 518000)
        ui->label_RegExAccount->hide();
}

void LoginDialogVog::applyFirstShowRules(int id)
{
    ui->label_Welcome->setText(VakSystemHelper::Instance->getSystemName(id));
    applyEditionRules(id);
    // This dialog offers neither the captcha nor the registration and risk-notice links.
    ui->label_RegAccoun->hide();
    ui->label_RegAccounLeft->hide();
    ui->widgetVerifyLayout->hide();
}

QString LoginDialogVog::editionLoginBlock(int) const
{
    return QString();
}

void LoginDialogVog::ClickLinkLabel_RegExAccount()
{
    const int id = systemId();
    if (id == 310000)
        QDesktopServices::openUrl(registrationPage(ZUB_DEPLOY_LOGIN_REG_HOST_310000, "/forgetpsw"));
    else if (id != 518000)
        runRegistration(false);
}

void LoginDialogVog::ClickLinkLabel_RegAccount()
{
    const int id = systemId();
    if (id == 310000)
        QDesktopServices::openUrl(registrationPage(ZUB_DEPLOY_LOGIN_REG_HOST_310000, "/member"));
    else if (id == 518000)
        QDesktopServices::openUrl(registrationPage(ZUB_DEPLOY_LOGIN_REG_HOST_518000, "/member"));
    else
        runRegistration(true);
}
