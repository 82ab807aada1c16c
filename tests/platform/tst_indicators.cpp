// Indicator values on small hand-computed series, flat prices, no-value slots, and the
// names the charts look up.
#include "arraymath.h"
#include "chartdefs.h"
#include "indicators.h"
#include "randomdata.h"

#include <QCryptographicHash>
#include <QtTest>

using Vec = QVector<double>;
using Indicators::PriceData;
// Checks the indicator library against short series worked out by hand, flat prices where ratios
// divide by zero, series with empty slots, the code list, and the line names the charts look up.
// Helpers build PriceData from plain vectors or from a seeded random walk. sameSeries compares two
// series slot by slot within a relative tolerance, and a no-value slot matches only another
// no-value slot. Each *_data slot builds a row table that QtTest feeds row by row to the slot of
// the same name. The digest tests hash exact bits, so any change in the order of arithmetic shows
// up.
static const double NV = Chart::NoValue;

// Registering both types with the meta-type system lets QTest::addColumn hold them;
// averagesInOnePassMatchStepByStep_data uses PriceData as a column.
Q_DECLARE_METATYPE(Indicators::Lines)
Q_DECLARE_METATYPE(Indicators::PriceData)

namespace {

// Open is a copy of close. An empty volume becomes 100 for every bar, sized to the closes, so
// volume-weighted indicators always get a nonzero input; bars({3}, {1}, {2}) gets volume {100}.
PriceData bars(const Vec &high, const Vec &low, const Vec &close, const Vec &volume = Vec())
{
    PriceData d;
    d.high = high;
    d.low = low;
    d.close = close;
    d.open = close;
    d.volume = volume.isEmpty() ? Vec(close.size(), 100) : volume;
    return d;
}

// High, low and close are the same value, so every range is zero; use it only for indicators that
// read just close and volume.
PriceData closes(const Vec &close, const Vec &volume = Vec())
{
    return bars(close, close, close, volume);
}

// Returns false on the first mismatch and writes the reason to why, which must point to a string.
// Two values match when both have no value, or both have values within 1e-4 of the expected value,
// with 1 as its floor: expected 155.5556 allows about 0.0156, expected 0.5 allows 0.0001.
bool sameSeries(const Vec &actual, const Vec &expected, QString *why)
{
    // The size check comes first, so the loop never indexes past the shorter series.
    if (actual.size() != expected.size()) {
        *why = QStringLiteral("size %1, expected %2").arg(actual.size()).arg(expected.size());
        return false;
    }
    for (int i = 0; i < actual.size(); ++i) {
        const bool aNo = Chart::isNoValue(actual[i]), eNo = Chart::isNoValue(expected[i]);
        // A value against a no-value fails whatever the numbers; the tolerance is only checked
        // when both slots have values.
        if (aNo != eNo || (!aNo && std::fabs(actual[i] - expected[i]) > 1e-4 * qMax(1.0, std::fabs(expected[i])))) {
            *why = QStringLiteral("slot %1: %2, expected %3")
                       .arg(i)
                       .arg(aNo ? QStringLiteral("no-value") : QString::number(actual[i], 'g', 10))
                       .arg(eNo ? QStringLiteral("no-value") : QString::number(expected[i], 'g', 10));
            return false;
        }
    }
    return true;
}

// A walk with a few no-value slots, as the quote worker leaves them.
PriceData walk(int n, int seed)
{
    // Columns 0 to 3 are read back below as high, low, open and close, and column 4 as volume. The
    // digest tests hash results of walk(3000, 11), so changing any argument here changes every
    // recorded digest.
    RanTable t(seed, 5, n);
    t.setHLOCCols(0, 50, -0.5, 0.5, 1, 1e9);
    t.setCol(4, 100, 1000);
    PriceData d;
    d.high = t.getCol(0);
    d.low = t.getCol(1);
    d.open = t.getCol(2);
    d.close = t.getCol(3);
    d.volume = t.getCol(4);
    return d;
}

// 3000 bars with empty slots in every input and a flat stretch (zero ranges and zero changes),
// as the charts hand them over.
PriceData digestInput()
{
    // Each modulus puts the gaps at different slots per input: close is empty at 5, 102, 199 and
    // so on, high at 7, 138, 269. Most bars with a gap therefore still have values in the other
    // series.
    PriceData d = walk(3000, 11);
    for (int i = 0; i < d.size(); ++i) {
        if (i % 97 == 5)
            d.close[i] = NV;
        if (i % 131 == 7)
            d.high[i] = NV;
        if (i % 173 == 11)
            d.low[i] = NV;
        if (i % 59 == 3)
            d.volume[i] = NV;
        // The flat stretch is written after the gaps in the same pass, so any high, low or close
        // gap in slots 1500 to 1539 is overwritten; volume gaps there stay.
        if (i >= 1500 && i < 1540)
            d.high[i] = d.low[i] = d.open[i] = d.close[i] = 42.5;
    }
    return d;
}

// MD5 of the names and the exact bits of every value.
QByteArray digest(const Indicators::Lines &lines)
{
    // Each line's name is followed by the raw bytes of its doubles, in line order. Renaming a
    // line, reordering the lines, changing a length or changing a single low bit of any value,
    // no-value slots included, changes the hex text.
    QCryptographicHash h(QCryptographicHash::Md5);
    for (const Indicators::Line &line : lines) {
        h.addData(line.name.toUtf8());
        h.addData(reinterpret_cast<const char *>(line.values.constData()), int(line.values.size() * sizeof(double)));
    }
    return h.result().toHex();
}

// What exactResultsKept digests for a row: an indicator code or one of the two overlays.
Indicators::Lines resultsFor(const QString &code, const PriceData &d)
{
    // The two overlays call their functions directly with period 10, the band at 1 deviation.
    // Every other row goes through byCode with 10 as its third argument.
    if (code == QLatin1String("sma overlay"))
        return {{QString(), Indicators::sma(d.close, 10)}};
    if (code == QLatin1String("Bollinger overlay"))
        return Indicators::bollingerBand(d.close, 10, 1);
    return Indicators::byCode(code, d, 10);
}

} // namespace

// oneValuePerBar reuses the row table of noValueSlotsAreSkipped, so both run once for every code
// that Indicators::codes() returns.
class TestIndicators : public QObject
{
    Q_OBJECT
private slots:
    void handComputed_data();
    void handComputed();
    void flatPrices_data();
    void flatPrices();
    void noValueSlotsAreSkipped_data();
    void noValueSlotsAreSkipped();
    void oneValuePerBar_data() { noValueSlotsAreSkipped_data(); }
    void oneValuePerBar();
    void namesTheChartsLookUp_data();
    void namesTheChartsLookUp();
    void arrayMath();
    void unknownCode();
    void exactResultsKept_data();
    void exactResultsKept();
    void exactResultsKeptWithoutGaps_data();
    void exactResultsKeptWithoutGaps();
    void averagesInOnePassMatchStepByStep_data();
    void averagesInOnePassMatchStepByStep();
};

void TestIndicators::handComputed_data()
{
    QTest::addColumn<Vec>("actual");
    QTest::addColumn<Vec>("expected");

    // The expected values are computed here while the table is built, so an indicator that crashes
    // fails before any row runs.
    const Vec up{1, 2, 4, 8, 16};
    // The first n - 1 slots have no value; slot 2 is (1 + 2 + 3) / 3 = 2.
    QTest::newRow("sma") << Indicators::sma({1, 2, 3, 4, 5}, 3) << Vec{NV, NV, 2, 3, 4};
    // The window counts values, not slots: slot 2 averages 1 and 2 to get 1.5, reaching past the
    // empty slot 1, which stays empty.
    QTest::newRow("sma skips a no-value") << Indicators::sma({1, NV, 2, 3, 4}, 2) << Vec{NV, NV, 1.5, 2.5, 3.5};
    // Seed (2 + 4 + 6) / 3 = 4, then weight 2 / (3 + 1) = 0.5: 4 + 0.5 × (10 - 4) = 7, then 7 +
    // 0.5 × (2 - 7) = 4.5.
    QTest::newRow("ema seeded with sma") << Indicators::ema({2, 4, 6, 10, 2}, 3) << Vec{NV, NV, 4, 7, 4.5};
    // Same seed of 4, with weight 1/3: 4 + (10 - 4) / 3 = 6, then 6 + (2 - 6) / 3 ≈ 4.6667.
    QTest::newRow("wilder seeded with sma") << Indicators::wilder({2, 4, 6, 10, 2}, 3) << Vec{NV, NV, 4, 6, 4.666667};
    QTest::newRow("expAvg seeded with first") << Indicators::expAvg({2, 4, 6}, 0.5) << Vec{2, 3, 4.5};
    // Shifting moves values among the slots that have values, and the empty slot stays where it
    // was: the values at slots 0, 2 and 3 move one value later, so slot 2 gets 1 and slot 3 gets
    // 2.
    QTest::newRow("shift later") << Indicators::shift({1, NV, 2, 3}, 1) << Vec{NV, NV, 1, 2};
    QTest::newRow("shift earlier") << Indicators::shift({1, NV, 2, 3}, -1) << Vec{2, NV, 3, NV};
    QTest::newRow("shift earlier past the end") << Indicators::shift({1, 2, 3}, -5) << Vec{NV, NV, NV};
    QTest::newRow("array shift earlier") << ArrayMath(Vec{1, 2, 3}).shift(-2).result() << Vec{3, NV, NV};
    // The mean is 5 and the squared deviations sum to 32; 32 / 8 = 4 and its root is 2. Dividing
    // by 7 instead would give about 2.138.
    QTest::newRow("population deviation")
        << Indicators::movStdDev({2, 4, 4, 4, 5, 5, 7, 9}, 8) << Vec{NV, NV, NV, NV, NV, NV, NV, 2};

    QTest::newRow("Momentum") << Indicators::momentum({10, 11, 13, 12, 15}, 2)[0].values << Vec{NV, NV, 3, 1, 2};
    // (13 - 10) / 10 = 30%, (12 - 11) / 11 ≈ 9.09%, (15 - 13) / 13 ≈ 15.38%.
    QTest::newRow("ROC") << Indicators::roc({10, 11, 13, 12, 15}, 2)[0].values << Vec{NV, NV, 30, 9.090909, 15.384615};
    // A base of zero gives no value at slot 1 instead of an infinity; slot 2 is (2 - 1) / 1 =
    // 100%.
    QTest::newRow("ROC over zero") << Indicators::roc({0, 1, 2}, 1)[0].values << Vec{NV, NV, 100};
    // Slot 1: (11 - 10) / 10 × 200 = 20. Slot 2 adds (10 - 11) / 11 × 300 ≈ -27.27, giving -7.27.
    QTest::newRow("PVT") << Indicators::pvt(closes({10, 11, 10}, {100, 200, 300}))[0].values << Vec{NV, 20, -7.272727};
    // The deviation of {1, 2, 3} is √(2/3) ≈ 0.8165, and 4 × 0.8165 ≈ 3.266, so the width is upper
    // minus lower and is not divided by the mean.
    QTest::newRow("BBW four deviations") << Indicators::bollingerWidth({1, 2, 3}, 3, 2)[0].values
                                         << Vec{NV, NV, 3.265986};
    QTest::newRow("CVolatility")
        << Indicators::chaikinVolatility(bars({2, 4, 6, 4, 2}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}), 2, 2)[0].values
        << Vec{NV, NV, 155.5556, 31.1111, -45.4106};

    // The line at slot 2 is the 2-bar average minus the 3-bar average: 3.1667 - 2.3333 = 0.8333.
    // The signal is seeded at slot 3 with (0.8333 + 1.2222) / 2 = 1.0278, and the divergence is
    // line minus signal, 1.2222 - 1.0278 = 0.1944.
    QTest::newRow("MACD divergence") << Indicators::macd(up, 3, 2, 2)[0].values << Vec{NV, NV, NV, 0.194444, 0.395062};
    QTest::newRow("MACD line") << Indicators::macd(up, 3, 2, 2)[1].values << Vec{NV, NV, 0.833333, 1.222222, 2.212963};
    QTest::newRow("MACD signal") << Indicators::macd(up, 3, 2, 2)[2].values << Vec{NV, NV, NV, 1.027778, 1.817901};
    // The line as a percent of the 3-bar average: 0.8333 / 2.3333 × 100 ≈ 35.71.
    QTest::newRow("PPO") << Indicators::ppo(up, 3, 2, 2)[1].values << Vec{NV, NV, 35.714286, 23.655914, 20.909886};
    // pvo takes a plain vector, so given the closes it gives the same numbers as PPO.
    QTest::newRow("PVO on volume") << Indicators::pvo(up, 3, 2, 2)[1].values
                                   << Vec{NV, NV, 35.714286, 23.655914, 20.909886};
    // Each 2-bar average lags a steady rise by half a step. The third average is 2.5 at slot 3 and
    // 3.5 at slot 4, so (3.5 - 2.5) / 2.5 = 40% is the first value.
    QTest::newRow("TRIX") << Indicators::trix({1, 2, 3, 4, 5, 6, 7}, 2)[0].values
                          << Vec{NV, NV, NV, NV, 40, 28.571429, 22.222222};

    // The changes are +1, -1, +2. Slot 2: average gain 0.5 and average loss 0.5 give 50. Slot 3,
    // smoothed with weight 1/2: gain 1.25 and loss 0.25 give 100 × 1.25 / 1.5 ≈ 83.33.
    QTest::newRow("RSI") << Indicators::rsi({1, 2, 1, 3}, 2)[0].values << Vec{NV, NV, 50, 83.333333};
    // A zero average loss gives 100, not a no-value.
    QTest::newRow("RSI all gains is 100") << Indicators::rsi({1, 2, 3, 4}, 2)[0].values << Vec{NV, NV, 100, 100};
    const PriceData st = bars({3, 4, 5, 6, 7}, {1, 2, 3, 2, 3}, {2, 3, 4, 3, 6});
    // Slot 2: highest high 5, lowest low 1, close 4, so (4 - 1) / (5 - 1) = 75%. %D is the 2-bar
    // average of %K, for example (75 + 25) / 2 = 50.
    QTest::newRow("fast %K") << Indicators::fastStochastic(st, 3, 2)[0].values << Vec{NV, NV, 75, 25, 80};
    QTest::newRow("fast %D") << Indicators::fastStochastic(st, 3, 2)[1].values << Vec{NV, NV, NV, 50, 52.5};
    // Slow %K is the fast %D, and slow %D averages it again: (50 + 52.5) / 2 = 51.25.
    QTest::newRow("slow %K") << Indicators::slowStochastic(st, 3, 2)[0].values << Vec{NV, NV, NV, 50, 52.5};
    QTest::newRow("slow %D") << Indicators::slowStochastic(st, 3, 2)[1].values << Vec{NV, NV, NV, NV, 51.25};
    // The same ratios as fast %K, less 100.
    QTest::newRow("William %R") << Indicators::williamR(st, 3)[0].values << Vec{NV, NV, -25, -75, -20};

    // Starts at 0. The up bar adds its 6, the unchanged bar leaves the total alone, and the down
    // bar subtracts 8, giving -2.
    QTest::newRow("OBV") << Indicators::obv(closes({10, 11, 11, 9}, {5, 6, 7, 8}))[0].values << Vec{0, 6, 6, -2};
    // Slot 0: ((11.5 - 10) - (12 - 11.5)) / 2 = 0.5, times 100 gives 50. Slot 1: -1 × 200 = -200,
    // so the running total is -150.
    QTest::newRow("AccDist") << Indicators::accDist(bars({12, 12}, {10, 10}, {11.5, 10}, {100, 200}))[0].values
                             << Vec{50, -150};
    // A bar whose high equals its low has no range, so it has no value.
    QTest::newRow("CLV") << Indicators::clv(bars({12, 12, 11}, {10, 10, 11}, {11.5, 10, 11}))[0].values
                         << Vec{0.5, -1, NV};
    const PriceData cm = bars({12, 12, 12}, {10, 10, 10}, {11.5, 10, 12}, {100, 200, 100});
    // Slot 1: (50 - 200) / 300 = -0.5. Slot 2: (-200 + 100) / 300 ≈ -0.333.
    QTest::newRow("CMF") << Indicators::chaikinMoneyFlow(cm, 2)[0].values << Vec{NV, -0.5, -0.333333};
    const PriceData cmFlat = bars({12, 11, 12}, {10, 11, 10}, {11.5, 11, 12}, {100, 200, 100});
    // The zero-range bar is left out of both sums, and the window reaches back to slot 0: (50 +
    // 100) / 200 = 0.75 at slot 2, while slot 1 lacks a second bar.
    QTest::newRow("CMF leaves a flat bar out")
        << Indicators::chaikinMoneyFlow(cmFlat, 2)[0].values << Vec{NV, NV, 0.75};
    // With 1 as the argument the base is 10, the close at slot 2: slot 0 is (5 - 10) / 10 = -50%
    // and slot 3 is +20%.
    QTest::newRow("Performance from first drawn")
        << Indicators::performance({5, NV, 10, 12, 9}, 1)[0].values << Vec{-50, NV, 0, 20, -10};
    const PriceData tr = bars({10, 12, 11}, {8, 9, 10}, {9, 11, 10.5});
    // Each range stretches to the previous close: slot 1 runs from 9 to 12, giving 3. The ATR is
    // seeded with (2 + 3) / 2 = 2.5, then 2.5 + (1 - 2.5) / 2 = 1.75.
    QTest::newRow("True range") << Indicators::atr(tr, 2)[0].values << Vec{2, 3, 1};
    QTest::newRow("ATR") << Indicators::atr(tr, 2)[1].values << Vec{NV, 2.5, 1.75};
    const PriceData tp = bars({3, 5, 4}, {1, 3, 2}, {2, 4, 3});
    // The typical prices are 2, 4 and 3. Slot 1: (4 - 3) / (0.015 × 1) ≈ 66.67. Slot 2: (3 - 3.5)
    // / (0.015 × 0.5) ≈ -66.67.
    QTest::newRow("CCI") << Indicators::cci(tp, 2)[0].values << Vec{NV, 66.666667, -66.666667};
    QTest::newRow("DCW") << Indicators::donchianWidth(tp, 2)[0].values << Vec{NV, 4, 3};
    const PriceData ar = bars({1, 3, 2, 2}, {2, 1, 3, 1}, {1.5, 2, 2.5, 1.5});
    // Each window covers period + 1 bars. At slot 2 the high of 3 was 1 bar ago: 100 × (2 - 1) / 2
    // = 50. At slot 3 it was 2 bars ago, giving 0.
    QTest::newRow("Aroon up") << Indicators::aroon(ar, 2)[0].values << Vec{NV, NV, 50, 0};
    // At slot 3 the lows 1, 3, 1 tie, and the latest, 0 bars ago, counts, giving 100.
    QTest::newRow("Aroon down, latest low on ties") << Indicators::aroon(ar, 2)[1].values << Vec{NV, NV, 50, 100};
    QTest::newRow("Aroon oscillator") << Indicators::aroonOsc(ar, 2)[0].values << Vec{NV, NV, 0, -100};
    // The money flows are 10, 22, 31.5 and 48. Slot 2 has up 22 and down 31.5: 22 / 53.5 ≈ 41.12%.
    // Slot 3: 48 / 79.5 ≈ 60.38%.
    QTest::newRow("MFI") << Indicators::mfi(closes({10, 11, 10.5, 12}, {1, 2, 3, 4}), 2)[0].values
                         << Vec{NV, NV, 41.121495, 60.377358};
    const PriceData vi = closes({10, 11, 12, 6}, {5, 4, 6, 3});
    // Starts at 1000 and moves only when volume falls: +10% at slot 1 gives 1100, -50% at slot 3
    // gives 550. The signal is seeded at 1050 and becomes 1050 + 2/3 × 50 ≈ 1083.33.
    QTest::newRow("NVI") << Indicators::nvi(vi, 2)[0].values << Vec{1000, 1100, 1100, 550};
    QTest::newRow("NVI signal") << Indicators::nvi(vi, 2)[1].values << Vec{NV, 1050, 1083.333333, 727.777778};
    // Moves only when volume rises: slot 2 multiplies by 12 / 11.
    QTest::newRow("PVI") << Indicators::pvi(vi, 2)[0].values << Vec{1000, 1000, 1090.909091, 1090.909091};
    const PriceData uo = bars({10.5, 11.5, 11, 12.5}, {9.5, 10, 9, 11}, {10, 11, 10, 12});
    // The buying pressures are 1, 1, 2 over true ranges 1.5, 2, 2.5. The 1-, 2- and 3-bar ratios
    // are 0.8, 0.667 and 0.667; weighted 4, 2, 1 this gives 5.2 / 7 ≈ 74.29.
    QTest::newRow("Ultimate oscillator") << Indicators::ultimateOscillator(uo, 1, 2, 3)[0].values
                                         << Vec{NV, NV, NV, 74.285714};
    const PriceData vol = closes({10, 11, 10, 10}, {1, 2, 3, 4});
    // Each bar's volume goes to one of three lines by the move of its close, and the first bar,
    // with no earlier close, counts as flat.
    QTest::newRow("Vol up") << Indicators::volume(vol)[0].values << Vec{0, 2, 0, 0};
    QTest::newRow("Vol down") << Indicators::volume(vol)[1].values << Vec{0, 0, 3, 0};
    QTest::newRow("Vol flat") << Indicators::volume(vol)[2].values << Vec{1, 0, 0, 4};
    // On a rise of 1 per bar the result is a constant -1.5, from slot 3, where the first 4-bar
    // average exists.
    QTest::newRow("DPO") << Indicators::dpo({1, 2, 3, 4, 5, 6, 7}, 4)[0].values
                         << Vec{NV, NV, NV, -1.5, -1.5, -1.5, -1.5};
    const PriceData em = bars({10, 12, 11}, {8, 10, 10}, {9, 11, 10.5}, {1e8, 2e8, 1e8});
    // Here the values equal the moves of the midpoint, (10 + 12) / 2 - 9 = 2 and 10.5 - 11 = -0.5;
    // the 2-bar average is 0.75.
    QTest::newRow("EMV") << Indicators::easeOfMovement(em, 2)[0].values << Vec{NV, 2, -0.5};
    QTest::newRow("EMV average") << Indicators::easeOfMovement(em, 2)[1].values << Vec{NV, NV, 0.75};
    const PriceData dx = bars({10, 11, 12, 11}, {9, 10, 10, 9}, {9.5, 10.5, 11.5, 9.5});
    // Slot 2 has no down moves yet, so -DI is 0 and +DI is 1 / 1.75 ≈ 57.14. At slot 3 both moves
    // smooth to 0.5 over 2.125 ≈ 23.53. The DX values are 100 and 0, and their average gives the
    // ADX of 50.
    QTest::newRow("+DI") << Indicators::adx(dx, 2)[0].values << Vec{NV, NV, 57.142857, 23.529412};
    QTest::newRow("-DI") << Indicators::adx(dx, 2)[1].values << Vec{NV, NV, 0, 23.529412};
    QTest::newRow("ADX") << Indicators::adx(dx, 2)[2].values << Vec{NV, NV, NV, 50};

    // Steady rises: the averages lag by (n - 1) / 2 steps, so the oscillator is 3.5 steps of 50.
    Vec h(20, 12), l(20, 10), c(20, 11.5);
    // Each bar adds a location of 0.5 times volume 100, so the line rises 50 per bar, and 3.5 × 50
    // = 175.
    Vec cho = Indicators::chaikinOscillator(bars(h, l, c))[0].values;
    Vec choExpected(20, 175);
    for (int i = 0; i < 9; ++i)
        choExpected[i] = NV;
    QTest::newRow("Chaikin oscillator") << cho << choExpected;
    // A constant range: both averages equal it, 25 ratios of 1.
    Vec mi = Indicators::massIndex(bars(Vec(45, 12), Vec(45, 10), Vec(45, 11)))[0].values;
    // Slots 0 to 39 stay empty while the averages and the 25-bar sum fill.
    Vec miExpected(45, NV);
    for (int i = 40; i < 45; ++i)
        miExpected[i] = 25;
    QTest::newRow("Mass index") << mi << miExpected;
}

void TestIndicators::handComputed()
{
    QFETCH(Vec, actual);
    QFETCH(Vec, expected);
    QString why;
    // The failure message names the first slot that differs, with both values.
    QVERIFY2(sameSeries(actual, expected, &why), qPrintable(why));
}

void TestIndicators::flatPrices_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("last"); // NV: no value, divisions by zero
    // The expected last value of the first line on flat data: 0 where a difference vanishes, the
    // 1000 start for NVI and PVI, 100 for Aroon, and no value where a ratio would divide by a zero
    // range or change.
    const struct
    {
        const char *code;
        double last;
    } rows[] = {{"MACD", 0},    {"AccDist", NV},    {"AroonOsc", 0}, {"Aroon", 100},      {"ADX", NV},
                {"ATR", 0},     {"BBW", 0},         {"CMF", NV},     {"COscillator", NV}, {"CVolatility", NV},
                {"CLV", NV},    {"CCI", NV},        {"DPO", 0},      {"DCW", 0},          {"EMV", 0},
                {"FStoch", NV}, {"MDX", NV},        {"Momentum", 0}, {"MFI", NV},         {"NVI", 1000},
                {"OBV", 0},     {"Performance", 0}, {"PPO", 0},      {"PVO", 0},          {"PVI", 1000},
                {"PVT", 0},     {"ROC", 0},         {"RSI", NV},     {"SStoch", NV},      {"StochRSI", NV},
                {"TRIX", 0},    {"UO", NV},         {"Vol", 0},      {"WilliamR", NV}};
    for (const auto &r : rows)
        QTest::newRow(r.code) << QString::fromLatin1(r.code) << r.last;
}

void TestIndicators::flatPrices()
{
    QFETCH(QString, code);
    QFETCH(double, last);
    // 300 identical bars of 10.1 (not exact in binary): no spurious values from rounding.
    const PriceData d = bars(Vec(300, 10.1), Vec(300, 10.1), Vec(300, 10.1), Vec(300, 500));
    const Indicators::Lines lines = Indicators::byCode(code, d, 10);
    QVERIFY(!lines.isEmpty());
    QString why;
    // Only the last slot of the first line is held to the table. The loop below then fails on any
    // infinity or NaN in any line, which would come from dividing by a difference left over from
    // rounding 10.1.
    QVERIFY2(sameSeries({lines[0].values.last()}, {last}, &why), qPrintable(why));
    for (const Indicators::Line &line : lines)
        for (double v : line.values)
            QVERIFY(Chart::isNoValue(v) || std::isfinite(v));
}

void TestIndicators::noValueSlotsAreSkipped_data()
{
    QTest::addColumn<QString>("code");
    for (const QString &code : Indicators::codes())
        QTest::newRow(qPrintable(code)) << code;
}

void TestIndicators::noValueSlotsAreSkipped()
{
    // A series with empty slots (leading and inside) gives, on its other slots, exactly what the
    // series without those slots gives; the empty slots themselves have no value.
    QFETCH(QString, code);
    const PriceData full = walk(400, 11);
    // The holes lead the series, sit inside it (two of them adjacent) and end it.
    const QVector<int> holes{0, 1, 2, 57, 58, 200, 399};
    PriceData holed = full, removed;
    for (int i = 0; i < full.size(); ++i) {
        if (holes.contains(i)) {
            // An empty slot of the quote worker: every series has no value there.
            holed.high[i] = holed.low[i] = holed.open[i] = holed.close[i] = holed.volume[i] = NV;
            continue;
        }
        removed.high << full.high[i];
        removed.low << full.low[i];
        removed.open << full.open[i];
        removed.close << full.close[i];
        removed.volume << full.volume[i];
    }
    const Indicators::Lines a = Indicators::byCode(code, holed, 3);
    const Indicators::Lines b = Indicators::byCode(code, removed, 0);
    QCOMPARE(a.size(), b.size());
    for (int k = 0; k < a.size(); ++k) {
        // Each line keeps one slot per bar of the holed series, holes included.
        QCOMPARE(a[k].values.size(), holed.size());
        // j moves through the shortened results and advances only on bars that have values: slot
        // 59 pairs with slot 54, after the holes 0, 1, 2, 57 and 58.
        int j = 0;
        for (int i = 0; i < holed.size(); ++i) {
            if (holes.contains(i)) {
                QVERIFY2(Chart::isNoValue(a[k].values[i]), qPrintable(QStringLiteral("slot %1").arg(i)));
                continue;
            }
            QString why;
            QVERIFY2(sameSeries({a[k].values[i]}, {b[k].values[j]}, &why),
                     qPrintable(QStringLiteral("line %1 slot %2: %3").arg(k).arg(i).arg(why)));
            ++j;
        }
    }
}

void TestIndicators::oneValuePerBar()
{
    // Volume, high and low arrays shorter than the closes count as missing values at their end:
    // every line still has one value per bar.
    QFETCH(QString, code);
    PriceData d = walk(60, 5);
    // The three shorter inputs stop at bar 40 while open and close run to 60.
    d.high.resize(40);
    d.low.resize(40);
    d.volume.resize(40);
    for (const Indicators::Line &line : Indicators::byCode(code, d))
        QCOMPARE(line.values.size(), d.size());
}

void TestIndicators::namesTheChartsLookUp_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("BBW") << "BBW"
                         << "Bollinger Width (10, 2)";
    QTest::newRow("Momentum") << "Momentum"
                              << "Momentum (12)";
    QTest::newRow("PVT") << "PVT"
                         << "PVT";
    QTest::newRow("ROC") << "ROC"
                         << "ROC (12)";
    QTest::newRow("CVolatility") << "CVolatility"
                                 << "Chaikin Volatility (10, 10)";
    QTest::newRow("MACD") << "MACD"
                          << "Divergence";
    QTest::newRow("PPO") << "PPO"
                         << "Divergence";
    QTest::newRow("PVO") << "PVO"
                         << "Divergence";
    QTest::newRow("CMF") << "CMF"
                         << "Chaikin Money Flow (10)";
}

void TestIndicators::namesTheChartsLookUp()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    // Called with two arguments, so byCode's default for the third applies.
    const Indicators::Lines lines = Indicators::byCode(code, walk(50, 3));
    QVERIFY(!lines.isEmpty());
    // The histogram line comes first, so recolouring up to it leaves the other lines alone.
    QCOMPARE(lines[0].name, name);
}

void TestIndicators::arrayMath()
{
    const Vec close{10, 11, NV, 13, 12, 15};
    // Momentum formed with array arithmetic equals the indicator, empty slot included.
    QCOMPARE(ArrayMath(close).sub(ArrayMath(close).shift(2)).result(), Indicators::momentum(close, 2)[0].values);
    QString why;
    // Each value is divided by the previous value that exists: slot 3 uses 11 because slot 2 is
    // empty, and slot 0 has no predecessor.
    QVERIFY2(sameSeries(ArrayMath(close).rate(1).result(), {NV, 1.1, NV, 13.0 / 11, 12.0 / 13, 1.25}, &why),
             qPrintable(why));
    // Zero counts as not below zero, so selectGEZ keeps it and selectLTZ drops it.
    QVERIFY2(sameSeries(ArrayMath({1, -2, NV, 0}).selectGEZ().result(), {1, NV, NV, 0}, &why), qPrintable(why));
    QVERIFY2(sameSeries(ArrayMath({1, -2, NV, 0}).selectLTZ().result(), {NV, -2, NV, NV}, &why), qPrintable(why));
    QVERIFY2(sameSeries(ArrayMath({1, 2}).prepend(2, NV).result(), {NV, NV, 1, 2}, &why), qPrintable(why));
    // A zero divisor gives no value, whatever the numerator.
    QVERIFY2(sameSeries(ArrayMath({4, 0, 2}).div({2, 0, 0}).result(), {2, NV, NV}, &why), qPrintable(why));
    // The running sum carries past the empty slot, which stays empty.
    QVERIFY2(sameSeries(ArrayMath({1, NV, 2, 3}).acc().result(), {1, NV, 3, 6}, &why), qPrintable(why));
    // Read from this case, trim keeps 2 values starting at index 1.
    QVERIFY2(sameSeries(ArrayMath({1, 2, 3, 4}).trim(1, 2).result(), {2, 3}, &why), qPrintable(why));
}

void TestIndicators::unknownCode()
{
    // Codes are matched exactly, so the lower-case spelling and an empty code both give no lines.
    QVERIFY(Indicators::byCode(QStringLiteral("macd"), walk(30, 1)).isEmpty());
    QVERIFY(Indicators::byCode(QString(), walk(30, 1)).isEmpty());
    // There are 34 distinct codes, one for each row of flatPrices and each non-overlay digest row;
    // removeDuplicates returns how many it removed.
    QCOMPARE(Indicators::codes().size(), 34);
    QCOMPARE(Indicators::codes().removeDuplicates(), 0);
}

void TestIndicators::exactResultsKept_data()
{
    // Digests of the results as first recorded: faster arithmetic must give the same bits.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("expected");
    const QList<QPair<const char *, const char *>> recorded = {
        {"MACD", "21e406c382de3d66c9c07e4f6685d19c"},        {"AccDist", "f178bc56844aa4533689ee4280627570"},
        {"AroonOsc", "1ca9a676d37a3b4553c545271a92414e"},    {"Aroon", "17365652c6c879eaa316776a9f409684"},
        {"ADX", "a2d40d014c7228679790f1af035a3f70"},         {"ATR", "7318e84d9b510981dd0712c98adb7bc0"},
        {"BBW", "089c9b8e38a5be14e433a5940da88e45"},         {"CMF", "e397cb284011ec4981a5e67a6d0bd6b5"},
        {"COscillator", "1956999b2f13f11b0b26ba127f6d2ba7"}, {"CVolatility", "54618d317a52f2447a2cac3043ef46c2"},
        {"CLV", "852db0a5d85d5a08c7b0f96a4fa9603b"},         {"CCI", "40982188a53417387f400dea48651cd1"},
        {"DPO", "d0b3638d4792eb81cba7b5dead72a88a"},         {"DCW", "9af693ea7554ccc2377def501440bc86"},
        {"EMV", "058b2c6dc23c50ce312aa928f8848f18"},         {"FStoch", "28f0c2a7cb60e4a483180ecd632adb50"},
        {"MDX", "84402f1b666556d83e934a5718bd759c"},         {"Momentum", "429f1550cc5e9ce6c639a95c99d78625"},
        {"MFI", "bd21de40662ba78fbb3675db73b4b51b"},         {"NVI", "9019335ae0384cd3e1b0b3ea737f4a35"},
        {"OBV", "3413720d71d6c3063a4491ffdc3e03ab"},         {"Performance", "c32f56e7320c37e5eff6b42187dc3242"},
        {"PPO", "fb656081d0c3b2ffacc78d722e49592f"},         {"PVO", "a015c6154cd30cddf200fa9caa881f0a"},
        {"PVI", "2cbb01075167353c2cba7b71451c1241"},         {"PVT", "df549d48a2ff0da8e8367ad86ed77127"},
        {"ROC", "14e4d693bd67a5bc756527dbeffc60df"},         {"RSI", "66ee86d2eb949b4f8f7475324c9deace"},
        {"SStoch", "c85bd9b2a350902f0fa599ee4243230c"},      {"StochRSI", "c6d7a6a59562ca6fa2428c031e797862"},
        {"TRIX", "7d83a6e39419f0326dab03ccd4890d22"},        {"UO", "005896b54cda7d875d376f13e2ec65d6"},
        {"Vol", "ee6921a1a2bda1b2f01be132ab65337f"},         {"WilliamR", "6ec79b994c3816a7bea9c0c550291d05"},
        {"sma overlay", "40c9d30603b28b68d5c2ae7d828dcf66"}, {"Bollinger overlay", "8dddb593685d2b2967a98afbd53a13c0"},
    };
    for (const auto &r : recorded)
        QTest::newRow(r.first) << QString::fromLatin1(r.first) << QByteArray(r.second);
}

void TestIndicators::exactResultsKept()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, expected);
    // Built once and shared by every row, since all rows digest the same input.
    static const PriceData d = digestInput();
    QCOMPARE(digest(resultsFor(code, d)), expected);
}

void TestIndicators::exactResultsKeptWithoutGaps_data()
{
    // The same with every value there, the charts' usual case, which takes the paths that work
    // on the arrays in place and many windows at a time (3000 bars: the last windows of every
    // length are left over from the groups). Recorded before those paths existed.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("expected");
    const QList<QPair<const char *, const char *>> recorded = {
        {"MACD", "dce67d7ff63812d3b8f1d24962bb5c46"},        {"AccDist", "a589c5348005a9c5d729122415eae48d"},
        {"AroonOsc", "0ba2ec8369bbca0c8c696e9b1fbea31e"},    {"Aroon", "8547576947a04ea04957e41539a747ac"},
        {"ADX", "6043ef300bdc6400f98246dceede01ed"},         {"ATR", "4840c55e24cb939d045d3188ab243b47"},
        {"BBW", "e138de75eaf73b8480ff7d5f09bfcc70"},         {"CMF", "72f8c71b9ef275885b36049c95ff47c4"},
        {"COscillator", "9dcd1de397f7ec98f31a43f69743e6b4"}, {"CVolatility", "e868624f98f1bacd397d38ca9d75224c"},
        {"CLV", "5b85137801084669382e1c9bdd8e87ea"},         {"CCI", "a277c361c5494e1a915335b2526b68a8"},
        {"DPO", "e2077e91e236505fae6fa57781c9eaae"},         {"DCW", "d88255b0211c2d9243c67ef5e84c9e90"},
        {"EMV", "df74cdf7c843de79853288b3f31b61bd"},         {"FStoch", "214e0d9241849d0477b12c3263fd8eed"},
        {"MDX", "7fd394292894e4743751f95de12fcf8d"},         {"Momentum", "90b320bfdeb1f55048635307b2406d47"},
        {"MFI", "713064f81ae486db6dbab9f0cc6aa836"},         {"NVI", "819a1d2d606d0e57c8667564b0d876a5"},
        {"OBV", "00db1e27b6f02d471c1275ef9ca7d284"},         {"Performance", "fd90b071bd5419acf0bd678792b37cb1"},
        {"PPO", "6d600fb56f6a564e9f931be8bd43f3aa"},         {"PVO", "be304b8dbed3b036bd63c4699abe487c"},
        {"PVI", "3338a60dcad57643e4ed080fe236b996"},         {"PVT", "cbc4edfbe72313416aa9ba441f1970c1"},
        {"ROC", "35d7c1a99eed55c6c365fa73bc8dfcde"},         {"RSI", "468c426854d8def12254b0e53f335762"},
        {"SStoch", "664226ca847ba0b85e7e9ceba4134601"},      {"StochRSI", "b4d2cbd0ae2996f9a6a41212002a513f"},
        {"TRIX", "f3dd704522c663160c1585dede12eb66"},        {"UO", "08bd4b41b355bb4e9930bc6f887c2643"},
        {"Vol", "b5a0a244643b85f9e50528490056385e"},         {"WilliamR", "894f91d65f832795799bac522c06220a"},
        {"sma overlay", "3ebd7996aea29dd6d2137b9a500f46ac"}, {"Bollinger overlay", "73aee6a47dcde55481a7365bc8b9ecd7"},
    };
    for (const auto &r : recorded)
        QTest::newRow(r.first) << QString::fromLatin1(r.first) << QByteArray(r.second);
}

void TestIndicators::exactResultsKeptWithoutGaps()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, expected);
    // Without gaps, so this table's digests cannot be swapped with those of exactResultsKept.
    static const PriceData d = walk(3000, 11);
    QCOMPARE(digest(resultsFor(code, d)), expected);
}

void TestIndicators::averagesInOnePassMatchStepByStep_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<PriceData>("data");
    PriceData zeroClose = walk(600, 3);
    zeroClose.close[300] = 0; // the next bar's change has no value: a gap in the NVI and PVI
    PriceData silentStart = walk(600, 4);
    for (int i = 0; i < 40; ++i)
        silentStart.volume[i] = 0; // the slow volume average starts at 0: a gap in the PVO line
    // Each code runs on three inputs: a plain walk, a zero close and an early stretch of zero
    // volume.
    for (const char *code : {"MACD", "PPO", "PVO", "NVI", "PVI"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, random walk").arg(QLatin1String(code))))
            << QString::fromLatin1(code) << walk(600, 2);
        QTest::newRow(qPrintable(QStringLiteral("%1, a zero close").arg(QLatin1String(code))))
            << QString::fromLatin1(code) << zeroClose;
        QTest::newRow(qPrintable(QStringLiteral("%1, no volume at first").arg(QLatin1String(code))))
            << QString::fromLatin1(code) << silentStart;
    }
}

// The averages computed together in one pass are, to the bit, the averages of the lines
// computed step by step, with or without gaps in the lines.
void TestIndicators::averagesInOnePassMatchStepByStep()
{
    QFETCH(QString, code);
    QFETCH(PriceData, data);
    const Indicators::Lines lines = Indicators::byCode(code, data, 10);
    // For NVI and PVI the second line must equal, to the bit, the 255-bar average of the first.
    if (code == QLatin1String("NVI") || code == QLatin1String("PVI")) {
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1].values, Indicators::ema(lines[0].values, 255));
        return;
    }
    // The reference is built from 12-, 26- and 9-bar averages although byCode was given 10, so
    // that argument must not change these three codes. PPO and PVO divide by the slow average,
    // where a zero gives no value; MACD takes the plain difference.
    const bool percent = code != QLatin1String("MACD");
    const Vec &x = code == QLatin1String("PVO") ? data.volume : data.close;
    const Vec fast = Indicators::ema(x, 12), slow = Indicators::ema(x, 26);
    Vec line(x.size(), NV);
    for (int i = 0; i < x.size(); ++i) {
        if (!Chart::hasValue(fast[i]) || !Chart::hasValue(slow[i]))
            continue;
        const double r = percent ? (slow[i] == 0 ? NV : (fast[i] - slow[i]) / slow[i] * 100.0) : fast[i] - slow[i];
        // A result that is not finite becomes no value, as the indicator must give in that slot.
        line[i] = std::isfinite(r) ? r : NV;
    }
    QCOMPARE(lines.size(), 3);
    // Exact vector equality, not sameSeries: the one-pass sums must match the step-by-step ones
    // bit for bit.
    QCOMPARE(lines[1].values, line);
    QCOMPARE(lines[2].values, Indicators::ema(line, 9));
}

QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
