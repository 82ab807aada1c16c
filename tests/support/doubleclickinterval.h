#ifndef DOUBLECLICKINTERVAL_H
#define DOUBLECLICKINTERVAL_H

#include <QApplication>

// The double-click interval of a test, and the one before it again after.
class DoubleClickInterval
{
public:
    explicit DoubleClickInterval(int ms) : before(QApplication::doubleClickInterval())
    {
        QApplication::setDoubleClickInterval(ms);
    }
    ~DoubleClickInterval() { QApplication::setDoubleClickInterval(before); }

private:
    const int before;
};

#endif // DOUBLECLICKINTERVAL_H
