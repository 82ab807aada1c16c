#include "vakdingdanthread.h"

#include "zubcommon.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>

namespace {
// Longest wait for the loop when a poller is deleted: one pass of blocked single-order
// requests (5 s each) is the usual worst case.
constexpr int kDeleteWaitMs = 15000;
// How long after its expiry a known order may still be open: the service settles an order about
// a second after its expiry, and the client's server clock can be off by a reply's round trip.
constexpr qint64 kSettledAfterExpiryMs = 5000;
} // namespace

const QString VakDingDanThread::ServerTimeFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ");

VakDingDanThread::VakDingDanThread(QObject *parent) : QThread(parent)
{
    // Purchases before this poller are the server's to list.
    if (ZubCommon::Instance) {
        answeredRead = ZubCommon::Instance->answeredOrderCount();
        // Delivered on the owner's thread, where this object is deleted; the account poller
        // emits it on its own.
        connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &VakDingDanThread::readAgainIfNotRead);
    }
}

VakDingDanThread::~VakDingDanThread()
{
    stop();
    // Waited for even when isRunning() is already false: that holds while Qt still ends the
    // thread (it emits finished() there). wait() returns at once for a thread that never ran.
    if (!wait(kDeleteWaitMs))
        qWarning() << "VakDingDanThread deleted while its request still runs";
}

void VakDingDanThread::setParams(int pageIndex_, int pageSize_, int playType_, bool today, const QList<int> &statuses_,
                                 bool clear)
{
    {
        QMutexLocker lock(&mutex);
        pageIndex = pageIndex_;
        pageSize = pageSize_;
        playType = playType_;
        todayOnly = today;
        statuses = statuses_;
        // A clearing request not yet served stays pending: a later non-clearing query must
        // not bring the previous query's rows back into view.
        if (!hasQuery)
            clearRequested = clear;
        else if (clear)
            clearRequested = true;
        hasQuery = true;
        ++queryGeneration;
    }
    reloadCountdown = 0;
    reloadRequested = true;
    pause.wake();
}

void VakDingDanThread::setSearchCondition(const QString &begin_, const QString &end_, const QList<int> &win_,
                                          const QString &assets_)
{
    QMutexLocker lock(&mutex);
    begin = begin_;
    end = end_;
    win = win_;
    assets = assets_;
}

void VakDingDanThread::clearSearchCondition()
{
    setSearchCondition(QString(), QString(), QList<int>(), QString());
}

QMap<QString, VakOrderDataView> VakDingDanThread::getOrders() const
{
    // A copy of its own: a shared one would leave the caller reading nodes that the poller,
    // holding the only other reference once the caller's copy is gone, changes in place.
    QMutexLocker lock(&mutex);
    QMap<QString, VakOrderDataView> copy = orders;
    copy.detach();
    return copy;
}

bool VakDingDanThread::getOrdersIfChanged(quint64 *seen, QMap<QString, VakOrderDataView> *out) const
{
    QMutexLocker lock(&mutex);
    if (*seen == ordersGeneration)
        return false;
    *out = orders;
    out->detach();
    *seen = ordersGeneration;
    return true;
}

void VakDingDanThread::markSelling(const QString &orderId)
{
    QMutexLocker lock(&mutex);
    if (!selling.contains(orderId))
        selling.append(orderId);
}

QStringList VakDingDanThread::sellingIds() const
{
    QMutexLocker lock(&mutex);
    return selling;
}

void VakDingDanThread::readAgainIfNotRead()
{
    // Not left to the next reload, up to ReloadEveryPasses passes away: a list that failed while
    // the service did not answer (at login, the first one) is read once the service answers.
    // An answer that comes while that read is on its way brings one more read after it.
    if (lastListRead)
        return;
    reloadRequested = true;
    pause.wake();
}

void VakDingDanThread::stop()
{
    running = false;
    // Also holds when stop() comes between start() and the first line of run().
    requestInterruption();
    pause.wake();
}

bool VakDingDanThread::keepRunning() const
{
    return running && !isInterruptionRequested() && ZubCommon::Instance->running;
}

QDateTime VakDingDanThread::parseServerTime(const QString &text, const QString &format)
{
    if (format == ServerTimeFormat)
        return ZubCommon::toTime(text, 0);
    QDateTime t = QDateTime::fromString(text, format);
    if (!t.isValid())
        return QDateTime();
    t.setTimeSpec(Qt::UTC);
    return t.toLocalTime();
}

QString VakDingDanThread::formatServerTime(const QString &text, const QString &outFormat, const QString &inFormat)
{
    return parseServerTime(text, inFormat).toString(outFormat);
}

int VakDingDanThread::pageCount(int total, int size)
{
    if (total < 0)
        total = 0;
    if (size < 1)
        size = 10;
    const int pages = total / size + (total % size ? 1 : 0);
    return pages < 1 ? 1 : pages;
}

bool VakDingDanThread::isOpenState(int status)
{
    return status == 0 || status == 1 || status == 11 || status == 12;
}

bool VakDingDanThread::isDue(const VakOrderDataView &order, const QDateTime &now, bool isSelling)
{
    switch (order.status) {
    case 0:
    case 11:
    case 12:
        return true;
    case 1: {
        if (isSelling)
            return true;
        const QDateTime expiry = parseServerTime(order.expired, ServerTimeFormat);
        if (!expiry.isValid())
            return true;
        const qint64 secondsLeft = (expiry.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000;
        return secondsLeft < DueSeconds;
    }
    default:
        return false;
    }
}

void VakDingDanThread::run()
{
    running = true;
    while (keepRunning()) {
        bool query;
        {
            QMutexLocker lock(&mutex);
            query = hasQuery;
        }
        // Nothing is loaded before the owner has given a query.
        if (query) {
            if (reloadCountdown <= 0) {
                // The reload reads the query after this, so it serves every query given so far.
                reloadRequested = false;
                reloadOrders();
                reloadCountdown = ReloadEveryPasses - 1;
            } else {
                --reloadCountdown;
            }
        }
        tick();
        const QDeadlineTimer deadline(PassEveryMs);
        while (keepRunning()) {
            if (reloadRequested.exchange(false)) {
                reloadCountdown = 0;
                break;
            }
            if (!pause.sleepUntil(deadline))
                break;
        }
    }
}

void VakDingDanThread::takeAnsweredOrders()
{
    const QList<VakOrderDataView> answered = ZubCommon::Instance->answeredOrdersSince(&answeredRead);
    for (const VakOrderDataView &order : answered) {
        if (order._id.isEmpty())
            continue;
        if (!isOpenState(order.status)) {
            forgetKnown(order._id);
            continue;
        }
        // The purchase belongs to its own play type's page, whichever page is read next, and to
        // the page of every play type once that one is kept.
        for (const int type : {order.mode, -1}) {
            if (type == -1 && !knownOpen.contains(type))
                continue;
            QMap<QString, VakOrderDataView> &page = knownOpen[type].orders;
            // What the server listed since may be newer than the buyer's answer; a confirmation
            // is newer than a purchase still confirming.
            const auto known = page.constFind(order._id);
            if (known == page.constEnd() || (known.value().status == 0 && order.status != 0))
                page.insert(order._id, order);
        }
    }
    keepKnownToPage();
}

void VakDingDanThread::keepKnownToPage()
{
    // The server lists the newest first, and its ids grow as its orders are made: the orders
    // past the first page's size are the ones with the lowest ids.
    for (KnownPage &page : knownOpen)
        while (page.orders.size() > page.pageSize)
            page.orders.erase(page.orders.begin());
}

void VakDingDanThread::forgetKnown(const QString &orderId)
{
    for (KnownPage &page : knownOpen)
        page.orders.remove(orderId);
}

void VakDingDanThread::forgetSettledKnown()
{
    {
        QMutexLocker lock(&mutex);
        if (std::all_of(knownOpen.cbegin(), knownOpen.cend(),
                        [](const KnownPage &page) { return page.orders.isEmpty(); }))
            return;
    }
    // Read without the mutex: it may ask the service for its time. A PC clock set since the
    // offset was learned is corrected first, when the service answers.
    ZubCommon *common = ZubCommon::Instance;
    common->checkClockJump();
    bool learned = false;
    const qint64 now = common->getServerDataTimeMSecs(&learned);
    // Only the service's time can say that an order has ended: the PC's clock may be anywhere.
    if (!learned)
        return;
    QMutexLocker lock(&mutex);
    // Nothing else tells of an order whose list cannot be read and whose re-fetch fails (or
    // which no list on show re-fetches): its expiry says it can no longer be open.
    QSet<QString> settled;
    for (KnownPage &page : knownOpen) {
        for (auto it = page.orders.begin(); it != page.orders.end();) {
            const QDateTime expiry = parseServerTime(it.value().expired, ServerTimeFormat);
            if (expiry.isValid() && now >= expiry.toMSecsSinceEpoch() + kSettledAfterExpiryMs) {
                settled.insert(it.key());
                it = page.orders.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!showsKnown)
        return;
    for (const QString &id : qAsConst(settled)) {
        if (orders.remove(id)) {
            selling.removeAll(id);
            ++ordersGeneration;
        }
    }
}

bool VakDingDanThread::addKnownOpen(int queryPlayType, const QList<int> &queryStatuses)
{
    bool added = false;
    const auto page = knownOpen.constFind(queryPlayType);
    if (page == knownOpen.constEnd())
        return false;
    const QMap<QString, VakOrderDataView> &known = page.value().orders;
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        const VakOrderDataView &order = it.value();
        if (orders.contains(it.key()) || !queryStatuses.contains(order.status) ||
            (queryPlayType >= 0 && order.mode != queryPlayType))
            continue;
        orders.insert(it.key(), order);
        added = true;
    }
    return added;
}

void VakDingDanThread::learnOrder(const VakOrderDataView &order)
{
    // Only a play type's first positions page, or the client's own purchase, brings an order in;
    // anything else the server says of one it holds keeps it current or, once it has left the
    // open states, takes it out.
    if (!isOpenState(order.status)) {
        forgetKnown(order._id);
        return;
    }
    for (KnownPage &page : knownOpen)
        if (page.orders.contains(order._id))
            page.orders.insert(order._id, order);
}

void VakDingDanThread::reloadOrders()
{
    int qPage, qSize, qPlayType;
    bool qToday;
    QList<int> qStatuses, qWin;
    QString qBegin, qEnd, qAssets;
    quint64 generation;
    {
        QMutexLocker lock(&mutex);
        qPage = pageIndex;
        qSize = pageSize;
        qPlayType = playType;
        qToday = todayOnly;
        qStatuses = statuses;
        qBegin = begin;
        qEnd = end;
        qWin = win;
        qAssets = assets;
        generation = queryGeneration;
    }
    // The first page of the user's positions, unfiltered: the page the known open orders serve.
    const bool positions = qPage == 1 && !qToday && qBegin.isEmpty() && qEnd.isEmpty() && qWin.isEmpty() &&
                           qAssets.isEmpty() &&
                           QSet<int>(qStatuses.begin(), qStatuses.end()) == QSet<int>{0, 1, 11, 12};
    {
        QMutexLocker lock(&mutex);
        if (positions)
            knownOpen[qPlayType].pageSize = qSize > 0 ? qSize : 10;
        // Before the list is asked for: a list asked for later holds every purchase taken here.
        takeAnsweredOrders();
    }
    forgetSettledKnown();

    if (clearRequested.exchange(false)) {
        {
            QMutexLocker lock(&mutex);
            orders.clear();
            if (positions)
                addKnownOpen(qPlayType, qStatuses);
            ++ordersGeneration;
        }
        emit loadDataFinish();
    }

    bool listed = false;
    VakOrder *page = ZubCommon::Instance->getOrder(qPage, qSize, qPlayType, qToday, &qStatuses, qBegin, qEnd, qWin,
                                                   qAssets, &listed);
    const int pages = pageCount(page->info->total, page->info->size);
    // The page owns neither its list's records nor lets anyone else free them: they are
    // freed here, once, after being copied.
    QList<VakOrderDataView> views;
    for (VakOrderData *data : qAsConst(*page->data)) {
        VakOrderDataView view;
        view.toView(data);
        delete data;
        if (!view._id.isEmpty())
            views.append(view);
    }
    page->data->clear();
    delete page;

    {
        QMutexLocker lock(&mutex);
        // A clearing query arrived while this page was on its way: the page belongs to the
        // old query, and the reload of the new one follows at once.
        if (generation != queryGeneration && clearRequested)
            return;
    }

    if (pages != lastPageCount) {
        lastPageCount = pages;
        emit onPageChanged(pages);
    }
    bool changed = false;
    {
        QMutexLocker lock(&mutex);
        // The orders of the query are those the server lists now: one it no longer lists (a
        // position that has ended, or one the server has lost) must not stay on show as if it
        // were held, with a sale offered. A page that did not come lists nothing and changes
        // nothing.
        if (listed) {
            QSet<QString> kept;
            for (const VakOrderDataView &view : qAsConst(views))
                kept.insert(view._id);
            for (auto it = orders.begin(); it != orders.end();) {
                if (kept.contains(it.key())) {
                    ++it;
                    continue;
                }
                selling.removeAll(it.key());
                it = orders.erase(it);
                changed = true;
            }
            // The positions page as the server lists it now is what the known orders serve: an
            // order it lacks has ended or belongs to a later page.
            if (positions) {
                QMap<QString, VakOrderDataView> &known = knownOpen[qPlayType].orders;
                known.clear();
                for (const VakOrderDataView &view : qAsConst(views))
                    if (isOpenState(view.status) && (qPlayType < 0 || view.mode == qPlayType))
                        known.insert(view._id, view);
                keepKnownToPage();
            }
        }
        if (!listed && positions) {
            // A positions list that did not come is no user without positions: the page shows
            // the open orders the client knows of it, and no other.
            const QMap<QString, VakOrderDataView> known = knownOpen.value(qPlayType).orders;
            for (auto it = orders.begin(); it != orders.end();) {
                if (known.contains(it.key())) {
                    ++it;
                    continue;
                }
                selling.removeAll(it.key());
                it = orders.erase(it);
                changed = true;
            }
            if (addKnownOpen(qPlayType, qStatuses))
                changed = true;
        } else {
            changed = changed || !views.isEmpty();
            for (const VakOrderDataView &view : qAsConst(views)) {
                orders.insert(view._id, view);
                if (listed && !positions)
                    learnOrder(view);
            }
        }
        showsKnown = positions && !listed;
        if (changed)
            ++ordersGeneration;
    }
    lastListRead = listed;
    if (changed)
        emit loadDataFinish();
}

void VakDingDanThread::tick()
{
    forgetSettledKnown();
    QStringList ids;
    {
        QMutexLocker lock(&mutex);
        ids = orders.keys();
    }
    for (const QString &id : qAsConst(ids)) {
        if (!keepRunning())
            break;
        VakOrderDataView order;
        bool isSelling;
        {
            QMutexLocker lock(&mutex);
            const auto found = orders.constFind(id);
            if (found == orders.constEnd())
                continue;
            order = found.value();
            isSelling = selling.contains(id);
            if (isSelling && !isOpenState(order.status)) {
                selling.removeAll(id);
                isSelling = false;
            }
        }
        if (!isOpenState(order.status))
            continue;
        // The clock is read only for an open order that is not due for another reason.
        const bool due =
            order.status != 1 || isSelling || isDue(order, ZubCommon::Instance->getServerDataTime(), false);
        if (!due)
            continue;
        bool gone = false;
        const VakOrderDataView fresh = ZubCommon::Instance->getOrderData(id, &gone);
        if (gone) {
            // The server holds no such order: it is no position of the user's, whatever it
            // showed before.
            QMutexLocker lock(&mutex);
            if (orders.remove(id))
                ++ordersGeneration;
            selling.removeAll(id);
            forgetKnown(id);
            continue;
        }
        if (fresh._id.isEmpty())
            continue;
        QMutexLocker lock(&mutex);
        learnOrder(fresh);
        orders.insert(fresh._id, fresh);
        ++ordersGeneration;
        if (!isOpenState(fresh.status))
            selling.removeAll(fresh._id);
    }
    emit loadDataFinish();
}
