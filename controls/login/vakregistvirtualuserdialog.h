#ifndef VAKREGISTVIRTUALUSERDIALOG_H
#define VAKREGISTVIRTUALUSERDIALOG_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QString>

class QTimer;

namespace Ui {
class VakRegistVirtualUserDialog;
}

// Registers a demo account (realAccount false) or a real account (true) before any login.
// The fields are checked in a fixed order with one message at a time in labelErrorInfo;
// a free user name is then registered through the client core. exec() gives 1 after a
// registration, and getUserName() the name just registered.
class ZUBCONTROLS_EXPORT VakRegistVirtualUserDialog : public QDialog
{
    Q_OBJECT
public:
    VakRegistVirtualUserDialog(QWidget *parent, bool realAccount);
    ~VakRegistVirtualUserDialog() override;

    QString getUserName() const;

    // True when the text holds a character from U+4E00 to U+9FA5.
    static bool containsChinese(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_pushButtonOk_clicked();
    void on_pushButtonCancel_clicked();
    void onPhoneVerifyClick();
    void onCountDownTimerTimeOut();

private:
    // The trimmed values of the form; the bank is the code of the chosen bank.
    struct Fields
    {
        QString userName, password, passwordRe, name, phone, phoneCode, email, address;
        QString proxy, idCard, bank, bankBranch, bankAccount, bankHolder;
    };

    void fitRows();
    void fillBankComboBox();
    void setRealRowsVisible(bool visible);
    Fields readFields() const;
    // The first failed check's message, or empty when every field passes.
    QString validate(const Fields &f) const;
    // Name check and registration; the message to show, empty after a success.
    QString registerAccount(const Fields &f);

    Ui::VakRegistVirtualUserDialog *ui;
    bool realAccount;
    QString registeredUserName;
    bool firstShowDone;
    bool requirePhone;
    bool requireEmail;
    bool inviteMode;
    int countdown;
    QTimer *countdownTimer;
    bool requestRunning;
};

#endif // VAKREGISTVIRTUALUSERDIALOG_H
