/*
 * Implements chainable arithmetic on a chart series held in m_data. Each operation rewrites the
 * series in place and returns the object, so calls can be chained. Element-wise and scalar
 * operations run through two local helpers, which turn no-value operands and non-finite results
 * into no-value. Shift, window and running operations hand the series to Indicators and keep what
 * it returns.
 */
#include "arraymath.h"

#include "chartdefs.h"
#include "indicators.h"

#include <cmath>

using Chart::hasValue;
using Chart::NoValue;

namespace {

// The result keeps a's length. Positions past the end of b become no-value, as do positions where
// either side lacks a value. E.g. add with a = {1, 2, 3} and b = {4, 5} gives {5, 7, no-value}.
template <typename Fn> void combine(QVector<double> &a, const QVector<double> &b, Fn fn)
{
    for (int i = 0; i < a.size(); ++i) {
        if (i >= b.size() || !hasValue(a[i]) || !hasValue(b[i])) {
            a[i] = NoValue;
            continue;
        }
        const double r = fn(a[i], b[i]);
        a[i] = std::isfinite(r) ? r : NoValue;
    }
}

// Only slots that hold a value are passed to fn, so no-value slots stay as they are. Results such
// as inf or NaN are stored as no-value.
template <typename Fn> void each(QVector<double> &a, Fn fn)
{
    for (double &v : a)
        if (hasValue(v)) {
            const double r = fn(v);
            v = std::isfinite(r) ? r : NoValue;
        }
}

// A zero divisor yields no-value instead of an infinity or NaN.
double divide(double x, double y)
{
    return y == 0 ? NoValue : x / y;
}

} // namespace

ArrayMath::ArrayMath(const QVector<double> &data) : m_data(data) {}

// A null pointer or a non-positive count leaves the series empty.
ArrayMath::ArrayMath(const double *data, int count)
{
    if (data && count > 0)
        m_data = QVector<double>(data, data + count);
}

ArrayMath &ArrayMath::add(const QVector<double> &b)
{
    combine(m_data, b, [](double x, double y) { return x + y; });
    return *this;
}

ArrayMath &ArrayMath::add(double b)
{
    each(m_data, [b](double x) { return x + b; });
    return *this;
}

ArrayMath &ArrayMath::sub(const QVector<double> &b)
{
    combine(m_data, b, [](double x, double y) { return x - y; });
    return *this;
}

ArrayMath &ArrayMath::sub(double b)
{
    each(m_data, [b](double x) { return x - b; });
    return *this;
}

ArrayMath &ArrayMath::mul(const QVector<double> &b)
{
    combine(m_data, b, [](double x, double y) { return x * y; });
    return *this;
}

ArrayMath &ArrayMath::mul(double b)
{
    each(m_data, [b](double x) { return x * b; });
    return *this;
}

ArrayMath &ArrayMath::div(const QVector<double> &b)
{
    combine(m_data, b, divide);
    return *this;
}

ArrayMath &ArrayMath::div(double b)
{
    each(m_data, [b](double x) { return divide(x, b); });
    return *this;
}

ArrayMath &ArrayMath::abs()
{
    each(m_data, [](double x) { return std::fabs(x); });
    return *this;
}

ArrayMath &ArrayMath::shift(int n)
{
    m_data = Indicators::shift(m_data, n);
    return *this;
}

// prev is the series moved n values later, so sub gives x[i] - x[i-n]. Slots with no earlier value
// become no-value through combine.
ArrayMath &ArrayMath::delta(int n)
{
    const QVector<double> prev = Indicators::shift(m_data, n);
    return sub(prev);
}

// The same as delta, but divides instead. An earlier value of zero gives no-value through divide.
ArrayMath &ArrayMath::rate(int n)
{
    const QVector<double> prev = Indicators::shift(m_data, n);
    return div(prev);
}

ArrayMath &ArrayMath::acc()
{
    m_data = Indicators::acc(m_data);
    return *this;
}

ArrayMath &ArrayMath::movSum(int n)
{
    m_data = Indicators::movSum(m_data, n);
    return *this;
}

ArrayMath &ArrayMath::movAvg(int n)
{
    m_data = Indicators::sma(m_data, n);
    return *this;
}

ArrayMath &ArrayMath::movStdDev(int n)
{
    m_data = Indicators::movStdDev(m_data, n);
    return *this;
}

ArrayMath &ArrayMath::movMax(int n)
{
    m_data = Indicators::movMax(m_data, n);
    return *this;
}

ArrayMath &ArrayMath::movMin(int n)
{
    m_data = Indicators::movMin(m_data, n);
    return *this;
}

ArrayMath &ArrayMath::expAvg(double alpha)
{
    m_data = Indicators::expAvg(m_data, alpha);
    return *this;
}

// Only negative values are blanked, and existing no-value slots stay. The series keeps its length,
// so it stays aligned with the others.
ArrayMath &ArrayMath::selectGEZ()
{
    for (double &v : m_data)
        if (hasValue(v) && v < 0)
            v = NoValue;
    return *this;
}

ArrayMath &ArrayMath::selectLTZ()
{
    for (double &v : m_data)
        if (hasValue(v) && v >= 0)
            v = NoValue;
    return *this;
}

// A non-positive count leaves the series unchanged. E.g. prepend(2, 0) on {5} gives {0, 0, 5}.
ArrayMath &ArrayMath::prepend(int count, double value)
{
    if (count > 0)
        m_data = QVector<double>(count, value) + m_data;
    return *this;
}

// start is clamped to [0, size]. A negative len, or one that runs past the end, takes the rest.
// E.g. with size 10, trim(8, 5) sets len to 2 and keeps elements 8 and 9.
ArrayMath &ArrayMath::trim(int start, int len)
{
    start = qBound(0, start, m_data.size());
    if (len < 0 || start + len > m_data.size())
        len = m_data.size() - start;
    m_data = m_data.mid(start, len);
    return *this;
}
