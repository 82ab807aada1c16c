#ifndef CORETESTSUPPORT_H
#define CORETESTSUPPORT_H

// Shared by the request tests of the client core: the simulated service on an ephemeral
// port of 127.0.0.1, scripted replies, and readers of its request log.

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <vakapis.h>
#include <zubclock.h>
#include <zubcommon.h>

#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace coretest {

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

inline std::string ss(const QString &text)
{
    return text.toStdString();
}

// A scripted 200 reply (or another status) for the next `times` requests of a path.
inline void reply(sim::SimServer &server, const std::string &method, const std::string &path, const std::string &body,
                  int times = 1, int status = 200, const std::string &contentType = "application/json; charset=utf-8")
{
    sim::Reply r;
    r.status = status;
    r.body = body;
    r.times = times;
    r.contentType = contentType;
    server.pushReply(method, path, r);
}

// Requests whose path matches exactly, in order.
inline std::vector<sim::RecordedRequest> requestsTo(const sim::SimServer &server, const std::string &path)
{
    std::vector<sim::RecordedRequest> out;
    for (const sim::RecordedRequest &r : server.requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

inline int countTo(const sim::SimServer &server, const std::string &path)
{
    return int(requestsTo(server, path).size());
}

// A form body or a query, decoded, key -> value (the last value of a repeated key).
inline std::map<QString, QString> form(const std::string &body)
{
    std::map<QString, QString> out;
    for (const auto &kv : sim::parseForm(body))
        out[kv.first] = kv.second;
    return out;
}

inline std::map<QString, QString> query(const std::string &target)
{
    std::map<QString, QString> out;
    for (const auto &kv : sim::parseQuery(target))
        out[kv.first] = kv.second;
    return out;
}

// Points a client object and the URL builder at one server: trade API under /v1/,
// quote and quote-list servers at the root.
inline void useServer(ZubCommon *common, const sim::SimServer &server, const QString &name = QStringLiteral("线路"))
{
    common->AddHQService(qs(server.url("/v1/")), name, qs(server.url("/")), qs(server.url("/")));
}

// A client object pointed at one server and holding the given access token.
inline std::unique_ptr<ZubCommon> clientWithToken(const sim::SimServer &server, const QString &token)
{
    auto c = std::make_unique<ZubCommon>();
    useServer(c.get(), server);
    auto *t = new VakUserToken(nullptr);
    t->access_token = token;
    c->installUserToken(t);
    return c;
}

// The test's own "now" for ZubClock; it moves only when the test moves it.
struct FakeClock
{
    static std::atomic<qint64> &now()
    {
        static std::atomic<qint64> value{0};
        return value;
    }
    static void install(qint64 start)
    {
        now() = start;
        ZubClock::setSource([] { return now().load(); });
    }
    static void advance(qint64 ms) { now() += ms; }
    static void uninstall() { ZubClock::setSource(ZubClock::Source()); }
};

} // namespace coretest

#endif // CORETESTSUPPORT_H
