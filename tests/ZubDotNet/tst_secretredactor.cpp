#include <secretredactor.h>

#include <QtTest>

class tst_SecretRedactor : public QObject
{
    Q_OBJECT

private slots:
    void redact_data();
    void redact();
};

void tst_SecretRedactor::redact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("token in a query") << "http://h/user?access_token=abc123&page=2"
                                      << "http://h/user?access_token=***&page=2";
    QTest::newRow("login form") << "username=bob&password=p%40ss"
                                << "username=bob&password=***";
    QTest::newRow("quote key") << "http://h/minutes/5?auth=KEY&market=SH"
                               << "http://h/minutes/5?auth=***&market=SH";
    QTest::newRow("password change") << "new=n1&old=o1"
                                     << "new=***&old=***";
    QTest::newRow("registration identity and bank")
        << "username=u&name=n&idcard=110101&bank=ICBC&bankaccount=6222&bankholder=%E5%BC%A0&bankbranch=b1"
        << "username=u&name=n&idcard=***&bank=***&bankaccount=***&bankholder=***&bankbranch=***";
    QTest::newRow("key case does not matter") << "Password=x&ACCESS_TOKEN=y"
                                              << "Password=***&ACCESS_TOKEN=***";
    QTest::newRow("keys match whole") << "renew=1&oldest=2&author=3&mybank=4"
                                      << "renew=1&oldest=2&author=3&mybank=4";
    QTest::newRow("empty value hidden too") << "password=&x=1"
                                            << "password=***&x=1";
    QTest::newRow("value ends at white space") << "url?auth=k  data  200"
                                               << "url?auth=***  data  200";
    QTest::newRow("json string") << R"({"access_token":"tok","expires":3600})"
                                 << R"({"access_token":"***","expires":3600})";
    QTest::newRow("json with escaped quote and spaces") << R"({"password" : "a\"b", "x":1})"
                                                        << R"({"password" : "***", "x":1})";
    QTest::newRow("json number") << R"({"bankaccount":6222021234,"n":1})"
                                 << R"({"bankaccount":"***","n":1})";
    QTest::newRow("nothing secret") << "GET /assets?page=1"
                                    << "GET /assets?page=1";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SecretRedactor::redact()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SecretRedactor::redact(text), expected);
}

QTEST_APPLESS_MAIN(tst_SecretRedactor)
#include "tst_secretredactor.moc"
