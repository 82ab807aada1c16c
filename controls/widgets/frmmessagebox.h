#ifndef FRMMESSAGEBOX_H
#define FRMMESSAGEBOX_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QPoint>

namespace Ui {
class frmMessageBox;
}

// The client's modal message box: kind 0 information, 1 question (with Cancel), 2 error.
// Created with new and no parent, it deletes itself once closed:
//
//     auto *box = new frmMessageBox;
//     box->SetMessage(tr("..."), 0);
//     box->exec();   // 1 after OK, 0 after Cancel, the close button or Esc
class ZUBCONTROLS_EXPORT frmMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit frmMessageBox(QWidget *parent = nullptr);
    ~frmMessageBox() override;

    enum Kind
    {
        Information = 0,
        Question = 1,
        Error = 2
    };

    void SetMessage(const QString &msg, int type);

    int exec() override;

    // Test seam: the next exec() of any box returns this answer at once, without a modal
    // loop, and the box closes (and deletes itself) as after a click. -1 clears it.
    static void setNextAnswer(int answer);
    // The text and kind of the last box that ran exec(), for tests.
    static QString lastMessage();
    static int lastKind();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private slots:
    void on_btnOk_clicked();

private:
    void fitMessage();

    Ui::frmMessageBox *ui;
    QPoint mousePoint;
    bool mousePressed;
    int kind;
    int formInfoHeight;
};

#endif // FRMMESSAGEBOX_H
