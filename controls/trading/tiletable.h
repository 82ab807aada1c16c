#ifndef TILETABLE_H
#define TILETABLE_H

#include <QHash>
#include <QObject>
#include <QSet>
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

// Keeps a table's shown columns wide enough for their widest value and their header: each gets
// at least its preferred width, the stretching column takes what is left, and where the columns
// outgrow the table it scrolls sideways rather than cutting a value. Refits when the table is
// resized; call fitColumns after filling it.
// A sample gives the widest value a column will hold (a time, an order number) before any row is
// there, so the width does not depend on when the rows arrive. A summary column (a notice's
// one-line text, whole in its tooltip) is not widened for its values.
void keepColumnsFitted(QTableWidget *table, const QHash<int, int> &preferred, int stretchColumn,
                       const QHash<int, QString> &samples = {}, const QSet<int> &summaryColumns = {});
void fitColumns(QTableWidget *table);

class ColumnFitter : public QObject
{
    Q_OBJECT
public:
    ColumnFitter(QTableWidget *table, const QHash<int, int> &preferred, int stretchColumn,
                 const QHash<int, QString> &samples, const QSet<int> &summaryColumns);
    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableWidget *m_table;
    QObject *m_viewport; // compared only, never called: see eventFilter
    QHash<int, int> m_preferred;
    int m_stretch;
    QHash<int, QString> m_samples;
    QSet<int> m_summary;
    bool m_fitting = false;
};
} // namespace TileTable

#endif // TILETABLE_H
