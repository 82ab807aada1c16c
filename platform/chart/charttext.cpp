/*
 * Turns chart text markup into laid-out paint operations, and records drawing calls on a layer
 * image that is painted lazily. parse builds a tree of blocks and items from the <*tag*> markup.
 * layoutBlock measures and wraps that tree into Op records placed relative to the text's top-left
 * corner, and ChartText keeps the result in a per-thread cache that equal inputs share. DrawArea
 * appends each drawing call with a padded bounding box; flush clears and repaints only the boxes
 * of differing calls when the old and new call lists match one for one, and everything otherwise.
 * A per-thread spare hands a released image and its painted calls to the next DrawArea of the same
 * size.
 */
#include "charttext.h"

#include <cstring>

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVector>

#include <cmath>
#include <memory>

namespace {

// Character formatting in effect for a run of text; size is in points and goes to Chart::font, and
// an invalid or fully transparent bg means no background fill.
struct Style
{
    QString font;
    double size = 8;
    QColor color;
    QColor bg;
};

struct Block;

// One parsed element of a block: a text run, a symbol image (symbol, w, h, fill, edge), a nested
// block (block), or a line break whose style only sets the height of an otherwise empty line.
struct Item
{
    enum Kind
    {
        Text,
        Image,
        Sub,
        Break
    } kind = Text;
    QString text;
    Style style;
    int symbol = Chart::SquareSymbol;
    int w = 0, h = 0;
    QColor fill, edge;
    std::shared_ptr<Block> block;
};

// A <*block*> box. maxWidth, or failing that width, sets the wrap limit; width is also a minimum
// box width; margin pads all four sides; valign places non-image atoms within their line's height.
struct Block
{
    int maxWidth = 0;
    int width = 0;
    int margin = 0;
    enum VAlign
    {
        Top,
        Middle,
        Bottom
    } valign = Bottom;
    enum HAlign
    {
        HLeft,
        HCenter,
        HRight
    } halign = HLeft;
    QColor bg, edge;
    QVector<Item> items;
};

// One thing to paint, in coordinates relative to the text's top-left corner.
struct Op
{
    // Fill and Frame cover rect, Text draws its baseline at rect.top() + ascent, and Symbol is
    // centred in rect with color as fill and edge as outline.
    enum Kind
    {
        Text,
        Fill,
        Frame,
        Symbol
    } kind = Text;
    QRectF rect;
    QString text;
    QFont font;
    int ascent = 0;
    QColor color, edge;
    int symbol = 0;
};

// Reads a hex 0xAARRGGBB value (inverted alpha) such as "ff0000" for red; an empty or non-hex
// string returns fallback unchanged.
QColor parseColor(const QString &v, const QColor &fallback)
{
    bool ok = false;
    const uint c = v.trimmed().toUInt(&ok, 16);
    if (!ok)
        return fallback;
    return Chart::toQColor(int(c));
}

// Image names are matched without regard to case; any name not listed, including an empty one,
// becomes a square.
int symbolFor(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("@triangle"))
        return Chart::TriangleSymbol;
    if (n == QLatin1String("@invertedtriangle"))
        return Chart::InvertedTriangleSymbol;
    if (n == QLatin1String("@diamond"))
        return Chart::DiamondSymbol;
    if (n == QLatin1String("@circle"))
        return Chart::CircleSymbol;
    return Chart::SquareSymbol;
}

struct Tag
{
    QString name, value;
    QHash<QString, QString> attrs;
};

// Splits a tag body on commas. The first part gives the tag name (lower-cased) and its value, and
// later parts become attributes. Example: "font=arial.ttf,size=10,color=ff0000" gives name "font",
// value "arial.ttf", and attributes size and color. Values keep their case, and a repeated
// attribute keeps its last value.
Tag parseTag(const QString &body)
{
    Tag t;
    const QStringList parts = body.split(QLatin1Char(','));
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        const int eq = p.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? p : p.left(eq)).trimmed().toLower();
        const QString val = eq < 0 ? QString() : p.mid(eq + 1).trimmed();
        if (i == 0) {
            t.name = key;
            t.value = val;
        } else {
            t.attrs.insert(key, val);
        }
    }
    return t;
}

// Parses markup into a root block.
std::shared_ptr<Block> parse(const QString &markup, const Style &base)
{
    auto root = std::make_shared<Block>();
    struct Open
    {
        bool isBlock;
        Block *block;
        Style style;
    };
    QVector<Open> stack;
    // Style entries are searched past block entries, so a style opened outside a block still
    // applies inside it; the Style stored with a block entry is never read.
    auto currentStyle = [&]() {
        for (int i = stack.size() - 1; i >= 0; --i)
            if (!stack[i].isBlock)
                return stack[i].style;
        return base;
    };
    auto currentBlock = [&]() {
        for (int i = stack.size() - 1; i >= 0; --i)
            if (stack[i].isBlock)
                return stack[i].block;
        return root.get();
    };
    // Each '\n' becomes a Break item and empty pieces add no text. Example: "a\n\nb" gives Text a,
    // Break, Break, Text b.
    auto addText = [&](const QString &text) {
        if (text.isEmpty())
            return;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                Item br;
                br.kind = Item::Break;
                br.style = currentStyle();
                currentBlock()->items.append(br);
            }
            if (!lines[i].isEmpty()) {
                Item it;
                it.text = lines[i];
                it.style = currentStyle();
                currentBlock()->items.append(it);
            }
        }
    };

    int i = 0;
    // A "<*" without a closing "*>" ends parsing, and the remaining text, including the "<*", is
    // kept as plain text.
    while (i < markup.size()) {
        const int open = markup.indexOf(QLatin1String("<*"), i);
        if (open < 0) {
            addText(markup.mid(i));
            break;
        }
        const int close = markup.indexOf(QLatin1String("*>"), open + 2);
        if (close < 0) {
            addText(markup.mid(i));
            break;
        }
        addText(markup.mid(i, open - i));
        i = close + 2;
        // i already points past the tag, so unknown tags are dropped without leaving any text
        // behind.
        const Tag tag = parseTag(markup.mid(open + 2, close - open - 2));
        if (tag.name == QLatin1String("/")) {
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (tag.name == QLatin1String("/font")) {
            for (int k = stack.size() - 1; k >= 0; --k)
                if (!stack[k].isBlock) {
                    stack.remove(k);
                    break;
                }
        } else if (tag.name == QLatin1String("/block")) {
            for (int k = stack.size() - 1; k >= 0; --k)
                if (stack[k].isBlock) {
                    stack.remove(k);
                    break;
                }
        } else if (tag.name == QLatin1String("font") || tag.name == QLatin1String("color") ||
                   tag.name == QLatin1String("size") || tag.name == QLatin1String("bgcolor")) {
            // The new style starts from the current one and changes only what the tag names. In
            // "<*color=ff0000*>" the tag's own value is filed under its name; in
            // "<*font,size=10*>" an empty font value keeps the font and sets only the size.
            Style s = currentStyle();
            QHash<QString, QString> attrs = tag.attrs;
            if (tag.name == QLatin1String("font")) {
                if (!tag.value.isEmpty())
                    s.font = tag.value;
            } else {
                attrs.insert(tag.name, tag.value);
            }
            if (attrs.contains(QStringLiteral("color")))
                s.color = parseColor(attrs.value(QStringLiteral("color")), s.color);
            if (attrs.contains(QStringLiteral("bgcolor")))
                s.bg = parseColor(attrs.value(QStringLiteral("bgcolor")), s.bg);
            if (attrs.contains(QStringLiteral("size"))) {
                bool ok = false;
                const double v = attrs.value(QStringLiteral("size")).toDouble(&ok);
                // Sizes that are not numbers, or not positive, leave the inherited size.
                if (ok && v > 0)
                    s.size = v;
            }
            stack.append({false, nullptr, s});
        } else if (tag.name == QLatin1String("block")) {
            auto b = std::make_shared<Block>();
            const QString va = tag.attrs.value(QStringLiteral("valign")).toLower();
            // Any valign other than "top" or "center", including a missing one, gives Bottom;
            // likewise any halign other than "center" or "right" gives left.
            b->valign = va == QLatin1String("top")      ? Block::Top
                        : va == QLatin1String("center") ? Block::Middle
                                                        : Block::Bottom;
            const QString ha = tag.attrs.value(QStringLiteral("halign")).toLower();
            b->halign = ha == QLatin1String("center")  ? Block::HCenter
                        : ha == QLatin1String("right") ? Block::HRight
                                                       : Block::HLeft;
            // Missing or non-numeric attributes read as 0, which means no wrap limit, no fixed
            // width and no margin.
            b->maxWidth = tag.attrs.value(QStringLiteral("maxwidth")).toInt();
            b->width = tag.attrs.value(QStringLiteral("width")).toInt();
            b->margin = tag.attrs.value(QStringLiteral("margin")).toInt();
            b->bg = parseColor(tag.attrs.value(QStringLiteral("bgcolor")), QColor());
            b->edge = parseColor(tag.attrs.value(QStringLiteral("edgecolor")), QColor());
            Item it;
            it.kind = Item::Sub;
            it.block = b;
            it.style = currentStyle();
            currentBlock()->items.append(it);
            // Items that follow go into the new block until a "/block" or "/" tag removes this
            // entry.
            stack.append({true, b.get(), Style()});
        } else if (tag.name == QLatin1String("img")) {
            Item it;
            it.kind = Item::Image;
            it.style = currentStyle();
            it.symbol = symbolFor(tag.value);
            const int w = tag.attrs.value(QStringLiteral("width")).toInt();
            const int h = tag.attrs.value(QStringLiteral("height")).toInt();
            // Default size is 8 by 8, and a missing height copies the width. The fill defaults to
            // the current text colour and the edge to the fill.
            it.w = w > 0 ? w : 8;
            it.h = h > 0 ? h : it.w;
            it.fill = parseColor(tag.attrs.value(QStringLiteral("color")), it.style.color);
            it.edge = parseColor(tag.attrs.value(QStringLiteral("edgecolor")), it.fill);
            currentBlock()->items.append(it);
        } else if (tag.name == QLatin1String("br")) {
            Item br;
            br.kind = Item::Break;
            br.style = currentStyle();
            currentBlock()->items.append(br);
        }
    }
    return root;
}

// Caches QFonts by name and size for a single layout, since every text run asks for its style's
// font.
struct Fonts
{
    QHash<QString, QFont> fonts;
    const QFont &get(const Style &s)
    {
        const QString key = s.font + QLatin1Char('|') + QString::number(s.size);
        auto it = fonts.find(key);
        if (it == fonts.end())
            it = fonts.insert(key, Chart::font(s.font, s.size));
        return *it;
    }
};

// A laid-out text: paint ops relative to the top-left corner, the box size, and the plain text
// with its line breaks.
struct Laid
{
    QVector<Op> ops;
    int w = 0, h = 0;
    QString plain;
};

// Lays out a block; op coordinates are relative to the block's top-left corner.
Laid layoutBlock(const Block &b, Fonts &fonts)
{
    // An unbreakable piece for line filling: a run of spaces, a run of other characters, an image,
    // a whole nested block, or a break.
    struct Atom
    {
        int w = 0, h = 0;
        bool space = false, brk = false;
        QVector<Op> ops; // relative to the atom's top-left
        int ascent = 0;
        bool text = false;
    };
    QVector<Atom> atoms;
    Laid out;
    for (const Item &it : b.items) {
        if (it.kind == Item::Break) {
            Atom a;
            a.brk = true;
            // A break takes its style's font height so that a blank line still has a height.
            a.h = QFontMetrics(fonts.get(it.style)).height();
            atoms.append(a);
            out.plain += QLatin1Char('\n');
        } else if (it.kind == Item::Text) {
            const QFont &f = fonts.get(it.style);
            const QFontMetrics fm(f);
            out.plain += it.text;
            // Split into runs of spaces and of other characters; wrapping happens at spaces.
            int k = 0;
            while (k < it.text.size()) {
                const bool sp = it.text.at(k) == QLatin1Char(' ');
                int e = k;
                while (e < it.text.size() && (it.text.at(e) == QLatin1Char(' ')) == sp)
                    ++e;
                const QString run = it.text.mid(k, e - k);
                Atom a;
                a.space = sp;
                a.text = true;
                a.w = fm.horizontalAdvance(run);
                a.h = fm.height();
                a.ascent = fm.ascent();
                // The background is filled per run, spaces included, so a coloured background
                // stays continuous across words.
                if (it.style.bg.isValid() && it.style.bg.alpha() > 0) {
                    Op fill;
                    fill.kind = Op::Fill;
                    fill.rect = QRectF(0, 0, a.w, a.h);
                    fill.color = it.style.bg;
                    a.ops.append(fill);
                }
                // Space runs, and text whose colour is fully transparent, get no Text op but still
                // take up their width.
                if (!sp && it.style.color.alpha() > 0) {
                    Op t;
                    t.kind = Op::Text;
                    t.rect = QRectF(0, 0, a.w, a.h);
                    t.text = run;
                    t.font = f;
                    t.ascent = fm.ascent();
                    t.color = it.style.color;
                    a.ops.append(t);
                }
                atoms.append(a);
                k = e;
            }
        } else if (it.kind == Item::Image) {
            Atom a;
            a.w = it.w;
            a.h = it.h;
            Op s;
            s.kind = Op::Symbol;
            s.rect = QRectF(0, 0, it.w, it.h);
            s.color = it.fill;
            s.edge = it.edge;
            s.symbol = it.symbol;
            a.ops.append(s);
            atoms.append(a);
        } else if (it.kind == Item::Sub && it.block) {
            // A nested block is laid out first and placed as a single atom, so its ops keep
            // offsets relative to its own corner until they are translated below.
            const Laid sub = layoutBlock(*it.block, fonts);
            out.plain += sub.plain;
            Atom a;
            a.w = sub.w;
            a.h = sub.h;
            a.ops = sub.ops;
            atoms.append(a);
        }
    }

    // maxWidth wins over width, and both lose the margins. Example: maxwidth=100 with margin=5
    // wraps at 90; 0 means lines never wrap.
    const int limit = b.maxWidth > 0 ? b.maxWidth - 2 * b.margin : (b.width > 0 ? b.width - 2 * b.margin : 0);
    struct Placed
    {
        int atom, x;
    };
    QVector<QVector<Placed>> lines(1);
    QVector<int> lineW(1, 0), lineH(1, 0);
    bool wrapped = false;
    for (int i = 0; i < atoms.size(); ++i) {
        const Atom &a = atoms[i];
        if (a.brk) {
            // An empty line takes its height from the break that ends it.
            if (lineH.last() == 0)
                lineH.last() = a.h;
            lines.append(QVector<Placed>());
            lineW.append(0);
            lineH.append(0);
            wrapped = false;
            continue;
        }
        // Only a non-empty line wraps, so an atom wider than the limit sits alone on its own line
        // and overflows it.
        if (limit > 0 && !lines.last().isEmpty() && lineW.last() + a.w > limit) {
            lines.append(QVector<Placed>());
            lineW.append(0);
            lineH.append(0);
            wrapped = true;
        }
        // wrapped stays true while spaces are dropped, so consecutive space atoms from different
        // styles are all dropped at the start of a wrapped line.
        if (a.space && wrapped && lines.last().isEmpty())
            continue; // spaces at a wrap are dropped
        lines.last().append({i, lineW.last()});
        lineW.last() += a.w;
        lineH.last() = qMax(lineH.last(), a.h);
        wrapped = false;
    }

    int contentW = 0, contentH = 0;
    for (int l = 0; l < lines.size(); ++l) {
        contentW = qMax(contentW, lineW[l]);
        contentH += lineH[l];
    }
    // width is a minimum inner width that content can exceed. Example: width=50, margin=2, content
    // 60 gives a box 64 wide; with content 30 the box is 50.
    const int boxW = (b.width > 0 ? qMax(b.width - 2 * b.margin, contentW) : contentW) + 2 * b.margin;
    out.w = boxW;
    out.h = contentH + 2 * b.margin;
    // Appended before any content, so the block background is painted under it.
    if (b.bg.isValid() && b.bg.alpha() > 0) {
        Op fill;
        fill.kind = Op::Fill;
        fill.rect = QRectF(0, 0, out.w, out.h);
        fill.color = b.bg;
        out.ops.append(fill);
    }
    int y = b.margin;
    for (int l = 0; l < lines.size(); ++l) {
        int dx = b.margin;
        const int inner = boxW - 2 * b.margin;
        if (b.halign == Block::HCenter)
            dx += (inner - lineW[l]) / 2;
        else if (b.halign == Block::HRight)
            dx += inner - lineW[l];
        for (const Placed &p : lines[l]) {
            const Atom &a = atoms[p.atom];
            int dy;
            // An atom holding just one Symbol op is centred vertically in its line whatever the
            // block's valign; by default other atoms have their bottoms aligned with the line's
            // bottom.
            if (!a.text && a.ops.size() == 1 && a.ops[0].kind == Op::Symbol)
                dy = (lineH[l] - a.h) / 2; // images sit in the middle of the text line
            else if (b.valign == Block::Top)
                dy = 0;
            else if (b.valign == Block::Middle)
                dy = (lineH[l] - a.h) / 2;
            else
                dy = lineH[l] - a.h;
            for (Op op : a.ops) {
                op.rect.translate(dx + p.x, y + dy);
                out.ops.append(op);
            }
        }
        y += lineH[l];
    }
    // Appended last, so the frame is drawn over the content.
    if (b.edge.isValid() && b.edge.alpha() > 0) {
        Op frame;
        frame.kind = Op::Frame;
        frame.rect = QRectF(0, 0, out.w, out.h);
        frame.color = b.edge;
        out.ops.append(frame);
    }
    return out;
}

} // namespace

struct ChartText::Impl
{
    Laid laid;
};

ChartText::ChartText() = default;

ChartText::ChartText(const QString &markup, const QString &fontName, double fontSize, int color)
{
    // Charts lay out the same axis labels, legends and price texts on every redraw: a laid-out
    // text is kept and shared (it is never changed once laid out).
    thread_local QHash<QString, QSharedPointer<const Impl>> laidOut;
    // U+001F separates the fields so that different inputs cannot join into the same key, and 17
    // significant digits keep nearly equal font sizes apart.
    const QString key = markup + QChar(0x1F) + fontName + QChar(0x1F) + QString::number(fontSize, 'g', 17) +
                        QChar(0x1F) + QString::number(color);
    const auto found = laidOut.constFind(key);
    if (found != laidOut.constEnd()) {
        d = found.value();
        return;
    }
    Style base;
    base.font = fontName;
    // A size of zero or below becomes 8, and the colour falls back to black.
    base.size = fontSize > 0 ? fontSize : 8;
    base.color = Chart::toQColor(color, Qt::black);
    const std::shared_ptr<Block> root = parse(markup, base);
    Fonts fonts;
    auto impl = QSharedPointer<Impl>::create();
    impl->laid = layoutBlock(*root, fonts);
    d = impl;
    // The cache is emptied completely at 1024 entries; texts already built keep their shared
    // layout.
    if (laidOut.size() >= 1024)
        laidOut.clear();
    laidOut.insert(key, d);
}

int ChartText::getWidth() const
{
    return d ? d->laid.w : 0;
}

int ChartText::getHeight() const
{
    return d ? d->laid.h : 0;
}

// True as well for text that produced no ops, such as spaces only with no background.
bool ChartText::isEmpty() const
{
    return !d || d->laid.ops.isEmpty();
}

QString ChartText::plainText() const
{
    return d ? d->laid.plain : QString();
}

// The anchor (x, y) is placed on the box by keypad position. Example: TopRight with x=100 and
// width 40 gives left 60, top y. 0 and any other value outside 1 to 9 act as TopLeft.
QPoint ChartText::topLeftFor(int x, int y, int width, int height, int alignment)
{
    int left = x, top = y;
    switch (alignment) {
    case Chart::TopCenter:
    case Chart::Center:
    case Chart::BottomCenter:
        left = x - width / 2;
        break;
    case Chart::TopRight:
    case Chart::Right:
    case Chart::BottomRight:
        left = x - width;
        break;
    default:
        break;
    }
    switch (alignment) {
    case Chart::Left:
    case Chart::Center:
    case Chart::Right:
        top = y - height / 2;
        break;
    case Chart::BottomLeft:
    case Chart::BottomCenter:
    case Chart::BottomRight:
        top = y - height;
        break;
    default:
        break;
    }
    return QPoint(left, top);
}

void ChartText::paint(QPainter *p, int x, int y, int alignment) const
{
    if (!d || !p)
        return;
    const QPoint tl = topLeftFor(x, y, d->laid.w, d->laid.h, alignment);
    // save and restore keep the pen, brush, font and translation from leaking into the caller's
    // painter.
    p->save();
    p->translate(tl);
    for (const Op &op : d->laid.ops) {
        switch (op.kind) {
        case Op::Fill:
            p->fillRect(op.rect, op.color);
            break;
        case Op::Frame:
            p->setPen(QPen(op.color, 1));
            p->setBrush(Qt::NoBrush);
            // The half-pixel inset keeps a one-pixel pen inside the box instead of straddling its
            // edge.
            p->drawRect(op.rect.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case Op::Text:
            p->setFont(op.font);
            p->setPen(op.color);
            p->drawText(QPointF(op.rect.left(), op.rect.top() + op.ascent), op.text);
            break;
        case Op::Symbol:
            Chart::paintSymbol(p, op.symbol, op.rect.center().x(), op.rect.center().y(), op.rect.width(),
                               op.rect.height(), op.color, op.edge);
            break;
        }
    }
    p->restore();
}

namespace {
// For Text ops, width carries the alignment; textBoxes and paint read it back from there.
DrawArea::Op makeOp(DrawArea::Op::Kind kind, double x1, double y1, double x2, double y2, int color, int fill = 0,
                    int width = 0, int pattern = 0)
{
    DrawArea::Op op;
    op.kind = kind;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.color = color;
    op.fill = fill;
    op.width = width;
    op.pattern = pattern;
    return op;
}
} // namespace

void ChartText::draw(int x, int y, int alignment) const
{
    if (!m_area)
        return;
    DrawArea::Op op = makeOp(DrawArea::Op::Text, x, y, 0, 0, 0, 0, alignment);
    // The recorded copy has no area, so a draw called on it records nothing. The touched box is
    // exactly the aligned text box, and touch pads it.
    op.text = *this;
    op.text.m_area = nullptr;
    m_area->record(op, QRectF(topLeftFor(x, y, getWidth(), getHeight(), alignment), QSizeF(getWidth(), getHeight())));
}

namespace {
// The image of the last dynamic layer let go on this thread, with the drawing it shows. A chart
// rebuilt on every price change gets a new layer each time; taking over the last one's image
// spares allocating and clearing a whole chart-sized image, and where it shows the same
// drawing, painting it again.
struct SpareLayer
{
    QImage image;
    QVector<DrawArea::Op> shown;
    QRegion shownUsed;
    bool shownValid = true;
};
thread_local SpareLayer t_spare;
} // namespace

// bounds is not compared. Texts compare by shared layout identity, which the per-thread cache in
// ChartText's constructor provides for equal inputs.
bool DrawArea::Op::operator==(const Op &o) const
{
    // Laid-out texts are shared while their markup, font, size and colour are the same: the same
    // layout is the same text. Equal texts laid out apart only cost a repaint.
    return kind == o.kind && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && color == o.color &&
           fill == o.fill && width == o.width && pattern == o.pattern && text.d == o.text.d;
}

DrawArea::DrawArea(int width, int height)
{
    // Sizes are at least 1 by 1. A spare of the same size is taken over together with the calls it
    // shows, so the first flush can repaint just what changed.
    const QSize size(qMax(1, width), qMax(1, height));
    if (t_spare.image.size() == size) {
        m_image = std::move(t_spare.image);
        m_shown = std::move(t_spare.shown);
        m_shownUsed = t_spare.shownUsed;
        m_shownValid = t_spare.shownValid;
        t_spare = SpareLayer();
        return;
    }
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
}

// A null image, for example one already moved out, is not handed on. A later DrawArea on this
// thread replaces any spare that has not been used.
DrawArea::~DrawArea()
{
    if (m_image.isNull())
        return;
    t_spare.image = std::move(m_image);
    t_spare.shown = std::move(m_shown);
    t_spare.shownUsed = m_shownUsed;
    t_spare.shownValid = m_shownValid;
}

const QImage &DrawArea::image() const
{
    flush();
    return m_image;
}

// Handing out writable pixels makes the whole image count as used and unknown. Direct mode then
// paints each later call at once, and changedFrom reports the union of both used regions.
QImage &DrawArea::image()
{
    flush();
    m_used = QRegion(m_image.rect());
    m_shownUsed = m_used;
    m_shownValid = false;
    m_direct = true;
    return m_image;
}

QRect DrawArea::touch(const QRectF &r)
{
    // Padding of 2 pixels covers antialiasing and pen spread, and clipping to the image keeps the
    // memset in flush in range. Example: (10.5, 3, 4 by 4) aligns to (10, 3, 5 by 4) and pads to
    // (8, 1, 9 by 8).
    const QRect box = r.normalized().toAlignedRect().adjusted(-2, -2, 2, 2) & m_image.rect();
    m_used += box;
    return box;
}

void DrawArea::record(const Op &op, const QRectF &touched)
{
    m_ops.append(op);
    m_ops.last().bounds = touch(touched);
    if (m_direct) {
        paint(op);
        m_shownUsed = m_used;
    }
}

// Returns false when the call counts differ, and the caller then treats everything as changed.
// Otherwise parts collects both the old and the new box of each unequal pair, so the old pixels
// are cleared and the new ones drawn.
bool DrawArea::differingParts(const QVector<Op> &a, const QVector<Op> &b, QVector<QRect> *parts)
{
    if (a.size() != b.size())
        return false;
    // A pixel outside every differing call's boxes is painted by equal calls in the same order
    // on both sides.
    for (int i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i))) {
            for (const QRect &box : {a.at(i).bounds, b.at(i).bounds}) {
                if (!box.isEmpty())
                    parts->append(box);
            }
        }
    }
    return true;
}

// The region in which this drawing and other may differ, falling back to both used regions
// whenever a call-by-call comparison is not possible.
QRegion DrawArea::changedFrom(const DrawArea &other) const
{
    QVector<QRect> parts;
    if (m_direct || other.m_direct || m_image.size() != other.m_image.size() ||
        !differingParts(m_ops, other.m_ops, &parts))
        return m_used + other.m_used;
    QRegion changed;
    for (const QRect &part : qAsConst(parts))
        changed += part;
    return changed;
}

QVector<QRect> DrawArea::textBoxes() const
{
    QVector<QRect> boxes;
    for (const Op &op : m_ops)
        if (op.kind == Op::Text) {
            const int w = op.text.getWidth(), h = op.text.getHeight();
            boxes.append(QRect(ChartText::topLeftFor(int(op.x1), int(op.y1), w, h, op.width), QSize(w, h)));
        }
    return boxes;
}

// The pixels stay until the next flush, which clears the region last shown; m_shown is kept so
// that flush can still compare.
void DrawArea::clear()
{
    m_ops.clear();
    m_used = QRegion();
    m_direct = false;
}

// Painting is deferred until the image is read; an unchanged call list costs nothing.
void DrawArea::flush() const
{
    if (m_direct || (m_shownValid && m_shown == m_ops))
        return;
    // Only where the calls differ when the shown drawing can be matched call by call (a cursor
    // whose label changed keeps its line across the chart); otherwise all of it again.
    QVector<QRect> parts;
    const bool inParts = m_shownValid && differingParts(m_ops, m_shown, &parts);
    // Overlapping boxes become one (a label's old and new boxes mostly overlap): the boxes are
    // repainted one at a time, so a call is painted once in each, and must not be painted twice
    // on one pixel.
    for (bool merged = inParts; merged;) {
        merged = false;
        for (int i = 0; i < parts.size() && !merged; ++i) {
            for (int j = i + 1; j < parts.size() && !merged; ++j) {
                if (parts.at(i).intersects(parts.at(j))) {
                    parts[i] |= parts.at(j);
                    parts.removeAt(j);
                    merged = true;
                }
            }
        }
    }
    const QVector<QRect> cleared = inParts ? parts : QVector<QRect>(m_shownUsed.begin(), m_shownUsed.end());
    // Transparent is all-zero in the premultiplied format: the rows drawn on are zeroed directly.
    const int bytes = m_image.depth() / 8;
    for (const QRect &r : qAsConst(cleared))
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(m_image.scanLine(y) + r.left() * bytes, 0, size_t(r.width()) * size_t(bytes));
    // The full path repaints every call in order over the cleared region.
    if (!inParts) {
        for (const Op &op : m_ops)
            paint(op);
    } else {
        // A box at a time: a rectangular clip keeps the rasterizer to it.
        for (const QRect &r : qAsConst(parts))
            for (const Op &op : m_ops)
                if (op.bounds.intersects(r))
                    paint(op, &r);
    }
    m_shown = m_ops;
    m_shownUsed = m_used;
    m_shownValid = true;
}

// A new QPainter for each call means no render hints or pens carry over from the previous op.
void DrawArea::paint(const Op &op, const QRect *clip) const
{
    QPainter p(&m_image);
    if (clip)
        p.setClipRect(*clip);
    switch (op.kind) {
    case Op::Line: {
        // Axis-aligned lines are drawn without antialiasing for sharp edges; slanted ones are
        // antialiased.
        const bool straight = op.x1 == op.x2 || op.y1 == op.y2;
        p.setRenderHint(QPainter::Antialiasing, !straight);
        p.setPen(Chart::pen(op.color, op.width, op.pattern));
        // Half-pixel offset keeps one-pixel straight lines on one pixel row or column.
        const double o = straight && op.width % 2 == 1 ? 0.5 : 0;
        p.drawLine(QPointF(op.x1 + o, op.y1 + o), QPointF(op.x2 + o, op.y2 + o));
        break;
    }
    case Op::Rect: {
        // Corners were ordered by rect, so r is never inverted.
        const QRectF r(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2));
        const QColor fill = Chart::toQColor(op.fill, Qt::transparent);
        if (fill.alpha() > 0)
            p.fillRect(r, fill);
        const QColor edge = Chart::toQColor(op.color, Qt::transparent);
        if (edge.alpha() > 0) {
            p.setPen(QPen(edge, 1));
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        break;
    }
    case Op::Circle: {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = Chart::toQColor(op.fill, Qt::transparent);
        const QColor edge = Chart::toQColor(op.color, Qt::transparent);
        p.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.setPen(edge.alpha() > 0 ? QPen(edge, 1) : QPen(Qt::NoPen));
        // x2 and y2 hold the two radii, as circle records them.
        p.drawEllipse(QPointF(op.x1, op.y1), op.x2, op.y2);
        break;
    }
    case Op::Text:
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        op.text.paint(&p, int(op.x1), int(op.y1), op.width);
        break;
    }
}

// Fully transparent lines are not recorded at all. The box is padded by the pen width, so thick
// lines and their ends fall inside their bounds.
void DrawArea::line(double x1, double y1, double x2, double y2, int color, int width, int dashPattern)
{
    const QColor c = Chart::toQColor(color, Qt::black);
    if (c.alpha() == 0)
        return;
    record(makeOp(Op::Line, x1, y1, x2, y2, color, 0, width, dashPattern),
           QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized().adjusted(-width, -width, width, width));
}

void DrawArea::hline(int x1, int x2, int y, int color, int dashPattern)
{
    line(x1, y, x2, y, color, 1, dashPattern);
}

void DrawArea::vline(int y1, int y2, int x, int color, int dashPattern)
{
    line(x, y1, x, y2, color, 1, dashPattern);
}

void DrawArea::rect(int x1, int y1, int x2, int y2, int edgeColor, int fillColor)
{
    // Corners are ordered so that bounds and drawing agree whichever corner comes first.
    const Op op = makeOp(Op::Rect, qMin(x1, x2), qMin(y1, y2), qMax(x1, x2), qMax(y1, y2), edgeColor, fillColor);
    record(op, QRectF(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2)));
}

void DrawArea::circle(int cx, int cy, int rx, int ry, int edgeColor, int fillColor)
{
    record(makeOp(Op::Circle, cx, cy, rx, ry, edgeColor, fillColor), QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry));
}

// The returned text is bound to this area, so its draw() records it here later, once the caller
// knows its size.
ChartText DrawArea::text(const QString &markup, const QString &font, double size, int color)
{
    ChartText t(markup, font, size, color);
    t.m_area = this;
    return t;
}

QRect DrawArea::text(const QString &markup, const QString &font, double size, int color, int x, int y, int alignment)
{
    const ChartText t = text(markup, font, size, color);
    t.draw(x, y, alignment);
    return QRect(ChartText::topLeftFor(x, y, t.getWidth(), t.getHeight(), alignment),
                 QSize(t.getWidth(), t.getHeight()));
}

namespace Chart {

// Dash bytes are read from the lowest upwards and divided by the pen width, since QPen measures
// dashes in pen widths. Example: 0x0505 at width 2 gives [2.5, 2.5], which is 5 pixels each. A
// zero byte between others counts as 1, and an odd count repeats the last run so that on and off
// runs pair up.
QPen pen(int color, double width, int dashPattern)
{
    QPen p(toQColor(color, Qt::black));
    p.setWidthF(qMax(0.5, width));
    p.setCapStyle(Qt::FlatCap);
    if (dashPattern != 0) {
        QVector<qreal> dashes;
        quint32 pat = quint32(dashPattern);
        while (pat) {
            dashes.append(qMax(1u, pat & 0xFF) / p.widthF());
            pat >>= 8;
        }
        if (dashes.size() % 2)
            dashes.append(dashes.last());
        p.setDashPattern(dashes);
    }
    return p;
}

void paintSymbol(QPainter *p, int symbol, double cx, double cy, double width, double height, const QColor &fill,
                 const QColor &edge)
{
    // width and height are full extents, centred on (cx, cy).
    const double hw = width / 2, hh = height / 2;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(edge.isValid() && edge.alpha() > 0 ? QPen(edge, 1) : QPen(Qt::NoPen));
    p->setBrush(fill.isValid() && fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    QPolygonF poly;
    switch (symbol) {
    case TriangleSymbol:
        poly << QPointF(cx, cy - hh) << QPointF(cx + hw, cy + hh) << QPointF(cx - hw, cy + hh);
        p->drawPolygon(poly);
        break;
    case InvertedTriangleSymbol:
        poly << QPointF(cx - hw, cy - hh) << QPointF(cx + hw, cy - hh) << QPointF(cx, cy + hh);
        p->drawPolygon(poly);
        break;
    case DiamondSymbol:
        poly << QPointF(cx, cy - hh) << QPointF(cx + hw, cy) << QPointF(cx, cy + hh) << QPointF(cx - hw, cy);
        p->drawPolygon(poly);
        break;
    case CircleSymbol:
        p->drawEllipse(QPointF(cx, cy), hw, hh);
        break;
    case GlassSphereSymbol: {
        // The gradient centre sits up and to the left of the middle, lightened there, to give a
        // highlight.
        QRadialGradient g(QPointF(cx - hw / 3, cy - hh / 3), qMax(hw, hh) * 1.2);
        g.setColorAt(0, fill.lighter(170));
        g.setColorAt(1, fill);
        p->setBrush(fill.alpha() > 0 ? QBrush(g) : QBrush(Qt::NoBrush));
        p->drawEllipse(QPointF(cx, cy), hw, hh);
        break;
    }
    case CrossSymbol: {
        // The cross is drawn in the fill colour, with a stroke a quarter of the width and at least
        // 1.
        p->setPen(QPen(fill, qMax(1.0, width / 4)));
        p->drawLine(QPointF(cx - hw, cy), QPointF(cx + hw, cy));
        p->drawLine(QPointF(cx, cy - hh), QPointF(cx, cy + hh));
        break;
    }
    case NoSymbol:
        break;
    default:
        // Square and any unknown symbol: drawn without antialiasing and one pixel smaller, so a
        // 1-pixel outline stays within width by height.
        p->setRenderHint(QPainter::Antialiasing, false);
        p->drawRect(QRectF(cx - hw, cy - hh, width - 1, height - 1));
        break;
    }
    p->restore();
}

} // namespace Chart
