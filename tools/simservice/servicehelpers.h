// Helpers the service's parts share: error codes, request parameters, replies, times,
// identity checks and hashes. The request and reply helpers work on cpp-httplib types.
#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace sim {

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

// "%XX" gives its byte; with plusIsSpace (form bodies) a "+" gives a blank.
QByteArray percentDecode(const std::string &in, bool plusIsSpace = false);
QString bytesToText(const QByteArray &b);
QString param(const std::multimap<QString, QString> &p, const QString &key);
bool hasParam(const std::multimap<QString, QString> &p, const QString &key);
QStringList params(const std::multimap<QString, QString> &p, const QString &key);
std::multimap<QString, QString> requestParams(const httplib::Request &req);

void sendJson(httplib::Response &res, const QJsonDocument &doc, int status = 200);
void sendJson(httplib::Response &res, const QJsonObject &o, int status = 200);
void sendJson(httplib::Response &res, const QJsonArray &a, int status = 200);
void sendError(httplib::Response &res, int status, int code, const QString &text);
void sendText(httplib::Response &res, const QString &text, const char *type = "text/plain; charset=utf-8");

double round2(double v);
// A fee or odds figure as the client's confirmations show it, 100 x p %: a figure outside
// 0 < p <= 100 shows no line, and none applies (0).
double shownRate(double p);
QString utcText(qint64 ms);
// The quote servers write local wall-clock digits; the client reads them as local time.
QString localIsoText(qint64 ms);
// A fixed expiry as the trading screen expects it: local time with its zone offset.
QString fixedTimeText(const QDateTime &local);
QString localText(qint64 ms);
qint64 localDayStart(qint64 ms);
// "yyyy-MM-dd" (local midnight) or "yyyy-MM-dd hh:mm:ss" (local); false when neither.
bool parseLocalTime(const QString &text, qint64 &out);
// Optional range parameters; an empty value means no bound.
bool parseRange(const std::multimap<QString, QString> &p, qint64 &begin, qint64 &end, QString &bad);

bool validIdCard(const QString &number);
bool validUserName(const QString &name);
QString randomHex(int bytes, bool secure);
QString passwordHash(const QString &salt, const QString &password);
// A QR-code look-alike: scanning it pays nothing, the simulated deposit is
// credited by the service itself.
QByteArray payPicture(const QString &seed);
// The code of a bank named by its code or by its display text; other text unchanged.
QString bankCode(const QString &text);
QString tokenKey(const QString &token);

// The log collector keeps the newest records, at most this many and about this many bytes.
constexpr size_t kLogRecords = 10000;
constexpr size_t kLogRecordBytes = size_t(16) << 20;
size_t logRecordBytes(const QMap<QString, QString> &record);

QString modeName(int mode);

} // namespace sim
