/*
 * Constructs the latest-price record, which only takes its parent, and copies its eight values
 * into the plain View.
 */
#include "vakqoutesimple.h"

VakQouteSimple::VakQouteSimple(QObject *source) : QObject(source) {}

void VakQouteSimpleView::toView(VakQouteSimple *data)
{
    if (!data)
        return;
    code = data->code;
    market = data->market;
    time = data->time;
    value = data->value;
    open = data->open;
    low = data->low;
    high = data->high;
    close = data->close;
}
