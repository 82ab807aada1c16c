/*
 * Three item delegates. GridDelegateLayout lays a cell's content into an inner tile, then paints
 * frame strips over the cell's edges and a yellow bar under a selected or focused cell, and widens
 * its size hint by the same strips. ListDelegate paints its own row. Each can drop the focus
 * rectangle; TreeWidgetLayout always does.
 */
#include "griddelegatelayout.h"

#include "rchelper.h"

#include <QPainter>

GridDelegateLayout::GridDelegateLayout(QObject *parent)
    : QItemDelegate(parent), noFocus(false), frameWidth(10), frameColor(Qt::transparent)
{
}

bool GridDelegateLayout::framed(const QRect &cell) const
{
    const int w = frameWidth;
    // A frame needs a width of at least 3 that fits inside the cell: with the default 10, a 100×30
    // cell is framed, a 100×10 one is not.
    return cell.width() - 1 >= w && cell.height() - 1 >= w && w >= 3;
}

QRect GridDelegateLayout::tileRect(const QRect &cell) const
{
    // A visible frame covers the cell's edges, so the text is laid out inside the tile, not
    // under the strips (a centred time would lose its first and last digits).
    if (!framed(cell) || frameColor.alpha() == 0)
        return cell;
    // With width 10, a cell from (0,0) to (99,29) gives a tile from (10,5) to (89,24), the area
    // drawFrame leaves free.
    const int half = frameWidth / 2;
    return cell.adjusted(frameWidth, half, -frameWidth, -half);
}

void GridDelegateLayout::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem tile = option;
    tile.rect = tileRect(option.rect);
    QItemDelegate::paint(painter, tile, index);
    int x1, y1, x2, y2;
    option.rect.getCoords(&x1, &y1, &x2, &y2);
    if (framed(option.rect))
        drawFrame(x1, y1, x2, y2, QBrush(frameColor, Qt::SolidPattern), painter);
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        QRect line;
        // Two pixel rows at the cell's bottom, drawn after the frame so they show over its bottom
        // strip.
        line.setCoords(x1, y2 - 1, x2, y2);
        painter->fillRect(line, QBrush(Qt::yellow, Qt::SolidPattern));
    }
}

QSize GridDelegateLayout::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Room for the strips as well, so that sizing a column to its contents leaves the text whole.
    QSize size = QItemDelegate::sizeHint(option, index);
    // Width 10 adds 20 pixels across and 10 down, matching tileRect's insets.
    if (frameWidth >= 3 && frameColor.alpha() > 0)
        size += QSize(2 * frameWidth, 2 * (frameWidth / 2));
    return size;
}

void GridDelegateLayout::drawFrame(int x1, int y1, int x2, int y2, const QBrush &brush, QPainter *painter) const
{
    const int w = frameWidth;
    const int half = w / 2;
    QRect strip;
    // Inclusive coordinates; for that cell and width 10 the strips are columns 0..9 and 90..99 and
    // rows 0..4 and 25..29.
    strip.setCoords(x1, y1, x1 + w - 1, y2);
    painter->fillRect(strip, brush);
    strip.setCoords(x1, y1, x2, y1 + half - 1);
    painter->fillRect(strip, brush);
    strip.setCoords(x1, y2 + 1 - half, x2, y2);
    painter->fillRect(strip, brush);
    strip.setCoords(x2 + 1 - w, y1, x2, y2);
    painter->fillRect(strip, brush);
}

void GridDelegateLayout::drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const
{
    if ((option.state & QStyle::State_HasFocus) && noFocus)
        return;
    QItemDelegate::drawFocus(painter, option, rect);
}

ListDelegate::ListDelegate(QObject *parent) : QItemDelegate(parent), noFocus(false) {}

void ListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    if (selected)
        painter->fillRect(r, QColor(49, 47, 48));
    else if (hovered)
        painter->fillRect(r, QColor(39, 37, 38));

    // Pictures are looked up by row in the list for the selection state; rows past its end, or
    // null images, get none.
    const QStringList &pictures = selected ? selectedImages : normalImages;
    if (index.row() >= 0 && index.row() < pictures.size()) {
        const QImage img = RcHelper::GetImage(pictures.at(index.row()));
        // A square 8 pixels in: a 40-pixel row gives a 24×24 picture, and the text starts at x +
        // 40, just past it.
        const int side = r.height() - 16;
        if (!img.isNull() && side > 0)
            painter->drawImage(QRect(r.x() + 8, r.y() + 8, side, side), img);
    }
    if (selected)
        painter->fillRect(QRect(r.x(), r.y(), 2, r.height()), QColor(184, 62, 132));
    else if (hovered)
        painter->fillRect(QRect(r.x(), r.y(), 2, r.height()), QColor(254, 242, 58));

    painter->setPen(selected ? QColor(57, 173, 152) : QColor(Qt::white));
    painter->drawText(QPoint(r.x() + r.height(), r.y() + 22), index.data(Qt::DisplayRole).toString());
    painter->restore();
}

void ListDelegate::drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const
{
    if ((option.state & QStyle::State_HasFocus) && noFocus)
        return;
    QItemDelegate::drawFocus(painter, option, rect);
}

TreeWidgetLayout::TreeWidgetLayout(QObject *parent) : QItemDelegate(parent) {}

void TreeWidgetLayout::drawFocus(QPainter *, const QStyleOptionViewItem &, const QRect &) const {}
