#ifndef VAKCOMFIRMFRAME_H
#define VAKCOMFIRMFRAME_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QPoint>

class QAbstractButton;
class QLabel;
class ZubCommon;

// What the two confirmation dialogs share: a frameless window on a translucent background
// painted as the shadowed panel of the kit's frames, a title label that swallows double
// clicks, and dragging with the left button.
class ZUBCONTROLS_EXPORT VakComfirmFrame : public QDialog
{
    Q_OBJECT
public:
    explicit VakComfirmFrame(QWidget *parent = nullptr);

    // "Order text" of the expiry: a fixed expiry time ("...T...+zone") is shown as its
    // local date and clock time, anything else as it comes.
    static QString expiryText(const QString &cycle);

    // Esc ends the dialog like its close button, through closeEvent, so the dialog's own
    // close rules (timers stopped, an order request never cut short) hold for it too.
    void reject() override;

protected:
    // Called by the subclass once its form is set up.
    void setupFrame(QLabel *title, QAbstractButton *minButton, QAbstractButton *closeButton);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // "点击按钮" record of a button of this dialog.
    void logClick(const QObject *button);
    // The fee or odds line: the caption and 100 x p when 0 < p <= 100, else empty.
    static QString percentLine(const QString &caption, double p);
    // The line of a figure that may not have been read: "--" in its place until it was, since an
    // empty line would read as no fee.
    static QString figureLine(const QString &caption, double p, bool read);

    // A figure the dialog's money goes under (the trading fee, the sale odds), on a line of its own.
    // A read that failed keeps the figure known and is never taken for one of 0.
    struct ShownFigure
    {
        QString caption;
        double (ZubCommon::*reader)(bool *read);
        QLabel *line;
        double value = 0;
        bool read = false;    // value came from the service
        bool reading = false; // OK's read of it runs
    };
    // Reads the figure and shows its line.
    void showFigure(ShownFigure &figure);
    // At OK, which is off while the figure is read again: whether it was read and its line is still
    // the one on screen. If not, the line shows what is known now and message says why (changed).
    // ended is the dialog's own: closed while the read waited.
    bool figureStillShown(ShownFigure &figure, QAbstractButton *ok, QLabel *message, const QString &changed,
                          const bool &ended);

private:
    static bool readFigure(ShownFigure &figure);

    QLabel *titleLabel;
    bool mousePressed;
    QPoint mousePoint;
};

#endif // VAKCOMFIRMFRAME_H
