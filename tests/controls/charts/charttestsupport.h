#ifndef CHARTTESTSUPPORT_H
#define CHARTTESTSUPPORT_H

// Shared by the chart tests: the simulated trading service on an ephemeral port of 127.0.0.1
// as the client's one server line with a valid access token, a temporary application folder,
// readers of the history requests and a feeder of the client's live candle.

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <vakusertoken.h>
#include <zubcommon.h>

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace charttest {

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

struct Service
{
    QTemporaryDir appDir;
    std::unique_ptr<sim::LocalService> local;

    bool start()
    {
        if (!appDir.isValid())
            return false;
        sim::TradingOptions options;
        options.startTicker = false;
        local = std::make_unique<sim::LocalService>(options);
        if (!local->isRunning())
            return false;
        ZubCommon *c = ZubCommon::Instance;
        c->applicationDir = appDir.path();
        c->AddHQService(local->tradeBase(), QStringLiteral("测试线路"), local->quoteBase(), local->quoteBase());
        auto *token = new VakUserToken(nullptr);
        token->access_token = local->token();
        c->installUserToken(token);
        return true;
    }

    sim::SimServer &server() { return local->server(); }

    // Requests whose path is exactly `path`, in order.
    std::vector<sim::RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<sim::RecordedRequest> out;
        for (const sim::RecordedRequest &r : local->server().requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    int countTo(const std::string &path) const { return int(requestsTo(path).size()); }

    // A scripted history page for the period path ("/minutes/1"), answered until replaced.
    void scriptHistory(const std::string &path, const std::string &body)
    {
        sim::Reply r;
        r.body = body;
        r.times = -1;
        local->server().pushReply("GET", path, r);
    }
};

// The query of a recorded request, decoded, key -> value.
inline QMap<QString, QString> query(const sim::RecordedRequest &r)
{
    QMap<QString, QString> out;
    for (const auto &kv : sim::parseQuery(r.target))
        out.insert(kv.first, kv.second);
    return out;
}

// One history bar as the quote server writes it.
inline QString bar(const QString &datetime, double open, double high, double low, double close, double newest)
{
    return QStringLiteral(
               R"({"code":"EURUSD","market":"FX","datetime":"%1","open":%2,"high":%3,"low":%4,"close":%5,"new":%6})")
        .arg(datetime)
        .arg(open)
        .arg(high)
        .arg(low)
        .arg(close)
        .arg(newest);
}

// Feeds one price tick into the client's candle cache for market:code, as the price poller does.
inline void feedTick(const QString &market, const QString &code, double value, const QDateTime &time, double open = 0,
                     double low = 0, double high = 0)
{
    VakQouteDataView price;
    price.market = market;
    price.code = code;
    price.New = value;
    price.open = open;
    price.close = value;
    price.low = low;
    price.high = high;
    price.localTime = time;
    price.datetime = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ZubCommon::Instance->updataPriceCache(price, market, code);
}

} // namespace charttest

#endif // CHARTTESTSUPPORT_H
