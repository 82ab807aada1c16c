#ifndef VAKCICHUANDANCONTROL_H
#define VAKCICHUANDANCONTROL_H

#include "zubcontrols_global.h"

#include "vakorder.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

class QTableWidget;
class QTableWidgetItem;
class VakDingDanThread;

namespace Ui {
class VakCiChuanDanControl;
}

// The table of the user's orders under the trading screen. One instance serves the positions,
// today's deals and history tabs of the bottom area, which switches it by changing its query
// and its visible columns. Its order poller fetches the orders in a worker thread; the table
// turns the poller's map into rows every second, shows the live price and running profit of
// open positions, and puts a sell button into the operation cell whenever a row's status
// changes. Nothing reaches the server before the table is first shown.
class ZUBCONTROLS_EXPORT VakCiChuanDanControl : public QWidget
{
    Q_OBJECT

public:
    // Where each logical column sits; edition 341000 orders the columns differently.
    struct Columns
    {
        int id, playType, no, asset, amount, direction, buyPrice, currentPrice, dealPrice, profit, orderTime, expiry,
            operation, status, statusId, statusSet, payout;
    };
    static Columns defaultColumns();
    static Columns columns341000();
    static constexpr int ColumnCount = 17;
    static constexpr int RowHeight = 38;

    enum ListKind
    {
        ListPositions = 0,
        ListTodayDeals = 1,
        ListHistory = 2
    };

    explicit VakCiChuanDanControl(QWidget *parent = nullptr);
    ~VakCiChuanDanControl() override;

    // Setters only store; the query goes out with reload().
    void setTodayOnly(bool today);
    void setPageIndex(int page);
    void setPlayType(int playType); // 0 or more is also remembered for restorePlayType
    void restorePlayType();
    void setStatusFilter(const QList<int> &statuses);
    void setListKind(int kind);
    void setSearchCondition(const QString &begin, const QString &end, const QList<int> &win, const QString &asset);
    void setPageSize(int size);
    void resetQuery();
    int getPageIndex() const { return pageIndex; }
    int getPageCount() const { return pageCount; }
    int getPlayType() const { return playType; }
    int getListKind() const { return listKind; }

    // Page index 1 when asked, then a clearing query.
    void reload(bool toFirstPage);

    const Columns &columns() const { return col; }
    QTableWidget *table() const;
    VakDingDanThread *poller() const { return dingDanThread; }

    // The status cell's text; a settled order reads by its profit.
    static QString statusText(int status, double profit);

signals:
    void onPagesChanged(int page);
    void onCurrentPageChanged(int cPage);

public slots:
    void onLoadDataFinish();
    void onPageChangedSlot(int page);
    void onOrderBuy();
    void onSellOrder(QString orderId, QString no, QString name, QString amount, QString direction, QString expire);
    void onCurrentMoneySimbleChanged();
    void onCellClick(int row, int col);
    void onCountDownTimerTimeOut();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void installHeaders(int systemId);
    void setupTable();
    void pushQuery(bool clear);
    void addEmptyRow(int row);
    void fillOrderRow(int row, const VakOrderDataView &order);
    struct RowState;
    // sameOrder: the order is the one this row was last refreshed from, unchanged; only what
    // follows the price is then checked.
    bool refreshRow(int row, const VakOrderDataView &order, RowState &state, bool sameOrder);
    bool updateOperationCell(int row);
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    // Writes the text without comparing it with the cell's.
    void replaceCellText(int row, int column, const QString &text);
    void setCellBackground(int row, int column, const QColor &color);
    void setCellTime(int row, int column, const QString &serverText);
    // What one refresh reads of an instrument's price, read once per instrument and refresh.
    struct InstrumentPrice
    {
        int decimals;
        double last;
        QString text;
        QString market;
        QString code;
    };
    const InstrumentPrice &instrumentPrice(const QString &market, const QString &code);

    Ui::VakCiChuanDanControl *ui;
    bool firstShow = true;
    int pageCount = 1;
    int pageSize = 10;
    int playType = -1;
    int savedPlayType = -1;
    int pageIndex = 1;
    bool todayOnly = false;
    bool directionIcon = false;
    QColor upColor{215, 54, 84};
    QColor downColor{134, 187, 55};
    QColor neutralColor{Qt::transparent};
    QList<int> statuses;
    VakDingDanThread *dingDanThread;
    QString begin;
    QString end;
    QList<int> win;
    QString asset;
    int listKind = ListPositions;
    bool edition341000 = false;
    Columns col;
    // Orders whose sale the server accepted: a further click on their button sends nothing.
    QSet<QString> soldIds;
    QHash<QString, InstrumentPrice> refreshPrices;
    // The entry of refreshPrices asked for last, set again after every insertion there.
    const InstrumentPrice *lastPrice = nullptr;
    QString lastPriceMarket;
    QString lastPriceCode;

    // What each order's row was last refreshed from.
    struct RowInputs
    {
        int status = 0;
        int decimals = 0;
        int direction = 0;
        double buyQoute = 0;
        double endQoute = 0;
        double profit = 0;
        double money = 0;
        double inprice = 0;
        double last = 0;
        QString priceText;
        QString symbol;
        QString created;
        QString expired;
        QString message;
        // What the profit cell shows of an open position.
        double shownProfit = 0;
        QColor shownBackground;
    };
    // An order's row in the table and what it was last refreshed from, by order id; it mirrors
    // the id column.
    struct RowState
    {
        int row = -1;
        bool refreshed = false;
        RowInputs shown;
        // The order's instrument in refreshPrices, kept while the orders stay the same.
        const InstrumentPrice *price = nullptr;
    };
    QHash<QString, RowState> rowStates;
    // The poller's orders as last copied.
    QMap<QString, VakOrderDataView> polledOrders;
    quint64 ordersSeen = ~quint64(0);
    // Each of polledOrders' row states, in its order; valid while neither the orders nor the
    // rows changed, so a refresh where only prices moved looks up no order id.
    QVector<RowState *> orderStates;
    bool orderStatesValid = false;
    bool orderWithoutRow = false; // an order in orderStates has no row
    // Reads the id column again; keepShown keeps what the rows were refreshed from.
    void readRowIds(bool keepShown);
    QString refreshSymbol;
    // While the rows are refreshed, changed cells are written without the model's per-cell
    // change signal (each goes through the view's editor and geometry checks, for every row,
    // on or off screen); those on screen are repainted together afterwards.
    bool quietWrites = false;
    QVector<QPoint> quietCells; // x: column, y: row
    void writeQuietly(QTableWidgetItem *item, int row, int column, int role, const QVariant &value);
    void repaintQuietCells();
    bool selling = false;
};

#endif // VAKCICHUANDANCONTROL_H
