// Server lines, the password login over them, token renewal and the account figures
// (account record, today's statistics, balance).

#include "zubcommon.h"

#include "vakapis.h"
#include "vakerrorinfo.h"
#include "zubclock.h"
#include "zubdotnet.h"
#include "zubrequests_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QScopeGuard>

#include <functional>

#include <cmath>

using namespace ZubRequests;

namespace {
// A balance below this is the server's "no value".
constexpr double kAmountFloor = -99999999.0;
// Tries of one login POST on one server line, until a reply comes.
constexpr int kLoginTries = 4;
// Tries of the diary request, until a reply mentions "count".
constexpr int kDiaryTries = 6;
// After the server refused to renew a rejected token, the next try waits this long.
constexpr qint64 kRenewalRetryMs = 30000;
// The status of a request whose token the server does not accept.
constexpr int kUnauthorized = 401;
} // namespace

// ---------------------------------------------------------------------------------------
// Server lines.
// ---------------------------------------------------------------------------------------

void ZubCommon::AddHQService(const QString &tradeUrl, const QString &name, const QString &quoteUrl,
                             const QString &quoteListUrl)
{
    auto *line = new ZubIPPort();
    line->ServiceDesc = name;
    line->TradeUrl = tradeUrl;
    line->QouteUrl = quoteUrl;
    line->QouteListUrl = quoteListUrl;
    {
        QMutexLocker lock(&stateMutex);
        hqServices->append(line);
    }
    VakAPIs::Instance->setServerUrl(tradeUrl);
    VakAPIs::Instance->setQouteServerUrl(quoteUrl);
    VakAPIs::Instance->setQouteListServerUrl(quoteListUrl);
}

ZubIPPort *ZubCommon::getFirstHQService() const
{
    QMutexLocker lock(&stateMutex);
    return hqServices->isEmpty() ? nullptr : hqServices->first();
}

// ---------------------------------------------------------------------------------------
// Login and renewal.
// ---------------------------------------------------------------------------------------

int ZubCommon::loginOnLines(const QString &userName, const QString &password, VakUserToken **token, int *lineIndex)
{
    *token = nullptr;
    *lineIndex = -1;
    QList<ZubIPPort> lines;
    int start = 0;
    {
        QMutexLocker lock(&stateMutex);
        for (const ZubIPPort *line : qAsConst(*hqServices))
            lines.append(*line);
        start = qMax(0, lastHQServiceIndex);
    }

    int result = -1;
    const QString body = QStringLiteral("username=%1&password=%2").arg(formValue(userName), formValue(password));
    for (int i = start; i < lines.size(); ++i) {
        const ZubIPPort &line = lines.at(i);
        emit OnLogin(tr("正在连接到服务器:") + line.ServiceDesc);
        VakAPIs::Instance->setServerUrl(line.TradeUrl);
        VakAPIs::Instance->setQouteServerUrl(line.QouteUrl);

        const QString address = VakAPIs::Instance->getLogin();
        ZubDotNet *client = netLogin();
        QString reply;
        for (int attempt = 0; attempt < kLoginTries && reply.isEmpty(); ++attempt)
            reply = client->DownloadString_Post(url(address), body);
        debugLine(QStringLiteral("Login:  url: ") + address + QStringLiteral("   result:") +
                  SecretRedactor::loggedBody(reply));

        if (!reply.isEmpty()) {
            if (reply.contains(QLatin1String("error"))) {
                // An error reply never logs in; without a code it leaves the result as it was.
                VakErrorInfo error(nullptr);
                JsonHelper::FillObj(reply, &error);
                if (error.error_code != 0)
                    result = error.error_code;
            } else {
                auto *filled = new VakUserToken(nullptr);
                JsonHelper::FillObj(reply, filled);
                if (!filled->access_token.isEmpty()) {
                    *token = filled;
                    *lineIndex = i;
                    return 0;
                }
                delete filled;
            }
        }
        debugLine(QString::number(result));
    }
    return result;
}

void ZubCommon::completeLogin(VakUserToken *token, const QString &userName, const QString &password, int lineIndex,
                              bool fetchFirstScreen)
{
    bool regained = false;
    {
        QMutexLocker lock(&stateMutex);
        regained = !httpConnected;
        httpConnected = true;
        loginTime = ZubClock::currentDateTime();
    }
    // A lost connection was reported; a login that gets through must report it back, as
    // the diary only reports changes of the flag set here.
    if (regained)
        emit onHttpConnectTypeChanged(0, true);
    installUserToken(token);
    debugLine(QStringLiteral("Login: logged in on line %1, access_token=%2").arg(lineIndex).arg(token->access_token));
    if (fetchFirstScreen)
        startFirstScreenFetches();
    // The login ends with the account's answer: the offers are waited for by the trading
    // screen that shows them, which says meanwhile that they are on their way.
    getUserInfo(false);
    logined = true;
    QMutexLocker lock(&stateMutex);
    hqClientUser->UserName = userName;
    hqClientUser->Password = password;
    lastHQServiceIndex = lineIndex;
}

int ZubCommon::Login(const char *userName, const char *password)
{
    return Login(userName, password, false);
}

int ZubCommon::Login(const char *userName, const char *password, bool fetchFirstScreen)
{
    const QString name = QString::fromUtf8(userName ? userName : "");
    const QString pass = QString::fromUtf8(password ? password : "");

    logined = false;
    // Requests made meanwhile by other threads carry an empty token.
    installUserToken(new VakUserToken(nullptr));

    VakUserToken *token = nullptr;
    int lineIndex = -1;
    const int result = loginOnLines(name, pass, &token, &lineIndex);
    if (!token)
        return result;
    completeLogin(token, name, pass, lineIndex, fetchFirstScreen);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The first screen's requests, sent with the login.
// ---------------------------------------------------------------------------------------

void ZubCommon::startFirstScreenFetches()
{
    {
        QMutexLocker lock(&firstScreen.mutex);
        firstScreen.offersType = -1;
        firstScreen.offers.clear();
        firstScreen.offersPending = true;
        // An earlier login's offers that nobody waited for do not count for this one.
        firstScreen.offersIn.tryAcquire(firstScreen.offersIn.available());
    }
    // A request blocks its thread, so each goes on a thread of its own (and so through a
    // client of its own). The threads live in the application's thread, which deletes them.
    const auto start = [this](const std::function<void()> &job) {
        QThread *thread = QThread::create(job);
        if (QCoreApplication *app = QCoreApplication::instance())
            thread->moveToThread(app->thread());
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        {
            QMutexLocker lock(&firstScreen.mutex);
            firstScreen.threads.removeAll(nullptr);
            firstScreen.threads.append(thread);
        }
        thread->start();
    };
    // The price poller finds the list in the cache (or waits for this fetch) when it starts.
    start([this] { getAssetViewList(); });
    // The chart's worker and the clocks read the server time from the offset learned here.
    start([this] { getServerDataTime(); });
    start([this] {
        const QList<VakModeView> offers = requestVakModeList(FirstPlayType);
        QMutexLocker lock(&firstScreen.mutex);
        firstScreen.offers = offers;
        firstScreen.offersType = FirstPlayType;
        firstScreen.offersAt = ZubClock::currentMSecsSinceEpoch();
        firstScreen.offersPending = false;
        firstScreen.offersIn.release();
    });
}

void ZubCommon::waitForFirstOffers()
{
    // The request ends by its time-out; the margin only covers a thread slow to start. The
    // semaphore is a gate: whoever passes it leaves it open for the next one.
    // A thread asked to end (a closing window's worker) stops waiting.
    QDeadlineTimer deadline(netTimeOut(NetMode) + 5000 * TimeOutScale);
    QThread *self = QThread::currentThread();
    while (!deadline.hasExpired() && !self->isInterruptionRequested()) {
        if (firstScreen.offersIn.tryAcquire(1, int(qMin<qint64>(50, deadline.remainingTime())))) {
            firstScreen.offersIn.release();
            return;
        }
    }
}

bool ZubCommon::takeFirstOffers(int playType, QList<VakModeView> *offers)
{
    bool pending = false;
    {
        QMutexLocker lock(&firstScreen.mutex);
        pending = playType == FirstPlayType && firstScreen.offersPending;
    }
    // The login's request for these offers is on its way: a second one would only race it.
    if (pending)
        waitForFirstOffers();
    QMutexLocker lock(&firstScreen.mutex);
    if (firstScreen.offersType != playType || firstScreen.offers.isEmpty())
        return false;
    // The login's answer serves the screen's first choice however long the window took to come;
    // only offers of another day are asked for anew.
    if (QDateTime::fromMSecsSinceEpoch(firstScreen.offersAt).date() != ZubClock::currentDateTime().date())
        return false;
    *offers = firstScreen.offers;
    firstScreen.offersType = -1;
    firstScreen.offers.clear();
    return true;
}

QList<QThread *> ZubCommon::firstScreenThreads() const
{
    QMutexLocker lock(&firstScreen.mutex);
    QList<QThread *> out;
    for (const QPointer<QThread> &thread : firstScreen.threads)
        if (thread)
            out.append(thread.data());
    return out;
}

void ZubCommon::Renewal()
{
    // One login at a time for the session: a renewal of a rejected token may be under way.
    QMutexLocker renewing(&renewalMutex);
    int expiresIn = 0;
    qint64 since = 0;
    QString name;
    QString pass;
    {
        QMutexLocker lock(&stateMutex);
        expiresIn = userToken ? userToken->expires_in : 0;
        since = loginTime.toMSecsSinceEpoch();
        name = hqClientUser->UserName;
        pass = hqClientUser->Password;
    }
    if (expiresIn <= 3600)
        return;
    const qint64 age = (ZubClock::currentMSecsSinceEpoch() - since) / 1000;
    if (expiresIn - age > 3599)
        return;

    // The new token is built aside: until a line accepts the login, the current token
    // (and the line it belongs to) stays in use, and the next cycle tries again.
    const QString tradeBase = VakAPIs::Instance->getServerUrl();
    const QString quoteBase = VakAPIs::Instance->getQouteServerUrl();
    VakUserToken *token = nullptr;
    int lineIndex = -1;
    loginOnLines(name, pass, &token, &lineIndex);
    if (token) {
        completeLogin(token, name, pass, lineIndex);
        return;
    }
    VakAPIs::Instance->setServerUrl(tradeBase);
    VakAPIs::Instance->setQouteServerUrl(quoteBase);
    debugLine(QStringLiteral("Renewal failed; the current token stays"));
}

bool ZubCommon::renewRejectedToken(const QString &token)
{
    // Several pollers see the rejection at about the same time: the first renews, the others
    // carry on and use the new token from their next request. tryLock also keeps a request
    // re-entered inside the renewal's own wait from renewing again.
    if (!renewalMutex.tryLock())
        return false;
    const auto unlock = qScopeGuard([this] { renewalMutex.unlock(); });
    const QString current = getAccessToken();
    if (current != token)
        return !current.isEmpty();
    QString name;
    QString pass;
    {
        QMutexLocker lock(&stateMutex);
        name = hqClientUser->UserName;
        pass = hqClientUser->Password;
    }
    if (name.isEmpty())
        return false;
    const qint64 now = ZubClock::currentMSecsSinceEpoch();
    if (token == renewalRefusedToken && now - renewalRefusedAt < kRenewalRetryMs)
        return false;

    debugLine(QStringLiteral("The server no longer accepts the session's token; logging in again"));
    const QString tradeBase = VakAPIs::Instance->getServerUrl();
    const QString quoteBase = VakAPIs::Instance->getQouteServerUrl();
    VakUserToken *renewed = nullptr;
    int lineIndex = -1;
    const int result = loginOnLines(name, pass, &renewed, &lineIndex);
    if (renewed) {
        renewalRefusedToken.clear();
        completeLogin(renewed, name, pass, lineIndex);
        return true;
    }
    VakAPIs::Instance->setServerUrl(tradeBase);
    VakAPIs::Instance->setQouteServerUrl(quoteBase);
    renewalRefusedToken = token;
    renewalRefusedAt = now;
    debugLine(QStringLiteral("Renewal of the rejected token failed: %1").arg(result));
    // No answer is the network's fault and the connection state says so; a refusal is not.
    if (result > 0)
        emit onRenewalRefused(result);
    return false;
}

void ZubCommon::updateHqPassword(const QString &password)
{
    QMutexLocker lock(&stateMutex);
    hqClientUser->Password = password;
}

QString ZubCommon::getHqPassword() const
{
    QMutexLocker lock(&stateMutex);
    return hqClientUser->Password;
}

// ---------------------------------------------------------------------------------------
// Account figures.
// ---------------------------------------------------------------------------------------

namespace {
VakUserInfoView userInfoView(const QString &reply)
{
    VakUserInfo record(nullptr);
    JsonHelper::FillObj(reply, &record);
    VakUserInfoView view;
    view.toView(&record);
    return view;
}

// The balance of an account reply: a JSON number, or a text that reads whole as a number
// ("1234.5"). False for null, an empty or partly numeric text, another type or no key.
bool amountOf(const QJsonObject &object, double *amount)
{
    const QJsonValue value = object.value(QLatin1String("amount"));
    bool ok = false;
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
        ok = true;
    } else if (value.isString()) {
        number = value.toString().toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        return false;
    *amount = number;
    return true;
}
} // namespace

bool ZubCommon::profileSaveInDoubt() const
{
    QMutexLocker lock(&stateMutex);
    return profileInDoubt;
}

void ZubCommon::takeProfileInDoubt(const VakUserInfoView &fetched)
{
    if (fetched.username.isEmpty())
        return;
    {
        QMutexLocker lock(&stateMutex);
        if (!profileInDoubt)
            return;
        profileInDoubt = false;
        userInfo = fetched;
    }
    // The name shown everywhere follows the account record, whatever the lost save did.
    emit userInfoSaved();
}

VakUserInfoView ZubCommon::getUserInfo(bool refresh)
{
    {
        QMutexLocker lock(&stateMutex);
        if (!refresh && !userInfo.username.isEmpty())
            return userInfo;
    }
    const bool inDoubt = profileSaveInDoubt();
    const QString reply = netUserInfo()->DownloadString(url(VakAPIs::Instance->getUserInfo(getAccessToken())));
    const VakUserInfoView fetched = userInfoView(reply);
    if (inDoubt)
        takeProfileInDoubt(fetched);
    // The account answer carries the balance too (read as getUserAmount reads it).
    QJsonObject object;
    double amount = 0;
    const bool withAmount = !fetched.username.isEmpty() && replyObject(reply, &object) && amountOf(object, &amount);
    QMutexLocker lock(&stateMutex);
    if (!fetched.username.isEmpty())
        userInfo = fetched;
    if (withAmount) {
        userAmountCache = amount < kAmountFloor ? 0 : amount;
        loginAmountRead.start();
    }
    return userInfo;
}

VakUserInfoView ZubCommon::getUserInfoForForm(bool *ok)
{
    const bool inDoubt = profileSaveInDoubt();
    const QString reply = netUserForm()->DownloadString(url(VakAPIs::Instance->getUserInfo(getAccessToken())));
    const VakUserInfoView fetched = userInfoView(reply);
    if (inDoubt)
        takeProfileInDoubt(fetched);
    const bool loaded = !fetched.username.isEmpty();
    if (ok)
        *ok = loaded;
    return loaded ? fetched : VakUserInfoView();
}

VakUserTodayCountView ZubCommon::getUserTodayCount(bool *answered)
{
    ZubDotNet *client = netUserDiary();
    QString reply;
    VakUserTodayCountView view;
    for (int attempt = 0; attempt < kDiaryTries; ++attempt) {
        const QString token = getAccessToken();
        reply = client->DownloadString(url(VakAPIs::Instance->getUserTodayCount(token)));
        // A token the server no longer accepts is renewed at once and the request sent again;
        // without a new token, asking again cannot help.
        if (client->statusCode == kUnauthorized && !token.isEmpty()) {
            if (renewRejectedToken(token))
                continue;
            break;
        }
        VakUserTodayCount record(nullptr);
        JsonHelper::FillObj(reply, &record);
        view = VakUserTodayCountView();
        view.toView(&record);
        if (reply.toLower().contains(QLatin1String("count")))
            break;
    }
    const bool connected = reply.toLower().contains(QLatin1String("count"));
    bool changed = false;
    {
        QMutexLocker lock(&stateMutex);
        changed = connected != httpConnected;
        httpConnected = connected;
    }
    if (changed)
        emit onHttpConnectTypeChanged(0, connected);
    if (connected)
        emit serviceAnswered();
    if (answered)
        *answered = connected;
    return view;
}

double ZubCommon::getUserAmount(bool *read)
{
    const bool inDoubt = profileSaveInDoubt();
    const QString reply = netUserAmount()->DownloadString(url(VakAPIs::Instance->getUserInfo(getAccessToken())));
    if (inDoubt)
        takeProfileInDoubt(userInfoView(reply));
    // Only an account object whose amount is a number carries a balance. An empty reply
    // (time-out, dropped connection), an error object or an amount that is no number (null,
    // "12abc") is a failed request and keeps the balance known so far, so that it does not
    // show as zero.
    QJsonObject object;
    double amount = 0;
    const bool answered = replyObject(reply, &object) && amountOf(object, &amount);
    if (read)
        *read = answered;
    if (!answered) {
        QMutexLocker lock(&stateMutex);
        return userAmountCache;
    }
    if (amount < kAmountFloor)
        amount = 0;
    QMutexLocker lock(&stateMutex);
    userAmountCache = amount;
    return amount;
}

double ZubCommon::getUserAmount_Cache() const
{
    QMutexLocker lock(&stateMutex);
    return userAmountCache;
}

bool ZubCommon::takeLoginAmount(qint64 maxAgeMs, double *amount)
{
    QMutexLocker lock(&stateMutex);
    const bool fresh = loginAmountRead.isValid() && !loginAmountRead.hasExpired(maxAgeMs);
    loginAmountRead.invalidate();
    if (fresh)
        *amount = userAmountCache;
    return fresh;
}
