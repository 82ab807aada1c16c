/*
 * Tests the NetworkCookie jar's text views and clearing. Cookies are loaded with setCookies, then
 * read back as one-line-per-cookie text or as a JSON-like list keyed by a caller-chosen name; an
 * empty URL means every cookie, and a URL limits the result to that host.
 */
#include <networkcookie.h>

#include <QtTest>

namespace {

// Builds a cookie on the given domain with path "/", so URL filtering below depends only on the
// domain.
QNetworkCookie cookie(const char *name, const char *value, const char *domain)
{
    QNetworkCookie c(name, value);
    c.setDomain(QLatin1String(domain));
    c.setPath(QStringLiteral("/"));
    return c;
}

} // namespace

class tst_NetworkCookie : public QObject
{
    Q_OBJECT

private slots:
    void cookieTextListsOneLinePerCookie();
    void cookieFormText();
    void clearCookiesKeepsOtherDomains();
};

void tst_NetworkCookie::cookieTextListsOneLinePerCookie()
{
    NetworkCookie jar;
    jar.setCookies({cookie("a", "1", "d1.example"), cookie("b", "2", "d2.example")});
    QCOMPARE(jar.getCookies().size(), 2);
    // Lines have the form "domain : name=value;", joined by '\n' without a trailing newline, in
    // the order the cookies were set.
    QCOMPARE(jar.getCookieText(QString()), QStringLiteral("d1.example : a=1;\nd2.example : b=2;"));
    QCOMPARE(jar.getCookieText(QStringLiteral("http://d2.example/x")), QStringLiteral("d2.example : b=2;"));
    // An empty jar yields empty text.
    QVERIFY(NetworkCookie().getCookieText(QString()).isEmpty());
}

void tst_NetworkCookie::cookieFormText()
{
    NetworkCookie jar;
    // An empty jar still yields an empty list, "[]".
    QCOMPARE(jar.getCookieFormText(QString(), QStringLiteral("k")), QStringLiteral("[]"));
    jar.setCookies({cookie("a", "1", "d1.example")});
    const QString text = jar.getCookieFormText(QString(), QStringLiteral("k"));
    // Only prefix, suffix and the domain part are pinned, so the attribute order between them is
    // left open.
    QVERIFY2(text.startsWith(QStringLiteral("[{\"k\":\"a=1; ")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\"}]")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("domain=d1.example")));
}

void tst_NetworkCookie::clearCookiesKeepsOtherDomains()
{
    NetworkCookie jar;
    jar.setCookies({cookie("a", "1", "d1.example"), cookie("b", "2", "d2.example")});
    // Clearing by URL removes only the cookies of that URL's host.
    jar.clearCookies(QStringLiteral("http://d1.example/"));
    QCOMPARE(jar.getCookieText(QString()), QStringLiteral("d2.example : b=2;"));
}

QTEST_APPLESS_MAIN(tst_NetworkCookie)
#include "tst_networkcookie.moc"
