#ifndef INDICATORS_H
#define INDICATORS_H

#include "zubchart_global.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Technical indicators over price series.
//
// Rules shared by every function here:
// - A bar takes part only when every input the indicator needs has a value there; bars with a
//   no-value input are skipped (the neighbours count as adjacent) and give no-value.
// - "n bars earlier", windows and running sums count values only (see ArrayMath).
// - Any division by zero gives no-value at that bar; a running sum skips such a term.
// - Moving averages: sma = mean of the last n values; ema = alpha 2 / (n + 1), seeded with the
//   sma of the first n values (so its first value is at the n-th value); expAvg (array
//   arithmetic) is seeded with the first value; Wilder smoothing = alpha 1 / n, seeded with the
//   sma of the first n values.
// - Standard deviations are population deviations (divide by n).
// Each indicator returns its lines in drawing order; the first named line is the legend name.
namespace Indicators {

struct Line
{
    QString name;
    QVector<double> values;
};
using Lines = QVector<Line>;

struct PriceData
{
    QVector<double> high, low, open, close, volume;
    int size() const { return close.size(); }
};

// Building blocks.
ZUBCHART_EXPORT QVector<double> sma(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> ema(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> expAvg(const QVector<double> &x, double alpha);
ZUBCHART_EXPORT QVector<double> wilder(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> movSum(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> movStdDev(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> movMax(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> movMin(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> shift(const QVector<double> &x, int n);
ZUBCHART_EXPORT QVector<double> acc(const QVector<double> &x);

// Overlays: upper and lower band (sma +- width * population deviation) and the middle line.
ZUBCHART_EXPORT Lines bollingerBand(const QVector<double> &close, int period, double width);

// The indicators of the chart options, with the arguments the chart passes.
ZUBCHART_EXPORT Lines macd(const QVector<double> &close, int period1, int period2, int signalPeriod);
ZUBCHART_EXPORT Lines accDist(const PriceData &d);
ZUBCHART_EXPORT Lines aroonOsc(const PriceData &d, int period);
ZUBCHART_EXPORT Lines aroon(const PriceData &d, int period);
ZUBCHART_EXPORT Lines adx(const PriceData &d, int period);
ZUBCHART_EXPORT Lines atr(const PriceData &d, int period);
ZUBCHART_EXPORT Lines bollingerWidth(const QVector<double> &close, int period, double width);
ZUBCHART_EXPORT Lines chaikinMoneyFlow(const PriceData &d, int period);
ZUBCHART_EXPORT Lines chaikinOscillator(const PriceData &d);
ZUBCHART_EXPORT Lines chaikinVolatility(const PriceData &d, int period1, int period2);
ZUBCHART_EXPORT Lines clv(const PriceData &d);
ZUBCHART_EXPORT Lines cci(const PriceData &d, int period);
ZUBCHART_EXPORT Lines dpo(const QVector<double> &close, int period);
ZUBCHART_EXPORT Lines donchianWidth(const PriceData &d, int period);
ZUBCHART_EXPORT Lines easeOfMovement(const PriceData &d, int period);
ZUBCHART_EXPORT Lines fastStochastic(const PriceData &d, int period1, int period2);
ZUBCHART_EXPORT Lines massIndex(const PriceData &d);
ZUBCHART_EXPORT Lines momentum(const QVector<double> &close, int period);
ZUBCHART_EXPORT Lines mfi(const PriceData &d, int period);
ZUBCHART_EXPORT Lines nvi(const PriceData &d, int signalPeriod);
ZUBCHART_EXPORT Lines obv(const PriceData &d);
// Percent change against the first close at or after baseIndex (the first drawn bar).
ZUBCHART_EXPORT Lines performance(const QVector<double> &close, int baseIndex = 0);
ZUBCHART_EXPORT Lines ppo(const QVector<double> &close, int period1, int period2, int signalPeriod);
ZUBCHART_EXPORT Lines pvo(const QVector<double> &volume, int period1, int period2, int signalPeriod);
ZUBCHART_EXPORT Lines pvi(const PriceData &d, int signalPeriod);
ZUBCHART_EXPORT Lines pvt(const PriceData &d);
ZUBCHART_EXPORT Lines roc(const QVector<double> &close, int period);
ZUBCHART_EXPORT Lines rsi(const QVector<double> &close, int period);
ZUBCHART_EXPORT Lines slowStochastic(const PriceData &d, int period1, int period2);
ZUBCHART_EXPORT Lines stochRSI(const QVector<double> &close, int period);
ZUBCHART_EXPORT Lines trix(const QVector<double> &close, int period);
ZUBCHART_EXPORT Lines ultimateOscillator(const PriceData &d, int period1, int period2, int period3);
// Up, down and flat volume (three lines, zero where the bar is of another kind).
ZUBCHART_EXPORT Lines volume(const PriceData &d);
ZUBCHART_EXPORT Lines williamR(const PriceData &d, int period);

// The 34 indicator codes, in the order the chart options list them.
ZUBCHART_EXPORT QStringList codes();
// One indicator by code with the chart's arguments; empty for an unknown code.
ZUBCHART_EXPORT Lines byCode(const QString &code, const PriceData &d, int firstDrawn = 0);

} // namespace Indicators

#endif // INDICATORS_H
