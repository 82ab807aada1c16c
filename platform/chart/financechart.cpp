/*
 * Stacks a main price chart and indicator panels as child XYCharts of one width, laid out top to
 * bottom. setData aligns every series to the time stamps. The first m_extra points feed the
 * indicator calculations but are cut off before plotting by drawn(), and every such layer also
 * gets setXOffset(m_extra). Layers take the data as it is when they are added, so setData must
 * come before the add calls. Style setters store their values for charts created later and push
 * them to existing ones. layoutChart sets the total height, and changedParts lets a rebuilt chart
 * repaint only what differs from the previous build.
 */
#include "financechart.h"

#include <QPainter>

using Chart::NoValue;

namespace {

// Forces a series to exactly n values by truncating or padding with NoValue: 3 values with n=5
// give those 3 plus two NoValue, and with n=2 give the first two.
QVector<double> sized(const QVector<double> &v, int n)
{
    QVector<double> out = v.mid(0, n);
    while (out.size() < n)
        out.append(NoValue);
    return out;
}

// Copies n values from p, or gives n NoValue entries when p is null; a non-positive n gives an
// empty vector.
QVector<double> fromPointer(const double *p, int n)
{
    return p && n > 0 ? QVector<double>(p, p + n) : QVector<double>(qMax(0, n), NoValue);
}

} // namespace

// layoutChart later replaces the chart's height with setHeight. The seven date formats are indexed
// year, first month, other month, first day, other day, first hour, other hour, the order
// setDateLabelFormats uses.
FinanceChart::FinanceChart(int width) : BaseChart(width, 1)
{
    m_bgColor = 0xFFFFFF;
    m_dateFormats[0] = QStringLiteral("{value|yyyy}");
    m_dateFormats[1] = QStringLiteral("{value|mmm yy}");
    m_dateFormats[2] = QStringLiteral("{value|mmm}");
    m_dateFormats[3] = QStringLiteral("{value|mmm dd}");
    m_dateFormats[4] = QStringLiteral("{value|dd}");
    m_dateFormats[5] = QStringLiteral("{value|mm-dd hh:nn}");
    m_dateFormats[6] = QStringLiteral("{value|hh:nn}");
}

FinanceChart::~FinanceChart() = default;

// Every price and volume series is cut or padded to the time stamp count n, so later index
// arithmetic can rely on equal lengths.
void FinanceChart::setData(const QVector<double> &timeStamps, const QVector<double> &highData,
                           const QVector<double> &lowData, const QVector<double> &openData,
                           const QVector<double> &closeData, const QVector<double> &volData, int extraPoints)
{
    const int n = timeStamps.size();
    m_time = timeStamps;
    m_data.high = sized(highData, n);
    m_data.low = sized(lowData, n);
    m_data.open = sized(openData, n);
    m_data.close = sized(closeData, n);
    m_data.volume = sized(volData, n);
    // Clamped to [0, n]: with 100 stamps, 150 becomes 100 and -5 becomes 0.
    m_extra = qBound(0, extraPoints, n);
}

void FinanceChart::setData(const double *timeStamps, const double *highData, const double *lowData,
                           const double *openData, const double *closeData, const double *volData, int count,
                           int extraPoints)
{
    // A null time stamp array forces count to 0, so every series ends up empty; other null arrays
    // become NoValue columns of full length.
    count = timeStamps ? qMax(0, count) : 0;
    setData(fromPointer(timeStamps, count), fromPointer(highData, count), fromPointer(lowData, count),
            fromPointer(openData, count), fromPointer(closeData, count), fromPointer(volData, count), extraPoints);
}

// Only charts created afterwards use these, since newChart reads them and existing plot areas are
// not moved.
void FinanceChart::setMargins(int leftMargin, int topMargin, int rightMargin, int bottomMargin)
{
    m_left = leftMargin;
    m_top = topMargin;
    m_right = rightMargin;
    m_bottom = bottomMargin;
}

// Stored for charts added later and applied to each existing chart now.
void FinanceChart::setLegendStyle(const QString &font, double size, int color, int bgColor)
{
    m_legendFont = font;
    m_legendSize = size;
    m_legendColor = color;
    m_legendBg = bgColor;
    for (const auto &c : m_charts)
        c->setLegendStyle(font, size, color, bgColor);
}

void FinanceChart::setDateLabelFormats(const QString &yearFormat, const QString &firstMonthFormat,
                                       const QString &otherMonthFormat, const QString &firstDayFormat,
                                       const QString &otherDayFormat, const QString &firstHourFormat,
                                       const QString &otherHourFormat)
{
    // Indices match the constructor's defaults, so the argument order decides which format each
    // level gets.
    const QString f[7] = {yearFormat,     firstMonthFormat, otherMonthFormat, firstDayFormat,
                          otherDayFormat, firstHourFormat,  otherHourFormat};
    for (int i = 0; i < 7; ++i)
        m_dateFormats[i] = f[i];
}

void FinanceChart::setDateLabelSpacing(int labelSpacing)
{
    // Negative spacing is clamped to 0.
    m_dateSpacing = qMax(0, labelSpacing);
}

void FinanceChart::setPlotAreaStyle(int bgColor, int altBgColor, int edgeColor, int hGridColor, int vGridColor)
{
    m_paBg = bgColor;
    m_paAltBg = altBgColor;
    m_paEdge = edgeColor;
    m_paHGrid = hGridColor;
    m_paVGrid = vGridColor;
    // Existing charts get the new colours as well as the stored defaults.
    for (const auto &c : m_charts) {
        c->getPlotArea()->setBackground(bgColor, altBgColor, edgeColor);
        c->getPlotArea()->setGridColor(hGridColor, vGridColor);
    }
}

// Changes only the edge colour; each chart keeps its own background and alternate background.
void FinanceChart::setPlotAreaBorder(int color)
{
    m_paEdge = color;
    for (const auto &c : m_charts)
        c->getPlotArea()->setBackground(c->getPlotArea()->getBackground(), c->getPlotArea()->getAltBackground(), color);
}

void FinanceChart::setDefaultFonts(const QString &normal)
{
    BaseChart::setDefaultFonts(normal);
    for (const auto &c : m_charts)
        c->setDefaultFonts(normal);
}

// Creates a chart below all existing ones and returns a pointer that stays owned by m_charts.
XYChart *FinanceChart::newChart(int height)
{
    // The new plot area starts below the others: with m_top 20 and charts of heights 200 and 80,
    // its top is 300.
    int top = m_top;
    for (const auto &c : m_charts)
        top += c->m_height;
    // The chart itself is at least 1 pixel high, while the plot area below gets the height as
    // passed.
    auto c = std::make_unique<XYChart>(m_width, qMax(1, height), Chart::Transparent, Chart::Transparent);
    c->m_owner = this;
    c->m_defaultFont = m_defaultFont;
    c->m_yOnRight = true;
    c->setPlotArea(m_left, top, m_width - m_left - m_right, height, m_paBg, m_paAltBg, m_paEdge, m_paHGrid, m_paVGrid);
    c->setLegendStyle(m_legendFont, m_legendSize, m_legendColor, m_legendBg);
    m_charts.push_back(std::move(c));
    // Marks the stacked layout as stale, so layoutChart must run again before painting.
    m_laidOut = false;
    return m_charts.back().get();
}

XYChart *FinanceChart::addMainChart(int height)
{
    // Any existing first chart is returned as is; the height argument is then ignored.
    if (!m_charts.empty())
        return m_charts.front().get();
    return newChart(height);
}

XYChart *FinanceChart::addIndicator(int height)
{
    return newChart(height);
}

XYChart *FinanceChart::getChart(int i) const
{
    // Out-of-range indices, negative ones included, give nullptr.
    return i >= 0 && i < int(m_charts.size()) ? m_charts[size_t(i)].get() : nullptr;
}

XYChart *FinanceChart::lastOrMain() const
{
    // Returns the first chart, or nullptr when none have been added.
    return m_charts.empty() ? nullptr : m_charts.front().get();
}

// Drops the leading m_extra values: 130 values with m_extra 30 leave 100 to plot.
QVector<double> FinanceChart::drawn(const QVector<double> &full) const
{
    return full.mid(m_extra);
}

// Returns nullptr when no chart exists yet.
Layer *FinanceChart::addCandleStick(int upColor, int downColor)
{
    XYChart *c = lastOrMain();
    if (!c)
        return nullptr;
    Layer *l = c->addCandleStickLayer(drawn(m_data.high), drawn(m_data.low), drawn(m_data.open), drawn(m_data.close),
                                      upColor, downColor);
    l->setXOffset(m_extra);
    return l;
}

Layer *FinanceChart::addSimpleMovingAvg(int period, int color)
{
    XYChart *c = lastOrMain();
    if (!c)
        return nullptr;
    // The average is computed on the full close series, so its warm-up period falls in the hidden
    // leading points.
    return addLineIndicator(c, Indicators::sma(m_data.close, period), color, QStringLiteral("SMA (%1)").arg(period));
}

Layer *FinanceChart::addExpMovingAvg(int period, int color)
{
    XYChart *c = lastOrMain();
    if (!c)
        return nullptr;
    return addLineIndicator(c, Indicators::ema(m_data.close, period), color, QStringLiteral("EMA (%1)").arg(period));
}

Layer *FinanceChart::addBollingerBand(int period, double bandWidth, int lineColor, int fillColor)
{
    XYChart *c = lastOrMain();
    if (!c)
        return nullptr;
    // Only the first of the two band lines gets a name; the fill colours the space between them.
    const Indicators::Lines band = Indicators::bollingerBand(m_data.close, period, bandWidth);
    Layer *l = c->addLineLayer();
    l->addDataSet(drawn(band[0].values), lineColor, band[0].name);
    l->addDataSet(drawn(band[1].values), lineColor);
    l->setBandFill(fillColor);
    l->setXOffset(m_extra);
    return l;
}

// Adds data of any length to an existing chart; nullptr for a null chart.
Layer *FinanceChart::addLineIndicator(XYChart *chart, const QVector<double> &data, int color, const QString &name)
{
    if (!chart)
        return nullptr;
    Layer *l = chart->addLineLayer();
    // Results are first aligned to the time stamp count (padded or truncated), then trimmed of the
    // leading extra points.
    l->addDataSet(drawn(sized(data, m_time.size())), color, name);
    l->setXOffset(m_extra);
    return l;
}

// Creates a new panel even when the data is empty and returns the panel, not the layer.
XYChart *FinanceChart::addLineIndicator(int height, const QVector<double> &data, int color, const QString &name)
{
    XYChart *c = addIndicator(height);
    addLineIndicator(c, data, color, name);
    return c;
}

Layer *FinanceChart::addBarIndicator(XYChart *chart, const QVector<double> &data, int color, const QString &name)
{
    if (!chart)
        return nullptr;
    // Overlay mode, so several data sets in one layer share the same bars' positions.
    Layer *l = chart->addBarLayer(Layer::Overlay);
    l->addDataSet(drawn(sized(data, m_time.size())), color, name);
    l->setXOffset(m_extra);
    return l;
}

// Always adds the axis mark; the threshold zone goes only on the first line layer found, and with
// no line layer there is only the mark.
Mark *FinanceChart::addThreshold(XYChart *chart, double value, int color, bool above)
{
    if (!chart)
        return nullptr;
    Mark *m = chart->yAxis()->addMark(value, color);
    for (int i = 0; i < chart->getLayerCount(); ++i)
        if (chart->getLayer(i)->getType() == Layer::LineLayer) {
            chart->getLayer(i)->addThresholdZone(value, color, above);
            break;
        }
    return m;
}

// Adds a panel with one layer per line. Line k takes colors[k], lines past the list reuse its last
// colour, and an empty list gives -1. The first barLines lines become bars and the rest lines.
XYChart *FinanceChart::panel(int height, const Indicators::Lines &lines, const QVector<int> &colors, int barLines)
{
    XYChart *c = addIndicator(height);
    for (int k = 0; k < lines.size(); ++k) {
        const int color = k < colors.size() ? colors[k] : colors.value(colors.size() - 1, -1);
        if (k < barLines)
            addBarIndicator(c, lines[k].values, color, lines[k].name);
        else
            addLineIndicator(c, lines[k].values, color, lines[k].name);
    }
    return c;
}

// Adds a single-colour panel with an upper threshold zone above `high` and a lower one below
// `low`.
XYChart *FinanceChart::oscillator(int height, const Indicators::Lines &lines, int color, double lower, double upper,
                                  double low, double high, int upColor, int downColor)
{
    XYChart *c = panel(height, lines, {color});
    // The scale is fixed only when lower < upper, with the tick step half the range (0..100 gives
    // 50); CCI passes 0, 0 to keep the automatic scale.
    if (lower < upper)
        c->yAxis()->setLinearScale(lower, upper, (upper - lower) / 2);
    addThreshold(c, high, upColor, true);
    addThreshold(c, low, downColor, false);
    return c;
}

XYChart *FinanceChart::addMACD(int height, int period1, int period2, int period3, int color, int signalColor,
                               int divColor)
{
    return panel(height, Indicators::macd(m_data.close, period1, period2, period3), {divColor, color, signalColor}, 1);
}

XYChart *FinanceChart::addPPO(int height, int period1, int period2, int period3, int color, int signalColor,
                              int divColor)
{
    return panel(height, Indicators::ppo(m_data.close, period1, period2, period3), {divColor, color, signalColor}, 1);
}

XYChart *FinanceChart::addPVO(int height, int period1, int period2, int period3, int color, int signalColor,
                              int divColor)
{
    return panel(height, Indicators::pvo(m_data.volume, period1, period2, period3), {divColor, color, signalColor}, 1);
}

XYChart *FinanceChart::addAccDist(int height, int color)
{
    return panel(height, Indicators::accDist(m_data), {color});
}

XYChart *FinanceChart::addAroonOsc(int height, int period, int color)
{
    XYChart *c = panel(height, Indicators::aroonOsc(m_data, period), {color});
    c->yAxis()->setLinearScale(-100, 100, 100);
    return c;
}

XYChart *FinanceChart::addAroon(int height, int period, int upColor, int downColor)
{
    XYChart *c = panel(height, Indicators::aroon(m_data, period), {upColor, downColor});
    c->yAxis()->setLinearScale(0, 100, 50);
    return c;
}

XYChart *FinanceChart::addADX(int height, int period, int posColor, int negColor, int color)
{
    return panel(height, Indicators::adx(m_data, period), {posColor, negColor, color});
}

XYChart *FinanceChart::addATR(int height, int period, int color1, int color2)
{
    return panel(height, Indicators::atr(m_data, period), {color1, color2});
}

XYChart *FinanceChart::addBollingerWidth(int height, int period, double width, int color)
{
    return panel(height, Indicators::bollingerWidth(m_data.close, period, width), {color});
}

XYChart *FinanceChart::addChaikinMoneyFlow(int height, int period, int color)
{
    return panel(height, Indicators::chaikinMoneyFlow(m_data, period), {color}, 1);
}

XYChart *FinanceChart::addChaikinOscillator(int height, int color)
{
    return panel(height, Indicators::chaikinOscillator(m_data), {color});
}

XYChart *FinanceChart::addChaikinVolatility(int height, int period1, int period2, int color)
{
    return panel(height, Indicators::chaikinVolatility(m_data, period1, period2), {color});
}

XYChart *FinanceChart::addCLV(int height, int color)
{
    return panel(height, Indicators::clv(m_data), {color});
}

XYChart *FinanceChart::addCCI(int height, int period, int color, double range, int upColor, int downColor)
{
    return oscillator(height, Indicators::cci(m_data, period), color, 0, 0, -range, range, upColor, downColor);
}

XYChart *FinanceChart::addDPO(int height, int period, int color)
{
    return panel(height, Indicators::dpo(m_data.close, period), {color});
}

XYChart *FinanceChart::addDonchianWidth(int height, int period, int color)
{
    return panel(height, Indicators::donchianWidth(m_data, period), {color});
}

XYChart *FinanceChart::addEaseOfMovement(int height, int period, int color1, int color2)
{
    return panel(height, Indicators::easeOfMovement(m_data, period), {color1, color2});
}

XYChart *FinanceChart::addFastStochastic(int height, int period1, int period2, int color1, int color2)
{
    XYChart *c = panel(height, Indicators::fastStochastic(m_data, period1, period2), {color1, color2});
    c->yAxis()->setLinearScale(0, 100, 50);
    return c;
}

XYChart *FinanceChart::addMassIndex(int height, int color, int upColor, int downColor)
{
    // The reversal bulge: above 27 (filled), then back below 26.5 (a line only).
    XYChart *c = panel(height, Indicators::massIndex(m_data), {color});
    addThreshold(c, 27, upColor, true);
    c->yAxis()->addMark(26.5, downColor);
    return c;
}

XYChart *FinanceChart::addMomentum(int height, int period, int color)
{
    return panel(height, Indicators::momentum(m_data.close, period), {color});
}

XYChart *FinanceChart::addMFI(int height, int period, int color, double range, int upColor, int downColor)
{
    // With range 30, the thresholds are 30 (low) and 70 (high).
    return oscillator(height, Indicators::mfi(m_data, period), color, 0, 100, range, 100 - range, upColor, downColor);
}

XYChart *FinanceChart::addNVI(int height, int period, int color, int signalColor)
{
    return panel(height, Indicators::nvi(m_data, period), {color, signalColor});
}

XYChart *FinanceChart::addOBV(int height, int color)
{
    return panel(height, Indicators::obv(m_data), {color});
}

XYChart *FinanceChart::addPerformance(int height, int color)
{
    // The only indicator that receives m_extra as well as the data.
    return panel(height, Indicators::performance(m_data.close, m_extra), {color});
}

XYChart *FinanceChart::addPVI(int height, int period, int color, int signalColor)
{
    return panel(height, Indicators::pvi(m_data, period), {color, signalColor});
}

XYChart *FinanceChart::addPVT(int height, int color)
{
    return panel(height, Indicators::pvt(m_data), {color});
}

XYChart *FinanceChart::addROC(int height, int period, int color)
{
    return panel(height, Indicators::roc(m_data.close, period), {color});
}

XYChart *FinanceChart::addRSI(int height, int period, int color, double range, int upColor, int downColor)
{
    // With range 20, the thresholds are 20 and 80.
    return oscillator(height, Indicators::rsi(m_data.close, period), color, 0, 100, range, 100 - range, upColor,
                      downColor);
}

XYChart *FinanceChart::addSlowStochastic(int height, int period1, int period2, int color1, int color2)
{
    XYChart *c = panel(height, Indicators::slowStochastic(m_data, period1, period2), {color1, color2});
    c->yAxis()->setLinearScale(0, 100, 50);
    return c;
}

XYChart *FinanceChart::addStochRSI(int height, int period, int color, double range, int upColor, int downColor)
{
    return oscillator(height, Indicators::stochRSI(m_data.close, period), color, 0, 100, range, 100 - range, upColor,
                      downColor);
}

XYChart *FinanceChart::addTRIX(int height, int period, int color)
{
    return panel(height, Indicators::trix(m_data.close, period), {color});
}

XYChart *FinanceChart::addUltimateOscillator(int height, int period1, int period2, int period3, int color, double range,
                                             int upColor, int downColor)
{
    return oscillator(height, Indicators::ultimateOscillator(m_data, period1, period2, period3), color, 0, 100, range,
                      100 - range, upColor, downColor);
}

// All volume lines go into one overlay bar layer; lines beyond the third are ignored.
XYChart *FinanceChart::addVolIndicator(int height, int upColor, int downColor, int flatColor)
{
    const Indicators::Lines lines = Indicators::volume(m_data);
    XYChart *c = addIndicator(height);
    Layer *l = c->addBarLayer(Layer::Overlay);
    const int colors[] = {upColor, downColor, flatColor};
    for (int k = 0; k < lines.size() && k < 3; ++k)
        l->addDataSet(drawn(lines[k].values), colors[k], lines[k].name);
    l->setXOffset(m_extra);
    return c;
}

XYChart *FinanceChart::addWilliamR(int height, int period, int color, double range, int upColor, int downColor)
{
    // The scale runs from -100 to 0. With range 30, the low threshold is -(100-30) = -70 and the
    // high one is -30.
    return oscillator(height, Indicators::williamR(m_data, period), color, -100, 0, -(100 - range), -range, upColor,
                      downColor);
}

// Maps a code to an indicator panel with fixed periods. Matching is exact and case-sensitive, and
// an unknown code returns nullptr without adding a panel. Several codes (Aroon, ADX, CCI, EMV,
// MFI, RSI and others) ignore `c` and use fixed colours.
XYChart *FinanceChart::addIndicatorByCode(const QString &code, int height, int c)
{
    if (code == QLatin1String("MACD"))
        return addMACD(height, 26, 12, 9, c, 0xFF00FF, 0x008000);
    if (code == QLatin1String("AccDist"))
        return addAccDist(height, c);
    if (code == QLatin1String("AroonOsc"))
        return addAroonOsc(height, 10, c);
    if (code == QLatin1String("Aroon"))
        return addAroon(height, 10, 0x339933, 0x333399);
    if (code == QLatin1String("ADX"))
        return addADX(height, 10, 0x008000, 0x800000, 0x000080);
    if (code == QLatin1String("ATR"))
        return addATR(height, 10, 0x808080, c);
    if (code == QLatin1String("BBW"))
        return addBollingerWidth(height, 10, 2, c);
    if (code == QLatin1String("CMF"))
        return addChaikinMoneyFlow(height, 10, 0x008000);
    if (code == QLatin1String("COscillator"))
        return addChaikinOscillator(height, c);
    if (code == QLatin1String("CVolatility"))
        return addChaikinVolatility(height, 10, 10, c);
    if (code == QLatin1String("CLV"))
        return addCLV(height, c);
    if (code == QLatin1String("CCI"))
        return addCCI(height, 10, 0x800080, 100, 0xFF6666, 0x6666FF);
    if (code == QLatin1String("DPO"))
        return addDPO(height, 10, c);
    if (code == QLatin1String("DCW"))
        return addDonchianWidth(height, 10, c);
    if (code == QLatin1String("EMV"))
        return addEaseOfMovement(height, 9, 0x006060, 0x606000);
    if (code == QLatin1String("FStoch"))
        return addFastStochastic(height, 10, 3, 0x006060, 0x606000);
    if (code == QLatin1String("MDX"))
        return addMassIndex(height, 0x800080, 0xFF6666, 0x6666FF);
    if (code == QLatin1String("Momentum"))
        return addMomentum(height, 12, c);
    if (code == QLatin1String("MFI"))
        return addMFI(height, 10, 0x800080, 30, 0xFF6666, 0x6666FF);
    if (code == QLatin1String("NVI"))
        return addNVI(height, 255, c, 0x883333);
    if (code == QLatin1String("OBV"))
        return addOBV(height, c);
    if (code == QLatin1String("Performance"))
        return addPerformance(height, c);
    if (code == QLatin1String("PPO"))
        return addPPO(height, 26, 12, 9, c, 0xFF00FF, 0x008000);
    if (code == QLatin1String("PVO"))
        return addPVO(height, 26, 12, 9, c, 0xFF00FF, 0x008000);
    if (code == QLatin1String("PVI"))
        return addPVI(height, 255, c, 0x883333);
    if (code == QLatin1String("PVT"))
        return addPVT(height, c);
    if (code == QLatin1String("ROC"))
        return addROC(height, 12, c);
    if (code == QLatin1String("RSI"))
        return addRSI(height, 10, 0x800080, 20, 0xFF6666, 0x6666FF);
    if (code == QLatin1String("SStoch"))
        return addSlowStochastic(height, 10, 3, 0x006060, 0x606000);
    if (code == QLatin1String("StochRSI"))
        return addStochRSI(height, 10, 0x800080, 30, 0xFF6666, 0x6666FF);
    if (code == QLatin1String("TRIX"))
        return addTRIX(height, 10, c);
    if (code == QLatin1String("UO"))
        return addUltimateOscillator(height, 7, 14, 28, 0x800080, 20, 0xFF6666, 0x6666FF);
    if (code == QLatin1String("Vol"))
        return addVolIndicator(height, 0x99FF99, 0xFF9999, 0xC0C0C0);
    if (code == QLatin1String("WilliamR"))
        return addWilliamR(height, 10, 0x800080, 30, 0xFF6666, 0x6666FF);
    return nullptr;
}

double FinanceChart::getNearestXValue(double x) const
{
    // Nearest x values come from the first chart; with no charts the result is 0.
    const XYChart *c = getChart(0);
    return c ? c->getNearestXValue(x) : 0;
}

QRect FinanceChart::plotAreaBounds() const
{
    // Union of all plot areas, starting from a null rect; with no charts it stays null.
    QRect r;
    for (const auto &c : m_charts)
        r = r.isNull() ? c->getPlotArea()->rect() : r.united(c->getPlotArea()->rect());
    return r;
}

void FinanceChart::layoutChart()
{
    // Total height is top margin plus every chart's height plus bottom margin: 20 + 200 + 80 + 30
    // = 330.
    int h = m_top;
    for (const auto &c : m_charts)
        h += c->m_height;
    setHeight(h + m_bottom);
    for (size_t k = 0; k < m_charts.size(); ++k) {
        XYChart *c = m_charts[k].get();
        // Only the bottom chart shows x-axis labels, since all panels share the same time axis.
        c->m_showXLabels = k + 1 == m_charts.size();
        // The flag is set only while the child lays itself out as part of this stack, and each
        // child is marked as laid out afterwards.
        c->m_inLayout = true;
        c->layoutChart();
        c->m_inLayout = false;
        c->m_laidOut = true;
    }
}

// Collects the rectangles that differ from `previous` into `changed`. It returns false when the
// two cannot be compared part by part: a different chart type, panel count, height, extra point
// count or time stamp count, any moved plot area, or a main chart that cannot report its own
// parts.
bool FinanceChart::changedParts(const BaseChart &previous, QVector<QRect> *changed) const
{
    const auto *o = dynamic_cast<const FinanceChart *>(&previous);
    if (!o || o->m_charts.size() != m_charts.size() || o->m_height != m_height || o->m_extra != m_extra ||
        o->m_time.size() != m_time.size())
        return false;
    const int n = int(m_charts.size());
    // Plot area rectangles must match one for one, or no per-chart comparison is meaningful.
    for (int k = 0; k < n; ++k)
        if (m_charts[size_t(k)]->getPlotArea()->rect() != o->m_charts[size_t(k)]->getPlotArea()->rect())
            return false;
    // A chart whose scale moved (an indicator panel's, say) is repainted whole, across the
    // width and up to the plot areas of its neighbours, with room for labels that reach over;
    // the other charts repaint only what changed in them.
    const int labelRoom = 16;
    for (int k = 0; k < n; ++k) {
        QVector<QRect> parts;
        // A chart that can list its changed parts contributes just those parts.
        if (m_charts[size_t(k)]->changesFrom(*o->m_charts[size_t(k)], QSize(m_width, m_height), &parts)) {
            *changed += parts;
            continue;
        }
        // The main chart has no chart above it to bound a strip, so a moved scale there means a
        // full repaint.
        if (k == 0)
            return false;
        // The strip runs from labelRoom pixels above the bottom of the previous plot area to
        // labelRoom pixels below the top of the next one, or to the image bottom for the last
        // chart. With those edges at 299 and 380 it spans rows 284 to 395.
        const int top = m_charts[size_t(k - 1)]->getPlotArea()->rect().bottom() + 1 - labelRoom;
        const int bottom =
            k + 1 == n ? m_height - 1 : m_charts[size_t(k + 1)]->getPlotArea()->rect().top() - 1 + labelRoom;
        changed->append(QRect(0, top, m_width, bottom - top + 1));
    }
    return true;
}

void FinanceChart::paintChart(QPainter *p)
{
    // Paints the title first, then each chart in stacking order, so where areas overlap a later
    // chart paints over an earlier one.
    paintTitle(p);
    for (const auto &c : m_charts)
        c->paintChart(p);
}
