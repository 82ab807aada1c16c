#ifndef TILETABLE_H
#define TILETABLE_H

#include <QString>

class QTableWidget;
class QTableWidgetItem;

// The look that the data tables of the bottom area share: cells painted as tiles on the
// table's dark ground, no row numbers, a 38-pixel header, cells selected one by one and
// never edited, and the 12-pixel item font of the application style (the tile delegate
// takes its font from the table, not from the style's item rule).
namespace TileTable {
void setup(QTableWidget *table);
QTableWidgetItem *centredItem(const QString &text);
} // namespace TileTable

#endif // TILETABLE_H
