#include "vakcomfirmorderdialog.h"
#include "ui_vakcomfirmorderdialog.h"

#include "doubleclickguard.h"
#include "frmmessagebox.h"
#include "shadowpanel.h"
#include "zubcommon.h"

#include <QCloseEvent>
#include <QTimer>

namespace {
constexpr int kTickMs = 100;
// After an unanswered order request: how often and how many times today's orders are read
// for it, and how far before the request an order may seem to have been made (the learned
// server clock can be off by about a request's time).
constexpr int kLookupMs = 1000;
constexpr int kLookups = 15;
constexpr qint64 kClockSlackMs = 3000;
} // namespace

VakComfirmOrderDialog::VakComfirmOrderDialog(QWidget *parent)
    : VakComfirmFrame(parent), ui(new Ui::VakComfirmOrderDialog), timer(nullptr), buyTimer(nullptr), firstShow(true),
      direction(-1), clickGuard(new DoubleClickGuard(this)), placing(false), clockBusy(false), pollBusy(false),
      polling(false), succeeded(false), ended(false), inDoubt(false), sentAt(0), lookups(0)
{
    ui->setupUi(this);
    fee = {tr("*交易手续费"), &ZubCommon::getOrderHandlingPercent, ui->labelOrderhandlingPercent};
    clickGuard->watch(ui->pushButtonOK);
    setWindowTitle(tr("订单确认"));
    setupFrame(ui->lab_Title, ui->btnMenu_Min, ui->btnMenu_Close);
    ui->labelErrorMessage->clear();
    ui->labelOrderhandlingPercent->clear();
    ui->labelNowPrice->setText(QStringLiteral("--"));
    ui->labelDateTime->clear();
    ui->labelNowPriceTips_2->hide();
    centreOnDesktop(this);
}

VakComfirmOrderDialog::~VakComfirmOrderDialog()
{
    ended = true;
    delete ui;
}

void VakComfirmOrderDialog::setOrderInfo(int playType, const QString &assetName, const QString &cycle,
                                         const QString &amount, int direction, const QString &assetCode,
                                         const QString &market, const QString &trade)
{
    Q_UNUSED(playType)
    this->assetCode = assetCode;
    this->market = market;
    this->trade = trade;
    this->amount = amount;
    this->direction = direction;
    this->cycle = cycle;

    const QString lead = QStringLiteral("  ");
    ui->labelAmount->setText(lead + amount);
    ui->labelAsset->setText(lead + assetName + QStringLiteral("(") + assetCode + QStringLiteral(")"));
    QString side;
    if (direction == 0)
        side = tr("买跌");
    else if (direction == 1)
        side = tr("买涨");
    ui->labelDirection->setText(lead + side);
    ui->labelAssetOverdueTime->setText(lead + expiryText(cycle));
    ui->lab_Title->clear();
}

QString VakComfirmOrderDialog::pendingOrderId() const
{
    return polling ? orderId : QString();
}

void VakComfirmOrderDialog::showEvent(QShowEvent *)
{
    if (!firstShow)
        return;
    firstShow = false;
    // The reads wait in nested loops. They start from the dialog's own loop, once it is on screen
    // and modal, so that the window behind takes no click meanwhile; OK stays off until they end.
    ui->pushButtonOK->setEnabled(false);
    fee.line->setText(figureLine(fee.caption, fee.value, fee.read));
    QMetaObject::invokeMethod(this, &VakComfirmOrderDialog::readOnShow, Qt::QueuedConnection);
}

void VakComfirmOrderDialog::readOnShow()
{
    if (ended)
        return;
    // Learn the server-clock offset afresh before the clock starts.
    ZubCommon::Instance->getServerDataTime2();
    if (ended)
        return;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &VakComfirmOrderDialog::onTimerTimeout);
    timer->start(kTickMs);
    showHandlingFee();
    if (ended)
        return;
    ui->pushButtonOK->setEnabled(true);
}

void VakComfirmOrderDialog::showHandlingFee()
{
    showFigure(fee);
}

void VakComfirmOrderDialog::onTimerTimeout()
{
    // The price lookup may wait for the server; a tick during that wait is skipped.
    if (clockBusy || ended)
        return;
    clockBusy = true;
    ZubCommon *common = ZubCommon::Instance;
    ui->labelDateTime->setText(QStringLiteral("  ") +
                               common->getServerDataTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    const QString price = common->getQoutePriceLastString(market, assetCode);
    const QColor colour = common->getLastHLOCDate(market, assetCode).isUp ? common->upColor : common->downColor;
    clockBusy = false;
    if (ended)
        return;
    const QString rgb = QStringLiteral("%1, %2, %3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    ui->labelNowPrice->setText(QStringLiteral("  ") + price + QStringLiteral("  "));
    ui->labelNowPrice->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255);font: 14px \"黑体\";background-color: rgb(%1);").arg(rgb));
    ui->labelNowPriceTips->repaint();
}

void VakComfirmOrderDialog::setPlacing(bool on)
{
    placing = on;
    if (on)
        okHadFocus = ui->pushButtonOK->hasFocus();
    ui->pushButtonOK->setEnabled(!on);
    ui->pushButtonCancel->setEnabled(!on);
    ui->btnMenu_Close->setEnabled(!on);
    // The focus went on while the buttons were off; a key on the outcome goes where it was.
    if (!on && okHadFocus)
        ui->pushButtonOK->setFocus();
}

void VakComfirmOrderDialog::on_pushButtonOK_clicked()
{
    // A press may only read the fee; the second click of a double click would then place the order
    // under a fee shown for a moment.
    const bool tooSoon = clickGuard->tooSoon();
    if (placing || fee.reading || polling || ended || inDoubt)
        return;
    logClick(ui->pushButtonOK);
    if (tooSoon)
        return;
    placeOrder();
    clickGuard->actionEnded();
}

void VakComfirmOrderDialog::placeOrder()
{
    if (!figureStillShown(fee, ui->pushButtonOK, ui->labelErrorMessage, tr("交易手续费已变更,请确认后重试"), ended))
        return;
    setPlacing(true);
    ui->labelErrorMessage->setText(QStringLiteral("正在下单，请稍候"));
    ZubCommon *common = ZubCommon::Instance;
    sentAt = common->getServerDataTime().toMSecsSinceEpoch();
    bool doubt = false;
    const QString id = common->getOrderBuyReturnId(trade, direction, amount, cycle, &doubt);
    setPlacing(false);
    if (ended)
        return;
    if (id.size() >= 6) {
        startPolling(id);
        return;
    }
    if (doubt) {
        // No answer is no refusal: the server may have taken the order. Another press could
        // place a second one, so OK stays off; today's orders tell whether it is there.
        inDoubt = true;
        lookups = 0;
        ui->pushButtonOK->setEnabled(false);
        ui->labelErrorMessage->setText(tr("下单结果未知,请在持仓单中查看"));
        if (!buyTimer) {
            buyTimer = new QTimer(this);
            connect(buyTimer, &QTimer::timeout, this, &VakComfirmOrderDialog::onBuyTimerTimeout);
        }
        buyTimer->start(kLookupMs);
        lookForPlacedOrder();
        return;
    }
    if (common->getAssetIsOpen(assetCode))
        ui->labelErrorMessage->setText(tr("下单失败,请重试"));
    else
        ui->labelErrorMessage->setText(tr("下单失败,开市时间:") + common->getAssetOpenTimeSesc(assetCode));
}

void VakComfirmOrderDialog::startPolling(const QString &id)
{
    orderId = id;
    polling = true;
    ui->pushButtonOK->setEnabled(false);
    if (!buyTimer) {
        buyTimer = new QTimer(this);
        connect(buyTimer, &QTimer::timeout, this, &VakComfirmOrderDialog::onBuyTimerTimeout);
    }
    buyTimer->start(kTickMs);
}

void VakComfirmOrderDialog::lookForPlacedOrder()
{
    if (pollBusy || !inDoubt || ended)
        return;
    pollBusy = true;
    const QString found = ZubCommon::Instance->findPlacedOrder(assetCode, direction, amount, sentAt - kClockSlackMs);
    pollBusy = false;
    if (!inDoubt || ended)
        return;
    if (!found.isEmpty()) {
        // The server did take it: follow it as if its id had come back.
        inDoubt = false;
        ui->labelErrorMessage->setText(tr("订单确认中，请稍候"));
        startPolling(found);
        return;
    }
    // Still not seen: the message stays and the positions table will show the order if
    // the server has it.
    if (++lookups >= kLookups && buyTimer)
        buyTimer->stop();
}

void VakComfirmOrderDialog::finishPolling()
{
    polling = false;
    if (buyTimer)
        buyTimer->stop();
}

void VakComfirmOrderDialog::onBuyTimerTimeout()
{
    if (inDoubt) {
        lookForPlacedOrder();
        return;
    }
    // One poll at a time: a tick while the previous request still waits is skipped.
    if (pollBusy || !polling || ended)
        return;
    pollBusy = true;
    ZubCommon *common = ZubCommon::Instance;
    const VakOrderDataView record = common->getOrderData2(orderId);
    pollBusy = false;
    if (!polling || ended)
        return;

    if (record.status == -1) {
        finishPolling();
        ui->labelErrorMessage->setText(tr("下单失败:") + record.message);
        ui->pushButtonOK->setEnabled(true);
        ui->pushButtonOK->setText(tr("重新下单"));
        if (okHadFocus)
            ui->pushButtonOK->setFocus();
        return;
    }
    if (record.status == 0) {
        ui->labelErrorMessage->setText(tr("订单确认中，请稍候"));
        return;
    }

    finishPolling();
    succeeded = true;
    bool isSeconds = false;
    const int seconds = cycle.toInt(&isSeconds, 10);
    if (isSeconds) {
        const QDateTime expiry = common->getServerDataTime().addSecs(seconds);
        common->setCurrentUserOrder(orderId, expiry);
        common->setCurrentUserOrderCountDown(orderId, seconds);
    }
    emit onBuySuccess();
    accept();
    close();
}

void VakComfirmOrderDialog::closeEvent(QCloseEvent *event)
{
    if (placing) {
        // The server may be taking the order right now; the dialog stays until it answers.
        event->ignore();
        return;
    }
    if (timer)
        timer->stop();
    if (buyTimer)
        buyTimer->stop();
    const bool leftPending = polling && !ended;
    polling = false;
    ended = true;
    if (!succeeded)
        setResult(QDialog::Rejected);
    event->accept();
    if (leftPending) {
        ZubCommon::Instance->AppenToLog(tr("订单确认中关闭"), objectName() + QStringLiteral(":") + orderId,
                                        VakLogUserOperation);
        auto *box = new frmMessageBox;
        box->SetMessage(tr("订单已提交，正在等待服务器确认，结果请在持仓单中查看"), frmMessageBox::Information);
        box->exec();
    }
}

void VakComfirmOrderDialog::on_pushButtonCancel_clicked()
{
    logClick(ui->pushButtonCancel);
    close();
}

void VakComfirmOrderDialog::on_btnMenu_Min_clicked()
{
    showMinimized();
}

void VakComfirmOrderDialog::on_btnMenu_Close_clicked()
{
    close();
}
