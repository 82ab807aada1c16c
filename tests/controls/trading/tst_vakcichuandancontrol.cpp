// The orders table against the simulated trading service: its form and columns per edition
// and list kind, the live profit of open positions, the status texts of settled orders, the
// operation cell, and the refresh that never waits on a missing price.

#include "httpanswer.h"
#include "readabilitycheck.h"
#include "slowbuild.h"
#include "stoppedtradeserver.h"
#include "tradingtestsupport.h"

#include <pqtablewidgetbutton.h>
#include <vakcichuandancontrol.h>
#include <vakdingdanthread.h>
#include <vaksystemhelper.h>
#include <zubdotnet.h>

#include <QDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>

#include <cmath>
#include <functional>
#include <memory>

using namespace tradingtest;

namespace {
const QList<int> kOpenStates{0, 1, 11, 12};
// The profit cell's backgrounds are the client's rise and fall colours under the table's white
// text (the falling green is given as it is). The tile delegate frames every cell with strips of
// the table's ground colour; on the rise colour the check takes those strips for the ink.
const QList<ZubTest::ReadabilityException> kProfitColours{
    {QStringLiteral("tableWidget"), QColor(Qt::white), QColor(134, 187, 55)},
    {QStringLiteral("tableWidget"), QColor(45, 56, 63), QColor(215, 54, 84)}};
const QList<int> kAllStates{-1, 0, 1, 11, 12, 110, 120};
const char *const OddsConfig = "/v1/config/goods-sale-percent";

// Handles the box a sale's outcome opens once the confirmation is gone: until then the
// confirmation is the modal window, for as long as its OK reads the odds.
void boxAfter(QWidget *confirmation, std::unique_ptr<ModalHandler> &box, std::function<void(QWidget *)> handler)
{
    QObject::connect(qobject_cast<QDialog *>(confirmation), &QDialog::finished, confirmation,
                     [&box, handler] { box = std::make_unique<ModalHandler>(handler); });
}

int rowOf(const VakCiChuanDanControl &t, const QString &id)
{
    for (int r = 0; r < t.table()->rowCount(); ++r)
        if (t.table()->item(r, t.columns().id) && t.table()->item(r, t.columns().id)->text() == id)
            return r;
    return -1;
}

QString cell(const VakCiChuanDanControl &t, const QString &id, int column)
{
    const int r = rowOf(t, id);
    if (r < 0 || !t.table()->item(r, column))
        return QStringLiteral("<no row>");
    return t.table()->item(r, column)->text();
}

QColor background(const VakCiChuanDanControl &t, const QString &id, int column)
{
    const int r = rowOf(t, id);
    return r < 0 ? QColor() : t.table()->item(r, column)->background().color();
}

PQTableWidgetButton *operation(const VakCiChuanDanControl &t, const QString &id)
{
    const int r = rowOf(t, id);
    return r < 0 ? nullptr : qobject_cast<PQTableWidgetButton *>(t.table()->cellWidget(r, t.columns().operation));
}

// A table set up as the bottom area sets it up for one of its tabs, shown.
std::unique_ptr<VakCiChuanDanControl> shownTable(int kind, int playType, const QList<int> &statuses, bool today = false)
{
    auto t = std::make_unique<VakCiChuanDanControl>();
    t->setPlayType(playType);
    t->setStatusFilter(statuses);
    t->setListKind(kind);
    t->setTodayOnly(today);
    t->reload(true);
    t->resize(1400, 420);
    t->show();
    return t;
}

QStringList headers(const QTableWidget *t)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << t->horizontalHeaderItem(c)->text();
    return out;
}
} // namespace

class TestVakCiChuanDanControl : public QObject
{
    Q_OBJECT

private:
    Service service;
    // A sale's confirmation or message box that no handler answers fails the test in bounded time.
    std::unique_ptr<ModalDeadline> modalDeadline;

    // The orders named by the sale requests that reached the service since the `from`th one.
    QStringList soldOrders(int from) const
    {
        QStringList out;
        const auto sales = service.requestsTo("/v1/orders/sell");
        for (size_t i = size_t(from); i < sales.size(); ++i) {
            const auto form = sim::parseForm(sales[i].body);
            const auto order = form.find("order");
            out << (order == form.end() ? QStringLiteral("<none>") : order->second);
        }
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void cleanupTestCase() { service.stop(); }
    // Every test starts without open positions.
    void init()
    {
        service.advance(700 * 1000);
        ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
        // A confirmation stays open while its read waits, up to the client's time-out.
        modalDeadline = std::make_unique<ModalDeadline>(20000 * ZubCommon::TimeOutScale);
    }
    void cleanup()
    {
        modalDeadline.reset();
        // A row that set the client's clock ahead leaves it right, and nothing learned from it.
        service.followServiceClock();
        ZubCommon::Instance->reSetServiceTime();
        // A failed row leaves no scripted answer to the next one.
        service.server().clearReplies();
        service.server().clearFaults();
    }

    void statusText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("profit");
        QTest::addColumn<QString>("text");
        QTest::newRow("failed") << -1 << 0.0 << "下单失败";
        QTest::newRow("confirming") << 0 << 0.0 << "确认中";
        QTest::newRow("open") << 1 << 50.0 << "";
        QTest::newRow("settling") << 11 << 0.0 << "结算中";
        QTest::newRow("selling") << 12 << 0.0 << "出售中";
        QTest::newRow("settled, profit 0") << 110 << 0.0 << "平";
        QTest::newRow("settled, profit 20000000") << 110 << 20000000.0 << "平";
        QTest::newRow("settled, profit -100000000") << 110 << -100000000.0 << "平";
        QTest::newRow("settled, profit 9999999") << 110 << 9999999.0 << "已赢取";
        QTest::newRow("settled, profit 85") << 110 << 85.0 << "已赢取";
        QTest::newRow("settled, profit -5") << 110 << -5.0 << "已损失";
        QTest::newRow("sold, profit") << 120 << 30.0 << "已出售";
        QTest::newRow("sold, loss") << 120 << -30.0 << "已出售";
        QTest::newRow("unknown") << 7 << 0.0 << "";
    }
    void statusText()
    {
        QFETCH(int, status);
        QFETCH(double, profit);
        QFETCH(QString, text);
        QCOMPARE(VakCiChuanDanControl::statusText(status, profit), text);
    }

    void formPerEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("default") << int(VakSystemNone)
                                 << QStringList{"Id",       "期权类型", "编号",     "资产",
                                                "投资金额", "买涨买跌", "买入价格", "当前价格",
                                                "成交价格", "盈亏",     "下单时间", "到期时间",
                                                "操作",     "状态",     "状态Id",   "已设置操作状态的Id",
                                                "收益比例"};
        QTest::newRow("330000") << 330000 << QStringList{"Id",       "微交易",   "编号",     "资产",
                                                         "投资金额", "买涨买跌", "买入价格", "当前价格",
                                                         "成交价格", "盈亏",     "下单时间", "到期时间",
                                                         "操作",     "状态",     "状态ID",   "已设置操作状态的ID",
                                                         "收益比例"};
        QTest::newRow("341000") << 341000
                                << QStringList{"Id",       "订单号",   "商品",     "周期名称", "建仓时间",  "到期时间",
                                               "交易类型", "收益比例", "建仓价",   "当前价",   "到期价",    "金额",
                                               "盈利",     "操作",     "订单状态", "状态ID",   "已设状态ID"};
    }
    void formPerEdition()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, headers);
        ZubCommon::Instance->setSimulateSystemId(edition);
        VakCiChuanDanControl t;
        QCOMPARE(t.objectName(), QStringLiteral("VakCiChuanDanControl"));
        QCOMPARE(t.table()->columnCount(), 17);
        QCOMPARE(::headers(t.table()), headers);
        QCOMPARE(t.table()->verticalHeader()->defaultSectionSize(), 38);
        QCOMPARE(t.table()->horizontalHeader()->minimumSectionSize(), 38);
        QCOMPARE(t.table()->horizontalHeader()->height(), 38);
        QVERIFY(t.table()->isColumnHidden(t.columns().id));
        QVERIFY(t.table()->isColumnHidden(t.columns().statusId));
        QVERIFY(t.table()->isColumnHidden(t.columns().statusSet));
        // At least the usual 160 px, and room for a whole time inside the tile in the table's font.
        const int timeWidth = t.table()->columnWidth(t.columns().orderTime);
        QVERIFY(timeWidth >= 160);
        QVERIFY(timeWidth >=
                QFontMetrics(t.table()->font()).horizontalAdvance(QStringLiteral("2026-12-12 20:54:21")) + 20);
        QCOMPARE(t.table()->columnWidth(t.columns().expiry), timeWidth);
        QCOMPARE(t.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Nothing goes to the server before the first show.
        QVERIFY(!t.poller()->isRunning());
    }

    void columnsPerListKind_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("shown"); // no, operation, current, deal, status, payout
        QTest::newRow("positions") << int(VakSystemNone) << 0 << QList<bool>{false, true, true, false, true, false};
        QTest::newRow("today's deals") << int(VakSystemNone) << 1
                                       << QList<bool>{false, false, false, true, true, false};
        QTest::newRow("history") << int(VakSystemNone) << 2 << QList<bool>{false, false, false, true, true, false};
        QTest::newRow("341000 positions") << 341000 << 0 << QList<bool>{true, true, true, false, true, true};
        QTest::newRow("341000 history") << 341000 << 2 << QList<bool>{true, false, false, true, true, true};
        QTest::newRow("unknown kind changes nothing")
            << int(VakSystemNone) << 5 << QList<bool>{false, true, true, false, true, false};
    }
    void columnsPerListKind()
    {
        QFETCH(int, edition);
        QFETCH(int, kind);
        QFETCH(QList<bool>, shown);
        ZubCommon::Instance->setSimulateSystemId(edition);
        VakCiChuanDanControl t;
        t.setListKind(0);
        t.setListKind(kind);
        const auto &c = t.columns();
        const QList<int> cols{c.no, c.operation, c.currentPrice, c.dealPrice, c.status, c.payout};
        for (int i = 0; i < cols.size(); ++i)
            QVERIFY2(t.table()->isColumnHidden(cols.at(i)) != shown.at(i), qPrintable(QString::number(i)));
        QVERIFY(t.table()->isColumnHidden(c.id));
    }

    // The running profit of an open position follows the last fed price against the rounded
    // buy price, per direction.
    void openProfit_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("ticks"); // fed price minus buy price, in units of the last decimal
        QTest::addColumn<QString>("profit");
        QTest::addColumn<QString>("colour"); // up, down or neutral
        QTest::newRow("up, price above") << 1 << 1 << "￥85"
                                         << "up";
        QTest::newRow("up, price below") << 1 << -1 << "￥-100"
                                         << "down";
        QTest::newRow("up, price equal") << 1 << 0 << "￥0"
                                         << "neutral";
        QTest::newRow("down, price below") << 0 << -1 << "￥85"
                                           << "up";
        QTest::newRow("down, price above") << 0 << 1 << "￥-100"
                                           << "down";
        QTest::newRow("down, price equal") << 0 << 0 << "￥0"
                                           << "neutral";
    }
    void openProfit()
    {
        QFETCH(int, direction);
        QFETCH(int, ticks);
        QFETCH(QString, profit);
        QFETCH(QString, colour);
        const QString id = service.buy(0, direction, "100", "300");
        QVERIFY(!id.isEmpty());
        service.advance(500);
        const double buy = service.order(id).value("buyQoute").toDouble();
        QVERIFY(buy > 0);

        auto t = shownTable(0, -1, kOpenStates);
        QTRY_VERIFY(rowOf(*t, id) >= 0);
        const auto &c = t->columns();
        QTRY_COMPARE(cell(*t, id, c.buyPrice), QString::number(buy, 'f', 5));
        service.advance(1000);
        service.feedPrice("FX", "EURUSD", buy + ticks * 0.00001);
        QTRY_COMPARE(cell(*t, id, c.currentPrice), QString::number(buy + ticks * 0.00001, 'f', 5));
        QTRY_COMPARE(cell(*t, id, c.profit), profit);
        const QColor expected = colour == "up"     ? ZubCommon::Instance->upColor
                                : colour == "down" ? ZubCommon::Instance->downColor
                                                   : QColor(Qt::transparent);
        QCOMPARE(background(*t, id, c.profit), expected);
        QCOMPARE(cell(*t, id, c.dealPrice), QStringLiteral("--"));
        QCOMPARE(cell(*t, id, c.status), QString());
        QCOMPARE(cell(*t, id, c.direction), direction == 1 ? QStringLiteral("买涨") : QStringLiteral("买跌"));
        QCOMPARE(cell(*t, id, c.amount), QStringLiteral("￥100"));
        QCOMPARE(cell(*t, id, c.playType), QStringLiteral("短期"));
        // An open position outside the sixty-second mode can be sold.
        QPointer<PQTableWidgetButton> button = operation(*t, id);
        QVERIFY(button);
        QVERIFY(button->button()->isEnabled());
        QCOMPARE(button->button()->text(), QStringLiteral("出售"));
        // The button survives the per-second refreshes.
        QTest::qWait(1200);
        QCOMPARE(operation(*t, id), button.data());
    }

    // A price change of an open position repaints its current-price cell on screen, and not the
    // whole table: the cells are written without the per-cell change signal and repainted together.
    // Under the application's style the table's ground is solid: nothing behind the cells is
    // repainted with them.
    void priceChangeRepaintsItsCell()
    {
        AppStyle style;
        const QString id = service.buy(0, 1, "100", "300");
        QVERIFY(!id.isEmpty());
        service.advance(500);
        const double buy = service.order(id).value("buyQoute").toDouble();
        auto t = shownTable(0, -1, kOpenStates);
        QTRY_VERIFY(rowOf(*t, id) >= 0);
        const auto &c = t->columns();
        QTRY_COMPARE(cell(*t, id, c.buyPrice), QString::number(buy, 'f', 5));
        QTRY_VERIFY(operation(*t, id));

        struct Painted : QObject
        {
            QRegion region;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(e)->region();
                return false;
            }
        } painted, behind;
        QWidget *viewport = t->table()->viewport();
        QTest::qWait(300);
        viewport->installEventFilter(&painted);
        t->installEventFilter(&behind);
        t->table()->installEventFilter(&behind);
        painted.region = QRegion();
        service.feedPrice("FX", "EURUSD", buy + 0.00003);
        QTRY_COMPARE(cell(*t, id, c.currentPrice), QString::number(buy + 0.00003, 'f', 5));
        const QRect price = t->table()->visualItemRect(t->table()->item(rowOf(*t, id), c.currentPrice));
        QTRY_VERIFY((QRegion(price) - painted.region).isEmpty());
        QVERIFY(!(QRegion(viewport->rect()) - painted.region).isEmpty());
        QCOMPARE(behind.region, QRegion());
        viewport->removeEventFilter(&painted);
        t->removeEventFilter(&behind);
        t->table()->removeEventFilter(&behind);
    }

    // An open position on an instrument without a cached price shows "0" and no profit, and
    // the refresh sends nothing to the quote-list server for it.
    void missingPriceNeverAsked()
    {
        const QString id = service.buy(0, 1, "100", "300", "COMEX", "HG");
        QVERIFY(!id.isEmpty());
        service.advance(500);
        auto t = shownTable(0, 0, kOpenStates);
        QTRY_VERIFY(rowOf(*t, id) >= 0);
        const auto &c = t->columns();
        QTRY_COMPARE(cell(*t, id, c.currentPrice), QStringLiteral("0"));
        const int asked = service.countTo("/last/", true);
        QSignalSpy reports(t->poller(), &VakDingDanThread::loadDataFinish);
        QVERIFY(reports.wait(10000));
        QVERIFY(reports.wait(10000));
        QCOMPARE(service.countTo("/last/", true), asked);
        QCOMPARE(cell(*t, id, c.profit), QStringLiteral("￥0"));
        QCOMPARE(background(*t, id, c.profit), QColor(Qt::transparent));
    }

    // Sixty-second positions cannot be sold: their button is disabled and counts down to the
    // expiry, then reads "等待结算"; the same order under all modes can be sold.
    void sixtySecondCountdown()
    {
        const QString id = service.buy(2, 1);
        QVERIFY(!id.isEmpty());
        service.advance(500);
        auto t = shownTable(0, 2, kOpenStates);
        QTRY_VERIFY(operation(*t, id));
        PQTableWidgetButton *button = operation(*t, id);
        QVERIFY(!button->button()->isEnabled());
        // Confirmed 300 ms after the buy, so 59.8 s are left.
        QTRY_COMPARE(button->button()->text(), QStringLiteral("59"));
        service.advance(30000);
        QTRY_COMPARE(button->button()->text(), QStringLiteral("29"));
        // Past the expiry the next pass would put the settling order's cell in the button's
        // place; with the poller stopped the button stays and shows its closing text.
        t->poller()->stop();
        QVERIFY(t->poller()->wait(10000));
        service.advance(31500);
        QTRY_COMPARE(button->button()->text(), QStringLiteral("等待结算"));

        const QString other = service.buy(2, 0);
        service.advance(500);
        auto all = shownTable(0, -1, kOpenStates);
        QTRY_VERIFY(operation(*all, other));
        QVERIFY(operation(*all, other)->button()->isEnabled());
        QCOMPARE(operation(*all, other)->button()->text(), QStringLiteral("出售"));
    }

    // History rows of every kind: failed with its message, open, settling, settled and sold.
    void historyRowsAndPicture()
    {
        AppStyle style;
        const QString won = service.buy(0, 1, "100", "60");
        const QString lost = service.buy(0, 0, "200", "60");
        service.advance(500);
        const double buy = service.order(won).value("buyQoute").toDouble();
        service.svc().setPrice("FX", "EURUSD", buy);
        service.advance(1000);
        service.svc().setPrice("FX", "EURUSD", buy + 0.0005);
        const QString sold = service.buy(0, 1, "500", "300");
        service.advance(500);
        QVERIFY(ZubCommon::Instance->getSellOrder(sold));
        service.advance(70000); // won and lost settled, sold sold
        const QString open = service.buy(0, 0, "1000", "180");
        service.advance(500);
        QVERIFY(service.svc().setBalance("demo", 10));
        const QString failed = service.buy(0, 1, "2000", "60");
        service.advance(400);
        QVERIFY(service.svc().setBalance("demo", 100000));
        const QString settling = service.buy(0, 1, "50", "60");
        service.advance(60600); // expired, waiting for its settlement
        const QString confirming = service.buy(0, 1, "50", "60");

        QCOMPARE(service.order(settling).value("status").toInt(), 11);
        QCOMPARE(service.order(failed).value("status").toInt(), -1);
        auto t = shownTable(2, -1, kAllStates);
        const auto &c = t->columns();
        QTRY_VERIFY(rowOf(*t, failed) >= 0 && rowOf(*t, won) >= 0);
        QTRY_COMPARE(cell(*t, won, c.status), QStringLiteral("已赢取"));
        QCOMPARE(cell(*t, lost, c.status), QStringLiteral("已损失"));
        QCOMPARE(cell(*t, sold, c.status), QStringLiteral("已出售"));
        QCOMPARE(cell(*t, settling, c.status), QStringLiteral("结算中"));
        QCOMPARE(cell(*t, open, c.status), QString());
        QCOMPARE(cell(*t, failed, c.status), QStringLiteral("下单失败:余额不足"));
        QCOMPARE(cell(*t, confirming, c.status), QStringLiteral("确认中"));
        QCOMPARE(cell(*t, confirming, c.orderTime), QStringLiteral("--"));
        QCOMPARE(cell(*t, failed, c.buyPrice), QStringLiteral("--"));
        QCOMPARE(cell(*t, won, c.dealPrice), QString::number(service.order(won).value("endQoute").toDouble(), 'f', 5));
        QCOMPARE(cell(*t, won, c.profit), QStringLiteral("￥80"));
        QCOMPARE(background(*t, won, c.profit), ZubCommon::Instance->upColor);
        QCOMPARE(cell(*t, lost, c.profit), QStringLiteral("￥-190")); // the service returns the 5 % outprice
        QCOMPARE(background(*t, lost, c.profit), ZubCommon::Instance->downColor);
        QCOMPARE(cell(*t, settling, c.profit), QStringLiteral("--"));
        const QString created = service.order(won).value("created").toString();
        QCOMPARE(cell(*t, won, c.orderTime),
                 QDateTime::fromString(created, Qt::ISODateWithMs).toLocalTime().toString("yyyy-MM-dd hh:mm:ss"));
        // Rows run in descending order id.
        for (int r = 1; r < t->table()->rowCount(); ++r)
            QVERIFY(t->table()->item(r - 1, c.id)->text() > t->table()->item(r, c.id)->text());
        ZubTest::renderScreen(t.get(), QStringLiteral("orders-table-history"));
        ZUB_VERIFY_READABLE(t.get(), kProfitColours);
    }

    // Open and settling positions with their buttons, as the positions tab shows them.
    void positionsPicture()
    {
        AppStyle style;
        const QString a = service.buy(2, 1);
        const QString b = service.buy(2, 0, "500");
        service.advance(30000);
        const QString settling = service.buy(2, 1, "200");
        service.advance(500);
        const QString confirming = service.buy(2, 0, "50");
        Q_UNUSED(a)
        Q_UNUSED(b)
        auto t = shownTable(0, 2, kOpenStates);
        QTRY_COMPARE(t->table()->rowCount(), 4);
        service.advance(30000); // the first two expire and wait for settlement
        QTRY_COMPARE(cell(*t, b, t->columns().status), QStringLiteral("结算中"));
        QTRY_VERIFY(operation(*t, settling));
        QTRY_COMPARE(operation(*t, settling)->button()->text(), QStringLiteral("29"));
        Q_UNUSED(confirming)
        ZubTest::renderScreen(t.get(), QStringLiteral("orders-table-positions"));
        ZUB_VERIFY_READABLE(t.get(), kProfitColours);
    }

    // A new order is added without clearing on page 1; on another page nothing is asked.
    // A currency change goes back to page 1 and reloads at once: the rows come back with the
    // new currency's symbol.
    void currencyChangeReloads()
    {
        struct BackToRmb
        {
            ~BackToRmb() { ZubCommon::Instance->setCurrentMoneyType(VakMoneyRMB); }
        } backToRmb;
        ZubCommon::Instance->setCurrentMoneyType(VakMoneyRMB);
        const QString id = service.buy(0, 1, "100", "300");
        QVERIFY(!id.isEmpty());
        auto t = shownTable(0, -1, kOpenStates);
        QTRY_VERIFY(rowOf(*t, id) >= 0);
        QCOMPARE(cell(*t, id, t->columns().amount), QStringLiteral("￥100"));
        t->setPageIndex(2);
        t->reload(false);
        QTRY_COMPARE(t->table()->rowCount(), 0);

        QSignalSpy pages(t.get(), &VakCiChuanDanControl::onCurrentPageChanged);
        const int asked = service.countTo("/v1/orders");
        ZubCommon::Instance->setCurrentMoneyType(VakMoneyUSD);
        QCOMPARE(t->getPageIndex(), 1);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.at(0).at(0).toInt(), 1);
        // At once, not at the poller's next regular reload 20 s later.
        QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > asked, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(cell(*t, id, t->columns().amount), QStringLiteral("$100"), 3000);
    }

    void directionIcons_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("icon"); // empty: no icon
        QTest::newRow("icons, buy up") << "0001000000" << 1 << ":/image/vak_up2.png";
        QTest::newRow("icons, buy down") << "0001000000" << 0 << ":/image/vak_down2.png";
        QTest::newRow("no icons") << "1110111111" << 1 << "";
    }
    // Editions with the position-icon flag show the direction as an arrow beside its text.
    void directionIcons()
    {
        QFETCH(QString, flags);
        QFETCH(int, direction);
        QFETCH(QString, icon);
        const int edition = 310000;
        struct EditionFlagsBack
        {
            int edition;
            ~EditionFlagsBack() { VakSystemHelper::Instance->setSystemPropertyString(edition, QString()); }
        } flagsBack{edition};
        ZubCommon::Instance->setSimulateSystemId(edition);
        VakSystemHelper::Instance->setSystemPropertyString(edition, flags);
        const QString id = service.buy(0, direction, "100", "300");
        QVERIFY(!id.isEmpty());
        auto t = shownTable(0, -1, kOpenStates);
        QTRY_VERIFY(rowOf(*t, id) >= 0);
        const QTableWidgetItem *item = t->table()->item(rowOf(*t, id), t->columns().direction);
        QCOMPARE(item->text(), direction == 1 ? QStringLiteral("买涨") : QStringLiteral("买跌"));
        if (icon.isEmpty()) {
            QVERIFY(item->icon().isNull());
        } else {
            QVERIFY(!item->icon().isNull());
            const QImage shown = item->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage expected = QIcon(icon).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown, expected);
            // The two arrows differ, so the comparison tells them apart.
            const QString other =
                direction == 1 ? QStringLiteral(":/image/vak_down2.png") : QStringLiteral(":/image/vak_up2.png");
            QVERIFY(shown != QIcon(other).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }

    void orderBuyOnlyOnFirstPage()
    {
        auto t = shownTable(0, 3, kOpenStates);
        QSignalSpy pages(t.get(), &VakCiChuanDanControl::onCurrentPageChanged);
        QTRY_VERIFY(service.countTo("/v1/orders") > 0);
        const QString id = service.buy(3, 1, "100", "300", "COMEX", "GC");
        QVERIFY(!id.isEmpty());
        t->onOrderBuy();
        QCOMPARE(pages.count(), 1);
        QTRY_VERIFY(rowOf(*t, id) >= 0);

        t->setPageIndex(2);
        const int before = service.countTo("/v1/orders");
        t->reload(false);
        QTRY_COMPARE(t->table()->rowCount(), 0);
        // The table empties before the page is asked for: count once the request is there.
        QTRY_VERIFY(service.countTo("/v1/orders") > before);
        const int asked = service.countTo("/v1/orders");
        t->onOrderBuy();
        QCOMPARE(pages.count(), 2);
        QTest::qWait(300);
        QCOMPARE(service.countTo("/v1/orders"), asked);
    }

    // A double click on "出售" and on the dialog's OK sends one sale; the order then shows as
    // being sold, and its button stays off meanwhile.
    void saleDoubleClickSendsOnce()
    {
        const QString id = service.buy(0, 1, "100", "300");
        service.advance(500);
        auto t = shownTable(0, 0, kOpenStates);
        QTRY_VERIFY(operation(*t, id) && operation(*t, id)->button()->isEnabled());
        const int before = service.countTo("/v1/orders/sell");
        QString dialogName;
        ConfirmationHandler handler([&](QWidget *w) {
            dialogName = w->objectName();
            postDoubleClick(part<QPushButton>(w, "pushButtonOK"));
        });
        // A sale the service refused says so in a message box; answered, so that the test can
        // say what went out.
        MessageBoxes boxes;
        const auto whatWentOut = [&] {
            return QStringLiteral("no sale request for order id %1 reached the service; sale requests seen: [%2]; "
                                  "messages shown: [%3]")
                .arg(id, soldOrders(before).join(QStringLiteral(", ")), boxes.shown().join(QStringLiteral("; ")));
        };
        QSignalSpy clicks(operation(*t, id), &PQTableWidgetButton::onButtonClicked);
        postDoubleClick(operation(*t, id)->button());
        QTRY_VERIFY(handler.handled());
        QTRY_VERIFY2(service.countTo("/v1/orders/sell") > before || !boxes.shown().isEmpty(),
                     qPrintable(whatWentOut()));
        QVERIFY2(soldOrders(before).contains(id), qPrintable(whatWentOut()));
        QTest::qWait(200);
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.shown().join(QStringLiteral("; "))));
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(dialogName, QStringLiteral("VakComfirmSellDialog"));
        QCOMPARE(service.countTo("/v1/orders/sell"), before + 1);
        QCOMPARE(sim::parseForm(service.requestsTo("/v1/orders/sell").back().body).find("order")->second, id);
        QVERIFY(t->poller()->sellingIds().contains(id));
        QVERIFY(!operation(*t, id)->button()->isEnabled());

        // A further click on the same order sends nothing.
        QTest::mouseClick(operation(*t, id)->button(), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(service.countTo("/v1/orders/sell"), before + 1);

        const auto &c = t->columns();
        QTRY_COMPARE(cell(*t, id, c.status), QStringLiteral("出售中"));
        service.advance(2000);
        QTRY_COMPARE(cell(*t, id, c.status), QStringLiteral("已出售"));
        QTRY_VERIFY(!t->poller()->sellingIds().contains(id));
    }

    // A refused sale says so; the order is watched as being sold and can be offered again.
    void refusedSaleSaysSo()
    {
        const QString id = service.buy(0, 0, "100", "300");
        service.advance(500);
        auto t = shownTable(0, 0, kOpenStates);
        QTRY_VERIFY(operation(*t, id) && operation(*t, id)->button()->isEnabled());
        sim::Fault refused;
        refused.status = 500;
        refused.times = 1;
        service.server().setFault("POST", "/v1/orders/sell", refused);
        service.reply("POST", "/v1/orders/sell", R"({"error":"busy","error_code":500})");

        QString message;
        std::unique_ptr<ModalHandler> box;
        ConfirmationHandler confirm([&](QWidget *w) {
            boxAfter(w, box, [&](QWidget *b) {
                auto *mb = qobject_cast<QMessageBox *>(b);
                QVERIFY(mb);
                message = mb->windowTitle() + QLatin1Char('|') + mb->text();
                mb->accept();
            });
            QTest::mouseClick(part<QPushButton>(w, "pushButtonOK"), Qt::LeftButton);
        });
        QTest::mouseClick(operation(*t, id)->button(), Qt::LeftButton);
        QVERIFY(confirm.handled());
        QVERIFY(box && box->handled());
        QCOMPARE(message, QStringLiteral("提示|出售请求提交失败"));
        QVERIFY(t->poller()->sellingIds().contains(id));
        QVERIFY(operation(*t, id)->button()->isEnabled());
        QCOMPARE(service.order(id).value("status").toInt(), 1);
        service.server().clearFault("POST", "/v1/orders/sell");
    }

    void saleOddsReadAgainAtOk_data()
    {
        QTest::addColumn<int>("showRead"); // the odds' read at the dialog's first show: 0 answered,
                                           // 1 held past the client's time-out, 2 refused
        QTest::addColumn<QString>("shownLine");
        QTest::addColumn<QString>("oddsAtPress"); // the service's odds when OK is pressed
        QTest::addColumn<bool>("pressReadFails");
        QTest::addColumn<bool>("doubleClicks");
        QTest::addColumn<QString>("line");    // after the first press
        QTest::addColumn<QString>("message"); // after the first press
        QTest::addColumn<double>("odds");     // of the sale's result

        const QString changed = QStringLiteral("出售赔率已变更,请确认后重试");
        QTest::newRow("slow read") << 1 << "*出售赔率--%"
                                   << "0.8" << false << false << "*出售赔率80%" << changed << 0.8;
        QTest::newRow("not read, double clicks") << 2 << "*出售赔率--%"
                                                 << "0.8" << false << true << "*出售赔率80%" << changed << 0.8;
        QTest::newRow("failed read at OK") << 0 << "*出售赔率80%"
                                           << "0.8" << true << false << "*出售赔率80%"
                                           << "网络出错或无权限" << 0.8;
        QTest::newRow("changed while open") << 0 << "*出售赔率80%"
                                            << "0.5" << false << false << "*出售赔率50%" << changed << 0.5;
        QTest::newRow("changed while open, double clicks")
            << 0 << "*出售赔率80%"
            << "0.5" << false << true << "*出售赔率50%" << changed << 0.5;
    }

    // A sale is settled at the odds the service holds. The confirmation's OK reads them again and
    // lets the sale go only under the odds on screen; else it shows the odds read, says why, and
    // the next press sells under them. A double click sells no sooner than its first click would.
    void saleOddsReadAgainAtOk()
    {
        QFETCH(int, showRead);
        QFETCH(QString, shownLine);
        QFETCH(QString, oddsAtPress);
        QFETCH(bool, pressReadFails);
        QFETCH(bool, doubleClicks);
        QFETCH(QString, line);
        QFETCH(QString, message);
        QFETCH(double, odds);
        service.svc().setConfig("goods-sale-percent", "0.8");
        const QString id = service.buy(0, 1, "100", "300");
        service.advance(500);
        auto t = shownTable(0, 0, kOpenStates);
        QTRY_VERIFY(operation(*t, id) && operation(*t, id)->button()->isEnabled());
        // The price has risen: the sale wins, by the odds.
        QVERIFY(service.svc().setPrice("FX", "EURUSD", service.order(id).value("buyQoute").toDouble() + 0.01));

        sim::Reply refused;
        refused.status = 500;
        refused.body = R"({"error":"busy","error_code":500})";
        refused.times = 1;
        if (showRead == 1) {
            sim::Fault held;
            held.holdUntilClosed = true;
            held.times = 1;
            service.server().setFault("GET", OddsConfig, held);
        } else if (showRead == 2) {
            service.server().pushReply("GET", OddsConfig, refused);
        }
        const int sales = service.countTo("/v1/orders/sell");
        const int reads = service.countTo(OddsConfig);
        QString shown, after, said;
        bool confirmedAtFirst = true;
        int readsAtFirst = -1;
        ConfirmationHandler confirm([&](QWidget *w) {
            shown = part<QLabel>(w, "labelGoodSalePercent")->text();
            service.svc().setConfig("goods-sale-percent", oddsAtPress);
            if (pressReadFails)
                service.server().pushReply("GET", OddsConfig, refused);
            auto *ok = part<QPushButton>(w, "pushButtonOK");
            if (doubleClicks)
                doubleClick(ok);
            else
                QTest::mouseClick(ok, Qt::LeftButton);
            after = part<QLabel>(w, "labelGoodSalePercent")->text();
            said = part<QLabel>(w, "labelErrorMessage")->text();
            // The table sends the sale once the dialog has ended accepted.
            confirmedAtFirst = !w->isVisible();
            readsAtFirst = service.countTo(OddsConfig) - reads;
            // The user has seen the odds: the next press sells under them.
            nextPress(ok, doubleClicks);
        });
        QTest::mouseClick(operation(*t, id)->button(), Qt::LeftButton);
        QVERIFY(confirm.handled());
        QVERIFY(!confirmedAtFirst);
        QCOMPARE(shown, shownLine);
        QCOMPARE(after, line);
        QCOMPARE(said, message);
        QCOMPARE(readsAtFirst, 2);
        QCOMPARE(service.countTo(OddsConfig) - reads, 3);
        QCOMPARE(service.countTo("/v1/orders/sell"), sales + 1);
        QCOMPARE(soldOrders(sales), QStringList{id});

        service.advance(2000);
        QTRY_COMPARE(service.order(id).value("status").toInt(), 120);
        const QJsonObject sold = service.order(id);
        const double won = 100 * sold.value("inprice").toDouble() * odds;
        QCOMPARE(sold.value("profit").toDouble(), std::round(won * 100) / 100);
    }

    // The sale confirmation reads the odds in a nested loop as it opens. From the press on 出售 it is
    // drawn and modal: a click on the table meanwhile is not taken, and until the read ends OK is off
    // and the odds line says that the odds are not known. OK then confirms the sale of that order.
    void saleConfirmationOnScreenAtThePress()
    {
        service.svc().setConfig("goods-sale-percent", "0.8");
        const QString id = service.buy(0, 1, "100", "300");
        service.advance(500);
        auto t = shownTable(0, 0, kOpenStates);
        QVERIFY(QTest::qWaitForWindowExposed(t.get()));
        QTRY_VERIFY(operation(*t, id) && operation(*t, id)->button()->isEnabled());
        // The odds' read held 5 s is still answered, as on a slow network.
        ZubDotNet *oddsClient = ZubCommon::Instance->netPay();
        const int oddsTimeOut = oddsClient->timeOut;
        oddsClient->timeOut = 20000 * ZubCommon::TimeOutScale;
        const auto restore = qScopeGuard([&] { oddsClient->timeOut = oddsTimeOut; });
        QTableWidget *table = t->table();
        const QPoint idCell = table->visualItemRect(table->item(rowOf(*t, id), t->columns().id)).center();
        QSignalSpy pressed(table, &QAbstractItemView::pressed);

        QElapsedTimer sincePress;
        qint64 exposedAfter = -1;
        bool clickedMeanwhile = false, modal = false, okOff = false, confirmed = false;
        QString lineWhileReading, lineAtOk;
        QPointer<QWidget> dialog;
        const int reads = service.countTo(OddsConfig);
        const int sales = service.countTo("/v1/orders/sell");
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            if (!dialog) {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->inherits("VakComfirmSellDialog") && w->isVisible())
                        dialog = w;
                if (!dialog)
                    return;
            }
            if (exposedAfter < 0 && dialog->windowHandle() && dialog->windowHandle()->isExposed())
                exposedAfter = sincePress.elapsed();
            auto *ok = part<QPushButton>(dialog, "pushButtonOK");
            if (!clickedMeanwhile) {
                if (service.countTo(OddsConfig) == reads)
                    return;
                clickedMeanwhile = true;
                modal = QApplication::activeModalWidget() == dialog;
                okOff = !ok->isEnabled();
                lineWhileReading = part<QLabel>(dialog, "labelGoodSalePercent")->text();
                queueClick(table->viewport(), idCell);
                return;
            }
            // OK of the modal confirmation, once its reads are done.
            if (confirmed || !ok->isEnabled() || QApplication::activeModalWidget() != dialog)
                return;
            confirmed = true;
            watch.stop();
            lineAtOk = part<QLabel>(dialog, "labelGoodSalePercent")->text();
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        MessageBoxes boxes;
        sim::Fault slow;
        slow.delayMs = 5000;
        slow.times = 1;
        service.server().setFault("GET", OddsConfig, slow);
        watch.start();
        sincePress.start();
        QTest::mouseClick(operation(*t, id)->button(), Qt::LeftButton); // returns once the sale went
        watch.stop();
        QVERIFY(clickedMeanwhile);
        QVERIFY2(exposedAfter >= 0 && exposedAfter < 1000, qPrintable(QString::number(exposedAfter)));
        QVERIFY(modal);
        QVERIFY(okOff);
        QCOMPARE(lineWhileReading, QStringLiteral("*出售赔率--%"));
        QCOMPARE(pressed.count(), 0);
        QVERIFY(confirmed);
        QCOMPARE(lineAtOk, QStringLiteral("*出售赔率80%"));
        QCOMPARE(soldOrders(sales), QStringList{id});
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.shown().join(QStringLiteral("; "))));
    }

    void lostOrderLeaves_data()
    {
        QTest::addColumn<bool>("expired"); // its expiry has passed when the service loses it
        QTest::addColumn<bool>("alone");   // it is the only order: the list becomes empty
        QTest::newRow("still running, at the next refresh") << false << false;
        QTest::newRow("past its expiry") << true << false;
        QTest::newRow("the only one, the list becomes empty") << false << true;
    }

    // The service loses an open order: the positions follow what it holds. The row leaves at the
    // next refresh, with its sell button; the order the service still holds keeps both.
    void lostOrderLeaves()
    {
        QFETCH(bool, expired);
        QFETCH(bool, alone);
        const QString kept = alone ? QString() : service.buy(0, 1, "100", "300");
        const QString lost = service.buy(0, 0, "100", expired ? "60" : "300");
        service.advance(500);
        auto t = shownTable(0, -1, kOpenStates);
        QTRY_VERIFY(operation(*t, lost) && operation(*t, lost)->button()->isEnabled());
        if (!alone)
            QTRY_VERIFY(operation(*t, kept) && operation(*t, kept)->button()->isEnabled());

        // From now on the service lists only the other order and knows nothing of this one.
        const QJsonArray listed = alone ? QJsonArray() : QJsonArray{service.order(kept)};
        const QJsonObject page{{"total", listed.size()}, {"page", 1}, {"size", 10}, {"data", listed}};
        service.reply("GET", "/v1/orders", QJsonDocument(page).toJson(QJsonDocument::Compact).toStdString(), -1);
        sim::Reply none;
        none.status = 404;
        none.body = R"({"error_code":20105,"error":"订单不存在"})";
        none.times = -1;
        service.server().pushReply("GET", "/v1/orders/" + lost.toStdString(), none);
        if (expired)
            service.advance(60000); // due for its re-fetch every pass
        // The poller's periodic reload comes within about twenty passes.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(*t, lost) < 0, (VakDingDanThread::ReloadEveryPasses + 20) *
                                                          VakDingDanThread::PassEveryMs * ZubTest::SlowBuildFactor);
        if (alone) {
            QCOMPARE(t->table()->rowCount(), 0);
            // Its sell button went with it (a cell's widget is deleted later).
            QTRY_VERIFY(t->table()->findChildren<PQTableWidgetButton *>().isEmpty());
            return;
        }
        QCOMPARE(t->table()->rowCount(), 1);
        QCOMPARE(rowOf(*t, kept), 0);
        QVERIFY(operation(*t, kept) && operation(*t, kept)->button()->isEnabled());
    }

    void knownPositionInAnOutage_data()
    {
        // "right": the PC clock is right; "forgotten": it is 120 s ahead, and the offset to the
        // service's clock is forgotten during the outage; "stepped": it is set 120 s ahead then.
        QTest::addColumn<QString>("clock");
        QTest::addColumn<bool>("settled"); // the service settles it meanwhile
        QTest::newRow("settled, the service's clock answering: leaves") << "right" << true;
        QTest::newRow("open, PC clock ahead, offset forgotten: stays") << "forgotten" << false;
        QTest::newRow("open, PC clock set ahead during the outage: stays") << "stepped" << false;
    }

    // A sixty-second position on show, then neither its list nor its re-fetch is answered. Once
    // the service's clock says its expiry and settling time have passed, its row leaves the
    // table; the PC's clock alone never takes it away, wherever it stands: with 60 s to go and
    // the PC 120 s ahead, the position is still open at the service.
    void knownPositionInAnOutage()
    {
        QFETCH(QString, clock);
        QFETCH(bool, settled);
        sim::TradingService *svc = &service.svc();
        if (clock == QLatin1String("forgotten")) {
            ZubClock::setSource([svc] { return svc->nowMs() + 120000; });
            ZubCommon::Instance->reSetServiceTime();
        }
        const QString id = service.buy(PlayTypeSixtySeconds, 1);
        QVERIFY(!id.isEmpty());
        service.advance(500); // confirmed
        auto t = shownTable(0, PlayTypeSixtySeconds, kOpenStates);
        QTRY_COMPARE(cell(*t, id, t->columns().status), QString()); // open
        QTRY_VERIFY(ZubCommon::Instance->getServerTimeOffset() != ZubCommon::NoServerTimeOffset);

        sim::Fault failed;
        failed.status = 500;
        failed.malformed = true;
        service.server().setFault("GET", "/v1/orders.*", failed);
        if (!settled) {
            sim::Fault down;
            down.drop = true;
            service.server().setFault("GET", "/v1/time", down);
        }
        auto *message = part<QLabel>(t.get(), "labelError");
        t->reload(false);
        QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), 30000 * ZubTest::SlowBuildFactor);

        if (settled) {
            service.advance(70000);
            QCOMPARE(service.order(id).value("status").toInt(), 110);
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(*t, id) < 0, 30000 * ZubTest::SlowBuildFactor);
            return;
        }
        // As a sale click does before its confirmation, and the account poller when the year
        // reads below 2000.
        if (clock == QLatin1String("forgotten"))
            ZubCommon::Instance->reSetServiceTime();
        else
            ZubClock::setSource([svc] { return svc->nowMs() + 120000; });
        // The rows at every report of the poller from then on, after the table's own refresh.
        QStringList seen;
        const QMetaObject::Connection watch = connect(
            t->poller(), &VakDingDanThread::loadDataFinish, this,
            [&t, &seen, &id] { seen << (rowOf(*t, id) >= 0 ? QStringLiteral("shown") : QStringLiteral("gone")); },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 30000 * ZubTest::SlowBuildFactor);
        disconnect(watch);
        QVERIFY2(!seen.contains(QStringLiteral("gone")), qPrintable(seen.join(',')));
        QCOMPARE(service.order(id).value("status").toInt(), 1);
        QVERIFY(rowOf(*t, id) >= 0);
        QCOMPARE(cell(*t, id, t->columns().status), QString());
    }

    // Twelve short-term positions, a second apart: the first page shows the ten newest. Neither
    // the list nor an order is answered; meanwhile the six newest settle, and 60秒 and then 短期
    // are clicked, so the page shows the four it knows still open. Once the service answers
    // again, the next poll brings the two older ones onto the page: every row stands where the
    // service's own first page for that query lists it, newest first.
    void positionsNewestFirstAfterAStall()
    {
        QStringList open, settling;
        for (int i = 0; i < 12; ++i) {
            (i < 6 ? open : settling) << service.buy(PlayTypeShortTerm, i % 2, "100", i < 6 ? "300" : "60");
            service.advance(1000);
        }
        QVERIFY(!open.contains(QString()) && !settling.contains(QString()));
        auto t = shownTable(0, PlayTypeShortTerm, kOpenStates);
        auto *message = part<QLabel>(t.get(), "labelError");
        QTRY_COMPARE(t->table()->rowCount(), 10);
        QTRY_VERIFY(ZubCommon::Instance->getServerTimeOffset() != ZubCommon::NoServerTimeOffset);

        sim::Fault down;
        down.drop = true;
        service.server().setFault("GET", "/v1/orders.*", down);
        service.advance(75000); // past the sixty-second ones' expiry and settling time
        QCOMPARE(service.order(settling.last()).value("status").toInt(), 110);
        // As a click on a play type does.
        auto click = [&t](int playType) {
            t->setPlayType(playType);
            t->reload(true);
        };
        click(PlayTypeSixtySeconds);
        QTRY_VERIFY(message->isVisible() && t->table()->rowCount() == 0);
        click(PlayTypeShortTerm);
        QTRY_COMPARE(t->table()->rowCount(), 4);
        QVERIFY(message->isVisible());

        service.server().clearFaults();
        // The account poller's read, answered, says the service is back.
        ZubCommon::Instance->getUserTodayCount();
        QTRY_VERIFY_WITH_TIMEOUT(!message->isVisible() && t->table()->rowCount() == 6,
                                 (VakDingDanThread::ReloadEveryPasses + 10) * VakDingDanThread::PassEveryMs *
                                     ZubTest::SlowBuildFactor);

        // The service's first page for the query the table asked last.
        const auto lists = service.requestsTo("/v1/orders");
        QVERIFY(!lists.empty());
        httplib::Client client("127.0.0.1", service.server().port());
        const auto page = client.Get(lists.back().target.c_str());
        ZUB_VERIFY_ANSWERED(page);
        QStringList listed;
        for (const QJsonValue &order : QJsonDocument::fromJson(qs(page->body).toUtf8())["data"].toArray())
            listed << VakDingDanThread::formatServerTime(
                order["created"].toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"), VakDingDanThread::ServerTimeFormat);
        QStringList shown;
        for (int r = 0; r < t->table()->rowCount(); ++r)
            shown << t->table()->item(r, t->columns().orderTime)->text();
        QCOMPARE(listed.size(), 6);
        QCOMPARE(shown, listed);
    }

    void saleNotAnswered_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection refused") << true << "提示|出售请求提交失败";
        QTest::newRow("connection dropped after the request") << false << "提示|出售结果未知,请在持仓单中查看";
    }

    // A sale without an answer, from a double click. Refused before it left (its connection
    // refused, once the odds were read), it certainly did not happen: the user is told it failed, the order stays open
    // and can be offered again. The service sells but its answer is lost: the user is told the
    // result is unknown, not that it failed; one sale went out, and the positions show it.
    void saleNotAnswered()
    {
        QFETCH(bool, refused);
        QFETCH(QString, message);
        const QString id = service.buy(0, 1, "100", "300");
        service.advance(500);
        auto t = shownTable(0, 0, kOpenStates);
        QTRY_VERIFY(operation(*t, id) && operation(*t, id)->button()->isEnabled());
        sim::Fault lost;
        lost.dropAfter = true;
        lost.times = 1;
        if (!refused)
            service.server().setFault("POST", "/v1/orders/sell", lost);
        const int before = service.countTo("/v1/orders/sell");

        std::unique_ptr<zubtest::ConnectionsRefused> down;
        QString shown;
        std::unique_ptr<ModalHandler> box;
        ConfirmationHandler confirm([&](QWidget *w) {
            boxAfter(w, box, [&](QWidget *b) {
                down.reset();
                auto *mb = qobject_cast<QMessageBox *>(b);
                QVERIFY(mb);
                shown = mb->windowTitle() + QLatin1Char('|') + mb->text();
                mb->accept();
            });
            if (refused)
                down = std::make_unique<zubtest::ConnectionsRefused>(ZubCommon::Instance->netOrderBuySell());
            postDoubleClick(part<QPushButton>(w, "pushButtonOK"));
        });
        postDoubleClick(operation(*t, id)->button());
        QTRY_VERIFY(confirm.handled());
        QTRY_VERIFY(box && box->handled());
        QCOMPARE(shown, message);
        QCOMPARE(service.countTo("/v1/orders/sell"), before + (refused ? 0 : 1));
        if (refused) {
            QCOMPARE(service.order(id).value("status").toInt(), 1);
            QVERIFY(operation(*t, id)->button()->isEnabled());
            return;
        }
        QCOMPARE(service.order(id).value("status").toInt(), 12);
        QTRY_COMPARE(cell(*t, id, t->columns().status), QStringLiteral("出售中"));
        QCOMPARE(service.countTo("/v1/orders/sell"), before + 1);
    }

    // The table stops its poller and waits for it before it frees it.
    void destructionWaitsForPoller()
    {
        auto t = shownTable(0, -1, kOpenStates);
        QPointer<VakDingDanThread> poller = t->poller();
        QTRY_VERIFY(poller->isRunning());
        QSignalSpy finished(poller.data(), &QThread::finished);
        t.reset();
        QCOMPARE(finished.count(), 1);
        QVERIFY(poller.isNull());
    }
};

QTEST_MAIN(TestVakCiChuanDanControl)
#include "tst_vakcichuandancontrol.moc"
