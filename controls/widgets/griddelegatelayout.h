#ifndef GRIDDELEGATELAYOUT_H
#define GRIDDELEGATELAYOUT_H

#include "zubcontrols_global.h"

#include <QColor>
#include <QItemDelegate>

// Paints table cells as separate tiles: the cell as usual, then strips of the frame colour
// along its edges (frameWidth on the left and right, half of it at the top and bottom), so
// that on a background of that colour the cells stand apart. A selected or focused cell
// gets a two-pixel yellow line along its bottom edge.
class ZUBCONTROLS_EXPORT GridDelegateLayout : public QItemDelegate
{
    Q_OBJECT
public:
    explicit GridDelegateLayout(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawFrame(int x1, int y1, int x2, int y2, const QBrush &brush, QPainter *painter) const;
    // The part of a cell inside the frame strips, where the cell's text and picture go.
    QRect tileRect(const QRect &cell) const;

    bool noFocus;
    int frameWidth;
    QColor frameColor;

protected:
    void drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const override;

private:
    bool framed(const QRect &cell) const;
};

// A list delegate with a picture per row and a coloured marker on the selected or hovered row.
class ZUBCONTROLS_EXPORT ListDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    bool noFocus;
    QColor color;
    QStringList normalImages;
    QStringList selectedImages;

protected:
    void drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const override;
};

// A tree delegate that never draws a focus rectangle.
class ZUBCONTROLS_EXPORT TreeWidgetLayout : public QItemDelegate
{
    Q_OBJECT
public:
    explicit TreeWidgetLayout(QObject *parent = nullptr);

protected:
    void drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const override;
};

#endif // GRIDDELEGATELAYOUT_H
