#ifndef ANALYSECONTROL_H
#define ANALYSECONTROL_H

#include "zubcontrols_global.h"

#include <QString>
#include <QVector>
#include <QWidget>

namespace Ui {
class AnalyseControl;
}
class FinanceChart;
class QChartViewer;
class QMouseEvent;
class RanTable;

// A stand-alone candlestick view of generated sample prices: candles with two moving averages,
// zoom and scroll through the viewer, and an open/high/low/close legend that follows the mouse.
// The trading screen keeps one as a page of its chart stack that it never shows, so only the
// constructor runs there: it makes the sample data and sets the viewport.
class ZUBCONTROLS_EXPORT AnalyseControl : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyseControl(QWidget *parent = nullptr);
    ~AnalyseControl() override;

    void setTitle(const QString &title);
    QChartViewer *viewer() const { return m_viewer; }

public slots:
    void onMouseMovePlotArea(QMouseEvent *event);
    void onViewPortChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadData();
    void initViewPort(QChartViewer *viewer);
    void drawChart(QChartViewer *viewer, int width);
    void trackCursor(FinanceChart *chart, int mouseX, int mouseY);
    int mainChartHeight() const;

    int m_color = 0x3E3C3F;
    Ui::AnalyseControl *ui;
    QString m_title;
    int m_topMargin = 30;
    int m_bottomMargin = 24;
    int m_panelGap = 2;
    int m_panelHeight = 75;
    int m_leftMargin = 50;
    int m_rightMargin = 40;
    int m_panelCount = 0;
    bool m_firstShow = true;
    int m_viewerX = -30;
    int m_viewerY = 0;
    int m_extraPoints = 30;
    int m_shownPoints = 100;
    int m_visiblePoints = 40;
    QChartViewer *m_viewer = nullptr;
    RanTable *m_table = nullptr;
    QVector<double> m_timeStamps, m_highData, m_lowData, m_openData, m_closeData, m_volData;
};

#endif // ANALYSECONTROL_H
