#ifndef RMBLABEL_H
#define RMBLABEL_H

#include "zubcontrols_global.h"

#include <QLabel>

// A money label: currency symbol and amount, whole amounts without decimals, others with two.
class ZUBCONTROLS_EXPORT RMBLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RMBLabel(QWidget *parent = nullptr);

    void SetMoney(double amount);
    // Shows the stored amount divided by the rate (0 counts as 1) with the new symbol;
    // the stored amount stays.
    void ChangeRate(float rate, QString symbol);

    double money() const { return amount; }
    QString symbol() const { return moneySymbol; }

signals:
    void onTextChanged(QString after);

private:
    void showAmount(double shown);

    double amount;
    QString moneySymbol;
    QString lastText;
};

#endif // RMBLABEL_H
