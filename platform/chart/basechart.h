#ifndef BASECHART_H
#define BASECHART_H

#include "chartdefs.h"
#include "charttext.h"
#include "zubchart_global.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

#include <memory>

class QChartViewer;
class QPainter;

// Style of one kind of chart text (labels, marks, titles, data labels): font, colour, an
// optional box behind it, its alignment and an offset.
class ZUBCHART_EXPORT TextBox
{
public:
    TextBox() = default;
    virtual ~TextBox() = default;

    void setText(const QString &text) { m_text = text; }
    QString getText() const { return m_text; }
    void setFontStyle(const QString &font) { m_font = font; }
    void setFontSize(double size) { m_size = size; }
    void setFontColor(int color) { m_color = color; }
    // Box behind the text; Chart::Transparent for none.
    void setBackground(int color, int edgeColor = Chart::Transparent);
    void setAlignment(int alignment) { m_alignment = alignment; }
    void setPos(int x, int y) { m_dx = x, m_dy = y; }
    void setMargin(int margin) { m_margin = margin; }

    QString fontStyle() const { return m_font; }
    double fontSize() const { return m_size; }
    int fontColor() const { return m_color; }
    int alignment() const { return m_alignment; }
    int backgroundColor() const { return m_bg; }
    int edgeColor() const { return m_edge; }
    QPoint pos() const { return QPoint(m_dx, m_dy); }
    // Whether both styles draw a text alike.
    bool sameStyle(const TextBox &o) const;

    // The laid-out text with this style; defaultFont and defaultColor fill in what is unset.
    ChartText layout(const QString &text, const QString &defaultFont, int defaultColor = 0x000000) const;
    // Paints text so that the box point named by `alignment` (-1: this style's) lies at
    // (x, y) + pos; returns the box painted. A valid keepInside moves the box into that
    // rectangle as far as it fits.
    QRect paint(QPainter *p, const QString &text, int x, int y, const QString &defaultFont, int defaultColor = 0x000000,
                int alignment = -1, const QRect &keepInside = QRect()) const;
    QSize measure(const QString &text, const QString &defaultFont) const;
    // The box paint would paint, without painting.
    QRect boxFor(const QString &text, int x, int y, const QString &defaultFont, int alignment = -1,
                 const QRect &keepInside = QRect()) const;

private:
    QString m_text;
    QString m_font;
    double m_size = 8;
    int m_color = Chart::DefaultColor;
    int m_bg = Chart::Transparent;
    int m_edge = Chart::Transparent;
    int m_alignment = Chart::Center;
    int m_dx = 0, m_dy = 0;
    int m_margin = 2;
};

// A chart: lays itself out, renders into an image (cached), exports PNG and carries the
// dynamic layer the viewer paints on top of it.
class ZUBCHART_EXPORT BaseChart
{
public:
    virtual ~BaseChart();
    BaseChart(const BaseChart &) = delete;
    BaseChart &operator=(const BaseChart &) = delete;

    int getWidth() const;
    int getHeight() const;

    void setBackground(int color, int edgeColor = Chart::Transparent);
    int backgroundColor() const { return m_bgColor; }
    // Font used where a text gives none ("normal" when unset).
    virtual void setDefaultFonts(const QString &normal);
    QString defaultFont() const { return m_defaultFont; }
    TextBox *addTitle(const QString &text, const QString &font = QString(), double size = 12, int color = -1);

    // Fixes scales and coordinates. Done on demand by every coordinate query and by
    // rendering; call again after changing a chart that has been laid out.
    void layout();
    // The rendered chart without the dynamic layer; rendered once, then cached.
    QImage makeImage();
    // Writes the rendered chart; PNG unless the file name names another image format.
    bool makeChart(const QString &path);

    // The dynamic layer cleared (created on first use), the size of the chart.
    virtual DrawArea *initDynamicLayer();
    DrawArea *getDynamicLayer() const;
    void removeDynamicLayer();

    // Whether every pixel of the image is opaque (an opaque background).
    bool isOpaque() const;
    // Renders this chart over `previous`, a chart built the same way (same kind, size, layers and
    // styles) from other data, and takes over its image: only what differs is repainted (the
    // newest bars after a price tick, a moved mark); the whole chart when a scale, an axis label
    // or the layers differ. Returns the part repainted. `previous` keeps no image.
    QRegion renderOver(BaseChart *previous);
    // While such a part is repainted, whether a box (image coordinates, with the room its
    // drawing needs) touches it; true at any other time. Layers and texts skip what it does not.
    static bool touchesRepaint(const QRectF &box);
    // Whether the columns from left to right meet the part being repainted (true when the chart
    // is painted whole): a cheap first test for items whose rows take more work to find.
    static bool touchesRepaintColumns(double left, double right);
    // The bounds of the part being repainted; null at any other time.
    static QRect repaintBounds();
    // While parts are repainted, a number for that repaint (what layers compute once for all of
    // its parts may be kept under it); 0 at any other time.
    static int repaintRun();

    // The union of the plot areas, in image coordinates.
    virtual QRect plotAreaBounds() const = 0;
    // How many times the chart image has been rendered.
    int renderCount() const { return m_renderCount; }

protected:
    BaseChart(int width, int height);
    void ensureLayout() const;
    void setHeight(int h) { m_height = h; }
    virtual void layoutChart() = 0;
    virtual void paintChart(QPainter *p) = 0;
    // The parts of the image that differ from previous's (both laid out); false when the whole
    // chart must be rendered.
    virtual bool changedParts(const BaseChart &previous, QVector<QRect> *changed) const;
    void paintTitle(QPainter *p) const;
    void paintEdge(QPainter *p) const;

    int m_width;
    int m_height;
    int m_bgColor = 0xFFFFFF;
    int m_edgeColor = Chart::Transparent;
    QString m_defaultFont = QStringLiteral("normal");
    std::unique_ptr<TextBox> m_title;
    bool m_laidOut = false;
    bool m_inLayout = false;

private:
    friend class QChartViewer;
    // Paints the whole chart into `buffer` when it is an image of the chart's size, else into
    // a new one.
    void paintWhole(QImage buffer);

    std::unique_ptr<DrawArea> m_dynamic;
    QImage m_image;
    int m_renderCount = 0;
    QList<QChartViewer *> m_viewers;
};

#endif // BASECHART_H
