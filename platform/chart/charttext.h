#ifndef CHARTTEXT_H
#define CHARTTEXT_H

#include "chartdefs.h"
#include "zubchart_global.h"

#include <QImage>
#include <QPen>
#include <QRegion>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class QPainter;
class DrawArea;

// A laid-out piece of chart text with the markup subset the charts write:
//   <*font[=name][,color=RRGGBB][,bgColor=RRGGBB][,size=n]*> ... <*/font*>
//   <*block[,valign=top|center|bottom][,halign=left|center|right][,maxWidth=n][,width=n]
//          [,bgColor=RRGGBB][,edgeColor=RRGGBB][,margin=n]*> ... <*/*>
//   <*img=@triangle|@invertedtriangle|@square|@diamond|@circle[,width=n][,height=n][,color=RRGGBB]
//        [,edgeColor=RRGGBB]*>
//   <*br*> (also a newline), <*/*> closes the innermost open font or block.
// Colours are hex, RRGGBB or AARRGGBB with inverted alpha. A block is laid out as one unit in
// the line that holds it; inside a block with maxWidth the content wraps at spaces and blocks.
// Unknown tags are dropped.
class ZUBCHART_EXPORT ChartText
{
public:
    ChartText();
    ChartText(const QString &markup, const QString &fontName, double fontSize, int color = 0x000000);

    int getWidth() const;
    int getHeight() const;
    bool isEmpty() const;
    // The visible text without markup (images as nothing, line breaks as "\n").
    QString plainText() const;

    // Paints the text so that the point of its box named by `alignment` (Chart::Alignment)
    // lies at (x, y).
    void paint(QPainter *p, int x, int y, int alignment = Chart::TopLeft) const;
    // Paints onto the drawing area that made this text (DrawArea::text).
    void draw(int x, int y, int alignment = Chart::TopLeft) const;

    // Top-left corner of the box when its `alignment` point lies at (x, y).
    static QPoint topLeftFor(int x, int y, int width, int height, int alignment);

private:
    friend class DrawArea;
    struct Impl;
    QSharedPointer<const Impl> d;
    DrawArea *m_area = nullptr;
};

// A transparent drawing surface of a chart's size: the dynamic layer for cursors, painted by
// the viewer over the cached chart image.
//
// A chart rebuilt on every price change draws its cursor again each time, mostly the same
// cursor. So the drawing is recorded, and painted when the image is first wanted: pixels that
// already show the same drawing are kept as they are.
class ZUBCHART_EXPORT DrawArea
{
public:
    DrawArea(int width, int height);
    DrawArea(const DrawArea &) = default;
    DrawArea &operator=(const DrawArea &) = default;
    ~DrawArea();

    int getWidth() const { return m_image.width(); }
    int getHeight() const { return m_image.height(); }
    void clear();
    const QImage &image() const;
    // For painting on the image directly; the whole area then counts as drawn on.
    QImage &image();
    // The parts drawn on since the last clear (the viewer composes only those). Kept as separate
    // boxes: a cursor's thin lines and small labels span the chart, their bounding box nearly all
    // of it.
    const QRegion &usedRegion() const { return m_used; }
    // Where showing this drawing instead of `other`'s may change pixels: the parts of the calls
    // that differ, as both draw them. A cursor whose label changed but whose line across the
    // chart stayed gives only the label's boxes; the same drawing gives nothing. Both used
    // regions when the two cannot be matched call by call.
    QRegion changedFrom(const DrawArea &other) const;
    // The boxes of the texts drawn since the last clear (a text's background colour fills its
    // box), in drawing order.
    QVector<QRect> textBoxes() const;

    // dashPattern: see Chart::DotLine; 0 draws a solid line.
    void line(double x1, double y1, double x2, double y2, int color, int width = 1, int dashPattern = 0);
    void hline(int x1, int x2, int y, int color, int dashPattern = 0);
    void vline(int y1, int y2, int x, int color, int dashPattern = 0);
    void rect(int x1, int y1, int x2, int y2, int edgeColor, int fillColor);
    void circle(int cx, int cy, int rx, int ry, int edgeColor, int fillColor);

    // Measured text bound to this area; draw it with ChartText::draw.
    ChartText text(const QString &markup, const QString &font, double size, int color = 0x000000);
    // Measures and draws in one step; returns the text's box.
    QRect text(const QString &markup, const QString &font, double size, int color, int x, int y,
               int alignment = Chart::TopLeft);

    // One drawing call, as recorded.
    struct Op
    {
        enum Kind { Line, Rect, Circle, Text };
        Kind kind = Line;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // line ends; rect corners; circle centre, radii; text point
        int color = 0, fill = 0, width = 0, pattern = 0; // text: alignment in `width`
        ChartText text;
        QRect bounds; // the part it touches (not compared: it follows from the rest)
        bool operator==(const Op &o) const;
    };

private:
    friend class ChartText;
    // The part a drawing touches, with a pixel of anti-aliasing around it.
    QRect touch(const QRectF &r);
    void record(const Op &op, const QRectF &touched);
    // clip: where the pixels are painted again; none paints the whole call.
    void paint(const Op &op, const QRect *clip = nullptr) const;
    // Where the two call lists differ call by call; false when their lengths differ.
    static bool differingParts(const QVector<Op> &a, const QVector<Op> &b, QVector<QRect> *parts);
    // Brings the pixels up to the recorded drawing.
    void flush() const;

    mutable QImage m_image;
    QRegion m_used;
    QVector<Op> m_ops;
    // What the pixels show: the drawing painted last and the parts it covers. Not valid after
    // direct painting through image(); the recorded drawing is then painted as it comes.
    mutable QVector<Op> m_shown;
    mutable QRegion m_shownUsed;
    mutable bool m_shownValid = true;
    bool m_direct = false;
};

namespace Chart {
// A pen for chart lines: colour, width and dash pattern (see DotLine).
ZUBCHART_EXPORT QPen pen(int color, double width = 1, int dashPattern = 0);
// Paints a symbol (Chart::Symbol or the markup image names) centred at (cx, cy).
ZUBCHART_EXPORT void paintSymbol(QPainter *p, int symbol, double cx, double cy, double width, double height,
                                 const QColor &fill, const QColor &edge);
} // namespace Chart

#endif // CHARTTEXT_H
