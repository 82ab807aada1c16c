#ifndef NOTIFYDIALOG_H
#define NOTIFYDIALOG_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QPoint>

namespace Ui {
class NotifyDialog;
}
class QPropertyAnimation;
class QTimer;

// A toast: slides up into the bottom-right corner of the available desktop area within
// 2 s, stays 5 s and slides away again within 2 s. Grabbing and moving it locks it in place
// until its close button is used. Created with new and no parent and shown with show();
// it deletes itself once it has closed.
class ZUBCONTROLS_EXPORT NotifyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NotifyDialog(QWidget *parent = nullptr);
    NotifyDialog(QWidget *parent, QString title, QString text, int delay);
    ~NotifyDialog() override;

    bool isLocked() const { return locked; }

    // Test seam: runs every toast's timeline (slide, stay, restart after unlocking) at this
    // fraction of real time; 1 is real time.
    static void setTimeScale(double scale);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

public slots:
    void CloseAnimation();
    void ClearAll();

private slots:
    void on_btnMenu_Lock_clicked();
    void on_btnMenu_Close_clicked();

private:
    void init();
    void setLocked(bool lock);

    Ui::NotifyDialog *ui;
    QPropertyAnimation *animation;
    QTimer *timer;
    QPoint mousePoint;
    bool mousePressed;
    bool locked;
    bool firstShow;
    int delaySeconds;
};

#endif // NOTIFYDIALOG_H
