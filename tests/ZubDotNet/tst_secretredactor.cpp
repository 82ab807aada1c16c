/*
 * Table-driven Qt tests for the static SecretRedactor. redact masks the values of sensitive keys
 * in form-encoded text and in JSON. loggedBody redacts a reply body, cuts it to MaxLoggedChars and
 * appends the body's original UTF-8 size. Each _data slot fills rows of input and expected output,
 * and its paired slot fetches them with QFETCH and compares, so a new case needs only a new row.
 */
#include <secretredactor.h>

#include <QtTest>

class tst_SecretRedactor : public QObject
{
    Q_OBJECT

private slots:
    void redact_data();
    void redact();
    void loggedBody_data();
    void loggedBody();
};

void tst_SecretRedactor::redact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A form value ends at the next "&", so neighbouring pairs such as page are left untouched.
    QTest::newRow("token in a query") << "http://h/user?access_token=abc123&page=2"
                                      << "http://h/user?access_token=***&page=2";
    // The value is masked in its encoded form: the percent escape goes along with the rest of it.
    QTest::newRow("login form") << "username=bob&password=p%40ss"
                                << "username=bob&password=***";
    QTest::newRow("quote key") << "http://h/minutes/5?auth=KEY&market=SH"
                               << "http://h/minutes/5?auth=***&market=SH";
    // Both keys of a password change are masked, each value replaced on its own.
    QTest::newRow("password change") << "new=n1&old=o1"
                                     << "new=***&old=***";
    QTest::newRow("registration identity and bank")
        << "username=u&password=p&name=n&proxy=x&phone=138&email=a%40b.c&address=%E8%B7%AF&bank=ICBC&bankaccount=6222"
           "&bankholder=%E5%BC%A0&bankbranch=b1&idcard=110101"
        << "username=u&password=***&name=***&proxy=x&phone=***&email=***&address=***&bank=***&bankaccount=***"
           "&bankholder=***&bankbranch=***&idcard=***";
    // The profile form, bank details appended: sex is no identity of its own; city and province are
    // parts of the address.
    QTest::newRow("profile and bank details")
        << "name=nick&sex=m&phone=13800138000&address=a b&email=e@x&idcard=1101&bank=B&bankaccount=62&bankholder=h"
           "&bankbranch=br&city=c&province=p"
        << "name=***&sex=m&phone=***&address=*** b&email=***&idcard=***&bank=***&bankaccount=***&bankholder=***"
           "&bankbranch=***&city=***&province=***";
    // Keys must match whole: a sensitive word as prefix or suffix of a longer key leaves the value
    // visible.
    QTest::newRow("personal keys match whole") << "username=u&filename=f&emails=2&myphone=3&ipaddress=4&payees=5"
                                               << "username=u&filename=f&emails=2&myphone=3&ipaddress=4&payees=5";
    // In JSON only the values of sensitive keys become "***"; other strings and numbers keep their
    // values.
    QTest::newRow("json profile reply")
        << R"({"username":"u","name":"昵称","phone":"138","email":"e@x","address":"路 1","idcard":"1101","amount":5})"
        << R"({"username":"u","name":"***","phone":"***","email":"***","address":"***","idcard":"***","amount":5})";
    QTest::newRow("json withdrawal reply") << R"({"_id":"o1","amount":50,"payee":"张三","payer":"platform"})"
                                           << R"({"_id":"o1","amount":50,"payee":"***","payer":"platform"})";
    // Key matching ignores case in both form text and JSON, as the JSON row further down shows.
    QTest::newRow("key case does not matter") << "Password=x&ACCESS_TOKEN=y"
                                              << "Password=***&ACCESS_TOKEN=***";
    QTest::newRow("keys match whole") << "renew=1&oldest=2&author=3&mybank=4"
                                      << "renew=1&oldest=2&author=3&mybank=4";
    // An empty value still becomes "***", so the log shows a value was there without showing its
    // length.
    QTest::newRow("empty value hidden too") << "password=&x=1"
                                            << "password=***&x=1";
    // Outside JSON a value also ends at white space, so the text after the query survives
    // unchanged.
    QTest::newRow("value ends at white space") << "url?auth=k  data  200"
                                               << "url?auth=***  data  200";
    QTest::newRow("json string") << R"({"access_token":"tok","expires":3600})"
                                 << R"({"access_token":"***","expires":3600})";
    // An escaped quote does not end the JSON string, and the spaces around the colon are kept as
    // written.
    QTest::newRow("json with escaped quote and spaces") << R"({"password" : "a\"b", "x":1})"
                                                        << R"({"password" : "***", "x":1})";
    QTest::newRow("json key case does not matter") << R"({"Access_Token":"t","PASSWORD" : "p"})"
                                                   << R"({"Access_Token":"***","PASSWORD" : "***"})";
    // A JSON number is replaced by the quoted string "***", so the masked text stays valid JSON.
    QTest::newRow("json number") << R"({"bankaccount":6222021234,"n":1})"
                                 << R"({"bankaccount":"***","n":1})";
    QTest::newRow("json city and province") << R"({"city":"广州","province":"广东","sex":"男"})"
                                            << R"({"city":"***","province":"***","sex":"男"})";
    // An array or object is one value, masked whole, however it nests and whatever its strings hold.
    QTest::newRow("json array") << R"({"phone":["13800000001","13900000002"],"n":1})"
                                << R"({"phone":"***","n":1})";
    QTest::newRow("json object") << R"({"bank":{"name":"ICBC","account":"6222"},"n":1})"
                                 << R"({"bank":"***","n":1})";
    // Brackets and braces inside strings do not count toward nesting: the masked value ends at the
    // bracket matching the first one, and the following "n":[1] is kept.
    QTest::newRow("json nested, brackets in strings") << R"({"address":[{"line":"路 1]}"},["x",{"y":"{["}]],"n":[1]})"
                                                      << R"({"address":"***","n":[1]})";
    // A body cut inside the value: masked to its end.
    QTest::newRow("json array never closed") << R"({"n":1,"phone":["13800000001","139)"
                                             << R"({"n":1,"phone":"***")";
    QTest::newRow("nothing secret") << "GET /assets?page=1"
                                    << "GET /assets?page=1";
    // Empty input gives empty output.
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SecretRedactor::redact()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Only the static call is exercised, so no redactor object is constructed.
    QCOMPARE(SecretRedactor::redact(text), expected);
}

void tst_SecretRedactor::loggedBody_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    // MaxLoggedChars is 2048 here, as the expected size of 2049 bytes for one character over the
    // bound shows.
    const int max = SecretRedactor::MaxLoggedChars;
    const QString filler(max, QLatin1Char('x'));
    QTest::newRow("short body, redacted") << R"({"error":"x","access_token":"tok"})"
                                          << R"({"error":"x","access_token":"***"})";
    // A body of exactly MaxLoggedChars comes back unchanged, with no size suffix.
    QTest::newRow("at the bound, whole") << filler << filler;
    // 2049 ASCII characters are 2049 bytes; the first 2048 are kept and followed by the size.
    QTest::newRow("one over, cut with its size") << filler + "y" << filler + QStringLiteral("...(2049 bytes in all)");
    // A 40 KB error body keeps its first 2 KB; the size counts UTF-8 bytes.
    QTest::newRow("40 KB of text") << QString(40000, QChar(0x4e2d))
                                   << QString(max, QChar(0x4e2d)) + QStringLiteral("...(120000 bytes in all)");
    // A secret that straddles the cut is masked before the cut is made.
    QTest::newRow("secret across the cut")
        << filler.left(max - 14) + "&password=0123456789abcdef&z=" + filler
        << filler.left(max - 14) + QStringLiteral("&password=***&...(%1 bytes in all)").arg(2 * max + 15);
    // A character outside the basic plane is never split at the cut.
    QTest::newRow("no half character") << filler.left(max - 1) + QString::fromUcs4(U"\U0001F600") + "tail"
                                       << filler.left(max - 1) + QStringLiteral("...(2055 bytes in all)");
}

// Traces of the rows above. The secret row is max-14 + 29 + max characters, which is 2*max+15 =
// 4111 bytes; after masking, its first max characters end exactly at "&password=***&", and the
// size counts the unmasked body. The emoji row is 2047 + 4 + 4 = 2055 bytes; the emoji's two
// UTF-16 units start at index 2047, so the cut keeps 2047 characters and does not split it. The 40
// KB row counts 40000 three-byte characters as 120000 bytes.
void tst_SecretRedactor::loggedBody()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(SecretRedactor::loggedBody(body), expected);
}

// No application object is created: the redactor is called through static functions only.
QTEST_APPLESS_MAIN(tst_SecretRedactor)
#include "tst_secretredactor.moc"
