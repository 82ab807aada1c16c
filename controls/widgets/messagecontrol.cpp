/*
 * Builds its designer form on construction and deletes it on destruction.
 */
#include "messagecontrol.h"
#include "ui_messagecontrol.h"

MessageControl::MessageControl(QWidget *parent) : QWidget(parent), ui(new Ui::MessageControl)
{
    ui->setupUi(this);
}

MessageControl::~MessageControl()
{
    delete ui;
}
