/*
 * Builds the radio button under its parent; value starts as an invalid QVariant.
 */
#include "pqradiobutton.h"

PQRadioButton::PQRadioButton(QWidget *parent) : QRadioButton(parent) {}
