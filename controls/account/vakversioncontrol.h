#ifndef VAKVERSIONCONTROL_H
#define VAKVERSIONCONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QTextBrowser;

// The version notes: which edition and version of the client runs, what changed in it and in
// earlier versions. A fixed document whose placeholders are filled on the first show from the
// client's version text, the edition table and the edition's what's-new files.
class ZUBCONTROLS_EXPORT VakVersionControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakVersionControl(QWidget *parent = nullptr);
    ~VakVersionControl() override;

    void afterShown() override;

private slots:
    void on_pushButtonOK_clicked();

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QTextBrowser *textBrowser = nullptr;
        QWidget *widget = nullptr;
        QHBoxLayout *horizontalLayout_11 = nullptr;
        QPushButton *pushButtonOK = nullptr;
    };
    Form *ui;
};

#endif // VAKVERSIONCONTROL_H
