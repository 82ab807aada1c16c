/*
 * Draws demo finance charts from a generated minute series and paints a mouse-cursor overlay on
 * them. makeSeries builds joined OHLC bars, and draw turns a range of them into a new
 * FinanceChart: either a filled price line, or candles with optional moving averages, Bollinger
 * band, indicator panel and live-price marker. track then writes per-chart legends, crosshair
 * lines and a date label onto that chart's dynamic layer. draw and track should get the same
 * Options, since both decide from its indicator code whether the panel has red and green histogram
 * bars, and track reads the layers in the layout draw built.
 */
#include "samplechart.h"

#include "arraymath.h"
#include "randomdata.h"

#include <cmath>

namespace SampleChart {

namespace {

// Chart background; the line chart's area gradient ends in the same RGB, so the fill fades into
// it.
const int kBackground = 0x1C2329;
// Decimals of prices in the candle legend and in the default live-price label.
const int kDecimals = 2;

QString withDecimals(double v)
{
    return Chart::formatNumber(v, kDecimals);
}

// Every d-th x label shows "hh:nn", d from the period and the time span of the drawn range.
void setTimeAxisLabelStep(XYChart *chart, double a, double b, int period)
{
    // d is the label step in data points; zero means none found yet. For 110 one-minute bars the
    // span is 6540 s, so m is 109. With a 498-pixel plot, k is 7 labels and m becomes 16; period 2
    // then rounds that up to a multiple of g = 5, giving every 20th label.
    int d = 0;
    bool finished = false;
    // Only positive times that hold a value are measured; anything else falls to the fixed steps
    // below.
    if (a > 0 && b > 0 && Chart::hasValue(a) && Chart::hasValue(b)) {
        const double span = b - a;
        int g = 1;
        // g is the multiple the step is rounded up to; periods 1 to 3 also fix a step when the
        // range spans at most 60 seconds.
        switch (period) {
        case 1:
            g = 1;
            if (span <= 60)
                d = 10;
            break;
        case 2:
            g = 5;
            if (span <= 60)
                d = 30;
            break;
        case 3:
            g = 15;
            if (span <= 60)
                d = 45;
            break;
        case 4:
            g = 30;
            break;
        case 5:
            g = 60;
            break;
        default:
            g = 1;
            break;
        }
        finished = d > 0;
        if (!finished && span > 60) {
            int m = int(span / 60);
            const int pw = chart->getPlotArea()->getWidth();
            const int k = pw / 70;
            // With a plot narrower than 70 pixels k is 0, and m stays the number of minutes.
            if (pw > 0 && m > 0) {
                if (k > 0)
                    m = int(std::ceil(double(m) / k));
                d = g * int(std::ceil(double(m) / g));
                finished = d > 0;
            }
        }
    }
    // Without a measured step, period 5 keeps the axis's own labels and other periods get 10, 30,
    // 45 or 60. Periods 4 and 5 come here whenever the span is at most 60 seconds.
    if (!finished) {
        if (period == 5)
            return;
        d = period == 2 ? 30 : period == 3 ? 45 : period == 4 ? 60 : 10;
    }
    chart->xAxis()->setMultiFormat(Chart::RegularSpacingFilter(d, 0.5), QStringLiteral("{value|hh:nn}"), 1);
}

void styleAxes(XYChart *c, bool densities, bool candle)
{
    // Only the main chart asks for these densities; draw styles indicator panels without them.
    if (densities) {
        c->yAxis()->setTickDensity(40);
        c->xAxis()->setTickDensity(80);
    }
    c->yAxis()->setTickLength(0);
    c->xAxis()->setTickLength(0);
    c->yAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, 0xCCCCCC);
    c->xAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, 0xCCCCCC);
    c->xAxis()->setColors(0xAAAAAA, 0xCCCCCC);
    if (candle)
        c->yAxis()->setColors(Chart::Transparent, 0xCCCCCC);
}

// Shared look of both chart kinds: transparent legend and plot border, the dark background, and
// the date label formats from years down to hours and minutes.
void commonSetup(FinanceChart *c)
{
    c->setLegendStyle(QStringLiteral("normal"), 9, Chart::Transparent, Chart::Transparent);
    c->setBackground(kBackground, Chart::Transparent);
    c->setPlotAreaBorder(Chart::Transparent);
    c->setDateLabelFormats(QStringLiteral("{value|yyyy}"), QStringLiteral("{value|yyyy-mm}"),
                           QStringLiteral("{value|mm}"), QStringLiteral("{value|mm-dd}"),
                           QStringLiteral("{value|mm-dd}"), QStringLiteral("{value|hh:nn}"),
                           QStringLiteral("{value|hh:nn}"));
}

void liveMarker(XYChart *main, int count, double price, const Options &o)
{
    // A rising live price (liveUp) gets the red tone, any other the green one.
    const int color = o.liveUp ? 0xD73654 : 0x86BB37;
    // Every point but the last is empty, so the scatter layer draws one symbol, at the newest
    // price; count must be at least 1.
    QVector<double> y(count, Chart::NoValue);
    y[count - 1] = price;
    Layer *scatter =
        main->addScatterLayer(QVector<double>(), y, QString(), Chart::GlassSphereSymbol, o.candles ? 2 : 11, color, -1);
    // A dashed grey mark across the plot at the live price.
    Mark *mark = main->yAxis()->addMark(price, 0xAAAAAA, QString());
    mark->setDashPattern(0x0202);
    mark->setFontSize(8);
    // The label shows liveText when given, else the price to two decimals, on a box filled with
    // the marker colour.
    scatter->setDataLabelFormat(o.liveText.isEmpty() ? withDecimals(price) : o.liveText);
    TextBox *t = scatter->setDataLabelStyle(QStringLiteral("arialbd.ttf"), 12, 0xFFFFFF);
    t->setBackground(color, color);
    t->setAlignment(Chart::Left);
    t->setPos(o.candles ? 5 : 0, 0);
}

// Indicator histograms in red and green over the divergence (or Chaikin) data set.
void replaceHistogram(XYChart *panel, int count)
{
    // Every data set visited gets the colour 0xEEFF0000, up to and including the first one named
    // for divergence or Chaikin; sets after it keep theirs.
    for (int li = 0; li < panel->getLayerCount(); ++li) {
        Layer *layer = panel->getLayerByZ(li);
        for (int di = 0; di < layer->getDataSetCount(); ++di) {
            DataSet *ds = layer->getDataSetByZ(di);
            ds->setDataColor(int(0xEEFF0000), -1, -1);
            const QString name = ds->getDataName().toLower();
            if (!name.contains(QLatin1String("divergence")) && !name.contains(QLatin1String("chaikin")))
                continue;
            // Ten empty entries lead the values, as many as the extra points draw passes to
            // setData for candles, which are the only charts that reach here.
            QVector<double> values(10, Chart::NoValue);
            for (int i = 0; i < count; ++i)
                values.append(ds->getValue(i));
            Layer *bars = panel->addBarLayer(Layer::Overlay);
            // Non-negative values become red bars and negative ones green; track colours the
            // legend swatch by the same sign rule.
            bars->addDataSet(ArrayMath(values).selectGEZ(), 0xFF0000);
            bars->addDataSet(ArrayMath(values).selectLTZ(), 0x0FF000);
            bars->setBorderColor(-1);
            // Only the first matching data set gets bars.
            return;
        }
    }
}

} // namespace

Series makeSeries(int count, int seed)
{
    // Each bar opens at the previous close, so the candles join, and every price is rounded to
    // cents; bars lie 60 seconds apart.
    Series s;
    RanSeries r(seed);
    double close = 50;
    const double t0 = Chart::chartTime(2016, 7, 8, 9, 0, 0);
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = std::round((open + (r.next() - 0.5) * 0.4) * 100) / 100;
        const double high = std::round((qMax(open, close) + r.next() * 0.1) * 100) / 100;
        const double low = std::round((qMin(open, close) - r.next() * 0.1) * 100) / 100;
        s.time << t0 + 60.0 * i;
        s.open << open;
        s.close << close;
        s.high << high;
        s.low << low;
        // price repeats close; the line chart and the live marker read it.
        s.price << close;
    }
    return s;
}

FinanceChart *draw(const Series &s, int start, int count, const Options &o)
{
    // The caller owns the returned chart. start and start + count - 1 must lie in the series and
    // count must be at least 1, since the last time and price are indexed with it and the candle
    // slot width divides by it.
    auto *c = new FinanceChart(o.width);
    commonSetup(c);
    const int extra = o.candles ? 10 : 0;
    c->setData(s.time.constData() + start, s.high.constData() + start, s.low.constData() + start,
               s.open.constData() + start, s.close.constData() + start, s.price.constData() + start, count, extra);
    // The indicator panel's 90 pixels, the height asked of addIndicatorByCode below, come off the
    // main chart: with areaHeight 400 the main chart is 249 high and its plot 237.
    const int h = o.candles && o.showIndicator ? 90 : 0;
    XYChart *main;
    if (o.candles) {
        c->setDateLabelSpacing(40);
        main = c->addMainChart(o.areaHeight - 61 - h);
        main->setPlotArea(30, 5, o.width - 102, o.areaHeight - 73 - h, -1, -1, Chart::Transparent, Chart::Transparent,
                          Chart::Transparent);
    } else {
        // With areaHeight 300 and width 600, as for the line picture, the plot is 510 by 239
        // pixels.
        main = c->addMainChart(o.areaHeight - 1);
        main->setDefaultFonts(QStringLiteral("simsun.ttc"));
        main->setPlotArea(30, 5, o.width - 90, o.areaHeight - 61, -1, -1, Chart::Transparent, Chart::Transparent,
                          Chart::Transparent);
    }
    // Label spacing is measured over the drawn range only, from its first time to its last.
    setTimeAxisLabelStep(main, s.time[start], s.time[start + count - 1], o.period);
    styleAxes(main, true, o.candles);
    c->setPlotAreaStyle(-1, -1, Chart::Transparent, Chart::Transparent, Chart::Transparent);

    const double last = s.price[start + count - 1];
    // Line charts return here, so the moving-average, Bollinger and indicator options apply only
    // to candles.
    if (!o.candles) {
        const PlotArea *pa = main->getPlotArea();
        Layer *area = main->addAreaLayer(s.price.mid(start, count));
        area->setGradient(0, pa->getTopY() + 20, int(0xA0CCFFEE), 0, pa->getBottomY(), int(0xFF1C2329));
        area->setBorderColor(Chart::Transparent);
        Layer *line = main->addLineLayer(s.price.mid(start, count), 0xCCFFDD);
        line->setLineWidth(2);
        if (o.liveMarker)
            liveMarker(main, count, last, o);
        return c;
    }

    Layer *candle = c->addCandleStick(0x00FF00, 0xFF0000);
    candle->setColors(0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00);
    // The candle body width comes from the pixels per bar: d is kept odd (slot - 6 or slot - 7),
    // then 25 above 29, d - 4 from 11 to 29, and 7 below 11. A 20-pixel slot gives d 13 and width
    // 9; a 4-pixel slot gives width 7.
    const int slot = main->getPlotArea()->getWidth() / count;
    const int d = (slot - 6) % 2 ? slot - 6 : slot - 7;
    candle->setDataWidth(d > 29 ? 25 : d >= 11 ? d - 4 : 7);
    candle->setLineWidth(2);
    if (o.showBollinger)
        c->addBollingerBand(o.bollinger, 1, 0x02E2E0, int(0xFF00FF00));
    if (o.showSma1)
        c->addSimpleMovingAvg(o.sma1, 0xFFFF00);
    if (o.showSma2)
        c->addSimpleMovingAvg(o.sma2, 0xFF80FF);
    // With the band on, a moving average of the band's period is added in the first average's
    // yellow.
    if (o.showBollinger)
        c->addSimpleMovingAvg(o.bollinger, 0xFFFF00);
    if (o.showIndicator) {
        // When addIndicatorByCode returns null, no panel is styled or given histogram bars.
        if (XYChart *panel = c->addIndicatorByCode(o.indicator, 90)) {
            const PlotArea *pa = panel->getPlotArea();
            // The panel moves 10 pixels left and 30 up and takes the main plot's width of o.width
            // - 102, so both plots line up.
            panel->setPlotArea(pa->getLeftX() - 10, pa->getTopY() - 30, o.width - 102, pa->getHeight(), -1, -1,
                               Chart::Transparent, Chart::Transparent, Chart::Transparent);
            styleAxes(panel, false, true);
            const QString code = o.indicator;
            // This list of histogram codes has to match the one track checks.
            if (code == QLatin1String("MACD") || code == QLatin1String("CMF") || code == QLatin1String("PPO") ||
                code == QLatin1String("PVO"))
                replaceHistogram(panel, count);
        }
    }
    if (o.liveMarker)
        liveMarker(main, count, last, o);
    return c;
}

void track(FinanceChart *c, const Options &o, int x, int y)
{
    // x and y are pixel positions on the chart; everything is drawn on the dynamic layer over the
    // finished picture.
    DrawArea *d = c->initDynamicLayer();
    const double xv = c->getNearestXValue(x);
    XYChart *main = c->getChart(0);
    const int trackFont = 10;
    const QString date = main->xAxis()->getFormattedLabel(xv, QStringLiteral("yyyy/mm/dd hh:nn:ss"));
    const bool histogramCode = o.indicator == QLatin1String("MACD") || o.indicator == QLatin1String("CMF") ||
                               o.indicator == QLatin1String("PPO") || o.indicator == QLatin1String("PVO");
    XYChart *lastChart = main;
    for (int ci = 0; ci < c->getChartCount(); ++ci) {
        XYChart *xy = c->getChart(ci);
        lastChart = xy;
        const PlotArea *pa = xy->getPlotArea();
        QString candleEntry;
        QStringList entries;
        for (int li = 0; li < xy->getLayerCount(); ++li) {
            Layer *layer = xy->getLayerByZ(li);
            // Each layer looks up its own index for the nearest x value.
            const int idx = layer->getXIndexOf(xv);
            // A four-set candle layer holds high, low, open and close as data sets 0 to 3, the
            // order the labels read them in.
            if (layer->getDataSetCount() == 4 && layer->getType() == Layer::CandleStickLayer) {
                const double close = layer->getDataSet(3)->getValue(idx);
                if (!Chart::hasValue(close))
                    continue;
                candleEntry = QStringLiteral("<*font,color=cccccc*><*block*>开:") +
                              withDecimals(layer->getDataSet(2)->getValue(idx)) + QStringLiteral(",高:") +
                              withDecimals(layer->getDataSet(0)->getValue(idx)) + QStringLiteral(",低:") +
                              withDecimals(layer->getDataSet(1)->getValue(idx)) + QStringLiteral(",收:") +
                              withDecimals(close) + QStringLiteral("<*/font*>");
                // The change is shown only when the previous bar's close holds a value.
                const double prev = layer->getDataSet(3)->getValue(idx - 1);
                if (Chart::hasValue(prev)) {
                    const double change = close - prev;
                    // The percentage is of the current close, with 1 in its place when the close
                    // is zero or less: close 50.20 after 50.00 gives 0.40 %.
                    const double percent = change * 100 / (close <= 0 ? 1 : close);
                    candleEntry +=
                        QStringLiteral("  ") +
                        (change >= 0
                             ? QStringLiteral("<*font,color=CC0000*><*img=@triangle,width=8,color=CC0000*>")
                             : QStringLiteral("<*font,color=008800*><*img=@invertedtriangle,width=8,color=008800*>")) +
                        QStringLiteral(" ") + Chart::formatValue(change, QStringLiteral("{value|P4}")) +
                        QStringLiteral(" (") + Chart::formatValue(percent, QStringLiteral("{value|2}")) +
                        QStringLiteral("%)<*/font*>");
                }
                candleEntry += QStringLiteral("<*/*>");
                continue;
            }
            for (int di = 0; di < layer->getDataSetCount(); ++di) {
                DataSet *ds = layer->getDataSetByZ(di);
                const double v = ds->getValue(idx);
                // Unnamed sets and missing values are left out, and a name is cut at its first
                // colon.
                if (ds->getDataName().isEmpty() || !Chart::hasValue(v))
                    continue;
                QString name = ds->getDataName();
                QString unit;
                const int colon = name.indexOf(QLatin1Char(':'));
                if (colon >= 0)
                    name = name.left(colon);
                QString text;
                // Each named set of a two-set layer shows the layer's whole range, low to high;
                // each named set of a three-set layer shows the sum of its sets, counting missing
                // ones as 0.
                if (layer->getDataSetCount() == 2) {
                    const double a = layer->getDataSet(0)->getValue(idx), b = layer->getDataSet(1)->getValue(idx);
                    text = name + QStringLiteral(": ") + Chart::formatValue(qMin(a, b), QStringLiteral("{value|P3}")) +
                           QStringLiteral(" - ") + Chart::formatValue(qMax(a, b), QStringLiteral("{value|P3}"));
                } else if (layer->getDataSetCount() == 3) {
                    double sum = 0;
                    for (int k = 0; k < 3; ++k)
                        sum += Chart::hasValue(layer->getDataSet(k)->getValue(idx))
                                   ? layer->getDataSet(k)->getValue(idx)
                                   : 0;
                    text = name + QStringLiteral(": ") + Chart::formatValue(sum, QStringLiteral("{value|P3}")) + unit;
                } else {
                    text = name + QStringLiteral(": ") + Chart::formatValue(v, QStringLiteral("{value|P3}")) + unit;
                }
                int color = ds->getDataColor();
                const QString lower = ds->getDataName().toLower();
                // Histogram entries take red at or above zero and green below, matching the bars
                // replaceHistogram added.
                if (histogramCode &&
                    (lower.contains(QLatin1String("divergence")) || lower.contains(QLatin1String("chaikin"))))
                    color = v >= 0 ? 0xFF0000 : 0x0FF000;
                // Prepending lists later layers and sets first. Masking drops the alpha byte, so
                // 0xEEFF0000 becomes ff0000 in the markup.
                entries.prepend(QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=") +
                                QString::number(quint32(color) & 0xFFFFFFu, 16) + QStringLiteral("*> ") + text +
                                QStringLiteral("<*/*>"));
            }
        }
        // The legend wraps within the plot width less 5 pixels.
        QString legend = QStringLiteral("<*font,color=cccccc*><*block,valign=top,maxWidth=") +
                         QString::number(pa->getWidth() - 5) + QStringLiteral("*><*font=simsun.ttc*>[") + date +
                         QStringLiteral("]<*/font*>") + candleEntry + QStringLiteral(" ");
        for (const QString &e : entries)
            legend += QStringLiteral(" ") + e;
        legend += QStringLiteral("<*/*><*/font*>");
        d->text(legend, QStringLiteral("simsun.ttc"), trackFont, 0xCCCCCC, pa->getLeftX() + 5, pa->getTopY() + 3,
                Chart::TopLeft);
        const int xc = xy->getXCoor(xv);
        d->vline(pa->getTopY(), pa->getBottomY(), xc, 0xCCCCCC, Chart::DotLine);
        // The horizontal line and the y value appear only in the plot area that contains the
        // cursor.
        if (x >= pa->getLeftX() && x <= pa->getRightX() && y >= pa->getTopY() && y <= pa->getBottomY()) {
            d->hline(pa->getLeftX(), pa->getRightX(), y, 0xCCCCCC, Chart::DotLine);
            const QString label = QStringLiteral("<*font,bgColor=000000*> ") +
                                  xy->yAxis()->getFormattedLabel(xy->getYValue(y)) + QStringLiteral(" <*/font*>");
            d->text(label, QStringLiteral("arial.ttf"), trackFont, 0xFFFFFF, pa->getRightX(), y, Chart::Left);
        }
    }
    // The date label sits under the last chart, centred on x but kept inside the chart: with a
    // 600-pixel chart and a 120-pixel label, x 580 places it at 480 and x 20 at 0.
    const PlotArea *pa = lastChart->getPlotArea();
    const ChartText label = d->text(QStringLiteral("<*font,bgColor=000000*> ") + date + QStringLiteral(" <*/font*>"),
                                    QStringLiteral("arialbd.ttf"), trackFont, 0xFFFFFF);
    label.draw(qMax(0, qMin(c->getWidth() - label.getWidth(), x - label.getWidth() / 2)), pa->getBottomY(),
               Chart::TopLeft);
}

} // namespace SampleChart
