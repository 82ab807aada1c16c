#include "quorinmaincontrol.h"
#include "ui_quorinmaincontrol.h"

#include "analysecontrol.h"
#include "frmmessagebox.h"
#include "opaqueviewport.h"
#include "pqpushbutton.h"
#include "vakcomfirmorderdialog.h"
#include "vakhqtablelist.h"
#include "vakpricethread.h"
#include "vaksystemhelper.h"
#include "zhexianchartcontrol.h"
#include "zubcommon.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {
// Trade offers that could not be loaded are asked for again after this long.
constexpr qint64 kOfferRetryMs = 3000;
// No play type's offers: before the first list has come.
constexpr int kNoPlayType = -2;
// The designed height of the instrument information box (payment caption, ratio, payout).
constexpr int kAssetInfoHeight = 110;

bool isFixedTime(const QString &value)
{
    return value.contains(QLatin1Char('T')) && value.contains(QLatin1Char('+'));
}

// The local date-time of a fixed expiry time: the part before the zone offset.
QDateTime fixedTime(const QString &value)
{
    return QDateTime::fromString(value.section(QLatin1Char('+'), 0, 0), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString number6(double value)
{
    return QString::number(value, 'g', 6);
}

const char kPriceStyle[] = "color: rgba(%1, %2, %3, %4);border:0px solid #4D4D4D;font: %5;";
const char kCodeStyle[] = "border:0px solid #4D4D4D;font: 20px \"宋体\";";
} // namespace

QuorinMainControl::QuorinMainControl(QWidget *parent)
    : QWidget(parent), ui(new Ui::QuorinMainControl), isFirstShow(true), isResizable(false), hqTableList(nullptr),
      playType(PlayTypeSixtySeconds), zheXianChart(nullptr), analyseControl(nullptr), modeListType(kNoPlayType),
      openTipTimer(nullptr), refreshOrderTimeTimer(nullptr), serviceTimeTimer(nullptr), splitter(nullptr),
      dateCheckBusy(false)
{
    ui->setupUi(this);
    currentMode.inprice = 0;

    hqTableList = new VakHQTableList;
    ui->verticalLayoutHangQIngTable->addWidget(hqTableList);
    connect(hqTableList, &VakHQTableList::selectionChange, this, &QuorinMainControl::onHqTableSelectionChanged);
    connect(hqTableList, &VakHQTableList::priceChanged, this, &QuorinMainControl::onPriceChanged);
    connect(VakPriceThread::Instance, &VakPriceThread::onLoadAssetFinished, this,
            &QuorinMainControl::onLoadAssetFinish);
    connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &QuorinMainControl::onServiceAnswered);

    rebuildAmountAndCycle();
    buildPlayTypeButtons();
    buildChartTypeButtons();
    buildQouteTimeButtons();
    pinOrderControls();

    // The text is read from the index; the text-carrying overload is deprecated.
    connect(ui->comboBoxAmounts, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { onComboxAmountSelectionChange(ui->comboBoxAmounts->itemText(index)); });

    ui->widgetOpenTips->hide();
    ui->labelOrderError->hide();
    ui->pushButtonServiceTime->hide();
    // The price changes many times a second: its repaint should not repaint the panel behind.
    keepOpaque(ui->labelCurrentPrice);
    initTimers();
}

void QuorinMainControl::pinOrderControls()
{
    // What the user reads and uses to buy never scrolls: the payout ratio with its captions and
    // payout above, the cycle, the amount, the order message and the buy buttons below. The
    // page asks for their height (the window's bottom area gives it up), and only the rest of
    // the panel (trading hours, instrument code and price) sits in the scroll area between.
    ui->gridLayout_4->removeWidget(ui->widgetAssetInfo);
    ui->widgetAssetInfo->setParent(ui->widgetPeiLv);
    ui->gridLayout_5->removeWidget(ui->scrollArea);
    ui->gridLayout_5->addWidget(ui->widgetAssetInfo, 0, 0);
    ui->gridLayout_5->addWidget(ui->scrollArea, 1, 0);
    // Where the panel is low, the scroll area may shrink to nothing, and the parts stand close:
    // the information box and the order controls keep margins of their own.
    ui->scrollArea->setMinimumHeight(1);
    ui->gridLayout_5->setVerticalSpacing(0);
    int left, top, right, bottom;
    ui->gridLayout_5->getContentsMargins(&left, &top, &right, &bottom);
    ui->gridLayout_5->setContentsMargins(left, 2, right, 4);
    ui->scrollArea->viewport()->installEventFilter(this);

    auto *order = new QWidget(ui->widgetPeiLv);
    order->setObjectName(QStringLiteral("widgetOrder"));
    auto *box = new QVBoxLayout(order);
    box->setContentsMargins(0, 6, 0, 0);
    box->setSpacing(ui->gridLayout_4->verticalSpacing());
    for (QLayout *row :
         {static_cast<QLayout *>(ui->horizontalLayout_2), static_cast<QLayout *>(ui->horizontalLayout_3)}) {
        ui->gridLayout_4->removeItem(row);
        row->setParent(nullptr);
        box->addLayout(row);
    }
    ui->gridLayout_4->removeWidget(ui->labelOrderError);
    ui->labelOrderError->setParent(order);
    box->addWidget(ui->labelOrderError);
    ui->gridLayout_4->removeItem(ui->horizontalLayout_4);
    ui->horizontalLayout_4->setParent(nullptr);
    box->addLayout(ui->horizontalLayout_4);
    ui->gridLayout_5->addWidget(order, 2, 0);
}

void QuorinMainControl::fitInstrumentBox()
{
    // The instrument code and price show only where the scroll area holds them whole: a box cut
    // through at the area's edge would show half a price.
    QWidget *box = ui->widgetCodePrice;
    QLayout *content = ui->scrollAreaWidgetContents_3->layout();
    int need = content->minimumSize().height();
    if (box->isHidden())
        need += box->minimumHeight() + ui->widget_2->minimumHeight() + 2 * ui->gridLayout_4->verticalSpacing();
    const bool fits = ui->scrollArea->viewport()->height() >= need;
    if (fits == box->isHidden()) {
        box->setVisible(fits);
        ui->widget_2->setVisible(fits);
    }
}

bool QuorinMainControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->scrollArea->viewport() && event->type() == QEvent::Resize)
        fitInstrumentBox();
    return QWidget::eventFilter(watched, event);
}

void QuorinMainControl::fitAssetInfoHeight()
{
    // A font taller than the one the box was drawn for (the ratio's large figure in a fallback
    // font) needs more than the designed height: the box grows to its content rather than
    // cutting the figures through.
    ui->widgetAssetInfo->ensurePolished();
    ui->verticalLayout->invalidate();
    ui->widgetAssetInfo->setFixedHeight(qMax(kAssetInfoHeight, ui->verticalLayout->minimumSize().height()));
}

QuorinMainControl::~QuorinMainControl()
{
    // A request's wait ends when its thread is told to exit; its answer is dropped with the page.
    for (QThread *fetch : qAsConst(offerFetches)) {
        fetch->requestInterruption();
        fetch->exit(0);
    }
    for (QThread *fetch : qAsConst(offerFetches)) {
        if (fetch->wait(QDeadlineTimer(10000 * ZubCommon::TimeOutScale)))
            delete fetch;
    }
    openTipTimer->stop();
    refreshOrderTimeTimer->stop();
    serviceTimeTimer->stop();
    delete ui;
}

int QuorinMainControl::getPlayType() const
{
    return playType;
}

// ---------------------------------------------------------------------------------------
// Buttons.
// ---------------------------------------------------------------------------------------

namespace {
const char *const kChartTypePicture = "chartTypePicture";

// The chart-type pictures are drawn in the kit's teal, which vanishes on the teal of a selected
// button: the selected button shows its picture in white.
QIcon chartTypeIcon(const QString &path, bool selected)
{
    QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (selected && !picture.isNull()) {
        QPainter p(&picture);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(picture.rect(), Qt::white);
    }
    return QIcon(QPixmap::fromImage(picture));
}
} // namespace

PQPushButton *QuorinMainControl::createButton(const QString &text, int value)
{
    auto *button = new PQPushButton;
    button->setText(text);
    button->value = value;
    return button;
}

PQPushButton *QuorinMainControl::createIconButton(const QString &text, int value, const QString &iconPath)
{
    PQPushButton *button = createButton(text, value);
    button->setIcon(QIcon(iconPath));
    return button;
}

void QuorinMainControl::markSelected(const QList<PQPushButton *> &group, int value)
{
    for (PQPushButton *button : group)
        button->SetSelected(button->value == value);
}

PQPushButton *QuorinMainControl::buttonOf(const QList<PQPushButton *> &group, int value)
{
    for (PQPushButton *button : group)
        if (button->value == value)
            return button;
    return nullptr;
}

void QuorinMainControl::buildPlayTypeButtons()
{
    const VakSystem edition = ZubCommon::Instance->getSystemId();
    QList<int> types = {PlayTypeSixtySeconds};
    if (edition != 310000 && edition != 410001 && edition != 900003)
        types << PlayTypeShortTerm;
    if (edition != 410001 && edition != 900003)
        types << PlayTypeLongTerm;
    types << PlayTypeOneTouch;
    for (int type : types) {
        PQPushButton *button = createButton(ZubCommon::Instance->getPlayTypeDesc(type), type);
        button->minWidth = 80;
        button->minHeight = 40;
        if (type == PlayTypeOneTouch) {
            button->setEnabled(false);
            button->setVisible(false);
        }
        connect(button, &QPushButton::clicked, this, &QuorinMainControl::onPlayTypeButtonClick);
        ui->horizontalLayoutPlayTypeButtons->addWidget(button);
        playTypeButtons << button;
    }
    markSelected(playTypeButtons, playType);
}

void QuorinMainControl::buildChartTypeButtons()
{
    const struct
    {
        int value;
        const char *icon;
        const char *name;
    } types[] = {{ChartTypeLine, ":/image/vak_zhexian.png", "buttonZheXian"},
                 {ChartTypeCandle, ":/image/vak_kxian.png", "buttonKXian"}};
    for (const auto &t : types) {
        PQPushButton *button = createIconButton(QString(), t.value, QString::fromLatin1(t.icon));
        button->setObjectName(QString::fromLatin1(t.name));
        button->setProperty(kChartTypePicture, QString::fromLatin1(t.icon));
        button->minWidth = 36;
        connect(button, &QPushButton::clicked, this, &QuorinMainControl::onChartTypeButtonClick);
        ui->horizontalLayoutChartButtons->addWidget(button);
        chartTypeButtons << button;
    }
    markSelected(chartTypeButtons, -1);

    zheXianChart = new ZheXianChartControl;
    analyseControl = new AnalyseControl;
    ui->stackedWidget->addWidget(zheXianChart);
    ui->stackedWidget->addWidget(analyseControl);
}

void QuorinMainControl::buildQouteTimeButtons()
{
    const struct
    {
        const char *text;
        int value;
        bool visible;
    } periods[] = {{"秒", QouteTimeSeconds, false},     {"1分钟", QouteTimeMinute1, true},
                   {"5分钟", QouteTimeMinute5, true},   {"15分钟", QouteTimeMinute15, true},
                   {"30分钟", QouteTimeMinute30, true}, {"小时", QouteTimeHour, true},
                   {"日", QouteTimeDay, false}};
    for (const auto &p : periods) {
        PQPushButton *button = createButton(tr(p.text), p.value);
        // As wide as their texts, a little apart: at the smallest window the title beside them
        // needs the room.
        button->minWidth = 0;
        button->SetSelected(false);
        button->setVisible(p.visible);
        connect(button, &QPushButton::clicked, this, &QuorinMainControl::onQouteTimeButtonClick);
        ui->horizontalLayoutChartTimeButtons->addWidget(button);
        qouteTimeButtons << button;
    }
    ui->horizontalLayoutChartTimeButtons->setSpacing(4);
    markSelected(qouteTimeButtons, -1);

    const struct
    {
        const char *text;
        int value;
    } intervals[] = {{"30分钟", 30}, {"1小时", 60}, {"8小时", 8}};
    for (const auto &i : intervals) {
        PQPushButton *button = createButton(tr(i.text), i.value);
        button->setVisible(false);
        connect(button, &QPushButton::clicked, this, &QuorinMainControl::onQouteTimeButtonClick_Interval);
        ui->horizontalLayoutChartTimeButtons->addWidget(button);
        intervalButtons << button;
    }

    const struct
    {
        const char *name;
        int value;
        const char *icon;
    } tools[] = {{"无", 0, ":/image/pointer.png"},
                 {"拖动", 1, ":/image/arrow.png"},
                 {"放大", 3, ":/image/zoomin.png"},
                 {"缩小", 4, ":/image/zoomout.png"}};
    for (const auto &t : tools) {
        PQPushButton *button = createIconButton(QString(), t.value, QString::fromLatin1(t.icon));
        button->setToolTip(tr(t.name));
        button->minWidth = 22;
        button->setVisible(false);
        connect(button, &QPushButton::clicked, this, &QuorinMainControl::onChartToolButtonClick);
        ui->horizontalLayoutChartTimeButtons->addWidget(button);
        chartToolButtons << button;
    }
    markSelected(chartToolButtons, -1);
}

void QuorinMainControl::initTimers()
{
    const VakSystem edition = ZubCommon::Instance->getSystemId();
    selectChartType(edition == 250000 ? ChartTypeCandle : ChartTypeLine);
    selectPlayType(ZubCommon::FirstPlayType);
    selectQouteTime(QouteTimeMinute1, false);
    selectChartTool(1);
    adjustSidePanelWidth();

    openTipTimer = new QTimer(this);
    connect(openTipTimer, &QTimer::timeout, this, &QuorinMainControl::onOpenTipTimerTimeout);
    openTipTimer->start(1000);

    connect(ZubCommon::Instance, &ZubCommon::onCurrentMoneySimbleChanged, this,
            &QuorinMainControl::onChangeMoneySimble);

    refreshDate = QDateTime::currentDateTime();
    refreshOrderTimeTimer = new QTimer(this);
    connect(refreshOrderTimeTimer, &QTimer::timeout, this, &QuorinMainControl::onRefreshOrderTimeTimerTimeout);
    refreshOrderTimeTimer->start(1000);

    serviceTimeTimer = new QTimer(this);
    connect(serviceTimeTimer, &QTimer::timeout, this, &QuorinMainControl::onGetServiceTimeOut);
    if (edition == 518000 || edition == 550000) {
        serviceTimeTimer->start(100);
        ui->pushButtonServiceTime->show();
    }
    if (edition == 410000 || edition == 900000)
        ui->label_3->setText(tr("收益 / 保底金额"));
}

// ---------------------------------------------------------------------------------------
// Layout.
// ---------------------------------------------------------------------------------------

void QuorinMainControl::adjustSidePanelWidth()
{
    const int w = width();
    int left = 230;
    int right = 220;
    if (w > 1500) {
        left = int(w * 0.15);
        right = int(w * 0.13);
    }
    ui->widgetHangQing->setMinimumWidth(left);
    ui->widgetPeiLv->setMinimumWidth(right);
    ui->widgetHangQing->setMaximumWidth(left);
    ui->widgetPeiLv->setMaximumWidth(right);
}

void QuorinMainControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isResizable)
        adjustSidePanelWidth();
}

void QuorinMainControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!isFirstShow)
        return;
    isFirstShow = false;
    // Named, so that a test can hold it and wait for it to fire.
    auto *settle = new QTimer(this);
    settle->setObjectName(QStringLiteral("firstShowTimer"));
    settle->setSingleShot(true);
    connect(settle, &QTimer::timeout, this, &QuorinMainControl::firstShowTimeOut);
    settle->start(1500);

    const VakSystem edition = ZubCommon::Instance->getSystemId();
    isResizable = VakSystemHelper::Instance->checkProperty(edition, SystemPropertyResizableMain);
    if (isResizable) {
        ui->widgetPeiLv->setMaximumWidth(QWIDGETSIZE_MAX);
        ui->widgetHangQing->setMaximumWidth(QWIDGETSIZE_MAX);
        splitter = new QSplitter(Qt::Horizontal);
        splitter->addWidget(ui->widgetHangQing);
        splitter->addWidget(ui->widget_charts);
        splitter->addWidget(ui->widgetPeiLv);
        splitter->setStretchFactor(0, 17);
        splitter->setStretchFactor(1, 68);
        splitter->setStretchFactor(2, 15);
        ui->horizontalLayout->addWidget(splitter);
    }
    if (edition == 341000) {
        ui->frameBtns->hide();
        ui->label->setText(tr("收益比例"));
        ui->label_3->hide();
        ui->labelInOutPrice->hide();
    }
    delete ui->labelRavoni;
    ui->labelRavoni = nullptr;
    // The application's look is in place by now (and an edition may have hidden labels).
    fitAssetInfoHeight();
}

void QuorinMainControl::firstShowTimeOut()
{
    // The chart reads its first page by itself once the quote list has chosen an instrument, in
    // the period it shows: that page is read again only when another period was chosen meanwhile.
    selectQouteTime(QouteTimeMinute1, zheXianChart->getQouteTimeType() != QouteTimeMinute1);
}

// ---------------------------------------------------------------------------------------
// Play type, instrument, amounts and expiries.
// ---------------------------------------------------------------------------------------

void QuorinMainControl::onPlayTypeButtonClick(bool)
{
    if (auto *button = qobject_cast<PQPushButton *>(sender()))
        selectPlayType(button->value);
}

void QuorinMainControl::selectPlayType(int type)
{
    playType = type;
    markSelected(playTypeButtons, type);
    // Until this type's offers are in, the page shows no other type's terms: its lists are empty,
    // its ratio and payout say they are not loaded and the buy buttons stay off.
    if (modeListType != type) {
        modeList.clear();
        modeListType = kNoPlayType;
        rebuildAmountAndCycle();
    }
    updateBuyButtons();
    // What the user holds of the type follows at once: the orders need no offers.
    emit onPlayTypeChange(type);
    requestOffers(type);
}

void QuorinMainControl::requestOffers(int type)
{
    modeListLoaded.start();
    offersAnsweredMeanwhile = false;
    const int serial = ++offersAsked;
    latestOffersDue = true;
    QThread *fetch = QThread::create([this, type, serial] {
        bool answered = false;
        const QList<VakModeView> offers = ZubCommon::Instance->getVakModeList(type, &answered);
        QMetaObject::invokeMethod(
            this, [this, type, serial, offers, answered] { offersCame(type, serial, offers, answered); },
            Qt::QueuedConnection);
    });
    offerFetches.append(fetch);
    connect(fetch, &QThread::finished, this, [this, fetch] {
        offerFetches.removeAll(fetch);
        fetch->deleteLater();
    });
    fetch->start();
}

void QuorinMainControl::offersCame(int type, int serial, const QList<VakModeView> &offers, bool answered)
{
    if (serial == offersAsked)
        latestOffersDue = false;
    if (!answered && serial == offersAsked && std::exchange(offersAnsweredMeanwhile, false)) {
        requestOffers(playType);
        return;
    }
    // Another play type has the page now, or a later request of this one is on its way: that
    // list fills it. A request the service did not answer keeps what the page shows (nothing, or
    // this type's offers); the timer asks again.
    if (type != playType || !answered || serial != offersAsked)
        return;
    modeList = offers;
    modeListType = type;
    ZubCommon::Instance->setCurrentMode(type);
    rebuildAmountAndCycle();
    hqTableList->filterByMode();
    // Lists without an expiry leave the buttons to this: a buy then says what is missing.
    updateBuyButtons();
    emit offersLoaded(type);
}

bool QuorinMainControl::offersOnTheirWay() const
{
    if (latestOffersDue)
        return true;
    for (QThread *fetch : offerFetches)
        if (!fetch->isFinished())
            return true;
    return false;
}

void QuorinMainControl::onLoadAssetFinish()
{
    // The assets came late (the service did not answer at first): the offers may have failed too.
    if (modeList.isEmpty() && !offersOnTheirWay())
        selectPlayType(playType);
    hqTableList->filterByMode();
}

void QuorinMainControl::onServiceAnswered()
{
    // Offers the service did not give are asked for again at once, not when the retry timer
    // next fires; a request still on its way is made again should it fail.
    if (offersShown() && !modeList.isEmpty())
        return;
    if (offersOnTheirWay())
        offersAnsweredMeanwhile = true;
    else
        requestOffers(playType);
}

void QuorinMainControl::reloadMissingOffers()
{
    if ((offersShown() && !modeList.isEmpty()) || offersOnTheirWay() ||
        (modeListLoaded.isValid() && modeListLoaded.elapsed() < kOfferRetryMs))
        return;
    requestOffers(playType);
}

const VakModeView *QuorinMainControl::modeOf(const VakAssetView &asset) const
{
    for (const VakModeView &mode : modeList)
        if (mode.code == asset.code && mode.market == asset.market)
            return &mode;
    return nullptr;
}

void QuorinMainControl::onHqTableSelectionChanged()
{
    currentAsset = hqTableList->selectedAsset;
    currentMode.inprice = 0;
    if (!currentAsset.code.isEmpty()) {
        ui->labelCurrentQouteName->setText(QStringLiteral("%1 %2").arg(currentAsset.name, currentAsset.quotation));
        zheXianChart->onSelectedShowDataChanged(currentAsset.market, currentAsset.code);
        if (const VakModeView *mode = modeOf(currentAsset))
            currentMode = *mode;
    }
    rebuildAmountAndCycle();
    updateBuyButtons();
}

QString QuorinMainControl::cycleText(const QString &value)
{
    if (isFixedTime(value))
        return fixedTime(value).toString(QStringLiteral("dd日hh:mm:ss"));
    bool isNumber = false;
    const qlonglong n = value.toLongLong(&isNumber, 10);
    if (!isNumber)
        return value;
    const qlonglong m = n / 60;
    const qlonglong s = n % 60;
    QString text;
    if (m > 0)
        text = QString::number(m) + (s == 0 ? tr("分钟") : tr("分"));
    if (s > 0)
        text += QString::number(s) + tr("秒");
    return text;
}

void QuorinMainControl::rebuildAmountAndCycle()
{
    const QString previousCycle = currentCycle;
    const QString previousAmount = currentAmount;
    ui->comboBoxAmounts->clear();
    ui->comboBoxCycle->clear();
    currentMode.inprice = 0;

    if (const VakModeView *mode = modeOf(currentAsset)) {
        const VakModeView record = *mode;
        for (const QString &amount : record.amounts)
            ui->comboBoxAmounts->addItem(amount);
        for (const VakCycleView &cycle : record.cycleview)
            ui->comboBoxCycle->addItem(cycleText(cycle.time), cycle.time);
        currentMode = record;
    }

    updatePriceLabels();

    if (ui->comboBoxAmounts->count() > 0) {
        int index = ui->comboBoxAmounts->findText(previousAmount, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            index = 0;
        ui->comboBoxAmounts->setCurrentIndex(index);
        onComboxAmountSelectionChange(ui->comboBoxAmounts->itemText(index));
    }
    if (ui->comboBoxCycle->count() > 0) {
        int index = -1;
        for (int i = 0; i < ui->comboBoxCycle->count() && index < 0; ++i)
            if (ui->comboBoxCycle->itemData(i).toString() == previousCycle)
                index = i;
        ui->comboBoxCycle->setCurrentIndex(qMax(index, 0));
        on_comboBoxCycle_currentTextChanged(ui->comboBoxCycle->currentText());
    }
}

void QuorinMainControl::onComboxAmountSelectionChange(QString)
{
    if (ui->comboBoxCycle->currentIndex() >= 0)
        on_comboBoxCycle_currentTextChanged(ui->comboBoxCycle->currentText());
}

void QuorinMainControl::on_comboBoxAmounts_currentTextChanged(const QString &arg1)
{
    if (!arg1.isEmpty())
        currentAmount = arg1;
}

void QuorinMainControl::on_comboBoxCycle_currentTextChanged(const QString &)
{
    const int cycleIndex = ui->comboBoxCycle->currentIndex();
    if (cycleIndex >= 0) {
        currentCycle = ui->comboBoxCycle->itemData(cycleIndex).toString();
        const int amountIndex = ui->comboBoxAmounts->currentIndex();
        if (amountIndex >= 0) {
            bool ok = false;
            const double a = ui->comboBoxAmounts->itemText(amountIndex).trimmed().toDouble(&ok);
            if (ok) {
                for (const VakCycleView &cycle : qAsConst(currentMode.cycleview)) {
                    if (cycle.time != currentCycle)
                        continue;
                    const QString sym = ZubCommon::Instance->getCurrentMoneyTypeSimble();
                    ui->labelInOutPrice->setText(
                        QStringLiteral("%1%2/%3%4")
                            .arg(sym, number6(a + a * cycle.inprice), sym, number6(a * cycle.outprice)));
                    ui->labelInOutPricePencent->setText(QStringLiteral("%1%").arg(number6(cycle.inprice * 100)));
                    break;
                }
            }
        }
    }
    ui->labelOrderError->setVisible(isCycleExpired());
    updateBuyButtons();
}

void QuorinMainControl::updateBuyButtons()
{
    // Without the play type's offers or an instrument (its list not in yet) nothing can be bought.
    const bool open = !buyBusy && offersShown() && !currentAsset.code.isEmpty() && !isCycleExpired();
    ui->pushButtonBuy_die->setEnabled(open);
    ui->pushButtonBuy_zhang->setEnabled(open);
}

bool QuorinMainControl::isCycleExpired()
{
    if (ui->comboBoxCycle->count() == 0)
        return false;
    const QString value = ui->comboBoxCycle->currentData().toString();
    if (!isFixedTime(value))
        return false;
    // An expiry time that does not read cannot be checked; the server judges the order.
    const QDateTime expiry = fixedTime(value);
    if (!expiry.isValid())
        return false;
    return ZubCommon::Instance->getServerDataTime().toMSecsSinceEpoch() > expiry.toMSecsSinceEpoch();
}

// ---------------------------------------------------------------------------------------
// Prices.
// ---------------------------------------------------------------------------------------

void QuorinMainControl::updatePriceLabels()
{
    if (!currentAsset.code.isEmpty()) {
        onPriceChanged(currentAsset.market, currentAsset.code);
    } else {
        ui->labelCurrentPrice->setText(QStringLiteral("--"));
        ui->labelCode->setText(QStringLiteral("--"));
        ui->labelCurrentPrice->setStyleSheet(
            QString::fromUtf8(kPriceStyle).arg(255).arg(255).arg(255).arg(255).arg(QStringLiteral("20px \"宋体\"")));
        ui->labelCurrentPrice->repaint();
    }
    const QString sym = ZubCommon::Instance->getCurrentMoneyTypeSimble();
    ui->labelInOutPricePencent->setText(currentMode.inprice != 0
                                            ? QStringLiteral("%1%").arg(number6(currentMode.inprice * 100))
                                            : QStringLiteral("--%"));
    ui->labelInOutPrice->setText(QStringLiteral("%1%2/%3%4").arg(sym, QStringLiteral("--"), sym, QStringLiteral("--")));
    ui->labelCode->setStyleSheet(QString::fromUtf8(kCodeStyle));
}

void QuorinMainControl::onPriceChanged(QString market, QString code)
{
    // Notices come for every instrument every pass; only the shown one is looked up.
    if (!currentAsset.code.isEmpty() && currentAsset.code == code && !currentAsset.market.isEmpty() &&
        currentAsset.market == market) {
        ZubCommon *common = ZubCommon::Instance;
        ui->labelCode->setText(currentAsset.quotation);
        const QString price = common->getQoutePriceLastString(market, code);
        const QColor c = common->getLastHLOCDate(market, code).isUp ? common->upColor : common->downColor;
        const QString priceStyle = QString::fromUtf8(kPriceStyle)
                                       .arg(c.red())
                                       .arg(c.green())
                                       .arg(c.blue())
                                       .arg(c.alpha())
                                       .arg(QStringLiteral("20pt \"Arial\""));
        if (ui->labelCurrentPrice->styleSheet() != priceStyle)
            ui->labelCurrentPrice->setStyleSheet(priceStyle);
        ui->labelCurrentPrice->setText(price);
    }
    // Notices come many times a second, for every instrument: a sheet set again re-styles the
    // label though nothing changed, and the price label is transparent, so each paint of it
    // repaints the panel behind it. The label repaints itself when its text or sheet changes.
    static const QString codeStyle = QString::fromUtf8(kCodeStyle);
    if (ui->labelCode->styleSheet() != codeStyle)
        ui->labelCode->setStyleSheet(codeStyle);
}

void QuorinMainControl::onChangeMoneySimble()
{
    updatePriceLabels();
    if (ui->comboBoxAmounts->count() > 0)
        onComboxAmountSelectionChange(ui->comboBoxAmounts->currentText());
}

// ---------------------------------------------------------------------------------------
// Buying.
// ---------------------------------------------------------------------------------------

void QuorinMainControl::on_pushButtonBuy_zhang_clicked()
{
    buy(1);
}

void QuorinMainControl::on_pushButtonBuy_die_clicked()
{
    buy(0);
}

void QuorinMainControl::buy(int direction)
{
    // While a play type's offers are on their way the page has no terms to buy on.
    if (!offersShown() || buyBusy)
        return;
    QObject *button = direction == 1 ? static_cast<QObject *>(ui->pushButtonBuy_zhang) : ui->pushButtonBuy_die;
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QStringLiteral(":") + button->objectName(),
                                    VakLogUserOperation);
    buyBusy = true;
    updateBuyButtons();
    const QString text = buyOrder(direction);
    buyBusy = false;
    if (text.isEmpty())
        updateBuyButtons();
    else {
        auto *box = new frmMessageBox;
        box->SetMessage(text, frmMessageBox::Information);
        box->exec();
    }
}

QString QuorinMainControl::buyOrder(int direction)
{
    ZubCommon *common = ZubCommon::Instance;
    common->sendUpdateUserCountRequest();
    if (ui->comboBoxAmounts->count() == 0 || ui->comboBoxAmounts->currentIndex() < 0)
        return tr("请选择价格");
    if (ui->comboBoxCycle->count() == 0 || ui->comboBoxCycle->currentIndex() < 0)
        return tr("请选择到期时间");
    const QString trade = currentMode.trade;
    const QString amount = ui->comboBoxAmounts->currentText();
    const QString cycle = ui->comboBoxCycle->currentData().toString();
    const QString assetName = currentAsset.name;
    if (isCycleExpired())
        return tr("到期时间已过期");

    VakComfirmOrderDialog dialog;
    dialog.setOrderInfo(playType, assetName, cycle, amount, direction, currentAsset.code, currentAsset.market, trade);
    connect(&dialog, &VakComfirmOrderDialog::onBuySuccess, this, &QuorinMainControl::onBuySuccess);
    dialog.exec();
    // An order whose request went unanswered may still have been placed: the positions
    // are read again, so it shows there if the server has it.
    if (dialog.orderInDoubt())
        emit onOrderBuy();

    common->sendUpdateUserCountRequest();
    return QString();
}

void QuorinMainControl::onBuySuccess()
{
    emit onOrderBuy();
}

// ---------------------------------------------------------------------------------------
// Chart period, type and tool.
// ---------------------------------------------------------------------------------------

void QuorinMainControl::onQouteTimeButtonClick(bool)
{
    if (auto *button = qobject_cast<PQPushButton *>(sender()))
        selectQouteTime(button->value, true);
}

void QuorinMainControl::onQouteTimeButtonClick_Interval(bool) {}

void QuorinMainControl::onChartToolButtonClick(bool)
{
    if (auto *button = qobject_cast<PQPushButton *>(sender()))
        selectChartTool(button->value);
}

void QuorinMainControl::onChartTypeButtonClick(bool)
{
    if (auto *button = qobject_cast<PQPushButton *>(sender()))
        selectChartType(button->value);
}

void QuorinMainControl::selectQouteTime(int key, bool reload)
{
    markSelected(qouteTimeButtons, key);
    // Whether the bar offers the short periods, also before the screen is first shown: the minute
    // and hour buttons then read "1分钟" and "1小时" from their first paint on.
    bool shortPeriodShown = false;
    for (int value : {QouteTimeMinute5, QouteTimeMinute15, QouteTimeMinute30})
        if (PQPushButton *b = buttonOf(qouteTimeButtons, value))
            shortPeriodShown = shortPeriodShown || b->isVisibleTo(this);
    if (PQPushButton *minute = buttonOf(qouteTimeButtons, QouteTimeMinute1)) {
        minute->setText(shortPeriodShown ? tr("1分钟") : tr("分钟"));
        if (PQPushButton *hour = buttonOf(qouteTimeButtons, QouteTimeHour))
            hour->setText(shortPeriodShown ? tr("1小时") : tr("小时"));
    }
    zheXianChart->onCurrentQouteTimeTypeChange(key);
    if (reload)
        zheXianChart->reloadData();
}

void QuorinMainControl::selectChartType(int type)
{
    markSelected(chartTypeButtons, type);
    for (PQPushButton *button : qAsConst(chartTypeButtons))
        button->setIcon(chartTypeIcon(button->property(kChartTypePicture).toString(), button->selected));
    ui->stackedWidget->setCurrentIndex(0);
    zheXianChart->onCurrentChartTypeChanged(type);
}

void QuorinMainControl::selectChartTool(int tool)
{
    markSelected(chartToolButtons, tool);
    zheXianChart->setMouseUsage(tool);
}

// ---------------------------------------------------------------------------------------
// Timers.
// ---------------------------------------------------------------------------------------

void QuorinMainControl::onOpenTipTimerTimeout() {}

void QuorinMainControl::onRefreshOrderTimeTimerTimeout()
{
    // Fetching the trade records waits for the server while this timer keeps firing.
    if (dateCheckBusy)
        return;
    dateCheckBusy = true;
    // Offers that failed to load (the service did not answer) are asked for again.
    reloadMissingOffers();
    lastServiceTime = ZubCommon::Instance->getServerDataTime();
    if (refreshDate.date().day() != lastServiceTime.date().day()) {
        refreshDate = ZubCommon::Instance->getServerDataTime();
        selectPlayType(playType);
    }
    dateCheckBusy = false;
}

void QuorinMainControl::onGetServiceTimeOut()
{
    ui->pushButtonServiceTime->setText(
        ZubCommon::Instance->getServerDataTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}
