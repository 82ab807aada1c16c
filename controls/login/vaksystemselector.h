#ifndef VAKSYSTEMSELECTOR_H
#define VAKSYSTEMSELECTOR_H

#include "pqwidget.h"
#include "vaktypes.h"
#include "zubcontrols_global.h"

namespace Ui {
class VakSystemSelector;
}
class PQRadioButton;

// The edition selector of the test edition: the tester picks one of twenty editions and a
// currency symbol; the start-up program reads the public members after the frame closed.
// "系统配置" starts the separate configuration tool from the application folder.
class ZUBCONTROLS_EXPORT VakSystemSelector : public PQWidget
{
    Q_OBJECT
public:
    explicit VakSystemSelector(QWidget *parent = nullptr);
    ~VakSystemSelector() override;

    bool accepted;
    VakSystem selectedSystem;
    int balanceType;

    void afterShown() override;
    void loadSystem();
    PQRadioButton *buildSystemRadioButton(VakSystem id, bool checked);

    // The file name of the configuration tool in the application folder.
    static QString configToolFileName();

private slots:
    void on_pushButton_clicked();
    void on_radioButtonCNY_clicked(bool checked);
    void on_radioButtonUSD_clicked(bool checked);
    void on_radioButton_build_clicked(bool checked);
    void on_pushButtonSystemConfig_clicked();

private:
    Ui::VakSystemSelector *ui;
};

#endif // VAKSYSTEMSELECTOR_H
