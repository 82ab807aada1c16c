#ifndef VAKCOMFIRMSELLDIALOG_H
#define VAKCOMFIRMSELLDIALOG_H

#include "vakcomfirmframe.h"

class DoubleClickGuard;
class QTimer;

namespace Ui {
class VakComfirmSellDialog;
}

// The sell confirmation of an open position: shows the order, the sale odds and the server
// time. It only confirms (exec() gives 1 after OK); the orders table submits the sale.
// The sale is settled at the odds the service holds, so OK reads them again and confirms only
// when their line is the one on screen; otherwise it shows the odds read (or says that they could
// not be read) and the next press confirms under them.
class ZUBCONTROLS_EXPORT VakComfirmSellDialog : public VakComfirmFrame
{
    Q_OBJECT
public:
    explicit VakComfirmSellDialog(QWidget *parent = nullptr);
    ~VakComfirmSellDialog() override;

    void setOrderInfo(int playType, const QString &name, const QString &expire, const QString &amount,
                      const QString &direction, const QString &no);

    void showSaleOdds();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_Close_clicked();
    void onTimerTimeout();

private:
    // The odds (and, by the clock, the server time), read once the dialog is on screen.
    void readOnShow();

    Ui::VakComfirmSellDialog *ui;
    QTimer *timer;
    bool firstShow;
    ShownFigure odds;
    bool ended; // the dialog was closed
    DoubleClickGuard *clickGuard;
};

#endif // VAKCOMFIRMSELLDIALOG_H
