#ifndef VAKPAYCONTROL_H
#define VAKPAYCONTROL_H

#include "pqwidget.h"
#include "vaktypes.h"
#include "zubcontrols_global.h"

#include <QList>
#include <QPair>
#include <QString>

class DoubleClickGuard;

namespace Ui {
class VakPayControl;
}

// The deposit page. The user types a whole amount and asks the trade server for a deposit:
// editions with the WeChat Pay flag get a QR picture shown in the page, the others the
// address of a payment page that opens in the system browser, through the edition's payment
// channel and, for some editions, a bank the user picks. Shown in a BaseDialog by its opener;
// the new balance reaches the screens through the account poller.
class ZUBCONTROLS_EXPORT VakPayControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakPayControl(QWidget *parent = nullptr);
    ~VakPayControl() override;

    void afterShown() override;

    // The bank or channel list of an edition as (code, text) pairs, in the order shown; empty
    // for an edition without a list.
    static QList<QPair<QString, QString>> channelList(VakSystem id);

private slots:
    void on_lineEdit_textChanged(const QString &arg1);
    void on_comboBoxBank_currentIndexChanged(int index);
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonFinish_clicked();

private:
    void logClick(const QString &buttonName);
    void showTipText();
    void showAmount();
    void requestQrCode();
    void requestPayPage();

    Ui::VakPayControl *ui;
    QString tipText;
    bool qrMode = true;
    int amount = 0;
    QString bankCode;
    // Set while a deposit request waits for its reply; the wait runs a nested event loop.
    bool requesting = false;
    // Tells the second click of a double click on OK, or on Finish once the QR picture shows.
    DoubleClickGuard *clickGuard;
};

#endif // VAKPAYCONTROL_H
