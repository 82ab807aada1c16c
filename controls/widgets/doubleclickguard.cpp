#include "doubleclickguard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

DoubleClickGuard::DoubleClickGuard(QObject *parent) : QObject(parent)
{
    clock.start();
}

void DoubleClickGuard::watch(QAbstractButton *button)
{
    button->installEventFilter(this);
}

void DoubleClickGuard::notePress()
{
    previousPress = lastPress;
    lastPress = clock.elapsed();
    pressSinceClick = true;
}

bool DoubleClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A button that is off still sees the presses that fall on it here, but none of them becomes
    // a click: noted, it would be taken for the press of the next click made without one (Return).
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && !widget->isEnabled())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double click arrives as this
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            notePress();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
            notePress();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool DoubleClickGuard::tooSoon()
{
    if (!pressSinceClick)
        notePress();
    pressSinceClick = false;
    const qint64 interval = QApplication::doubleClickInterval();
    // A press made while the last action still ran (negative difference) counts as too soon.
    return (previousPress >= 0 && lastPress - previousPress < interval) ||
           (lastActionEnd >= 0 && lastPress - lastActionEnd < interval);
}

void DoubleClickGuard::actionEnded()
{
    lastActionEnd = clock.elapsed();
}
