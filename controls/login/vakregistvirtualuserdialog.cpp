/*
 * Collects the data for a new account, checks it and registers it through ZubCommon. The account
 * is either real (true at construction, which shows the proxy, identity-card and bank rows) or
 * simulated. The first showEvent applies the rules of the edition in force and starts a one-second
 * timer that drives the phone-code countdown. On OK, readFields takes trimmed texts, validate
 * returns the message of the first rule that fails, and registerAccount checks the name and sends
 * the request. Only a success sets the name that getUserName hands back.
 */
#include "vakregistvirtualuserdialog.h"
#include "ui_vakregistvirtualuserdialog.h"

#include "zubcommon.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace {
// True for 11 characters beginning with 1, so "13800000000" passes and the 10-character
// "1380000000" fails; the other characters are not checked.
bool isMobileNumber(const QString &phone)
{
    return phone.startsWith(QLatin1Char('1')) && phone.size() == 11;
}
} // namespace

// The timer has no parent and is deleted by the destructor. Its connection and its start wait for
// the first show.
VakRegistVirtualUserDialog::VakRegistVirtualUserDialog(QWidget *parent, bool realAccount)
    : QDialog(parent), ui(new Ui::VakRegistVirtualUserDialog), realAccount(realAccount), firstShowDone(false),
      requirePhone(false), requireEmail(false), inviteMode(false), countdown(0), countdownTimer(new QTimer(nullptr)),
      requestRunning(false)
{
    ui->setupUi(this);
    ui->labelErrorInfo->setText(QString());
    registeredUserName = QString();
    setWindowTitle(realAccount ? tr("注册账号") : tr("注册模拟账号"));
    setRealRowsVisible(realAccount);
    fillBankComboBox();
    fitRows();
    // A simulated account hides the six rows of proxy, identity card and bank, so the window gives
    // up 150 pixels of height.
    if (!realAccount)
        resize(width(), height() - 150);
}

void VakRegistVirtualUserDialog::fitRows()
{
    // Every input ends at one right edge: the marker column keeps the width of a "*" marker,
    // also where the marker becomes a blank or is empty.
    QLabel *const markers[] = {ui->label,
                               ui->labelProxyRight,
                               ui->label_2,
                               ui->label_8,
                               ui->label_3,
                               ui->labelIdCardRight,
                               ui->labelBankHolderNameRight,
                               ui->labelbankNameRight,
                               ui->labelbankNameRight_2,
                               ui->labelBankCardRight,
                               ui->labelPhoneRight,
                               ui->labelEmailRight,
                               ui->label_6};
    const int markerWidth = ui->label->sizeHint().width();
    for (QLabel *marker : markers)
        marker->setFixedWidth(markerWidth);
    // An input is never narrower than its placeholder, which would otherwise be cut short
    // with "…"; with a large desktop font the dialog grows a little wider than its form.
    ensurePolished();
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (edit->placeholderText().isEmpty())
            continue;
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        // A wide probe rectangle leaves only frame and padding as the difference from the content
        // rect. Example: a probe 1000 wide with a 990-wide content rect and no text margins adds
        // 10 + 4 = 14 pixels to the placeholder's width.
        opt.rect = QRect(0, 0, 1000, edit->sizeHint().height());
        opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
        const QRect text = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        // Besides frame and padding, the line edit keeps two pixels free on either side.
        const int decoration =
            opt.rect.width() - text.width() + edit->textMargins().left() + edit->textMargins().right() + 4;
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + decoration);
    }
}

VakRegistVirtualUserDialog::~VakRegistVirtualUserDialog()
{
    // Stopped and deleted here because the timer has no parent to take it along.
    countdownTimer->stop();
    delete countdownTimer;
    delete ui;
}

QString VakRegistVirtualUserDialog::getUserName() const
{
    return registeredUserName;
}

bool VakRegistVirtualUserDialog::containsChinese(const QString &text)
{
    // Looks only for 0x4E00 to 0x9FA5, the basic block of CJK unified ideographs; letters of other
    // scripts pass.
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    }
    return false;
}

void VakRegistVirtualUserDialog::setRealRowsVisible(bool visible)
{
    QWidget *const rows[] = {ui->labelProxy,          ui->lineEditProxy,          ui->labelProxyRight,
                             ui->labelIDCard,         ui->lineEditIdCard,         ui->labelIdCardRight,
                             ui->labelBankHolderName, ui->lineEditBankHolderName, ui->labelBankHolderNameRight,
                             ui->labelbankName,       ui->comboBoxEditBankName,   ui->labelbankNameRight,
                             ui->labelbankName_2,     ui->lineEditBankName_2,     ui->labelbankNameRight_2,
                             ui->labelBankCard,       ui->lineEditNameBankCard,   ui->labelBankCardRight};
    for (QWidget *w : rows)
        w->setVisible(visible);
}

void VakRegistVirtualUserDialog::fillBankComboBox()
{
    struct Bank
    {
        const char *name;
        const char *code;
    };
    // The server knows the banks by these codes; 招商银行 is "CMBC" and 中国民生银行 "CMBCS".
    static const Bank banks[] = {
        {QT_TR_NOOP("中国农业银行"), "ABC"},     {QT_TR_NOOP("中国银行"), "BOC"},
        {QT_TR_NOOP("交通银行"), "BOCOM"},       {QT_TR_NOOP("中国建设银行"), "CCB"},
        {QT_TR_NOOP("中国工商银行"), "ICBC"},    {QT_TR_NOOP("中国邮政储蓄银行"), "PSBC"},
        {QT_TR_NOOP("招商银行"), "CMBC"},        {QT_TR_NOOP("浦发银行"), "SPDB"},
        {QT_TR_NOOP("中国光大银行"), "CEBBANK"}, {QT_TR_NOOP("中信银行"), "ECITIC"},
        {QT_TR_NOOP("平安银行"), "PINGAN"},      {QT_TR_NOOP("中国民生银行"), "CMBCS"},
        {QT_TR_NOOP("华夏银行"), "HXB"},         {QT_TR_NOOP("广发银行"), "CGB"},
        {QT_TR_NOOP("兴业银行"), "CIB"},         {QT_TR_NOOP("徽商银行"), "HSB"},
        {QT_TR_NOOP("长沙银行"), "CSCB"},        {QT_TR_NOOP("浙江省农村信用社联合社"), "ZJRCC"},
    };
    // The item data is the bank code, which readFields sends as the bank; the names were marked
    // with QT_TR_NOOP, so tr translates them here.
    for (const Bank &bank : banks)
        ui->comboBoxEditBankName->addItem(tr(bank.name), QString::fromLatin1(bank.code));
    ui->comboBoxEditBankName->setCurrentIndex(0);
}

void VakRegistVirtualUserDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show. The guard keeps the edition rules, the connections and the
    // timer start to a single run, since a second connect would run each tick twice.
    if (firstShowDone)
        return;
    firstShowDone = true;

    // Edition 250000 fills the proxy row as a recommender ID with "agent". Edition 310000 makes
    // phone and e-mail required and turns on inviteMode, which shows the phone-code row. Edition
    // 400000 hides the phone row.
    const int id = ZubCommon::Instance->getSystemId();
    if (id == 250000) {
        ui->labelProxy->setText(tr("推荐ID\u3000"));
        ui->lineEditProxy->setPlaceholderText(tr("推荐ID"));
        ui->lineEditProxy->setText(QStringLiteral("agent"));
    } else if (id == 310000) {
        requirePhone = true;
        requireEmail = true;
        inviteMode = true;
        ui->labelProxy->setText(tr("邀请码\u3000"));
        ui->lineEditProxy->setWhatsThis(tr("邀请码"));
        ui->lineEditProxy->setPlaceholderText(tr("邀请码"));
    } else if (id == 400000) {
        ui->labelTelphone->hide();
        ui->lineEditTelphone->hide();
        ui->labelPhoneRight->hide();
    }

    ui->labelPhoneVerify->setVisible(inviteMode);
    ui->lineEditPhoneVerify->setVisible(inviteMode);
    ui->labelPhoneVerifyGet->setVisible(inviteMode);
    // The phone and e-mail markers become blanks of the width that fitRows fixed, so the inputs
    // keep their common right edge.
    ui->labelPhoneRight->setText(QStringLiteral(" "));
    ui->labelEmailRight->setText(QStringLiteral(" "));
    ui->lineEditUserName->setFocus();
    connect(ui->labelPhoneVerifyGet, &PCLickLabel::OnClick, this, &VakRegistVirtualUserDialog::onPhoneVerifyClick);
    connect(countdownTimer, &QTimer::timeout, this, &VakRegistVirtualUserDialog::onCountDownTimerTimeOut);
    countdownTimer->setInterval(1000);
    countdownTimer->setSingleShot(false);
    // The timer ticks every second from the first show, whether or not a code was asked for;
    // between waits, onCountDownTimerTimeOut holds countdown at zero.
    countdownTimer->start();
}

void VakRegistVirtualUserDialog::onPhoneVerifyClick()
{
    // While the wait runs the link does nothing, however the click arrives.
    if (!ui->labelPhoneVerifyGet->isEnabled())
        return;
    ui->labelErrorInfo->setText(QString());
    const QString phone = ui->lineEditTelphone->text().trimmed();
    QString message;
    // The phone number may be left empty unless the edition requires one, and a number that is
    // given must pass isMobileNumber. When both checks pass, the link is disabled, a 30-second
    // wait starts and the empty message clears the error line.
    if (phone.isEmpty() && requirePhone) {
        message = tr("请填手机号");
        ui->lineEditTelphone->setFocus();
    } else if (!phone.isEmpty() && !isMobileNumber(phone)) {
        message = tr("请输入正确的手机号码");
    } else {
        ui->labelPhoneVerifyGet->setEnabled(false);
        countdown = 30;
    }
    ui->labelErrorInfo->setText(message);
}

void VakRegistVirtualUserDialog::onCountDownTimerTimeOut()
{
    // Example: a click sets countdown to 30, the next tick shows 29 seconds, and the 30th tick
    // reaches 0 and enables the link again. With no wait running, countdown drops to -1 and is set
    // back to 0.
    --countdown;
    if (countdown < 0) {
        countdown = 0;
        ui->labelPhoneVerifyGet->setEnabled(true);
        ui->labelPhoneVerifyGet->setText(tr("获取验证码"));
    } else if (countdown == 0) {
        ui->labelPhoneVerifyGet->setEnabled(true);
        ui->labelPhoneVerifyGet->setText(tr("获取验证码"));
    } else {
        ui->labelPhoneVerifyGet->setEnabled(false);
        ui->labelPhoneVerifyGet->setText(QString::number(countdown) + tr("秒"));
    }
}

// Every text is trimmed, passwords included, so leading and trailing spaces never reach validation
// or the server. The bank field is the code held as item data.
VakRegistVirtualUserDialog::Fields VakRegistVirtualUserDialog::readFields() const
{
    Fields f;
    f.userName = ui->lineEditUserName->text().trimmed();
    f.password = ui->lineEditPassword->text().trimmed();
    f.passwordRe = ui->lineEditPasswordRe->text().trimmed();
    f.name = ui->lineEditName->text().trimmed();
    f.phone = ui->lineEditTelphone->text().trimmed();
    f.phoneCode = ui->lineEditPhoneVerify->text().trimmed();
    f.email = ui->lineEditEmail->text().trimmed();
    f.address = ui->lineEditAddress->text().trimmed();
    f.proxy = ui->lineEditProxy->text().trimmed();
    f.idCard = ui->lineEditIdCard->text().trimmed();
    f.bank = ui->comboBoxEditBankName->currentData().toString().trimmed();
    f.bankBranch = ui->lineEditBankName_2->text().trimmed();
    f.bankAccount = ui->lineEditNameBankCard->text().trimmed();
    f.bankHolder = ui->lineEditBankHolderName->text().trimmed();
    return f;
}

QString VakRegistVirtualUserDialog::validate(const Fields &f) const
{
    // The checks run in this order and the first one that fails gives the message, so the user
    // sees one problem at a time.
    if (f.userName.isEmpty() || f.password.isEmpty() || f.name.isEmpty())
        return tr("用户名，密码和姓名是必填项，不能为空");
    if (f.password != f.passwordRe)
        return tr("两次输入密码不同");
    // Lengths of 5 or less fail, so 6 characters is the least accepted for both the user name and
    // the password.
    if (f.userName.size() <= 5)
        return tr("用户名长度必须大于6个字符");
    if (f.password.size() <= 5)
        return tr("密码必须大于6个字符");
    // The proxy, identity-card and bank rules apply only to real accounts, whose rows a simulated
    // account never shows.
    if (realAccount && f.proxy.isEmpty())
        return ZubCommon::Instance->getSystemId() == 310000 ? tr("请输入邀请码") : tr("请输入上级代理名称");
    if (realAccount && !ZubCommon::isValidIdCard(f.idCard))
        return tr("身份证号不合法");
    if (realAccount) {
        if (f.bankHolder.isEmpty())
            return tr("请填写开户姓名");
        if (f.bank.isEmpty())
            return tr("请填写开户银行");
        if (f.bankBranch.isEmpty())
            return tr("请填写支行名称");
        if (f.bankAccount.isEmpty())
            return tr("请填写银行卡号");
    }
    if (requirePhone && f.phone.isEmpty())
        return tr("请填手机号");
    if (requireEmail && f.email.isEmpty())
        return tr("请填电子邮箱");
    if (!f.phone.isEmpty() && !isMobileNumber(f.phone))
        return tr("请输入正确的手机号码");
    if (!f.email.isEmpty() && !f.email.contains(QLatin1Char('@')))
        return tr("请输入正确电子邮箱");
    if (realAccount && inviteMode && f.phoneCode.isEmpty())
        return tr("请输入手机验证码");
    if (f.userName.contains(QLatin1Char(' ')))
        return tr("用户名不能包含空格");
    if (containsChinese(f.userName))
        return tr("用户名只能是英文和数字及符号组成");
    return QString();
}

QString VakRegistVirtualUserDialog::registerAccount(const Fields &f)
{
    // checkExistUser gives 0 for a free name, 1 for a name already taken and -1 for a network
    // failure. Any other value is also reported as a network error, and nothing is registered.
    const int exists = ZubCommon::Instance->checkExistUser(f.userName);
    if (exists == -1)
        return tr("网络错误，请重试");
    if (exists == 1)
        return tr("用户名已存在");
    if (exists != 0)
        return tr("网络错误，请重试");

    if (realAccount) {
        bool ok = false;
        const QString message =
            ZubCommon::Instance->registUser(f.userName, f.password, f.name, f.phone, f.email, f.address, f.proxy,
                                            f.bank, f.bankAccount, f.bankHolder, f.bankBranch, f.idCard, &ok);
        // registUser reports success through ok. On failure its message is shown, or an
        // unknown-error text when that message is empty.
        if (!ok)
            return message.isEmpty() ? tr("未知错误") : message;
    } else {
        const int result =
            ZubCommon::Instance->registVirtualUser(f.userName, f.password, f.name, f.phone, f.email, f.address);
        // For a simulated account, 0 is success, -1 is a network failure and any other result is a
        // plain failure.
        if (result == -1)
            return tr("网络错误，请重试");
        if (result != 0)
            return tr("注册失败");
    }
    registeredUserName = f.userName;
    return QString();
}

void VakRegistVirtualUserDialog::on_pushButtonOk_clicked()
{
    // The requests wait in a nested event loop; a second click meanwhile must not send
    // the registration again.
    if (requestRunning)
        return;
    ui->labelErrorInfo->setText(QString());
    const Fields fields = readFields();
    QString message = validate(fields);
    if (message.isEmpty()) {
        requestRunning = true;
        // The button is enabled again whatever the result, so a failed request can be retried.
        ui->pushButtonOk->setEnabled(false);
        message = registerAccount(fields);
        ui->pushButtonOk->setEnabled(true);
        requestRunning = false;
    }
    ui->labelErrorInfo->setText(message);
    // Success needs both an empty message and a registered name. A failed validation leaves the
    // name empty and keeps the dialog open with its message.
    if (message.isEmpty() && !registeredUserName.isEmpty()) {
        QMessageBox::information(this, tr("提示"), tr("注册成功，请牢记你的信息：\n用户名：") + registeredUserName,
                                 QMessageBox::Ok);
        accept();
    }
}

void VakRegistVirtualUserDialog::on_pushButtonCancel_clicked()
{
    // Rejecting leaves registeredUserName empty, so getUserName gives the caller nothing.
    reject();
}
