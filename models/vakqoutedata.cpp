/*
 * Constructs the price-history bar, which copies same-named properties from a non-null source, and
 * copies its nine values into a View that stamps its own creation time.
 */
#include "vakqoutedata.h"

#include "recordcopy_p.h"

VakQouteData::VakQouteData(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakQouteDataView::VakQouteDataView() : localTime(QDateTime::currentDateTime()) {}

void VakQouteDataView::toVoew(VakQouteData *data)
{
    if (!data)
        return;
    code = data->code;
    market = data->market;
    datetime = data->datetime;
    high = data->high;
    low = data->low;
    New = data->New;
    close = data->close;
    open = data->open;
    time_to_chart_double = data->time_to_chart_double;
}
