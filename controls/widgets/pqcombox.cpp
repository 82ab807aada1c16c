/*
 * Emits onShowPopup after the list opens; RefreshPopup reopens it silently.
 */
#include "pqcombox.h"

PQCombox::PQCombox(QWidget *parent) : QComboBox(parent) {}

void PQCombox::showPopup()
{
    QComboBox::showPopup();
    emit onShowPopup();
}

void PQCombox::RefreshPopup()
{
    hidePopup();
    QComboBox::showPopup();
}
