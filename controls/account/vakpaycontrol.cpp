/*
 * Implements the deposit page. Each edition's bank or channel table is turned into (code, text)
 * pairs, which afterShown loads into the bank combo; the combo in turn sets bankCode. afterShown
 * also picks QR or browser mode from the edition's WeChat Pay property. A press of OK checks the
 * amount, disables both buttons and runs requestQrCode or requestPayPage. It then restores the
 * buttons and tells the click guard the result is on screen. The guard decides whether a press of
 * OK or Finish is the tail of a double click.
 */
#include "vakpaycontrol.h"
#include "ui_vakpaycontrol.h"

#include "doubleclickguard.h"
#include "statusline.h"
#include "vaksystemhelper.h"
#include "zubcommon.h"

#include <QDesktopServices>
#include <QImage>
#include <QPixmap>
#include <QUrl>

namespace {

// code is plain ASCII, read with fromLatin1; text is the untranslated source, marked by
// QT_TRANSLATE_NOOP in the VakPayControl context so the translation tools collect it and toList
// can translate it later.
struct Channel
{
    const char *code;
    const char *text;
};

// The codes are each payment channel's own vocabulary: the same bank has different codes in
// different lists, so every list is kept exactly as its channel defines it.
const Channel channels900005[] = {
    {"CMBC", QT_TRANSLATE_NOOP("VakPayControl", "招商银行")},
    {"ICBC", QT_TRANSLATE_NOOP("VakPayControl", "工商银行")},
    {"CCB", QT_TRANSLATE_NOOP("VakPayControl", "建设银行")},
    {"SPDB", QT_TRANSLATE_NOOP("VakPayControl", "浦发银行")},
    {"ABC", QT_TRANSLATE_NOOP("VakPayControl", "农业银行")},
    {"CMSB", QT_TRANSLATE_NOOP("VakPayControl", "民生银行")},
    {"SDB", QT_TRANSLATE_NOOP("VakPayControl", "深圳发展银行")},
    {"CIB", QT_TRANSLATE_NOOP("VakPayControl", "兴业银行")},
    {"BCM", QT_TRANSLATE_NOOP("VakPayControl", "交通银行")},
    {"CEB", QT_TRANSLATE_NOOP("VakPayControl", "光大银行")},
    {"BOC", QT_TRANSLATE_NOOP("VakPayControl", "中国银行")},
    {"PAB", QT_TRANSLATE_NOOP("VakPayControl", "平安银行")},
    {"GDB", QT_TRANSLATE_NOOP("VakPayControl", "广发银行")},
    {"CNCB", QT_TRANSLATE_NOOP("VakPayControl", "中信银行")},
    {"NBCB", QT_TRANSLATE_NOOP("VakPayControl", "宁波银行")},
    {"WXZF", QT_TRANSLATE_NOOP("VakPayControl", "微信支付")},
    {"ALIPAY", QT_TRANSLATE_NOOP("VakPayControl", "支付宝支付")},
};

// Also serves edition 200000 (see channelList). The entries go into the combo in exactly this
// order, so the first one here is the bank preselected.
const Channel channels330000[] = {
    {"1100", QT_TRANSLATE_NOOP("VakPayControl", "工商银行")},
    {"1101", QT_TRANSLATE_NOOP("VakPayControl", "农业银行")},
    {"1102", QT_TRANSLATE_NOOP("VakPayControl", "招商银行")},
    {"1103", QT_TRANSLATE_NOOP("VakPayControl", "兴业银行")},
    {"1104", QT_TRANSLATE_NOOP("VakPayControl", "中信银行")},
    {"1107", QT_TRANSLATE_NOOP("VakPayControl", "中国银行")},
    {"1108", QT_TRANSLATE_NOOP("VakPayControl", "交通银行")},
    {"1109", QT_TRANSLATE_NOOP("VakPayControl", "浦发银行")},
    {"1110", QT_TRANSLATE_NOOP("VakPayControl", "民生银行")},
    {"1111", QT_TRANSLATE_NOOP("VakPayControl", "华夏银行")},
    {"1112", QT_TRANSLATE_NOOP("VakPayControl", "光大银行")},
    {"1113", QT_TRANSLATE_NOOP("VakPayControl", "北京银行")},
    {"1114", QT_TRANSLATE_NOOP("VakPayControl", "广发银行")},
    {"1115", QT_TRANSLATE_NOOP("VakPayControl", "南京银行")},
    {"1116", QT_TRANSLATE_NOOP("VakPayControl", "上海银行")},
    {"1117", QT_TRANSLATE_NOOP("VakPayControl", "杭州银行")},
    {"1118", QT_TRANSLATE_NOOP("VakPayControl", "宁波银行")},
    {"1119", QT_TRANSLATE_NOOP("VakPayControl", "邮储银行")},
    {"1120", QT_TRANSLATE_NOOP("VakPayControl", "浙商银行")},
    {"1121", QT_TRANSLATE_NOOP("VakPayControl", "平安银行")},
    {"1122", QT_TRANSLATE_NOOP("VakPayControl", "东亚银行")},
    {"1123", QT_TRANSLATE_NOOP("VakPayControl", "渤海银行")},
    {"1124", QT_TRANSLATE_NOOP("VakPayControl", "北京农商行")},
    {"1127", QT_TRANSLATE_NOOP("VakPayControl", "浙江泰隆商业银行")},
    {"1106", QT_TRANSLATE_NOOP("VakPayControl", "中国建设银行")},
};

const Channel channels900003[] = {
    {"UNIOPAY", QT_TRANSLATE_NOOP("VakPayControl", "银联选择银行页面")},
    {"NOCARD", QT_TRANSLATE_NOOP("VakPayControl", "银联无卡支付")},
    {"ICBC", QT_TRANSLATE_NOOP("VakPayControl", "工商银行")},
    {"ABC", QT_TRANSLATE_NOOP("VakPayControl", "农业银行")},
    {"BOCSH", QT_TRANSLATE_NOOP("VakPayControl", "中国银行")},
    {"CCB", QT_TRANSLATE_NOOP("VakPayControl", "建设银行")},
    {"CMB", QT_TRANSLATE_NOOP("VakPayControl", "招商银行")},
    {"SPDB", QT_TRANSLATE_NOOP("VakPayControl", "浦发银行")},
    {"GDB", QT_TRANSLATE_NOOP("VakPayControl", "广发银行")},
    {"BOCOM", QT_TRANSLATE_NOOP("VakPayControl", "交通银行")},
    {"PSBC", QT_TRANSLATE_NOOP("VakPayControl", "邮政储蓄银行")},
    {"CNCB", QT_TRANSLATE_NOOP("VakPayControl", "中信银行")},
    {"CMBC", QT_TRANSLATE_NOOP("VakPayControl", "民生银行")},
    {"CEB", QT_TRANSLATE_NOOP("VakPayControl", "光大银行")},
    {"HXB", QT_TRANSLATE_NOOP("VakPayControl", "华夏银行")},
    {"CIB", QT_TRANSLATE_NOOP("VakPayControl", "兴业银行")},
    {"BOS", QT_TRANSLATE_NOOP("VakPayControl", "上海银行")},
    {"SRCB", QT_TRANSLATE_NOOP("VakPayControl", "上海农商")},
    {"PAB", QT_TRANSLATE_NOOP("VakPayControl", "平安银行")},
    {"BCCB", QT_TRANSLATE_NOOP("VakPayControl", "北京银行")},
    {"BOC", QT_TRANSLATE_NOOP("VakPayControl", "中行（大额）")},
};

// The codes are zero-padded strings and stay strings, so their leading zeros reach the request
// unchanged.
const Channel channels900001[] = {
    {"00004", QT_TRANSLATE_NOOP("VakPayControl", "中国工商银行")},
    {"00021", QT_TRANSLATE_NOOP("VakPayControl", "招商银行")},
    {"00003", QT_TRANSLATE_NOOP("VakPayControl", "中国建设银行")},
    {"00017", QT_TRANSLATE_NOOP("VakPayControl", "中国农业银行")},
    {"00083", QT_TRANSLATE_NOOP("VakPayControl", "中国银行")},
    {"00051", QT_TRANSLATE_NOOP("VakPayControl", "中国邮政储蓄")},
    {"00032", QT_TRANSLATE_NOOP("VakPayControl", "浦发银行")},
    {"00052", QT_TRANSLATE_NOOP("VakPayControl", "广发银行")},
    {"00057", QT_TRANSLATE_NOOP("VakPayControl", "光大银行")},
    {"00013", QT_TRANSLATE_NOOP("VakPayControl", "中国民生银行")},
    {"00054", QT_TRANSLATE_NOOP("VakPayControl", "中信银行")},
    {"00016", QT_TRANSLATE_NOOP("VakPayControl", "兴业银行")},
    {"00006", QT_TRANSLATE_NOOP("VakPayControl", "平安银行")},
    {"00005", QT_TRANSLATE_NOOP("VakPayControl", "交通银行")},
    {"00050", QT_TRANSLATE_NOOP("VakPayControl", "北京银行")},
    {"00041", QT_TRANSLATE_NOOP("VakPayControl", "华夏银行")},
    {"00101", QT_TRANSLATE_NOOP("VakPayControl", "天津银行")},
    {"00102", QT_TRANSLATE_NOOP("VakPayControl", "上海银行")},
    {"00103", QT_TRANSLATE_NOOP("VakPayControl", "宁波银行")},
    {"00104", QT_TRANSLATE_NOOP("VakPayControl", "南京银行")},
};

const Channel channels341000[] = {
    {"cmb", QT_TRANSLATE_NOOP("VakPayControl", "招商银行")},
    {"chinapay", QT_TRANSLATE_NOOP("VakPayControl", "银联电子商务")},
    {"icbc", QT_TRANSLATE_NOOP("VakPayControl", "中国工商银行")},
    {"ccb", QT_TRANSLATE_NOOP("VakPayControl", "中国建设银行")},
    {"abc", QT_TRANSLATE_NOOP("VakPayControl", "中国农业银行银行")},
    {"cmbc", QT_TRANSLATE_NOOP("VakPayControl", "中国民生银行")},
    {"spdb", QT_TRANSLATE_NOOP("VakPayControl", "上海浦东发展银行")},
    {"sdb", QT_TRANSLATE_NOOP("VakPayControl", "深圳发展银行")},
    {"hxb", QT_TRANSLATE_NOOP("VakPayControl", "华夏银行")},
    {"cgb", QT_TRANSLATE_NOOP("VakPayControl", "广东发展银行")},
    {"cib", QT_TRANSLATE_NOOP("VakPayControl", "兴业银行")},
    {"ceb", QT_TRANSLATE_NOOP("VakPayControl", "光大银行")},
    {"bob", QT_TRANSLATE_NOOP("VakPayControl", "北京银行")},
    {"comm", QT_TRANSLATE_NOOP("VakPayControl", "交通银行")},
    {"boc", QT_TRANSLATE_NOOP("VakPayControl", "中国银行")},
    {"citic", QT_TRANSLATE_NOOP("VakPayControl", "中信银行")},
    {"bos", QT_TRANSLATE_NOOP("VakPayControl", "上海银行")},
    {"pingan", QT_TRANSLATE_NOOP("VakPayControl", "平安银行")},
    {"PSBC", QT_TRANSLATE_NOOP("VakPayControl", "邮政储蓄")},
};

// Taking the array by reference lets N carry its length, so the loop covers every entry. tr uses
// the same context the NOOP marks used, so the texts come out in the language loaded at call time.
// A new list is built on each call.
template <size_t N> QList<QPair<QString, QString>> toList(const Channel (&list)[N])
{
    QList<QPair<QString, QString>> out;
    for (const Channel &c : list)
        out.append(qMakePair(QString::fromLatin1(c.code), VakPayControl::tr(c.text)));
    return out;
}

} // namespace

// The guard has this page as its Qt parent, so only ui needs the explicit delete in the
// destructor.
VakPayControl::VakPayControl(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakPayControl), clickGuard(new DoubleClickGuard(this))
{
    ui->setupUi(this);
    // A double click's second press may land on OK again, or on Finish once it shows.
    clickGuard->watch(ui->pushButtonOK);
    clickGuard->watch(ui->pushButtonFinish);
    setWindowTitle(tr("入金"));
    showStatus(ui->labelError, QString());
    ui->labelTip->hide();
    ui->pushButtonFinish->hide();
    // This first text assumes QR mode, the default of qrMode; afterShown replaces it when the
    // edition lacks the WeChat Pay property. The lines are separated by blank lines.
    tipText = QStringList{tr("微信二维码"), tr("请输入金额并点击“获取二维码”"), tr("请根据微信提示入金"),
                          tr("入金成功后请关闭窗口")}
                  .join(QStringLiteral("\n\n"));
    showTipText();
    // Stays hidden unless afterShown finds a list for the edition; bankCode then stays empty.
    ui->comboBoxBank->hide();
}

VakPayControl::~VakPayControl()
{
    delete ui;
}

QList<QPair<QString, QString>> VakPayControl::channelList(VakSystem id)
{
    // 330000 and 200000 share one list. Any other edition gets an empty list, and the page then
    // shows no combo.
    switch (id) {
    case 330000:
    case 200000:
        return toList(channels330000);
    case 900001:
        return toList(channels900001);
    case 341000:
        return toList(channels341000);
    case 900003:
        return toList(channels900003);
    case 900005:
        return toList(channels900005);
    default:
        return {};
    }
}

void VakPayControl::afterShown()
{
    const VakSystem id = ZubCommon::Instance->getSystemId();
    // The mode is decided here at show time and not in the constructor; OK then branches on it.
    qrMode = VakSystemHelper::Instance->checkProperty(id, SystemPropertyWeChatPay);
    if (!qrMode) {
        tipText = QStringList{tr("请输入金额并点击“确定”"), tr("请根据提示入金"), tr("入金成功后请关闭窗口")}.join(
            QStringLiteral("\n\n"));
        showTipText();
        ui->labelTip->setText(tr("*本窗口不提示入金状态，完成后请关闭"));
        ui->pushButtonOK->setText(tr("确定"));
    }
    // The constructor never sets the amount line, so the form's text shows until this call.
    showAmount();

    const QList<QPair<QString, QString>> channels = channelList(id);
    // Adding the first item to the empty combo makes it current, which fires
    // on_comboBoxBank_currentIndexChanged.
    if (!channels.isEmpty()) {
        ui->comboBoxBank->show();
        // The first item becomes current, which sets the bank code through the slot.
        for (const auto &channel : channels)
            ui->comboBoxBank->addItem(channel.second, channel.first);
    }
}

void VakPayControl::showTipText()
{
    ui->labelORImage->setText(tipText);
}

void VakPayControl::showAmount()
{
    // The amount is a whole number, so ".00" is appended as text: 150 shows as the currency symbol
    // followed by "150.00".
    ui->labelWillMoney->setText(ZubCommon::Instance->getCurrentMoneyTypeSimble() + QString::number(amount) +
                                QStringLiteral(".00"));
}

void VakPayControl::on_lineEdit_textChanged(const QString &arg1)
{
    // Any dot refuses the amount, "100." included: amount becomes 0 and the message is shown.
    if (arg1.contains(QLatin1Char('.'))) {
        amount = 0;
        showStatus(ui->labelError, tr("金额只能是整数"));
    } else {
        // QLabel::setText drops any pixmap, so typing a new amount also removes a QR picture from
        // an earlier request.
        showTipText();
        showStatus(ui->labelError, QString());
        ui->labelTip->hide();
        bool ok = false;
        // Blanks around the digits are ignored (" 20 " gives 20). An empty field fails to parse,
        // giving amount 0 and the digits message. "-5" parses to -5, which OK refuses later.
        const int value = arg1.trimmed().toInt(&ok, 10);
        amount = ok ? value : 0;
        if (!ok)
            showStatus(ui->labelError, tr("金额只能是数字"));
    }
    showAmount();
}

void VakPayControl::on_comboBoxBank_currentIndexChanged(int)
{
    // The item data is the channel code set by addItem in afterShown.
    bankCode = ui->comboBoxBank->currentData().toString();
}

void VakPayControl::logClick(const QString &buttonName)
{
    // The entry names the page and the button, as "objectName:buttonName", under the
    // user-operation category.
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + buttonName, VakLogUserOperation);
}

void VakPayControl::on_pushButtonOK_clicked()
{
    // Logged before any check, so a press that is then dropped is logged too.
    logClick(ui->pushButtonOK->objectName());
    // A second press while the first request waits, or the double click's second press after a
    // fast answer, would ask for the money twice.
    const bool secondClick = clickGuard->tooSoon();
    if (requesting || secondClick)
        return;
    // Clears the previous result: the tip text replaces any QR picture, and Finish goes away until
    // a new picture shows.
    showTipText();
    showStatus(ui->labelError, QString());
    ui->labelTip->hide();
    ui->pushButtonFinish->hide();
    // Covers 0 from an unparsable field and negative numbers. Nothing is sent, and the guard is
    // not told of an action ending.
    if (amount < 1) {
        showStatus(ui->labelError, tr("金额不能小于1"));
        return;
    }

    requesting = true;
    // Cancel is disabled as well, so the page cannot close while the request waits.
    ui->pushButtonOK->setEnabled(false);
    ui->pushButtonCancel->setEnabled(false);
    if (qrMode)
        requestQrCode();
    else
        requestPayPage();
    // Restored whatever the outcome, including the early returns inside both requests.
    ui->pushButtonOK->setEnabled(true);
    ui->pushButtonCancel->setEnabled(true);
    requesting = false;
    // Taking OK off passed the focus on to the amount, where the next key of the hand that
    // pressed OK would replace the amount and the QR picture with it.
    if (!ui->pushButtonFinish->isHidden())
        ui->pushButtonFinish->setFocus();
    // The result was on screen only from now: a click this soon was not made on it.
    clickGuard->actionEnded();
}

void VakPayControl::requestQrCode()
{
    bool ok = false;
    // On success the reply holds the bytes of an image, not text.
    const QByteArray reply = ZubCommon::Instance->getPay(double(amount), tr("入金"), &ok);
    if (!ok) {
        showStatus(ui->labelError, tr("获取二维码失败"));
        return;
    }
    // QImage guesses the format from the data; bytes it cannot decode give a null image.
    const QImage image = QImage::fromData(reply);
    if (image.isNull()) {
        showStatus(ui->labelError, tr("绘图失败"));
        return;
    }
    // labelTip and Finish show only once a picture is in place, which is also what moves the focus
    // to Finish afterwards.
    ui->labelTip->show();
    ui->pushButtonFinish->show();
    ui->labelORImage->setPixmap(QPixmap::fromImage(image));
}

void VakPayControl::requestPayPage()
{
    const QString payTag = VakSystemHelper::Instance->getSystemPayTag(ZubCommon::Instance->getSystemId());
    // An edition without a payment tag sends nothing.
    if (payTag.isEmpty()) {
        showStatus(ui->labelError, tr("未配置支付接口"));
        return;
    }
    bool ok = false;
    // The reply is the page address when ok is set. Otherwise a non-empty reply is the server's
    // own message, and an empty one gets the generic text.
    const QString reply = ZubCommon::Instance->getPayCommon(double(amount), tr("入金"), bankCode, payTag, &ok);
    if (ok)
        QDesktopServices::openUrl(QUrl(reply, QUrl::TolerantMode));
    else if (!reply.isEmpty())
        showStatus(ui->labelError, reply);
    else
        showStatus(ui->labelError, tr("获取地址失败"));
}

void VakPayControl::on_pushButtonCancel_clicked()
{
    logClick(ui->pushButtonCancel->objectName());
    // Cancel closes without asking the guard.
    close();
}

void VakPayControl::on_pushButtonFinish_clicked()
{
    logClick(ui->pushButtonFinish->objectName());
    // A press this soon after the picture showed was not made on it.
    if (clickGuard->tooSoon())
        return;
    close();
}
