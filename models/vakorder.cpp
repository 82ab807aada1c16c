/*
 * Builds the order records and flattens one order into its View. The page-info, trade-offer, order
 * and page constructors copy same-named properties from a non-null source. An order owns its trade
 * and asset records through the setters. A page owns its info and its list object, but not the
 * orders in that list. The View takes the order's scalars first, then the trade and asset fields,
 * and uses default-constructed records when either one is missing.
 */
#include "vakorder.h"

#include "recordcopy_p.h"

VakOrderInfo::VakOrderInfo(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakTrade::VakTrade(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakOrderData::VakOrderData(QObject *source) : QObject(source), m_trade(new VakTrade(nullptr))
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakOrderData::~VakOrderData()
{
    delete m_trade;
    delete m_assets;
}

void VakOrderData::setTrade(VakTrade *value)
{
    // Setting the record already held returns early. Without this check the delete below would
    // free the very record being stored.
    if (value == m_trade)
        return;
    delete m_trade;
    m_trade = value;
}

void VakOrderData::setAssets(VakAsset *value)
{
    if (value == m_assets)
        return;
    delete m_assets;
    m_assets = value;
}

VakOrder::VakOrder(QObject *source)
    : QObject(source), info(new VakOrderInfo(nullptr)), data(new QList<VakOrderData *>())
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakOrder::~VakOrder()
{
    delete info;
    // Clearing only drops the pointers, so the order records in the list stay alive for whoever
    // built the page.
    if (data)
        data->clear();
    delete data;
}

void VakOrderDataView::toView(VakOrderData *order)
{
    if (!order)
        return;
    _id = order->_id;
    status = order->status;
    direction = order->direction;
    created = order->created;
    buyQoute = order->buyQoute;
    money = order->money;
    no = order->no;
    __v = order->__v;
    user = order->user;
    cycle = order->cycle;
    expired = order->expired;
    mode = order->mode;
    win = order->win;
    endQoute = order->endQoute;
    profit = order->profit;
    message = order->message;
    inprice = order->inprice;
    outprice = order->outprice;

    // These defaults on the stack let the copy below run unchanged when the order has no trade
    // record. A missing asset is handled the same way.
    const VakTrade defaultTrade;
    const VakTrade *trade = order->trade() ? order->trade() : &defaultTrade;
    tradeCreatetime = trade->createtime;
    tradeMinprice = trade->minprice;
    tradeInprice = trade->inprice;
    tradeMaxprice = trade->maxprice;
    tradeAmounts = trade->amounts;
    tradeOutprice = trade->outprice;

    const VakAsset defaultAsset;
    const VakAsset *asset = order->assets() ? order->assets() : &defaultAsset;
    assetCode = asset->code;
    assetName = asset->name;
    assetDecimal = asset->decimal;
    assetIsgroup = asset->isgroup;
    assetIntro = asset->intro;
    assetOpeningday = asset->openingday;
    assetOpeningtime = asset->openingtime;
    assetMarket = asset->market;
    assetQuotation = asset->quotation;
}
