// The order and sell confirmation dialogs against the simulated service: the fee and odds
// lines, the order texts, placing the order (the id rule), following it to the server's
// answer, the in-flight guards and closing while the order is followed.

#include "tradingtestsupport.h"

#include "readabilitycheck.h"
#include "stoppedtradeserver.h"

#include "../../utility/messagecapture.h"

#include <frmmessagebox.h>
#include <secretredactor.h>
#include <vakcomfirmorderdialog.h>
#include <vakcomfirmselldialog.h>
#include <zubdotnet.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

using namespace tradingtest;

namespace {
QString textOf(const QWidget *dialog, const char *name)
{
    return part<QLabel>(dialog, name)->text();
}

QPushButton *button(const QWidget *dialog, const char *name)
{
    return part<QPushButton>(dialog, name);
}

const char *const FeeConfig = "/v1/config/order-handling-percent";
const char *const OddsConfig = "/v1/config/goods-sale-percent";

// Handles events until `clock` reads `ms`: a user's hand, to the millisecond or so.
void waitUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// The colour OK is painted in, away from its text.
QColor okColour(QPushButton *ok)
{
    return ok->grab().toImage().pixelColor(1, 1);
}

// How the service answers the fee's read at the dialog's first show.
enum ShowRead
{
    ShowAnswered,
    ShowHeld,
    ShowRefused
};

std::string orderReply(const QString &id, int status, const QString &message = QString())
{
    return QStringLiteral(R"({"_id":"%1","status":%2,"message":"%3","cycle":"60"})")
        .arg(id)
        .arg(status)
        .arg(message)
        .toStdString();
}
} // namespace

class tst_VakComfirmDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void feeLine_data();
    void feeLine();
    void feeReadAgainAtOk_data();
    void feeReadAgainAtOk();
    void orderTexts_data();
    void orderTexts();
    void idRule_data();
    void idRule();
    void statusHandling_data();
    void statusHandling();
    void realOrderRoad_data();
    void realOrderRoad();
    void pollsNeverNest();
    void placingLocksTheDialog();
    void closeWhilePolling();
    void replyLostAfterAcceptance_data();
    void replyLostAfterAcceptance();
    void orderNotAnswered_data();
    void orderNotAnswered();
    void orderErrorLineIsRedacted_data();
    void orderErrorLineIsRedacted();
    void closedWhileOkReads_data();
    void closedWhileOkReads();
    void clickAsTheChangedFigureShows_data();
    void clickAsTheChangedFigureShows();
    void keyAfterTheChangedFigure_data();
    void keyAfterTheChangedFigure();
    void sellDialog_data();
    void sellDialog();
    void render();
    void nowPriceColourOnScreen_data();
    void nowPriceColourOnScreen();

private:
    // A shown order dialog for 100 up on gold, 60 s, with the simulated service's trade id, once
    // it has read the server time and the fee (however long a held read takes).
    VakComfirmOrderDialog *orderDialog(const QString &code = QStringLiteral("GC"));
    // The trading fee the service took for an order: its fund-flow entry, 0 without one.
    double feeTaken(const QJsonObject &order);
    // The service refuses the next read of the fee.
    void refuseFeeRead();
    // The buy confirmation for 100 up on gold at a fee of 2 %, or the sale confirmation of an order
    // at odds of 0.8, shown, once it has read its figure.
    std::unique_ptr<VakComfirmFrame> shownConfirmation(bool sale);

    Service service;
    QString goldTrade;
    std::unique_ptr<VakComfirmOrderDialog> dialog;
};

void tst_VakComfirmDialogs::initTestCase()
{
    QVERIFY(service.start(QDateTime(QDate(2016, 7, 8), QTime(10, 30)).toMSecsSinceEpoch(), true));
    QVERIFY(!ZubCommon::Instance->getAssetViewList().isEmpty());
    goldTrade = service.svc().tradeId(2, "COMEX", "GC");
    QVERIFY(!goldTrade.isEmpty());
}

void tst_VakComfirmDialogs::cleanupTestCase()
{
    stopPricePoller();
    service.stop();
}

void tst_VakComfirmDialogs::init()
{
    service.server().clearReplies();
    service.server().clearFaults();
    service.server().clearRequests();
    service.svc().setConfig("order-handling-percent", "0");
    service.svc().setBalance("demo", 100000);
    frmMessageBox::setNextAnswer(-1);
}

void tst_VakComfirmDialogs::cleanup()
{
    dialog.reset();
}

VakComfirmOrderDialog *tst_VakComfirmDialogs::orderDialog(const QString &code)
{
    dialog = std::make_unique<VakComfirmOrderDialog>();
    dialog->setOrderInfo(2, "黄金", "60", "100", 1, code, "COMEX", goldTrade);
    dialog->show();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(confirmationReady(dialog.get()), 20000 * ZubCommon::TimeOutScale); }();
    return dialog.get();
}

void tst_VakComfirmDialogs::feeLine_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("line");
    QTest::newRow("0.1") << "0.1"
                         << "*交易手续费10%";
    QTest::newRow("0.00125") << "0.00125"
                             << "*交易手续费0.125%";
    QTest::newRow("exactly 100") << "100"
                                 << "*交易手续费10000%";
    QTest::newRow("0") << "0"
                       << "";
    QTest::newRow("negative") << "-0.1"
                              << "";
    QTest::newRow("above 100") << "100.5"
                               << "";
    // A reply that is no number is no fee of 0: the fee is not known.
    QTest::newRow("not a number") << "abc"
                                  << "*交易手续费--%";
}

void tst_VakComfirmDialogs::feeLine()
{
    QFETCH(QString, config);
    QFETCH(QString, line);
    service.svc().setConfig("order-handling-percent", config);
    VakComfirmOrderDialog *d = orderDialog();
    QCOMPARE(textOf(d, "labelOrderhandlingPercent"), line);
}

double tst_VakComfirmDialogs::feeTaken(const QJsonObject &order)
{
    const QString remark = QStringLiteral("订单%1手续费").arg(order.value(QStringLiteral("no")).toString());
    double fee = 0;
    for (const QJsonValue &book : service.svc().books(QStringLiteral("demo")))
        if (book.toObject().value(QStringLiteral("remark")).toString() == remark)
            fee -= book.toObject().value(QStringLiteral("amount")).toDouble();
    return fee;
}

void tst_VakComfirmDialogs::refuseFeeRead()
{
    sim::Reply refused;
    refused.status = 500;
    refused.body = R"({"error":"busy","error_code":500})";
    refused.times = 1;
    service.server().pushReply("GET", FeeConfig, refused);
}

void tst_VakComfirmDialogs::feeReadAgainAtOk_data()
{
    QTest::addColumn<int>("showRead");
    QTest::addColumn<QString>("shownLine");
    QTest::addColumn<QString>("feeAtPress"); // the service's fee when OK is pressed
    QTest::addColumn<bool>("pressReadFails");
    QTest::addColumn<bool>("doubleClicks");
    QTest::addColumn<QString>("line");    // after the first press
    QTest::addColumn<QString>("message"); // after the first press; empty: it placed the order
    QTest::addColumn<double>("fee");      // taken for the order placed

    const QString changed = QStringLiteral("交易手续费已变更,请确认后重试");
    // The read outlasts the client's time-out: the dialog opens without the fee.
    QTest::newRow("slow read") << int(ShowHeld) << "*交易手续费--%"
                               << "0.02" << false << false << "*交易手续费2%" << changed << 2.0;
    // A fee of 0 read at OK is no fee seen at the press.
    QTest::newRow("not read, 0 at OK") << int(ShowRefused) << "*交易手续费--%"
                                       << "0" << false << false << "" << changed << 0.0;
    QTest::newRow("failed read at OK") << int(ShowAnswered) << "*交易手续费2%"
                                       << "0.02" << true << false << "*交易手续费2%"
                                       << "网络出错或无权限" << 2.0;
    QTest::newRow("changed while open") << int(ShowAnswered) << "*交易手续费2%"
                                        << "0.04" << false << false << "*交易手续费4%" << changed << 4.0;
    QTest::newRow("changed while open, double clicks") << int(ShowAnswered) << "*交易手续费2%"
                                                       << "0.04" << false << true << "*交易手续费4%" << changed << 4.0;
    QTest::newRow("not read, double clicks") << int(ShowRefused) << "*交易手续费--%"
                                             << "0.02" << false << true << "*交易手续费2%" << changed << 2.0;
    // The line is compared as shown: the order goes at the first press, under the fee read then.
    QTest::newRow("changed below the line's digits") << int(ShowAnswered) << "*交易手续费2%"
                                                     << "0.020000001" << false << false << "*交易手续费2%"
                                                     << "" << 2.0;
}

// The service charges the fee it holds when it takes the order. OK reads it again and places the
// order only under the fee on screen; else it shows the fee read, says why nothing went, and the
// next press places the order under it. A double click places nothing more than its first click.
void tst_VakComfirmDialogs::feeReadAgainAtOk()
{
    QFETCH(int, showRead);
    QFETCH(QString, shownLine);
    QFETCH(QString, feeAtPress);
    QFETCH(bool, pressReadFails);
    QFETCH(bool, doubleClicks);
    QFETCH(QString, line);
    QFETCH(QString, message);
    QFETCH(double, fee);
    service.svc().setConfig("order-handling-percent", "0.02");
    if (showRead == ShowHeld) {
        sim::Fault held;
        held.holdUntilClosed = true;
        held.times = 1;
        service.server().setFault("GET", FeeConfig, held);
    } else if (showRead == ShowRefused) {
        refuseFeeRead();
    }
    const int orders = service.svc().orders("demo").size();
    VakComfirmOrderDialog *d = orderDialog();
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QCOMPARE(textOf(d, "labelOrderhandlingPercent"), shownLine);
    QCOMPARE(service.countTo(FeeConfig), 1);

    service.svc().setConfig("order-handling-percent", feeAtPress);
    if (pressReadFails)
        refuseFeeRead();
    auto *ok = button(d, "pushButtonOK");
    if (doubleClicks)
        doubleClick(ok);
    else
        QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(service.countTo("/v1/orders/buy"), message.isEmpty() ? 1 : 0);
    QCOMPARE(service.countTo(FeeConfig), 2);
    QCOMPARE(textOf(d, "labelOrderhandlingPercent"), line);
    if (!message.isEmpty()) {
        QCOMPARE(textOf(d, "labelErrorMessage"), message);
        QVERIFY(ok->isEnabled());
        // The user has seen the fee: the next press places the order under it.
        nextPress(ok, doubleClicks);
        QCOMPARE(service.countTo(FeeConfig), 3);
    }
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
    QTRY_COMPARE(success.count(), 1);
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
    const QJsonArray after = service.svc().orders("demo");
    QCOMPARE(after.size(), orders + 1);
    QCOMPARE(after.first().toObject().value("money").toDouble(), 100.0);
    QCOMPARE(feeTaken(after.first().toObject()), fee);
}

void tst_VakComfirmDialogs::orderTexts_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("expiry");
    QTest::newRow("up, 60 s") << 1 << "60"
                              << "  买涨"
                              << "  60";
    QTest::newRow("down, fixed time") << 0 << "2016-07-08T11:00:00+08:00"
                                      << "  买跌"
                                      << "  2016-07-08 11:00:00";
    QTest::newRow("other direction, T without zone") << 5 << "2016-07-08T11:00:00"
                                                     << "  "
                                                     << "  2016-07-08T11:00:00";
    QTest::newRow("fixed time that does not read") << 1 << "soonT+8"
                                                   << "  买涨"
                                                   << "  ";
}

void tst_VakComfirmDialogs::orderTexts()
{
    QFETCH(int, direction);
    QFETCH(QString, cycle);
    QFETCH(QString, side);
    QFETCH(QString, expiry);
    VakComfirmOrderDialog d;
    d.setOrderInfo(2, "黄金", cycle, "100", direction, "GC", "COMEX", goldTrade);
    QCOMPARE(d.windowTitle(), QStringLiteral("订单确认"));
    QCOMPARE(textOf(&d, "labelDirection"), side);
    QCOMPARE(textOf(&d, "labelAssetOverdueTime"), expiry);
    QCOMPARE(textOf(&d, "labelAsset"), QStringLiteral("  黄金(GC)"));
    QCOMPARE(textOf(&d, "labelAmount"), QStringLiteral("  100"));
    QCOMPARE(textOf(&d, "labelNowPrice"), QStringLiteral("--"));
    QCOMPARE(textOf(&d, "labelErrorMessage"), QString());
    QVERIFY(!part<QLabel>(&d, "labelNowPriceTips_2")->isVisibleTo(&d));
    QVERIFY(!button(&d, "btnMenu_Min")->isVisibleTo(&d));
}

void tst_VakComfirmDialogs::idRule_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("buyReply");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<QString>("status");
    QTest::newRow("6 characters: followed") << "GC"
                                            << R"({"_id":"abcdef"})" << true << "";
    QTest::newRow("5 characters: failure") << "GC"
                                           << R"({"_id":"abcde"})" << false << "下单失败,请重试";
    QTest::newRow("refused") << "GC"
                             << R"({"code":40001,"message":"金额无效"})" << false << "下单失败,请重试";
    QTest::newRow("closed or unknown instrument") << "NOPE"
                                                  << R"({"_id":"abcde"})" << false << "下单失败,开市时间:";
}

void tst_VakComfirmDialogs::idRule()
{
    QFETCH(QString, code);
    QFETCH(QString, buyReply);
    QFETCH(bool, follows);
    QFETCH(QString, status);
    service.reply("POST", "/v1/orders/buy", buyReply.toStdString());
    service.reply("GET", "/v1/orders/abcdef", orderReply("abcdef", 1));
    VakComfirmOrderDialog *d = orderDialog(code);
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
    if (follows) {
        QTRY_COMPARE(success.count(), 1);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(!d->isVisible());
        QCOMPARE(service.countTo("/v1/orders/abcdef"), 1);
    } else {
        QCOMPARE(textOf(d, "labelErrorMessage"), status);
        QVERIFY(button(d, "pushButtonOK")->isEnabled());
        QVERIFY(d->isVisible());
        QTest::qWait(250);
        QCOMPARE(service.countTo("/v1/orders/abcde"), 0);
        QCOMPARE(success.count(), 0);
    }
}

void tst_VakComfirmDialogs::statusHandling_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("placed");
    QTest::newRow("-1 fails") << QList<int>{-1} << false;
    QTest::newRow("0 waits, then 1") << QList<int>{0, 0, 0, 1} << true;
    QTest::newRow("11 settling") << QList<int>{11} << true;
    QTest::newRow("12 selling") << QList<int>{12} << true;
    QTest::newRow("110 settled") << QList<int>{0, 110} << true;
    QTest::newRow("120 sold") << QList<int>{120} << true;
}

void tst_VakComfirmDialogs::statusHandling()
{
    QFETCH(QList<int>, statuses);
    QFETCH(bool, placed);
    service.reply("POST", "/v1/orders/buy", R"({"_id":"order0001"})");
    for (int s : statuses)
        service.reply("GET", "/v1/orders/order0001", orderReply("order0001", s, "余额不足"));
    VakComfirmOrderDialog *d = orderDialog();
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QStringList seen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        const QString t = textOf(d, "labelErrorMessage");
        if (seen.isEmpty() || seen.last() != t)
            seen << t;
    });
    watch.start(5);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QTRY_COMPARE(service.countTo("/v1/orders/order0001"), statuses.size());
    if (placed) {
        QTRY_VERIFY(!d->isVisible());
        QCOMPARE(success.count(), 1);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(seen.contains("订单确认中，请稍候"), statuses.first() == 0);
    } else {
        QTRY_COMPARE(textOf(d, "labelErrorMessage"), QStringLiteral("下单失败:余额不足"));
        QCOMPARE(button(d, "pushButtonOK")->text(), QStringLiteral("重新下单"));
        QVERIFY(button(d, "pushButtonOK")->isEnabled());
        QVERIFY(d->isVisible());
        QCOMPARE(success.count(), 0);
    }
    // Polling ends with the answer.
    QTest::qWait(300);
    QCOMPARE(service.countTo("/v1/orders/order0001"), statuses.size());
}

// The simulated service places, confirms and refuses for real; "重新下单" places the same
// order again.
void tst_VakComfirmDialogs::realOrderRoad_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<bool>("placed");
    QTest::newRow("confirmed") << 100000.0 << true;
    QTest::newRow("refused, placed again") << 10.0 << false;
}

void tst_VakComfirmDialogs::realOrderRoad()
{
    QFETCH(double, balance);
    QFETCH(bool, placed);
    service.svc().setBalance("demo", balance);
    VakComfirmOrderDialog *d = orderDialog();
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    if (placed) {
        QTRY_COMPARE(success.count(), 1);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        return;
    }
    QTRY_COMPARE(button(d, "pushButtonOK")->text(), QStringLiteral("重新下单"));
    QCOMPARE(textOf(d, "labelErrorMessage"), QStringLiteral("下单失败:余额不足"));
    service.svc().setBalance("demo", 100000);
    nextPress(button(d, "pushButtonOK"));
    QTRY_COMPARE(success.count(), 1);
    const auto buys = service.requestsTo("/v1/orders/buy");
    QCOMPARE(int(buys.size()), 2);
    QCOMPARE(buys.at(0).body, buys.at(1).body);
    const auto form = sim::parseForm(buys.at(1).body);
    QCOMPARE(form.find("trade")->second, goldTrade);
    QCOMPARE(form.find("direction")->second, QStringLiteral("1"));
    QCOMPARE(form.find("money")->second, QStringLiteral("100"));
    QCOMPARE(form.find("cycle")->second, QStringLiteral("60"));
}

// Each poll waits 350 ms for its reply while the 100 ms timer keeps firing: the ticks during a
// wait start nothing, so every reply is asked for exactly once, and the success goes out once.
void tst_VakComfirmDialogs::pollsNeverNest()
{
    service.reply("POST", "/v1/orders/buy", R"({"_id":"order0002"})");
    for (int s : {0, 0, 1, 1, 1})
        service.reply("GET", "/v1/orders/order0002", orderReply("order0002", s));
    sim::Fault slow;
    slow.delayMs = 350;
    service.server().setFault("GET", "/v1/orders/order0002", slow);
    VakComfirmOrderDialog *d = orderDialog();
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 5000);
    QTest::qWait(500);
    QCOMPARE(service.countTo("/v1/orders/order0002"), 3);
    QCOMPARE(success.count(), 1);
}

void tst_VakComfirmDialogs::placingLocksTheDialog()
{
    service.reply("POST", "/v1/orders/buy", R"({"_id":"abcde"})");
    sim::Fault slow;
    slow.delayMs = 2000;
    service.server().setFault("POST", "/v1/orders/buy", slow);
    VakComfirmOrderDialog *d = orderDialog();
    bool okEnabled = true, cancelEnabled = true, stillShown = false;
    QString status;
    // Looked at once the order request is on its way: OK reads the fee first, for as long as the
    // machine takes.
    QTimer whilePlacing;
    whilePlacing.setInterval(10);
    QObject::connect(&whilePlacing, &QTimer::timeout, [&] {
        if (textOf(d, "labelErrorMessage") != QStringLiteral("正在下单，请稍候"))
            return;
        whilePlacing.stop();
        okEnabled = button(d, "pushButtonOK")->isEnabled();
        cancelEnabled = button(d, "pushButtonCancel")->isEnabled();
        status = textOf(d, "labelErrorMessage");
        d->close();
        QTest::keyClick(d, Qt::Key_Escape);
        stillShown = d->isVisible();
        // A second click on the disabled button sends nothing.
        QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    });
    whilePlacing.start();
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    whilePlacing.stop();
    QVERIFY(!okEnabled);
    QVERIFY(!cancelEnabled);
    QVERIFY(stillShown);
    QCOMPARE(status, QStringLiteral("正在下单，请稍候"));
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
    QVERIFY(d->isVisible());
    QVERIFY(button(d, "pushButtonCancel")->isEnabled());
    QVERIFY(button(d, "pushButtonOK")->isEnabled());
}

void tst_VakComfirmDialogs::replyLostAfterAcceptance_data()
{
    QTest::addColumn<bool>("late");
    QTest::newRow("connection dropped") << false;
    QTest::newRow("reply after the time-out") << true;
}

// The service takes the order but its answer is lost: the dialog never calls it a failure nor
// lets a second press place another; it finds the order among today's orders and follows it.
// OK is double-clicked, as an impatient user would: one order request reaches the service.
void tst_VakComfirmDialogs::replyLostAfterAcceptance()
{
    QFETCH(bool, late);
    ZubDotNet *client = ZubCommon::Instance->netOrderBuySell();
    const int timeOut = client->timeOut;
    client->timeOut = 500;
    sim::Fault lost;
    lost.dropAfter = !late;
    lost.delayAfterMs = late ? 1500 : 0;
    lost.times = 1;
    service.server().setFault("POST", "/v1/orders/buy", lost);
    const int before = service.svc().orders("demo").size();
    VakComfirmOrderDialog *d = orderDialog();
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    doubleClick(button(d, "pushButtonOK"));
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    client->timeOut = timeOut;
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
    QCOMPARE(service.svc().orders("demo").size(), before + 1);
    QVERIFY(!textOf(d, "labelErrorMessage").contains(QStringLiteral("失败")));
    QVERIFY(!button(d, "pushButtonOK")->isEnabled());
    // Today's orders show it: the dialog follows it like an order whose id came back.
    QTRY_VERIFY(!d->pendingOrderId().isEmpty());
    QCOMPARE(d->pendingOrderId(),
             service.svc().orders("demo").first().toObject().value(QStringLiteral("_id")).toString());
    QVERIFY(!d->orderInDoubt());
    service.advance(1000); // the service confirms it
    QTRY_COMPARE(success.count(), 1);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
}

void tst_VakComfirmDialogs::orderNotAnswered_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("status");
    QTest::newRow("connection refused") << "GC" << true << "下单失败,请重试";
    QTest::newRow("connection refused, market closed") << "NOPE" << true << "下单失败,开市时间:";
    QTest::newRow("connection dropped after the request") << "GC" << false << "下单结果未知,请在持仓单中查看";
}

// An order without an answer. Refused before it left (its connection refused, while the fee is
// read), it was certainly not placed: the failure text, and OK places it again once the service
// takes connections again. Sent and then
// dropped before the service acts, it may have been placed and does not show among today's
// orders: it stays unknown, with no failure text and no second order from this dialog.
void tst_VakComfirmDialogs::orderNotAnswered()
{
    QFETCH(QString, code);
    QFETCH(bool, refused);
    QFETCH(QString, status);
    service.advance(60000); // orders of earlier cases lie before the time looked at
    std::unique_ptr<zubtest::ConnectionsRefused> down;
    if (refused) {
        down = std::make_unique<zubtest::ConnectionsRefused>(ZubCommon::Instance->netOrderBuySell());
    } else {
        sim::Fault lost;
        lost.drop = true; // dropped before the service acts, so the order never appears
        service.server().setFault("POST", "/v1/orders/buy", lost);
    }
    const int before = service.svc().orders("demo").size();
    VakComfirmOrderDialog *d = orderDialog(code);
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(textOf(d, "labelErrorMessage"), status);
    QCOMPARE(service.countTo("/v1/orders/buy"), refused ? 0 : 1);
    if (refused) {
        QVERIFY(!d->orderInDoubt());
        QVERIFY(button(d, "pushButtonOK")->isEnabled());
        // The service answers again: the same OK places the order.
        down.reset();
        service.reply("POST", "/v1/orders/buy", R"({"_id":"order0004"})");
        service.reply("GET", "/v1/orders/order0004", orderReply("order0004", 1));
        nextPress(button(d, "pushButtonOK"));
        QTRY_COMPARE(success.count(), 1);
        QCOMPARE(service.countTo("/v1/orders/buy"), 1);
        return;
    }
    QVERIFY(d->orderInDoubt());
    QVERIFY(!button(d, "pushButtonOK")->isEnabled());
    QTRY_VERIFY(service.countTo("/v1/orders/today") >= 2);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(service.countTo("/v1/orders/buy"), 1);
    QCOMPARE(service.svc().orders("demo").size(), before);
    QCOMPARE(textOf(d, "labelErrorMessage"), status);
    // The user can still leave.
    QVERIFY(button(d, "pushButtonCancel")->isEnabled());
    QTest::mouseClick(button(d, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!d->isVisible());
}

// Closing while the server still confirms ends the dialog with 0 and no success, stops the
// polling, and tells the user that the order was placed and where its outcome will show.
void tst_VakComfirmDialogs::closeWhilePolling()
{
    service.reply("POST", "/v1/orders/buy", R"({"_id":"order0003"})");
    service.reply("GET", "/v1/orders/order0003", orderReply("order0003", 0), -1);
    VakComfirmOrderDialog *d = orderDialog();
    QSignalSpy success(d, &VakComfirmOrderDialog::onBuySuccess);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QTRY_VERIFY(service.countTo("/v1/orders/order0003") >= 2);
    QCOMPARE(d->pendingOrderId(), QStringLiteral("order0003"));
    QVERIFY(button(d, "pushButtonCancel")->isEnabled());
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(button(d, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QCOMPARE(frmMessageBox::lastMessage(), QStringLiteral("订单已提交，正在等待服务器确认，结果请在持仓单中查看"));
    const int polls = service.countTo("/v1/orders/order0003");
    QTest::qWait(350);
    QCOMPARE(service.countTo("/v1/orders/order0003"), polls);
    QCOMPARE(success.count(), 0);
    QCOMPARE(d->pendingOrderId(), QString());
}

void tst_VakComfirmDialogs::orderErrorLineIsRedacted_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("sizeNote"); // empty: the reply is logged whole

    QTest::newRow("short reply") << R"({"code":40001,"message":"金额无效"})" << QString();
    // A 40 KB error body: its first 2 KB, a secret in it masked, and its size.
    QTest::newRow("40 KB reply") << R"({"code":40001,"message":"金额无效","access_token":"leaked0123","detail":")" +
                                        QString(40000, QLatin1Char('d')) + R"(END"})"
                                 << QStringLiteral("...(40082 bytes in all)");
}

// A refused order leaves an "Order Error:" line with the address, the form and the reply; the
// access token in the address goes through the network library's redaction, and a long reply
// is cut.
void tst_VakComfirmDialogs::orderErrorLineIsRedacted()
{
    QFETCH(QString, reply);
    QFETCH(QString, sizeNote);
    service.reply("POST", "/v1/orders/buy", reply.toStdString());
    VakComfirmOrderDialog *d = orderDialog();
    const QString token = ZubCommon::Instance->getAccessToken();
    QVERIFY(!token.isEmpty());
    QStringList lines;
    {
        MessageCapture capture;
        QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
        lines = capture.captured();
    }
    QString line;
    for (const QString &l : qAsConst(lines))
        if (l.startsWith(QLatin1String("Order Error:")))
            line = l;
    QVERIFY2(!line.isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY(line.contains(QStringLiteral("access_token=") + SecretRedactor::mask()));
    QVERIFY(!line.contains(token));
    QVERIFY(line.contains(QStringLiteral("trade=") + goldTrade));
    QVERIFY(line.contains(QStringLiteral("金额无效")));
    QVERIFY(!line.contains(QStringLiteral("leaked0123")));
    if (sizeNote.isEmpty()) {
        QVERIFY(line.endsWith(reply));
    } else {
        QVERIFY2(line.endsWith(sizeNote), qPrintable(line.right(80)));
        QVERIFY(!line.contains(QStringLiteral("END")));
        QVERIFY(line.size() < SecretRedactor::MaxLoggedChars + 512); // address and form besides the 2 KB
    }
}

std::unique_ptr<VakComfirmFrame> tst_VakComfirmDialogs::shownConfirmation(bool sale)
{
    service.svc().setConfig("order-handling-percent", "0.02");
    service.svc().setConfig("goods-sale-percent", "0.8");
    std::unique_ptr<VakComfirmFrame> d;
    if (sale) {
        auto *sell = new VakComfirmSellDialog;
        sell->setOrderInfo(2, "黄金", "2016-07-08T11:00:00+08:00", "100", "买涨", "20160708001");
        d.reset(sell);
    } else {
        auto *buy = new VakComfirmOrderDialog;
        buy->setOrderInfo(2, "黄金", "60", "100", 1, "GC", "COMEX", goldTrade);
        d.reset(buy);
    }
    d->show();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(confirmationReady(d.get()), 20000 * ZubCommon::TimeOutScale); }();
    return d;
}

void tst_VakComfirmDialogs::closedWhileOkReads_data()
{
    QTest::addColumn<bool>("sale");
    QTest::addColumn<QString>("closer");
    for (bool sale : {false, true}) {
        const char *dialog = sale ? "sale" : "buy";
        QTest::addRow("%s, close button", dialog) << sale << "btnMenu_Close";
        QTest::addRow("%s, Esc", dialog) << sale << "Esc";
        QTest::addRow("%s, cancel", dialog) << sale << "pushButtonCancel";
    }
}

// OK reads the figure again, for as long as the service takes, and is off meanwhile, painted so.
// A confirmation closed while that read waits does nothing when it returns: no order goes out and
// no sale is confirmed, although the figure read is the one that was on screen.
void tst_VakComfirmDialogs::closedWhileOkReads()
{
    QFETCH(bool, sale);
    QFETCH(QString, closer);
    std::unique_ptr<VakComfirmFrame> d = shownConfirmation(sale);
    QSignalSpy accepted(d.get(), &QDialog::accepted);
    auto *ok = button(d.get(), "pushButtonOK");
    const QColor on = okColour(ok);
    const char *figure = sale ? OddsConfig : FeeConfig;
    sim::Fault slow;
    slow.delayMs = 1500;
    slow.times = 1;
    service.server().setFault("GET", figure, slow);
    const int reads = service.countTo(figure);

    bool offWhileReading = false, closedWhileReading = false;
    QColor offColour;
    QTimer whileReading;
    whileReading.setInterval(10);
    connect(&whileReading, &QTimer::timeout, [&] {
        if (service.countTo(figure) == reads)
            return;
        whileReading.stop();
        offWhileReading = !ok->isEnabled();
        offColour = okColour(ok);
        if (closer == QLatin1String("Esc"))
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(button(d.get(), qPrintable(closer)), Qt::LeftButton);
        closedWhileReading = !d->isVisible();
    });
    whileReading.start();
    QTest::mouseClick(ok, Qt::LeftButton); // returns once OK's read has
    whileReading.stop();
    QVERIFY(offWhileReading);
    QVERIFY2(offColour != on, qPrintable(offColour.name()));
    QVERIFY(closedWhileReading);
    QCOMPARE(service.countTo(figure), reads + 1);
    QTest::qWait(200);
    QCOMPARE(service.countTo("/v1/orders/buy"), 0);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QCOMPARE(accepted.count(), 0);
}

void tst_VakComfirmDialogs::clickAsTheChangedFigureShows_data()
{
    QTest::addColumn<bool>("sale");
    QTest::newRow("buy, the fee changed") << false;
    QTest::newRow("sale, the odds changed") << true;
}

// OK's read of a figure that changed outlasts the double-click interval. A click 50 ms after the
// new figure shows was not made on it: it reads nothing and sends nothing.
void tst_VakComfirmDialogs::clickAsTheChangedFigureShows()
{
    QFETCH(bool, sale);
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(400);
    const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    const char *figure = sale ? OddsConfig : FeeConfig;
    const QString changed =
        sale ? QStringLiteral("出售赔率已变更,请确认后重试") : QStringLiteral("交易手续费已变更,请确认后重试");

    for (int attempt = 1;; ++attempt) {
        init();
        std::unique_ptr<VakComfirmFrame> d = shownConfirmation(sale);
        auto *ok = button(d.get(), "pushButtonOK");
        service.svc().setConfig(sale ? "goods-sale-percent" : "order-handling-percent", sale ? "0.5" : "0.04");
        sim::Fault slow;
        slow.delayMs = 600;
        slow.times = 1;
        service.server().setFault("GET", figure, slow);
        const int reads = service.countTo(figure);

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(clock.elapsed() >= 600);
        QCOMPARE(textOf(d.get(), "labelErrorMessage"), changed);
        clock.start();
        waitUntil(clock, 50);
        QTest::mousePress(ok, Qt::LeftButton);
        // From the end of the read to this press, but for the return from the click, which a
        // loaded machine may hold up a little.
        const qint64 pressedAfter = clock.elapsed() + 50;
        QTest::mouseRelease(ok, Qt::LeftButton);
        if (pressedAfter >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to click within the double-click interval");
            continue;
        }
        QCOMPARE(service.countTo(figure), reads + 1);
        QCOMPARE(service.countTo("/v1/orders/buy"), 0);
        QVERIFY(d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        return;
    }
}

void tst_VakComfirmDialogs::keyAfterTheChangedFigure_data()
{
    QTest::addColumn<bool>("sale");
    QTest::newRow("buy, the fee changed") << false;
    QTest::newRow("sale, the odds changed") << true;
}

// Space on OK, then the new figure and its message: the user's next Space, after the double-click
// interval, goes to OK and confirms under the figure now shown, instead of closing the dialog.
void tst_VakComfirmDialogs::keyAfterTheChangedFigure()
{
    QFETCH(bool, sale);
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(200);
    const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    std::unique_ptr<VakComfirmFrame> d = shownConfirmation(sale);
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    auto *ok = button(d.get(), "pushButtonOK");
    ok->setFocus();
    QCOMPARE(QApplication::focusWidget(), ok);
    service.svc().setConfig(sale ? "goods-sale-percent" : "order-handling-percent", sale ? "0.5" : "0.04");

    QTest::keyClick(ok, Qt::Key_Space);
    QCOMPARE(textOf(d.get(), "labelErrorMessage"),
             sale ? QStringLiteral("出售赔率已变更,请确认后重试") : QStringLiteral("交易手续费已变更,请确认后重试"));
    QTest::qWait(300);
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(d->result(), int(QDialog::Accepted), 10000 * ZubCommon::TimeOutScale);
    QCOMPARE(service.countTo("/v1/orders/buy"), sale ? 0 : 1);
}

void tst_VakComfirmDialogs::sellDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("odds");
    QTest::addColumn<QString>("oddsLine");
    QTest::newRow("OK") << "pushButtonOK" << 1 << "0.8"
                        << "*出售赔率80%";
    QTest::newRow("Cancel") << "pushButtonCancel" << 0 << "0"
                            << "";
    QTest::newRow("close button") << "btnMenu_Close" << 0 << "x"
                                  << "*出售赔率--%";
}

void tst_VakComfirmDialogs::sellDialog()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(QString, odds);
    QFETCH(QString, oddsLine);
    service.svc().setConfig("goods-sale-percent", odds);
    VakComfirmSellDialog d;
    d.setOrderInfo(2, "黄金", "2016-07-08T11:00:00+08:00", "100", "买涨", "20160708001");
    QCOMPARE(d.windowTitle(), QStringLiteral("订单出售确认"));
    int answer = -1;
    ConfirmationHandler handler([&](QWidget *w) {
        QCOMPARE(textOf(w, "labelGoodSalePercent"), oddsLine);
        QCOMPARE(textOf(w, "labelAssetOverdueTime"), QStringLiteral("2016-07-08 11:00:00"));
        QCOMPARE(textOf(w, "labelOrderId"), QStringLiteral("20160708001"));
        QCOMPARE(textOf(w, "labelDirection"), QStringLiteral("买涨"));
        QTRY_VERIFY(textOf(w, "labelDateTime").startsWith("2016-07-08 10:"));
        QTest::mouseClick(tradingtest::part<QPushButton>(w, qPrintable(button)), Qt::LeftButton);
    });
    answer = d.exec();
    QVERIFY(handler.handled());
    QCOMPARE(answer, result);
}

void tst_VakComfirmDialogs::render()
{
    AppStyle style;
    service.svc().setConfig("order-handling-percent", "0.02");
    VakComfirmOrderDialog *d = orderDialog();
    QTRY_VERIFY(textOf(d, "labelNowPrice") != QStringLiteral("--"));
    QTRY_VERIFY(!textOf(d, "labelDateTime").isEmpty());
    ZubTest::renderScreen(d, "trading-buy-dialog");
    ZUB_VERIFY_READABLE(d, tradingColourPairs());

    // The longest status line: an order whose answer was lost.
    service.advance(60000);
    sim::Fault lost;
    lost.drop = true;
    service.server().setFault("POST", "/v1/orders/buy", lost);
    QTest::mouseClick(button(d, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(d->orderInDoubt());
    ZubTest::renderScreen(d, "trading-buy-dialog-unknown");
    ZUB_VERIFY_READABLE(d, tradingColourPairs());
    service.server().clearFaults();

    service.svc().setConfig("goods-sale-percent", "0.8");
    VakComfirmSellDialog sell;
    sell.setOrderInfo(2, "黄金", "2016-07-08T11:00:00+08:00", "100", "买涨", "20160708001");
    sell.show();
    QTRY_VERIFY(confirmationReady(&sell));
    QTRY_VERIFY(!textOf(&sell, "labelDateTime").isEmpty() && textOf(&sell, "labelDateTime") != "2016");
    ZubTest::renderScreen(&sell, "trading-sell-dialog");
    ZUB_VERIFY_READABLE(&sell, tradingColourPairs());

    // The longest message of the sale: the odds changed while the dialog was open.
    service.svc().setConfig("goods-sale-percent", "0.5");
    QTest::mouseClick(button(&sell, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(textOf(&sell, "labelErrorMessage"), QStringLiteral("出售赔率已变更,请确认后重试"));
    ZubTest::renderScreen(&sell, "trading-sell-dialog-odds-changed");
    ZUB_VERIFY_READABLE(&sell, tradingColourPairs());
    sell.close();

    // The fee's read at the first show got no answer: the line says that the fee is not known.
    service.svc().setConfig("order-handling-percent", "0.02");
    refuseFeeRead();
    d = orderDialog();
    QCOMPARE(textOf(d, "labelOrderhandlingPercent"), QStringLiteral("*交易手续费--%"));
    QTRY_VERIFY(textOf(d, "labelNowPrice") != QStringLiteral("--"));
    QTRY_VERIFY(!textOf(d, "labelDateTime").isEmpty());
    QCOMPARE(d->size(), QSize(459, 291));
    ZubTest::renderScreen(d, "trading-buy-dialog-fee-not-read");
    ZUB_VERIFY_READABLE(d, tradingColourPairs());
}

void tst_VakComfirmDialogs::nowPriceColourOnScreen_data()
{
    QTest::addColumn<double>("secondTick");
    QTest::addColumn<bool>("rising");
    QTest::newRow("rising tick") << 1301.5 << true;
    QTest::newRow("falling tick") << 1299.0 << false;
}

// The live price's box is painted in the rising colour after a tick that is not below the one
// before it, else in the falling colour: read from the painted pixels.
void tst_VakComfirmDialogs::nowPriceColourOnScreen()
{
    QFETCH(double, secondTick);
    QFETCH(bool, rising);
    AppStyle style;
    const QString code = rising ? QStringLiteral("PXUP") : QStringLiteral("PXDOWN");
    const QDateTime at = ZubClock::currentDateTime();
    for (double value : {1300.0, secondTick}) {
        VakQouteDataView price;
        price.market = QStringLiteral("COMEX");
        price.code = code;
        price.New = price.close = value;
        price.localTime = at;
        price.datetime = at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        ZubCommon::Instance->updataPriceCache(price, price.market, code);
    }
    VakComfirmOrderDialog *d = orderDialog(code);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    auto *label = part<QLabel>(d, "labelNowPrice");
    QTRY_VERIFY(label->text() != QStringLiteral("--"));
    const QColor up = ZubCommon::Instance->upColor;
    const QColor down = ZubCommon::Instance->downColor;
    QCOMPARE(ZubCommon::Instance->getLastHLOCDate(QStringLiteral("COMEX"), code).isUp, rising);
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int upPixels = 0, downPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            upPixels += p == (up.rgb() & 0xFFFFFF);
            downPixels += p == (down.rgb() & 0xFFFFFF);
        }
    const int area = image.width() * image.height();
    QVERIFY2((rising ? upPixels : downPixels) > area / 3,
             qPrintable(QStringLiteral("up %1, down %2 of %3").arg(upPixels).arg(downPixels).arg(area)));
    QCOMPARE(rising ? downPixels : upPixels, 0);
}

QTEST_MAIN(tst_VakComfirmDialogs)
#include "tst_vakcomfirmdialogs.moc"
