// Axis options of plain XY charts (second axes, date scale, label alignment, rounding) and the
// viewport control that shows an overview with the viewer's viewport on it.
#include "chartdefs.h"
#include "qchartviewer.h"
#include "qviewportcontrol.h"
#include "xychart.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A white chart 400 x 120 with its plot at (40, 10, 320, 80) and a line of values.
std::unique_ptr<XYChart> plainChart(const QVector<double> &values = {3.3, 5, 7.7})
{
    auto c = std::make_unique<XYChart>(400, 120, 0xFFFFFF);
    c->setPlotArea(40, 10, 320, 80, Chart::Transparent, -1, Chart::Transparent, Chart::Transparent);
    c->xAxis()->setColors(Chart::Transparent, 0x000000);
    c->yAxis()->setColors(Chart::Transparent, Chart::Transparent);
    c->addLineLayer(values, 0x0000FF);
    return c;
}

bool isWhite(const QImage &img, int x, int y)
{
    return QColor(img.pixel(x, y)) == Qt::white;
}

// Leftmost and rightmost dark column between rows top and bottom, within columns [from, to).
QPair<int, int> inkColumns(const QImage &img, int from, int to, int top, int bottom)
{
    int left = -1, right = -1;
    for (int x = qMax(0, from); x < qMin(img.width(), to); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(img.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return {left, right};
}

} // namespace

class tst_ChartAxes : public QObject
{
    Q_OBJECT
private slots:
    void secondAxesFrameThePlot();
    void dateScale_data();
    void dateScale();
    void labelAlignment_data();
    void labelAlignment();
    void rounding_data();
    void rounding();
    void viewportControlFollowsAndMovesTheViewer();
};

void tst_ChartAxes::secondAxesFrameThePlot()
{
    auto c = plainChart();
    QImage img = c->makeImage();
    QVERIFY(isWhite(img, 200, 10)); // top edge: no second x axis by default
    QVERIFY(isWhite(img, 360, 50)); // right edge: no second y axis by default

    c = plainChart();
    c->setBackground(0x000000);
    c->xAxis2()->setColors(0xFFFFFF);
    c->yAxis2()->setColors(0xFFFFFF);
    img = c->makeImage();
    QVERIFY(isWhite(img, 200, 10));
    QVERIFY(isWhite(img, 360, 50)); // opposite the first y axis, which is on the left
    QVERIFY(!isWhite(img, 40, 50));
}

void tst_ChartAxes::dateScale_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<double>("stepSeconds"); // 0: calendar months

    const double day = 86400;
    const double t0 = Chart::chartTime(2016, 7, 8, 9, 17, 0);
    QTest::newRow("six hours: whole hours") << t0 << t0 + 6 * 3600 << QStringLiteral("10:00") << 3600.0;
    QTest::newRow("three days: midnights") << t0 << t0 + 3 * day << QStringLiteral("07-09") << day;
    QTest::newRow("two years: first days of half years") << t0 << t0 + 730 * day << QStringLiteral("2017-01") << 0.0;
}

void tst_ChartAxes::dateScale()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, firstLabel);
    QFETCH(double, stepSeconds);

    auto c = plainChart();
    Layer *line = c->getLayer(0);
    line->setXData({from, (from + to) / 2, to});
    c->xAxis()->setDateScale(from, to);
    c->xAxis()->setTickDensity(75);
    const QVector<AxisLabel> labels = c->xAxis()->getLabels();
    QVERIFY(labels.size() >= 2);
    QCOMPARE(labels.first().text, firstLabel);
    int lastCoor = -1;
    for (const AxisLabel &l : labels) {
        QVERIFY(l.value >= from && l.value <= to);
        QVERIFY(l.coor >= 40 && l.coor <= 360);
        QVERIFY2(l.coor - lastCoor >= 75 || lastCoor < 0, qPrintable(l.text)); // tick density kept
        lastCoor = l.coor;
        if (stepSeconds > 0)
            QCOMPARE(std::fmod(l.value, stepSeconds), 0.0);
        else
            QVERIFY(Chart::getChartYMD(l.value) % 100 == 1 && (Chart::getChartYMD(l.value) / 100 % 100) % 6 == 1);
    }
    QCOMPARE(c->getXCoor(from), 40);
    QCOMPARE(c->getXCoor(to), 360);
}

void tst_ChartAxes::labelAlignment_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("offset");
    QTest::newRow("after the tick, 3 pixels on") << 1 << 3;
    QTest::newRow("before the tick") << -1 << 0;
    QTest::newRow("centred") << 0 << 0;
    QTest::newRow("inside the plot, after the tick") << 2 << 3;
}

void tst_ChartAxes::labelAlignment()
{
    QFETCH(int, alignment);
    QFETCH(int, offset);
    auto c = plainChart(QVector<double>(11, 5));
    c->xAxis()->setLinearScale(0, 10, 5);
    c->xAxis()->setTickLength(0);
    c->xAxis()->setLabelAlignment(alignment, offset);
    const bool inside = alignment == 2; // the row with a negative label gap
    if (inside)
        c->xAxis()->setLabelGap(-1);
    const QVector<AxisLabel> labels = c->xAxis()->getLabels();
    const QVector<QRect> boxes = c->xAxis()->getLabelBoxes();
    QCOMPARE(boxes.size(), labels.size());
    const QImage img = c->makeImage();
    // The label nearest the middle of the plot.
    int coor = -1;
    QRect box;
    for (int k = 0; k < labels.size(); ++k)
        if (coor < 0 || std::abs(labels[k].coor - 200) < std::abs(coor - 200)) {
            coor = labels[k].coor;
            box = boxes[k];
        }
    QVERIFY(coor > 100 && coor < 300);
    const QPair<int, int> ink = inkColumns(img, coor - 40, coor + 40, inside ? 60 : 92, inside ? 90 : img.height());
    QVERIFY(ink.first >= 0);
    // The box the chart reports for the label holds its ink.
    QVERIFY2(box.left() <= ink.first && ink.second <= box.right() && (inside ? box.bottom() < 90 : box.top() >= 90),
             qPrintable(QStringLiteral("%1..%2 in %3,%4 %5x%6")
                            .arg(ink.first)
                            .arg(ink.second)
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())));
    if (alignment > 0)
        QVERIFY2(ink.first >= coor + offset && ink.first <= coor + offset + 3, qPrintable(QString::number(ink.first)));
    else if (alignment < 0)
        QVERIFY2(ink.second <= coor && ink.second >= coor - 3, qPrintable(QString::number(ink.second)));
    else
        QVERIFY(ink.first < coor && ink.second > coor);
}

void tst_ChartAxes::rounding_data()
{
    QTest::addColumn<bool>("round");
    QTest::newRow("rounded to whole steps") << true;
    QTest::newRow("ends at the data") << false;
}

void tst_ChartAxes::rounding()
{
    QFETCH(bool, round);
    auto c = plainChart({3.3, 5, 7.7});
    c->yAxis()->setRounding(round, round);
    const double lo = c->yAxis()->getMinValue(), hi = c->yAxis()->getMaxValue();
    if (round) {
        QVERIFY(lo < 3.3 && hi > 7.7);
    } else {
        QCOMPARE(lo, 3.3);
        QCOMPARE(hi, 7.7);
    }
    // Labels stay on whole steps inside the scale either way.
    for (const AxisLabel &l : c->yAxis()->getLabels()) {
        QVERIFY(l.value >= lo - 1e-9 && l.value <= hi + 1e-9);
        QVERIFY(std::fabs(l.value - std::round(l.value)) < 1e-9);
    }
}

void tst_ChartAxes::viewportControlFollowsAndMovesTheViewer()
{
    QWidget window;
    auto *viewer = new QChartViewer(&window);
    viewer->setFullRange(QStringLiteral("x"), 0, 100);
    viewer->setViewPortWidth(0.25);
    viewer->setViewPortLeft(0.5);
    auto *control = new QViewPortControl(&window);
    auto *overview = new XYChart(640, 70);
    overview->setPlotArea(55, 5, 560, 59);
    overview->addLineLayer({1, 2, 3});
    control->setChart(overview);
    control->setViewer(viewer);
    QCOMPARE(control->size(), QSize(640, 70));
    window.resize(700, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(control->viewPortRect(), QRect(55 + 280, 5, 140, 59));

    // Dragging the marked part by a tenth of the plot moves the viewport by a tenth.
    QSignalSpy changed(viewer, &QChartViewer::viewPortChanged);
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(400, 30));
    QMouseEvent drag(QEvent::MouseMove, QPointF(456, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control, &drag);
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(456, 30));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(viewer->getViewPortLeft(), 0.6);

    // A click outside the viewport centres it there, kept inside the range.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(60, 30));
    QCOMPARE(viewer->getViewPortLeft(), 0.0);

    // A viewport change of the viewer shows on the control.
    viewer->setViewPortLeft(0.75);
    viewer->updateViewPort(true);
    QCOMPARE(control->viewPortRect().left(), 55 + 420);
}

QTEST_MAIN(tst_ChartAxes)
#include "tst_chartaxes.moc"
