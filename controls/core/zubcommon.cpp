#include "zubcommon.h"

#include "vakloggerhelper.h"
#include "vaksystemhelper.h"
#include "zubclock.h"
#include "zubcore_deploy.h"
#include "zubdotnet.h"

#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <cmath>

// ---------------------------------------------------------------------------------------
// Per-thread client sets.
// ---------------------------------------------------------------------------------------

struct ZubCommon::ThreadNets
{
    QPointer<QThread> thread;
    ZubDotNet *clients[NetKindCount] = {};
};

struct ZubCommon::NetState
{
    QMutex mutex; // guards everything below, the client slots of every set included
    QHash<QThread *, ThreadNets *> sets;
    bool debug[NetKindCount] = {};
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
};

ZubCommon::ZubCommon(QObject *parent)
    : QObject(parent), currentUser(new ZubUser(nullptr)), upColor(215, 54, 84, 255), downColor(134, 187, 55, 255),
      running(true, false), versionInfo(QStringLiteral("2016")), simulateSystemId(VakSystemNone),
      simulateBalanceType(-1), logined(false), userSettings(nullptr), currentMoneyType(VakMoneyRMB),
      hqClientUser(nullptr), hqServices(nullptr), dingYueList(nullptr), userToken(nullptr),
      loginTime(ZubClock::currentDateTime()), currentMode(0), loggerThread(nullptr), loginSettings(nullptr)
{
    hqServices = new QList<ZubIPPort *>();
    hqClientUser = new HQClientUser();
    dingYueList = new QList<DingYueParent *>();
    userToken = new VakUserToken(nullptr);
    initNets();
    loggerThread = new VakLoggerHelper(nullptr);
    userSettings = new VakUserSettings(nullptr);
    loginSettings = new LoginDialogSettings(nullptr);
    defaultDirectory =
        QStandardPaths::locate(QStandardPaths::DesktopLocation, QString(), QStandardPaths::LocateDirectory);
}

ZubCommon::~ZubCommon()
{
    // Only objects made for tests are ever destroyed; the process-wide one lives on.
    // The first screen's requests run on threads of their own and use this object.
    for (QThread *thread : firstScreenThreads())
        thread->wait(10000 * TimeOutScale);
    if (loggerThread) {
        loggerThread->stop();
        if (loggerThread->wait(2000))
            delete loggerThread;
    }
    if (nets) {
        // Clients belong to their threads; only this thread's may be deleted from here.
        QMutexLocker lock(&nets->mutex);
        ThreadNets *own = nets->sets.take(QThread::currentThread());
        lock.unlock();
        if (own) {
            for (ZubDotNet *c : own->clients)
                delete c;
            delete own;
        }
        // Sets of other threads keep their clients (they belong to those threads).
        qDeleteAll(nets->sets);
        delete nets;
        nets = nullptr;
    }
    qDeleteAll(*hqServices);
    delete hqServices;
    freeDingYueList(dingYueList);
    qDeleteAll(retiredUserTokens);
    delete userToken;
    delete hqClientUser;
    delete currentUser;
    delete userSettings;
    delete loginSettings;
    qDeleteAll(retiredSettings);
}

// ---------------------------------------------------------------------------------------
// HTTP clients.
// ---------------------------------------------------------------------------------------

void ZubCommon::initNets()
{
    if (!nets)
        nets = new NetState();
}

int ZubCommon::netTimeOut(NetKind kind)
{
    switch (kind) {
    case NetLogin:
        return 1500 * TimeOutScale;
    case NetQouteHistory:
        return 10000 * TimeOutScale;
    case NetBooks:
        return 30000 * TimeOutScale;
    case NetQouteLastList:
        return 20000 * TimeOutScale;
    case NetServerTime:
        return serverTimeTimeOut.load();
    default:
        return 5000 * TimeOutScale;
    }
}

ZubCommon::ThreadNets *ZubCommon::threadNets()
{
    QThread *thread = QThread::currentThread();
    QMutexLocker lock(&nets->mutex);
    auto it = nets->sets.find(thread);
    if (it != nets->sets.end()) {
        if (it.value()->thread)
            return it.value();
        // The thread object is gone and its address was reused; the old clients belong
        // to a dead thread and cannot be deleted safely, so they are left alone.
        nets->sets.erase(it);
    }
    auto *set = new ThreadNets();
    set->thread = thread;
    nets->sets.insert(thread, set);
    lock.unlock();
    // finished is emitted in the ending thread itself, where its clients may be deleted.
    connect(
        thread, &QThread::finished, this, [this, thread]() { dropThreadNets(thread); }, Qt::DirectConnection);
    return set;
}

void ZubCommon::dropThreadNets(QThread *thread)
{
    if (QThread::currentThread() != thread)
        return;
    QMutexLocker lock(&nets->mutex);
    ThreadNets *set = nets->sets.take(thread);
    lock.unlock();
    if (!set)
        return;
    for (ZubDotNet *c : set->clients)
        delete c;
    delete set;
}

ZubDotNet *ZubCommon::netClient(NetKind kind)
{
    if (kind < 0 || kind >= NetKindCount)
        return nullptr;
    ThreadNets *set = threadNets();
    QMutexLocker lock(&nets->mutex);
    ZubDotNet *&client = set->clients[kind];
    if (!client) {
        client = new ZubDotNet(nullptr);
        client->timeOut = netTimeOut(kind);
        client->setProxy(nets->proxy);
    }
    // Only this thread uses the client, so the flag can be brought up to date here.
    client->isDebug = nets->debug[kind];
    return client;
}

void ZubCommon::abandonRequests()
{
    // A thread leaves the registry only from its own finished(), under this lock, so each one
    // listed here is still there to be told. Ending a thread's event loops ends the nested wait
    // of its request, and every later one returns at once.
    QMutexLocker lock(&nets->mutex);
    for (ThreadNets *set : qAsConst(nets->sets))
        if (set->thread && set->thread != QThread::currentThread())
            set->thread->exit(0);
}

void ZubCommon::openDebug(bool on)
{
    QMutexLocker lock(&nets->mutex);
    for (int k = 0; k < NetKindCount; ++k) {
        switch (k) {
        case NetUserDiary:
        case NetOutflow:
        case NetNews:
            break;
        case NetQouteLastList:
            nets->debug[k] = false;
            break;
        default:
            nets->debug[k] = on;
        }
    }
}

void ZubCommon::setNetProxy(const QNetworkProxy &proxy)
{
    QMutexLocker lock(&nets->mutex);
    nets->proxy = proxy;
    // ZubDotNet records a proxy from any thread and applies it in its own thread.
    for (ThreadNets *set : qAsConst(nets->sets)) {
        for (ZubDotNet *c : set->clients) {
            if (c)
                c->setProxy(proxy);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Edition and balance type.
// ---------------------------------------------------------------------------------------

VakSystem ZubCommon::getSystemId() const
{
    const int simulated = simulateSystemId.load();
    if (simulated != VakSystemNone)
        return simulated;
    return loginSettings ? loginSettings->systemId : 0;
}

void ZubCommon::setSimulateSystemId(VakSystem id)
{
    simulateSystemId = id;
}

void ZubCommon::setSimulateBalanceType(int type)
{
    simulateBalanceType = type;
}

int ZubCommon::getSettingBalanceType() const
{
    const int simulated = simulateBalanceType.load();
    if (simulated >= 0)
        return simulated;
    return loginSettings ? loginSettings->balanceType : 0;
}

// ---------------------------------------------------------------------------------------
// Login state.
// ---------------------------------------------------------------------------------------

bool ZubCommon::getLogined() const
{
    return logined.load();
}

VakUserToken *ZubCommon::getUserToken() const
{
    QMutexLocker lock(&stateMutex);
    return userToken;
}

QString ZubCommon::getAccessToken() const
{
    QMutexLocker lock(&stateMutex);
    return userToken ? userToken->access_token : QString();
}

void ZubCommon::installUserToken(VakUserToken *token)
{
    QMutexLocker lock(&stateMutex);
    if (token == userToken)
        return;
    if (userToken)
        retiredUserTokens.append(userToken);
    userToken = token;
}

VakUserSettings *ZubCommon::getUserSettings() const
{
    return userSettings;
}

LoginDialogSettings *ZubCommon::getLoginSettings() const
{
    return loginSettings;
}

void ZubCommon::setCurrentMode(int mode)
{
    currentMode = mode;
}

int ZubCommon::getCurrentMode() const
{
    return currentMode.load();
}

void ZubCommon::sendUpdateUserCountRequest()
{
    emit onUpdateUserCountRequest();
}

// ---------------------------------------------------------------------------------------
// Currency.
// ---------------------------------------------------------------------------------------

void ZubCommon::setCurrentMoneyType(VakMoneyType type)
{
    if (currentMoneyType.exchange(type) != type)
        emit onCurrentMoneySimbleChanged();
}

VakMoneyType ZubCommon::getCurrtentMoneyType() const
{
    return currentMoneyType.load();
}

QString ZubCommon::getMoneyTypeSimble(VakMoneyType type)
{
    switch (type) {
    case VakMoneyRMB:
        return QStringLiteral("￥");
    case VakMoneyUSD:
        return QStringLiteral("$");
    default:
        return QString();
    }
}

QString ZubCommon::getCurrentMoneyTypeSimble() const
{
    return getMoneyTypeSimble(currentMoneyType.load());
}

// ---------------------------------------------------------------------------------------
// Display texts.
// ---------------------------------------------------------------------------------------

QString ZubCommon::getUserTypeDesc(int type) const
{
    switch (type) {
    case 1:
        return getSystemId() == 250000 ? tr("会员") : tr("普通用户");
    case 2:
        return tr("模拟用户");
    default:
        return tr("未知类型");
    }
}

QString ZubCommon::getPlayTypeDesc(PlayType type) const
{
    switch (type) {
    case PlayTypeShortTerm:
        return tr("短期");
    case PlayTypeLongTerm:
        return tr("长期");
    case PlayTypeSixtySeconds: {
        const VakSystem id = getSystemId();
        return (id == 341000 || id == 410001 || id == 900003) ? tr("交易") : tr("60秒");
    }
    case PlayTypeOneTouch:
        return tr("一触即付");
    default:
        return tr("未知类型");
    }
}

QString ZubCommon::getLoinErrorCodeDesc(int code)
{
    switch (code) {
    case 0:
        return tr("登录成功");
    case 401:
        return tr("账号未激活，请联系管理员");
    case 20003:
        return tr("用户不存在");
    case 21302:
        return tr("密码错误");
    case -1:
        return tr("连接服务器失败");
    default:
        return tr("未知代码：") + QString::number(code) + tr("，请联系管理员");
    }
}

int ZubCommon::getSystemTextIcon() const
{
    switch (getSystemId()) {
    case 410000:
        return 0xf501;
    case 250000:
        return 0xf502;
    case 310000:
        return 0xf504;
    case 518000:
        return 0xf505;
    case 330000:
        return 0xf506;
    case 900000:
        return 0xf507;
    case 900001:
        return 0xf508;
    case 900002:
        return 0xf509;
    case 341000:
        return 0xf510;
    case 200000:
        return 0xf511;
    case 550000:
        return 0xf512;
    case 900003:
        return 0xf513;
    case 900004:
        return 0xf514;
    case 900005:
        return 0xf000;
    case 900006:
        return 0xf001;
    default:
        return 0xf503;
    }
}

// ---------------------------------------------------------------------------------------
// Conversions and constants.
// ---------------------------------------------------------------------------------------

QString ZubCommon::buildCode(const QString &market, const QString &code)
{
    // Built for every cache lookup of every tick: a plain join, not a format to parse.
    return market + QLatin1Char(':') + code;
}

QString ZubCommon::getValueWithDecimal(double value, int decimals)
{
    if (decimals < 0 || decimals > 99)
        decimals = 3;
    return QString::number(value, 'f', decimals);
}

QDateTime ZubCommon::toTime(const QString &text, int offsetSeconds)
{
    // Date and time are read apart: read as one local date-time, a text inside the local
    // clock's daylight-saving gap would not parse, though it names a real instant.
    const int t = text.indexOf(QLatin1Char('T'));
    if (t < 0 || !text.endsWith(QLatin1Char('Z')))
        return QDateTime();
    const QDate date = QDate::fromString(text.left(t), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(t + 1, text.size() - t - 2), QStringLiteral("hh:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

QDateTime ZubCommon::chartTimeToDataTime(double value)
{
    // Chart time counts seconds from 0001-01-01 00:00:00; the last representable day is
    // 9999-12-31, beyond which (and for the chart's no-value marker) there is no date.
    static const double lastChartTime = double(QDate(1, 1, 1).daysTo(QDate(9999, 12, 31)) + 1) * 86400.0;
    if (!std::isfinite(value) || value < 1000 || value >= lastChartTime)
        return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    const qint64 days = qint64(std::floor(value / 86400.0));
    const QDate date = QDate(1, 1, 1).addDays(days);
    const int hours = int(qint64(std::floor(value / 3600.0)) % 24);
    const int minutes = int(qint64(std::floor(value / 60.0)) % 60);
    const int seconds = int(std::fmod(value, 60.0));
    return QDateTime(date, QTime(hours, minutes, seconds), Qt::LocalTime);
}

QString ZubCommon::getASEKey()
{
    static const char key[] = ZUB_DEPLOY_ASE_KEY_BYTES;
    return QString::fromLatin1(key);
}
