/*
 * Implements chart text styling and the base chart's cycle of layout, render and cached image.
 * Layout runs lazily through ensureLayout before height, image and dynamic-layer queries, and each
 * layout drops the cached image. makeImage paints the whole chart once and caches it. renderOver
 * either paints the whole chart, reusing the previous chart's image memory when it can, or takes
 * over the previous image and repaints only the parts changedParts reports. During that partial
 * repaint, thread-local state tells TextBox::paint and subclass painting which part is being
 * drawn, through touchesRepaint, touchesRepaintColumns and repaintRun.
 */
#include "basechart.h"

#include "qchartviewer.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

namespace {

// The part of a chart being repainted by renderOver (charts are painted on one thread at a time
// per thread).
struct Repaint
{
    // Null outside a partial repaint, which makes touchesRepaint answer true for every box.
    QRect bounds;
    int run = 0;
};
// thread_local, so charts painted on different threads do not see each other's repaint bounds.
thread_local Repaint t_repaint;
// Numbers each partial-repaint pass of renderOver on this thread.
thread_local int t_runs = 0;

} // namespace

bool TextBox::sameStyle(const TextBox &o) const
{
    return m_text == o.m_text && m_font == o.m_font && m_size == o.m_size && m_color == o.m_color && m_bg == o.m_bg &&
           m_edge == o.m_edge && m_alignment == o.m_alignment && m_dx == o.m_dx && m_dy == o.m_dy &&
           m_margin == o.m_margin;
}

void TextBox::setBackground(int color, int edgeColor)
{
    m_bg = color;
    m_edge = edgeColor;
}

ChartText TextBox::layout(const QString &text, const QString &defaultFont, int defaultColor) const
{
    const QString font = m_font.isEmpty() ? defaultFont : m_font;
    return ChartText(text, font, m_size, m_color == Chart::DefaultColor ? defaultColor : m_color);
}

QSize TextBox::measure(const QString &text, const QString &defaultFont) const
{
    const ChartText t = layout(text, defaultFont);
    // The margin counts only when a visible background or edge is drawn, so plain text is measured
    // tight.
    const bool box =
        Chart::toQColor(m_bg, Qt::transparent).alpha() > 0 || Chart::toQColor(m_edge, Qt::transparent).alpha() > 0;
    const int m = box ? m_margin : 0;
    return QSize(t.getWidth() + 2 * m, t.getHeight() + 2 * m);
}

QRect TextBox::boxFor(const QString &text, int x, int y, const QString &defaultFont, int alignment,
                      const QRect &keepInside) const
{
    const QSize s = measure(text, defaultFont);
    QPoint tl =
        ChartText::topLeftFor(x + m_dx, y + m_dy, s.width(), s.height(), alignment < 0 ? m_alignment : alignment);
    if (keepInside.isValid()) {
        // The right and bottom limits are applied first and the left and top limits last. A box
        // wider than keepInside therefore sticks to its left edge. E.g. with keepInside spanning
        // columns 0..99, width 30 and x 85: min(85, 70) = 70.
        tl.setX(qMax(keepInside.left(), qMin(tl.x(), keepInside.right() + 1 - s.width())));
        tl.setY(qMax(keepInside.top(), qMin(tl.y(), keepInside.bottom() + 1 - s.height())));
    }
    return QRect(tl, s);
}

QRect TextBox::paint(QPainter *p, const QString &text, int x, int y, const QString &defaultFont, int defaultColor,
                     int alignment, const QRect &keepInside) const
{
    const QRect r = boxFor(text, x, y, defaultFont, alignment, keepInside);
    // Painting is skipped when the box, grown by one pixel, misses the part being repainted. The
    // box is still returned so callers can keep laying out.
    if (!BaseChart::touchesRepaint(r.adjusted(-1, -1, 1, 1)))
        return r;
    const ChartText t = layout(text, defaultFont, defaultColor);
    const QColor bg = Chart::toQColor(m_bg, Qt::transparent);
    const QColor edge = Chart::toQColor(m_edge, Qt::transparent);
    const bool box = bg.alpha() > 0 || edge.alpha() > 0;
    const int m = box ? m_margin : 0;
    const QPoint tl = r.topLeft();
    if (bg.alpha() > 0)
        p->fillRect(r, bg);
    if (edge.alpha() > 0) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(QPen(edge, 1));
        p->setBrush(Qt::NoBrush);
        // Shrunk by one pixel so the 1-pixel edge lies inside r instead of one past its right and
        // bottom.
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->restore();
    }
    t.paint(p, tl.x() + m, tl.y() + m, Chart::TopLeft);
    return r;
}

// Both sizes are forced to at least 1, so the chart image never has a zero dimension.
BaseChart::BaseChart(int width, int height) : m_width(qMax(1, width)), m_height(qMax(1, height)) {}

BaseChart::~BaseChart()
{
    // A viewer showing this chart forgets it, so deleting a chart a viewer holds is safe.
    const QList<QChartViewer *> viewers = m_viewers;
    for (QChartViewer *v : viewers)
        v->chartDestroyed(this);
}

int BaseChart::getWidth() const
{
    return m_width;
}

int BaseChart::getHeight() const
{
    // The height is read only after layout, because layoutChart can change it through setHeight.
    ensureLayout();
    return m_height;
}

void BaseChart::setBackground(int color, int edgeColor)
{
    m_bgColor = color;
    m_edgeColor = edgeColor;
}

void BaseChart::setDefaultFonts(const QString &normal)
{
    m_defaultFont = normal.isEmpty() ? QStringLiteral("normal") : normal;
}

TextBox *BaseChart::addTitle(const QString &text, const QString &font, double size, int color)
{
    m_title.reset(new TextBox);
    m_title->setText(text);
    m_title->setFontStyle(font);
    m_title->setFontSize(size);
    m_title->setFontColor(color);
    m_title->setAlignment(Chart::TopCenter);
    return m_title.get();
}

void BaseChart::paintTitle(QPainter *p) const
{
    if (m_title && !m_title->getText().isEmpty())
        m_title->paint(p, m_title->getText(), m_width / 2, 2, m_defaultFont);
}

void BaseChart::layout()
{
    // A layout started while one is running returns at once. This stops a coordinate query made
    // from inside layoutChart from recursing.
    if (m_inLayout)
        return;
    m_inLayout = true;
    layoutChart();
    m_inLayout = false;
    m_laidOut = true;
    // A new layout drops the cached image, so the next makeImage or renderOver paints afresh.
    m_image = QImage();
}

void BaseChart::ensureLayout() const
{
    // Lets const queries trigger the layout they depend on; the cast is needed because layout
    // changes state.
    if (!m_laidOut && !m_inLayout)
        const_cast<BaseChart *>(this)->layout();
}

void BaseChart::paintEdge(QPainter *p) const
{
    const QColor edge = Chart::toQColor(m_edgeColor, Qt::transparent);
    if (edge.alpha() > 0) {
        p->setPen(QPen(edge, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(0, 0, m_width - 1, m_height - 1);
    }
}

QImage BaseChart::makeImage()
{
    ensureLayout();
    // Painted only when nothing is cached; paintWhole stores the result in m_image.
    if (m_image.isNull())
        paintWhole(QImage());
    return m_image;
}

void BaseChart::paintWhole(QImage buffer)
{
    // The buffer is reused only when both its size and its premultiplied ARGB format match;
    // otherwise a new image is allocated.
    if (buffer.size() == QSize(m_width, m_height) && buffer.format() == QImage::Format_ARGB32_Premultiplied)
        m_image = std::move(buffer);
    else
        m_image = QImage(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    // The background goes first (white for DefaultColor), then the subclass content, then the edge
    // on top.
    m_image.fill(Chart::toQColor(m_bgColor, Qt::white));
    QPainter p(&m_image);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintChart(&p);
    paintEdge(&p);
    ++m_renderCount;
}

bool BaseChart::isOpaque() const
{
    return Chart::toQColor(m_bgColor, Qt::white).alpha() == 255;
}

bool BaseChart::changedParts(const BaseChart &, QVector<QRect> *) const
{
    return false;
}

QRegion BaseChart::renderOver(BaseChart *previous)
{
    ensureLayout();
    QVector<QRect> parts;
    // A partial repaint needs all of these: a distinct previous that holds a rendered image of
    // this size, no image of its own yet, the same background and edge colours, and changedParts
    // confirming that the difference fits in parts. The comma expression lays out previous before
    // changedParts compares the two.
    const bool reuse = previous && previous != this && m_image.isNull() && !previous->m_image.isNull() &&
                       previous->m_image.size() == QSize(m_width, m_height) && previous->m_bgColor == m_bgColor &&
                       previous->m_edgeColor == m_edgeColor && (previous->ensureLayout(), true) &&
                       changedParts(*previous, &parts);
    if (!reuse) {
        // Painted whole, over the shown image's memory when it has the size: a new chart-sized
        // image on every scale move costs its allocation and the first touch of all its pages.
        if (m_image.isNull()) {
            QImage buffer;
            // Takes previous's image memory. previous is left without an image even when the size
            // does not fit and paintWhole allocates anew.
            if (previous && previous != this)
                std::swap(buffer, previous->m_image);
            paintWhole(std::move(buffer));
        }
        // A chart that already had an image reports the whole area without repainting it.
        return QRegion(0, 0, m_width, m_height);
    }
    m_image = std::move(previous->m_image);
    previous->m_image = QImage();
    // Each part is repainted whole (background first), so parts may overlap; one inside another
    // is left out, and of equal ones (as cut to the image) all but the first.
    const QRect image(0, 0, m_width, m_height);
    QVector<QRect> inImage;
    for (const QRect &part : qAsConst(parts)) {
        const QRect r = part & image;
        if (!r.isEmpty())
            inImage.append(r);
    }
    QVector<QRect> rects;
    QRegion changed;
    for (int i = 0; i < inImage.size(); ++i) {
        const QRect &r = inImage.at(i);
        bool inside = false;
        for (int j = 0; j < inImage.size() && !inside; ++j)
            inside = j != i && inImage.at(j).contains(r) && (inImage.at(j) != r || j < i);
        if (!inside)
            rects.append(r);
        // The returned region still covers every part, including those dropped from rects.
        changed += r;
    }
    // One part at a time: a rectangular clip keeps the rasterizer to that part.
    const int run = ++t_runs == 0 ? ++t_runs : t_runs;
    for (const QRect &r : rects) {
        QPainter p(&m_image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setClipRect(r);
        // Source composition makes the background replace the old pixels even when it is
        // translucent. Normal blending then applies to the chart itself.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(r, Chart::toQColor(m_bgColor, Qt::white));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Publishes the bounds and run for paintChart and paintEdge. The reset afterwards makes
        // any later painting count as whole-chart painting.
        t_repaint.bounds = r;
        t_repaint.run = run;
        paintChart(&p);
        paintEdge(&p);
        t_repaint = Repaint();
    }
    ++m_renderCount;
    return changed;
}

bool BaseChart::touchesRepaint(const QRectF &box)
{
    const QRect &r = t_repaint.bounds;
    // The row test accepts the inclusive span from top to top + height, one row past the
    // rectangle, as the column test does for columns.
    return touchesRepaintColumns(box.left(), box.right()) &&
           (r.isNull() || (box.bottom() >= r.top() && box.top() <= r.top() + r.height()));
}

bool BaseChart::touchesRepaintColumns(double left, double right)
{
    const QRect &r = t_repaint.bounds;
    return r.isNull() || (right >= r.left() && left <= r.left() + r.width());
}

int BaseChart::repaintRun()
{
    return t_repaint.run;
}

QRect BaseChart::repaintBounds()
{
    return t_repaint.bounds;
}

bool BaseChart::makeChart(const QString &path)
{
    // An empty path fails at once. A missing or unknown suffix falls back to PNG: 'chart.xyz' is
    // written as PNG under that name.
    if (path.isEmpty())
        return false;
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    const QImage img = makeImage();
    QImageWriter writer(path, format);
    return writer.write(img);
}

DrawArea *BaseChart::initDynamicLayer()
{
    ensureLayout();
    // A layer of another size is replaced; one of the same size is cleared and reused.
    if (!m_dynamic || m_dynamic->getWidth() != m_width || m_dynamic->getHeight() != m_height)
        m_dynamic.reset(new DrawArea(m_width, m_height));
    else
        m_dynamic->clear();
    return m_dynamic.get();
}

DrawArea *BaseChart::getDynamicLayer() const
{
    return m_dynamic.get();
}

void BaseChart::removeDynamicLayer()
{
    m_dynamic.reset();
}
