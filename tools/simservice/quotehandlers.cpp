// The quote and quote-list servers' handlers: price history and latest prices.
#include "routes.h"

namespace sim {

// Answers with one instrument's bars in the period named by the route, newest first; an unknown
// market/code pair gives an empty array rather than an error.
void TradingService::hHistory(Call &c)
{
    Period period;
    Market::periodFromPath(c.req.matches[1], period);
    const QString marketName = c.arg("market"), code = c.arg("code");
    if (marketName.isEmpty() || code.isEmpty())
        return c.missing(QStringLiteral("market/code"));
    // Without a start the range reaches back to the epoch; without an end it stops at the service
    // clock.
    qint64 from = 0, to = c.now;
    // A bound is parsed as local time only when its text is not blank, so blank parameters keep
    // the defaults above.
    for (const auto &[key, bound] : {std::pair<const char *, qint64 *>{"start", &from}, {"end", &to}}) {
        const QString text = c.arg(key);
        if (!text.trimmed().isEmpty() && !parseLocalTime(text, *bound))
            return c.badParam(QLatin1String(key));
    }
    // The end is clamped after parsing, so an end past the clock still returns bars up to now.
    to = std::min(to, c.now); // no bars from the future
    int limit = 100;
    if (!c.number("limit", 100, limit) || limit < 1)
        return c.badParam(QStringLiteral("limit"));
    // The limit is capped by the configured history limit: limit=500 with a historyLimit of 300
    // gives at most 300 bars.
    limit = std::min(limit, m_options.historyLimit);
    QJsonArray out;
    const int i = m_market->find(marketName, code);
    if (i >= 0) {
        for (const Bar &b : m_market->bars(i, period, from, to, limit))
            out.append(QJsonObject{{QStringLiteral("code"), code},
                                   {QStringLiteral("market"), marketName},
                                   {QStringLiteral("datetime"), localText(b.start)},
                                   {QStringLiteral("open"), b.open},
                                   {QStringLiteral("high"), b.high},
                                   {QStringLiteral("low"), b.low},
                                   {QStringLiteral("close"), b.close},
                                   {QStringLiteral("new"), b.close}});
    }
    c.json(out);
}

namespace {

// The value is the latest tick's price, while the time and the candle figures come from the
// one-minute bar that holds that tick.
QJsonObject lastJson(const Market &m, int i, qint64 now)
{
    double value = 0;
    const Bar bar = m.latest(i, now, &value);
    const Instrument &ins = m.instruments()[size_t(i)];
    // The figures are those of the current one-minute bar: the client folds them
    // into its own one-minute candle.
    return QJsonObject{{QStringLiteral("code"), ins.code},
                       {QStringLiteral("market"), ins.market},
                       {QStringLiteral("time"), localIsoText(bar.lastTick)},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("open"), bar.open},
                       {QStringLiteral("low"), bar.low},
                       {QStringLiteral("high"), bar.high},
                       {QStringLiteral("close"), bar.close}};
}

} // namespace

// The route captures a '|'-separated list of market:code keys, and only the first 200 are read; a
// malformed key or an unknown instrument is skipped silently.
void TradingService::hLast(Call &c)
{
    const QString keys = bytesToText(QByteArray::fromStdString(c.req.matches[1]));
    QJsonArray out;
    int n = 0;
    for (const QString &key : keys.split('|', Qt::SkipEmptyParts)) {
        // n counts every non-empty key, skipped ones included, so the 201st key ends the loop even
        // if earlier keys were dropped.
        if (++n > 200)
            break;
        const int colon = key.indexOf(':');
        // colon <= 0 rejects both a missing colon (-1) and an empty market (0); the code is
        // everything after the first colon.
        if (colon <= 0)
            continue;
        const int i = m_market->find(key.left(colon), key.mid(colon + 1));
        if (i >= 0)
            out.append(lastJson(*m_market, i, c.now));
    }
    c.json(out);
}

void TradingService::hQuoteLast(Call &c)
{
    const int i = m_market->find(c.arg("market"), c.arg("code"));
    // Unlike hLast, an unknown instrument here is a 404 failure.
    if (i < 0)
        return c.fail(404, kNotFound, QStringLiteral("品种不存在"));
    c.json(lastJson(*m_market, i, c.now));
}

} // namespace sim
