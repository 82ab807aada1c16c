#ifndef VAKAPIDEBUGDIALOG_H
#define VAKAPIDEBUGDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class VakApiDebugDialog;
}
class QListWidgetItem;

// A developer's console for the trading service's HTTP API: pick an API, its URL (and for
// the login its form body) is filled from a template whose {name} placeholders take the
// values of the parameter table; send it as GET or POST, read the reply, and copy the keys
// of a JSON reply into the table (a login's access_token then fills the next request).
// Nothing in the client opens it; it is a plain window with the system frame.
class VakApiDebugDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VakApiDebugDialog(QWidget *parent = nullptr);
    ~VakApiDebugDialog() override;

    void AddApiItem(int type);
    void LoadApiList();
    // Stores the value under the first row whose name matches without regard to case, or
    // in a new row.
    void SetParam(const QString &name, const QString &value);
    // Replaces each row's {name} in the URL and the POST text by its value, case-sensitively.
    void ApplyParams();

    // How long a request sent from the console waits for its reply, in milliseconds.
    int requestTimeOut = 5000;

private slots:
    void on_listWidget_itemClicked(QListWidgetItem *item);
    void on_pushButton_clicked();
    void on_pushButtonExtract_clicked();

private:
    Ui::VakApiDebugDialog *ui;
};

#endif // VAKAPIDEBUGDIALOG_H
