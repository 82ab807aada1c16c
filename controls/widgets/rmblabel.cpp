/*
 * Formats a stored amount with its currency symbol into the label text, and emits onTextChanged
 * only when the shown text differs from the last one.
 */
#include "rmblabel.h"

#include <QtMath>

RMBLabel::RMBLabel(QWidget *parent) : QLabel(parent), amount(0) {}

void RMBLabel::SetMoney(double value)
{
    amount = value;
    showAmount(amount);
}

void RMBLabel::ChangeRate(float rate, QString symbol)
{
    moneySymbol = symbol;
    if (rate == 0)
        rate = 1;
    // E.g. a stored amount of 700 at rate 7 shows the symbol followed by 100, with no decimals.
    showAmount(amount / rate);
}

void RMBLabel::showAmount(double shown)
{
    // Decided on the fraction above the floor: -2.5 shows two decimals, -2.0 none.
    const int decimals = (shown - qFloor(shown)) < 1e-6 ? 0 : 2;
    const QString text = QStringLiteral("%1%2").arg(moneySymbol, QString::number(shown, 'f', decimals));
    setText(text);
    if (text != lastText) {
        lastText = text;
        emit onTextChanged(text);
    }
}
