// Renders sample charts to PNG files: the line chart, the candlestick chart with both moving
// averages and the Bollinger band, the same with the mouse cursor, and one picture per
// indicator panel. Usage: zub-chartdemo [output folder]
#include "indicators.h"
#include "qchartviewer.h"
#include "samplechart.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("chartdemo-out");
    QDir().mkpath(outDir);
    QTextStream out(stdout);

    const SampleChart::Series s = SampleChart::makeSeries(110);
    const int start = 0, count = s.size();
    auto save = [&](BaseChart *c, const QString &name) {
        const QString path = outDir + QLatin1Char('/') + name;
        const bool ok = c->makeChart(path);
        out << (ok ? "wrote " : "FAILED ") << path << '\n';
        return ok;
    };

    bool ok = true;
    SampleChart::Options line;
    line.candles = false;
    line.areaHeight = 300;
    line.width = 600;
    std::unique_ptr<FinanceChart> lc(SampleChart::draw(s, 90, 20, line));
    ok &= save(lc.get(), QStringLiteral("line.png"));

    SampleChart::Options candle;
    std::unique_ptr<FinanceChart> cc(SampleChart::draw(s, start, count, candle));
    ok &= save(cc.get(), QStringLiteral("candle.png"));

    // The cursor is painted on the dynamic layer; the viewer shows both.
    QChartViewer viewer;
    FinanceChart *tracked = SampleChart::draw(s, start, count, candle);
    viewer.setChart(tracked);
    SampleChart::track(tracked, candle, 600, 200);
    viewer.updateDisplay();
    const QString trackPath = outDir + QStringLiteral("/candle_track.png");
    ok &= viewer.grab().save(trackPath);
    out << "wrote " << trackPath << '\n';

    for (const QString &code : Indicators::codes()) {
        SampleChart::Options o = candle;
        o.showIndicator = true;
        o.indicator = code;
        std::unique_ptr<FinanceChart> c(SampleChart::draw(s, start, count, o));
        SampleChart::track(c.get(), o, 700, 470);
        QChartViewer v;
        v.setChart(c.release());
        const QString path = outDir + QStringLiteral("/indicator_%1.png").arg(code);
        ok &= v.grab().save(path);
        out << "wrote " << path << '\n';
    }
    return ok ? 0 : 1;
}
