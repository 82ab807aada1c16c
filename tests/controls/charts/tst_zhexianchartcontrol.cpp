// The trading chart against the simulated trading service: viewport arithmetic, keys, the
// history stack, period and chart-type switches, the edition rules, the live merge, the
// legend texts, the picture export, closing while a page is on its way, and a chart that
// follows the simulated market rendered in both types.

#include "charttestsupport.h"
#include "readabilitycheck.h"

#include <chartdefs.h>
#include <financechart.h>
#include <qchartviewer.h>
#include <qviewportcontrol.h>
#include <setchartoptioncontrol.h>
#include <vakpricethread.h>
#include <vaksystemhelper.h>
#include <vakzhexiangthread.h>
#include <zhexianchartcontrol.h>
#include <zubcommon.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace charttest;

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, a
// page or a price may take seconds.
constexpr int kPatientMs = 60000;

// The market and instrument most cases chart. Cases that script their own page or feed their own
// ticks use a code of their own instead, so their prices stay apart from this shared instrument's.
const QString kMarket = QStringLiteral("FX");
const QString kCode = QStringLiteral("EURUSD");

// Answers the next modal message box with OK and keeps its text.
class MessageBoxAnswer : public QObject
{
public:
    // The timer starts as soon as the object is built and polls every 20 ms. The object must
    // therefore exist before the action that opens the box. It answers any visible modal message
    // box, not only an expected one, and counts each answer.
    MessageBoxAnswer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            // qobject_cast yields null when the active modal widget is some other dialog, such as
            // a file dialog or a settings page. Such a dialog is left alone and the poll tries
            // again 20 ms later.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The text is read before accept(), because accept() closes the box.
            text = box->text();
            ++count;
            box->accept();
        });
        timer.start(20);
    }
    // The text of the last box answered; it stays empty while none has come, which is what a case
    // expecting no box compares against.
    QString text;
    int count = 0;

private:
    QTimer timer;
};

// Sent synchronously through sendEvent, so the viewer has handled the move, including any cursor
// it draws for it, before this returns. No button is held, so the viewer sees a hover rather than
// a drag.
void sendMouseMove(QWidget *w, const QPoint &pos)
{
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Only a key press is sent, with no release, so the chart must act on the press alone. It is
// handled synchronously, like the mouse move, and the viewport can be read right after.
void pressKey(QWidget *w, Qt::Key key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Pixels of one colour (alpha ignored) inside an area of an image, and their mean x.
struct ColourSpread
{
    // The number of matching pixels. meanX stays 0 when nothing matches, so callers check count
    // before they compare positions.
    int count = 0;
    double meanX = 0;
};

// Scans every pixel of the area after clipping it to the image, so an area that reaches past an
// edge counts only its part inside. Callers can pass the whole image rect or a band near the
// border without checking bounds.
ColourSpread spreadOf(const QImage &image, const QRect &area, QRgb rgb)
{
    ColourSpread out;
    qint64 sumX = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) {
                ++out.count;
                sumX += x;
            }
    // The mean is taken only over matches, which also avoids dividing by a count of zero.
    if (out.count > 0)
        out.meanX = double(sumX) / out.count;
    return out;
}

// A page of 100 one-minute bars for the code, newest first, ending at 10:05: 60 bars that
// rise faster and faster, then 40 that fall steadily.
QString riseThenFallPage(const QString &code)
{
    // The time of the newest bar. The loop walks from slot 99, at this time, down to slot 0, which
    // is 99 minutes earlier.
    const QDateTime newest(QDate(2016, 7, 8), QTime(10, 5));
    QStringList bars;
    for (int slot = 99; slot >= 0; --slot) {
        // Worked values: slot 0 closes at 1.0 and slot 59 at 1.0 + 0.0002 * 3481 = 1.6962. Each
        // later slot is then 0.02 lower, so slot 60 closes at 1.6762 and slot 99 at 0.8962. The
        // oldest 60 bars rise with growing steps and the newest 40 fall.
        const double close = slot < 60 ? 1.0 + 0.0002 * slot * slot : 1.0 + 0.0002 * 59 * 59 - 0.02 * (slot - 59);
        // A slot's bar starts 99 - slot minutes before the newest. The values passed are close,
        // close + 0.001, close - 0.001, close, close, which gives a narrow candle around each
        // close.
        QString b = bar(newest.addSecs(-60 * (99 - slot)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), close,
                        close + 0.001, close - 0.001, close, close);
        // The bar helper writes the shared instrument's code, so it is swapped for the requested
        // one here. Otherwise the page would answer the wrong instrument.
        bars << b.replace(QStringLiteral("EURUSD"), code);
    }
    // The bars are joined into one bracketed list, newest first, as the history service's pages
    // are read.
    return QStringLiteral("[%1]").arg(bars.join(QLatin1Char(',')));
}

// grab() renders the viewer widget as it is now. Converting to RGB32 gives spreadOf a fixed pixel
// format whatever the screen's format is.
QImage shownImage(ZheXianChartControl *chart)
{
    return chart->getViewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Uses the same pattern as the start and end values of history requests, so plain string
// comparison with them orders by time.
QString timeText(double chartTime)
{
    return ZubCommon::chartTimeToDataTime(chartTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Runs every case against one simulated trading service for the whole process. Each chart is a
// real shown widget, and cases drive it through its public slots, synthetic events and emitted
// price notices.
class tst_ZheXianChartControl : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase and cleanupTestCase run once around the whole run. init and cleanup run around
    // every case function and every data row of it.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void visibleRange_data();
    void visibleRange();
    void candleWidth_data();
    void candleWidth();
    void timeAxisLabelStep_data();
    void timeAxisLabelStep();
    void timeLabelsAtEveryPeriod_data();
    void timeLabelsAtEveryPeriod();
    void legendTexts_data();
    void legendTexts();

    void viewportAndZoom();
    void keys_data();
    void keys();
    void scrollBarFollowsViewport();
    void periodSwitchKeepsOrResetsZoom_data();
    void periodSwitchKeepsOrResetsZoom();
    void editionRules_data();
    void editionRules();
    void newestBarFollowsTicks_data();
    void newestBarFollowsTicks();
    void unchangedNoticeKeepsTheChart();
    void historyPushAndPop();
    void optionsBelowOneDrawNoOverlay();
    void settingsPage();
    void exportPicture_data();
    void exportPicture();
    void closingDuringAFetchDoesNotFreeze();
    void instrumentChosenBeforeTheChartShows_data();
    void instrumentChosenBeforeTheChartShows();
    void drawingAsksForNoPrice();
    void renderFollowingTheMarket();
    void overviewChartSpansTheSeries();
    void livePriceMarkerOnScreen_data();
    void livePriceMarkerOnScreen();
    void histogramColoursOnScreen();
    void lineCursorOnScreen();
    void axisLabelsClearOfTheCursor_data();
    void axisLabelsClearOfTheCursor();
    void editionTimerFoldsTheLiveCandle_data();
    void editionTimerFoldsTheLiveCandle();

private:
    // A shown chart of the given size; selectLive picks the live instrument and waits for its page.
    std::unique_ptr<ZheXianChartControl> makeChart(bool selectLive, int width = 900, int height = 520);
    // Started once in initTestCase and shared by all cases. Its recorded requests accumulate
    // across cases, so cases compare request counts with a count taken just before their own
    // action.
    Service service;
};

void tst_ZheXianChartControl::initTestCase()
{
    // If the simulated service cannot start, the whole run fails here, since every chart fetches
    // its pages from it.
    QVERIFY(service.start());
}

void tst_ZheXianChartControl::cleanupTestCase()
{
    // The price poller is a process-wide singleton. It is stopped and waited for here as well,
    // which covers a case that failed before reaching its own stop.
    VakPriceThread::Instance->stop();
    VakPriceThread::Instance->wait(kPatientMs);
}

void tst_ZheXianChartControl::init()
{
    // Login settings as a first run leaves them.
    LoginDialogSettings *s = ZubCommon::Instance->getLoginSettings();
    // The defaults every case starts from: all three overlays on with lengths 5, 10 and 10, and no
    // indicator panel but MACD chosen. The chart scroll bar and all key handling are off, so cases
    // that need keys switch them on before making the chart.
    s->showsma1 = s->showsma2 = s->showbollinger = true;
    s->sma1data = 5;
    s->sma2data = 10;
    s->bollingerdata = 10;
    s->showindicator = false;
    s->indicatorname = QStringLiteral("MACD");
    s->isShowChartScroll = s->isEnableLeftRightKey = s->isEnableLeftRightHistoryKey = s->isEnableUpDownKey = false;
}

void tst_ZheXianChartControl::cleanup()
{
    // Resets the edition, the scripted pages and the injected faults after every case and row. An
    // edition, page or slowed reply from one row therefore never reaches the next.
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
    service.server().clearReplies();
    service.server().clearFaults();
}

std::unique_ptr<ZheXianChartControl> tst_ZheXianChartControl::makeChart(bool selectLive, int width, int height)
{
    // Returns null when the window is never exposed or the page never arrives within kPatientMs.
    // Callers QVERIFY the result.
    auto chart = std::make_unique<ZheXianChartControl>();
    chart->resize(width, height);
    chart->show();
    if (!QTest::qWaitForWindowExposed(chart.get()))
        return nullptr;
    if (selectLive) {
        // Choosing the instrument after show() is the usual order. One case tests choosing it
        // before show() instead.
        chart->onSelectedShowDataChanged(kMarket, kCode);
        // The fetched page on screen: the chart's placeholder series before it has values too,
        // so the newest shown bar must be the worker's newest fetched one.
        if (!QTest::qWaitFor(
                [&] {
                    // A count of 100 alone would pass too early, because the placeholder series
                    // has 100 slots too. So the last fetched time must also carry a value and
                    // equal slot 99 of what is shown.
                    const QList<double> fetched = chart->getWorker()->getTimeSeries();
                    return chart->getShownCount() == 100 && fetched.size() == 100 && Chart::hasValue(fetched.last()) &&
                           chart->getShownTime()[99] == fetched.last();
                },
                kPatientMs))
            return nullptr;
    }
    return chart;
}

void tst_ZheXianChartControl::visibleRange_data()
{
    // The rows expect the start to be the whole slot at or below firstX, less ten lead-in slots,
    // floored at 0. The count runs to the whole slot at or above lastX. For 30.4 to 59.2 that
    // gives start 30 - 10 = 20 and count 60 - 20 + 1 = 41.
    QTest::addColumn<double>("firstX");
    QTest::addColumn<double>("lastX");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    // Worked values: 12 - 10 = 2 is still above 0, so the start is 2 and the count is 40 - 2 + 1 =
    // 39. The row name refers to the page's first slot, not to this start.
    QTest::newRow("slots 12 to 40: the lead-in stops at slot 0") << 12.0 << 40.0 << 2 << 39;
    QTest::newRow("slots 30 to 60 take ten lead-in slots") << 30.0 << 60.0 << 20 << 41;
    QTest::newRow("fractions widen outwards") << 30.4 << 59.2 << 20 << 41;
    QTest::newRow("whole page") << 10.0 << 99.0 << 0 << 100;
    // Worked values: start max(0, 5 - 10) = 0 and count -10 - 0 + 1 = -9. An empty viewport
    // therefore yields a negative count rather than zero.
    QTest::newRow("empty viewport") << 5.0 << -10.0 << 0 << -9;
}

void tst_ZheXianChartControl::visibleRange()
{
    QFETCH(double, firstX);
    QFETCH(double, lastX);
    QFETCH(int, start);
    QFETCH(int, count);
    // Seeded with -1, so an output the function leaves unwritten fails the comparison.
    int s = -1, c = -1;
    ZheXianChartControl::visibleRange(firstX, lastX, &s, &c);
    QCOMPARE(s, start);
    QCOMPARE(c, count);
}

void tst_ZheXianChartControl::candleWidth_data()
{
    // Each row's name carries the intermediate values s and d for that plot width and point count.
    // s is the plot width over the count, truncated: 600 / 35 gives 17 and 700 / 40 gives 17. The
    // last column is the expected candle width in pixels.
    QTest::addColumn<int>("plotWidth");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::newRow("600 px, 50 points: s 12, d 5") << 600 << 50 << 7;
    QTest::newRow("600 px, 20 points: s 30, d 23") << 600 << 20 << 19;
    // Worked values: 10 points in 600 px give s 60 and d 53, yet the expected width is 25 against
    // 19 for 20 points. The expected width falls well short of d for wide slots.
    QTest::newRow("600 px, 10 points: s 60, d 53") << 600 << 10 << 25;
    QTest::newRow("600 px, 35 points: s 17, d 11") << 600 << 35 << 7;
    QTest::newRow("600 px, 33 points: s 18, d 11") << 600 << 33 << 7;
    QTest::newRow("700 px, 40 points: s 17, d 11") << 700 << 40 << 7;
    QTest::newRow("800 px, 40 points: s 20, d 13") << 800 << 40 << 9;
}

void tst_ZheXianChartControl::candleWidth()
{
    QFETCH(int, plotWidth);
    QFETCH(int, count);
    QFETCH(int, width);
    QCOMPARE(ZheXianChartControl::candleWidth(plotWidth, count), width);
}

void tst_ZheXianChartControl::timeAxisLabelStep_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("plotWidth");
    // Period codes as the row names use them: 0 seconds, 1 one minute, 2 five minutes, 3 fifteen,
    // 4 thirty, 5 hours, 6 days.
    QTest::addColumn<int>("step");

    // The step is counted in bars of the period: minutes divided by the period's minutes.
    const double t = Chart::chartTime(2016, 7, 8, 10, 0, 0);
    // Each row names the label spacing in minutes, and the step column is that spacing in bars of
    // the period. For example, 30 minutes on 5-minute bars is 6 and 45 minutes on 15-minute bars
    // is 3.
    QTest::newRow("1 minute over 45 s") << 1 << t << t + 45 << 700 << 10;
    QTest::newRow("1 minute over 300 minutes in 700 px: 30 minutes") << 1 << t << t + 300 * 60 << 700 << 30;
    QTest::newRow("5 minutes over 60 s: 30 minutes") << 2 << t << t + 60 << 700 << 6;
    // Worked values: 280 minutes across 700 px calls for a label about every 28 minutes. That is
    // rounded up to the next allowed spacing of 30 minutes, which is 6 five-minute bars.
    QTest::newRow("5 minutes over 280 minutes in 700 px: 28 rounds up to 30 minutes")
        << 2 << t << t + 280 * 60 << 700 << 6;
    QTest::newRow("15 minutes over 400 minutes in 700 px: 40 rounds up to 45 minutes")
        << 3 << t << t + 400 * 60 << 700 << 3;
    QTest::newRow("15 minutes over 60 s: 45 minutes") << 3 << t << t + 60 << 700 << 3;
    // 50 hours across 700 px gives a spacing of 300 minutes, which is 10 thirty-minute bars.
    QTest::newRow("30 minutes over 50 hours in 700 px: 300 minutes") << 4 << t << t + 3000 * 60 << 700 << 10;
    // With only 35 px for 100 hours, the spacing widens to the whole 6000-minute span, which is
    // 100 hour bars.
    QTest::newRow("hours over 100 hours in 35 px: 6000 minutes") << 5 << t << t + 6000 * 60 << 35 << 100;
    QTest::newRow("hours over 100 hours in 1260 px: 360 minutes") << 5 << t << t + 6000 * 60 << 1260 << 6;
    QTest::newRow("30 minutes over 60 s falls back to 60 minutes") << 4 << t << t + 60 << 700 << 2;
    // A first time of 0 counts as a series without times, so the step is 0 and no labels are
    // formatted.
    QTest::newRow("hours without times: no format") << 5 << 0.0 << t << 700 << 0;
    // An empty first slot (NoValue) is not treated like 0: the 45-minute spacing still comes out,
    // as for a 60 s span.
    QTest::newRow("15 minutes with an empty slot: 45 minutes") << 3 << Chart::NoValue << t << 700 << 3;
    // Day bars cannot step below one bar. 10 minutes is less than a day, so the step is 1.
    QTest::newRow("days over 60 s: 10 minutes, less than a bar") << 6 << t << t + 60 << 700 << 1;
    // Worked values: 8000 minutes / 1440 minutes per day is about 5.6, and the row expects 6 day
    // bars.
    QTest::newRow("days over 100 days in 1260 px: 8000 minutes") << 6 << t << t + 100 * 86400 << 1260 << 6;
    // On second bars, 10 minutes would be 600 bars, but the step is held to the 60 bars a 60 s
    // span covers.
    QTest::newRow("seconds over 60 s: 10 minutes, at most the 60 bars drawn") << 0 << t << t + 60 << 700 << 60;
    // 2 minutes of one-second bars is 120 bars.
    QTest::newRow("seconds over 2000 s in 1260 px: 2 minutes") << 0 << t << t + 2000 << 1260 << 120;
}

void tst_ZheXianChartControl::timeAxisLabelStep()
{
    QFETCH(int, period);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, plotWidth);
    QFETCH(int, step);
    QCOMPARE(ZheXianChartControl::timeAxisLabelStep(period, first, last, plotWidth), step);
}

void tst_ZheXianChartControl::timeLabelsAtEveryPeriod_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("bars");
    // names is indexed by the period value, so this loop relies on QouteTimeSeconds through
    // QouteTimeDay running from 0 to 6 in the order of these names.
    const char *names[] = {"seconds", "1 minute", "5 minutes", "15 minutes", "30 minutes", "hours", "days"};
    for (int period = QouteTimeSeconds; period <= QouteTimeDay; ++period)
        for (int bars : {100, 2000})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 bars").arg(QLatin1String(names[period])).arg(bars)))
                << period << bars;
}

void tst_ZheXianChartControl::timeLabelsAtEveryPeriod()
{
    QFETCH(int, period);
    QFETCH(int, bars);
    // Pages of the period's bars, newest first, ending on 2016-07-08 10:00.
    const char *paths[] = {"/seconds", "/minutes/1", "/minutes/5", "/minutes/15", "/minutes/30", "/hours", "/days"};
    const qint64 seconds[] = {1, 60, 300, 900, 1800, 3600, 86400};
    // Day bars end at midnight and all other periods at 10:00, so the newest bar sits on a
    // boundary of its period.
    const QDateTime newest(QDate(2016, 7, 8), period == QouteTimeDay ? QTime(0, 0) : QTime(10, 0));
    // Bar k lies k periods before the newest. Prices follow a slow sine around 1.1, so
    // neighbouring bars differ. Scripted replies are cleared first, so only the new page is
    // served.
    auto scriptPage = [&](int count) {
        QStringList page;
        for (int k = 0; k < count; ++k) {
            const double p = 1.1 + 0.01 * std::sin(k / 7.0);
            page << bar(newest.addSecs(-k * seconds[period]).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), p,
                        p + 0.002, p - 0.002, p + 0.001, p + 0.001);
        }
        service.server().clearReplies();
        service.scriptHistory(paths[period],
                              (QLatin1Char('[') + page.join(QLatin1Char(',')) + QLatin1Char(']')).toStdString());
    };
    // Only the 100-bar page is scripted before the chart exists.
    scriptPage(100);

    // The chart is made without an instrument, so the first page it asks for comes after the
    // period switch below and belongs to that period.
    auto chart = makeChart(false, 1350, 650);
    QVERIFY(chart);
    // The scripted page on screen: its newest bar last and its oldest first (the chart's
    // placeholder series before the first page has values too, so values alone prove nothing).
    const double newestTime = Chart::chartTime(newest);
    // Checks both ends: the last slot must be the newest bar and the first slot must lie count - 1
    // periods earlier. A page of another length, or the placeholder, fails.
    auto pageShown = [&](int count) {
        const QVector<double> t = chart->getShownTime();
        return t.size() == count && t.last() == newestTime &&
               t.first() == Chart::chartTime(newest.addSecs(-(count - 1) * seconds[period]));
    };

    chart->onCurrentQouteTimeTypeChange(period);
    chart->onSelectedShowDataChanged(kMarket, kCode);
    QTRY_VERIFY_WITH_TIMEOUT(pageShown(100), kPatientMs);
    // Rows of 2000 bars reload with the larger page. The newest bar is unchanged, so only the
    // length shows that the new page was taken.
    if (bars != 100) {
        // The larger page replaces the shown one although its newest bar is the same.
        scriptPage(bars);
        // The page size is set before reloadData(), so the reload asks for the larger page.
        chart->getWorker()->setPageSize(bars);
        chart->reloadData();
        QTRY_VERIFY_WITH_TIMEOUT(pageShown(bars), kPatientMs);
    }
    // The whole page in view.
    chart->resetViewPort(bars);
    // The drawn chart is a FinanceChart. Panel 0 is the main chart, and with no indicator panel it
    // is the one whose x axis carries the time labels.
    auto *drawn = dynamic_cast<FinanceChart *>(chart->getViewer()->getChart());
    QVERIFY(drawn);
    QCOMPARE(drawn->getDataCount(), bars);
    XYChart *main = drawn->getChart(0);
    const QVector<AxisLabel> labels = main->xAxis()->getLabels();
    const PlotArea *plot = main->getPlotArea();

    // Evenly spaced "hh:nn" labels across the plot, far enough apart that each is painted.
    // (A seconds chart of 100 bars spans under two minutes: two labels.)
    QVERIFY2(labels.size() >= (period == QouteTimeSeconds && bars == 100 ? 2 : 3),
             qPrintable(QString::number(labels.size())));
    // Each label is exactly two digits, a colon and two digits, as hours and minutes.
    const QRegularExpression hhnn(QStringLiteral("^\\d\\d:\\d\\d$"));
    for (const AxisLabel &l : labels)
        QVERIFY2(hhnn.match(l.text).hasMatch(), qPrintable(l.text));
    // The step is taken from the first two labels, which the minimum count above guarantees. Every
    // later gap must equal it exactly and be at least 40 px wide.
    const double step = labels[1].value - labels[0].value;
    for (int k = 1; k < labels.size(); ++k) {
        QCOMPARE(labels[k].value - labels[k - 1].value, step);
        QVERIFY2(labels[k].coor - labels[k - 1].coor >= 40, qPrintable(QString::number(labels[k].coor)));
    }
    // The first label must lie in the left third of the plot and the last in the right third, so
    // the labels span the plot rather than crowd one end.
    QVERIFY(labels.first().coor < plot->getLeftX() + plot->getWidth() / 3);
    QVERIFY(labels.last().coor > plot->getLeftX() + plot->getWidth() * 2 / 3);
}

void tst_ZheXianChartControl::legendTexts_data()
{
    // Each row builds its text when the data is set up, and the test only compares the strings.
    // The markup is the chart library's inline text format.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // For a width of 600 the expected text gives a maxWidth of 595. The date is wrapped in
    // brackets and the simsun font, and the value text follows as passed.
    QTest::newRow("line chart") << ZheXianChartControl::legendText(600, QStringLiteral("2016/07/08 10:05:00"),
                                                                   QStringLiteral("      价格:1.10850"))
                                << QStringLiteral("<*font,color=cccccc*><*block,valign=top,maxWidth=595*>"
                                                  "<*font=simsun.ttc*>[2016/07/08 10:05:00]<*/font*>      价格:1.10850"
                                                  "<*/*><*/font*>");
    // Worked values: a close of 1.25 against the previous close of 1.2 is a rise of 0.05, shown
    // red with an up triangle. The percent divides by this candle's close: 0.05 / 1.25 = 4.00%.
    // The last argument, 3, gives the prices three decimals.
    QTest::newRow("rising candle") << ZheXianChartControl::candleLegendEntry(1.1, 1.3, 1.0, 1.25, 1.2, 3)
                                   << QStringLiteral("<*font,color=cccccc*><*block*>开:1.100,高:1.300,低:1.000,收:1.250"
                                                     "<*/font*>  <*font,color=CC0000*><*img=@triangle,width=8,"
                                                     "color=CC0000*> 0.05000 (4.00%)<*/font*><*/*>");
    // Worked values: 1.20 - 1.25 = -0.05, and -0.05 / 1.20 = -4.17%. It is shown green with a down
    // triangle, and with 2 decimals the prices show two places.
    QTest::newRow("falling candle") << ZheXianChartControl::candleLegendEntry(1.3, 1.3, 1.0, 1.2, 1.25, 2)
                                    << QStringLiteral("<*font,color=cccccc*><*block*>开:1.30,高:1.30,低:1.00,收:1.20"
                                                      "<*/font*>  <*font,color=008800*><*img=@invertedtriangle,"
                                                      "width=8,color=008800*> -0.05000 (-4.17%)<*/font*><*/*>");
    // A close of 0 would divide by zero, so the row expects a divisor of 1: (0 - 0.5) / 1 =
    // -50.00%.
    QTest::newRow("close 0 divides by 1") << ZheXianChartControl::candleLegendEntry(0, 0, 0, 0, 0.5, 1)
                                          << QStringLiteral("<*font,color=cccccc*><*block*>开:0.0,高:0.0,低:0.0,收:0.0"
                                                            "<*/font*>  <*font,color=008800*><*img=@invertedtriangle,"
                                                            "width=8,color=008800*> -0.5000 (-50.00%)<*/font*><*/*>");
    // With no previous close (NoValue), the whole change part, arrow and colour included, is left
    // out.
    QTest::newRow("first candle has no change")
        << ZheXianChartControl::candleLegendEntry(1, 2, 0.5, 1.5, Chart::NoValue, 1)
        << QStringLiteral("<*font,color=cccccc*><*block*>开:1.0,高:2.0,低:0.5,收:1.5<*/font*><*/*>");
    // A single value with no data sets gives the name, a colon and two decimals. The colour is
    // written as six lower-case hex digits.
    QTest::newRow("single line") << ZheXianChartControl::dataSetLegendEntry(QStringLiteral("SMA (5)"), 1.23456, {},
                                                                            0xFFFF00)
                                 << QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=ffff00*> "
                                                   "SMA (5): 1.23<*/*>");
    // The name is cut at its colon, and the unit after the last digit of the text that follows
    // ("%" of "30%") is put after the value.
    QTest::newRow("name cut at the colon, unit after the last digit")
        << ZheXianChartControl::dataSetLegendEntry(QStringLiteral("MFI (10): 30%"), 55.5, {}, 0x800080)
        << QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=800080*> MFI (10): 55.5%<*/*>");
    // Here no digit follows the colon, so there is no unit, and the value takes two decimals.
    QTest::newRow("digit before the colon gives no unit")
        << ZheXianChartControl::dataSetLegendEntry(QStringLiteral("RSI (10): upper"), 7, {}, 0x008000)
        << QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=008000*> RSI (10): 7.00<*/*>");
    // Two data sets give a range from the smaller to the larger value, here 1.20 - 1.40, whatever
    // order they are passed in.
    QTest::newRow("two data sets give a range")
        << ZheXianChartControl::dataSetLegendEntry(QStringLiteral("Bollinger Band (10, 1)"), 1.4, {1.4, 1.2}, 0x02E2E0)
        << QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=02e2e0*> "
                          "Bollinger Band (10, 1): 1.20 - 1.40<*/*>");
    // Three data sets are summed with NoValue skipped: 1 + 2 = 3.00, followed by the unit x taken
    // from the name.
    QTest::newRow("three data sets give a sum")
        << ZheXianChartControl::dataSetLegendEntry(QStringLiteral("Vol: 1x"), 1, {1, 2, Chart::NoValue}, 0x99FF99)
        << QStringLiteral("<*block*><*img=@square,width=8,edgeColor=000000,color=99ff99*> Vol: 3.00x<*/*>");
}

void tst_ZheXianChartControl::legendTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void tst_ZheXianChartControl::viewportAndZoom()
{
    auto chart = makeChart(false);
    QVERIFY(chart);
    QChartViewer *v = chart->getViewer();
    // The default viewport is the newest 30% of the page, starting at 0.7. The zoom-in limit is
    // 0.2 of the page, which is 20 of 100 points.
    QCOMPARE(v->getViewPortWidth(), 0.3);
    QCOMPARE(v->getViewPortLeft(), 0.7);
    QCOMPARE(v->getZoomInWidthLimit(), 0.2);

    // The mouse in the middle of the plot keeps the middle where it is.
    const QRect plot = v->plotArea();
    QVERIFY(plot.width() > 0);
    // The mouse sits mid-plot, so the zoom anchors at the plot's middle.
    sendMouseMove(v, QPoint(plot.left() + plot.width() / 2, plot.top() + 10));
    // Worked values: a 120 step zooms in by 0.9, so 0.3 * 0.9 = 0.27. The 0.03 removed is split by
    // where the mouse lies in the plot, so about 0.015 goes on the left at the middle.
    chart->zoomAtCursor(120);
    QCOMPARE(v->getViewPortWidth(), 0.27);
    QVERIFY(qAbs(v->getViewPortLeft() - (0.7 + double(v->getPlotAreaMouseX() - plot.left()) * 0.03 / plot.width())) <
            1e-12);
    // The opposite step divides by 0.9: 0.27 / 0.9 = 0.3, within rounding.
    chart->zoomAtCursor(-120);
    QVERIFY(qAbs(v->getViewPortWidth() - 0.3) < 1e-12);
    // Twenty small steps reach the 0.2 floor and stay there.
    for (int i = 0; i < 20; ++i)
        chart->zoomAtCursor(1);
    QCOMPARE(v->getViewPortWidth(), 0.2);
    // Thirty zoom-out steps end at the whole page, with the left edge clamped to 0.
    for (int i = 0; i < 30; ++i)
        chart->zoomAtCursor(-1);
    QCOMPARE(v->getViewPortWidth(), 1.0);
    QCOMPARE(v->getViewPortLeft(), 0.0);

    // The wheel only zooms over the plot area.
    QWheelEvent wheel(QPointF(plot.center()), QPointF(v->mapToGlobal(plot.center())), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel step of 120 at the plot's centre zooms the whole page in to 0.9.
    QApplication::sendEvent(v, &wheel);
    QCOMPARE(v->getViewPortWidth(), 0.9);

    // The candlestick chart shows the whole page; back on the line chart the 30 points return.
    chart->onCurrentChartTypeChanged(0);
    // Chart type 0 is the candlestick chart, which shows the whole page. Type 1 is the line chart,
    // which restores the newest 30 points.
    QCOMPARE(v->getViewPortWidth(), 1.0);
    QCOMPARE(v->getViewPortLeft(), 0.0);
    chart->onCurrentChartTypeChanged(1);
    QCOMPARE(v->getViewPortWidth(), 0.3);
    QCOMPARE(v->getViewPortLeft(), 0.7);
}

void tst_ZheXianChartControl::keys_data()
{
    // Each row gives which key groups are on, the viewport left before the key, and the expected
    // left and width after. The width starts at 0.3 each time.
    QTest::addColumn<bool>("leftRight");
    QTest::addColumn<bool>("upDown");
    QTest::addColumn<double>("left");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("leftAfter");
    QTest::addColumn<double>("widthAfter");

    QTest::newRow("Home") << true << false << 0.5 << int(Qt::Key_Home) << 0.0 << 0.3;
    QTest::newRow("End") << true << false << 0.2 << int(Qt::Key_End) << 0.7 << 0.3;
    // Left and Right pan by 0.01 of the page.
    QTest::newRow("Left pans back") << true << false << 0.5 << int(Qt::Key_Left) << 0.49 << 0.3;
    // 0.005 - 0.01 is clamped at 0.
    QTest::newRow("Left stops at 0") << true << false << 0.005 << int(Qt::Key_Left) << 0.0 << 0.3;
    QTest::newRow("Right pans on") << true << false << 0.5 << int(Qt::Key_Right) << 0.51 << 0.3;
    // 0.695 + 0.3 = 0.995 leaves less than one 0.01 step of room, so the left stays put rather
    // than snapping to 0.7.
    QTest::newRow("Right within 0.01 of the end stays") << true << false << 0.695 << int(Qt::Key_Right) << 0.695 << 0.3;
    QTest::newRow("Left/Right switched off") << false << true << 0.5 << int(Qt::Key_Left) << 0.5 << 0.3;
    // Up zooms in by 0.9 and keeps the left edge, so the width goes from 0.3 to 0.27.
    QTest::newRow("Up zooms in") << false << true << 0.7 << int(Qt::Key_Up) << 0.7 << 0.27;
    // Down divides by 0.9: 0.3 / 0.9 = 0.3333... The left moves so the right edge stays at the
    // end: 1 - 0.3333... = 0.6667.
    QTest::newRow("Down zooms out") << false << true << 0.7 << int(Qt::Key_Down) << 0.6666666666666667
                                    << 0.33333333333333337;
    QTest::newRow("Up/Down switched off") << true << false << 0.7 << int(Qt::Key_Up) << 0.7 << 0.3;
}

void tst_ZheXianChartControl::keys()
{
    QFETCH(bool, leftRight);
    QFETCH(bool, upDown);
    QFETCH(double, left);
    QFETCH(int, key);
    QFETCH(double, leftAfter);
    QFETCH(double, widthAfter);

    auto chart = makeChart(false);
    QVERIFY(chart);
    // The second and fourth arguments switch the left/right and up/down keys. The first and third
    // are passed false.
    chart->onChartKeyChanged(false, leftRight, false, upDown);
    QChartViewer *v = chart->getViewer();
    v->setViewPortLeft(left);
    pressKey(chart.get(), Qt::Key(key));
    // The tolerance is 1e-9. The message prints 17 digits so a near miss shows its true value.
    QVERIFY2(qAbs(v->getViewPortLeft() - leftAfter) < 1e-9, qPrintable(QString::number(v->getViewPortLeft(), 'g', 17)));
    QVERIFY2(qAbs(v->getViewPortWidth() - widthAfter) < 1e-9,
             qPrintable(QString::number(v->getViewPortWidth(), 'g', 17)));
}

void tst_ZheXianChartControl::scrollBarFollowsViewport()
{
    init();
    // The scroll bar setting must be on before the chart is made.
    ZubCommon::Instance->getLoginSettings()->isShowChartScroll = true;
    auto chart = makeChart(true);
    QVERIFY(chart);
    auto *bar = chart->findChild<QScrollBar *>();
    QVERIFY(bar);
    // The bar takes 10 px of the 520 px chart, leaving 510 px for the area named "widget".
    QCOMPARE(bar->height(), 10);
    QCOMPARE(chart->findChild<QWidget *>(QStringLiteral("widget"))->height(), 510);
    QVERIFY(bar->isEnabled());
    // Scroll-bar units are 1e9 per whole page. A width of 0.3 is a page step of 300000000, the
    // maximum 700000000 is 1 - 0.3, and the bar starts at the newest end.
    QCOMPARE(bar->pageStep(), 300000000);
    QCOMPARE(bar->maximum(), 700000000);
    QCOMPARE(bar->value(), 700000000);

    // A bar value of 350000000 sets the viewport left to 0.35.
    bar->setValue(350000000);
    QCOMPARE(chart->getViewer()->getViewPortLeft(), 0.35);
    // The candlestick chart shows the whole page, leaving nothing to scroll. The bar is disabled
    // and reset to 0.
    chart->onCurrentChartTypeChanged(0);
    QVERIFY(!bar->isEnabled());
    QCOMPARE(bar->value(), 0);
}

void tst_ZheXianChartControl::periodSwitchKeepsOrResetsZoom_data()
{
    // Only 5, 15 and 30 minutes keep the zoom. The other periods return to the 30-point default.
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("keepsZoom");
    QTest::newRow("seconds") << 0 << false;
    QTest::newRow("1 minute") << 1 << false;
    QTest::newRow("5 minutes") << 2 << true;
    QTest::newRow("15 minutes") << 3 << true;
    QTest::newRow("30 minutes") << 4 << true;
    QTest::newRow("hours") << 5 << false;
    QTest::newRow("days") << 6 << false;
}

void tst_ZheXianChartControl::periodSwitchKeepsOrResetsZoom()
{
    QFETCH(int, period);
    QFETCH(bool, keepsZoom);
    auto chart = makeChart(false);
    QVERIFY(chart);
    QChartViewer *v = chart->getViewer();
    // Worked values: two steps from 0.3 give 0.3 * 0.9 * 0.9 = 0.243, which the chart holds as 24
    // whole points.
    chart->zoomAtCursor(1);
    chart->zoomAtCursor(1); // 0.243 of the page: 24 points
    // The left is moved away from the end, so both kinds of switch are shown to put the viewport
    // back at the newest end.
    v->setViewPortLeft(0.1);
    chart->onCurrentQouteTimeTypeChange(period);
    QCOMPARE(chart->getQouteTimeType(), period);
    // The width follows whole points: 24 / 100 = 0.24 when kept and 30 / 100 = 0.3 when reset.
    // Either way the right edge ends at 1.
    const double width = keepsZoom ? 0.24 : 0.3;
    QCOMPARE(chart->getVisiblePoints(), keepsZoom ? 24 : 30);
    QVERIFY(qAbs(v->getViewPortWidth() - width) < 1e-12);
    QVERIFY(qAbs(v->getViewPortLeft() - (1 - width)) < 1e-12);
}

void tst_ZheXianChartControl::editionRules_data()
{
    // An empty flags value leaves the edition's property string as it is. A maximum height of
    // 16777215 is Qt's largest widget size, so the area's height has no limit.
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("flags"); // empty: the edition's own
    QTest::addColumn<bool>("historyKeys");
    QTest::addColumn<bool>("refreshTimer");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<int>("maxHeightWithIndicator");

    // Edition 250000 turns the history keys off even when they are asked for.
    QTest::newRow("250000 never offers the history keys")
        << 250000 << QString() << false << false << 16777215 << 16777215;
    QTest::newRow("900000 refreshes every 1.5 s") << 900000 << QString() << true << true << 16777215 << 16777215;
    // For 310000 with this flag string, history keys are offered and no timer runs. The chart area
    // is held at 430 px, and 520 px once an indicator panel shows.
    QTest::newRow("flag 6 off keeps the chart at 430") << 310000 << "1011100010" << true << false << 430 << 520;
}

void tst_ZheXianChartControl::editionRules()
{
    QFETCH(int, edition);
    QFETCH(QString, flags);
    QFETCH(bool, historyKeys);
    QFETCH(bool, refreshTimer);
    QFETCH(int, maxHeight);
    QFETCH(int, maxHeightWithIndicator);

    // The edition is chosen before the chart exists. cleanup sets it back.
    ZubCommon::Instance->setSimulateSystemId(edition);
    // The property string is overridden only for rows that give one, and is restored at the end.
    if (!flags.isEmpty())
        VakSystemHelper::Instance->setSystemPropertyString(edition, flags);
    LoginDialogSettings *s = ZubCommon::Instance->getLoginSettings();
    // Both key settings are asked for. The check after the chart is made shows whether the edition
    // let the history key setting stand.
    s->isEnableLeftRightKey = true;
    s->isEnableLeftRightHistoryKey = true;

    auto chart = makeChart(true);
    QVERIFY(chart);
    // The chart itself turns the history key setting off for editions that do not offer history.
    QCOMPARE(s->isEnableLeftRightHistoryKey, historyKeys);
    auto *area = chart->findChild<QWidget *>(QStringLiteral("widget"));
    QCOMPARE(area->maximumHeight(), maxHeight);

    // Left at the oldest point asks for a year of history only where the keys are offered.
    const size_t before = service.requestsTo("/minutes/1").size();
    // Only requests after the count taken above are examined, so the live page fetched by
    // makeChart does not count. A history request carries a start value, and the live fetch
    // carries none.
    auto historyAsked = [&] {
        const auto requests = service.requestsTo("/minutes/1");
        for (size_t i = before; i < requests.size(); ++i)
            if (!query(requests[i]).value(QStringLiteral("start")).isEmpty())
                return true;
        return false;
    };
    // At the oldest point, Left cannot pan further, so it turns into a history request where
    // history is offered.
    chart->getViewer()->setViewPortLeft(0);
    pressKey(chart.get(), Qt::Key_Left);
    // Where no request is expected, half a second gives a wrong request time to show before the
    // check.
    if (historyKeys)
        QTRY_VERIFY_WITH_TIMEOUT(historyAsked(), kPatientMs);
    else
        QTest::qWait(500);
    QCOMPARE(historyAsked(), historyKeys);
    // End then Right returns to live mode, so the chart is not left on a history page for the
    // checks that follow.
    pressKey(chart.get(), Qt::Key_End);
    pressKey(chart.get(), Qt::Key_Right); // back to live

    // Edition 900000 folds the live candle in every 1.5 s, price signals or not.
    bool timer = false;
    // Any active repeating timer with a 1500 ms interval among the chart's children counts.
    for (const QTimer *t : chart->findChildren<QTimer *>())
        timer = timer || (t->isActive() && t->interval() == 1500 && !t->isSingleShot());
    QCOMPARE(timer, refreshTimer);

    // Three overlay switches with their lengths, then the indicator switch and its code. RSI's
    // panel is turned on here, and the candlestick type follows.
    chart->onShowChartChanged(true, 5, true, 10, true, 10, true, QStringLiteral("RSI"));
    chart->onCurrentChartTypeChanged(0);
    QCOMPARE(area->maximumHeight(), maxHeightWithIndicator);

    // Restores the property string overridden for this row.
    if (!flags.isEmpty())
        VakSystemHelper::Instance->setSystemPropertyString(edition, QString());
}

void tst_ZheXianChartControl::newestBarFollowsTicks_data()
{
    // Each row gives the period and its path, the newest bar's time, the time of the first tick,
    // an optional other instrument, and the price, high and low expected in slot 99 afterwards.
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("newestBar");
    QTest::addColumn<QString>("firstTick");
    QTest::addColumn<QString>("otherInstrument"); // a tick of this code comes instead, when set
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");

    // The page's newest bar: open 1.1, high 1.3, low 1.0, close 1.25; the candle's first tick
    // is 1.2, the second one 1.5 and the third 0.8, all in the bar's period.
    QTest::newRow("1 minute takes the bar's high and low") << 1 << "/minutes/1"
                                                           << "2016-07-08 10:05:00"
                                                           << "2016-07-08 10:05:10" << QString() << 0.8 << 1.5 << 0.8;
    // The bar opens at 10:00, and a tick at 10:07:10 lies within the same fifteen minutes. Its 1.5
    // and 0.8 therefore widen the bar's 1.3 and 1.0.
    QTest::newRow("15 minutes take the running 15-minute pair")
        << 3 << "/minutes/15"
        << "2016-07-08 10:00:00"
        << "2016-07-08 10:07:10" << QString() << 0.8 << 1.5 << 0.8;
    QTest::newRow("hours take the running hour pair") << 5 << "/hours"
                                                      << "2016-07-08 10:00:00"
                                                      << "2016-07-08 10:33:10" << QString() << 0.8 << 1.5 << 0.8;
    // For second bars the price follows the ticks to 0.8, but the high and low stay at the fetched
    // 1.3 and 1.0, even though 0.8 lies below that low.
    QTest::newRow("seconds keep the fetched high and low") << 0 << "/seconds"
                                                           << "2016-07-08 10:05:00"
                                                           << "2016-07-08 10:05:00" << QString() << 0.8 << 1.3 << 1.0;
    QTest::newRow("days keep the fetched high and low") << 6 << "/days"
                                                        << "2016-07-08 00:00:00"
                                                        << "2016-07-08 00:00:05" << QString() << 0.8 << 1.3 << 1.0;
    // A tick at 10:06:10 lies past the bar's minute, so slot 99 keeps its close of 1.25.
    QTest::newRow("a newer minute than the bar changes nothing")
        << 1 << "/minutes/1"
        << "2016-07-08 10:05:00"
        << "2016-07-08 10:06:10" << QString() << 1.25 << 1.3 << 1.0;
    // The price of 1.2 is this code's own first tick, already folded in when the page arrived. The
    // other instrument's 1.5 and 0.8 leave the bar alone.
    QTest::newRow("another instrument's tick is ignored") << 1 << "/minutes/1"
                                                          << "2016-07-08 10:05:00"
                                                          << "2016-07-08 10:05:10"
                                                          << "OTHER" << 1.2 << 1.3 << 1.0;
}

void tst_ZheXianChartControl::newestBarFollowsTicks()
{
    QFETCH(int, period);
    QFETCH(QString, path);
    QFETCH(QString, newestBar);
    QFETCH(QString, firstTick);
    QFETCH(QString, otherInstrument);
    QFETCH(double, price);
    QFETCH(double, high);
    QFETCH(double, low);

    // The code is built from the data tag, so ticks fed in one row stay out of every other row.
    const QString code = QStringLiteral("TICK%1").arg(QTest::currentDataTag());
    const QDateTime first = QDateTime::fromString(firstTick, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The first tick is fed before the page is fetched, so it is the latest price when the page
    // arrives.
    feedTick(kMarket, code, 1.2, first);
    service.scriptHistory(path.toStdString(),
                          QStringLiteral("[%1]").arg(bar(newestBar, 1.1, 1.3, 1.0, 1.25, 1.25)).toStdString());

    auto chart = makeChart(false);
    QVERIFY(chart);
    chart->onCurrentQouteTimeTypeChange(period);
    chart->onSelectedShowDataChanged(kMarket, code);
    const double barTime = Chart::chartTime(QDateTime::fromString(newestBar, QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // value(99) yields 0 until there are 100 slots, so the wait polls without going out of range.
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownTime().value(99), barTime, kPatientMs);
    // A page of one bar fills 100 slots and is drawn like any other.
    auto *drawn = dynamic_cast<FinanceChart *>(chart->getViewer()->getChart());
    // A page of one bar is still drawn with its time as the last timestamp.
    QVERIFY(drawn);
    QCOMPARE(drawn->getTimeStamps().last(), barTime);

    const QString tickCode = otherInstrument.isEmpty() ? code : otherInstrument;
    // Two more ticks arrive 100 ms and 200 ms after the first, and then a single notice follows.
    // The chart reads the latest tick on that notice.
    feedTick(kMarket, tickCode, 1.5, first.addMSecs(100));
    feedTick(kMarket, tickCode, 0.8, first.addMSecs(200));
    // The comparisons follow the emit without any wait, so they rely on the chart handling the
    // notice before emit returns.
    emit VakPriceThread::Instance->priceChanged(kMarket, tickCode);
    QCOMPARE(chart->getShownPrice()[99], price);
    QCOMPARE(chart->getShownHigh()[99], high);
    QCOMPARE(chart->getShownLow()[99], low);
}

// A price notice whose tick changes nothing drawn (a later tick at the same price) keeps the
// chart on screen; the next real change is drawn.
void tst_ZheXianChartControl::unchangedNoticeKeepsTheChart()
{
    // The code is not shared with other cases, so no other tick reaches it.
    const QString code = QStringLiteral("SAMEPRICE");
    const QDateTime first(QDate(2016, 7, 8), QTime(10, 5, 10));
    feedTick(kMarket, code, 1.2, first);
    service.scriptHistory("/minutes/1", QStringLiteral("[%1]")
                                            .arg(bar(QStringLiteral("2016-07-08 10:05:00"), 1.1, 1.3, 1.0, 1.25, 1.25))
                                            .toStdString());
    auto chart = makeChart(false);
    QVERIFY(chart);
    chart->onCurrentQouteTimeTypeChange(1);
    chart->onSelectedShowDataChanged(kMarket, code);
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownTime().value(99), Chart::chartTime(2016, 7, 8, 10, 5, 0), kPatientMs);
    // The first notice changes the price to 1.22. The drawn chart is captured after it.
    feedTick(kMarket, code, 1.22, first.addSecs(1));
    emit VakPriceThread::Instance->priceChanged(kMarket, code);
    const BaseChart *drawn = chart->getViewer()->getChart();
    QVERIFY(drawn);

    // The same price one second later is drawn as the same chart object, so nothing was rebuilt.
    feedTick(kMarket, code, 1.22, first.addSecs(2));
    emit VakPriceThread::Instance->priceChanged(kMarket, code);
    QCOMPARE(chart->getViewer()->getChart(), drawn);

    // 1.24 differs, so a new chart is drawn and slot 99 shows it.
    feedTick(kMarket, code, 1.24, first.addSecs(3));
    emit VakPriceThread::Instance->priceChanged(kMarket, code);
    QVERIFY(chart->getViewer()->getChart() != drawn);
    QCOMPARE(chart->getShownPrice().value(99), 1.24);
}

void tst_ZheXianChartControl::historyPushAndPop()
{
    LoginDialogSettings *s = ZubCommon::Instance->getLoginSettings();
    s->isEnableLeftRightKey = true;
    s->isEnableLeftRightHistoryKey = true;
    auto chart = makeChart(true);
    QVERIFY(chart);
    // Gives the start and end values of the newest /minutes/1 request. A live fetch gives two
    // empty strings.
    auto lastRange = [this] {
        const QMap<QString, QString> q = query(service.requestsTo("/minutes/1").back());
        return qMakePair(q.value(QStringLiteral("start")), q.value(QStringLiteral("end")));
    };
    // Waits for the page of a history request and gives its range.
    auto push = [&] {
        // Slot 90 of the page on screen is read before the keys are pressed. The year asked for
        // ends at its time.
        const double anchor = chart->getShownTime()[90];
        const int before = service.countTo("/minutes/1");
        // Home moves to the oldest point, so the Left that follows becomes a history request.
        pressKey(chart.get(), Qt::Key_Home);
        pressKey(chart.get(), Qt::Key_Left);
        const QDateTime end = ZubCommon::chartTimeToDataTime(anchor);
        // Formatted like the query values. The expected request covers the year before the anchor.
        const QPair<QString, QString> expected(end.addYears(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                               end.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        return QTest::qWaitFor(
                   [&] {
                       // Waits for a new request with exactly that range and for its page on
                       // screen, whose newest bar is not after the range's end.
                       return service.countTo("/minutes/1") > before && lastRange() == expected &&
                              chart->getShownTime()[99] <= Chart::chartTime(end);
                   },
                   kPatientMs)
                   ? expected
                   : QPair<QString, QString>();
    };

    // Each push returns the range it waited for, or two empty strings on a time-out.
    const QPair<QString, QString> a = push();
    QVERIFY(!a.first.isEmpty());
    const QPair<QString, QString> b = push();
    QVERIFY(!b.first.isEmpty());
    // The second push starts from A's page, so its end is earlier. String comparison orders these
    // times because the format runs from year to second.
    QVERIFY(b.second < a.second);

    // The first pop leaves B (on screen) and shows A again.
    int before = service.countTo("/minutes/1");
    // End then Right at the newest point of a history page pops one level.
    pressKey(chart.get(), Qt::Key_End);
    pressKey(chart.get(), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/1") > before, kPatientMs);
    QCOMPARE(lastRange(), a);
    // Slot 99 is formatted like the query, so its time can be compared with A's end.
    QTRY_COMPARE_WITH_TIMEOUT(timeText(chart->getShownTime()[99]) <= a.second, true, kPatientMs);

    // The second pop returns to live mode.
    before = service.countTo("/minutes/1");
    // The second pop empties the stack.
    pressKey(chart.get(), Qt::Key_End);
    pressKey(chart.get(), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/1") > before, kPatientMs);
    // A live fetch carries neither a start nor an end.
    QCOMPARE(lastRange(), qMakePair(QString(), QString()));

    // Right at the newest point with nothing pushed stays live.
    before = service.countTo("/minutes/1");
    // With nothing pushed, Right at the newest point only fetches the live page again.
    pressKey(chart.get(), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/1") > before, kPatientMs);
    QCOMPARE(lastRange(), qMakePair(QString(), QString()));
}

void tst_ZheXianChartControl::optionsBelowOneDrawNoOverlay()
{
    auto chart = makeChart(true);
    QVERIFY(chart);
    // Layers of the main chart without the live-price marker, which comes and goes with the candle.
    auto layerCount = [&] {
        // Returns -1 while no FinanceChart is drawn, which the first wait treats as not ready.
        auto *c = dynamic_cast<FinanceChart *>(chart->getViewer()->getChart());
        if (!c)
            return -1;
        int n = 0;
        // Scatter layers are skipped, since the live-price marker comes and goes with the candle.
        for (int i = 0; i < c->getChart(0)->getLayerCount(); ++i)
            n += c->getChart(0)->getLayer(i)->getType() != Layer::ScatterLayer;
        return n;
    };
    chart->onShowChartChanged(false, 5, false, 10, false, 10, false, QStringLiteral("MACD"));
    chart->onCurrentChartTypeChanged(0);
    // The layer count may lag the call, hence the waits.
    QTRY_VERIFY_WITH_TIMEOUT(layerCount() > 0, kPatientMs);
    // The count with every overlay and the indicator off.
    const int bare = layerCount();
    chart->onShowChartChanged(true, 5, true, 10, true, 10, false, QStringLiteral("MACD"));
    // The three overlays at lengths 5, 10 and 10 add 4 layers.
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(), bare + 4, kPatientMs);
    // A blank option saves 0: nothing to average over, nothing drawn, nothing divided by zero.
    chart->onShowChartChanged(true, 0, true, -3, true, 0, true, QStringLiteral("MACD"));
    // Lengths of 0, -3 and 0 are all below one, so no overlay layer is drawn. The indicator switch
    // is on, though.
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(), bare, kPatientMs);
    auto *c = dynamic_cast<FinanceChart *>(chart->getViewer()->getChart());
    QVERIFY(c);
    QCOMPARE(c->getChartCount(), 2); // the indicator panel is still there
    // An unknown indicator code adds no panel.
    chart->onShowChartChanged(true, 5, true, 10, true, 10, true, QStringLiteral("NOPE"));
    // The unknown code NOPE leaves the main chart alone.
    QTRY_COMPARE_WITH_TIMEOUT(dynamic_cast<FinanceChart *>(chart->getViewer()->getChart())->getChartCount(), 1,
                              kPatientMs);
}

void tst_ZheXianChartControl::settingsPage()
{
    auto chart = makeChart(true);
    QVERIFY(chart);
    chart->onCurrentChartTypeChanged(0);
    // The data name of the first data set of the indicator panel's first layer. It is empty when
    // there is no panel or the panel is empty.
    auto panelName = [&]() -> QString {
        auto *c = dynamic_cast<FinanceChart *>(chart->getViewer()->getChart());
        if (!c || c->getChartCount() < 2 || c->getChart(1)->getLayerCount() == 0)
            return QString();
        return c->getChart(1)->getLayer(0)->getDataSet(0)->getDataName();
    };
    // The defaults from init show no indicator panel.
    QCOMPARE(panelName(), QString());

    // The page opens in its frame with the chart's values; "应用" on the first tab shows an
    // indicator at once, "应用" on the second switches the keys on, "取消" puts both back.
    bool opened = false, valuesShown = false, keysAfterApply = false;
    QString panelAfterApply;
    // The page runs modally, so trigger() below returns only when it closes. This timer fires
    // inside that modal loop, drives the page, and leaves its findings in the flags that are
    // checked afterwards.
    QTimer::singleShot(50, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *page = modal ? modal->findChild<SetChartOptionControl *>() : nullptr;
        if (!page)
            return;
        opened = true;
        auto *indicatorBox = page->findChild<QCheckBox *>(QStringLiteral("checkBoxIndicator"));
        auto *indicator = page->findChild<QComboBox *>(QStringLiteral("comboBoxIndicator"));
        // The page must open with the chart's current values: the indicator off, MACD chosen, and
        // an SMA2 length of 10, as init left them.
        valuesShown = !indicatorBox->isChecked() && indicator->currentData().toString() == QLatin1String("MACD") &&
                      page->findChild<QComboBox *>(QStringLiteral("comboBoxSMA2"))->currentData().toInt() == 10;
        indicatorBox->setChecked(true);
        indicator->setCurrentIndex(indicator->findData(QStringLiteral("RSI")));
        // Apply on the first tab redraws at once, so the RSI panel is read while the page is still
        // open.
        page->findChild<QPushButton *>(QStringLiteral("pushButtonApply"))->click();
        panelAfterApply = panelName();
        page->findChild<QCheckBox *>(QStringLiteral("checkBoxLeftRightKey"))->setChecked(true);
        page->findChild<QPushButton *>(QStringLiteral("pushButtonKeyApply"))->click();
        // Home from 0.5 reaching 0 proves the key setting applied at once.
        chart->getViewer()->setViewPortLeft(0.5);
        pressKey(chart.get(), Qt::Key_Home);
        keysAfterApply = chart->getViewer()->getViewPortLeft() == 0;
        // Cancel puts both tabs' settings back.
        page->findChild<QPushButton *>(QStringLiteral("pushButtonCancle"))->click();
    });
    // The context menu is the widget's own actions: settings first and export second.
    QCOMPARE(chart->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList entries;
    for (const QAction *a : chart->actions())
        entries << a->text();
    QCOMPARE(entries, QStringList({QStringLiteral("设置"), QStringLiteral("导出图片")}));
    // Triggering the first action, settings, opens the page.
    chart->actions().first()->trigger();
    QVERIFY(opened);
    QVERIFY(valuesShown);
    QVERIFY2(panelAfterApply.startsWith(QStringLiteral("RSI")), qPrintable(panelAfterApply));
    QVERIFY(keysAfterApply);
    // After Cancel there is no panel and Home leaves the viewport at 0.5, so both settings went
    // back.
    QCOMPARE(panelName(), QString());
    chart->getViewer()->setViewPortLeft(0.5);
    pressKey(chart.get(), Qt::Key_Home);
    QCOMPARE(chart->getViewer()->getViewPortLeft(), 0.5);
}

void tst_ZheXianChartControl::exportPicture_data()
{
    QTest::addColumn<QString>("answer"); // relative to a temporary folder; "-" for a cancelled dialog
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("message");

    // A name without .png gets the extension added.
    QTest::newRow("a name without .png gets it") << "chart"
                                                 << "chart.png" << QStringLiteral("导出图片完成");
    // An upper-case extension is kept as typed.
    QTest::newRow("upper-case extension kept") << "Chart.PNG"
                                               << "Chart.PNG" << QStringLiteral("导出图片完成");
    // A missing folder writes nothing and shows the error message.
    QTest::newRow("missing folder fails") << "missing/chart.png" << QString() << QStringLiteral("导出图片出错，请重试");
    // "-" stands for a cancelled dialog, so no file is written and no box appears.
    QTest::newRow("cancelled") << "-" << QString() << QString();
}

void tst_ZheXianChartControl::exportPicture()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto chart = makeChart(true);
    QVERIFY(chart);
    // The starting folder is given with a trailing slash. The name offered to the dialog is
    // image.png inside it.
    ZubCommon::Instance->defaultDirectory = dir.path() + QStringLiteral("/start/");
    QString proposed;
    // An empty name answers the save dialog as cancelled. proposed receives the name the dialog
    // was offered.
    ZheXianChartControl::setNextSaveFileName(answer == QLatin1String("-") ? QString() : dir.filePath(answer),
                                             &proposed);
    // The answerer is created before the export, so it can answer the box the export opens.
    MessageBoxAnswer box;
    chart->onClickSaveImgAction(false);
    // Waits for exactly one box, or checks that none came when the dialog was cancelled.
    QTRY_COMPARE_WITH_TIMEOUT(box.count, message.isEmpty() ? 0 : 1, kPatientMs);
    QCOMPARE(box.text, message);
    QCOMPARE(proposed, dir.path() + QStringLiteral("/start/image.png"));
    if (!written.isEmpty()) {
        QImage image(dir.filePath(written));
        QVERIFY(!image.isNull());
        // The picture is 900 px wide, like the chart.
        QCOMPARE(image.width(), 900);
        // The default directory becomes the saved file's folder, without a trailing slash.
        QCOMPARE(ZubCommon::Instance->defaultDirectory, dir.path());
    } else if (answer != QLatin1String("-")) {
        QVERIFY(!QFile::exists(dir.filePath(answer)));
        // Even when the write fails, the directory remembered is the folder typed, though it does
        // not exist.
        QCOMPARE(ZubCommon::Instance->defaultDirectory, dir.filePath(QStringLiteral("missing")));
    } else {
        // Cancelling leaves the directory as it was, compared here without its trailing slash.
        QCOMPARE(ZubCommon::Instance->defaultDirectory, dir.path() + QStringLiteral("/start"));
    }
}

void tst_ZheXianChartControl::closingDuringAFetchDoesNotFreeze()
{
    auto chart = makeChart(true);
    QVERIFY(chart);
    sim::Fault slow;
    // Longer than a slowed build may take over closing, and within its history time-out.
    slow.delayMs = 8000 * ZubCommon::TimeOutScale;
    // Slows every later GET of /minutes/1. cleanup clears the fault.
    service.server().setFault("GET", "/minutes/1", slow);
    const int before = service.countTo("/minutes/1");
    chart->reloadData();
    // Waits until the slow request has reached the service, so a fetch is in flight when the chart
    // closes.
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/minutes/1") > before, kPatientMs);
    // The QPointer becomes null when the worker object is deleted.
    QPointer<VakZheXiangThread> worker = chart->getWorker();
    QElapsedTimer timer;
    timer.start();
    // Destroying the chart must stop its worker, wait for it and delete it, all while the reply is
    // still held back.
    chart.reset();
    // Well before the slow reply would end the fetch, on a loaded machine too.
    QVERIFY2(timer.elapsed() < slow.delayMs / 2, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(worker.isNull()); // stopped, waited for and released
}

void tst_ZheXianChartControl::instrumentChosenBeforeTheChartShows_data()
{
    QTest::addColumn<QStringList>("chosen"); // instruments of the market, in the order chosen
    // A single choice made before show().
    QTest::newRow("one instrument") << QStringList{kCode};
    // Two choices made before show(); the worker must end up with the later one.
    QTest::newRow("the later of two") << QStringList{QStringLiteral("GBPUSD"), kCode};
}

// The quote list may choose its first instrument while the window is still being shown, before
// the chart itself has shown: a request the window makes on the way runs the queued fill of the
// list. The chart shows the chosen instrument's history once it shows, without another choice.
void tst_ZheXianChartControl::instrumentChosenBeforeTheChartShows()
{
    QFETCH(QStringList, chosen);
    // The chart is resized but not shown before the instruments are chosen.
    auto chart = std::make_unique<ZheXianChartControl>();
    chart->resize(900, 520);
    for (const QString &code : chosen)
        chart->onSelectedShowDataChanged(kMarket, code);
    // The instrument is not chosen again after show().
    chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart.get()));
    VakZheXiangThread *worker = chart->getWorker();
    QVERIFY(worker);
    QCOMPARE(worker->getMarket(), kMarket);
    QCOMPARE(worker->getCode(), chosen.last());
    // The fetched page on screen, not the placeholder series.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The lambda is called inside the retry macro, so every retry evaluates it afresh.
            const QList<double> fetched = worker->getTimeSeries();
            return chart->getShownCount() == 100 && fetched.size() == 100 && Chart::hasValue(fetched.last()) &&
                   chart->getShownTime()[99] == fetched.last();
        }(),
        kPatientMs);
}

// A drawing reads the latest price the poller brought and never waits on a request for it: such a
// wait runs queued events in the middle of the drawing (the window's first drawing of the chart,
// before any instrument, so ran the quote list's fill before the chart had shown).
void tst_ZheXianChartControl::drawingAsksForNoPrice()
{
    // Counts requests whose path begins with /last/. rfind at position 0 tests for that prefix.
    auto priceRequests = [&] {
        int n = 0;
        for (const sim::RecordedRequest &r : service.server().requests())
            n += r.path.rfind("/last/", 0) == 0 ? 1 : 0;
        return n;
    };
    // Counted before the chart exists, so a request made while building or first drawing it would
    // show too.
    const int before = priceRequests();
    auto chart = makeChart(false);
    QVERIFY(chart);
    // An instrument whose price nothing has brought yet.
    const QString code = QStringLiteral("USDJPY");
    chart->onSelectedShowDataChanged(kMarket, code);
    QTRY_VERIFY_WITH_TIMEOUT(chart->getShownCount() == 100 && Chart::hasValue(chart->getShownTime()[99]) &&
                                 chart->getShownTime()[99] == chart->getWorker()->getTimeSeries().last(),
                             kPatientMs);
    // The resize and requestRedraw force new drawings. processEvents runs them before the count is
    // taken.
    chart->resize(700, 400);
    chart->requestRedraw();
    QCoreApplication::processEvents();
    QCOMPARE(priceRequests(), before);
}

void tst_ZheXianChartControl::renderFollowingTheMarket()
{
    // The price poller follows the simulated market, as in the program; the trade modes
    // bring the instrument's price decimals, as the trading screen loads them.
    QVERIFY(!ZubCommon::Instance->getVakModeList(0).isEmpty());
    // Five price decimals for the instrument, as the trade modes bring them.
    QCOMPARE(ZubCommon::Instance->getCode_decimal(kMarket, kCode), 5);
    // The poller is started here and stopped at the end of this case.
    VakPriceThread::Instance->start();
    auto chart = makeChart(true, 900, 520);
    QVERIFY(chart);
    QChartViewer *v = chart->getViewer();
    // Waits for the poller's first price, then for the chart's newest slot to show exactly that
    // price.
    QTRY_VERIFY_WITH_TIMEOUT(ZubCommon::Instance->getLastHLOCDate(kMarket, kCode).lastValue > 0, kPatientMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        chart->getShownPrice()[99] == ZubCommon::Instance->getLastHLOCDate(kMarket, kCode).lastValue, kPatientMs);

    // Hovers at fractions of the plot. A dynamic layer on the chart shows the cursor was drawn.
    auto hover = [&](double xFraction, double yFraction) {
        const QRect plot = v->plotArea();
        sendMouseMove(v,
                      QPoint(plot.left() + int(plot.width() * xFraction), plot.top() + int(plot.height() * yFraction)));
        QVERIFY(v->getChart()->getDynamicLayer());
    };

    // The live line chart is pictured with the cursor shown.
    hover(0.6, 0.4);
    ZubTest::renderScreen(chart.get(), QStringLiteral("chart-line-live"));
    ZUB_VERIFY_READABLE(chart.get());

    const QStringList indicators{QStringLiteral("MACD"), QStringLiteral("RSI"), QStringLiteral("ADX"),
                                 QStringLiteral("Vol")};
    // Each indicator is drawn on the candlestick chart with its panel, so there are two charts.
    for (const QString &indicator : indicators) {
        chart->onShowChartChanged(true, 5, true, 10, true, 10, true, indicator);
        chart->onCurrentChartTypeChanged(0);
        auto *c = dynamic_cast<FinanceChart *>(v->getChart());
        QVERIFY(c);
        QCOMPARE(c->getChartCount(), 2);
        hover(0.7, 0.3);
        ZubTest::renderScreen(chart.get(), QStringLiteral("chart-candle-%1").arg(indicator.toLower()));
        ZUB_VERIFY_READABLE(chart.get());
    }
    // With the indicator off, only the overlays are drawn on the candles.
    chart->onShowChartChanged(true, 5, true, 10, true, 10, false, QStringLiteral("MACD"));
    hover(0.5, 0.5);
    ZubTest::renderScreen(chart.get(), QStringLiteral("chart-candle-overlays"));
    ZUB_VERIFY_READABLE(chart.get());

    // Stops the poller and waits for it, so it no longer updates prices during later cases.
    VakPriceThread::Instance->stop();
    QVERIFY(VakPriceThread::Instance->wait(kPatientMs));
}

void tst_ZheXianChartControl::overviewChartSpansTheSeries()
{
    auto chart = makeChart(true, 900, 520);
    QVERIFY(chart);
    QWidget window;
    window.setStyleSheet(QStringLiteral("background-color: white;"));
    // The control is owned by the window and deleted with it.
    auto *control = new QViewPortControl(&window);
    // Draws the overview of the viewer's series into the control.
    chart->drawOverviewChart(control, chart->getViewer());
    auto *overview = dynamic_cast<XYChart *>(control->getChart());
    QVERIFY(overview);
    // The overview measures 640 by 70, with a plot 560 px wide and 59 px high starting at 55, 5.
    QCOMPARE(QSize(overview->getWidth(), overview->getHeight()), QSize(640, 70));
    QCOMPARE(overview->getPlotArea()->rect(), QRect(55, 5, 560, 59));
    // The date scale spans the times of the viewer's full range (slots 10 to 99).
    QVERIFY(overview->xAxis()->isDateScale());
    // The axis runs from slot 10 to slot 99, the viewer's full range, while the layer still holds
    // all 100 values.
    QCOMPARE(overview->xAxis()->getMinValue(), chart->getShownTime()[10]);
    QCOMPARE(overview->xAxis()->getMaxValue(), chart->getShownTime()[99]);
    QVERIFY(!overview->xAxis()->getLabels().isEmpty());
    QCOMPARE(overview->getLayer(0)->getDataSet(0)->getValueCount(), 100);
    // The viewer's viewport (the newest 30 points) is marked at the right end.
    const QRect vp = control->viewPortRect();
    // A left edge past 55 + 280 lies in the right half of the plot, as the newest 30 points
    // should.
    QVERIFY(vp.left() > 55 + 280 && vp.right() <= 55 + 560);

    // A 660 by 90 window leaves a margin around the 640 by 70 overview.
    window.resize(660, 90);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ZubTest::renderScreen(&window, QStringLiteral("chart-overview"));
    ZUB_VERIFY_READABLE(&window);
}

void tst_ZheXianChartControl::livePriceMarkerOnScreen_data()
{
    QTest::addColumn<int>("chartType");
    QTest::addColumn<double>("secondTick");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("otherColour");
    // The rising colour. The falling colour follows.
    const int up = 0xD73654;
    const int down = 0x86BB37;
    QTest::newRow("line chart, rising tick") << int(ChartTypeLine) << 1.3 << up << down;
    QTest::newRow("line chart, falling tick") << int(ChartTypeLine) << 1.1 << down << up;
    QTest::newRow("candle chart, rising tick") << int(ChartTypeCandle) << 1.3 << up << down;
    QTest::newRow("candle chart, falling tick") << int(ChartTypeCandle) << 1.1 << down << up;
}

// The live price's marker and its label box are drawn in the colour of the last tick: the
// rising colour when it is not below the tick before, else the falling one.
void tst_ZheXianChartControl::livePriceMarkerOnScreen()
{
    QFETCH(int, chartType);
    QFETCH(double, secondTick);
    QFETCH(int, colour);
    QFETCH(int, otherColour);
    // The code is built from the chart type and direction, so each row's ticks stay its own.
    const QString code = QStringLiteral("MARK%1%2").arg(chartType).arg(secondTick > 1.2 ? "UP" : "DOWN");
    const QDateTime first(QDate(2016, 7, 8), QTime(10, 5, 10));
    feedTick(kMarket, code, 1.2, first);
    // The second tick comes 100 ms after the first: 1.3 above 1.2 is rising and 1.1 is falling.
    feedTick(kMarket, code, secondTick, first.addMSecs(100));
    service.scriptHistory("/minutes/1", QStringLiteral("[%1]")
                                            .arg(bar(QStringLiteral("2016-07-08 10:05:00"), 1.1, 1.3, 1.0, 1.25, 1.25))
                                            .toStdString());

    auto chart = makeChart(false);
    QVERIFY(chart);
    chart->onCurrentChartTypeChanged(chartType);
    chart->onCurrentQouteTimeTypeChange(1);
    chart->onSelectedShowDataChanged(kMarket, code);
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownTime().value(99), Chart::chartTime(2016, 7, 8, 10, 5, 0), kPatientMs);
    // Waits for the second tick as the newest price before grabbing the picture.
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownPrice().value(99), secondTick, kPatientMs);
    const QImage image = shownImage(chart.get());
    ZubTest::renderScreen(chart.get(), QStringLiteral("chart-live-marker-%1").arg(code.toLower()));
    // At least 30 pixels of the expected colour anywhere in the picture, and none of the other.
    QVERIFY2(spreadOf(image, image.rect(), QRgb(colour)).count >= 30,
             qPrintable(QString::number(spreadOf(image, image.rect(), QRgb(colour)).count)));
    QCOMPARE(spreadOf(image, image.rect(), QRgb(otherColour)).count, 0);
}

// The indicator panel's histogram is red where the MACD divergence is not negative and green
// where it is: red over the rise, green over the fall that follows it.
void tst_ZheXianChartControl::histogramColoursOnScreen()
{
    const QString code = QStringLiteral("HISTO");
    // The rising-then-falling page for this case's code.
    service.scriptHistory("/minutes/1", riseThenFallPage(code).toStdString());
    auto chart = makeChart(false, 900, 560);
    QVERIFY(chart);
    chart->onShowChartChanged(false, 5, false, 10, false, 10, true, QStringLiteral("MACD"));
    chart->onCurrentChartTypeChanged(ChartTypeCandle);
    chart->onCurrentQouteTimeTypeChange(1);
    chart->onSelectedShowDataChanged(kMarket, code);
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownTime().value(99), Chart::chartTime(2016, 7, 8, 10, 5, 0), kPatientMs);
    // The whole page is put in view, so both the rise and the fall are drawn.
    chart->resetViewPort(100);
    auto *drawn = dynamic_cast<FinanceChart *>(chart->getViewer()->getChart());
    QVERIFY(drawn);
    QCOMPARE(drawn->getChartCount(), 2);
    const QImage image = shownImage(chart.get());
    ZubTest::renderScreen(chart.get(), QStringLiteral("chart-macd-histogram"));
    // Below the main chart's plot area only the indicator panel draws in these colours.
    const int mainBottom = drawn->getChart(0)->getPlotArea()->getBottomY();
    // Runs from 2 px below the main plot's bottom to the foot of the picture.
    const QRect panel(0, mainBottom + 2, image.width(), image.height() - mainBottom - 2);
    const ColourSpread red = spreadOf(image, panel, 0xFF0000);
    // The green used by the histogram.
    const ColourSpread green = spreadOf(image, panel, 0x0FF000);
    QVERIFY2(red.count >= 20 && green.count >= 20,
             qPrintable(QStringLiteral("red %1, green %2").arg(red.count).arg(green.count)));
    // The rise is the older part of the page, so it lies further left. Red's mean x must therefore
    // be left of green's.
    QVERIFY2(red.meanX < green.meanX,
             qPrintable(QStringLiteral("red at %1, green at %2").arg(red.meanX).arg(green.meanX)));
}

// Moving the mouse over the line chart draws the cursor: a dotted vertical line through the
// point under the mouse.
void tst_ZheXianChartControl::lineCursorOnScreen()
{
    const QString code = QStringLiteral("CURSOR");
    service.scriptHistory("/minutes/1", riseThenFallPage(code).toStdString());
    auto chart = makeChart(false);
    QVERIFY(chart);
    chart->onCurrentQouteTimeTypeChange(1);
    chart->onSelectedShowDataChanged(kMarket, code);
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownTime().value(99), Chart::chartTime(2016, 7, 8, 10, 5, 0), kPatientMs);
    QChartViewer *v = chart->getViewer();
    const QRect plot = v->plotArea();
    // The mouse column is the plot's middle.
    const int x = plot.left() + plot.width() / 2;
    // The lower part of the plot, below the legend line, around the mouse's column.
    // The cursor snaps to the nearest point, up to half a point's width away.
    const QRect band(x - 20, plot.top() + plot.height() / 3, 41, plot.height() * 2 / 3);
    // Pixels of the cursor's colour already in the band are counted first and subtracted, so grid
    // lines in that colour do not count.
    const int before = spreadOf(shownImage(chart.get()), band, 0xCCCCCC).count;
    sendMouseMove(v, QPoint(x, plot.top() + plot.height() / 2));
    const QImage after = shownImage(chart.get());
    ZubTest::renderScreen(chart.get(), QStringLiteral("chart-line-cursor"));
    const int drawn = spreadOf(after, band, 0xCCCCCC).count - before;
    // A dotted line must fill at least a quarter of the band's height.
    QVERIFY2(drawn >= band.height() / 4, qPrintable(QStringLiteral("%1 cursor pixels").arg(drawn)));
}

void tst_ZheXianChartControl::axisLabelsClearOfTheCursor_data()
{
    QTest::addColumn<int>("chartType");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<QSize>("size");
    // Three window sizes, each drawn as a line chart, a candlestick chart, and a candlestick chart
    // with a MACD panel.
    const QList<QPair<QString, QSize>> sizes{{QStringLiteral("small"), QSize(560, 320)},
                                             {QStringLiteral("middle"), QSize(900, 520)},
                                             {QStringLiteral("large"), QSize(1380, 700)}};
    for (const auto &size : sizes) {
        QTest::newRow(qPrintable(QStringLiteral("line chart, %1").arg(size.first)))
            << int(ChartTypeLine) << false << size.second;
        QTest::newRow(qPrintable(QStringLiteral("candle chart, %1").arg(size.first)))
            << int(ChartTypeCandle) << false << size.second;
        QTest::newRow(qPrintable(QStringLiteral("candle chart with MACD, %1").arg(size.first)))
            << int(ChartTypeCandle) << true << size.second;
    }
}

// The cursor follows the pointer over the plot: its date tag below the plot and its price tag
// beside it stand over the axis labels only while the pointer is there. A chart nobody points
// at, or one the pointer has left, shows every axis label, the first time label included.
void tst_ZheXianChartControl::axisLabelsClearOfTheCursor()
{
    QFETCH(int, chartType);
    QFETCH(bool, indicator);
    QFETCH(QSize, size);
    auto chart = makeChart(true, size.width(), size.height());
    QVERIFY(chart);
    chart->onShowChartChanged(true, 5, true, 10, true, 10, indicator, QStringLiteral("MACD"));
    chart->onCurrentChartTypeChanged(chartType);
    QChartViewer *v = chart->getViewer();
    auto *drawn = dynamic_cast<FinanceChart *>(v->getChart());
    QVERIFY(drawn);
    QCOMPARE(drawn->getChartCount(), indicator ? 2 : 1);

    // The time labels stand under the last chart, the first of them near the plot's left end.
    XYChart *bottom = drawn->getChart(drawn->getChartCount() - 1);
    // The time labels belong to the last panel. An empty box is a label that was not drawn.
    const QVector<QRect> timeLabels = bottom->xAxis()->getLabelBoxes();
    const auto firstShown =
        std::find_if(timeLabels.begin(), timeLabels.end(), [](const QRect &r) { return !r.isEmpty(); });
    // At least one time label must be drawn.
    QVERIFY(firstShown != timeLabels.end());
    // The first drawn label must lie in the left third of the plot.
    QVERIFY2(firstShown->left() < bottom->getPlotArea()->getLeftX() + bottom->getPlotArea()->getWidth() / 3,
             qPrintable(QString::number(firstShown->left())));
    const QString state = QStringLiteral("chart-%1%2-%3x%4")
                              .arg(chartType == ChartTypeLine ? QStringLiteral("line") : QStringLiteral("candle"))
                              .arg(indicator ? QStringLiteral("-macd") : QString())
                              .arg(size.width())
                              .arg(size.height());
    ZubTest::renderScreen(chart.get(), state + QStringLiteral("-no-pointer"));
    ZUB_VERIFY_READABLE(chart.get());

    // Over the plot the cursor shows its tags: the legend and the date tag at least.
    const QRect plot = v->plotArea();
    // The pointer is placed one fifth across the plot at mid height.
    sendMouseMove(v, QPoint(plot.left() + plot.width() / 5, plot.top() + plot.height() / 2));
    QVERIFY(v->isMouseOnPlotArea());
    QVERIFY(v->getChart()->getDynamicLayer());
    // The cursor's dynamic layer must hold at least two text boxes, the legend and the date tag.
    QVERIFY2(v->getChart()->getDynamicLayer()->textBoxes().size() >= 2,
             qPrintable(QString::number(v->getChart()->getDynamicLayer()->textBoxes().size())));
    ZubTest::renderScreen(chart.get(), state + QStringLiteral("-pointer"));

    // Off the plot, onto the time labels below it, and out of the chart: the labels are clear.
    sendMouseMove(v, QPoint(firstShown->center().x(), plot.bottom() + 12));
    // 12 px below the plot on the first label's column is off the plot.
    QVERIFY(!v->isMouseOnPlotArea());
    ZubTest::renderScreen(chart.get(), state + QStringLiteral("-pointer-below"));
    ZUB_VERIFY_READABLE(chart.get());
    // Back over the plot, then a Leave event: once the pointer has left, the labels must be
    // readable again.
    sendMouseMove(v, plot.center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v, &leave);
    ZUB_VERIFY_READABLE(chart.get());
}

void tst_ZheXianChartControl::editionTimerFoldsTheLiveCandle_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("folds");
    QTest::newRow("900000 folds every 1.5 s") << 900000 << true;
    QTest::newRow("other editions wait for the price signal") << int(VakSystemNone) << false;
}

// Edition 900000 folds the live candle into the newest bar on its timer, without a price signal.
void tst_ZheXianChartControl::editionTimerFoldsTheLiveCandle()
{
    QFETCH(int, edition);
    QFETCH(bool, folds);
    // The edition is chosen before the chart exists. cleanup resets it.
    ZubCommon::Instance->setSimulateSystemId(edition);
    const QString code = QStringLiteral("TIMER%1").arg(edition);
    // A bar a day before the service's clock: the worker fetches it again only on a reload or
    // a new candle minute, so only the chart itself can fold the later tick in.
    const QDateTime first(QDate(2016, 7, 7), QTime(10, 5, 10));
    // This case's own code, so the ticks fed here reach only this chart.
    feedTick(kMarket, code, 1.2, first);
    service.scriptHistory("/minutes/1", QStringLiteral("[%1]")
                                            .arg(bar(QStringLiteral("2016-07-07 10:05:00"), 1.1, 1.3, 1.0, 1.25, 1.25))
                                            .toStdString());
    auto chart = makeChart(false);
    QVERIFY(chart);
    chart->onCurrentQouteTimeTypeChange(1);
    chart->onSelectedShowDataChanged(kMarket, code);
    // Waits for the bar a day before the clock.
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownTime().value(99), Chart::chartTime(2016, 7, 7, 10, 5, 0), kPatientMs);
    // The first tick, 1.2, is folded into the bar when its page arrives.
    QTRY_COMPARE_WITH_TIMEOUT(chart->getShownPrice().value(99), 1.2, kPatientMs);
    // The worker's own refetch for the candle's new minute comes and goes first.
    QTest::qWait(500);
    // The later tick gets no price notice, so only the chart's own timer can fold it in.
    feedTick(kMarket, code, 1.7, first.addSecs(5));
    if (folds) {
        QTRY_COMPARE_WITH_TIMEOUT(chart->getShownPrice().value(99), 1.7, kPatientMs);
    } else {
        // 2.5 s is longer than the 1.5 s interval, so a timer would have folded the tick in by
        // now.
        QTest::qWait(2500);
        QCOMPARE(chart->getShownPrice().value(99), 1.2);
    }
}

// QTEST_MAIN creates the application object the widgets need and runs the private slots in their
// declared order.
QTEST_MAIN(tst_ZheXianChartControl)
#include "tst_zhexianchartcontrol.moc"
