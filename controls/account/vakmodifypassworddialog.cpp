#include "vakmodifypassworddialog.h"
#include "ui_vakmodifypassworddialog.h"

#include "doubleclickguard.h"
#include "statusline.h"
#include "zubcommon.h"

VakModifyPasswordDialog::VakModifyPasswordDialog(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakModifyPasswordDialog), clickGuard(new DoubleClickGuard(this))
{
    ui->setupUi(this);
    clickGuard->watch(ui->pushButtonOK);
    setWindowTitle(tr("修改密码"));
    showStatus(ui->labelError, QString());
}

VakModifyPasswordDialog::~VakModifyPasswordDialog()
{
    delete ui;
}

void VakModifyPasswordDialog::logClick(const QString &button)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + button, VakLogUserOperation);
}

void VakModifyPasswordDialog::on_pushButtonOK_clicked()
{
    logClick(ui->pushButtonOK->objectName());
    if (clickGuard->tooSoon())
        return;
    const QString oldPassword = ui->lineEditOldPassword->text().trimmed();
    const QString newPassword = ui->lineNewPassword->text().trimmed();
    const QString repeated = ui->lineNewPasswordComfire->text().trimmed();

    if (oldPassword.isEmpty()) {
        showStatus(ui->labelError, QStringLiteral("请输入旧密码"));
        return;
    }
    if (newPassword.size() <= 5) {
        showStatus(ui->labelError, QStringLiteral("新密码必须大于6个字符"));
        return;
    }
    if (newPassword != repeated) {
        showStatus(ui->labelError, QStringLiteral("两次新密码输入不同"));
        return;
    }

    // The request waits in a nested event loop; a second click meanwhile must not send the
    // change twice.
    const bool okHadFocus = ui->pushButtonOK->hasFocus();
    ui->pushButtonOK->setEnabled(false);
    const QString result = ZubCommon::Instance->modifyPassword(oldPassword, newPassword);
    ui->pushButtonOK->setEnabled(true);
    // Taking OK off passed the focus on to Cancel, where the next key of the hand that pressed OK
    // would close the page and its result; OK refuses a key this soon.
    if (okHadFocus)
        ui->pushButtonOK->setFocus();
    clickGuard->actionEnded();
    if (result.isEmpty()) {
        showStatus(ui->labelError, QStringLiteral("密码修改完成，请牢记"));
        ZubCommon::Instance->updateHqPassword(newPassword);
    } else {
        showStatus(ui->labelError, result);
    }
}

void VakModifyPasswordDialog::on_pushButtonCancel_clicked()
{
    logClick(ui->pushButtonCancel->objectName());
    close();
}
