#include "pqwidget.h"

PQWidget::PQWidget(QWidget *parent) : QWidget(parent), firstShow(true) {}

void PQWidget::afterShown() {}

void PQWidget::closeEvent(QCloseEvent *)
{
    // The close stays accepted: a page inside a layout hides, its frame closes on onClose().
    emit onClose();
}

void PQWidget::showEvent(QShowEvent *)
{
    if (!firstShow)
        return;
    firstShow = false;
    afterShown();
    emit shown();
}
