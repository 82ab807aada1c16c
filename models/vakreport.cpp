/*
 * Constructs the account report, which only takes its parent, and copies nine of its eleven
 * figures into the plain View.
 */
#include "vakreport.h"

VakReport::VakReport(QObject *source) : QObject(source) {}

void VakReportView::toView(VakReport *report)
{
    if (!report)
        return;
    balance_today = report->balance_today;
    balance_yesterday = report->balance_yesterday;
    income_times = report->income_times;
    income_total = report->income_total;
    order_profit = report->order_profit;
    order_times = report->order_times;
    order_total = report->order_total;
    pay_times = report->pay_times;
    pay_total = report->pay_total;
}
