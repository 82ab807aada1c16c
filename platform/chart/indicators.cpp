#include "indicators.h"

#include "chartdefs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

using Chart::hasValue;
using Chart::NoValue;

namespace {

using Vec = QVector<double>;

Vec noValues(int n)
{
    return Vec(qMax(0, n), NoValue);
}

// Indexes where every input has a value.
QVector<int> validIndex(std::initializer_list<const Vec *> inputs)
{
    int n = -1;
    for (const Vec *v : inputs)
        n = n < 0 ? v->size() : qMin(n, v->size());
    QVector<int> idx;
    idx.reserve(qMax(0, n));
    for (int i = 0; i < n; ++i) {
        bool ok = true;
        for (const Vec *v : inputs)
            if (!hasValue(v->at(i))) {
                ok = false;
                break;
            }
        if (ok)
            idx.append(i);
    }
    return idx;
}

Vec pick(const Vec &x, const QVector<int> &idx)
{
    Vec out(idx.size());
    for (int k = 0; k < idx.size(); ++k)
        out[k] = x.at(idx.at(k));
    return out;
}

Vec expand(const Vec &dense, const QVector<int> &idx, int n)
{
    Vec out = noValues(n);
    for (int k = 0; k < idx.size() && k < dense.size(); ++k)
        out[idx.at(k)] = dense.at(k);
    return out;
}

// Runs fn on the values of x only and puts the results back in their slots.
Vec onValues(const Vec &x, const std::function<Vec(const Vec &)> &fn)
{
    const QVector<int> idx = validIndex({&x});
    return expand(fn(pick(x, idx)), idx, x.size());
}

double ratio(double a, double b)
{
    if (!hasValue(a) || !hasValue(b) || b == 0)
        return NoValue;
    const double r = a / b;
    return std::isfinite(r) ? r : NoValue;
}

// Element-wise combination; no-value in, no-value out.
Vec zip(const Vec &a, const Vec &b, const std::function<double(double, double)> &fn)
{
    const int n = qMin(a.size(), b.size());
    Vec out = noValues(n);
    for (int i = 0; i < n; ++i)
        if (hasValue(a[i]) && hasValue(b[i])) {
            const double r = fn(a[i], b[i]);
            out[i] = std::isfinite(r) ? r : NoValue;
        }
    return out;
}

Vec map(const Vec &a, const std::function<double(double)> &fn)
{
    Vec out = noValues(a.size());
    for (int i = 0; i < a.size(); ++i)
        if (hasValue(a[i])) {
            const double r = fn(a[i]);
            out[i] = std::isfinite(r) ? r : NoValue;
        }
    return out;
}

// ---- dense cores (inputs hold values only) ----

// Window mean taken relative to the window's first value, so a flat window gives its value exactly.
double windowMean(const Vec &c, int from, int n)
{
    const double a = c[from];
    double s = 0;
    for (int j = from; j < from + n; ++j)
        s += c[j] - a;
    return a + s / n;
}

Vec smaDense(const Vec &c, int n)
{
    Vec out = noValues(c.size());
    if (n <= 0)
        return out;
    for (int i = n - 1; i < c.size(); ++i)
        out[i] = windowMean(c, i - n + 1, n);
    return out;
}

Vec stdDevDense(const Vec &c, int n)
{
    Vec out = noValues(c.size());
    if (n <= 0)
        return out;
    for (int i = n - 1; i < c.size(); ++i) {
        const double m = windowMean(c, i - n + 1, n);
        double s = 0;
        for (int j = i - n + 1; j <= i; ++j)
            s += (c[j] - m) * (c[j] - m);
        out[i] = std::sqrt(s / n);
    }
    return out;
}

Vec sumDense(const Vec &c, int n)
{
    Vec out = noValues(c.size());
    if (n <= 0)
        return out;
    for (int i = n - 1; i < c.size(); ++i) {
        double s = 0;
        for (int j = i - n + 1; j <= i; ++j)
            s += c[j];
        out[i] = s;
    }
    return out;
}

Vec extremeDense(const Vec &c, int n, bool takeMax)
{
    Vec out = noValues(c.size());
    if (n <= 0)
        return out;
    for (int i = n - 1; i < c.size(); ++i) {
        double e = c[i - n + 1];
        for (int j = i - n + 2; j <= i; ++j)
            e = takeMax ? qMax(e, c[j]) : qMin(e, c[j]);
        out[i] = e;
    }
    return out;
}

// Recursive average E = E' + alpha * (x - E') from a seed at index `seedAt`.
Vec recurse(const Vec &c, double alpha, int seedAt, double seed)
{
    Vec out = noValues(c.size());
    if (seedAt < 0 || seedAt >= c.size())
        return out;
    double e = seed;
    out[seedAt] = e;
    for (int i = seedAt + 1; i < c.size(); ++i) {
        e += alpha * (c[i] - e);
        out[i] = e;
    }
    return out;
}

Vec emaDense(const Vec &c, int n)
{
    if (n <= 0 || c.size() < n)
        return noValues(c.size());
    return recurse(c, 2.0 / (n + 1), n - 1, windowMean(c, 0, n));
}

Vec wilderDense(const Vec &c, int n)
{
    if (n <= 0 || c.size() < n)
        return noValues(c.size());
    return recurse(c, 1.0 / n, n - 1, windowMean(c, 0, n));
}

// n > 0 moves values later (the first n become no-value), n < 0 earlier (the last -n do).
Vec shiftDense(const Vec &c, int n)
{
    Vec out = noValues(c.size());
    for (int i = qMax(0, n); i < c.size() && i - n < c.size(); ++i)
        out[i] = c[i - n];
    return out;
}

QString periodName(const char *name, std::initializer_list<double> args)
{
    QStringList parts;
    for (double a : args)
        parts << QString::number(a, 'g', 6);
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name), parts.join(QStringLiteral(", ")));
}

// Close location value ((C - L) - (H - C)) / (H - L); no-value when H = L.
Vec clvOf(const Vec &h, const Vec &l, const Vec &c)
{
    const int n = qMin(h.size(), qMin(l.size(), c.size()));
    Vec out = noValues(n);
    for (int i = 0; i < n; ++i)
        if (hasValue(h[i]) && hasValue(l[i]) && hasValue(c[i]))
            out[i] = ratio((c[i] - l[i]) - (h[i] - c[i]), h[i] - l[i]);
    return out;
}

// Accumulation/distribution line on dense inputs.
Vec accDistDense(const Vec &h, const Vec &l, const Vec &c, const Vec &v)
{
    const Vec clv = clvOf(h, l, c);
    return Indicators::acc(zip(clv, v, [](double a, double b) { return a * b; }));
}

// %K of a stochastic on dense inputs.
Vec fastK(const Vec &h, const Vec &l, const Vec &c, int n)
{
    const Vec hh = extremeDense(h, n, true);
    const Vec ll = extremeDense(l, n, false);
    Vec out = noValues(c.size());
    for (int i = 0; i < c.size(); ++i)
        if (hasValue(hh[i])) {
            const double r = ratio(c[i] - ll[i], hh[i] - ll[i]);
            out[i] = hasValue(r) ? 100.0 * r : NoValue;
        }
    return out;
}

// Runs fn on the bars where high, low, open, close and volume (as many as needed) have values.
struct Bars
{
    QVector<int> idx;
    Vec h, l, o, c, v;
    int n = 0; // size of the caller's arrays
    Vec back(const Vec &dense) const { return expand(dense, idx, n); }
};

Bars bars(const Indicators::PriceData &d, bool needHigh, bool needLow, bool needVolume)
{
    Bars b;
    b.n = d.close.size();
    // Arrays shorter than close count as missing values beyond their end.
    Vec hi = d.high, lo = d.low, vo = d.volume;
    if (needHigh)
        hi.resize(b.n), std::fill(hi.begin() + qMin(d.high.size(), b.n), hi.end(), NoValue);
    if (needLow)
        lo.resize(b.n), std::fill(lo.begin() + qMin(d.low.size(), b.n), lo.end(), NoValue);
    if (needVolume)
        vo.resize(b.n), std::fill(vo.begin() + qMin(d.volume.size(), b.n), vo.end(), NoValue);
    for (int i = 0; i < b.n; ++i) {
        if (!hasValue(d.close[i]))
            continue;
        if (needHigh && !hasValue(hi[i]))
            continue;
        if (needLow && !hasValue(lo[i]))
            continue;
        if (needVolume && !hasValue(vo[i]))
            continue;
        b.idx.append(i);
    }
    b.c = pick(d.close, b.idx);
    if (needHigh)
        b.h = pick(hi, b.idx);
    if (needLow)
        b.l = pick(lo, b.idx);
    if (needVolume)
        b.v = pick(vo, b.idx);
    return b;
}

// Lines computed in a dense space, put back into the caller's slots.
Indicators::Lines back(const Bars &b, const Indicators::Lines &dense)
{
    Indicators::Lines out;
    for (const Indicators::Line &line : dense)
        out.append({line.name, b.back(line.values)});
    return out;
}

Indicators::Lines backIdx(const QVector<int> &idx, int n, const Indicators::Lines &dense)
{
    Indicators::Lines out;
    for (const Indicators::Line &line : dense)
        out.append({line.name, expand(line.values, idx, n)});
    return out;
}

// Oscillator of two emas with a signal line and the divergence between them, in percent of the
// slower average when `percent` is set.
Indicators::Lines emaOscillator(const Vec &x, int period1, int period2, int signalPeriod, const char *name,
                                bool percent)
{
    const QVector<int> idx = validIndex({&x});
    const Vec c = pick(x, idx);
    const int fast = qMin(period1, period2), slow = qMax(period1, period2);
    const Vec ef = emaDense(c, fast), es = emaDense(c, slow);
    const Vec line = zip(
        ef, es, [percent](double f, double s) { return percent ? (s == 0 ? NoValue : (f - s) / s * 100.0) : f - s; });
    const Vec signal = Indicators::ema(line, signalPeriod);
    const Vec div = zip(line, signal, [](double a, double b) { return a - b; });
    return backIdx(idx, x.size(),
                   {{QStringLiteral("Divergence"), div},
                    {periodName(name, {double(period1), double(period2)}), line},
                    {periodName("EXP", {double(signalPeriod)}), signal}});
}

// Negative / positive volume index: the index moves with the close only on bars whose volume
// fell (negative) or rose (positive); it starts at 1000.
Indicators::Lines volumeIndex(const Indicators::PriceData &d, int signalPeriod, bool positive)
{
    const Bars b = bars(d, false, false, true);
    Vec idx = noValues(b.c.size());
    double level = 1000;
    for (int i = 0; i < b.c.size(); ++i) {
        if (i > 0 && (positive ? b.v[i] > b.v[i - 1] : b.v[i] < b.v[i - 1])) {
            const double r = ratio(b.c[i], b.c[i - 1]);
            if (!hasValue(r))
                continue; // previous close 0: no value here, the level carries on
            level *= r;
        }
        idx[i] = level;
    }
    const char *name = positive ? "PVI" : "NVI";
    return back(b, {{QLatin1String(name), idx},
                    {periodName(positive ? "PVI EMA" : "NVI EMA", {double(signalPeriod)}),
                     Indicators::ema(idx, signalPeriod)}});
}

// Bars since the highest high / lowest low within the last n + 1 bars (the latest on ties).
Vec aroonLine(const Vec &x, int n, bool up)
{
    Vec out = noValues(x.size());
    if (n <= 0)
        return out;
    for (int i = n; i < x.size(); ++i) {
        int best = i;
        for (int j = i; j >= i - n; --j)
            if (up ? x[j] > x[best] : x[j] < x[best])
                best = j;
        out[i] = 100.0 * (n - (i - best)) / n;
    }
    return out;
}

// True range; the first bar has no previous close and uses high - low.
Vec trueRange(const Vec &h, const Vec &l, const Vec &c)
{
    Vec tr(c.size());
    for (int i = 0; i < c.size(); ++i)
        tr[i] = i == 0 ? h[i] - l[i] : qMax(h[i], c[i - 1]) - qMin(l[i], c[i - 1]);
    return tr;
}

Vec rsiDense(const Vec &c, int n)
{
    Vec out = noValues(c.size());
    if (c.size() < 2 || n <= 0)
        return out;
    Vec gain(c.size() - 1), loss(c.size() - 1);
    for (int i = 1; i < c.size(); ++i) {
        const double d = c[i] - c[i - 1];
        gain[i - 1] = d > 0 ? d : 0;
        loss[i - 1] = d < 0 ? -d : 0;
    }
    const Vec g = wilderDense(gain, n), l = wilderDense(loss, n);
    // 100 * G / (G + L) equals 100 - 100 / (1 + G / L) and stays defined when L = 0.
    for (int i = 0; i < g.size(); ++i)
        if (hasValue(g[i]))
            out[i + 1] = ratio(100.0 * g[i], g[i] + l[i]);
    return out;
}

} // namespace

namespace Indicators {

QVector<double> sma(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return smaDense(c, n); });
}

QVector<double> ema(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return emaDense(c, n); });
}

QVector<double> expAvg(const QVector<double> &x, double alpha)
{
    return onValues(x, [alpha](const Vec &c) { return c.isEmpty() ? c : recurse(c, alpha, 0, c[0]); });
}

QVector<double> wilder(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return wilderDense(c, n); });
}

QVector<double> movSum(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return sumDense(c, n); });
}

QVector<double> movStdDev(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return stdDevDense(c, n); });
}

QVector<double> movMax(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return extremeDense(c, n, true); });
}

QVector<double> movMin(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return extremeDense(c, n, false); });
}

QVector<double> shift(const QVector<double> &x, int n)
{
    return onValues(x, [n](const Vec &c) { return shiftDense(c, n); });
}

QVector<double> acc(const QVector<double> &x)
{
    return onValues(x, [](const Vec &c) {
        Vec out(c.size());
        double s = 0;
        for (int i = 0; i < c.size(); ++i)
            out[i] = s += c[i];
        return out;
    });
}

Lines bollingerBand(const QVector<double> &close, int period, double width)
{
    const Vec mid = sma(close, period);
    const Vec sd = movStdDev(close, period);
    const Vec upper = zip(mid, sd, [width](double m, double s) { return m + width * s; });
    const Vec lower = zip(mid, sd, [width](double m, double s) { return m - width * s; });
    return {{periodName("Bollinger Band", {double(period), width}), upper}, {QString(), lower}, {QString(), mid}};
}

Lines macd(const QVector<double> &close, int period1, int period2, int signalPeriod)
{
    return emaOscillator(close, period1, period2, signalPeriod, "MACD", false);
}

Lines ppo(const QVector<double> &close, int period1, int period2, int signalPeriod)
{
    return emaOscillator(close, period1, period2, signalPeriod, "PPO", true);
}

Lines pvo(const QVector<double> &volume, int period1, int period2, int signalPeriod)
{
    return emaOscillator(volume, period1, period2, signalPeriod, "PVO", true);
}

Lines accDist(const PriceData &d)
{
    const Bars b = bars(d, true, true, true);
    return back(b, {{QStringLiteral("Accumulation/Distribution"), accDistDense(b.h, b.l, b.c, b.v)}});
}

Lines aroon(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    return back(b, {{periodName("Aroon Up", {double(period)}), aroonLine(b.h, period, true)},
                    {periodName("Aroon Down", {double(period)}), aroonLine(b.l, period, false)}});
}

Lines aroonOsc(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec osc =
        zip(aroonLine(b.h, period, true), aroonLine(b.l, period, false), [](double u, double w) { return u - w; });
    return back(b, {{periodName("Aroon Oscillator", {double(period)}), osc}});
}

Lines adx(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const int n = b.c.size();
    // Directional movement and true range from the second bar on.
    Vec plusDm, minusDm, tr;
    for (int i = 1; i < n; ++i) {
        const double up = b.h[i] - b.h[i - 1];
        const double down = b.l[i - 1] - b.l[i];
        plusDm.append(up > down && up > 0 ? up : 0);
        minusDm.append(down > up && down > 0 ? down : 0);
        tr.append(qMax(b.h[i], b.c[i - 1]) - qMin(b.l[i], b.c[i - 1]));
    }
    const Vec sTr = wilderDense(tr, period), sPlus = wilderDense(plusDm, period), sMinus = wilderDense(minusDm, period);
    const Vec plusDi = zip(sPlus, sTr, [](double a, double t) { return t == 0 ? NoValue : 100.0 * a / t; });
    const Vec minusDi = zip(sMinus, sTr, [](double a, double t) { return t == 0 ? NoValue : 100.0 * a / t; });
    const Vec dx = zip(plusDi, minusDi,
                       [](double p, double m) { return p + m == 0 ? NoValue : 100.0 * std::fabs(p - m) / (p + m); });
    const Vec adxLine = wilder(dx, period);
    // Shift back by the first bar, which has no movement.
    auto full = [n](const Vec &v) {
        Vec out = noValues(n);
        for (int i = 0; i < v.size(); ++i)
            out[i + 1] = v[i];
        return out;
    };
    return back(b, {{periodName("+DI", {double(period)}), full(plusDi)},
                    {periodName("-DI", {double(period)}), full(minusDi)},
                    {periodName("ADX", {double(period)}), full(adxLine)}});
}

Lines atr(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec tr = trueRange(b.h, b.l, b.c);
    return back(b, {{QStringLiteral("True Range"), tr},
                    {periodName("Average True Range", {double(period)}), wilderDense(tr, period)}});
}

Lines bollingerWidth(const QVector<double> &close, int period, double width)
{
    // Band width = upper - lower = 2 * width * deviation (4 deviations for width 2).
    const Vec w = map(movStdDev(close, period), [width](double s) { return 2.0 * width * s; });
    return {{periodName("Bollinger Width", {double(period), width}), w}};
}

Lines chaikinMoneyFlow(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, true);
    const Vec mfv = zip(clvOf(b.h, b.l, b.c), b.v, [](double a, double v) { return a * v; });
    // Bars whose flow has no value (high = low) leave both sums.
    const Vec vol = zip(mfv, b.v, [](double, double v) { return v; });
    const Vec cmf = zip(movSum(mfv, period), movSum(vol, period), [](double a, double v) { return ratio(a, v); });
    return back(b, {{periodName("Chaikin Money Flow", {double(period)}), cmf}});
}

Lines chaikinOscillator(const PriceData &d)
{
    const Bars b = bars(d, true, true, true);
    const Vec ad = accDistDense(b.h, b.l, b.c, b.v);
    const Vec osc = zip(ema(ad, 3), ema(ad, 10), [](double a, double c) { return a - c; });
    return back(b, {{QStringLiteral("Chaikin Oscillator"), osc}});
}

Lines chaikinVolatility(const PriceData &d, int period1, int period2)
{
    const Bars b = bars(d, true, true, false);
    Vec range(b.c.size());
    for (int i = 0; i < range.size(); ++i)
        range[i] = b.h[i] - b.l[i];
    // E: exponential average of high - low with smoothing factor 2 / (period1 + 1), seeded with
    // its first value; then (E / E period2 bars earlier - 1) * 100.
    const Vec e = expAvg(range, 2.0 / (period1 + 1));
    const Vec cv = zip(e, shift(e, period2), [](double a, double p) {
        const double r = ratio(a, p);
        return hasValue(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return back(b, {{periodName("Chaikin Volatility", {double(period1), double(period2)}), cv}});
}

Lines clv(const PriceData &d)
{
    const Bars b = bars(d, true, true, false);
    return back(b, {{QStringLiteral("Close Location Value"), clvOf(b.h, b.l, b.c)}});
}

Lines cci(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const int n = b.c.size();
    Vec tp(n);
    for (int i = 0; i < n; ++i)
        tp[i] = (b.h[i] + b.l[i] + b.c[i]) / 3.0;
    const Vec avg = smaDense(tp, period);
    Vec out = noValues(n);
    for (int i = 0; i < n; ++i) {
        if (!hasValue(avg[i]))
            continue;
        double md = 0;
        for (int j = i - period + 1; j <= i; ++j)
            md += std::fabs(tp[j] - avg[i]);
        md /= period;
        out[i] = ratio(tp[i] - avg[i], 0.015 * md);
    }
    return back(b, {{periodName("CCI", {double(period)}), out}});
}

Lines dpo(const QVector<double> &close, int period)
{
    // Close (period / 2 + 1) bars ago minus the current sma of the period.
    const Vec past = shift(close, period / 2 + 1);
    const Vec out = zip(past, sma(close, period), [](double p, double m) { return p - m; });
    return {{periodName("DPO", {double(period)}), out}};
}

Lines donchianWidth(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec w = zip(extremeDense(b.h, period, true), extremeDense(b.l, period, false),
                      [](double h, double l) { return h - l; });
    return back(b, {{periodName("Donchian Width", {double(period)}), w}});
}

Lines easeOfMovement(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, true);
    const int n = b.c.size();
    // Midpoint move divided by the box ratio (volume / 1e8) / (high - low); written as
    // move * (high - low) / (volume / 1e8) so a bar with high = low moves 0.
    Vec raw = noValues(n);
    for (int i = 1; i < n; ++i) {
        const double move = (b.h[i] + b.l[i]) / 2.0 - (b.h[i - 1] + b.l[i - 1]) / 2.0;
        raw[i] = ratio(move * (b.h[i] - b.l[i]), b.v[i] / 1e8);
    }
    return back(b, {{QStringLiteral("EMV"), raw}, {periodName("EMV", {double(period)}), sma(raw, period)}});
}

Lines fastStochastic(const PriceData &d, int period1, int period2)
{
    const Bars b = bars(d, true, true, false);
    const Vec k = fastK(b.h, b.l, b.c, period1);
    return back(
        b, {{periodName("Fast %K", {double(period1)}), k}, {periodName("%D", {double(period2)}), sma(k, period2)}});
}

Lines massIndex(const PriceData &d)
{
    const Bars b = bars(d, true, true, false);
    Vec range(b.c.size());
    for (int i = 0; i < range.size(); ++i)
        range[i] = b.h[i] - b.l[i];
    const Vec e1 = ema(range, 9);
    const Vec e2 = ema(e1, 9);
    const Vec r = zip(e1, e2, [](double a, double c) { return ratio(a, c); });
    return back(b, {{QStringLiteral("Mass Index"), movSum(r, 25)}});
}

Lines momentum(const QVector<double> &close, int period)
{
    const Vec out = zip(close, shift(close, period), [](double c, double p) { return c - p; });
    return {{periodName("Momentum", {double(period)}), out}};
}

Lines mfi(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, true);
    const int n = b.c.size();
    Vec pos = noValues(n), neg = noValues(n);
    double prevTp = 0;
    for (int i = 0; i < n; ++i) {
        const double tp = (b.h[i] + b.l[i] + b.c[i]) / 3.0;
        if (i > 0) {
            pos[i] = tp > prevTp ? tp * b.v[i] : 0;
            neg[i] = tp < prevTp ? tp * b.v[i] : 0;
        }
        prevTp = tp;
    }
    const Vec out =
        zip(movSum(pos, period), movSum(neg, period), [](double p, double m) { return ratio(100.0 * p, p + m); });
    return back(b, {{periodName("Money Flow Index", {double(period)}), out}});
}

Lines nvi(const PriceData &d, int signalPeriod)
{
    return volumeIndex(d, signalPeriod, false);
}

Lines pvi(const PriceData &d, int signalPeriod)
{
    return volumeIndex(d, signalPeriod, true);
}

Lines obv(const PriceData &d)
{
    const Bars b = bars(d, false, false, true);
    Vec out(b.c.size());
    double level = 0;
    for (int i = 0; i < b.c.size(); ++i) {
        if (i > 0 && b.c[i] > b.c[i - 1])
            level += b.v[i];
        else if (i > 0 && b.c[i] < b.c[i - 1])
            level -= b.v[i];
        out[i] = level;
    }
    return back(b, {{QStringLiteral("OBV"), out}});
}

Lines performance(const QVector<double> &close, int baseIndex)
{
    double base = NoValue;
    for (int i = qMax(0, baseIndex); i < close.size(); ++i)
        if (hasValue(close[i])) {
            base = close[i];
            break;
        }
    const Vec out = map(close, [base](double c) {
        const double r = ratio(c, base);
        return hasValue(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return {{QStringLiteral("Performance"), out}};
}

Lines pvt(const PriceData &d)
{
    // Running sum of (close / previous close - 1) * volume; the first bar has no term.
    const Bars b = bars(d, false, false, true);
    Vec term = noValues(b.c.size());
    for (int i = 1; i < b.c.size(); ++i) {
        const double r = ratio(b.c[i], b.c[i - 1]);
        if (hasValue(r))
            term[i] = (r - 1.0) * b.v[i];
    }
    return back(b, {{QStringLiteral("PVT"), acc(term)}});
}

Lines roc(const QVector<double> &close, int period)
{
    const Vec out = zip(close, shift(close, period), [](double c, double p) {
        const double r = ratio(c, p);
        return hasValue(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return {{periodName("ROC", {double(period)}), out}};
}

Lines rsi(const QVector<double> &close, int period)
{
    return {
        {periodName("RSI", {double(period)}), onValues(close, [period](const Vec &c) { return rsiDense(c, period); })}};
}

Lines slowStochastic(const PriceData &d, int period1, int period2)
{
    const Bars b = bars(d, true, true, false);
    const Vec k = sma(fastK(b.h, b.l, b.c, period1), period2);
    return back(b, {{periodName("Slow %K", {double(period1), double(period2)}), k},
                    {periodName("%D", {double(period2)}), sma(k, period2)}});
}

Lines stochRSI(const QVector<double> &close, int period)
{
    const Vec r = onValues(close, [period](const Vec &c) { return rsiDense(c, period); });
    const Vec hi = movMax(r, period), lo = movMin(r, period);
    Vec out = noValues(r.size());
    for (int i = 0; i < r.size(); ++i)
        if (hasValue(r[i]) && hasValue(hi[i])) {
            const double q = ratio(r[i] - lo[i], hi[i] - lo[i]);
            out[i] = hasValue(q) ? 100.0 * q : NoValue;
        }
    return {{periodName("StochRSI", {double(period)}), out}};
}

Lines trix(const QVector<double> &close, int period)
{
    const Vec e3 = ema(ema(ema(close, period), period), period);
    const Vec out = zip(e3, shift(e3, 1), [](double e, double p) {
        const double r = ratio(e, p);
        return hasValue(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return {{periodName("TRIX", {double(period)}), out}};
}

Lines ultimateOscillator(const PriceData &d, int period1, int period2, int period3)
{
    const Bars b = bars(d, true, true, false);
    const int n = b.c.size();
    Vec bp = noValues(n), tr = noValues(n);
    for (int i = 1; i < n; ++i) {
        const double low = qMin(b.l[i], b.c[i - 1]);
        bp[i] = b.c[i] - low;
        tr[i] = qMax(b.h[i], b.c[i - 1]) - low;
    }
    auto avg = [&](int p) { return zip(movSum(bp, p), movSum(tr, p), [](double a, double t) { return ratio(a, t); }); };
    const Vec a1 = avg(period1), a2 = avg(period2), a3 = avg(period3);
    Vec out = noValues(n);
    for (int i = 0; i < n; ++i)
        if (hasValue(a1[i]) && hasValue(a2[i]) && hasValue(a3[i]))
            out[i] = 100.0 * (4 * a1[i] + 2 * a2[i] + a3[i]) / 7.0;
    return back(b, {{periodName("Ultimate Oscillator", {double(period1), double(period2), double(period3)}), out}});
}

Lines volume(const PriceData &d)
{
    const Bars b = bars(d, false, false, true);
    const int n = b.c.size();
    Vec up(n, 0), down(n, 0), flat(n, 0);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && b.c[i] > b.c[i - 1])
            up[i] = b.v[i];
        else if (i > 0 && b.c[i] < b.c[i - 1])
            down[i] = b.v[i];
        else
            flat[i] = b.v[i];
    }
    return back(b, {{QStringLiteral("Vol"), up}, {QString(), down}, {QString(), flat}});
}

Lines williamR(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec hh = extremeDense(b.h, period, true), ll = extremeDense(b.l, period, false);
    Vec out = noValues(b.c.size());
    for (int i = 0; i < out.size(); ++i)
        if (hasValue(hh[i])) {
            const double r = ratio(hh[i] - b.c[i], hh[i] - ll[i]);
            out[i] = hasValue(r) ? -100.0 * r : NoValue;
        }
    return back(b, {{periodName("William %R", {double(period)}), out}});
}

QStringList codes()
{
    return {QStringLiteral("MACD"),        QStringLiteral("AccDist"), QStringLiteral("AroonOsc"),
            QStringLiteral("Aroon"),       QStringLiteral("ADX"),     QStringLiteral("ATR"),
            QStringLiteral("BBW"),         QStringLiteral("CMF"),     QStringLiteral("COscillator"),
            QStringLiteral("CVolatility"), QStringLiteral("CLV"),     QStringLiteral("CCI"),
            QStringLiteral("DPO"),         QStringLiteral("DCW"),     QStringLiteral("EMV"),
            QStringLiteral("FStoch"),      QStringLiteral("MDX"),     QStringLiteral("Momentum"),
            QStringLiteral("MFI"),         QStringLiteral("NVI"),     QStringLiteral("OBV"),
            QStringLiteral("Performance"), QStringLiteral("PPO"),     QStringLiteral("PVO"),
            QStringLiteral("PVI"),         QStringLiteral("PVT"),     QStringLiteral("ROC"),
            QStringLiteral("RSI"),         QStringLiteral("SStoch"),  QStringLiteral("StochRSI"),
            QStringLiteral("TRIX"),        QStringLiteral("UO"),      QStringLiteral("Vol"),
            QStringLiteral("WilliamR")};
}

Lines byCode(const QString &code, const PriceData &d, int firstDrawn)
{
    const Vec &c = d.close;
    if (code == QLatin1String("MACD"))
        return macd(c, 26, 12, 9);
    if (code == QLatin1String("AccDist"))
        return accDist(d);
    if (code == QLatin1String("AroonOsc"))
        return aroonOsc(d, 10);
    if (code == QLatin1String("Aroon"))
        return aroon(d, 10);
    if (code == QLatin1String("ADX"))
        return adx(d, 10);
    if (code == QLatin1String("ATR"))
        return atr(d, 10);
    if (code == QLatin1String("BBW"))
        return bollingerWidth(c, 10, 2);
    if (code == QLatin1String("CMF"))
        return chaikinMoneyFlow(d, 10);
    if (code == QLatin1String("COscillator"))
        return chaikinOscillator(d);
    if (code == QLatin1String("CVolatility"))
        return chaikinVolatility(d, 10, 10);
    if (code == QLatin1String("CLV"))
        return clv(d);
    if (code == QLatin1String("CCI"))
        return cci(d, 10);
    if (code == QLatin1String("DPO"))
        return dpo(c, 10);
    if (code == QLatin1String("DCW"))
        return donchianWidth(d, 10);
    if (code == QLatin1String("EMV"))
        return easeOfMovement(d, 9);
    if (code == QLatin1String("FStoch"))
        return fastStochastic(d, 10, 3);
    if (code == QLatin1String("MDX"))
        return massIndex(d);
    if (code == QLatin1String("Momentum"))
        return momentum(c, 12);
    if (code == QLatin1String("MFI"))
        return mfi(d, 10);
    if (code == QLatin1String("NVI"))
        return nvi(d, 255);
    if (code == QLatin1String("OBV"))
        return obv(d);
    if (code == QLatin1String("Performance"))
        return performance(c, firstDrawn);
    if (code == QLatin1String("PPO"))
        return ppo(c, 26, 12, 9);
    if (code == QLatin1String("PVO")) {
        // One value per bar like every other code: a short volume array counts as missing values.
        Vec volume = d.volume.mid(0, c.size());
        volume.resize(c.size());
        std::fill(volume.begin() + qMin(d.volume.size(), c.size()), volume.end(), NoValue);
        return pvo(volume, 26, 12, 9);
    }
    if (code == QLatin1String("PVI"))
        return pvi(d, 255);
    if (code == QLatin1String("PVT"))
        return pvt(d);
    if (code == QLatin1String("ROC"))
        return roc(c, 12);
    if (code == QLatin1String("RSI"))
        return rsi(c, 10);
    if (code == QLatin1String("SStoch"))
        return slowStochastic(d, 10, 3);
    if (code == QLatin1String("StochRSI"))
        return stochRSI(c, 10);
    if (code == QLatin1String("TRIX"))
        return trix(c, 10);
    if (code == QLatin1String("UO"))
        return ultimateOscillator(d, 7, 14, 28);
    if (code == QLatin1String("Vol"))
        return volume(d);
    if (code == QLatin1String("WilliamR"))
        return williamR(d, 10);
    return {};
}

} // namespace Indicators
