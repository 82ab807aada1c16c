#include "clickablelabel.h"

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent *)
{
    // The press stays with the label, so a press on the icon never starts a window drag.
    emit clicked();
}
