#ifndef VAKFENGXIANTISHICONTROL_H
#define VAKFENGXIANTISHICONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

class QGridLayout;
class QTextBrowser;

// The risk notice that the login dialogs open: the risk disclosure and the user notice of
// the service, as a fixed document.
class ZUBCONTROLS_EXPORT VakFengXianTiShiControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakFengXianTiShiControl(QWidget *parent = nullptr);
    ~VakFengXianTiShiControl() override;

    void afterShown() override;

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QWidget *widget = nullptr;
        QTextBrowser *textBrowserTip = nullptr;
    };
    Form *ui;
};

#endif // VAKFENGXIANTISHICONTROL_H
