// Full renders of the trading chart (1000 x 520, candles, two averages, Bollinger band, MACD
// panel) with 110 and 2000 bars, all 34 indicators over 10 000 bars, and Qt Charts drawing the
// same candles into an image of the same size. compareWithQtCharts prints the time ratio.
#include "indicators.h"
#include "samplechart.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>

#ifdef ZUB_HAVE_QTCHARTS
#include <QGraphicsScene>
#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>
// Brings the Qt Charts class names into scope so the candlestick series, its sets and the chart
// can be named without a namespace prefix.
QT_CHARTS_USE_NAMESPACE
#endif

namespace {

// Both renderers draw and are timed at this one size, so their pictures and times compare like for
// like.
const int kWidth = 1000, kHeight = 520;

// Every render of our chart uses these options: the full width and height, with the indicator
// panel on and showing MACD.
SampleChart::Options options()
{
    SampleChart::Options o;
    o.width = kWidth;
    o.areaHeight = kHeight;
    o.showIndicator = true;
    o.indicator = QStringLiteral("MACD");
    return o;
}

// The unique_ptr deletes the chart as soon as its image is made, so each timed call pays for the
// whole build, draw and teardown.
QImage renderOurs(const SampleChart::Series &s)
{
    std::unique_ptr<FinanceChart> c(SampleChart::draw(s, 0, s.size(), options()));
    return c->makeImage();
}

#ifdef ZUB_HAVE_QTCHARTS
// The chart is handed to the scene and the series to the chart, so destroying the scene on return
// frees both. The loop starts at index 10 and skips the first ten bars, so a series made for bars
// + 10 gives exactly bars candles: makeSeries(120) draws 110.
QImage renderQtCharts(const SampleChart::Series &s)
{
    QGraphicsScene scene;
    auto *chart = new QChart;
    auto *series = new QCandlestickSeries;
    series->setIncreasingColor(QColor(255, 0, 0));
    series->setDecreasingColor(QColor(0, 255, 0));
    for (int i = 10; i < s.size(); ++i)
        series->append(new QCandlestickSet(s.open[i], s.high[i], s.low[i], s.close[i],
                                           Chart::toDateTime(s.time[i]).toMSecsSinceEpoch()));
    chart->addSeries(series);
    chart->createDefaultAxes();
    chart->legend()->hide();
    chart->setBackgroundBrush(QColor(0x1C, 0x23, 0x29));
    scene.addItem(chart);
    chart->setGeometry(0, 0, kWidth, kHeight);
    // A QImage starts with undefined pixels, so it is cleared to transparent before the scene is
    // painted over it.
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The source and target rectangles are the same, so the scene is drawn one to one with no
    // scaling.
    scene.render(&p, QRectF(0, 0, kWidth, kHeight), QRectF(0, 0, kWidth, kHeight));
    return img;
}
#endif

// Runs fn the given number of times and returns the middle of the sorted times in milliseconds.
// With 15 runs that is index 7, the eighth fastest, so a few runs slowed by other work do not move
// the figure. Callers here pass 5, 15 or 21 runs.
template <typename Fn> double medianMs(Fn fn, int runs)
{
    QVector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

class BenchChart : public QObject
{
    Q_OBJECT
private slots:
    void render110();
    void render2000();
    void allIndicators10000();
    void qtChartsRender110();
    void compareWithQtCharts();
    void targets();
};

void BenchChart::render110()
{
    // Ten bars over 110, matching the Qt Charts benchmark below, which skips the first ten.
    const SampleChart::Series s = SampleChart::makeSeries(120);
    QBENCHMARK
    {
        renderOurs(s);
    }
}

void BenchChart::render2000()
{
    const SampleChart::Series s = SampleChart::makeSeries(2010);
    QBENCHMARK
    {
        renderOurs(s);
    }
}

void BenchChart::allIndicators10000()
{
    // Volume is filled from the series' price values, and each indicator is called with 10 as its
    // last argument.
    const SampleChart::Series s = SampleChart::makeSeries(10000);
    Indicators::PriceData d;
    d.high = s.high;
    d.low = s.low;
    d.open = s.open;
    d.close = s.close;
    d.volume = s.price;
    QBENCHMARK
    {
        for (const QString &code : Indicators::codes())
            Indicators::byCode(code, d, 10);
    }
}

void BenchChart::qtChartsRender110()
{
#ifdef ZUB_HAVE_QTCHARTS
    const SampleChart::Series s = SampleChart::makeSeries(120);
    QBENCHMARK
    {
        renderQtCharts(s);
    }
#else
    QSKIP("Qt Charts is not installed (libqt5charts5-dev)");
#endif
}

void BenchChart::compareWithQtCharts()
{
#ifdef ZUB_HAVE_QTCHARTS
    // For each size, bars + 10 makes Qt Charts draw exactly that many candles.
    for (int bars : {110, 2000}) {
        const SampleChart::Series s = SampleChart::makeSeries(bars + 10);
        // ZUB_BENCH_PICTURES=<folder> keeps both pictures, to see that both draw the candles.
        const QString folder = qEnvironmentVariable("ZUB_BENCH_PICTURES");
        // Each picture is made once before the timing, so it can be saved when the folder variable
        // is set.
        const QImage a = renderOurs(s), b = renderQtCharts(s);
        if (!folder.isEmpty()) {
            a.save(QStringLiteral("%1/chartlayer_%2.png").arg(folder).arg(bars));
            b.save(QStringLiteral("%1/qtcharts_%2.png").arg(folder).arg(bars));
        }
        // Fifteen runs each; the medians at index 7 give the printed ratio.
        const double ours = medianMs([&] { renderOurs(s); }, 15);
        const double qt = medianMs([&] { renderQtCharts(s); }, 15);
        qInfo("%d bars, %dx%d: chart layer %.2f ms (with averages, band and MACD), Qt Charts %.2f ms "
              "(candles only); Qt Charts / chart layer = %.2f",
              bars, kWidth, kHeight, ours, qt, qt / ours);
    }
#else
    QSKIP("Qt Charts is not installed (libqt5charts5-dev)");
#endif
}

// The figures with their targets: a whole render grows linearly with the bars (20,000 within ten
// times 2,000), and the 34 indicators over 10,000 bars take under 4 ms.
void BenchChart::targets()
{
    printf("\n%-44s %12s %14s\n", "whole render, 1000x520, candles + MACD", "ms (median)", "target");
    // Set from the 2,000-bar run, which comes before 20,000 in the loop, so the 20,000-bar target
    // is always computed from a measured figure.
    double perBar = 0;
    for (int bars : {110, 2000, 20000}) {
        const SampleChart::Series s = SampleChart::makeSeries(bars + 10);
        // Only five runs at 20,000 bars keep the test short; the median is then index 2.
        const double ms = medianMs([&] { renderOurs(s); }, bars > 2000 ? 5 : 15);
        if (bars == 2000)
            perBar = ms / bars;
        // The target is linear growth from 2,000 bars: if 2,000 bars took 8 ms, perBar is 0.004
        // and the target printed is 80.0 ms.
        if (bars == 20000)
            printf("%-44s %12.3f %11s%.1f\n", "20000 bars", ms, "<= ", perBar * bars);
        else
            printf("%-44s %12.3f %14s\n", qPrintable(QStringLiteral("%1 bars").arg(bars)), ms, "-");
    }
    const SampleChart::Series s = SampleChart::makeSeries(10000);
    Indicators::PriceData d;
    d.high = s.high;
    d.low = s.low;
    d.open = s.open;
    d.close = s.close;
    d.volume = s.price;
    // 21 runs; the median is index 10.
    const double ms = medianMs(
        [&] {
            for (const QString &code : Indicators::codes())
                Indicators::byCode(code, d, 10);
        },
        21);
    printf("%-44s %12.3f %11s%.1f\n\n", "all 34 indicators, 10,000 bars", ms, "< ", 4.0);
    // Flushed so the table reaches the terminal before QtTest's own output that follows.
    fflush(stdout);
}

QTEST_MAIN(BenchChart)
#include "bench_chart.moc"
