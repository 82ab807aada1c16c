#ifndef LOGINSETTINGSDIALOG_H
#define LOGINSETTINGSDIALOG_H

#include "zubcontrols_global.h"

#include <QDialog>

namespace Ui {
class LoginSettingsDialog;
}

// The network-settings dialog: a list of server lines with add, modify and delete, of which
// only Cancel acts so far. Constructing it runs it modally inside a frame of its own; the
// constructor returns once the frame has closed.
class ZUBCONTROLS_EXPORT LoginSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginSettingsDialog(QWidget *parent = nullptr);
    ~LoginSettingsDialog() override;

private slots:
    void on_pushButtonCancel_clicked();

private:
    Ui::LoginSettingsDialog *ui;
};

#endif // LOGINSETTINGSDIALOG_H
