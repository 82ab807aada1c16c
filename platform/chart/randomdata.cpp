/*
 * Builds reproducible pseudo-random test data. RanSeries draws doubles in [0, 1) from a seeded
 * mt19937 and forms random walks, uniform series and time series from them. RanTable holds columns
 * that share one row count and fills them from one shared RanSeries, so the order of the set calls
 * decides which draws each column gets. The same seed and the same call order give the same table.
 */
#include "randomdata.h"

#include "chartdefs.h"

RanSeries::RanSeries(int seed) : m_gen(std::mt19937::result_type(seed)) {}

double RanSeries::next()
{
    // mt19937 itself is fully specified; std distributions are not, so scale by hand.
    return double(m_gen()) / 4294967296.0;
}

QVector<double> RanSeries::getSeries(int len, double startValue, double minDelta, double maxDelta, double lowerLimit,
                                     double upperLimit)
{
    QVector<double> out;
    out.reserve(qMax(0, len));
    double v = qBound(lowerLimit, startValue, upperLimit);
    for (int i = 0; i < len; ++i) {
        // The first value is the start value, clamped; each later step adds a delta from
        // [minDelta, maxDelta) and clamps again. Start 100, deltas -1 to 1 and a draw of 0.75 give
        // 100.5.
        if (i > 0)
            v = qBound(lowerLimit, v + minDelta + next() * (maxDelta - minDelta), upperLimit);
        out.append(v);
    }
    return out;
}

QVector<double> RanSeries::getUniformSeries(int len, double minValue, double maxValue)
{
    QVector<double> out;
    out.reserve(qMax(0, len));
    for (int i = 0; i < len; ++i)
        out.append(minValue + next() * (maxValue - minValue));
    return out;
}

QVector<double> RanSeries::getDateSeries(int len, double startTime, double tickInc, bool weekDayOnly)
{
    QVector<double> out;
    out.reserve(qMax(0, len));
    double t = startTime;
    auto weekend = [](double tv) {
        const int d = Chart::getChartWeekDay(tv);
        return d == 0 || d == 6;
    };
    for (int i = 0; i < len; ++i) {
        // Days 0 and 6 of Chart::getChartWeekDay are skipped tick by tick. The guard caps the loop
        // at one week of ticks plus 7, which is 14 steps for a daily tick, and the next time
        // continues from the shifted time.
        if (weekDayOnly && tickInc > 0)
            for (int guard = 0; weekend(t) && guard < 7 * 86400 / qMax(1.0, tickInc) + 7; ++guard)
                t += tickInc;
        out.append(t);
        t += tickInc;
    }
    return out;
}

RanTable::RanTable(int seed, int noOfCols, int noOfRows)
    : m_random(seed), m_rows(qMax(0, noOfRows)), m_cols(qMax(0, noOfCols), QVector<double>(qMax(0, noOfRows), 0.0))
{
}

void RanTable::setCol(int col, double minValue, double maxValue)
{
    // An out-of-range column is ignored, here and in the other setters.
    if (col >= 0 && col < m_cols.size())
        m_cols[col] = m_random.getUniformSeries(m_rows, minValue, maxValue);
}

void RanTable::setWalkCol(int col, double startValue, double minDelta, double maxDelta, double lowerLimit,
                          double upperLimit)
{
    if (col >= 0 && col < m_cols.size())
        m_cols[col] = m_random.getSeries(m_rows, startValue, minDelta, maxDelta, lowerLimit, upperLimit);
}

void RanTable::setDateCol(int col, double startTime, double tickInc, bool weekDayOnly)
{
    if (col >= 0 && col < m_cols.size())
        m_cols[col] = m_random.getDateSeries(m_rows, startTime, tickInc, weekDayOnly);
}

void RanTable::setHLOCCols(int col, double startValue, double minDelta, double maxDelta, double lowerLimit,
                           double upperLimit)
{
    // Four columns from col on are needed: high, low, open and close.
    if (col < 0 || col + 3 >= m_cols.size())
        return;
    // Each bar opens at the previous close, and its high and low reach up to a quarter of the
    // delta span beyond the body; deltas -2 to 2 give a reach of 1. Each row uses three draws.
    const double reach = (maxDelta - minDelta) / 4;
    double close = qBound(lowerLimit, startValue, upperLimit);
    for (int i = 0; i < m_rows; ++i) {
        const double open = close;
        close = qBound(lowerLimit, open + minDelta + m_random.next() * (maxDelta - minDelta), upperLimit);
        const double high = qBound(lowerLimit, qMax(open, close) + m_random.next() * reach, upperLimit);
        const double low = qBound(lowerLimit, qMin(open, close) - m_random.next() * reach, upperLimit);
        m_cols[col][i] = high;
        m_cols[col + 1][i] = low;
        m_cols[col + 2][i] = open;
        m_cols[col + 3][i] = close;
    }
}

QVector<double> RanTable::getCol(int col) const
{
    return col >= 0 && col < m_cols.size() ? m_cols[col] : QVector<double>();
}
