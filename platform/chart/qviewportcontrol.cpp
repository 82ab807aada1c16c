/*
 * Draws an overview chart with the linked viewer's viewport outlined and the rest of the plot
 * shaded, and turns presses and drags into new viewport positions on that viewer. The marked
 * rectangle is recomputed from the viewer's left and width on each paint, and the connection to
 * viewPortChanged repaints the control on every viewer change. Each move goes through
 * moveViewPort, which sets the viewer's left and calls its updateViewPort, so the viewer clamps
 * the value and notifies its listeners, this control among them.
 */
#include "qviewportcontrol.h"

#include "basechart.h"
#include "qchartviewer.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QViewPortControl::QViewPortControl(QWidget *parent) : QWidget(parent) {}

QViewPortControl::~QViewPortControl() = default;

void QViewPortControl::setChart(BaseChart *chart)
{
    // reset() with the pointer already held would delete the chart that is being kept.
    if (chart == m_chart.get())
        return;
    m_chart.reset(chart);
    m_image = chart ? chart->makeImage() : QImage();
    if (chart)
        resize(chart->getWidth(), chart->getHeight());
    updateGeometry();
    update();
}

void QViewPortControl::setViewer(QChartViewer *viewer)
{
    // The old viewer's connection is cut, so it no longer repaints this control; m_viewer is a
    // QPointer and turns null if the viewer is deleted.
    disconnect(m_viewerConnection);
    m_viewer = viewer;
    if (viewer)
        m_viewerConnection =
            connect(viewer, &QChartViewer::viewPortChanged, this, static_cast<void (QWidget::*)()>(&QWidget::update));
    update();
}

QRect QViewPortControl::viewPortRect() const
{
    if (!m_chart || !m_viewer)
        return QRect();
    const QRect plot = m_chart->plotAreaBounds();
    // With plot left 20 and width 300, a left of 0.25 and a width of 0.2 give x 95 and 60 px; the
    // one-pixel minimum keeps a tiny viewport visible.
    const int left = plot.left() + int(std::lround(m_viewer->getViewPortLeft() * plot.width()));
    const int width = int(std::lround(m_viewer->getViewPortWidth() * plot.width()));
    return QRect(left, plot.top(), qMax(1, width), plot.height());
}

QSize QViewPortControl::sizeHint() const
{
    return m_chart ? QSize(m_chart->getWidth(), m_chart->getHeight()) : QWidget::sizeHint();
}

void QViewPortControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_image.isNull())
        p.drawImage(0, 0, m_image);
    const QRect vp = viewPortRect();
    if (vp.isEmpty())
        return;
    // Shade the plot outside the viewport, outline the viewport.
    const QRect plot = m_chart->plotAreaBounds();
    const QColor shade(0, 0, 0, 80);
    p.fillRect(QRect(QPoint(plot.left(), plot.top()), QPoint(vp.left() - 1, plot.bottom())), shade);
    p.fillRect(QRect(QPoint(vp.right() + 1, plot.top()), QPoint(plot.right(), plot.bottom())), shade);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    // The outline is pulled in by one pixel so it stays inside the viewport.
    p.drawRect(vp.adjusted(0, 0, -1, -1));
}

void QViewPortControl::moveViewPort(double left)
{
    if (!m_viewer)
        return;
    m_viewer->setViewPortLeft(left);
    m_viewer->updateViewPort(true);
}

void QViewPortControl::mousePressEvent(QMouseEvent *event)
{
    const QRect vp = viewPortRect();
    if (event->button() != Qt::LeftButton || vp.isEmpty())
        return;
    const QRect plot = m_chart->plotAreaBounds();
    // A click outside the viewport centres it there: plot left 0, width 400, a click at x 300 and
    // width 0.2 give 0.75 - 0.1 = 0.65, which the viewer then clamps.
    if (!vp.contains(event->pos())) {
        if (!plot.contains(event->pos()) || plot.width() <= 0)
            return;
        const double w = m_viewer->getViewPortWidth();
        moveViewPort(double(event->pos().x() - plot.left()) / plot.width() - w / 2);
    }
    m_dragging = true;
    m_pressX = event->pos().x();
    // Read after the move, so the drag starts from the clamped left.
    m_pressLeft = m_viewer->getViewPortLeft();
}

void QViewPortControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !m_chart || !m_viewer)
        return;
    const int width = m_chart->plotAreaBounds().width();
    // The drag runs the same way as the pointer: 40 px right over a 400 px plot adds 0.1 to the
    // left.
    if (width > 0)
        moveViewPort(m_pressLeft + double(event->pos().x() - m_pressX) / width);
}

void QViewPortControl::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}
