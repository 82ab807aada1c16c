#include "vakuserinfocontrol.h"
#include "ui_vakuserinfocontrol.h"

#include "framedpage.h"
#include "pageread.h"
#include "statusline.h"
#include "vakmodifypassworddialog.h"
#include "zubcommon.h"

namespace {

// Bank codes as the server knows them, with their display names.
struct Bank
{
    const char *code;
    const char *name;
};

const Bank kBanks[] = {
    {"", QT_TRANSLATE_NOOP("VakUserInfoControl", "请选择银行")},
    {"ABC", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国农业银行")},
    {"BOC", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国银行")},
    {"BOCOM", QT_TRANSLATE_NOOP("VakUserInfoControl", "交通银行")},
    {"CCB", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国建设银行")},
    {"ICBC", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国工商银行")},
    {"PSBC", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国邮政储蓄银行")},
    {"CMBC", QT_TRANSLATE_NOOP("VakUserInfoControl", "招商银行")},
    {"SPDB", QT_TRANSLATE_NOOP("VakUserInfoControl", "浦发银行")},
    {"CEBBANK", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国光大银行")},
    {"ECITIC", QT_TRANSLATE_NOOP("VakUserInfoControl", "中信银行")},
    {"PINGAN", QT_TRANSLATE_NOOP("VakUserInfoControl", "平安银行")},
    {"CMBCS", QT_TRANSLATE_NOOP("VakUserInfoControl", "中国民生银行")},
    {"HXB", QT_TRANSLATE_NOOP("VakUserInfoControl", "华夏银行")},
    {"CGB", QT_TRANSLATE_NOOP("VakUserInfoControl", "广发银行")},
    {"CIB", QT_TRANSLATE_NOOP("VakUserInfoControl", "兴业银行")},
    {"HSB", QT_TRANSLATE_NOOP("VakUserInfoControl", "徽商银行")},
    {"CSCB", QT_TRANSLATE_NOOP("VakUserInfoControl", "长沙银行")},
    {"ZJRCC", QT_TRANSLATE_NOOP("VakUserInfoControl", "浙江省农村信用社联合社")},
};

struct Profile
{
    VakUserInfoView info;
    bool loaded = false;
};

const int kEditionMember = 250000;
const int kEditionNoPhone = 400000;

} // namespace

VakUserInfoControl::VakUserInfoControl(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakUserInfoControl), profileRead(new PageRead(this))
{
    ui->setupUi(this);
    setWindowTitle(tr("修改用户信息"));
    showStatus(ui->labelError, QString());
    // Before any frame fixes its size to the page's.
    if (ZubCommon::Instance->getSystemId() == kEditionNoPhone)
        resize(width(), height() - 48);
    fillBankCombo();
    connect(ui->radioButtonM, &QAbstractButton::clicked, this, [this] { sexChosen = true; });
    connect(ui->radioButtonF, &QAbstractButton::clicked, this, [this] { sexChosen = true; });
    connect(ui->comboBoxBank, QOverload<int>::of(&QComboBox::activated), this, [this] { bankChosen = true; });
    connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &VakUserInfoControl::onServiceAnswering);
}

VakUserInfoControl::~VakUserInfoControl()
{
    delete ui;
}

void VakUserInfoControl::fillBankCombo()
{
    for (const Bank &bank : kBanks)
        ui->comboBoxBank->addItem(tr(bank.name), QString::fromLatin1(bank.code));
}

void VakUserInfoControl::logClick(const QString &button)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + button, VakLogUserOperation);
}

void VakUserInfoControl::afterShown()
{
    loadForForm();
    const int edition = ZubCommon::Instance->getSystemId();
    if (edition == kEditionMember) {
        for (QWidget *row : {ui->widgetAddress, ui->widgetEmail, ui->widgetIdCard, ui->widgetNickName, ui->widgetPhone,
                             ui->widgetSex, ui->widgetUserName})
            row->setEnabled(false);
        ui->pushButtonSaveinfo->hide();
    }
    if (edition == kEditionNoPhone)
        ui->widgetPhone->hide();
    ui->widgetEmail->hide();
    ui->widgetIdCard->hide();
    ui->widgetAddress->hide();
    firstShowDone = true;
}

void VakUserInfoControl::showEvent(QShowEvent *event)
{
    // A page whose profile did not come asks again each time it is shown.
    if (firstShowDone && !profileLoaded)
        loadForForm();
    PQWidget::showEvent(event);
}

void VakUserInfoControl::onServiceAnswering()
{
    // A profile that did not come is read again once the service answers, while it is shown.
    if (profileRead->noteServiceAnswered() || profileLoaded || !firstShowDone || !isVisible())
        return;
    loadForForm();
}

void VakUserInfoControl::loadForForm()
{
    if (busy || profileRead->busy())
        return;
    ui->pushButtonSaveinfo->setEnabled(false);
    showStatus(ui->labelError, tr("正在查询,请稍候"));
    profileRead->start(
        [] {
            Profile profile;
            profile.info = ZubCommon::Instance->getUserInfoForForm(&profile.loaded);
            return profile;
        },
        [this](const Profile &profile) {
            // Without a profile the fields keep what they show; empty fields here are no profile.
            // What the user typed or chose while the page showed no profile stays.
            if (profile.loaded)
                showProfile(profile.info, true);
            showStatus(ui->labelError, profile.loaded ? QString() : tr("网络出错或无权限"));
            ui->pushButtonSaveinfo->setEnabled(true);
            // The service answered while this read was under way, so its failure may be older
            // than that answer.
            if (profileRead->takeAnsweredMeanwhile() && !profileLoaded && isVisible())
                loadForForm();
        });
}

bool VakUserInfoControl::loadUserInfo()
{
    bool loaded = false;
    const VakUserInfoView info = ZubCommon::Instance->getUserInfoForForm(&loaded);
    if (loaded)
        showProfile(info);
    return loaded;
}

void VakUserInfoControl::showProfile(const VakUserInfoView &info, bool keepTyped)
{
    const auto fill = [keepTyped](QLineEdit *field, const QString &text) {
        if (!keepTyped || !field->isModified())
            field->setText(text);
    };
    fill(ui->lineEditName, info.name);
    fill(ui->lineEditUserName, info.username);
    if (!keepTyped || !sexChosen) {
        if (info.sex.toLower().contains(QLatin1String("fe")))
            ui->radioButtonF->setChecked(true);
        else
            ui->radioButtonM->setChecked(true);
    }
    fill(ui->lineEditIdCard, info.idcard);
    fill(ui->lineEditPhone, info.phone);
    fill(ui->lineEditAddress, info.address);
    fill(ui->lineEditEmail, info.email);
    fill(ui->lineEditBankaccount, info.bankaccount);
    fill(ui->lineEditBankbranch, info.bankbranch);
    fill(ui->lineEditBankholder, info.bankholder);
    fill(ui->lineEditCity, info.city);
    fill(ui->lineEditProvince, info.province);
    const int bank = ui->comboBoxBank->findData(info.bank, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (bank >= 0 && (!keepTyped || !bankChosen))
        ui->comboBoxBank->setCurrentIndex(bank);
    sexChosen = bankChosen = false;
    profileLoaded = true;
}

void VakUserInfoControl::on_pushButtonSaveinfo_clicked()
{
    logClick(ui->pushButtonSaveinfo->objectName());
    if (busy || profileRead->busy())
        return;
    // A save sends every field, the hidden ones too: without a profile loaded they hold no
    // profile, and saving them would wipe the account's details at the server. The profile is
    // asked for instead, and the user saves what it then shows.
    if (!profileLoaded) {
        loadForForm();
        return;
    }
    const QString name = ui->lineEditName->text().trimmed();
    const QString sex = ui->radioButtonM->isChecked() ? QStringLiteral("male") : QStringLiteral("female");
    const QString phone = ui->lineEditPhone->text().trimmed();
    const QString address = ui->lineEditAddress->text().trimmed();
    const QString email = ui->lineEditEmail->text().trimmed();
    const QString idcard = ui->lineEditIdCard->text().trimmed();
    const QString bank = ui->comboBoxBank->currentData().toString();
    const QString bankaccount = ui->lineEditBankaccount->text().trimmed();
    const QString bankholder = ui->lineEditBankholder->text().trimmed();
    const QString bankbranch = ui->lineEditBankbranch->text().trimmed();
    const QString city = ui->lineEditCity->text().trimmed();
    const QString province = ui->lineEditProvince->text().trimmed();

    QString message;
    if (bank.isEmpty())
        message = tr("请选择银行");
    else if (bankaccount.isEmpty())
        message = tr("请填写银行卡号");
    else if (bankholder.isEmpty())
        message = tr("请填写开户人名称");
    else if (bankbranch.isEmpty())
        message = tr("请填写支行名称");

    if (message.isEmpty()) {
        // The save and the reload wait in nested event loops; a second click meanwhile
        // must not send the profile again.
        busy = true;
        ui->pushButtonSaveinfo->setEnabled(false);
        message = ZubCommon::Instance->SaveUserInfo(name, sex, phone, address, email, idcard, bank, bankaccount,
                                                    bankholder, bankbranch, city, province);
        if (message.isEmpty()) {
            // A reload that does not come leaves the values just saved in the form.
            loadUserInfo();
            message = QStringLiteral("修改完成");
        }
        ui->pushButtonSaveinfo->setEnabled(true);
        busy = false;
    }
    showStatus(ui->labelError, message);
}

void VakUserInfoControl::on_pushButtonModifyPassword_clicked()
{
    logClick(ui->pushButtonModifyPassword->objectName());
    execFramedPage<VakModifyPasswordDialog>();
}

void VakUserInfoControl::on_pushCancel_clicked()
{
    logClick(ui->pushCancel->objectName());
    close();
}
