/*
 * Specialises the login dialog. The constructor binds the generated form before initDialog reads
 * it. The edition hooks set the welcome text and whether the simulated-registration link shows.
 * Both registration links go through openRegistration, which uses the edition's feature flag to
 * choose between in-client registration and the edition's web page.
 */
#include "logindialog.h"
#include "ui_logindialog.h"

#include "frmmessagebox.h"
#include "vaksystemhelper.h"
#include "zubcommon.h"

#include <QDesktopServices>
#include <QUrl>

LoginDialog::LoginDialog(QWidget *parent) : LoginDialogBase(parent), ui(new Ui::LoginDialog)
{
    ui->setupUi(this);
    bindForm(ui);
    initDialog(QStringLiteral("2016092918"));
}

LoginDialog::~LoginDialog()
{
    delete ui;
}

void LoginDialog::applyMenuEditionRules(int id)
{
    ui->label_RegExAccount->setVisible(
        VakSystemHelper::Instance->checkProperty(id, SystemPropertyShowSimulateRegister));
}

void LoginDialog::applyFirstShowRules(int id)
{
    ui->label_Welcome->setText(VakSystemHelper::Instance->getSystemWelcomeText(id));
    applyEditionRules(id);
}

QString LoginDialog::editionLoginBlock(int id) const
{
    // Edition 900003 is refused at login with a fixed notice. Every other edition gets an empty
    // string, which Login reads as no block.
    return id == 900003 ? tr("系统升级中") : QString();
}

void LoginDialog::openRegistration(bool realAccount, SystemProperty inClientFlag, const QString &pageUrl)
{
    if (VakSystemHelper::Instance->checkProperty(systemId(), inClientFlag)) {
        runRegistration(realAccount);
        return;
    }
    if (pageUrl.contains(QLatin1String("://")))
        QDesktopServices::openUrl(QUrl(pageUrl));
    else
        showMessage(tr("未配置系统注册地址"), frmMessageBox::Information);
}

void LoginDialog::ClickLinkLabel_RegExAccount()
{
    openRegistration(false, SystemPropertySimulateRegisterInClient,
                     VakSystemHelper::Instance->getSystemRigestSimulateUrl(systemId()));
}

void LoginDialog::ClickLinkLabel_RegAccount()
{
    openRegistration(true, SystemPropertyRegisterInClient, VakSystemHelper::Instance->getSystemRigestUrl(systemId()));
}
