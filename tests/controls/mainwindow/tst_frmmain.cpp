// The main window against the simulated service: its form, the edition and account rules,
// currency, navigation, clocks, the update check, screen sizes, the hidden keys, the
// shutdown of every worker thread and how it looks after a login.

#include "mainwindowtestsupport.h"

#include "readabilitycheck.h"
#include "slowbuild.h"
#include "statuslabel.h"
#include "stylewarnings.h"

#include <deskrectthread.h>
#include <frmmain.h>
#include <iconhelper.h>
#include <pnumlabel.h>
#include <pqpushbutton.h>
#include <quorinbtmcontrol.h>
#include <quorinmaincontrol.h>
#include <rmblabel.h>
#include <vakbookscntrol.h>
#include <vakcachehelper.h>
#include <vakcichuandancontrol.h>
#include <vakdingdanthread.h>
#include <vakhqtablelist.h>
#include <vakloggerhelper.h>
#include <vakpricethread.h>
#include <vakqoutethread.h>
#include <vaksystemhelper.h>
#include <vakusercentercontrol.h>
#include <vakuserinfocontrol.h>
#include <vakuserinfothread.h>
#include <zubclock.h>
#include <zubdotnet.h>
#include <zubscreeninfo.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>

#include "../../utility/messagecapture.h"

using namespace mainwindowtest;

namespace {
// A round of the account poller against the service, on a busy machine: it ends a stuck wait only.
constexpr int kRoundMs = 10000 * ZubTest::SlowBuildFactor;
const QString kOrdinaryUser = QStringLiteral("member01");
const QString kDemoUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("secret1");
const char *const kMoneyLabels[] = {
    "labelAmount",       "labelAmountBtm",       "labelCiChuangYingKui", "labelCiChuangYingKuiBtm",
    "labelXiaDangZongE", "labelXiaDangZongEBtm", "labelCiCangZongE",     "labelCiCangZongEBtm"};

QStringList repeated(const QString &text, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << text;
    return out;
}

// The order panel's texts and controls that the trading page shows at once at every window size.
const QStringList kOrderPanel{QStringLiteral("label"),
                              QStringLiteral("labelInOutPricePencent"),
                              QStringLiteral("label_3"),
                              QStringLiteral("labelInOutPrice"),
                              QStringLiteral("labelCycle"),
                              QStringLiteral("comboBoxCycle"),
                              QStringLiteral("label_7"),
                              QStringLiteral("comboBoxAmounts"),
                              QStringLiteral("pushButtonBuy_zhang"),
                              QStringLiteral("pushButtonBuy_die")};

bool hidden(const QWidget *w)
{
    return !w->isVisibleTo(w->window());
}

// What each watched button shows the first time it is painted: its text, its width and the width
// its text and style ask for at that moment.
class FirstPaints : public QObject
{
public:
    struct Paint
    {
        QString text;
        int width = 0;
        int wanted = 0;
    };
    QMap<QObject *, Paint> first;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !first.contains(watched))
            if (auto *b = qobject_cast<QPushButton *>(watched))
                first.insert(watched, {b->text(), b->width(), b->sizeHint().width()});
        return false;
    }
};
} // namespace

class tst_FrmMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void editionFlags_data();
    void editionFlags();
    void accountTypeButtons_data();
    void accountTypeButtons();
    void currency_data();
    void currency();
    void figures();
    void figuresKeptWhenRequestFails();
    void balanceOnlyFromANumber_data();
    void balanceOnlyFromANumber();
    void navigation();
    void fundFlowFromEitherPage_data();
    void fundFlowFromEitherPage();
    void savedNicknameShown_data();
    void savedNicknameShown();
    void todaysDealsFollowThePlayType();
    void positionsOfEachPlayTypeKept();
    void connectionState();
    void clocks();
    void updateRounds_data();
    void updateRounds();
    void minimumSize_data();
    void minimumSize();
    void screenWatcherRefitsMaximised();
    void tradeAreaHeight_data();
    void tradeAreaHeight();
    void f12Timing_data();
    void f12Timing();
    void f12TraceIsRedacted();
    void escapeKeepsWindow();
    void shutdownStopsEveryThread();
    void shutdownEndsPendingRequests_data();
    void shutdownEndsPendingRequests();
    void rendering_data();
    void rendering();
    void statusLinesWhole_data();
    void statusLinesWhole();
    void periodButtonsWholeFromTheFirstPaint_data();
    void periodButtonsWholeFromTheFirstPaint();

private:
    frmMain *openWindow(bool show = true);

    Service service;
    std::unique_ptr<frmMain> window;
};

// One screen whose work area is `available`, under a task bar 40 pixels high.
// Clicks the trading page's button of a play type, as the user does.
static void clickPlayTypeButton(QWidget *trading, int type)
{
    QLayout *buttons = part<QLayout>(trading, "horizontalLayoutPlayTypeButtons");
    for (int i = 0; i < buttons->count(); ++i) {
        auto *b = qobject_cast<PQPushButton *>(buttons->itemAt(i)->widget());
        if (b && b->value == type) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    }
    QFAIL("no such play-type button");
}

static ZubScreenState useOneScreen(const QSize &available)
{
    ZubScreenState desk;
    desk.geometry = QRect(QPoint(0, 0), available + QSize(0, 40));
    desk.available = QRect(QPoint(0, 0), available);
    desk.count = 1;
    ZubScreenInfo::instance()->setOverride(desk);
    return desk;
}

void tst_FrmMain::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(service.start());
    useServiceForSideChannels(service);
    QVERIFY(!service.trading->addUser(kOrdinaryUser, kPassword, 25000, 1).isEmpty());
}

void tst_FrmMain::cleanupTestCase()
{
    frmMain::setUpdateListUrl(QString());
    service.stop();
}

void tst_FrmMain::init()
{
    ZubCommon::Instance->running = true;
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
    ZubCommon::Instance->setSimulateBalanceType(-1);
    ZubCommon::Instance->getLoginSettings()->balanceType = 0;
    ZubScreenInfo::instance()->clearOverride();
    service.server.clearFaults();
    service.server.clearReplies();
    service.server.clearRequests();
    QVERIFY(loginAs(kOrdinaryUser, kPassword));
}

void tst_FrmMain::cleanup()
{
    window.reset();
    // A row that saved a nickname: the user is greeted by the user name again.
    if (!service.trading->user(kOrdinaryUser).value(QStringLiteral("name")).toString().isEmpty())
        QCOMPARE(ZubCommon::Instance->SaveUserInfo(QString(), QStringLiteral("male"), QString(), QString(), QString(),
                                                   QString(), QString(), QString(), QString(), QString(), QString(),
                                                   QString()),
                 QString());
    ZubClock::setSource({});
    ZubCommon::Instance->setNetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ZubCommon::Instance->openDebug(false);
}

frmMain *tst_FrmMain::openWindow(bool show)
{
    window = std::make_unique<frmMain>();
    if (show) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("main window not exposed");
    }
    return window.get();
}

void tst_FrmMain::form()
{
    frmMain *w = openWindow(false);
    QCOMPARE(w->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(w->minimumSize(), QSize(998, 580));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->windowTitle(), VakSystemHelper::Instance->getSystemName(ZubCommon::Instance->getSystemId()));
    auto *combo = part<QComboBox>(w, "comboBox");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("人民币,CNY"));
    QCOMPARE(combo->itemText(1), QStringLiteral("美元,USD"));
    QVERIFY(!combo->isEnabled());
    // The trading page shows first; the menu buttons that lead nowhere are gone.
    QCOMPARE(part<QStackedWidget>(w, "stackedWidget")->count(), 2);
    QCOMPARE(part<QStackedWidget>(w, "stackedWidget")->currentIndex(), 0);
    QVERIFY(part<PTextButton>(w, "pushButtonHome")->selected);
    for (const char *name : {"labelClosing", "pushButtonHideUserInfo", "widgetStatus", "labelCustomTime",
                             "pushButtonDingDan", "pushButtonZiChang", "btnMenu", "labelNetStatus", "labelUpdateTip"})
        QVERIFY2(part<QWidget>(w, name)->isHidden(), name);
    QVERIFY(!part<QWidget>(w, "pushButtonZiChang")->isEnabled());
    for (const char *name :
         {"pushButtonLiuShui", "pushButtonZhangHu", "pushButtonRuJing", "pushButtonChongZhi", "pushButtonChuJin"})
        QVERIFY2(!part<PTextButton>(w, name)->selectable, name);
    QCOMPARE(part<QLabel>(w, "labelUserType")->text(), QStringLiteral("[普通用户]"));
    QCOMPARE(part<QLabel>(w, "labelUserName")->text(), kOrdinaryUser);
    QCOMPARE(part<QLabel>(w, "labelServiceInfo")->text(), QString());
    QCOMPARE(part<QPushButton>(w, "btnMenu_Close")->text(), QString(QChar(0xF00D)));
    QCOMPARE(part<QPushButton>(w, "btnMenu_Min")->text(), QString(QChar(0xF068)));
    // It starts maximised over the available desktop.
    QCOMPARE(part<QPushButton>(w, "btnMenu_Max")->text(), QString(QChar(0xF079)));
    QCOMPARE(part<QPushButton>(w, "btnMenu_Max")->toolTip(), QStringLiteral("还原"));
}

void tst_FrmMain::editionFlags_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("splitter");
    QTest::addColumn<bool>("topFunds");
    QTest::addColumn<bool>("bottomFunds");
    QTest::addColumn<bool>("pageButtons");
    QTest::addColumn<bool>("onlyFundsTotal");
    // Flag strings of the edition table: 0 resizable main areas, 1 top funds, 2 bottom funds,
    // 4 the page buttons of the menu row.
    QTest::newRow("250000 0100001101") << 250000 << false << true << false << false << false;
    QTest::newRow("310000 1101101010") << 310000 << true << true << false << true << false;
    QTest::newRow("510000 1011111010") << 510000 << true << false << true << true << false;
    QTest::newRow("400000 only the total below") << 400000 << true << false << true << true << true;
    QTest::newRow("no flags of its own 1011101010") << 123456 << true << false << true << true << false;
}

void tst_FrmMain::editionFlags()
{
    QFETCH(int, edition);
    QFETCH(bool, splitter);
    QFETCH(bool, topFunds);
    QFETCH(bool, bottomFunds);
    QFETCH(bool, pageButtons);
    QFETCH(bool, onlyFundsTotal);

    ZubCommon::Instance->setSimulateSystemId(edition);
    frmMain *w = openWindow();
    QCOMPARE(!hidden(part<QWidget>(w, "groupBoxUserInfoDetail")), topFunds);
    QCOMPARE(!hidden(part<QWidget>(w, "widgetUserInfo")), bottomFunds);
    for (const char *name : {"pushButtonHome", "pushButtonUserCenter", "labelSP3"})
        QCOMPARE(!hidden(part<QWidget>(w, name)), pageButtons);
    auto *split = w->findChild<QSplitter *>();
    QCOMPARE(split != nullptr, splitter);
    if (splitter) {
        QCOMPARE(split->orientation(), Qt::Vertical);
        QCOMPARE(split->widget(0), part<QWidget>(w, "stackedWidget"));
        QCOMPARE(split->widget(1), part<QWidget>(w, "widgetTrade"));
        QCOMPARE(part<QWidget>(w, "widgetTrade")->maximumHeight(), 16777215);
    }
    // Without the top box the title bar grows and the edition mark with it.
    QCOMPARE(part<QWidget>(w, "widget_title")->minimumHeight(), topFunds ? 30 : 42);
    QCOMPARE(part<QLabel>(w, "lab_Ico")->font().pointSize(), topFunds ? 12 : 16);
    for (const char *name :
         {"labelCiChuangYingKuiBtmTip", "labelCiChuangYingKuiBtm", "labelXiaDangZongBiBtmTip", "labelXiaDangZongBiBtm",
          "labelXiaDangZongEBtmTip", "labelXiaDangZongEBtm", "labelCiCangZongEBtmTip", "labelCiCangZongEBtm"})
        QCOMPARE(part<QWidget>(w, name)->isHidden(), onlyFundsTotal);
    QVERIFY(!part<QWidget>(w, "labelAmountBtm")->isHidden());
    // The title spells the edition's name with a blank after each character.
    const QString name = VakSystemHelper::Instance->getSystemName(edition);
    QCOMPARE(part<QLabel>(w, "lab_Title")->text().remove(QLatin1Char(' ')), QString(name).remove(QLatin1Char(' ')));
    QCOMPARE(part<QLabel>(w, "lab_Title")->text().length(), name.length() * 2);
    // With top funds switched off, going home keeps the box hidden.
    w->SwitchMainControl(1);
    QCOMPARE(!hidden(part<QWidget>(w, "groupBoxUserInfoDetail")), topFunds);
}

void tst_FrmMain::accountTypeButtons_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("moneyButtons");
    QTest::addColumn<QString>("typeText");
    QTest::newRow("ordinary") << kOrdinaryUser << kPassword << true << QStringLiteral("[普通用户]");
    QTest::newRow("simulated") << kDemoUser << QStringLiteral("demo123") << false << QStringLiteral("[模拟用户]");
}

void tst_FrmMain::accountTypeButtons()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, moneyButtons);
    QFETCH(QString, typeText);

    QVERIFY(loginAs(user, password));
    frmMain *w = openWindow(false);
    QCOMPARE(part<QLabel>(w, "labelUserType")->text(), typeText);
    // A simulated account has neither button, already before the first show.
    QCOMPARE(!part<QWidget>(w, "pushButtonChongZhi")->isHidden(), moneyButtons);
    QCOMPARE(!part<QWidget>(w, "pushButtonChuJin")->isHidden(), moneyButtons);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(part<QWidget>(w, "pushButtonChongZhi")->isVisible(), moneyButtons);
    QCOMPARE(part<QWidget>(w, "pushButtonChuJin")->isVisible(), moneyButtons);
}

void tst_FrmMain::currency_data()
{
    QTest::addColumn<int>("balanceType");
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("moneyType");
    QTest::newRow("CNY") << 0 << 0 << QStringLiteral("￥") << int(VakMoneyRMB);
    QTest::newRow("USD") << 1 << 1 << QStringLiteral("$") << int(VakMoneyUSD);
    QTest::newRow("beyond the list falls back to CNY") << 4 << 0 << QStringLiteral("￥") << int(VakMoneyRMB);
    QTest::newRow("negative: no selection, no symbol") << -2 << -1 << QString() << -1;
}

void tst_FrmMain::currency()
{
    QFETCH(int, balanceType);
    QFETCH(int, comboIndex);
    QFETCH(QString, symbol);
    QFETCH(int, moneyType);

    // The previous test's currency must not leak into the negative row.
    ZubCommon::Instance->setCurrentMoneyType(VakMoneyHKD);
    ZubCommon::Instance->getLoginSettings()->balanceType = balanceType;
    frmMain *w = openWindow();
    QCOMPARE(part<QComboBox>(w, "comboBox")->currentIndex(), comboIndex);
    if (moneyType >= 0)
        QCOMPARE(ZubCommon::Instance->getCurrtentMoneyType(), moneyType);
    else
        QCOMPARE(ZubCommon::Instance->getCurrtentMoneyType(), int(VakMoneyHKD));

    w->onAmountChanged(25000);
    w->onUserTodayInfoChange(3, 1500, 420.5, 800);
    for (const char *name : kMoneyLabels) {
        auto *label = part<QLabel>(w, name);
        QTRY_VERIFY2(label->text().startsWith(symbol), qPrintable(QString::fromLatin1(name) + ": " + label->text()));
        if (symbol.isEmpty())
            QVERIFY2(label->text().at(0).isDigit(), qPrintable(QString::fromLatin1(name) + ": " + label->text()));
    }
}

void tst_FrmMain::figures()
{
    // The poller reports a balance only when it differs from the one it reported last, in
    // this process: start from one no earlier window has seen.
    QVERIFY(service.trading->setBalance(kOrdinaryUser, 24999.75));
    frmMain *w = openWindow();
    auto *amount = part<RMBLabel>(w, "labelAmount");
    auto *amountBtm = part<PNumLabel>(w, "labelAmountBtm");
    // The account poller brings the balance after the first show...
    QTRY_COMPARE_WITH_TIMEOUT(amount->money(), 24999.75, kRoundMs);
    QCOMPARE(amountBtm->targetValue(), 24999.75);
    // ...and again at once when the client asks for a fresh round.
    QVERIFY(service.trading->setBalance(kOrdinaryUser, 31250.5));
    ZubCommon::Instance->sendUpdateUserCountRequest();
    QTRY_COMPARE_WITH_TIMEOUT(amount->money(), 31250.5, kRoundMs);
    QTRY_COMPARE(amountBtm->currentValue(), 31250.5);
    QVERIFY(service.trading->setBalance(kOrdinaryUser, 25000));

    // Today's figures come by the same road, a loss as it is: to the window and the user centre.
    sim::Reply diary;
    diary.body = R"({"count":7,"bet":1500,"profit":-420.5,"hold":800})";
    diary.times = -1;
    service.server.pushReply("GET", "/v1/user/diary", diary);
    ZubCommon::Instance->sendUpdateUserCountRequest();
    QTRY_COMPARE_WITH_TIMEOUT(part<RMBLabel>(w, "labelCiChuangYingKui")->money(), -420.5, kRoundMs);
    QTRY_COMPARE(part<QLabel>(w, "labelTJinRiYingKui")->text(), QStringLiteral("￥-420.50"));
    QCOMPARE(part<RMBLabel>(w, "labelXiaDangZongE")->money(), 1500.0);
    QCOMPARE(part<RMBLabel>(w, "labelCiCangZongE")->money(), 800.0);
    QCOMPARE(part<QLabel>(w, "labelXiaDangZongBi")->text(), QStringLiteral("7"));
    QCOMPARE(part<QLabel>(w, "labelXiaDangZongBiBtm")->text(), QStringLiteral("7"));
    // The bottom labels take the top labels' texts and walk on to the same figures.
    for (const char *name : {"labelCiChuangYingKuiBtm", "labelXiaDangZongEBtm", "labelCiCangZongEBtm"})
        QCOMPARE(part<PNumLabel>(w, name)->text().at(0), QChar(0xFFE5));
    QTRY_COMPARE(part<PNumLabel>(w, "labelCiChuangYingKuiBtm")->currentValue(), -420.5);
    QTRY_COMPARE(part<PNumLabel>(w, "labelXiaDangZongEBtm")->currentValue(), 1500.0);
    QTRY_COMPARE(part<PNumLabel>(w, "labelCiCangZongEBtm")->currentValue(), 800.0);
    service.server.clearReplies();
}

void tst_FrmMain::balanceOnlyFromANumber_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<QJsonValue>("amount"); // undefined: the reply has no amount
    QTest::addColumn<double>("shown");
    // Each row starts from a balance of its own: the poller reports only a changed balance.
    QTest::newRow("null") << 24101.25 << QJsonValue(QJsonValue::Null) << 24101.25;
    QTest::newRow("partly a number") << 24102.25 << QJsonValue(QStringLiteral("12abc")) << 24102.25;
    QTest::newRow("no amount") << 24103.25 << QJsonValue(QJsonValue::Undefined) << 24103.25;
    QTest::newRow("number as text") << 24104.25 << QJsonValue(QStringLiteral("31250.5")) << 31250.5;
    QTest::newRow("number") << 24105.25 << QJsonValue(31250.75) << 31250.75;
}

void tst_FrmMain::balanceOnlyFromANumber()
{
    QFETCH(double, before);
    QFETCH(QJsonValue, amount);
    QFETCH(double, shown);

    QVERIFY(service.trading->setBalance(kOrdinaryUser, before));
    frmMain *w = openWindow();
    auto *balance = part<RMBLabel>(w, "labelAmount");
    auto *centre = part<QLabel>(w, "labelHYuE");
    QTRY_COMPARE_WITH_TIMEOUT(balance->money(), before, kRoundMs);
    QTRY_COMPARE(centre->text(), QStringLiteral("￥%1").arg(before, 0, 'f', 2));

    // The account reply, as the service gives it, with the row's amount.
    QJsonObject account = service.trading->user(kOrdinaryUser);
    if (amount.isUndefined())
        account.remove(QStringLiteral("amount"));
    else
        account.insert(QStringLiteral("amount"), amount);
    sim::Reply reply;
    reply.body = QJsonDocument(account).toJson(QJsonDocument::Compact).toStdString();
    reply.times = -1;
    service.server.pushReply("GET", "/v1/user", reply);
    // A count no round has shown yet marks the end of a round that read the reply above.
    sim::Reply diary;
    diary.body = R"({"count":41,"bet":0,"profit":0,"hold":0})";
    diary.times = -1;
    service.server.pushReply("GET", "/v1/user/diary", diary);
    ZubCommon::Instance->sendUpdateUserCountRequest();
    QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(w, "labelXiaDangZongBiBtm")->text(), QStringLiteral("41"), kRoundMs);
    QTRY_COMPARE(part<QLabel>(w, "labelTJinRiChiCuang")->text(), QStringLiteral("41"));

    QCOMPARE(balance->money(), shown);
    QCOMPARE(centre->text(), QStringLiteral("￥%1").arg(shown, 0, 'f', 2));
    service.server.clearReplies();
    QVERIFY(service.trading->setBalance(kOrdinaryUser, 25000));
}

void tst_FrmMain::figuresKeptWhenRequestFails()
{
    // The last good rounds bring today's figures from the service. Set on the window directly
    // instead, they would be overwritten by the figures of a round still under way, whose
    // balance the window may already show: a round sends the balance first.
    QVERIFY(service.trading->setBalance(kOrdinaryUser, 24321.5));
    sim::Reply diary;
    diary.body = R"({"count":7,"bet":1500,"profit":-420.5,"hold":800})";
    diary.times = -1;
    service.server.pushReply("GET", "/v1/user/diary", diary);
    frmMain *w = openWindow();
    auto *amount = part<RMBLabel>(w, "labelAmount");
    QTRY_COMPARE_WITH_TIMEOUT(amount->money(), 24321.5, kRoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(w, "labelXiaDangZongBiBtm")->text(), QStringLiteral("7"), kRoundMs);

    // Today's figures cannot be had; the balance still comes, three rounds in a row. The first
    // may have been under way when the requests began to fail; the second began after, and
    // what it sent the window arrived before the third balance.
    sim::Fault drop;
    drop.drop = true;
    service.server.setFault("GET", "/v1/user/diary", drop);
    for (double balance : {26000.25, 27000.5, 28000.75}) {
        QVERIFY(service.trading->setBalance(kOrdinaryUser, balance));
        ZubCommon::Instance->sendUpdateUserCountRequest();
        QTRY_COMPARE_WITH_TIMEOUT(amount->money(), balance, kRoundMs);
    }
    QCOMPARE(part<QLabel>(w, "labelXiaDangZongBiBtm")->text(), QStringLiteral("7"));
    QCOMPARE(part<RMBLabel>(w, "labelCiChuangYingKui")->money(), -420.5);
    QCOMPARE(part<PNumLabel>(w, "labelCiChuangYingKuiBtm")->targetValue(), -420.5);
    QCOMPARE(part<PNumLabel>(w, "labelXiaDangZongEBtm")->targetValue(), 1500.0);
    service.server.clearFaults();
    service.server.clearReplies();
    QVERIFY(service.trading->setBalance(kOrdinaryUser, 25000));
}

void tst_FrmMain::navigation()
{
    frmMain *w = openWindow();
    auto *stack = part<QStackedWidget>(w, "stackedWidget");
    auto *home = part<PTextButton>(w, "pushButtonHome");
    auto *centre = part<PTextButton>(w, "pushButtonUserCenter");
    QWidget *trade = part<QWidget>(w, "widgetTrade");

    QTest::mouseClick(centre, Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 1);
    QVERIFY(centre->selected);
    QVERIFY(!home->selected);
    QVERIFY(trade->isHidden());
    QVERIFY(part<QWidget>(w, "groupBoxUserInfoDetail")->isHidden());

    QTest::mouseClick(home, Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(home->selected);
    QVERIFY(!centre->selected);
    QVERIFY(trade->isVisible());

    // Values other than the two pages only deselect and show the trade area.
    QTest::mouseClick(centre, Qt::LeftButton);
    w->SwitchMainControl(2);
    QCOMPARE(stack->currentIndex(), 1);
    QVERIFY(!home->selected);
    QVERIFY(!centre->selected);
    QVERIFY(trade->isVisible());
}

void tst_FrmMain::fundFlowFromEitherPage_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("main page") << QStringLiteral("pushButtonHome");
    QTest::newRow("user centre") << QStringLiteral("pushButtonUserCenter");
}

// 流水 shows the main page with the fund flow in its bottom area, from whichever page: only 主界面 lit.
void tst_FrmMain::fundFlowFromEitherPage()
{
    QFETCH(QString, from);
    frmMain *w = openWindow();
    auto *home = part<PTextButton>(w, "pushButtonHome");
    auto *centre = part<PTextButton>(w, "pushButtonUserCenter");
    auto *bottom = w->findChild<QuorinBtmControl *>();
    QTest::mouseClick(part<PTextButton>(w, qPrintable(from)), Qt::LeftButton);

    QTest::mouseClick(part<PTextButton>(w, "pushButtonLiuShui"), Qt::LeftButton);
    QCOMPARE(part<QStackedWidget>(w, "stackedWidget")->currentIndex(), 0);
    QVERIFY(home->selected);
    QVERIFY(!centre->selected);
    QVERIFY(part<QWidget>(w, "widgetTrade")->isVisible());
    QCOMPARE(bottom->currentKind(), FormBtnFundFlow);
    QVERIFY(w->findChild<VakBooksCntrol *>()->isVisible());
}

// A nickname saved on the trading page's 账户 tab: from the save's answer on, the title bar greets
// the user by it and the user centre's fund flow names the user by it. A refused save changes
// neither. A save whose answer was lost after the service took it: the account poller's next read
// brings the name to both.
void tst_FrmMain::savedNicknameShown_data()
{
    QTest::addColumn<QString>("save"); // "answered", "refused" or "answer lost"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::newRow("save answered") << "answered"
                                   << "李四"
                                   << "修改完成";
    QTest::newRow("save refused") << "refused" << kOrdinaryUser << "昵称不可用";
    QTest::newRow("save taken, its answer lost") << "answer lost"
                                                 << "李四"
                                                 << "未收到服务器回复,修改结果未知,请稍后查看";
}

void tst_FrmMain::savedNicknameShown()
{
    QFETCH(QString, save);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    frmMain *w = openWindow();
    auto *greeting = part<QLabel>(w, "labelUserName");
    QCOMPARE(greeting->text(), kOrdinaryUser);
    QTest::mouseClick(part<PTextButton>(w, "pushButtonUserCenter"), Qt::LeftButton);
    auto *flow = part<QTableWidget>(w->findChild<VakUserCenterControl *>(), "tableWidget");
    QTRY_VERIFY(flow->rowCount() >= 2 && flow->isEnabled());
    QCOMPARE(flow->item(0, 2)->text(), kOrdinaryUser);

    QTest::mouseClick(part<PTextButton>(w, "pushButtonHome"), Qt::LeftButton);
    auto *bottom = w->findChild<QuorinBtmControl *>();
    bottom->switchControl(FormBtnAccount);
    auto *account = bottom->findChild<VakUserInfoControl *>();
    QVERIFY(account && account->isVisible());
    QTRY_COMPARE(part<QLineEdit>(account, "lineEditUserName")->text(), kOrdinaryUser);
    QTRY_VERIFY(part<QPushButton>(account, "pushButtonSaveinfo")->isEnabled());
    part<QLineEdit>(account, "lineEditName")->setText(QStringLiteral("李四"));
    part<QComboBox>(account, "comboBoxBank")->setCurrentIndex(1);
    part<QLineEdit>(account, "lineEditBankaccount")->setText(QStringLiteral("6228480000000000"));
    part<QLineEdit>(account, "lineEditBankholder")->setText(QStringLiteral("李四"));
    part<QLineEdit>(account, "lineEditBankbranch")->setText(QStringLiteral("西湖支行"));
    if (save == QLatin1String("refused")) {
        sim::Reply refusal;
        refusal.status = 400;
        refusal.body = R"({"error_code":400,"error":"昵称不可用"})";
        refusal.contentType = "application/json; charset=utf-8";
        service.server.pushReply("POST", "/v1/user", refusal);
    } else if (save == QLatin1String("answer lost")) {
        sim::Fault lost;
        lost.dropAfter = true;
        service.server.setFault("POST", "/v1/user", lost);
    }
    QTest::mouseClick(part<QPushButton>(account, "pushButtonSaveinfo"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(part<QLabel>(account, "labelError")), message);
    if (save == QLatin1String("answer lost")) {
        service.server.clearFaults();
        QCOMPARE(service.trading->user(kOrdinaryUser).value(QStringLiteral("name")).toString(), shown);
        VakUserInfoThread::Instance->setUpdateNow();
        QTRY_COMPARE(greeting->text(), shown);
        QTRY_COMPARE(flow->item(0, 2)->text(), shown);
    }
    QCOMPARE(greeting->text(), shown);
    QCOMPARE(flow->item(0, 2)->text(), shown);
    QTest::mouseClick(part<PTextButton>(w, "pushButtonUserCenter"), Qt::LeftButton);
    QCOMPARE(flow->item(0, 2)->text(), shown);
    QCOMPARE(greeting->text(), shown);
}

// Today's deals list the play type the trading page shows: a play-type change asks for that
// type's deals at once.
void tst_FrmMain::todaysDealsFollowThePlayType()
{
    // A settled short-term deal and a settled sixty-seconds deal.
    QStringList deals;
    for (int mode : {int(PlayTypeShortTerm), int(PlayTypeSixtySeconds)}) {
        const QString id = ZubCommon::Instance->getOrderBuyReturnId(
            service.trading->tradeId(mode, QStringLiteral("FX"), QStringLiteral("EURUSD")), 1, QStringLiteral("100"),
            QStringLiteral("60"));
        QVERIFY(!id.isEmpty());
        QVERIFY(service.trading->expireOrder(id));
        deals << id;
    }
    frmMain *w = openWindow();
    auto *trading = w->findChild<QuorinMainControl *>();
    auto *bottom = w->findChild<QuorinBtmControl *>();
    QTableWidget *table = part<QTableWidget>(bottom->ordersTable(), "tableWidget");
    auto listed = [table] {
        QStringList ids;
        for (int r = 0; r < table->rowCount(); ++r)
            if (QTableWidgetItem *item = table->item(r, 0))
                ids << item->text();
        return ids;
    };
    auto clickPlayType = [trading](int type) { clickPlayTypeButton(trading, type); };
    QTest::mouseClick(bottom->tabButtons().at(1), Qt::LeftButton);
    QCOMPARE(bottom->currentKind(), FormBtnTodayDeals);

    clickPlayType(PlayTypeShortTerm);
    QTRY_VERIFY(listed().contains(deals.at(0)) && !listed().contains(deals.at(1)));
    const int asked = int(service.requestsTo("/v1/orders/today").size());
    clickPlayType(PlayTypeSixtySeconds);
    QTRY_VERIFY(listed().contains(deals.at(1)) && !listed().contains(deals.at(0)));
    const auto requests = service.requestsTo("/v1/orders/today");
    QVERIFY(int(requests.size()) > asked);
    const auto query = sim::parseQuery(requests.back().target);
    QCOMPARE(query.find(QStringLiteral("mode"))->second, QStringLiteral("2"));
}

// On 短期, two open positions are listed; 60秒 is listed next; then neither the orders list nor
// the offers can be read, and the user goes back to 短期. The positions page follows the click:
// it shows the two with 查询失败, and what its rows hold is the bar's 持仓总额; the buy side
// waits for the offers.
void tst_FrmMain::positionsOfEachPlayTypeKept()
{
    AppStyle style;
    useOneScreen(QSize(1600, 600));
    QStringList held;
    for (int direction : {0, 1})
        held << ZubCommon::Instance->getOrderBuyReturnId(
            service.trading->tradeId(PlayTypeShortTerm, QStringLiteral("FX"), QStringLiteral("EURUSD")), direction,
            QStringLiteral("50"), QStringLiteral("300"));
    QVERIFY(!held.contains(QString()));
    std::sort(held.begin(), held.end());
    service.trading->advance(2000); // confirmed
    frmMain *w = openWindow();
    // The smallest window the program allows.
    w->on_btnMenu_Max_clicked();
    w->setGeometry(QRect(QPoint(0, 0), QSize(998, 580)));
    QTRY_COMPARE(w->size(), QSize(998, 580));
    auto *trading = w->findChild<QuorinMainControl *>();
    auto *bottom = w->findChild<QuorinBtmControl *>();
    VakCiChuanDanControl *orders = bottom->ordersTable();
    QTableWidget *table = part<QTableWidget>(orders, "tableWidget");
    const int idColumn = orders->columns().id;
    const int amountColumn = orders->columns().amount;
    auto listed = [table, idColumn] {
        QStringList ids;
        for (int r = 0; r < table->rowCount(); ++r)
            if (QTableWidgetItem *item = table->item(r, idColumn))
                ids << item->text();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    auto clickPlayType = [trading](int type) { clickPlayTypeButton(trading, type); };
    QCOMPARE(bottom->currentKind(), FormBtnPositions);
    clickPlayType(PlayTypeShortTerm);
    QTRY_COMPARE_WITH_TIMEOUT(listed(), held, kRoundMs);
    const int asked = service.countTo("/v1/orders");
    clickPlayType(PlayTypeSixtySeconds);
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/orders") > asked, kRoundMs);
    // A report made after the sixty-second list was asked for comes after its answer.
    QSignalSpy reports(orders->poller(), &VakDingDanThread::loadDataFinish);
    QVERIFY(reports.wait(kRoundMs));
    QTRY_VERIFY_WITH_TIMEOUT(listed().isEmpty(), kRoundMs);
    QVERIFY(orders->poller()->listRead());

    sim::Fault down;
    down.drop = true;
    service.server.setFault("GET", "/v1/orders", down);
    service.server.setFault("GET", "/v1/trades", down);
    const int before = service.countTo("/v1/orders");
    clickPlayType(PlayTypeShortTerm);
    QCOMPARE(trading->getPlayType(), int(PlayTypeShortTerm));
    auto *message = part<QLabel>(orders, "labelError");
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), kRoundMs);
    QCOMPARE(message->text(), QStringLiteral("查询失败,请稍后重试"));
    QTRY_COMPARE_WITH_TIMEOUT(listed(), held, kRoundMs);
    // The positions asked for are the lit play type's.
    const auto lists = service.requestsTo("/v1/orders");
    QVERIFY(int(lists.size()) > before);
    const auto query = sim::parseQuery(lists.back().target);
    QCOMPARE(query.count(QStringLiteral("mode")), size_t(1));
    QCOMPARE(query.find(QStringLiteral("mode"))->second, QString::number(PlayTypeShortTerm));
    QVERIFY(!part<QPushButton>(trading, "pushButtonBuy_zhang")->isEnabled());
    QVERIFY(!part<QPushButton>(trading, "pushButtonBuy_die")->isEnabled());
    double rows = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        rows += table->item(r, amountColumn)->text().mid(1).toDouble();
    QCOMPARE(rows, 100.0);
    auto *total = part<PNumLabel>(w, "labelCiCangZongEBtm");
    QVERIFY(total->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(total->currentValue(), rows, kRoundMs);
    // What the user sees: the word, the rows (one at a time in the smallest window, the other
    // below it), the total in the bar.
    ZubTest::renderScreen(w, QStringLiteral("main-window-smallest-positions-not-read"));
    ZUB_VERIFY_READABLE(w, (QList<ZubTest::ReadabilityException>{
                               {QStringLiteral("frameBtns"), QColor(Qt::white), QColor(57, 173, 152)},
                               {QStringLiteral("frameChartBtns"), QColor(Qt::white), QColor(57, 173, 152)},
                               {QStringLiteral("pushButtonCancel"), QColor(Qt::white), QColor(134, 187, 55)},
                               {QStringLiteral("pushButtonBuy_die"), QColor(Qt::white), QColor(134, 187, 55)},
                               {QStringLiteral("labelNowPrice"), QColor(Qt::white), QColor(134, 187, 55)},
                               {QStringLiteral("tableWidget"), QColor(Qt::white), QColor(134, 187, 55)},
                               {QStringLiteral("tableWidget"), QColor(45, 56, 63), QColor(215, 54, 84)}}));
    service.server.clearFaults();
}

void tst_FrmMain::connectionState()
{
    frmMain *w = openWindow();
    QWidget *netStatus = part<QWidget>(w, "labelNetStatus");
    w->onHttpConnectTypeChanged(0, false);
    QVERIFY(netStatus->isVisible());
    QWidget *trading = part<QStackedWidget>(w, "stackedWidget")->widget(0);
    QVERIFY(!trading->isEnabled());
    // Another kind of connection changes nothing.
    w->onHttpConnectTypeChanged(1, true);
    QVERIFY(netStatus->isVisible());
    w->onHttpConnectTypeChanged(0, true);
    QVERIFY(!netStatus->isVisible());
    QVERIFY(trading->isEnabled());

    // The server refused the session's new login: said as such, not blamed on the network,
    // until a login gets through again.
    emit ZubCommon::Instance->onRenewalRefused(21302);
    auto *label = part<QLabel>(w, "labelNetStatus");
    QTRY_VERIFY(netStatus->isVisible());
    QCOMPARE(label->text().trimmed(), QStringLiteral("登录已失效,重新登录被拒绝:密码错误"));
    QVERIFY(!trading->isEnabled());
    w->onHttpConnectTypeChanged(0, true);
    QVERIFY(!netStatus->isVisible());
    QVERIFY(trading->isEnabled());
    w->onHttpConnectTypeChanged(0, false);
    QCOMPARE(label->text().trimmed(), QStringLiteral("网络异常,请检查网络设置"));
}

void tst_FrmMain::clocks()
{
    const qint64 local = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)).toMSecsSinceEpoch();
    ZubClock::setSource([local]() { return local; });
    service.trading->setClockFrozen(true);
    service.trading->setNow(local + 3600 * 1000 + 25 * 1000);
    ZubCommon::Instance->reSetServiceTime();

    frmMain *w = openWindow();
    QTRY_COMPARE(part<QLabel>(w, "labelLocalTime")->text(), QStringLiteral("2026/3/5 09:07:03"));
    QTRY_COMPARE(part<QLabel>(w, "labelServerTime")->text(), QStringLiteral("2026/3/5 10:07:28"));
    QCOMPARE(part<QLabel>(w, "labelCustomTime")->text(), QStringLiteral("2026-03-05 10:07:28"));

    // The local clock follows the client's time every tick.
    ZubClock::setSource([local]() { return local + 2000; });
    QTRY_COMPARE(part<QLabel>(w, "labelLocalTime")->text(), QStringLiteral("2026/3/5 09:07:05"));

    service.trading->setClockFrozen(false);
    service.trading->setNow(QDateTime::currentMSecsSinceEpoch());
    ZubCommon::Instance->reSetServiceTime();
}

void tst_FrmMain::updateRounds_data()
{
    QTest::addColumn<QStringList>("replies"); // scripted replies in order; "503" a server error
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("tip");
    QTest::newRow("empty array at once") << QStringList{QStringLiteral("[]")} << 1 << false;
    QTest::newRow("the service's own list") << QStringList() << 1 << false;
    QTest::newRow("an object every round") << repeated(QStringLiteral("{\"apps\":0}"), 5) << 5 << true;
    QTest::newRow("two failures, then a list")
        << QStringList{QStringLiteral("{}"), QStringLiteral("oops"), QStringLiteral("[{}]")} << 3 << false;
    QTest::newRow("server error every round") << repeated(QStringLiteral("503"), 5) << 5 << true;
}

void tst_FrmMain::updateRounds()
{
    QFETCH(QStringList, replies);
    QFETCH(int, requests);
    QFETCH(bool, tip);

    for (const QString &r : replies) {
        sim::Reply reply;
        if (r == QLatin1String("503")) {
            reply.status = 503;
            reply.contentType = "text/plain";
            reply.body = "Service Unavailable";
        } else {
            reply.body = r.toStdString();
        }
        service.server.pushReply("GET", "/apps/list", reply);
    }
    // The row runs the check itself: the window's own check, due a while after the window was
    // made, would add its requests to the count when the window takes that long to show.
    frmMain *w = openWindow(false);
    auto *scheduled = w->findChild<QTimer *>(QStringLiteral("updateCheckTimer"));
    QVERIFY(scheduled && scheduled->isActive());
    scheduled->stop();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->onRescTimerOut();
    QCOMPARE(service.countTo("/apps/list"), requests);
    QCOMPARE(part<QWidget>(w, "labelUpdateTip")->isVisible(), tip);
}

void tst_FrmMain::minimumSize_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("800 x 560") << QSize(800, 560) << QSize(780, 580);
    QTest::newRow("1920 x 1040") << QSize(1920, 1040) << QSize(998, 670);
    QTest::newRow("998 x 670 is not above") << QSize(998, 670) << QSize(780, 580);
    QTest::newRow("999 x 671") << QSize(999, 671) << QSize(998, 670);
    QTest::newRow("wide but low") << QSize(1600, 600) << QSize(998, 580);
}

void tst_FrmMain::minimumSize()
{
    QFETCH(QSize, available);
    QFETCH(QSize, minimum);

    frmMain *w = openWindow();
    ZubScreenState state;
    state.geometry = QRect(QPoint(0, 0), available + QSize(0, 30));
    state.available = QRect(QPoint(0, 0), available);
    state.count = 1;
    ZubScreenInfo::instance()->setOverride(state);
    // The watcher sees the new screen within its one-second round and the window adapts.
    QTRY_COMPARE_WITH_TIMEOUT(w->minimumSize(), minimum, 3000);
}

void tst_FrmMain::screenWatcherRefitsMaximised()
{
    frmMain *w = openWindow();
    ZubScreenState state;
    state.geometry = QRect(0, 0, 1280, 1024);
    state.available = QRect(0, 0, 1280, 984);
    state.count = 1;
    ZubScreenInfo::instance()->setOverride(state);
    QTRY_COMPARE_WITH_TIMEOUT(w->geometry(), state.available, 3000);
    auto *max = part<QPushButton>(w, "btnMenu_Max");
    QCOMPARE(max->text(), QString(QChar(0xF079)));
    QCOMPARE(max->font().pointSize(), 10);
    QCOMPARE(max->toolTip(), QStringLiteral("还原"));

    // Restoring returns to the geometry from before the refit.
    w->on_btnMenu_Max_clicked();
    QVERIFY(w->geometry() != state.available);
    QCOMPARE(max->text(), QString(QChar(0xF096)));
    QCOMPARE(max->toolTip(), QStringLiteral("最大化"));
}

void tst_FrmMain::tradeAreaHeight_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("maximum");
    QTest::newRow("1000 high, no splitter") << 250000 << 1000 << 368;
    QTest::newRow("900 high, no splitter") << 250000 << 900 << 16777215;
    QTest::newRow("1000 high with the splitter") << 310000 << 1000 << 16777215;
}

void tst_FrmMain::tradeAreaHeight()
{
    QFETCH(int, edition);
    QFETCH(int, height);
    QFETCH(int, maximum);

    ZubCommon::Instance->setSimulateSystemId(edition);
    frmMain *w = openWindow();
    w->resize(1200, height);
    QTRY_COMPARE(w->height(), height);
    QCOMPARE(part<QWidget>(w, "widgetTrade")->maximumHeight(), maximum);
}

void tst_FrmMain::f12Timing_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("200 ms, Cancel: through the proxy") << 200 << true << int(QMessageBox::Cancel) << true;
    QTest::newRow("299 ms, OK: no proxy") << 299 << true << int(QMessageBox::Ok) << false;
    QTest::newRow("300 ms: no question") << 300 << false << 0 << false;
    QTest::newRow("previous press in the future") << -1000 << true << int(QMessageBox::Cancel) << true;
}

void tst_FrmMain::f12Timing()
{
    QFETCH(int, gapMs);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(bool, throughProxy);

    // Shared with the clock source, which the window's clock timer reads until cleanup().
    auto now = std::make_shared<std::atomic<qint64>>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)).toMSecsSinceEpoch());
    ZubClock::setSource([now]() { return now->load(); });
    frmMain *w = openWindow();
    QWidget *status = part<QWidget>(w, "widgetStatus");

    // The window remembers its construction as the last F12; start well after it.
    *now += 5000;
    QTest::keyClick(w, Qt::Key_F12);
    QVERIFY(status->isVisible());
    QVERIFY(ZubCommon::Instance->netUserInfo()->isDebug);

    QString question;
    ModalHandler handler([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        question = box->text();
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    *now += gapMs;
    QTest::keyClick(w, Qt::Key_F12);
    QCOMPARE(handler.handled(), asked);
    if (asked)
        QCOMPARE(question, QStringLiteral("请勿快速按下F12, 请选择“确认(OK)”，否则会关闭网络！"));
    // Two presses: the status bar and the trace end where they began.
    QVERIFY(!status->isVisible());
    QVERIFY(!ZubCommon::Instance->netUserInfo()->isDebug);

    const QNetworkProxy proxy = ZubCommon::Instance->netUserInfo()->getProxy();
    if (throughProxy) {
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(int(proxy.port()), 8888);
    } else {
        QVERIFY(proxy.type() != QNetworkProxy::HttpProxy);
    }
}

void tst_FrmMain::f12TraceIsRedacted()
{
    frmMain *w = openWindow();
    const QString token = ZubCommon::Instance->getAccessToken();
    QVERIFY(!token.isEmpty());
    // Far enough from the window's construction, which counts as the last F12.
    ZubClock::setSource([]() { return QDateTime::currentMSecsSinceEpoch() + 5000; });
    QTest::keyClick(w, Qt::Key_F12);
    QStringList lines;
    {
        MessageCapture capture;
        QCOMPARE(ZubCommon::Instance->getUserInfo(true).username, kOrdinaryUser);
        lines = capture.captured();
    }
    // The traced request names its path, never the token.
    bool traced = false;
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(token), qPrintable(line));
        traced = traced || line.contains(QLatin1String("user?access_token="));
    }
    QVERIFY2(traced, qPrintable(lines.join(QLatin1Char('\n'))));
}

void tst_FrmMain::escapeKeepsWindow()
{
    frmMain *w = openWindow();
    QStringList lines;
    {
        MessageCapture capture;
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(part<QWidget>(w, "lab_Title"), Qt::Key_Escape);
        lines = capture.captured();
    }
    QVERIFY(w->isVisible());
    QCOMPARE(w->result(), 0);
    QVERIFY(lines.contains(QStringLiteral("esc skip")));
}

void tst_FrmMain::shutdownStopsEveryThread()
{
    frmMain *w = openWindow();
    // The quote list starts the price poller with the trading page; here the test does.
    VakPriceThread::Instance->start();
    QTRY_VERIFY(VakUserInfoThread::Instance->isRunning());
    QVERIFY(VakPriceThread::Instance->isRunning());
    QVERIFY(ZubCommon::Instance->getLoggerThread()->isRunning());

    QSignalSpy priceFinished(VakPriceThread::Instance, &QThread::finished);
    QSignalSpy accountFinished(VakUserInfoThread::Instance, &QThread::finished);
    w->close();

    // Closing returns with every worker ended, so the application object can go after it.
    QVERIFY(!w->isVisible());
    QVERIFY(!ZubCommon::Instance->running);
    QVERIFY(part<QLabel>(w, "labelClosing")->isVisibleTo(w));
    QVERIFY(!part<QWidget>(w, "widget_main")->isEnabled());
    for (QThread *thread : std::initializer_list<QThread *>{VakPriceThread::Instance, VakUserInfoThread::Instance,
                                                            VakCacheHelper::Instance, VakQouteThread::Instance,
                                                            ZubCommon::Instance->getLoggerThread()})
        QVERIFY2(!thread->isRunning(), thread->metaObject()->className());
    QCOMPARE(priceFinished.count(), 1);
    QCOMPARE(accountFinished.count(), 1);
}

void tst_FrmMain::shutdownEndsPendingRequests_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("worker");
    QTest::newRow("account poller") << QStringLiteral("GET") << QStringLiteral("/v1/user/diary")
                                    << QStringLiteral("account poller");
    // The log upload posts what the window's start queued as soon as it shows.
    QTest::newRow("log upload to a collector that does not answer")
        << QStringLiteral("POST") << QStringLiteral("/log") << QStringLiteral("log upload");
    // A page's own poller, which the window does not stop itself: its request ends with the rest.
    QTest::newRow("positions table's order poller")
        << QStringLiteral("GET") << QStringLiteral("/v1/orders") << QStringLiteral("positions poller");
}

namespace {
// Numbers the moments the window is hidden and the worker ends, in the order they come.
class CloseOrder : public QObject
{
public:
    std::atomic<int> count{0};
    std::atomic<int> hidden{0};
    std::atomic<int> ended{0};

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && hidden == 0)
            hidden = ++count;
        return false;
    }
};
} // namespace

void tst_FrmMain::shutdownEndsPendingRequests()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, worker);
    // The worker hangs in a request the service answers only after 20 s.
    sim::Fault slow;
    slow.delayMs = 20000;
    service.server.setFault(method.toStdString(), path.toStdString(), slow);
    service.server.clearRequests();
    frmMain *w = openWindow();
    QThread *thread = worker == QLatin1String("account poller") ? static_cast<QThread *>(VakUserInfoThread::Instance)
                      : worker == QLatin1String("log upload")
                          ? static_cast<QThread *>(ZubCommon::Instance->getLoggerThread())
                          : w->findChild<QuorinBtmControl *>()->ordersTable()->poller();
    QTRY_VERIFY(VakUserInfoThread::Instance->isRunning());
    VakUserInfoThread::Instance->setUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo(path.toStdString()) >= 1, 12000);
    QVERIFY(thread->isRunning());

    CloseOrder order;
    w->installEventFilter(&order);
    connect(
        thread, &QThread::finished, &order, [&order] { order.ended = ++order.count; }, Qt::DirectConnection);
    QElapsedTimer clock;
    clock.start();
    w->close();
    // The request is abandoned, not waited out: well before it would end by itself, and before
    // the workers' shared bound, on a loaded machine too.
    QVERIFY2(clock.elapsed() < frmMain::ShutdownWaitMs / 2, qPrintable(QString::number(clock.elapsed())));
    // A page's poller is told to end, not waited for.
    QTRY_VERIFY_WITH_TIMEOUT(order.ended > 0, frmMain::ShutdownWaitMs / 2);
    // The window goes first, while the workers still end.
    QVERIFY2(order.hidden > 0 && order.hidden < order.ended,
             qPrintable(QStringLiteral("hidden %1, worker ended %2").arg(order.hidden).arg(order.ended)));
    service.server.clearFaults();
}

void tst_FrmMain::rendering_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("restored"); // empty: the window fills the desktop
    QTest::addColumn<QString>("name");
    // A wide but low desktop, where the program allows its smallest window, 998 x 580; a middle
    // size on a full-HD desktop; a common 1366 x 768 desktop and a full-HD one that the window
    // fills.
    QTest::newRow("smallest window") << QSize(1600, 600) << QSize(998, 580) << QStringLiteral("smallest");
    QTest::newRow("middle size") << QSize(1920, 1040) << QSize(1300, 760) << QStringLiteral("middle");
    QTest::newRow("maximised") << QSize(1366, 728) << QSize() << QStringLiteral("maximised");
    QTest::newRow("maximised full HD") << QSize(1920, 1040) << QSize() << QStringLiteral("maximised-full-hd");
}

void tst_FrmMain::rendering()
{
    // Fixed colour pairs of the window: white on the falling-price green and on the kit's teal of
    // selected buttons, white on the account pages' orange finish button, and the top funds
    // box's captions and figures on its red and green boxes.
    const QColor white(255, 255, 255);
    const QList<ZubTest::ReadabilityException> fixedPairs{
        {QStringLiteral("frameBtns"), white, QColor(57, 173, 152)},
        {QStringLiteral("frameChartBtns"), white, QColor(57, 173, 152)},
        {QStringLiteral("pushButtonCancel"), white, QColor(134, 187, 55)},
        {QStringLiteral("pushButtonBuy_die"), white, QColor(134, 187, 55)},
        {QStringLiteral("labelNowPrice"), white, QColor(134, 187, 55)},
        {QStringLiteral("tableWidget"), white, QColor(134, 187, 55)},
        // The check reads the tile frame strip of a red price or profit cell as its text (the
        // white text on that red is 4.6:1); the orders tables list the same pair.
        {QStringLiteral("tableWidget"), QColor(45, 56, 63), QColor(215, 54, 84)},
        {QStringLiteral("pushButtonFinish"), white, QColor(254, 170, 0)},
        // The window's own red profit box and green order-count box.
        {QStringLiteral("labelCiChuangYingKui"), white, QColor(231, 68, 96)},
        {QStringLiteral("label_4"), QColor(0xdf, 0xdf, 0xdf), QColor(231, 68, 96)},
        {QStringLiteral("labelXiaDangZongBi"), white, QColor(33, 186, 69)},
        {QStringLiteral("label_5"), QColor(0xdf, 0xdf, 0xdf), QColor(33, 186, 69)},
        // The user centre's account-page buttons.
        {QStringLiteral("pushButtonOut"), white, QColor(134, 187, 55)},
        {QStringLiteral("pushButtonRefreshA"), white, QColor(134, 187, 55)},
        {QStringLiteral("pushButtonRefreshB"), white, QColor(134, 187, 55)},
        {QStringLiteral("pushButtonModifyInfo"), white, QColor(254, 170, 0)},
        // The account page's green cancel button and the red marks of its required bank fields.
        {QStringLiteral("pushCancel"), white, QColor(134, 187, 55)},
        {QStringLiteral("label_18"), QColor(255, 0, 0), QColor(45, 56, 63)},
        {QStringLiteral("label_19"), QColor(255, 0, 0), QColor(45, 56, 63)},
        {QStringLiteral("label_20"), QColor(255, 0, 0), QColor(45, 56, 63)},
        {QStringLiteral("label_21"), QColor(255, 0, 0), QColor(45, 56, 63)}};

    QFETCH(QSize, available);
    QFETCH(QSize, restored);
    QFETCH(QString, name);
    const bool maximised = restored.isEmpty();
    // The whole session (window, menus, pages) prints no style or layout warning.
    ZubTest::StyleWarningWatch watch;
    AppStyle style;
    const ZubScreenState desk = useOneScreen(available);
    // An edition with the top funds box, and open sixty-second positions (the mode the window
    // starts in) with the service's own order numbers.
    ZubCommon::Instance->setSimulateSystemId(310000);
    service.trading->setBalance(kOrdinaryUser, 99755.5);
    for (const char *code : {"EURUSD", "GBPUSD", "USDJPY"})
        QVERIFY(!ZubCommon::Instance
                     ->getOrderBuyReturnId(service.trading->tradeId(2, QStringLiteral("FX"), QLatin1String(code)), 1,
                                           QStringLiteral("1000"), QStringLiteral("60"))
                     .isEmpty());
    service.trading->advance(2000);
    frmMain *w = openWindow();
    if (!maximised) {
        // Restored to the size of the row (the smallest the program allows on the screen, or
        // one in the middle).
        w->on_btnMenu_Max_clicked();
        w->setGeometry(QRect(QPoint(0, 0), restored));
        QTRY_COMPARE(w->size(), restored);
    } else {
        QCOMPARE(w->geometry(), desk.available);
    }
    w->onAmountChanged(99755.5);
    QTest::qWait(2500); // the chart's first page and the bottom labels' walk
    auto *orders = w->findChild<VakCiChuanDanControl *>()->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_VERIFY(orders->rowCount() >= 3);
    // One of the longest instrument names the service offers, in the chart title beside the
    // period buttons.
    auto *quotes = w->findChild<VakHQTableList *>()->findChild<QTableWidget *>();
    QTRY_VERIFY(quotes->rowCount() > 0);
    QTableWidgetItem *euro = nullptr;
    for (int r = 0; r < quotes->rowCount(); ++r)
        if (quotes->item(r, VakHQTableList::ColumnCode)->text() == QLatin1String("EURUSD"))
            euro = quotes->item(r, VakHQTableList::ColumnName);
    QVERIFY(euro);
    quotes->scrollToItem(euro);
    QTest::mouseClick(quotes->viewport(), Qt::LeftButton, {}, quotes->visualItemRect(euro).center());
    QTRY_COMPARE(part<QLabel>(w, "labelCurrentQouteName")->text(), QStringLiteral("欧元美元 EURUSD"));
    QTest::qWait(1000); // the chart's page of the new instrument
    const QString prefix = QStringLiteral("main-window-") + name + QLatin1Char('-');
    ZubTest::renderScreen(w, prefix + QStringLiteral("trading"));
    ZUB_VERIFY_READABLE(w, fixedPairs);
    // What the user reads and uses to buy is whole on screen as the window opens, without
    // scrolling: the payout ratio with its captions and payout, the expiry, the amount and
    // both buy buttons.
    ZUB_VERIFY_IN_VIEW(w->findChild<QuorinMainControl *>(), kOrderPanel);

    // Each tab of the bottom area: today's deals, the history with its search bar, the notices.
    const QList<PQPushButton *> tabs = w->findChild<QuorinBtmControl *>()->tabButtons();
    for (int t = 1; t < tabs.size(); ++t) {
        QTest::mouseClick(tabs.at(t), Qt::LeftButton);
        QTest::qWait(800);
        ZubTest::renderScreen(w, prefix + QStringLiteral("tab-%1").arg(t));
        ZUB_VERIFY_READABLE(w, fixedPairs);
    }
    QTest::mouseClick(tabs.at(0), Qt::LeftButton);

    if (maximised) {
        // The window's menus, each opened: their pictures stand out from the menu as their texts do.
        int n = 0;
        for (QMenu *menu : w->findChildren<QMenu *>()) {
            if (menu->actions().isEmpty())
                continue;
            menu->popup(w->mapToGlobal(QPoint(0, 30)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            ZubTest::renderScreen(menu, prefix + QStringLiteral("menu-%1").arg(n++));
            ZUB_VERIFY_READABLE(menu);
            menu->hide();
        }
        QVERIFY(n >= 2);

        // The splitter dragged up as far as it goes: the trading page keeps its chart title and
        // its buy buttons whole.
        auto *splitter = w->findChild<QSplitter *>();
        QVERIFY(splitter);
        splitter->setSizes({0, splitter->height()});
        ZubTest::renderScreen(w, prefix + QStringLiteral("splitter-up"));
        ZUB_VERIFY_READABLE(w, fixedPairs);
        for (const char *name : {"pushButtonBuy_zhang", "pushButtonBuy_die"}) {
            auto *buy = part<QWidget>(w, name);
            QCOMPARE(buy->visibleRegion().boundingRect(), buy->rect());
        }
        ZUB_VERIFY_IN_VIEW(w->findChild<QuorinMainControl *>(), kOrderPanel);
        splitter->setSizes({splitter->height(), 0});
    }

    QTest::mouseClick(part<QWidget>(w, "pushButtonUserCenter"), Qt::LeftButton);
    QTest::qWait(500);
    ZubTest::renderScreen(w, prefix + QStringLiteral("user-centre"));
    ZUB_VERIFY_READABLE(w, fixedPairs);
    QTest::mouseClick(part<QWidget>(w, "pushButtonHome"), Qt::LeftButton);

    // Each modal page of the menu row, rendered in its frame while it runs.
    const QList<QPair<const char *, QString>> pages{{"pushButtonChongZhi", QStringLiteral("deposit")},
                                                    {"pushButtonChuJin", QStringLiteral("withdrawal")},
                                                    {"pushButtonRuJing", QStringLiteral("report")},
                                                    {"pushButtonZhangHu", QStringLiteral("account")}};
    for (const auto &page : pages) {
        QStringList problems;
        ModalHandler handler([&](QWidget *modal) {
            QTest::qWait(800);
            ZubTest::renderScreen(modal, prefix + QStringLiteral("page-") + page.second);
            problems = ZubTest::checkReadability(modal, fixedPairs);
            modal->close();
        });
        QTest::mouseClick(part<QWidget>(w, page.first), Qt::LeftButton);
        QVERIFY2(handler.handled(), page.first);
        QVERIFY2(problems.isEmpty(), qPrintable(page.second + QLatin1Char('\n') + problems.join(QLatin1Char('\n'))));
    }
    QVERIFY2(watch.warnings().isEmpty(), qPrintable(watch.warnings().join(QLatin1Char('\n'))));
}

void tst_FrmMain::statusLinesWhole_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("restored"); // empty: the window fills the desktop
    QTest::addColumn<QString>("name");
    QTest::newRow("smallest window") << QSize(1600, 600) << QSize(998, 580) << QStringLiteral("smallest");
    QTest::newRow("1600 x 1000") << QSize(1600, 1000) << QSize() << QStringLiteral("1600x1000");
}

// The menu row's 账户 and 报表 open while the service does not answer their read: each says so in
// its status line beside its buttons, whole on one line, at the smallest window and a large one.
// 账户's save whose answer is lost says more than its room holds: its lines break only after a
// comma, so each phrase stands whole, and every line is on screen.
void tst_FrmMain::statusLinesWhole()
{
    QFETCH(QSize, available);
    QFETCH(QSize, restored);
    QFETCH(QString, name);
    AppStyle style;
    const ZubScreenState desk = useOneScreen(available);
    frmMain *w = openWindow();
    if (!restored.isEmpty()) {
        w->on_btnMenu_Max_clicked();
        w->setGeometry(QRect(QPoint(0, 0), restored));
        QTRY_COMPARE(w->size(), restored);
    } else {
        QCOMPARE(w->geometry(), desk.available);
    }
    const QColor white(255, 255, 255), red(255, 0, 0), page(45, 56, 63);
    const QList<ZubTest::ReadabilityException> fixedPairs{
        {QStringLiteral("pushButtonCancel"), white, QColor(134, 187, 55)},
        {QStringLiteral("pushCancel"), white, QColor(134, 187, 55)},
        {QStringLiteral("label_18"), red, page},
        {QStringLiteral("label_19"), red, page},
        {QStringLiteral("label_20"), red, page},
        {QStringLiteral("label_21"), red, page}};
    struct Page
    {
        const char *button;
        std::string method;
        std::string request; // the request whose answer is lost
        bool save;           // the request is 保存信息's, after the page read the profile
        QString message;
        QString screen;
    };
    const Page pages[] = {
        {"pushButtonZhangHu", "GET", "/v1/user", false, QStringLiteral("网络出错或无权限"), QStringLiteral("account")},
        {"pushButtonRuJing", "GET", "/v1/report", false, QStringLiteral("查询失败,请稍后重试"),
         QStringLiteral("report")},
        {"pushButtonZhangHu", "POST", "/v1/user", true, QStringLiteral("未收到服务器回复,修改结果未知,请稍后查看"),
         QStringLiteral("account-save")}};
    for (const Page &p : pages) {
        sim::Fault drop;
        drop.drop = true;
        service.server.setFault(p.method, p.request, drop);
        QString shown;
        QStringList lines;
        QString measures;
        QStringList problems;
        ModalHandler handler([&](QWidget *modal) {
            auto *status = part<QLabel>(modal, "labelError");
            if (p.save) {
                auto *save = part<QPushButton>(modal, "pushButtonSaveinfo");
                if (!QTest::qWaitFor(
                        [&] {
                            return part<QLineEdit>(modal, "lineEditUserName")->text() == kOrdinaryUser &&
                                   save->isEnabled();
                        },
                        30000 * ZubCommon::TimeOutScale))
                    qWarning("the profile was not read");
                part<QComboBox>(modal, "comboBoxBank")->setCurrentIndex(1);
                part<QLineEdit>(modal, "lineEditBankaccount")->setText(QStringLiteral("6228480000000000"));
                part<QLineEdit>(modal, "lineEditBankholder")->setText(QStringLiteral("李四"));
                part<QLineEdit>(modal, "lineEditBankbranch")->setText(QStringLiteral("西湖支行"));
                QTest::mouseClick(save, Qt::LeftButton);
            }
            if (!QTest::qWaitFor([&] { return ZubTest::statusText(status) == p.message; },
                                 30000 * ZubCommon::TimeOutScale))
                qWarning("the page's request did not end");
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            shown = ZubTest::statusText(status);
            lines = ZubTest::statusLines(status);
            const QFontMetrics metrics = status->fontMetrics();
            measures = QStringLiteral("text %1 px in %2 x %3, lines \"%4\"")
                           .arg(metrics.horizontalAdvance(shown))
                           .arg(status->contentsRect().width())
                           .arg(status->contentsRect().height())
                           .arg(lines.join(QStringLiteral("\" / \"")));
            ZubTest::renderScreen(modal, QStringLiteral("main-window-%1-page-%2-status").arg(name, p.screen));
            problems = ZubTest::checkReadability(modal, fixedPairs);
            modal->close();
        });
        QTest::mouseClick(part<QWidget>(w, p.button), Qt::LeftButton);
        service.server.clearFaults();
        QVERIFY2(handler.handled(), p.button);
        QCOMPARE(shown, p.message);
        QCOMPARE(lines.join(QString()), p.message);
        if (p.save) {
            // Each line but the last ends at a comma.
            for (int i = 0; i + 1 < lines.size(); ++i)
                QVERIFY2(lines.at(i).endsWith(QLatin1Char(',')) || lines.at(i).endsWith(QChar(0xFF0C)),
                         qPrintable(measures));
        } else {
            QVERIFY2(lines.size() == 1, qPrintable(measures));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(p.screen + QLatin1Char('\n') + problems.join(QLatin1Char('\n'))));
    }
}

void tst_FrmMain::periodButtonsWholeFromTheFirstPaint_data()
{
    QTest::addColumn<QSize>("available");
    QTest::newRow("maximised full HD") << QSize(1920, 1040);
    QTest::newRow("maximised") << QSize(1366, 728);
}

// The window opens maximised after the login: from the first time they are painted the period
// buttons read whole, with their numbers, in the room their texts need, and stay so.
void tst_FrmMain::periodButtonsWholeFromTheFirstPaint()
{
    QFETCH(QSize, available);
    AppStyle style;
    const ZubScreenState desk = useOneScreen(available);
    ZubCommon::Instance->setSimulateSystemId(310000);

    frmMain *w = openWindow(false);
    auto *page = w->findChild<QuorinMainControl *>();
    QVERIFY(page);
    auto *bar = page->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutChartTimeButtons"));
    QVERIFY(bar);
    QList<PQPushButton *> periods;
    for (int i = 0; i < bar->count(); ++i)
        if (auto *b = qobject_cast<PQPushButton *>(bar->itemAt(i)->widget()))
            if (!b->isHidden() && !b->text().isEmpty())
                periods << b;
    FirstPaints paints;
    for (PQPushButton *b : qAsConst(periods))
        b->installEventFilter(&paints);

    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->geometry(), desk.available);
    QTRY_COMPARE(paints.first.size(), periods.size());
    ZubTest::renderScreen(
        w, QStringLiteral("main-window-first-paint-%1x%2").arg(available.width()).arg(available.height()));
    const QStringList whole{QStringLiteral("1分钟"), QStringLiteral("5分钟"), QStringLiteral("15分钟"),
                            QStringLiteral("30分钟"), QStringLiteral("1小时")};
    QStringList firstTexts;
    for (PQPushButton *b : qAsConst(periods)) {
        const FirstPaints::Paint first = paints.first.value(b);
        firstTexts << first.text;
        QVERIFY2(first.width >= first.wanted,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(first.text).arg(first.width).arg(first.wanted)));
    }
    QCOMPARE(firstTexts, whole);
    // The bar as it stands, read by the shared check: white on the kit's teal marks the selected
    // period.
    const QList<ZubTest::ReadabilityException> selectedPeriod{
        {QStringLiteral("frameChartBtns"), QColor(255, 255, 255), QColor(57, 173, 152)}};
    ZUB_VERIFY_READABLE(part<QWidget>(w, "frameChartBtns"), selectedPeriod);
}

QTEST_MAIN(tst_FrmMain)
#include "tst_frmmain.moc"
