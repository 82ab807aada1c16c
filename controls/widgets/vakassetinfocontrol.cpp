/*
 * Builds the generated form in the constructor and deletes it in the destructor.
 */
#include "vakassetinfocontrol.h"
#include "ui_vakassetinfocontrol.h"

VakAssetInfoControl::VakAssetInfoControl(QWidget *parent) : QWidget(parent), ui(new Ui::VakAssetInfoControl)
{
    ui->setupUi(this);
}

VakAssetInfoControl::~VakAssetInfoControl()
{
    delete ui;
}
