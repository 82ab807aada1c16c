// The stand-alone candlestick view: what its constructor sets up (all the running client ever
// runs of it), and the view drawn and tracking the mouse when it is shown.
#include "analysecontrol.h"
#include "chartdefs.h"
#include "financechart.h"
#include "qchartviewer.h"
#include "readabilitycheck.h"

#include <QtTest>

class tst_AnalyseControl : public QObject
{
    Q_OBJECT
private slots:
    void constructorSetsUpViewportOnly();
    void shownDrawsNewestFortyCandlesAndTracksMouse();
};

void tst_AnalyseControl::constructorSetsUpViewportOnly()
{
    AnalyseControl view;
    QCOMPARE(view.objectName(), QStringLiteral("AnalyseControl"));
    QChartViewer *viewer = view.viewer();
    QCOMPARE(viewer->parentWidget()->objectName(), QStringLiteral("widgetTrade"));
    QCOMPARE(viewer->geometry(), QRect(-30, 0, 600, 400));
    QCOMPARE(viewer->getMouseUsage(), int(Chart::MouseUsageScroll));
    // The newest 40 of 100 shown points in view; zooming in stops at 10 of the 130 points.
    QCOMPARE(viewer->getViewPortWidth(), 0.4);
    QCOMPARE(viewer->getViewPortLeft(), 0.6);
    QCOMPARE(viewer->getZoomInWidthLimit(), 10.0 / 130);
    // 2011-09-04 is a Sunday: the weekday dates start on Monday the 5th; point 30 is six weeks on.
    const double point30 = Chart::chartTime(2011, 10, 17);
    QCOMPARE(viewer->getValueAtViewPort(QStringLiteral("x"), 0), point30 + 30);
    QVERIFY(viewer->getValueAtViewPort(QStringLiteral("x"), 1) > point30 + 99 * 86400);
    // Nothing is drawn until the view is shown.
    QVERIFY(!viewer->getChart());
}

void tst_AnalyseControl::shownDrawsNewestFortyCandlesAndTracksMouse()
{
    // The view sits on the trading screen's dark chart background.
    QWidget page;
    page.setObjectName(QStringLiteral("chartPage"));
    page.setStyleSheet(QStringLiteral("QWidget#chartPage{background-color: rgb(28, 35, 41);}"));
    page.setAttribute(Qt::WA_StyledBackground);
    page.resize(669, 452);
    auto *view = new AnalyseControl(&page);
    view->resize(669, 452);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    auto *chart = dynamic_cast<FinanceChart *>(view->viewer()->getChart());
    QVERIFY(chart);
    QCOMPARE(chart->getExtraPoints(), 30);
    // The newest 40 points (and the point at the viewport's left edge) after 30 extra points.
    QVERIFY(chart->getDataCount() - chart->getExtraPoints() >= 40);
    QVERIFY(chart->getDataCount() - chart->getExtraPoints() <= 41);
    XYChart *main = chart->getChart(0);
    bool candles = false;
    for (int i = 0; i < main->getLayerCount(); ++i)
        candles |= main->getLayer(i)->getType() == Layer::CandleStickLayer;
    QVERIFY(candles);

    const QRect plot = main->getPlotArea()->rect();
    QTest::mouseMove(view->viewer(), plot.center());
    QTRY_VERIFY(chart->getDynamicLayer());
    QVERIFY(!chart->getDynamicLayer()->image().isNull());

    ZubTest::renderScreen(&page, QStringLiteral("candlestick-view"));
    ZUB_VERIFY_READABLE(&page);
}

QTEST_MAIN(tst_AnalyseControl)
#include "tst_analysecontrol.moc"
