#include "tradingservice.h"

#include <httplib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <unordered_map>

namespace sim {

// ---------------------------------------------------------------------------
// Clock

qint64 SimClock::nowMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frozen ? m_frozenAt : QDateTime::currentMSecsSinceEpoch() + m_offset;
}

void SimClock::setNow(qint64 msSinceEpoch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frozen)
        m_frozenAt = msSinceEpoch;
    else
        m_offset = msSinceEpoch - QDateTime::currentMSecsSinceEpoch();
}

void SimClock::advance(qint64 ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frozen)
        m_frozenAt += ms;
    else
        m_offset += ms;
}

void SimClock::setFrozen(bool frozen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (frozen == m_frozen)
        return;
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    if (frozen)
        m_frozenAt = wall + m_offset;
    else
        m_offset = m_frozenAt - wall;
    m_frozen = frozen;
}

bool SimClock::isFrozen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frozen;
}

// ---------------------------------------------------------------------------
// Records

struct TradingService::User
{
    QString id, username, salt, passwordHash;
    QString name, sex, phone, address, email, idcard, bank, bankaccount, bankholder, bankbranch, city, province, proxy;
    int type = 2;
    double amount = 0;
    bool locked = false;
    qint64 created = 0, updated = 0;

    // The profile fields, by their key in forms, replies and the state file.
    template <typename Fn> static void profileFields(Fn &&fn)
    {
        fn("name", &User::name);
        fn("sex", &User::sex);
        fn("phone", &User::phone);
        fn("address", &User::address);
        fn("email", &User::email);
        fn("idcard", &User::idcard);
        fn("bank", &User::bank);
        fn("bankaccount", &User::bankaccount);
        fn("bankholder", &User::bankholder);
        fn("bankbranch", &User::bankbranch);
        fn("city", &User::city);
        fn("province", &User::province);
    }
};

struct TradingService::Token
{
    QString userId;
    qint64 expiresAt = 0;
};

// A session as the state file keeps it: the token's SHA-256, never the token.
struct TradingService::Session
{
    QString token, userId;
    qint64 expiresAt = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("token", &Session::token);
        fn("userId", &Session::userId);
        fn("expiresAt", &Session::expiresAt);
    }
};

struct TradingService::Order
{
    QString id, no, userId, tradeId, cycle, message;
    int mode = 0, instrument = 0, direction = 0, status = 0, win = 0;
    double money = 0, fee = 0, buyQoute = 0, endQoute = 0, profit = 0, inprice = 0, outprice = 0;
    qint64 created = 0, confirmAt = 0, expired = 0, settleAt = 0, closed = 0;

    // The fields of the state file, by key; records below list theirs the same way.
    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Order::id);
        fn("no", &Order::no);
        fn("userId", &Order::userId);
        fn("tradeId", &Order::tradeId);
        fn("cycle", &Order::cycle);
        fn("message", &Order::message);
        fn("mode", &Order::mode);
        fn("instrument", &Order::instrument);
        fn("direction", &Order::direction);
        fn("status", &Order::status);
        fn("win", &Order::win);
        fn("money", &Order::money);
        fn("fee", &Order::fee);
        fn("buyQoute", &Order::buyQoute);
        fn("endQoute", &Order::endQoute);
        fn("profit", &Order::profit);
        fn("inprice", &Order::inprice);
        fn("outprice", &Order::outprice);
        fn("created", &Order::created);
        fn("confirmAt", &Order::confirmAt);
        fn("expired", &Order::expired);
        fn("settleAt", &Order::settleAt);
        fn("closed", &Order::closed);
    }
};

struct TradingService::Book
{
    QString id, userId, remark;
    int type = 0;
    double amount = 0, balance = 0;
    qint64 created = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Book::id);
        fn("userId", &Book::userId);
        fn("remark", &Book::remark);
        fn("type", &Book::type);
        fn("amount", &Book::amount);
        fn("balance", &Book::balance);
        fn("created", &Book::created);
    }
};

struct TradingService::Deposit
{
    QString id, userId, channel, body, bankcode;
    double fee = 0;
    qint64 created = 0, completed = 0; // 0 while unpaid

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Deposit::id);
        fn("userId", &Deposit::userId);
        fn("channel", &Deposit::channel);
        fn("body", &Deposit::body);
        fn("bankcode", &Deposit::bankcode);
        fn("fee", &Deposit::fee);
        fn("created", &Deposit::created);
        fn("completed", &Deposit::completed);
    }
};

struct TradingService::Outflow
{
    QString id, userId;
    double amount = 0, fee = 0;
    qint64 created = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &Outflow::id);
        fn("userId", &Outflow::userId);
        fn("amount", &Outflow::amount);
        fn("fee", &Outflow::fee);
        fn("created", &Outflow::created);
    }
};

struct TradingService::News
{
    QString id, title, content;
    qint64 created = 0;

    template <typename Fn> static void fields(Fn &&fn)
    {
        fn("id", &News::id);
        fn("title", &News::title);
        fn("content", &News::content);
        fn("created", &News::created);
    }
};

struct TradingService::Offer
{
    struct Cycle
    {
        QString time; // seconds; fixed-time offers build theirs from the clock
        double inprice = 0, outprice = 0;
    };
    QString id;
    int mode = 0;
    int instrument = 0;
    QStringList amounts;
    std::vector<Cycle> cycles;
    bool fixedTimes = false; // long term: expiries at the next full hours
    double inprice = 0, outprice = 0;
};

namespace {
struct TextHash
{
    size_t operator()(const QString &s) const { return qHash(s); }
};
using Positions = std::vector<size_t>;

bool isOpenStatus(int status)
{
    return status == 0 || status == 1 || status == 11 || status == 12;
}
} // namespace

struct TradingService::State
{
    std::deque<User> users;          // a deque keeps references stable while accounts are added
    std::map<QString, Token> tokens; // by the token's SHA-256: the tokens themselves are kept nowhere
    std::deque<Order> orders;
    std::vector<Book> books;
    std::vector<Deposit> deposits;
    std::vector<Outflow> outflows;
    std::vector<News> news;
    std::map<QString, QString> config;
    std::deque<QMap<QString, QString>> logs;
    size_t logBytes = 0;
    qint64 bookSeq = 0, orderSeq = 0, idSeq = 0;
    int tokenLifetimeSec = 7200;
    size_t tokensSinceSweep = 0;

    // Indexes by position in the lists above, so that a request reads its caller's records
    // only and the clock step only the orders and deposits still on their way.
    std::unordered_map<QString, size_t, TextHash> userByName, userById, orderById;
    std::unordered_map<QString, Positions, TextHash> ordersOfUser, booksOfUser;
    std::set<size_t> unpaidDeposits;
    // The open orders by the time of their next step (confirmation, expiry, settlement), so the
    // clock step takes only those due. An entry left by a change of plan is passed over.
    std::set<std::pair<qint64, size_t>> due;

    void indexUser(size_t k)
    {
        userByName[users[k].username] = k;
        userById[users[k].id] = k;
    }
    void indexOrder(size_t k)
    {
        orderById[orders[k].id] = k;
        ordersOfUser[orders[k].userId].push_back(k);
        schedule(k);
    }
    void schedule(size_t k)
    {
        const Order &o = orders[k];
        if (isOpenStatus(o.status))
            due.emplace(o.status == 0 ? o.confirmAt : o.status == 1 ? o.expired : o.settleAt, k);
    }
    void indexBook(size_t k) { booksOfUser[books[k].userId].push_back(k); }
    void indexDeposit(size_t k)
    {
        if (!deposits[k].completed)
            unpaidDeposits.insert(k);
    }
    void indexAll()
    {
        for (size_t k = 0; k < users.size(); ++k)
            indexUser(k);
        for (size_t k = 0; k < orders.size(); ++k)
            indexOrder(k);
        for (size_t k = 0; k < books.size(); ++k)
            indexBook(k);
        for (size_t k = 0; k < deposits.size(); ++k)
            indexDeposit(k);
    }
    const Positions &ordersOf(const QString &userId) const { return positions(ordersOfUser, userId); }
    const Positions &booksOf(const QString &userId) const { return positions(booksOfUser, userId); }
    Order *order(const QString &id)
    {
        const auto it = orderById.find(id);
        return it == orderById.end() ? nullptr : &orders[it->second];
    }

private:
    static const Positions &positions(const std::unordered_map<QString, Positions, TextHash> &m, const QString &key)
    {
        static const Positions none;
        const auto it = m.find(key);
        return it == m.end() ? none : it->second;
    }
};

// ---------------------------------------------------------------------------
// Helpers

namespace {

constexpr qint64 kDayMs = 86400000;
const char kJson[] = "application/json; charset=utf-8";

// Error codes of the service. The texts avoid the words the client searches
// replies for ("_id", "created", "true", "false").
enum ErrorCode
{
    kMissingToken = 21301,
    kInvalidToken = 21332,
    kExpiredToken = 21327,
    kWrongPassword = 21302,
    kNoSuchUser = 20003,
    kAccountLocked = 401,
    kMissingParam = 10016,
    kBadParam = 10017,
    kNotFound = 10404,
    kNameTaken = 20010,
    kMarketClosed = 20101,
    kNoSuchTrade = 20102,
    kBadCycle = 20103,
    kBadAmount = 20104,
    kNoSuchOrder = 20105,
    kNotSellable = 20106,
    kNoFunds = 20201,
    kNoBankDetails = 20202,
    kBelowMinimum = 20203,
    kWrongOldPassword = 20204,
    kQuoteAuth = 20301,
};

QByteArray percentDecode(const std::string &in)
{
    QByteArray out;
    out.reserve(int(in.size()));
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(in[i]);
    }
    return out;
}

QString bytesToText(const QByteArray &b)
{
    // By length: the QByteArray overload stops at a NUL, which would cut "demo%00x" to "demo".
    const QString s = QString::fromUtf8(b.constData(), b.size());
    return s.toUtf8() == b ? s : QString::fromLatin1(b.constData(), b.size());
}

QString param(const std::multimap<QString, QString> &p, const QString &key)
{
    const auto it = p.find(key);
    return it == p.end() ? QString() : it->second;
}

bool hasParam(const std::multimap<QString, QString> &p, const QString &key)
{
    return p.find(key) != p.end();
}

QStringList params(const std::multimap<QString, QString> &p, const QString &key)
{
    QStringList out;
    const auto range = p.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        out << it->second;
    return out;
}

std::multimap<QString, QString> requestParams(const httplib::Request &req)
{
    // Form fields and query values together; the form comes first.
    auto all = parseForm(req.body);
    for (auto &kv : parseQuery(req.target))
        all.insert(kv);
    return all;
}

void sendJson(httplib::Response &res, const QJsonDocument &doc, int status = 200)
{
    res.status = status;
    res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), kJson);
}

void sendJson(httplib::Response &res, const QJsonObject &o, int status = 200)
{
    sendJson(res, QJsonDocument(o), status);
}

void sendJson(httplib::Response &res, const QJsonArray &a, int status = 200)
{
    sendJson(res, QJsonDocument(a), status);
}

void sendError(httplib::Response &res, int status, int code, const QString &text)
{
    sendJson(res, QJsonObject{{QStringLiteral("error_code"), code}, {QStringLiteral("error"), text}}, status);
}

void sendText(httplib::Response &res, const QString &text, const char *type = "text/plain; charset=utf-8")
{
    res.status = 200;
    res.set_content(text.toStdString(), type);
}

// A record with a static fields(fn) list, to and from its state-file object
// (texts, whole numbers, amounts and times in ms, all as JSON strings or numbers).
template <typename R> QJsonObject recordToState(const R &r)
{
    QJsonObject o;
    R::fields([&](const char *key, auto member) { o.insert(QLatin1String(key), QJsonValue(r.*member)); });
    return o;
}

template <typename R> R recordFromState(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    R r;
    R::fields([&](const char *key, auto member) {
        using T = std::decay_t<decltype(r.*member)>;
        r.*member = o.value(QLatin1String(key)).toVariant().value<T>();
    });
    return r;
}

template <typename Records> QJsonArray recordsToState(const Records &records)
{
    QJsonArray out;
    for (const auto &r : records)
        out.append(recordToState(r));
    return out;
}

// A state file is taken whole or not at all: a member of the wrong type (a text amount, a
// number for a name) or a negative or non-finite amount refuses the file, so a bad file is
// never half loaded and then saved over.
template <typename R>
bool recordsFromState(const QJsonValue &v, const char *what, std::vector<R> *out, QString *error,
                      bool moneyNonNegative = false)
{
    if (!v.isUndefined() && !v.isArray()) {
        *error = QStringLiteral("%1: not a list").arg(QLatin1String(what));
        return false;
    }
    int index = 0;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isObject()) {
            *error = QStringLiteral("%1[%2]: not an object").arg(QLatin1String(what)).arg(index);
            return false;
        }
        const QJsonObject o = e.toObject();
        bool ok = true;
        R::fields([&](const char *key, auto member) {
            using T = std::decay_t<decltype(std::declval<R>().*member)>;
            const QJsonValue m = o.value(QLatin1String(key));
            if (!ok || m.isUndefined())
                return;
            bool fits = true;
            if constexpr (std::is_same_v<T, QString>)
                fits = m.isString();
            else if constexpr (std::is_same_v<T, bool>)
                fits = m.isBool();
            else
                fits = m.isDouble() && std::isfinite(m.toDouble());
            if constexpr (std::is_floating_point_v<T>) {
                const QString k = QLatin1String(key);
                if (fits &&
                    (k == QLatin1String("money") || k == QLatin1String("fee") || k == QLatin1String("amount")) &&
                    moneyNonNegative && m.toDouble() < 0)
                    fits = false;
            }
            if (!fits) {
                *error = QStringLiteral("%1[%2].%3: wrong type or value")
                             .arg(QLatin1String(what))
                             .arg(index)
                             .arg(QLatin1String(key));
                ok = false;
            }
        });
        if (!ok)
            return false;
        out->push_back(recordFromState<R>(e));
        ++index;
    }
    return true;
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
}

// The quote servers write local wall-clock digits; the client reads them as local time.
QString localIsoText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
}

// A fixed expiry as the trading screen expects it: local time with its zone offset.
QString fixedTimeText(const QDateTime &local)
{
    const int off = local.offsetFromUtc();
    const int a = std::abs(off) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(off < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(a / 60, 2, 10, QLatin1Char('0'))
               .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString localText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

qint64 localDayStart(qint64 ms)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    return QDateTime(t.date(), QTime(0, 0)).toMSecsSinceEpoch();
}

// "yyyy-MM-dd" (local midnight) or "yyyy-MM-dd hh:mm:ss" (local); false when neither.
bool parseLocalTime(const QString &text, qint64 &out)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return false;
    out = dt.toMSecsSinceEpoch();
    return true;
}

// Optional range parameters; an empty value means no bound.
bool parseRange(const std::multimap<QString, QString> &p, qint64 &begin, qint64 &end, QString &bad)
{
    begin = std::numeric_limits<qint64>::min();
    end = std::numeric_limits<qint64>::max();
    const QString b = param(p, QStringLiteral("begin")), e = param(p, QStringLiteral("end"));
    if (!b.trimmed().isEmpty() && !parseLocalTime(b, begin)) {
        bad = QStringLiteral("begin");
        return false;
    }
    if (!e.trimmed().isEmpty() && !parseLocalTime(e, end)) {
        bad = QStringLiteral("end");
        return false;
    }
    return true;
}

bool validIdCard(const QString &number)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    const QString n = number.toUpper();
    if (n.size() != 18)
        return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (!n[i].isDigit())
            return false;
        sum += n[i].digitValue() * weights[i];
    }
    return n[17] == QLatin1Char(checks[sum % 11]);
}

bool validUserName(const QString &name)
{
    if (name.size() < 2 || name.size() > 32)
        return false;
    for (QChar c : name)
        if (c.isSpace() || c == '&' || c == '=' || c == '%' || c == '/' || c == '?')
            return false;
    return true;
}

QString randomHex(int bytes, bool secure)
{
    QByteArray b(bytes, 0);
    QRandomGenerator *gen = secure ? QRandomGenerator::system() : QRandomGenerator::global();
    for (int i = 0; i < bytes; ++i)
        b[i] = char(gen->bounded(256));
    return QString::fromLatin1(b.toHex());
}

QString passwordHash(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A QR-code look-alike: scanning it pays nothing, the simulated deposit is
// credited by the service itself.
QByteArray payPicture(const QString &seed)
{
    const int modules = 29, quiet = 4, scale = 6;
    const QByteArray bits = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha512) +
                            QCryptographicHash::hash(seed.toUtf8() + "2", QCryptographicHash::Sha512);
    QImage img((modules + 2 * quiet) * scale, (modules + 2 * quiet) * scale, QImage::Format_Mono);
    img.fill(1);
    auto finder = [](int x, int y, int ox, int oy) {
        const int dx = x - ox, dy = y - oy;
        if (dx < 0 || dy < 0 || dx > 6 || dy > 6)
            return -1;
        const bool ring = dx == 0 || dy == 0 || dx == 6 || dy == 6;
        const bool core = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
        return (ring || core) ? 1 : 0;
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            int f = finder(x, y, 0, 0);
            if (f < 0)
                f = finder(x, y, modules - 7, 0);
            if (f < 0)
                f = finder(x, y, 0, modules - 7);
            const int bit = y * modules + x;
            const bool dark = f >= 0 ? f == 1 : (bits[(bit / 8) % bits.size()] >> (bit % 8)) & 1;
            if (!dark)
                continue;
            for (int py = 0; py < scale; ++py)
                for (int px = 0; px < scale; ++px)
                    img.setPixel((x + quiet) * scale + px, (y + quiet) * scale + py, 0);
        }
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// The banks an account may name, by the codes the client's bank lists send and match.
const struct
{
    const char *code, *name;
} kBanks[] = {
    {"ABC", "中国农业银行"}, {"BOC", "中国银行"},      {"BOCOM", "交通银行"},
    {"CCB", "中国建设银行"}, {"ICBC", "中国工商银行"}, {"PSBC", "中国邮政储蓄银行"},
    {"CMBC", "招商银行"},    {"SPDB", "浦发银行"},     {"CEBBANK", "中国光大银行"},
    {"ECITIC", "中信银行"},  {"PINGAN", "平安银行"},   {"CMBCS", "中国民生银行"},
    {"HXB", "华夏银行"},     {"CGB", "广发银行"},      {"CIB", "兴业银行"},
    {"HSB", "徽商银行"},     {"CSCB", "长沙银行"},     {"ZJRCC", "浙江省农村信用社联合社"},
};

// The code of a bank named by its code or by its display text; other text unchanged.
QString bankCode(const QString &text)
{
    for (const auto &b : kBanks)
        if (text == QString::fromUtf8(b.name))
            return QLatin1String(b.code);
    return text;
}

QString tokenKey(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The log collector keeps the newest records, at most this many and about this many bytes.
constexpr size_t kLogRecords = 10000;
constexpr size_t kLogRecordBytes = size_t(16) << 20;

size_t logRecordBytes(const QMap<QString, QString> &record)
{
    size_t n = 64;
    for (auto it = record.begin(); it != record.end(); ++it)
        n += size_t(it.key().size() + it.value().size()) * sizeof(QChar) + 32;
    return n;
}

QString modeName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("短期");
    case 1:
        return QStringLiteral("长期");
    case 2:
        return QStringLiteral("60秒");
    case 3:
        return QStringLiteral("一触即付");
    }
    return QString();
}

} // namespace

std::multimap<QString, QString> parseForm(const std::string &text)
{
    std::multimap<QString, QString> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string::npos)
            amp = text.size();
        const std::string part = text.substr(pos, amp - pos);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            const std::string key = part.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
            out.emplace(bytesToText(percentDecode(key)), bytesToText(percentDecode(value)));
        }
        pos = amp + 1;
    }
    return out;
}

std::multimap<QString, QString> parseQuery(const std::string &target)
{
    const size_t q = target.find('?');
    return q == std::string::npos ? std::multimap<QString, QString>() : parseForm(target.substr(q + 1));
}

// ---------------------------------------------------------------------------
// Construction

TradingService::TradingService(const TradingOptions &options)
    : m_options(options),
      m_market(std::make_unique<Market>(options.seed, Market::defaultInstruments(), options.marketHours)),
      m_state(std::make_unique<State>())
{
    buildOffers();
    m_clock.setFrozen(options.frozenClock);
    if (options.clockMs != 0)
        m_clock.setNow(options.clockMs);
    State &s = *m_state;
    s.tokenLifetimeSec = options.tokenLifetimeSec;
    s.config = {
        {QStringLiteral("pay-least-amount"), QStringLiteral("100")},
        {QStringLiteral("pay-handling-type"), QStringLiteral("0")},
        {QStringLiteral("pay-handling-percent"), QStringLiteral("1")},
        {QStringLiteral("pay-handling-amount"), QStringLiteral("2")},
        {QStringLiteral("order-handling-percent"), QStringLiteral("0")},
        {QStringLiteral("goods-sale-percent"), QStringLiteral("0.8")},
    };
    const qint64 now = m_clock.nowMs();
    const struct
    {
        const char *title, *content;
        int daysAgo;
    } notices[] = {
        {"风险提示", "<p>交易有风险，入市需谨慎。</p><p>请合理安排资金，客服电话 400-000-0000。</p>", 0},
        {"新品种上线", "<p>恒生指数已上线，交易时间 09:15-12:00, 13:00-16:30。</p>", 2},
        {"系统维护通知", "<p>每日 05:00-06:00 为商品品种结算时间，暂停交易。</p>", 5},
    };
    for (const auto &n : notices)
        s.news.push_back(News{randomHex(12, false), QString::fromUtf8(n.title), QString::fromUtf8(n.content),
                              now - n.daysAgo * kDayMs - 3600000});
    if (options.demoAccount) {
        addUser(options.demoUser, options.demoPassword, options.demoBalance, 2);
        setBankDetails(options.demoUser, QStringLiteral("BOC"), QStringLiteral("6217000010001234567"),
                       QStringLiteral("演示用户"), QStringLiteral("北京分行"));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (User *u = findUser(s, options.demoUser)) {
            u->name = QStringLiteral("演示用户");
            u->phone = QStringLiteral("13800000000");
        }
    }
    if (options.startTicker)
        startTicker();
}

TradingService::~TradingService()
{
    stopTicker();
}

void TradingService::buildOffers()
{
    const auto &instruments = m_market->instruments();
    const QStringList amounts = {QStringLiteral("50"),  QStringLiteral("100"),  QStringLiteral("200"),
                                 QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("2000")};
    auto id = [](int mode, const Instrument &ins) {
        return QString::fromLatin1(
            QCryptographicHash::hash(QStringLiteral("trade:%1:%2:%3").arg(mode).arg(ins.market, ins.code).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex()
                .left(24));
    };
    for (int mode = 0; mode <= 3; ++mode) {
        for (size_t i = 0; i < instruments.size(); ++i) {
            const Instrument &ins = instruments[i];
            Offer o;
            o.id = id(mode, ins);
            o.mode = mode;
            o.instrument = int(i);
            o.amounts = amounts;
            switch (mode) {
            case 0:
                o.cycles = {{QStringLiteral("60"), 0.80, 0.05},
                            {QStringLiteral("180"), 0.80, 0.05},
                            {QStringLiteral("300"), 0.85, 0.05}};
                break;
            case 1:
                // The index closes at lunch and in the evening: no long-term offer for it.
                if (ins.code == QLatin1String("HSI"))
                    continue;
                o.fixedTimes = true;
                o.cycles = {{QString(), 0.85, 0.10}};
                break;
            case 2:
                o.cycles = {{QStringLiteral("60"), 0.75, 0.0}};
                break;
            case 3:
                if (ins.market == QLatin1String("FX"))
                    continue;
                o.cycles = {{QStringLiteral("300"), 0.90, 0.0}, {QStringLiteral("600"), 0.90, 0.0}};
                break;
            }
            o.inprice = o.cycles.front().inprice;
            o.outprice = o.cycles.front().outprice;
            m_offers.push_back(o);
        }
    }
}

// ---------------------------------------------------------------------------
// Routes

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
    std::lock_guard<std::mutex> lock(m_mutex);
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

// ---------------------------------------------------------------------------
// Shared steps (m_mutex held)

TradingService::User *TradingService::findUser(State &s, const QString &name) const
{
    const auto it = s.userByName.find(name);
    return it == s.userByName.end() ? nullptr : &s.users[it->second];
}

const TradingService::User *TradingService::findUser(const State &s, const QString &name) const
{
    const auto it = s.userByName.find(name);
    return it == s.userByName.end() ? nullptr : &s.users[it->second];
}

TradingService::User *TradingService::userById(State &s, const QString &id) const
{
    const auto it = s.userById.find(id);
    return it == s.userById.end() ? nullptr : &s.users[it->second];
}

QString TradingService::newToken(State &s, const User &u, qint64 now)
{
    // Expired sessions are swept now and then, so logins do not pile them up.
    if (++s.tokensSinceSweep >= 1000) {
        s.tokensSinceSweep = 0;
        for (auto it = s.tokens.begin(); it != s.tokens.end();)
            it = now >= it->second.expiresAt ? s.tokens.erase(it) : std::next(it);
    }
    const QString token = randomHex(20, true);
    s.tokens[tokenKey(token)] = Token{u.id, now + qint64(s.tokenLifetimeSec) * 1000};
    return token;
}

void TradingService::endOtherSessions(State &s, const QString &userId, const QString &keptToken)
{
    const QString kept = tokenKey(keptToken);
    for (auto it = s.tokens.begin(); it != s.tokens.end();)
        it = it->second.userId == userId && it->first != kept ? s.tokens.erase(it) : std::next(it);
}

QString TradingService::newId(State &s, qint64 now)
{
    // Time first, then a counter, as a database's record ids: ids sort as their records were made.
    return QStringLiteral("%1%2")
        .arg(quint64(std::max<qint64>(0, now)) & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
        .arg(quint64(++s.idSeq) & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'));
}

TradingService::User *TradingService::authorized(Call &c)
{
    const QString token = c.arg("access_token");
    if (token.isEmpty()) {
        c.fail(401, kMissingToken, QStringLiteral("缺少访问令牌"));
        return nullptr;
    }
    const auto it = c.s->tokens.find(tokenKey(token));
    if (it == c.s->tokens.end()) {
        c.fail(401, kInvalidToken, QStringLiteral("invalid_access_token"));
        return nullptr;
    }
    if (c.now >= it->second.expiresAt) {
        c.fail(401, kExpiredToken, QStringLiteral("expired_token"));
        return nullptr;
    }
    User *u = userById(*c.s, it->second.userId);
    if (!u) {
        c.fail(401, kInvalidToken, QStringLiteral("invalid_access_token"));
        return nullptr;
    }
    if (u->locked) {
        c.fail(403, kAccountLocked, QStringLiteral("账号未激活，请联系管理员"));
        return nullptr;
    }
    // Every authorised request first brings orders and deposits up to the clock,
    // so that a frozen clock gives the same answers as a running ticker.
    process(*c.s, c.now);
    return u;
}

void TradingService::addBook(State &s, User &u, int type, double amount, const QString &remark, qint64 when)
{
    u.amount = round2(u.amount + amount);
    Book b;
    b.id = QString::number(++s.bookSeq);
    b.userId = u.id;
    b.type = type;
    b.amount = round2(amount);
    b.balance = u.amount;
    b.remark = remark;
    b.created = when;
    s.books.push_back(b);
    s.indexBook(s.books.size() - 1);
}

void TradingService::creditDeposit(State &s, Deposit &d, qint64 when)
{
    d.completed = when;
    s.unpaidDeposits.erase(size_t(&d - s.deposits.data()));
    if (User *u = userById(s, d.userId))
        addBook(s, *u, 2, d.fee, QStringLiteral("入金"), when);
}

void TradingService::settle(State &s, Order &o, qint64 now)
{
    User *u = userById(s, o.userId);
    const double diff = o.endQoute - o.buyQoute;
    const bool draw = std::fabs(diff) < 1e-9;
    const bool won = !draw && (o.direction == 1 ? diff > 0 : diff < 0);
    double credit = 0;
    if (o.status == 12) {
        // Sold before expiry: the outcome at the sale price, scaled by the sale odds.
        double p = s.config[QStringLiteral("goods-sale-percent")].toDouble();
        p = std::clamp(std::isfinite(p) ? p : 0.0, 0.0, 1.0);
        o.profit = draw ? 0 : won ? round2(o.money * o.inprice * p) : -round2(o.money * (1 - o.outprice) * p);
        o.status = 120;
    } else {
        o.profit = draw ? 0 : won ? round2(o.money * o.inprice) : -round2(o.money * (1 - o.outprice));
        o.status = 110;
    }
    o.win = draw ? 0 : won ? 1 : -1;
    o.closed = std::min(now, o.settleAt);
    credit = round2(o.money + o.profit);
    if (u) {
        const QString what = draw ? QStringLiteral("平") : won ? QStringLiteral("盈利") : QStringLiteral("亏损");
        addBook(s, *u, 4, credit, QStringLiteral("订单%1结算(%2)").arg(o.no, what), o.closed);
    }
}

void TradingService::process(State &s, qint64 now)
{
    while (!s.due.empty() && s.due.begin()->first <= now) {
        const size_t k = s.due.begin()->second;
        s.due.erase(s.due.begin());
        Order &o = s.orders[k];
        for (bool changed = true; changed;) {
            changed = false;
            if (o.status == 0 && now >= o.confirmAt) {
                User *u = userById(s, o.userId);
                if (!u) {
                    o.status = -1;
                    o.message = QStringLiteral("账户不存在");
                } else if (!m_market->isOpen(o.instrument, o.confirmAt)) {
                    o.status = -1;
                    o.message = QStringLiteral("休市中");
                } else if (u->amount + 1e-9 < o.money + o.fee) {
                    o.status = -1;
                    o.message = QStringLiteral("余额不足");
                } else {
                    o.buyQoute = m_market->priceAt(o.instrument, o.confirmAt);
                    const Instrument &ins = m_market->instruments()[size_t(o.instrument)];
                    addBook(
                        s, *u, 3, -o.money,
                        QStringLiteral("%1%2 订单%3")
                            .arg(o.direction == 1 ? QStringLiteral("买涨") : QStringLiteral("买跌"), ins.name, o.no),
                        o.confirmAt);
                    if (o.fee > 0)
                        addBook(s, *u, 8, -o.fee, QStringLiteral("订单%1手续费").arg(o.no), o.confirmAt);
                    o.status = 1;
                }
                changed = true;
            } else if (o.status == 1 && now >= o.expired) {
                o.status = 11;
                o.endQoute = m_market->priceAt(o.instrument, o.expired);
                o.settleAt = o.expired + std::max<qint64>(0, m_options.settleDelayMs);
                changed = true;
            } else if ((o.status == 11 || o.status == 12) && now >= o.settleAt) {
                settle(s, o, now);
                changed = true;
            }
        }
        s.schedule(k); // its next step, while it is open
    }
    if (m_options.depositDelayMs > 0) {
        for (auto unpaid = s.unpaidDeposits.begin(); unpaid != s.unpaidDeposits.end();) {
            Deposit &d = s.deposits[*unpaid++]; // crediting takes it off the list
            if (now >= d.created + m_options.depositDelayMs)
                creditDeposit(s, d, d.created + m_options.depositDelayMs);
        }
    }
}

QJsonObject TradingService::userJson(const User &u) const
{
    QJsonObject o{
        {QStringLiteral("_id"), u.id},
        {QStringLiteral("username"), u.username},
        {QStringLiteral("amount"), u.amount},
        {QStringLiteral("type"), u.type},
        {QStringLiteral("created"), utcText(u.created)},
        {QStringLiteral("updated"), utcText(u.updated)},
    };
    User::profileFields([&](const char *key, QString User::*field) { o.insert(QLatin1String(key), u.*field); });
    return o;
}

void TradingService::setProfile(User &u, const Params &form)
{
    User::profileFields([&](const char *key, QString User::*field) {
        if (hasParam(form, QLatin1String(key)))
            u.*field = param(form, QLatin1String(key));
    });
    u.bank = bankCode(u.bank);
}

QJsonObject TradingService::bookJson(const Book &b)
{
    return QJsonObject{{QStringLiteral("id"), b.id},
                       {QStringLiteral("remark"), b.remark},
                       {QStringLiteral("type"), b.type},
                       {QStringLiteral("amount"), b.amount},
                       {QStringLiteral("created"), utcText(b.created)},
                       {QStringLiteral("balance"), b.balance}};
}

QJsonObject TradingService::assetJson(int i) const
{
    const Instrument &ins = m_market->instruments()[size_t(i)];
    return QJsonObject{
        {QStringLiteral("_id"), ins.id},
        {QStringLiteral("code"), ins.code},
        {QStringLiteral("name"), ins.name},
        {QStringLiteral("decimal"), ins.decimal},
        {QStringLiteral("isgroup"), false},
        {QStringLiteral("intro"), ins.intro},
        {QStringLiteral("openingday"), 127},
        {QStringLiteral("openingtime"), ins.openingtime},
        {QStringLiteral("market"), ins.market},
        {QStringLiteral("quotation"), ins.quotation},
        {QStringLiteral("classify"), QJsonObject{{QStringLiteral("$ref"), QStringLiteral("classifies")},
                                                 {QStringLiteral("$id"), ins.id.left(16) + QStringLiteral("c1a55000")},
                                                 {QStringLiteral("$db"), QStringLiteral("trade")}}},
    };
}

QJsonArray TradingService::cyclesJson(const Offer &offer, qint64 now) const
{
    QJsonArray out;
    if (offer.fixedTimes) {
        // The next three full hours that are at least ten minutes away.
        QDateTime t = QDateTime::fromMSecsSinceEpoch(now);
        t = QDateTime(t.date(), QTime(t.time().hour(), 0)).addSecs(3600);
        if (t.toMSecsSinceEpoch() - now < 600000)
            t = t.addSecs(3600);
        for (int k = 0; k < 3; ++k, t = t.addSecs(3600))
            out.append(QJsonObject{{QStringLiteral("inprice"), offer.cycles.front().inprice},
                                   {QStringLiteral("outprice"), offer.cycles.front().outprice},
                                   {QStringLiteral("time"), fixedTimeText(t)}});
        return out;
    }
    for (const auto &c : offer.cycles)
        out.append(QJsonObject{{QStringLiteral("inprice"), c.inprice},
                               {QStringLiteral("outprice"), c.outprice},
                               {QStringLiteral("time"), c.time}});
    return out;
}

QJsonObject TradingService::tradeJson(const Offer &offer, qint64 now) const
{
    const Instrument &ins = m_market->instruments()[size_t(offer.instrument)];
    return QJsonObject{
        {QStringLiteral("name"), QStringLiteral("%1 %2").arg(ins.name, modeName(offer.mode))},
        {QStringLiteral("intro"), ins.intro},
        {QStringLiteral("trade"), offer.id},
        {QStringLiteral("market"), ins.market},
        {QStringLiteral("code"), ins.code},
        {QStringLiteral("decimal"), ins.decimal},
        {QStringLiteral("inprice"), offer.inprice},
        {QStringLiteral("outprice"), offer.outprice},
        {QStringLiteral("amounts"), QJsonArray::fromStringList(offer.amounts)},
        {QStringLiteral("cycle"), cyclesJson(offer, now)},
    };
}

QJsonObject TradingService::orderJson(const Order &o) const
{
    const Offer *offer = findOffer(o.tradeId);
    QJsonObject trade;
    if (offer) {
        QStringList cycles;
        for (const QJsonValue &c : cyclesJson(*offer, o.created))
            cycles << c.toObject().value(QStringLiteral("time")).toString();
        const Instrument &ins = m_market->instruments()[size_t(offer->instrument)];
        trade = QJsonObject{
            {QStringLiteral("_id"), offer->id},
            {QStringLiteral("cycle"), QJsonArray::fromStringList(cycles)},
            {QStringLiteral("createtime"), utcText(o.created)},
            {QStringLiteral("minprice"), offer->amounts.first()},
            {QStringLiteral("maxprice"), offer->amounts.last()},
            {QStringLiteral("inprice"), offer->inprice},
            {QStringLiteral("outprice"), offer->outprice},
            {QStringLiteral("mode"), offer->mode},
            {QStringLiteral("amounts"), QJsonArray::fromStringList(offer->amounts)},
            {QStringLiteral("created"), utcText(o.created)},
            {QStringLiteral("assets"), ins.id},
            {QStringLiteral("status"), 1},
        };
    }
    return QJsonObject{
        {QStringLiteral("_id"), o.id},
        {QStringLiteral("status"), o.status},
        {QStringLiteral("direction"), o.direction},
        {QStringLiteral("created"), utcText(o.created)},
        {QStringLiteral("buyQoute"), o.buyQoute},
        {QStringLiteral("money"), o.money},
        {QStringLiteral("no"), o.no},
        {QStringLiteral("__v"), 0},
        {QStringLiteral("user"), o.userId},
        {QStringLiteral("cycle"), o.cycle},
        {QStringLiteral("expired"), utcText(o.expired)},
        {QStringLiteral("mode"), o.mode},
        {QStringLiteral("win"), o.win},
        {QStringLiteral("trade"), trade},
        {QStringLiteral("assets"), assetJson(o.instrument)},
        {QStringLiteral("endQoute"), o.endQoute},
        {QStringLiteral("profit"), o.profit},
        {QStringLiteral("message"), o.message},
        {QStringLiteral("inprice"), o.inprice},
        {QStringLiteral("outprice"), o.outprice},
    };
}

const TradingService::Offer *TradingService::findOffer(const QString &tradeId) const
{
    for (const Offer &o : m_offers)
        if (o.id == tradeId)
            return &o;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Trade server handlers

void TradingService::hAuthorize(Call &c)
{
    const QString name = c.arg("username");
    if (name.isEmpty() || !c.has("password"))
        return c.missing(QStringLiteral("username/password"));
    User *u = findUser(*c.s, name);
    if (!u)
        return c.fail(400, kNoSuchUser, QStringLiteral("用户不存在"));
    if (u->locked)
        return c.fail(403, kAccountLocked, QStringLiteral("账号未激活，请联系管理员"));
    if (passwordHash(u->salt, c.arg("password")) != u->passwordHash)
        return c.fail(400, kWrongPassword, QStringLiteral("用户名或密码错误"));
    c.json(QJsonObject{{QStringLiteral("access_token"), newToken(*c.s, *u, c.now)},
                       {QStringLiteral("expires_in"), c.s->tokenLifetimeSec},
                       {QStringLiteral("user_id"), u->id}});
}

void TradingService::hGetUser(Call &c)
{
    c.json(userJson(*c.user));
}

bool TradingService::checkProfile(Call &c)
{
    const QString idcard = c.arg("idcard");
    if (!idcard.isEmpty() && !validIdCard(idcard)) {
        c.fail(400, kBadParam, QStringLiteral("身份证号码无效"));
        return false;
    }
    return true;
}

void TradingService::hSaveUser(Call &c)
{
    if (!checkProfile(c))
        return;
    setProfile(*c.user, c.p);
    c.user->updated = c.now;
    c.json(userJson(*c.user));
}

void TradingService::hPassword(Call &c)
{
    if (!c.has("new") || !c.has("old"))
        return c.missing(QStringLiteral("new/old"));
    User &u = *c.user;
    if (passwordHash(u.salt, c.arg("old")) != u.passwordHash)
        return c.fail(400, kWrongOldPassword, QStringLiteral("原密码错误"));
    const QString fresh = c.arg("new");
    if (fresh.size() < 6)
        return c.fail(400, kBadParam, QStringLiteral("新密码至少6位"));
    u.salt = randomHex(8, true);
    u.passwordHash = passwordHash(u.salt, fresh);
    u.updated = c.now;
    // Whoever knew the old password is logged out everywhere but here.
    endOtherSessions(*c.s, u.id, c.arg("access_token"));
    c.json(userJson(u));
}

void TradingService::hDiary(Call &c)
{
    const qint64 day0 = localDayStart(c.now), day1 = day0 + kDayMs;
    int count = 0;
    double bet = 0, profit = 0, hold = 0;
    for (const size_t k : c.s->ordersOf(c.user->id)) {
        const Order &o = c.s->orders[k];
        if (o.status == -1)
            continue;
        if (o.created >= day0 && o.created < day1) {
            ++count;
            bet += o.money;
        }
        if ((o.status == 110 || o.status == 120) && o.closed >= day0 && o.closed < day1)
            profit += o.profit;
        if (o.status == 0 || o.status == 1 || o.status == 11 || o.status == 12)
            hold += o.money;
    }
    c.json(QJsonObject{{QStringLiteral("count"), count},
                       {QStringLiteral("bet"), round2(bet)},
                       {QStringLiteral("profit"), round2(profit)},
                       {QStringLiteral("hold"), round2(hold)}});
}

void TradingService::hCheckUser(Call &c)
{
    const QString name = c.arg("username");
    if (name.isEmpty())
        return c.missing(QStringLiteral("username"));
    c.json(QJsonObject{{QStringLiteral("exists"), findUser(*c.s, name) != nullptr}});
}

bool TradingService::checkNewAccount(Call &c)
{
    if (!validUserName(c.arg("username"))) {
        c.fail(400, kBadParam, QStringLiteral("用户名无效"));
        return false;
    }
    if (c.arg("password").size() < 6) {
        c.fail(400, kBadParam, QStringLiteral("密码至少6位"));
        return false;
    }
    return true;
}

void TradingService::hSimulation(Call &c)
{
    if (!checkNewAccount(c))
        return;
    User *u = createUser(*c.s, c.arg("username"), c.arg("password"), 10000, 2, c.now);
    if (!u)
        return c.fail(400, kNameTaken, QStringLiteral("用户名已存在"));
    setProfile(*u, c.p);
    c.json(userJson(*u));
}

void TradingService::hRegister(Call &c)
{
    for (const char *required : {"name", "phone"})
        if (c.arg(required).trimmed().isEmpty())
            return c.missing(QLatin1String(required));
    if (!checkNewAccount(c) || !checkProfile(c))
        return;
    User *u = createUser(*c.s, c.arg("username"), c.arg("password"), 0, 1, c.now);
    if (!u)
        return c.fail(400, kNameTaken, QStringLiteral("用户名已存在"));
    setProfile(*u, c.p);
    u->proxy = c.arg("proxy");
    c.json(userJson(*u));
}

void TradingService::hTime(Call &c)
{
    c.text(QString::number(c.now));
}

void TradingService::hAssets(Call &c)
{
    QJsonArray out;
    for (size_t i = 0; i < m_market->instruments().size(); ++i)
        out.append(assetJson(int(i)));
    c.json(out);
}

void TradingService::hModeAssets(Call &c)
{
    const int mode = c.match().toInt();
    QJsonArray out;
    for (const Offer &o : m_offers)
        if (o.mode == mode)
            out.append(assetJson(o.instrument));
    c.json(out);
}

void TradingService::hTrades(Call &c)
{
    bool ok = false;
    const int mode = c.arg("mode").toInt(&ok);
    if (!ok || mode < 0 || mode > 3)
        return c.badParam(QStringLiteral("mode"));
    QJsonArray out;
    for (const Offer &o : m_offers)
        if (o.mode == mode)
            out.append(tradeJson(o, c.now));
    c.json(out);
}

namespace {

struct OrderFilter
{
    int mode = -1;
    QList<int> statuses, wins;
    qint64 begin = std::numeric_limits<qint64>::min(), end = std::numeric_limits<qint64>::max();
    QString assets;
};

bool parseOrderFilter(const std::multimap<QString, QString> &q, OrderFilter &f, QString &bad)
{
    bool ok = true;
    if (hasParam(q, QStringLiteral("mode"))) {
        f.mode = param(q, QStringLiteral("mode")).toInt(&ok);
        if (!ok) {
            bad = QStringLiteral("mode");
            return false;
        }
    }
    for (const QString &v : params(q, QStringLiteral("status"))) {
        f.statuses << v.toInt(&ok);
        if (!ok) {
            bad = QStringLiteral("status");
            return false;
        }
    }
    for (const QString &v : params(q, QStringLiteral("win"))) {
        f.wins << v.toInt(&ok);
        if (!ok) {
            bad = QStringLiteral("win");
            return false;
        }
    }
    f.assets = param(q, QStringLiteral("assets"));
    return parseRange(q, f.begin, f.end, bad);
}

} // namespace

void TradingService::hOrders(Call &c)
{
    int page = 1, size = 10;
    if (!c.number("page", 1, page) || !c.number("size", 10, size) || page < 1 || size < 1)
        return c.badParam(QStringLiteral("page/size"));
    OrderFilter f;
    QString bad;
    if (!parseOrderFilter(c.p, f, bad))
        return c.badParam(bad);
    size = std::min(size, 100);
    std::vector<const Order *> hits;
    const Positions &mine = c.s->ordersOf(c.user->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        const Order &o = c.s->orders[*it];
        if (f.mode >= 0 && o.mode != f.mode)
            continue;
        if (!f.statuses.isEmpty() && !f.statuses.contains(o.status))
            continue;
        // A result filter only matches settled orders: an open order has no result yet.
        if (!f.wins.isEmpty() && !((o.status == 110 || o.status == 120) && f.wins.contains(o.win)))
            continue;
        if (o.created < f.begin || o.created >= f.end)
            continue;
        if (!f.assets.isEmpty()) {
            const Instrument &ins = m_market->instruments()[size_t(o.instrument)];
            if (f.assets != ins.id && f.assets != ins.code)
                continue;
        }
        hits.push_back(&o);
    }
    QJsonArray data;
    const size_t first = size_t(page - 1) * size_t(size);
    for (size_t k = first; k < hits.size() && k < first + size_t(size); ++k)
        data.append(orderJson(*hits[k]));
    c.json(QJsonObject{{QStringLiteral("total"), int(hits.size())},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("size"), size},
                       {QStringLiteral("data"), data}});
}

void TradingService::hOrdersToday(Call &c)
{
    OrderFilter f;
    QString bad;
    if (!parseOrderFilter(c.p, f, bad))
        return c.badParam(bad);
    // The client reads today's deals as one list, so the whole day goes out at once.
    const qint64 day0 = localDayStart(c.now), day1 = day0 + kDayMs;
    QJsonArray out;
    const Positions &mine = c.s->ordersOf(c.user->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        const Order &o = c.s->orders[*it];
        if (f.mode >= 0 && o.mode != f.mode)
            continue;
        if (!f.statuses.isEmpty() && !f.statuses.contains(o.status))
            continue;
        const bool today = (o.created >= day0 && o.created < day1) || (o.closed >= day0 && o.closed < day1);
        if (today)
            out.append(orderJson(o));
    }
    c.json(out);
}

void TradingService::hOrder(Call &c)
{
    if (const Order *o = userOrder(c, c.match().toLower()))
        c.json(orderJson(*o));
}

TradingService::Order *TradingService::userOrder(Call &c, const QString &id)
{
    Order *o = c.s->order(id);
    if (o && o->userId == c.user->id)
        return o;
    c.fail(404, kNoSuchOrder, QStringLiteral("订单不存在"));
    return nullptr;
}

void TradingService::hBuy(Call &c)
{
    State &s = *c.s;
    for (const char *key : {"trade", "direction", "money", "cycle"})
        if (!c.has(key))
            return c.missing(QLatin1String(key));
    const Offer *offer = findOffer(c.arg("trade"));
    if (!offer)
        return c.fail(400, kNoSuchTrade, QStringLiteral("交易不存在"));
    const QString direction = c.arg("direction").trimmed();
    if (direction != QLatin1String("0") && direction != QLatin1String("1"))
        return c.badParam(QStringLiteral("direction"));
    bool ok = false;
    const double money = c.arg("money").toDouble(&ok);
    bool offered = false;
    for (const QString &a : offer->amounts)
        offered = offered || a.toDouble() == money; // exactly an offered amount, not a hair off
    if (!ok || !std::isfinite(money) || money <= 0 || !offered)
        return c.fail(400, kBadAmount, QStringLiteral("金额无效"));
    const QString cycle = c.arg("cycle").trimmed();
    qint64 expiry = 0;
    double inprice = 0, outprice = 0;
    bool cycleOk = false;
    const qint64 confirmAt = c.now + std::max<qint64>(0, m_options.confirmDelayMs);
    if (offer->fixedTimes) {
        const QDateTime t = QDateTime::fromString(cycle, Qt::ISODate);
        if (t.isValid() && t.time().minute() == 0 && t.time().second() == 0) {
            expiry = t.toMSecsSinceEpoch();
            cycleOk = expiry - c.now >= 60000 && expiry - c.now <= kDayMs;
            inprice = offer->cycles.front().inprice;
            outprice = offer->cycles.front().outprice;
        }
    } else {
        for (const auto &cy : offer->cycles) {
            if (cy.time == cycle) {
                expiry = confirmAt + cy.time.toLongLong() * 1000;
                inprice = cy.inprice;
                outprice = cy.outprice;
                cycleOk = true;
            }
        }
    }
    if (!cycleOk)
        return c.fail(400, kBadCycle, QStringLiteral("周期无效"));
    if (!m_market->isOpen(offer->instrument, c.now))
        return c.fail(400, kMarketClosed, QStringLiteral("休市中"));
    double handling = s.config[QStringLiteral("order-handling-percent")].toDouble();
    if (!std::isfinite(handling) || handling < 0 || handling > 1)
        handling = 0;
    Order o;
    o.id = newId(s, c.now);
    o.no = QDateTime::fromMSecsSinceEpoch(c.now).toString(QStringLiteral("yyyyMMddhhmmss")) +
           QStringLiteral("%1").arg(++s.orderSeq % 10000, 4, 10, QLatin1Char('0'));
    o.userId = c.user->id;
    o.tradeId = offer->id;
    o.mode = offer->mode;
    o.instrument = offer->instrument;
    o.direction = direction.toInt();
    o.money = money;
    o.fee = round2(money * handling);
    o.cycle = cycle;
    o.created = c.now;
    o.confirmAt = confirmAt;
    o.expired = expiry;
    o.inprice = inprice;
    o.outprice = outprice;
    s.orders.push_back(o);
    s.indexOrder(s.orders.size() - 1);
    process(s, c.now);
    c.json(orderJson(s.orders.back()));
}

void TradingService::hSell(Call &c)
{
    const QString id = c.arg("order").trimmed().toLower();
    if (id.isEmpty())
        return c.missing(QStringLiteral("order"));
    Order *o = userOrder(c, id);
    if (!o)
        return;
    if (o->status != 1 || o->mode == 2)
        return c.fail(400, kNotSellable, QStringLiteral("订单不可出售"));
    if (!m_market->isOpen(o->instrument, c.now))
        return c.fail(400, kMarketClosed, QStringLiteral("休市中"));
    o->status = 12;
    o->endQoute = m_market->priceAt(o->instrument, c.now);
    o->settleAt = c.now + std::max<qint64>(0, m_options.settleDelayMs);
    c.s->schedule(c.s->orderById[o->id]);
    process(*c.s, c.now);
    c.json(orderJson(*o));
}

void TradingService::hReport(Call &c)
{
    qint64 begin, end;
    if (!c.range(begin, end))
        return;
    const User &u = *c.user;
    // Yesterday's closing balance: after the last entry before today, else before the first entry.
    const qint64 today = localDayStart(c.now);
    double yesterday = u.amount;
    bool first = true;
    int incomeTimes = 0, payTimes = 0, orderTimes = 0, closeTimes = 0;
    double incomeTotal = 0, payTotal = 0, orderTotal = 0, orderProfit = 0, closeTotal = 0;
    for (const size_t k : c.s->booksOf(u.id)) {
        const Book &b = c.s->books[k];
        if (b.created < today)
            yesterday = b.balance;
        else if (first)
            yesterday = round2(b.balance - b.amount);
        first = false;
        if (b.created < begin || b.created >= end)
            continue;
        if (b.type == 2) {
            ++incomeTimes;
            incomeTotal += b.amount;
        } else if (b.type == 1) {
            ++payTimes;
            payTotal -= b.amount;
        }
    }
    for (const size_t k : c.s->ordersOf(u.id)) {
        const Order &o = c.s->orders[k];
        if (o.status == -1)
            continue;
        if (o.created >= begin && o.created < end) {
            ++orderTimes;
            orderTotal += o.money;
        }
        if ((o.status == 110 || o.status == 120) && o.closed >= begin && o.closed < end) {
            ++closeTimes;
            closeTotal += o.money;
            orderProfit += o.profit;
        }
    }
    c.json(QJsonObject{{QStringLiteral("balance_today"), u.amount},
                       {QStringLiteral("balance_yesterday"), yesterday},
                       {QStringLiteral("income_times"), incomeTimes},
                       {QStringLiteral("income_total"), round2(incomeTotal)},
                       {QStringLiteral("order_profit"), round2(orderProfit)},
                       {QStringLiteral("order_times"), orderTimes},
                       {QStringLiteral("order_total"), round2(orderTotal)},
                       {QStringLiteral("pay_times"), payTimes},
                       {QStringLiteral("pay_total"), round2(payTotal)},
                       {QStringLiteral("close_times"), closeTimes},
                       {QStringLiteral("close_total"), round2(closeTotal)}});
}

void TradingService::hBooks(Call &c)
{
    qint64 begin, end;
    if (!c.range(begin, end))
        return;
    QJsonArray out;
    const Positions &mine = c.s->booksOf(c.user->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        const Book &b = c.s->books[*it];
        if (b.created >= begin && b.created < end)
            out.append(bookJson(b));
    }
    c.json(out);
}

void TradingService::hNews(Call &c)
{
    int limit = 10;
    if (!c.number("limit", 10, limit) || limit < 1)
        return c.badParam(QStringLiteral("limit"));
    std::vector<News> news = c.s->news;
    std::stable_sort(news.begin(), news.end(), [](const News &a, const News &b) { return a.created > b.created; });
    QJsonArray out;
    for (size_t k = 0; k < news.size() && int(k) < std::min(limit, 100); ++k)
        out.append(QJsonObject{{QStringLiteral("_id"), news[k].id},
                               {QStringLiteral("title"), news[k].title},
                               {QStringLiteral("content"), news[k].content},
                               {QStringLiteral("created"), utcText(news[k].created)},
                               {QStringLiteral("createtime"), localIsoText(news[k].created)},
                               {QStringLiteral("updated"), utcText(news[k].created)}});
    c.json(out);
}

void TradingService::hOutflow(Call &c)
{
    State &s = *c.s;
    User &u = *c.user;
    bool ok = false;
    const double amount = c.arg("amount").toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0)
        return c.fail(400, kBadAmount, QStringLiteral("金额无效"));
    if (u.bank.isEmpty() || u.bankaccount.isEmpty() || u.bankholder.isEmpty() || u.bankbranch.isEmpty())
        return c.fail(400, kNoBankDetails, QStringLiteral("请先完善银行信息"));
    if (amount < s.config[QStringLiteral("pay-least-amount")].toDouble())
        return c.fail(400, kBelowMinimum, QStringLiteral("低于最低出金金额"));
    const int feeType = s.config[QStringLiteral("pay-handling-type")].toInt();
    double fee = 0;
    if (feeType == 0)
        fee = round2(amount * s.config[QStringLiteral("pay-handling-percent")].toDouble() * 0.01);
    else if (feeType == 1)
        fee = round2(s.config[QStringLiteral("pay-handling-amount")].toDouble());
    if (!std::isfinite(fee) || fee < 0)
        fee = 0;
    if (amount + fee > u.amount + 1e-9)
        return c.fail(400, kNoFunds, QStringLiteral("余额不足"));
    addBook(s, u, 1, -amount, QStringLiteral("出金"), c.now);
    if (fee > 0)
        addBook(s, u, 8, -fee, QStringLiteral("出金手续费"), c.now);
    Outflow out{newId(s, c.now), u.id, round2(amount), fee, c.now};
    s.outflows.push_back(out);
    c.json(QJsonObject{{QStringLiteral("__v"), 0},
                       {QStringLiteral("_id"), out.id},
                       {QStringLiteral("amount"), out.amount},
                       {QStringLiteral("created"), utcText(c.now)},
                       {QStringLiteral("operator"), QStringLiteral("system")},
                       {QStringLiteral("payee"), u.bankholder},
                       {QStringLiteral("payer"), QStringLiteral("platform")},
                       {QStringLiteral("type"), 1}});
}

TradingService::Deposit *TradingService::addDeposit(Call &c, const QString &channel)
{
    bool ok = false;
    const double fee = c.arg("fee").toDouble(&ok);
    if (!ok || !std::isfinite(fee) || fee < 1 || fee > 10000000) {
        c.fail(400, kBadAmount, QStringLiteral("金额无效"));
        return nullptr;
    }
    // Not from newId: the payment page at this id credits the deposit, so it is not to be guessed.
    c.s->deposits.push_back(
        Deposit{randomHex(12, false), c.user->id, channel, c.arg("body"), c.arg("bankcode"), round2(fee), c.now, 0});
    c.s->indexDeposit(c.s->deposits.size() - 1);
    return &c.s->deposits.back();
}

void TradingService::hWxPay(Call &c)
{
    if (const Deposit *d = addDeposit(c, QStringLiteral("wx"))) {
        const QByteArray png = payPicture(d->id);
        c.res.status = 200;
        c.res.set_content(png.constData(), size_t(png.size()), "image/png");
    }
}

void TradingService::hPay(Call &c)
{
    const Deposit *d = addDeposit(c, c.match());
    if (!d)
        return;
    // The page is served by the trade server, at the address it was started on: the request's
    // Host header is the client's to choose and no part of a link the service hands out.
    const std::string path = "/v1/pay/page/" + d->id.toStdString();
    c.text(QString::fromStdString(m_tradeServer ? m_tradeServer->url(path) : c.req.get_header_value("Host") + path));
}

void TradingService::hPayPage(Call &c)
{
    const QString id = c.match();
    for (Deposit &d : c.s->deposits) {
        if (d.id != id)
            continue;
        if (!d.completed)
            creditDeposit(*c.s, d, c.now);
        return c.text(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>支付结果</title></head>"
                                     "<body><h1>支付成功</h1><p>入金 %1 已到账，请返回客户端。</p></body></html>")
                          .arg(QString::number(d.fee, 'f', 2)),
                      "text/html; charset=utf-8");
    }
    c.res.status = 404;
    c.res.set_content("<!DOCTYPE html><html><body><h1>404</h1></body></html>", "text/html; charset=utf-8");
}

void TradingService::hConfig(Call &c)
{
    const auto it = c.s->config.find(c.match());
    if (it == c.s->config.end())
        return c.fail(404, kNotFound, QStringLiteral("配置项不存在"));
    c.text(it->second);
}

// ---------------------------------------------------------------------------
// Quote servers

void TradingService::hHistory(Call &c)
{
    Period period;
    Market::periodFromPath(c.req.matches[1], period);
    const QString marketName = c.arg("market"), code = c.arg("code");
    if (marketName.isEmpty() || code.isEmpty())
        return c.missing(QStringLiteral("market/code"));
    qint64 from = 0, to = c.now;
    for (const auto &[key, bound] : {std::pair<const char *, qint64 *>{"start", &from}, {"end", &to}}) {
        const QString text = c.arg(key);
        if (!text.trimmed().isEmpty() && !parseLocalTime(text, *bound))
            return c.badParam(QLatin1String(key));
    }
    to = std::min(to, c.now); // no bars from the future
    int limit = 100;
    if (!c.number("limit", 100, limit) || limit < 1)
        return c.badParam(QStringLiteral("limit"));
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

void TradingService::hLast(Call &c)
{
    const QString keys = bytesToText(QByteArray::fromStdString(c.req.matches[1]));
    QJsonArray out;
    int n = 0;
    for (const QString &key : keys.split('|', Qt::SkipEmptyParts)) {
        if (++n > 200)
            break;
        const int colon = key.indexOf(':');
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
    if (i < 0)
        return c.fail(404, kNotFound, QStringLiteral("品种不存在"));
    c.json(lastJson(*m_market, i, c.now));
}

// ---------------------------------------------------------------------------
// Log collector and update list

void TradingService::hLog(Call &c)
{
    QMap<QString, QString> record;
    for (const auto &kv : parseForm(c.req.body))
        record.insert(kv.first, kv.second);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        State &s = *m_state;
        s.logBytes += logRecordBytes(record);
        s.logs.push_back(record);
        // The newest records only, by count and by size, so an upload loop cannot grow it.
        while (s.logs.size() > kLogRecords || s.logBytes > kLogRecordBytes) {
            s.logBytes -= logRecordBytes(s.logs.front());
            s.logs.pop_front();
        }
    }
    c.json(QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}});
}

void TradingService::hApps(Call &c)
{
    c.json(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("MorvaneQuorin")},
                                  {QStringLiteral("version"), QStringLiteral("2016070818")},
                                  {QStringLiteral("notes"), QStringLiteral("当前已是最新版本")}}});
}

// ---------------------------------------------------------------------------
// Scripting hooks

void TradingService::setNow(qint64 msSinceEpoch)
{
    m_clock.setNow(msSinceEpoch);
    processNow();
}

void TradingService::advance(qint64 ms)
{
    m_clock.advance(ms);
    processNow();
}

bool TradingService::setPrice(const QString &market, const QString &code, double price)
{
    return m_market->setPrice(m_market->find(market, code), m_clock.nowMs(), price);
}

double TradingService::price(const QString &market, const QString &code) const
{
    const int i = m_market->find(market, code);
    return i < 0 ? 0 : m_market->priceAt(i, m_clock.nowMs());
}

bool TradingService::isOpen(const QString &market, const QString &code) const
{
    return m_market->isOpen(m_market->find(market, code), m_clock.nowMs());
}

QString TradingService::addUser(const QString &name, const QString &password, double balance, int type)
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    const User *u = createUser(*m_state, name, password, balance, type, now);
    return u ? u->id : QString();
}

TradingService::User *TradingService::createUser(State &s, const QString &name, const QString &password, double balance,
                                                 int type, qint64 now)
{
    if (name.isEmpty() || findUser(s, name))
        return nullptr;
    User u;
    u.id = newId(s, now);
    u.username = name;
    u.salt = randomHex(8, true);
    u.passwordHash = passwordHash(u.salt, password);
    u.type = type;
    u.created = u.updated = now;
    s.users.push_back(u);
    s.indexUser(s.users.size() - 1);
    if (balance != 0)
        addBook(s, s.users.back(), 6, balance, type == 2 ? QStringLiteral("模拟账户资金") : QStringLiteral("初始资金"),
                now);
    return &s.users.back();
}

bool TradingService::setPassword(const QString &name, const QString &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    User *u = findUser(*m_state, name);
    if (!u)
        return false;
    u->salt = randomHex(8, true);
    u->passwordHash = passwordHash(u->salt, password);
    return true;
}

bool TradingService::setBalance(const QString &name, double balance)
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    User *u = findUser(*m_state, name);
    if (!u || !std::isfinite(balance))
        return false;
    addBook(*m_state, *u, 6, balance - u->amount, QStringLiteral("资金调整"), now);
    return true;
}

double TradingService::balance(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const User *u = findUser(*m_state, name);
    return u ? u->amount : std::numeric_limits<double>::quiet_NaN();
}

bool TradingService::setLocked(const QString &name, bool locked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    User *u = findUser(*m_state, name);
    if (u)
        u->locked = locked;
    return u != nullptr;
}

bool TradingService::setBankDetails(const QString &name, const QString &bank, const QString &account,
                                    const QString &holder, const QString &branch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    User *u = findUser(*m_state, name);
    if (!u)
        return false;
    u->bank = bankCode(bank);
    u->bankaccount = account;
    u->bankholder = holder;
    u->bankbranch = branch;
    return true;
}

QJsonObject TradingService::user(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const User *u = findUser(*m_state, name);
    return u ? userJson(*u) : QJsonObject();
}

QString TradingService::issueToken(const QString &name)
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    const User *u = findUser(*m_state, name);
    return u ? newToken(*m_state, *u, now) : QString();
}

void TradingService::setTokenLifetime(int seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->tokenLifetimeSec = seconds;
}

void TradingService::expireTokens()
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &kv : m_state->tokens)
        kv.second.expiresAt = std::min(kv.second.expiresAt, now);
}

QString TradingService::tradeId(int mode, const QString &market, const QString &code) const
{
    const int i = m_market->find(market, code);
    for (const Offer &o : m_offers)
        if (o.mode == mode && o.instrument == i)
            return o.id;
    return QString();
}

QJsonArray TradingService::trades(int mode) const
{
    QJsonArray out;
    const qint64 now = m_clock.nowMs();
    for (const Offer &o : m_offers)
        if (o.mode == mode)
            out.append(tradeJson(o, now));
    return out;
}

QJsonObject TradingService::order(const QString &id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Order *o = m_state->order(id);
    return o ? orderJson(*o) : QJsonObject();
}

QJsonArray TradingService::orders(const QString &userName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray out;
    const User *u = findUser(*m_state, userName);
    if (!u)
        return out;
    const Positions &mine = m_state->ordersOf(u->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        out.append(orderJson(m_state->orders[*it]));
    return out;
}

bool TradingService::expireOrder(const QString &id)
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    Order *o = m_state->order(id);
    if (!o)
        return false;
    if (o->status == 0) {
        o->confirmAt = std::min(o->confirmAt, now);
        m_state->schedule(m_state->orderById[id]);
        process(*m_state, now);
    }
    if (o->status != 1)
        return false;
    o->expired = now;
    o->status = 11;
    o->endQoute = m_market->priceAt(o->instrument, now);
    o->settleAt = now;
    settle(*m_state, *o, now); // its planned steps are passed over from now on
    return true;
}

void TradingService::processNow()
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    process(*m_state, now);
}

QJsonArray TradingService::books(const QString &userName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray out;
    const User *u = findUser(*m_state, userName);
    if (!u)
        return out;
    const Positions &mine = m_state->booksOf(u->id);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        out.append(bookJson(m_state->books[*it]));
    return out;
}

int TradingService::completeDeposits()
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    State &s = *m_state;
    const std::set<size_t> unpaid = s.unpaidDeposits; // crediting takes each off the list
    for (const size_t k : unpaid)
        creditDeposit(s, s.deposits[k], now);
    return int(unpaid.size());
}

void TradingService::setConfig(const QString &name, const QString &value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->config[name] = value;
}

QString TradingService::config(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_state->config.find(name);
    return it == m_state->config.end() ? QString() : it->second;
}

void TradingService::addNews(const QString &title, const QString &content)
{
    const qint64 now = m_clock.nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->news.push_back(News{newId(*m_state, now), title, content, now});
}

std::vector<QMap<QString, QString>> TradingService::logRecords() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<QMap<QString, QString>>(m_state->logs.begin(), m_state->logs.end());
}

void TradingService::clearLogRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->logs.clear();
    m_state->logBytes = 0;
}

// ---------------------------------------------------------------------------
// State file

bool TradingService::saveState(const QString &path, QString *error) const
{
    QJsonObject root;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const State &s = *m_state;
        QJsonArray users;
        for (const User &u : s.users) {
            QJsonObject o = userJson(u);
            o.insert(QStringLiteral("salt"), u.salt);
            o.insert(QStringLiteral("passwordHash"), u.passwordHash);
            o.insert(QStringLiteral("proxy"), u.proxy);
            o.insert(QStringLiteral("locked"), u.locked);
            o.insert(QStringLiteral("createdMs"), double(u.created));
            o.insert(QStringLiteral("updatedMs"), double(u.updated));
            users.append(o);
        }
        QJsonObject config;
        for (const auto &kv : s.config)
            config.insert(kv.first, kv.second);
        QJsonObject adjustments;
        for (const auto &kv : m_market->adjustments()) {
            QJsonArray list;
            for (const auto &a : kv.second)
                list.append(QJsonArray{double(a.first), a.second});
            adjustments.insert(m_market->instruments()[size_t(kv.first)].market + QLatin1Char(':') +
                                   m_market->instruments()[size_t(kv.first)].code,
                               list);
        }
        std::vector<Session> sessions;
        for (const auto &kv : s.tokens)
            sessions.push_back(Session{kv.first, kv.second.userId, kv.second.expiresAt});
        root = QJsonObject{{QStringLiteral("format"), 1},
                           {QStringLiteral("seed"), QString::number(m_market->seed())},
                           {QStringLiteral("users"), users},
                           {QStringLiteral("orders"), recordsToState(s.orders)},
                           {QStringLiteral("books"), recordsToState(s.books)},
                           {QStringLiteral("deposits"), recordsToState(s.deposits)},
                           {QStringLiteral("outflows"), recordsToState(s.outflows)},
                           {QStringLiteral("news"), recordsToState(s.news)},
                           {QStringLiteral("config"), config},
                           {QStringLiteral("adjustments"), adjustments},
                           {QStringLiteral("bookSeq"), double(s.bookSeq)},
                           {QStringLiteral("orderSeq"), double(s.orderSeq)},
                           {QStringLiteral("idSeq"), double(s.idSeq)},
                           {QStringLiteral("sessions"), recordsToState(sessions)}};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool TradingService::loadState(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QStringLiteral("format")).toInt() != 1) {
        if (error)
            *error = QStringLiteral("not a state file of this service: %1").arg(perr.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    auto ms = [](const QJsonValue &v) { return qint64(v.toDouble()); };
    auto state = std::make_unique<State>();
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("invalid state file: %1").arg(why);
        return false;
    };
    int userIndex = 0;
    for (const QJsonValue &v : root.value(QStringLiteral("users")).toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonValue amount = o.value(QStringLiteral("amount"));
        if (!v.isObject() || !o.value(QStringLiteral("_id")).isString() ||
            !o.value(QStringLiteral("username")).isString() || o.value(QStringLiteral("_id")).toString().isEmpty() ||
            o.value(QStringLiteral("username")).toString().isEmpty())
            return refuse(QStringLiteral("users[%1]._id/username: missing").arg(userIndex));
        if (!amount.isDouble() || !std::isfinite(amount.toDouble()) || amount.toDouble() < 0)
            return refuse(QStringLiteral("users[%1].amount: not a balance").arg(userIndex));
        ++userIndex;
        User u;
        u.id = o.value(QStringLiteral("_id")).toString();
        u.username = o.value(QStringLiteral("username")).toString();
        u.salt = o.value(QStringLiteral("salt")).toString();
        u.passwordHash = o.value(QStringLiteral("passwordHash")).toString();
        User::profileFields(
            [&](const char *key, QString User::*field) { u.*field = o.value(QLatin1String(key)).toString(); });
        u.bank = bankCode(u.bank); // a file of older runs names the bank by its display text
        u.proxy = o.value(QStringLiteral("proxy")).toString();
        u.type = o.value(QStringLiteral("type")).toInt(2);
        u.amount = o.value(QStringLiteral("amount")).toDouble();
        u.locked = o.value(QStringLiteral("locked")).toBool();
        u.created = ms(o.value(QStringLiteral("createdMs")));
        u.updated = ms(o.value(QStringLiteral("updatedMs")));
        if (u.id.isEmpty() || u.username.isEmpty())
            continue;
        state->users.push_back(u);
    }
    std::vector<Order> orders;
    std::vector<Session> sessions;
    QString why;
    if (!recordsFromState<Order>(root.value(QStringLiteral("orders")), "orders", &orders, &why, true) ||
        !recordsFromState<Book>(root.value(QStringLiteral("books")), "books", &state->books, &why) ||
        !recordsFromState<Deposit>(root.value(QStringLiteral("deposits")), "deposits", &state->deposits, &why) ||
        !recordsFromState<Outflow>(root.value(QStringLiteral("outflows")), "outflows", &state->outflows, &why) ||
        !recordsFromState<News>(root.value(QStringLiteral("news")), "news", &state->news, &why) ||
        !recordsFromState<Session>(root.value(QStringLiteral("sessions")), "sessions", &sessions, &why))
        return refuse(why);
    for (const Session &x : sessions)
        if (!x.token.isEmpty() && !x.userId.isEmpty())
            state->tokens[x.token] = Token{x.userId, x.expiresAt};
    for (const Order &x : orders) {
        if (x.instrument >= 0 && size_t(x.instrument) < m_market->instruments().size())
            state->orders.push_back(x);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        state->config = m_state->config;
    }
    const QJsonObject config = root.value(QStringLiteral("config")).toObject();
    for (auto it = config.begin(); it != config.end(); ++it)
        state->config[it.key()] = it.value().toString();
    std::map<int, std::vector<std::pair<int64_t, double>>> adjustments;
    const QJsonObject adj = root.value(QStringLiteral("adjustments")).toObject();
    for (auto it = adj.begin(); it != adj.end(); ++it) {
        const int colon = it.key().indexOf(':');
        const int i = m_market->find(it.key().left(colon), it.key().mid(colon + 1));
        if (i < 0)
            continue;
        for (const QJsonValue &a : it.value().toArray())
            adjustments[i].emplace_back(int64_t(a.toArray().at(0).toDouble()), a.toArray().at(1).toDouble());
    }
    state->bookSeq = ms(root.value(QStringLiteral("bookSeq")));
    state->orderSeq = ms(root.value(QStringLiteral("orderSeq")));
    state->idSeq = ms(root.value(QStringLiteral("idSeq")));
    state->indexAll();
    m_market->setAdjustments(adjustments);
    std::lock_guard<std::mutex> lock(m_mutex);
    state->tokenLifetimeSec = m_state->tokenLifetimeSec;
    m_state = std::move(state);
    return true;
}

// ---------------------------------------------------------------------------
// Ticker

void TradingService::startTicker()
{
    if (m_ticker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_tickerMutex);
        m_tickerStop = false;
    }
    m_ticker = std::thread([this] { tickerLoop(); });
}

void TradingService::stopTicker()
{
    {
        std::lock_guard<std::mutex> lock(m_tickerMutex);
        m_tickerStop = true;
    }
    m_tickerCv.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
}

void TradingService::tickerLoop()
{
    std::unique_lock<std::mutex> lock(m_tickerMutex);
    while (!m_tickerStop) {
        m_tickerCv.wait_for(lock, std::chrono::milliseconds(std::max(10, m_options.tickerIntervalMs)));
        if (m_tickerStop)
            break;
        lock.unlock();
        processNow();
        lock.lock();
    }
}

// ---------------------------------------------------------------------------
// In-process fixture

LocalService::LocalService(const TradingOptions &options) : m_service(options)
{
    m_service.installAll(m_server);
    m_server.start();
}

LocalService::~LocalService()
{
    m_server.stop();
    m_service.stopTicker();
}

QString LocalService::tradeBase() const
{
    return QString::fromStdString(m_server.url("/v1/"));
}

QString LocalService::quoteBase() const
{
    return QString::fromStdString(m_server.url("/"));
}

QString LocalService::logUrl() const
{
    return QString::fromStdString(m_server.url("/log"));
}

QString LocalService::updateUrl() const
{
    return QString::fromStdString(m_server.url("/apps/list"));
}

QString LocalService::token(const QString &user)
{
    return m_service.issueToken(user);
}

} // namespace sim
