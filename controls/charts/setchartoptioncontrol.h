#ifndef SETCHARTOPTIONCONTROL_H
#define SETCHARTOPTIONCONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

#include <QString>

namespace Ui {
class SetChartOptionControl;
}
class QComboBox;

// The chart options page: tab "K线图" (two moving averages, the Bollinger band and one indicator
// panel) and tab "方向键" (scroll bar and arrow keys). "应用" sends the tab's values to the chart,
// "保存" keeps them, sends them and writes them into "login.set", "取消" sends back the values
// the page was opened with (both tabs) and closes. The chart hands in its values before the
// first show; the page never reads the settings file itself.
class ZUBCONTROLS_EXPORT SetChartOptionControl : public PQWidget
{
    Q_OBJECT
public:
    explicit SetChartOptionControl(QWidget *parent = nullptr);
    ~SetChartOptionControl() override;

    void afterShown() override;

    void setChartValues(bool showSma1, int sma1, bool showSma2, int sma2, bool showBollinger, int bollinger,
                        bool showIndicator, const QString &indicatorName);
    void setKeyValues(bool showScroll, bool leftRight, bool leftRightHistory, bool upDown);

signals:
    void onShowChartChanged(bool show_sma1, int sma1, bool show_sma2, int sma2, bool show_bollinger, int bollinger,
                            bool show_indicator, QString indicator_name);
    void onChartKeyChanged(bool _isShowChartScroll, bool _isEnableLeftRightKey, bool _isEnableLeftRightHistoryKey,
                           bool _isEnableUpDownKey);

private slots:
    void on_pushButtonApply_clicked();
    void on_pushButtonCancle_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonKeyCancle_clicked();
    void on_pushButtonKeyOK_clicked();
    void on_pushButtonKeyApply_clicked();
    void on_checkBoxLeftRightKey_clicked(bool checked);

private:
    void fillComboBoxes();
    void showChartValues();
    void showKeyValues();
    void restoreValues();
    static void selectData(QComboBox *box, const QVariant &value);

    Ui::SetChartOptionControl *ui;
    bool showIndicator = false;
    QString indicatorName = QStringLiteral("MACD");
    bool showSma1 = true;
    bool showSma2 = true;
    bool showBollinger = true;
    int sma1 = 5;
    int sma2 = 10;
    int bollinger = 10;
    // The constructor leaves these to the chart, which always hands them in.
    bool isShowChartScroll = false;
    bool isEnableLeftRightKey = false;
    bool isEnableLeftRightHistoryKey = false;
    bool isEnableUpDownKey = false;
};

#endif // SETCHARTOPTIONCONTROL_H
