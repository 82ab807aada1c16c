#include "readabilitycheck.h"

#include "applicationlook.h"
#include "griddelegatelayout.h"

#include <financechart.h>
#include <qchartviewer.h>
#include <xychart.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ZubTest {

namespace {

// Protected style-option builders of Qt's widgets, reached the way a subclass would: through a
// pointer to member taken in the subclass, which may be called on any object of the base class
// (casting the object down to the subclass would not be sound).
struct TabBarAccess : QTabBar
{
    static void initStyleOptionOf(const QTabBar *bar, QStyleOptionTab *opt, int i)
    {
        (bar->*&TabBarAccess::initStyleOption)(opt, i);
    }
};
struct ItemViewAccess : QAbstractItemView
{
    static QStyleOptionViewItem viewOptionsOf(const QAbstractItemView *view)
    {
        return (view->*&ItemViewAccess::viewOptions)();
    }
};
struct StyledDelegateAccess : QStyledItemDelegate
{
    static void initStyleOptionOf(const QStyledItemDelegate *delegate, QStyleOptionViewItem *opt,
                                  const QModelIndex &index)
    {
        (delegate->*&StyledDelegateAccess::initStyleOption)(opt, index);
    }
};
struct MenuAccess : QMenu
{
    static void initStyleOptionOf(const QMenu *menu, QStyleOptionMenuItem *opt, const QAction *action)
    {
        (menu->*&MenuAccess::initStyleOption)(opt, action);
    }
};
struct LineEditAccess : QLineEdit
{
    static QRect cursorRectOf(const QLineEdit *edit) { return (edit->*&LineEditAccess::cursorRect)(); }
};

// Texts that the product's look shortens on purpose, each with the reason: the widget (or one of
// its ancestors) by object name and, for a table, the column (-1: any). Every other text that
// shows "…" or does not fit its room is reported.
struct ElisionException
{
    QString objectName;
    int column;
    QString reason;
};
const QList<ElisionException> &elisionExceptions()
{
    static const QList<ElisionException> list{
        {QStringLiteral("VakNewsListControl"), 2,
         QStringLiteral("the notice list's content column shows the first line of a notice; the whole text is its "
                        "tooltip and the copy menu's")},
        {QStringLiteral("lookInCombo"), -1,
         QStringLiteral("the save dialog's folder box draws a path longer than its field cut in the middle with "
                        "\"…\", as Qt's file dialog does with any path; the folders are its list's lines")},
    };
    return list;
}

bool elisionExcepted(QWidget *w, int column = -1)
{
    for (const ElisionException &e : elisionExceptions()) {
        if (e.column >= 0 && e.column != column)
            continue;
        for (QWidget *p = w; p; p = p->parentWidget()) {
            if (p->objectName() == e.objectName)
                return true;
        }
    }
    return false;
}

// A text that carries the ellipsis was shortened before it was set (by an elide call of the
// screen's own code), so the value the user needs is not all there.
bool shortened(const QString &text)
{
    return text.contains(QChar(0x2026));
}

constexpr double minimumContrast = 3.0;
// Pixels closer than this to the background are anti-aliasing fringe or noise, not ink.
constexpr int inkDistance = 24;
// Overflow of a text box by a pixel is the font's leading, not a cut stroke.
constexpr int clipTolerance = 1;
// A measured colour within this distance of an exception's colour is that colour.
constexpr int exceptionTolerance = 48;

double channel(int c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return int(std::sqrt(double(dr * dr + dg * dg + db * db)));
}

QColor over(const QColor &top, const QColor &below)
{
    if (top.alpha() == 255)
        return top;
    const double a = top.alphaF();
    return QColor(int(top.red() * a + below.red() * (1 - a) + 0.5),
                  int(top.green() * a + below.green() * (1 - a) + 0.5),
                  int(top.blue() * a + below.blue() * (1 - a) + 0.5));
}

QString rgbText(const QColor &c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QString plainText(QString text)
{
    // Mnemonic markers are not drawn; a tab in a menu text starts the shortcut column.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString shortText(const QString &text)
{
    QString s = text.simplified();
    if (s.size() > 24)
        s = s.left(24) + QStringLiteral("...");
    return s;
}

// A single line of text set in `line` (a box of the font's full height): only its glyphs' ink
// counts, since the font's line box reaches above and below every stroke.
QRect inked(const QFontMetrics &fm, const QString &text, const QRect &line)
{
    const QRect tight = fm.tightBoundingRect(text);
    if (tight.isEmpty())
        return line;
    return QRect(line.left(), line.top() + fm.ascent() + tight.top(), line.width(), tight.height());
}

struct Ink
{
    bool measured = false; // some pixels of the area were visible
    QColor text;
    QColor background;
    double contrast = 1.0;
};

// Measures one piece of text on the rendered pixels: the background is the commonest colour of
// the area, the text colour the mean of the pixels farthest from it (the cores of the strokes).
Ink measure(const QImage &image, const QRegion &area)
{
    Ink ink;
    QHash<QRgb, int> counts;
    QVector<QRgb> pixels;
    for (const QRect &r : area.intersected(image.rect())) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = line[x] | 0xff000000u;
                pixels.append(p);
                ++counts[p];
            }
        }
    }
    if (pixels.isEmpty())
        return ink;
    ink.measured = true;
    QRgb bg = pixels.first();
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            bg = it.key();
        }
    }
    QVector<int> far;
    for (QRgb p : qAsConst(pixels)) {
        const int d = distance(p, bg);
        if (d > inkDistance)
            far.append(d);
    }
    ink.background = QColor(bg);
    if (far.isEmpty()) {
        ink.text = ink.background;
        return ink;
    }
    // A stray pixel (an outline corner, a cursor dot) must not stand for the text: the
    // reference distance is that of the few most distant pixels, not the single farthest.
    std::sort(far.begin(), far.end(), std::greater<int>());
    const int rank = std::min<int>(far.size() - 1, std::max(1, far.size() / 20) - 1);
    const int threshold = int(far.at(rank) * 0.8);
    long r = 0, g = 0, b = 0, n = 0;
    for (QRgb p : qAsConst(pixels)) {
        if (distance(p, bg) >= threshold && distance(p, bg) > inkDistance) {
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    ink.text = QColor(int(r / n), int(g / n), int(b / n));
    const double l1 = luminance(ink.text), l2 = luminance(ink.background);
    ink.contrast = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
    return ink;
}

// The object name an exception gives for the widget: its own, or for Qt's inner parts (a
// header's viewport) that of the widget they belong to.
QString ownerName(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    }
    return {};
}

// The widget's visible region less what widgets stacked above it (later siblings of it or of its
// ancestors, such as the scroll arrows over a combo box's list) cover, in its own coordinates.
QRegion uncoveredRegion(QWidget *w)
{
    QRegion region = w->visibleRegion();
    for (QWidget *child = w; child && !child->isWindow(); child = child->parentWidget()) {
        QWidget *parent = child->parentWidget();
        if (!parent)
            break;
        const QObjectList &siblings = parent->children();
        for (int i = siblings.indexOf(child) + 1; i < siblings.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(siblings.at(i));
            if (!above || above->isWindow() || !above->isVisible())
                continue;
            region -= QRect(w->mapFrom(parent, above->geometry().topLeft()), above->size());
        }
    }
    return region;
}

// The part of the widget that every ancestor up to its window leaves on screen (a scroll area's
// viewport included), in its own coordinates.
QRect onScreenRect(QWidget *w)
{
    QRect r = w->rect();
    QPoint offset;
    for (QWidget *p = w; p->parentWidget() && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        r &= p->parentWidget()->rect().translated(-offset);
    }
    return r;
}

// The part of a widget in a scroll area that its parents inside the scrolled content leave, in
// its own coordinates.
QRect insideScrolledContent(QWidget *w)
{
    QRect r = w->rect();
    QPoint offset;
    for (QWidget *p = w; p->parentWidget() && !p->isWindow(); p = p->parentWidget()) {
        QWidget *parent = p->parentWidget();
        auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
        offset += p->pos();
        r &= parent->rect().translated(-offset);
    }
    return r;
}

// A line of a list in a scroll area: one of like widgets (the same class, the same parent) of
// which another lies wholly beyond the edge of the view that cuts this one. The list visibly goes
// on past the edge, and the user scrolls it as any list. A lone text cut there (a price, a box's
// figure) is no such line.
bool listLineAtViewEdge(QWidget *w)
{
    QWidget *view = nullptr;
    for (QWidget *p = w->parentWidget(); p && !p->isWindow() && !view; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p)
            view = p;
    }
    if (!view || !w->parentWidget())
        return false;
    const QRect seen = view->rect();
    const QRect line(w->mapTo(view, QPoint(0, 0)), w->size());
    for (QObject *o : w->parentWidget()->children()) {
        auto *other = qobject_cast<QWidget *>(o);
        if (!other || other == w || other->isHidden() || other->metaObject() != w->metaObject())
            continue;
        const QRect r(other->mapTo(view, QPoint(0, 0)), other->size());
        if ((line.bottom() > seen.bottom() && r.top() > seen.bottom()) ||
            (line.top() < seen.top() && r.bottom() < seen.top()) ||
            (line.right() > seen.right() && r.left() > seen.right()) ||
            (line.left() < seen.left() && r.right() < seen.left()))
            return true;
    }
    return false;
}

class Checker
{
public:
    explicit Checker(const QList<ReadabilityException> &exceptions) : m_exceptions(exceptions) {}

    void checkTree(QWidget *root);
    QStringList problems;

private:
    struct Frame
    {
        QWidget *root;
        QImage image;
    };

    void checkWidget(const Frame &f, QWidget *w);
    void checkLabel(const Frame &f, QLabel *label);
    void checkButton(const Frame &f, QAbstractButton *button);
    void checkIndicator(const Frame &f, QAbstractButton *button, QStyle::SubElement element);
    void checkCombo(const Frame &f, QComboBox *combo);
    void checkLineEdit(const Frame &f, QLineEdit *edit);
    void checkTabBar(const Frame &f, QTabBar *bar);
    void checkHeader(const Frame &f, QHeaderView *header);
    void checkItemView(const Frame &f, QAbstractItemView *view, const QString &name);
    void checkTextEdit(const Frame &f, QTextEdit *edit);
    void checkMenu(QMenu *menu);
    void checkChart(QChartViewer *viewer);

    // Measures the text in `box` (widget coordinates) and reports low contrast; also reports a
    // box that its widget's visible region cuts. Returns the measurement.
    Ink piece(const Frame &f, QWidget *w, const QString &name, const QString &text, const QRect &box,
              const QRect &limit, bool clipCheck = true, const QRegion &skip = {});
    void report(const QString &name, const QString &text, const QString &what);
    // Reports text under 3:1 unless an exception of the owner's object name gives its colours.
    void reportContrast(const QString &name, const QString &text, const QString &owner, const Ink &ink);
    bool excepted(const QString &objectName, const Ink &ink) const;
    static QString nameOf(QWidget *w);
    static bool insideScrollArea(QWidget *w, QWidget *root);

    QList<ReadabilityException> m_exceptions;
};

QString Checker::nameOf(QWidget *w)
{
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        return w->objectName();
    QString path = QString::fromLatin1(w->metaObject()->className());
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty())
            return p->objectName() + QLatin1Char('/') + path;
    }
    return path;
}

bool Checker::insideScrollArea(QWidget *w, QWidget *root)
{
    for (QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p)
            return true;
    }
    return false;
}

void Checker::report(const QString &name, const QString &text, const QString &what)
{
    problems.append(QStringLiteral("%1 \"%2\": %3").arg(name, shortText(text), what));
}

bool Checker::excepted(const QString &objectName, const Ink &ink) const
{
    for (const ReadabilityException &e : m_exceptions) {
        if (e.objectName != objectName)
            continue;
        const QColor bg = over(e.background, Qt::white);
        const QColor text = over(e.text, bg);
        if (distance(text.rgb(), ink.text.rgb()) <= exceptionTolerance &&
            distance(bg.rgb(), ink.background.rgb()) <= exceptionTolerance)
            return true;
    }
    return false;
}

Ink Checker::piece(const Frame &f, QWidget *w, const QString &name, const QString &text, const QRect &box,
                   const QRect &limit, bool clipCheck, const QRegion &skip)
{
    // The part of the text box that reaches the screen: inside the widget's own limit and what
    // every parent up to the window (a scroll area's viewport too) and opaque siblings leave of it.
    const QRegion visible = w->visibleRegion().intersected(limit);
    const bool scrolled = insideScrollArea(w, f.root);
    // What neighbours stacked above the widget hide of the text (a button the layout, short of
    // room, laid over a title); only the rest is measured.
    const QRegion covered =
        scrolled ? QRegion() : QRegion(box).intersected(w->visibleRegion()).subtracted(uncoveredRegion(w));
    const QRegion shown = visible.intersected(box).subtracted(skip).subtracted(covered);
    const QRect within = limit.intersected(w->rect());
    const QRect grown = within.adjusted(-clipTolerance, -clipTolerance, clipTolerance, clipTolerance);
    const QRegion cut = QRegion(box.intersected(within)).subtracted(visible);
    const QRect c = cut.boundingRect();
    const bool parentCuts = !cut.isEmpty() && c.width() > clipTolerance && c.height() > clipTolerance;
    // Text wholly scrolled out of a scroll area's view is read when the user scrolls to it (a
    // screen whose texts must show without scrolling says so with checkInView). Text partly in
    // view is cut as the user sees it, at the position the area stands in: that another position
    // would show it whole does not help the user, who sees half a figure. Only a line of a list
    // that goes on past the edge is read as the user scrolls, as in every list.
    const QRect content =
        insideScrolledContent(w).adjusted(-clipTolerance, -clipTolerance, clipTolerance, clipTolerance);
    if (scrolled && parentCuts && shown.isEmpty() && content.contains(box.intersected(within)))
        return {};
    if (clipCheck && !grown.contains(box)) {
        // A widget too small for its own text cuts it wherever it sits.
        report(name, text,
               QStringLiteral("clipped by its widget: text needs %1x%2 px, has %3x%4 px")
                   .arg(box.width())
                   .arg(box.height())
                   .arg(within.width())
                   .arg(within.height()));
    } else if (parentCuts) {
        if (scrolled && content.contains(box.intersected(within))) {
            if (!listLineAtViewEdge(w))
                report(name, text,
                       QStringLiteral("cut by the edge of its scroll area's view where it stands: %1x%2 px of the "
                                      "text out of view")
                           .arg(c.width())
                           .arg(c.height()));
        } else if (shown.isEmpty())
            report(name, text, QStringLiteral("hidden by its parent: none of the text is on screen"));
        else
            report(name, text,
                   QStringLiteral("clipped by its parent: %1x%2 px of the text hidden").arg(c.width()).arg(c.height()));
    }
    if (clipCheck && !covered.isEmpty()) {
        const QRect over = covered.boundingRect();
        if (over.width() > clipTolerance && over.height() > clipTolerance)
            report(name, text,
                   QStringLiteral("covered by a widget stacked above it: %1x%2 px of the text hidden")
                       .arg(over.width())
                       .arg(over.height()));
    }
    const QPoint offset = w->mapTo(f.root, QPoint(0, 0));
    Ink ink = measure(f.image, shown.translated(offset));
    reportContrast(name, text, ownerName(w), ink);
    return ink;
}

void Checker::reportContrast(const QString &name, const QString &text, const QString &owner, const Ink &ink)
{
    if (ink.measured && ink.contrast < minimumContrast && !excepted(owner, ink))
        report(name, text,
               QStringLiteral("contrast %1:1 (text %2 on %3)")
                   .arg(ink.contrast, 0, 'f', 2)
                   .arg(rgbText(ink.text), rgbText(ink.background)));
}

void Checker::checkLabel(const Frame &f, QLabel *label)
{
    const QString text = label->text();
    if (blank(text) || !label->pixmap(Qt::ReturnByValue).isNull() || label->movie())
        return;
    const int m = label->margin();
    const QRect cr = label->contentsRect().adjusted(m, m, -m, -m);
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const bool rich =
        label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QSize need;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (label->wordWrap())
            doc.setTextWidth(cr.width());
        need = QSize(int(std::ceil(label->wordWrap() ? doc.size().width() : doc.idealWidth())),
                     int(std::ceil(doc.size().height())));
    } else {
        const int flags = int(align) | Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
        need = label->fontMetrics().boundingRect(cr, flags, plainText(text)).size();
    }
    QRect box = QStyle::alignedRect(label->layoutDirection(), align, need, cr);
    if (shortened(text) && !elisionExcepted(label))
        report(nameOf(label), text, QStringLiteral("shortened with \"…\" before it was shown"));
    if (!rich && !label->wordWrap() && !text.contains(QLatin1Char('\n')))
        box = inked(label->fontMetrics(), plainText(text), box);
    // The label paints unclipped inside its own rectangle.
    piece(f, label, nameOf(label), text, box, label->rect());
}

void Checker::checkIndicator(const Frame &f, QAbstractButton *button, QStyle::SubElement element)
{
    // An unticked box or radio reads as empty when its inside is no darker than the panel around
    // it; a dark filled square on a light panel looks ticked (or broken).
    if (button->isChecked())
        return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.state |= QStyle::State_Off;
    const QRect ind = button->style()->subElementRect(element, &opt, button);
    if (ind.width() < 6 || ind.height() < 6)
        return;
    const QPoint offset = button->mapTo(f.root, QPoint(0, 0));
    const QRegion visible = button->visibleRegion();
    const int dx = ind.width() * 3 / 10, dy = ind.height() * 3 / 10;
    const QRect inside = ind.adjusted(dx, dy, -dx, -dy);
    const QRegion around = QRegion(ind.adjusted(-3, -3, 3, 3)).subtracted(ind).intersected(button->rect());
    const Ink in = measure(f.image, QRegion(inside).intersected(visible).translated(offset));
    const Ink out = measure(f.image, around.intersected(visible).translated(offset));
    if (!in.measured || !out.measured)
        return;
    const double lIn = luminance(in.background), lOut = luminance(out.background);
    const double contrast = (std::max(lIn, lOut) + 0.05) / (std::min(lIn, lOut) + 0.05);
    if (lIn < lOut && contrast >= minimumContrast)
        report(nameOf(button), button->text(),
               QStringLiteral("unticked box drawn as a filled square: inside %1 on %2, %3:1")
                   .arg(rgbText(in.background), rgbText(out.background))
                   .arg(contrast, 0, 'f', 2));
}

void Checker::checkButton(const Frame &f, QAbstractButton *button)
{
    if (qobject_cast<QCheckBox *>(button))
        checkIndicator(f, button, QStyle::SE_CheckBoxIndicator);
    else if (qobject_cast<QRadioButton *>(button))
        checkIndicator(f, button, QStyle::SE_RadioButtonIndicator);
    const QString text = plainText(button->text());
    if (blank(text))
        return;
    if (auto *tool = qobject_cast<QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        piece(f, button, nameOf(button), text, button->rect().adjusted(2, 2, -2, -2), button->rect(), false);
        return;
    }
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    Qt::Alignment align = Qt::AlignCenter;
    if (qobject_cast<QCheckBox *>(button)) {
        element = QStyle::SE_CheckBoxContents;
        align = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (qobject_cast<QRadioButton *>(button)) {
        element = QStyle::SE_RadioButtonContents;
        align = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto *push = qobject_cast<QPushButton *>(button)) {
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
    }
    QRect contents = button->style()->subElementRect(element, &opt, button);
    const QFontMetrics fm = button->fontMetrics();
    QSize need(fm.horizontalAdvance(text), fm.height());
    const bool hasIcon = !opt.icon.isNull() && !opt.icon.availableSizes().isEmpty();
    QRect box;
    if (hasIcon && element == QStyle::SE_PushButtonContents) {
        // Icon and text are centred together; the text follows the icon and a 4-pixel gap.
        const int total = opt.iconSize.width() + 4 + need.width();
        const int left = contents.center().x() - total / 2 + opt.iconSize.width() + 4;
        box = QRect(QPoint(left, contents.center().y() - need.height() / 2), need);
    } else {
        if (hasIcon)
            contents.setLeft(contents.left() + opt.iconSize.width() + 4);
        box = QStyle::alignedRect(button->layoutDirection(), align, need, contents);
    }
    // The label is painted into the contents but clipped only by the button itself.
    piece(f, button, nameOf(button), text, inked(fm, text, box), button->rect());
}

void Checker::checkCombo(const Frame &f, QComboBox *combo)
{
    if (!combo->isEditable() && !blank(combo->currentText())) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.frame = combo->hasFrame();
        opt.currentText = combo->currentText();
        opt.currentIcon = combo->itemIcon(combo->currentIndex());
        opt.iconSize = combo->iconSize();
        QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        if (!opt.currentIcon.isNull())
            field.setLeft(field.left() + opt.iconSize.width() + 4);
        const QFontMetrics fm = combo->fontMetrics();
        // Qt's file dialog shortens the folder's path on purpose: it is measured as drawn.
        if (elisionExcepted(combo) && qobject_cast<QFileDialog *>(combo->window()))
            opt.currentText = fm.elidedText(opt.currentText, Qt::ElideMiddle, field.width());
        const QSize need(fm.horizontalAdvance(opt.currentText), fm.height());
        const QRect box = QStyle::alignedRect(combo->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, need, field);
        // The combo box clips its text to the edit field.
        piece(f, combo, nameOf(combo), opt.currentText, inked(fm, opt.currentText, box), field);
    }
    // The list the user opens: shown for a moment, measured like any list, closed again.
    if (combo->count() == 0 || combo->view()->isVisible())
        return;
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView *view = combo->view();
    QWidget *popup = view->window();
    if (popup && popup->isVisible() && popup != f.root->window()) {
        Frame pf{popup, popup->grab().toImage().convertToFormat(QImage::Format_ARGB32)};
        checkItemView(pf, view, nameOf(combo) + QStringLiteral(" list"));
    }
    combo->hidePopup();
    QApplication::processEvents();
}

void Checker::checkLineEdit(const Frame &f, QLineEdit *edit)
{
    const bool placeholder = edit->text().isEmpty();
    const QString text = placeholder ? edit->placeholderText() : edit->displayText();
    if (blank(text))
        return;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    r = r.marginsRemoved(edit->textMargins());
    // The line edit's own inner margins: two pixels left and right, one above and below.
    r.adjust(2, 1, -2, -1);
    const QFontMetrics fm = edit->fontMetrics();
    const int advance = fm.horizontalAdvance(text);
    const QString name = nameOf(edit);
    if (placeholder && advance > r.width())
        report(name, text,
               QStringLiteral("placeholder elided with \"…\": needs %1 px, has %2 px").arg(advance).arg(r.width()));
    // A date or number box shows its value in a field that does not scroll for the reader: a
    // value wider than the field is cut.
    auto *spin = qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
    if (!placeholder && spin && advance > r.width() + clipTolerance)
        report(nameOf(spin), text, QStringLiteral("value cut off: needs %1 px, has %2 px").arg(advance).arg(r.width()));
    const QSize need(std::min(advance, r.width()), fm.height());
    const Qt::Alignment align = QStyle::visualAlignment(edit->layoutDirection(), edit->alignment());
    const QRect box = inked(fm, text, QStyle::alignedRect(edit->layoutDirection(), align, need, r));
    // A typed value scrolls inside its field, so only the field's own frame limits it.
    // The text cursor of a focused field is drawn in the typed text's colour.
    QRegion cursor;
    if (edit->hasFocus())
        cursor = LineEditAccess::cursorRectOf(edit).adjusted(-2, 0, 2, 0);
    const Ink ink = piece(f, edit, name, text, box, r.adjusted(-2, -1, 2, 1), placeholder, cursor);
    if (placeholder && ink.measured && ink.text != ink.background) {
        const QColor typed = over(edit->palette().color(QPalette::Text), ink.background);
        if (distance(typed.rgb(), ink.text.rgb()) <= inkDistance)
            report(name, text,
                   QStringLiteral("placeholder drawn like typed text (%1, typed text %2)")
                       .arg(rgbText(ink.text), rgbText(typed)));
    }
}

void Checker::checkTabBar(const Frame &f, QTabBar *bar)
{
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || blank(bar->tabText(i)))
            continue;
        QStyleOptionTab opt;
        TabBarAccess::initStyleOptionOf(bar, &opt, i);
        const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
        const QString full = plainText(bar->tabText(i));
        const QString name = nameOf(bar) + QStringLiteral(" tab %1").arg(i);
        if (plainText(opt.text) != full)
            report(name, full, QStringLiteral("elided to \"%1\"").arg(plainText(opt.text)));
        const QFontMetrics fm = bar->fontMetrics();
        const QSize need(std::min(fm.horizontalAdvance(plainText(opt.text)), textRect.width()), fm.height());
        const QRect box = inked(fm, plainText(opt.text),
                                QStyle::alignedRect(bar->layoutDirection(), Qt::AlignCenter, need, textRect));
        piece(f, bar, name, full, box, opt.rect, false);
    }
}

void Checker::checkHeader(const Frame &f, QHeaderView *header)
{
    if (!header->model())
        return;
    const bool horizontal = header->orientation() == Qt::Horizontal;
    const int n = header->count();
    for (int logical = 0; logical < n; ++logical) {
        if (header->isSectionHidden(logical))
            continue;
        const QString text = header->model()->headerData(logical, header->orientation()).toString();
        if (blank(text))
            continue;
        const int pos = header->sectionViewportPosition(logical);
        const int size = header->sectionSize(logical);
        const QRect section = horizontal ? QRect(pos, 0, size, header->viewport()->height())
                                         : QRect(0, pos, header->viewport()->width(), size);
        if (!section.intersects(header->viewport()->rect()))
            continue;
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.rect = section;
        opt.section = logical;
        opt.text = text;
        opt.orientation = header->orientation();
        opt.textAlignment =
            Qt::Alignment(header->model()->headerData(logical, header->orientation(), Qt::TextAlignmentRole).toInt());
        if (!opt.textAlignment)
            opt.textAlignment = header->defaultAlignment();
        const QRect textRect = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        QFont font = header->font();
        const QVariant fv = header->model()->headerData(logical, header->orientation(), Qt::FontRole);
        if (fv.canConvert<QFont>())
            font = fv.value<QFont>().resolve(font);
        const QFontMetrics fm(font);
        const QString name = nameOf(header) + QStringLiteral(" section %1").arg(logical);
        const int advance = fm.horizontalAdvance(text);
        // A section partly scrolled out of the header is read when the user scrolls to it; one
        // that the list's parents hide wholly goes with the rows they hide.
        if (!header->viewport()->rect().contains(section) || !onScreenRect(header->viewport()).intersects(section))
            continue;
        if (advance > textRect.width() + clipTolerance)
            report(name, text, QStringLiteral("cut off: needs %1 px, has %2 px").arg(advance).arg(textRect.width()));
        const QSize need(std::min(advance, textRect.width()), fm.height());
        const QRect box =
            inked(fm, text, QStyle::alignedRect(header->layoutDirection(), opt.textAlignment, need, textRect));
        piece(f, header->viewport(), name, text, box, header->viewport()->rect(), false);
    }
}

void Checker::checkItemView(const Frame &f, QAbstractItemView *view, const QString &name)
{
    QAbstractItemModel *model = view->model();
    QWidget *viewport = view->viewport();
    if (!model || !viewport->isVisible())
        return;
    QStyleOptionViewItem base = ItemViewAccess::viewOptionsOf(view);
    const QRect area = viewport->rect();
    QModelIndexList indexes;
    // Walk the top-level rows and columns (tree children below an expanded row are followed).
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QModelIndex index = model->index(r, c, parent);
                const QRect rect = view->visualRect(index);
                if (rect.isValid() && rect.intersects(area))
                    indexes.append(index);
                if (c == 0 && model->hasChildren(index) && view->visualRect(model->index(0, 0, index)).isValid())
                    walk(index);
            }
        }
    };
    walk(view->rootIndex());
    const QRegion uncovered = uncoveredRegion(viewport);
    // What the parents of the list leave of its viewport: a row wholly in the list's own view but
    // cut by them is cut for the user, who cannot scroll the list to see the rest.
    const QRect onScreen = onScreenRect(viewport);
    for (const QModelIndex &index : qAsConst(indexes)) {
        if (view->indexWidget(index))
            continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (blank(text) || text.contains(QLatin1Char('\n')))
            continue;
        QStyleOptionViewItem opt = base;
        opt.rect = view->visualRect(index);
        QAbstractItemDelegate *delegate = view->itemDelegate(index);
        const char *cls = delegate ? delegate->metaObject()->className() : "";
        const bool standard = qstrcmp(cls, "QStyledItemDelegate") == 0;
        const QString where = name + QStringLiteral(" cell %1,%2").arg(index.row()).arg(index.column());
        QRect box;
        QRect limit = opt.rect.intersected(area);
        if (standard) {
            StyledDelegateAccess::initStyleOptionOf(static_cast<QStyledItemDelegate *>(delegate), &opt, index);
            QRect textRect = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            textRect.adjust(margin, 0, -margin, 0);
            const QFontMetrics fm(opt.font);
            const int advance = fm.horizontalAdvance(text);
            const bool wraps = opt.features & QStyleOptionViewItem::WrapText;
            // Wrapped text may take more lines, as far as the cell is high.
            const QSize wrapped = fm.boundingRect(QRect(0, 0, textRect.width(), 10000), Qt::TextWordWrap, text).size();
            const bool cut = wraps ? (wrapped.height() > textRect.height() + clipTolerance ||
                                      wrapped.width() > textRect.width() + clipTolerance)
                                   : advance > textRect.width() + clipTolerance;
            if (cut && area.contains(opt.rect) && !elisionExcepted(view, index.column())) {
                const bool elides = view->textElideMode() != Qt::ElideNone;
                report(where, text,
                       QStringLiteral("%1: needs %2 px, has %3 px")
                           .arg(elides ? QStringLiteral("elided with \"…\"") : QStringLiteral("cut off"))
                           .arg(advance)
                           .arg(textRect.width()));
            }
            const QSize need =
                wraps ? wrapped.boundedTo(textRect.size()) : QSize(std::min(advance, textRect.width()), fm.height());
            box = QStyle::alignedRect(view->layoutDirection(), opt.displayAlignment, need, textRect);
            box = box.intersected(limit);
        } else if (auto *item = qobject_cast<QItemDelegate *>(delegate); item && !qobject_cast<ListDelegate *>(item)) {
            // Qt's item delegate (and our tile delegate, inside its frame strips) sets the text in
            // the cell less a margin on each side and after any picture, elided to that room.
            QRect cell = opt.rect;
            if (auto *grid = qobject_cast<GridDelegateLayout *>(item))
                cell = grid->tileRect(opt.rect);
            QFont font = opt.font;
            const QVariant fv = index.data(Qt::FontRole);
            if (fv.canConvert<QFont>())
                font = fv.value<QFont>().resolve(font);
            const QFontMetrics fm(font);
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            QRect textRect = cell.adjusted(margin, 0, -margin, 0);
            const QVariant picture = index.data(Qt::DecorationRole);
            if (picture.isValid() && !picture.isNull())
                textRect.setLeft(textRect.left() + opt.decorationSize.width() + 2 * margin);
            const int advance = fm.horizontalAdvance(text);
            if (advance > textRect.width() + clipTolerance && area.contains(opt.rect) &&
                !elisionExcepted(view, index.column()))
                report(where, text,
                       QStringLiteral("%1: needs %2 px, has %3 px")
                           .arg(opt.textElideMode != Qt::ElideNone ? QStringLiteral("elided with \"…\"")
                                                                   : QStringLiteral("cut off"))
                           .arg(advance)
                           .arg(textRect.width()));
            const QVariant av = index.data(Qt::TextAlignmentRole);
            const Qt::Alignment align =
                av.isValid() ? Qt::Alignment(av.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            box = QStyle::alignedRect(view->layoutDirection(), align,
                                      QSize(std::min(advance, textRect.width()), fm.height()), textRect);
            box = inked(fm, text, box).intersected(limit);
        } else {
            // A delegate of our own draws where it likes inside the cell: measure the cell,
            // leaving out the grid lines at its edges.
            box = opt.rect.adjusted(2, 2, -2, -2).intersected(limit);
        }
        if (shortened(text) && !elisionExcepted(view, index.column()))
            report(where, text, QStringLiteral("shortened with \"…\" before it was shown"));
        if (box.isEmpty())
            continue;
        // A row partly scrolled out of the list (as the last row of a long combo box list, under
        // its scroll arrow), or partly under what is stacked above it, is read when the user
        // scrolls it into view.
        const bool rowCut = opt.rect.top() < area.top() || opt.rect.bottom() > area.bottom();
        if (!rowCut && onScreen.intersects(box) && !onScreen.contains(box)) {
            const QRect hidden = QRegion(box).subtracted(onScreen).boundingRect();
            if (hidden.width() > clipTolerance && hidden.height() > clipTolerance)
                report(where, text,
                       QStringLiteral("clipped by a parent of its list: %1x%2 px of the text hidden")
                           .arg(hidden.width())
                           .arg(hidden.height()));
        }
        if (rowCut || !QRegion(box).subtracted(uncovered).isEmpty())
            continue;
        const QPoint offset = viewport->mapTo(f.root, QPoint(0, 0));
        reportContrast(where, text, view->objectName(), measure(f.image, QRegion(box).translated(offset)));
    }
}

void Checker::checkTextEdit(const Frame &f, QTextEdit *edit)
{
    QTextDocument *doc = edit->document();
    QWidget *viewport = edit->viewport();
    const QPoint scroll(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    const QRect area = viewport->rect();
    const QString name = nameOf(edit);
    const QPoint offset = viewport->mapTo(f.root, QPoint(0, 0));
    const QRegion visible = viewport->visibleRegion();
    const QRect onScreen = onScreenRect(viewport);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!block.isVisible() || blank(block.text()))
            continue;
        const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
        const QPointF origin = blockRect.topLeft() - scroll;
        if (origin.y() > area.bottom())
            break;
        QTextLayout *layout = block.layout();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const QRect lineRect = line.naturalTextRect().translated(origin).toAlignedRect();
            if (!area.contains(lineRect))
                continue; // scrolled away or only partly in view
            if (onScreen.intersects(lineRect) && !onScreen.contains(lineRect)) {
                const QRect hidden = QRegion(lineRect).subtracted(onScreen).boundingRect();
                if (hidden.width() > clipTolerance && hidden.height() > clipTolerance)
                    report(name, block.text().mid(line.textStart(), line.textLength()),
                           QStringLiteral("clipped by a parent of its text box: %1x%2 px of the line hidden")
                               .arg(hidden.width())
                               .arg(hidden.height()));
            }
            // Each run of one format is measured on its own, so a red warning is not hidden
            // by the black text around it; pictures in the text are not text.
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                const int start = std::max(frag.position() - block.position(), line.textStart());
                const int end =
                    std::min(frag.position() - block.position() + frag.length(), line.textStart() + line.textLength());
                if (end <= start || frag.charFormat().isImageFormat())
                    continue;
                const QString text = block.text().mid(start, end - start);
                if (blank(text) || text.contains(QChar::ObjectReplacementCharacter))
                    continue;
                const qreal x1 = line.cursorToX(start), x2 = line.cursorToX(end);
                const QRect box =
                    QRectF(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), line.y() + line.height()))
                        .translated(origin)
                        .toAlignedRect()
                        .intersected(area);
                if (box.width() < 3)
                    continue;
                reportContrast(name, text, edit->objectName(),
                               measure(f.image, QRegion(box).intersected(visible).translated(offset)));
            }
        }
    }
}

void Checker::checkMenu(QMenu *menu)
{
    const bool wasVisible = menu->isVisible();
    if (!wasVisible) {
        QWidget *anchor = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
        menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0));
        QApplication::processEvents();
    }
    Frame f{menu, menu->grab().toImage().convertToFormat(QImage::Format_ARGB32)};
    for (QAction *action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator() || !action->isEnabled())
            continue;
        QStyleOptionMenuItem opt;
        MenuAccess::initStyleOptionOf(menu, &opt, action);
        opt.rect = menu->actionGeometry(action);
        if (!action->icon().isNull()) {
            // The picture in the item's icon column must stand out from the row as a text does.
            const int side = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, menu);
            const QRect column(opt.rect.left(), opt.rect.top(), std::max(opt.maxIconWidth, side) + 4,
                               opt.rect.height());
            const Ink ink = measure(f.image, QRegion(column).intersected(menu->rect()));
            if (ink.measured && ink.contrast < minimumContrast)
                report(nameOf(menu) + QStringLiteral(" item picture"), plainText(action->text()),
                       QStringLiteral("contrast %1:1 (picture %2 on %3)")
                           .arg(ink.contrast, 0, 'f', 2)
                           .arg(rgbText(ink.text), rgbText(ink.background)));
        }
        QString text = plainText(action->text());
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            text.truncate(tab);
        if (blank(text))
            continue;
        // The text column starts after the check and icon column; the sub-menu arrow ends it.
        const int left = std::max(opt.maxIconWidth, 0) + 4;
        const QFontMetrics fm(menu->font());
        const QSize need(fm.horizontalAdvance(text), fm.height());
        const QRect column = opt.rect.adjusted(left, 0, action->menu() ? -16 : 0, 0);
        const QRect box = QStyle::alignedRect(menu->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                              QSize(std::min(need.width(), column.width()), need.height()), column)
                              .adjusted(-2, 0, 2, 0);
        piece(f, menu, nameOf(menu) + QStringLiteral(" item"), text, box, opt.rect, false);
    }
    if (!wasVisible) {
        menu->hide();
        QApplication::processEvents();
    }
}

void Checker::checkWidget(const Frame &f, QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        checkLabel(f, label);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        checkButton(f, button);
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        checkCombo(f, combo);
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        checkLineEdit(f, edit);
    else if (auto *bar = qobject_cast<QTabBar *>(w))
        checkTabBar(f, bar);
    else if (auto *header = qobject_cast<QHeaderView *>(w))
        checkHeader(f, header);
    else if (auto *text = qobject_cast<QTextEdit *>(w))
        checkTextEdit(f, text);
    else if (auto *view = qobject_cast<QAbstractItemView *>(w))
        checkItemView(f, view, nameOf(view));
    else if (auto *viewer = qobject_cast<QChartViewer *>(w))
        checkChart(viewer);
}

// A chart paints its axis labels into its picture and draws its cursor on a layer above it: the
// cursor's texts must leave every label readable. While the pointer is over the plot the cursor's
// tags stand on the axes at the pointer on purpose, as in any trading chart: the user reads the
// tag there, and the labels come back as the pointer moves on.
void Checker::checkChart(QChartViewer *viewer)
{
    BaseChart *chart = viewer->getChart();
    const DrawArea *layer = chart ? chart->getDynamicLayer() : nullptr;
    if (!layer || viewer->isMouseOnPlotArea())
        return;
    QList<XYChart *> charts;
    if (auto *finance = dynamic_cast<FinanceChart *>(chart)) {
        for (int i = 0; i < finance->getChartCount(); ++i)
            charts << finance->getChart(i);
    } else if (auto *xy = dynamic_cast<XYChart *>(chart)) {
        charts << xy;
    }
    const QVector<QRect> drawn = layer->textBoxes();
    const QRegion seen = viewer->visibleRegion();
    for (XYChart *xy : qAsConst(charts))
        for (const Axis *axis : {xy->xAxis(), xy->yAxis()}) {
            const QVector<AxisLabel> labels = axis->getLabels();
            const QVector<QRect> boxes = axis->getLabelBoxes();
            for (int k = 0; k < labels.size() && k < boxes.size(); ++k) {
                if (boxes[k].isEmpty() || !seen.intersects(boxes[k]))
                    continue;
                for (const QRect &cover : drawn)
                    if (cover.intersects(boxes[k]))
                        report(nameOf(viewer), labels[k].text,
                               QStringLiteral("axis label covered by the chart's cursor text at %1,%2 %3x%4")
                                   .arg(cover.x())
                                   .arg(cover.y())
                                   .arg(cover.width())
                                   .arg(cover.height()));
            }
        }
}

void Checker::checkTree(QWidget *root)
{
    QApplication::processEvents();
    Frame f{root, root->grab().toImage().convertToFormat(QImage::Format_ARGB32)};
    // Where the window is see-through (a painted shadow), the text would stand on the desktop;
    // a light desktop is assumed.
    QImage opaque(f.image.size(), QImage::Format_ARGB32);
    opaque.fill(QColor(240, 240, 240));
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, f.image);
    }
    f.image = opaque;
    // Guarded: a combo box's list, opened to be measured, runs the window's queued events, and a
    // live screen may then replace widgets of its own (a table's cell buttons) under the check.
    QList<QPointer<QWidget>> widgets{root};
    for (QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    QList<QPointer<QMenu>> menus;
    for (const QPointer<QWidget> &guarded : qAsConst(widgets)) {
        QWidget *w = guarded.data();
        if (!w)
            continue;
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            menus.append(menu);
            continue;
        }
        if (w != root && (w->isWindow() || !w->isVisibleTo(root)))
            continue;
        // A widget of no size shows nothing (a collapsed part); one that its parents hide is
        // judged by its texts.
        if (!w->isEnabled() || w->rect().isEmpty())
            continue;
        checkWidget(f, w);
    }
    for (const QPointer<QMenu> &menu : qAsConst(menus))
        if (menu)
            checkMenu(menu);
}

} // namespace

QStringList checkReadability(QWidget *widget, const QList<ReadabilityException> &exceptions)
{
    if (!widget)
        return {QStringLiteral("no widget")};
    const bool wasVisible = widget->isVisible();
    if (!wasVisible) {
        // Visibility and clipping are only known for a shown widget.
        widget->show();
        QApplication::processEvents();
    }
    Checker checker(exceptions);
    checker.checkTree(widget);
    if (!wasVisible)
        widget->hide();
    return checker.problems;
}

QStringList checkInView(QWidget *root, const QStringList &objectNames)
{
    QStringList problems;
    if (!root)
        return {QStringLiteral("no widget")};
    QApplication::processEvents();
    for (const QString &objectName : objectNames) {
        auto *w = root->objectName() == objectName ? root : root->findChild<QWidget *>(objectName);
        if (!w) {
            problems.append(objectName + QStringLiteral(": not found"));
            continue;
        }
        if (!w->isVisible() || w->rect().isEmpty()) {
            problems.append(objectName + QStringLiteral(": not shown"));
            continue;
        }
        const QRect onScreen = onScreenRect(w);
        if (onScreen != w->rect())
            problems.append(QStringLiteral("%1: %2 of its %3x%4 px on screen without scrolling")
                                .arg(objectName)
                                .arg(onScreen.isEmpty()
                                         ? QStringLiteral("none")
                                         : QStringLiteral("%1x%2 px").arg(onScreen.width()).arg(onScreen.height()))
                                .arg(w->width())
                                .arg(w->height()));
    }
    return problems;
}

ApplicationStyle::ApplicationStyle()
{
    ApplicationLook::apply(qApp);
}

ApplicationStyle::~ApplicationStyle()
{
    qApp->setStyleSheet(QString());
    qApp->setPalette(QApplication::style()->standardPalette());
}

QImage renderScreen(QWidget *widget, const QString &name)
{
    // A text set just before may grow a label whose layout then moves its neighbours: let the
    // layouts settle, so that the picture shows what the user sees (and what the check reads).
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
    const QImage image = widget->grab().toImage();
    const QString dir = qEnvironmentVariable("ZUB_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

} // namespace ZubTest
