#ifndef QCHARTVIEWER_H
#define QCHARTVIEWER_H

#include "basechart.h"
#include "zubchart_global.h"

#include <QHash>
#include <QImage>
#include <QPair>
#include <QWidget>

class QMouseEvent;
class QWheelEvent;

// Shows a chart: the chart image (rendered once per chart and cached) with the chart's dynamic
// layer painted on top, so cursors redraw without redrawing the chart. Keeps a horizontal
// viewport (left and width as fractions 0..1 of a full range) that dragging, zoom clicks and
// the caller change; every change is announced by viewPortChanged().
//
// The viewer owns the chart it shows: setChart() deletes the previous chart, and deleting the
// chart elsewhere first is also safe (the viewer forgets it). The viewer takes the chart's size.
class ZUBCHART_EXPORT QChartViewer : public QWidget
{
    Q_OBJECT
public:
    explicit QChartViewer(QWidget *parent = nullptr);
    ~QChartViewer() override;

    void setChart(BaseChart *chart);
    // Shows a chart built like the shown one (same kind, size, layers and styles) from newer
    // data, such as the same chart after a price tick: it takes over the shown chart's image and
    // repaints only what differs (see BaseChart::renderOver), and the viewer repaints only that
    // part. Otherwise as setChart.
    void updateChart(BaseChart *chart);
    BaseChart *getChart() const { return m_chart; }
    // Repaints the cached chart image and the dynamic layer.
    void updateDisplay();

    // Viewport over a full range per axis id ("x").
    void setFullRange(const QString &id, double minValue, double maxValue);
    double getValueAtViewPort(const QString &id, double ratio) const;
    double getViewPortAtValue(const QString &id, double value) const;
    double getViewPortLeft() const { return m_left; }
    void setViewPortLeft(double left) { m_left = left; }
    double getViewPortWidth() const { return m_width; }
    void setViewPortWidth(double width) { m_width = width; }
    void setZoomInWidthLimit(double limit) { m_zoomInLimit = limit; }
    double getZoomInWidthLimit() const { return m_zoomInLimit; }
    void setZoomOutWidthLimit(double limit) { m_zoomOutLimit = limit; }
    double getZoomOutWidthLimit() const { return m_zoomOutLimit; }
    // Width is divided (zoom in) or multiplied (zoom out) by these on a zoom click.
    void setZoomInRatio(double ratio) { m_zoomInRatio = ratio; }
    void setZoomOutRatio(double ratio) { m_zoomOutRatio = ratio; }
    // Clamps width to the zoom limits and left to 0 .. 1 - width, then emits viewPortChanged().
    bool updateViewPort(bool needUpdateChart, bool needUpdateImageMap = false);
    // Whether the viewport changed since the current chart was set.
    bool needUpdateChart() const { return m_needUpdateChart; }
    // True while viewPortChanged() is being emitted.
    bool isInViewPortChangedEvent() const { return m_inViewPortChanged; }

    // Chart::MouseUsage: 0 nothing, 1 drag scrolls, 3 click zooms in, 4 click zooms out.
    void setMouseUsage(int usage);
    int getMouseUsage() const { return m_mouseUsage; }
    // Mouse position clamped to the plot area (image coordinates).
    int getPlotAreaMouseX() const;
    int getPlotAreaMouseY() const;
    int getChartMouseX() const { return m_mouse.x(); }
    int getChartMouseY() const { return m_mouse.y(); }
    bool isMouseOnPlotArea() const;
    QRect plotArea() const { return m_plotArea; }

    QSize sizeHint() const override;

signals:
    void clicked(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseWheel(QWheelEvent *event);
    void mouseMovePlotArea(QMouseEvent *event);
    // The pointer left the plot area: it moved off it or out of the viewer.
    void mouseLeavePlotArea();
    void viewPortChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class BaseChart;
    void chartDestroyed(BaseChart *chart);
    void takeImage();
    void zoomAt(int x, double widthFactor);
    void updateCursor();

    BaseChart *m_chart = nullptr;
    QImage m_image;
    bool m_imageOpaque = false;
    QRect m_plotArea;
    QHash<QString, QPair<double, double>> m_ranges;
    double m_left = 0, m_width = 1;
    double m_zoomInLimit = 0.01, m_zoomOutLimit = 1;
    double m_zoomInRatio = 2, m_zoomOutRatio = 2;
    bool m_needUpdateChart = false;
    bool m_inViewPortChanged = false;
    int m_mouseUsage = 0;
    QPoint m_mouse{-1, -1};
    bool m_mouseInside = false;
    // Whether the last mouse move was reported on the plot area.
    bool m_onPlotArea = false;
    bool m_pressed = false;
    bool m_dragged = false;
    QPoint m_pressPos;
    double m_pressLeft = 0;
};

#endif // QCHARTVIEWER_H
