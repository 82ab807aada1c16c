/*
 * Wraps Qt's cookie jar to read, replace and clear the stored cookies, and to print them as text
 * lines or as a JSON-like array. The printers take the cookies for a URL, or all cookies when the
 * URL is empty. Names and values are cut at their first zero byte before they are printed.
 */
#include "networkcookie.h"

#include <QStringList>
#include <QUrl>

namespace {

QString textUpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

NetworkCookie::NetworkCookie(QNetworkCookieJar *parent) : QNetworkCookieJar(parent) {}

QList<QNetworkCookie> NetworkCookie::getCookies() const
{
    return allCookies();
}

void NetworkCookie::setCookies(const QList<QNetworkCookie> &cookies)
{
    setAllCookies(cookies);
}

void NetworkCookie::clearCookies(const QString &url)
{
    const QList<QNetworkCookie> cookies = cookiesForUrl(QUrl(url));
    // Removes only the cookies the jar would send to that URL, not every cookie of its host.
    for (const QNetworkCookie &cookie : cookies)
        deleteCookie(cookie);
}

QList<QNetworkCookie> NetworkCookie::cookiesOf(const QString &url) const
{
    return url.isEmpty() ? allCookies() : cookiesForUrl(QUrl(url));
}

QString NetworkCookie::getCookieText(const QString &url) const
{
    QStringList lines;
    for (const QNetworkCookie &cookie : cookiesOf(url)) {
        // Each cookie gives one line in the form ".host : sid=abc;".
        lines << cookie.domain() + QStringLiteral(" : ") + textUpToZero(cookie.name()) + QLatin1Char('=') +
                     textUpToZero(cookie.value()) + QLatin1Char(';');
    }
    return lines.join(QLatin1Char('\n'));
}

QString NetworkCookie::getCookieFormText(const QString &url, const QString &key) const
{
    QStringList pieces;
    for (const QNetworkCookie &cookie : cookiesOf(url)) {
        pieces << QStringLiteral("{\"%1\":\"%2\"}").arg(key, QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    }
    // With no cookies this gives "[]", while getCookieText gives an empty string.
    return QLatin1Char('[') + pieces.join(QLatin1Char(',')) + QLatin1Char(']');
}
