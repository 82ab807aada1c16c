// The process-wide objects of ZubControls, created when the library loads in exactly
// this order (definitions in one file are initialised in the order they appear). None
// of them makes a network manager or a widget, and none is destroyed at exit. Another
// subsystem's object joins the order at its marked place, in this file.

#include "vakapis.h"
#include "vakcachehelper.h"
#include "vakpricethread.h"
#include "vakqoutethread.h"
#include "vaksystemhelper.h"
#include "vakuserinfothread.h"
#include "zubclock.h"
#include "zubcommon.h"
#include "zubdebugmessagebroadcast.h"

#include <QDate>
#include <QDateTime>

// 1. The price poller thread object.
VakPriceThread *VakPriceThread::Instance = new VakPriceThread(nullptr);

// 2. The URL builder.
VakAPIs *VakAPIs::Instance = new VakAPIs();

// 3. The idle cache thread object.
VakCacheHelper *VakCacheHelper::Instance = new VakCacheHelper(nullptr);

// 4. The idle quote thread object.
VakQouteThread *VakQouteThread::Instance = new VakQouteThread(nullptr);

// 5. The edition table.
VakSystemHelper *VakSystemHelper::Instance = new VakSystemHelper();

// 6. The user-information thread object.
VakUserInfoThread *VakUserInfoThread::Instance = new VakUserInfoThread(nullptr);

// 7. The client state object, followed at once by the server clock's process-wide values.
ZubCommon *ZubCommon::Instance = new ZubCommon(nullptr);

QMutex ZubCommon::clockMutex;
qint64 ZubCommon::cachedServerTime = 0;
qint64 ZubCommon::lastServerTimeFetch = ZubClock::currentMSecsSinceEpoch();
const qint64 ZubCommon::serverTimeMin = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
const qint64 ZubCommon::serverTimeMax = QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
std::atomic<int> ZubCommon::serverTimeTimeOut{5000 * ZubCommon::TimeOutScale};

// 8. The debug message broadcaster, last.
ZubDebugMessageBroadCast *ZubDebugMessageBroadCast::Instance = new ZubDebugMessageBroadCast(nullptr);
