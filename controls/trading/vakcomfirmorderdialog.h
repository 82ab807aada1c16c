#ifndef VAKCOMFIRMORDERDIALOG_H
#define VAKCOMFIRMORDERDIALOG_H

#include "vakcomfirmframe.h"

class DoubleClickGuard;
class QTimer;

namespace Ui {
class VakComfirmOrderDialog;
}

// The order confirmation: shows the order the trading page put together with the live price
// and the server time; OK places the order and follows it until the server accepts it
// (onBuySuccess(), exec() gives 1) or refuses it (the reason and "重新下单").
//
// Every request here blocks in a nested event loop while the 100 ms timers keep firing, so
// each timer slot and OK carry an in-flight guard. While the order request runs nothing can
// end the dialog; once the server has the order, closing stops the polling and tells the
// user where the order's outcome will appear.
//
// The order is charged the fee the service holds when it takes the order, so OK reads the fee
// again and places the order only when its line is the one on screen; otherwise it shows the
// fee read (or says that it could not be read) and the next press places the order under it.
class ZUBCONTROLS_EXPORT VakComfirmOrderDialog : public VakComfirmFrame
{
    Q_OBJECT
public:
    explicit VakComfirmOrderDialog(QWidget *parent = nullptr);
    ~VakComfirmOrderDialog() override;

    void setOrderInfo(int playType, const QString &assetName, const QString &cycle, const QString &amount,
                      int direction, const QString &assetCode, const QString &market, const QString &trade);

    void showHandlingFee();

    // The id of an order the server took that has not been seen confirmed or refused yet.
    QString pendingOrderId() const;
    // The order request got no answer and the order has not turned up among today's orders:
    // whether the server took it is not known.
    bool orderInDoubt() const { return inDoubt; }

signals:
    void onBuySuccess();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_Close_clicked();
    void onTimerTimeout();
    void onBuyTimerTimeout();

private:
    // The server time and the fee, read once the dialog is on screen.
    void readOnShow();
    void setPlacing(bool on);
    void placeOrder();
    void finishPolling();
    void startPolling(const QString &id);
    void lookForPlacedOrder();

    Ui::VakComfirmOrderDialog *ui;
    QTimer *timer;
    QTimer *buyTimer;
    bool firstShow;
    QString assetCode;
    QString market;
    QString trade;
    QString amount;
    int direction;
    QString cycle;
    QString orderId;
    ShownFigure fee;
    DoubleClickGuard *clickGuard;

    // In-flight guards and end state.
    bool placing;            // the order request runs
    bool okHadFocus = false; // OK had the focus when the order request went out
    bool clockBusy;          // a clock tick's price lookup runs
    bool pollBusy;           // a poll request runs
    bool polling;            // the server took the order; its outcome is not known yet
    bool succeeded;          // onBuySuccess() went out for this order
    bool ended;              // the dialog was closed; late replies change nothing
    bool inDoubt;            // the order request got no answer; today's orders are read for it
    qint64 sentAt;           // server time just before the order request (ms since the epoch)
    int lookups;             // reads of today's orders since the request went unanswered
};

#endif // VAKCOMFIRMORDERDIALOG_H
