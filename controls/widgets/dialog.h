#ifndef DIALOG_H
#define DIALOG_H

#include "zubcontrols_global.h"

#include <QDialog>

namespace Ui {
class Dialog;
}

// An empty dialog form kept by the library.
class ZUBCONTROLS_EXPORT Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog(QWidget *parent = nullptr);
    ~Dialog() override;

    Ui::Dialog *ui;
};

#endif // DIALOG_H
