#ifndef PQWIDGET_H
#define PQWIDGET_H

#include "zubcontrols_global.h"

#include <QWidget>

// Base of every page. afterShown() runs once, on the first show, wherever the page is shown
// (in a BaseDialog, in a page stack or in a tab); that is where pages load their data.
// Closing a page emits onClose(), which closes the frame that hosts it.
class ZUBCONTROLS_EXPORT PQWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PQWidget(QWidget *parent = nullptr);

    virtual void afterShown();

signals:
    void onClose();
    void shown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool firstShow;
};

#endif // PQWIDGET_H
