#ifndef QUORINMAINCONTROL_H
#define QUORINMAINCONTROL_H

#include "zubcontrols_global.h"

#include "vakasset.h"
#include "vakmode.h"
#include "vaktypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QWidget>

class AnalyseControl;
class PQPushButton;
class QSplitter;
class QThread;
class QTimer;
class VakHQTableList;
class ZheXianChartControl;

namespace Ui {
class QuorinMainControl;
}

// The trading page: the quote list on the left, the chart in the centre and the order panel
// on the right. The play-type buttons choose the trading mode, the quote list the
// instrument; the amount and expiry lists come from the instrument's trade record, and the
// buy buttons open the order confirmation, which places the order.
class ZUBCONTROLS_EXPORT QuorinMainControl : public QWidget
{
    Q_OBJECT
public:
    // Asks for the trade records of the first play type; they fill the page when they come.
    explicit QuorinMainControl(QWidget *parent = nullptr);
    ~QuorinMainControl() override;

    int getPlayType() const;

    QString getCurrentCycle() const { return currentCycle; }
    void setCurrentCycle(const QString &value) { currentCycle = value; }
    QString getCurrentAmount() const { return currentAmount; }
    void setCurrentAmount(const QString &value) { currentAmount = value; }
    QDateTime getRefreshDate() const { return refreshDate; }
    void setRefreshDate(const QDateTime &value) { refreshDate = value; }
    QDateTime getLastServiceTime() const { return lastServiceTime; }
    void setLastServiceTime(const QDateTime &value) { lastServiceTime = value; }

    // The chosen fixed expiry time has passed on the server clock (to the millisecond).
    bool isCycleExpired();
    // "30秒", "1分钟", "1分30秒", a fixed time as "dd日hh:mm:ss", anything else as it comes.
    static QString cycleText(const QString &value);

signals:
    // At the choice of a play type, whether or not its offers come.
    void onPlayTypeChange(PlayType type);
    // A play type's offers fill the page.
    void offersLoaded(int type);
    void onChartTypeChange(ChartType type);
    void onOrderBuy();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onPlayTypeButtonClick(bool e);
    void onQouteTimeButtonClick(bool e);
    void onQouteTimeButtonClick_Interval(bool e);
    void onChartToolButtonClick(bool e);
    void onChartTypeButtonClick(bool e);
    void onHqTableSelectionChanged();
    void onOpenTipTimerTimeout();
    void onRefreshOrderTimeTimerTimeout();
    void firstShowTimeOut();
    void onPriceChanged(QString market, QString code);
    void onComboxAmountSelectionChange(QString text);
    void onLoadAssetFinish();
    void on_pushButtonBuy_die_clicked();
    void on_pushButtonBuy_zhang_clicked();
    void onChangeMoneySimble();
    void on_comboBoxCycle_currentTextChanged(const QString &arg1);
    void onBuySuccess();
    void onGetServiceTimeOut();
    void on_comboBoxAmounts_currentTextChanged(const QString &arg1);
    void onServiceAnswered();

private:
    void adjustSidePanelWidth();
    void pinOrderControls();
    void fitAssetInfoHeight();
    void fitInstrumentBox();
    void selectQouteTime(int key, bool reload);
    void selectChartTool(int tool);
    void selectChartType(int type);
    void selectPlayType(int type);
    // Asks for a play type's offers on a thread of its own: the page and any window opened over
    // it keep answering while the service is slow, and the list fills the page when it comes.
    void requestOffers(int type);
    void offersCame(int type, int serial, const QList<VakModeView> &offers, bool answered);
    bool offersOnTheirWay() const;
    void reloadMissingOffers();
    // The offers of the selected play type are in (the lists, ratio and trade belong to it).
    bool offersShown() const { return modeListType == playType; }
    void updateBuyButtons();
    void rebuildAmountAndCycle();
    void updatePriceLabels();
    QString buyOrder(int direction);
    void buy(int direction);
    PQPushButton *createButton(const QString &text, int value);
    PQPushButton *createIconButton(const QString &text, int value, const QString &iconPath);
    void buildPlayTypeButtons();
    void buildChartTypeButtons();
    void buildQouteTimeButtons();
    void initTimers();
    static void markSelected(const QList<PQPushButton *> &group, int value);
    static PQPushButton *buttonOf(const QList<PQPushButton *> &group, int value);
    const VakModeView *modeOf(const VakAssetView &asset) const;

    Ui::QuorinMainControl *ui;
    bool isFirstShow;
    bool isResizable;
    QList<PQPushButton *> playTypeButtons;
    QList<PQPushButton *> qouteTimeButtons;
    QList<PQPushButton *> intervalButtons;
    QList<PQPushButton *> chartToolButtons;
    QList<PQPushButton *> chartTypeButtons;
    VakHQTableList *hqTableList;
    int playType;
    ZheXianChartControl *zheXianChart;
    AnalyseControl *analyseControl;
    VakAssetView currentAsset;
    VakModeView currentMode;
    QList<VakModeView> modeList;
    // The play type whose offers modeList holds; none before the first list has come.
    int modeListType;
    // When the trade offers were last asked for; an empty list is asked for again.
    QElapsedTimer modeListLoaded;
    // The requests for offers still running, and the number of the latest one asked for: only
    // its answer fills the page. One asked for before it (before the latest click) may answer
    // while it is on its way, with what the service offered then.
    QList<QThread *> offerFetches;
    int offersAsked = 0;
    // The latest request's answer is not yet taken by the page: its thread may have ended with
    // the answer still queued here, and that answer is on its way as much as a running request.
    bool latestOffersDue = false;
    // The service answered again while offers were on their way: if the latest request fails
    // (it may have been sent before), it is made again at once.
    bool offersAnsweredMeanwhile = false;
    QTimer *openTipTimer;
    QTimer *refreshOrderTimeTimer;
    QTimer *serviceTimeTimer;
    QDateTime refreshDate;
    QDateTime lastServiceTime;
    QSplitter *splitter;
    QString currentCycle;
    QString currentAmount;
    // The date check fetches the trade records while its timer keeps firing.
    bool dateCheckBusy;
    // A buy is under way (its confirmation is open or its order on its way): the buy buttons
    // stay off whatever reloads the lists meanwhile.
    bool buyBusy = false;
};

#endif // QUORINMAINCONTROL_H
