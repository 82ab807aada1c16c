#ifndef FINANCECHART_H
#define FINANCECHART_H

#include "indicators.h"
#include "xychart.h"
#include "zubchart_global.h"

// A finance chart: one main chart and indicator panels stacked under it, sharing the x axis
// of the data points. The first extraPoints points of the data are computed on (moving
// averages, indicators) but not drawn.
//
// Layout: charts are stacked from the top margin down, each as high as it was added; a
// chart's plot area defaults to (left margin, its top, width - left - right margins, its
// height) and may be moved with XYChart::setPlotArea. Coordinates are image coordinates. The
// y axis is on the right; only the last chart shows the x labels, under its plot area (a label
// format set with Axis::setMultiFormat on the main chart applies to them). The
// image is top margin + the charts' heights + bottom margin high. Default margins: 40, 30, 40, 35.
class ZUBCHART_EXPORT FinanceChart : public BaseChart
{
public:
    explicit FinanceChart(int width);
    ~FinanceChart() override;

    void setData(const QVector<double> &timeStamps, const QVector<double> &highData, const QVector<double> &lowData,
                 const QVector<double> &openData, const QVector<double> &closeData, const QVector<double> &volData,
                 int extraPoints);
    void setData(const double *timeStamps, const double *highData, const double *lowData, const double *openData,
                 const double *closeData, const double *volData, int count, int extraPoints);

    void setMargins(int leftMargin, int topMargin, int rightMargin, int bottomMargin);
    void setLegendStyle(const QString &font, double size, int color, int bgColor);
    // In this order: year, first month, other month, first day, other day, first hour, other hour.
    void setDateLabelFormats(const QString &yearFormat, const QString &firstMonthFormat,
                             const QString &otherMonthFormat, const QString &firstDayFormat,
                             const QString &otherDayFormat, const QString &firstHourFormat,
                             const QString &otherHourFormat);
    // Minimum pixels between two date labels.
    void setDateLabelSpacing(int labelSpacing);
    // Applies to the charts added so far and to those added later.
    void setPlotAreaStyle(int bgColor, int altBgColor, int edgeColor, int hGridColor, int vGridColor);
    void setPlotAreaBorder(int color);
    void setDefaultFonts(const QString &normal) override;

    XYChart *addMainChart(int height);
    // An empty indicator panel.
    XYChart *addIndicator(int height);
    int getChartCount() const { return int(m_charts.size()); }
    XYChart *getChart(int i = 0) const;

    // Main chart overlays.
    Layer *addCandleStick(int upColor, int downColor);
    Layer *addSimpleMovingAvg(int period, int color);
    Layer *addExpMovingAvg(int period, int color);
    // Upper and lower band (first data set named "Bollinger Band (period, width)") with the fill
    // between them.
    Layer *addBollingerBand(int period, double bandWidth, int lineColor, int fillColor);

    // A line or bar layer of data that has one value per data point, extra points included.
    Layer *addLineIndicator(XYChart *chart, const QVector<double> &data, int color, const QString &name);
    XYChart *addLineIndicator(int height, const QVector<double> &data, int color, const QString &name);
    Layer *addBarIndicator(XYChart *chart, const QVector<double> &data, int color, const QString &name);
    // Horizontal line at value with the region beyond it (above when `above`) filled.
    Mark *addThreshold(XYChart *chart, double value, int color, bool above);

    // Indicator panels.
    XYChart *addMACD(int height, int period1, int period2, int period3, int color, int signalColor, int divColor);
    XYChart *addAccDist(int height, int color);
    XYChart *addAroonOsc(int height, int period, int color);
    XYChart *addAroon(int height, int period, int upColor, int downColor);
    XYChart *addADX(int height, int period, int posColor, int negColor, int color);
    XYChart *addATR(int height, int period, int color1, int color2);
    XYChart *addBollingerWidth(int height, int period, double width, int color);
    XYChart *addChaikinMoneyFlow(int height, int period, int color);
    XYChart *addChaikinOscillator(int height, int color);
    XYChart *addChaikinVolatility(int height, int period1, int period2, int color);
    XYChart *addCLV(int height, int color);
    XYChart *addCCI(int height, int period, int color, double range, int upColor, int downColor);
    XYChart *addDPO(int height, int period, int color);
    XYChart *addDonchianWidth(int height, int period, int color);
    XYChart *addEaseOfMovement(int height, int period, int color1, int color2);
    XYChart *addFastStochastic(int height, int period1, int period2, int color1, int color2);
    XYChart *addMassIndex(int height, int color, int upColor, int downColor);
    XYChart *addMomentum(int height, int period, int color);
    XYChart *addMFI(int height, int period, int color, double range, int upColor, int downColor);
    XYChart *addNVI(int height, int period, int color, int signalColor);
    XYChart *addOBV(int height, int color);
    XYChart *addPerformance(int height, int color);
    XYChart *addPPO(int height, int period1, int period2, int period3, int color, int signalColor, int divColor);
    XYChart *addPVO(int height, int period1, int period2, int period3, int color, int signalColor, int divColor);
    XYChart *addPVI(int height, int period, int color, int signalColor);
    XYChart *addPVT(int height, int color);
    XYChart *addROC(int height, int period, int color);
    XYChart *addRSI(int height, int period, int color, double range, int upColor, int downColor);
    XYChart *addSlowStochastic(int height, int period1, int period2, int color1, int color2);
    XYChart *addStochRSI(int height, int period, int color, double range, int upColor, int downColor);
    XYChart *addTRIX(int height, int period, int color);
    XYChart *addUltimateOscillator(int height, int period1, int period2, int period3, int color, double range,
                                   int upColor, int downColor);
    XYChart *addVolIndicator(int height, int upColor, int downColor, int flatColor);
    XYChart *addWilliamR(int height, int period, int color, double range, int upColor, int downColor);
    // One of the 34 indicator codes with the chart's arguments (colour c where the chart
    // uses it); nullptr and no panel for an unknown code.
    XYChart *addIndicatorByCode(const QString &code, int height, int color = 0xFFFF00);

    // The data as set, extra points included.
    const QVector<double> &getTimeStamps() const { return m_time; }
    const QVector<double> &getHighData() const { return m_data.high; }
    const QVector<double> &getLowData() const { return m_data.low; }
    const QVector<double> &getOpenData() const { return m_data.open; }
    const QVector<double> &getCloseData() const { return m_data.close; }
    const QVector<double> &getVolData() const { return m_data.volume; }
    int getExtraPoints() const { return m_extra; }
    int getDataCount() const { return m_time.size(); }
    // Nearest point position to an image x (main chart).
    double getNearestXValue(double x) const;

    QRect plotAreaBounds() const override;

protected:
    void layoutChart() override;
    void paintChart(QPainter *p) override;
    bool changedParts(const BaseChart &previous, QVector<QRect> *changed) const override;

private:
    friend class XYChart;
    friend class Axis;
    XYChart *newChart(int height);
    XYChart *lastOrMain() const;
    XYChart *panel(int height, const Indicators::Lines &lines, const QVector<int> &colors, int barLines = 0);
    XYChart *oscillator(int height, const Indicators::Lines &lines, int color, double lower, double upper, double low,
                        double high, int upColor, int downColor);
    QVector<double> drawn(const QVector<double> &full) const;

    QVector<double> m_time;
    Indicators::PriceData m_data;
    int m_extra = 0;
    int m_left = 40, m_top = 30, m_right = 40, m_bottom = 35;
    QString m_dateFormats[7];
    int m_dateSpacing = 0;
    QString m_legendFont = QStringLiteral("normal");
    double m_legendSize = 8;
    int m_legendColor = 0x000000;
    int m_legendBg = Chart::Transparent;
    int m_paBg = -1, m_paAltBg = -1, m_paEdge = Chart::Transparent, m_paHGrid = 0xDDDDDD,
        m_paVGrid = Chart::Transparent;
    std::vector<std::unique_ptr<XYChart>> m_charts;
};

#endif // FINANCECHART_H
