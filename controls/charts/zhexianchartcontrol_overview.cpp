/*
 * Builds the small overview chart of the whole price series and connects it to a viewport control
 * tied to the main viewer. The viewer's full x range, 0 to 1, maps to slots of the shown series,
 * and the date scale spans the times of those slots. The chart goes to the control before the
 * viewer does.
 */
#include "zhexianchartcontrol.h"

#include "chartdefs.h"
#include "qchartviewer.h"
#include "qviewportcontrol.h"
#include "xychart.h"

#include <cmath>

namespace {

const int kOverviewWidth = 640;
const int kOverviewHeight = 70;

} // namespace

void ZheXianChartControl::drawOverviewChart(QViewPortControl *viewPortControl, QChartViewer *viewer)
{
    if (!viewPortControl || !viewer)
        return;
    auto *c = new XYChart(kOverviewWidth, kOverviewHeight, int(0xFFFF0000), Chart::Transparent);
    c->setPlotArea(55, 5, kOverviewWidth - 80, kOverviewHeight - 11, 0xC0D8FF, -1, 0x888888, Chart::Transparent,
                   0xFFFFFF);
    Axis *x = c->xAxis();
    x->setColors(Chart::Transparent, Chart::TextColor);
    x->setLabelStyle(QStringLiteral("arial.ttf"), 10, Chart::TextColor);
    x->setLabelGap(-1);
    x->setLabelAlignment(1, 3);
    // The viewer's full range counts slots of the shown series; the date scale spans their times.
    const int n = shownTime.size();
    const double fromSlot = viewer->getValueAtViewPort(QStringLiteral("x"), 0);
    const double toSlot = viewer->getValueAtViewPort(QStringLiteral("x"), 1);
    // Slots are clamped to the series, so a viewer range past the data still reads valid times.
    const int first = qBound(0, int(std::floor(fromSlot)), qMax(0, n - 1));
    const int last = qBound(0, int(std::ceil(toSlot)), qMax(0, n - 1));
    // An empty series sets no date scale.
    if (n > 0)
        x->setDateScale(shownTime.at(first), shownTime.at(last));
    x->setTickDensity(75);
    c->yAxis()->setColors(Chart::Transparent, Chart::Transparent);
    c->yAxis()->setRounding(false, false);
    Layer *line = c->addLineLayer(shownPrice, 0xFF3333);
    // The line is placed by time, not by slot, to match the date scale.
    line->setXData(shownTime);
    viewPortControl->setChart(c);
    viewPortControl->setViewer(viewer);
}
