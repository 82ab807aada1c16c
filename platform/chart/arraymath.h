#ifndef ARRAYMATH_H
#define ARRAYMATH_H

#include "zubchart_global.h"

#include <QVector>

// Chainable array arithmetic over chart series.
//
// No-value (Chart::NoValue) rules, the same for every operation:
// - element-wise operations give no-value where either operand is no-value, and a division
//   by zero gives no-value;
// - window, shift and running operations work on the values only: no-value slots are skipped
//   (a window of n holds the last n values, "n earlier" is n values earlier) and stay no-value.
class ZUBCHART_EXPORT ArrayMath
{
public:
    ArrayMath() = default;
    explicit ArrayMath(const QVector<double> &data);
    ArrayMath(const double *data, int count);

    ArrayMath &add(const QVector<double> &b);
    ArrayMath &add(double b);
    ArrayMath &sub(const QVector<double> &b);
    ArrayMath &sub(double b);
    ArrayMath &mul(const QVector<double> &b);
    ArrayMath &mul(double b);
    ArrayMath &div(const QVector<double> &b);
    ArrayMath &div(double b);
    ArrayMath &abs();

    // Each value moves n values later; the first n values become no-value (n < 0: earlier,
    // the last -n values become no-value).
    ArrayMath &shift(int n = 1);
    // value - the value n values earlier.
    ArrayMath &delta(int n = 1);
    // value / the value n values earlier.
    ArrayMath &rate(int n = 1);
    // Running sum.
    ArrayMath &acc();

    // Moving windows of n values; the first n - 1 values of the window become no-value.
    ArrayMath &movSum(int n);
    ArrayMath &movAvg(int n);
    // Population standard deviation (divides by n).
    ArrayMath &movStdDev(int n);
    ArrayMath &movMax(int n);
    ArrayMath &movMin(int n);
    // Exponential average E = E' + alpha * (x - E'), seeded with the first value (E0 = x0).
    ArrayMath &expAvg(double alpha);

    // Keeps values >= 0 (others no-value) / values < 0.
    ArrayMath &selectGEZ();
    ArrayMath &selectLTZ();
    // count copies of value before the first element.
    ArrayMath &prepend(int count, double value);
    // The sub-array [start, start + len).
    ArrayMath &trim(int start, int len = -1);

    QVector<double> result() const { return m_data; }
    operator QVector<double>() const { return m_data; }
    int size() const { return m_data.size(); }

private:
    QVector<double> m_data;
};

#endif // ARRAYMATH_H
