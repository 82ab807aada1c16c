/*
 * Constructs the trade-offer and expiry-cycle records and copies each into its plain View. Only
 * the offer's constructor copies same-named properties from a non-null source. The cycle's
 * constructor only sets the parent.
 */
#include "vakmode.h"

#include "recordcopy_p.h"

VakCycle::VakCycle(QObject *source) : QObject(source) {}

void VakCycleView::toView(VakCycle *cycle)
{
    if (!cycle)
        return;
    inprice = cycle->inprice;
    outprice = cycle->outprice;
    time = cycle->time;
}

VakMode::VakMode(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

void VakModeView::toView(VakMode *mode)
{
    if (!mode)
        return;
    name = mode->name;
    intro = mode->intro;
    trade = mode->trade;
    market = mode->market;
    code = mode->code;
    decimal = mode->decimal;
    inprice = mode->inprice;
    outprice = mode->outprice;
    amounts = mode->amounts;
    cycle = mode->cycle;
    // The View list is copied as the record holds it, and the JSON bridge never fills it.
    cycleview = mode->cycleview;
}
