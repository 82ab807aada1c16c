#ifndef ZHEXIANCHARTCONTROL_H
#define ZHEXIANCHARTCONTROL_H

#include "zubcontrols_global.h"

#include <QAction>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>

namespace Ui {
class ZheXianChartControl;
}
class QChartViewer;
class QViewPortControl;
class QMouseEvent;
class QScrollBar;
class QTimer;
class QWheelEvent;
class VakZheXiangThread;
class XYChart;
class BaseChart;

// The price chart of the trading screen: the selected instrument's history as a line chart
// (chart type 1, the default) or as a candlestick chart with moving averages, a Bollinger
// band and one indicator panel (chart type 0). Its quote-history worker supplies the pages;
// between pages every price tick of the shown instrument is folded into the newest bar.
// The wheel and the Up/Down keys zoom, the scroll bar, Home/End and Left/Right pan, Left at
// the oldest point walks back one year into history and Right at the newest walks forward
// again; the context menu opens the chart options and exports the picture.
class ZUBCONTROLS_EXPORT ZheXianChartControl : public QWidget
{
    Q_OBJECT

public:
    explicit ZheXianChartControl(QWidget *parent = nullptr);
    ~ZheXianChartControl() override;

    void reloadData();
    void resetViewPort(int visiblePoints);
    void initViewPort(QChartViewer *viewer, int visiblePoints);
    void initEmptySeries();
    void zoomAtCursor(int delta);
    void updateLayout();
    void updateScrollBar(QChartViewer *viewer);
    void drawChart(QChartViewer *viewer, int width);
    // A small line chart of the whole series on a date scale, with the viewer's viewport marked
    // on it, set on the viewport control (zhexianchartcontrol_overview.cpp). Nothing shows it yet.
    void drawOverviewChart(QViewPortControl *viewPortControl, QChartViewer *viewer);
    void setMouseUsage(int usage);
    void resetEmptySeries();
    void requestRedraw();

    // State the trading screen and the tests read.
    VakZheXiangThread *getWorker() const { return worker; }
    QChartViewer *getViewer() const { return viewer; }
    int getChartType() const { return chartType; }
    int getQouteTimeType() const { return qouteTimeType; }
    int getVisiblePoints() const { return visiblePoints; }
    int getShownCount() const { return shownTime.size(); }
    const QVector<double> &getShownTime() const { return shownTime; }
    const QVector<double> &getShownPrice() const { return shownPrice; }
    const QVector<double> &getShownHigh() const { return shownHigh; }
    const QVector<double> &getShownLow() const { return shownLow; }

    // The drawn slots for a viewport whose left and right x values are firstX and lastX: up
    // to 10 lead-in slots before the first visible one. count <= 0 draws nothing.
    static void visibleRange(double firstX, double lastX, int *start, int *count);
    // Candle body width for count candles over a plot width.
    static int candleWidth(int plotWidth, int count);
    // Every how many bars the x axis shows "hh:nn" for a drawn range from firstTime to lastTime
    // (chart times) of the period's bars in a plot of plotWidth pixels: about one label per 70
    // pixels, a whole number of the period's base step of minutes; 0 leaves the axis without
    // that format.
    static int timeAxisLabelStep(int period, double firstTime, double lastTime, int plotWidth);

    // The mouse legend in the chart kit's markup: the date line of a plot with plotWidth and
    // the body behind it.
    static QString legendText(int plotWidth, const QString &date, const QString &body);
    // The candlestick entry; previousClose may be Chart::NoValue.
    static QString candleLegendEntry(double open, double high, double low, double close, double previousClose,
                                     int decimals);
    // The entry of one named data set with its value; layerValues are the first values of its
    // layer at the same point (two make a range, three a sum).
    static QString dataSetLegendEntry(const QString &dataSetName, double value, const QVector<double> &layerValues,
                                      int color);

    // Test seam: the next picture export takes this path instead of asking in a file dialog
    // (an empty text answers as a cancelled dialog); proposed, when given, receives the path
    // the dialog would have proposed.
    static void setNextSaveFileName(const QString &path, QString *proposed = nullptr);

public slots:
    void onMouseMovePlotArea(QMouseEvent *e);
    void onTimerTimeOut();
    void onUpdateData();
    void onPriceChanged(QString market, QString code);
    void onViewPortChanged();
    void onMouseWheelChart(QWheelEvent *event);
    void onClicked(QMouseEvent *event);
    void onMouseMove(QMouseEvent *event);
    void onClickSettingAction(bool e);
    void onClickSaveImgAction(bool e);
    void onShowChartChanged(bool show_sma1, int sma1, bool show_sma2, int sma2, bool show_bollinger, int bollinger,
                            bool show_indicator, QString indicator_name);
    void onHScrollBarChanged(int value);
    void onChartKeyChanged(bool _isShowChartScroll, bool _isEnableLeftRightKey, bool _isEnableLeftRightHistoryKey,
                           bool _isEnableUpDownKey);
    void onSelectedShowDataChanged(QString market, QString code);
    void onCurrentChartTypeChanged(int type);
    void onCurrentQouteTimeTypeChange(int type);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Drawing and tracking (zhexianchartcontrol_draw.cpp).
    void drawLineChart(int width, QChartViewer *viewer);
    void drawCandleChart(int width, QChartViewer *viewer);
    void setTimeAxisLabelStep(XYChart *chart, double firstTime, double lastTime);
    void trackLineChart(BaseChart *chart, int mouseX, int mouseY);
    void trackCandleChart(BaseChart *chart, int mouseX, int mouseY);
    // The pointer left the plot: the cursor goes, the legend goes back to the newest point.
    void onMouseLeavePlotArea();
    bool drawnRange(QChartViewer *viewer, int *start, int *count) const;
    void addLivePriceMarker(XYChart *main, int start, int count, bool candle);

    // Copies the worker's series and folds the live candle into the newest slot; false
    // when the worker has none.
    bool takeWorkerSeries(bool requireLiveBar);
    // What a drawn chart was drawn from; a price notice that changes none of it (the tick time
    // moved, the price did not) leaves the shown chart as it is.
    struct DrawnFrom
    {
        QVector<double> time, price, open, close, low, high;
        int chartType = -1, width = 0;
        double viewLeft = 0, viewWidth = 0;
        QDateTime liveFirstTime;
        bool liveUp = false;
        QString livePrice;
        int mouseX = 0, mouseY = 0;
        bool pointerOnPlot = false;
        bool operator==(const DrawnFrom &o) const;
    };
    DrawnFrom drawnFrom(int width) const;
    void historyPush();
    void historyPop();
    void backToLive();
    QString askSaveFileName(const QString &proposed);

    Ui::ZheXianChartControl *ui;
    QChartViewer *viewer;
    QScrollBar *scrollBar;
    QVector<double> shownTime, shownPrice, shownOpen, shownClose, shownLow, shownHigh;
    // The worker's series as last taken, beside their vector form: the worker renews them about
    // once a second, and price ticks, which read them all, come several times as often. A series
    // whose newest value is the live bar's is handed out as the same vector while neither the
    // series nor that value changed, so telling whether a redraw is due stays cheap.
    struct TakenSeries
    {
        QList<double> list;
        QVector<double> values;
        QVector<double> liveBasis, live;
        double liveValue = 0;
        const QVector<double> &from(const QList<double> &latest);
        QVector<double> withLast(double value);
    };
    TakenSeries takenTime, takenPrice, takenOpen, takenClose, takenLow, takenHigh;
    DrawnFrom lastDrawn;
    int pageSize;
    bool notYetShown = true;
    // Market and code of an instrument chosen before the first show.
    QPair<QString, QString> chosenBeforeShown;
    bool scalable = false;
    QString code, market;
    VakZheXiangThread *worker = nullptr;
    int chartType = 1;
    int qouteTimeType = 1;
    int trackFontSize = 10;
    int lastMouseX = 0, lastMouseY = 0;
    // The cursor (its lines and its date and price tags) is drawn only while the pointer is over
    // the plot, so that it never stands over the axis labels of a chart nobody points at.
    bool pointerOnPlot = false;
    int backgroundColor = 0x1C2329;
    int visiblePoints = 30;
    bool showIndicator = false;
    QString indicatorName = QStringLiteral("MACD");
    bool showSma1 = true, showSma2 = true, showBollinger = true;
    int sma1Period = 5, sma2Period = 10, bollingerPeriod = 10;
    int sma1Color = 0xFFFF00, sma2Color = 0xFF80FF, bollingerFillColor = int(0xFF00FF00);
    bool isShowChartScroll = false;
    bool isEnableLeftRightKey = false;
    bool isEnableLeftRightHistoryKey = false;
    bool isEnableUpDownKey = false;
    QTimer *editionTimer = nullptr;
};

#endif // ZHEXIANCHARTCONTROL_H
