#ifndef VAKHQTABLELIST_H
#define VAKHQTABLELIST_H

#include "zubcontrols_global.h"

#include "vakasset.h"

#include <QIcon>
#include <QLabel>
#include <QWidget>

class QGridLayout;
class QTableWidget;
class VakPriceThread;

// The quote list on the left of the trading page: one row per instrument with its name
// and latest price. The price cell takes the colour of the last tick's direction and the
// name the matching arrow. The rows are filtered to the play type in force; the chosen
// row's instrument is copied into `selectedAsset` before selectionChange() goes out; choosing
// the instrument already chosen does neither.
//
// The list starts the process-wide price poller on its first show. It does not stop it
// again: the trading page, the chart and the order dialog keep reading the price cache the
// poller feeds, so the poller runs until the client shuts down.
class ZUBCONTROLS_EXPORT VakHQTableList : public QWidget
{
    Q_OBJECT
public:
    explicit VakHQTableList(QWidget *parent = nullptr);
    ~VakHQTableList() override;

    // Hides the rows whose instrument the current play type does not trade, then takes the
    // current row (or the last visible one) as chosen. Does nothing before the first show.
    void filterByMode();

    VakAssetView selectedAsset;

    // Column indexes of the table.
    enum Column
    {
        ColumnName = 0,
        ColumnPrice = 1,
        ColumnChange = 2,
        ColumnOpen = 3,
        ColumnId = 4,
        ColumnMarket = 5,
        ColumnCode = 6,
        ColumnCount = 7
    };

signals:
    void selectionChange();
    void priceChanged(QString market, QString code);

public slots:
    void onOpenCellClick();
    void onLoadAssetFinish();
    void onPriceChanged(QString market, QString code);

private slots:
    void on_tableWidget_cellClicked(int row, int column);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupTable();

    QGridLayout *gridLayout;
    QTableWidget *tableWidget;
    bool isFirstShow;
    VakPriceThread *priceThread;
    // Loaded once: an icon made anew for every price notice is decoded anew at every paint.
    QIcon upIcon, downIcon;
};

// A label that remembers the previous and the current price.
class ZUBCONTROLS_EXPORT VakQoutLabel : public QLabel
{
public:
    explicit VakQoutLabel(QWidget *parent = nullptr);

    void setPrices(double previous, double current);
    // The current price becomes the previous one.
    void pushPrice(double price);

    double previousPrice() const { return lastPrice; }
    double currentPrice() const { return nowPrice; }

private:
    double lastPrice;
    double nowPrice;
};

#endif // VAKHQTABLELIST_H
