#ifndef SAMPLECHART_H
#define SAMPLECHART_H

#include "financechart.h"

#include <QString>
#include <QVector>

// A candlestick or line chart built the way the trading chart builds it, on sample data:
// used by the demo program, the render tests and the benchmarks.
namespace SampleChart {

struct Series
{
    QVector<double> time, price, open, close, low, high;
    int size() const { return time.size(); }
};

// count one-minute bars from 2016-07-08 09:00, a seeded random walk around 50.
Series makeSeries(int count, int seed = 7);

struct Options
{
    int width = 1000;
    int areaHeight = 520;
    int period = 1; // one minute
    bool candles = true;
    bool showSma1 = true, showSma2 = true, showBollinger = true;
    int sma1 = 5, sma2 = 10, bollinger = 10;
    bool showIndicator = false;
    QString indicator = QStringLiteral("MACD");
    // Live price marker on the newest bar.
    bool liveMarker = true;
    QString liveText; // empty: the newest price with two decimals
    bool liveUp = true;
};

// The chart of the slots [start, start + count) (count includes up to 10 lead-in slots).
FinanceChart *draw(const Series &s, int start, int count, const Options &o);
// The mouse cursor legend and lines on the chart's dynamic layer.
void track(FinanceChart *c, const Options &o, int mouseX, int mouseY);

} // namespace SampleChart

#endif // SAMPLECHART_H
