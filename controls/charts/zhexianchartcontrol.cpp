/*
 * The trading chart widget's control logic: it builds a chart viewer and a scroll bar and draws a
 * placeholder page until the first show, then starts a VakZheXiangThread worker for the chosen
 * instrument. Each updateData from the worker copies its six series into the shown vectors through
 * takeWorkerSeries and redraws. Price notices, and on one system a timer, fold the live candle
 * into the newest slot and redraw only when drawnFrom differs from lastDrawn. Keys, the wheel and
 * the scroll bar move the viewer's viewport, and each viewport change asks for a redraw through
 * the worker's signal. Left and Right at the page edges walk a file-wide map of one-year history
 * ranges by setting the worker's range texts and reloading.
 */
#include "zhexianchartcontrol.h"
#include "ui_zhexianchartcontrol.h"

#include "basedialog.h"
#include "chartdefs.h"
#include "financechart.h"
#include "qchartviewer.h"
#include "randomdata.h"
#include "setchartoptioncontrol.h"
#include "vakpricethread.h"
#include "vaksystemhelper.h"
#include "vakzhexiangthread.h"
#include "zubcommon.h"

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMap>
#include <QMessageBox>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

// Slots at the start of a page kept out of the viewer's x range (onUpdateData sets it from this
// slot on); a page of this size or smaller is never drawn by onUpdateData.
const int kLeadInPoints = 10;
// Extra maximum height for the indicator panel, added only in candle mode with the indicator
// shown.
const int kIndicatorHeight = 90;
// Height of the scroll bar strip; the strip's height is 0 while the bar is hidden.
const int kScrollBarHeight = 10;
// Step of one Left or Right pan, as a fraction of the full x range (0.01 is 1%).
const double kPanStep = 0.01;
// Narrowest viewport width, as a fraction of the full range, that the viewer zooms in to.
const double kZoomInWidthLimit = 0.2;
// How long the destructor waits for the worker before it leaves deletion to the worker's finished
// signal.
const int kWorkerStopWaitMs = 10000;
// Period of the polling timer, which showEvent starts for only one system id.
const int kEditionTimerMs = 1500;

// History ranges visited with the Left key, start -> end, and the reference of the next
// step; one chart per program.
QMap<QDateTime, QDateTime> g_historyMap;
// True after a Left push, so the next Right first drops the earliest range (the one on screen)
// before it loads the next.
bool g_pushFlag = false;
// Chart time of slot n-10 of the last page that onUpdateData took; historyPush ends its year range
// here.
double g_historyAnchor = 0;

// One-shot test seam state, file-wide, so it applies to whichever chart exports next.
bool g_hasNextSaveFileName = false;
QString g_nextSaveFileName;
QString *g_proposedSaveFileName = nullptr;

} // namespace

// The page size is read once here, and every later viewport fraction and placeholder uses it.
ZheXianChartControl::ZheXianChartControl(QWidget *parent)
    : QWidget(parent), ui(new Ui::ZheXianChartControl), pageSize(ZubCommon::getQouteHistoryPageSize())
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZheXianChartControl"));

    // The viewer lives inside the form's widget, so updateLayout sizes it through ui->widget.
    viewer = new QChartViewer(ui->widget);
    connect(viewer, &QChartViewer::mouseMovePlotArea, this, &ZheXianChartControl::onMouseMovePlotArea);
    connect(viewer, &QChartViewer::mouseLeavePlotArea, this, &ZheXianChartControl::onMouseLeavePlotArea);
    connect(viewer, &QChartViewer::viewPortChanged, this, &ZheXianChartControl::onViewPortChanged);
    connect(viewer, &QChartViewer::mouseWheel, this, &ZheXianChartControl::onMouseWheelChart);

    // The placeholder page comes first, so drawChart below has series of pageSize slots to draw
    // before any worker exists.
    initEmptySeries();
    initViewPort(viewer, visiblePoints);

    scrollBar = new QScrollBar(Qt::Horizontal, this);
    // The page colour as rgb(): an rgba() without its alpha is no colour at all to Qt.
    scrollBar->setStyleSheet(QStringLiteral("QScrollBar {border: 0px;}"
                                            "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal {"
                                            "border-radius: 3px; background: rgb(28, 35, 41);}"));
    connect(scrollBar, &QScrollBar::valueChanged, this, &ZheXianChartControl::onHScrollBarChanged);

    // Until a worker exists, the placeholder is drawn directly, because requestRedraw goes through
    // the worker.
    drawChart(viewer, width());
}

ZheXianChartControl::~ZheXianChartControl()
{
    if (worker) {
        // After this, nothing the worker emits while it stops reaches this widget.
        disconnect(worker, nullptr, this, nullptr);
        worker->stop();
        // Ends a history request the worker may be waiting for, so the wait below is short.
        worker->exit(0);
        // A worker that stops within kWorkerStopWaitMs is deleted at once.
        if (worker->wait(kWorkerStopWaitMs)) {
            delete worker;
        } else {
            // Never deleted while it runs: it goes once it has finished.
            connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            // It may have finished between the wait and the connection, its signal gone unheard;
            // a second deleteLater is harmless.
            if (worker->isFinished())
                worker->deleteLater();
        }
        worker = nullptr;
    }
    delete ui;
}

// Only the next call to askSaveFileName uses these values, and that call clears the flag.
void ZheXianChartControl::setNextSaveFileName(const QString &path, QString *proposed)
{
    g_hasNextSaveFileName = true;
    g_nextSaveFileName = path;
    g_proposedSaveFileName = proposed;
}

void ZheXianChartControl::initEmptySeries()
{
    // RanSeries is used only to get a placeholder of the right length and dates.
    RanSeries random(127);
    const QVector<double> zeros = random.getSeries(pageSize, 0, 0, 0);
    // pageSize timestamps, one day (86400 s) apart, so the axis has a valid range before data
    // arrive.
    shownTime = random.getDateSeries(pageSize, Chart::chartTime(2016, 1, 1, 0, 0, 0), 86400);
    shownPrice = zeros;
    shownOpen = zeros;
    shownClose = zeros;
    shownLow = zeros;
    shownHigh = zeros;
}

void ZheXianChartControl::resetEmptySeries()
{
    initEmptySeries();
}

// A redraw goes through the worker's updateData, so onUpdateData takes the worker's current page
// first; without a worker nothing happens.
void ZheXianChartControl::requestRedraw()
{
    if (worker)
        emit worker->updateData();
}

void ZheXianChartControl::initViewPort(QChartViewer *v, int points)
{
    // A page size of 0 or less would divide by zero below.
    if (pageSize <= 0)
        return;
    // With pageSize 200 and points 30, w = 0.15 and left = 0.85, showing the newest 30 slots;
    // points <= 0 shows the whole page.
    const int n = points <= 0 ? pageSize : qMin(points, pageSize);
    const double w = qMin(double(n) / pageSize, 1.0);
    v->setViewPortWidth(w);
    v->setViewPortLeft(1 - w);
    v->setZoomInWidthLimit(kZoomInWidthLimit);
    // Candle charts always show the whole page, whatever points asked for.
    if (chartType == ChartTypeCandle) {
        v->setViewPortWidth(1);
        v->setViewPortLeft(0);
        v->updateViewPort(true, false);
    }
}

void ZheXianChartControl::resetViewPort(int points)
{
    initViewPort(viewer, points);
    requestRedraw();
}

void ZheXianChartControl::reloadData()
{
    if (!worker)
        return;
    // The period goes over before the reload, so the fetch the reload triggers uses the chart's
    // current period.
    worker->setQouteTimeType(qouteTimeType);
    worker->reload();
}

void ZheXianChartControl::setMouseUsage(int usage)
{
    viewer->setMouseUsage(usage);
}

void ZheXianChartControl::onSelectedShowDataChanged(QString newMarket, QString newCode)
{
    if (notYetShown) {
        // The worker starts when the chart first shows. The quote list may choose before that,
        // while the window is still being shown (a request on the way runs the list's queued
        // fill), and chooses nothing again: the choice is kept for the show.
        chosenBeforeShown = {newMarket, newCode};
        return;
    }
    // Choosing the shown instrument again does nothing, so a history range on screen stays.
    if (newMarket == market && newCode == code)
        return;
    code = newCode;
    market = newMarket;
    // The worker is created on the first choice after the first show, and priceChanged is
    // connected once, together with it.
    if (!worker) {
        worker = new VakZheXiangThread();
        connect(worker, &VakZheXiangThread::updateData, this, &ZheXianChartControl::onUpdateData);
        worker->start(QThread::InheritPriority);
        connect(VakPriceThread::Instance, &VakPriceThread::priceChanged, this, &ZheXianChartControl::onPriceChanged);
    }
    worker->setCode(code);
    worker->setMarket(market);
    // A new instrument always starts live: the range texts and the history walk are cleared before
    // the reload.
    worker->clearEndTime();
    worker->clearStartTime();
    g_historyMap.clear();
    reloadData();
}

void ZheXianChartControl::onCurrentQouteTimeTypeChange(int type)
{
    // Without a worker there are no range texts and no walk to clear yet.
    if (worker) {
        worker->clearEndTime();
        worker->clearStartTime();
        g_historyMap.clear();
    }
    qouteTimeType = type;
    switch (type) {
    case QouteTimeMinute5:
    case QouteTimeMinute15:
    case QouteTimeMinute30:
        // These periods keep the zoom the user has: the points now in view.
        visiblePoints = qBound(1, int(std::lround(viewer->getViewPortWidth() * pageSize)), qMax(1, pageSize));
        break;
    default:
        visiblePoints = 30;
        break;
    }
    resetViewPort(visiblePoints);
}

void ZheXianChartControl::onCurrentChartTypeChanged(int type)
{
    chartType = type;
    // The layout depends on the chart type, because the indicator panel height applies only to
    // candles.
    updateLayout();
    resetViewPort(visiblePoints);
    requestRedraw();
}

void ZheXianChartControl::onShowChartChanged(bool show_sma1, int sma1, bool show_sma2, int sma2, bool show_bollinger,
                                             int bollinger, bool show_indicator, QString indicator_name)
{
    showSma1 = show_sma1;
    sma1Period = sma1;
    showSma2 = show_sma2;
    sma2Period = sma2;
    showBollinger = show_bollinger;
    bollingerPeriod = bollinger;
    showIndicator = show_indicator;
    indicatorName = indicator_name;
    // Re-runs the chart-type path so that the new settings reach the layout, the viewport and the
    // drawing.
    onCurrentChartTypeChanged(chartType);
}

void ZheXianChartControl::onChartKeyChanged(bool _isShowChartScroll, bool _isEnableLeftRightKey,
                                            bool _isEnableLeftRightHistoryKey, bool _isEnableUpDownKey)
{
    isShowChartScroll = _isShowChartScroll;
    isEnableLeftRightKey = _isEnableLeftRightKey;
    isEnableLeftRightHistoryKey = _isEnableLeftRightHistoryKey;
    isEnableUpDownKey = _isEnableUpDownKey;
    // Same re-run, so that a change to scroll-bar visibility takes effect at once.
    onCurrentChartTypeChanged(chartType);
}

// An unchanged shared list converts nothing, and a new list with equal content keeps the old
// vector, so withLast's cache stays valid; only new content is converted.
const QVector<double> &ZheXianChartControl::TakenSeries::from(const QList<double> &latest)
{
    if (!list.isSharedWith(latest)) {
        if (list != latest)
            values = latest.toVector();
        list = latest;
    }
    return values;
}

// Returns values with its last slot replaced, reusing the previous copy while values is the same
// shared vector and value is equal; a NaN value never compares equal, so it rebuilds the copy each
// time.
QVector<double> ZheXianChartControl::TakenSeries::withLast(double value)
{
    if (values.isEmpty())
        return values;
    if (!liveBasis.isSharedWith(values) || !(liveValue == value)) {
        liveBasis = values;
        live = values;
        live.last() = value;
        liveValue = value;
    }
    return live;
}

// Each getter locks the worker on its own, so the six lists may come from different pages; the
// size check below rejects such a mix before anything shown changes.
bool ZheXianChartControl::takeWorkerSeries(bool requireLiveBar)
{
    const QList<double> time = worker->getTimeSeries();
    const int n = time.size();
    if (n == 0)
        return false;

    const VakHLOCData candle = ZubCommon::Instance->getLastHLOCDate(market, code);
    // The candle's minute is rounded down to the period's slot (10:07 on 5-minute bars gives
    // 10:05); the newest slot is live only when its time equals this.
    const double t = VakZheXiangThread::candleChartTime(candle.firstTime, qouteTimeType);
    const bool liveBar = t == time.last();
    // Price ticks change nothing when the newest bar is not the candle's, e.g. in history mode or
    // while the page lags a minute behind.
    if (requireLiveBar && !liveBar)
        return false;

    QVector<double> price = takenPrice.from(worker->getPriceSeries());
    QVector<double> open = takenOpen.from(worker->getOpenSeries());
    QVector<double> close = takenClose.from(worker->getCloseSeries());
    QVector<double> low = takenLow.from(worker->getLowSeries());
    QVector<double> high = takenHigh.from(worker->getHighSeries());
    // A page of another size stored between two getters (a page size change) is not mixed in.
    for (const QVector<double> *s : {&price, &open, &close, &low, &high})
        if (s->size() != n)
            return false;

    // Only worker-driven takes set the anchor; slot n-10 is the first slot of the x range, and a
    // slot with no value or a small time is skipped.
    if (!requireLiveBar && n > kLeadInPoints && time.at(n - 10) > 1000 && Chart::hasValue(time.at(n - 10)))
        g_historyAnchor = time.at(n - 10);

    // Price and close take the candle's last value, and high and low take the period's extremes.
    // Open keeps the page's value, and periods without a case keep the page's high and low.
    if (liveBar) {
        price = takenPrice.withLast(candle.lastValue);
        close = takenClose.withLast(candle.lastValue);
        switch (qouteTimeType) {
        case QouteTimeMinute1:
            high = takenHigh.withLast(candle.high);
            low = takenLow.withLast(candle.low);
            break;
        case QouteTimeMinute5:
            high = takenHigh.withLast(candle.high5);
            low = takenLow.withLast(candle.low5);
            break;
        case QouteTimeMinute15:
            high = takenHigh.withLast(candle.high15);
            low = takenLow.withLast(candle.low15);
            break;
        case QouteTimeMinute30:
            high = takenHigh.withLast(candle.high30);
            low = takenLow.withLast(candle.low30);
            break;
        case QouteTimeHour:
            high = takenHigh.withLast(candle.high60);
            low = takenLow.withLast(candle.low60);
            break;
        default:
            break;
        }
    }

    // The shown vectors are assigned only after every check has passed, so they always change
    // together as one page.
    shownTime = takenTime.from(time);
    shownPrice = price;
    shownOpen = open;
    shownClose = close;
    shownLow = low;
    shownHigh = high;
    return true;
}

void ZheXianChartControl::onUpdateData()
{
    if (!worker || !takeWorkerSeries(false))
        return;
    const int n = shownTime.size();
    // Pages of kLeadInPoints slots or fewer are neither ranged nor drawn.
    if (n > kLeadInPoints) {
        viewer->setFullRange(QStringLiteral("x"), kLeadInPoints, n - 1);
        drawChart(viewer, ui->widget->width());
    }
}

void ZheXianChartControl::onPriceChanged(QString priceMarket, QString priceCode)
{
    // Only notices for the worker's own instrument count, and none count before the first show.
    if (!worker || notYetShown || priceMarket != worker->getMarket() || priceCode != worker->getCode())
        return;
    if (!takeWorkerSeries(true))
        return;
    // A newest slot holding NoValue means the page has no bar to update.
    if (!Chart::hasValue(shownTime.last()))
        return;
    // With a chart already drawn, a notice that changed none of its inputs skips the redraw.
    if (viewer->getChart() && drawnFrom(ui->widget->width()) == lastDrawn)
        return;
    drawChart(viewer, ui->widget->width());
}

// Gathers everything a drawing depends on. The live price comes from the cache, so building this
// never issues a request.
ZheXianChartControl::DrawnFrom ZheXianChartControl::drawnFrom(int width) const
{
    DrawnFrom d;
    d.time = shownTime;
    d.price = shownPrice;
    d.open = shownOpen;
    d.close = shownClose;
    d.low = shownLow;
    d.high = shownHigh;
    d.chartType = chartType;
    d.width = width;
    d.viewLeft = viewer->getViewPortLeft();
    d.viewWidth = viewer->getViewPortWidth();
    ZubCommon *common = ZubCommon::Instance;
    const VakHLOCData live = common->getLastHLOCDate(market, code);
    d.liveFirstTime = live.firstTime;
    d.liveUp = live.isUp;
    // What the poller brought: a drawing never waits on a request (its wait would run queued
    // events in the middle of the drawing).
    d.livePrice = common->getQoutePriceLastStringCached(market, code);
    d.mouseX = lastMouseX;
    d.mouseY = lastMouseY;
    d.pointerOnPlot = pointerOnPlot;
    return d;
}

bool ZheXianChartControl::DrawnFrom::operator==(const DrawnFrom &o) const
{
    // The scalar fields come first, so most mismatches are found before any series is compared.
    return chartType == o.chartType && width == o.width && viewLeft == o.viewLeft && viewWidth == o.viewWidth &&
           liveFirstTime == o.liveFirstTime && liveUp == o.liveUp && livePrice == o.livePrice && mouseX == o.mouseX &&
           mouseY == o.mouseY && pointerOnPlot == o.pointerOnPlot && time == o.time && price == o.price &&
           open == o.open && close == o.close && low == o.low && high == o.high;
}

void ZheXianChartControl::onTimerTimeOut()
{
    // Handled as a price notice for the shown instrument, so each poll folds in the live candle.
    onPriceChanged(market, code);
}

void ZheXianChartControl::onViewPortChanged()
{
    // Before a worker exists, a viewport change does not redraw.
    requestRedraw();
}

void ZheXianChartControl::onMouseWheelChart(QWheelEvent *event)
{
    if (viewer->isMouseOnPlotArea()) {
        zoomAtCursor(event->angleDelta().y());
        event->accept();
    } else {
        // Ignored outside the plot, so the wheel event goes on to the parent.
        event->ignore();
    }
}

void ZheXianChartControl::zoomAtCursor(int delta)
{
    const double oldWidth = viewer->getViewPortWidth();
    // Only the sign of delta counts: a positive delta narrows the width by 10%, and zero or less
    // widens it by 1/0.9.
    double newWidth = delta > 0 ? oldWidth * 0.9 : oldWidth * (1 / 0.9);
    newWidth = qBound(viewer->getZoomInWidthLimit(), newWidth, viewer->getZoomOutWidthLimit());
    // At a zoom limit the width does not change, and neither does the left edge.
    if (newWidth == oldWidth)
        return;
    const QRect plot = viewer->plotArea();
    const int plotWidth = plot.width() > 0 ? plot.width() : 1;
    // Keeps the point under the pointer fixed: width 0.5 to 0.45 with the pointer 300 px into a
    // 600 px plot moves left by 300*0.05/600 = 0.025.
    viewer->setViewPortLeft(viewer->getViewPortLeft() +
                            double(viewer->getPlotAreaMouseX() - plot.left()) * (oldWidth - newWidth) / plotWidth);
    viewer->setViewPortWidth(newWidth);
    viewer->updateViewPort(true, false);
}

// No behaviour for a click or a plain mouse move.
void ZheXianChartControl::onClicked(QMouseEvent *) {}

void ZheXianChartControl::onMouseMove(QMouseEvent *) {}

void ZheXianChartControl::onHScrollBarChanged(int value)
{
    // Ignored while the viewer is itself changing the viewport, so that change is not fed back as
    // a scroll.
    if (viewer->isInViewPortChangedEvent())
        return;
    // The range maximum plus the page is 1e9, so a value of 850000000 gives left 0.85.
    viewer->setViewPortLeft(double(value) / (scrollBar->maximum() + scrollBar->pageStep()));
    viewer->updateViewPort(true, false);
}

void ZheXianChartControl::updateScrollBar(QChartViewer *v)
{
    // Follows the viewport without reporting the move back as a scroll.
    const QSignalBlocker blocker(scrollBar);
    // The bar is disabled while the whole page is in view.
    scrollBar->setEnabled(v->getViewPortWidth() < 1);
    // The viewport is mapped onto 1e9 integer units; the page is rounded up, and a single step is
    // at most 1% of the range.
    const int page = int(std::ceil(v->getViewPortWidth() * 1e9));
    scrollBar->setPageStep(page);
    scrollBar->setSingleStep(qMin(page, 10000000));
    scrollBar->setRange(0, 1000000000 - page);
    scrollBar->setValue(int(std::lround(v->getViewPortLeft() * 1e9)));
}

void ZheXianChartControl::keyPressEvent(QKeyEvent *event)
{
    const double left = viewer->getViewPortLeft();
    const double width = viewer->getViewPortWidth();
    bool moved = false;
    switch (event->key()) {
    // Home and End jump to the oldest and the newest edge of the page.
    case Qt::Key_Home:
        if (isEnableLeftRightKey) {
            viewer->setViewPortLeft(0);
            moved = true;
        }
        break;
    case Qt::Key_End:
        if (isEnableLeftRightKey) {
            viewer->setViewPortLeft(1 - width);
            moved = true;
        }
        break;
    case Qt::Key_Left:
        if (isEnableLeftRightKey) {
            // Pans until the left edge reaches 0; only a Left at the edge walks back into history.
            if (left > 0) {
                viewer->setViewPortLeft(qMax(0.0, left - kPanStep));
                moved = true;
            } else if (isEnableLeftRightHistoryKey) {
                historyPush();
            }
        }
        break;
    case Qt::Key_Right:
        if (isEnableLeftRightKey) {
            // The 0.99 allows for rounding in the viewport; at the right edge, Right walks forward
            // in history.
            if (left + width < 0.99) {
                viewer->setViewPortLeft(qMin(left + kPanStep, 1 - width));
                moved = true;
            } else if (isEnableLeftRightHistoryKey) {
                historyPop();
            }
        }
        break;
    case Qt::Key_Up:
        // Up and Down zoom around the pointer, because only the sign of delta is used.
        if (isEnableUpDownKey)
            zoomAtCursor(10);
        break;
    case Qt::Key_Down:
        if (isEnableUpDownKey)
            zoomAtCursor(-10);
        break;
    default:
        // Other keys go to QWidget, so they can propagate to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    if (moved)
        viewer->updateViewPort(true, false);
}

void ZheXianChartControl::historyPush()
{
    // The walk goes back only while the anchor's year passes the check here and a worker exists.
    const QDateTime t = ZubCommon::chartTimeToDataTime(g_historyAnchor);
    if (t.date().year() <= 2010 || !worker)
        return;
    g_pushFlag = true;
    // Ranges are keyed by their start, so the earliest range sorts first; a second push from the
    // same anchor adds nothing new.
    const QDateTime start = t.addYears(-1);
    if (!g_historyMap.contains(start))
        g_historyMap.insert(start, t);
    worker->setEndTime(t);
    worker->setStartTime(start);
    reloadData();
}

// Right after two pushes, A then the earlier B, the map is {B, A}. With the push flag set, B (on
// screen) is dropped and A is loaded and removed, and a further Right finds the map empty and goes
// live.
void ZheXianChartControl::historyPop()
{
    if (g_historyMap.isEmpty()) {
        backToLive();
        return;
    }
    if (g_pushFlag) {
        // The range on screen is the earliest one.
        g_historyMap.erase(g_historyMap.begin());
        if (g_historyMap.isEmpty()) {
            backToLive();
            return;
        }
    }
    const QDateTime start = g_historyMap.firstKey();
    const QDateTime end = g_historyMap.first();
    g_historyMap.erase(g_historyMap.begin());
    if (worker) {
        worker->setEndTime(end);
        worker->setStartTime(start);
        reloadData();
    }
    g_pushFlag = false;
}

// The push flag is cleared even without a worker, whereas the map and the range texts are reset
// only with one.
void ZheXianChartControl::backToLive()
{
    if (worker) {
        g_historyMap.clear();
        worker->clearEndTime();
        worker->clearStartTime();
        reloadData();
    }
    g_pushFlag = false;
}

void ZheXianChartControl::updateLayout()
{
    // A scalable chart may grow up to Qt's largest widget size; otherwise its height is capped,
    // with room for the indicator panel in candle mode.
    if (scalable)
        ui->widget->setMaximumHeight(16777215);
    else
        ui->widget->setMaximumHeight(ZubCommon::getChartControlMaxHeight() +
                                     (chartType == ChartTypeCandle && showIndicator ? kIndicatorHeight : 0));
    // The scroll bar takes a strip at the bottom, or no room at all when hidden.
    const int h = isShowChartScroll ? kScrollBarHeight : 0;
    ui->widget->setGeometry(0, 0, width(), height() - h);
    scrollBar->setGeometry(0, height() - h, width(), h);
    scrollBar->setVisible(h > 0);
}

void ZheXianChartControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
    // With a worker, the redraw also takes its latest page.
    if (worker)
        requestRedraw();
    else
        drawChart(viewer, ui->widget->width()); // the placeholder follows the size until data arrive
}

void ZheXianChartControl::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    // Focus follows the pointer, so the arrow, Home and End keys reach keyPressEvent only while
    // the pointer is over the chart.
    setFocus(Qt::OtherFocusReason);
}

void ZheXianChartControl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    clearFocus();
}

void ZheXianChartControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Everything below runs once, at the first show.
    if (!notYetShown)
        return;
    notYetShown = false;
    ZubCommon *common = ZubCommon::Instance;
    const VakSystem system = common->getSystemId();
    scalable = VakSystemHelper::Instance->checkProperty(system, SystemPropertyChartZoom);

    auto *settingAction = new QAction(tr("设置"), this);
    auto *saveImageAction = new QAction(tr("导出图片"), this);
    addAction(settingAction);
    addAction(saveImageAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(settingAction, &QAction::triggered, this, &ZheXianChartControl::onClickSettingAction);
    connect(saveImageAction, &QAction::triggered, this, &ZheXianChartControl::onClickSaveImgAction);

    LoginDialogSettings *settings = common->getLoginSettings();
    // For this system id, history walking is switched off in the shared login settings before it
    // is read below.
    if (system == 250000)
        settings->isEnableLeftRightHistoryKey = false;
    showSma1 = settings->showsma1;
    showSma2 = settings->showsma2;
    sma1Period = settings->sma1data;
    sma2Period = settings->sma2data;
    showBollinger = settings->showbollinger;
    bollingerPeriod = settings->bollingerdata;
    showIndicator = settings->showindicator;
    indicatorName = settings->indicatorname;
    isShowChartScroll = settings->isShowChartScroll;
    isEnableLeftRightKey = settings->isEnableLeftRightKey;
    isEnableLeftRightHistoryKey = settings->isEnableLeftRightHistoryKey;
    isEnableUpDownKey = settings->isEnableUpDownKey;

    updateLayout();

    // Only this system id polls the live price by timer.
    if (system == 900000) {
        editionTimer = new QTimer(this);
        connect(editionTimer, &QTimer::timeout, this, &ZheXianChartControl::onTimerTimeOut);
        editionTimer->start(kEditionTimerMs);
    }

    // A choice made before the show is replayed now; notYetShown is already false, so the call
    // reaches the worker.
    if (!chosenBeforeShown.second.isEmpty()) {
        const QPair<QString, QString> chosen = chosenBeforeShown;
        chosenBeforeShown = {};
        onSelectedShowDataChanged(chosen.first, chosen.second);
    }
}

void ZheXianChartControl::onClickSettingAction(bool)
{
    // The frame first and the page second, so the page goes before its frame.
    BaseDialog frame;
    SetChartOptionControl page;
    // The page's signals apply each change to this chart at once.
    connect(&page, &SetChartOptionControl::onShowChartChanged, this, &ZheXianChartControl::onShowChartChanged);
    connect(&page, &SetChartOptionControl::onChartKeyChanged, this, &ZheXianChartControl::onChartKeyChanged);
    page.setChartValues(showSma1, sma1Period, showSma2, sma2Period, showBollinger, bollingerPeriod, showIndicator,
                        indicatorName);
    page.setKeyValues(isShowChartScroll, isEnableLeftRightKey, isEnableLeftRightHistoryKey, isEnableUpDownKey);
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.exec();
}

QString ZheXianChartControl::askSaveFileName(const QString &proposed)
{
    // The seam answers once in place of the dialog and is then cleared.
    if (g_hasNextSaveFileName) {
        g_hasNextSaveFileName = false;
        if (g_proposedSaveFileName)
            *g_proposedSaveFileName = proposed;
        g_proposedSaveFileName = nullptr;
        return g_nextSaveFileName;
    }
    return QFileDialog::getSaveFileName(this, tr("导出图片"), proposed, tr("PNG图片(*.png)"));
}

void ZheXianChartControl::onClickSaveImgAction(bool)
{
    ZubCommon *common = ZubCommon::Instance;
    // The first export proposes the desktop directory.
    if (common->defaultDirectory.isEmpty())
        common->defaultDirectory =
            QStandardPaths::locate(QStandardPaths::DesktopLocation, QString(), QStandardPaths::LocateDirectory);
    // A trailing slash is trimmed, so that exactly one slash joins the directory and the file
    // name.
    if (common->defaultDirectory.endsWith(QLatin1Char('/')))
        common->defaultDirectory.chop(1);

    QString path = askSaveFileName(common->defaultDirectory + QLatin1Char('/') + tr("image.png"));
    if (path.isEmpty())
        return;
    // The chosen directory is remembered for the next export.
    common->defaultDirectory = path.left(path.lastIndexOf(QLatin1Char('/')));
    // The .png check ignores case, so IMAGE.PNG keeps its name.
    if (!path.toLower().endsWith(QLatin1String(".png")))
        path += QStringLiteral(".png");

    BaseChart *chart = viewer->getChart();
    if (chart && chart->makeChart(path)) {
        QMessageBox::information(this, tr("提示"), tr("导出图片完成"), QMessageBox::Ok);
    } else {
        // After a failed export, any file left at the path is removed before the error is shown.
        if (QFile::exists(path))
            QFile::remove(path);
        QMessageBox::information(this, tr("提示"), tr("导出图片出错，请重试"), QMessageBox::Ok);
    }
}
