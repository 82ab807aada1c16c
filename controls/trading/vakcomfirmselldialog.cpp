#include "vakcomfirmselldialog.h"
#include "ui_vakcomfirmselldialog.h"

#include "doubleclickguard.h"
#include "shadowpanel.h"
#include "zubcommon.h"

#include <QCloseEvent>
#include <QTimer>

VakComfirmSellDialog::VakComfirmSellDialog(QWidget *parent)
    : VakComfirmFrame(parent), ui(new Ui::VakComfirmSellDialog), timer(nullptr), firstShow(true), ended(false),
      clickGuard(new DoubleClickGuard(this))
{
    ui->setupUi(this);
    odds = {tr("*出售赔率"), &ZubCommon::getGoodsSalePercent, ui->labelGoodSalePercent};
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
    // The reads wait in nested loops. They start from the dialog's own loop, once it is on screen
    // and modal, so that the window behind takes no click meanwhile; OK stays off until they end.
    ui->pushButtonOK->setEnabled(false);
    odds.line->setText(figureLine(odds.caption, odds.value, odds.read));
    QMetaObject::invokeMethod(this, &VakComfirmSellDialog::readOnShow, Qt::QueuedConnection);
}

void VakComfirmSellDialog::readOnShow()
{
    if (ended)
        return;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &VakComfirmSellDialog::onTimerTimeout);
    timer->start(100);
    showSaleOdds();
    if (ended)
        return;
    ui->pushButtonOK->setEnabled(true);
}

void VakComfirmSellDialog::showSaleOdds()
{
    showFigure(odds);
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
    if (odds.reading || ended)
        return;
    logClick(ui->pushButtonOK);
    if (tooSoon)
        return;
    const bool confirmed =
        figureStillShown(odds, ui->pushButtonOK, ui->labelErrorMessage, tr("出售赔率已变更,请确认后重试"), ended);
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
