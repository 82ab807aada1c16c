#ifndef VAKMODIFYPASSWORDDIALOG_H
#define VAKMODIFYPASSWORDDIALOG_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

class DoubleClickGuard;

namespace Ui {
class VakModifyPasswordDialog;
}

// The password change page, shown in a BaseDialog frame from the user information page.
// It checks the three fields, sends the change and, once the server accepted it, gives the
// client the new password for its automatic re-login. Every outcome is a text in labelError;
// only 取消 or the frame's close button closes it.
class ZUBCONTROLS_EXPORT VakModifyPasswordDialog : public PQWidget
{
    Q_OBJECT
public:
    explicit VakModifyPasswordDialog(QWidget *parent = nullptr);
    ~VakModifyPasswordDialog() override;

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void logClick(const QString &button);

    Ui::VakModifyPasswordDialog *ui;
    // Tells a press of OK that is the second of a double click, or came on the heels of a result.
    DoubleClickGuard *clickGuard;
};

#endif // VAKMODIFYPASSWORDDIALOG_H
