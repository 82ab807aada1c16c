#ifndef FRMMAIN_H
#define FRMMAIN_H

#include "vaktypes.h"
#include "zubcontrols_global.h"

#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QVariant>

namespace Ui {
class frmMain;
}
class DeskRectThread;
class PQWidget;
class PTextButton;
class QuorinBtmControl;
class QuorinMainControl;
class VakBooksCntrol;
class VakUserCenterControl;
class VakUserInfoControl;
class QAction;
class QMenu;
class QSplitter;
class QThread;
class QTimer;

// Which part of the main window the menu row last asked for.
using MainControlEnum = int;

// The client's main window: a frameless dialog with its own title bar and menu row, the
// trading page and the user centre on a page stack, the bottom tab area in the trade area,
// the funds boxes at the top and bottom, the clocks, the update check, the screen watcher
// and the hidden keys. The start-up program keeps it on its stack after a login; closing it
// stops every worker thread of the client and ends the event loop.
class ZUBCONTROLS_EXPORT frmMain : public QDialog
{
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    void InitStyle();
    void LoadControls();
    void SetTradeWidgetVisiable();
    QString getTopLabelFormartText(QVariant value);
    void SwitchMainControl(MainControlEnum value);
    void OpenPopup();
    void OpenPopupHome();
    void setVakButon(PTextButton *button);
    void SetHideUserInfoButtonText();
    void SetStateLabelTip();

    // Where the update check asks for the application list: the update host of the
    // deployment, port 3000, "/apps/list". An empty text restores that address; tests point
    // it at the simulated service.
    static QString updateListUrl();
    static void setUpdateListUrl(const QString &url);

    // Rounds of the update check before the tip stays.
    static constexpr int UpdateRounds = 5;
    // F12 presses closer than this ask about the debugging proxy.
    static constexpr int QuickF12Ms = 300;
    // Longest wait for the worker threads at shutdown, all together.
    static constexpr int ShutdownWaitMs = 5000;

public slots:
    void onReceiveOtherAppMessage(QString message);
    void on_btnMenu_Close_clicked();
    void on_btnMenu_Max_clicked();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_VersionInfo_clicked();
    void on_pushButtonBaoJia_clicked();
    void on_pushButtonHelp_clicked();
    void on_pushButtonFenXi_clicked();
    void on_pushButtonGongJu_clicked();
    void on_pushButtonChuangKou_clicked();
    void on_btnMenu_clicked();
    void AfterShown();
    void on_comboBox_currentIndexChanged(int index);
    void ChangeRmbRate(float rate, VakMoneyType type);
    void ScreenRectChanged();
    void on_pushButtonHideUserInfo_clicked();
    void ReturnToHangQingTable();
    void OnHangQingRelogin(QString tip);
    void OnTradeRelogin(QString tip);
    void OnHangQingReloginSuccess(QString tip);
    void OnTradeReloginSuccess(QString tip);
    void OnTradeLoginSuccess();
    void onTradeLoginStateChange(int code);
    void OnTradeLoginConnectChange(bool connected);
    void onDebugDialogClick(bool e);
    void onUpdateTipClick();
    void on_pushButtonDingDan_clicked();
    void on_pushButtonZiChang_clicked();
    void on_pushButtonLiuShui_clicked();
    void on_pushButtonRuJing_clicked();
    void on_pushButtonZhangHu_clicked();
    void onTimeOut_Local();
    void onTimeOut_Network();
    void onPlayTypeChange(PlayType type);
    void onAmountChanged(double amount);
    void onRescTimerOut();
    void onUserTodayInfoChange(int count, double bet, double profit, double hold);
    void onRenewalRefused(int errorCode);
    void onHttpConnectTypeChanged(int vakApiType, bool connected);
    void onFouceCloseTimerTimeout();
    void on_pushButtonChongZhi_clicked();
    void on_pushButtonChuJin_clicked();
    void on_pushButtonHome_clicked();
    void on_pushButtonUserCenter_clicked();
    void updateUserName();
    void on_pushButton_clicked();
    void on_labelAmount_onTextChanged(QString e);
    void on_labelCiChuangYingKui_onTextChanged(QString e);
    void on_labelXiaDangZongE_onTextChanged(QString e);
    void on_labelCiCangZongE_onTextChanged(QString e);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *obj, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitTradeArea();
    // Runs a page of type Page modally in a frame on this stack frame; `before` may connect
    // the page first.
    template <typename Page, typename Before> void runFramedPage(Before before);
    template <typename Page> void runFramedPage();
    // Asks every worker thread of the client to stop, then waits for them, bounded.
    void stopWorkers();
    QList<QThread *> workerThreads() const;

    Ui::frmMain *ui;

    QuorinMainControl *mainControl = nullptr;
    VakUserCenterControl *userCenterControl = nullptr;
    QuorinBtmControl *btmControl = nullptr;
    VakBooksCntrol *booksControl = nullptr;
    VakUserInfoControl *userInfoControl = nullptr;
    QMenu *toolMenu = nullptr;
    QMenu *windowMenu = nullptr;
    QAction *actionRestore = nullptr;
    QAction *actionMaximize = nullptr;
    QAction *actionMinimize = nullptr;
    MainControlEnum currentMainControl = 0;
    QRect normalGeometry;
    bool maximized = false;
    bool mousePressed = false;
    QPoint mousePoint;
    bool useSplitter = false;
    bool showBottomFunds = false;
    bool showTopFunds = true;
    QSplitter *bodySplitter = nullptr;
    DeskRectThread *deskRectThread = nullptr;
    QTimer *clockTimer = nullptr;
    // The seconds since the epoch the clock labels show (local and server).
    qint64 shownLocalSecond = -1;
    qint64 shownServerSecond = -1;
    QTimer *forceCloseTimer = nullptr;
    QTimer *updateCheckTimer = nullptr;

    bool firstShow = true;
    bool windowRunning = true;
    bool workersStopped = false;
    QDateTime lastF12Time;
};

#endif // FRMMAIN_H
