// Drawing and mouse tracking of the trading chart: the line chart, the candlestick chart
// with its overlays and indicator panel, the x label step, the live-price marker and the
// two cursors drawn on the chart's dynamic layer.

#include "ui_zhexianchartcontrol.h"
#include "zhexianchartcontrol.h"

#include "arraymath.h"
#include "chartdefs.h"
#include "financechart.h"
#include "qchartviewer.h"
#include "vakzhexiangthread.h"
#include "zubcommon.h"
#include "zubconverter.h"

#include <cmath>

namespace {

// Slots drawn before the first visible one: visibleRange starts this many slots early, the candle
// chart passes it to setData as extra leading points, and replaceHistogram pads its bar values
// with this many empty entries.
const int kLeadIn = 10;
// Height of the indicator panel; when the panel is shown it is also taken off the main chart's
// height.
const int kIndicatorHeight = 90;
const int kPlotLeft = 30;
const int kPlotTop = 5;
// Pixels taken off the widget's height for the candle chart's main chart, on top of kCandleReserve
// taken off its plot area.
const int kReserve = 60;
// Taken off the plot width of both the candle main chart and its indicator panel, so their plot
// areas keep the same width, and off the main plot's height.
const int kCandleReserve = 12;
const int kIndicatorColor = 0xFFFF00;
const int kHistogramUp = 0xFF0000;
const int kHistogramDown = 0x0FF000;
const int kLiveUp = 0xD73654;
const int kLiveDown = 0x86BB37;
const int kLabelColor = 0xCCCCCC;
const int kAxisColor = 0xAAAAAA;
// Date format of the legend header and the x label under the cursor.
const QString kTrackDateFormat = QStringLiteral("yyyy/mm/dd hh:nn:ss");

// Indicator codes whose panel gets sign-coloured bars from replaceHistogram and whose histogram
// legend entries are coloured by sign in trackCandleChart.
bool isHistogramCode(const QString &code)
{
    return code == QLatin1String("MACD") || code == QLatin1String("CMF") || code == QLatin1String("PPO") ||
           code == QLatin1String("PVO");
}

// Matches on the lowercased name, so case does not matter.
bool isHistogramDataSet(const DataSet *ds)
{
    const QString name = ds->getDataName().toLower();
    return name.contains(QLatin1String("divergence")) || name.contains(QLatin1String("chaikin"));
}

// The main charts pass true; the indicator panel passes false and keeps its default tick
// densities.
void styleAxes(XYChart *c, bool densities)
{
    if (densities) {
        c->yAxis()->setTickDensity(40);
        c->xAxis()->setTickDensity(80);
    }
    c->yAxis()->setTickLength(0);
    c->xAxis()->setTickLength(0);
    c->yAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, kLabelColor);
    c->xAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, kLabelColor);
    c->xAxis()->setColors(kAxisColor, kLabelColor);
}

// The series array holds time, price, open, close, low and high in that order; each pointer is
// offset by start, so the chart sees count values from that slot on.
FinanceChart *newFinanceChart(int width, int background, const QVector<double> *series[6], int start, int count,
                              int extra)
{
    auto *c = new FinanceChart(width);
    c->setLegendStyle(QStringLiteral("normal"), 9, Chart::Transparent, Chart::Transparent);
    // series: time, price, open, close, low, high; the price goes in as the volume.
    c->setData(series[0]->constData() + start, series[5]->constData() + start, series[4]->constData() + start,
               series[2]->constData() + start, series[3]->constData() + start, series[1]->constData() + start, count,
               extra);
    c->setBackground(background, Chart::Transparent);
    c->setPlotAreaBorder(Chart::Transparent);
    // Date label formats for the spans the axis can show, from whole years down to hours and
    // minutes.
    c->setDateLabelFormats(QStringLiteral("{value|yyyy}"), QStringLiteral("{value|yyyy-mm}"),
                           QStringLiteral("{value|mm}"), QStringLiteral("{value|mm-dd}"),
                           QStringLiteral("{value|mm-dd}"), QStringLiteral("{value|hh:nn}"),
                           QStringLiteral("{value|hh:nn}"));
    return c;
}

// Red bars for values >= 0 and green ones below, in place of the kit's own histogram.
void replaceHistogram(XYChart *panel, int count)
{
    for (int li = 0; li < panel->getLayerCount(); ++li) {
        Layer *layer = panel->getLayerByZ(li);
        for (int di = 0; di < layer->getDataSetCount(); ++di) {
            DataSet *ds = layer->getDataSetByZ(di);
            // Every data set visited is recoloured, up to and including the first histogram set;
            // sets after it are left alone because the function returns once bars are added.
            ds->setDataColor(int(0xEEFF0000), -1, -1);
            if (!isHistogramDataSet(ds))
                continue;
            // The first kLeadIn entries are empty, followed by the data set's first count values.
            QVector<double> values(kLeadIn, Chart::NoValue);
            values.reserve(count + kLeadIn);
            for (int i = 0; i < count; ++i)
                values.append(ds->getValue(i));
            Layer *bars = panel->addBarLayer(Layer::Overlay);
            bars->setBorderColor(-1);
            // The values are split by sign into two sets, so each bar takes the colour of its
            // sign.
            bars->addDataSet(ArrayMath(values).selectGEZ(), kHistogramUp);
            bars->addDataSet(ArrayMath(values).selectLTZ(), kHistogramDown);
            // Only the first histogram data set found is replaced.
            return;
        }
    }
}

QString hexColor(int color)
{
    // Six hex digits, zero-padded on the left; for example, 0xFF00 gives "00ff00".
    return QStringLiteral("%1").arg(uint(color) & 0xFFFFFFFFu, 6, 16, QLatin1Char('0'));
}

// The x label under the last plot area, centred on the mouse and kept inside the chart.
void drawXLabel(DrawArea *d, const QString &date, int chartWidth, int x, int plotBottom, int fontSize)
{
    const ChartText label = d->text(QStringLiteral("<*font,bgColor=000000*> ") + date + QStringLiteral(" <*/font*>"),
                                    QStringLiteral("arialbd.ttf"), fontSize, 0xFFFFFF);
    // The label is centred on x and clamped to [0, chartWidth − label width]. With chartWidth 600,
    // width 100 and x 580, it starts at min(500, 530) = 500. A label wider than the chart starts
    // at 0.
    label.draw(qMax(0, qMin(chartWidth - label.getWidth(), x - label.getWidth() / 2)), plotBottom, Chart::TopLeft);
}

} // namespace

// Wraps the bracketed date and the body in a block no wider than the plot area minus 5 pixels, so
// a long legend stays within the plot.
QString ZheXianChartControl::legendText(int plotWidth, const QString &date, const QString &body)
{
    return QStringLiteral("<*font,color=cccccc*><*block,valign=top,maxWidth=") + QString::number(plotWidth - 5) +
           QStringLiteral("*><*font=simsun.ttc*>[") + date + QStringLiteral("]<*/font*>") + body +
           QStringLiteral("<*/*><*/font*>");
}

// With a previous close, adds a triangle and the change after the four prices. Both are red when
// the change is >= 0 and green below. Without a previous close (the first slot), only the four
// prices are shown.
QString ZheXianChartControl::candleLegendEntry(double open, double high, double low, double close, double previousClose,
                                               int decimals)
{
    QString entry = QStringLiteral("<*font,color=cccccc*><*block*>开:") +
                    ZubCommon::getValueWithDecimal(open, decimals) + QStringLiteral(",高:") +
                    ZubCommon::getValueWithDecimal(high, decimals) + QStringLiteral(",低:") +
                    ZubCommon::getValueWithDecimal(low, decimals) + QStringLiteral(",收:") +
                    ZubCommon::getValueWithDecimal(close, decimals) + QStringLiteral("<*/font*>");
    if (Chart::hasValue(previousClose)) {
        const double change = close - previousClose;
        const double percent = change * 100 / (close <= 0 ? 1 : close);
        entry += QStringLiteral("  ") +
                 (change >= 0 ? QStringLiteral("<*font,color=CC0000*><*img=@triangle,width=8,color=CC0000*>")
                              : QStringLiteral("<*font,color=008800*><*img=@invertedtriangle,width=8,color=008800*>")) +
                 QStringLiteral(" ") + Chart::formatValue(change, QStringLiteral("{value|P4}")) + QStringLiteral(" (") +
                 Chart::formatValue(percent, QStringLiteral("{value|2}")) + QStringLiteral("%)<*/font*>");
    }
    return entry + QStringLiteral("<*/*>");
}

// The shown name is the part before the first colon. With "EMA:20px" the colon is at 3 and the
// last digit at 5, so the name is "EMA" and the unit "px". With "K:12" the last digit ends the
// name, so there is no unit.
QString ZheXianChartControl::dataSetLegendEntry(const QString &dataSetName, double value,
                                                const QVector<double> &layerValues, int color)
{
    const int colon = dataSetName.indexOf(QLatin1Char(':'));
    const QString name = colon >= 0 ? dataSetName.left(colon) : dataSetName;
    // A unit follows the last digit of the name when that digit stands after the colon.
    QString unit;
    if (colon >= 0) {
        int lastDigit = -1;
        for (int k = dataSetName.size() - 1; k >= 0 && lastDigit < 0; --k)
            if (dataSetName.at(k).isDigit())
                lastDigit = k;
        if (lastDigit > colon && lastDigit < dataSetName.size() - 1)
            unit = dataSetName.mid(lastDigit + 1);
    }
    const QString p3 = QStringLiteral("{value|P3}");
    QString text;
    // A two-set layer reads as a band: the lower value first, whatever the order of the sets.
    // Every set of that layer gets the same range text.
    if (layerValues.size() == 2) {
        const double a = layerValues[0], b = layerValues[1];
        text = name + QStringLiteral(": ") + Chart::formatValue(qMin(a, b), p3) + QStringLiteral(" - ") +
               Chart::formatValue(qMax(a, b), p3);
    } else if (layerValues.size() == 3) {
        // A three-set layer shows the sum of the parts that have a value.
        double sum = 0;
        for (double part : layerValues)
            if (Chart::hasValue(part))
                sum += part;
        text = name + QStringLiteral(": ") + Chart::formatValue(sum, p3) + unit;
    } else {
        text = name + QStringLiteral(": ") + Chart::formatValue(value, p3) + unit;
    }
    return QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=") + hexColor(color) +
           QStringLiteral("*> ") + text + QStringLiteral("<*/*>");
}

// Rounds outward and backs up kLeadIn slots. For firstX 25.3 and lastX 60.2: first 25, last 61,
// start 15, count 47. A first slot below kLeadIn gives start 0.
void ZheXianChartControl::visibleRange(double firstX, double lastX, int *start, int *count)
{
    const int first = int(std::floor(firstX));
    const int last = int(std::ceil(lastX));
    *start = qMax(0, first - kLeadIn);
    *count = last - *start + 1;
}

// Steps by slot width: s is pixels per slot and d is s − 6 or s − 7, whichever is odd, so every
// result is odd, between 7 and 25. Plot width 500 over 20 slots: s 25, d 19, width 15. Plot width
// 1000: s 50, d 43, width 25.
int ZheXianChartControl::candleWidth(int plotWidth, int count)
{
    if (count <= 0)
        return 7;
    const int s = plotWidth / count;
    const int d = (s - 6) % 2 != 0 ? s - 6 : s - 7;
    if (d > 29)
        return 25;
    if (d >= 11)
        return d - 4;
    return 7;
}

namespace {

// Seconds of one bar of a period.
double barSeconds(int period)
{
    switch (period) {
    case QouteTimeSeconds:
        return 1;
    case QouteTimeMinute5:
        return 300;
    case QouteTimeMinute15:
        return 900;
    case QouteTimeMinute30:
        return 1800;
    case QouteTimeHour:
        return 3600;
    case QouteTimeDay:
        return 86400;
    default:
        return 60;
    }
}

// The label step in minutes: about one label per 70 pixels, a whole number of the period's
// base step; 0 for none.
int labelStepMinutes(int period, double a, double b, int plotWidth)
{
    if (a > 0 && b > 0 && Chart::hasValue(a) && Chart::hasValue(b)) {
        const double span = b - a;
        int g = 1;
        int d = 0;
        switch (period) {
        case QouteTimeMinute1:
            g = 1;
            // Spans up to a minute get fixed steps for the minute periods; Minute30 and Hour fall
            // through to the fixed steps at the end.
            if (span <= 60)
                d = 10;
            break;
        case QouteTimeMinute5:
            g = 5;
            if (span <= 60)
                d = 30;
            break;
        case QouteTimeMinute15:
            g = 15;
            if (span <= 60)
                d = 45;
            break;
        case QouteTimeMinute30:
            g = 30;
            break;
        case QouteTimeHour:
            g = 60;
            break;
        default:
            g = 1;
            break;
        }
        if (d > 0)
            return d;
        if (span > 60) {
            int m = int(span / 60);
            const int k = plotWidth / 70;
            if (plotWidth > 0 && m > 0) {
                if (k > 0)
                    m = int(std::ceil(double(m) / k));
                d = g * int(std::ceil(double(m) / g));
                if (d > 0)
                    return d;
            }
        }
    }
    // Used for missing or non-positive times, a zero plot width, or a short Minute30 or Hour span;
    // Hour then gets no step.
    switch (period) {
    case QouteTimeMinute5:
        return 30;
    case QouteTimeMinute15:
        return 45;
    case QouteTimeMinute30:
        return 60;
    case QouteTimeHour:
        return 0;
    default:
        return 10;
    }
}

} // namespace

int ZheXianChartControl::timeAxisLabelStep(int period, double a, double b, int plotWidth)
{
    const int minutes = labelStepMinutes(period, a, b, plotWidth);
    if (minutes <= 0)
        return 0;
    // The label filter counts bars, so the step in minutes becomes a step in bars of the period.
    int bars = qMax(1, int(std::ceil(minutes * 60.0 / barSeconds(period) - 1e-9)));
    // A seconds chart over a minute or two has fewer bars than a step of minutes: it still gets
    // a label.
    if (period == QouteTimeSeconds && a > 0 && b > 0 && Chart::hasValue(a) && Chart::hasValue(b) && b >= a)
        bars = qMin(bars, qMax(1, int(b - a)));
    return bars;
}

void ZheXianChartControl::setTimeAxisLabelStep(XYChart *chart, double firstTime, double lastTime)
{
    const int d = timeAxisLabelStep(qouteTimeType, firstTime, lastTime, chart->getPlotArea()->getWidth());
    // With a step of 0 the axis keeps the date label formats set by newFinanceChart.
    if (d > 0)
        chart->xAxis()->setMultiFormat(Chart::RegularSpacingFilter(d, 0.5), QStringLiteral("{value|hh:nn}"), 1);
}

void ZheXianChartControl::drawChart(QChartViewer *v, int width)
{
    // Only the control's own viewer records what it was drawn from; other viewers passed in do
    // not.
    if (v == viewer)
        lastDrawn = drawnFrom(width);
    if (chartType == ChartTypeCandle)
        drawCandleChart(width, v);
    else if (chartType == ChartTypeLine)
        drawLineChart(width, v);
    // Runs for every chart type, even when nothing was drawn.
    updateScrollBar(v);
}

bool ZheXianChartControl::drawnRange(QChartViewer *v, int *start, int *count) const
{
    const double left = v->getViewPortLeft();
    visibleRange(v->getValueAtViewPort(QStringLiteral("x"), left),
                 v->getValueAtViewPort(QStringLiteral("x"), left + v->getViewPortWidth()), start, count);
    // The range comes from the last page's size; a shorter page is drawn as far as it goes.
    *count = qMin(*count, shownTime.size() - *start);
    // With 100 shown slots, start 95 and count 20, count becomes 5. A start at or past the end
    // gives false, and the caller draws nothing.
    return *count > 0;
}

void ZheXianChartControl::addLivePriceMarker(XYChart *main, int start, int count, bool candle)
{
    // The marker goes on the last drawn slot, and only when the live candle belongs to it.
    const int last = start + count - 1;
    const VakHLOCData liveCandle = ZubCommon::Instance->getLastHLOCDate(market, code);
    const double t = VakZheXiangThread::candleChartTime(liveCandle.firstTime, qouteTimeType);
    // The line chart also accepts the live candle's raw chart time.
    const bool matches = t == shownTime[last] || (!candle && Chart::chartTime(liveCandle.firstTime) == shownTime[last]);
    if (!matches)
        return;

    const double p = ZubConverter::Round(shownPrice[last], short(ZubCommon::Instance->getCode_decimal(market, code)));
    const int color = liveCandle.isUp ? kLiveUp : kLiveDown;
    // Every entry is empty except the last, so the scatter layer draws a single symbol at the
    // newest slot; its data label shows the last price string.
    QVector<double> y(count, Chart::NoValue);
    y[count - 1] = p;
    Layer *scatter =
        main->addScatterLayer(QVector<double>(), y, QString(), Chart::GlassSphereSymbol, candle ? 2 : 11, color, -1);
    // A dashed mark on the y axis at the rounded price.
    Mark *mark = main->yAxis()->addMark(p, kAxisColor, QString());
    mark->setDashPattern(0x0202);
    mark->setFontSize(8);
    scatter->setDataLabelFormat(ZubCommon::Instance->getQoutePriceLastString(market, code));
    TextBox *label = scatter->setDataLabelStyle(QStringLiteral("arialbd.ttf"), 12, 0xFFFFFF);
    label->setBackground(color, color);
    label->setAlignment(Chart::Left);
    label->setPos(candle ? 5 : 0, 0);
}

void ZheXianChartControl::drawLineChart(int width, QChartViewer *v)
{
    int start, count;
    if (!drawnRange(v, &start, &count))
        return;
    const int areaHeight = ui->widget->height();
    const QVector<double> *series[6] = {&shownTime, &shownPrice, &shownOpen, &shownClose, &shownLow, &shownHigh};
    // No extra leading points: the line chart computes no averages.
    FinanceChart *c = newFinanceChart(width, backgroundColor, series, start, count, 0);

    XYChart *main = c->addMainChart(areaHeight - 1);
    main->setDefaultFonts(QStringLiteral("simsun.ttc"));
    main->setPlotArea(kPlotLeft, kPlotTop, width - 90, areaHeight - 61, -1, -1, Chart::Transparent, Chart::Transparent,
                      Chart::Transparent);
    // The label step comes from the times of the first and last drawn slots.
    setTimeAxisLabelStep(main, shownTime[start], shownTime[start + count - 1]);
    styleAxes(main, true);
    c->setPlotAreaStyle(-1, -1, Chart::Transparent, Chart::Transparent, Chart::Transparent);

    const PlotArea *pa = main->getPlotArea();
    const QVector<double> price = shownPrice.mid(start, count);
    // The area is added before the line, and trackLineChart reads the price from the layer at z
    // position 1; adding another layer first would change what it reads.
    Layer *area = main->addAreaLayer(price);
    area->setGradient(0, pa->getTopY() + 20, int(0xA0CCFFEE), 0, pa->getBottomY(), int(0xFF1C2329));
    area->setBorderColor(Chart::Transparent);
    Layer *line = main->addLineLayer(price, 0xCCFFDD);
    line->setLineWidth(2);
    addLivePriceMarker(main, start, count, false);

    // Tracking is drawn on the new chart before it is handed over, so the legend and cursor
    // survive a redraw at the last mouse position.
    trackLineChart(c, lastMouseX, lastMouseY);
    // The new chart is built like the shown one: the viewer repaints only what changed.
    v->updateChart(c);
}

void ZheXianChartControl::drawCandleChart(int width, QChartViewer *v)
{
    int start, count;
    if (!drawnRange(v, &start, &count))
        return;
    const int areaHeight = ui->widget->height();
    const int h = showIndicator ? kIndicatorHeight : 0;
    const QVector<double> *series[6] = {&shownTime, &shownPrice, &shownOpen, &shownClose, &shownLow, &shownHigh};
    // The kLeadIn leading points feed the averages and indicators without being shown as slots.
    FinanceChart *c = newFinanceChart(width, backgroundColor, series, start, count, kLeadIn);
    c->setDateLabelSpacing(40);

    // The main chart loses kReserve, and the indicator height when the panel is shown.
    XYChart *main = c->addMainChart(areaHeight - kReserve - 1 - h);
    main->setPlotArea(kPlotLeft, kPlotTop, width - 90 - kCandleReserve, areaHeight - kReserve - 1 - kCandleReserve - h,
                      -1, -1, Chart::Transparent, Chart::Transparent, Chart::Transparent);
    setTimeAxisLabelStep(main, shownTime[start], shownTime[start + count - 1]);
    styleAxes(main, true);
    main->yAxis()->setColors(Chart::Transparent, kLabelColor);
    c->setPlotAreaStyle(-1, -1, Chart::Transparent, Chart::Transparent, Chart::Transparent);

    Layer *candles = c->addCandleStick(0x00FF00, 0xFF0000);
    // Sets the fill and line colours for both directions, replacing those passed to
    // addCandleStick.
    candles->setColors(0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00);
    // The width fits the plot width after it is set, divided by the drawn slot count.
    candles->setDataWidth(candleWidth(main->getPlotArea()->getWidth(), count));
    candles->setLineWidth(2);

    // A period below 1 (a blank option saves 0) has no average to draw.
    if (showBollinger && bollingerPeriod >= 1)
        c->addBollingerBand(bollingerPeriod, 1, 0x02E2E0, bollingerFillColor);
    if (showSma1 && sma1Period >= 1)
        c->addSimpleMovingAvg(sma1Period, sma1Color);
    if (showSma2 && sma2Period >= 1)
        c->addSimpleMovingAvg(sma2Period, sma2Color);
    // The band's middle average, in the indicator colour, is added after the two other averages.
    if (showBollinger && bollingerPeriod >= 1)
        c->addSimpleMovingAvg(bollingerPeriod, kIndicatorColor);

    if (showIndicator) {
        // A null panel skips the panel styling.
        if (XYChart *panel = c->addIndicatorByCode(indicatorName, kIndicatorHeight, kIndicatorColor)) {
            const PlotArea *pa = panel->getPlotArea();
            // Moves the panel 10 pixels left and 30 up and gives it the main plot's width, so the
            // two x scales line up.
            panel->setPlotArea(pa->getLeftX() - 10, pa->getTopY() - 30, width - 90 - kCandleReserve, pa->getHeight(),
                               -1, -1, Chart::Transparent, Chart::Transparent, Chart::Transparent);
            styleAxes(panel, false);
            panel->yAxis()->setColors(Chart::Transparent, kLabelColor);
            if (isHistogramCode(indicatorName))
                replaceHistogram(panel, count);
        }
    }
    addLivePriceMarker(main, start, count, true);

    trackCandleChart(c, lastMouseX, lastMouseY);
    // The new chart is built like the shown one: the viewer repaints only what changed.
    v->updateChart(c);
}

void ZheXianChartControl::onMouseMovePlotArea(QMouseEvent *)
{
    // Kept, so that drawLineChart and drawCandleChart re-track at the same point after a redraw.
    lastMouseX = viewer->getPlotAreaMouseX();
    lastMouseY = viewer->getPlotAreaMouseY();
    pointerOnPlot = true;
    if (chartType == ChartTypeCandle)
        trackCandleChart(viewer->getChart(), lastMouseX, lastMouseY);
    else if (chartType == ChartTypeLine)
        trackLineChart(viewer->getChart(), lastMouseX, lastMouseY);
    // Repaints the dynamic layer the trackers have just drawn.
    viewer->updateDisplay();
}

void ZheXianChartControl::onMouseLeavePlotArea()
{
    // The last position is kept. With the flag cleared, the trackers draw only the legends, for
    // the newest point.
    pointerOnPlot = false;
    if (chartType == ChartTypeCandle)
        trackCandleChart(viewer->getChart(), lastMouseX, lastMouseY);
    else if (chartType == ChartTypeLine)
        trackLineChart(viewer->getChart(), lastMouseX, lastMouseY);
    viewer->updateDisplay();
}

void ZheXianChartControl::trackLineChart(BaseChart *chart, int x, int y)
{
    auto *c = dynamic_cast<FinanceChart *>(chart);
    if (!c || c->getChartCount() == 0)
        return;
    // Starting the dynamic layer wipes the previous cursor, so an early return leaves nothing
    // drawn.
    DrawArea *d = c->initDynamicLayer();
    const int decimals = ZubCommon::Instance->getCode_decimal(market, code);
    XYChart *main = c->getChart(0);
    // Without the pointer the legend reads the newest point.
    const double xv = pointerOnPlot ? c->getNearestXValue(x) : main->lastXIndex();
    // Needs the area layer and the line layer that drawLineChart adds in that order.
    if (main->getLayerCount() < 2)
        return;
    Layer *line = main->getLayerByZ(1);
    if (line->getDataSetCount() < 1)
        return;
    const double v = line->getDataSet(0)->getValue(line->getXIndexOf(xv));
    // A missing or non-positive price draws nothing, not even the legend.
    if (!Chart::hasValue(v) || !(v > 0))
        return;

    const PlotArea *pa = main->getPlotArea();
    const QString date = main->xAxis()->getFormattedLabel(xv, kTrackDateFormat);
    const QString legend =
        legendText(pa->getWidth(), date, QStringLiteral("      价格:") + ZubCommon::getValueWithDecimal(v, decimals));
    d->text(legend, QStringLiteral("simsun.ttc"), trackFontSize, kLabelColor, pa->getLeftX() + 5, pa->getTopY() + 3,
            Chart::TopLeft);
    if (!pointerOnPlot)
        return;

    const int xc = main->getXCoor(xv);
    const int yc = main->getYCoor(v);
    d->vline(pa->getTopY(), pa->getBottomY(), xc, kLabelColor, Chart::DotLine);
    d->circle(xc, yc, 4, 4, 0xCCFFDD, 0xCCFFDD);
    drawXLabel(d, date, c->getWidth(), x, pa->getBottomY(), trackFontSize);
    // The horizontal line is drawn at the price's height, not at the mouse's height, and only
    // while the pointer is inside the plot area.
    if (x >= pa->getLeftX() && x <= pa->getRightX() && y >= pa->getTopY() && y <= pa->getBottomY())
        d->hline(pa->getLeftX(), pa->getRightX(), yc, kLabelColor, Chart::DotLine);
}

void ZheXianChartControl::trackCandleChart(BaseChart *chart, int x, int y)
{
    auto *c = dynamic_cast<FinanceChart *>(chart);
    if (!c || c->getChartCount() == 0)
        return;
    DrawArea *d = c->initDynamicLayer();
    const int decimals = ZubCommon::Instance->getCode_decimal(market, code);
    // Without the pointer the legends read the newest point.
    const double xv = pointerOnPlot ? c->getNearestXValue(x) : c->getChart(0)->lastXIndex();
    const QString date = c->getChart(0)->xAxis()->getFormattedLabel(xv, kTrackDateFormat);
    const bool histogramCode = isHistogramCode(indicatorName);

    XYChart *lastChart = nullptr;
    // Each chart, the main one and any indicator panel, gets its own legend and vertical cursor at
    // the same x.
    for (int ci = 0; ci < c->getChartCount(); ++ci) {
        XYChart *xy = c->getChart(ci);
        lastChart = xy;
        const PlotArea *pa = xy->getPlotArea();
        QString candleEntry;
        QStringList entries;
        for (int li = 0; li < xy->getLayerCount(); ++li) {
            Layer *layer = xy->getLayerByZ(li);
            const int idx = layer->getXIndexOf(xv);
            // Only the candlestick layer has four data sets; its legend entry compares the close
            // with the previous slot's close when there is one.
            if (layer->getDataSetCount() == 4) {
                // Candlesticks: high, low, open, close.
                const double close = layer->getDataSet(3)->getValue(idx);
                if (!Chart::hasValue(close))
                    continue;
                candleEntry =
                    candleLegendEntry(layer->getDataSet(2)->getValue(idx), layer->getDataSet(0)->getValue(idx),
                                      layer->getDataSet(1)->getValue(idx), close,
                                      idx > 0 ? layer->getDataSet(3)->getValue(idx - 1) : Chart::NoValue, decimals);
                continue;
            }
            QVector<double> layerValues;
            // Values of two- and three-set layers are gathered for dataSetLegendEntry's range and
            // sum.
            if (layer->getDataSetCount() == 2 || layer->getDataSetCount() == 3)
                for (int k = 0; k < layer->getDataSetCount(); ++k)
                    layerValues.append(layer->getDataSet(k)->getValue(idx));
            for (int di = 0; di < layer->getDataSetCount(); ++di) {
                DataSet *ds = layer->getDataSetByZ(di);
                const double value = ds->getValue(idx);
                // Sets with no name are skipped; the bar sets from replaceHistogram are added
                // without one.
                if (ds->getDataName().isEmpty() || !Chart::hasValue(value))
                    continue;
                int color = ds->getDataColor();
                if (histogramCode && isHistogramDataSet(ds))
                    color = value >= 0 ? kHistogramUp : kHistogramDown;
                // Prepending puts the last visited set first in the legend.
                entries.prepend(dataSetLegendEntry(ds->getDataName(), value, layerValues, color));
            }
        }
        QString body = candleEntry + QStringLiteral(" ");
        for (const QString &entry : entries)
            body += QStringLiteral(" ") + entry;
        d->text(legendText(pa->getWidth(), date, body), QStringLiteral("simsun.ttc"), trackFontSize, kLabelColor,
                pa->getLeftX() + 5, pa->getTopY() + 3, Chart::TopLeft);
        if (!pointerOnPlot)
            continue;

        d->vline(pa->getTopY(), pa->getBottomY(), xy->getXCoor(xv), kLabelColor, Chart::DotLine);
        // The horizontal line and the y value label follow the mouse height, and are drawn only in
        // the chart under the pointer.
        if (x >= pa->getLeftX() && x <= pa->getRightX() && y >= pa->getTopY() && y <= pa->getBottomY()) {
            d->hline(pa->getLeftX(), pa->getRightX(), y, kLabelColor, Chart::DotLine);
            d->text(QStringLiteral("<*font,bgColor=000000*> ") + xy->yAxis()->getFormattedLabel(xy->getYValue(y)) +
                        QStringLiteral(" <*/font*>"),
                    QStringLiteral("arial.ttf"), trackFontSize, 0xFFFFFF, pa->getRightX(), y, Chart::Left);
        }
    }
    // The x label sits under the last chart, which is the indicator panel when one is shown.
    if (pointerOnPlot)
        drawXLabel(d, date, c->getWidth(), x, lastChart->getPlotArea()->getBottomY(), trackFontSize);
}
