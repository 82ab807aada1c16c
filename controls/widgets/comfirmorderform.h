#ifndef COMFIRMORDERFORM_H
#define COMFIRMORDERFORM_H

#include "zubcontrols_global.h"

#include <QWidget>

namespace Ui {
class ComfirmOrderForm;
}
class QTimer;

// An early order confirmation with a running server clock; kept by the library, not shown
// by any screen. `accepted` tells whoever opened it whether OK ended it.
class ZUBCONTROLS_EXPORT ComfirmOrderForm : public QWidget
{
    Q_OBJECT
public:
    explicit ComfirmOrderForm(QWidget *parent = nullptr);
    ~ComfirmOrderForm() override;

    Ui::ComfirmOrderForm *ui;
    QTimer *timer;
    bool accepted;

public slots:
    void onTimerTimeout();

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
};

#endif // COMFIRMORDERFORM_H
