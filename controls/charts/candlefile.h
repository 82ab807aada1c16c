#ifndef CANDLEFILE_H
#define CANDLEFILE_H

#include "zubcontrols_global.h"

#include <QList>
#include <QString>

// One candle of a candle file.
struct ZUBCONTROLS_EXPORT CandleRecord
{
    double time = 0;   // "t", chart time
    double open = 0;   // "o"
    double close = 0;  // "c"
    double low = 0;    // "l"
    double high = 0;   // "h"
    double volume = 0; // "v"

    bool operator==(const CandleRecord &o) const
    {
        return time == o.time && open == o.open && close == o.close && low == o.low && high == o.high &&
               volume == o.volume;
    }
};

// Writes the candles as one compact JSON array of {"t","o","c","l","h","v"} objects, replacing
// the file (its folder is created when missing). Nothing is written for an empty list or name.
ZUBCONTROLS_EXPORT void saveCandleFile(const QString &fileName, const QList<CandleRecord> &candles);
// The candles of a file written by saveCandleFile; an empty list when the file is missing,
// unreadable, not JSON (a truncated file included) or not an array. Members missing from an
// element read as 0.
ZUBCONTROLS_EXPORT QList<CandleRecord> loadCandleFile(const QString &fileName);

#endif // CANDLEFILE_H
