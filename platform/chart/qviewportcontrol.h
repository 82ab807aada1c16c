#ifndef QVIEWPORTCONTROL_H
#define QVIEWPORTCONTROL_H

#include "zubchart_global.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class BaseChart;
class QChartViewer;

// An overview of the whole data range with the viewer's viewport marked on it: shows a chart
// (usually a small line chart whose x axis spans the viewer's full range) and shades what lies
// outside the viewport. Dragging the marked part moves the viewer's viewport; a click outside it
// centres the viewport there. Follows every viewport change of the viewer.
//
// The control owns the chart it shows: setChart() deletes the previous one.
class ZUBCHART_EXPORT QViewPortControl : public QWidget
{
    Q_OBJECT
public:
    explicit QViewPortControl(QWidget *parent = nullptr);
    ~QViewPortControl() override;

    void setChart(BaseChart *chart);
    BaseChart *getChart() const { return m_chart.get(); }
    void setViewer(QChartViewer *viewer);
    QChartViewer *getViewer() const { return m_viewer; }

    // The viewer's viewport over the chart's plot area (widget coordinates); empty without a
    // chart or a viewer.
    QRect viewPortRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void moveViewPort(double left);

    std::unique_ptr<BaseChart> m_chart;
    QImage m_image;
    QPointer<QChartViewer> m_viewer;
    QMetaObject::Connection m_viewerConnection;
    bool m_dragging = false;
    int m_pressX = 0;
    double m_pressLeft = 0;
};

#endif // QVIEWPORTCONTROL_H
