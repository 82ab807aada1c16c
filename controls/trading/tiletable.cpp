#include "tiletable.h"

#include "griddelegatelayout.h"
#include "opaqueviewport.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <algorithm>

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
    // Prices, profits and countdowns change every second; a repainted cell should not repaint
    // the bottom area and the window behind the table.
    keepViewportOpaque(table);
}

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void keepColumnsFitted(QTableWidget *table, const QHash<int, int> &preferred, int stretchColumn,
                       const QHash<int, QString> &samples, const QSet<int> &summaryColumns)
{
    auto *fitter = new ColumnFitter(table, preferred, stretchColumn, samples, summaryColumns);
    fitter->fit();
}

void fitColumns(QTableWidget *table)
{
    if (auto *fitter = table->findChild<ColumnFitter *>(QString(), Qt::FindDirectChildrenOnly))
        fitter->fit();
}

ColumnFitter::ColumnFitter(QTableWidget *table, const QHash<int, int> &preferred, int stretchColumn,
                           const QHash<int, QString> &samples, const QSet<int> &summaryColumns)
    : QObject(table), m_table(table), m_viewport(table->viewport()), m_preferred(preferred), m_stretch(stretchColumn),
      m_samples(samples), m_summary(summaryColumns)
{
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_viewport->installEventFilter(this);
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is one of the table's children: it is destroyed, and still delivers events,
    // while the table is being destroyed and is no longer a table. So the table is not touched
    // here unless the viewport's parent is still a whole table.
    if (event->type() == QEvent::Resize && watched == m_viewport && qobject_cast<QTableWidget *>(watched->parent()))
        fit();
    return false;
}

void ColumnFitter::fit()
{
    if (m_fitting)
        return;
    m_fitting = true;
    QHeaderView *header = m_table->horizontalHeader();
    const int columns = m_table->columnCount();
    QVector<int> need(columns, 0);
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.font = m_table->font();
    for (int c = 0; c < columns; ++c) {
        if (m_table->isColumnHidden(c))
            continue;
        int widest = 0;
        if (m_samples.contains(c)) {
            // Measured as the item delegate sets text: its margin on each side, and the tile
            // delegate's frame strips.
            const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
            widest = QFontMetrics(m_table->font()).horizontalAdvance(m_samples.value(c)) + 2 * margin;
            auto *grid = qobject_cast<GridDelegateLayout *>(m_table->itemDelegate());
            if (grid && grid->frameWidth >= 3 && grid->frameColor.alpha() > 0)
                widest += 2 * grid->frameWidth;
        }
        for (int r = 0; r < m_table->rowCount() && !m_summary.contains(c); ++r) {
            const QModelIndex index = m_table->model()->index(r, c);
            widest = std::max(widest, m_table->itemDelegate(index)->sizeHint(option, index).width());
        }
        // One more pixel for the grid line, as the table's own sizing counts it.
        need[c] = std::max(widest + (m_table->showGrid() ? 1 : 0), header->sectionSizeHint(c));
    }
    // The preferred widths hold as a minimum; a column whose values need more gets more, and
    // where the columns then outgrow the table it scrolls sideways.
    const int room = m_table->viewport()->width();
    int used = 0;
    for (int c = 0; c < columns; ++c) {
        if (m_table->isColumnHidden(c) || c == m_stretch)
            continue;
        const int w = std::max(need[c], m_preferred.value(c, header->defaultSectionSize()));
        m_table->setColumnWidth(c, w);
        used += w;
    }
    if (m_stretch >= 0 && m_stretch < columns && !m_table->isColumnHidden(m_stretch))
        m_table->setColumnWidth(m_stretch, std::max({need[m_stretch], m_preferred.value(m_stretch, 0), room - used}));
    m_fitting = false;
}

} // namespace TileTable
