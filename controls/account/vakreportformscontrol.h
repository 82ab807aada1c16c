#ifndef VAKREPORTFORMSCONTROL_H
#define VAKREPORTFORMSCONTROL_H

#include "pqwidget.h"
#include "zubcontrols_global.h"

#include "vakreport.h"

class PageRead;
class QLabel;

namespace Ui {
class VakReportFormsControl;
}

// The personal report: order, deposit and withdrawal counts and totals, profit or loss and the
// current and previous day's balance of a date range, as the trade server reports them. Loaded
// on the first show (from 2016-01-01 to today) and on each press of "查询", off the window's thread.
// Until a range is answered the figures show the form's marks of figures not read ("--", "￥NA"):
// while a range is read and after its read failed, no figure of another range stands under its
// dates. Asked again, the range on screen keeps its figures while read and after a failure. A read
// that failed is made again, for the dates on screen, once the service answers while the page is
// shown.
class ZUBCONTROLS_EXPORT VakReportFormsControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakReportFormsControl(QWidget *parent = nullptr);
    ~VakReportFormsControl() override;

    void afterShown() override;

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void loadReport();
    void onServiceAnswering();
    void showReport(VakReportView report);
    void showNotRead();
    void logClick(const QString &buttonName);

    Ui::VakReportFormsControl *ui;
    PageRead *reportRead;
    // The figures' labels with the form's marks of figures not read.
    QList<QPair<QLabel *, QString>> notReadMarks;
    // The range whose figures are shown ("begin/end" as asked for); empty while the marks show.
    QString shownRange;
    // Whether the last read got no report.
    bool readFailed = false;
};

#endif // VAKREPORTFORMSCONTROL_H
