/*
 * Shows the instruments as a table and reports which one is chosen. When the shared price poller
 * says its asset list is loaded, the table is rebuilt from the cached list. Rows outside the
 * current mode's asset ids are hidden, and selectionChange() is emitted only when the chosen asset
 * really differs. Price changes update the price cell's text and colour and the name cell's arrow,
 * then are passed on as priceChanged(). The poller is connected and started only at the first
 * show, so nothing reaches the list before it is on screen. VakQoutLabel keeps a previous and a
 * current price.
 */
#include "vakhqtablelist.h"

#include "griddelegatelayout.h"
#include "opaqueviewport.h"
#include "vakpricethread.h"
#include "zubcommon.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>

VakHQTableList::VakHQTableList(QWidget *parent)
    : QWidget(parent), gridLayout(nullptr), tableWidget(nullptr), isFirstShow(true), priceThread(nullptr),
      upIcon(QStringLiteral(":/image/vak_up2.png")), downIcon(QStringLiteral(":/image/vak_down2.png"))
{
    setObjectName(QStringLiteral("VakHQTableList"));
    resize(440, 409);
    setWindowTitle(tr("Form"));

    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    tableWidget = new QTableWidget(this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setColumnCount(ColumnCount);
    const QStringList formHeaders = {tr("名称"),
                                     tr("现价"),
                                     QStringLiteral("*"),
                                     QStringLiteral("*"),
                                     QStringLiteral("Id"),
                                     QStringLiteral("Market"),
                                     QStringLiteral("Code")};
    tableWidget->setHorizontalHeaderLabels(formHeaders);
    gridLayout->addWidget(tableWidget, 0, 0, 1, 1);
    // Needs the object name "tableWidget" set above: it is what connects cell clicks to
    // on_tableWidget_cellClicked.
    QMetaObject::connectSlotsByName(this);

    setupTable();
}

VakHQTableList::~VakHQTableList()
{
    // The poller is shared and outlives the list; its connections to this list end with it.
}

void VakHQTableList::setupTable()
{
    auto *delegate = new GridDelegateLayout(tableWidget);
    delegate->noFocus = true;
    delegate->frameColor = QColor(28, 35, 41, 255);
    tableWidget->setItemDelegate(delegate);
    // Prices change many times a second; a repainted cell should not repaint the page behind.
    keepViewportOpaque(tableWidget);
    tableWidget->horizontalHeader()->setFixedHeight(38);
    tableWidget->setColumnCount(ColumnCount);
    // These columns keep the id, market and code that lookups read back by row, so they stay in
    // the model while hidden.
    for (int column : {ColumnOpen, ColumnId, ColumnMarket, ColumnCode, ColumnChange})
        tableWidget->setColumnHidden(column, true);
    tableWidget->horizontalHeader()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    // Replaces the labels given in the constructor.
    tableWidget->setHorizontalHeaderLabels(
        {tr("名称"), tr("现价"), tr("涨/跌"), tr("操作"), tr("Id"), tr("Market"), tr("Code")});
    tableWidget->verticalHeader()->setVisible(false);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectItems);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->repaint();
}

void VakHQTableList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!isFirstShow)
        return;
    isFirstShow = false;
    // The poller is a single shared instance, and it is connected once per list: a second show
    // returns above, so no connection is made twice.
    priceThread = VakPriceThread::Instance;
    connect(priceThread, &VakPriceThread::priceChanged, this, &VakHQTableList::onPriceChanged);
    connect(priceThread, &VakPriceThread::onLoadAssetFinished, this, &VakHQTableList::onLoadAssetFinish);
    priceThread->start(QThread::InheritPriority);
}

void VakHQTableList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void VakHQTableList::onLoadAssetFinish()
{
    // Every cell gets an item before the named ones are set. The alignment loop and
    // onPriceChanged's price cell can then call item(r, c) without a null check.
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    // The price poller read the list before it said so: a list that did not come is asked for
    // again by the poller, never here, where the window would wait on the network.
    const QList<VakAssetView> assets = ZubCommon::Instance->getAssetViewListCached();
    const int n = assets.size();
    tableWidget->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const VakAssetView &asset = assets.at(r);
        for (int c = 0; c < ColumnCount; ++c)
            tableWidget->setItem(r, c, new QTableWidgetItem(QString()));
        auto *name = new QTableWidgetItem(asset.name);
        name->setToolTip(asset.name);
        tableWidget->setItem(r, ColumnName, name);
        tableWidget->setItem(r, ColumnOpen, new QTableWidgetItem(tr("打开")));
        tableWidget->setItem(r, ColumnId, new QTableWidgetItem(asset._id));
        tableWidget->setItem(r, ColumnMarket, new QTableWidgetItem(asset.market));
        tableWidget->setItem(r, ColumnCode, new QTableWidgetItem(asset.code));
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < ColumnCount; ++c)
            tableWidget->item(r, c)->setTextAlignment(Qt::AlignCenter);
    // filterByMode() already calls onOpenCellClick() when there are rows; this second call returns
    // early unless the selection changed.
    filterByMode();
    onOpenCellClick();
    tableWidget->repaint();
}

void VakHQTableList::filterByMode()
{
    // Before the first show there is no poller and nothing to filter.
    if (isFirstShow)
        return;
    const QStringList codes = ZubCommon::Instance->getMode_AssetIds(ZubCommon::Instance->getCurrentMode());
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const QTableWidgetItem *code = tableWidget->item(r, ColumnCode);
        const bool belongs = code && codes.contains(code->text(), Qt::CaseInsensitive);
        // A row is touched only when its visibility is wrong. For example, a row that belongs but
        // is hidden (true == true) is shown, and one that belongs and is visible is left alone.
        if (belongs == tableWidget->isRowHidden(r)) {
            tableWidget->setRowHidden(r, !belongs);
            tableWidget->repaint();
        }
    }
    if (tableWidget->rowCount() > 0) {
        // The current cell moves to the first row when the chosen asset is not in this mode.
        // onOpenCellClick then moves past it if that row is hidden.
        if (!codes.contains(selectedAsset.code, Qt::CaseSensitive))
            tableWidget->setCurrentCell(0, 0);
        onOpenCellClick();
    }
}

void VakHQTableList::onOpenCellClick()
{
    const int rows = tableWidget->rowCount();
    if (rows == 0)
        return;
    int row = tableWidget->currentRow();
    if (row < 0)
        row = 0;
    // The loop has no break, so it picks the last visible row. With rows 0 to 4 and only 1 and 3
    // visible, row becomes 3. If every row is hidden, the hidden row is kept.
    if (tableWidget->isRowHidden(row)) {
        for (int r = 0; r < rows; ++r)
            if (!tableWidget->isRowHidden(r))
                row = r;
    }
    const QTableWidgetItem *item = tableWidget->item(row, ColumnCode);
    // A missing code item asks for the asset of an empty code. If that asset's code is empty, the
    // comparison below does not return and it is still chosen.
    const QString code = item ? item->text() : QString();
    const VakAssetView chosen = ZubCommon::Instance->getAssetView(code);
    // The instrument already shown is not chosen again: the fill, a play type's offers and a
    // click on its row each come here, and would reload the page for it and record another
    // switch.
    if (!chosen.code.isEmpty() && chosen._id == selectedAsset._id && chosen.code == selectedAsset.code &&
        chosen.market == selectedAsset.market && chosen.name == selectedAsset.name &&
        chosen.quotation == selectedAsset.quotation)
        return;
    selectedAsset = chosen;
    ZubCommon::Instance->AppenToLog(tr("切换合约"), objectName() + QStringLiteral(":") + QStringLiteral("Code:") + code,
                                    VakLogDebugInfo);
    emit selectionChange();
}

void VakHQTableList::on_tableWidget_cellClicked(int row, int column)
{
    Q_UNUSED(row)
    Q_UNUSED(column)
    onOpenCellClick();
}

void VakHQTableList::onPriceChanged(QString market, QString code)
{
    ZubCommon *common = ZubCommon::Instance;
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        if (tableWidget->isRowHidden(r))
            continue;
        const QTableWidgetItem *codeItem = tableWidget->item(r, ColumnCode);
        if (!codeItem || codeItem->text() != code)
            continue;
        const QTableWidgetItem *marketItem = tableWidget->item(r, ColumnMarket);
        const QString rowMarket = marketItem ? marketItem->text() : QString();
        // The last high/low/open/close entry's isUp sets both the cell colour and the arrow.
        const bool up = common->getLastHLOCDate(rowMarket, code).isUp;
        QTableWidgetItem *price = tableWidget->item(r, ColumnPrice);
        // Safe to dereference: every cell of a filled row holds an item.
        price->setText(common->getQoutePriceLastString(rowMarket, code));
        price->setBackground(up ? common->upColor : common->downColor);
        // An icon set again counts as a change (icons do not compare) and repaints the cell.
        QTableWidgetItem *name = tableWidget->item(r, ColumnName);
        const QIcon &arrow = up ? upIcon : downIcon;
        if (name->icon().cacheKey() != arrow.cacheKey())
            name->setIcon(arrow);
    }
    // Passed on for every change, even when no visible row shows that instrument.
    emit priceChanged(market, code);
}

// Both prices start at zero until setPrices() or pushPrice() is called.
VakQoutLabel::VakQoutLabel(QWidget *parent) : QLabel(parent), lastPrice(0.0), nowPrice(0.0) {}

void VakQoutLabel::setPrices(double previous, double current)
{
    lastPrice = previous;
    nowPrice = current;
}

void VakQoutLabel::pushPrice(double price)
{
    // The current price becomes the previous one. From (1.0, 2.0), pushPrice(3.0) leaves (2.0,
    // 3.0).
    lastPrice = nowPrice;
    nowPrice = price;
}
