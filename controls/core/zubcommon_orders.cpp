// Order requests: buy, sell early, single orders, pages of orders and today's orders,
// the current-order registry and the buy cache.

#include "zubcommon.h"

#include "vakapis.h"
#include "zubclock.h"
#include "zubdotnet.h"
#include "zubrequests_p.h"

using namespace ZubRequests;

namespace {
// The service accepted the order (or the sale) when it answers with the order object,
// which always carries its id. An error text that merely mentions "_id" is no order.
QString acceptedOrderId(const QString &reply)
{
    QJsonObject object;
    if (!replyObject(reply, &object))
        return QString();
    return memberText(object, QStringLiteral("_id"));
}

VakOrderDataView orderView(ZubCommon *common, const QString &reply)
{
    VakOrderData *order = common->getOrderData(JsonHelper::ToMap(reply));
    VakOrderDataView view;
    view.toView(order);
    delete order;
    return view;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Buy and sell.
// ---------------------------------------------------------------------------------------

namespace {
QString orderBuyReply(ZubCommon *common, const QString &trade, int direction, const QString &money,
                      const QString &cycle, QString *address, QString *body, int *statusCode, bool *reached)
{
    const QString token = common->getAccessToken();
    *address = VakAPIs::Instance->getOrderBuy(token);
    *body = QStringLiteral("trade=%1&direction=%2&money=%3&cycle=%4")
                .arg(formValue(trade), QString::number(direction), formValue(money), formValue(cycle));
    ZubDotNet *client = common->netOrderBuySell();
    QString reply = client->DownloadString_Post(url(*address), *body);
    // The service refuses a token it no longer accepts before it looks at the order, so the
    // order can go again once the session has a new token.
    if (client->statusCode == 401 && !token.isEmpty() && common->renewRejectedToken(token)) {
        *address = VakAPIs::Instance->getOrderBuy(common->getAccessToken());
        reply = client->DownloadString_Post(url(*address), *body);
    }
    // Those of the call whose answer is reported: after a renewal, the second one.
    *statusCode = client->statusCode;
    *reached = client->mayHaveReachedServer();
    return reply;
}
} // namespace

QString ZubCommon::getOrderBuyReturnId(const QString &trade, int direction, const QString &money, const QString &cycle,
                                       bool *inDoubt)
{
    QString address;
    QString body;
    int status = 0;
    bool reached = true;
    const QString reply = orderBuyReply(this, trade, direction, money, cycle, &address, &body, &status, &reached);
    const QString id = acceptedOrderId(reply);
    if (!id.isEmpty())
        noteAnsweredOrder(orderView(this, reply));
    const bool unknown = id.isEmpty() && outcomeUnknown(status, reached, reply);
    if (inDoubt)
        *inDoubt = unknown;
    if (id.isEmpty())
        debugLine(QStringLiteral("Order Error:") + address + QStringLiteral("    ") + body + QStringLiteral("    ") +
                  (unknown ? QStringLiteral("(outcome unknown) ") : QString()) + SecretRedactor::loggedBody(reply));
    emit onVakOrderBuy_Sell();
    return id;
}

bool ZubCommon::getOrderBuy(const QString &trade, int direction, const QString &money, const QString &cycle)
{
    QString address;
    QString body;
    int status = 0;
    bool reached = true;
    const QString reply = orderBuyReply(this, trade, direction, money, cycle, &address, &body, &status, &reached);
    const bool ok = !acceptedOrderId(reply).isEmpty();
    if (ok)
        noteAnsweredOrder(orderView(this, reply));
    emit onVakOrderBuy_Sell();
    return ok;
}

bool ZubCommon::getSellOrder(const QString &orderId, bool *inDoubt)
{
    const QString token = getAccessToken();
    const QString body = QStringLiteral("order=%1").arg(formValue(orderId));
    ZubDotNet *client = netOrderBuySell();
    QString reply = client->DownloadString_Post(url(VakAPIs::Instance->getSellOrder(token)), body);
    // As with an order: a rejected token is renewed and the sale sent again.
    if (client->statusCode == 401 && !token.isEmpty() && renewRejectedToken(token))
        reply = client->DownloadString_Post(url(VakAPIs::Instance->getSellOrder(getAccessToken())), body);
    const int status = client->statusCode;
    const bool reached = client->mayHaveReachedServer();
    const bool ok = !acceptedOrderId(reply).isEmpty();
    const bool unknown = !ok && outcomeUnknown(status, reached, reply);
    if (inDoubt)
        *inDoubt = unknown;
    debugLine(ok ? QStringLiteral("true") : unknown ? QStringLiteral("unknown") : QStringLiteral("false"));
    emit onVakOrderBuy_Sell();
    return ok;
}

QString ZubCommon::findPlacedOrder(const QString &assetCode, int direction, const QString &money, qint64 sinceMs)
{
    bool amountOk = false;
    const double amount = money.toDouble(&amountOk);
    VakOrder *page = getOrder(1, 999999, -1, true, nullptr, QString(), QString(), QList<int>(), QString());
    // The list comes newest first; of orders made at the same moment the first is kept.
    QString found;
    qint64 newest = 0;
    for (VakOrderData *order : qAsConst(*page->data)) {
        VakOrderDataView view;
        view.toView(order);
        QDateTime created = QDateTime::fromString(view.created, Qt::ISODateWithMs);
        if (!created.isValid())
            created = QDateTime::fromString(view.created, Qt::ISODate);
        const qint64 at = created.isValid() ? created.toMSecsSinceEpoch() : 0;
        if (view._id.isEmpty() || view.assetCode != assetCode || view.direction != direction || !amountOk ||
            view.money != amount || at < sinceMs || (!found.isEmpty() && at <= newest))
            continue;
        found = view._id;
        newest = at;
    }
    qDeleteAll(*page->data);
    delete page;
    return found;
}

// ---------------------------------------------------------------------------------------
// Single orders and pages.
// ---------------------------------------------------------------------------------------

VakOrderData *ZubCommon::getOrderData(QMap<QString, QVariant> map)
{
    auto *order = new VakOrderData(nullptr);
    JsonHelper::FillObj(map, order);
    const auto trade = map.constFind(QStringLiteral("trade"));
    order->setTrade(trade != map.constEnd() ? getMode(trade.value().toMap()) : new VakTrade(nullptr));
    const auto assets = map.constFind(QStringLiteral("assets"));
    order->setAssets(assets != map.constEnd() ? getAsset(assets.value().toMap()) : new VakAsset(nullptr));
    return order;
}

VakOrderDataView ZubCommon::getOrderData(const QString &orderId, bool *gone)
{
    const QString address = VakAPIs::Instance->getOrderData(getAccessToken(), orderId);
    ZubDotNet *client = netOrderData();
    const QString reply = client->DownloadString(url(address));
    if (gone) {
        // Only the service's own answer that it has no such order counts: a page that any
        // other peer on the way sends for an unknown address carries no error object.
        QJsonObject object;
        *gone = client->statusCode == 404 && replyObject(reply, &object) && object.contains(QLatin1String("error")) &&
                memberText(object, QStringLiteral("_id")).isEmpty();
    }
    return orderView(this, reply);
}

VakOrderDataView ZubCommon::getOrderData2(const QString &orderId)
{
    const QString address = VakAPIs::Instance->getOrderData(getAccessToken(), orderId);
    const VakOrderDataView view = orderView(this, netOrderData2()->DownloadString(url(address)));
    // The buy dialog follows its order here until it is confirmed.
    if (view._id == orderId && !orderId.isEmpty())
        noteAnsweredOrder(view);
    return view;
}

VakOrder *ZubCommon::getOrder(int page, int size, int mode, bool today, QList<int> *statuses, const QString &begin,
                              const QString &end, QList<int> win, const QString &assets, bool *listed)
{
    ZubDotNet *client = netOrderList();
    QString token = getAccessToken();
    QString reply = client->DownloadString(
        url(VakAPIs::Instance->getOrder(token, page, size, mode, today, statuses, begin, end, win, assets)));
    // The order pollers keep the positions current: a token the server no longer accepts is
    // renewed at once and the page asked for again with the new one.
    if (client->statusCode == 401 && !token.isEmpty() && renewRejectedToken(token)) {
        token = getAccessToken();
        reply = client->DownloadString(
            url(VakAPIs::Instance->getOrder(token, page, size, mode, today, statuses, begin, end, win, assets)));
    }

    const bool answered = client->statusCode >= 200 && client->statusCode < 300;
    if (listed)
        *listed = false;
    auto *result = new VakOrder(nullptr);
    if (today) {
        // Today's orders come as a list; an error object in its place is no order.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
        if (listed)
            *listed = answered && doc.isArray();
        if (doc.isArray()) {
            const QList<QVariantMap> maps = JsonHelper::ToMapList(reply);
            for (const QVariantMap &map : maps)
                result->data->append(getOrderData(map));
        }
        result->info->total = result->data->size();
        result->info->size = 999999;
        return result;
    }

    const QVariantMap object = JsonHelper::ToMap(reply);
    JsonHelper::FillObj(object, result->info);
    const auto data = object.constFind(QStringLiteral("data"));
    if (listed)
        *listed = answered && data != object.constEnd() && data.value().type() == QVariant::List &&
                  !object.contains(QStringLiteral("error"));
    if (data != object.constEnd()) {
        const QVariantList items = data.value().toList();
        for (const QVariant &item : items)
            result->data->append(getOrderData(item.toMap()));
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Current-order registry and buy cache.
// ---------------------------------------------------------------------------------------

// The registry records nothing: the screens compute countdowns from the orders
// themselves, and their branches for recorded orders stay unused.
void ZubCommon::setCurrentUserOrder(const QString &orderId, QDateTime expiry)
{
    Q_UNUSED(orderId)
    Q_UNUSED(expiry)
}

void ZubCommon::setCurrentUserOrderCountDown(const QString &orderId, int seconds)
{
    Q_UNUSED(orderId)
    Q_UNUSED(seconds)
}

bool ZubCommon::checkIsCurrentUserOrder(const QString &orderId)
{
    QMutexLocker lock(&cacheMutex);
    return currentUserOrders.contains(orderId);
}

QDateTime ZubCommon::getCurrentUserOrder(const QString &orderId)
{
    {
        QMutexLocker lock(&cacheMutex);
        const auto found = currentUserOrders.constFind(orderId);
        if (found != currentUserOrders.constEnd())
            return found.value();
    }
    return ZubClock::currentDateTime();
}

bool ZubCommon::checkIsCurrentUserOrderCountDown(const QString &orderId)
{
    QMutexLocker lock(&cacheMutex);
    return currentUserOrderCountDowns.contains(orderId);
}

int ZubCommon::getCurrentUserOrderCountDown(const QString &orderId)
{
    QMutexLocker lock(&cacheMutex);
    return currentUserOrderCountDowns.value(orderId, 0);
}

void ZubCommon::addToBuyCache(VakOrderDataView order)
{
    QMutexLocker lock(&cacheMutex);
    buyCache.append(order);
}

VakOrderDataView ZubCommon::takeBuyCache(bool *ok)
{
    QMutexLocker lock(&cacheMutex);
    const bool taken = !buyCache.isEmpty();
    if (ok)
        *ok = taken;
    return taken ? buyCache.takeFirst() : VakOrderDataView();
}

void ZubCommon::noteAnsweredOrder(const VakOrderDataView &order)
{
    QMutexLocker lock(&cacheMutex);
    answeredOrders.append(order);
    ++answeredTotal;
    while (answeredOrders.size() > AnsweredOrdersKept)
        answeredOrders.removeFirst();
}

quint64 ZubCommon::answeredOrderCount() const
{
    QMutexLocker lock(&cacheMutex);
    return answeredTotal;
}

QList<VakOrderDataView> ZubCommon::answeredOrdersSince(quint64 *read) const
{
    QMutexLocker lock(&cacheMutex);
    const quint64 kept = quint64(answeredOrders.size());
    const quint64 first = answeredTotal - kept; // the count before the oldest one kept
    const quint64 from = *read > first ? *read - first : 0;
    *read = answeredTotal;
    return from >= kept ? QList<VakOrderDataView>() : answeredOrders.mid(int(from));
}
