#include "vakcichuandancontrol.h"
#include "ui_vakcichuandancontrol.h"

#include "pqtablewidgetbutton.h"
#include "tiletable.h"
#include "vakcomfirmselldialog.h"
#include "vakdingdanthread.h"
#include "vaksystemhelper.h"
#include "zubcommon.h"
#include "zubconverter.h"

#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidgetItem>

namespace {
constexpr int kEdition341000 = 341000;
constexpr int kEdition330000 = 330000;
// Longest wait for the poller when the table goes: one pass of blocked order requests.
constexpr int kPollerWaitMs = 15000;
const QString kTimeOut = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Settled profits outside this range are no real results and read as a draw.
constexpr double kProfitLow = -99999999;
constexpr double kProfitHigh = 9999999;
} // namespace

VakCiChuanDanControl::Columns VakCiChuanDanControl::defaultColumns()
{
    return Columns{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

VakCiChuanDanControl::Columns VakCiChuanDanControl::columns341000()
{
    Columns c;
    c.id = 0;
    c.playType = 3;
    c.no = 1;
    c.asset = 2;
    c.amount = 11;
    c.direction = 6;
    c.buyPrice = 8;
    c.currentPrice = 9;
    c.dealPrice = 10;
    c.profit = 12;
    c.orderTime = 4;
    c.expiry = 5;
    c.operation = 13;
    c.status = 14;
    c.statusId = 15;
    c.statusSet = 16;
    c.payout = 7;
    return c;
}

VakCiChuanDanControl::VakCiChuanDanControl(QWidget *parent)
    : QWidget(parent), ui(new Ui::VakCiChuanDanControl), col(defaultColumns())
{
    ui->setupUi(this);
    installHeaders(ZubCommon::Instance->getSystemId());
    setupTable();
    dingDanThread = new VakDingDanThread;
    connect(ui->tableWidget, &QTableWidget::cellClicked, this, &VakCiChuanDanControl::onCellClick);
}

VakCiChuanDanControl::~VakCiChuanDanControl()
{
    // The poller is stopped and waited for; it is freed only once its loop has returned.
    dingDanThread->stop();
    if (!dingDanThread->isRunning() || dingDanThread->wait(kPollerWaitMs)) {
        delete dingDanThread;
    } else {
        dingDanThread->disconnect(this);
        connect(dingDanThread, &QThread::finished, dingDanThread, &QObject::deleteLater);
        // It may have finished between the wait and the connection, its signal gone unheard; a
        // second deleteLater is harmless.
        if (dingDanThread->isFinished())
            dingDanThread->deleteLater();
    }
    delete ui;
}

QTableWidget *VakCiChuanDanControl::table() const
{
    return ui->tableWidget;
}

void VakCiChuanDanControl::installHeaders(int systemId)
{
    QTableWidget *t = ui->tableWidget;
    if (t->columnCount() < ColumnCount)
        t->setColumnCount(ColumnCount);
    if (systemId == kEdition341000) {
        edition341000 = true;
        col = columns341000();
        const Columns &c = col;
        QStringList h;
        for (int i = 0; i < ColumnCount; ++i)
            h << QString();
        h[c.id] = tr("Id");
        h[c.playType] = tr("周期名称");
        h[c.no] = tr("订单号");
        h[c.asset] = tr("商品");
        h[c.amount] = tr("金额");
        h[c.direction] = tr("交易类型");
        h[c.buyPrice] = tr("建仓价");
        h[c.currentPrice] = tr("当前价");
        h[c.dealPrice] = tr("到期价");
        h[c.profit] = tr("盈利");
        h[c.orderTime] = tr("建仓时间");
        h[c.expiry] = tr("到期时间");
        h[c.operation] = tr("操作");
        h[c.status] = tr("订单状态");
        h[c.statusId] = tr("状态ID");
        h[c.statusSet] = tr("已设状态ID");
        h[c.payout] = tr("收益比例");
        t->setHorizontalHeaderLabels(h);
    } else if (systemId == kEdition330000) {
        t->setHorizontalHeaderLabels(QStringList{tr("Id"), tr("微交易"), tr("编号"), tr("资产"), tr("投资金额"),
                                                 tr("买涨买跌"), tr("买入价格"), tr("当前价格"), tr("成交价格"),
                                                 tr("盈亏"), tr("下单时间"), tr("到期时间"), tr("操作"), tr("状态"),
                                                 tr("状态ID"), tr("已设置操作状态的ID"), tr("收益比例")});
    }
}

void VakCiChuanDanControl::setupTable()
{
    QTableWidget *t = ui->tableWidget;
    TileTable::setup(t);
    t->setColumnHidden(col.id, true);
    t->setColumnHidden(col.payout, true);
    t->setColumnHidden(col.statusId, true);
    t->setColumnHidden(col.statusSet, true);
    // The order number and the times are always shown whole, in whatever font the table gets;
    // the status column takes the room that is left.
    const QString time = QStringLiteral("0000-00-00 00:00:00");
    TileTable::keepColumnsFitted(
        t, {{col.no, 170}, {col.orderTime, 160}, {col.expiry, 160}}, col.status,
        {{col.no, QStringLiteral("000000000000000000")}, {col.orderTime, time}, {col.expiry, time}});
}

void VakCiChuanDanControl::setTodayOnly(bool today)
{
    todayOnly = today;
}

void VakCiChuanDanControl::setPageIndex(int page)
{
    pageIndex = page;
}

void VakCiChuanDanControl::setPlayType(int type)
{
    playType = type;
    if (type >= 0)
        savedPlayType = type;
}

void VakCiChuanDanControl::restorePlayType()
{
    playType = savedPlayType;
}

void VakCiChuanDanControl::setStatusFilter(const QList<int> &list)
{
    statuses = list;
}

void VakCiChuanDanControl::setListKind(int kind)
{
    listKind = kind;
    QTableWidget *t = ui->tableWidget;
    switch (kind) {
    case ListPositions:
        t->setColumnHidden(col.no, true);
        t->setColumnHidden(col.operation, false);
        t->setColumnHidden(col.currentPrice, false);
        t->setColumnHidden(col.dealPrice, true);
        t->setColumnHidden(col.status, false);
        break;
    case ListTodayDeals:
    case ListHistory:
        t->setColumnHidden(col.no, true);
        t->setColumnHidden(col.operation, true);
        t->setColumnHidden(col.currentPrice, true);
        t->setColumnHidden(col.dealPrice, false);
        t->setColumnHidden(col.status, false);
        break;
    default:
        break;
    }
    if (edition341000) {
        t->setColumnHidden(col.no, false);
        t->setColumnHidden(col.payout, false);
    }
}

void VakCiChuanDanControl::setSearchCondition(const QString &begin_, const QString &end_, const QList<int> &win_,
                                              const QString &asset_)
{
    begin = begin_;
    end = end_;
    win = win_;
    asset = asset_;
}

void VakCiChuanDanControl::setPageSize(int size)
{
    pageSize = size;
}

void VakCiChuanDanControl::resetQuery()
{
    pageIndex = 1;
    pageSize = 10;
    playType = -1;
    statuses.clear();
}

void VakCiChuanDanControl::reload(bool toFirstPage)
{
    if (toFirstPage)
        pageIndex = 1;
    pushQuery(true);
}

void VakCiChuanDanControl::pushQuery(bool clear)
{
    ZubCommon::Instance->sendUpdateUserCountRequest();
    if (listKind == ListHistory)
        dingDanThread->setSearchCondition(begin, end, win, asset);
    else
        dingDanThread->clearSearchCondition();
    dingDanThread->setParams(pageIndex, pageSize, playType, todayOnly, statuses, clear);
    emit onCurrentPageChanged(pageIndex);
}

void VakCiChuanDanControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!firstShow)
        return;
    firstShow = false;
    connect(dingDanThread, &VakDingDanThread::onPageChanged, this, &VakCiChuanDanControl::onPageChangedSlot);
    connect(dingDanThread, &VakDingDanThread::loadDataFinish, this, &VakCiChuanDanControl::onLoadDataFinish);
    dingDanThread->start(QThread::InheritPriority);
    pushQuery(true);
    connect(ZubCommon::Instance, &ZubCommon::onCurrentMoneySimbleChanged, this,
            &VakCiChuanDanControl::onCurrentMoneySimbleChanged);
    directionIcon =
        VakSystemHelper::Instance->checkProperty(ZubCommon::Instance->getSystemId(), SystemPropertyPositionIcons);
}

QString VakCiChuanDanControl::statusText(int status, double profit)
{
    switch (status) {
    case -1:
        return tr("下单失败");
    case 0:
        return tr("确认中");
    case 11:
        return tr("结算中");
    case 12:
        return tr("出售中");
    case 110:
        if (profit < kProfitLow || profit > kProfitHigh || profit == 0)
            return tr("平");
        return profit > 0 ? tr("已赢取") : tr("已损失");
    case 120:
        return tr("已出售");
    default:
        return QString();
    }
}

QString VakCiChuanDanControl::cellText(int row, int column) const
{
    const QTableWidgetItem *item = ui->tableWidget->item(row, column);
    return item ? item->text() : QString();
}

void VakCiChuanDanControl::setCellText(int row, int column, const QString &text)
{
    // Unchanged cells are left alone: the table is refreshed every second.
    QTableWidgetItem *item = ui->tableWidget->item(row, column);
    if (!item) {
        ui->tableWidget->setItem(row, column, TileTable::centredItem(text));
    } else if (item->text() != text) {
        writeQuietly(item, row, column, Qt::DisplayRole, text);
    }
}

void VakCiChuanDanControl::replaceCellText(int row, int column, const QString &text)
{
    QTableWidgetItem *item = ui->tableWidget->item(row, column);
    if (!item)
        ui->tableWidget->setItem(row, column, TileTable::centredItem(text));
    else
        writeQuietly(item, row, column, Qt::DisplayRole, text);
}

void VakCiChuanDanControl::setCellBackground(int row, int column, const QColor &color)
{
    QTableWidgetItem *item = ui->tableWidget->item(row, column);
    if (item && item->background().color() != color)
        writeQuietly(item, row, column, Qt::BackgroundRole, QBrush(color));
}

void VakCiChuanDanControl::writeQuietly(QTableWidgetItem *item, int row, int column, int role, const QVariant &value)
{
    if (!quietWrites) {
        item->setData(role, value);
        return;
    }
    {
        const QSignalBlocker blocker(ui->tableWidget->model());
        item->setData(role, value);
    }
    quietCells.append(QPoint(column, row));
}

void VakCiChuanDanControl::repaintQuietCells()
{
    quietWrites = false;
    QTableWidget *t = ui->tableWidget;
    if (quietCells.isEmpty() || !t->isVisible()) {
        quietCells.clear();
        return;
    }
    // Only the rows on screen: the header finds them by position, not by walking every row.
    const int top = t->rowAt(0);
    int bottom = t->rowAt(t->viewport()->height() - 1);
    if (bottom < 0)
        bottom = t->rowCount() - 1;
    if (top >= 0) {
        const QAbstractItemModel *model = t->model();
        for (const QPoint &cell : qAsConst(quietCells))
            if (cell.y() >= top && cell.y() <= bottom)
                t->viewport()->update(t->visualRect(model->index(cell.y(), cell.x())));
    }
    quietCells.clear();
}

void VakCiChuanDanControl::setCellTime(int row, int column, const QString &serverText)
{
    // A server time is converted once; the raw text is kept to see whether it changed.
    QTableWidgetItem *item = ui->tableWidget->item(row, column);
    if (!item)
        return;
    const QVariant raw = item->data(Qt::UserRole);
    if (raw.isValid() && raw.toString() == serverText)
        return;
    item->setData(Qt::UserRole, serverText);
    setCellText(row, column,
                VakDingDanThread::formatServerTime(serverText, kTimeOut, VakDingDanThread::ServerTimeFormat));
}

void VakCiChuanDanControl::addEmptyRow(int row)
{
    QTableWidget *t = ui->tableWidget;
    t->setRowHeight(row, RowHeight);
    for (int c = 0; c < t->columnCount(); ++c)
        t->setItem(row, c, TileTable::centredItem(QString()));
}

void VakCiChuanDanControl::fillOrderRow(int row, const VakOrderDataView &order)
{
    QTableWidget *t = ui->tableWidget;
    if (row < 0 || row >= t->rowCount())
        return;
    // A new row: everything of it is written at its first refresh.
    rowStates.remove(order._id);
    ZubCommon *common = ZubCommon::Instance;
    setCellText(row, col.id, order._id);
    setCellText(row, col.playType, common->getPlayTypeDesc(order.mode));
    setCellText(row, col.no, order.no);
    setCellText(row, col.asset, order.assetName);
    setCellText(row, col.amount, common->getCurrentMoneyTypeSimble() + QString::number(order.money, 'g', 6));
    setCellText(row, col.payout, QString::number(order.inprice * 100, 'f', 0) + QStringLiteral("%"));
    QString direction;
    if (order.direction == 0)
        direction = tr("买跌");
    else if (order.direction == 1)
        direction = tr("买涨");
    setCellText(row, col.direction, direction);
    if (directionIcon && (order.direction == 0 || order.direction == 1)) {
        if (QTableWidgetItem *item = t->item(row, col.direction))
            item->setIcon(QIcon(order.direction == 0 ? QStringLiteral(":/image/vak_down2.png")
                                                     : QStringLiteral(":/image/vak_up2.png")));
    }
    setCellText(row, col.statusSet, QStringLiteral("-99"));
}

const VakCiChuanDanControl::InstrumentPrice &VakCiChuanDanControl::instrumentPrice(const QString &market,
                                                                                   const QString &code)
{
    // Rows mostly follow one instrument: the one asked for last is answered without its key.
    if (lastPrice && market == lastPriceMarket && code == lastPriceCode)
        return *lastPrice;
    const QString key = ZubCommon::buildCode(market, code);
    auto found = refreshPrices.find(key);
    if (found == refreshPrices.end()) {
        ZubCommon *common = ZubCommon::Instance;
        // The cached price only: the refresh runs every second in the user-interface thread
        // and must not wait for the quote server.
        found = refreshPrices.insert(
            key, InstrumentPrice{common->getCode_decimal(market, code), common->getLastHLOCDate(market, code).lastValue,
                                 common->getQoutePriceLastStringCached(market, code), market, code});
    }
    lastPriceMarket = market;
    lastPriceCode = code;
    lastPrice = &found.value();
    return found.value();
}

bool VakCiChuanDanControl::refreshRow(int row, const VakOrderDataView &order, RowState &state, bool sameOrder)
{
    if (row < 0 || row >= ui->tableWidget->rowCount())
        return false;
    sameOrder = sameOrder && state.refreshed && state.price;
    if (!sameOrder)
        state.price = &instrumentPrice(order.assetMarket, order.assetCode);
    const InstrumentPrice &market = *state.price;
    const int d = market.decimals;
    const short ds = short(d);
    auto price = [&](double x) { return ZubCommon::getValueWithDecimal(ZubConverter::Round(x, ds), d); };
    const int s = order.status;
    const QString &symbol = refreshSymbol;
    const bool early = s == -1 || s == 0;

    // Each group of cells is written only when what it is made of changed since this order's
    // last refresh; with thousands of rows, reading every cell back each second would cost
    // more than the cells that change.
    // With the same order, what comes from it is what the row was refreshed from: those inputs
    // are neither copied nor compared (with thousands of rows, touching every order's texts
    // each second would cost more than the cells that change).
    RowInputs now;
    if (!sameOrder) {
        now.status = s;
        now.buyQoute = order.buyQoute;
        now.endQoute = order.endQoute;
        now.profit = order.profit;
        now.money = order.money;
        now.inprice = order.inprice;
        now.direction = order.direction;
        now.created = order.created;
        now.expired = order.expired;
        now.message = order.message;
    }
    now.decimals = d;
    now.last = market.last;
    now.priceText = market.text;
    now.symbol = symbol;
    const RowInputs *was = state.refreshed ? &state.shown : nullptr;
    const bool wasEarly = was && (was->status == -1 || was->status == 0);
    // Whether an input that comes from the order changed (never, with the same order).
    auto orderChanged = [&](auto RowInputs::*field) { return !sameOrder && was->*field != now.*field; };

    double buy = early ? 0 : ZubConverter::Round(order.buyQoute, ds);
    if (!was || wasEarly != early || orderChanged(&RowInputs::buyQoute) || was->decimals != d)
        setCellText(row, col.buyPrice, early ? QStringLiteral("--") : price(order.buyQoute));

    double profit = 0;
    if (s == 1) {
        const double cur = ZubConverter::Round(market.last, ds);
        QColor background = neutralColor;
        if (buy > 0 && cur > 0 && buy != cur) {
            const bool won = (order.direction == 0 && cur < buy) || (order.direction == 1 && cur > buy);
            profit = won ? order.money * order.inprice : -order.money;
            background = won ? upColor : downColor;
        }
        // What these cells show follows from the inputs, so a changed input is written without
        // reading the cell back.
        const bool wasOpen = was && was->status == 1;
        if (!wasOpen || was->priceText != now.priceText)
            replaceCellText(row, col.currentPrice, market.text);
        if (!wasOpen)
            setCellText(row, col.dealPrice, QStringLiteral("--"));
        if (!wasOpen || was->shownProfit != profit || was->symbol != now.symbol)
            setCellText(row, col.profit, symbol + QString::number(profit, 'g', 6));
        if (!wasOpen || was->shownBackground != background)
            setCellBackground(row, col.profit, background);
        now.shownProfit = profit;
        now.shownBackground = background;
    } else {
        if (s == 110 || s == 120)
            profit = order.profit;
        if (!was || orderChanged(&RowInputs::status) || orderChanged(&RowInputs::endQoute) ||
            orderChanged(&RowInputs::profit) || was->decimals != d || was->symbol != now.symbol) {
            setCellText(row, col.currentPrice, QStringLiteral("--"));
            if (s == 110 || s == 120) {
                setCellText(row, col.dealPrice, price(order.endQoute));
                setCellText(row, col.profit, symbol + QString::number(profit, 'g', 6));
                setCellBackground(row, col.profit, profit > 0 ? upColor : profit < 0 ? downColor : neutralColor);
            } else {
                setCellText(row, col.dealPrice, QStringLiteral("--"));
                setCellText(row, col.profit, QStringLiteral("--"));
                setCellBackground(row, col.profit, neutralColor);
            }
        }
    }

    if (!was || wasEarly != early || orderChanged(&RowInputs::created) || orderChanged(&RowInputs::expired)) {
        if (early) {
            setCellText(row, col.orderTime, QStringLiteral("--"));
            setCellText(row, col.expiry, QStringLiteral("--"));
            // A later status brings real times; make sure they are written then.
            ui->tableWidget->item(row, col.orderTime)->setData(Qt::UserRole, QVariant());
            ui->tableWidget->item(row, col.expiry)->setData(Qt::UserRole, QVariant());
        } else {
            setCellTime(row, col.orderTime, order.created);
            setCellTime(row, col.expiry, order.expired);
        }
    }

    if (s != 1 && ui->tableWidget->cellWidget(row, col.operation))
        ui->tableWidget->removeCellWidget(row, col.operation);

    // The status cells, and the operation cell that follows the status; the latter is set to
    // the status it shows, so with the same status it has nothing to do.
    bool rebuilt = false;
    if (!was || orderChanged(&RowInputs::status) || orderChanged(&RowInputs::message) ||
        (s == 110 && (orderChanged(&RowInputs::profit) || was->symbol != now.symbol))) {
        QString status = statusText(s, profit);
        if (s == -1 && !order.message.isEmpty())
            status += QStringLiteral(":") + order.message;
        setCellText(row, col.status, status);
        setCellText(row, col.statusId, QString::number(s));
        rebuilt = updateOperationCell(row);
    }
    if (sameOrder) {
        RowInputs &shown = state.shown;
        shown.decimals = now.decimals;
        shown.last = now.last;
        if (shown.priceText != now.priceText)
            shown.priceText = now.priceText;
        if (shown.symbol != now.symbol)
            shown.symbol = now.symbol;
        shown.shownProfit = now.shownProfit;
        shown.shownBackground = now.shownBackground;
    } else {
        state.shown = now;
    }
    state.refreshed = true;
    return rebuilt;
}

bool VakCiChuanDanControl::updateOperationCell(int row)
{
    QTableWidget *t = ui->tableWidget;
    if (row < 0 || row >= t->rowCount())
        return false;
    const QString orderId = cellText(row, col.id);
    if (orderId.isEmpty())
        return false;
    const QString statusIdText = cellText(row, col.statusId);
    const int statusId = statusIdText.toInt();
    if (statusId == cellText(row, col.statusSet).toInt())
        return false;

    auto *button = new PQTableWidgetButton;
    t->removeCellWidget(row, col.operation);
    setCellText(row, col.statusSet, statusIdText);
    button->setOrderData(orderId, cellText(row, col.no), cellText(row, col.asset), cellText(row, col.amount),
                         cellText(row, col.direction), cellText(row, col.expiry));
    const bool sellable = statusId == 1 && playType != PlayTypeSixtySeconds;
    button->setState(statusId, sellable);
    button->setEnabled(sellable && !soldIds.contains(orderId));
    if (statusId == 1 && playType == PlayTypeSixtySeconds)
        button->setCountdown(QString(), tr("等待结算"));
    setCellText(row, col.operation, QString());
    t->setCellWidget(row, col.operation, button);
    connect(button, &PQTableWidgetButton::onButtonClicked, this, &VakCiChuanDanControl::onSellOrder);
    return true;
}

void VakCiChuanDanControl::readRowIds(bool keepShown)
{
    QTableWidget *t = ui->tableWidget;
    QHash<QString, RowState> states;
    for (int r = t->rowCount() - 1; r >= 0; --r) {
        RowState state; // the first row of an id wins
        state.row = r;
        const QString id = cellText(r, col.id);
        if (keepShown) {
            const auto old = rowStates.constFind(id);
            if (old != rowStates.constEnd()) {
                state.refreshed = old.value().refreshed;
                state.shown = old.value().shown;
            }
        }
        states.insert(id, state);
    }
    rowStates.swap(states);
    orderStatesValid = false;
}

void VakCiChuanDanControl::onLoadDataFinish()
{
    QTableWidget *t = ui->tableWidget;
    // The poller's map is copied only when it changed; most seconds only prices move.
    if (dingDanThread->getOrdersIfChanged(&ordersSeen, &polledOrders))
        orderStatesValid = false;
    const QMap<QString, VakOrderDataView> &orders = polledOrders;
    // A list that did not come is no list without orders: the rows are the ones the client
    // knows, and the page says the list could not be read.
    const bool listRead = dingDanThread->listRead();
    if (ui->labelError->isVisibleTo(this) == listRead) {
        ui->labelError->setText(listRead ? QString() : tr("查询失败,请稍后重试"));
        ui->labelError->setVisible(!listRead);
    }

    // rowStates mirrors the id column (every row holds a distinct order), so the rows are not
    // read back each second; should the two ever differ, the column is read again.
    if (rowStates.size() != t->rowCount())
        readRowIds(true);
    // Each order's row, and whether every row's order is still listed.
    QVector<RowState *> &states = orderStates;
    auto findStates = [&] {
        states.clear();
        states.reserve(orders.size());
        int listed = 0;
        for (auto it = orders.constBegin(); it != orders.constEnd(); ++it) {
            const auto found = rowStates.find(it.key());
            states.append(found != rowStates.end() ? &found.value() : nullptr);
            listed += found != rowStates.end() ? 1 : 0;
        }
        orderWithoutRow = listed < orders.size();
        return listed;
    };
    // The same orders and rows as at the last refresh: only prices can have moved.
    bool sameOrders = orderStatesValid;
    const bool gone = !sameOrders && findStates() < rowStates.size();

    // An empty table with no orders stays as it is: rebuilding it every second would repaint it.
    bool changed = false;
    if ((t->rowCount() == 0 && !orders.isEmpty()) || gone) {
        const QStringList keys = orders.keys();
        t->clearContents();
        t->setRowCount(0);
        const int n = keys.size();
        t->setRowCount(n);
        for (int r = 0; r < n; ++r) {
            addEmptyRow(r);
            fillOrderRow(r, orders.value(keys.at(n - 1 - r)));
        }
        readRowIds(false);
        changed = true;
    }

    if (pageIndex == 1 && (!sameOrders || orderWithoutRow)) {
        bool inserted = false;
        for (auto it = orders.constBegin(); it != orders.constEnd(); ++it) {
            if (it.key().isEmpty() || rowStates.contains(it.key()))
                continue;
            // The rows are newest first, as the service lists them, and its ids grow as its orders
            // are made. A new purchase goes on top; an older order that comes onto the page (newer
            // ones left it while its list could not be read) goes below the newer rows.
            int row = 0;
            for (int below = t->rowCount(); row < below;) {
                const int middle = (row + below) / 2;
                if (cellText(middle, col.id) > it.key())
                    row = middle + 1;
                else
                    below = middle;
            }
            t->insertRow(row);
            addEmptyRow(row);
            fillOrderRow(row, it.value());
            rowStates.insert(it.key(), RowState());
            inserted = true;
        }
        if (inserted) {
            readRowIds(true);
            changed = true;
        }
    }
    if (changed) {
        findStates();
        sameOrders = false;
    }

    bool rebuilt = false;
    if (sameOrders) {
        // The orders' instruments are known: only their cached prices are read again.
        ZubCommon *common = ZubCommon::Instance;
        for (InstrumentPrice &p : refreshPrices) {
            p.decimals = common->getCode_decimal(p.market, p.code);
            p.last = common->getLastHLOCDate(p.market, p.code).lastValue;
            const QString text = common->getQoutePriceLastStringCached(p.market, p.code);
            if (text != p.text)
                p.text = text;
        }
    } else {
        refreshPrices.clear();
        lastPrice = nullptr;
    }
    refreshSymbol = ZubCommon::Instance->getCurrentMoneyTypeSimble();
    quietWrites = true;
    int i = 0;
    for (auto it = orders.constBegin(); it != orders.constEnd(); ++it, ++i) {
        RowState *state = states.at(i);
        if (state && refreshRow(state->row, it.value(), *state, sameOrders))
            rebuilt = true;
    }
    repaintQuietCells();
    orderStatesValid = true;
    // The cells that changed have asked for their own repaint; the rest of the table is left alone.
    if (rebuilt)
        ZubCommon::Instance->sendUpdateUserCountRequest();
}

void VakCiChuanDanControl::onPageChangedSlot(int page)
{
    pageCount = page;
    emit onPagesChanged(page);
}

void VakCiChuanDanControl::onOrderBuy()
{
    if (pageIndex == 1)
        pushQuery(false);
}

void VakCiChuanDanControl::onSellOrder(QString orderId, QString no, QString name, QString amount, QString direction,
                                       QString expire)
{
    // The sale request waits in a nested event loop, where a further click could arrive; one
    // sale runs at a time, and an order whose sale the server took is not offered again.
    if (selling || soldIds.contains(orderId))
        return;
    selling = true;
    QPointer<PQTableWidgetButton> button = qobject_cast<PQTableWidgetButton *>(sender());
    ZubCommon *common = ZubCommon::Instance;
    common->sendUpdateUserCountRequest();
    {
        VakComfirmSellDialog dialog;
        dialog.setOrderInfo(playType, name, expire, amount, direction, no);
        common->reSetServiceTime();
        if (dialog.exec() == 1) {
            if (button)
                button->setEnabled(false);
            bool inDoubt = false;
            const bool ok = common->getSellOrder(orderId, &inDoubt);
            dingDanThread->markSelling(orderId);
            if (ok) {
                soldIds.insert(orderId);
            } else if (inDoubt) {
                // No answer is no refusal: the sale may have gone through, and the positions,
                // read again now, will show it. A second sale of the same order is refused
                // by the server, so the button comes back.
                if (button)
                    button->setEnabled(true);
                pushQuery(false);
                QMessageBox::information(this, tr("提示"), tr("出售结果未知,请在持仓单中查看"), QMessageBox::Ok);
            } else {
                if (button)
                    button->setEnabled(true);
                QMessageBox::information(this, tr("提示"), tr("出售请求提交失败"), QMessageBox::Ok);
            }
        }
    }
    common->sendUpdateUserCountRequest();
    selling = false;
}

void VakCiChuanDanControl::onCurrentMoneySimbleChanged()
{
    pageIndex = 1;
    pushQuery(true);
}

void VakCiChuanDanControl::onCellClick(int row, int column)
{
    Q_UNUSED(row)
    Q_UNUSED(column)
}

void VakCiChuanDanControl::onCountDownTimerTimeOut() {}
