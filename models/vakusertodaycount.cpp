/*
 * Constructs today's trading summary, which only takes its parent, and copies its four figures
 * into the View.
 */
#include "vakusertodaycount.h"

VakUserTodayCount::VakUserTodayCount(QObject *source) : QObject(source) {}

void VakUserTodayCountView::toView(VakUserTodayCount *record)
{
    if (!record)
        return;
    count = record->count;
    bet = record->bet;
    profit = record->profit;
    hold = record->hold;
}
