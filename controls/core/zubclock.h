#ifndef ZUBCLOCK_H
#define ZUBCLOCK_H

#include "zubcontrols_global.h"

#include <QDateTime>
#include <functional>

// The client's "now". Countdowns and the server clock read the time here, so tests can
// put a clock of their own in place of the system clock.
class ZUBCONTROLS_EXPORT ZubClock
{
public:
    // Milliseconds since 1970-01-01 UTC.
    using Source = std::function<qint64()>;

    static qint64 currentMSecsSinceEpoch();
    // Local time.
    static QDateTime currentDateTime();
    // An empty source restores the system clock. Any thread may read while one sets.
    static void setSource(Source source);
    // How long until a clock that reads ms shows its next whole second: 1 to 1000 ms. A text
    // that shows seconds needs looking at only then.
    static int msToNextSecond(qint64 ms);
};

#endif // ZUBCLOCK_H
