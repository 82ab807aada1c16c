#include "vakreportformscontrol.h"
#include "ui_vakreportformscontrol.h"

#include "accountformat.h"
#include "pageread.h"
#include "zubcommon.h"

#include <QDate>
#include <QDebug>

namespace {
struct Report
{
    VakReportView report;
    bool answered = false;
};
} // namespace

VakReportFormsControl::VakReportFormsControl(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakReportFormsControl), reportRead(new PageRead(this))
{
    ui->setupUi(this);
    for (QLabel *label :
         {ui->labelOrderTimes, ui->labelOrderTotal, ui->labelProfit, ui->labelIncomeTimes, ui->labelIncomeTotal,
          ui->labelPayTimes, ui->labelPayTotal, ui->labelBalanceToday, ui->labelBalanceYesterday})
        notReadMarks.append({label, label->text()});
    setWindowTitle(tr("个人报表"));
    ui->dateEditStart->setDate(QDate(2016, 1, 1));
    ui->dateEditEnd->setDate(QDate::currentDate());
    ui->labelError->setText(QString());
    // The status line stands whole on one line beside the buttons, the failure text as the reading
    // one: the page widens for it, before any frame fixes its size to the page's.
    ui->labelError->ensurePolished();
    const QFontMetrics metrics = ui->labelError->fontMetrics();
    ui->labelError->setMinimumWidth(
        qMax(metrics.horizontalAdvance(tr("正在请求数据")), metrics.horizontalAdvance(tr("查询失败,请稍后重试"))));
    resize(qMax(width(), minimumSizeHint().width()), height());
}

VakReportFormsControl::~VakReportFormsControl()
{
    delete ui;
}

void VakReportFormsControl::afterShown()
{
    connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &VakReportFormsControl::onServiceAnswering);
    loadReport();
}

void VakReportFormsControl::onServiceAnswering()
{
    // A report that did not come is read again once the service answers, while it is shown.
    if (reportRead->noteServiceAnswered() || !readFailed || !isVisible())
        return;
    loadReport();
}

void VakReportFormsControl::loadReport()
{
    qDebug() << "load user report";
    ui->labelError->setText(tr("正在请求数据"));
    ui->pushButtonOK->setEnabled(false);
    // The server's end bound is exclusive: the day after the last day shown.
    const QString begin = ui->dateEditStart->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = ui->dateEditEnd->date().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString range = begin + QLatin1Char('/') + end;
    // Figures of another range never stand under the dates asked for; those of this range stay
    // until the new ones come.
    if (range != shownRange) {
        showNotRead();
        shownRange.clear();
    }
    reportRead->start(
        [begin, end] {
            Report read;
            read.report = ZubCommon::Instance->getReport(begin, end, &read.answered);
            return read;
        },
        [this, range](const Report &read) {
            // A query without an answer is no period without activity: the figures stay as they
            // are, and the user is told that the query failed.
            if (read.answered) {
                showReport(read.report);
                shownRange = range;
            }
            readFailed = !read.answered;
            ui->pushButtonOK->setEnabled(true);
            ui->labelError->setText(read.answered ? QString() : tr("查询失败,请稍后重试"));
            // The service answered while this read was under way, so its failure may be older
            // than that answer.
            if (reportRead->takeAnsweredMeanwhile() && readFailed && isVisible())
                loadReport();
        });
}

void VakReportFormsControl::showReport(VakReportView report)
{
    ui->labelBalanceToday->setText(formatMoney(report.balance_today));
    ui->labelBalanceYesterday->setText(formatMoney(report.balance_yesterday));
    ui->labelIncomeTimes->setText(QString::number(report.income_times));
    ui->labelIncomeTotal->setText(formatMoney(report.income_total));
    ui->labelOrderTimes->setText(QString::number(report.order_times));
    ui->labelOrderTotal->setText(formatMoney(report.order_total));
    ui->labelPayTimes->setText(QString::number(report.pay_times));
    ui->labelPayTotal->setText(formatMoney(report.pay_total));
    ui->labelProfit->setText(formatMoney(report.order_profit));
}

void VakReportFormsControl::showNotRead()
{
    for (const auto &mark : qAsConst(notReadMarks))
        mark.first->setText(mark.second);
}

void VakReportFormsControl::logClick(const QString &buttonName)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + buttonName, VakLogUserOperation);
}

void VakReportFormsControl::on_pushButtonOK_clicked()
{
    logClick(ui->pushButtonOK->objectName());
    loadReport();
}

void VakReportFormsControl::on_pushButtonCancel_clicked()
{
    logClick(ui->pushButtonCancel->objectName());
    close();
}
