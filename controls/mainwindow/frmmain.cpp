/*
 * Runs the client's main window: a frameless dialog with its own title bar and menus, a stack with
 * the trading page at index 0 and the user centre at index 1, and a bottom tab area. Funds figures
 * shown at the top and the bottom are fed by the user-info poller's signals. The constructor
 * builds the style and the pages and starts the clock and the one-shot update check. The first
 * showEvent starts the log and runs AfterShown, which applies the edition's flags and currency and
 * starts the screen watcher and the poller. Closing stops all workers once through stopWorkers,
 * which the destructor also calls.
 */
#include "frmmain.h"
#include "ui_frmmain.h"

#include "basedialog.h"
#include "debugmessagedialog.h"
#include "deskrectthread.h"
#include "iconhelper.h"
#include "notifydialog.h"
#include "pqwidget.h"
#include "quorinbtmcontrol.h"
#include "quorinmaincontrol.h"
#include "vakapis.h"
#include "vakbookscntrol.h"
#include "vakcachehelper.h"
#include "vakcichuandancontrol.h"
#include "vakloggerhelper.h"
#include "vakoutflowcontrol.h"
#include "vakpaycontrol.h"
#include "vakpricethread.h"
#include "vakqoutethread.h"
#include "vakreportformscontrol.h"
#include "vaksystemhelper.h"
#include "vakupdatehelpecontrol.h"
#include "vakusercentercontrol.h"
#include "vakuserinfocontrol.h"
#include "vakuserinfothread.h"
#include "vakversioncontrol.h"
#include "zubclock.h"
#include "zubcommon.h"
#include "zubcore_deploy.h"
#include "zubdotnet.h"
#include "zubscreeninfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDebug>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutex>
#include <QNetworkProxy>
#include <QSplitter>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {
// The bottom tab area's designed height, which it keeps where the window has room.
constexpr int kTradeAreaHeight = 225;
// The menu pictures are drawn light, for the dark row under the pointer; on the light rows of
// the menu they would barely show, so there they are drawn inverted (dark lines, light fills).
QIcon menuIcon(const QString &path)
{
    // Converting to ARGB32 first lets invertPixels with InvertRgb flip only the colour channels.
    // Transparent parts stay transparent in the dark copy.
    const QImage light = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QImage dark = light;
    dark.invertPixels(QImage::InvertRgb);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(dark), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(light), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(light), QIcon::Selected);
    return icon;
}

// Code points in the icon font that IconHelper draws with. The max button switches between
// kGlyphMax and kGlyphRestore as maximized changes.
constexpr int kGlyphClose = 0xF00D;
constexpr int kGlyphMax = 0xF096;
constexpr int kGlyphRestore = 0xF079;
constexpr int kGlyphMin = 0xF068;
constexpr int kGlyphMenu = 0xF0C9;
// The clocks' first tick; each tick then sets the next (onTimeOut_Local).
constexpr int kClockMs = 100;
// The update check runs this long after construction.
constexpr int kUpdateCheckDelayMs = 10000;
// After a close, the application is ended by force once this much time has passed.
constexpr int kForceCloseMs = 10000;
// Equals Qt's QWIDGETSIZE_MAX, so a maximum height of this value removes the cap.
constexpr int kUnlimited = 16777215;
// The narrowest a funds box of the top row gets, as the form gives it.
constexpr int kFundsBoxWidth = 120;

// Guards updateUrlOverride. When the override is empty, updateListUrl gives the deployment
// default.
QMutex updateUrlMutex;
QString updateUrlOverride;

// Month and day without leading zeros; hours, minutes and seconds with two digits each.
QString clockText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy/M/d hh:mm:ss"));
}
} // namespace

// Order matters. setupUi must come before any ui access. InitStyle sets maximized and
// normalGeometry before LoadControls ends by calling on_btnMenu_Max_clicked, and that call also
// needs the window-menu actions LoadControls creates just before it. So the window starts
// maximized.
frmMain::frmMain(QWidget *parent) : QDialog(parent, Qt::WindowFlags()), ui(new Ui::frmMain)
{
    ZubCommon *common = ZubCommon::Instance;
    common->AppenToLog(tr("启动程序"), tr("初始化"), VakLogDebugInfo);
    ui->setupUi(this);
    firstShow = true;
    windowRunning = true;
    useSplitter = false;

    const QRect desk = ZubScreenInfo::instance()->current().geometry;
    // Centred using only the desktop's width and height.
    move(desk.width() / 2 - width() / 2, desk.height() / 2 - height() / 2);

    InitStyle();
    LoadControls();

    ui->labelServiceInfo->clear();
    ui->widgetTrade->show();
    lastF12Time = ZubClock::currentDateTime();

    ui->labelClosing->hide();
    ui->pushButtonHideUserInfo->hide();
    ui->widgetStatus->hide();
    ui->labelCustomTime->hide();
    ui->pushButtonDingDan->hide();
    ui->pushButtonZiChang->setEnabled(false);
    ui->pushButtonZiChang->hide();
    // These five buttons open tabs or framed pages. With selectable false they are shown
    // unselected.
    for (PTextButton *button : {ui->pushButtonLiuShui, ui->pushButtonZhangHu, ui->pushButtonRuJing,
                                ui->pushButtonChongZhi, ui->pushButtonChuJin}) {
        button->selectable = false;
        button->SetSelected(false);
    }
    ui->btnMenu->hide();
    ui->labelNetStatus->hide();

    // Has no parent; the destructor deletes it.
    clockTimer = new QTimer(nullptr);
    connect(clockTimer, &QTimer::timeout, this, &frmMain::onTimeOut_Local);
    // Each tick sets the next one for when a shown second changes; a precise timer never comes
    // before it, so the texts change on the second without ticks in between.
    clockTimer->setTimerType(Qt::PreciseTimer);
    clockTimer->setSingleShot(true);
    clockTimer->setInterval(kClockMs);
    clockTimer->start();

    const VakUserInfoView user = common->getUserInfo(false);
    ui->labelUserType->setText(QStringLiteral("[") + common->getUserTypeDesc(user.type) + QStringLiteral("]"));
    // Type 2 loses top-up and withdraw here. AfterShown later hides both for every type other than
    // 1.
    if (user.type == 2) {
        ui->pushButtonChongZhi->hide();
        ui->pushButtonChuJin->hide();
    }

    // The update check, once, a while after the start; a test that runs the check itself stops it.
    updateCheckTimer = new QTimer(this);
    updateCheckTimer->setObjectName(QStringLiteral("updateCheckTimer"));
    updateCheckTimer->setSingleShot(true);
    connect(updateCheckTimer, &QTimer::timeout, this, &frmMain::onRescTimerOut);
    updateCheckTimer->start(kUpdateCheckDelayMs);

    common->AppenToLog(tr("启动程序"), tr("初始化完成"), VakLogDebugInfo);
    updateUserName();
    // A nickname saved on any of the account pages greets the user from the save's answer on.
    connect(common, &ZubCommon::userInfoSaved, this, &frmMain::updateUserName);

    connect(ui->labelUpdateTip, &ClickableLabel::clicked, this, &frmMain::onUpdateTipClick);
    // Stays hidden until a failed round of onRescTimerOut shows it.
    ui->labelUpdateTip->hide();
}

// stopWorkers returns at once if closeEvent already ran it. The screen watcher is deleted only
// once its thread has finished. Both timers were made without a parent; delete on a timer that was
// never created is a no-op.
frmMain::~frmMain()
{
    // A window that goes without having been closed still leaves no worker running.
    stopWorkers();
    if (deskRectThread && deskRectThread->isFinished())
        delete deskRectThread;
    delete clockTimer;
    delete forceCloseTimer;
    delete ui;
}

void frmMain::InitStyle()
{
    // Frameless: the title bar consists of the dialog's own widgets, and mousePressEvent and
    // mouseMoveEvent drag the window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    normalGeometry = geometry();
    mousePressed = false;
    maximized = false;
    // The title label's double click toggles maximize. On the icon, a double click closes the
    // window and a release opens the window menu (see eventFilter).
    ui->lab_Title->installEventFilter(this);
    // The bottom area's least height follows what its tabs need (a search bar on two lines).
    ui->widgetTrade->installEventFilter(this);
    // A page switch refits the bottom area to the new page's needs.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &frmMain::fitTradeArea);
    ui->lab_Ico->installEventFilter(this);

    IconHelper *icons = IconHelper::Instance();
    icons->SetIcon(ui->btnMenu_Close, QChar(kGlyphClose), 12);
    icons->SetIcon(ui->btnMenu_Max, QChar(kGlyphMax), 12);
    icons->SetIcon(ui->btnMenu_Min, QChar(kGlyphMin), 12);
    icons->SetIcon(ui->btnMenu, QChar(kGlyphMenu), 12);
    icons->SetIcon(ui->lab_Ico, QChar(ZubCommon::Instance->getSystemTextIcon()), 12);

    setWindowTitle(VakSystemHelper::Instance->getSystemName(ZubCommon::Instance->getSystemId()));
    setAutoFillBackground(true);
}

void frmMain::LoadControls()
{
    // Insertion order fixes the stack indices that SwitchMainControl uses: the main control is 0
    // and the user centre is 1.
    mainControl = new QuorinMainControl(nullptr);
    ui->stackedWidget->addWidget(mainControl);

    userCenterControl = new VakUserCenterControl(nullptr);
    VakUserInfoThread *poller = VakUserInfoThread::Instance;
    // The poller's figures also reach the user-centre page directly.
    connect(poller, &VakUserInfoThread::onAmountChanged, userCenterControl, &VakUserCenterControl::onAmountChanged);
    connect(poller, &VakUserInfoThread::onUserTodayInfoChange, userCenterControl,
            &VakUserCenterControl::onUserTodayInfoChange);
    connect(userCenterControl, &VakUserCenterControl::onModifyUserInfo, this, &frmMain::updateUserName);
    ui->stackedWidget->addWidget(userCenterControl);

    ui->labelAmount->SetMoney(0);
    ui->labelCiChuangYingKui->SetMoney(0);
    ui->labelCiCangZongE->SetMoney(0);
    ui->labelXiaDangZongE->SetMoney(0);
    ui->labelAmountBtm->SetValue(0);
    ui->labelCiCangZongEBtm->SetValue(0);
    ui->labelXiaDangZongEBtm->SetValue(0);
    ui->labelXiaDangZongBi->setText(getTopLabelFormartText(0));
    ui->labelXiaDangZongBiBtm->setText(QStringLiteral("0"));

    toolMenu = new QMenu(this);
    toolMenu->addAction(menuIcon(QStringLiteral(":/image/settings.png")), tr("　　系统设置"));
    toolMenu->addAction(menuIcon(QStringLiteral(":/image/bell.png")), tr("　　提醒"));
    QAction *debugAction = toolMenu->addAction(tr("　　调试信息"));
    connect(debugAction, &QAction::triggered, this, &frmMain::onDebugDialogClick);

    // Shows the home page: stack index 0 with the bottom area visible.
    SwitchMainControl(1);

    windowMenu = new QMenu(this);
    actionRestore = windowMenu->addAction(menuIcon(QStringLiteral(":/image/huanyuan.png")), tr("　　还原(&R)"));
    actionMaximize = windowMenu->addAction(menuIcon(QStringLiteral(":/image/zuidahua.png")), tr("　　最大化(&M)"));
    actionMinimize = windowMenu->addAction(menuIcon(QStringLiteral(":/image/zuixiaohua.png")), tr("　　最小化(&N)"));
    windowMenu->addSeparator();
    QAction *versionAction =
        windowMenu->addAction(menuIcon(QStringLiteral(":/image/version.png")), tr("　　版本信息(&V)"));
    windowMenu->addSeparator();
    QAction *closeAction =
        windowMenu->addAction(menuIcon(QStringLiteral(":/image/guanbi.png")), tr("　　关闭(&C)　　　　Alt+F4"));
    // Restore and maximize share one toggle. The toggle enables only the action that applies at
    // the moment.
    connect(actionRestore, &QAction::triggered, this, &frmMain::on_btnMenu_Max_clicked);
    connect(actionMaximize, &QAction::triggered, this, &frmMain::on_btnMenu_Max_clicked);
    connect(actionMinimize, &QAction::triggered, this, &frmMain::on_btnMenu_Min_clicked);
    connect(versionAction, &QAction::triggered, this, &frmMain::on_btnMenu_VersionInfo_clicked);
    connect(closeAction, &QAction::triggered, this, &frmMain::on_btnMenu_Close_clicked);

    userInfoControl = new VakUserInfoControl(nullptr);
    btmControl = new QuorinBtmControl(nullptr);
    booksControl = new VakBooksCntrol(nullptr);
    connect(btmControl, &QuorinBtmControl::onSearchCondictionChange, booksControl,
            &VakBooksCntrol::onSearchCondictionChange);
    // The bottom area starts with the trading page's play type; onPlayTypeChange relies on this.
    btmControl->setPlayType(mainControl->getPlayType());

    auto *assets = new QLabel(nullptr);
    assets->setText(QStringLiteral("资产"));
    // Each page is keyed by its FormBtn id, which switchControl takes to open it.
    btmControl->addPage(FormBtnAssets, tr("资产"), assets, false);
    btmControl->addPage(FormBtnFundFlow, tr("流水"), booksControl, false);
    auto *deposit = new QLabel(nullptr);
    deposit->setText(QStringLiteral("入金"));
    btmControl->addPage(FormBtnDeposit, tr("入金"), deposit, false);
    btmControl->addPage(FormBtnAccount, tr("账户"), userInfoControl, false);

    ui->verticalLayoutTrade->addWidget(btmControl);

    connect(mainControl, &QuorinMainControl::onPlayTypeChange, this, &frmMain::onPlayTypeChange);
    connect(mainControl, &QuorinMainControl::onOrderBuy, btmControl, &QuorinBtmControl::onOrderBuy);

    // Starts maximized to the available screen area.
    on_btnMenu_Max_clicked();
}

void frmMain::SetTradeWidgetVisiable()
{
    ui->widgetTrade->show();
}

// Just the value as text, for example 12 gives "12".
QString frmMain::getTopLabelFormartText(QVariant value)
{
    return QStringLiteral("%1").arg(value.toString());
}

// Only values 1 and 5 choose a page. Any other value only stores the value, shows the bottom area
// and leaves both page buttons unselected.
void frmMain::SwitchMainControl(MainControlEnum value)
{
    currentMainControl = value;
    ui->widgetTrade->show();
    ui->pushButtonHome->SetSelected(false);
    ui->pushButtonUserCenter->SetSelected(false);
    if (value == 1) {
        ui->pushButtonHome->SetSelected(true);
        ui->stackedWidget->setCurrentIndex(0);
        ui->widgetTrade->show();
        ui->groupBoxUserInfoDetail->setVisible(showTopFunds);
    } else if (value == 5) {
        ui->pushButtonUserCenter->SetSelected(true);
        ui->stackedWidget->setCurrentIndex(1);
        ui->widgetTrade->hide();
        ui->groupBoxUserInfoDetail->hide();
        userCenterControl->refreshSummary();
    }
}

void frmMain::OpenPopup()
{
    // The menu opens just below the button: the window's position plus the button's position
    // inside it.
    toolMenu->exec(QPoint(x() + ui->btnMenu->x(), y() + ui->btnMenu->y() + ui->btnMenu->height()));
}

void frmMain::OpenPopupHome()
{
    windowMenu->exec(QPoint(x() + ui->lab_Ico->x(), y() + ui->lab_Ico->y() + ui->lab_Ico->height()));
}

// Clears these six buttons, then selects the given one. A null button, such as a sender that is
// not a PTextButton, leaves all six cleared.
void frmMain::setVakButon(PTextButton *button)
{
    for (PTextButton *b : {ui->pushButtonDingDan, ui->pushButtonZiChang, ui->pushButtonLiuShui, ui->pushButtonRuJing,
                           ui->pushButtonZhangHu, ui->pushButtonChongZhi})
        b->SetSelected(false);
    if (button)
        button->SetSelected(true);
}

void frmMain::SetHideUserInfoButtonText() {}

void frmMain::SetStateLabelTip() {}

// A non-empty override wins. Otherwise the address is built from the deployment host macro, port
// 3000 and the list path.
QString frmMain::updateListUrl()
{
    QMutexLocker locker(&updateUrlMutex);
    if (!updateUrlOverride.isEmpty())
        return updateUrlOverride;
    return QStringLiteral("http://") + QStringLiteral(ZUB_DEPLOY_UPDATE_HOST) + QStringLiteral(":3000/apps/list");
}

void frmMain::setUpdateListUrl(const QString &url)
{
    QMutexLocker locker(&updateUrlMutex);
    updateUrlOverride = url;
}

// ---------------------------------------------------------------------------------------
// Title bar, menus and pages

void frmMain::onReceiveOtherAppMessage(QString message)
{
    activateWindow();
    qDebug().noquote() << QStringLiteral("ReceiveOtherAppMessage:") + message;
}

void frmMain::on_btnMenu_Close_clicked()
{
    close();
}

// normalGeometry is saved only on the way to maximized, so restoring returns to the last normal
// size. Maximizing uses the screen's available area, not its full geometry.
void frmMain::on_btnMenu_Max_clicked()
{
    IconHelper *icons = IconHelper::Instance();
    if (!maximized) {
        normalGeometry = geometry();
        setGeometry(ZubScreenInfo::instance()->current().available);
        icons->SetIcon(ui->btnMenu_Max, QChar(kGlyphRestore), 12);
        ui->btnMenu_Max->setToolTip(tr("还原"));
        actionMaximize->setEnabled(false);
        actionRestore->setEnabled(true);
    } else {
        setGeometry(normalGeometry);
        icons->SetIcon(ui->btnMenu_Max, QChar(kGlyphMax), 12);
        ui->btnMenu_Max->setToolTip(tr("最大化"));
        actionMaximize->setEnabled(true);
        actionRestore->setEnabled(false);
    }
    maximized = !maximized;
}

void frmMain::on_btnMenu_Min_clicked()
{
    showMinimized();
}

// Per SwitchMainControl, value 0 (also from 1044's 4 and 1054's 2) changes no page.
void frmMain::on_pushButtonBaoJia_clicked()
{
    SwitchMainControl(0);
}

void frmMain::on_pushButtonHelp_clicked()
{
    SwitchMainControl(4);
}

void frmMain::on_pushButtonFenXi_clicked()
{
    SwitchMainControl(1);
}

void frmMain::on_pushButtonGongJu_clicked()
{
    SwitchMainControl(2);
}

void frmMain::on_pushButtonChuangKou_clicked()
{
    (new NotifyDialog(nullptr, tr("正在建设"), tr("你所选的窗口暂时未能使用"), 0))->show();
}

void frmMain::on_btnMenu_clicked()
{
    OpenPopup();
}

void frmMain::on_pushButtonHideUserInfo_clicked()
{
    // The toggle works only when the edition shows the top funds.
    if (showTopFunds)
        ui->groupBoxUserInfoDetail->setVisible(ui->groupBoxUserInfoDetail->isHidden());
}

void frmMain::ReturnToHangQingTable()
{
    SwitchMainControl(0);
}

void frmMain::on_pushButtonHome_clicked()
{
    SwitchMainControl(1);
}

void frmMain::on_pushButtonUserCenter_clicked()
{
    SwitchMainControl(5);
}

// PlayTypeAll always refreshes in onPlayTypeChange, so the history tab is reloaded at once.
void frmMain::on_pushButtonDingDan_clicked()
{
    btmControl->switchControl(FormBtnHistoryOrders);
    setVakButon(qobject_cast<PTextButton *>(sender()));
    onPlayTypeChange(PlayTypeAll);
}

void frmMain::on_pushButtonZiChang_clicked()
{
    btmControl->switchControl(FormBtnAssets);
    setVakButon(qobject_cast<PTextButton *>(sender()));
}

void frmMain::on_pushButtonLiuShui_clicked()
{
    // The fund flow is in the main page's bottom area: from the user centre, the main page comes first.
    SwitchMainControl(1);
    btmControl->switchControl(FormBtnFundFlow);
    setVakButon(qobject_cast<PTextButton *>(sender()));
}

// Example: the orders table already uses play type X and X arrives, so asked is true and nothing
// refreshes. PlayTypeAll, or a different type, refreshes the open tab, with true only for
// PlayTypeAll.
void frmMain::onPlayTypeChange(PlayType type)
{
    // The orders already asked for with this play type need no second query: the trading page gives
    // its play type again when its offers are asked for again, and its first one is the bottom
    // area's from the start.
    const bool asked = type != PlayTypeAll && btmControl->ordersTable()->getPlayType() == type;
    btmControl->setPlayType(type);
    // The open tab lists the new play type's orders at once, not at its poller's next pass.
    if (!asked)
        btmControl->refreshCurrentTab(type == PlayTypeAll);
}

void frmMain::on_pushButton_clicked() {}

// Each click opens another window with its own line history.
void frmMain::onDebugDialogClick(bool e)
{
    Q_UNUSED(e)
    (new DebugMessageDialog(nullptr))->show();
}

// The page is modal and both objects live on the stack until exec returns. before runs before the
// page enters the frame, so connections made there are in place once the page shows. They end with
// the page.
template <typename Page, typename Before> void frmMain::runFramedPage(Before before)
{
    // The frame first and the page second, so the page leaves the frame before either goes.
    BaseDialog frame(nullptr);
    Page page(nullptr);
    before(page);
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(BaseDialog::PartMin | BaseDialog::PartTitle);
    frame.exec();
}

template <typename Page> void frmMain::runFramedPage()
{
    runFramedPage<Page>([](Page &) {});
}

void frmMain::on_btnMenu_VersionInfo_clicked()
{
    runFramedPage<VakVersionControl>();
}

void frmMain::on_pushButtonZhangHu_clicked()
{
    // The name label is read again once the modal page returns.
    runFramedPage<VakUserInfoControl>();
    updateUserName();
}

void frmMain::onUpdateTipClick()
{
    runFramedPage<VakUpdateHelpeControl>();
    // Viewing the help takes the tip away, until a later failed check shows it again.
    ui->labelUpdateTip->hide();
}

void frmMain::on_pushButtonRuJing_clicked()
{
    runFramedPage<VakReportFormsControl>();
}

void frmMain::on_pushButtonChongZhi_clicked()
{
    runFramedPage<VakPayControl>();
}

void frmMain::on_pushButtonChuJin_clicked()
{
    // Both connections have the page as one end, so they end when the page is destroyed at the end
    // of runFramedPage.
    runFramedPage<VakOutflowControl>([this](VakOutflowControl &page) {
        connect(VakUserInfoThread::Instance, &VakUserInfoThread::onAmountChanged, &page,
                &VakOutflowControl::onUserAmountChanged);
        connect(&page, &VakOutflowControl::onOutflowInDoubt, this, [this] {
            // Inside a withdrawal whose outcome is in doubt, the fund flow of the bottom area is
            // reloaded.
            if (btmControl)
                btmControl->reloadFundFlow();
        });
    });
}

// ---------------------------------------------------------------------------------------
// First show, currency, figures and connection state

void frmMain::AfterShown()
{
    // The spaced title puts a space after every character, for example "AB" becomes "A B ".
    ZubCommon *common = ZubCommon::Instance;
    const VakSystem edition = common->getSystemId();
    const QString name = VakSystemHelper::Instance->getSystemName(edition);
    QString spaced;
    for (const QChar c : name)
        spaced += c + QLatin1Char(' ');
    ui->lab_Title->setText(spaced);

    // The handler is called directly because setCurrentIndex emits no change when the index is
    // already selected, for example a stored 0 on a combo already at 0. Any other value falls back
    // to RMB.
    const int balanceType = common->getSettingBalanceType();
    if (ui->comboBox->count() > 0 && balanceType < ui->comboBox->count()) {
        ui->comboBox->setCurrentIndex(balanceType);
        on_comboBox_currentIndexChanged(balanceType);
    } else {
        on_comboBox_currentIndexChanged(0);
    }

    // Made without a parent. It runs until stopWorkers sets stopFlag. RectChanged is emitted on
    // the watcher's thread and reaches ScreenRectChanged queued on this thread.
    deskRectThread = new DeskRectThread(nullptr);
    deskRectThread->stopFlag = false;
    connect(deskRectThread, &DeskRectThread::RectChanged, this, &frmMain::ScreenRectChanged);
    deskRectThread->start();

    VakUserInfoThread *poller = VakUserInfoThread::Instance;
    connect(poller, &VakUserInfoThread::onAmountChanged, this, &frmMain::onAmountChanged);
    connect(poller, &VakUserInfoThread::onUserTodayInfoChange, this, &frmMain::onUserTodayInfoChange);
    // Started after its connections, so no early figure is lost.
    poller->start();

    connect(common, &ZubCommon::onHttpConnectTypeChanged, this, &frmMain::onHttpConnectTypeChanged);
    connect(common, &ZubCommon::onRenewalRefused, this, &frmMain::onRenewalRefused);
    connect(common, &ZubCommon::onUpdateUserCountRequest, poller, &VakUserInfoThread::setUpdateNow);

    setWindowState(windowState() | Qt::WindowActive);

    VakSystemHelper *editions = VakSystemHelper::Instance;
    auto flag = [&](SystemProperty property) { return editions->checkProperty(edition, property); };

    // Only type 1 keeps the top-up and withdraw buttons.
    if (common->getUserInfo(false).type != 1) {
        ui->pushButtonChongZhi->hide();
        ui->pushButtonChuJin->hide();
    }
    if (!flag(SystemPropertyFundsButton)) {
        ui->pushButtonHome->hide();
        ui->pushButtonUserCenter->hide();
        ui->labelSP3->hide();
    }
    useSplitter = flag(SystemPropertyResizableMain);
    // The stack and the bottom area move into a vertical splitter at a new row of the body grid,
    // sharing height 76 to 24. The bottom area's cap is lifted because the splitter sizes it.
    if (useSplitter) {
        ui->widgetTrade->setStyleSheet(QStringLiteral("border-color: rgb(99, 99, 99);"));
        ui->verticalLayoutTrade->setContentsMargins(0, 0, 0, 0);
        bodySplitter = new QSplitter(Qt::Vertical);
        bodySplitter->addWidget(ui->stackedWidget);
        bodySplitter->addWidget(ui->widgetTrade);
        bodySplitter->setStretchFactor(0, 76);
        bodySplitter->setStretchFactor(1, 24);
        ui->gridLayoutBody->addWidget(bodySplitter, ui->gridLayoutBody->rowCount(), 0);
        ui->widgetTrade->setMaximumHeight(kUnlimited);
        // Dragged up, the splitter stops where the trading page still shows its chart title and
        // its buy buttons whole.
        bodySplitter->setChildrenCollapsible(false);
    }
    // A funds box of the top row grows with its figure ("￥99755.50") instead of cutting it.
    for (QGroupBox *box : {ui->groupBox_3, ui->groupBox_4, ui->groupBox_5, ui->groupBox_6, ui->groupBox_7})
        box->installEventFilter(this);
    // Edition flags decide which funds rows show. Without the top row, the title bar gets a
    // minimum height of 42 and a 16-point icon.
    showBottomFunds = flag(SystemPropertyBottomFundsVisible);
    showTopFunds = flag(SystemPropertyTopFundsVisible);
    ui->widgetUserInfo->setVisible(showBottomFunds);
    ui->groupBoxUserInfoDetail->setVisible(showTopFunds);
    if (!showTopFunds) {
        ui->widget_title->setMinimumHeight(42);
        IconHelper::Instance()->SetIcon(ui->lab_Ico, QChar(common->getSystemTextIcon()), 16);
    }
    // Edition 400000 colours the bottom balance and hides the other bottom figures together with
    // their captions.
    if (edition == 400000) {
        ui->labelAmountBtm->setStyleSheet(
            QStringLiteral("border-color: rgb(160, 150, 148);color: rgb(255, 255, 255);background-color: rgb(231, 68, "
                           "96);border-radius:3px;padding-top: 0px;padding-right: 3px;padding-bottom: "
                           "0px;padding-left: 3px;font: 12px \"宋体\";"));
        for (QWidget *w :
             {static_cast<QWidget *>(ui->labelCiChuangYingKuiBtmTip),
              static_cast<QWidget *>(ui->labelCiChuangYingKuiBtm), static_cast<QWidget *>(ui->labelXiaDangZongBiBtmTip),
              static_cast<QWidget *>(ui->labelXiaDangZongBiBtm), static_cast<QWidget *>(ui->labelXiaDangZongEBtmTip),
              static_cast<QWidget *>(ui->labelXiaDangZongEBtm), static_cast<QWidget *>(ui->labelCiCangZongEBtmTip),
              static_cast<QWidget *>(ui->labelCiCangZongEBtm)})
            w->hide();
    }
}

void frmMain::on_comboBox_currentIndexChanged(int index)
{
    // An index past the combo's items is ignored. 0 is RMB, 1 is USD, 2 is HKD. The rate is always
    // 1.0, so only the symbol changes. Each switch is logged as a user operation, also when
    // AfterShown makes it.
    if (index >= ui->comboBox->count())
        return;
    ZubCommon *common = ZubCommon::Instance;
    switch (index) {
    case 0:
        ChangeRmbRate(1.0f, VakMoneyRMB);
        common->AppenToLog(tr("切换汇率"), tr("RMB"), VakLogUserOperation);
        break;
    case 1:
        ChangeRmbRate(1.0f, VakMoneyUSD);
        common->AppenToLog(tr("切换汇率"), tr("USD"), VakLogUserOperation);
        break;
    case 2:
        ChangeRmbRate(1.0f, VakMoneyHKD);
        common->AppenToLog(tr("切换汇率"), tr("HKD"), VakLogUserOperation);
        break;
    default:
        break;
    }
}

void frmMain::ChangeRmbRate(float rate, VakMoneyType type)
{
    // The money type is stored globally first. Then the top labels take the rate and symbol, and
    // the bottom labels take the symbol as their prefix.
    const QString symbol = ZubCommon::getMoneyTypeSimble(type);
    ZubCommon::Instance->setCurrentMoneyType(type);
    ui->labelAmount->ChangeRate(rate, symbol);
    ui->labelAmountBtm->SetPrefix(symbol);
    ui->labelCiChuangYingKui->ChangeRate(rate, symbol);
    ui->labelCiChuangYingKuiBtm->SetPrefix(symbol);
    ui->labelXiaDangZongE->ChangeRate(rate, symbol);
    ui->labelXiaDangZongEBtm->SetPrefix(symbol);
    ui->labelCiCangZongE->ChangeRate(rate, symbol);
    ui->labelCiCangZongEBtm->SetPrefix(symbol);
}

void frmMain::onAmountChanged(double amount)
{
    ui->labelAmount->SetMoney(amount);
    ui->labelAmountBtm->SetValue(amount);
}

// Mapping: profit goes to CiChuangYingKui, count to XiaDangZongBi, bet to XiaDangZongE and hold to
// CiCangZongE. Each value goes to its top label and its bottom twin.
void frmMain::onUserTodayInfoChange(int count, double bet, double profit, double hold)
{
    ui->labelCiChuangYingKui->SetMoney(profit);
    ui->labelCiChuangYingKuiBtm->SetValue(profit);
    ui->labelXiaDangZongBi->setText(getTopLabelFormartText(count));
    ui->labelXiaDangZongBiBtm->setText(QString::number(count));
    ui->labelXiaDangZongE->SetMoney(bet);
    ui->labelXiaDangZongEBtm->SetValue(bet);
    ui->labelCiCangZongE->SetMoney(hold);
    ui->labelCiCangZongEBtm->SetValue(hold);
}

void frmMain::onHttpConnectTypeChanged(int vakApiType, bool connected)
{
    // Only API type 0 drives the network label and whether the trading and bottom areas are
    // enabled.
    if (vakApiType != 0)
        return;
    if (connected)
        ui->labelNetStatus->setText(QStringLiteral("  ") + tr("网络异常,请检查网络设置") + QStringLiteral("  "));
    ui->labelNetStatus->setVisible(!connected);
    mainControl->setEnabled(connected);
    btmControl->setEnabled(connected);
}

void frmMain::onRenewalRefused(int errorCode)
{
    // The network is fine: the server refused the session's new login, so say that.
    ui->labelNetStatus->setText(QStringLiteral("  ") + tr("登录已失效,重新登录被拒绝:") +
                                ZubCommon::getLoinErrorCodeDesc(errorCode) + QStringLiteral("  "));
    ui->labelNetStatus->setVisible(true);
    mainControl->setEnabled(false);
    btmControl->setEnabled(false);
}

void frmMain::updateUserName()
{
    const VakUserInfoView user = ZubCommon::Instance->getUserInfo(false);
    // The nickname is preferred; an empty one falls back to the account name.
    ui->labelUserName->setText(!user.name.isEmpty() ? user.name : user.username);
}

void frmMain::on_labelAmount_onTextChanged(QString e)
{
    Q_UNUSED(e)
}

// Connected by name in setupUi: every text change of the top label is copied to its bottom twin.
void frmMain::on_labelCiChuangYingKui_onTextChanged(QString e)
{
    ui->labelCiChuangYingKuiBtm->setText(e);
}

void frmMain::on_labelXiaDangZongE_onTextChanged(QString e)
{
    ui->labelXiaDangZongEBtm->setText(e);
}

void frmMain::on_labelCiCangZongE_onTextChanged(QString e)
{
    ui->labelCiCangZongEBtm->setText(e);
}

void frmMain::OnTradeLoginSuccess() {}

void frmMain::onTradeLoginStateChange(int code)
{
    Q_UNUSED(code)
}

void frmMain::OnTradeLoginConnectChange(bool connected)
{
    Q_UNUSED(connected)
    ui->widgetTrade->show();
}

// ---------------------------------------------------------------------------------------
// Lifecycle: clocks, update check, screen, reconnection toasts, shutdown

void frmMain::onTimeOut_Local()
{
    // The texts change once a second: within the second last shown there is nothing to
    // convert or format.
    const qint64 local = ZubClock::currentMSecsSinceEpoch();
    // Example: 12345678 ms is second 12345. Ticks up to 12345999 change no text.
    if (local / 1000 != shownLocalSecond) {
        shownLocalSecond = local / 1000;
        ui->labelLocalTime->setText(clockText(QDateTime::fromMSecsSinceEpoch(local)));
    }
    // The server's time as a number first: a date-time in local time costs a time-zone lookup.
    const qint64 serverMs = ZubCommon::Instance->getServerDataTimeMSecs();
    const qint64 serverSecond = serverMs / 1000;
    if (serverSecond != shownServerSecond) {
        shownServerSecond = serverSecond;
        const QDateTime server = QDateTime::fromMSecsSinceEpoch(serverMs);
        ui->labelServerTime->setText(clockText(server));
        ui->labelCustomTime->setText(server.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
    // The next tick when either clock turns to its next second (the two seldom turn together):
    // two wake-ups a second where a tick every 100 ms made ten.
    clockTimer->start(qMin(ZubClock::msToNextSecond(local), ZubClock::msToNextSecond(serverMs)));
}

void frmMain::onTimeOut_Network() {}

void frmMain::onRescTimerOut()
{
    // Makes up to UpdateRounds attempts and stops at the first reply that holds both brackets.
    // Every failed round shows the tip, so the tip stays if all rounds fail. A close clears
    // windowRunning and ends the loop between rounds. The client is scoped so that it goes before
    // the next round.
    for (int round = 0; round < UpdateRounds && windowRunning; ++round) {
        QString reply;
        {
            ZubDotNet client(nullptr);
            reply = client.DownloadString(QUrl(updateListUrl()));
        }
        if (reply.contains(QLatin1Char('[')) && reply.contains(QLatin1Char(']'))) {
            // A later round that gets through takes back the tip an earlier one showed.
            ui->labelUpdateTip->hide();
            return;
        }
        ui->labelUpdateTip->show();
    }
}

void frmMain::ScreenRectChanged()
{
    ZubCommon *common = ZubCommon::Instance;
    common->AppenToLog(tr("分辨率改变"), QString(), VakLogSystemInfo);
    const QRect available = ZubScreenInfo::instance()->current().available;
    const int w = available.width();
    const int h = available.height();
    // Example: an available area of 1920 by 1040 gives a minimum of 998 by 670. An area of 800 by
    // 600 gives 780 by 580.
    setMinimumSize(w > 998 ? 998 : 780, h > 670 ? 670 : 580);
    common->AppenToLog(tr("分辨率"), QString::number(w) + tr(" * ") + QString::number(h), VakLogSystemInfo);
    // A maximized window is refitted to the new available area.
    if (maximized) {
        normalGeometry = geometry();
        setGeometry(available);
        IconHelper::Instance()->SetIcon(ui->btnMenu_Max, QChar(kGlyphRestore), 10);
        ui->btnMenu_Max->setToolTip(tr("还原"));
    }
}

void frmMain::OnHangQingRelogin(QString tip)
{
    // No toast appears once stopWorkers has cleared windowRunning.
    if (windowRunning)
        (new NotifyDialog(nullptr, tr("正在重新连接行情"), tip, 0))->show();
}

void frmMain::OnTradeRelogin(QString tip)
{
    if (windowRunning)
        (new NotifyDialog(nullptr, tr("正在重新连接交易"), tip, 0))->show();
}

void frmMain::OnHangQingReloginSuccess(QString tip)
{
    if (windowRunning)
        (new NotifyDialog(nullptr, tr("行情重新连接成功"), tip, 0))->show();
}

void frmMain::OnTradeReloginSuccess(QString tip)
{
    if (windowRunning)
        (new NotifyDialog(nullptr, tr("交易重新连接成功"), tip, 0))->show();
}

void frmMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs only once. The log starts before AfterShown, whose currency switch writes to it.
    if (firstShow) {
        ZubCommon::Instance->startLog();
        firstShow = false;
        AfterShown();
    }
}

QList<QThread *> frmMain::workerThreads() const
{
    // deskRectThread is null before AfterShown; stopWorkers skips null entries.
    return QList<QThread *>{ZubCommon::Instance->getLoggerThread(),
                            deskRectThread,
                            VakCacheHelper::Instance,
                            VakUserInfoThread::Instance,
                            VakPriceThread::Instance,
                            VakQouteThread::Instance} +
           ZubCommon::Instance->firstScreenThreads();
}

void frmMain::stopWorkers()
{
    // workersStopped makes a second call, from the destructor after closeEvent, do nothing.
    if (workersStopped)
        return;
    workersStopped = true;
    ZubCommon *common = ZubCommon::Instance;
    common->stopLog();
    common->running = false;
    windowRunning = false;
    if (deskRectThread)
        deskRectThread->stopFlag = true;
    VakCacheHelper::Instance->stop();
    VakUserInfoThread::Instance->stop();
    VakPriceThread::Instance->stop();

    // Whatever a worker waits for is abandoned, not waited out: ending a thread's event loops
    // ends the request it waits for and makes its later ones return at once. So the waits are
    // short, whether the service and the log collector answer or not; the application object
    // must not go while any of them still runs.
    const QList<QThread *> threads = workerThreads();
    for (QThread *thread : threads)
        if (thread)
            thread->exit(0);
    // Also the requests of the pages' reads and of the pages' own pollers, which go with them.
    common->abandonRequests();
    // One deadline is shared by all the waits, so shutdown waits at most ShutdownWaitMs in total,
    // not that long per thread.
    const QDeadlineTimer deadline(ShutdownWaitMs);
    for (QThread *thread : threads)
        if (thread && !thread->wait(deadline))
            qWarning() << "worker thread still running at shutdown:" << thread->metaObject()->className();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    ui->labelClosing->show();
    // Disabled so no input reaches the pages while the close proceeds.
    ui->widget_main->setEnabled(false);
    ZubCommon::Instance->AppenToLog(QStringLiteral("EXIT"), QStringLiteral("CODE:") + QStringLiteral("0"),
                                    VakLogSystemInfo);
    // The window goes at once, before the workers are stopped.
    hide();
    stopWorkers();
    // The program ends with its window, whatever this thread waits in meanwhile: a request's
    // nested loop, a dialog, a box. Ending the application's loops ends them all, and every loop
    // entered after returns at once, so no request waits and no dialog stays open.
    if (QApplication::quitOnLastWindowClosed())
        QCoreApplication::exit(0);
    // Armed once, even if closeEvent runs again. If the application is still running when it
    // fires, it ends it.
    if (!forceCloseTimer) {
        forceCloseTimer = new QTimer(nullptr);
        forceCloseTimer->setInterval(kForceCloseMs);
        connect(forceCloseTimer, &QTimer::timeout, this, &frmMain::onFouceCloseTimerTimeout);
        forceCloseTimer->start();
    }
    QDialog::closeEvent(event);
}

void frmMain::onFouceCloseTimerTimeout()
{
    qDebug() << "Fouce Close";
    QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------------------
// Keys, mouse and resizing

void frmMain::keyPressEvent(QKeyEvent *event)
{
    qDebug() << event->modifiers() << event->key();
    // QDialog::keyPressEvent would reject the dialog on Escape and close the main window, so
    // Escape is swallowed here. eventFilter does the same for the watched children.
    if (event->key() == Qt::Key_Escape) {
        qDebug() << "esc skip";
        return;
    }
    if (event->key() != Qt::Key_F12) {
        QDialog::keyPressEvent(event);
        return;
    }

    // statusShown is true when the status area was hidden, so F12 toggles both the area and debug
    // mode.
    const bool statusShown = ui->widgetStatus->isHidden();
    ui->widgetStatus->setVisible(statusShown);
    ZubCommon::Instance->openDebug(statusShown);

    ui->labelServiceInfo->clear();
    qDebug().noquote() << QStringLiteral("Ver:%1  %2  %3  %4")
                              .arg(ZubCommon::Instance->versionInfo, VakAPIs::Instance->getServerUrl(),
                                   VakAPIs::Instance->getQouteServerUrl(), VakAPIs::Instance->getQouteListServerUrl());

    const qint64 sinceLast = lastF12Time.msecsTo(ZubClock::currentDateTime());
    // Two F12 presses within QuickF12Ms raise the box. Cancel sets a local HTTP proxy; OK or
    // closing the box sets no proxy. The time is taken again after the box closes.
    if (sinceLast < QuickF12Ms) {
        QMessageBox box(QMessageBox::Information, tr("提示"), tr("请勿快速按下F12, 请选择“确认(OK)”，否则会关闭网络！"),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Ok);
        if (box.exec() == QMessageBox::Cancel) {
            qDebug() << "set proxy on 127.0.0.1:8888";
            ZubCommon::Instance->setNetProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 8888));
        } else {
            qDebug() << "set no proxy";
            ZubCommon::Instance->setNetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        }
    }
    lastF12Time = ZubClock::currentDateTime();
}

void frmMain::keyReleaseEvent(QKeyEvent *event)
{
    Q_UNUSED(event)
}

bool frmMain::eventFilter(QObject *obj, QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        if (obj == ui->widgetTrade) {
            fitTradeArea();
            break;
        }
        // Example: a box whose layout needs 134 px gets 134, and one needing 90 gets 120. Only
        // boxes inside groupBoxUserInfoDetail that have a layout are fitted.
        if (auto *box = qobject_cast<QGroupBox *>(obj);
            box && box->parentWidget() == ui->groupBoxUserInfoDetail && box->layout())
            box->setMinimumWidth(std::max(kFundsBoxWidth, box->layout()->minimumSize().width()));
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (obj == ui->lab_Title) {
            on_btnMenu_Max_clicked();
            return true;
        }
        if (obj == ui->lab_Ico) {
            close();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (obj == ui->lab_Ico) {
            OpenPopupHome();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(obj, event);
}

void frmMain::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        mousePressed = true;
        // The offset of the press from the window's corner, so moving keeps the grab point under
        // the pointer. Presses handled by child widgets never get here.
        mousePoint = event->globalPos() - pos();
        event->accept();
    }
}

void frmMain::mouseMoveEvent(QMouseEvent *event)
{
    // A maximized window cannot be dragged.
    if (mousePressed && (event->buttons() != Qt::NoButton) && !maximized) {
        move(event->globalPos() - mousePoint);
        event->accept();
    }
}

void frmMain::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    mousePressed = false;
}

void frmMain::fitTradeArea()
{
    // The page shown asks for the height it needs (the trading page: its order panel whole,
    // without scrolling), not the tallest page of the stack. The bottom tab area keeps its
    // designed 225 px where the window has room; on a lower one it gives up what the page needs,
    // down to what its own tabs, search bar and table header need.
    QWidget *page = ui->stackedWidget->currentWidget();
    const int pageNeed = page ? page->minimumSizeHint().height() : 0;
    ui->stackedWidget->setMinimumHeight(std::max(0, pageNeed));
    QLayout *bottom = ui->widgetTrade->layout();
    const int bottomNeed = bottom ? bottom->minimumSize().height() : 0;
    // The height the page and the bottom area share: the splitter's own (which its parent gives
    // it, whatever its parts ask), or what the two have between them.
    const int shared = useSplitter && bodySplitter ? bodySplitter->height() - bodySplitter->handleWidth()
                                                   : ui->stackedWidget->height() + ui->widgetTrade->height();
    // Example: 700 px shared, with the page needing 400, leaves a room of 300, so the bottom area
    // gets 225. With 500 shared the room is 100, so it gets the bottom area's own need, for
    // example 150.
    const int room = shared - pageNeed;
    const int least = std::max(bottomNeed, std::min(room, kTradeAreaHeight));
    // Setting an equal value is skipped, so a repeated call changes nothing.
    if (ui->widgetTrade->minimumHeight() != least)
        ui->widgetTrade->setMinimumHeight(least);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    fitTradeArea();
    // Without a splitter, a window taller than 900 caps the bottom area. Example: a height of 1040
    // gives 3 × 900 / 7 = 385. Otherwise there is no cap.
    if (!useSplitter && height() > 900)
        ui->widgetTrade->setMaximumHeight(3 * (height() - 140) / 7);
    else
        ui->widgetTrade->setMaximumHeight(kUnlimited);
}
