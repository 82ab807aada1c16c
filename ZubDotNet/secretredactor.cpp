#include "secretredactor.h"

#include <QRegularExpression>

namespace {

const char *const kSecretKeys[] = {
    "access_token",
    "auth",
    "password",
    "old",
    "new",
    // personal details of the registration, profile, bank and withdrawal forms and replies
    // ("name" is also the profile's nickname; "payee" names the bank account's holder)
    "name",
    "phone",
    "email",
    "address",
    "idcard",
    "bank",
    "bankaccount",
    "bankholder",
    "bankbranch",
    "payee",
};

QString keyAlternation()
{
    QStringList keys;
    for (const char *key : kSecretKeys)
        keys << QRegularExpression::escape(QLatin1String(key));
    return keys.join(QLatin1Char('|'));
}

const QRegularExpression &formPattern()
{
    // A key starts the text or follows a character that cannot be part of a key name.
    static const QRegularExpression re(QStringLiteral("(^|[^A-Za-z0-9_])(%1)=([^&\\s\"']*)").arg(keyAlternation()),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &jsonPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)").arg(keyAlternation()),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString SecretRedactor::mask()
{
    return QStringLiteral("***");
}

QStringList SecretRedactor::secretKeys()
{
    QStringList keys;
    for (const char *key : kSecretKeys)
        keys << QLatin1String(key);
    return keys;
}

QString SecretRedactor::redact(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    out.replace(formPattern(), QStringLiteral("\\1\\2=") + mask());
    out.replace(jsonPattern(), QStringLiteral("\\1\"") + mask() + QStringLiteral("\""));
    return out;
}

QString SecretRedactor::loggedBody(const QString &body)
{
    // Redacted first: a cut made before could split a secret from the key that marks it.
    QString out = redact(body);
    if (out.size() <= MaxLoggedChars)
        return out;
    int keep = MaxLoggedChars;
    if (out.at(keep - 1).isHighSurrogate())
        --keep; // never half a character
    out.truncate(keep);
    return out + QStringLiteral("...(%1 bytes in all)").arg(body.toUtf8().size());
}
