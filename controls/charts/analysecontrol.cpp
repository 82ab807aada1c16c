/*
 * Draws a candlestick chart of randomly generated prices in a chart viewer and tracks the mouse
 * over it. The constructor builds a 130-row table of dates, high, low, open, close and volume,
 * copies its columns into the member vectors and points the viewport at the latest points.
 * loadData must run first because initViewPort reads the time stamps. drawChart builds a new
 * FinanceChart for the span the viewport covers, on the first show, on resize, on a title change
 * and on a viewport change. trackCursor draws the crosshair and a legend for each point on the
 * chart's dynamic layer on every mouse move.
 */
#include "analysecontrol.h"
#include "ui_analysecontrol.h"

#include "chartdefs.h"
#include "financechart.h"
#include "qchartviewer.h"
#include "randomdata.h"

#include <QDebug>
#include <QMouseEvent>

#include <cmath>

namespace {

// The sample: 130 weekdays of prices from 2011-09-04 (extra points and shown points).
const int kSeed = 9;
// The date column plus the five value columns that loadData fills, numbered 0 to 5.
const int kColumns = 6;

// Keeps the low 24 bits as six lower-case hex digits for the legend markup: 0x663300 gives
// "663300" and 0xFF gives "0000ff".
QString hex(int color)
{
    return QString::number(color & 0xFFFFFF, 16).rightJustified(6, QLatin1Char('0'));
}

} // namespace

AnalyseControl::AnalyseControl(QWidget *parent) : QWidget(parent), ui(new Ui::AnalyseControl)
{
    ui->setupUi(this);
    m_viewer = new QChartViewer(ui->widgetTrade);
    // A QRect built from two corners includes both, so (-30, 0) to (569, 399) makes a 600 by 400
    // viewer that starts 30 pixels left of widgetTrade.
    m_viewer->setGeometry(QRect(QPoint(m_viewerX, m_viewerY), QPoint(569, 399)));
    connect(m_viewer, &QChartViewer::mouseMovePlotArea, this, &AnalyseControl::onMouseMovePlotArea);
    connect(m_viewer, &QChartViewer::viewPortChanged, this, &AnalyseControl::onViewPortChanged);
    m_viewer->setMouseUsage(Chart::MouseUsageScroll);
    // Must come before initViewPort, which returns early while the time stamps are empty.
    loadData();
    initViewPort(m_viewer);
}

AnalyseControl::~AnalyseControl()
{
    m_viewer->setChart(nullptr);
    delete m_table;
    delete ui;
}

void AnalyseControl::loadData()
{
    // 30 extra points plus 100 shown points gives 130 rows.
    const int rows = m_extraPoints + m_shownPoints;
    m_table = new RanTable(kSeed, kColumns, rows);
    // Column 0 holds dates one day (86400 seconds) apart, counted from the start date.
    m_table->setDateCol(0, Chart::chartTime(2011, 9, 4), 86400, true);
    // These are columns 1 to 4, read back below as high, low, open and close.
    m_table->setHLOCCols(1, 100, -5, 5, 0, 1e308);
    m_table->setCol(5, 50000000, 250000000);
    m_timeStamps = m_table->getCol(0);
    m_highData = m_table->getCol(1);
    m_lowData = m_table->getCol(2);
    m_openData = m_table->getCol(3);
    m_closeData = m_table->getCol(4);
    m_volData = m_table->getCol(5);
}

void AnalyseControl::initViewPort(QChartViewer *viewer)
{
    // With 130 rows the last index is 129; with 30 rows or fewer no point would be shown, so the
    // viewport is left alone.
    const int last = m_timeStamps.size() - 1;
    if (last < m_extraPoints)
        return;
    viewer->setFullRange(QStringLiteral("x"), m_timeStamps.at(m_extraPoints) + 30, m_timeStamps.at(last));
    // Keeps the division below from dividing by zero.
    if (m_shownPoints <= 0)
        m_shownPoints = 1;
    // 40 visible points out of 100 shown gives a width of 0.4 and a left edge of 0.6, so the view
    // opens on the latest points; the zoom-in limit is then 10/130, about 0.077 of the full range.
    const double width = qMin(1.0, double(m_visiblePoints) / m_shownPoints);
    viewer->setViewPortWidth(width);
    viewer->setViewPortLeft(1 - width);
    viewer->setZoomInWidthLimit(10.0 / m_timeStamps.size());
}

void AnalyseControl::setTitle(const QString &title)
{
    m_title = title;
    drawChart(m_viewer, ui->widgetTrade->width());
}

void AnalyseControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    drawChart(m_viewer, ui->widgetTrade->width());
}

void AnalyseControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows draw nothing here; redraws come from resize and viewport changes.
    if (m_firstShow) {
        m_firstShow = false;
        drawChart(m_viewer, ui->widgetTrade->width());
    }
}

void AnalyseControl::onViewPortChanged()
{
    if (m_viewer->needUpdateChart())
        drawChart(m_viewer, ui->widgetTrade->width());
}

void AnalyseControl::onMouseMovePlotArea(QMouseEvent *)
{
    auto *chart = dynamic_cast<FinanceChart *>(m_viewer->getChart());
    // When the viewer's chart is null or is not a FinanceChart, dynamic_cast yields null and the
    // move is ignored.
    if (!chart)
        return;
    trackCursor(chart, m_viewer->getPlotAreaMouseX(), m_viewer->getPlotAreaMouseY());
    m_viewer->updateDisplay();
}

int AnalyseControl::mainChartHeight() const
{
    // With widgetTrade 400 pixels high this is 400 - 30 - 24 - 0 * 77 + 40 = 386, and drawChart
    // then uses 346 for the plot.
    return ui->widgetTrade->height() - m_topMargin - m_bottomMargin - m_panelCount * (m_panelHeight + m_panelGap) + 40;
}

void AnalyseControl::drawChart(QChartViewer *viewer, int width)
{
    const int n = m_timeStamps.size();
    if (n <= m_extraPoints)
        return;
    const double viewLeft = viewer->getViewPortLeft();
    const double leftDate = viewer->getValueAtViewPort(QStringLiteral("x"), viewLeft);
    const double rightDate = viewer->getValueAtViewPort(QStringLiteral("x"), viewLeft + viewer->getViewPortWidth());
    // bSearch gives a fractional index into the time stamps, and its floor is the point at or
    // before the date. Only the end index is clamped.
    int startIndex = int(std::floor(Chart::bSearch(m_timeStamps, leftDate)));
    const int endIndex = qBound(0, int(std::floor(Chart::bSearch(m_timeStamps, rightDate))), n - 1);
    // A viewport that reaches into the extra points is reset and moved to the left edge, and
    // drawing starts at the first shown point.
    if (startIndex < m_extraPoints) {
        initViewPort(viewer);
        viewer->setViewPortLeft(0);
        startIndex = m_extraPoints;
    }
    qDebug() << "AnalyseControl" << startIndex << endIndex;
    // The data handed over starts m_extraPoints before the first shown point: startIndex 90 and
    // endIndex 129 give first 60 and count 70, that is 30 extra points and 40 shown.
    const int first = startIndex - m_extraPoints;
    const int count = endIndex - first + 1;
    // Returns when no shown point is left after the extra ones.
    if (count <= m_extraPoints)
        return;

    auto *c = new FinanceChart(width);
    c->setBackground(Chart::Transparent);
    c->addTitle(m_title, QString(), 12);
    c->setData(m_timeStamps.constData() + first, m_highData.constData() + first, m_lowData.constData() + first,
               m_openData.constData() + first, m_closeData.constData() + first, m_volData.constData() + first, count,
               m_extraPoints);
    c->setLegendStyle(QStringLiteral("normal"), 8, 0xFFFFFF, Chart::Transparent);
    // The main chart's height counts a 40-pixel band for the x labels, which this chart layer
    // keeps below the plot area instead, in the bottom margin; the plot starts at the top.
    const int height = mainChartHeight() - 40;
    c->setMargins(m_leftMargin, 0, m_rightMargin, m_bottomMargin);
    XYChart *main = c->addMainChart(height);
    for (Axis *a : {main->xAxis(), main->yAxis(), main->xAxis2(), main->yAxis2()})
        a->setColors(0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    main->yAxis()->setTickDensity(40);
    main->xAxis()->setTickDensity(60);
    // With widgetTrade 600 pixels wide the plot is 600 - 40 - 50 + 10 = 520 pixels wide.
    main->setPlotArea(m_leftMargin, 0, ui->widgetTrade->width() - m_rightMargin - m_leftMargin + 10, height,
                      Chart::Transparent, -1, Chart::Transparent, 0x5D5453, Chart::Transparent);
    main->getPlotArea()->setGridColor(0x5D5453, Chart::Transparent, Chart::DashLine);
    // Both averaging windows, 10 and 20 points, fit within the 30 extra points passed ahead of the
    // shown data.
    c->addSimpleMovingAvg(10, 0x663300);
    c->addSimpleMovingAvg(20, 0x9900FF);
    if (Layer *candles = c->addCandleStick(0x00FF00, 0xFF0000)) {
        candles->setColors(0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000);
        candles->setDataWidth(5);
    }
    viewer->setChart(c);
}

void AnalyseControl::trackCursor(FinanceChart *chart, int mouseX, int mouseY)
{
    DrawArea *d = chart->initDynamicLayer();
    // Further down, this x value is also used as an index into the time stamps.
    const double xValue = chart->getNearestXValue(mouseX);
    for (int ci = 0; ci < chart->getChartCount(); ++ci) {
        XYChart *c = chart->getChart(ci);
        PlotArea *plot = c->getPlotArea();
        const int xCoor = c->getXCoor(xValue);
        d->vline(plot->getTopY(), plot->getBottomY(), xCoor, 0xCCCCCC, Chart::DashLine);

        // Legend of the chart's layers at the data point.
        QStringList entries;
        for (int li = 0; li < c->getLayerCount(); ++li) {
            Layer *layer = c->getLayerByZ(li);
            const int i = layer->getXIndexOf(xValue);
            // The index is negative when the layer has no point at this x.
            if (i < 0)
                continue;
            // A layer with four data sets is taken to be the candles, with its sets in high, low,
            // open, close order.
            if (layer->getDataSetCount() == 4) {
                const double high = layer->getDataSet(0)->getValue(i), low = layer->getDataSet(1)->getValue(i),
                             open = layer->getDataSet(2)->getValue(i), close = layer->getDataSet(3)->getValue(i);
                if (Chart::isNoValue(close))
                    continue;
                QString text = QStringLiteral("Open: %1, High: %2, Low: %3, Close: %4")
                                   .arg(Chart::formatNumber(open, 4), Chart::formatNumber(high, 4),
                                        Chart::formatNumber(low, 4), Chart::formatNumber(close, 4));
                // The close before the first shown point comes from the data set's extra points.
                const int fullIndex = i + layer->getXOffset();
                // Adding the layer's offset turns its index into an index into the full close
                // data: i 0 with offset 30 reads the close at index 29. value() gives NoValue past
                // either end.
                const double previous =
                    fullIndex > 0 ? chart->getCloseData().value(fullIndex - 1, Chart::NoValue) : Chart::NoValue;
                if (Chart::hasValue(previous)) {
                    const double change = close - previous;
                    // A previous close of zero gives 0 percent; a close of 103 after 100 shows a
                    // change of 3 and 3 percent.
                    const double percent = previous != 0 ? change * 100 / previous : 0;
                    const QString mark = change >= 0 ? QStringLiteral("<*img=@triangle,width=8,color=008800*>")
                                                     : QStringLiteral("<*img=@invertedtriangle,width=8,color=CC0000*>");
                    text += QStringLiteral(" %1 %2 (%3%)")
                                .arg(mark, Chart::formatNumber(change, 4), Chart::formatNumber(percent, 2));
                }
                entries << text;
                continue;
            }
            // Other layers list each named data set that has a value here, as a square in that
            // set's colour.
            for (int k = 0; k < layer->getDataSetCount(); ++k) {
                DataSet *ds = layer->getDataSet(k);
                const double v = ds->getValue(i);
                if (ds->getDataName().isEmpty() || Chart::isNoValue(v))
                    continue;
                entries << QStringLiteral("<*img=@square,width=8,edgeColor=000000,color=%1*> %2: %3")
                               .arg(hex(ds->getDataColor()), ds->getDataName(), Chart::formatNumber(v, 3));
            }
        }
        // A date outside the time stamps gets NoValue.
        const QString date = Chart::formatValue(chart->getTimeStamps().value(int(xValue), Chart::NoValue),
                                                QStringLiteral("mmm dd, yyyy"));
        const QString legend =
            QStringLiteral("<*block,valign=top,maxWidth=%1*><*font=arialbd.ttf*>[%2]<*/font*> %3<*/*>")
                .arg(plot->getWidth() - 5)
                .arg(date, entries.join(QStringLiteral("   ")));
        // Under the chart's own legend line, which names the same layers.
        d->text(legend, QStringLiteral("arial.ttf"), 8, 0xCCCCCC, plot->getLeftX() + 5, plot->getTopY() + 18,
                Chart::TopLeft);

        // Only the last chart gets the date label, placed below it and centred on the cursor line.
        if (ci == chart->getChartCount() - 1)
            d->text(QStringLiteral("<*font,bgColor=000000*> %1 <*/font*>").arg(date), QStringLiteral("arialbd.ttf"), 8,
                    0xFFFFFF, xCoor, plot->getBottomY(), Chart::TopCenter);

        // Only the chart whose plot spans the mouse's y gets the horizontal line, with the y value
        // shown at the plot's right edge.
        if (mouseY >= plot->getTopY() && mouseY <= plot->getBottomY()) {
            d->hline(plot->getLeftX(), plot->getRightX(), mouseY, 0xCCCCCC, Chart::DashLine);
            const QString value = c->yAxis()->getFormattedLabel(c->getYValue(mouseY));
            d->text(QStringLiteral("<*font,bgColor=000000*> %1 <*/font*>").arg(value), QStringLiteral("arial.ttf"), 8,
                    0xFFFFFF, plot->getRightX(), mouseY, Chart::Left);
        }
    }
}
