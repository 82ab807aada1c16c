#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <chartdefs.h>
#include <indicators.h>
#include <qchartviewer.h>
#include <randomdata.h>
#include <vakusertoken.h>
#include <vakzhexiangthread.h>
#include <zhexianchartcontrol.h>
#include <zubcommon.h>

#include <QElapsedTimer>
#include <QtTest>

#include <cmath>

#include <algorithm>
#include <memory>

namespace {

const QString kMarket = QStringLiteral("FX");
const QString kCode = QStringLiteral("EURUSD");

struct TickRun
{
    int bars;
    int chartType;
    const char *name;
};

// The chart's size in the trading screen of a maximised full-HD window.
const int kWidth = 1350, kHeight = 650;
const double kTargetMs = 4.0;

const TickRun kRuns[] = {
    {110, 1, "line, 110 bars"},
    {2000, 1, "line, 2000 bars"},
    {20000, 1, "line, 20000 bars"},
    {110, 0, "candles + overlays + MACD, 110 bars"},
    {2000, 0, "candles + overlays + MACD, 2000 bars"},
    {20000, 0, "candles + overlays + MACD, 20000 bars"},
};

} // namespace

// One live tick to a repainted trading chart: the tick goes into the client's candle cache,
// the price signal folds it into the newest bar, the chart is redrawn and the widget repainted.
// The worker holds a page of 110, 2,000 or 20,000 bars of the simulated market, all of it in view,
// in a 1350 x 650 chart.
class bench_Charts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void liveTick_data();
    void liveTick();
    void sideBySide();

private:
    std::unique_ptr<ZheXianChartControl> makeChart(int bars, int chartType);
    // Milliseconds per tick over `ticks` ticks.
    double tickMs(ZheXianChartControl *chart, int ticks, bool moveScale = false);

    std::unique_ptr<sim::LocalService> service;
    QDateTime tickTime;
};

void bench_Charts::initTestCase()
{
    sim::TradingOptions options;
    options.startTicker = false;
    // A frozen clock in the middle of a trading minute: the newest bar stays the same bar.
    options.clockMs = QDateTime(QDate::currentDate().addDays(-1), QTime(10, 30, 5)).toMSecsSinceEpoch();
    options.frozenClock = true;
    options.historyLimit = 20000;
    // Every instrument trades at any hour: yesterday may be a weekend, when a listed market is
    // closed and its ticks never reach the chart.
    options.marketHours = sim::Market::Hours::AlwaysOpen;
    service = std::make_unique<sim::LocalService>(options);
    QVERIFY(service->isRunning());
    ZubCommon *c = ZubCommon::Instance;
    c->AddHQService(service->tradeBase(), QStringLiteral("bench"), service->quoteBase(), service->quoteBase());
    auto *token = new VakUserToken(nullptr);
    token->access_token = service->token();
    c->installUserToken(token);
    tickTime = QDateTime::fromMSecsSinceEpoch(options.clockMs);
    LoginDialogSettings *s = c->getLoginSettings();
    s->showindicator = true;
    s->indicatorname = QStringLiteral("MACD");
}

void bench_Charts::cleanupTestCase()
{
    service.reset();
}

std::unique_ptr<ZheXianChartControl> bench_Charts::makeChart(int bars, int chartType)
{
    auto chart = std::make_unique<ZheXianChartControl>();
    chart->resize(kWidth, kHeight);
    chart->show();
    if (!QTest::qWaitForWindowExposed(chart.get()))
        return nullptr;
    chart->onCurrentChartTypeChanged(chartType);
    chart->onSelectedShowDataChanged(kMarket, kCode);
    // The first page (100 bars) is in before the page size changes, so the next page is drawn.
    if (!QTest::qWaitFor([&] { return chart->getShownCount() == 100 && Chart::hasValue(chart->getShownTime().last()); },
                         20000))
        return nullptr;
    chart->getWorker()->setPageSize(bars);
    chart->reloadData();
    if (!QTest::qWaitFor(
            [&] { return chart->getShownCount() == bars && Chart::hasValue(chart->getShownTime().last()); }, 60000))
        return nullptr;
    // The whole page in view.
    chart->resetViewPort(bars);
    QCoreApplication::processEvents();
    return chart;
}

double bench_Charts::tickMs(ZheXianChartControl *chart, int ticks, bool moveScale)
{
    // A tick moves the newest close by whole pips (of the decimals the client shows, so each
    // tick changes what is drawn) around the middle of the other bars' price range, so the price
    // scale stays; with moveScale it jumps by up to 2% each time, so the price scale moves and
    // the whole chart is repainted.
    const QVector<double> &shown = chart->getShownPrice();
    double low = 0, high = 0;
    for (int i = 0; i + 1 < shown.size(); ++i) {
        const double v = shown.at(i);
        if (!Chart::hasValue(v) || !(v > 0))
            continue;
        low = low > 0 ? qMin(low, v) : v;
        high = qMax(high, v);
    }
    const double pip = std::pow(10.0, -ZubCommon::Instance->getCode_decimal(kMarket, kCode));
    const double base = std::round((low + high) / 2 / pip) * pip;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i) {
        tickTime = tickTime.addMSecs(1);
        VakQouteDataView price;
        price.market = kMarket;
        price.code = kCode;
        price.New = moveScale ? 1.1 + (i % 20) * 0.001 : base + (i % 3) * pip;
        price.localTime = tickTime;
        ZubCommon::Instance->updataPriceCache(price, kMarket, kCode);
        chart->onPriceChanged(kMarket, kCode);
        chart->repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6 / ticks;
}

void bench_Charts::liveTick_data()
{
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("chartType");
    for (const TickRun &r : kRuns)
        QTest::newRow(r.name) << r.bars << r.chartType;
}

void bench_Charts::liveTick()
{
    QFETCH(int, bars);
    QFETCH(int, chartType);
    auto chart = makeChart(bars, chartType);
    QVERIFY(chart);
    QBENCHMARK
    {
        tickMs(chart.get(), 1);
    }
}

void bench_Charts::sideBySide()
{
    printf("\n%-44s %12s %14s %22s\n", "one live tick to a repainted 1350x650 chart", "ms per tick", "target",
           "ms, scale moves");
    double perBar2000[2] = {0, 0};
    for (const TickRun &r : kRuns) {
        auto chart = makeChart(r.bars, r.chartType);
        QVERIFY(chart);
        tickMs(chart.get(), 5); // warm-up
        const double ms = tickMs(chart.get(), r.bars > 2000 ? 30 : 100);
        const double whole = tickMs(chart.get(), r.bars > 2000 ? 10 : 40, true);
        if (r.bars == 2000)
            perBar2000[r.chartType == 0 ? 0 : 1] = ms / r.bars;
        if (r.bars == 20000) {
            // Linear growth: 20,000 bars within ten times the 2,000-bar figure.
            const double linear = perBar2000[r.chartType == 0 ? 0 : 1] * r.bars;
            printf("%-44s %12.3f %11s%.1f %22.3f\n", r.name, ms, "<= ", linear, whole);
        } else {
            printf("%-44s %12.3f %11s%.1f %22.3f\n", r.name, ms, "< ", kTargetMs, whole);
        }
    }
    printf("\n");
    // The indicator arithmetic of the options page's 34 codes over a long series, in the same run.
    const int bars = 10000;
    RanTable t(7, 5, bars);
    t.setHLOCCols(0, 50, -0.5, 0.5, 1, 1e9);
    t.setCol(4, 100, 1000);
    Indicators::PriceData d;
    d.high = t.getCol(0);
    d.low = t.getCol(1);
    d.open = t.getCol(2);
    d.close = t.getCol(3);
    d.volume = t.getCol(4);
    QVector<double> runs;
    for (int r = 0; r < 21; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &code : Indicators::codes())
            Indicators::byCode(code, d, 10);
        runs.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    printf("%-40s %12s\n", "all 34 indicators", "ms (median)");
    printf("%-40s %12.3f\n", "10,000 bars", runs[runs.size() / 2]);
    printf("target: under 4 ms\n\n");
    fflush(stdout);
}

QTEST_MAIN(bench_Charts)
#include "bench_charts.moc"
