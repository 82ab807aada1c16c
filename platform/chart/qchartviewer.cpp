/*
 * Displays a chart's cached image with the chart's dynamic layer painted over it, and turns mouse
 * input into changes of a horizontal viewport. setChart and updateChart take ownership of a chart,
 * add the viewer to the chart's viewer list and copy the chart's image, opacity and plot area
 * through takeImage. Every path that drops a chart clears m_chart and leaves the chart's list
 * before deleting it. Drags and zoom clicks change m_left and m_width and then pass through
 * updateViewPort, which clamps them and emits viewPortChanged. paintEvent repaints only the
 * requested region, from the cached image and the layer.
 */
#include "qchartviewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

QChartViewer::QChartViewer(QWidget *parent) : QWidget(parent)
{
    // Move events then arrive with no button held, which the plot-area signals and mouseMove need.
    setMouseTracking(true);
    // The viewer paints every pixel itself (the chart image, the window colour where there is
    // none), so a chart repaint does not repaint the windows behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

QChartViewer::~QChartViewer()
{
    // The link is cut on both sides before the delete, so while the chart is destroyed this viewer
    // neither points to it nor is in its list.
    if (m_chart) {
        BaseChart *c = m_chart;
        m_chart = nullptr;
        c->m_viewers.removeAll(this);
        delete c;
    }
}

// Needs a non-null m_chart; every caller checks first. The opacity decides how paintEvent composes
// the image, and the plot area drives mouse clamping, scrolling and zooming.
void QChartViewer::takeImage()
{
    m_image = m_chart->makeImage();
    m_imageOpaque = m_chart->isOpaque();
    m_plotArea = m_chart->plotAreaBounds();
}

void QChartViewer::setChart(BaseChart *chart)
{
    // Passing the shown chart again takes its image anew and repaints; it must not reach the
    // delete below, which would free the chart still being shown.
    if (chart == m_chart) {
        if (m_chart)
            takeImage();
        update();
        return;
    }
    if (m_chart) {
        BaseChart *old = m_chart;
        m_chart = nullptr;
        old->m_viewers.removeAll(this);
        delete old;
    }
    m_chart = chart;
    m_needUpdateChart = false;
    if (m_chart) {
        m_chart->m_viewers.append(this);
        takeImage();
        if (size() != m_image.size())
            resize(m_image.size());
    } else {
        m_image = QImage();
        m_imageOpaque = false;
        m_plotArea = QRect();
    }
    updateGeometry();
    update();
}

void QChartViewer::updateChart(BaseChart *chart)
{
    BaseChart *old = m_chart;
    // The incremental path needs two distinct charts and a cached image exactly the new chart's
    // size (for example both 800 by 600); any other case takes the full setChart path.
    if (!chart || !old || chart == old || m_image.size() != QSize(chart->getWidth(), chart->getHeight())) {
        setChart(chart);
        return;
    }
    // A cursor drawn as before changes nothing; otherwise what changed in it is repainted, as it
    // was and as it is now.
    QRegion changed;
    const DrawArea *oldLayer = old->getDynamicLayer();
    const DrawArea *newLayer = chart->getDynamicLayer();
    // With both layers only their difference is repainted; with one layer its whole used region
    // must be repainted, to draw it or to wipe it out.
    if (oldLayer && newLayer)
        changed += newLayer->changedFrom(*oldLayer);
    else if (oldLayer || newLayer)
        changed += (oldLayer ? oldLayer : newLayer)->usedRegion();
    // The shown image is painted on in place: the viewer lets go of its reference first.
    m_image = QImage();
    // The old chart is still needed here, so it is released and deleted only after renderOver; the
    // order of steps below matches the destructor.
    changed += chart->renderOver(old);
    m_chart = nullptr;
    old->m_viewers.removeAll(this);
    delete old;
    m_chart = chart;
    m_needUpdateChart = false;
    m_chart->m_viewers.append(this);
    takeImage();
    update(changed);
}

void QChartViewer::chartDestroyed(BaseChart *chart)
{
    if (chart == m_chart)
        m_chart = nullptr; // keep showing the last image until the next chart arrives
}

void QChartViewer::updateDisplay()
{
    update();
}

void QChartViewer::setFullRange(const QString &id, double minValue, double maxValue)
{
    m_ranges.insert(id, qMakePair(minValue, maxValue));
}

// An id with no range set uses 0..1, so the ratio comes back unchanged; with a range of 100 to
// 200, ratio 0.25 gives 125.
double QChartViewer::getValueAtViewPort(const QString &id, double ratio) const
{
    const auto r = m_ranges.value(id, qMakePair(0.0, 1.0));
    return r.first + ratio * (r.second - r.first);
}

double QChartViewer::getViewPortAtValue(const QString &id, double value) const
{
    const auto r = m_ranges.value(id, qMakePair(0.0, 1.0));
    // Inverse of the mapping above: 150 over 100 to 200 gives 0.5; a zero-width range gives 0
    // rather than dividing by zero.
    return r.second != r.first ? (value - r.first) / (r.second - r.first) : 0;
}

bool QChartViewer::updateViewPort(bool needUpdateChart, bool)
{
    // The out limit is forced into 0..1 and the in limit into 0..out. A width of 0.005 with an in
    // limit of 0.01 becomes 0.01. A zero width, possible when both limits are 0, falls back to the
    // out limit, or to 1.
    const double outLimit = qBound(0.0, m_zoomOutLimit, 1.0);
    const double inLimit = qBound(0.0, m_zoomInLimit, outLimit);
    m_width = qBound(inLimit, m_width, outLimit);
    if (!(m_width > 0))
        m_width = outLimit > 0 ? outLimit : 1;
    // With width 0.1, a left of 0.95 becomes 0.9, so the viewport never passes the end of the full
    // range.
    m_left = qBound(0.0, m_left, 1.0 - m_width);
    // Once set, the flag stays true until setChart or updateChart installs a new chart.
    m_needUpdateChart = m_needUpdateChart || needUpdateChart;
    m_inViewPortChanged = true;
    emit viewPortChanged();
    m_inViewPortChanged = false;
    return true;
}

void QChartViewer::setMouseUsage(int usage)
{
    m_mouseUsage = usage;
    updateCursor();
}

void QChartViewer::updateCursor()
{
    switch (m_mouseUsage) {
    case Chart::MouseUsageScroll:
        setCursor(m_pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case Chart::MouseUsageZoomIn:
    case Chart::MouseUsageZoomOut:
        setCursor(Qt::CrossCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

int QChartViewer::getPlotAreaMouseX() const
{
    if (m_plotArea.isEmpty())
        return m_mouse.x();
    // The bound is left plus width, so the clamp reaches one pixel past QRect::right().
    return qBound(m_plotArea.left(), m_mouse.x(), m_plotArea.left() + m_plotArea.width());
}

int QChartViewer::getPlotAreaMouseY() const
{
    if (m_plotArea.isEmpty())
        return m_mouse.y();
    return qBound(m_plotArea.top(), m_mouse.y(), m_plotArea.top() + m_plotArea.height());
}

bool QChartViewer::isMouseOnPlotArea() const
{
    return m_mouseInside && !m_plotArea.isEmpty() && m_mouse.x() >= m_plotArea.left() &&
           m_mouse.x() <= m_plotArea.left() + m_plotArea.width() && m_mouse.y() >= m_plotArea.top() &&
           m_mouse.y() <= m_plotArea.top() + m_plotArea.height();
}

QSize QChartViewer::sizeHint() const
{
    return m_image.isNull() ? QWidget::sizeHint() : m_image.size();
}

void QChartViewer::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const DrawArea *layer = m_chart ? m_chart->getDynamicLayer() : nullptr;
    // Only the parts asked for: after a price tick, the newest bars and the price mark.
    for (const QRect &area : event->region()) {
        // Parts of the area beyond the image get only the window colour.
        const QRect covered = area & m_image.rect();
        // The window colour under a see-through chart and where the image does not reach.
        const QRegion bare = m_imageOpaque ? QRegion(area) - QRegion(covered) : QRegion(area);
        for (const QRect &r : bare)
            p.fillRect(r, palette().window());
        if (!covered.isEmpty()) {
            // Source mode copies the opaque pixels with no blending; it is reset afterwards so the
            // dynamic layer blends over the image.
            if (m_imageOpaque)
                p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(covered.topLeft(), m_image, covered);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        if (layer)
            for (const QRect &used : layer->usedRegion() & area)
                p.drawImage(used.topLeft(), layer->image(), used);
    }
}

void QChartViewer::mousePressEvent(QMouseEvent *event)
{
    m_mouse = event->pos();
    m_mouseInside = true;
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragged = false;
        m_pressPos = event->pos();
        // The press position and the left at the press are the origin of the drag computed in
        // mouseMoveEvent.
        m_pressLeft = m_left;
        updateCursor();
    }
    QWidget::mousePressEvent(event);
}

void QChartViewer::mouseMoveEvent(QMouseEvent *event)
{
    m_mouse = event->pos();
    m_mouseInside = true;
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // A move of 3 pixels or more turns the press into a drag, and that holds until the next
        // press, so a release after it is not a click.
        if ((event->pos() - m_pressPos).manhattanLength() >= 3)
            m_dragged = true;
        // Scrolling needs a viewport narrower than the full range. With a plot 500 px wide and
        // width 0.2, a drag of 100 px right from a left of 0.5 gives 0.5 - 100 / 500 * 0.2 = 0.46.
        if (m_dragged && m_mouseUsage == Chart::MouseUsageScroll && m_plotArea.width() > 0 && m_width < 1) {
            // Dragging right shows earlier points.
            const double left =
                qBound(0.0, m_pressLeft - double(event->pos().x() - m_pressPos.x()) / m_plotArea.width() * m_width,
                       1.0 - m_width);
            if (left != m_left) {
                m_left = left;
                updateViewPort(true, false);
            }
        }
    }
    emit mouseMove(event);
    // mouseMove goes out for every move; mouseLeavePlotArea is sent only once, on the move that
    // leaves the plot area.
    const bool wasOnPlotArea = m_onPlotArea;
    m_onPlotArea = isMouseOnPlotArea();
    if (m_onPlotArea)
        emit mouseMovePlotArea(event);
    else if (wasOnPlotArea)
        emit mouseLeavePlotArea();
}

void QChartViewer::mouseReleaseEvent(QMouseEvent *event)
{
    m_mouse = event->pos();
    // Only a left release that was never dragged counts; clicked is emitted after any zoom it
    // causes.
    const bool wasClick = m_pressed && !m_dragged && event->button() == Qt::LeftButton;
    m_pressed = false;
    updateCursor();
    if (wasClick) {
        if (isMouseOnPlotArea() && m_mouseUsage == Chart::MouseUsageZoomIn && m_zoomInRatio > 0)
            zoomAt(event->pos().x(), 1.0 / m_zoomInRatio);
        else if (isMouseOnPlotArea() && m_mouseUsage == Chart::MouseUsageZoomOut && m_zoomOutRatio > 0)
            zoomAt(event->pos().x(), m_zoomOutRatio);
        emit clicked(event);
    }
    QWidget::mouseReleaseEvent(event);
}

void QChartViewer::zoomAt(int x, double widthFactor)
{
    const double outLimit = qBound(0.0, m_zoomOutLimit, 1.0);
    // The lower bound is the smaller of the two limits, so an in limit above the out limit cannot
    // push the width over it. An unchanged width, as at a limit, or a missing plot area ends the
    // zoom.
    const double newWidth = qBound(qMin(m_zoomInLimit, outLimit), m_width * widthFactor, outLimit);
    if (newWidth == m_width || m_plotArea.width() <= 0)
        return;
    // Keep the point under the mouse where it is.
    const double frac = double(x - m_plotArea.left()) / m_plotArea.width();
    m_left += frac * (m_width - newWidth);
    m_width = newWidth;
    updateViewPort(true, false);
}

void QChartViewer::wheelEvent(QWheelEvent *event)
{
    m_mouse = event->position().toPoint();
    m_mouseInside = true;
    // The receiver decides; an event it ignores goes on to the parent.
    event->accept();
    emit mouseWheel(event);
}

void QChartViewer::leaveEvent(QEvent *event)
{
    m_mouseInside = false;
    QWidget::leaveEvent(event);
    // The leave signal is sent only when the last move was reported on the plot area, so it is
    // never sent twice.
    if (m_onPlotArea) {
        m_onPlotArea = false;
        emit mouseLeavePlotArea();
    }
}
