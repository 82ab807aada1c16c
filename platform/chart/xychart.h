#ifndef XYCHART_H
#define XYCHART_H

#include "basechart.h"
#include "zubchart_global.h"

#include <QVector>

#include <memory>
#include <vector>

class Layer;
class XYChart;
class FinanceChart;

// One series of a layer.
class ZUBCHART_EXPORT DataSet
{
public:
    QString getDataName() const { return m_name; }
    void setDataName(const QString &name) { m_name = name; }
    int getDataColor() const { return m_color; }
    int getEdgeColor() const { return m_edgeColor; }
    int getShadowColor() const { return m_shadowColor; }
    // -1 for the edge or shadow leaves the layer's default (no separate edge, no shadow).
    void setDataColor(int color, int edgeColor = -1, int shadowColor = -1);
    // Data index i (not an x value; see Layer::getXIndexOf); no-value outside the data.
    double getValue(int i) const;
    int getValueCount() const { return m_values.size(); }
    const QVector<double> &getValues() const { return m_values; }
    void setDataSymbol(int symbol, int size = 5, int fillColor = -1, int edgeColor = -1);
    int getSymbol() const { return m_symbol; }
    int getSymbolSize() const { return m_symbolSize; }
    Layer *getLayer() const { return m_layer; }

private:
    friend class Layer;
    friend class XYChart;
    Layer *m_layer = nullptr;
    QString m_name;
    QVector<double> m_values;
    int m_color = -1;
    int m_edgeColor = -1;
    int m_shadowColor = -1;
    int m_symbol = Chart::NoSymbol;
    int m_symbolSize = 5;
    int m_symbolFill = -1;
    int m_symbolEdge = -1;
    // Pixel points kept for the parts of one repaint (BaseChart::repaintRun).
    mutable QVector<QPointF> m_points, m_thinned;
    mutable int m_pointsRun = 0, m_thinnedRun = 0;
};

// A layer of an XY chart: lines, an area, bars, scatter symbols or candlesticks.
// Data index i sits at x value xOffset + i (x values are point positions); a layer made by the
// finance chart starts at the first drawn point, a layer added directly starts at point 0.
class ZUBCHART_EXPORT Layer
{
public:
    enum Type
    {
        LineLayer,
        AreaLayer,
        BarLayer,
        ScatterLayer,
        CandleStickLayer
    };
    enum BarMode
    {
        Overlay,
        Stack
    };

    Type getType() const { return m_type; }
    XYChart *getChart() const { return m_chart; }

    DataSet *addDataSet(const QVector<double> &data, int color = -1, const QString &name = QString());
    DataSet *addDataSet(const double *data, int count, int color = -1, const QString &name = QString());
    int getDataSetCount() const { return int(m_dataSets.size()); }
    DataSet *getDataSet(int i) const;
    // Data sets in drawing order (z 0 drawn first).
    DataSet *getDataSetByZ(int z) const { return getDataSet(z); }

    // The data index at an x value (rounded to the nearest point); -1 outside the data.
    int getXIndexOf(double xValue) const;
    int getXOffset() const { return m_xOffset; }
    void setXOffset(int offset) { m_xOffset = offset; }
    // Explicit x values per data index (scatter and line layers); empty for point positions.
    void setXData(const QVector<double> &xData) { m_xData = xData; }
    double getXValue(int i) const;

    void setLineWidth(int width) { m_lineWidth = width; }
    int getLineWidth() const { return m_lineWidth; }
    // Outline of bars, areas and candle bodies; -1 or Chart::Transparent for none.
    void setBorderColor(int color) { m_borderColor = color; }
    int getBorderColor() const { return m_borderColor; }
    // Width in pixels of a bar or candle body; 0 for the automatic width.
    void setDataWidth(int width) { m_dataWidth = width; }
    int getDataWidth() const { return m_dataWidth; }
    BarMode getBarMode() const { return m_barMode; }

    // Area fill as a linear gradient between two points (image coordinates).
    void setGradient(double x1, double y1, int color1, double x2, double y2, int color2);
    // Candlestick colours: rising (close >= open) fill and edge, falling fill and edge.
    void setColors(int upFillColor, int upEdgeColor, int downFillColor, int downEdgeColor);
    int upFillColor() const { return m_upFill; }
    int downFillColor() const { return m_downFill; }
    // Fill between the first two data sets (bands); Chart::Transparent for none.
    void setBandFill(int color) { m_bandFill = color; }
    int getBandFill() const { return m_bandFill; }
    // Fills the part of the first data set beyond `value` (above when `above`) with color.
    void addThresholdZone(double value, int color, bool above);

    // Data labels: the style and the text ("{value}" fields are filled per point).
    TextBox *setDataLabelStyle(const QString &font = QString(), double size = 8, int color = -1);
    void setDataLabelFormat(const QString &format) { m_labelFormat = format; }
    QString getDataLabelFormat() const { return m_labelFormat; }

private:
    friend class XYChart;
    Layer(XYChart *chart, Type type) : m_chart(chart), m_type(type) {}
    void paint(QPainter *p) const;
    void paintLabels(QPainter *p) const;
    double xPixel(int i) const;
    int maxValueCount() const;

    XYChart *m_chart;
    Type m_type;
    std::vector<std::unique_ptr<DataSet>> m_dataSets;
    QVector<double> m_xData;
    int m_xOffset = 0;
    int m_lineWidth = 1;
    int m_borderColor = -1;
    int m_dataWidth = 0;
    BarMode m_barMode = Overlay;
    bool m_hasGradient = false;
    double m_g[4] = {0, 0, 0, 0};
    int m_gc[2] = {0, 0};
    int m_upFill = 0x00FF00, m_upEdge = 0x00FF00, m_downFill = 0xFF0000, m_downEdge = 0xFF0000;
    int m_bandFill = Chart::Transparent;
    struct Zone
    {
        double value;
        int color;
        bool above;
    };
    QVector<Zone> m_zones;
    std::unique_ptr<TextBox> m_labelStyle;
    QString m_labelFormat;
};

// A horizontal line across the plot area at a y value, with optional text at the axis.
class ZUBCHART_EXPORT Mark : public TextBox
{
public:
    double getValue() const { return m_value; }
    void setValue(double v) { m_value = v; }
    void setLineColor(int color) { m_lineColor = color; }
    int getLineColor() const { return m_lineColor; }
    void setLineWidth(int width) { m_lineWidth = width; }
    void setDashPattern(int pattern) { m_dash = pattern; }
    int getDashPattern() const { return m_dash; }

private:
    friend class Axis;
    friend class XYChart;
    double m_value = 0;
    int m_lineColor = 0x000000;
    int m_lineWidth = 1;
    int m_dash = 0;
};

// Picks every step-th label, starting at round(initialMargin * step).
struct ZUBCHART_EXPORT LabelFilter
{
    int step = 1;
    double initialMargin = 0;
    bool accepts(int k) const;
};

namespace Chart {
// The regular-spacing label filter.
ZUBCHART_EXPORT LabelFilter RegularSpacingFilter(int labelStep = 1, double initialMargin = 0);
} // namespace Chart

struct ZUBCHART_EXPORT AxisLabel
{
    double value; // x value (point position) or y value
    int coor;     // pixel position along the axis
    QString text;
};

class ZUBCHART_EXPORT Axis
{
public:
    // Minimum pixel spacing of labels (ticks).
    void setTickDensity(int majorSpacing, int minorSpacing = -1);
    int getTickDensity() const { return m_tickDensity; }
    void setTickLength(int majorLength, int minorLength = -1);
    TextBox *setLabelStyle(const QString &font = QString(), double size = 8, int color = -1);
    TextBox *getLabelStyle() { return &m_labelStyle; }
    void setColors(int axisColor, int labelColor = -1, int titleColor = -1, int tickColor = -1);
    int getAxisColor() const { return m_axisColor; }
    void setLabelFormat(const QString &format) { m_labelFormat = format; }
    // Label every point (labelSpan 1) that `filter` accepts with `format` (x axis of finance charts).
    void setMultiFormat(const LabelFilter &filter, const QString &format, int labelSpan = 1);
    void clearMultiFormat() { m_multi = false; }
    bool hasMultiFormat() const { return m_multi; }
    void setLinearScale(double lowerLimit, double upperLimit, double majorTickInc = 0);
    // x axis of a chart whose layers give chart times as x data: the scale runs from lowerLimit
    // to upperLimit and is labelled at calendar boundaries (minutes, hours, days, months or
    // years, whichever keeps the tick density; majorTickInc > 0 fixes the step in seconds).
    void setDateScale(double lowerLimit, double upperLimit, double majorTickInc = 0);
    bool isDateScale() const { return m_dateScale; }
    // Where x labels sit against their tick: alignment < 0 ends the label at the tick, 0 centres
    // it, > 0 starts it at the tick; offset moves it that many pixels further that way.
    void setLabelAlignment(int alignment, int offset = 0);
    int getLabelAlignment() const { return m_labelAlignment; }
    // Whether an automatic y scale extends its lower and upper end to a whole tick step (the
    // default) or ends at the data.
    void setRounding(bool roundMin, bool roundMax);
    // Pixels between the axis (after its ticks) and the x labels; a negative gap puts the labels
    // inside the plot area, their bottom that far above the axis.
    void setLabelGap(int gap) { m_labelGap = gap; }
    Mark *addMark(double value, int lineColor, const QString &text = QString(), const QString &font = QString(),
                  double fontSize = 8);

    // A value as this axis labels it; `format` overrides the axis format. On the x axis of a
    // finance chart the value is a point position and the point's time is formatted.
    QString getFormattedLabel(double value, const QString &format = QString()) const;
    double getMinValue() const;
    double getMaxValue() const;
    // The labels after layout.
    QVector<AxisLabel> getLabels() const;
    // Where each label of getLabels() is painted, in image coordinates and in the same order; an
    // empty rectangle for a label that is not painted (it would overlap the one before it or be
    // cut at the chart's edge, or the chart shows no labels on this axis).
    QVector<QRect> getLabelBoxes() const;

private:
    friend class XYChart;
    friend class FinanceChart;
    explicit Axis(XYChart *chart, bool isX) : m_chart(chart), m_isX(isX) {}

    XYChart *m_chart;
    bool m_isX;
    int m_tickDensity = 0;
    int m_tickLength = 3;
    TextBox m_labelStyle;
    int m_axisColor = 0x000000;
    int m_tickColor = -1;
    QString m_labelFormat;
    bool m_multi = false;
    LabelFilter m_filter;
    QString m_multiFormat;
    bool m_fixedScale = false;
    bool m_dateScale = false;
    double m_fixedLower = 0, m_fixedUpper = 0, m_fixedStep = 0;
    int m_labelAlignment = 0, m_labelOffset = 0;
    bool m_roundMin = true, m_roundMax = true;
    int m_labelGap = 3;
    std::vector<std::unique_ptr<Mark>> m_marks;
    // layout results
    double m_min = 0, m_max = 1, m_step = 0;
    int m_decimals = 0;
    QVector<AxisLabel> m_labels;
};

class ZUBCHART_EXPORT PlotArea
{
public:
    int getLeftX() const { return m_rect.left(); }
    int getTopY() const { return m_rect.top(); }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    int getRightX() const { return m_rect.left() + m_rect.width(); }
    int getBottomY() const { return m_rect.top() + m_rect.height(); }
    QRect rect() const { return m_rect; }
    // -1 background or alternate background: none (the chart background shows).
    void setBackground(int color, int altBgColor = -1, int edgeColor = -1);
    void setGridColor(int hGridColor, int vGridColor = Chart::Transparent, int hGridDash = 0, int vGridDash = 0);
    int getBackground() const { return m_bg; }
    int getAltBackground() const { return m_altBg; }
    int getEdgeColor() const { return m_edge; }

private:
    friend class XYChart;
    QRect m_rect;
    int m_bg = -1;
    int m_altBg = -1;
    int m_edge = Chart::Transparent;
    int m_hGrid = 0xDDDDDD;
    int m_vGrid = Chart::Transparent;
    int m_hDash = 0, m_vDash = 0;
};

// An XY chart: plot area, x axis over point positions, y axis, layers in z order, marks.
// Inside a finance chart every coordinate is in the finance chart's image.
class ZUBCHART_EXPORT XYChart : public BaseChart
{
public:
    XYChart(int width, int height, int bgColor = -1, int edgeColor = Chart::Transparent);
    ~XYChart() override;

    PlotArea *setPlotArea(int x, int y, int width, int height, int bgColor = -1, int altBgColor = -1,
                          int edgeColor = -1, int hGridColor = 0xDDDDDD, int vGridColor = Chart::Transparent);
    PlotArea *getPlotArea() const { return m_plotArea.get(); }
    Axis *xAxis() const { return m_xAxis.get(); }
    Axis *yAxis() const { return m_yAxis.get(); }
    // The second axes frame the plot area on the other sides (x at the top, y opposite the first
    // y axis). They follow the first axes' scales and draw their line and ticks, no labels;
    // transparent until given a colour.
    Axis *xAxis2() const { return m_xAxis2.get(); }
    Axis *yAxis2() const { return m_yAxis2.get(); }

    Layer *addLineLayer(const QVector<double> &data = QVector<double>(), int color = -1,
                        const QString &name = QString());
    Layer *addAreaLayer(const QVector<double> &data = QVector<double>(), int color = -1,
                        const QString &name = QString());
    Layer *addBarLayer(Layer::BarMode mode = Layer::Overlay);
    Layer *addBarLayer(const QVector<double> &data, int color = -1, const QString &name = QString());
    Layer *addScatterLayer(const QVector<double> &xData, const QVector<double> &yData, const QString &name = QString(),
                           int symbol = Chart::SquareSymbol, int symbolSize = 5, int fillColor = -1,
                           int edgeColor = -1);
    Layer *addCandleStickLayer(const QVector<double> &high, const QVector<double> &low, const QVector<double> &open,
                               const QVector<double> &close, int upColor, int downColor);

    int getLayerCount() const { return int(m_layers.size()); }
    Layer *getLayer(int i) const;
    // Layers in drawing order (z 0 drawn first, in the order they were added).
    Layer *getLayerByZ(int z) const { return getLayer(z); }

    // Coordinates both ways (image pixels <-> x point positions / y values).
    double getNearestXValue(double x) const;
    int getXCoor(double xValue) const;
    int getYCoor(double yValue, const Axis *axis = nullptr) const;
    double getXValue(int x) const;
    double getYValue(int y, const Axis *axis = nullptr) const;
    // Range of x point positions shown: [first, last].
    int firstXIndex() const;
    int lastXIndex() const;

    void setLegendStyle(const QString &font, double size, int color, int bgColor);
    // Shows the x axis labels (a finance chart shows them only under its last chart).
    void setXLabelsVisible(bool visible) { m_showXLabels = visible; }
    void setYAxisOnRight(bool right) { m_yOnRight = right; }

    DrawArea *initDynamicLayer() override;
    QRect plotAreaBounds() const override;
    FinanceChart *financeChart() const { return m_owner; }

protected:
    void layoutChart() override;
    void paintChart(QPainter *p) override;
    bool changedParts(const BaseChart &previous, QVector<QRect> *changed) const override;

private:
    friend class FinanceChart;
    friend class Axis;
    friend class Layer;
    // What differs from previous (laid out like this chart, in the same image of imageSize):
    // false when the scales, the axis labels or the layers differ.
    bool changesFrom(const XYChart &previous, const QSize &imageSize, QVector<QRect> *changed) const;
    Layer *newLayer(Layer::Type type);
    void ensureLayoutAll() const;
    int firstXIndexRaw() const;
    int lastXIndexRaw() const;
    void layoutY();
    void layoutX();
    void layoutFinanceX();
    void layoutDateX();
    double xPixelF(double xValue) const;
    double yPixelF(double yValue) const;
    void paintPlot(QPainter *p);
    void paintAxes(QPainter *p);
    // The painted boxes of an axis's labels (see Axis::getLabelBoxes), with the point and the
    // alignment each is painted at.
    struct LabelPlace
    {
        QRect box;
        QPoint at;
        int alignment = Chart::TopLeft;
    };
    QVector<LabelPlace> labelPlaces(const Axis &axis) const;
    void paintSecondAxes(QPainter *p);
    void paintLegend(QPainter *p);

    FinanceChart *m_owner = nullptr;
    std::unique_ptr<PlotArea> m_plotArea;
    std::unique_ptr<Axis> m_xAxis, m_yAxis, m_xAxis2, m_yAxis2;
    std::vector<std::unique_ptr<Layer>> m_layers;
    bool m_showXLabels = true;
    bool m_yOnRight = false;
    TextBox m_legendStyle;
    int m_legendBg = Chart::Transparent;
    // x scale: point positions from m_xMin to m_xMax (each point at an integer position)
    double m_xMin = -0.5, m_xMax = 0.5;
};

#endif // XYCHART_H
