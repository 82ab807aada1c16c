// The bottom tab area against the simulated trading service: its form, the tabs and their
// queries, the result filter, the history search dates, the pager, the fund-flow tab, the
// notices tab, the pictures of every tab and the road of one order from open to today's deals.

#include "readabilitycheck.h"
#include "stoppedtradeserver.h"
#include "tradingtestsupport.h"

#include <pqcombox.h>
#include <pqpushbutton.h>
#include <pqtablewidgetbutton.h>
#include <quorinbtmcontrol.h>
#include <vakbookscntrol.h>
#include <vakcichuandancontrol.h>
#include <vakdingdanthread.h>
#include <vaknewslistcontrol.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>

#include <map>
#include <memory>

using namespace tradingtest;

namespace {
using Query = std::multimap<QString, QString>;

// The selected tab button is the widget kit's white on teal; the profit cells are the client's
// rise and fall colours (see the orders table test for the tile frame on the rise colour).
const QList<ZubTest::ReadabilityException> kFixedColours{
    {QStringLiteral("frameBtns"), QColor(Qt::white), QColor(57, 173, 152)},
    {QStringLiteral("tableWidget"), QColor(Qt::white), QColor(134, 187, 55)},
    {QStringLiteral("tableWidget"), QColor(45, 56, 63), QColor(215, 54, 84)}};

QStringList values(const Query &q, const QString &key)
{
    QStringList out;
    const auto range = q.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        out << it->second;
    return out;
}

// The bottom area as the main window sets it up: the trading screen's play type, the asset,
// fund-flow, deposit and account pages, the fund-flow search connected.
struct Area
{
    std::unique_ptr<QuorinBtmControl> area{new QuorinBtmControl};
    VakBooksCntrol *books = new VakBooksCntrol;
    explicit Area(int playType = 0)
    {
        area->setPlayType(playType);
        area->addPage(FormBtnAssets, QStringLiteral("资产"), new QLabel(QStringLiteral("资产")), false);
        area->addPage(FormBtnFundFlow, QStringLiteral("流水"), books, false);
        area->addPage(FormBtnDeposit, QStringLiteral("入金"), new QWidget, false);
        area->addPage(FormBtnAccount, QStringLiteral("账户"), new QWidget, false);
        QObject::connect(area.get(), &QuorinBtmControl::onSearchCondictionChange, books,
                         &VakBooksCntrol::onSearchCondictionChange);
        area->resize(1400, 460);
        area->show();
    }
    QuorinBtmControl *operator->() const { return area.get(); }
    template <typename T> T *get(const char *name) const { return part<T>(area.get(), name); }
    VakCiChuanDanControl *orders() const { return area->ordersTable(); }
};

int rowOf(VakCiChuanDanControl *t, const QString &id)
{
    for (int r = 0; r < t->table()->rowCount(); ++r)
        if (t->table()->item(r, t->columns().id) && t->table()->item(r, t->columns().id)->text() == id)
            return r;
    return -1;
}

QString cell(VakCiChuanDanControl *t, const QString &id, int column)
{
    const int r = rowOf(t, id);
    return r < 0 ? QStringLiteral("<no row>") : t->table()->item(r, column)->text();
}
} // namespace

class TestQuorinBtmControl : public QObject
{
    Q_OBJECT

private:
    Service service;

    // The query of the last page request of the orders table.
    Query lastOrdersQuery(bool today = false)
    {
        const auto requests = service.requestsTo(today ? "/v1/orders/today" : "/v1/orders");
        return requests.empty() ? Query() : sim::parseQuery(requests.back().target);
    }
    int ordersRequests() { return service.countTo("/v1/orders") + service.countTo("/v1/orders/today"); }

    // After a tab switch: the new page has been asked for and two reports since (the page and
    // the pass after it) have reached the table, so its rows stand still for a picture.
    void waitForNewRows(VakCiChuanDanControl *t, int requestsBefore)
    {
        QTRY_VERIFY(ordersRequests() > requestsBefore);
        QSignalSpy reports(t->poller(), &VakDingDanThread::loadDataFinish);
        QTRY_VERIFY(reports.count() >= 2);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void cleanupTestCase() { service.stop(); }
    // A failed row leaves no fault to the next one.
    void cleanup() { service.server().clearFaults(); }
    void init() { service.advance(700 * 1000); }

    void freshForm()
    {
        QuorinBtmControl area;
        QCOMPARE(area.objectName(), QStringLiteral("QuorinBtmControl"));
        QCOMPARE(part<QLabel>(&area, "labelShowingControl")->text(), QString());
        QCOMPARE(part<QLineEdit>(&area, "lineEditCurrentPage")->text(), QStringLiteral("1"));
        QVERIFY(part<QLineEdit>(&area, "lineEditCurrentPage")->isReadOnly());
        QCOMPARE(part<QLabel>(&area, "label")->text(), QStringLiteral("/ "));
        QCOMPARE(part<QLabel>(&area, "labelPages")->text(), QStringLiteral("1"));
        QStringList pager;
        for (const char *name :
             {"pushButtonFirstPage", "pushButtonPrePage", "pushButtonNextPage", "pushButtonLastPage"})
            pager << part<QPushButton>(&area, name)->text();
        QCOMPARE(pager, (QStringList{"第一页", "上一页", "下一页", "最后页"}));
        QVERIFY(!part<QCheckBox>(&area, "checkBoxStart")->isChecked());
        QVERIFY(!part<QDateEdit>(&area, "dateEditStart")->isEnabled());
        QVERIFY(part<QCheckBox>(&area, "CheckBoxEnd")->isChecked());
        QVERIFY(part<QDateEdit>(&area, "dateEditEnd")->isEnabled());
        // Dates read as everywhere else in the client, not in the C locale's "12 Dec 2026".
        for (const char *name : {"dateEditStart", "dateEditEnd"}) {
            auto *edit = part<QDateEdit>(&area, name);
            edit->setDate(QDate(2026, 12, 12));
            QCOMPARE(edit->text(), QStringLiteral("2026-12-12"));
        }
        auto *assets = part<PQCombox>(&area, "comboBoxAsset");
        QCOMPARE(assets->count(), 1);
        QCOMPARE(assets->itemText(0), QStringLiteral("所有商品"));
        QStringList tabs;
        for (PQPushButton *b : area.tabButtons())
            tabs << b->text();
        QCOMPARE(tabs, (QStringList{"持仓单", "当天成交", "历史订单", "公告"}));
        QCOMPARE(area.tabButtons().at(0)->selected, true);
        QCOMPARE(part<QStackedWidget>(&area, "stackedWidget")->count(), 2);
        QCOMPARE(area.pageIndexOf(FormBtnHistoryOrders), 0);
        QCOMPARE(area.pageIndexOf(FormBtnNotices), 1);
        QCOMPARE(area.pageIndexOf(FormBtnFundFlow), -1);
        // The search bar is hidden; the orders table sends nothing before it is shown.
        QVERIFY(part<QWidget>(&area, "widgetSearchOp")->isHidden());
        QVERIFY(!area.ordersTable()->poller()->isRunning());
    }

    // Each item of the result filter, by its text, sends its win values with the history query.
    void resultFilter_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("win");
        QTest::newRow("all") << 0 << "所有状态" << QStringList{};
        QTest::newRow("won") << 1 << "已赢取" << QStringList{"1"};
        QTest::newRow("lost") << 2 << "已损失" << QStringList{"-1"};
        QTest::newRow("draw") << 3 << "平" << QStringList{"0"};
    }
    void resultFilter()
    {
        QFETCH(int, index);
        QFETCH(QString, item);
        QFETCH(QStringList, win);
        Area a;
        a->switchControl(FormBtnHistoryOrders);
        auto *status = a.get<QComboBox>("comboBoxStatus");
        QCOMPARE(status->itemText(index), item);
        status->setCurrentIndex(index);
        const int before = ordersRequests();
        QTest::mouseClick(a.get<QPushButton>("pushButton"), Qt::LeftButton);
        QTRY_VERIFY(ordersRequests() > before);
        QTRY_COMPARE(values(lastOrdersQuery(), "win"), win);
        QTRY_COMPARE(values(lastOrdersQuery(), "status"), (QStringList{"-1", "0", "1", "11", "12", "110", "120"}));
    }

    // Begin is sent only when its box is checked; the end sent is the day after the chosen one.
    void historySearchDates_data()
    {
        QTest::addColumn<bool>("startChecked");
        QTest::addColumn<bool>("endChecked");
        QTest::addColumn<QStringList>("begin");
        QTest::addColumn<QStringList>("end");
        QTest::newRow("end only (as shown)") << false << true << QStringList{} << QStringList{"2026-12-06"};
        QTest::newRow("both") << true << true << QStringList{"2026-12-01"} << QStringList{"2026-12-06"};
        QTest::newRow("begin only") << true << false << QStringList{"2026-12-01"} << QStringList{};
        QTest::newRow("neither") << false << false << QStringList{} << QStringList{};
    }
    void historySearchDates()
    {
        QFETCH(bool, startChecked);
        QFETCH(bool, endChecked);
        QFETCH(QStringList, begin);
        QFETCH(QStringList, end);
        Area a;
        a->switchControl(FormBtnHistoryOrders);
        QVERIFY(!a.get<QWidget>("widgetSearchOp")->isHidden());
        a.get<QDateEdit>("dateEditStart")->setDate(QDate(2026, 12, 1));
        a.get<QDateEdit>("dateEditEnd")->setDate(QDate(2026, 12, 5));
        if (a.get<QCheckBox>("checkBoxStart")->isChecked() != startChecked)
            QTest::mouseClick(a.get<QCheckBox>("checkBoxStart"), Qt::LeftButton);
        if (a.get<QCheckBox>("CheckBoxEnd")->isChecked() != endChecked)
            QTest::mouseClick(a.get<QCheckBox>("CheckBoxEnd"), Qt::LeftButton);
        QCOMPARE(a.get<QDateEdit>("dateEditStart")->isEnabled(), startChecked);
        QCOMPARE(a.get<QDateEdit>("dateEditEnd")->isEnabled(), endChecked);
        const int before = ordersRequests();
        QTest::mouseClick(a.get<QPushButton>("pushButton"), Qt::LeftButton);
        QTRY_VERIFY(ordersRequests() > before);
        QTRY_COMPARE(values(lastOrdersQuery(), "begin"), begin);
        QTRY_COMPARE(values(lastOrdersQuery(), "end"), end);

        // Leaving and coming back shows the searched range; the boxes return to their defaults.
        a->switchControl(FormBtnPositions);
        a->switchControl(FormBtnHistoryOrders);
        QCOMPARE(a.get<QDateEdit>("dateEditStart")->date(), QDate(2026, 12, 1));
        QCOMPARE(a.get<QDateEdit>("dateEditEnd")->date(), QDate(2026, 12, 5));
        QVERIFY(!a.get<QCheckBox>("checkBoxStart")->isChecked());
        QVERIFY(a.get<QCheckBox>("CheckBoxEnd")->isChecked());
    }

    // The asset box is filled from the asset list on its first opening and sends the asset id.
    void assetFilter()
    {
        Area a;
        a->switchControl(FormBtnHistoryOrders);
        auto *assets = a.get<PQCombox>("comboBoxAsset");
        assets->showPopup();
        const QList<VakAssetView> list = ZubCommon::Instance->getAssetViewList();
        QCOMPARE(assets->count(), list.size() + 1);
        assets->hidePopup();
        assets->showPopup();
        QCOMPARE(assets->count(), list.size() + 1);
        assets->hidePopup();
        assets->setCurrentIndex(2);
        const int before = ordersRequests();
        QTest::mouseClick(a.get<QPushButton>("pushButton"), Qt::LeftButton);
        QTRY_VERIFY(ordersRequests() > before);
        QTRY_COMPARE(values(lastOrdersQuery(), "assets"), QStringList{list.at(1)._id});
    }

    // The pager stays within 1 and the page count.
    void pagerClamping_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("previous on page 1") << QStringList{"pushButtonPrePage"} << QList<int>{1};
        QTest::newRow("next, next, next")
            << QStringList{"pushButtonNextPage", "pushButtonNextPage", "pushButtonNextPage"} << QList<int>{2, 3, 3};
        QTest::newRow("last, next, first")
            << QStringList{"pushButtonLastPage", "pushButtonNextPage", "pushButtonFirstPage"} << QList<int>{3, 3, 1};
        QTest::newRow("last, previous") << QStringList{"pushButtonLastPage", "pushButtonPrePage"} << QList<int>{3, 2};
    }
    void pagerClamping()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, pages);
        for (int i = 0; i < 25; ++i)
            QVERIFY(!service.buy(3, i % 2, "50", "600", "COMEX", "SI").isEmpty());
        service.advance(500);
        Area a(3);
        QTRY_COMPARE(a.get<QLabel>("labelPages")->text(), QStringLiteral("3"));
        for (int i = 0; i < clicks.size(); ++i) {
            const int before = ordersRequests();
            QTest::mouseClick(a.get<QPushButton>(clicks.at(i).toLatin1().constData()), Qt::LeftButton);
            QCOMPARE(a.orders()->getPageIndex(), pages.at(i));
            QCOMPARE(a.get<QLineEdit>("lineEditCurrentPage")->text(), QString::number(pages.at(i)));
            QTRY_VERIFY(ordersRequests() > before);
            QTRY_COMPARE(values(lastOrdersQuery(), "page"), QStringList{QString::number(pages.at(i))});
        }
        service.advance(700 * 1000);
    }

    // Fund flow: the default range is today minus two days to tomorrow (exclusive end); its own
    // range is kept apart from the history search; the table shows the entries.
    void fundFlow()
    {
        Area a;
        QSignalSpy search(a.area.get(), &QuorinBtmControl::onSearchCondictionChange);
        const int before = service.countTo("/v1/books");
        a->switchControl(FormBtnFundFlow);
        QCOMPARE(search.count(), 1);
        const QDate today =
            QDate(2026, 12, 9)
                .addDays(int((service.svc().nowMs() - QDateTime(QDate(2026, 12, 9), QTime(0, 0)).toMSecsSinceEpoch()) /
                             86400000));
        QCOMPARE(search.at(0), (QList<QVariant>{today.addDays(-2), today.addDays(1), 1, 1}));
        QCOMPARE(a.get<QLabel>("labelShowingControl")->text(), QStringLiteral("资金流水"));
        QVERIFY(a.get<QPushButton>("pushButtonNextPage")->isHidden());
        QVERIFY(a.get<QLineEdit>("lineEditCurrentPage")->isHidden());
        QVERIFY(!a.get<QWidget>("widgetSearchOp")->isHidden());
        QVERIFY(a.get<QCheckBox>("checkBoxStart")->isHidden());
        QVERIFY(a.get<QComboBox>("comboBoxStatus")->isHidden());
        QVERIFY(a.get<QDateEdit>("dateEditStart")->isEnabled());
        QCOMPARE(a.get<QDateEdit>("dateEditStart")->date(), today.addDays(-2));
        // The list is read off the window's thread.
        QTRY_VERIFY(a.books->table()->isEnabled());
        QCOMPARE(service.countTo("/v1/books"), before + 1);
        const Query q = sim::parseQuery(service.requestsTo("/v1/books").back().target);
        QCOMPARE(values(q, "begin"), QStringList{today.addDays(-2).toString("yyyy-MM-dd")});
        QCOMPARE(values(q, "end"), QStringList{today.addDays(1).toString("yyyy-MM-dd")});
        const int entries = service.svc().books("demo").size();
        QVERIFY(entries > 0);
        QCOMPARE(a.books->table()->rowCount(), std::min(entries, a.books->table()->rowCount()));
        QVERIFY(a.books->table()->rowCount() > 0);
        QVERIFY(a.books->table()->isEnabled());
        const QJsonObject first = service.svc().books("demo").at(0).toObject();
        QCOMPARE(a.books->table()->item(0, 2)->text(), VakBooksCntrol::formatMoney(first.value("amount").toDouble()));
        QCOMPARE(a.books->table()->item(0, 5)->text(), first.value("remark").toString());
        QCOMPARE(a.books->table()->item(0, 4)->text(),
                 QDateTime::fromString(first.value("created").toString(), Qt::ISODateWithMs)
                     .toLocalTime()
                     .toString("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(a.books->table()->isColumnHidden(0));
        QVERIFY(a.books->table()->isColumnHidden(1));

        a.get<QDateEdit>("dateEditStart")->setDate(QDate(2026, 11, 1));
        a.get<QDateEdit>("dateEditEnd")->setDate(QDate(2026, 11, 30));
        QTest::mouseClick(a.get<QPushButton>("pushButton"), Qt::LeftButton);
        QCOMPARE(search.count(), 2);
        QCOMPARE(search.at(1), (QList<QVariant>{QDate(2026, 11, 1), QDate(2026, 12, 1), 1, 1}));
        QTRY_VERIFY(a.books->table()->isEnabled());
        QCOMPARE(a.books->table()->rowCount(), 0);
        // The history search keeps its own range.
        a->switchControl(FormBtnHistoryOrders);
        QCOMPARE(a.get<QDateEdit>("dateEditStart")->date(), today);
        a->switchControl(FormBtnFundFlow);
        QCOMPARE(a.get<QDateEdit>("dateEditStart")->date(), QDate(2026, 11, 1));
    }

    // A fund flow that could not be read is no range without entries: the page says so above the
    // empty table and reads the list again when the service answers again.
    void fundFlowNotRead()
    {
        AppStyle style;
        Area a;
        // The bottom area of the smallest main window.
        a.area->resize(998, 220);
        sim::Fault down;
        down.drop = true;
        service.server().setFault("GET", "/v1/books", down);
        service.server().setFault("GET", "/v1/user/diary", down);
        ZubCommon::Instance->getUserTodayCount(); // the account poller meets the outage too
        a->switchControl(FormBtnFundFlow);
        auto *message = part<QLabel>(a.books, "labelError");
        QTRY_VERIFY(a.books->table()->isEnabled());
        QCOMPARE(a.books->table()->rowCount(), 0);
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("查询失败,请稍后重试"));
        QVERIFY(a.books->table()->isEnabled());
        ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-fund-flow-not-read"));
        ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);

        service.server().clearFaults();
        const int asked = service.countTo("/v1/books");
        ZubCommon::Instance->getUserTodayCount(); // answered again
        QTRY_COMPARE(service.countTo("/v1/books"), asked + 1);
        QTRY_VERIFY(a.books->table()->rowCount() > 0);
        QVERIFY(!message->isVisible());
    }

    void positionsNotRead_data()
    {
        // "stopped": connections refused; "stalled": every answer comes past the client's time-out.
        QTest::addColumn<QString>("outage");
        QTest::addColumn<bool>("shown"); // the positions table showed the order before the fund flow was chosen
        QTest::newRow("service stopped, order shown before") << "stopped" << true;
        QTest::newRow("service stalled, order shown before") << "stalled" << true;
        QTest::newRow("service stopped, bought while the list was not read") << "stopped" << false;
    }

    // On the fund flow, a sixty-second order is bought and answered; then the service fails and
    // the positions are chosen. A list that could not be read is no user without positions: the
    // table keeps the open order the client knows, at every report, says the list could not be
    // read, and its amounts are the positions total the bottom bar last got.
    void positionsNotRead()
    {
        QFETCH(QString, outage);
        QFETCH(bool, shown);
        AppStyle style;
        Area a(PlayTypeSixtySeconds);
        a.area->resize(998, 220); // the bottom area of the smallest main window
        VakCiChuanDanControl *t = a.orders();
        auto *message = part<QLabel>(t, "labelError");
        QTRY_VERIFY(service.countTo("/v1/orders") > 0);

        sim::Fault down;
        down.drop = true;
        QString id;
        service.feedPrice(QStringLiteral("FX"), QStringLiteral("EURUSD"), 1.1106);
        if (shown) {
            id = service.buy(PlayTypeSixtySeconds, 1);
            service.advance(500); // confirmed
            a->onOrderBuy();
            QTRY_VERIFY(rowOf(t, id) >= 0);
            QTRY_COMPARE(cell(t, id, t->columns().status), QString());
            a->switchControl(FormBtnFundFlow);
        } else {
            a->switchControl(FormBtnFundFlow);
            service.server().setFault("GET", "/v1/orders", down);
            id = service.buy(PlayTypeSixtySeconds, 1);
            service.advance(500);
            a->onOrderBuy();
            // The list that follows the purchase is not read: the table, behind the fund flow,
            // holds the order all the same.
            QTRY_VERIFY(rowOf(t, id) >= 0);
        }
        QVERIFY(!id.isEmpty());
        service.feedPrice(QStringLiteral("FX"), QStringLiteral("EURUSD"), 1.1108);
        // What the bottom bar shows as the positions total, from the account's last answer.
        bool answered = false;
        const double hold = ZubCommon::Instance->getUserTodayCount(&answered).hold;
        QVERIFY(answered);
        QCOMPARE(hold, 100.0);

        std::unique_ptr<zubtest::TradeServerStopped> stopped;
        if (outage == QLatin1String("stopped")) {
            stopped = std::make_unique<zubtest::TradeServerStopped>();
        } else {
            sim::Fault stall;
            stall.delayMs = ZubCommon::netTimeOut(ZubCommon::NetOrderList) + 3000;
            service.server().setFault("GET", "/v1/orders.*", stall);
        }
        // The rows at every report of the poller from the click on.
        QList<int> rowCounts;
        const QMetaObject::Connection watch = connect(
            t->poller(), &VakDingDanThread::loadDataFinish, this,
            [t, &rowCounts] { rowCounts << t->table()->rowCount(); }, Qt::QueuedConnection);
        PQPushButton *positions = nullptr;
        for (PQPushButton *b : a->tabButtons())
            if (b->text() == QStringLiteral("持仓单"))
                positions = b;
        QVERIFY(positions);
        QTest::mouseClick(positions, Qt::LeftButton);
        QCOMPARE(a->currentKind(), FormBtnPositions);
        QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), 4 * ZubCommon::netTimeOut(ZubCommon::NetOrderList));
        QCOMPARE(message->text(), QStringLiteral("查询失败,请稍后重试"));
        QTRY_VERIFY(rowOf(t, id) >= 0);
        QTRY_VERIFY(!rowCounts.isEmpty());
        disconnect(watch);
        QStringList counts;
        for (int n : qAsConst(rowCounts))
            counts << QString::number(n);
        QVERIFY2(!rowCounts.contains(0), qPrintable(QStringLiteral("rows at each report: ") + counts.join(',')));
        QCOMPARE(t->table()->rowCount(), 1);
        QCOMPARE(cell(t, id, t->columns().amount), QStringLiteral("￥%1").arg(hold));
        QVERIFY(cell(t, id, t->columns().status) != QStringLiteral("<no row>"));
        if (shown && outage == QLatin1String("stopped")) {
            ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-positions-not-read"));
            ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);
        }

        // The service answers again: the next read of the list fills the table and the word goes.
        stopped.reset();
        service.server().clearFaults();
        a->onOrderBuy();
        QTRY_VERIFY_WITH_TIMEOUT(!message->isVisible(), 4 * ZubCommon::netTimeOut(ZubCommon::NetOrderList));
        QCOMPARE(rowOf(t, id), 0);
    }

    // Two sixty-second positions, then twelve of five minutes, all bought here: the first page
    // shows the ten newest. The sixty-second ones settle, and the list can no longer be read:
    // from the click on the positions tab on, the page never shows more than its ten rows, nor
    // a settled order as open.
    void positionsBeyondFirstPageNotRead()
    {
        Area a(PlayTypeShortTerm);
        VakCiChuanDanControl *t = a.orders();
        auto *message = part<QLabel>(t, "labelError");
        QTRY_VERIFY(service.countTo("/v1/orders") > 0);
        QStringList sixty, five;
        for (int i = 0; i < 2; ++i)
            sixty << service.buy(PlayTypeShortTerm, i % 2);
        for (int i = 0; i < 12; ++i)
            five << service.buy(PlayTypeShortTerm, i % 2, "100", "300");
        QVERIFY(!sixty.contains(QString()) && !five.contains(QString()));
        service.advance(500); // confirmed
        a->onOrderBuy();
        QTRY_COMPARE(t->table()->rowCount(), 10);
        QTRY_VERIFY(rowOf(t, five.last()) >= 0 && rowOf(t, five.at(2)) >= 0);
        a->switchControl(FormBtnFundFlow);
        service.advance(62000); // the sixty-second positions are settled
        QCOMPARE(service.order(sixty.at(1)).value("status").toInt(), 110);

        sim::Fault fault;
        fault.status = 500;
        fault.malformed = true;
        service.server().setFault("GET", "/v1/orders", fault);
        QStringList seen; // the rows at every report of the poller from the click on
        const QMetaObject::Connection watch = connect(
            t->poller(), &VakDingDanThread::loadDataFinish, this,
            [t, &seen, &sixty] {
                const int rows = t->table()->rowCount();
                if (rows > 10 || rowOf(t, sixty.at(0)) >= 0 || rowOf(t, sixty.at(1)) >= 0)
                    seen << QString::number(rows);
            },
            Qt::QueuedConnection);
        const int asked = service.countTo("/v1/orders");
        QTest::mouseClick(a->tabButtons().at(0), Qt::LeftButton);
        QCOMPARE(a->currentKind(), FormBtnPositions);
        QTRY_VERIFY(service.countTo("/v1/orders") > asked);
        QTRY_VERIFY(message->isVisible());
        QSignalSpy reports(t->poller(), &VakDingDanThread::loadDataFinish);
        QTRY_VERIFY(reports.count() >= 2);
        QCoreApplication::processEvents();
        disconnect(watch);
        QVERIFY2(seen.isEmpty(),
                 qPrintable(QStringLiteral("too many rows or a settled one, at rows: ") + seen.join(',')));
        QCOMPARE(t->table()->rowCount(), 10);
        for (const QString &id : five.mid(2))
            QVERIFY2(rowOf(t, id) >= 0, qPrintable(id));
        service.server().clearFaults();
    }

    void formatMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5 << "12.5";
        QTest::newRow("3") << 3.0 << "3";
        QTest::newRow("100 keeps its zeros") << 100.0 << "100";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("-0.25") << -0.25 << "-0.25";
        QTest::newRow("six decimals round") << 0.123456 << "0.12346";
        QTest::newRow("large") << 12345678.9 << "12345678.9";
    }
    void formatMoney()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(VakBooksCntrol::formatMoney(value), text);
    }

    // Pages without their own query leave the search bar and the pager as they were.
    void switchingToMainWindowPages()
    {
        Area a;
        a->switchControl(FormBtnHistoryOrders);
        a->switchControl(FormBtnAssets);
        QVERIFY(!a.get<QWidget>("widgetSearchOp")->isHidden());
        QVERIFY(!a.get<QPushButton>("pushButtonNextPage")->isHidden());
        QCOMPARE(a.get<QLabel>("labelShowingControl")->text(), QString());
        QCOMPARE(a.get<QStackedWidget>("stackedWidget")->currentIndex(), a->pageIndexOf(FormBtnAssets));
        for (PQPushButton *b : a->tabButtons())
            QVERIFY(!b->selected);
    }

    // Positions take the saved play type; history keeps the table's; a play-type change
    // queries the current tab again.
    void playTypes()
    {
        const int first = ordersRequests();
        Area a(2);
        QTRY_VERIFY(ordersRequests() > first);
        QTRY_COMPARE(values(lastOrdersQuery(), "mode"), QStringList{"2"});
        a->setPlayType(-1);
        a->switchControl(FormBtnHistoryOrders);
        QCOMPARE(a.orders()->getPlayType(), -1);
        a->setPlayType(3);
        a->switchControl(FormBtnPositions);
        QCOMPARE(a.orders()->getPlayType(), 3);

        const int before = ordersRequests();
        a->setPlayType(1);
        a->refreshCurrentTab();
        QTRY_VERIFY(ordersRequests() > before);
        QTRY_COMPARE(values(lastOrdersQuery(), "mode"), QStringList{"1"});
        // A -1 just before the refresh does not reach the query of the order tabs.
        a->setPlayType(-1);
        a->refreshCurrentTab();
        QTRY_VERIFY(ordersRequests() > before + 1);
        QCOMPARE(values(lastOrdersQuery(), "mode"), QStringList{"1"});
        QCOMPARE(a.orders()->getPlayType(), 1);
    }

    // A click on a tab button switches the page and its query.
    void tabButtons()
    {
        Area a;
        PQPushButton *today = a->tabButtons().at(1);
        QTest::mouseClick(today, Qt::LeftButton);
        QCOMPARE(a->currentKind(), FormBtnTodayDeals);
        QVERIFY(today->selected);
        QVERIFY(!a->tabButtons().at(0)->selected);
        QTRY_VERIFY(service.countTo("/v1/orders/today") > 0);
        QCOMPARE(values(lastOrdersQuery(true), "status"), (QStringList{"110", "120"}));
        QVERIFY(a.orders()->table()->isColumnHidden(a.orders()->columns().operation));
    }

    // The road of one order: open with its countdown, settling, settled, and then among
    // today's deals.
    void orderFromOpenToTodaysDeals()
    {
        AppStyle style;
        Area a(2);
        VakCiChuanDanControl *t = a.orders();
        const auto &c = t->columns();
        QTRY_VERIFY(service.countTo("/v1/orders") > 0);
        const QString id = service.buy(2, 1);
        QVERIFY(!id.isEmpty());
        a->onOrderBuy();
        QTRY_COMPARE(cell(t, id, c.status), QStringLiteral("确认中"));
        service.advance(500);
        QTRY_COMPARE(cell(t, id, c.status), QString());
        auto button = [&] {
            const int r = rowOf(t, id);
            return r < 0 ? nullptr : qobject_cast<PQTableWidgetButton *>(t->table()->cellWidget(r, c.operation));
        };
        QTRY_VERIFY(button());
        QTRY_COMPARE(button()->button()->text(), QStringLiteral("59"));
        ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-positions"));
        ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);
        service.advance(40000);
        QTRY_COMPARE(button()->button()->text(), QStringLiteral("19"));
        service.advance(20000); // expired: the service settles a second later
        QTRY_COMPARE(cell(t, id, c.status), QStringLiteral("结算中"));
        service.advance(1000);
        QTRY_VERIFY(cell(t, id, c.status) == "已赢取" || cell(t, id, c.status) == "已损失" ||
                    cell(t, id, c.status) == "平");
        const QString settled = cell(t, id, c.status);

        int before = ordersRequests();
        QTest::mouseClick(a->tabButtons().at(1), Qt::LeftButton);
        waitForNewRows(t, before);
        QTRY_COMPARE(cell(t, id, c.status), settled);
        QCOMPARE(cell(t, id, c.dealPrice), QString::number(service.order(id).value("endQoute").toDouble(), 'f', 5));
        ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-todays-deals"));
        ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);

        before = ordersRequests();
        QTest::mouseClick(a->tabButtons().at(2), Qt::LeftButton);
        waitForNewRows(t, before);
        QTRY_VERIFY(rowOf(t, id) >= 0);
        QTRY_COMPARE(cell(t, id, c.status), settled);
        ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-history"));
        ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);

        a->switchControl(FormBtnFundFlow);
        QTRY_VERIFY(a.books->table()->rowCount() > 0);
        ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-fund-flow"));
        ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);
    }

    void noticesTab()
    {
        AppStyle style;
        service.svc().addNews(QStringLiteral("系统维护通知"),
                              QStringLiteral("<p>本周六&nbsp;02:00-04:00 系统维护。</p><p>客服电话 400-800-1234，"
                                             "邮箱 help@example.com</p>"));
        Area a;
        const int before = service.countTo("/v1/news");
        QTest::mouseClick(a->tabButtons().at(3), Qt::LeftButton);
        QCOMPARE(service.countTo("/v1/news"), before + 1);
        QCOMPARE(a.get<QLabel>("labelShowingControl")->text(), QString());
        QVERIFY(a.get<QPushButton>("pushButtonNextPage")->isHidden());
        QVERIFY(a.get<QWidget>("widgetSearchOp")->isHidden());
        QTableWidget *table = a->newsTable()->table();
        QVERIFY(table->rowCount() >= 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("系统维护通知"));
        ZubTest::renderScreen(a.area.get(), QStringLiteral("bottom-area-notices"));
        ZUB_VERIFY_READABLE(a.area.get(), kFixedColours);
    }
};

QTEST_MAIN(TestQuorinBtmControl)
#include "tst_quorinbtmcontrol.moc"
