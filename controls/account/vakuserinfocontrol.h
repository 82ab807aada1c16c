#ifndef VAKUSERINFOCONTROL_H
#define VAKUSERINFOCONTROL_H

#include "pqwidget.h"
#include "vakuserinfo.h"
#include "zubcontrols_global.h"

class PageRead;

namespace Ui {
class VakUserInfoControl;
}

// The account's personal and bank details: loaded from the server on the first show,
// edited and saved back, with the password change one button away. Used framed (from the
// user centre and the main window's account button) and unframed as a bottom-area page.
// Edition 250000 shows the personal rows read-only and cannot save; 400000 has no phone row.
// A profile that did not load is asked for again at the next show and at a save, which sends
// nothing until one came, and once the service answers again while the page is shown. Every such
// read leaves alone the fields the user has typed in or chosen meanwhile.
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillBankCombo();
    // Reads the profile off the window's thread and says when it did not come; it fills only the
    // fields the user has not typed in.
    void loadForForm();
    // False when no profile came; the fields are then left as they were.
    bool loadUserInfo();
    void showProfile(const VakUserInfoView &info, bool keepTyped = false);
    void onServiceAnswering();
    void logClick(const QString &button);

    Ui::VakUserInfoControl *ui;
    // Whether the fields hold the account's profile; until they do, nothing is saved.
    bool profileLoaded = false;
    bool firstShowDone = false;
    // A save waits in a nested event loop, where a show or a click could start another
    // request on the same client.
    bool busy = false;
    // The sex and the bank chosen by the user since the fields last took a profile (a typed
    // line edit says so itself).
    bool sexChosen = false;
    bool bankChosen = false;
    PageRead *profileRead;
};

#endif // VAKUSERINFOCONTROL_H
