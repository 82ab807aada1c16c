// How a route is described and what its handler is handed: the request's parameters,
// the clock, the caller and the reply.
#pragma once

#include "records.h"
#include "servicehelpers.h"

namespace sim {

// Who may call a route, and what its handler finds in the call.
enum class TradingService::Access
{
    Open,     // anyone; the handler takes m_mutex itself where it reads the state
    State,    // anyone; m_mutex held and c.s set
    Session,  // a valid access token: m_mutex held, c.s and c.user set, orders brought up to the clock
    QuoteKey, // the quote servers' key in "auth"; no lock
};

struct TradingService::Route
{
    const char *method;
    const char *path; // a regex over the whole path; its groups are read with Call::match
    Access access;
    void (TradingService::*handler)(Call &);
    bool freeText = false; // log texts: long, with line breaks
};

// One request as a handler sees it: its parameters, the clock, the caller and the reply.
struct TradingService::Call
{
    const httplib::Request &req;
    httplib::Response &res;
    Params p;   // form fields first, then query values
    qint64 now; // the service clock when the request came in
    State *s;   // with m_mutex held, for routes that read the state
    User *user; // the caller, for routes that need a session

    QString arg(const char *key) const { return param(p, QLatin1String(key)); }
    bool has(const char *key) const { return hasParam(p, QLatin1String(key)); }
    QString match(size_t i = 1) const { return QString::fromStdString(req.matches[i]); }

    // An optional whole number: `def` when absent, false when present but not a number.
    bool number(const char *key, int def, int &out) const
    {
        bool ok = true;
        out = has(key) ? arg(key).toInt(&ok) : def;
        return ok;
    }
    // The optional "begin" and "end" of a listing; false after the error reply.
    bool range(qint64 &begin, qint64 &end)
    {
        QString bad;
        if (parseRange(p, begin, end, bad))
            return true;
        badParam(bad);
        return false;
    }

    void json(const QJsonObject &o, int status = 200) { sendJson(res, o, status); }
    void json(const QJsonArray &a, int status = 200) { sendJson(res, a, status); }
    void text(const QString &t, const char *type = "text/plain; charset=utf-8") { sendText(res, t, type); }
    void fail(int status, int code, const QString &text) { sendError(res, status, code, text); }
    void missing(const QString &names) { fail(400, kMissingParam, QStringLiteral("缺少参数: %1").arg(names)); }
    void badParam(const QString &name) { fail(400, kBadParam, QStringLiteral("参数值非法: %1").arg(name)); }
};

} // namespace sim
