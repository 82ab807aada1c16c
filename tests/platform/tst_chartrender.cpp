// Finance charts rendered into images: candle colours, overlays, indicator panels, no-value
// slots, coordinates both ways, labels, the dynamic layer and PNG export.
#include "arraymath.h"
#include "financechart.h"
#include "qchartviewer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Vec = QVector<double>;
static const double NV = Chart::NoValue;
static const int kBg = 0x1C2329;

namespace {

struct Bars
{
    Vec t, h, l, o, c;
    int size() const { return t.size(); }
};

// Alternating rising (even) and falling (odd) one-minute bars from 09:00.
Bars sample(int n)
{
    Bars b;
    for (int i = 0; i < n; ++i) {
        const double open = 50 + (i % 5) * 0.2;
        const double close = i % 2 == 0 ? open + 0.5 : open - 0.5;
        b.t << Chart::chartTime(2016, 7, 8, 9, 0, 0) + 60.0 * i;
        b.o << open;
        b.c << close;
        b.h << qMax(open, close) + 0.2;
        b.l << qMin(open, close) - 0.2;
    }
    return b;
}

// A candlestick chart set up the way the trading chart sets one up.
FinanceChart *candleChart(const Bars &b, int extra, int panelHeight = 0)
{
    auto *c = new FinanceChart(600);
    c->setData(b.t, b.h, b.l, b.o, b.c, b.c, extra);
    c->setBackground(kBg, Chart::Transparent);
    c->setPlotAreaBorder(Chart::Transparent);
    c->setLegendStyle(QStringLiteral("normal"), 9, Chart::Transparent, Chart::Transparent);
    XYChart *main = c->addMainChart(300 - panelHeight);
    main->setPlotArea(30, 5, 498, 260 - panelHeight, -1, -1, Chart::Transparent, Chart::Transparent,
                      Chart::Transparent);
    main->yAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, 0xCCCCCC);
    main->xAxis()->setLabelStyle(QStringLiteral("arial.ttf"), 9, 0xCCCCCC);
    Layer *candle = c->addCandleStick(0x00FF00, 0xFF0000);
    candle->setColors(0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00);
    candle->setDataWidth(9);
    return c;
}

QRgb rgb(int color)
{
    return Chart::toQColor(color).rgb();
}

// Whether a pixel is the colour, or (for anti-aliased lines) mostly the colour over the background.
bool isColour(QRgb p, int color, bool blended)
{
    const QRgb t = rgb(color);
    if (p == t)
        return true;
    if (!blended)
        return false;
    const QRgb b = rgb(kBg);
    const double d[3] = {double(qRed(t)) - qRed(b), double(qGreen(t)) - qGreen(b), double(qBlue(t)) - qBlue(b)};
    const double v[3] = {double(qRed(p)) - qRed(b), double(qGreen(p)) - qGreen(b), double(qBlue(p)) - qBlue(b)};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (dd == 0)
        return false;
    const double k = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
    double off = 0;
    for (int i = 0; i < 3; ++i)
        off += (v[i] - k * d[i]) * (v[i] - k * d[i]);
    return k > 0.5 && std::sqrt(off) < 30;
}

// Whether a pixel of the colour (blended for lines) lies within radius of (x, y).
bool colourNear(const QImage &img, int x, int y, int color, int radius = 1)
{
    for (int dx = -radius; dx <= radius; ++dx)
        for (int dy = -radius; dy <= radius; ++dy) {
            const QPoint p(x + dx, y + dy);
            if (img.rect().contains(p) && isColour(img.pixel(p), color, true))
                return true;
        }
    return false;
}

int countColour(const QImage &img, const QRect &r, int color, bool blended = false)
{
    int n = 0;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (img.rect().contains(x, y) && isColour(img.pixel(x, y), color, blended))
                ++n;
    return n;
}

} // namespace

class TestChartRender : public QObject
{
    Q_OBJECT
private slots:
    void risingCandlesRedFallingGreen();
    void leadInPointsAreComputedNotDrawn();
    void overlaysAndIndicatorPanel();
    void histogramReplacement();
    void noValueSlotsAreSkipped();
    void coordinatesRoundTrip_data();
    void coordinatesRoundTrip();
    void nearestXValue_data();
    void nearestXValue();
    void layersAndDataSets();
    void regularLabelFilter();
    void dateLabelsKeepTheirSpacing();
    void lineChartArea();
    void liveMarkerAndLabel();
    void dataLabelStaysInsideTheChart();
    void dynamicLayerWithoutRedraw();
    void updatedChartMatchesWholeRender_data();
    void updatedChartMatchesWholeRender();
    void labelAtTheEdgeRepainted();
    void cursorRepaintedOnlyWhereItChanged();
    void pngExport();
    void emptyAndMissingData_data();
    void emptyAndMissingData();
};

void TestChartRender::risingCandlesRedFallingGreen()
{
    const Bars b = sample(30);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    const QImage img = c->makeImage();
    XYChart *main = c->getChart(0);
    for (int i = 10; i < b.size(); ++i) {
        const int x = main->getXCoor(i), y = main->getYCoor((b.o[i] + b.c[i]) / 2);
        const bool rising = b.c[i] > b.o[i];
        QVERIFY2(img.pixel(x, y) == rgb(rising ? 0xFF0000 : 0x00FF00),
                 qPrintable(QStringLiteral("bar %1 at %2,%3").arg(i).arg(x).arg(y)));
    }
}

void TestChartRender::leadInPointsAreComputedNotDrawn()
{
    const Bars b = sample(30);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    c->addSimpleMovingAvg(5, 0xFFFF00);
    const QImage img = c->makeImage();
    XYChart *main = c->getChart(0);
    const QRect plot = main->getPlotArea()->rect();
    // The first drawn bar sits half a slot inside the plot; nothing of the lead-in is drawn.
    QCOMPARE(main->getXCoor(10), plot.left() + qRound(plot.width() / 20.0 / 2));
    QCOMPARE(countColour(img, QRect(0, 0, plot.left(), img.height()), 0xFF0000), 0);
    QCOMPARE(countColour(img, QRect(0, 0, plot.left(), img.height()), 0x00FF00), 0);
    // ...but the average starts on the first drawn bar, thanks to the lead-in.
    Layer *sma = main->getLayerByZ(1);
    QCOMPARE(sma->getDataSet(0)->getDataName(), QStringLiteral("SMA (5)"));
    const Vec expected = Indicators::sma(b.c, 5);
    QCOMPARE(sma->getDataSet(0)->getValue(sma->getXIndexOf(10)), expected[10]);
    QVERIFY(colourNear(img, (main->getXCoor(10) + main->getXCoor(11)) / 2,
                       (main->getYCoor(expected[10]) + main->getYCoor(expected[11])) / 2, 0xFFFF00, 2));
}

void TestChartRender::overlaysAndIndicatorPanel()
{
    const Bars b = sample(60);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10, 90));
    Layer *band = c->addBollingerBand(10, 1, 0x02E2E0, int(0xFF00FF00));
    c->addSimpleMovingAvg(5, 0xFFFF00);
    c->addSimpleMovingAvg(10, 0xFF80FF);
    XYChart *panel = c->addIndicatorByCode(QStringLiteral("MACD"), 90);
    QVERIFY(panel);
    QCOMPARE(c->getChartCount(), 2);
    XYChart *main = c->getChart(0);
    QCOMPARE(main->getLayerCount(), 4);
    QCOMPARE(band->getDataSetCount(), 2);
    QCOMPARE(band->getDataSet(0)->getDataName(), QStringLiteral("Bollinger Band (10, 1)"));
    QVERIFY(band->getDataSet(1)->getDataName().isEmpty());

    // The panel stacks under the main chart; the image is margins plus both heights.
    QCOMPARE(panel->getPlotArea()->getTopY(), 30 + 210);
    QCOMPARE(c->getHeight(), 30 + 210 + 90 + 35);

    const QImage img = c->makeImage();
    const Vec upper = Indicators::bollingerBand(b.c, 10, 1)[0].values;
    const int i = 40;
    // Lines are looked for between two candles, where they cross the background.
    const Vec sma10 = Indicators::sma(b.c, 10);
    const int xMid = (main->getXCoor(i) + main->getXCoor(i + 1)) / 2;
    QVERIFY(colourNear(img, xMid, (main->getYCoor(upper[i]) + main->getYCoor(upper[i + 1])) / 2, 0x02E2E0, 2));
    QVERIFY(colourNear(img, xMid, (main->getYCoor(sma10[i]) + main->getYCoor(sma10[i + 1])) / 2, 0xFF80FF, 2));
    const QRect panelRect = panel->getPlotArea()->rect();
    QVERIFY(countColour(img, panelRect, 0xFFFF00, true) > 20); // MACD line
    QVERIFY(countColour(img, panelRect, 0xFF00FF, true) > 20); // signal line
    QCOMPARE(countColour(img, main->getPlotArea()->rect(), 0xFF00FF, true), 0);
    // Unknown codes add no panel.
    QVERIFY(!c->addIndicatorByCode(QStringLiteral("NoSuchCode"), 90));
    QCOMPARE(c->getChartCount(), 2);
}

void TestChartRender::histogramReplacement()
{
    // The chart recolours the panel's data sets up to the divergence and draws it again as
    // red bars above zero and green bars below.
    const Bars b = sample(80);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10, 90));
    XYChart *panel = c->addIndicatorByCode(QStringLiteral("MACD"), 90);
    const int count = b.size();
    DataSet *divergence = nullptr;
    for (int li = 0; li < panel->getLayerCount() && !divergence; ++li) {
        Layer *layer = panel->getLayerByZ(li);
        for (int di = 0; di < layer->getDataSetCount(); ++di) {
            DataSet *ds = layer->getDataSetByZ(di);
            ds->setDataColor(int(0xEEFF0000), -1, -1);
            if (ds->getDataName().contains(QLatin1String("divergence"), Qt::CaseInsensitive)) {
                divergence = ds;
                break;
            }
        }
    }
    QVERIFY(divergence);
    QCOMPARE(panel->getLayerByZ(1)->getDataSet(0)->getDataColor(), 0xFFFF00); // MACD line untouched
    Vec values(10, NV);
    for (int i = 0; i < count; ++i)
        values.append(divergence->getValue(i));
    Layer *bars = panel->addBarLayer(Layer::Overlay);
    bars->addDataSet(ArrayMath(values).selectGEZ(), 0xFF0000);
    bars->addDataSet(ArrayMath(values).selectLTZ(), 0x0FF000);
    bars->setBorderColor(-1);
    bars->setDataWidth(5);

    const QImage img = c->makeImage();
    int red = 0, green = 0;
    for (int i = 10; i < count; ++i) {
        const double v = divergence->getValue(i - 10);
        if (!Chart::hasValue(v) || std::fabs(v) < 1e-3)
            continue;
        const int x = panel->getXCoor(i);
        const int y = (panel->getYCoor(0) + panel->getYCoor(v)) / 2;
        if (panel->getYCoor(v) == panel->getYCoor(0))
            continue;
        QVERIFY2(img.pixel(x, y) == rgb(v >= 0 ? 0xFF0000 : 0x0FF000), qPrintable(QString::number(i)));
        (v >= 0 ? red : green)++;
    }
    QVERIFY(red > 0 && green > 0);
}

void TestChartRender::noValueSlotsAreSkipped()
{
    Bars b = sample(30);
    for (int i : {0, 1, 15, 16}) {
        b.h[i] = b.l[i] = b.o[i] = b.c[i] = NV;
    }
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    c->addSimpleMovingAvg(3, 0xFFFF00);
    XYChart *main = c->getChart(0);
    main->addLineLayer(b.c, 0xCCFFDD); // a layer of the raw series with its gaps
    const QImage img = c->makeImage();
    // The scale ignores the marker value; no candle at the empty slots.
    QVERIFY(main->yAxis()->getMaxValue() < 60);
    QVERIFY(main->yAxis()->getMinValue() > 40);
    const int x = main->getXCoor(15);
    const QRect column(x - 3, main->getPlotArea()->getTopY(), 7, main->getPlotArea()->getHeight());
    QCOMPARE(countColour(img, column, 0xFF0000) + countColour(img, column, 0x00FF00), 0);
    // The line joins its neighbours across the gap.
    const double x14 = main->getXCoor(14), x17 = main->getXCoor(17);
    const double y14 = main->getYCoor(b.c[14]), y17 = main->getYCoor(b.c[17]);
    const int yAt15 = qRound(y14 + (y17 - y14) * (x - x14) / (x17 - x14));
    QVERIFY(colourNear(img, x, yAt15, 0xCCFFDD, 2));
}

void TestChartRender::coordinatesRoundTrip_data()
{
    QTest::addColumn<double>("xValue");
    QTest::addColumn<double>("yValue");
    QTest::newRow("first drawn") << 10.0 << 50.0;
    QTest::newRow("middle") << 20.0 << 50.7;
    QTest::newRow("last") << 29.0 << 49.5;
}

void TestChartRender::coordinatesRoundTrip()
{
    QFETCH(double, xValue);
    QFETCH(double, yValue);
    const Bars b = sample(30);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    XYChart *main = c->getChart(0);
    const int x = main->getXCoor(xValue), y = main->getYCoor(yValue);
    QVERIFY(main->getPlotArea()->rect().adjusted(0, 0, 1, 1).contains(x, y));
    QCOMPARE(main->getNearestXValue(x), xValue);
    const double pxPerValue =
        main->getPlotArea()->getHeight() / (main->yAxis()->getMaxValue() - main->yAxis()->getMinValue());
    QVERIFY(std::fabs(main->getYValue(y) - yValue) <= 0.5 / pxPerValue + 1e-9);
    QCOMPARE(main->getYCoor(main->getYValue(y)), y);
}

void TestChartRender::nearestXValue_data()
{
    QTest::addColumn<int>("offset"); // pixels from the plot's left edge
    QTest::addColumn<double>("expected");
    // 20 drawn points over 498 pixels: slots of 24.9 pixels, point k at 12.45 + 24.9 k.
    QTest::newRow("left of plot clamps") << -50 << 10.0;
    QTest::newRow("first slot") << 5 << 10.0;
    QTest::newRow("just before second slot's edge") << 24 << 10.0;
    QTest::newRow("second slot") << 26 << 11.0;
    QTest::newRow("right of plot clamps") << 700 << 29.0;
}

void TestChartRender::nearestXValue()
{
    QFETCH(int, offset);
    QFETCH(double, expected);
    std::unique_ptr<FinanceChart> c(candleChart(sample(30), 10));
    QCOMPARE(c->getNearestXValue(30 + offset), expected);
    QCOMPARE(c->getChart(0)->xAxis()->getFormattedLabel(expected, QStringLiteral("hh:nn")),
             Chart::formatValue(Chart::chartTime(2016, 7, 8, 9, int(expected), 0), QStringLiteral("hh:nn")));
}

void TestChartRender::layersAndDataSets()
{
    const Bars b = sample(30);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    XYChart *main = c->getChart(0);
    Layer *candle = main->getLayerByZ(0);
    QCOMPARE(candle->getType(), Layer::CandleStickLayer);
    QCOMPARE(candle->getDataSetCount(), 4);
    // Finance layers hold the drawn points; x value 29 is their data index 19.
    QCOMPARE(candle->getXIndexOf(29), 19);
    QCOMPARE(candle->getDataSet(3)->getValue(19), b.c[29]);
    QCOMPARE(candle->getDataSet(0)->getValue(19), b.h[29]);
    QCOMPARE(candle->getXIndexOf(9), -1);
    // A layer added directly is indexed from point 0 of the data, lead-in included.
    Vec y(30, NV);
    y[29] = b.c[29];
    Layer *marker = main->addScatterLayer(Vec(), y, QString(), Chart::GlassSphereSymbol, 11, 0xD73654, -1);
    QCOMPARE(marker->getXIndexOf(29), 29);
    QCOMPARE(marker->getDataSet(0)->getValue(marker->getXIndexOf(29)), b.c[29]);
    QCOMPARE(main->getLayerByZ(1), marker);
    QCOMPARE(main->getLayerCount(), 2);
    QCOMPARE(marker->getDataSet(0)->getDataColor(), 0xD73654);
    QVERIFY(c->plotAreaBounds().contains(main->getPlotArea()->rect()));
}

void TestChartRender::regularLabelFilter()
{
    std::unique_ptr<FinanceChart> c(candleChart(sample(30), 10, 90));
    XYChart *panel = c->addIndicatorByCode(QStringLiteral("RSI"), 90);
    XYChart *main = c->getChart(0);
    main->xAxis()->setMultiFormat(Chart::RegularSpacingFilter(5, 0.5), QStringLiteral("{value|hh:nn}"), 1);
    // Drawn points 0..19 are 09:10..09:29; every 5th from round(0.5 * 5) = 3. The panel, which
    // shows the labels of the shared time axis, takes the main chart's format.
    for (XYChart *xy : {main, panel}) {
        QStringList texts;
        for (const AxisLabel &l : xy->xAxis()->getLabels())
            texts << l.text;
        QCOMPARE(texts, QStringList({"09:13", "09:18", "09:23", "09:28"}));
    }
}

void TestChartRender::dateLabelsKeepTheirSpacing()
{
    Bars b = sample(60);
    for (int i = 0; i < b.size(); ++i)
        b.t[i] = Chart::chartTime(2016, 3, 1) + 86400.0 * i;
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    c->setDateLabelFormats(QStringLiteral("{value|yyyy}"), QStringLiteral("{value|yyyy-mm}"),
                           QStringLiteral("{value|mm}"), QStringLiteral("{value|mm-dd}"),
                           QStringLiteral("{value|mm-dd}"), QStringLiteral("{value|hh:nn}"),
                           QStringLiteral("{value|hh:nn}"));
    c->setDateLabelSpacing(40);
    const QVector<AxisLabel> labels = c->getChart(0)->xAxis()->getLabels();
    QVERIFY(labels.size() >= 4);
    for (int k = 0; k < labels.size(); ++k) {
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d$")).match(labels[k].text).hasMatch(),
                 qPrintable(labels[k].text));
        if (k > 0)
            QVERIFY(labels[k].coor - labels[k - 1].coor >= 40);
    }
}

void TestChartRender::lineChartArea()
{
    const Bars b = sample(20);
    FinanceChart c(400);
    c.setData(b.t, b.h, b.l, b.o, b.c, b.c, 0);
    c.setBackground(kBg, Chart::Transparent);
    XYChart *main = c.addMainChart(299);
    main->setPlotArea(30, 5, 310, 239, -1, -1, Chart::Transparent, Chart::Transparent, Chart::Transparent);
    const PlotArea *pa = main->getPlotArea();
    Layer *area = main->addAreaLayer(b.c);
    area->setGradient(0, pa->getTopY() + 20, int(0xA0CCFFEE), 0, pa->getBottomY(), int(0xFF1C2329));
    area->setBorderColor(Chart::Transparent);
    main->addLineLayer(b.c, 0xCCFFDD)->setLineWidth(2);
    const QImage img = c.makeImage();
    const int x = main->getXCoor(10), yLine = main->getYCoor(b.c[10]);
    QVERIFY(colourNear(img, x, yLine, 0xCCFFDD));
    // Under the line the gradient lightens the background; above it the background shows.
    const QColor under = QColor(img.pixel(x, yLine + 8));
    const QColor bg = Chart::toQColor(kBg);
    QVERIFY(under.green() > bg.green() + 10);
    QCOMPARE(img.pixel(x, pa->getTopY() + 1), rgb(kBg));
}

void TestChartRender::liveMarkerAndLabel()
{
    const Bars b = sample(30);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    XYChart *main = c->getChart(0);
    const double p = b.c[29];
    Vec y(30, NV);
    y[29] = p;
    Layer *scatter = main->addScatterLayer(Vec(), y, QString(), Chart::GlassSphereSymbol, 2, 0xD73654, -1);
    Mark *mark = main->yAxis()->addMark(p, 0xAAAAAA, QString());
    mark->setDashPattern(0x0202);
    scatter->setDataLabelFormat(QStringLiteral("50.12"));
    TextBox *t = scatter->setDataLabelStyle(QStringLiteral("arialbd.ttf"), 12, 0xFFFFFF);
    t->setBackground(0xD73654, 0xD73654);
    t->setAlignment(Chart::Left);
    t->setPos(5, 0);
    const QImage img = c->makeImage();
    const int x = main->getXCoor(29), yp = main->getYCoor(p);
    // The label box starts 5 pixels right of the point, in the live colour, vertically centred.
    QCOMPARE(img.pixel(x + 6, yp), rgb(0xD73654));
    QVERIFY(countColour(img, QRect(x + 5, yp - 12, 60, 24), 0xFFFFFF) > 10);
    // The dotted mark line crosses the plot at the price: dots and gaps.
    const int dots = countColour(img, QRect(31, yp, 100, 1), 0xAAAAAA);
    QVERIFY(dots >= 40 && dots <= 60);
}

void TestChartRender::dataLabelStaysInsideTheChart()
{
    // The newest price is the highest one and its label is wider than the room right of it.
    const Bars b = sample(30);
    std::unique_ptr<FinanceChart> c(candleChart(b, 10));
    XYChart *main = c->getChart(0);
    double top = 0;
    for (double h : b.h)
        top = qMax(top, h);
    Vec y(30, NV);
    y[29] = top;
    Layer *scatter = main->addScatterLayer(Vec(), y, QString(), Chart::GlassSphereSymbol, 2, 0xD73654, -1);
    scatter->setDataLabelFormat(QStringLiteral("50.12345678"));
    TextBox *t = scatter->setDataLabelStyle(QStringLiteral("arialbd.ttf"), 12, 0xFFFFFF);
    t->setBackground(0xD73654, 0xD73654);
    t->setAlignment(Chart::Left);
    t->setPos(5, 0);
    const QImage img = c->makeImage();
    QVERIFY(main->getYCoor(top) <= 10); // half the label would stand above the image
    // The box ends at the right and top edges with its margin: no text on the outer pixels.
    const QRect right(img.width() - 2, 0, 2, 40), topRow(img.width() - 120, 0, 120, 2);
    QVERIFY(countColour(img, right, 0xD73654) > 10);
    QCOMPARE(countColour(img, right, 0xFFFFFF, true), 0);
    QVERIFY(countColour(img, topRow, 0xD73654) > 10);
    QCOMPARE(countColour(img, topRow, 0xFFFFFF, true), 0);
    QVERIFY(countColour(img, QRect(img.width() - 120, 0, 120, 30), 0xFFFFFF) > 20);
}

void TestChartRender::dynamicLayerWithoutRedraw()
{
    QChartViewer viewer;
    FinanceChart *c = candleChart(sample(30), 10);
    viewer.setChart(c);
    QCOMPARE(viewer.size(), QSize(c->getWidth(), c->getHeight()));
    QCOMPARE(c->renderCount(), 1);
    const QRect plot = c->getChart(0)->getPlotArea()->rect();
    const int x = plot.left() + 3; // a column with no candle
    DrawArea *d = c->initDynamicLayer();
    d->vline(plot.top(), plot.bottom(), x, 0xFFFFFF);
    const QRect box = d->text(QStringLiteral("<*font,bgColor=000000*> 价格:50.12 <*/font*>"),
                              QStringLiteral("simsun.ttc"), 10, 0xFFFFFF, plot.left() + 40, plot.top() + 40);
    viewer.updateDisplay();
    QImage shown = viewer.grab().toImage();
    QCOMPARE(shown.pixel(x, plot.top() + 30), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(box.left() + 1, box.top() + 1), qRgb(0, 0, 0));
    QCOMPARE(c->makeImage().pixel(x, plot.top() + 30), rgb(kBg));
    QCOMPARE(c->renderCount(), 1);
    // A cursor's lines cross the whole plot, yet only the strips they cover count as drawn on,
    // so a new chart under a resting cursor is not repainted whole.
    d->hline(plot.left(), plot.right(), plot.top() + 100, 0xFFFFFF, Chart::DotLine);
    int used = 0;
    for (const QRect &r : d->usedRegion())
        used += r.width() * r.height();
    QVERIFY2(used < c->getWidth() * c->getHeight() / 5, qPrintable(QString::number(used)));
    // A cleared layer shows the chart again, still without a new render.
    c->initDynamicLayer();
    viewer.updateDisplay();
    shown = viewer.grab().toImage();
    QCOMPARE(shown.pixel(x, plot.top() + 30), rgb(kBg));
    QCOMPARE(c->renderCount(), 1);
}

// A live chart as the trading chart draws it: candles or a filled price line, an average, a band,
// a MACD panel with its histogram, and the live price as a mark, a symbol and a label.
FinanceChart *liveChart(const Bars &b, bool candles, double price, int markColor = 0xD73654)
{
    FinanceChart *c = candleChart(b, 10, candles ? 90 : 0);
    XYChart *main = c->getChart(0);
    const int count = b.size() - 10;
    if (candles) {
        c->addBollingerBand(10, 1, 0x02E2E0, int(0x8000FF00));
        c->addSimpleMovingAvg(5, 0xFFFF00);
        XYChart *panel = c->addMACD(90, 26, 12, 9, 0xFFFF00, 0xFF00FF, 0x008000);
        Vec div(10, NV);
        for (int i = 0; i < count; ++i)
            div << panel->getLayer(0)->getDataSet(0)->getValue(i);
        Layer *bars = panel->addBarLayer(Layer::Overlay);
        bars->addDataSet(ArrayMath(div).selectGEZ(), 0xFF0000);
        bars->addDataSet(ArrayMath(div).selectLTZ(), 0x0FF000);
    } else {
        Layer *area = main->addAreaLayer(b.c.mid(10));
        area->setGradient(0, 25, int(0xA0CCFFEE), 0, 260, int(0xFF1C2329));
        Layer *line = main->addLineLayer(b.c.mid(10), 0xCCFFDD);
        line->setLineWidth(2);
    }
    Vec y(count, NV);
    y[count - 1] = price;
    Layer *scatter = main->addScatterLayer(Vec(), y, QString(), Chart::GlassSphereSymbol, 11, markColor, -1);
    main->yAxis()->addMark(price, 0xAAAAAA)->setDashPattern(0x0202);
    scatter->setDataLabelFormat(QString::number(price, 'f', 2));
    TextBox *label = scatter->setDataLabelStyle(QStringLiteral("arialbd.ttf"), 12, 0xFFFFFF);
    label->setBackground(markColor, markColor);
    label->setAlignment(Chart::Left);
    return c;
}

void TestChartRender::updatedChartMatchesWholeRender_data()
{
    QTest::addColumn<bool>("candles");
    QTest::addColumn<int>("bars");
    QTest::addColumn<double>("tick");
    QTest::addColumn<bool>("flips");
    QTest::addColumn<QString>("repainted"); // "part" (under half), "panel" (not all) or "whole"
    // The newest close moves by the tick; a tick inside the price range repaints a part only,
    // also when the live mark changes colour with the tick's direction. A tick that moves only
    // the indicator panel's scale repaints that panel, one that moves the main scale everything.
    QTest::newRow("line, 60 bars, small tick") << false << 60 << 0.03 << false << "part";
    QTest::newRow("line, 2000 bars, small tick") << false << 2000 << -0.02 << false << "part";
    QTest::newRow("candles, 60 bars, small tick") << true << 60 << 0.03 << false << "part";
    QTest::newRow("candles, 2000 bars, small tick") << true << 2000 << -0.04 << false << "part";
    QTest::newRow("line, mark turns green") << false << 2000 << 0.03 << true << "part";
    QTest::newRow("candles, mark turns green") << true << 60 << -0.04 << true << "part";
    QTest::newRow("candles, tick that moves the panel's scale") << true << 60 << -0.3 << false << "panel";
    QTest::newRow("line, tick that moves the scale") << false << 60 << 5.0 << false << "whole";
    QTest::newRow("candles, tick that moves the scale") << true << 60 << -5.0 << false << "whole";
}

void TestChartRender::updatedChartMatchesWholeRender()
{
    QFETCH(bool, candles);
    QFETCH(int, bars);
    QFETCH(double, tick);
    QFETCH(bool, flips);
    QFETCH(QString, repainted);
    // Red for a rise, green for a fall: a flipping mark alternates with each tick.
    const auto markColor = [flips](int k) { return flips && k % 2 == 1 ? 0x1CB36B : 0xD73654; };
    Bars b = sample(bars + 10);
    QChartViewer viewer;
    viewer.setChart(liveChart(b, candles, b.c.last()));
    // Three ticks, each drawn into the viewer's chart, each as a whole render would draw it.
    for (int k = 1; k <= 3; ++k) {
        Bars next = b;
        next.c.last() += tick * k;
        next.h.last() = qMax(next.h.last(), next.c.last());
        next.l.last() = qMin(next.l.last(), next.c.last());
        FinanceChart *updated = liveChart(next, candles, next.c.last(), markColor(k));
        viewer.updateChart(updated);
        QCOMPARE(viewer.getChart(), updated);
        std::unique_ptr<FinanceChart> whole(liveChart(next, candles, next.c.last(), markColor(k)));
        const QImage shown = updated->makeImage(), expected = whole->makeImage();
        QCOMPARE(shown.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != expected.pixel(x, y);
        QCOMPARE(differing, 0);
        QVERIFY(viewer.grab().toImage() == expected.convertToFormat(viewer.grab().toImage().format()));
    }
    // Only the part that changed was repainted, or the whole chart once the scale moved.
    Bars next = b;
    next.c.last() += tick * 4;
    next.h.last() = qMax(next.h.last(), next.c.last());
    next.l.last() = qMin(next.l.last(), next.c.last());
    FinanceChart *updated = liveChart(next, candles, next.c.last(), markColor(1));
    std::unique_ptr<FinanceChart> previous(liveChart(b, candles, b.c.last(), markColor(0)));
    // Whole or in part, the new chart is painted over the shown image's memory.
    const uchar *shownBits = previous->makeImage().constBits();
    const QRegion region = updated->renderOver(previous.get());
    QCOMPARE(updated->makeImage().constBits(), shownBits);
    const QRect image(0, 0, updated->getWidth(), updated->getHeight());
    int area = 0;
    for (const QRect &r : region)
        area += r.width() * r.height();
    if (repainted == QLatin1String("part")) {
        QVERIFY2(area < image.width() * image.height() / 2, qPrintable(QString::number(area)));
        // Only the rows the changed points are drawn in: no column is repainted top to bottom.
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(!QRegion(x, 0, 1, image.height()).subtracted(region).isEmpty(), qPrintable(QString::number(x)));
    }
    else if (repainted == QLatin1String("panel"))
        QVERIFY2(area > 0 && area < image.width() * image.height() * 9 / 10, qPrintable(QString::number(area)));
    else
        QCOMPARE(region, QRegion(image));
    delete updated;
}

namespace {
// A viewer that keeps what it was asked to paint.
class RecordingViewer : public QChartViewer
{
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        QChartViewer::paintEvent(event);
    }
};

// The trading chart's cursor: a dotted line across the plot, a dot at the price and a label
// with the price, or none (x < 0). `direct`: painted at once onto the layer's image, as a
// reference.
void drawCursor(FinanceChart *c, int x, int price, bool direct = false)
{
    DrawArea *d = c->initDynamicLayer();
    if (direct)
        d->image();
    if (x < 0)
        return;
    const QRect plot = c->getChart(0)->getPlotArea()->rect();
    d->text(QStringLiteral("价格:%1").arg(price), QStringLiteral("simsun.ttc"), 10, 0xFFFFFF, plot.left() + 5,
            plot.top() + 3);
    d->vline(plot.top(), plot.bottom(), x, 0xFFFFFF, Chart::DotLine);
    d->circle(x, plot.top() + 40 + price, 4, 4, 0xCCFFDD, 0xCCFFDD);
}
} // namespace

void TestChartRender::cursorRepaintedOnlyWhereItChanged()
{
    // The chart is rebuilt on every tick and its cursor drawn again, mostly where it was. A cursor
    // drawn as before is not repainted; one that moved or went is cleared where it was; one
    // whose price changed is repainted at its label and dot, not along its line.
    const Bars b = sample(70);
    const int left = 60, right = 400, none = -1;
    struct Step
    {
        int x, price;
    };
    const QVector<Step> steps{{left, 1},  {left, 1},  {right, 1}, {right, 30}, {right, 31}, {left, 31},
                              {left, 31}, {none, 0},  {right, 5}, {right, 5},  {left, 5},   {left, 60}};
    auto key = [](const Step &s) { return QStringLiteral("%1/%2").arg(s.x).arg(s.price); };
    QMap<QString, QImage> expected;
    for (const Step &s : steps) {
        QChartViewer reference;
        FinanceChart *c = liveChart(b, false, b.c.last());
        drawCursor(c, s.x, s.price, true);
        reference.setChart(c);
        expected.insert(key(s), reference.grab().toImage());
    }
    QVERIFY(expected.value(key({left, 1})) != expected.value(key({right, 1})));
    QVERIFY(expected.value(key({right, 30})) != expected.value(key({right, 31})));

    RecordingViewer viewer;
    FinanceChart *first = liveChart(b, false, b.c.last());
    drawCursor(first, steps.first().x, steps.first().price);
    viewer.setChart(first);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    Step previous = steps.first();
    // Each step reuses the image of the layer two charts back, which showed another cursor or
    // the same one.
    for (const Step &s : steps.mid(1)) {
        FinanceChart *c = liveChart(b, false, b.c.last());
        drawCursor(c, s.x, s.price);
        QCoreApplication::processEvents();
        viewer.painted = QRegion();
        viewer.updateChart(c);
        QCoreApplication::processEvents();
        const QRegion painted = viewer.painted;
        const QRect plot = c->getChart(0)->getPlotArea()->rect();
        const QString step = key(previous) + QStringLiteral(" -> ") + key(s);
        // Far below the label and the dot, on the line.
        const int lineY = plot.bottom() - 10;
        if (s.x == previous.x && s.price == previous.price) {
            QVERIFY2(painted.isEmpty(), qPrintable(step));
        } else if (s.x == previous.x) {
            QVERIFY2(painted.contains(QPoint(plot.left() + 8, plot.top() + 6)), qPrintable(step));
            QVERIFY2(painted.contains(QPoint(s.x, plot.top() + 40 + s.price)), qPrintable(step));
            QVERIFY2(!painted.contains(QPoint(s.x, lineY)), qPrintable(step));
        } else {
            for (int cursor : {previous.x, s.x})
                if (cursor >= 0)
                    QVERIFY2(painted.contains(QPoint(cursor, lineY)), qPrintable(step));
        }
        QVERIFY2(viewer.grab().toImage() == expected.value(key(s)), qPrintable(step));
        previous = s;
    }
}

void TestChartRender::labelAtTheEdgeRepainted()
{
    // The newest price at the top of the scale: its label is moved down to stay inside the
    // image. When only its colour flips, the label's old and new boxes (the same once cut to the
    // image) are what has to be repainted.
    const Bars b = sample(70);
    const double top = 53;
    auto chart = [&](int markColor) {
        FinanceChart *c = liveChart(b, false, top, markColor);
        c->getChart(0)->yAxis()->setLinearScale(48, top);
        return c;
    };
    std::unique_ptr<FinanceChart> previous(chart(0xD73654));
    previous->makeImage();
    std::unique_ptr<FinanceChart> updated(chart(0x1CB36B)), whole(chart(0x1CB36B));
    const QRegion region = updated->renderOver(previous.get());
    QVERIFY(region != QRegion(0, 0, updated->getWidth(), updated->getHeight()));
    QCOMPARE(updated->makeImage(), whole->makeImage());
}

void TestChartRender::pngExport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<FinanceChart> c(candleChart(sample(30), 10, 90));
    c->addIndicatorByCode(QStringLiteral("RSI"), 90);
    const QString path = dir.filePath(QStringLiteral("image.png"));
    QVERIFY(c->makeChart(path));
    const QImage back(path);
    QCOMPARE(back.size(), QSize(600, 30 + 210 + 90 + 35));
    QCOMPARE(back.format() == QImage::Format_Invalid, false);
    const QImage img = c->makeImage();
    QCOMPARE(back.pixel(300, 100), img.pixel(300, 100));
    QVERIFY(!c->makeChart(dir.filePath(QStringLiteral("missing/folder/image.png"))));
    QVERIFY(!c->makeChart(QString()));
}

void TestChartRender::emptyAndMissingData_data()
{
    QTest::addColumn<int>("bars");
    QTest::addColumn<bool>("allMissing");
    QTest::newRow("no data") << 0 << false;
    QTest::newRow("only lead-in") << 10 << false;
    QTest::newRow("one drawn bar") << 11 << false;
    QTest::newRow("every slot empty") << 40 << true;
}

void TestChartRender::emptyAndMissingData()
{
    // The chart before its first page of data: it draws, and cursor look-ups find nothing.
    QFETCH(int, bars);
    QFETCH(bool, allMissing);
    Bars b = sample(bars);
    if (allMissing)
        for (int i = 0; i < bars; ++i)
            b.h[i] = b.l[i] = b.o[i] = b.c[i] = NV;
    std::unique_ptr<FinanceChart> c(candleChart(b, 10, 90));
    c->addBollingerBand(10, 1, 0x02E2E0, int(0xFF00FF00));
    c->addSimpleMovingAvg(5, 0xFFFF00);
    for (const QString &code : Indicators::codes())
        c->addIndicatorByCode(code, 20);
    QVERIFY(!c->makeImage().isNull());
    const double xv = c->getNearestXValue(200);
    for (int k = 0; k < c->getChartCount(); ++k) {
        XYChart *xy = c->getChart(k);
        for (int li = 0; li < xy->getLayerCount(); ++li) {
            Layer *layer = xy->getLayerByZ(li);
            for (int di = 0; di < layer->getDataSetCount(); ++di) {
                const double v = layer->getDataSetByZ(di)->getValue(layer->getXIndexOf(xv));
                if (allMissing || bars <= 10)
                    QVERIFY(Chart::isNoValue(v) || v == 0);
            }
        }
        QVERIFY(!xy->yAxis()->getFormattedLabel(xy->getYValue(100)).isEmpty());
    }
    c->initDynamicLayer()->text(QStringLiteral("[<*font=simsun.ttc*>]"), QStringLiteral("arial.ttf"), 10, 0xCCCCCC, 0,
                                0);
}

QTEST_MAIN(TestChartRender)
#include "tst_chartrender.moc"
