/*
 * Shows a server clock refreshed every 100 ms and records in `accepted` whether OK closed the
 * form; each button click is logged as a user operation. Closing the form in any way stops the
 * clock.
 */
#include "comfirmorderform.h"
#include "ui_comfirmorderform.h"

#include "zubcommon.h"

#include <QTimer>

ComfirmOrderForm::ComfirmOrderForm(QWidget *parent) : QWidget(parent), ui(new Ui::ComfirmOrderForm)
{
    ui->setupUi(this);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ComfirmOrderForm::onTimerTimeout);
    // The clock starts running at construction, not when the form is shown.
    timer->start(100);
    accepted = false;
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
}

ComfirmOrderForm::~ComfirmOrderForm()
{
    delete ui;
}

void ComfirmOrderForm::onTimerTimeout()
{
    if (ZubCommon::Instance)
        ui->labelDateTime->setText(
            ZubCommon::Instance->getServerDataTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void ComfirmOrderForm::on_pushButtonCancel_clicked()
{
    if (ZubCommon::Instance)
        ZubCommon::Instance->AppenToLog(
            tr("点击按钮"), objectName() + ":" + (sender() ? sender()->objectName() : QString()), VakLogUserOperation);
    close();
}

void ComfirmOrderForm::on_pushButtonOK_clicked()
{
    if (ZubCommon::Instance)
        ZubCommon::Instance->AppenToLog(
            tr("点击按钮"), objectName() + ":" + (sender() ? sender()->objectName() : QString()), VakLogUserOperation);
    // Only OK sets this; Cancel or any other close leaves it false.
    accepted = true;
    close();
}

void ComfirmOrderForm::closeEvent(QCloseEvent *)
{
    // This stops on every close, so the clock stays frozen if the form is shown again.
    timer->stop();
}
