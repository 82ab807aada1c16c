#ifndef VAKORDER_H
#define VAKORDER_H

#include "zubmodels_global.h"

#include "vakasset.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The page information of an order query (top-level keys of a paged reply).
class ZUBMODELS_EXPORT VakOrderInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int total MEMBER total)
    Q_PROPERTY(int page MEMBER page)
    Q_PROPERTY(int size MEMBER size)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakOrderInfo(QObject *source = nullptr);

    int total = 0;
    int page = 1;
    int size = 1;
};

// The trade offer on which an order was placed (the "trade" sub-object of an order).
class ZUBMODELS_EXPORT VakTrade : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList cycle MEMBER cycle)
    Q_PROPERTY(QString createtime MEMBER createtime)
    Q_PROPERTY(QString minprice MEMBER minprice)
    Q_PROPERTY(double inprice MEMBER inprice)
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(QString _id MEMBER _id)
    Q_PROPERTY(QString maxprice MEMBER maxprice)
    Q_PROPERTY(QStringList amounts MEMBER amounts)
    Q_PROPERTY(QString created MEMBER created)
    Q_PROPERTY(QString assets MEMBER assets)
    Q_PROPERTY(double outprice MEMBER outprice)
    Q_PROPERTY(int status MEMBER status)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakTrade(QObject *source = nullptr);

    QStringList cycle;
    QString createtime;
    QString minprice;
    double inprice = 0.0;
    int mode = 0;
    QString _id;
    QString maxprice;
    QStringList amounts;
    QString created;
    QString assets;
    double outprice = 0.0;
    int status = 0;
};

// One order as the server describes it. The order owns the records that `trade` and `assets`
// point to: both are deleted with the order, and a setter deletes the record it replaces
// (a new order starts with a default VakTrade and no asset).
class ZUBMODELS_EXPORT VakOrderData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString _id MEMBER _id)
    Q_PROPERTY(int status MEMBER status)
    Q_PROPERTY(int direction MEMBER direction)
    Q_PROPERTY(QString created MEMBER created)
    Q_PROPERTY(double buyQoute MEMBER buyQoute)
    Q_PROPERTY(double money MEMBER money)
    Q_PROPERTY(QString no MEMBER no)
    Q_PROPERTY(int __v MEMBER __v)
    Q_PROPERTY(QString user MEMBER user)
    Q_PROPERTY(QString cycle MEMBER cycle)
    Q_PROPERTY(QString expired MEMBER expired)
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(int win MEMBER win)
    Q_PROPERTY(VakTrade *trade READ trade WRITE setTrade)
    Q_PROPERTY(VakAsset *assets READ assets WRITE setAssets)
    Q_PROPERTY(double endQoute MEMBER endQoute)
    Q_PROPERTY(double profit MEMBER profit)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(double inprice MEMBER inprice)
    Q_PROPERTY(double outprice MEMBER outprice)

public:
    // A non-null source becomes the parent and its same-named scalar properties are copied;
    // the nested records are never shared with the source.
    explicit VakOrderData(QObject *source = nullptr);
    ~VakOrderData() override;

    VakTrade *trade() const { return m_trade; }
    // Takes ownership of `value` and deletes the record it replaces.
    void setTrade(VakTrade *value);
    VakAsset *assets() const { return m_assets; }
    // Takes ownership of `value` and deletes the record it replaces.
    void setAssets(VakAsset *value);

    QString _id;
    int status = 0;
    int direction = 0;
    QString created;
    double buyQoute = 0.0;
    double money = 0.0;
    QString no;
    int __v = 0;
    QString user;
    QString cycle;
    QString expired;
    int mode = 0;
    int win = 0;
    double endQoute = 0.0;
    double profit = 0.0;
    QString message;

private:
    VakTrade *m_trade = nullptr;
    VakAsset *m_assets = nullptr;

public:
    double inprice = 0.0;
    double outprice = 0.0;
};

// One page of orders. It owns `info` and the list object `data`, but not the order records in
// the list: whoever builds the page deletes those records.
class ZUBMODELS_EXPORT VakOrder : public QObject
{
    Q_OBJECT

public:
    explicit VakOrder(QObject *source = nullptr);
    ~VakOrder() override;

    VakOrderInfo *info;
    QList<VakOrderData *> *data;
};

// One order flattened with the fields of its trade offer and instrument that the screens show.
class ZUBMODELS_EXPORT VakOrderDataView
{
public:
    VakOrderDataView() = default;

    // Overwrites every field from the order and its two nested records. A missing trade or
    // asset record gives the defaults for its fields; a null order leaves the View as it was.
    void toView(VakOrderData *order);

    int openingday() const { return assetOpeningday; }
    void setOpeningday(int value) { assetOpeningday = value; }

    QString _id;
    int status = 0;
    int direction = 0;
    QString created;
    double buyQoute = 0.0;
    double money = 0.0;
    QString no;
    int __v = 0;
    QString user;
    QString cycle;
    QString expired;
    int mode = 0;
    int win = 0;
    double endQoute = 0.0;
    double profit = 0.0;
    QString message;
    double inprice = 0.0;
    double outprice = 0.0;
    QString tradeCreatetime;
    QString tradeMinprice;
    double tradeInprice = 0.0;
    QString tradeMaxprice;
    QStringList tradeAmounts;
    double tradeOutprice = 0.0;
    QString assetCode;
    QString assetName;
    int assetDecimal = 0;
    bool assetIsgroup = false;
    QString assetIntro;

private:
    int assetOpeningday = 0;

public:
    QString assetOpeningtime;
    QString assetMarket;
    QString assetQuotation;
};

#endif // VAKORDER_H
