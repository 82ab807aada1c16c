// The route table: each server's routes, and the checks every request passes first.
#include "routes.h"

namespace sim {

namespace {

// Values are checked once for every route: a NUL would cut a name short in the lookups
// ("demo%00garbage" is not "demo"), other control characters have no place in a field of
// the trade API, and no field is longer than a few hundred characters, except log texts.
bool valuesFit(const std::multimap<QString, QString> &p, bool freeText, QString &refused)
{
    const int maxValue = freeText ? (1 << 20) : 256;
    for (const auto &kv : p) {
        for (const QString *text : {&kv.first, &kv.second}) {
            for (const QChar c : *text) {
                if (c.unicode() == 0 || (!freeText && c.unicode() < 0x20)) {
                    refused = QStringLiteral("参数含有非法字符: %1").arg(kv.first.left(32));
                    return false;
                }
            }
        }
        if (kv.second.size() > maxValue || kv.first.size() > 64) {
            refused = QStringLiteral("参数过长: %1").arg(kv.first.left(32));
            return false;
        }
    }
    return true;
}

} // namespace

void TradingService::serve(const Route &r, const httplib::Request &req, httplib::Response &res)
{
    if (m_held.load()) {
        std::unique_lock<std::mutex> lock(m_heldMutex);
        m_heldCv.wait(lock, [this] { return !m_held.load(); });
    }
    // Only an upload sent as raw bytes is no form: its query alone is read.
    const bool form = req.get_header_value("Content-Type").rfind("application/octet-stream", 0) != 0;
    Call c{req, res, form ? requestParams(req) : parseQuery(req.target), m_clock.nowMs(), nullptr, nullptr};
    QString refused;
    if (!valuesFit(c.p, r.freeText, refused))
        return c.fail(400, kBadParam, refused);
    if (r.access == Access::QuoteKey && c.arg("auth") != m_options.quoteAuth)
        return c.fail(401, kQuoteAuth, QStringLiteral("auth failed"));
    if (r.access == Access::Open || r.access == Access::QuoteKey)
        return (this->*r.handler)(c);
    // The reply goes out once what the handler changed is stored (see Change).
    Change change(*this);
    c.s = m_state.get();
    if (r.access == Access::Session && !(c.user = authorized(c)))
        return;
    (this->*r.handler)(c);
}

void TradingService::install(SimServer &server, const Route *routes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Route &r = routes[i];
        server.on(r.method, r.path,
                  [this, &r](const httplib::Request &req, httplib::Response &res) { serve(r, req, res); });
    }
}

void TradingService::installTrade(SimServer &server)
{
    // Registered first, so that every other route wins over it: an unknown path
    // under the trade base gets the service's own 404 object.
    server.on("*", "/v1/.*", [](const httplib::Request &, httplib::Response &res) {
        sendError(res, 404, kNotFound, QStringLiteral("接口不存在"));
    });
    using A = TradingService;
    static const Route routes[] = {
        {"POST", "/v1/authorize", Access::State, &A::hAuthorize},
        {"GET", "/v1/user", Access::Session, &A::hGetUser},
        {"POST", "/v1/user", Access::Session, &A::hSaveUser},
        {"POST", "/v1/user/password", Access::Session, &A::hPassword},
        {"GET", "/v1/user/diary", Access::Session, &A::hDiary},
        {"GET", "/v1/user/check", Access::State, &A::hCheckUser},
        {"POST", "/v1/user/simulation", Access::State, &A::hSimulation},
        {"POST", "/v1/user/register", Access::State, &A::hRegister},
        {"GET", "/v1/time", Access::Session, &A::hTime},
        {"GET", "/v1/assets", Access::Session, &A::hAssets},
        {"GET", "/v1/mode/(-?[0-9]+)/assets", Access::Session, &A::hModeAssets},
        {"GET", "/v1/trades", Access::Session, &A::hTrades},
        {"GET", "/v1/orders", Access::Session, &A::hOrders},
        {"GET", "/v1/orders/today", Access::Session, &A::hOrdersToday},
        {"GET", "/v1/orders/([0-9a-fA-F]{24})", Access::Session, &A::hOrder},
        {"POST", "/v1/orders/buy", Access::Session, &A::hBuy},
        {"POST", "/v1/orders/sell", Access::Session, &A::hSell},
        {"GET", "/v1/report", Access::Session, &A::hReport},
        {"GET", "/v1/books", Access::Session, &A::hBooks},
        {"GET", "/v1/news", Access::Session, &A::hNews},
        {"POST", "/v1/outflow", Access::Session, &A::hOutflow},
        {"POST", "/v1/wx/pay", Access::Session, &A::hWxPay},
        {"POST", "/v1/pay/(ht|hc|ips|tl|rfu|yz)", Access::Session, &A::hPay},
        {"GET", "/v1/pay/page/([0-9a-f]{24})", Access::State, &A::hPayPage},
        {"GET", "/v1/config/([a-z-]+)", Access::Session, &A::hConfig},
    };
    install(server, routes, std::size(routes));
    m_tradeServer = &server;
}

void TradingService::installQuote(SimServer &server)
{
    using A = TradingService;
    static const Route routes[] = {
        {"GET", "/(seconds|minutes/1|minutes/5|minutes/15|minutes/30|hours|days)", Access::QuoteKey, &A::hHistory},
        {"GET", "/last/(.*)", Access::Open, &A::hLast},
        {"GET", "/qoute/last", Access::QuoteKey, &A::hQuoteLast},
    };
    install(server, routes, std::size(routes));
}

void TradingService::installLog(SimServer &server)
{
    using A = TradingService;
    static const Route routes[] = {
        {"POST", "/log", Access::Open, &A::hLog, true},
    };
    install(server, routes, std::size(routes));
}

void TradingService::installUpdate(SimServer &server)
{
    using A = TradingService;
    static const Route routes[] = {
        {"GET", "/apps/(list|MorvaneQuorin[A-Z]*)", Access::Open, &A::hApps},
    };
    install(server, routes, std::size(routes));
}

void TradingService::installAll(SimServer &server)
{
    installTrade(server);
    installQuote(server);
    installLog(server);
    installUpdate(server);
}

} // namespace sim
