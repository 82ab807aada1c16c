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
    // the rest of an address: the bank branch's city and province
    "city",
    "province",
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

const QRegularExpression &jsonKeyPattern()
{
    static const QRegularExpression re(QStringLiteral("\"(?:%1)\"\\s*:\\s*").arg(keyAlternation()),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Where the JSON value that starts at from ends: a string; an array or object as a whole, whatever
// nests in it and whatever its strings hold; or a bare number or word. A string, array or object
// never closed runs to the end of the text. A scan rather than a pattern: a pattern for nesting
// gives up on a deep one, and a reply is untrusted.
int jsonValueEnd(const QString &text, int from)
{
    const int n = text.size();
    if (from < n && text.at(from) != QLatin1Char('"') && text.at(from) != QLatin1Char('[') &&
        text.at(from) != QLatin1Char('{')) {
        int i = from;
        while (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('}') &&
               text.at(i) != QLatin1Char(']') && !text.at(i).isSpace())
            ++i;
        return i;
    }
    int depth = 0;
    bool inString = false;
    for (int i = from; i < n; ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char('"')) {
                inString = false;
                if (depth == 0)
                    return i + 1;
            }
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if ((c == QLatin1Char(']') || c == QLatin1Char('}')) && --depth == 0) {
            return i + 1;
        }
    }
    return n;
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
    // Each JSON value of a key masked whole; keys inside a masked value go with it.
    QString json;
    int done = 0;
    QRegularExpressionMatchIterator keys = jsonKeyPattern().globalMatch(out);
    while (keys.hasNext()) {
        const QRegularExpressionMatch key = keys.next();
        if (key.capturedStart() < done)
            continue;
        json += out.midRef(done, key.capturedEnd() - done) + QLatin1Char('"') + mask() + QLatin1Char('"');
        done = jsonValueEnd(out, key.capturedEnd());
    }
    if (done == 0)
        return out;
    return json + out.midRef(done);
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
