#ifndef TRADINGTESTSUPPORT_H
#define TRADINGTESTSUPPORT_H

// Shared by the tests of the orders table and the bottom tab area: the simulated trading
// service on an ephemeral port of 127.0.0.1 as the client's one server line, a logged-in
// client, the client's clock following the service's (frozen) clock, orders bought through
// the client core, and readers of the request log.

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <vakusertoken.h>
#include <zubclock.h>
#include <zubcommon.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tradingtest {

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// A Wednesday morning in Shanghai: every simulated market is open.
inline qint64 weekdayMorning()
{
    return QDateTime(QDate(2026, 12, 9), QTime(10, 0)).toMSecsSinceEpoch();
}

// One service for the whole test program: the client core keeps its server lines for the life
// of the process. The service's clock stands still unless a test moves it, and the client's
// clock reads the service's, so countdowns and expiries move only when the test says.
struct Service
{
    QTemporaryDir appDir;
    std::unique_ptr<sim::LocalService> local;

    bool start(qint64 clockMs = weekdayMorning())
    {
        sim::TradingOptions options;
        options.clockMs = clockMs;
        options.frozenClock = true;
        options.startTicker = false;
        options.tokenLifetimeSec = 30 * 24 * 3600;
        local = std::make_unique<sim::LocalService>(options);
        if (!appDir.isValid() || !local->isRunning())
            return false;
        sim::TradingService *svc = &local->service();
        ZubClock::setSource([svc] { return svc->nowMs(); });
        ZubCommon *common = ZubCommon::Instance;
        common->applicationDir = appDir.path();
        common->AddHQService(local->tradeBase(), QStringLiteral("测试线路"), local->quoteBase(), local->quoteBase());
        auto *token = new VakUserToken(nullptr);
        token->access_token = local->token();
        common->installUserToken(token);
        // Decimals of every instrument, as the trading screen loads them.
        for (int mode = 0; mode <= 3; ++mode)
            common->getVakModeList(mode);
        return true;
    }

    void stop()
    {
        ZubClock::setSource(ZubClock::Source());
        local.reset();
    }

    sim::TradingService &svc() { return local->service(); }
    sim::SimServer &server() { return local->server(); }

    // Moves the service's clock (and with it the client's) and lets the orders move on.
    void advance(qint64 ms) { svc().advance(ms); }

    // An order through the client core; its id, empty when the service refused it.
    QString buy(int mode, int direction, const QString &money = QStringLiteral("100"),
                const QString &cycle = QStringLiteral("60"), const QString &market = QStringLiteral("FX"),
                const QString &code = QStringLiteral("EURUSD"))
    {
        return ZubCommon::Instance->getOrderBuyReturnId(svc().tradeId(mode, market, code), direction, money, cycle);
    }

    // The order as the service shows it.
    QJsonObject order(const QString &id) const { return local->service().order(id); }

    // Requests whose path is exactly `path`, or begins with it when prefix is set.
    std::vector<sim::RecordedRequest> requestsTo(const std::string &path, bool prefix = false) const
    {
        std::vector<sim::RecordedRequest> out;
        for (const sim::RecordedRequest &r : local->server().requests())
            if (prefix ? r.path.rfind(path, 0) == 0 : r.path == path)
                out.push_back(r);
        return out;
    }
    int countTo(const std::string &path, bool prefix = false) const { return int(requestsTo(path, prefix).size()); }

    // Feeds the service's price of an instrument into the client's price cache, as the price
    // poller would.
    void feedPrice(const QString &market, const QString &code, double price)
    {
        svc().setPrice(market, code, price);
        ZubCommon::Instance->getQouteDataLastList({ZubCommon::buildCode(market, code)});
    }
};

// Applies the application style sheet as the start-up program does, for pictures that look
// like the running client; the destructor takes it away again.
struct AppStyle
{
    AppStyle()
    {
        QFile css(QStringLiteral(":/image/blackblack.css"));
        if (css.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
        qApp->setPalette(QPalette(QColor(QStringLiteral("#F0F0F0"))));
    }
    ~AppStyle()
    {
        qApp->setStyleSheet(QString());
        qApp->setPalette(QApplication::style()->standardPalette());
    }
};

// Calls `handler` with the next modal window or popup that opens, then stops looking.
class ModalHandler : public QObject
{
public:
    explicit ModalHandler(std::function<void(QWidget *)> handler) : handler(std::move(handler))
    {
        connect(&timer, &QTimer::timeout, this, &ModalHandler::poll);
        timer.start(20);
    }
    bool handled() const { return done; }

private:
    void poll()
    {
        QWidget *w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || done)
            return;
        done = true;
        timer.stop();
        handler(w);
    }

    std::function<void(QWidget *)> handler;
    QTimer timer;
    bool done = false;
};

template <typename T> T *part(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("missing child %s", name);
    return child;
}

} // namespace tradingtest

#endif // TRADINGTESTSUPPORT_H
