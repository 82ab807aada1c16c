#include "vakcomfirmselldialog.h"
#include "ui_vakcomfirmselldialog.h"

#include "doubleclickguard.h"
#include "shadowpanel.h"
#include "zubcommon.h"

#include <QCloseEvent>
#include <QTimer>

VakComfirmSellDialog::VakComfirmSellDialog(QWidget *parent)
    : VakComfirmFrame(parent), ui(new Ui::VakComfirmSellDialog), timer(nullptr), firstShow(true), salePercent(0.0),
      oddsRead(false), readingOdds(false), ended(false), clickGuard(new DoubleClickGuard(this))
{
    ui->setupUi(this);
    clickGuard->watch(ui->pushButtonOK);
    setWindowTitle(tr("订单出售确认"));
    setupFrame(ui->lab_Title, ui->btnMenu_Min, ui->btnMenu_Close);
    ui->labelGoodSalePercent->clear();
    ui->labelErrorMessage->clear();
    centreOnDesktop(this);
}

VakComfirmSellDialog::~VakComfirmSellDialog()
{
    delete ui;
}

void VakComfirmSellDialog::setOrderInfo(int playType, const QString &name, const QString &expire, const QString &amount,
                                        const QString &direction, const QString &no)
{
    Q_UNUSED(playType)
    ui->labelAsset->setText(name);
    ui->labelAssetOverdueTime->setText(expiryText(expire));
    ui->labelAmount->setText(amount);
    ui->labelDirection->setText(direction);
    ui->labelOrderId->setText(no);
}

void VakComfirmSellDialog::showEvent(QShowEvent *)
{
    if (!firstShow)
        return;
    firstShow = false;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &VakComfirmSellDialog::onTimerTimeout);
    timer->start(100);
    showSaleOdds();
}

void VakComfirmSellDialog::showSaleOdds()
{
    readSaleOdds();
    ui->labelGoodSalePercent->setText(figureLine(tr("*出售赔率"), salePercent, oddsRead));
}

bool VakComfirmSellDialog::readSaleOdds()
{
    bool read = false;
    const double percent = ZubCommon::Instance->getGoodsSalePercent(&read);
    if (read) {
        salePercent = percent;
        oddsRead = true;
    }
    return read;
}

bool VakComfirmSellDialog::oddsStillShown()
{
    // Compared as shown: a change the line does not show is no change to the user.
    const QString shown = ui->labelGoodSalePercent->text();
    readingOdds = true;
    ui->pushButtonOK->setEnabled(false);
    const bool read = readSaleOdds();
    readingOdds = false;
    if (ended)
        return false;
    ui->pushButtonOK->setEnabled(true);
    ui->labelGoodSalePercent->setText(figureLine(tr("*出售赔率"), salePercent, oddsRead));
    if (!read) {
        ui->labelErrorMessage->setText(tr("网络出错或无权限"));
        return false;
    }
    if (ui->labelGoodSalePercent->text() != shown) {
        ui->labelErrorMessage->setText(tr("出售赔率已变更,请确认后重试"));
        return false;
    }
    return true;
}

void VakComfirmSellDialog::onTimerTimeout()
{
    ui->labelDateTime->setText(
        ZubCommon::Instance->getServerDataTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void VakComfirmSellDialog::closeEvent(QCloseEvent *event)
{
    if (timer)
        timer->stop();
    ended = true;
    event->accept();
}

void VakComfirmSellDialog::on_pushButtonOK_clicked()
{
    // A press may only read the odds; the second click of a double click would then confirm the
    // sale under odds shown for a moment.
    const bool tooSoon = clickGuard->tooSoon();
    if (readingOdds || ended)
        return;
    logClick(ui->pushButtonOK);
    if (tooSoon)
        return;
    const bool confirmed = oddsStillShown();
    clickGuard->actionEnded();
    if (!confirmed)
        return;
    accept();
    close();
}

void VakComfirmSellDialog::on_pushButtonCancel_clicked()
{
    logClick(ui->pushButtonCancel);
    close();
}

void VakComfirmSellDialog::on_btnMenu_Min_clicked()
{
    showMinimized();
}

void VakComfirmSellDialog::on_btnMenu_Close_clicked()
{
    close();
}
