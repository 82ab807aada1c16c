/*
 * Shared request, reply, time and identity helpers for the service's handlers. Request parameters
 * come from splitting form bodies and query strings into a multimap of decoded texts, which param,
 * hasParam and params then read. Replies are written as compact JSON or plain text onto
 * cpp-httplib responses, and errors use one object shape with "error_code" and "error". The time
 * helpers turn epoch milliseconds into the text formats the clients expect and read listing bounds
 * back.
 */
#include "servicehelpers.h"
#include "tradingservice.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace sim {

QByteArray percentDecode(const std::string &in, bool plusIsSpace)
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
    // A "%" followed by two hex digits becomes one byte; a lone or malformed "%" such as "%4" or
    // "%zz" is copied through unchanged, byte by byte.
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(plusIsSpace && in[i] == '+' ? ' ' : in[i]);
    }
    return out;
}

QString bytesToText(const QByteArray &b)
{
    // By length: the QByteArray overload stops at a NUL, which would cut "demo%00x" to "demo".
    const QString s = QString::fromUtf8(b.constData(), b.size());
    // Text that is not valid UTF-8 does not survive the round trip and is read as Latin-1 instead.
    // For example, a lone byte 0xE9 becomes "é" rather than a replacement character.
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

// Every value of a repeated key comes back, in the order the values were inserted.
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

void sendJson(httplib::Response &res, const QJsonDocument &doc, int status)
{
    res.status = status;
    res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), kJson);
}

void sendJson(httplib::Response &res, const QJsonObject &o, int status)
{
    sendJson(res, QJsonDocument(o), status);
}

void sendJson(httplib::Response &res, const QJsonArray &a, int status)
{
    sendJson(res, QJsonDocument(a), status);
}

// Every error reply has this same two-field object, with the HTTP status set separately.
void sendError(httplib::Response &res, int status, int code, const QString &text)
{
    sendJson(res, QJsonObject{{QStringLiteral("error_code"), code}, {QStringLiteral("error"), text}}, status);
}

void sendText(httplib::Response &res, const QString &text, const char *type)
{
    res.status = 200;
    res.set_content(text.toStdString(), type);
}

double round2(double v)
{
    // For example, 1.236 becomes 123.6, rounds to 124, and gives 1.24.
    return std::round(v * 100.0) / 100.0;
}

double shownRate(double p)
{
    // Every comparison with NaN is false, so NaN also gives 0.
    return p > 0 && p <= 100 ? p : 0.0; // NaN too is outside
}

QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
}

QString localIsoText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
}

QString fixedTimeText(const QDateTime &local)
{
    // An offset of +28800 s is 480 minutes and gives "+08:00"; an offset of -12600 s is 210
    // minutes and gives "-03:30".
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
    // Midnight of the same local calendar date.
    return QDateTime(t.date(), QTime(0, 0)).toMSecsSinceEpoch();
}

bool parseLocalTime(const QString &text, qint64 &out)
{
    const QString t = text.trimmed();
    // Three formats are tried in turn on the trimmed text: date with time, date alone as local
    // midnight, then ISO with milliseconds.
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

bool parseRange(const std::multimap<QString, QString> &p, qint64 &begin, qint64 &end, QString &bad)
{
    // Absent bounds stay at the extremes, so a listing with neither begin nor end is unbounded.
    begin = std::numeric_limits<qint64>::min();
    end = std::numeric_limits<qint64>::max();
    const QString b = param(p, QStringLiteral("begin")), e = param(p, QStringLiteral("end"));
    // A blank or whitespace-only value counts as absent. Begin is checked first, so when both
    // bounds are bad only "begin" is reported.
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
    // Upper-casing lets a lower-case "x" in the last place match the table's "X".
    const QString n = number.toUpper();
    if (n.size() != 18)
        return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (!n[i].isDigit())
            return false;
        sum += n[i].digitValue() * weights[i];
    }
    // The weighted sum of the first 17 digits mod 11 gives 0 to 10, which indexes the 11
    // characters of checks.
    return n[17] == QLatin1Char(checks[sum % 11]);
}

bool validUserName(const QString &name)
{
    // The length counts UTF-16 code units. Whitespace and the characters that separate or escape
    // query strings and paths are refused.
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
    // Each byte gives two hex digits, so 16 bytes give 32 characters.
    return QString::fromLatin1(b.toHex());
}

QString passwordHash(const QString &salt, const QString &password)
{
    // SHA-256 of salt followed by password, as 64 lower-case hex digits.
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray payPicture(const QString &seed)
{
    // The image is (29 + 2·4)·6 = 222 pixels square.
    const int modules = 29, quiet = 4, scale = 6;
    const QByteArray bits = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha512) +
                            QCryptographicHash::hash(seed.toUtf8() + "2", QCryptographicHash::Sha512);
    QImage img((modules + 2 * quiet) * scale, (modules + 2 * quiet) * scale, QImage::Format_Mono);
    // Every pixel starts at index 1; only dark modules are set to 0, so the quiet zone stays
    // background.
    img.fill(1);
    // This returns -1 outside the 7×7 block at (ox, oy). Inside it, it returns 1 for the outer
    // ring and the 3×3 core, and 0 for the gap between them.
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
            // The two SHA-512 digests give 128 bytes, or 1024 bits. The 29·29 = 841 modules use
            // bits 0 to 840, so the modulo never wraps, and the same seed always draws the same
            // picture.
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

namespace {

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

} // namespace

QString bankCode(const QString &text)
{
    // Only display names are matched; any other text, a bank code included, is returned unchanged.
    for (const auto &b : kBanks)
        if (text == QString::fromUtf8(b.name))
            return QLatin1String(b.code);
    return text;
}

QString tokenKey(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

size_t logRecordBytes(const QMap<QString, QString> &record)
{
    // This is an estimate of the memory used: 64 bytes per record, plus two bytes per character
    // and 32 per field. A field with a 4-character key and a 10-character value gives 64 + 28 + 32
    // = 124.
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
    // Modes other than 0 to 3 have no name.
    return QString();
}

namespace {

std::multimap<QString, QString> parsePairs(const std::string &text, bool plusIsSpace)
{
    std::multimap<QString, QString> out;
    size_t pos = 0;
    // The loop runs with pos equal to the size so that a final empty part is seen. Empty parts, as
    // in "a&&b", are skipped; a part without "=" gives its key an empty value.
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string::npos)
            amp = text.size();
        const std::string part = text.substr(pos, amp - pos);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            const std::string key = part.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
            out.emplace(bytesToText(percentDecode(key, plusIsSpace)), bytesToText(percentDecode(value, plusIsSpace)));
        }
        pos = amp + 1;
    }
    return out;
}

} // namespace

std::multimap<QString, QString> parseForm(const std::string &text)
{
    return parsePairs(text, true);
}

std::multimap<QString, QString> parseQuery(const std::string &target)
{
    const size_t q = target.find('?');
    // Only the text after the first "?" is parsed, with "+" kept as is; a target without "?" has
    // no parameters.
    return q == std::string::npos ? std::multimap<QString, QString>() : parsePairs(target.substr(q + 1), false);
}

} // namespace sim
