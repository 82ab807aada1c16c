#include "vakoutflowcontrol.h"
#include "ui_vakoutflowcontrol.h"

#include "doubleclickguard.h"
#include "pageread.h"
#include "statusline.h"
#include "zubcommon.h"
#include "zubconverter.h"
#include "zubrequests_p.h"

#include <algorithm>

namespace {
QString symbol()
{
    return ZubCommon::Instance->getCurrentMoneyTypeSimble();
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// The service's error code for a withdrawal the balance cannot cover with its fee.
constexpr int NoFundsRefusal = 20201;

struct FeeRule
{
    int type = -1;
    double percent = 0;
    double fixed = 0;
};

// The fee rule counts only when it was read whole: a percentage or a fixed fee that did not come
// is no fee of 0. Once a part failed, the rest is not asked.
bool readFeeRule(FeeRule *rule)
{
    ZubCommon *common = ZubCommon::Instance;
    FeeRule read;
    bool percentRead = false;
    bool fixedRead = false;
    read.type = common->getHandlingType();
    if (read.type < 0)
        return false;
    read.percent = common->getHandlingPercent(&percentRead);
    if (!percentRead)
        return false;
    read.fixed = common->getHandlingAmount(&fixedRead);
    if (!fixedRead)
        return false;
    *rule = read;
    return true;
}

struct Settings
{
    double leastAmount = -1; // -1: not asked
    bool ruleRead = false;
    FeeRule rule;
};
} // namespace

VakOutflowControl::VakOutflowControl(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakOutflowControl), clickGuard(new DoubleClickGuard(this)),
      settingsRead(new PageRead(this))
{
    ui->setupUi(this);
    // Finish takes OK's place: a double click's second press may land on either.
    clickGuard->watch(ui->pushButtonOK);
    clickGuard->watch(ui->pushButtonFinish);
    setWindowTitle(tr("出金"));
    showStatus(ui->labelError, QString());
    showStatus(ui->labelOutError, QString());
    ui->labelWillMoney->setText(symbol() + QStringLiteral("0.00"));
    ui->labelCanMoney->setText(symbol() + QStringLiteral("0.00"));
    ui->pushButtonFinish->hide();
    ui->labelLeastamount->hide();
    // The form's fee of 0 is wrong under a fixed fee even before an amount is typed.
    showHandlingFee();
}

VakOutflowControl::~VakOutflowControl()
{
    delete ui;
}

void VakOutflowControl::afterShown()
{
    loaded = true;
    refreshBalance();
    connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &VakOutflowControl::onServiceAnswering);
    readSettings();
}

void VakOutflowControl::readSettings()
{
    // On the first show, and again when the service answers while the fee rule is not known; OK
    // reads the rule again at every press.
    ui->labelHandleAmount->setText(tr("正在查询,请稍候"));
    const bool withLeast = leastAmount < 0;
    settingsRead->start(
        [withLeast] {
            Settings settings;
            // An unreadable minimum comes back as 0 and counts as fetched.
            if (withLeast)
                settings.leastAmount = ZubCommon::Instance->getPayLeastAmount();
            settings.ruleRead = readFeeRule(&settings.rule);
            return settings;
        },
        [this](const Settings &settings) {
            if (settings.leastAmount >= 0)
                leastAmount = settings.leastAmount;
            // A rule already known is replaced only at OK, where a change is shown before anything
            // is sent; here the fee would change under the user's eyes.
            if (settings.ruleRead && handlingType < 0) {
                handlingType = settings.rule.type;
                handlingPercent = settings.rule.percent;
                handlingAmount = settings.rule.fixed;
            }
            showHandlingFee();
            // The service answered while this read was under way, so its failure may be older
            // than that answer.
            if (settingsRead->takeAnsweredMeanwhile() && handlingType < 0)
                readSettings();
        });
}

void VakOutflowControl::onServiceAnswering()
{
    // A fee rule that did not come is read again once the service answers.
    if (handlingType >= 0 || settingsRead->noteServiceAnswered())
        return;
    readSettings();
}

void VakOutflowControl::onUserAmountChanged(double amount)
{
    availableBalance = amount;
    refreshBalance();
}

void VakOutflowControl::refreshBalance()
{
    if (!loaded)
        return;
    availableBalance = ZubCommon::Instance->getUserAmount_Cache();
    ui->labelCanMoney->setText(symbol() + twoDecimals(availableBalance));
    fitAmountLine();
}

namespace {
double feeUnderRule(int type, double percent, double fixed, double amount)
{
    // The service charges this rule: whole cents, rounded from the exact decimal figure.
    if (type == 0)
        return ZubConverter::chargeRounded(amount, percent, 2);
    if (type == 1)
        return ZubConverter::fixedCharge(fixed);
    return 0;
}
} // namespace

double VakOutflowControl::handlingFee(double amount) const
{
    return feeUnderRule(handlingType, handlingPercent, handlingAmount, amount);
}

QString VakOutflowControl::handlingFeeText(int type, double percent, double fixed, double amount)
{
    const double fee = feeUnderRule(type, percent, fixed, amount);
    QString text = tr("*手续费") + symbol() + twoDecimals(fee);
    if (fee > 0)
        text += tr("; 请确保当前余额大于") + symbol() + twoDecimals(fee + amount);
    return text;
}

void VakOutflowControl::showHandlingFee()
{
    currentFee = handlingFee(enteredAmount);
    // Until the fee rule is read the fee is not known: "0.00" would read as a withdrawal without
    // a fee.
    if (handlingType < 0) {
        ui->labelHandleAmount->setText(tr("*手续费") + symbol() + QStringLiteral("--"));
        return;
    }
    ui->labelHandleAmount->setText(handlingFeeText(handlingType, handlingPercent, handlingAmount, enteredAmount));
}

void VakOutflowControl::on_lineEdit_textChanged(const QString &arg1)
{
    ui->pushButtonFinish->hide();
    ui->pushButtonOK->show();
    ui->pushButtonOK->setText(tr("确定"));
    showStatus(ui->labelOutError, QString());
    if (arg1.contains(QLatin1Char('.'))) {
        enteredAmount = 0;
        showStatus(ui->labelError, tr("金额只能是整数"));
    } else {
        showStatus(ui->labelError, QString());
        bool ok = false;
        const int value = arg1.trimmed().toInt(&ok, 10);
        if (ok) {
            enteredAmount = value;
            showStatus(ui->labelError, enteredAmount > availableBalance ? tr("金额不能大于余额") : QString());
        } else {
            enteredAmount = 0;
            showStatus(ui->labelError, tr("金额只能是数字"));
        }
    }
    ui->labelWillMoney->setText(symbol() + QString::number(enteredAmount) + QStringLiteral(".00"));
    fitAmountLine();
    showHandlingFee();
}

void VakOutflowControl::fitAmountLine()
{
    // The page has the fixed size of its frame, so a long amount line ("￥200000.00 / ￥99755.50")
    // is set in a smaller size instead of losing its first and last digits.
    constexpr int largest = 28, smallest = 12;
    const QMargins outer = layout()->contentsMargins(), inner = ui->gridLayout_2->contentsMargins();
    const int room = width() - outer.left() - outer.right() - inner.left() - inner.right() -
                     2 * std::max(0, ui->horizontalLayout_2->spacing());
    int size = largest;
    for (; size > smallest; --size) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(size);
        const QFontMetrics fm(font);
        const int need = fm.horizontalAdvance(ui->labelWillMoney->text()) + fm.horizontalAdvance(ui->labelSP->text()) +
                         fm.horizontalAdvance(ui->labelCanMoney->text());
        if (need <= room)
            break;
    }
    if (size == amountLineSize)
        return;
    amountLineSize = size;
    ui->widget_11->setStyleSheet(QStringLiteral("font: %1px \"Arial\";\ncolor: rgb(0, 0, 0);").arg(size));
}

void VakOutflowControl::logClick(const QString &buttonName)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + buttonName, VakLogUserOperation);
}

QString VakOutflowControl::checkAmount() const
{
    const double amount = enteredAmount;
    if (amount > availableBalance)
        return tr("金额不能大于余额");
    // Both are sums of whole cents, which doubles hold only nearly: 1915 + 128.11 is a hair above
    // the balance of 2043.11 it equals.
    if (amount + currentFee > availableBalance + 0.005)
        return tr("余额不足扣手续费");
    if (enteredAmount < 1)
        return tr("金额不能小于1");
    if (leastAmount > amount)
        return tr("最少出金") + symbol() + twoDecimals(leastAmount);
    return QString();
}

void VakOutflowControl::on_pushButtonOK_clicked()
{
    logClick(ui->pushButtonOK->objectName());
    // The guard times every click, also one made while the first request waits: that one would
    // withdraw twice.
    const bool secondClick = clickGuard->tooSoon();
    if (requesting || secondClick)
        return;
    requesting = true;
    const bool okHadFocus = ui->pushButtonOK->hasFocus();
    ui->pushButtonOK->setEnabled(false);
    ui->pushButtonCancel->setEnabled(false);
    // What is sent is the amount on screen at the press.
    ui->lineEdit->setReadOnly(true);
    sendOutflow();
    ui->lineEdit->setReadOnly(false);
    ui->pushButtonOK->setEnabled(true);
    ui->pushButtonCancel->setEnabled(true);
    requesting = false;
    // Taking OK off passed the focus on to the amount, where the next key of the hand that
    // pressed OK would replace the amount and the result with it. Finish, where it shows, and OK
    // refuse a key this soon.
    if (!ui->pushButtonFinish->isHidden())
        ui->pushButtonFinish->setFocus();
    else if (okHadFocus)
        ui->pushButtonOK->setFocus();
    // The result was on screen only from now: a click this soon was not made on it.
    clickGuard->actionEnded();
}

void VakOutflowControl::sendOutflow()
{
    // A withdrawal goes only under a fee that was on screen when OK was pressed.
    const bool feeShownAtPress = handlingType >= 0;
    const QString feeAtPress = twoDecimals(currentFee);
    bool profileLoaded = false;
    const VakUserInfoView profile = ZubCommon::Instance->getUserInfoForForm(&profileLoaded);
    // A profile that did not come is not one without bank details.
    if (!profileLoaded) {
        showStatus(ui->labelError, tr("网络出错或无权限"));
        return;
    }
    if (profile.bank.isEmpty() || profile.bankaccount.isEmpty() || profile.bankbranch.isEmpty() ||
        profile.bankholder.isEmpty()) {
        showStatus(ui->labelError, tr("请先完善银行信息"));
        return;
    }
    showStatus(ui->labelError, QString());
    showStatus(ui->labelOutError, QString());
    ui->pushButtonFinish->hide();
    ui->pushButtonOK->setText(tr("确定"));
    ui->pushButtonOK->show();

    if (leastAmount < 0)
        leastAmount = ZubCommon::Instance->getPayLeastAmount();
    // The service charges the rule it has now, which its operator may have changed since the fee
    // was shown.
    FeeRule rule;
    if (!readFeeRule(&rule)) {
        showHandlingFee();
        showStatus(ui->labelError, tr("网络出错或无权限"));
        return;
    }
    handlingType = rule.type;
    handlingPercent = rule.percent;
    handlingAmount = rule.fixed;
    showHandlingFee();
    if (!feeShownAtPress || twoDecimals(currentFee) != feeAtPress) {
        // Nothing is sent: the user presses OK again with this fee on screen, unless it refuses
        // the amount.
        const QString refusal = checkAmount();
        showStatus(ui->labelError, refusal.isEmpty() ? tr("手续费已变更,请确认后重试") : refusal);
        return;
    }
    const QString refusal = checkAmount();
    if (!refusal.isEmpty()) {
        showStatus(ui->labelError, refusal);
        return;
    }

    bool ok = false;
    bool inDoubt = false;
    int errorCode = 0;
    const VakOutflowView outflow = ZubCommon::Instance->getOutflow(double(enteredAmount), &ok, &inDoubt, &errorCode);
    if (!ok && inDoubt) {
        // No answer is no refusal: the withdrawal may have been made. OK goes away so that it
        // is not sent twice; the balance is read again and the fund flow will show it.
        showStatus(ui->labelOutError, tr("出金结果未知,请查看余额和资金流水"));
        ZubCommon::Instance->getUserAmount();
        refreshBalance();
        ZubCommon::Instance->sendUpdateUserCountRequest();
        emit onOutflowInDoubt();
        ui->pushButtonFinish->show();
        ui->pushButtonOK->hide();
        return;
    }
    if (!ok) {
        // The balance the page checked may be older than the service's.
        showStatus(ui->labelOutError, errorCode == NoFundsRefusal ? tr("余额不足扣手续费") : tr("网络出错或无权限"));
        return;
    }
    // Plain decimals: a large amount must not read as 1.23457e+06.
    showStatus(ui->labelOutError, tr("出金完成:") + symbol() + ZubRequests::moneyText(outflow.amount));
    ui->pushButtonFinish->show();
    ui->pushButtonOK->hide();
}

void VakOutflowControl::on_pushButtonCancel_clicked()
{
    logClick(ui->pushButtonCancel->objectName());
    close();
}

void VakOutflowControl::on_pushButtonFinish_clicked()
{
    logClick(ui->pushButtonFinish->objectName());
    // The second click of the double click that sent the withdrawal lands here.
    if (clickGuard->tooSoon())
        return;
    close();
}
