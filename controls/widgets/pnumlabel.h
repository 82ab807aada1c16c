#ifndef PNUMLABEL_H
#define PNUMLABEL_H

#include "zubcontrols_global.h"

#include <QLabel>
#include <QTimer>

// A number label that walks its shown value toward a new value in 100 ms steps (about 15
// steps, at least 0.01 each) while it is visible, and jumps at once while it is hidden. Its
// timer runs only while it walks.
class ZUBCONTROLS_EXPORT PNumLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PNumLabel(QWidget *parent = nullptr);
    ~PNumLabel() override;

    void SetPrefix(QString prefix);
    void SetDecimals(int decimals);
    void SetValue(double value);

    double currentValue() const { return current; }
    double targetValue() const { return target; }
    double stepValue() const { return step; }
    bool timerActive() const { return timer.isActive(); }

public slots:
    void onTimerTimeOut();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showCurrent();

    QTimer timer;
    QString prefix;
    bool firstShow;
    double current;
    double target;
    int decimals;
    double step;
    int interval;
    int duration;
};

#endif // PNUMLABEL_H
