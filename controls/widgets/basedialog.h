#ifndef BASEDIALOG_H
#define BASEDIALOG_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

namespace Ui {
class BaseDialog;
}
class PQWidget;

// The frameless modal frame of every page: a dark title bar with the edition mark, the
// title and the window buttons, a white body that receives the page, and a painted shadow.
// The caller keeps the frame on its stack:
//
//     BaseDialog frame;
//     SomePage page;
//     frame.AddMainControl(&page);
//     frame.SetButtonsVisableFlags(5);
//     frame.exec();   // 0 whichever way it closes; read the answer from the page
//
// Title-bar parts by bit: 1 minimise, 2 maximise, 4 title, 8 menu button, 16 icon; the
// close button always shows.
class ZUBCONTROLS_EXPORT BaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget *parent = nullptr);
    ~BaseDialog() override;

    enum TitleParts
    {
        PartMin = 1,
        PartMax = 2,
        PartTitle = 4,
        PartMenu = 8,
        PartIcon = 16
    };

    void AddMainControl(PQWidget *widget);
    void AddChildDialog(QDialog *dialog);
    void SetButtonsVisableFlags(int flags);
    void InitStyle();

    // Follow the frame's and the page's titles; connected in the constructor and in AddMainControl.
    void on_this_windowTitleChanged(const QString &text);
    void on_cui_windowTitleChanged(const QString &txet);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

public slots:
    void on_btnMenu_Close_clicked();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_Max_clicked();

private:
    Ui::BaseDialog *ui;
    QPoint mousePoint;
    bool mousePressed;
    bool max;
    QRect location;
    int flagsMask;
};

#endif // BASEDIALOG_H
