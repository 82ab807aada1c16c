#ifndef VAKDINGDANTHREAD_H
#define VAKDINGDANTHREAD_H

#include "zubcontrols_global.h"

#include "vakorder.h"
#include "workerwait.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

// The order poller behind an orders table. It keeps the orders of the table's current query
// in a map keyed by order id, reloads the query's page every ReloadEveryPasses passes or at
// once after setParams, and in every pass (about once a second) re-fetches each order whose
// state is changing or about to change: confirming, settling, selling, an open position in
// its last five seconds and a position the user has asked to sell. After every pass and
// every change of the map it emits loadDataFinish(); the owner then reads getOrders().
// A reload that gets the server's list leaves exactly the listed orders in the map, and an
// order that the server says it does not hold leaves the map at its re-fetch: the rows show
// what the server holds, never a position it has dropped.
//
// The known open orders serve the positions lists (the first page of every open state,
// unfiltered), one page for each play type, and hold no order of any other page: those the
// play type's first page last listed open, and those of that play type the client bought and
// had answered since, whatever list was read after, the newest up to the page's size. Anything
// else the server shows of one of them keeps it current, or takes it out once the server shows
// it settled or says it holds no such order, or once its expiry (with the time the service
// takes to settle) has passed on the server clock as learned from the service's answers (by the
// PC's clock alone, which may be set anywhere, nothing leaves). A positions list that could not
// be read shows exactly its play type's known open orders, and a clearing positions query shows
// them at once, so the table never reads as "no positions" while the list is on its way or
// cannot be read, and never holds more than a page. A list that could not be read is read again
// as soon as the service answers the client again, not only at the next reload.
//
// Every request blocks the poller's thread, never the owner's. The owner's thread calls the
// public operations; one mutex guards the map, the selling ids, the query and the search
// condition. The owner stops the poller and waits for it before deleting it.
class ZUBCONTROLS_EXPORT VakDingDanThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int ReloadEveryPasses = 20;
    // The wait after a pass; a query change or a stop ends it at once.
    static constexpr int PassEveryMs = 1000;
    // An open order is re-fetched once fewer whole seconds than this are left.
    static constexpr int DueSeconds = 5;
    static const QString ServerTimeFormat; // "yyyy-MM-ddThh:mm:ss.zzzZ"

    explicit VakDingDanThread(QObject *parent = nullptr);
    ~VakDingDanThread() override;

    // Stores the query and asks for a reload at once. With clear, the next reload first empties
    // the map (but for the known open orders of a positions query) and reports it; a clearing
    // request stays pending until a reload has served it, even when a non-clearing query
    // follows before that.
    void setParams(int pageIndex, int pageSize, int playType, bool today, const QList<int> &statuses, bool clear);
    // History filters sent with the query; empty texts and an empty list send no filter.
    void setSearchCondition(const QString &begin, const QString &end, const QList<int> &win, const QString &assets);
    void clearSearchCondition();
    // A copy of the order map, ascending by order id.
    QMap<QString, VakOrderDataView> getOrders() const;
    // The copy into *out only when the map changed since the copy that set *seen (start with
    // NoOrdersSeen); true when it copied.
    bool getOrdersIfChanged(quint64 *seen, QMap<QString, VakOrderDataView> *out) const;
    static constexpr quint64 NoOrdersSeen = ~quint64(0);
    // The order is re-fetched every pass while it is in an open state; the mark is dropped once
    // the order has left the open states.
    void markSelling(const QString &orderId);
    QStringList sellingIds() const;
    // Whether the last reload got the server's list (true before the first one).
    bool listRead() const { return lastListRead; }
    void stop();

    // The text read by parseServerTime, written with outFormat.
    static QString formatServerTime(const QString &text, const QString &outFormat, const QString &inFormat);
    // The text read with the format as UTC and converted to local time; invalid when unreadable.
    static QDateTime parseServerTime(const QString &text, const QString &format);
    // Pages for a reply's total and page size: a negative total counts as 0, a size below 1 as
    // 10, and there is always at least one page.
    static int pageCount(int total, int size);
    // Whether an order must be re-fetched in a pass at the server time `now`.
    static bool isDue(const VakOrderDataView &order, const QDateTime &now, bool selling);
    // The states in which an order still changes on the server: 0, 1, 11 and 12.
    static bool isOpenState(int status);

signals:
    void onPageChanged(int page);
    void loadDataFinish();

protected:
    void run() override;

private:
    bool keepRunning() const;
    void reloadOrders();
    void tick();
    // On the owner's thread, when the service answered the client: a list that could not be read
    // is read again now.
    void readAgainIfNotRead();
    // Under the mutex: takes the client's answered purchases into their play types' known pages.
    void takeAnsweredOrders();
    // Under the mutex: leaves in each known page the newest orders, up to its page's size.
    void keepKnownToPage();
    // Under the mutex: the known open orders the query lists, into the map; true if any was new.
    bool addKnownOpen(int playType, const QList<int> &statuses);
    // Under the mutex: what the server now says of an order outside a positions page's list.
    void learnOrder(const VakOrderDataView &order);
    // Under the mutex: the order leaves every known page.
    void forgetKnown(const QString &orderId);
    // Takes the mutex: the known orders that must have settled by now leave every known page,
    // and the map when it shows a positions list that could not be read.
    void forgetSettledKnown();

    std::atomic<int> reloadCountdown{0};
    std::atomic<bool> running{false};
    std::atomic<bool> reloadRequested{false};
    std::atomic<bool> clearRequested{true};
    std::atomic<bool> lastListRead{true};
    int lastPageCount = 0; // poller thread only
    WorkerWait pause;

    mutable QMutex mutex; // guards everything below
    bool hasQuery = false;
    quint64 queryGeneration = 0;
    int pageIndex = 1;
    int pageSize = 10;
    int playType = -1;
    bool todayOnly = false;
    QList<int> statuses;
    QMap<QString, VakOrderDataView> orders;
    quint64 ordersGeneration = 0; // counts the changes of the map
    QStringList selling;
    // The open orders known to the client on one play type's positions page (-1: every play
    // type's), by id, and the size of that page.
    struct KnownPage
    {
        QMap<QString, VakOrderDataView> orders;
        int pageSize = 10;
    };
    QMap<int, KnownPage> knownOpen; // by play type
    bool showsKnown = false;        // the map is a positions list that could not be read
    quint64 answeredRead = 0;
    QString begin;
    QString end;
    QList<int> win;
    QString assets;
};

#endif // VAKDINGDANTHREAD_H
