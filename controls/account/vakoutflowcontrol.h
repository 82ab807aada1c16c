#ifndef VAKOUTFLOWCONTROL_H
#define VAKOUTFLOWCONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

class DoubleClickGuard;
class PageRead;

namespace Ui {
class VakOutflowControl;
}

// The withdrawal page. The user types a whole amount, sees it against the available balance
// and the handling fee charged on top of it, and sends the withdrawal; nothing is sent while
// the bank details of the profile are incomplete. Shown in a BaseDialog by its opener, which
// connects a balance signal to onUserAmountChanged.
class ZUBCONTROLS_EXPORT VakOutflowControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakOutflowControl(QWidget *parent = nullptr);
    ~VakOutflowControl() override;

    void afterShown() override;

    // The fee line under a fee rule (type 0 a percentage, 1 a fixed fee) for an amount.
    static QString handlingFeeText(int type, double percent, double fixed, double amount);

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();
    void on_lineEdit_textChanged(const QString &arg1);
    void on_pushButtonFinish_clicked();

public slots:
    void onUserAmountChanged(double amount);

signals:
    // The withdrawal request got no answer: it may have been made. The fund flow should be read again.
    void onOutflowInDoubt();

private:
    void refreshBalance();
    void fitAmountLine();
    // The least amount (while not known) and the fee settings, read off the window's thread.
    void readSettings();
    void onServiceAnswering();
    double handlingFee(double amount) const;
    void showHandlingFee();
    void logClick(const QString &buttonName);
    // The message of the first amount check that fails, empty when the amount may be sent.
    QString checkAmount() const;
    void sendOutflow();

    Ui::VakOutflowControl *ui;
    bool loaded = false;
    int enteredAmount = 0;
    double availableBalance = 0.0;
    double leastAmount = -1.0;
    int handlingType = -1;
    double handlingPercent = 0.0;
    double handlingAmount = 0.0;
    double currentFee = 0.0;
    // Pixel size of the amount line's font (the form's 28 until a long line needs less).
    int amountLineSize = 28;
    // Set while OK runs: its requests wait in a nested event loop.
    bool requesting = false;
    // Tells a press of OK or Finish that is the second click of a double click.
    DoubleClickGuard *clickGuard;
    PageRead *settingsRead;
};

#endif // VAKOUTFLOWCONTROL_H
