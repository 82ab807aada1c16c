#ifndef RANDOMDATA_H
#define RANDOMDATA_H

#include "zubchart_global.h"

#include <QVector>

#include <random>

// Reproducible sample series: the same seed gives the same numbers on every platform.
class ZUBCHART_EXPORT RanSeries
{
public:
    explicit RanSeries(int seed);

    // A random walk from startValue; each step lies in [minDelta, maxDelta]; the walk is kept
    // within [lowerLimit, upperLimit].
    QVector<double> getSeries(int len, double startValue, double minDelta, double maxDelta, double lowerLimit = -1e308,
                              double upperLimit = 1e308);
    // Independent values in [minValue, maxValue].
    QVector<double> getUniformSeries(int len, double minValue, double maxValue);
    // Chart times from startTime in steps of tickInc seconds, skipping Saturdays and Sundays
    // when weekDayOnly.
    QVector<double> getDateSeries(int len, double startTime, double tickInc, bool weekDayOnly = false);

    // Next number in [0, 1).
    double next();

private:
    std::mt19937 m_gen;
};

// A table of random columns.
class ZUBCHART_EXPORT RanTable
{
public:
    RanTable(int seed, int noOfCols, int noOfRows);

    void setCol(int col, double minValue, double maxValue);
    void setWalkCol(int col, double startValue, double minDelta, double maxDelta, double lowerLimit = -1e308,
                    double upperLimit = 1e308);
    void setDateCol(int col, double startTime, double tickInc, bool weekDayOnly = false);
    // Columns col .. col + 3 become high, low, open and close of a random walk: each open is the
    // previous close, each close the open plus a step in [minDelta, maxDelta], high and low
    // reach beyond both by up to a quarter of the step range; all within the limits.
    void setHLOCCols(int col, double startValue, double minDelta, double maxDelta, double lowerLimit = 0,
                     double upperLimit = 1e308);

    QVector<double> getCol(int col) const;
    int getColCount() const { return m_cols.size(); }
    int getRowCount() const { return m_rows; }

private:
    RanSeries m_random;
    int m_rows;
    QVector<QVector<double>> m_cols;
};

#endif // RANDOMDATA_H
