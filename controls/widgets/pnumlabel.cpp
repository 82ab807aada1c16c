/*
 * Shows a prefixed number that steps toward each new value on a timer while visible.
 */
#include "pnumlabel.h"

#include <QtMath>

// A duration of 1567 over an interval of 100 gives 15 steps per walk.
PNumLabel::PNumLabel(QWidget *parent)
    : QLabel(parent), firstShow(true), current(0), target(0), decimals(2), step(5.55), interval(100), duration(1567)
{
}

PNumLabel::~PNumLabel()
{
    timer.stop();
}

void PNumLabel::SetPrefix(QString text)
{
    prefix = text;
}

void PNumLabel::SetDecimals(int value)
{
    decimals = value;
}

void PNumLabel::SetValue(double value)
{
    target = value;
    if (isVisible()) {
        int steps = duration / interval;
        if (steps < 1)
            steps = 1;
        // The distance is spread over those steps: from 0 to 30 it is 2 per tick, reached in 1.5
        // s; from 0 to 0.05 it is raised to 0.01.
        step = qMax(0.01, qAbs(current - target) / steps);
        showCurrent();
        // At rest the timer stands still; a new value sets it walking again.
        if (!firstShow && current != target && !timer.isActive())
            timer.start(interval);
    } else {
        current = target;
        showCurrent();
    }
}

void PNumLabel::showEvent(QShowEvent *)
{
    if (!firstShow)
        return;
    showCurrent();
    firstShow = false;
    // Connected once, on the first show; SetValue starts the timer only after this.
    connect(&timer, &QTimer::timeout, this, &PNumLabel::onTimerTimeOut);
    timer.start(interval);
}

void PNumLabel::onTimerTimeOut()
{
    // Arrived, or nothing to walk to: no ticks until the next value.
    if (current == target) {
        timer.stop();
        return;
    }
    if (current < target) {
        current += step;
        // Clamps the last step so it never passes the target.
        if (current >= target)
            current = target;
    } else {
        current -= step;
        if (current <= target)
            current = target;
    }
    showCurrent();
    if (current == target)
        timer.stop();
}

void PNumLabel::showCurrent()
{
    setText(prefix + QString::number(current, 'f', decimals));
}
