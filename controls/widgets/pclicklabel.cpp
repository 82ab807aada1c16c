/*
 * Emits OnClick on every mouse release, whatever the button.
 */
#include "pclicklabel.h"

PCLickLabel::PCLickLabel(QWidget *parent) : QLabel(parent) {}

void PCLickLabel::mouseReleaseEvent(QMouseEvent *)
{
    emit OnClick();
}
