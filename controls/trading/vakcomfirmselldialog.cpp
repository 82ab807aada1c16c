#include "vakcomfirmselldialog.h"
#include "ui_vakcomfirmselldialog.h"

#include "shadowpanel.h"
#include "zubcommon.h"

#include <QCloseEvent>
#include <QTimer>

VakComfirmSellDialog::VakComfirmSellDialog(QWidget *parent)
    : VakComfirmFrame(parent), ui(new Ui::VakComfirmSellDialog), timer(nullptr), firstShow(true), salePercent(0.0)
{
    ui->setupUi(this);
    setWindowTitle(tr("订单出售确认"));
    setupFrame(ui->lab_Title, ui->btnMenu_Min, ui->btnMenu_Close);
    ui->labelGoodSalePercent->clear();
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
    salePercent = ZubCommon::Instance->getGoodsSalePercent();
    ui->labelGoodSalePercent->setText(percentLine(tr("*出售赔率"), salePercent));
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
    event->accept();
}

void VakComfirmSellDialog::on_pushButtonOK_clicked()
{
    logClick(ui->pushButtonOK);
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
