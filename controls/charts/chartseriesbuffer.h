#ifndef CHARTSERIESBUFFER_H
#define CHARTSERIESBUFFER_H

#include "zubcontrols_global.h"

#include "vakqoutedata.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Six parallel chart series (time and five values) of one instrument in fixed arrays, so that
// appending never allocates. Holds up to 1000 points; when full, the oldest 51 are dropped
// and it runs on between 950 and 1000 points. Slots not yet written hold the no-value marker.
class ZUBCONTROLS_EXPORT ChartSeriesBuffer
{
public:
    static constexpr int Capacity = 1000;
    // Points kept when a full buffer takes one more: the newest 949 and the new one.
    static constexpr int KeptOnOverflow = 950;

    ChartSeriesBuffer();

    void setCode(const QString &code);
    QString getCode() const;

    // Chart time of a "yyyy-MM-dd hh:mm:ss" text; the no-value marker when it does not parse.
    static double toChartTime(const QString &text);

    // Appends the points newer than the newest stored one (input in rising time order, all
    // lists of equal length); 1 when at least one point was appended, else 0 and nothing changes.
    int append(const QList<double> &times, const QList<double> &v1, const QList<double> &v2, const QList<double> &v3,
               const QList<double> &v4, const QList<double> &v5);
    int append(const QStringList &times, const QList<double> &v1, const QList<double> &v2, const QList<double> &v3,
               const QList<double> &v4, const QList<double> &v5);
    // Quote records as close, open, close, low, high, oldest first whatever the list's order.
    int appendQouteRecords(const QList<VakQouteDataView> &records);

    int getCount() const { return count; }
    // The time series and value series 1 to 5 (series 0 is the time), Capacity slots each.
    const double *getSeries(int series) const;

private:
    void appendPoint(double t, double a, double b, double c, double d, double e);

    double timeSeries[Capacity];
    double values1[Capacity];
    double values2[Capacity];
    double values3[Capacity];
    double values4[Capacity];
    double values5[Capacity];
    int count;
    QString code;
};

// Placeholder object of the chart data unit; it carries no data.
class ZUBCONTROLS_EXPORT VakDataProvider : public QObject
{
    Q_OBJECT
public:
    explicit VakDataProvider(QObject *parent = nullptr);
};

#endif // CHARTSERIESBUFFER_H
