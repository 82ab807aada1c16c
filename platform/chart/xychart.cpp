/*
 * Implements data sets, layers, axes and the XYChart that lays them out, paints them and works out
 * which parts of the image changed since an earlier chart. layoutChart always sets the x range
 * (m_xMin, m_xMax on the chart) before the y range (m_min, m_max on the y axis), because layoutY
 * only counts points inside the x range; xPixelF and yPixelF then map values to pixels from these
 * fields. Public getters call ensureLayoutAll before reading them, so a chart inside a
 * FinanceChart is laid out through its owner. Painting runs plot, axes, data labels, then legend.
 * Within one repaint run, each DataSet caches its pixel points. A partial repaint limits drawing
 * to BaseChart::repaintBounds. changesFrom compares with a previous chart of the same layout and
 * returns the rectangles to redraw.
 */
#include "xychart.h"

#include "financechart.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

using Chart::hasValue;
using Chart::NoValue;

namespace {

// Colours given to data sets added with DefaultColor, picked by how many data sets the chart
// already holds; the ninth takes the first one again.
const int kPalette[] = {0xFF3333, 0x33FF33, 0x6666FF, 0xFFFF00, 0xFF66FF, 0x99FFFF, 0xFFCC33, 0xCCCCCC};

// Fewest decimals (0 to 10) that show step exactly: step * 10^d must be whole within a tolerance.
// For 0.25: d = 0 gives 0.25, d = 1 gives 2.5, d = 2 gives 25, so 2.
int decimalsFor(double step)
{
    // Written as !(step > 0) so that NaN, zero and negative steps all give 0 decimals.
    if (!(step > 0))
        return 0;
    // Ten is the cap, also returned when no d up to 10 makes the step whole.
    for (int d = 0; d <= 10; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // The tolerance grows with the scaled size, so floating error such as 0.1 * 10 landing
        // just off 1.0 still counts as whole.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * qMax(1.0, scaled))
            return d;
    }
    return 10;
}

// Fills "{value...}" fields; text without fields is kept as it is.
QString fillTemplate(const QString &format, double value)
{
    // Plain text, with no field in it, is returned untouched, so a fixed label needs no
    // formatting.
    if (!format.contains(QLatin1String("{value")))
        return format;
    return Chart::formatValue(value, format);
}

// DefaultColor counts as not drawn, as does any colour whose alpha is 0 once turned into a QColor;
// callers use this to skip drawing fills, lines and edges.
bool visible(int color)
{
    return color != Chart::DefaultColor && Chart::toQColor(color).alpha() > 0;
}

// A step of a date axis: a fixed number of seconds, or whole months.
struct DateUnit
{
    // Length of the step in seconds; for month units it is only used to choose the unit.
    double seconds;
    int months; // 0 for fixed-length units
};

// The smallest step of at least `seconds`.
DateUnit dateUnitFor(double seconds)
{
    // Entries ascend by seconds. Month entries carry both a seconds length, used to pick them, and
    // a month count, used to step and bucket by calendar months.
    static const DateUnit units[] = {
        {1, 0},        {2, 0},         {5, 0},         {10, 0},         {15, 0},          {30, 0},
        {60, 0},       {120, 0},       {300, 0},       {600, 0},        {900, 0},         {1800, 0},
        {3600, 0},     {7200, 0},      {10800, 0},     {21600, 0},      {43200, 0},       {86400, 0},
        {172800, 0},   {604800, 0},    {1209600, 0},   {2629800, 1},    {5259600, 2},     {7889400, 3},
        {15778800, 6}, {31557600, 12}, {63115200, 24}, {157788000, 60}, {315576000, 120}, {3155760000.0, 1200}};
    // First entry of at least the asked length: 400 seconds passes 300 and stops at the 600 entry.
    for (const DateUnit &u : units)
        if (u.seconds >= seconds)
            return u;
    // A length beyond every entry gets the largest one.
    return units[sizeof(units) / sizeof(units[0]) - 1];
}

// Month count since year 0 of a chart time.
qint64 monthIndex(double t)
{
    // getChartYMD packs the date as year * 10000 + month * 100 + day, as the divisions below read
    // it.
    const int ymd = Chart::getChartYMD(t);
    // Year Y, month M gives Y * 12 + M - 1, so consecutive months differ by one across a year's
    // end.
    return qint64(ymd / 10000) * 12 + (ymd / 100 % 100 - 1);
}

// The step a chart time falls in; two times in different steps have a boundary between them.
qint64 dateBucket(const DateUnit &unit, double t)
{
    // Month units bucket by whole groups of month indices: with a 3-month unit, indices 0..2 share
    // a bucket, 3..5 the next, so boundaries fall where the index is a multiple of the unit.
    if (unit.months > 0)
        return monthIndex(t) / unit.months;
    // Fixed units bucket by whole multiples of the unit: a 3600 unit puts t = 7300 in bucket 2.
    return qint64(std::floor(t / unit.seconds));
}

// At most four points per pixel column (the first, the lowest, the highest and the last) where
// more fall into one: the line still covers the same pixels, for any number of points.
QPolygonF thinned(const QPolygonF &pts)
{
    // Points are grouped by runs of consecutive points in the same pixel column (floor of x);
    // points out of left-to-right order simply form more, smaller runs.
    const int n = pts.size();
    QPolygonF out;
    // The reserve is capped so a huge input does not allocate its full size up front; thinning
    // usually yields far fewer points.
    out.reserve(qMin(n, 8192));
    // k is the first point of the current run and e one past its last; the loop moves k to e each
    // time.
    for (int k = 0; k < n;) {
        const double column = std::floor(pts[k].x());
        int e = k + 1;
        while (e < n && std::floor(pts[e].x()) == column)
            ++e;
        // Runs of up to four points are kept whole, since thinning would not shorten them.
        if (e - k <= 4) {
            for (int j = k; j < e; ++j)
                out << pts[j];
        } else {
            // low and high start at the run's first point and end as the first index of the
            // smallest and of the largest y (strict comparisons keep the earliest on ties).
            int low = k, high = k;
            for (int j = k + 1; j < e; ++j) {
                if (pts[j].y() < pts[low].y())
                    low = j;
                if (pts[j].y() > pts[high].y())
                    high = j;
            }
            // The extremes are ordered by index so the kept points follow the data's own path: a
            // run of ten with its low at index 3 and high at 7 keeps k, 3, 7, e - 1.
            const int keep[4] = {k, qMin(low, high), qMax(low, high), e - 1};
            // keep is in non-decreasing order, so only a repeat of the index just added can occur
            // (say the low is the first point); those are skipped.
            int previous = -1;
            for (int j : keep)
                if (j != previous) {
                    out << pts[j];
                    previous = j;
                }
        }
        k = e;
    }
    return out;
}

// Points per piece of a long line. An anti-aliased line wider than a pixel is filled as one
// outline, and the time to fill a long, dense outline grows faster than its length; pieces of
// this size, each sharing its first segment with the end of the piece before (so every join is
// drawn), fill in a third of the time at 2,000 points.
const int kLinePiece = 32;

// On a partial repaint, the points [first, last] of a polyline as the runs of segments that
// touch the part being repainted (grown by `room`), each with two more segments on either side:
// their ends lie beyond the part, so inside it they look the same as the joins of the whole.
void drawTouchingRuns(QPainter *p, const QPointF *q, int first, int last, double left, double right, double top,
                      double bottom)
{
    // start < 0 means no run is open; end is the last point of the open run.
    int start = -1, end = -1; // the run [start, end] of points
    for (int k = first; k < last; ++k) {
        // A segment is skipped when its bounding box lies wholly left, right, above or below the
        // grown repaint rectangle.
        if (qMax(q[k].x(), q[k + 1].x()) < left || qMin(q[k].x(), q[k + 1].x()) > right ||
            qMax(q[k].y(), q[k + 1].y()) < top || qMin(q[k].y(), q[k + 1].y()) > bottom)
            continue;
        // The run for segment k..k+1 spans points k-2 to k+3, two segments each side, clamped to
        // [first, last].
        const int from = qMax(first, k - 2), to = qMin(last, k + 3);
        // A run that begins after the open one ends is separate: the open one is drawn first.
        // Touching segments 10 and 20 give runs [8, 13] and [18, 23], drawn apart; segments 10 and
        // 11 give [8, 13] and [9, 14], merged into [8, 14].
        if (start >= 0 && from > end) {
            p->drawPolyline(q + start, end - start + 1);
            start = -1;
        }
        if (start < 0)
            start = from;
        end = to;
    }
    // The last open run is drawn here since no later segment closes it.
    if (start >= 0)
        p->drawPolyline(q + start, end - start + 1);
}

// A polyline, or on a partial repaint the parts of it that touch the part being repainted. A
// long line is always drawn in fixed pieces; a partial repaint draws of each piece only the runs
// that touch the part, as it does of a short line, so a thin band across the chart (a price mark
// that moved) strokes a few segments, not every piece the band crosses.
void drawPolylineParts(QPainter *p, const QPolygonF &pts, double room)
{
    // Callers pass the points of one line; room is how far beyond the repaint rectangle a segment
    // still counts as touching it.
    const int n = pts.size();
    // A null rectangle means the whole chart is being painted.
    const QRect r = BaseChart::repaintBounds();
    const bool partial = !r.isNull();
    // The repaint rectangle grown by room on every side; right and bottom are taken as left +
    // width and top + height, one past the rectangle's last pixel.
    const double left = r.left() - room, right = r.left() + r.width() + room, top = r.top() - room,
                 bottom = r.top() + r.height() + room;
    const QPointF *q = pts.constData();
    // More than kLinePiece + 1 points are split into pieces; shorter lines are drawn in one call.
    if (n > kLinePiece + 1) {
        // Each piece runs from one point before from to kLinePiece points after it. With 100
        // points the pieces are [0, 32], [31, 64], [63, 96] and [95, 99], so each shares a segment
        // with the one before.
        for (int from = 0; from + 1 < n; from += kLinePiece) {
            const int start = qMax(0, from - 1), end = qMin(n - 1, from + kLinePiece);
            // On a partial repaint each piece draws only its runs that touch the rectangle, each
            // run extended as drawTouchingRuns does.
            if (partial)
                drawTouchingRuns(p, q, start, end, left, right, top, bottom);
            else
                p->drawPolyline(q + start, end - start + 1);
        }
        return;
    }
    if (!partial) {
        p->drawPolyline(pts);
        return;
    }
    // A short line on a partial repaint is handled as one piece covering every point.
    drawTouchingRuns(p, q, 0, n - 1, left, right, top, bottom);
}

// The points of a left-to-right outline that a fill needs for the part being repainted: from
// the last point left of it to the first point right of it (with room to spare).
struct Span
{
    // Index of the first point kept.
    int from;
    // Number of points kept from `from` on; the whole outline when no partial repaint is under
    // way.
    int count;
};

// Expects x to increase along pts; room widens the repaint columns for line width and
// anti-aliasing.
Span spanFor(const QPolygonF &pts, double room)
{
    const QRect bounds = BaseChart::repaintBounds();
    const int n = pts.size();
    // Full repaints and empty outlines keep every point.
    if (bounds.isNull() || n == 0)
        return {0, n};
    // Only the columns matter here: the fill is cut to rows later by cutToRepaintRows.
    const double left = bounds.left() - room, right = bounds.left() + bounds.width() + room;
    int from = 0, to = n - 1;
    // from stops at the last point left of the grown region, so the outline still enters the
    // region from outside it.
    while (from + 1 < n && pts[from + 1].x() < left)
        ++from;
    // to stops at the first point right of the region; the condition to - 1 > from keeps at least
    // two points whenever there are two.
    while (to - 1 > from && pts[to - 1].x() > right)
        --to;
    return {from, to - from + 1};
}

// A closed outline cut to the rows of the part being repainted (with two rows to spare): the
// rasterizer then covers only those rows. Inside them the outline is unchanged, so the fill is
// the same there under either fill rule.
QPolygonF cutToRepaintRows(const QPolygonF &poly)
{
    // The polygon is clipped against the top and the bottom row of the repaint rectangle, one side
    // at a time.
    const QRect bounds = BaseChart::repaintBounds();
    // Without a partial repaint, or with fewer than three points (no area), the outline is used as
    // it is.
    if (bounds.isNull() || poly.size() < 3)
        return poly;
    // Clips a closed polygon against one horizontal line: vertices on the kept side stay, and each
    // edge that crosses the line adds its crossing point.
    auto cut = [](const QPolygonF &in, double limit, bool keepBelow) {
        QPolygonF out;
        out.reserve(in.size() + 4);
        // keepBelow keeps points at or below the limit on screen (y >= limit); otherwise points at
        // or above it are kept.
        auto inside = [&](const QPointF &q) { return keepBelow ? q.y() >= limit : q.y() <= limit; };
        for (int k = 0; k < in.size(); ++k) {
            // The index wraps so the last vertex pairs with the first and the polygon stays
            // closed.
            const QPointF &a = in[k], &b = in[(k + 1) % in.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out << a;
            // A crossing only exists when a and b lie on different sides, so a.y() differs from
            // b.y() and the division below never divides by zero.
            if (ia != ib)
                out << QPointF(a.x() + (b.x() - a.x()) * (limit - a.y()) / (b.y() - a.y()), limit);
        }
        return out;
    };
    // The kept band is the repaint rows with two rows to spare at top and bottom.
    const double top = bounds.top() - 2, bottom = bounds.top() + bounds.height() + 2;
    const QRectF box = poly.boundingRect();
    // An outline already inside the band is returned untouched, with no clipping work.
    if (box.top() >= top && box.bottom() <= bottom)
        return poly;
    // Cut away what lies above the top row first, then what lies below the bottom row.
    return cut(cut(poly, top, true), bottom, false);
}

// Opaque or see-through rectangles of one colour in one call.
void fillRects(QPainter *p, const QVector<QRect> &rects, const QColor &colour)
{
    // Nothing is drawn for no rectangles, an invalid colour or a fully transparent one.
    if (rects.isEmpty() || !colour.isValid() || colour.alpha() == 0)
        return;
    // No pen, so each rectangle covers exactly its own pixels and drawRects fills them all in one
    // call.
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    p->drawRects(rects);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DataSet

void DataSet::setDataColor(int color, int edgeColor, int shadowColor)
{
    m_color = color;
    m_edgeColor = edgeColor;
    m_shadowColor = shadowColor;
}

double DataSet::getValue(int i) const
{
    // Out-of-range indices read as NoValue, so callers can step past the end of a shorter series.
    return i >= 0 && i < m_values.size() ? m_values.at(i) : NoValue;
}

void DataSet::setDataSymbol(int symbol, int size, int fillColor, int edgeColor)
{
    // Symbol, size and colours are read by the line and scatter paint code; NoSymbol means no
    // symbol on a line layer.
    m_symbol = symbol;
    m_symbolSize = size;
    m_symbolFill = fillColor;
    m_symbolEdge = edgeColor;
}

// ---------------------------------------------------------------------------------------------
// Layer

DataSet *Layer::addDataSet(const QVector<double> &data, int color, const QString &name)
{
    // The data set is owned by the layer; the returned pointer stays valid as long as the layer
    // does.
    auto ds = std::make_unique<DataSet>();
    // The back pointer ties the data set to the layer that paints it.
    ds->m_layer = this;
    ds->m_values = data;
    ds->m_name = name;
    // A default colour is chosen by counting data sets in every layer of the chart, this layer
    // included: with two already present the new one takes kPalette[2].
    if (color == Chart::DefaultColor) {
        int used = 0;
        for (int i = 0; i < m_chart->getLayerCount(); ++i)
            used += m_chart->getLayer(i)->getDataSetCount();
        color = kPalette[used % int(sizeof(kPalette) / sizeof(kPalette[0]))];
    }
    ds->m_color = color;
    m_dataSets.push_back(std::move(ds));
    return m_dataSets.back().get();
}

// A null pointer or a count of zero or less still adds a data set, with no values.
DataSet *Layer::addDataSet(const double *data, int count, int color, const QString &name)
{
    QVector<double> v;
    if (data && count > 0)
        v = QVector<double>(data, data + count);
    return addDataSet(v, color, name);
}

DataSet *Layer::getDataSet(int i) const
{
    // Out-of-range indices give nullptr rather than failing.
    return i >= 0 && i < int(m_dataSets.size()) ? m_dataSets[size_t(i)].get() : nullptr;
}

// Length of the longest data set, 0 when the layer has none; the layer's points are indexed up to
// this.
int Layer::maxValueCount() const
{
    int n = 0;
    for (const auto &ds : m_dataSets)
        n = qMax(n, ds->getValueCount());
    return n;
}

// Maps an x value to a point index, or -1 when no point lies within half a unit.
int Layer::getXIndexOf(double xValue) const
{
    if (!hasValue(xValue))
        return -1;
    const int n = maxValueCount();
    // With x data, the nearest entry with a value among the first n wins; the strict comparison
    // keeps the earlier index on ties, and a distance of 0.5 or more gives -1.
    if (!m_xData.isEmpty()) {
        int best = -1;
        double bestDist = 0;
        for (int i = 0; i < m_xData.size() && i < n; ++i) {
            if (!hasValue(m_xData[i]))
                continue;
            const double d = std::fabs(m_xData[i] - xValue);
            if (best < 0 || d < bestDist) {
                best = i;
                bestDist = d;
            }
        }
        return best >= 0 && bestDist < 0.5 ? best : -1;
    }
    // Without x data, points sit at whole positions offset by m_xOffset: x = 3.4 with offset 1
    // gives floor(3.9) - 1 = 2, kept only when under the longest data set's length.
    const int i = int(std::floor(xValue + 0.5)) - m_xOffset;
    return i >= 0 && i < n ? i : -1;
}

double Layer::getXValue(int i) const
{
    // With x data, point i's x value is its entry, NoValue past the end; otherwise it is the
    // offset plus i.
    if (!m_xData.isEmpty())
        return i >= 0 && i < m_xData.size() ? m_xData[i] : NoValue;
    return m_xOffset + i;
}

double Layer::xPixel(int i) const
{
    // Every layer's pixels come from the chart's one x scale.
    return m_chart->xPixelF(getXValue(i));
}

void Layer::setGradient(double x1, double y1, int color1, double x2, double y2, int color2)
{
    // Once set, the gradient fills every area data set of the layer in place of its data colour;
    // its ends are painter coordinates.
    m_hasGradient = true;
    m_g[0] = x1, m_g[1] = y1, m_g[2] = x2, m_g[3] = y2;
    m_gc[0] = color1, m_gc[1] = color2;
}

void Layer::setColors(int upFillColor, int upEdgeColor, int downFillColor, int downEdgeColor)
{
    m_upFill = upFillColor;
    m_upEdge = upEdgeColor;
    m_downFill = downFillColor;
    m_downEdge = downEdgeColor;
}

void Layer::addThresholdZone(double value, int color, bool above)
{
    // Zones are drawn in the order they were added, each over the previous.
    m_zones.append({value, color, above});
}

TextBox *Layer::setDataLabelStyle(const QString &font, double size, int color)
{
    // The label box is made on the first call, aligned bottom centre 3 pixels above its point;
    // later calls only change its font, size and colour.
    if (!m_labelStyle) {
        m_labelStyle.reset(new TextBox);
        m_labelStyle->setAlignment(Chart::BottomCenter);
        m_labelStyle->setPos(0, -3);
    }
    m_labelStyle->setFontStyle(font);
    m_labelStyle->setFontSize(size);
    m_labelStyle->setFontColor(color);
    // paintLabels draws nothing without a format, so a first style call also turns labels on with
    // the bare value.
    if (m_labelFormat.isEmpty())
        m_labelFormat = QStringLiteral("{value}");
    return m_labelStyle.get();
}

void Layer::paint(QPainter *p) const
{
    const XYChart *c = m_chart;
    const QRectF plot = c->getPlotArea()->rect();
    // Pixels per x unit, used to size bars and candles; a zero-width scale uses the whole plot
    // width.
    const double slot = c->m_xMax > c->m_xMin ? plot.width() / (c->m_xMax - c->m_xMin) : plot.width();
    // Whole point positions inside the x scale: a scale of -0.5 to 9.5 gives 0 to 9.
    const int first = c->firstXIndexRaw(), last = c->lastXIndexRaw();
    auto inRange = [&](int i) {
        const double xv = getXValue(i);
        if (!hasValue(xv))
            return false;
        // Index-placed points must sit on a whole position inside the scale; x-data points are
        // checked against the scale itself.
        return m_xData.isEmpty() ? (xv >= first && xv <= last) : (xv >= c->m_xMin && xv <= c->m_xMax);
    };
    // The polyline of one data set over its drawn points; no-value points are skipped.
    const int run = BaseChart::repaintRun();
    auto points = [&](const DataSet *ds) {
        // The cache is used only when it was filled during this same run.
        if (run && ds->m_pointsRun == run)
            return QPolygonF(ds->m_points);
        QPolygonF pts;
        pts.reserve(ds->getValueCount());
        for (int i = 0; i < ds->getValueCount(); ++i) {
            const double v = ds->getValue(i);
            // No-value and out-of-range points are dropped, so the line joins straight across
            // gaps.
            if (hasValue(v) && inRange(i))
                pts << QPointF(xPixel(i), c->yPixelF(v));
        }
        // Outside a repaint run (run is 0) nothing is cached, so later calls rebuild the points.
        if (run) {
            ds->m_points = pts;
            ds->m_pointsRun = run;
        }
        return pts;
    };
    // Lines over point positions run left to right and may be thinned to a few points per
    // pixel column; lines over x data are drawn as they are.
    auto linePoints = [&](const DataSet *ds) {
        // Lines over x data may not run left to right, and thinning only merges neighbouring
        // points in one column, so they keep every point.
        if (!m_xData.isEmpty())
            return points(ds);
        if (run && ds->m_thinnedRun == run)
            return QPolygonF(ds->m_thinned);
        // Thinned lines have their own cache, apart from the full points that symbols still need.
        const QPolygonF pts = thinned(points(ds));
        if (run) {
            ds->m_thinned = pts;
            ds->m_thinnedRun = run;
        }
        return pts;
    };
    // The y of value 0, kept within the plot: with a scale that starts above zero, areas reach
    // down to the plot's bottom edge.
    const double baseline = qBound(plot.top(), c->yPixelF(0), plot.bottom());
    // Automatic bar and candle width is 60% of a slot, at least 1 pixel: a 10-pixel slot gives 6.
    const int autoWidth = qMax(1, int(std::lround(slot * 0.6)));
    const int dataWidth = m_dataWidth > 0 ? m_dataWidth : autoWidth;
    // Room around a line for its width and anti-aliasing.
    const double lineRoom = m_lineWidth + 2;

    switch (m_type) {
    case LineLayer: {
        // Lines, bands and zones are anti-aliased; bars and candles below are not.
        p->setRenderHint(QPainter::Antialiasing, true);
        // Band between the first two data sets.
        if (m_dataSets.size() >= 2 && visible(m_bandFill)) {
            // The first data set is the band's one edge and the second its other; the band runs
            // over their common indices.
            const DataSet *a = m_dataSets[0].get(), *b = m_dataSets[1].get();
            QPolygonF upper, lower;
            // Draws the band built so far and starts a new one; called at each point where either
            // edge has no value, so no band spans a gap.
            auto flush = [&]() {
                if (upper.size() >= 2) {
                    // The span is found from the first edge only; the second edge was filled at
                    // the same indices, so the same index range fits it.
                    const Span s = spanFor(upper, lineRoom);
                    if (s.count >= 2) {
                        QPolygonF poly(upper.mid(s.from, s.count));
                        // The second edge is added in reverse so the outline goes right along one
                        // edge and back left along the other.
                        for (int k = s.from + s.count - 1; k >= s.from; --k)
                            poly << lower[k];
                        p->setPen(Qt::NoPen);
                        p->setBrush(Chart::toQColor(m_bandFill));
                        p->drawPolygon(cutToRepaintRows(poly));
                    }
                }
                upper.clear();
                lower.clear();
            };
            for (int i = 0; i < qMin(a->getValueCount(), b->getValueCount()); ++i) {
                const double va = a->getValue(i), vb = b->getValue(i);
                // Points outside the x range are skipped without splitting the band.
                if (!inRange(i))
                    continue;
                if (!hasValue(va) || !hasValue(vb)) {
                    flush();
                    continue;
                }
                upper << QPointF(xPixel(i), c->yPixelF(va));
                lower << QPointF(xPixel(i), c->yPixelF(vb));
            }
            flush();
        }
        // Zones beyond thresholds (drawn at half strength so the line stays readable).
        if (!m_zones.isEmpty() && !m_dataSets.empty()) {
            // Zones follow the first data set only, using its full, unthinned points.
            const QPolygonF all = points(m_dataSets[0].get());
            const Span s = spanFor(all, lineRoom);
            const QPolygonF pts = all.mid(s.from, s.count);
            if (pts.size() >= 2) {
                for (const Zone &z : m_zones) {
                    if (!visible(z.color))
                        continue;
                    const double yz = c->yPixelF(z.value);
                    QPolygonF poly = pts;
                    // Closing the line down or up to the threshold row makes the area between
                    // them; the clip below keeps only its part on the zone's side.
                    poly << QPointF(pts.last().x(), yz) << QPointF(pts.first().x(), yz);
                    QColor col = Chart::toQColor(z.color);
                    col.setAlphaF(col.alphaF() * 0.5);
                    // The clip rectangle is undone by restore so it does not narrow later zones or
                    // lines.
                    p->save();
                    // An above zone is clipped to the rows from the plot's top to the threshold, a
                    // below zone to the rows from the threshold to the plot's bottom.
                    p->setClipRect(z.above ? QRectF(plot.left(), plot.top(), plot.width(), yz - plot.top())
                                           : QRectF(plot.left(), yz, plot.width(), plot.bottom() - yz),
                                   Qt::IntersectClip);
                    p->setPen(Qt::NoPen);
                    p->setBrush(col);
                    p->drawPolygon(cutToRepaintRows(poly));
                    p->restore();
                }
            }
        }
        for (const auto &ds : m_dataSets) {
            // A data set with an invisible colour and no symbol draws nothing.
            if (!visible(ds->getDataColor()) && ds->m_symbol == Chart::NoSymbol)
                continue;
            if (visible(ds->getDataColor())) {
                // Thinned points are enough for the line since they cover the same pixels.
                const QPolygonF pts = linePoints(ds.get());
                if (pts.size() >= 2) {
                    p->setPen(Chart::pen(ds->getDataColor(), m_lineWidth));
                    p->setBrush(Qt::NoBrush);
                    drawPolylineParts(p, pts, lineRoom);
                }
            }
            if (ds->m_symbol != Chart::NoSymbol) {
                const QColor fill = Chart::toQColor(ds->m_symbolFill, Chart::toQColor(ds->getDataColor()));
                const QColor edge = Chart::toQColor(ds->m_symbolEdge, fill);
                // Half the symbol size plus 2 pixels: symbols wholly outside the repaint rectangle
                // are not painted.
                const double r = ds->m_symbolSize / 2.0 + 2;
                // Symbols use the full points, so each point gets a symbol even where the line was
                // thinned.
                for (const QPointF &pt : points(ds.get()))
                    if (BaseChart::touchesRepaint(QRectF(pt.x() - r, pt.y() - r, 2 * r, 2 * r)))
                        Chart::paintSymbol(p, ds->m_symbol, pt.x(), pt.y(), ds->m_symbolSize, ds->m_symbolSize, fill,
                                           edge);
            }
        }
        break;
    }
    case AreaLayer: {
        p->setRenderHint(QPainter::Antialiasing, true);
        for (const auto &ds : m_dataSets) {
            // Each data set is its own area down to the baseline; they are not stacked.
            const QPolygonF all = linePoints(ds.get());
            const Span s = spanFor(all, lineRoom);
            const QPolygonF pts = all.mid(s.from, s.count);
            if (pts.size() < 2)
                continue;
            QPolygonF poly = pts;
            // The outline is closed along the baseline from the last point back to the first.
            poly << QPointF(pts.last().x(), baseline) << QPointF(pts.first().x(), baseline);
            p->setPen(Qt::NoPen);
            if (m_hasGradient) {
                QLinearGradient g(QPointF(m_g[0], m_g[1]), QPointF(m_g[2], m_g[3]));
                g.setColorAt(0, Chart::toQColor(m_gc[0], Qt::transparent));
                g.setColorAt(1, Chart::toQColor(m_gc[1], Qt::transparent));
                p->setBrush(g);
            } else {
                p->setBrush(Chart::toQColor(ds->getDataColor(), Qt::transparent));
            }
            p->drawPolygon(cutToRepaintRows(poly));
            // The border follows only the data line, not the baseline or the sides.
            if (visible(m_borderColor)) {
                p->setPen(Chart::pen(m_borderColor, m_lineWidth));
                p->setBrush(Qt::NoBrush);
                drawPolylineParts(p, pts, lineRoom);
            }
        }
        break;
    }
    case BarLayer: {
        // Without anti-aliasing, bar edges fall on whole pixels and bars side by side do not
        // blend.
        p->setRenderHint(QPainter::Antialiasing, false);
        const int n = maxValueCount();
        // Stacked bars keep a running top for positive values and a running bottom for negative
        // ones at each index: 3, -2 and 4 at one index draw 0 to 3, 0 to -2 and 3 to 7.
        QVector<double> stackTop(n, 0.0), stackBottom(n, 0.0);
        for (const auto &ds : m_dataSets) {
            const QColor fill = Chart::toQColor(ds->getDataColor(), Qt::transparent);
            // A data set's own edge colour wins; DefaultColor falls back to the layer's border
            // colour.
            const int edgeColor = ds->getEdgeColor() != Chart::DefaultColor ? ds->getEdgeColor() : m_borderColor;
            const QColor edge = visible(edgeColor) ? Chart::toQColor(edgeColor) : QColor(Qt::transparent);
            // Bars without an edge are filled in one call.
            QVector<QRect> filled;
            for (int i = 0; i < ds->getValueCount(); ++i) {
                const double v = ds->getValue(i);
                // Zero-height bars are skipped; in stack mode they would not move the running
                // totals anyway.
                if (!hasValue(v) || v == 0 || !inRange(i))
                    continue;
                double from = 0, to = v;
                if (m_barMode == Stack) {
                    double &acc = v >= 0 ? stackTop[i] : stackBottom[i];
                    from = acc;
                    to = acc + v;
                    acc = to;
                }
                const double x = xPixel(i);
                // A narrow repainted strip leaves out most bars: told by their columns first.
                const double left = std::round(x - dataWidth / 2.0);
                // The column test needs no y conversion, so bars far from a narrow repaint strip
                // cost almost nothing.
                if (!BaseChart::touchesRepaintColumns(left - 1, left + dataWidth + 1))
                    continue;
                // Bars are clamped to the plot so one far outside the scale still ends at the
                // plot's edge.
                const double y1 = qBound(plot.top(), c->yPixelF(from), plot.bottom());
                const double y2 = qBound(plot.top(), c->yPixelF(to), plot.bottom());
                // A bar is at least 1 pixel tall, so a tiny value still shows.
                const QRectF r(QPointF(left, std::round(qMin(y1, y2))),
                               QSizeF(dataWidth, qMax(1.0, std::round(std::fabs(y2 - y1)))));
                if (!BaseChart::touchesRepaint(r.adjusted(-1, -1, 1, 1)))
                    continue;
                // Bars with no visible edge are only collected here, and fillRects draws them
                // after the loop.
                if (edge.alpha() == 0) {
                    if (fill.alpha() > 0)
                        filled.append(r.toRect());
                    continue;
                }
                if (fill.alpha() > 0)
                    p->fillRect(r, fill);
                p->setPen(QPen(edge, 1));
                p->setBrush(Qt::NoBrush);
                // With a 1-pixel pen the rectangle shrunk by one pixel puts its outline on the
                // bar's own outer pixels.
                p->drawRect(r.adjusted(0, 0, -1, -1));
            }
            // One call per data set, since every bar of a data set shares its fill.
            fillRects(p, filled, fill);
        }
        break;
    }
    case ScatterLayer: {
        for (const auto &ds : m_dataSets) {
            const QColor fill = Chart::toQColor(ds->m_symbolFill, Chart::toQColor(ds->getDataColor()));
            const QColor edge = Chart::toQColor(ds->m_symbolEdge, fill);
            // A scatter layer always draws a symbol; NoSymbol becomes a square.
            const int symbol = ds->m_symbol == Chart::NoSymbol ? Chart::SquareSymbol : ds->m_symbol;
            const double r = ds->m_symbolSize / 2.0 + 2;
            for (const QPointF &pt : points(ds.get()))
                if (BaseChart::touchesRepaint(QRectF(pt.x() - r, pt.y() - r, 2 * r, 2 * r)))
                    Chart::paintSymbol(p, symbol, pt.x(), pt.y(), ds->m_symbolSize, ds->m_symbolSize, fill, edge);
        }
        break;
    }
    case CandleStickLayer: {
        // The four data sets must be high, low, open and close in that order, as
        // addCandleStickLayer adds them; fewer draws nothing.
        if (m_dataSets.size() < 4)
            break;
        const DataSet *hi = m_dataSets[0].get(), *lo = m_dataSets[1].get(), *op = m_dataSets[2].get(),
                      *cl = m_dataSets[3].get();
        p->setRenderHint(QPainter::Antialiasing, false);
        // Flat caps end the wick exactly at the high and low rows instead of reaching past them.
        QPen wickPen(Qt::black, m_lineWidth);
        wickPen.setCapStyle(Qt::FlatCap);
        // An odd wick width is moved half a pixel so its centre sits in the middle of a pixel
        // column: width 1 at x + 0.5 covers just column x.
        const double off = m_lineWidth % 2 ? 0.5 : 0;
        // Neighbouring candles of one colour whose edge is their fill are drawn together: their
        // wicks in one call, their bodies in another. Runs follow the data order, so where
        // candles overlap the later one still covers the earlier.
        QVector<QLineF> wicks;
        QVector<QRect> bodies;
        QColor runColour;
        // Draws the pending wicks and bodies in the run's colour and empties them; called whenever
        // the run's colour ends.
        auto flushRun = [&]() {
            if (!wicks.isEmpty()) {
                wickPen.setColor(runColour);
                p->setPen(wickPen);
                p->drawLines(wicks);
            }
            fillRects(p, bodies, runColour);
            wicks.clear();
            bodies.clear();
        };
        // Candles are walked in data order, so later ones are drawn over earlier ones, as in the
        // batched runs.
        for (int i = 0; i < cl->getValueCount(); ++i) {
            const double o = op->getValue(i), cv = cl->getValue(i);
            if (!hasValue(o) || !hasValue(cv) || !inRange(i))
                continue;
            const double x = std::round(xPixel(i));
            // Room around a candle for its wick width and anti-aliasing.
            const double room = m_lineWidth + 2;
            // A narrow repainted strip leaves out most candles: told by their columns (body and
            // wick) before their prices are turned into rows.
            const double bodyLeft = x - std::floor(dataWidth / 2.0);
            if (!BaseChart::touchesRepaintColumns(qMin(bodyLeft, x + off) - room,
                                                  qMax(bodyLeft + dataWidth, x + off) + room))
                continue;
            // Close equal to open counts as up.
            const bool up = cv >= o;
            const QColor fill = Chart::toQColor(up ? m_upFill : m_downFill, Qt::transparent);
            const QColor edge = Chart::toQColor(up ? m_upEdge : m_downEdge, fill);
            const double h = hi->getValue(i), l = lo->getValue(i);
            // A wick needs both a high and a low and a visible edge colour.
            const bool wick = hasValue(h) && hasValue(l) && edge.alpha() > 0;
            const double yTop = std::round(c->yPixelF(qMax(o, cv)));
            const double yBottom = std::round(c->yPixelF(qMin(o, cv)));
            // A body is at least 1 pixel tall, so a candle whose open equals its close still shows
            // a bar.
            const QRectF body(bodyLeft, yTop, dataWidth, qMax(1.0, yBottom - yTop));
            const QLineF wickLine(QPointF(x + off, std::round(c->yPixelF(h))),
                                  QPointF(x + off, std::round(c->yPixelF(l))));
            // The candle's extent, with room on every side, decides whether it touches the repaint
            // rectangle at all.
            QRectF extent = body.adjusted(-room, -room, room, room);
            if (wick)
                extent |= QRectF(wickLine.p1(), wickLine.p2()).normalized().adjusted(-room, -room, room, room);
            if (!BaseChart::touchesRepaint(extent))
                continue;
            // Only opaque candles whose edge matches their fill are batched; a new colour first
            // draws the run before it.
            if (edge == fill && fill.alpha() == 255) {
                if (fill != runColour)
                    flushRun();
                runColour = fill;
                if (wick)
                    wicks.append(wickLine);
                bodies.append(body.toRect());
                continue;
            }
            // Any other candle draws the pending run first, then itself, which keeps the data
            // order; clearing runColour makes the next batched candle start a fresh run.
            flushRun();
            runColour = QColor();
            if (wick) {
                wickPen.setColor(edge);
                p->setPen(wickPen);
                p->drawLine(wickLine);
            }
            if (fill.alpha() > 0)
                p->fillRect(body, fill);
            // The outline is drawn only when it differs from the fill, since an equal one would
            // not show.
            if (edge.alpha() > 0 && edge != fill) {
                p->setPen(QPen(edge, 1));
                p->setBrush(Qt::NoBrush);
                p->drawRect(body.adjusted(0, 0, -1, -1));
            }
        }
        // Draws the last run, which no later candle closed.
        flushRun();
        break;
    }
    }
}

void Layer::paintLabels(QPainter *p) const
{
    // Labels appear only after setDataLabelStyle, which creates the style and sets a format.
    if (m_labelFormat.isEmpty() || !m_labelStyle)
        return;
    const int first = m_chart->firstXIndexRaw(), last = m_chart->lastXIndexRaw();
    // A label at the edge of the chart (the newest price at the top or right) stays whole.
    const BaseChart *image = m_chart->financeChart() ? static_cast<const BaseChart *>(m_chart->financeChart())
                                                     : static_cast<const BaseChart *>(m_chart);
    const QRect bounds(0, 0, image->getWidth(), image->getHeight());
    for (const auto &ds : m_dataSets) {
        for (int i = 0; i < ds->getValueCount(); ++i) {
            const double v = ds->getValue(i);
            const double xv = getXValue(i);
            // Only index-placed points are range checked here; points over x data are all
            // labelled.
            if (!hasValue(v) || !hasValue(xv) || (m_xData.isEmpty() && (xv < first || xv > last)))
                continue;
            // Label positions are the rounded pixels of the point.
            const int x = int(std::lround(xPixel(i)));
            const int y = int(std::lround(m_chart->yPixelF(v)));
            m_labelStyle->paint(p, fillTemplate(m_labelFormat, v), x, y, m_chart->defaultFont(), 0x000000, -1, bounds);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Labels, axes, plot area

bool LabelFilter::accepts(int k) const
{
    // A step below 1 is treated as 1.
    const int s = qMax(1, step);
    // Labels start at round(initialMargin * step) and repeat every step: step 5 with margin 0.4
    // gives 2, 7, 12 and so on.
    const int start = int(std::lround(initialMargin * s));
    return k >= start && (k - start) % s == 0;
}

LabelFilter Chart::RegularSpacingFilter(int labelStep, double initialMargin)
{
    LabelFilter f;
    // The step is forced to at least 1 here too.
    f.step = qMax(1, labelStep);
    f.initialMargin = initialMargin;
    return f;
}

void Axis::setTickDensity(int majorSpacing, int)
{
    // The spacing is the pixels wanted between labels; layout divides the axis length by it to get
    // a label count.
    m_tickDensity = majorSpacing;
}

void Axis::setTickLength(int majorLength, int)
{
    // Negative lengths become 0, which paints no ticks.
    m_tickLength = qMax(0, majorLength);
}

TextBox *Axis::setLabelStyle(const QString &font, double size, int color)
{
    // The axis owns its label style, so the returned pointer stays valid as long as the axis does.
    m_labelStyle.setFontStyle(font);
    m_labelStyle.setFontSize(size);
    m_labelStyle.setFontColor(color);
    return &m_labelStyle;
}

void Axis::setColors(int axisColor, int labelColor, int, int tickColor)
{
    m_axisColor = axisColor;
    // DefaultColor leaves the label colour as it was.
    if (labelColor != Chart::DefaultColor)
        m_labelStyle.setFontColor(labelColor);
    // A DefaultColor tick colour makes paintAxes draw ticks in the axis colour.
    m_tickColor = tickColor;
}

void Axis::setMultiFormat(const LabelFilter &filter, const QString &format, int)
{
    // Filter-based labels are read by layoutFinanceX and getFormattedLabel only.
    m_multi = true;
    m_filter = filter;
    m_multiFormat = format;
}

void Axis::setLinearScale(double lowerLimit, double upperLimit, double majorTickInc)
{
    // A fixed scale overrides the data's range; a step of zero or less lets layoutY derive one
    // from the tick density.
    m_fixedScale = true;
    m_fixedLower = lowerLimit;
    m_fixedUpper = upperLimit;
    m_fixedStep = majorTickInc;
}

void Axis::setDateScale(double lowerLimit, double upperLimit, double majorTickInc)
{
    // Only the main x axis reads the date flag; it sends layoutX to layoutDateX.
    setLinearScale(lowerLimit, upperLimit, majorTickInc);
    m_dateScale = true;
}

void Axis::setLabelAlignment(int alignment, int offset)
{
    m_labelAlignment = alignment;
    m_labelOffset = offset;
}

void Axis::setRounding(bool roundMin, bool roundMax)
{
    m_roundMin = roundMin;
    m_roundMax = roundMax;
}

Mark *Axis::addMark(double value, int lineColor, const QString &text, const QString &font, double fontSize)
{
    auto m = std::make_unique<Mark>();
    m->m_value = value;
    m->m_lineColor = lineColor;
    m->setText(text);
    m->setFontStyle(font);
    m->setFontSize(fontSize);
    // The label text takes the line colour without its alpha byte, or black for DefaultColor.
    m->setFontColor(lineColor == Chart::DefaultColor ? 0x000000 : (lineColor & 0xFFFFFF));
    m->setAlignment(Chart::Left);
    m_marks.push_back(std::move(m));
    // The axis owns the mark; the pointer lets callers set its line width and dash.
    return m_marks.back().get();
}

QString Axis::getFormattedLabel(double value, const QString &format) const
{
    // NoValue formats as an empty string.
    if (!hasValue(value))
        return QString();
    if (m_isX) {
        const FinanceChart *fc = m_chart->m_owner;
        if (fc) {
            // On a finance chart's x axis the value is a point index, rounded, and the label
            // formats that point's time; indices past the time table give an empty string.
            const int i = int(std::floor(value + 0.5));
            if (i < 0 || i >= fc->m_time.size())
                return QString();
            // An explicit format wins, then the multi format, then the axis's label format, then a
            // default date pattern.
            const QString fmt = !format.isEmpty()          ? format
                                : m_multi                  ? m_multiFormat
                                : !m_labelFormat.isEmpty() ? m_labelFormat
                                                           : QStringLiteral("yyyy-mm-dd hh:nn");
            return Chart::formatValue(fc->m_time.at(i), fmt);
        }
    }
    if (!format.isEmpty())
        return Chart::formatValue(value, format);
    if (!m_labelFormat.isEmpty())
        return Chart::formatValue(value, m_labelFormat);
    // Layout runs first so m_decimals matches the current y step.
    m_chart->ensureLayoutAll();
    return Chart::formatNumber(value, m_decimals);
}

double Axis::getMinValue() const
{
    m_chart->ensureLayoutAll();
    // The x range lives on the chart, shared by both x axes; the y range lives on each y axis.
    return m_isX ? m_chart->m_xMin : m_min;
}

double Axis::getMaxValue() const
{
    m_chart->ensureLayoutAll();
    return m_isX ? m_chart->m_xMax : m_max;
}

QVector<AxisLabel> Axis::getLabels() const
{
    m_chart->ensureLayoutAll();
    // The labels are returned as a copy, built by the last layout.
    return m_labels;
}

void PlotArea::setBackground(int color, int altBgColor, int edgeColor)
{
    m_bg = color;
    m_altBg = altBgColor;
    m_edge = edgeColor;
}

void PlotArea::setGridColor(int hGridColor, int vGridColor, int hGridDash, int vGridDash)
{
    m_hGrid = hGridColor;
    m_vGrid = vGridColor;
    m_hDash = hGridDash;
    m_vDash = vGridDash;
}

// ---------------------------------------------------------------------------------------------
// XYChart

XYChart::XYChart(int width, int height, int bgColor, int edgeColor)
    : BaseChart(width, height), m_plotArea(new PlotArea), m_xAxis(new Axis(this, true)), m_yAxis(new Axis(this, false)),
      m_xAxis2(new Axis(this, true)), m_yAxis2(new Axis(this, false))
{
    // Second axes start transparent, so paintSecondAxes draws no edge lines until a colour is set.
    m_xAxis2->m_axisColor = Chart::Transparent;
    m_yAxis2->m_axisColor = Chart::Transparent;
    setBackground(bgColor == Chart::DefaultColor ? 0xFFFFFF : bgColor, edgeColor);
    // Default plot area: 50 pixels in from the left and 20 from the top, leaving 30 pixels right
    // and 30 below; at least 1 by 1.
    m_plotArea->m_rect = QRect(50, 20, qMax(1, width - 80), qMax(1, height - 50));
    // A transparent legend font keeps paintLegend silent until setLegendStyle gives a visible
    // colour or background.
    m_legendStyle.setFontColor(Chart::Transparent);
}

XYChart::~XYChart() = default;

PlotArea *XYChart::setPlotArea(int x, int y, int width, int height, int bgColor, int altBgColor, int edgeColor,
                               int hGridColor, int vGridColor)
{
    // Negative sizes become zero, and plot and axis painting then return at once.
    m_plotArea->m_rect = QRect(x, y, qMax(0, width), qMax(0, height));
    m_plotArea->setBackground(bgColor, altBgColor, edgeColor);
    m_plotArea->setGridColor(hGridColor, vGridColor);
    return m_plotArea.get();
}

Layer *XYChart::newLayer(Layer::Type type)
{
    // Layers are owned by the chart and painted in the order they were created.
    m_layers.push_back(std::unique_ptr<Layer>(new Layer(this, type)));
    return m_layers.back().get();
}

Layer *XYChart::addLineLayer(const QVector<double> &data, int color, const QString &name)
{
    Layer *l = newLayer(Layer::LineLayer);
    // An empty series adds the layer without any data set.
    if (!data.isEmpty())
        l->addDataSet(data, color, name);
    return l;
}

Layer *XYChart::addAreaLayer(const QVector<double> &data, int color, const QString &name)
{
    Layer *l = newLayer(Layer::AreaLayer);
    if (!data.isEmpty())
        l->addDataSet(data, color, name);
    return l;
}

Layer *XYChart::addBarLayer(Layer::BarMode mode)
{
    Layer *l = newLayer(Layer::BarLayer);
    l->m_barMode = mode;
    return l;
}

Layer *XYChart::addBarLayer(const QVector<double> &data, int color, const QString &name)
{
    // A single series is drawn as plain bars, not stacked.
    Layer *l = addBarLayer(Layer::Overlay);
    l->addDataSet(data, color, name);
    return l;
}

Layer *XYChart::addScatterLayer(const QVector<double> &xData, const QVector<double> &yData, const QString &name,
                                int symbol, int symbolSize, int fillColor, int edgeColor)
{
    Layer *l = newLayer(Layer::ScatterLayer);
    // With x data the layer places points at those x values instead of at whole indices.
    l->setXData(xData);
    // The fill colour doubles as the data colour, which also feeds the default palette and the
    // legend swatch.
    DataSet *ds = l->addDataSet(yData, fillColor, name);
    ds->setDataSymbol(symbol, symbolSize, fillColor, edgeColor);
    return l;
}

Layer *XYChart::addCandleStickLayer(const QVector<double> &high, const QVector<double> &low,
                                    const QVector<double> &open, const QVector<double> &close, int upColor,
                                    int downColor)
{
    // Four data sets in the order paint expects: high, low, open and close.
    Layer *l = newLayer(Layer::CandleStickLayer);
    l->addDataSet(high, upColor);
    l->addDataSet(low, upColor);
    l->addDataSet(open, upColor);
    l->addDataSet(close, upColor);
    // Rising candles use the up colour for fill and edge, falling ones the down colour, so each
    // direction can be drawn in batched runs.
    l->setColors(upColor, upColor, downColor, downColor);
    return l;
}

Layer *XYChart::getLayer(int i) const
{
    // Out-of-range indices give nullptr.
    return i >= 0 && i < int(m_layers.size()) ? m_layers[size_t(i)].get() : nullptr;
}

void XYChart::ensureLayoutAll() const
{
    // A panel of a finance chart is laid out through its owner, so every panel shares one time
    // axis.
    if (m_owner)
        m_owner->ensureLayout();
    else
        ensureLayout();
}

int XYChart::firstXIndex() const
{
    ensureLayoutAll();
    return firstXIndexRaw();
}

int XYChart::lastXIndex() const
{
    ensureLayoutAll();
    return lastXIndexRaw();
}

int XYChart::firstXIndexRaw() const
{
    // Smallest whole position not below the scale's start: -0.5 gives 0.
    return int(std::ceil(m_xMin));
}

int XYChart::lastXIndexRaw() const
{
    // Largest whole position not beyond the scale's end: 9.5 gives 9.
    return int(std::floor(m_xMax));
}

double XYChart::xPixelF(double xValue) const
{
    const QRect r = m_plotArea->m_rect;
    const double span = m_xMax - m_xMin;
    // Linear map from the x scale to plot columns: left 50, width 500, scale -0.5 to 9.5 puts x =
    // 0 at 50 + 0.05 * 500 = 75. A zero-width scale puts everything at the middle.
    return r.left() + (span > 0 ? (xValue - m_xMin) / span : 0.5) * r.width();
}

double XYChart::yPixelF(double yValue) const
{
    const QRect r = m_plotArea->m_rect;
    const double span = m_yAxis->m_max - m_yAxis->m_min;
    // Rows grow downward, so a larger value maps higher; a flat scale puts everything at the
    // middle row.
    return r.top() + r.height() - (span > 0 ? (yValue - m_yAxis->m_min) / span : 0.5) * r.height();
}

double XYChart::getNearestXValue(double x) const
{
    ensureLayoutAll();
    const int first = firstXIndexRaw(), last = lastXIndexRaw();
    // With no whole position inside the scale, the first one is returned as is.
    if (last < first)
        return first;
    // The pixel is turned into an x value, rounded to the nearest whole position and clamped into
    // the drawn range.
    return qBound(double(first), std::floor(getXValue(int(std::lround(x))) + 0.5), double(last));
}

int XYChart::getXCoor(double xValue) const
{
    ensureLayoutAll();
    return int(std::lround(xPixelF(xValue)));
}

int XYChart::getYCoor(double yValue, const Axis *) const
{
    ensureLayoutAll();
    return int(std::lround(yPixelF(yValue)));
}

double XYChart::getXValue(int x) const
{
    ensureLayoutAll();
    const QRect r = m_plotArea->m_rect;
    // A plot with no width maps every pixel to the scale's start.
    if (r.width() <= 0)
        return m_xMin;
    // Inverse of xPixelF: the plot's left column gives m_xMin and its right end m_xMax.
    return m_xMin + double(x - r.left()) / r.width() * (m_xMax - m_xMin);
}

double XYChart::getYValue(int y, const Axis *) const
{
    ensureLayoutAll();
    const QRect r = m_plotArea->m_rect;
    // A plot with no height maps every row to the scale's bottom.
    if (r.height() <= 0)
        return m_yAxis->m_min;
    // Inverse of yPixelF, counting up from the plot's bottom edge.
    return m_yAxis->m_min + double(r.top() + r.height() - y) / r.height() * (m_yAxis->m_max - m_yAxis->m_min);
}

void XYChart::setLegendStyle(const QString &font, double size, int color, int bgColor)
{
    m_legendStyle.setFontStyle(font);
    m_legendStyle.setFontSize(size);
    m_legendStyle.setFontColor(color);
    m_legendBg = bgColor;
}

DrawArea *XYChart::initDynamicLayer()
{
    // A panel's dynamic layer belongs to the finance chart, so overlays land on the one shared
    // image.
    return m_owner ? m_owner->initDynamicLayer() : BaseChart::initDynamicLayer();
}

QRect XYChart::plotAreaBounds() const
{
    return m_plotArea->m_rect;
}

void XYChart::layoutChart()
{
    // The x range comes first: layoutY reads it to choose which points set the y range.
    if (m_owner)
        layoutFinanceX();
    else
        layoutX();
    layoutY();
}

void XYChart::layoutX()
{
    // A date scale is laid out separately, at calendar steps.
    if (m_xAxis->m_dateScale) {
        layoutDateX();
        return;
    }
    Axis &a = *m_xAxis;
    a.m_labels.clear();
    if (a.m_fixedScale) {
        m_xMin = a.m_fixedLower;
        m_xMax = a.m_fixedUpper;
    } else {
        // Without a fixed scale the range covers every index-placed point, including each layer's
        // offset; x-data layers do not widen it.
        int n = 0;
        for (const auto &l : m_layers)
            if (l->m_xData.isEmpty())
                n = qMax(n, l->m_xOffset + l->maxValueCount());
        // Half a unit on each side centres each point in its slot; no data still gives a range of
        // one slot.
        m_xMin = -0.5;
        m_xMax = qMax(1, n) - 0.5;
    }
    // Numeric labels at whole positions, spaced by the tick density.
    const QRect r = m_plotArea->m_rect;
    const double span = m_xMax - m_xMin;
    if (span <= 0 || r.width() <= 0)
        return;
    // About one label per 50 pixels by default.
    const int density = a.m_tickDensity > 0 ? a.m_tickDensity : 50;
    // The x units one label would have to cover.
    const double raw = span / qMax(1, r.width() / density);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    // The step is the first of 1, 2, 5 and 10 times the power of ten that covers raw: span 100
    // over 500 pixels at 50 pixels per label gives raw 10 and step 10; raw 13 gives step 20.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    // x positions are indices, so the step is whole and at least 1.
    step = qMax(1.0, std::round(step));
    // Labels go at each multiple of the step inside the range, not counting from the first point.
    for (double v = std::ceil(m_xMin / step) * step; v <= m_xMax; v += step)
        a.m_labels.append({v, int(std::lround(xPixelF(v))),
                           a.m_labelFormat.isEmpty() ? Chart::formatNumber(v, decimalsFor(step))
                                                     : Chart::formatValue(v, a.m_labelFormat)});
}

void XYChart::layoutDateX()
{
    Axis &a = *m_xAxis;
    a.m_labels.clear();
    // A date scale always uses the limits set by setDateScale.
    m_xMin = a.m_fixedLower;
    m_xMax = a.m_fixedUpper;
    const QRect r = m_plotArea->m_rect;
    const double span = m_xMax - m_xMin;
    // Written so NaN spans and no-value limits leave the axis without labels.
    if (!(span > 0) || r.width() <= 0 || !hasValue(m_xMin) || !hasValue(m_xMax))
        return;
    const int density = a.m_tickDensity > 0 ? a.m_tickDensity : 50;
    // A fixed step is taken as plain seconds; otherwise the unit covers the seconds spanned by one
    // label spacing. Thirty times 86400 seconds over 600 pixels at 50 per label is 216000 seconds,
    // which picks the 604800 entry.
    const DateUnit unit = a.m_fixedStep > 0 ? DateUnit{a.m_fixedStep, 0} : dateUnitFor(span * density / r.width());
    // A set label format wins; otherwise the finer the unit, the finer the default pattern.
    const QString format = !a.m_labelFormat.isEmpty() ? a.m_labelFormat
                           : unit.months >= 12        ? QStringLiteral("{value|yyyy}")
                           : unit.months > 0          ? QStringLiteral("{value|yyyy-mm}")
                           : unit.seconds >= 86400    ? QStringLiteral("{value|mm-dd}")
                                                      : QStringLiteral("{value|hh:nn}");
    auto add = [&](double t) { a.m_labels.append({t, int(std::lround(xPixelF(t))), Chart::formatValue(t, format)}); };
    if (unit.months > 0) {
        // First day of every unit-th month from the first one inside the scale.
        qint64 m = monthIndex(m_xMin);
        if (Chart::chartTime(int(m / 12), int(m % 12) + 1, 1) < m_xMin)
            ++m;
        // Rounded up to a multiple of the unit, so a 3-month unit labels only months whose index
        // is a multiple of 3.
        m = (m + unit.months - 1) / unit.months * unit.months;
        // At most 1000 labels, whatever the range.
        for (int k = 0; k < 1000; ++k, m += unit.months) {
            const double t = Chart::chartTime(int(m / 12), int(m % 12) + 1, 1);
            if (t > m_xMax)
                break;
            add(t);
        }
        return;
    }
    // Fixed units label every multiple of the unit from the scale's start on, at most 1000 of
    // them.
    double t = std::ceil(m_xMin / unit.seconds) * unit.seconds;
    for (int k = 0; k < 1000 && t <= m_xMax; ++k, t += unit.seconds)
        add(t);
}

void XYChart::layoutFinanceX()
{
    const FinanceChart *fc = m_owner;
    Axis &a = *m_xAxis;
    a.m_labels.clear();
    const int n = fc->m_time.size();
    // The first m_extra times lie left of the scale and are never shown; the count is kept within
    // the table.
    const int extra = qBound(0, fc->m_extra, n);
    // With nothing left to show the scale is a single empty slot.
    if (n - extra <= 0) {
        m_xMin = -0.5;
        m_xMax = 0.5;
        return;
    }
    // Shown points are indices extra to n - 1, each centred in its slot.
    m_xMin = extra - 0.5;
    m_xMax = n - 0.5;
    const QRect r = m_plotArea->m_rect;
    const int shown = n - extra;
    // Pixels per shown point.
    const double slot = r.width() / double(shown);
    if (slot <= 0)
        return;
    const QVector<double> &t = fc->m_time;

    // The charts of a finance chart share one time axis: a label format set on the main
    // chart's x axis also labels the panel that shows the labels.
    const Axis *fmt = a.m_multi ? &a : nullptr;
    if (!fmt && fc->getChartCount() > 0 && fc->getChart(0)->xAxis()->m_multi)
        fmt = fc->getChart(0)->xAxis();
    if (fmt) {
        for (int k = 0; k < shown; ++k) {
            const int i = extra + k;
            // The filter counts shown points from 0, so its margin and step start at the first
            // shown point, not at the table's start.
            if (fmt->m_filter.accepts(k) && hasValue(t[i]))
                a.m_labels.append(
                    {double(i), int(std::lround(xPixelF(i))), Chart::formatValue(t[i], fmt->m_multiFormat)});
        }
        return;
    }

    // Date labels at calendar boundaries, with a unit wide enough for the label spacing.
    const int spacing = fc->m_dateSpacing > 0 ? fc->m_dateSpacing : (a.m_tickDensity > 0 ? a.m_tickDensity : 50);
    // Gaps between consecutive times, kept only where time moves forward.
    QVector<double> diffs;
    double prev = NoValue;
    for (int i = extra; i < n; ++i) {
        if (!hasValue(t[i]))
            continue;
        if (hasValue(prev) && t[i] > prev)
            diffs.append(t[i] - prev);
        prev = t[i];
    }
    // With fewer than two times, a gap of 86400 seconds is assumed.
    double dt = 86400;
    if (!diffs.isEmpty()) {
        // nth_element puts the middle gap in place, giving the median spacing (the upper middle
        // for an even count) without a full sort.
        std::nth_element(diffs.begin(), diffs.begin() + diffs.size() / 2, diffs.end());
        dt = diffs[diffs.size() / 2];
    }
    // The time one label spacing covers, never less than one point's gap: gaps of 3600 with
    // 50-pixel spacing and 5-pixel slots give 36000 seconds, which picks the 43200 entry.
    const double target = qMax(dt, dt * spacing / slot);
    const DateUnit unit = dateUnitFor(target);
    auto bucket = [&](double tv) { return dateBucket(unit, tv); };
    const QString *f = fc->m_dateFormats;
    double prevT = NoValue, prevLabelT = NoValue;
    for (int i = extra; i < n; ++i) {
        if (!hasValue(t[i]))
            continue;
        // A label goes on the first point of each new bucket; the very first point never gets one,
        // having nothing before it to differ from.
        const bool boundary = hasValue(prevT) ? bucket(t[i]) != bucket(prevT) : false;
        prevT = t[i];
        if (!boundary)
            continue;
        QString fmt;
        // The format depends on the last labelled time, so the coarser form appears only where the
        // year, month or day changes since that label.
        const bool firstLabel = !hasValue(prevLabelT);
        const int ymd = Chart::getChartYMD(t[i]), pymd = firstLabel ? 0 : Chart::getChartYMD(prevLabelT);
        // Year units always use the first format. Month units use the second on the first label
        // and where the year changes, else the third; day units the fourth where the month
        // changes, else the fifth; finer units the sixth where the day changes, else the seventh.
        if (unit.months >= 12)
            fmt = f[0];
        else if (unit.months > 0)
            fmt = firstLabel || ymd / 10000 != pymd / 10000 ? f[1] : f[2];
        else if (unit.seconds >= 86400)
            fmt = firstLabel || ymd / 100 != pymd / 100 ? f[3] : f[4];
        else
            fmt = firstLabel || ymd != pymd ? f[5] : f[6];
        prevLabelT = t[i];
        a.m_labels.append({double(i), int(std::lround(xPixelF(i))), Chart::formatValue(t[i], fmt)});
    }
}

void XYChart::layoutY()
{
    Axis &a = *m_yAxis;
    a.m_labels.clear();
    const QRect r = m_plotArea->m_rect;
    // lo and hi start empty; take fills them with the first value and then widens them.
    double lo = 0, hi = 0;
    bool any = false, bars = false;
    // Uses the x range that layoutChart has already set.
    const int first = firstXIndexRaw(), last = lastXIndexRaw();
    auto take = [&](double v) {
        if (!hasValue(v))
            return;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = qMin(lo, v);
            hi = qMax(hi, v);
        }
    };
    for (const auto &l : m_layers) {
        if (l->m_type == Layer::BarLayer)
            bars = true;
        const int n = l->maxValueCount();
        // Running stack sums exist only for stack-mode layers; other layers take each value as it
        // is.
        QVector<double> stackUp(l->m_barMode == Layer::Stack ? n : 0, 0.0), stackDown(stackUp.size(), 0.0);
        for (const auto &ds : l->m_dataSets) {
            for (int i = 0; i < ds->getValueCount(); ++i) {
                const double xv = l->getXValue(i);
                if (!hasValue(xv))
                    continue;
                // The same range test the paint code uses, so the scale fits exactly the points
                // drawn.
                if (l->m_xData.isEmpty() ? (xv < first || xv > last) : (xv < m_xMin || xv > m_xMax))
                    continue;
                const double v = ds->getValue(i);
                if (!hasValue(v))
                    continue;
                if (!stackUp.isEmpty()) {
                    // Positive and negative values stack apart, as in the bar painting, so the
                    // range covers each stack's top and bottom.
                    double &acc = v >= 0 ? stackUp[i] : stackDown[i];
                    acc += v;
                    take(acc);
                } else {
                    take(v);
                }
            }
        }
    }
    // Bars grow from zero, so zero is always in range when a bar layer exists.
    if (bars)
        take(0);
    // Thresholds and other marks stay in view.
    if (any)
        for (const auto &m : a.m_marks)
            take(m->m_value);
    double step;
    if (a.m_fixedScale) {
        lo = a.m_fixedLower;
        hi = a.m_fixedUpper;
        step = a.m_fixedStep;
        // A fixed scale with no step gets one from the tick density, without rounding to a neat
        // value.
        if (!(step > 0)) {
            const int density = a.m_tickDensity > 0 ? a.m_tickDensity : 30;
            step = (hi - lo) / qMax(1, r.height() / density);
        }
    } else {
        // No data gives a scale of 0 to 1.
        if (!any) {
            lo = 0;
            hi = 1;
        }
        // Flat data becomes a band: a constant 200 gives 198 to 202, a constant 0 gives -1 to 1.
        if (hi - lo <= 0) {
            // Flat data: a band of 1% around the value (or +-1 around zero).
            const double d = std::fabs(hi) > 0 ? std::fabs(hi) * 0.01 : 1;
            lo -= d;
            hi += d;
        }
        // About one label per 30 pixels by default.
        const int density = a.m_tickDensity > 0 ? a.m_tickDensity : 30;
        const double raw = (hi - lo) / qMax(1, r.height() / density);
        const double mag = std::pow(10.0, std::floor(std::log10(raw)));
        step = 10 * mag;
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * mag >= raw * (1 - 1e-9)) {
                step = m * mag;
                break;
            }
        // Rounding moves the ends out to whole steps: lo 3.2 and hi 97 with step 10 become 0 and
        // 100.
        if (a.m_roundMin)
            lo = std::floor(lo / step + 1e-9) * step;
        if (a.m_roundMax)
            hi = std::ceil(hi / step - 1e-9) * step;
        // Keeps the scale at least one step tall.
        if (hi <= lo)
            hi = lo + step;
    }
    a.m_min = lo;
    a.m_max = hi;
    a.m_step = step;
    // Labels use as many decimals as the step needs.
    a.m_decimals = decimalsFor(step);
    if (step > 0 && hi > lo) {
        // An unrounded end still gets its labels at whole steps.
        const double base = a.m_fixedScale || a.m_roundMin ? lo : std::ceil(lo / step - 1e-9) * step;
        // The small tolerance keeps a label that lands on hi despite float error.
        const int count = int(std::floor((hi - base) / step + 1e-6));
        // At most 1000 labels, for a tiny step over a wide range.
        for (int k = 0; k <= count && k < 1000; ++k) {
            const double v = base + k * step;
            const QString text = a.m_labelFormat.isEmpty() ? Chart::formatNumber(v, a.m_decimals)
                                                           : Chart::formatValue(v, a.m_labelFormat);
            a.m_labels.append({v, int(std::lround(yPixelF(v))), text});
        }
    }
}

void XYChart::paintChart(QPainter *p)
{
    // A panel of a finance chart paints no title of its own.
    if (!m_owner)
        paintTitle(p);
    // Plot first, then axes, then data labels over both, then the legend on top.
    paintPlot(p);
    paintAxes(p);
    for (const auto &l : m_layers)
        l->paintLabels(p);
    paintLegend(p);
}

void XYChart::paintPlot(QPainter *p)
{
    const QRect r = m_plotArea->m_rect;
    // A plot with no area paints nothing.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const PlotArea &pa = *m_plotArea;
    // Backgrounds and grid lines sit on whole pixels.
    p->setRenderHint(QPainter::Antialiasing, false);
    if (visible(pa.m_bg))
        p->fillRect(r, Chart::toQColor(pa.m_bg));
    // Labels ascend in value, so each band runs from label k up to label k + 1, every other gap
    // filled.
    if (visible(pa.m_altBg)) {
        // Alternate bands between the y labels.
        const QVector<AxisLabel> &ys = m_yAxis->m_labels;
        for (int k = 0; k + 1 < ys.size(); k += 2)
            p->fillRect(QRect(QPoint(r.left(), ys[k + 1].coor), QPoint(r.right(), ys[k].coor)),
                        Chart::toQColor(pa.m_altBg));
    }
    if (visible(pa.m_hGrid)) {
        p->setPen(Chart::pen(pa.m_hGrid, 1, pa.m_hDash));
        for (const AxisLabel &l : m_yAxis->m_labels)
            if (l.coor > r.top() && l.coor < r.top() + r.height())
                p->drawLine(QPointF(r.left(), l.coor + 0.5), QPointF(r.left() + r.width(), l.coor + 0.5));
    }
    if (visible(pa.m_vGrid)) {
        p->setPen(Chart::pen(pa.m_vGrid, 1, pa.m_vDash));
        for (const AxisLabel &l : m_xAxis->m_labels)
            p->drawLine(QPointF(l.coor + 0.5, r.top()), QPointF(l.coor + 0.5, r.top() + r.height()));
    }
    p->save();
    // The clip covers the plot plus one pixel right and below, so lines on the plot's far edges
    // still show.
    p->setClipRect(r.adjusted(0, 0, 1, 1), Qt::IntersectClip);
    for (const auto &l : m_layers) {
        // Each layer's pen, brush and render hints are undone before the next layer.
        p->save();
        l->paint(p);
        p->restore();
    }
    p->setRenderHint(QPainter::Antialiasing, false);
    for (const auto &m : m_yAxis->m_marks) {
        // Marks outside the y range are not drawn.
        if (!visible(m->m_lineColor) || m->m_value < m_yAxis->m_min || m->m_value > m_yAxis->m_max)
            continue;
        // Odd line widths are moved half a pixel to land on whole pixel rows.
        const double y = std::round(yPixelF(m->m_value)) + (m->m_lineWidth % 2 ? 0.5 : 0);
        p->setPen(Chart::pen(m->m_lineColor, m->m_lineWidth, m->m_dash));
        p->drawLine(QPointF(r.left(), y), QPointF(r.left() + r.width(), y));
    }
    p->restore();
    // The border goes on last, over the layers and marks.
    if (visible(pa.m_edge)) {
        p->setPen(QPen(Chart::toQColor(pa.m_edge), 1));
        p->setBrush(Qt::NoBrush);
        // Shrunk by one pixel so a 1-pixel border lies on the plot's own outer pixels.
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void XYChart::paintAxes(QPainter *p)
{
    const QRect r = m_plotArea->m_rect;
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing, false);
    // bottom and right are one past the plot's last row and column.
    const int bottom = r.top() + r.height(), right = r.left() + r.width();
    // x axis
    const Axis &xa = *m_xAxis;
    if (visible(xa.m_axisColor)) {
        p->setPen(QPen(Chart::toQColor(xa.m_axisColor), 1));
        p->drawLine(r.left(), bottom, right, bottom);
    }
    // Places are found once per paint; dropped labels have an empty box.
    const QVector<LabelPlace> xPlaces = labelPlaces(xa);
    const int xTickColor = xa.m_tickColor != Chart::DefaultColor ? xa.m_tickColor : xa.m_axisColor;
    // Ticks are drawn for every x label, even those whose text was dropped.
    for (int k = 0; m_showXLabels && k < xPlaces.size(); ++k) {
        const AxisLabel &l = xa.m_labels[k];
        if (xa.m_tickLength > 0 && visible(xTickColor)) {
            p->setPen(QPen(Chart::toQColor(xTickColor), 1));
            p->drawLine(l.coor, bottom, l.coor, bottom + xa.m_tickLength);
        }
        // Only labels given a place are written.
        if (!xPlaces[k].box.isEmpty())
            xa.m_labelStyle.paint(p, l.text, xPlaces[k].at.x(), xPlaces[k].at.y(), m_defaultFont, 0x000000,
                                  xPlaces[k].alignment);
    }
    // y axis
    const Axis &ya = *m_yAxis;
    // The primary y axis sits on the plot's right edge when m_yOnRight, else on its left.
    const int axisX = m_yOnRight ? right : r.left();
    if (visible(ya.m_axisColor)) {
        p->setPen(QPen(Chart::toQColor(ya.m_axisColor), 1));
        p->drawLine(axisX, r.top(), axisX, bottom);
    }
    // DefaultColor ticks use the axis colour.
    const int tickColor = ya.m_tickColor != Chart::DefaultColor ? ya.m_tickColor : ya.m_axisColor;
    const QVector<LabelPlace> yPlaces = labelPlaces(ya);
    for (int k = 0; k < yPlaces.size(); ++k) {
        const AxisLabel &l = ya.m_labels[k];
        if (ya.m_tickLength > 0 && visible(tickColor)) {
            p->setPen(QPen(Chart::toQColor(tickColor), 1));
            p->drawLine(axisX, l.coor, m_yOnRight ? axisX + ya.m_tickLength : axisX - ya.m_tickLength, l.coor);
        }
        ya.m_labelStyle.paint(p, l.text, yPlaces[k].at.x(), yPlaces[k].at.y(), m_defaultFont, 0x000000,
                              yPlaces[k].alignment);
    }
    // Mark texts go beside the axis, outside the plot, and only for marks inside the y range.
    for (const auto &m : ya.m_marks) {
        if (m->getText().isEmpty() || m->m_value < ya.m_min || m->m_value > ya.m_max)
            continue;
        const int y = int(std::lround(yPixelF(m->m_value)));
        m->paint(p, m->getText(), m_yOnRight ? axisX + 2 : axisX - 2, y, m_defaultFont, 0x000000,
                 m_yOnRight ? Chart::Left : Chart::Right);
    }
    paintSecondAxes(p);
}

QVector<XYChart::LabelPlace> XYChart::labelPlaces(const Axis &axis) const
{
    // One place per label, in label order; an x label that is dropped keeps an empty box.
    QVector<LabelPlace> places(axis.m_labels.size());
    const QRect r = m_plotArea->m_rect;
    if (r.width() <= 0 || r.height() <= 0)
        return places;
    const int bottom = r.top() + r.height(), right = r.left() + r.width();
    if (&axis == m_xAxis.get()) {
        if (!m_showXLabels)
            return places;
        // Right edge of the last label kept, so the next one can be tested for overlap.
        int lastRight = INT_MIN;
        for (int k = 0; k < axis.m_labels.size(); ++k) {
            const AxisLabel &l = axis.m_labels[k];
            const QSize s = axis.m_labelStyle.measure(l.text, m_defaultFont);
            // Negative alignment ends the label offset pixels left of its tick, positive starts it
            // offset pixels right, zero centres it shifted by the offset.
            const int left = axis.m_labelAlignment < 0   ? l.coor - axis.m_labelOffset - s.width()
                             : axis.m_labelAlignment > 0 ? l.coor + axis.m_labelOffset
                                                         : l.coor + axis.m_labelOffset - s.width() / 2;
            // A label within 4 pixels of the last one kept, or reaching past either side of the
            // image, is dropped; the next label is still compared with the last one kept.
            if (left < lastRight + 4 || left < 0 || left + s.width() > getWidth())
                continue; // no overlapping or cut labels
            LabelPlace &place = places[k];
            // A negative gap sets the labels inside the plot area, that far above its bottom edge.
            if (axis.m_labelGap < 0) {
                place.at = QPoint(left, bottom + axis.m_labelGap);
                place.alignment = Chart::BottomLeft;
            } else {
                // Otherwise labels sit below the ticks, m_labelGap pixels further down.
                place.at = QPoint(left, bottom + axis.m_tickLength + axis.m_labelGap);
                place.alignment = Chart::TopLeft;
            }
            place.box = axis.m_labelStyle.boxFor(l.text, place.at.x(), place.at.y(), m_defaultFont, place.alignment);
            // Only kept labels move the overlap limit.
            lastRight = left + s.width();
        }
    } else if (&axis == m_yAxis.get()) {
        const int axisX = m_yOnRight ? right : r.left();
        // Labels sit past the ticks by m_labelGap pixels.
        const int gap = axis.m_tickLength + axis.m_labelGap;
        for (int k = 0; k < axis.m_labels.size(); ++k) {
            const AxisLabel &l = axis.m_labels[k];
            // Labels at the ends are kept inside the plot's height, so stacked charts do not overlap.
            const int half = axis.m_labelStyle.measure(l.text, m_defaultFont).height() / 2;
            LabelPlace &place = places[k];
            // The row is clamped so the text stays inside the plot's rows: top 20, bottom 220 and
            // half height 6 allow rows 26 to 214. qMax covers a plot shorter than the text.
            place.at = QPoint(m_yOnRight ? axisX + gap : axisX - gap,
                              qBound(r.top() + half, l.coor, qMax(r.top() + half, bottom - half)));
            place.alignment = m_yOnRight ? Chart::Left : Chart::Right;
            place.box = axis.m_labelStyle.boxFor(l.text, place.at.x(), place.at.y(), m_defaultFont, place.alignment);
        }
    }
    return places;
}

QVector<QRect> Axis::getLabelBoxes() const
{
    // Laid out first so the boxes match the current labels; a dropped x label gives an empty
    // rectangle.
    m_chart->ensureLayoutAll();
    QVector<QRect> boxes;
    for (const XYChart::LabelPlace &place : m_chart->labelPlaces(*this))
        boxes.append(place.box);
    return boxes;
}

void XYChart::paintSecondAxes(QPainter *p)
{
    const QRect r = m_plotArea->m_rect;
    const int bottom = r.top() + r.height(), right = r.left() + r.width();
    // The tick colour when set and asked for, else the axis colour; an invisible one gives NoPen,
    // which draws nothing.
    auto pen = [](const Axis &a, bool tick) {
        const int c = tick && a.m_tickColor != Chart::DefaultColor ? a.m_tickColor : a.m_axisColor;
        return visible(c) ? QPen(Chart::toQColor(c), 1) : QPen(Qt::NoPen);
    };
    const Axis &x2 = *m_xAxis2;
    // The second x axis is the plot's top edge.
    if (visible(x2.m_axisColor)) {
        p->setPen(pen(x2, false));
        p->drawLine(r.left(), r.top(), right, r.top());
    }
    p->setPen(pen(x2, true));
    if (x2.m_tickLength > 0)
        for (const AxisLabel &l : m_xAxis->m_labels)
            p->drawLine(l.coor, r.top(), l.coor, r.top() - x2.m_tickLength);
    const Axis &y2 = *m_yAxis2;
    // The second y axis sits on the side opposite the main one, its ticks at the main y labels'
    // rows, pointing outward.
    const int axisX = m_yOnRight ? r.left() : right;
    if (visible(y2.m_axisColor)) {
        p->setPen(pen(y2, false));
        p->drawLine(axisX, r.top(), axisX, bottom);
    }
    p->setPen(pen(y2, true));
    if (y2.m_tickLength > 0)
        for (const AxisLabel &l : m_yAxis->m_labels)
            p->drawLine(axisX, l.coor, m_yOnRight ? axisX - y2.m_tickLength : axisX + y2.m_tickLength, l.coor);
}

void XYChart::paintLegend(QPainter *p)
{
    const int color = m_legendStyle.fontColor();
    // Hidden when neither the font nor the background would show.
    if (!visible(color) && !visible(m_legendBg))
        return;
    QStringList entries;
    for (const auto &l : m_layers) {
        // Candle layers have no legend entries.
        if (l->m_type == Layer::CandleStickLayer)
            continue;
        for (const auto &ds : l->m_dataSets) {
            // Only named data sets appear in the legend.
            if (ds->getDataName().isEmpty())
                continue;
            // The data colour as six hex digits without alpha, zero-padded: 0x33FF33 gives 33ff33,
            // 0xFF gives 0000ff.
            const QString hex =
                QString::number(quint32(ds->getDataColor()) & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0'));
            // Each entry is an 8-pixel square swatch in the data colour, then the name.
            entries << QStringLiteral("<*img=@square,width=8,color=%1*> %2").arg(hex, ds->getDataName());
        }
    }
    if (entries.isEmpty())
        return;
    // A copy, so the legend background does not change the stored style.
    TextBox box = m_legendStyle;
    box.setBackground(m_legendBg, Chart::Transparent);
    const QRect r = m_plotArea->m_rect;
    // Entries sit on one line three spaces apart, at the plot's top-left corner.
    box.paint(p, entries.join(QStringLiteral("   ")), r.left() + 4, r.top() + 2, m_defaultFont, 0x000000,
              Chart::TopLeft);
}

bool XYChart::changedParts(const BaseChart &previous, QVector<QRect> *changed) const
{
    // Only two standalone XYCharts are compared; a panel, or a chart of another kind, gives false.
    const auto *o = dynamic_cast<const XYChart *>(&previous);
    return o && !m_owner && !o->m_owner && changesFrom(*o, QSize(m_width, m_height), changed);
}

namespace {

// Compares only position and text, which is all that shows on screen.
bool sameLabels(const QVector<AxisLabel> &a, const QVector<AxisLabel> &b)
{
    if (a.size() != b.size())
        return false;
    for (int k = 0; k < a.size(); ++k)
        if (a[k].coor != b[k].coor || a[k].text != b[k].text)
            return false;
    return true;
}

// The first index where two series differ (no-values alike); size when they are the same.
int firstDifference(const QVector<double> &a, const QVector<double> &b)
{
    // Only the common length is scanned: [1, 2, 3] against [1, 2, 3, 4] gives 3, [1, 5, 3] against
    // [1, 2, 3] gives 1, and identical series give INT_MAX.
    const int n = qMin(a.size(), b.size());
    const double *pa = a.constData(), *pb = b.constData();
    for (int i = 0; i < n; ++i)
        if (pa[i] != pb[i] && !(Chart::isNoValue(pa[i]) && Chart::isNoValue(pb[i])))
            return i;
    return a.size() == b.size() ? INT_MAX : n;
}

// The index of the first value drawn, or INT_MAX when there is none.
int firstValue(const QVector<double> &values)
{
    // Used when a data set changes colour, where its whole drawn line changes.
    for (int i = 0; i < values.size(); ++i)
        if (Chart::hasValue(values.at(i)))
            return i;
    return INT_MAX;
}

} // namespace

bool XYChart::changesFrom(const XYChart &o, const QSize &imageSize, QVector<QRect> *changed) const
{
    // Scales, axis labels and layer structure must be the same; only data and marks may move.
    if (o.m_plotArea->m_rect != m_plotArea->m_rect || o.m_xMin != m_xMin || o.m_xMax != m_xMax ||
        o.m_showXLabels != m_showXLabels || o.m_yOnRight != m_yOnRight || o.m_layers.size() != m_layers.size())
        return false;
    const Axis &ya = *m_yAxis, &oya = *o.m_yAxis;
    // The y scale, both axes' labels and the number of marks must also match.
    if (oya.m_min != ya.m_min || oya.m_max != ya.m_max || !sameLabels(oya.m_labels, ya.m_labels) ||
        !sameLabels(o.m_xAxis->m_labels, m_xAxis->m_labels) || oya.m_marks.size() != ya.m_marks.size())
        return false;

    // Every rectangle added below lies inside this image.
    const QRect image(QPoint(0, 0), imageSize);
    // A mark that moved or changed: its old and new rows across the image.
    for (size_t k = 0; k < ya.m_marks.size(); ++k) {
        const Mark &m = *ya.m_marks[k], &om = *oya.m_marks[k];
        if (m.m_value == om.m_value && m.m_lineColor == om.m_lineColor && m.m_lineWidth == om.m_lineWidth &&
            m.m_dash == om.m_dash && m.getText() == om.getText())
            continue;
        // The changed mark's old place comes from the old chart and its new place from this one;
        // one outside its y range adds nothing.
        for (const XYChart *c : {this, &o}) {
            const Mark &mk = c == this ? m : om;
            if (mk.m_value < c->m_yAxis->m_min || mk.m_value > c->m_yAxis->m_max)
                continue;
            const int y = int(std::lround(c->yPixelF(mk.m_value)));
            // Half the band's height: the line width plus 2 pixels, or half the text's height plus
            // 2 when the mark has text.
            int half = mk.m_lineWidth + 2;
            if (!mk.getText().isEmpty())
                half = qMax(half, mk.measure(mk.getText(), c->m_defaultFont).height() / 2 + 2);
            // The band spans the image's full width, covering the line and its text beside the
            // axis.
            changed->append(QRect(0, y - half, image.width(), 2 * half + 1));
        }
    }

    // Data: right of the first point that differs in any layer, the rows those points are drawn
    // in (see below), and the labels of the points from there on (a label kept inside the chart
    // may reach further left).
    double firstX = INT_MAX;
    // The widest room any changed layer needs around its points.
    double room = 0;
    // top starts above bottom, meaning no rows recorded yet.
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    auto rowOf = [&](double y) {
        top = qMin(top, y);
        bottom = qMax(bottom, y);
    };
    for (size_t li = 0; li < m_layers.size(); ++li) {
        const Layer &l = *m_layers[li], &ol = *o.m_layers[li];
        // A change in the layer's structure or shared drawing settings makes the whole image
        // uncertain: false.
        if (l.m_type != ol.m_type || l.m_dataSets.size() != ol.m_dataSets.size() || l.m_xOffset != ol.m_xOffset ||
            l.m_xData != ol.m_xData || l.m_lineWidth != ol.m_lineWidth || l.m_dataWidth != ol.m_dataWidth ||
            l.m_borderColor != ol.m_borderColor || l.m_bandFill != ol.m_bandFill ||
            l.m_zones.size() != ol.m_zones.size() || bool(l.m_labelStyle) != bool(ol.m_labelStyle))
            return false;
        // Slot and width are worked out exactly as paint does, so the room matches what was drawn.
        const double slot = m_xMax > m_xMin ? m_plotArea->m_rect.width() / (m_xMax - m_xMin) : 0;
        const int dataWidth = l.m_dataWidth > 0 ? l.m_dataWidth : qMax(1, int(std::lround(slot * 0.6)));
        // Room around a line for its width and anti-aliasing.
        double layerRoom = l.m_lineWidth + 3;
        if (l.m_type == Layer::BarLayer || l.m_type == Layer::CandleStickLayer)
            layerRoom = qMax(layerRoom, dataWidth / 2.0 + l.m_lineWidth + 2);
        int first = INT_MAX;
        for (size_t di = 0; di < l.m_dataSets.size(); ++di) {
            const DataSet &d = *l.m_dataSets[di], &od = *ol.m_dataSets[di];
            // A new symbol, symbol size or name changes too much to track.
            if (d.m_symbol != od.m_symbol || d.m_symbolSize != od.m_symbolSize || d.m_name != od.m_name)
                return false;
            // Symbols reach half their size around each point.
            if (d.m_symbol != Chart::NoSymbol || l.m_type == Layer::ScatterLayer)
                layerRoom = qMax(layerRoom, d.m_symbolSize / 2.0 + 3);
            first = qMin(first, firstDifference(d.m_values, od.m_values));
            // A new colour (the live price mark follows the tick's direction) changes the data
            // set from its first point drawn on either chart; a named one's legend too.
            if (d.m_color != od.m_color || d.m_edgeColor != od.m_edgeColor) {
                if (!d.m_name.isEmpty())
                    return false;
                // An unnamed one is redrawn from its first drawn point on either chart.
                first = qMin(first, qMin(firstValue(d.m_values), firstValue(od.m_values)));
            }
        }
        // A new label text or style changes every label of the layer.
        const bool sameLabels = l.m_labelFormat == ol.m_labelFormat &&
                                (!l.m_labelStyle || l.m_labelStyle->sameStyle(*ol.m_labelStyle));
        // A new label format or style affects every label of the layer, from index 0.
        const int firstLabel = sameLabels ? first : 0;
        // Nothing in this layer changed.
        if (firstLabel == INT_MAX)
            continue;
        if (!l.m_xData.isEmpty()) {
            // With x data the changed points may lie anywhere along the axis, so the whole image
            // is returned.
            changed->append(image); // scattered x values: no left-to-right order to go by
            return true;
        }
        if (first != INT_MAX) {
            room = qMax(room, layerRoom);
            // Indices become x values through the layer's offset, so layers with different offsets
            // share one strip.
            firstX = qMin(firstX, double(l.m_xOffset + first));
            // A line, a candle or a symbol only changes the rows between where its changed
            // points were drawn and where they are now, with the segment into the first one; an
            // area's fill likewise, as long as the same points are drawn (below both lines it is
            // the same fill). Bars reach from their base, zones from their threshold, and an area
            // whose drawn points came or went from its base: those take the plot's full height.
            const int from = qMax(0, first - 1);
            bool toBase = l.m_type == Layer::BarLayer || !l.m_zones.isEmpty();
            for (size_t di = 0; di < l.m_dataSets.size(); ++di) {
                const DataSet &d = *l.m_dataSets[di], &od = *ol.m_dataSets[di];
                // Runs over the longer of old and new, so points that appeared or vanished count
                // too.
                const int n = qMax(d.getValueCount(), od.getValueCount());
                for (int i = from; i < n; ++i) {
                    const double v = d.getValue(i), ov = od.getValue(i);
                    // Each point adds its new row from this chart and its old row from the other
                    // chart.
                    if (hasValue(v))
                        rowOf(yPixelF(v));
                    if (hasValue(ov))
                        rowOf(o.yPixelF(ov));
                    // An area point that appeared or vanished changes the fill down to its base.
                    if (l.m_type == Layer::AreaLayer && hasValue(v) != hasValue(ov))
                        toBase = true;
                }
            }
            // A change that reaches the base takes in the plot's full height.
            if (toBase) {
                rowOf(m_plotArea->m_rect.top());
                rowOf(m_plotArea->m_rect.top() + m_plotArea->m_rect.height());
            }
        }
        // Labels of the changed points, as either chart places them.
        if (l.m_labelStyle) {
            // Both old and new label boxes are added, each grown by 2 pixels, from the first
            // changed point on.
            for (const XYChart *c : {this, &o}) {
                const Layer &cl = c == this ? l : ol;
                for (const auto &ds : cl.m_dataSets)
                    for (int i = firstLabel; i < ds->getValueCount(); ++i) {
                        const double v = ds->getValue(i);
                        if (!hasValue(v))
                            continue;
                        changed->append(cl.m_labelStyle
                                            ->boxFor(fillTemplate(cl.m_labelFormat, v), int(std::lround(cl.xPixel(i))),
                                                     int(std::lround(c->yPixelF(v))), c->m_defaultFont, -1, image)
                                            .adjusted(-2, -2, 2, 2));
                    }
            }
        }
    }
    // firstX stays at INT_MAX when no data point changed.
    if (firstX < INT_MAX) {
        // The segment into the first changed point changes too.
        const int left = int(std::floor(xPixelF(firstX - 1) - room));
        // The strip runs from there to the image's right edge.
        QRect strip(QPoint(qMax(0, left), 0), QPoint(image.right(), image.bottom()));
        // When rows were recorded the strip is limited to them, grown by the room; otherwise it
        // keeps the image's full height.
        if (top <= bottom)
            strip &= QRect(QPoint(0, int(std::floor(top - room))), QPoint(image.right(), int(std::ceil(bottom + room))));
        changed->append(strip);
    }
    return true;
}
