#include "vakhlocdata.h"

namespace {

// Periods of 1, 5, 15 and 30 minutes are slots of the hour; 60 minutes is the hour itself.
bool samePeriod(const QDateTime &a, const QDateTime &b, int minutes)
{
    return a.date() == b.date() && a.time().hour() == b.time().hour() &&
           a.time().minute() / minutes == b.time().minute() / minutes;
}

// One bar is one calendar minute.
bool sameMinute(const QDateTime &a, const QDateTime &b)
{
    return samePeriod(a, b, 1);
}

void follow(bool samePeriod, double value, double &low, double &high)
{
    if (samePeriod) {
        if (value < low)
            low = value;
        if (value > high)
            high = value;
    } else {
        low = value;
        high = value;
    }
}

} // namespace

VakHLOCData::VakHLOCData()
    : lastTime(QDate(1990, 1, 1).startOfDay()), prevTime(QDate(1990, 1, 1).startOfDay()),
      firstTime(QDate(1990, 1, 1).startOfDay())
{
}

void VakHLOCData::fillServicData(double o, double c, double l, double h)
{
    if (o > 0)
        open = o;
    if (c > 0)
        close = c;
    if (l > 0 && l < low)
        low = l;
    if (h > 0 && h > high)
        high = h;
}

bool VakHLOCData::fillData(double value, QDateTime time, double o, double c, double l, double h)
{
    isUp = value >= lastValue;
    lastValue = value;

    // A tick without a usable time cannot be placed in any bar: treat it as late.
    if (!time.isValid())
        return false;

    // Compared as date-times: the same instants as their milliseconds since the epoch, but two
    // local times are compared without asking the system for the time zone.
    if (time < lastTime) {
        if (time < firstTime && sameMinute(time, firstTime)) {
            // The earliest known price of the current minute.
            open = value;
            fillServicData(o, c, l, h);
        }
        return false;
    }

    if (open == -1.0) {
        low5 = low15 = low30 = low60 = value;
        high5 = high15 = high30 = high60 = value;
        ticks.clear();
    }

    const QDateTime t0 = lastTime;
    if (open != -1.0 && sameMinute(time, t0)) {
        ticks[time] = value;
        close = value;
        if (value < low)
            low = value;
        if (value > high)
            high = value;
    } else {
        ticks.clear();
        prevOpen = open;
        prevClose = close;
        prevLow = low;
        prevHigh = high;
        prevLastValue = lastValue;
        prevTime = t0;
        firstTime = time;
        open = close = low = high = value;
    }

    lastTime = time;
    fillServicData(o, c, l, h);

    follow(samePeriod(t0, time, 5), value, low5, high5);
    follow(samePeriod(t0, time, 15), value, low15, high15);
    follow(samePeriod(t0, time, 30), value, low30, high30);
    follow(samePeriod(t0, time, 60), value, low60, high60);
    return true;
}
