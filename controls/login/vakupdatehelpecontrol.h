#ifndef VAKUPDATEHELPECONTROL_H
#define VAKUPDATEHELPECONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

class QGridLayout;
class QTextBrowser;

// The help page behind the main window's update tip: why the update check can fail and how
// to repair the name resolution of the network. A fixed document; nothing is fetched.
class ZUBCONTROLS_EXPORT VakUpdateHelpeControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakUpdateHelpeControl(QWidget *parent = nullptr);
    ~VakUpdateHelpeControl() override;

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QTextBrowser *textBrowser = nullptr;
    };
    Form *ui;
};

#endif // VAKUPDATEHELPECONTROL_H
