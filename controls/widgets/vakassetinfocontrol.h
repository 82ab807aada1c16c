#ifndef VAKASSETINFOCONTROL_H
#define VAKASSETINFOCONTROL_H

#include "zubcontrols_global.h"

#include <QWidget>

namespace Ui {
class VakAssetInfoControl;
}

// An empty asset-information page kept by the library.
class ZUBCONTROLS_EXPORT VakAssetInfoControl : public QWidget
{
    Q_OBJECT
public:
    explicit VakAssetInfoControl(QWidget *parent = nullptr);
    ~VakAssetInfoControl() override;

    Ui::VakAssetInfoControl *ui;
};

#endif // VAKASSETINFOCONTROL_H
