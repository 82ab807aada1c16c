#ifndef NETWORKCOOKIE_H
#define NETWORKCOOKIE_H

#include "zubdotnet_global.h"

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>

// Cookie jar with helpers to list, replace and clear cookies and to print them.
class ZUBDOTNET_EXPORT NetworkCookie : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit NetworkCookie(QNetworkCookieJar *parent = nullptr);

    QList<QNetworkCookie> getCookies() const;
    void setCookies(const QList<QNetworkCookie> &cookies);
    void clearCookies(const QString &url);
    QString getCookieText(const QString &url) const;
    QString getCookieFormText(const QString &url, const QString &key) const;

private:
    QList<QNetworkCookie> cookiesOf(const QString &url) const;
};

#endif // NETWORKCOOKIE_H
