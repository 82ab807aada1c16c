#ifndef VAKREPORT_H
#define VAKREPORT_H

#include "zubmodels_global.h"

#include <QObject>

// The account report for a period.
class ZUBMODELS_EXPORT VakReport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double balance_today MEMBER balance_today)
    Q_PROPERTY(double balance_yesterday MEMBER balance_yesterday)
    Q_PROPERTY(int income_times MEMBER income_times)
    Q_PROPERTY(double income_total MEMBER income_total)
    Q_PROPERTY(double order_profit MEMBER order_profit)
    Q_PROPERTY(int order_times MEMBER order_times)
    Q_PROPERTY(double order_total MEMBER order_total)
    Q_PROPERTY(int pay_times MEMBER pay_times)
    Q_PROPERTY(double pay_total MEMBER pay_total)
    Q_PROPERTY(int close_times MEMBER close_times)
    Q_PROPERTY(double close_total MEMBER close_total)

public:
    // The source is only the parent.
    explicit VakReport(QObject *source = nullptr);

    double balance_today = 0.0;
    double balance_yesterday = 0.0;
    int income_times = 0;
    double income_total = 0.0;
    double order_profit = 0.0;
    int order_times = 0;
    double order_total = 0.0;
    int pay_times = 0;
    double pay_total = 0.0;
    int close_times = 0;
    double close_total = 0.0;
};

// The report as the pages show it; close_times and close_total are not carried.
class ZUBMODELS_EXPORT VakReportView
{
public:
    VakReportView() = default;

    // A null record leaves the View as it was.
    void toView(VakReport *report);

    double balance_today = 0.0;
    double balance_yesterday = 0.0;
    int income_times = 0;
    double income_total = 0.0;
    double order_profit = 0.0;
    int order_times = 0;
    double order_total = 0.0;
    int pay_times = 0;
    double pay_total = 0.0;
};

#endif // VAKREPORT_H
