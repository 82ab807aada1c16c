/*
 * Lets the user change the chart's moving averages, Bollinger band, indicator panel, scroll bar
 * and arrow keys on two tabs. The chart first hands in its current values through setChartValues
 * and setKeyValues, and afterShown then fills the boxes and puts those values on the widgets. The
 * apply buttons only emit the widget values, while the save buttons also copy them into the stored
 * members and the login settings. The cancel buttons emit the stored members of both tabs, which
 * undoes anything an apply sent.
 */
#include "setchartoptioncontrol.h"
#include "ui_setchartoptioncontrol.h"

#include "logindialogsettings.h"
#include "zubcommon.h"

namespace {

// Indicator codes (stored in "indicatorname") with the names the list shows.
const struct
{
    // Each code is kept as its indicator box item's data and is what selectData compares; the text
    // is only shown.
    const char *code;
    const char *text;
} kIndicators[] = {
    {"MACD", "MACD"},
    {"AccDist", "Accumulation/Distribution"},
    {"AroonOsc", "Aroon Oscillator"},
    {"Aroon", "Aroon Up/Down"},
    {"ADX", "Avg Directional Index"},
    {"ATR", "Avg True Range"},
    {"BBW", "Bollinger Band Width"},
    {"CMF", "Chaikin Money Flow"},
    {"COscillator", "Chaikin Oscillator"},
    {"CVolatility", "Chaikin Volatility"},
    {"CLV", "Close Location Value"},
    {"CCI", "Commodity Channel Index"},
    {"DPO", "Detrended Price Osc"},
    {"DCW", "Donchian Channel Width"},
    {"EMV", "Ease of Movement"},
    {"FStoch", "Fast Stochastic"},
    {"MDX", "Mass Index"},
    {"Momentum", "Momentum"},
    {"MFI", "Money Flow Index"},
    {"NVI", "Neg Volume Index"},
    {"OBV", "On Balance Volume"},
    {"Performance", "Performance"},
    {"PPO", "% Price Oscillator"},
    {"PVO", "% Volume Oscillator"},
    {"PVI", "Pos Volume Index"},
    {"PVT", "Price Volume Trend"},
    {"ROC", "Rate of Change"},
    {"RSI", "RSI"},
    {"SStoch", "Slow Stochastic"},
    {"StochRSI", "StochRSI"},
    {"TRIX", "TRIX"},
    {"UO", "Ultimate Oscillator"},
    {"Vol", "Volume"},
    {"WilliamR", "William's %R"},
};

// The edition whose chart never offers the history keys.
const VakSystem kNoHistoryKeyEdition = 250000;

} // namespace

SetChartOptionControl::SetChartOptionControl(QWidget *parent) : PQWidget(parent), ui(new Ui::SetChartOptionControl)
{
    ui->setupUi(this);
    setWindowTitle(tr("图表设置"));
    // The style sheet sets the text colour of the whole tab widget, its pages' child widgets
    // included, to white.
    ui->tabWidget->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
}

SetChartOptionControl::~SetChartOptionControl()
{
    delete ui;
}

// Only stores the values; the widgets show them when afterShown runs, so this must be called
// before the page is shown to take effect.
void SetChartOptionControl::setChartValues(bool showSma1, int sma1, bool showSma2, int sma2, bool showBollinger,
                                           int bollinger, bool showIndicator, const QString &indicatorName)
{
    this->showSma1 = showSma1;
    this->sma1 = sma1;
    this->showSma2 = showSma2;
    this->sma2 = sma2;
    this->showBollinger = showBollinger;
    this->bollinger = bollinger;
    this->showIndicator = showIndicator;
    this->indicatorName = indicatorName;
}

void SetChartOptionControl::setKeyValues(bool showScroll, bool leftRight, bool leftRightHistory, bool upDown)
{
    isShowChartScroll = showScroll;
    isEnableLeftRightKey = leftRight;
    isEnableLeftRightHistoryKey = leftRightHistory;
    isEnableUpDownKey = upDown;
}

// The edition check runs before showKeyValues so that the hidden history box is shown unchecked.
// The boxes are filled before showChartValues because selectData can only select items already
// present.
void SetChartOptionControl::afterShown()
{
    if (ZubCommon::Instance->getSystemId() == kNoHistoryKeyEdition) {
        isEnableLeftRightHistoryKey = false;
        ui->checkBoxLeftRightHistoryKey->hide();
    }
    fillComboBoxes();
    showChartValues();
    showKeyValues();
}

void SetChartOptionControl::fillComboBoxes()
{
    // The three period boxes get the same list of periods, each item carrying its period as int
    // data for selectData and currentData.
    for (QComboBox *box : {ui->comboBoxSMA1, ui->comboBoxSMA2, ui->comboBoxBollinger})
        for (int p : LoginDialogSettings::ChartPeriods())
            box->addItem(QString::number(p), p);
    for (const auto &ind : kIndicators)
        ui->comboBoxIndicator->addItem(QString::fromUtf8(ind.text), QString::fromUtf8(ind.code));
}

void SetChartOptionControl::selectData(QComboBox *box, const QVariant &value)
{
    // Linear search by item data; when nothing matches, found stays -1 and setCurrentIndex(-1)
    // leaves the box with no current item. An example is an sma1 of 7 when 7 is not among the
    // periods.
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i)
        if (box->itemData(i) == value)
            found = i;
    box->setCurrentIndex(found);
}

void SetChartOptionControl::showChartValues()
{
    ui->checkBoxSMA1->setChecked(showSma1);
    ui->checkBoxSMA2->setChecked(showSma2);
    ui->checkBoxBollinger->setChecked(showBollinger);
    ui->checkBoxIndicator->setChecked(showIndicator);
    selectData(ui->comboBoxSMA1, sma1);
    selectData(ui->comboBoxSMA2, sma2);
    selectData(ui->comboBoxBollinger, bollinger);
    selectData(ui->comboBoxIndicator, indicatorName);
}

void SetChartOptionControl::showKeyValues()
{
    ui->checkBoxIsShowScrollBar->setChecked(isShowChartScroll);
    ui->checkBoxUpDownKey->setChecked(isEnableUpDownKey);
    ui->checkBoxLeftRightHistoryKey->setChecked(isEnableLeftRightHistoryKey);
    ui->checkBoxLeftRightKey->setChecked(isEnableLeftRightKey);
}

void SetChartOptionControl::restoreValues()
{
    // Puts the stored values back on both tabs' widgets and re-emits them, so the chart drops
    // whatever an apply sent since the last save.
    showChartValues();
    showKeyValues();
    emit onShowChartChanged(showSma1, sma1, showSma2, sma2, showBollinger, bollinger, showIndicator, indicatorName);
    emit onChartKeyChanged(isShowChartScroll, isEnableLeftRightKey, isEnableLeftRightHistoryKey, isEnableUpDownKey);
    close();
}

// A box without a current item reads as 0 or empty text; the page keeps and saves that as it is.
void SetChartOptionControl::on_pushButtonApply_clicked()
{
    // Unlike save, apply leaves the stored members alone, so a later cancel still returns to the
    // values held before.
    emit onShowChartChanged(ui->checkBoxSMA1->isChecked(), ui->comboBoxSMA1->currentData().toInt(),
                            ui->checkBoxSMA2->isChecked(), ui->comboBoxSMA2->currentData().toInt(),
                            ui->checkBoxBollinger->isChecked(), ui->comboBoxBollinger->currentData().toInt(),
                            ui->checkBoxIndicator->isChecked(), ui->comboBoxIndicator->currentData().toString());
}

void SetChartOptionControl::on_pushButtonOK_clicked()
{
    showSma1 = ui->checkBoxSMA1->isChecked();
    sma1 = ui->comboBoxSMA1->currentData().toInt();
    showSma2 = ui->checkBoxSMA2->isChecked();
    sma2 = ui->comboBoxSMA2->currentData().toInt();
    showBollinger = ui->checkBoxBollinger->isChecked();
    bollinger = ui->comboBoxBollinger->currentData().toInt();
    showIndicator = ui->checkBoxIndicator->isChecked();
    indicatorName = ui->comboBoxIndicator->currentData().toString();
    emit onShowChartChanged(showSma1, sma1, showSma2, sma2, showBollinger, bollinger, showIndicator, indicatorName);

    // Only the chart-tab members are written here; the key-tab settings keep what they hold until
    // the key tab is saved.
    LoginDialogSettings *settings = ZubCommon::Instance->getLoginSettings();
    settings->showsma1 = showSma1;
    settings->showsma2 = showSma2;
    settings->sma1data = sma1;
    settings->sma2data = sma2;
    settings->showbollinger = showBollinger;
    settings->bollingerdata = bollinger;
    settings->showindicator = showIndicator;
    settings->indicatorname = indicatorName;
    ZubCommon::Instance->saveLoginSettings();
    close();
}

void SetChartOptionControl::on_pushButtonCancle_clicked()
{
    // Cancel on either tab restores both tabs, so unsaved applies from the other tab are undone
    // too.
    restoreValues();
}

void SetChartOptionControl::on_pushButtonKeyApply_clicked()
{
    emit onChartKeyChanged(ui->checkBoxIsShowScrollBar->isChecked(), ui->checkBoxLeftRightKey->isChecked(),
                           ui->checkBoxLeftRightHistoryKey->isChecked(), ui->checkBoxUpDownKey->isChecked());
}

void SetChartOptionControl::on_pushButtonKeyOK_clicked()
{
    isShowChartScroll = ui->checkBoxIsShowScrollBar->isChecked();
    isEnableLeftRightKey = ui->checkBoxLeftRightKey->isChecked();
    isEnableLeftRightHistoryKey = ui->checkBoxLeftRightHistoryKey->isChecked();
    isEnableUpDownKey = ui->checkBoxUpDownKey->isChecked();
    emit onChartKeyChanged(isShowChartScroll, isEnableLeftRightKey, isEnableLeftRightHistoryKey, isEnableUpDownKey);

    LoginDialogSettings *settings = ZubCommon::Instance->getLoginSettings();
    settings->isShowChartScroll = isShowChartScroll;
    settings->isEnableLeftRightKey = isEnableLeftRightKey;
    settings->isEnableLeftRightHistoryKey = isEnableLeftRightHistoryKey;
    settings->isEnableUpDownKey = isEnableUpDownKey;
    ZubCommon::Instance->saveLoginSettings();
    close();
}

void SetChartOptionControl::on_pushButtonKeyCancle_clicked()
{
    restoreValues();
}

void SetChartOptionControl::on_checkBoxLeftRightKey_clicked(bool checked)
{
    // Unchecking the arrow-key box also clears the history box, but checking it again does not
    // restore it. Since clicked comes only from the user, showKeyValues setting these boxes does
    // not trigger this.
    if (!checked)
        ui->checkBoxLeftRightHistoryKey->setChecked(false);
}
