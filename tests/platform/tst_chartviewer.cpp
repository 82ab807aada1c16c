// The chart viewer: viewport arithmetic, drag scrolling, zoom clicks, plot-area mouse
// signals, the wheel, and chart ownership.
#include "financechart.h"
#include "qchartviewer.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A chart that reports its own destruction.
class CountedChart : public XYChart
{
public:
    // Each instance adds one to the counter it is given when destroyed, so a test can count how
    // many charts the viewer has freed; the pointed-to int must outlive the chart.
    explicit CountedChart(int *deleted) : XYChart(400, 300), m_deleted(deleted)
    {
        // The plot spans x 50..350 and y 20..260 inside the 400x300 chart, so its horizontal
        // centre is x 200 and a third of its width is 100 pixels; the tests' coordinates rely on
        // this.
        setPlotArea(50, 20, 300, 240);
        addLineLayer({1, 2, 3, 2, 1}, 0xFF0000);
    }
    ~CountedChart() override { ++*m_deleted; }

private:
    int *m_deleted;
};

// Returns whether the viewer kept the event (an ignored one goes on to the parent).
bool sendWheel(QWidget *w, const QPoint &pos, int delta)
{
    // The wheel event starts accepted, so the result is false only if the viewer or a slot
    // connected to it ignores the event.
    QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

void moveTo(QWidget *w, const QPoint &pos)
{
    // No button is held, so the viewer sees a plain hover move rather than part of a drag.
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestChartViewer : public QObject
{
    Q_OBJECT
private slots:
    void valueAtViewPort_data();
    void valueAtViewPort();
    void updateViewPortClamps_data();
    void updateViewPortClamps();
    void inEventFlag();
    void dragScrolls();
    void clickWithoutDrag();
    void zoomClicks();
    void plotAreaMouse();
    void wheelGoesToReceiverOrParent();
    void ownsItsChart();
};

void TestChartViewer::valueAtViewPort_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("expected");
    // Full range 10 .. 109: the chart's lead-in of 10 slots is never scrolled into view.
    QTest::newRow("left edge") << 0.0 << 10.0;
    // 10 + 0.7 * (109 - 10) = 10 + 69.3 = 79.3.
    QTest::newRow("newest 30 of 100") << 0.7 << 79.3;
    QTest::newRow("right edge") << 1.0 << 109.0;
}

void TestChartViewer::valueAtViewPort()
{
    QFETCH(double, ratio);
    QFETCH(double, expected);
    QChartViewer v;
    v.setFullRange(QStringLiteral("x"), 10, 109);
    QVERIFY(qFuzzyCompare(v.getValueAtViewPort(QStringLiteral("x"), ratio), expected));
    // One is added to both sides because qFuzzyCompare never matches a value against exactly zero,
    // which the left-edge row would need.
    QVERIFY(qFuzzyCompare(v.getViewPortAtValue(QStringLiteral("x"), expected) + 1, ratio + 1));
}

void TestChartViewer::updateViewPortClamps_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("expectedLeft");
    QTest::addColumn<double>("expectedWidth");
    QTest::newRow("inside") << 0.3 << 0.5 << 0.3 << 0.5;
    // A width of 0.1 is below the 0.2 limit, so it grows to 0.2 and the left edge stays where it
    // was.
    QTest::newRow("narrower than zoom-in limit") << 0.5 << 0.1 << 0.5 << 0.2;
    // 0.95 + 0.2 runs past 1, so the left edge is pulled back to 1 - 0.2 = 0.8 and the width is
    // kept.
    QTest::newRow("past the right end") << 0.95 << 0.2 << 0.8 << 0.2;
    QTest::newRow("before the start") << -0.1 << 0.3 << 0.0 << 0.3;
    // The width is cut to the whole range, which forces the left edge to 0.
    QTest::newRow("wider than all") << 0.2 << 1.5 << 0.0 << 1.0;
}

void TestChartViewer::updateViewPortClamps()
{
    QFETCH(double, left);
    QFETCH(double, width);
    QFETCH(double, expectedLeft);
    QFETCH(double, expectedWidth);
    QChartViewer v;
    v.setZoomInWidthLimit(0.2);
    QSignalSpy changed(&v, &QChartViewer::viewPortChanged);
    v.setViewPortLeft(left);
    v.setViewPortWidth(width);
    // The signal must fire exactly once per call, even when clamping has changed both values.
    v.updateViewPort(true, false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(qFuzzyCompare(v.getViewPortLeft() + 1, expectedLeft + 1));
    QVERIFY(qFuzzyCompare(v.getViewPortWidth(), expectedWidth));
    QVERIFY(v.needUpdateChart());
}

void TestChartViewer::inEventFlag()
{
    QChartViewer v;
    bool inside = false;
    // The flag is read from inside the slot, so it shows the state during emission; the checks
    // around the call show it is false before and after.
    connect(&v, &QChartViewer::viewPortChanged, this, [&] { inside = v.isInViewPortChangedEvent(); });
    QVERIFY(!v.isInViewPortChangedEvent());
    v.updateViewPort(true, false);
    QVERIFY(inside);
    QVERIFY(!v.isInViewPortChangedEvent());
    // A new chart has caught up with the viewport.
    int deleted = 0;
    v.setChart(new CountedChart(&deleted));
    // Installing a chart clears the pending-update flag set by the earlier updateViewPort call.
    QVERIFY(!v.needUpdateChart());
}

void TestChartViewer::dragScrolls()
{
    QChartViewer v;
    int deleted = 0;
    v.setChart(new CountedChart(&deleted));
    v.setViewPortWidth(0.3);
    // The viewport now shows the last 30 percent of the range, 0.7 to 1.0.
    v.setViewPortLeft(0.7);
    v.setMouseUsage(Chart::MouseUsageScroll);
    QSignalSpy changed(&v, &QChartViewer::viewPortChanged);
    QSignalSpy clicked(&v, &QChartViewer::clicked);
    // Dragging right by a third of the 300-pixel plot shows earlier points: left moves by 0.1.
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // The move carries the left button in its button state, which is what makes it a drag rather
    // than a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &move);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    QVERIFY(changed.count() >= 1);
    // 100 of 300 plot pixels is a third of the 0.3-wide view, so the left edge moves from 0.7 to
    // 0.6.
    QVERIFY(qFuzzyCompare(v.getViewPortLeft(), 0.6));
    // A press and release with movement between them is not reported as a click.
    QCOMPARE(clicked.count(), 0);
    // Without the scroll usage, dragging leaves the viewport alone.
    v.setMouseUsage(Chart::MouseUsageDefault);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // The same move event is sent again; with default usage the left edge stays at 0.6 from the
    // first drag.
    QApplication::sendEvent(&v, &move);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    QVERIFY(qFuzzyCompare(v.getViewPortLeft(), 0.6));
}

void TestChartViewer::clickWithoutDrag()
{
    QChartViewer v;
    int deleted = 0;
    v.setChart(new CountedChart(&deleted));
    QSignalSpy clicked(&v, &QChartViewer::clicked);
    // Press and release at one point inside the plot count as one click; no mouse usage is set, so
    // no zoom or scroll applies.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(120, 120));
    QCOMPARE(clicked.count(), 1);
}

void TestChartViewer::zoomClicks()
{
    QChartViewer v;
    int deleted = 0;
    v.setChart(new CountedChart(&deleted));
    v.setZoomInWidthLimit(0.2);
    v.setMouseUsage(Chart::MouseUsageZoomIn);
    // A click at the plot's centre halves the width around the centre.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // Zooming around the centre keeps the midpoint at 0.5, so width 1.0 becomes 0.5 with left 0.5
    // - 0.25 = 0.25.
    QVERIFY(qFuzzyCompare(v.getViewPortWidth(), 0.5));
    QVERIFY(qFuzzyCompare(v.getViewPortLeft(), 0.25));
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // The widths go 0.5, 0.25, then 0.125, which is raised to the 0.2 limit.
    QVERIFY(qFuzzyCompare(v.getViewPortWidth(), 0.2)); // stops at the zoom-in limit
    v.setMouseUsage(Chart::MouseUsageZoomOut);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // Each zoom-out click doubles the width, 0.2 to 0.4 to 0.8, then it is capped at 1.0; the
    // fourth click changes nothing.
    QVERIFY(qFuzzyCompare(v.getViewPortWidth(), 1.0));
    QVERIFY(qFuzzyCompare(v.getViewPortLeft() + 1, 1.0));
    // Outside the plot area a click does not zoom.
    v.setMouseUsage(Chart::MouseUsageZoomIn);
    // The point (10, 10) lies left of and above the plot area.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(qFuzzyCompare(v.getViewPortWidth(), 1.0));
}

void TestChartViewer::plotAreaMouse()
{
    QChartViewer v;
    int deleted = 0;
    v.setChart(new CountedChart(&deleted));
    // The viewer reports the plot area it takes from the installed chart, in widget coordinates.
    QCOMPARE(v.plotArea(), QRect(50, 20, 300, 240));
    QSignalSpy plotMoves(&v, &QChartViewer::mouseMovePlotArea);
    QSignalSpy moves(&v, &QChartViewer::mouseMove);
    QSignalSpy plotLeaves(&v, &QChartViewer::mouseLeavePlotArea);
    moveTo(&v, QPoint(100, 100));
    QCOMPARE(plotMoves.count(), 1);
    QCOMPARE(v.getPlotAreaMouseX(), 100);
    QCOMPARE(v.getPlotAreaMouseY(), 100);
    QVERIFY(v.isMouseOnPlotArea());
    QCOMPARE(plotLeaves.count(), 0);
    moveTo(&v, QPoint(10, 290));
    QCOMPARE(plotMoves.count(), 1);
    // mouseMove fires on every move, while mouseMovePlotArea fires only for moves inside the plot.
    QCOMPARE(moves.count(), 2);
    QVERIFY(!v.isMouseOnPlotArea());
    QCOMPARE(v.getPlotAreaMouseX(), 50); // clamped to the plot area
    // The bottom clamp is 20 + 240 = 260, one past QRect::bottom(), so it uses top plus height
    // rather than the rectangle's last row.
    QCOMPARE(v.getPlotAreaMouseY(), 260);
    // The chart coordinate is not clamped and keeps the raw x of 10.
    QCOMPARE(v.getChartMouseX(), 10);
    // Leaving the plot is told once, whether the pointer moves off it or out of the viewer.
    QCOMPARE(plotLeaves.count(), 1);
    moveTo(&v, QPoint(20, 280));
    // A second move outside the plot does not repeat the leave signal.
    QCOMPARE(plotLeaves.count(), 1);
    // Moving back inside first, so that the following widget Leave event has a plot-area state to
    // end.
    moveTo(&v, QPoint(120, 120));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&v, &leave);
    QCOMPARE(plotLeaves.count(), 2);
    QApplication::sendEvent(&v, &leave);
    // A second Leave with the pointer already off the plot adds nothing.
    QCOMPARE(plotLeaves.count(), 2);
}

void TestChartViewer::wheelGoesToReceiverOrParent()
{
    QChartViewer v;
    int deleted = 0;
    v.setChart(new CountedChart(&deleted));
    // The pointer starts on the plot; the second wheel event below sends no move first.
    moveTo(&v, QPoint(100, 100));
    bool onPlot = false;
    int delta = 0;
    connect(&v, &QChartViewer::mouseWheel, this, [&](QWheelEvent *e) {
        onPlot = v.isMouseOnPlotArea();
        delta = e->angleDelta().y();
        // Ignoring the event lets Qt pass it on to the parent widget, which sendWheel sees as not
        // accepted.
        if (!onPlot)
            e->ignore(); // left to the parent
    });
    QVERIFY(sendWheel(&v, QPoint(100, 100), 120));
    QVERIFY(onPlot);
    QCOMPARE(delta, 120);
    QVERIFY(!sendWheel(&v, QPoint(10, 10), -120));
    // The wheel at (10, 10) updated the on-plot state from its own position before the slot ran,
    // although the last move was inside the plot.
    QVERIFY(!onPlot);
    QCOMPARE(delta, -120);
}

void TestChartViewer::ownsItsChart()
{
    int deleted = 0;
    {
        QChartViewer v;
        v.setChart(new CountedChart(&deleted));
        // Replacing a chart destroys the one held before.
        v.setChart(new CountedChart(&deleted)); // the previous chart goes
        QCOMPARE(deleted, 1);
        // The chart code may delete the shown chart itself before handing over the next.
        delete v.getChart();
        QCOMPARE(deleted, 2);
        // After the chart is deleted from outside, the viewer returns null for it.
        QVERIFY(!v.getChart());
        v.setChart(new CountedChart(&deleted));
        // Installing a new chart does not delete the one already deleted from outside a second
        // time.
        QCOMPARE(deleted, 2);
        v.updateDisplay();
        // Grabbing renders the widget with the new chart into a pixmap.
        QVERIFY(!v.grab().isNull());
    }
    // Leaving the scope destroys the viewer, which destroys the third chart.
    QCOMPARE(deleted, 3); // the viewer frees the chart it holds
}

// The test class is declared in this .cpp file, so the moc output is included at the end of the
// file.
QTEST_MAIN(TestChartViewer)
#include "tst_chartviewer.moc"
