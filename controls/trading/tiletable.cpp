#include "tiletable.h"

#include "griddelegatelayout.h"

#include <QHeaderView>
#include <QTableWidget>

namespace TileTable {

void setup(QTableWidget *table)
{
    auto *delegate = new GridDelegateLayout(table);
    delegate->frameColor = QColor(45, 56, 63);
    table->setItemDelegate(delegate);
    QFont font = table->font();
    font.setPixelSize(12);
    table->setFont(font);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setFixedHeight(38);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace TileTable
