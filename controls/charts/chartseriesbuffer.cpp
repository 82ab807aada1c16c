/*
 * Keeps six fixed-size parallel arrays (time and five values) for one instrument and appends only
 * points newer than the newest stored time. The text overload converts times and hands them to the
 * numeric one, and the quote-record path puts records oldest first and feeds the text overload.
 * All appends therefore meet in appendPoint, the only place count grows.
 */
#include "chartseriesbuffer.h"

#include "chartdefs.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

ChartSeriesBuffer::ChartSeriesBuffer() : count(0)
{
    // Slots beyond count keep the no-value marker, and callers of getSeries see them because each
    // array is handed out whole.
    for (double *s : {timeSeries, values1, values2, values3, values4, values5})
        std::fill(s, s + Capacity, Chart::NoValue);
}

void ChartSeriesBuffer::setCode(const QString &code)
{
    this->code = code;
}

QString ChartSeriesBuffer::getCode() const
{
    return code;
}

double ChartSeriesBuffer::toChartTime(const QString &text)
{
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        return Chart::NoValue;
    return Chart::chartTime(dt);
}

const double *ChartSeriesBuffer::getSeries(int series) const
{
    switch (series) {
    case 0:
        return timeSeries;
    case 1:
        return values1;
    case 2:
        return values2;
    case 3:
        return values3;
    case 4:
        return values4;
    case 5:
        return values5;
    default:
        return nullptr;
    }
}

void ChartSeriesBuffer::appendPoint(double t, double a, double b, double c, double d, double e)
{
    // Worked case: at count 1000, dropped is 1000 - 950 + 1 = 51, so the 949 newest points move to
    // the front. Count becomes 949 and the new point lands in slot 949, which leaves 950 points.
    if (count >= Capacity) {
        const int dropped = Capacity - KeptOnOverflow + 1;
        for (double *s : {timeSeries, values1, values2, values3, values4, values5})
            std::memmove(s, s + dropped, sizeof(double) * (Capacity - dropped));
        count = KeptOnOverflow - 1;
    }
    timeSeries[count] = t;
    values1[count] = a;
    values2[count] = b;
    values3[count] = c;
    values4[count] = d;
    values5[count] = e;
    ++count;
}

int ChartSeriesBuffer::append(const QList<double> &times, const QList<double> &v1, const QList<double> &v2,
                              const QList<double> &v3, const QList<double> &v4, const QList<double> &v5)
{
    const int n = times.size();
    if (n == 0 || v1.size() != n || v2.size() != n || v3.size() != n || v4.size() != n || v5.size() != n)
        return 0;
    // With an empty buffer, slot 0 still holds the no-value marker, so last becomes 0 and any
    // positive time is accepted.
    double last = timeSeries[count > 0 ? count - 1 : 0];
    if (Chart::isNoValue(last))
        last = 0;
    // Because the newest input time must be later than last, the skip below always stops before n.
    // At least one point is therefore appended whenever the call gets past here.
    if (Chart::isNoValue(times.last()) || times.last() <= last)
        return 0;
    int first = 0;
    while (first < n && !(times.at(first) > last))
        ++first;
    if (first >= n)
        return 0;
    for (int i = first; i < n; ++i) {
        // A time that did not parse would stand as a newest time no later point can follow.
        if (Chart::isNoValue(times.at(i)))
            continue;
        appendPoint(times.at(i), v1.at(i), v2.at(i), v3.at(i), v4.at(i), v5.at(i));
    }
    return 1;
}

int ChartSeriesBuffer::append(const QStringList &times, const QList<double> &v1, const QList<double> &v2,
                              const QList<double> &v3, const QList<double> &v4, const QList<double> &v5)
{
    const int n = times.size();
    if (n == 0 || v1.size() != n || v2.size() != n || v3.size() != n || v4.size() != n || v5.size() != n)
        return 0;
    QList<double> chartTimes;
    chartTimes.reserve(n);
    for (const QString &t : times)
        chartTimes.append(toChartTime(t));
    return append(chartTimes, v1, v2, v3, v4, v5);
}

int ChartSeriesBuffer::appendQouteRecords(const QList<VakQouteDataView> &records)
{
    if (records.isEmpty())
        return 0;
    // Order is judged from the two end records only. For example, times 10:02, 10:01, 10:00 make
    // newestFirst true, so k = 0 reads the 10:00 record.
    const bool newestFirst = toChartTime(records.first().datetime) > toChartTime(records.last().datetime);
    QStringList times;
    QList<double> close, open, close2, low, high;
    for (int k = 0; k < records.size(); ++k) {
        const VakQouteDataView &r = records.at(newestFirst ? records.size() - 1 - k : k);
        times.append(r.datetime);
        close.append(r.close);
        open.append(r.open);
        close2.append(r.close);
        low.append(r.low);
        high.append(r.high);
    }
    return append(times, close, open, close2, low, high);
}

VakDataProvider::VakDataProvider(QObject *parent) : QObject(parent) {}
