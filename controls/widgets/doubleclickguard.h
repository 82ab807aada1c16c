#ifndef DOUBLECLICKGUARD_H
#define DOUBLECLICKGUARD_H

#include "zubcontrols_global.h"

#include <QElapsedTimer>
#include <QObject>

class QAbstractButton;

// Tells the click of a fresh press from the second click of a double click on buttons that send
// money. Presses are timed as they arrive, as the window system times a double click: from press
// to press, however long either is held; a click is also too soon when its press came within the
// interval after the action of an earlier click ended, since its result was not on screen before.
class ZUBCONTROLS_EXPORT DoubleClickGuard : public QObject
{
    Q_OBJECT
public:
    explicit DoubleClickGuard(QObject *parent = nullptr);

    // Presses of every watched button count as presses of one button (a page's OK and the button
    // that takes its place).
    void watch(QAbstractButton *button);
    // At a watched button's click: whether the press that made it came within the double-click
    // interval of the previous press or of the end of the last action.
    bool tooSoon();
    // The action of a click ended now; its result is on screen from here.
    void actionEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notePress();

    QElapsedTimer clock;
    qint64 previousPress = -1;
    qint64 lastPress = -1;
    qint64 lastActionEnd = -1;
    // A click comes without a press of its own when it is made by the program or a shortcut.
    bool pressSinceClick = false;
};

#endif // DOUBLECLICKGUARD_H
