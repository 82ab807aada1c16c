#ifndef ZUBREQUESTS_P_H
#define ZUBREQUESTS_P_H

// Small helpers shared by the request files of ZubCommon. Not exported.

#include "httputility.h"
#include "jsonhelper.h"
#include "secretredactor.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace ZubRequests {

// A form or query value from the user or the server, percent-encoded as UTF-8, so that
// "&", "=" or Chinese text cannot change the shape of the form. Plain values such as
// ids and digits pass unchanged.
inline QString formValue(const QString &value)
{
    return HttpUtility::UrlEncodeUTF8(value);
}

// A money amount as the service reads it: plain decimal notation, at most two decimals,
// no trailing zeros (1234567 -> "1234567", 12345.67 -> "12345.67", 99.5 -> "99.5").
inline QString moneyText(double amount)
{
    QString text = QString::number(amount, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// Every debug line of the request code goes through the redactor: tokens, passwords and
// personal and bank details never reach the debug stream or the log channel behind it.
inline void debugLine(const QString &line)
{
    qDebug().noquote() << SecretRedactor::redact(line);
}

inline QUrl url(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

// The reply as one JSON object; false (and an empty object) for anything else.
inline bool replyObject(const QString &reply, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *object = QJsonObject();
        return false;
    }
    *object = doc.object();
    return true;
}

// The text of a member that is a string or a number; empty otherwise.
inline QString memberText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

// Whether a request that may have changed something at the service, and brought back no
// sign that it did, may still have been carried out. statusCode and mayHaveReachedServer are
// its client's ZubDotNet::statusCode and ZubDotNet::mayHaveReachedServer() right after the
// call. A request that certainly never left (no connection could be opened) was not carried
// out: a plain failure. Otherwise status 0 means no complete HTTP reply arrived (a time-out
// after the request was written, a dropped connection, a cut body), so the service may well
// have acted. A 4xx status or a JSON reply is the service's own answer: a refusal. Anything
// else (a gateway's page, a garbled body) leaves the outcome unknown too.
inline bool outcomeUnknown(int statusCode, bool mayHaveReachedServer, const QString &reply)
{
    if (!mayHaveReachedServer)
        return false;
    if (statusCode == 0)
        return true;
    if (statusCode >= 400 && statusCode < 500)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    return error.error != QJsonParseError::NoError || doc.isNull();
}

} // namespace ZubRequests

#endif // ZUBREQUESTS_P_H
