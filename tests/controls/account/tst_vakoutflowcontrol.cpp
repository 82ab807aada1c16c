// The withdrawal page against the simulated service: the order of the checks at OK, the fee
// line, the result texts, when the fee settings are asked for, and one withdrawal per press.

#include "accounttestsupport.h"
#include "readabilitycheck.h"
#include "statuslabel.h"
#include "stoppedtradeserver.h"

#include <basedialog.h>
#include <vakoutflowcontrol.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using namespace accounttest;

namespace {
const char *const Configs[] = {"/v1/config/pay-least-amount", "/v1/config/pay-handling-type",
                               "/v1/config/pay-handling-percent", "/v1/config/pay-handling-amount"};

// What OK says when it sent nothing because the fee on screen was not the service's.
const QString FeeChanged = QStringLiteral("手续费已变更,请确认后重试");

// Handles events until `clock` reads `ms`: a user's hand, to the millisecond or so.
void waitUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// A press the user makes once the page answered the one before: past the double-click interval,
// so that it is not the second click of a double click.
void nextPress(QWidget *button)
{
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Whichever of OK and Finish, which share one place, is under the user's pointer.
QPushButton *okOrFinish(QWidget *page)
{
    auto *ok = part<QPushButton>(page, "pushButtonOK");
    return ok->isVisible() ? ok : part<QPushButton>(page, "pushButtonFinish");
}
} // namespace

class tst_VakOutflowControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void checkOrder_data();
    void checkOrder();
    void profileAtOk_data();
    void profileAtOk();
    void feeLine_data();
    void feeLine();
    void feeShownIsTheFeeTaken_data();
    void feeShownIsTheFeeTaken();
    void everyFixedFeeShownIsTheFeeTaken();
    void feeAboveTheBalanceByOneCent_data();
    void feeAboveTheBalanceByOneCent();
    void feeSettingsAskedOnce();
    void settingsReadDuringStall();
    void feeBeforeSettings_data();
    void feeBeforeSettings();
    void feeRuleReadInParts_data();
    void feeRuleReadInParts();
    void feeReadAgainWhenTheServiceAnswers_data();
    void feeReadAgainWhenTheServiceAnswers();
    void feeSettingsAskedAgainAtOk_data();
    void feeSettingsAskedAgainAtOk();
    void results_data();
    void results();
    void backToEntering();
    void balanceSignal();
    void oneWithdrawalPerPress();
    void doubleClick_data();
    void doubleClick();
    void slowDoubleClick_data();
    void slowDoubleClick();
    void clickAfterALongPress_data();
    void clickAfterALongPress();
    void keyAfterTheResult_data();
    void keyAfterTheResult();
    void returnAfterAPressOnOkWhileOff();
    void amountLockedWhilePressRuns_data();
    void amountLockedWhilePressRuns();
    void ruleChangedWhileOpen_data();
    void ruleChangedWhileOpen();
    void withdrawalNotAnswered_data();
    void withdrawalNotAnswered();
    void rendering();

private:
    // Fee rule, percentage, fixed fee and minimum as the service hands them out.
    void configure(const QString &type, const QString &percent, const QString &fixed, const QString &least);
    void withBankDetails(bool complete);

    Service service;
};

void tst_VakOutflowControl::initTestCase()
{
    QVERIFY(startLoggedIn(service));
}

void tst_VakOutflowControl::cleanupTestCase()
{
    service.stop();
}

void tst_VakOutflowControl::init()
{
    reset(service);
    PageRead::setTimeOut(0);
    configure(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));
    withBankDetails(true);
    setBalance(service, 1000);
    service.server.clearRequests();
}

void tst_VakOutflowControl::configure(const QString &type, const QString &percent, const QString &fixed,
                                      const QString &least)
{
    service.trading->setConfig(QStringLiteral("pay-handling-type"), type);
    service.trading->setConfig(QStringLiteral("pay-handling-percent"), percent);
    service.trading->setConfig(QStringLiteral("pay-handling-amount"), fixed);
    service.trading->setConfig(QStringLiteral("pay-least-amount"), least);
}

void tst_VakOutflowControl::withBankDetails(bool complete)
{
    service.trading->setBankDetails(QStringLiteral("demo"), QStringLiteral("工商银行"),
                                    complete ? QStringLiteral("6222020000000000") : QString(), QStringLiteral("张三"),
                                    QStringLiteral("西湖支行"));
}

void tst_VakOutflowControl::checkOrder_data()
{
    QTest::addColumn<bool>("bank");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<QString>("least");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("sent");

    // Fee rules: "0" is 1 % of the amount, "1" a fixed 2, "2" no fee.
    QTest::newRow("bank details before any amount check") << false << 1000.0 << "0"
                                                          << "100"
                                                          << "abc"
                                                          << "请先完善银行信息" << 0;
    QTest::newRow("above the balance") << true << 1000.0 << "0"
                                       << "100"
                                       << "1001"
                                       << "金额不能大于余额" << 0;
    QTest::newRow("fee pushes above the balance") << true << 1000.0 << "0"
                                                  << "100"
                                                  << "1000"
                                                  << "余额不足扣手续费" << 0;
    QTest::newRow("fixed fee even for no amount") << true << 1.0 << "1"
                                                  << "0"
                                                  << ""
                                                  << "余额不足扣手续费" << 0;
    QTest::newRow("no amount") << true << 1000.0 << "0"
                               << "0"
                               << ""
                               << "金额不能小于1" << 0;
    QTest::newRow("negative") << true << 1000.0 << "0"
                              << "0"
                              << "-5"
                              << "金额不能小于1" << 0;
    QTest::newRow("below the minimum") << true << 1000.0 << "0"
                                       << "100"
                                       << "99"
                                       << "最少出金￥100.00" << 0;
    QTest::newRow("at the minimum") << true << 1000.0 << "0"
                                    << "100"
                                    << "100"
                                    << "" << 1;
    QTest::newRow("whole balance without fee") << true << 1000.0 << "2"
                                               << "100"
                                               << "1000"
                                               << "" << 1;
    QTest::newRow("amount and fee equal the balance") << true << 1000.0 << "1"
                                                      << "0"
                                                      << "998"
                                                      << "" << 1;
}

void tst_VakOutflowControl::checkOrder()
{
    QFETCH(bool, bank);
    QFETCH(double, balance);
    QFETCH(QString, feeType);
    QFETCH(QString, least);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(int, sent);

    withBankDetails(bank);
    configure(feeType, QStringLiteral("1"), QStringLiteral("2"), least);
    setBalance(service, balance);
    service.server.clearRequests();
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    edit->setText(QStringLiteral("7"));
    edit->setText(text);
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);
    QCOMPARE(service.countTo("/v1/outflow"), sent);
    // The profile is read on every press, before anything else is decided.
    QCOMPARE(service.countTo("/v1/user"), 1);
}

// The profile read at OK decides whether anything is sent: only a profile that came, with every
// bank field, lets the withdrawal go; one that did not come is a network failure, not missing
// bank details.
void tst_VakOutflowControl::profileAtOk_data()
{
    QTest::addColumn<bool>("bank");
    QTest::addColumn<QByteArray>("reply"); // empty: the service's own profile
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fault"); // "drop", "stall" or empty
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("sent");

    QTest::newRow("loaded, bank details complete") << true << QByteArray() << 200 << QString() << "" << 1;
    QTest::newRow("loaded, bank account missing")
        << false << QByteArray() << 200 << QString() << "请先完善银行信息" << 0;
    QTest::newRow("not answered") << true << QByteArray() << 200 << "drop"
                                  << "网络出错或无权限" << 0;
    QTest::newRow("stalled past the time-out") << true << QByteArray() << 200 << "stall"
                                               << "网络出错或无权限" << 0;
    QTest::newRow("refused") << true << QByteArray(R"({"code":10403,"error":"账号未激活，请联系管理员"})") << 403
                             << QString() << "网络出错或无权限" << 0;
    QTest::newRow("not a profile") << true << QByteArray("<html>busy</html>") << 502 << QString() << "网络出错或无权限"
                                   << 0;
}

void tst_VakOutflowControl::profileAtOk()
{
    QFETCH(bool, bank);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QFETCH(int, sent);

    withBankDetails(bank);
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("100"));
    service.server.clearRequests();
    if (!reply.isEmpty())
        scriptReply(service, "GET", "/v1/user", reply.toStdString(), status);
    sim::Fault f;
    f.drop = fault == QLatin1String("drop");
    f.delayMs = fault == QLatin1String("stall") ? 7000 : 0; // past the client's 5 s
    if (!fault.isEmpty())
        service.server.setFault("GET", "/v1/user", f);
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);
    QVERIFY(service.countTo("/v1/user") >= 1);
    QCOMPARE(service.countTo("/v1/outflow"), sent);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")),
             sent ? QStringLiteral("出金完成:￥100") : QString());
    QVERIFY(part<QPushButton>(&page, "pushButtonCancel")->isEnabled());
    // The stalled request is still held by the service after the client gave up on it; it must
    // not outlive the row and take a reply that a later row scripts for itself.
    if (fault == QLatin1String("stall"))
        QVERIFY(service.server.waitForCarriedOut(1, 60000));
}

void tst_VakOutflowControl::feeLine_data()
{
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("amountLine");
    QTest::addColumn<QString>("feeLine");

    QTest::newRow("percentage") << "0"
                                << "1"
                                << "2"
                                << "250"
                                << "￥250.00"
                                << "*手续费￥2.50; 请确保当前余额大于￥252.50";
    QTest::newRow("fractional percentage") << "0"
                                           << "2.5"
                                           << "2"
                                           << "1000"
                                           << "￥1000.00"
                                           << "*手续费￥25.00; 请确保当前余额大于￥1025.00";
    QTest::newRow("fixed fee") << "1"
                               << "1"
                               << "2"
                               << "250"
                               << "￥250.00"
                               << "*手续费￥2.00; 请确保当前余额大于￥252.00";
    QTest::newRow("no fee rule") << "2"
                                 << "1"
                                 << "2"
                                 << "250"
                                 << "￥250.00"
                                 << "*手续费￥0.00";
    QTest::newRow("negative amount") << "0"
                                     << "1"
                                     << "2"
                                     << "-5"
                                     << "￥-5.00"
                                     << "*手续费￥-0.05";
    QTest::newRow("decimal point") << "1"
                                   << "1"
                                   << "2"
                                   << "2.5"
                                   << "￥0.00"
                                   << "*手续费￥2.00; 请确保当前余额大于￥2.00";
}

void tst_VakOutflowControl::feeLine()
{
    QFETCH(QString, feeType);
    QFETCH(QString, percent);
    QFETCH(QString, fixed);
    QFETCH(QString, text);
    QFETCH(QString, amountLine);
    QFETCH(QString, feeLine);

    configure(feeType, percent, fixed, QStringLiteral("100"));
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelCanMoney")->text(), QStringLiteral("￥1000.00"));
    part<QLineEdit>(&page, "lineEdit")->setText(text);
    QCOMPARE(part<QLabel>(&page, "labelWillMoney")->text(), amountLine);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), feeLine);
    QVERIFY(!part<QWidget>(&page, "labelLeastamount")->isVisible());
}

void tst_VakOutflowControl::feeShownIsTheFeeTaken_data()
{
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<QString>("figure"); // the percentage or the fixed fee
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("feeLine");
    QTest::addColumn<double>("fee");

    // Halves of a cent: 1.545, 0.585 and 2.525 are binary products just below the half.
    QTest::newRow("103 at 1.5 %") << "0"
                                  << "1.5"
                                  << "103" << 1000.0 << "*手续费￥1.55; 请确保当前余额大于￥104.55" << 1.55;
    QTest::newRow("117 at 0.5 %") << "0"
                                  << "0.5"
                                  << "117" << 1000.0 << "*手续费￥0.59; 请确保当前余额大于￥117.59" << 0.59;
    QTest::newRow("101 at 2.5 %") << "0"
                                  << "2.5"
                                  << "101" << 1000.0 << "*手续费￥2.53; 请确保当前余额大于￥103.53" << 2.53;
    QTest::newRow("250 at 1 %") << "0"
                                << "1"
                                << "250" << 1000.0 << "*手续费￥2.50; 请确保当前余额大于￥252.50" << 2.5;
    // As doubles, 1915 + 128.11 is a hair above 2043.11.
    QTest::newRow("1915 at 6.69 %, the whole balance")
        << "0"
        << "6.69"
        << "1915" << 2043.11 << "*手续费￥128.11; 请确保当前余额大于￥2043.11" << 128.11;
    // A fixed fee with a half cent is rounded up, as a percentage's is; one below zero is none.
    QTest::newRow("fixed 1.545 on 100") << "1"
                                        << "1.545"
                                        << "100" << 1000.0 << "*手续费￥1.55; 请确保当前余额大于￥101.55" << 1.55;
    QTest::newRow("fixed 1.115 on 100") << "1"
                                        << "1.115"
                                        << "100" << 1000.0 << "*手续费￥1.12; 请确保当前余额大于￥101.12" << 1.12;
    QTest::newRow("fixed 0.015 on 300") << "1"
                                        << "0.015"
                                        << "300" << 1000.0 << "*手续费￥0.02; 请确保当前余额大于￥300.02" << 0.02;
    QTest::newRow("fixed 2.005 on 250") << "1"
                                        << "2.005"
                                        << "250" << 1000.0 << "*手续费￥2.01; 请确保当前余额大于￥252.01" << 2.01;
    QTest::newRow("fixed -2 on 100") << "1"
                                     << "-2"
                                     << "100" << 1000.0 << "*手续费￥0.00" << 0.0;
}

// Under a percentage or a fixed fee, the fee on screen, its "余额大于" figure, the balance check
// and the fee the service takes are one sum in whole cents, halves of a cent included.
void tst_VakOutflowControl::feeShownIsTheFeeTaken()
{
    QFETCH(QString, feeType);
    QFETCH(QString, figure);
    QFETCH(QString, amount);
    QFETCH(double, balance);
    QFETCH(QString, feeLine);
    QFETCH(double, fee);

    const bool fixed = feeType == QLatin1String("1");
    configure(feeType, fixed ? QStringLiteral("1") : figure, fixed ? figure : QStringLiteral("2"),
              QStringLiteral("100"));
    setBalance(service, balance);
    service.server.clearRequests();
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), amount);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), feeLine);

    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QString());
    const auto sent = service.requestsTo("/v1/outflow");
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(QString::fromStdString(sent[0].body), QStringLiteral("amount=") + amount);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), QStringLiteral("出金完成:￥") + amount);
    QCOMPARE(qRound64(service.trading->balance(QStringLiteral("demo")) * 100),
             qRound64((balance - amount.toDouble() - fee) * 100));
}

// Every fixed fee from 0.005 to 99.995 in steps of 0.001, as the operator writes it: the page's fee
// line shows the fee the service takes, which is the figure rounded half up to the cent.
void tst_VakOutflowControl::everyFixedFeeShownIsTheFeeTaken()
{
    const double amount = 100;
    int differing = 0;
    QString first;
    for (int thousandths = 5; thousandths <= 99995; ++thousandths) {
        // The double nearest the operator's decimal text, as the page and the service read it.
        const double figure = thousandths / 1000.0;
        const qint64 cents = (thousandths + 5) / 10;
        const QString expected = QStringLiteral("*手续费￥%1; 请确保当前余额大于￥%2")
                                     .arg(cents / 100.0, 0, 'f', 2)
                                     .arg((qint64(amount) * 100 + cents) / 100.0, 0, 'f', 2);
        const QString shown = VakOutflowControl::handlingFeeText(1, 0, figure, amount);
        const double taken = sim::TradingService::outflowFee(1, 0, figure, amount);
        if ((shown != expected || taken != cents / 100.0) && differing++ == 0)
            first =
                QStringLiteral("%1: shown \"%2\", taken %3").arg(figure, 0, 'f', 3).arg(shown).arg(taken, 0, 'f', 2);
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 fees differ, the first %2").arg(differing).arg(first)));
}

void tst_VakOutflowControl::feeAboveTheBalanceByOneCent_data()
{
    QTest::addColumn<bool>("balanceFellMeanwhile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("sent");

    QTest::newRow("the page knows the balance") << false << "余额不足扣手续费" << QString() << 0;
    // Spent elsewhere after the page read the balance: the service refuses what the page let go.
    QTest::newRow("the balance fell at the service") << true << QString() << "余额不足扣手续费" << 1;
}

// A fixed fee of 1.545 is 1.55: 100 and its fee top a balance of 101.54 by one cent.
void tst_VakOutflowControl::feeAboveTheBalanceByOneCent()
{
    QFETCH(bool, balanceFellMeanwhile);
    QFETCH(QString, error);
    QFETCH(QString, result);
    QFETCH(int, sent);

    configure(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1.545"), QStringLiteral("100"));
    if (!balanceFellMeanwhile)
        setBalance(service, 101.54);
    service.server.clearRequests();
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    if (balanceFellMeanwhile)
        QVERIFY(service.trading->setBalance(QStringLiteral("demo"), 101.54));
    QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("100"));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥1.55; 请确保当前余额大于￥101.55"));
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), result);
    QCOMPARE(service.countTo("/v1/outflow"), sent);
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), 101.54);
    QVERIFY(part<QPushButton>(&page, "pushButtonOK")->isVisible());
}

void tst_VakOutflowControl::feeSettingsAskedOnce()
{
    VakOutflowControl page;
    QCOMPARE(service.paths(), QStringList()); // nothing before the first show
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    for (const char *path : Configs)
        QVERIFY2(service.countTo(path) == 1, path);
    // Typing, and balance changes, use what the page has.
    QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("2500"));
    page.onUserAmountChanged(900);
    for (const char *path : Configs)
        QVERIFY2(service.countTo(path) == 1, path);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥25.00; 请确保当前余额大于￥2525.00"));
}

// Opened while the service holds the fee settings, the page is there at once and says it reads
// them; once the reads have timed out the fee is not known.
void tst_VakOutflowControl::settingsReadDuringStall()
{
    const int timeOut = 1000 * ZubCommon::TimeOutScale;
    PageRead::setTimeOut(timeOut);
    for (const char *path : Configs)
        slowDown(service, "GET", path, 3 * timeOut);
    VakOutflowControl page;
    QElapsedTimer clock;
    clock.start();
    page.show();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("正在查询,请稍候"));
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
}

void tst_VakOutflowControl::feeBeforeSettings_data()
{
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<bool>("settingsCome"); // false: the service holds them past the read's time-out
    QTest::addColumn<QString>("amount");    // typed while the settings are read; empty: nothing typed
    QTest::addColumn<QString>("feeLine");   // once the read has ended

    QTest::newRow("percentage read after the amount was typed") << "0" << true << "250"
                                                                << "*手续费￥2.50; 请确保当前余额大于￥252.50";
    QTest::newRow("no fee rule read after the amount was typed") << "2" << true << "250"
                                                                 << "*手续费￥0.00";
    QTest::newRow("settings not read") << "0" << false << "250"
                                       << "*手续费￥--";
    // A fixed fee is charged even on no amount: until the rule is read the fee is not known, not 0.
    QTest::newRow("nothing typed, fixed fee not read") << "1" << false << ""
                                                       << "*手续费￥--";
    QTest::newRow("nothing typed, fixed fee read") << "1" << true << ""
                                                   << "*手续费￥2.00; 请确保当前余额大于￥2.00";
    QTest::newRow("nothing typed, percentage read") << "0" << true << ""
                                                    << "*手续费￥0.00";
}

// Before the fee settings are read, with an amount typed or none, the fee is not known, which is
// no fee of 0.00 (a fixed fee is charged even on no amount); the settings that come then give the
// fee line its fee.
void tst_VakOutflowControl::feeBeforeSettings()
{
    QFETCH(QString, feeType);
    QFETCH(bool, settingsCome);
    QFETCH(QString, amount);
    QFETCH(QString, feeLine);

    configure(feeType, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));
    const int timeOut = 1000 * ZubCommon::TimeOutScale;
    if (!settingsCome) {
        PageRead::setTimeOut(timeOut);
        for (const char *path : Configs)
            slowDown(service, "GET", path, 3 * timeOut);
    }
    VakOutflowControl page;
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));
    page.show();
    // The settings' answer is delivered on the window's thread, so not before the typing below.
    if (!amount.isEmpty()) {
        part<QLineEdit>(&page, "lineEdit")->setText(amount);
        QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));
    }
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), feeLine);
    PageRead::setTimeOut(0);
    if (!settingsCome)
        QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
}

void tst_VakOutflowControl::feeRuleReadInParts_data()
{
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<QString>("failing"); // the part of the rule that does not come
    QTest::addColumn<QString>("feeLine"); // once it came
    QTest::addColumn<double>("fee");

    QTest::newRow("percentage not read") << "0"
                                         << "/v1/config/pay-handling-percent"
                                         << "*手续费￥2.50; 请确保当前余额大于￥252.50" << 2.5;
    QTest::newRow("fixed fee not read") << "1"
                                        << "/v1/config/pay-handling-amount"
                                        << "*手续费￥2.00; 请确保当前余额大于￥252.00" << 2.0;
}

// The fee type comes but a part the fee is figured from does not: the fee is not known, which is
// no fee of 0, neither on the fee line nor at OK, where nothing is sent until the whole rule came
// and its fee was on screen.
void tst_VakOutflowControl::feeRuleReadInParts()
{
    QFETCH(QString, feeType);
    QFETCH(QString, failing);
    QFETCH(QString, feeLine);
    QFETCH(double, fee);

    configure(feeType, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));
    dropAll(service, "GET", failing.toStdString());
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QVERIFY(service.countTo(failing.toStdString()) >= 1);
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("250"));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));

    // Still not there at OK: nothing is sent.
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(service.countTo("/v1/outflow"), 0);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QStringLiteral("网络出错或无权限"));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));

    // It comes at the next OK, which shows the fee and sends nothing; the one after sends.
    service.server.clearFaults();
    nextPress(ok);
    QCOMPARE(service.countTo("/v1/outflow"), 0);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), feeLine);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), FeeChanged);
    nextPress(ok);
    QCOMPARE(service.countTo("/v1/outflow"), 1);
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 250 - fee);
}

void tst_VakOutflowControl::feeReadAgainWhenTheServiceAnswers_data()
{
    QTest::addColumn<bool>("answeredDuringTheRead");
    QTest::newRow("the read failed before the service answered") << false;
    QTest::newRow("the service answered while the read waited") << true;
}

// The service holds the fee rule's percentage past the read's time-out. Once it answers (the
// account poller's next request is answered), the rule is read again and the fee line shows the
// fee without any press of OK; a read that was still waiting then is made again once it failed.
void tst_VakOutflowControl::feeReadAgainWhenTheServiceAnswers()
{
    QFETCH(bool, answeredDuringTheRead);
    const char *const percent = "/v1/config/pay-handling-percent";
    const int timeOut = 1000 * ZubCommon::TimeOutScale;
    PageRead::setTimeOut(timeOut);
    slowDown(service, "GET", percent, 3 * timeOut);
    VakOutflowControl page;
    page.show();
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("250"));
    if (answeredDuringTheRead) {
        QTRY_COMPARE(service.countTo(percent), 1);
        ZubCommon::Instance->getUserTodayCount();
        service.server.clearFaults();
    } else {
        QVERIFY(readsDone(&page));
        QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));
        service.server.clearFaults();
        ZubCommon::Instance->getUserTodayCount();
    }
    // A read made again starts within the delivery of the one before, so this waits for both.
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥2.50; 请确保当前余额大于￥252.50"));
    QCOMPARE(service.countTo(percent), 2);
    QCOMPARE(service.countTo("/v1/outflow"), 0);
    // A rule that came is not read again at the next answers.
    ZubCommon::Instance->getUserTodayCount();
    QVERIFY(readsDone(&page));
    QCOMPARE(service.countTo(percent), 2);
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));
}

void tst_VakOutflowControl::feeSettingsAskedAgainAtOk_data()
{
    QTest::addColumn<QString>("percent"); // the rule read at OK is a percentage
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("feeLine");
    QTest::addColumn<QString>("errorAtRead"); // at the press that read the rule
    QTest::addColumn<QString>("errorAtNext");
    QTest::addColumn<int>("sent"); // by a double click with the fee on screen
    QTest::addColumn<double>("fee");

    QTest::newRow("the fee now known refuses the amount") << "1"
                                                          << "1000"
                                                          << "*手续费￥10.00; 请确保当前余额大于￥1010.00"
                                                          << "余额不足扣手续费"
                                                          << "余额不足扣手续费" << 0 << 0.0;
    QTest::newRow("the fee now known allows the amount")
        << "1"
        << "250"
        << "*手续费￥2.50; 请确保当前余额大于￥252.50" << FeeChanged << "" << 1 << 2.5;
    // "--" at the press is no fee of 0.00, even when 0.00 is what the rule then gives.
    QTest::newRow("the fee now known is 0.00") << "0"
                                               << "250"
                                               << "*手续费￥0.00" << FeeChanged << "" << 1 << 0.0;
}

// The fee rule is unreadable when the page opens, and readable by the time OK is double-clicked:
// the press reads it and shows its fee, and sends nothing, whatever the fee allows; the second
// click of the double click is not taken while the first waits. The user's next double click,
// with the fee on screen, is judged by that fee.
void tst_VakOutflowControl::feeSettingsAskedAgainAtOk()
{
    QFETCH(QString, percent);
    QFETCH(QString, amount);
    QFETCH(QString, feeLine);
    QFETCH(QString, errorAtRead);
    QFETCH(QString, errorAtNext);
    QFETCH(int, sent);
    QFETCH(double, fee);

    configure(QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    QTest::keyClicks(edit, amount);
    QCOMPARE(service.countTo("/v1/config/pay-handling-type"), 1);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));

    configure(QStringLiteral("0"), percent, QStringLiteral("2"), QStringLiteral("100"));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    postDoubleClick(ok);
    QTRY_COMPARE(service.countTo("/v1/config/pay-handling-type"), 2);
    QCOMPARE(service.countTo("/v1/outflow"), 0);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), feeLine);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), errorAtRead);

    // Each press reads the rule again with the profile.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    postDoubleClick(ok);
    QTRY_COMPARE(service.countTo("/v1/user"), 2);
    QTRY_COMPARE(service.countTo("/v1/config/pay-handling-amount"), 2);
    QCOMPARE(service.countTo("/v1/config/pay-handling-type"), 3);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), errorAtNext);
    QCOMPARE(service.countTo("/v1/outflow"), sent);
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), sent ? 1000.0 - 250 - fee : 1000.0);
}

void tst_VakOutflowControl::results_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("sentAmount");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("done");

    QTest::newRow("accepted") << 1000.0 << "250" << QByteArray() << false << "250"
                              << "出金完成:￥250" << true;
    QTest::newRow("large amount in plain decimals") << 2000000.0 << "1234567" << QByteArray() << false << "1234567"
                                                    << "出金完成:￥1234567" << true;
    QTest::newRow("refused") << 1000.0 << "250" << QByteArray(R"({"code":10401,"error":"余额不足"})") << false << "250"
                             << "网络出错或无权限" << false;
    // The withdrawal may have been made: not offered again, and not called a failure.
    QTest::newRow("no answer") << 1000.0 << "250" << QByteArray() << true << "250"
                               << "出金结果未知,请查看余额和资金流水" << true;
}

void tst_VakOutflowControl::results()
{
    QFETCH(double, balance);
    QFETCH(QString, text);
    QFETCH(QByteArray, reply);
    QFETCH(bool, drop);
    QFETCH(QString, sentAmount);
    QFETCH(QString, result);
    QFETCH(bool, done);

    setBalance(service, balance);
    if (!reply.isEmpty())
        scriptReply(service, "POST", "/v1/outflow", reply.toStdString(), 400);
    if (drop) {
        sim::Fault f;
        f.drop = true;
        service.server.setFault("POST", "/v1/outflow", f);
    }
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    part<QLineEdit>(&page, "lineEdit")->setText(text);
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);

    const auto sent = service.requestsTo("/v1/outflow");
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0].body, "amount=" + sentAmount.toStdString());
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), result);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QString());
    QCOMPARE(part<QWidget>(&page, "pushButtonFinish")->isVisible(), done);
    QCOMPARE(part<QWidget>(&page, "pushButtonOK")->isVisible(), !done);
    QVERIFY(part<QWidget>(&page, "pushButtonCancel")->isEnabled());
    // The amount stays in the field.
    QCOMPARE(part<QLineEdit>(&page, "lineEdit")->text(), text);
}

void tst_VakOutflowControl::backToEntering()
{
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    edit->setText(QStringLiteral("200"));
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(part<QWidget>(&page, "pushButtonFinish")->isVisible());

    edit->setText(QStringLiteral("2001"));
    QVERIFY(!part<QWidget>(&page, "pushButtonFinish")->isVisible());
    QVERIFY(part<QWidget>(&page, "pushButtonOK")->isVisible());
    QCOMPARE(part<QPushButton>(&page, "pushButtonOK")->text(), QStringLiteral("确定"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), QString());
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QStringLiteral("金额不能大于余额"));

    edit->setText(QStringLiteral("300"));
    nextPress(part<QPushButton>(&page, "pushButtonOK"));
    nextPress(part<QPushButton>(&page, "pushButtonFinish"));
    QVERIFY(!page.isVisible());
    QCOMPARE(service.countTo("/v1/outflow"), 2);
}

void tst_VakOutflowControl::balanceSignal()
{
    VakOutflowControl page;
    // Before the first show the signal only stores its argument...
    page.onUserAmountChanged(50);
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("60"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QStringLiteral("金额不能大于余额"));
    QCOMPARE(part<QLabel>(&page, "labelCanMoney")->text(), QStringLiteral("￥0.00"));
    // ...afterwards the client's balance wins.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QCOMPARE(part<QLabel>(&page, "labelCanMoney")->text(), QStringLiteral("￥1000.00"));
    setBalance(service, 1500.5);
    page.onUserAmountChanged(1500.5);
    QCOMPARE(part<QLabel>(&page, "labelCanMoney")->text(), QStringLiteral("￥1500.50"));
}

void tst_VakOutflowControl::oneWithdrawalPerPress()
{
    sim::Fault slow;
    slow.delayMs = 500;
    service.server.setFault("POST", "/v1/outflow", slow);
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("300"));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    auto *cancel = part<QPushButton>(&page, "pushButtonCancel");

    // The profile comes first; at 250 ms the withdrawal itself waits.
    QVERIFY(doubleClickWhileWaiting(&page, ok, cancel, 250));
    QCOMPARE(service.countTo("/v1/outflow"), 1);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), QStringLiteral("出金完成:￥300"));
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 300 - 3);
}

void tst_VakOutflowControl::doubleClick_data()
{
    QTest::addColumn<bool>("feeKnown"); // when the page opened
    QTest::addColumn<int>("sent");      // by the double click
    QTest::addColumn<QString>("result");

    QTest::newRow("fee not known: the first click shows it") << false << 0 << "";
    QTest::newRow("fee known: the second click lands on Finish") << true << 1 << "出金完成:￥250";
}

// A user's double click on OK, its clicks 200 ms apart with the page answering in between: the
// second click does nothing, whether the first showed the fee or sent the withdrawal and put
// Finish in OK's place. The user's next press goes on from there.
void tst_VakOutflowControl::doubleClick()
{
    QFETCH(bool, feeKnown);
    QFETCH(int, sent);
    QFETCH(QString, result);

    if (!feeKnown)
        configure(QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("250"));
    configure(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));

    QTest::mouseClick(okOrFinish(&page), Qt::LeftButton);
    QTest::qWait(200);
    QTest::mouseClick(okOrFinish(&page), Qt::LeftButton);
    QVERIFY(page.isVisible());
    QCOMPARE(service.countTo("/v1/outflow"), sent);
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), sent ? 1000.0 - 250 - 2.5 : 1000.0);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥2.50; 请确保当前余额大于￥252.50"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), result);

    // Sent by the next press, or closed by it once sent.
    nextPress(okOrFinish(&page));
    QCOMPARE(service.countTo("/v1/outflow"), 1);
    QCOMPARE(QString::fromStdString(service.requestsTo("/v1/outflow")[0].body), QStringLiteral("amount=250"));
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 250 - 2.5);
    QCOMPARE(page.isVisible(), !feeKnown);
}

void tst_VakOutflowControl::slowDoubleClick_data()
{
    QTest::addColumn<int>("apart"); // from press to press
    QTest::addColumn<int>("firstHeld");
    QTest::addColumn<int>("secondHeld");

    QTest::newRow("380 ms apart, held 20 and 160 ms") << 380 << 20 << 160;
    QTest::newRow("390 ms apart, held 20 and 90 ms") << 390 << 20 << 90;
    QTest::newRow("390 ms apart, held 90 and 160 ms") << 390 << 90 << 160;
}

// A slow double click on OK, its presses within the double-click interval of 400 ms and each
// held a while: the first shows the fee the service changed meanwhile and sends nothing, the
// second is the double click's and does nothing, however long either press was held. A press
// the user makes later sends.
void tst_VakOutflowControl::slowDoubleClick()
{
    QFETCH(int, apart);
    QFETCH(int, firstHeld);
    QFETCH(int, secondHeld);
    const DoubleClickInterval interval(400);

    // A loaded machine may make the presses further apart than asked; then they are made again.
    for (int attempt = 1;; ++attempt) {
        init();
        VakOutflowControl page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(readsDone(&page));
        QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("200"));
        configure(QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("100"));
        auto *ok = part<QPushButton>(&page, "pushButtonOK");

        QElapsedTimer clock;
        clock.start();
        QTest::mousePress(ok, Qt::LeftButton);
        waitUntil(clock, firstHeld);
        QTest::mouseRelease(ok, Qt::LeftButton);
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), FeeChanged);
        waitUntil(clock, apart);
        QTest::mousePress(okOrFinish(&page), Qt::LeftButton);
        const qint64 pressedApart = clock.elapsed(); // at least the time between the two presses
        waitUntil(clock, pressedApart + secondHeld);
        QTest::mouseRelease(okOrFinish(&page), Qt::LeftButton);
        if (pressedApart >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to press twice within the double-click interval");
            continue;
        }

        QCOMPARE(service.countTo("/v1/outflow"), 0);
        QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(),
                 QStringLiteral("*手续费￥10.00; 请确保当前余额大于￥210.00"));
        nextPress(okOrFinish(&page));
        QCOMPARE(service.countTo("/v1/outflow"), 1);
        QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 200 - 10);
        return;
    }
}

void tst_VakOutflowControl::clickAfterALongPress_data()
{
    QTest::addColumn<bool>("feeChanged"); // at the long press
    QTest::addColumn<int>("sent");

    QTest::newRow("the fee changed: OK stays") << true << 0;
    QTest::newRow("sent: Finish in OK's place") << false << 1;
}

// The service holds the profile past the double-click interval, so OK's press ends long after it
// was made. A click 50 ms after its end was not made on its result: OK sends nothing more, and
// Finish does not close the page.
void tst_VakOutflowControl::clickAfterALongPress()
{
    QFETCH(bool, feeChanged);
    QFETCH(int, sent);
    const DoubleClickInterval interval(400);

    for (int attempt = 1;; ++attempt) {
        init();
        VakOutflowControl page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(readsDone(&page));
        QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("200"));
        if (feeChanged)
            configure(QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("100"));
        slowDown(service, "GET", "/v1/user", 600);

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
        QVERIFY(clock.elapsed() >= 600);
        QCOMPARE(service.countTo("/v1/outflow"), sent);
        clock.start();
        waitUntil(clock, 50);
        QTest::mousePress(okOrFinish(&page), Qt::LeftButton);
        // From the end of the press to this press, but for the return from the click, which a
        // loaded machine may hold up a little.
        const qint64 pressedAfter = clock.elapsed() + 50;
        QTest::mouseRelease(okOrFinish(&page), Qt::LeftButton);
        if (pressedAfter >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to click within the double-click interval");
            continue;
        }

        QCOMPARE(service.countTo("/v1/outflow"), sent);
        QVERIFY(page.isVisible());
        return;
    }
}

void tst_VakOutflowControl::keyAfterTheResult_data()
{
    QTest::addColumn<bool>("unanswered");
    QTest::addColumn<QString>("result");

    QTest::newRow("withdrawn") << false << "出金完成:￥100";
    QTest::newRow("outcome unknown") << true << "出金结果未知,请查看余额和资金流水";
}

// A withdrawal made with Space on OK, in the page's frame as the user has it. The result shows
// with the focus on Finish, and the Space that follows at once leaves it on screen, with the
// amount it was made for. The user's next key, later, closes the page.
void tst_VakOutflowControl::keyAfterTheResult()
{
    QFETCH(bool, unanswered);
    QFETCH(QString, result);
    const DoubleClickInterval interval(1000);

    for (int attempt = 1;; ++attempt) {
        init();
        if (unanswered)
            dropAll(service, "POST", "/v1/outflow");
        BaseDialog frame;
        VakOutflowControl page;
        QVERIFY(showFramedAndActive(&frame, &page));
        QVERIFY(readsDone(&page));
        auto *edit = part<QLineEdit>(&page, "lineEdit");
        auto *finish = part<QPushButton>(&page, "pushButtonFinish");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("100"));
        part<QPushButton>(&page, "pushButtonOK")->setFocus();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), result);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        if (clock.elapsed() >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to press twice within the double-click interval");
            continue;
        }

        QVERIFY(page.isVisible());
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), result);
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QString());
        QCOMPARE(edit->text(), QStringLiteral("100"));
        QCOMPARE(service.countTo("/v1/outflow"), 1);
        QCOMPARE(QApplication::focusWidget(), finish);

        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!page.isVisible());
        QCOMPARE(service.countTo("/v1/outflow"), 1);
        return;
    }
}

// OK is off while the service holds the profile; a click on it meanwhile does nothing. The fee
// changed, so OK stays and sends nothing. Return on OK, well after, sends the withdrawal.
void tst_VakOutflowControl::returnAfterAPressOnOkWhileOff()
{
    const DoubleClickInterval interval(400);
    BaseDialog frame;
    VakOutflowControl page;
    QVERIFY(showFramedAndActive(&frame, &page));
    QVERIFY(readsDone(&page));
    QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("200"));
    configure(QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("100"));
    slowDown(service, "GET", "/v1/user", 600);
    auto *ok = part<QPushButton>(&page, "pushButtonOK");

    bool offAtTheClick = false;
    QTimer::singleShot(200, &page, [&] {
        offAtTheClick = !ok->isEnabled();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(offAtTheClick);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), FeeChanged);
    QCOMPARE(QApplication::focusWidget(), ok);

    QTest::qWait(QApplication::doubleClickInterval() + 20);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(service.countTo("/v1/outflow"), 1);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), QStringLiteral("出金完成:￥200"));
}

void tst_VakOutflowControl::amountLockedWhilePressRuns_data()
{
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<double>("fee"); // on 250

    // Under a percentage the fee changes with the amount, under a fixed fee it does not.
    QTest::newRow("percentage") << "0" << 2.5;
    QTest::newRow("fixed fee") << "1" << 2.0;
}

// A new amount typed while OK waits for the profile does not reach the withdrawal: the one on
// screen at the press is sent, and stays in the field.
void tst_VakOutflowControl::amountLockedWhilePressRuns()
{
    QFETCH(QString, feeType);
    QFETCH(double, fee);

    configure(feeType, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"));
    slowDown(service, "GET", "/v1/user", 1000 * ZubCommon::TimeOutScale);
    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    QTest::keyClicks(edit, QStringLiteral("250"));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");

    bool typedWhileWaiting = false;
    QTimer typing;
    connect(&typing, &QTimer::timeout, this, [&] {
        if (service.countTo("/v1/user") < 1)
            return;
        typing.stop();
        typedWhileWaiting = !ok->isEnabled();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("300"));
    });
    typing.start(5);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(typedWhileWaiting);

    const auto sent = service.requestsTo("/v1/outflow");
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(QString::fromStdString(sent[0].body), QStringLiteral("amount=250"));
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 250 - fee);
    QCOMPARE(edit->text(), QStringLiteral("250"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), QStringLiteral("出金完成:￥250"));
    // Typing works again once the press is over.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("300"));
    QCOMPARE(edit->text(), QStringLiteral("300"));
}

void tst_VakOutflowControl::ruleChangedWhileOpen_data()
{
    // The rule the service has at the press; the page opened under 1 % (￥2.00 on ￥200).
    QTest::addColumn<QString>("feeType");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("feeLine"); // after the press
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("sentAtPress");
    QTest::addColumn<int>("sentAtNext"); // in all, after the user's next press
    QTest::addColumn<double>("fee");     // charged

    QTest::newRow("percentage raised") << "0"
                                       << "5"
                                       << "2"
                                       << "*手续费￥10.00; 请确保当前余额大于￥210.00" << FeeChanged << 0 << 1 << 10.0;
    QTest::newRow("fixed fee instead") << "1"
                                       << "1"
                                       << "3"
                                       << "*手续费￥3.00; 请确保当前余额大于￥203.00" << FeeChanged << 0 << 1 << 3.0;
    QTest::newRow("raised past the balance") << "0"
                                             << "500"
                                             << "2"
                                             << "*手续费￥1000.00; 请确保当前余额大于￥1200.00"
                                             << "余额不足扣手续费" << 0 << 0 << 0.0;
    QTest::newRow("not readable at the press") << "one"
                                               << "1"
                                               << "2"
                                               << "*手续费￥2.00; 请确保当前余额大于￥202.00"
                                               << "网络出错或无权限" << 0 << 0 << 0.0;
    QTest::newRow("another rule, the same fee") << "1"
                                                << "1"
                                                << "2"
                                                << "*手续费￥2.00; 请确保当前余额大于￥202.00"
                                                << "" << 1 << 1 << 2.0;
    // 2.002 is the ￥2.00 on screen, and the fee taken.
    QTest::newRow("a change below a cent") << "0"
                                           << "1.001"
                                           << "2"
                                           << "*手续费￥2.00; 请确保当前余额大于￥202.00"
                                           << "" << 1 << 1 << 2.0;
}

// The service's fee rule changes while the page is open: OK reads it again with the profile, and
// a fee other than the one on screen is shown and nothing sent; the user's next press is judged
// by it.
void tst_VakOutflowControl::ruleChangedWhileOpen()
{
    QFETCH(QString, feeType);
    QFETCH(QString, percent);
    QFETCH(QString, fixed);
    QFETCH(QString, feeLine);
    QFETCH(QString, error);
    QFETCH(int, sentAtPress);
    QFETCH(int, sentAtNext);
    QFETCH(double, fee);

    VakOutflowControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    QTest::keyClicks(part<QLineEdit>(&page, "lineEdit"), QStringLiteral("200"));
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥2.00; 请确保当前余额大于￥202.00"));

    configure(feeType, percent, fixed, QStringLiteral("100"));
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(service.countTo("/v1/outflow"), sentAtPress);
    QCOMPARE(part<QLabel>(&page, "labelHandleAmount")->text(), feeLine);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);

    nextPress(okOrFinish(&page));
    QCOMPARE(service.countTo("/v1/outflow"), sentAtNext);
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), sentAtNext ? 1000.0 - 200 - fee : 1000.0);
}

void tst_VakOutflowControl::withdrawalNotAnswered_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("connection refused") << true << "网络出错或无权限";
    QTest::newRow("connection dropped after the request") << false << "出金结果未知,请查看余额和资金流水";
}

// A withdrawal without an answer, after the profile came. Refused before it left, it was
// certainly not made: the failure text, and OK makes it once the service answers again. The
// service makes it but its answer is lost: one request for a double click, the page says the
// result is unknown (not a failure), offers no second try, and shows the balance read again.
void tst_VakOutflowControl::withdrawalNotAnswered()
{
    QFETCH(bool, refused);
    QFETCH(QString, text);
    std::unique_ptr<zubtest::ConnectionsRefused> down;
    if (refused) {
        down = std::make_unique<zubtest::ConnectionsRefused>(ZubCommon::Instance->netOutflow());
    } else {
        sim::Fault lost;
        lost.dropAfter = true;
        lost.times = 1;
        service.server.setFault("POST", "/v1/outflow", lost);
    }
    VakOutflowControl page;
    QSignalSpy inDoubt(&page, &VakOutflowControl::onOutflowInDoubt);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(readsDone(&page));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("300"));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    if (refused) {
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QString());
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), text);
        QCOMPARE(service.countTo("/v1/outflow"), 0);
        QCOMPARE(inDoubt.count(), 0);
        QVERIFY(ok->isVisible());
        QVERIFY(ok->isEnabled());
        QVERIFY(!part<QWidget>(&page, "pushButtonFinish")->isVisible());
        // The service answers again: the same OK makes the withdrawal.
        down.reset();
        nextPress(ok);
        QCOMPARE(service.countTo("/v1/outflow"), 1);
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), QStringLiteral("出金完成:￥300"));
        QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 300 - 3);
        return;
    }
    // A double click as the window system delivers it: its second press comes as a double click.
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::mouseDClick(okOrFinish(&page), Qt::LeftButton);
    QTest::mouseRelease(okOrFinish(&page), Qt::LeftButton);
    QVERIFY(page.isVisible());
    QCOMPARE(service.countTo("/v1/outflow"), 1);
    QCOMPARE(service.trading->balance(QStringLiteral("demo")), 1000.0 - 300 - 3);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelOutError")), text);
    QVERIFY(!ok->isVisible());
    QVERIFY(part<QWidget>(&page, "pushButtonFinish")->isVisible());
    QCOMPARE(inDoubt.count(), 1);
    QCOMPARE(part<QLabel>(&page, "labelCanMoney")->text(), QStringLiteral("￥697.00"));
}

void tst_VakOutflowControl::rendering()
{
    // A large amount typed against a large balance: the amount line must stay whole.
    setBalance(service, 99755.5);
    ZubTest::ApplicationStyle style;
    BaseDialog frame;
    VakOutflowControl page;
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(readsDone(&page));
    QCOMPARE(frame.windowTitle(), QStringLiteral("出金"));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("200000"));
    QCOMPARE(part<QLabel>(&page, "labelCanMoney")->text(), QStringLiteral("￥99755.50"));
    ZubTest::renderScreen(&frame, QStringLiteral("withdrawal-entering"));
    ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    ZubTest::renderScreen(&frame, QStringLiteral("withdrawal-done"));
    ZUB_VERIFY_READABLE(&frame, buttonColourPairs());
    // The profile does not come: the network message beside the amount.
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("100"));
    dropAll(service, "GET", "/v1/user");
    nextPress(part<QPushButton>(&page, "pushButtonOK"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QStringLiteral("网络出错或无权限"));
    ZubTest::renderScreen(&frame, QStringLiteral("withdrawal-profile-unanswered"));
    ZUB_VERIFY_READABLE(&frame, buttonColourPairs());

    // An amount typed while the service holds the fee settings: the fee is not known.
    reset(service);
    const int timeOut = 1000 * ZubCommon::TimeOutScale;
    PageRead::setTimeOut(timeOut);
    for (const char *path : Configs)
        slowDown(service, "GET", path, 3 * timeOut);
    BaseDialog stalledFrame;
    VakOutflowControl stalledPage;
    stalledFrame.AddMainControl(&stalledPage);
    stalledFrame.SetButtonsVisableFlags(5);
    stalledFrame.show();
    part<QLineEdit>(&stalledPage, "lineEdit")->setText(QStringLiteral("100"));
    QVERIFY(readsDone(&stalledPage));
    QCOMPARE(part<QLabel>(&stalledPage, "labelHandleAmount")->text(), QStringLiteral("*手续费￥--"));
    ZubTest::renderScreen(&stalledFrame, QStringLiteral("withdrawal-fee-not-known"));
    ZUB_VERIFY_READABLE(&stalledFrame, buttonColourPairs());
    PageRead::setTimeOut(0);
    QVERIFY(service.server.waitForCarriedOut(service.server.requests().size(), 60000));

    // The service answers again and OK reads the fee rule: its fee is shown, nothing is sent.
    service.server.clearFaults();
    QTest::mouseClick(part<QPushButton>(&stalledPage, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(service.countTo("/v1/outflow"), 0);
    QCOMPARE(part<QLabel>(&stalledPage, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥1.00; 请确保当前余额大于￥101.00"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&stalledPage, "labelError")), FeeChanged);
    ZubTest::renderScreen(&stalledFrame, QStringLiteral("withdrawal-fee-read-at-ok"));
    ZUB_VERIFY_READABLE(&stalledFrame, buttonColourPairs());

    // The rule changed while the page was open: OK shows the new fee and sends nothing.
    configure(QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("100"));
    nextPress(part<QPushButton>(&stalledPage, "pushButtonOK"));
    QCOMPARE(service.countTo("/v1/outflow"), 0);
    QCOMPARE(part<QLabel>(&stalledPage, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥5.00; 请确保当前余额大于￥105.00"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&stalledPage, "labelError")), FeeChanged);
    ZubTest::renderScreen(&stalledFrame, QStringLiteral("withdrawal-fee-changed-at-ok"));
    ZUB_VERIFY_READABLE(&stalledFrame, buttonColourPairs());

    // A fixed fee with a half cent, shown as the whole cents taken; the balance is a cent short.
    configure(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1.545"), QStringLiteral("100"));
    setBalance(service, 101.54);
    BaseDialog fixedFrame;
    VakOutflowControl fixedPage;
    fixedFrame.AddMainControl(&fixedPage);
    fixedFrame.SetButtonsVisableFlags(5);
    fixedFrame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixedFrame));
    QVERIFY(readsDone(&fixedPage));
    part<QLineEdit>(&fixedPage, "lineEdit")->setText(QStringLiteral("100"));
    QTest::mouseClick(part<QPushButton>(&fixedPage, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(part<QLabel>(&fixedPage, "labelHandleAmount")->text(),
             QStringLiteral("*手续费￥1.55; 请确保当前余额大于￥101.55"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&fixedPage, "labelError")), QStringLiteral("余额不足扣手续费"));
    ZubTest::renderScreen(&fixedFrame, QStringLiteral("withdrawal-fixed-fee-half-cent"));
    ZUB_VERIFY_READABLE(&fixedFrame, buttonColourPairs());
}

QTEST_MAIN(tst_VakOutflowControl)
#include "tst_vakoutflowcontrol.moc"
