// The order poller against the simulated trading service: page counts, the orders due for a
// re-fetch, the clearing reload, the selling marks and the first query.

#include "tradingtestsupport.h"

#include <vakdingdanthread.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <optional>

using namespace tradingtest;

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, a pass
// of the poller's requests may take seconds.
constexpr int kPatientMs = 60000;

// Stops and waits for the poller when a test ends, also when it fails.
struct PollerGuard
{
    std::unique_ptr<VakDingDanThread> poller{new VakDingDanThread};
    ~PollerGuard()
    {
        poller->stop();
        poller->wait(kPatientMs);
    }
    VakDingDanThread *operator->() const { return poller.get(); }
    VakDingDanThread *get() const { return poller.get(); }
};

// The map size each time the poller reports, recorded in the poller's thread. Declared before
// the poller's guard, so that it outlives the poller's last report.
struct Reports
{
    QMutex mutex;
    QList<int> sizes;
    QList<QStringList> ids;
    void watch(VakDingDanThread *poller)
    {
        QObject::connect(
            poller, &VakDingDanThread::loadDataFinish, poller,
            [this, poller] {
                const int from = epoch();
                const QStringList keys = poller->getOrders().keys();
                QMutexLocker lock(&mutex);
                // A report read before a clear() is of the time before it.
                if (from != cleared)
                    return;
                sizes << keys.size();
                ids << keys;
            },
            Qt::DirectConnection);
    }
    QList<int> take()
    {
        QMutexLocker lock(&mutex);
        return sizes;
    }
    QList<QStringList> takeIds()
    {
        QMutexLocker lock(&mutex);
        return ids;
    }
    // Forgets what was reported so far; the watch stays. Watch before the poller starts, then
    // clear: a connection made while the poller emits races the emission's reading of it.
    void clear()
    {
        QMutexLocker lock(&mutex);
        sizes.clear();
        ids.clear();
        ++cleared;
    }

private:
    int epoch()
    {
        QMutexLocker lock(&mutex);
        return cleared;
    }
    int cleared = 0;
};

const QList<int> kOpenStates{0, 1, 11, 12};

// The positions list of the short-term play type cannot be read from now on.
void failPositionsList(Service &service)
{
    sim::Fault fault;
    fault.status = 500;
    fault.malformed = true;
    service.server().setFault("GET", "/v1/orders", fault);
}

VakOrderDataView orderWith(int status, const QString &expired)
{
    VakOrderDataView o;
    o._id = QStringLiteral("a1");
    o.status = status;
    o.expired = expired;
    return o;
}
} // namespace

class TestVakDingDanThread : public QObject
{
    Q_OBJECT

private:
    Service service;

    // Settles every order of the account, so each test starts without open positions.
    void settleAll() { service.advance(700 * 1000); }
    // The positions of a play type asked for with a clearing query, and their list read: a report
    // made after the list was asked for comes after its answer was taken in.
    void readPositions(const PollerGuard &poller, Reports &reports, int type)
    {
        const int asked = service.countTo("/v1/orders");
        reports.clear();
        poller->setParams(1, 10, type, false, kOpenStates, true);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > asked, kPatientMs);
        const int before = reports.take().size();
        QTRY_VERIFY_WITH_TIMEOUT(reports.take().size() > before, kPatientMs);
    }

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void cleanupTestCase() { service.stop(); }
    void init() { settleAll(); }
    // A failed row leaves no scripted answer or fault to the next one.
    void cleanup()
    {
        service.server().clearReplies();
        service.server().clearFaults();
    }

    void pageCount_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages");
        QTest::newRow("25 by 10") << 25 << 10 << 3;
        QTest::newRow("20 by 10") << 20 << 10 << 2;
        QTest::newRow("21 by 10") << 21 << 10 << 3;
        QTest::newRow("none") << 0 << 10 << 1;
        QTest::newRow("negative total") << -4 << 10 << 1;
        QTest::newRow("size 0 counts as 10") << 25 << 0 << 3;
        QTest::newRow("negative size counts as 10") << 11 << -3 << 2;
        QTest::newRow("today's list in one page") << 40 << 999999 << 1;
    }
    void pageCount()
    {
        QFETCH(int, total);
        QFETCH(int, size);
        QFETCH(int, pages);
        QCOMPARE(VakDingDanThread::pageCount(total, size), pages);
    }

    void isDue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("msLeft"); // expiry minus now
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("selling");
        QTest::addColumn<bool>("due");
        QTest::newRow("confirming") << 0 << qint64(60000) << false << false << true;
        QTest::newRow("settling") << 11 << qint64(-1000) << false << false << true;
        QTest::newRow("selling status") << 12 << qint64(60000) << false << false << true;
        QTest::newRow("open, 5000 ms left") << 1 << qint64(5000) << false << false << false;
        QTest::newRow("open, 4999 ms left") << 1 << qint64(4999) << false << false << true;
        QTest::newRow("open, a minute left") << 1 << qint64(60000) << false << false << false;
        QTest::newRow("open, expired") << 1 << qint64(-30000) << false << false << true;
        QTest::newRow("open, unreadable expiry") << 1 << qint64(60000) << true << false << true;
        QTest::newRow("open, marked selling") << 1 << qint64(600000) << false << true << true;
        QTest::newRow("failed") << -1 << qint64(0) << false << false << false;
        QTest::newRow("settled") << 110 << qint64(0) << false << true << false;
        QTest::newRow("sold") << 120 << qint64(0) << false << false << false;
    }
    void isDue()
    {
        QFETCH(int, status);
        QFETCH(qint64, msLeft);
        QFETCH(bool, unreadable);
        QFETCH(bool, selling);
        QFETCH(bool, due);
        const QDateTime now = QDateTime(QDate(2026, 12, 9), QTime(10, 0, 0, 250));
        const QString expired =
            unreadable ? QStringLiteral("soon") : now.addMSecs(msLeft).toUTC().toString("yyyy-MM-ddThh:mm:ss.zzzZ");
        QCOMPARE(VakDingDanThread::isDue(orderWith(status, expired), now, selling), due);
    }

    void serverTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTC to Shanghai") << "2026-12-09T02:30:05.123Z"
                                         << "2026-12-09 10:30:05";
        QTest::newRow("over midnight") << "2026-12-09T20:00:00.000Z"
                                       << "2026-12-10 04:00:00";
        QTest::newRow("unreadable") << "yesterday"
                                    << "";
    }
    void serverTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VakDingDanThread::formatServerTime(text, "yyyy-MM-dd hh:mm:ss", VakDingDanThread::ServerTimeFormat),
                 shown);
    }

    // Nothing is asked before the owner gives a query, yet every pass still reports.
    void noReloadBeforeFirstQuery()
    {
        service.server().clearRequests();
        std::optional<QSignalSpy> reports; // outlives the poller's last report
        PollerGuard poller;
        reports.emplace(poller.get(), &VakDingDanThread::loadDataFinish);
        poller->start();
        QVERIFY(reports->wait(kPatientMs));
        QVERIFY(reports->wait(kPatientMs));
        QCOMPARE(service.countTo("/v1/orders"), 0);
        QVERIFY(poller->getOrders().isEmpty());

        poller->setParams(1, 10, -1, false, kOpenStates, true);
        QTRY_COMPARE_WITH_TIMEOUT(service.countTo("/v1/orders"), 1, kPatientMs);
    }

    // 25 orders by 10 report three pages, once; the next reload with the same count is quiet.
    void pagesReportedOnce()
    {
        for (int i = 0; i < 25; ++i)
            QVERIFY(!service.buy(0, i % 2).isEmpty());
        service.advance(500);
        std::optional<QSignalSpy> pages; // outlives the poller's last report
        PollerGuard poller;
        pages.emplace(poller.get(), &VakDingDanThread::onPageChanged);
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QVERIFY(pages->wait(kPatientMs));
        QCOMPARE(pages->count(), 1);
        QCOMPARE(pages->at(0).at(0).toInt(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().size(), 10, kPatientMs);

        const int before = service.countTo("/v1/orders");
        poller->setParams(2, 10, 0, false, kOpenStates, false);
        QTRY_COMPARE_WITH_TIMEOUT(service.countTo("/v1/orders"), before + 1, kPatientMs);
        QTest::qWait(200);
        QCOMPARE(pages->count(), 1);
        // The map holds what the server lists: page 2's orders, none of page 1's.
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().size(), 10, kPatientMs);
    }

    // A clearing query first reports an empty map (no open order of the new play type is known),
    // then the new page.
    void clearingQueryReportsTwice()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(!service.buy(0, 1).isEmpty());
        service.advance(500);
        Reports reports;
        PollerGuard poller;
        reports.watch(poller.get());
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().size(), 3, kPatientMs);

        reports.clear();
        poller->setParams(1, 10, 2, false, kOpenStates, true); // sixty seconds: none of those
        QTRY_VERIFY_WITH_TIMEOUT(reports.take().contains(0), kPatientMs);
        const QList<int> sizes = reports.take();
        QVERIFY2(sizes.indexOf(0) >= 0, qPrintable(QString::number(sizes.size())));
        for (int i = sizes.indexOf(0); i < sizes.size(); ++i)
            QCOMPARE(sizes.at(i), 0);

        const QString id = service.buy(2, 0);
        QVERIFY(!id.isEmpty());
        service.advance(500);
        reports.clear();
        poller->setParams(1, 10, 2, true, kOpenStates, true); // today's orders
        // The first page after the empty map (a round of the query before, already under way,
        // may still report its empty page in between).
        const auto pageAfterEmpty = [&reports] {
            const QList<int> sizes = reports.take();
            for (int i = sizes.indexOf(0) + 1; i > 0 && i < sizes.size(); ++i)
                if (sizes.at(i) != 0)
                    return sizes.at(i);
            return -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(pageAfterEmpty(), 1, kPatientMs);
        QVERIFY(poller->getOrders().contains(id));
    }

    // A non-clearing query right after a clearing one does not bring the old rows back.
    void pendingClearSurvivesNextQuery()
    {
        for (int i = 0; i < 2; ++i)
            QVERIFY(!service.buy(0, 0).isEmpty());
        service.advance(500);
        Reports reports;
        PollerGuard poller;
        reports.watch(poller.get());
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().size(), 2, kPatientMs);

        reports.clear();
        poller->setParams(1, 10, 3, false, kOpenStates, true);
        poller->setParams(1, 10, 3, false, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(reports.take().contains(0), kPatientMs);
        QTest::qWait(300);
        QVERIFY(poller->getOrders().isEmpty());
    }

    // A position within its last five seconds is asked for every pass until it settles; one
    // with more time left is not asked for.
    void dueOrdersRefetched()
    {
        const QString soon = service.buy(0, 1);
        service.advance(500);
        const QString later = service.buy(0, 1, "100", "300");
        service.advance(500);
        PollerGuard poller;
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().size(), 2, kPatientMs);
        QCOMPARE(poller->getOrders().value(soon).status, 1);

        // 60 s order bought 1 s ago: move to 4.5 s before its expiry.
        service.advance(55000 - 500);
        const std::string soonPath = "/v1/orders/" + soon.toStdString();
        const std::string laterPath = "/v1/orders/" + later.toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo(soonPath) >= 2, kPatientMs);
        QCOMPARE(service.countTo(laterPath), 0);
        QCOMPARE(poller->getOrders().value(soon).status, 1);

        service.advance(5000); // expired: settling
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(soon).status, 11, kPatientMs);
        service.advance(2000); // settled
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(soon).status, 110, kPatientMs);
        const int asked = service.countTo(soonPath);
        QTest::qWait(1500);
        QCOMPARE(service.countTo(soonPath), asked);
        // The positions the server lists no longer hold it: the next reload drops it.
        poller->setParams(1, 10, 0, false, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(!poller->getOrders().contains(soon), kPatientMs);
        QVERIFY(poller->getOrders().contains(later));
    }

    void serverDropsOrder_data()
    {
        QTest::addColumn<bool>("today");   // the query is today's orders (one list) instead of a page
        QTest::addColumn<QString>("list"); // the list: "without it", "fails", "error object"
        // Its re-fetch: 0 gets no answer, else the status it is answered with, with an error object.
        QTest::addColumn<int>("refetch");
        QTest::addColumn<bool>("stays");
        QTest::newRow("no longer listed") << false << "without it" << 0 << false;
        QTest::newRow("unknown at its re-fetch, list not read") << false << "fails" << 404 << false;
        QTest::newRow("re-fetch answered 401, list not read") << false << "fails" << 401 << true;
        QTest::newRow("re-fetch answered 500, list not read") << false << "fails" << 500 << true;
        QTest::newRow("list not read") << false << "fails" << 0 << true;
        QTest::newRow("list answered with an error object") << false << "error object" << 0 << true;
        QTest::newRow("today's list answered 200 with an error object") << true << "error object" << 0 << true;
    }

    // The service loses an order: the map follows what it lists, and an order it says it does
    // not hold leaves at once. A list that did not come, and any other error at its re-fetch,
    // remove nothing.
    void serverDropsOrder()
    {
        QFETCH(bool, today);
        QFETCH(QString, list);
        QFETCH(int, refetch);
        QFETCH(bool, stays);
        const QString kept = service.buy(0, 1, "100", "300");
        const QString lost = service.buy(0, 0); // confirming: re-fetched every pass
        QVERIFY(!kept.isEmpty() && !lost.isEmpty());
        PollerGuard poller;
        poller->setParams(1, 10, 0, today, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(poller->getOrders().contains(lost), kPatientMs);
        QVERIFY(poller->getOrders().contains(kept));

        const std::string lostPath = "/v1/orders/" + lost.toStdString();
        if (refetch) {
            sim::Reply answer;
            answer.status = refetch;
            answer.body = refetch == 404 ? R"({"error_code":20105,"error":"订单不存在"})"
                                         : R"({"error_code":)" + std::to_string(refetch) + R"(,"error":"服务繁忙"})";
            answer.times = -1;
            service.server().pushReply("GET", lostPath, answer);
        } else {
            // Its re-fetch gets no answer, so only the list can tell.
            sim::Fault fault;
            fault.drop = true;
            service.server().setFault("GET", lostPath, fault);
        }
        const std::string listPath = today ? "/v1/orders/today" : "/v1/orders";
        if (list == QLatin1String("without it")) {
            const QJsonObject page{{"total", 1}, {"page", 1}, {"size", 10}, {"data", QJsonArray{service.order(kept)}}};
            service.reply("GET", listPath, QJsonDocument(page).toJson(QJsonDocument::Compact).toStdString(), -1);
        } else if (list == QLatin1String("fails")) {
            sim::Fault fault;
            fault.status = 500;
            fault.malformed = true;
            service.server().setFault("GET", listPath, fault);
        } else {
            service.reply("GET", listPath, R"({"error":"服务繁忙","error_code":500})", -1);
        }
        const int reloads = service.countTo(listPath);
        const int refetches = service.countTo(lostPath);
        poller->setParams(1, 10, 0, today, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo(listPath) > reloads, kPatientMs);
        if (stays) {
            // The order has been asked for since (or has left), and a pass after that has
            // reported its map.
            QTRY_VERIFY_WITH_TIMEOUT(service.countTo(lostPath) > refetches || !poller->getOrders().contains(lost),
                                     kPatientMs);
            QSignalSpy reports(poller.get(), &VakDingDanThread::loadDataFinish);
            QVERIFY(reports.wait(kPatientMs));
            QVERIFY(reports.wait(kPatientMs));
            QVERIFY(poller->getOrders().contains(lost));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!poller->getOrders().contains(lost), kPatientMs);
        }
        QVERIFY(poller->getOrders().contains(kept));
    }

    void positionsBeyondFirstPage_data()
    {
        QTest::addColumn<bool>("boughtHere");    // the purchases were answered to this client after the poller was made
        QTest::addColumn<bool>("laterPageSeen"); // the second page was shown before the first again
        QTest::addColumn<bool>("clearing");      // the list is first not read at a clearing query
        QTest::newRow("bought here, clearing query") << true << false << true;
        QTest::newRow("bought here, next reload") << true << false << false;
        QTest::newRow("second page seen, clearing query") << false << true << true;
        QTest::newRow("second page seen, next reload") << false << true << false;
    }

    // Two sixty-second positions, then twelve of five minutes: the first page lists ten of the
    // latter. The sixty-second ones settle on the service unseen, and the list can no longer be
    // read: the page shows the ten orders it last listed, never more than a page and never the
    // settled ones, and a purchase answered meanwhile takes the place of the oldest.
    void positionsBeyondFirstPage()
    {
        QFETCH(bool, boughtHere);
        QFETCH(bool, laterPageSeen);
        QFETCH(bool, clearing);
        Reports reports; // outlives the poller's last report
        std::optional<PollerGuard> poller;
        if (boughtHere)
            poller.emplace();
        QStringList sixty, five;
        for (int i = 0; i < 2; ++i)
            sixty << service.buy(0, i % 2);
        for (int i = 0; i < 12; ++i)
            five << service.buy(0, i % 2, "100", "300");
        QVERIFY(!sixty.contains(QString()) && !five.contains(QString()));
        service.advance(500); // confirmed
        if (!boughtHere)
            poller.emplace();
        VakDingDanThread *p = poller->get();
        const auto onPage = [&five](int newest) {
            QStringList ids = five.mid(five.size() - newest);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        reports.watch(p);
        p->setParams(1, 10, 0, false, kOpenStates, true);
        p->start();
        QTRY_COMPARE_WITH_TIMEOUT(p->getOrders().keys(), onPage(10), kPatientMs);
        if (laterPageSeen) {
            p->setParams(2, 10, 0, false, kOpenStates, false);
            QTRY_COMPARE_WITH_TIMEOUT(p->getOrders().size(), 4, kPatientMs);
            QVERIFY(p->getOrders().contains(sixty.at(0)) && p->getOrders().contains(sixty.at(1)));
            p->setParams(1, 10, 0, false, kOpenStates, false);
            QTRY_COMPARE_WITH_TIMEOUT(p->getOrders().keys(), onPage(10), kPatientMs);
        }
        service.advance(62000); // the sixty-second positions are settled; the others have minutes left
        QCOMPARE(service.order(sixty.at(0)).value("status").toInt(), 110);
        QCOMPARE(service.order(five.at(0)).value("status").toInt(), 1);

        failPositionsList(service);
        reports.clear();
        const int asked = service.countTo("/v1/orders");
        p->setParams(1, 10, 0, false, kOpenStates, clearing);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > asked && !p->listRead(), kPatientMs);
        QTRY_VERIFY_WITH_TIMEOUT(!reports.takeIds().isEmpty(), kPatientMs);
        QCOMPARE(p->getOrders().keys(), onPage(10));

        const QString more = service.buy(0, 1, "100", "300");
        QVERIFY(!more.isEmpty());
        five << more;
        p->setParams(1, 10, 0, false, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(p->getOrders().contains(more), kPatientMs);
        QCOMPARE(p->getOrders().keys(), onPage(10));
        for (const QStringList &ids : reports.takeIds()) {
            QVERIFY2(ids.size() <= 10, qPrintable(ids.join(',')));
            QVERIFY2(!ids.contains(sixty.at(0)) && !ids.contains(sixty.at(1)), qPrintable(ids.join(',')));
        }
        poller.reset();
    }

    void positionsKeptPerPlayType_data()
    {
        QTest::addColumn<int>("listedType");  // the play type whose first page is read first
        QTest::addColumn<int>("listed");      // its open orders, bought before the poller was made
        QTest::addColumn<int>("boughtType");  // the play type of the purchases answered here after that read
        QTest::addColumn<int>("bought");      // how many
        QTest::addColumn<int>("readBetween"); // the play type whose list is read next; -1: none
        QTest::addColumn<int>("failedType");  // the play type whose list is then asked for and not read
        QTest::newRow("listed on sixty seconds, short term read, back to sixty seconds")
            << int(PlayTypeSixtySeconds) << 2 << int(PlayTypeSixtySeconds) << 0 << int(PlayTypeShortTerm)
            << int(PlayTypeSixtySeconds);
        QTest::newRow("bought on sixty seconds, short term read, back to sixty seconds")
            << int(PlayTypeSixtySeconds) << 0 << int(PlayTypeSixtySeconds) << 2 << int(PlayTypeShortTerm)
            << int(PlayTypeSixtySeconds);
        QTest::newRow("a full page of short term, then a sixty-second purchase")
            << int(PlayTypeShortTerm) << 12 << int(PlayTypeSixtySeconds) << 1 << -1 << int(PlayTypeShortTerm);
    }

    // Each play type keeps the open orders known on its own first page, whatever list was read
    // after: a positions list that cannot be read shows that play type's page (the newest ten
    // of its orders), never another play type's order, never fewer of its own.
    void positionsKeptPerPlayType()
    {
        QFETCH(int, listedType);
        QFETCH(int, listed);
        QFETCH(int, boughtType);
        QFETCH(int, bought);
        QFETCH(int, readBetween);
        QFETCH(int, failedType);
        Reports reports; // outlives the poller's last report
        QStringList listedIds, boughtIds;
        for (int i = 0; i < listed; ++i)
            listedIds << service.buy(listedType, i % 2);
        service.advance(500); // confirmed
        PollerGuard poller;   // made after those: they are known from the list alone
        reports.watch(poller.get());
        // The newest ten of the orders of a play type, as the map lists them.
        const auto page = [&](int type) {
            QStringList ids =
                (listedType == type ? listedIds : QStringList()) + (boughtType == type ? boughtIds : QStringList());
            ids = ids.mid(std::max(0, int(ids.size()) - 10));
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        poller->start();
        readPositions(poller, reports, listedType);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(poller->listRead());
        QCOMPARE(poller->getOrders().keys(), page(listedType));
        for (int i = 0; i < bought; ++i)
            boughtIds << service.buy(boughtType, i % 2);
        QVERIFY(!listedIds.contains(QString()) && !boughtIds.contains(QString()));
        service.advance(500);
        if (readBetween >= 0) {
            readPositions(poller, reports, readBetween);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(poller->listRead());
            QCOMPARE(poller->getOrders().keys(), page(readBetween));
        }

        failPositionsList(service);
        readPositions(poller, reports, failedType);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!poller->listRead());
        QCOMPARE(poller->getOrders().keys(), page(failedType));
        QVERIFY(!page(failedType).isEmpty());
        // From the clearing report on: that page and nothing else.
        for (const QStringList &ids : reports.takeIds())
            for (const QString &id : ids)
                QVERIFY2(page(failedType).contains(id), qPrintable(ids.join(',')));
    }

    // A sixty-second position known from its play type's list alone, then seen settled in today's
    // deals: a positions list that cannot be read no longer shows it.
    void listedOrderSettledElsewhereLeavesKnownSet()
    {
        const QString id = service.buy(PlayTypeSixtySeconds, 1);
        QVERIFY(!id.isEmpty());
        service.advance(500); // confirmed
        Reports reports;      // outlives the poller's last report
        PollerGuard poller;   // made after the purchase: the order is known from the list alone
        reports.watch(poller.get());
        poller->setParams(1, 10, PlayTypeSixtySeconds, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(poller->getOrders().contains(id), kPatientMs);

        // Today's deals, before the position ends: it is not re-fetched there, so only that list
        // can tell it has ended.
        poller->setParams(1, 10, PlayTypeSixtySeconds, true, {110, 120}, true);
        QTRY_VERIFY_WITH_TIMEOUT(!poller->getOrders().contains(id), kPatientMs);
        service.advance(62000);
        QCOMPARE(service.order(id).value("status").toInt(), 110);
        poller->setParams(1, 10, PlayTypeSixtySeconds, true, {110, 120}, false);
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(id).status, 110, kPatientMs);

        failPositionsList(service);
        const int asked = service.countTo("/v1/orders");
        reports.clear();
        poller->setParams(1, 10, PlayTypeSixtySeconds, false, kOpenStates, true);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > asked && !poller->listRead(), kPatientMs);
        // The clearing report, and the pass after the list that did not come.
        QTRY_VERIFY_WITH_TIMEOUT(reports.takeIds().size() >= 3, kPatientMs);
        for (const QStringList &ids : reports.takeIds())
            QVERIFY2(!ids.contains(id), qPrintable(ids.join(',')));
    }

    void knownOrderPastItsExpiryLeaves_data()
    {
        QTest::addColumn<bool>("boughtHere"); // answered to this client on short term's page, else listed on its own
        QTest::addColumn<bool>("onShow");     // its page is on show as it expires, else short term is read meanwhile
        QTest::newRow("listed, short term read meanwhile") << false << false;
        QTest::newRow("bought here, short term read meanwhile") << true << false;
        QTest::newRow("listed, on show while nothing answers") << false << true;
    }

    // A known sixty-second position expires and settles while nothing tells the poller of it: its
    // page could not be read again, and its re-fetch fails or is not made. Once its expiry and the
    // service's settling time have passed, it is no open position of that page, at the next
    // pass when the page is on show.
    void knownOrderPastItsExpiryLeaves()
    {
        QFETCH(bool, boughtHere);
        QFETCH(bool, onShow);
        Reports reports; // outlives the poller's last report
        QString id;
        if (!boughtHere) {
            id = service.buy(PlayTypeSixtySeconds, 1);
            service.advance(500); // confirmed
        }
        PollerGuard poller; // made after a purchase listed alone
        reports.watch(poller.get());
        poller->start();
        readPositions(poller, reports, boughtHere ? PlayTypeShortTerm : PlayTypeSixtySeconds);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(poller->listRead());
        if (boughtHere) {
            id = service.buy(PlayTypeSixtySeconds, 1);
            service.advance(500);
        } else {
            QVERIFY(poller->getOrders().contains(id));
        }
        QVERIFY(!id.isEmpty());

        if (onShow) {
            failPositionsList(service);
            sim::Fault down;
            down.drop = true;
            service.server().setFault("GET", "/v1/orders/" + id.toStdString(), down);
            const int before = service.countTo("/v1/orders");
            poller->setParams(1, 10, PlayTypeSixtySeconds, false, kOpenStates, false);
            QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > before && !poller->listRead(), kPatientMs);
            QTRY_VERIFY_WITH_TIMEOUT(poller->getOrders().contains(id), kPatientMs);
            const int asked = service.countTo("/v1/orders");
            service.advance(70000);
            QCOMPARE(service.order(id).value("status").toInt(), 110);
            QTRY_VERIFY_WITH_TIMEOUT(!poller->getOrders().contains(id), kPatientMs);
            // Gone at a pass, before the list was asked for again.
            QCOMPARE(service.countTo("/v1/orders"), asked);
            return;
        }
        readPositions(poller, reports, PlayTypeShortTerm);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!poller->getOrders().contains(id));
        service.advance(70000);
        QCOMPARE(service.order(id).value("status").toInt(), 110);
        failPositionsList(service);
        readPositions(poller, reports, PlayTypeSixtySeconds);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!poller->listRead());
        QVERIFY(!poller->getOrders().contains(id));
        for (const QStringList &ids : reports.takeIds())
            QVERIFY2(!ids.contains(id), qPrintable(ids.join(',')));
    }

    // A purchase that the service refuses at its confirmation, seen so by the buyer while its play
    // type's page is not on show, is no open position of that page.
    void refusedPurchaseLeavesKnownSet()
    {
        Reports reports; // outlives the poller's last report
        PollerGuard poller;
        reports.watch(poller.get());
        poller->setParams(1, 10, PlayTypeShortTerm, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > 0, kPatientMs);
        const QString id = service.buy(PlayTypeSixtySeconds, 1);
        QVERIFY(!id.isEmpty());
        // Short term's page read again takes the purchase into sixty seconds' known page.
        const int asked = service.countTo("/v1/orders");
        poller->setParams(1, 10, PlayTypeShortTerm, false, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > asked, kPatientMs);

        const double balance = service.svc().balance(QStringLiteral("demo"));
        QVERIFY(service.svc().setBalance(QStringLiteral("demo"), 0));
        service.advance(500); // refused at its confirmation: no money for it
        QVERIFY(service.svc().setBalance(QStringLiteral("demo"), balance));
        // As the buy dialog follows its order.
        QCOMPARE(ZubCommon::Instance->getOrderData2(id).status, -1);

        failPositionsList(service);
        const int before = service.countTo("/v1/orders");
        reports.clear();
        poller->setParams(1, 10, PlayTypeSixtySeconds, false, kOpenStates, true);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > before && !poller->listRead(), kPatientMs);
        // The clearing report, and the pass after the list that did not come.
        QTRY_VERIFY_WITH_TIMEOUT(reports.takeIds().size() >= 3, kPatientMs);
        for (const QStringList &ids : reports.takeIds())
            QVERIFY2(!ids.contains(id), qPrintable(ids.join(',')));
    }

    // A positions list that could not be read is read again as soon as the service answers the
    // client, not at the poller's next reload a score of passes later.
    void failedListReadWhenTheServiceAnswers()
    {
        // The orders the service had been asked for at each report of the poller.
        struct Asked
        {
            QMutex mutex;
            QList<int> counts;
        } asked;
        PollerGuard poller;
        QObject::connect(
            poller.get(), &VakDingDanThread::loadDataFinish, poller.get(),
            [this, &asked] {
                const int count = service.countTo("/v1/orders");
                QMutexLocker lock(&asked.mutex);
                asked.counts << count;
            },
            Qt::DirectConnection);
        poller->setParams(1, 10, PlayTypeShortTerm, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > 0, kPatientMs);
        sim::Fault down;
        down.drop = true;
        service.server().setFault("GET", "/v1/orders", down);
        const int before = service.countTo("/v1/orders");
        poller->setParams(1, 10, PlayTypeShortTerm, false, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > before && !poller->listRead(), kPatientMs);

        service.server().clearFaults();
        const int failed = service.countTo("/v1/orders");
        {
            QMutexLocker lock(&asked.mutex);
            asked.counts.clear();
        }
        bool answered = false;
        ZubCommon::Instance->getUserTodayCount(&answered); // as the account poller asks
        QVERIFY(answered);
        QTRY_VERIFY_WITH_TIMEOUT(poller->listRead(), kPatientMs);
        QMutexLocker lock(&asked.mutex);
        // The reports (one at least at every pass) before the first made after the list was asked again.
        int passes = 0;
        while (passes < asked.counts.size() && asked.counts.at(passes) <= failed)
            ++passes;
        QVERIFY2(passes < VakDingDanThread::ReloadEveryPasses / 2,
                 qPrintable(QStringLiteral("asked again after %1 reports").arg(passes)));
    }

    void answeredOrderLeavesKnownSet_data()
    {
        QTest::addColumn<bool>("unknown"); // the service says it holds no such order, else it settles it
        QTest::newRow("settled, seen at its re-fetch") << false;
        QTest::newRow("unknown to the service at its re-fetch") << true;
    }

    // An order bought and answered here while the positions list cannot be read, still
    // confirming (so re-fetched at every pass): once its re-fetch shows it settled, or the
    // service says it holds no such order, it is no position the client knows, and a clearing
    // positions query does not show it.
    void answeredOrderLeavesKnownSet()
    {
        QFETCH(bool, unknown);
        Reports reports; // outlives the poller's last report
        PollerGuard poller;
        reports.watch(poller.get());
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > 0, kPatientMs);
        failPositionsList(service);
        const QString id = service.buy(0, 1);
        QVERIFY(!id.isEmpty());
        poller->setParams(1, 10, 0, false, kOpenStates, false);
        QTRY_VERIFY_WITH_TIMEOUT(poller->getOrders().contains(id), kPatientMs);
        QVERIFY(!poller->listRead());

        if (unknown) {
            sim::Reply answer;
            answer.status = 404;
            answer.body = R"({"error_code":20105,"error":"订单不存在"})";
            answer.times = -1;
            service.server().pushReply("GET", "/v1/orders/" + id.toStdString(), answer);
            QTRY_VERIFY_WITH_TIMEOUT(!poller->getOrders().contains(id), kPatientMs);
        } else {
            service.advance(62000);
            QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(id).status, 110, kPatientMs);
        }

        reports.clear();
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        // The clearing report, and the pass after the list that did not come.
        QTRY_VERIFY_WITH_TIMEOUT(reports.takeIds().size() >= 3, kPatientMs);
        for (const QStringList &ids : reports.takeIds())
            QVERIFY2(!ids.contains(id), qPrintable(ids.join(',')));
    }

    // The client keeps only the newest of the purchases answered to it: a reader that is further
    // behind gets those, and the record does not grow with every purchase.
    void answeredOrdersKept()
    {
        ZubCommon *common = ZubCommon::Instance;
        quint64 read = common->answeredOrderCount();
        QStringList ids;
        for (int i = 0; i < ZubCommon::AnsweredOrdersKept + 3; ++i)
            ids << service.buy(0, i % 2);
        QVERIFY(!ids.contains(QString()));
        QStringList got;
        for (const VakOrderDataView &order : common->answeredOrdersSince(&read))
            got << order._id;
        QCOMPARE(got, ids.mid(3));
        QCOMPARE(read, common->answeredOrderCount());
        quint64 fromStart = 0;
        QCOMPARE(common->answeredOrdersSince(&fromStart).size(), ZubCommon::AnsweredOrdersKept);
        QVERIFY(common->answeredOrdersSince(&read).isEmpty());
    }

    // A single-order request that fails leaves the entry as it was; it is asked again.
    void failedRefetchKeepsEntry()
    {
        const QString id = service.buy(0, 0);
        PollerGuard poller;
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(poller->getOrders().contains(id), kPatientMs);
        QCOMPARE(poller->getOrders().value(id).status, 0);

        sim::Fault fault;
        fault.status = 500;
        fault.malformed = true;
        const std::string path = "/v1/orders/" + id.toStdString();
        service.server().setFault("GET", path, fault);
        // The order stays unconfirmed on the service meanwhile: a list reload between the
        // failed requests then leaves it due, as it is for the poller.
        const int asked = service.countTo(path);
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo(path) >= asked + 2, kPatientMs);
        QCOMPARE(poller->getOrders().value(id).status, 0);
        QCOMPARE(poller->getOrders().value(id)._id, id);

        service.server().clearFault("GET", path);
        service.advance(500); // confirmed on the service
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(id).status, 1, kPatientMs);
    }

    // A sold position is asked for every pass while it is being sold; the mark goes once the
    // order is done.
    void sellingMarkDropped()
    {
        const QString id = service.buy(0, 1, "100", "300");
        service.advance(500);
        PollerGuard poller;
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(id).status, 1, kPatientMs);

        QVERIFY(ZubCommon::Instance->getSellOrder(id));
        poller->markSelling(id);
        poller->markSelling(id);
        QCOMPARE(poller->sellingIds(), QStringList{id});
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(id).status, 12, kPatientMs);
        service.advance(2000);
        QTRY_COMPARE_WITH_TIMEOUT(poller->getOrders().value(id).status, 120, kPatientMs);
        QTRY_VERIFY_WITH_TIMEOUT(poller->sellingIds().isEmpty(), kPatientMs);
    }

    void stopEndsLoop()
    {
        PollerGuard poller;
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(poller->isRunning(), kPatientMs);
        poller->stop();
        QVERIFY(poller->wait(kPatientMs));
    }

    // When the program stops running, the poller ends by itself, without its own stop.
    void programStopEndsLoop()
    {
        struct RunningAgain
        {
            ~RunningAgain() { ZubCommon::Instance->running = true; }
        } runningAgain;
        PollerGuard poller;
        poller->setParams(1, 10, 0, false, kOpenStates, true);
        poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(poller->isRunning(), kPatientMs);
        QTest::qWait(200);
        QVERIFY(poller->isRunning());
        ZubCommon::Instance->running = false;
        QVERIFY(poller->wait(kPatientMs));
    }
};

QTEST_MAIN(TestVakDingDanThread)
#include "tst_vakdingdanthread.moc"
