#ifndef VAKUSERINFOCONTROL_H
#define VAKUSERINFOCONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

namespace Ui {
class VakUserInfoControl;
}

// The account's personal and bank details: loaded from the server on the first show,
// edited and saved back, with the password change one button away. Used framed (from the
// user centre and the main window's account button) and unframed as a bottom-area page.
// Edition 250000 shows the personal rows read-only and cannot save; 400000 has no phone row.
class ZUBCONTROLS_EXPORT VakUserInfoControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakUserInfoControl(QWidget *parent = nullptr);
    ~VakUserInfoControl() override;

    void afterShown() override;

private slots:
    void on_pushButtonSaveinfo_clicked();
    void on_pushButtonModifyPassword_clicked();
    void on_pushCancel_clicked();

private:
    void fillBankCombo();
    void loadUserInfo();
    void logClick(const QString &button);

    Ui::VakUserInfoControl *ui;
};

#endif // VAKUSERINFOCONTROL_H
