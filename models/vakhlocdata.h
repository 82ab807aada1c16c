#ifndef VAKHLOCDATA_H
#define VAKHLOCDATA_H

#include "zubmodels_global.h"

#include <QDateTime>
#include <QMap>

// Builds the one-minute candle of one instrument from its price ticks and the server's figures,
// with the running low/high of the current 5-, 15-, 30- and 60-minute periods. A value type:
// the price cache keeps one per instrument and hands out copies.
class ZUBMODELS_EXPORT VakHLOCData
{
public:
    VakHLOCData();

    // Server figures for the current bar; a figure <= 0 means "none". Open and close are
    // replaced, the low and high can only widen the bar.
    void fillServicData(double open, double close, double low, double high);
    // Feeds one tick. True when it continued the bar or started a new one; false for a tick
    // older than the latest applied one (or without a valid time), which at most moves the open.
    bool fillData(double value, QDateTime time, double open, double close, double low, double high);

    bool isUp = true;
    double open = -1.0; // -1.0 while there is no bar
    double close = 0.0;
    double low = 0.0;
    double high = 0.0;
    double lastValue = -1.0;
    double low5 = 0.0;
    double low15 = 0.0;
    double low30 = 0.0;
    double low60 = 0.0;
    double high5 = 0.0;
    double high15 = 0.0;
    double high30 = 0.0;
    double high60 = 0.0;
    QDateTime lastTime;
    double prevOpen = -1.0;
    double prevClose = 0.0;
    double prevLow = 0.0;
    double prevHigh = 0.0;
    double prevLastValue = 0.0;
    QDateTime prevTime;
    QDateTime firstTime;
    QMap<QDateTime, double> ticks;
};

#endif // VAKHLOCDATA_H
