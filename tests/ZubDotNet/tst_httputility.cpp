/*
 * Tests the HttpUtility helpers: hex digit conversion, percent-encoding and decoding of byte
 * strings, UTF-8 wrappers over QString, and a full 0–255 byte round trip. Each data-driven slot is
 * paired with a `_data` slot that fills the table QFETCH reads, so the expected columns fix the
 * exact output format, such as uppercase hex, `%20` for space and which malformed escapes pass
 * through unchanged.
 */
#include <httputility.h>

#include <QtTest>

#include <cctype>
#include <string>

class tst_HttpUtility : public QObject
{
    Q_OBJECT

private slots:
    void hexDigits_data();
    void hexDigits();
    void urlEncode_data();
    void urlEncode();
    void urlDecode_data();
    void urlDecode();
    void utf8Forms_data();
    void utf8Forms();
    void everyByteSurvivesRoundTrip();
};

void tst_HttpUtility::hexDigits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<char>("digit");

    QTest::newRow("0") << 0 << '0';
    QTest::newRow("9") << 9 << '9';
    QTest::newRow("10") << 10 << 'A';
    QTest::newRow("15") << 15 << 'F';
}

void tst_HttpUtility::hexDigits()
{
    QFETCH(int, value);
    QFETCH(char, digit);
    // ToHex must give uppercase letters, so 10 gives 'A', never 'a'.
    QCOMPARE(char(HttpUtility::ToHex(static_cast<unsigned char>(value))), digit);
    QCOMPARE(int(HttpUtility::FromHex(static_cast<unsigned char>(digit))), value);
    // FromHex must also accept the lowercase form; for '0' and '9' toLower leaves the digit
    // unchanged, so those rows repeat the check above.
    QCOMPARE(int(HttpUtility::FromHex(static_cast<unsigned char>(QChar::fromLatin1(digit).toLower().toLatin1()))),
             value);
}

void tst_HttpUtility::urlEncode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    // These are the only characters the encoder leaves bare; every other byte becomes %XX.
    QTest::newRow("unreserved kept") << QByteArray("AZaz09-._~") << QByteArray("AZaz09-._~");
    QTest::newRow("space is %20, not +") << QByteArray("a b") << QByteArray("a%20b");
    // The 3-byte UTF-8 form of the CJK character is encoded byte by byte, while '*' and '/' are
    // escaped even though some encoders keep them.
    QTest::newRow("reserved and utf-8 bytes")
        << QStringLiteral("a b~-._*/中").toUtf8() << QByteArray("a%20b~-._%2A%2F%E4%B8%AD");
    // '+' and '%' in the input must be escaped too, or the decoder below would turn them back into
    // a space or start an escape.
    QTest::newRow("form separators") << QByteArray("a=1&b=2+3%") << QByteArray("a%3D1%26b%3D2%2B3%25");
    // An embedded zero byte needs the explicit length, since the literal alone would stop at it.
    QTest::newRow("zero and high bytes") << QByteArray("\x00\xff", 2) << QByteArray("%00%FF");
}

void tst_HttpUtility::urlEncode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, encoded);
    QCOMPARE(QByteArray::fromStdString(HttpUtility::UrlEncode(input.toStdString())), encoded);
}

void tst_HttpUtility::urlDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("decoded");

    // Decoding accepts '+' as space although encoding never produces it.
    QTest::newRow("plus is space") << QByteArray("a+b") << QByteArray("a b");
    QTest::newRow("either case of hex") << QByteArray("%4a%4A") << QByteArray("JJ");
    QTest::newRow("utf-8 bytes") << QByteArray("%E4%B8%AD") << QStringLiteral("中").toUtf8();
    // The expected result fixes how FromHex treats letters past 'F': the escape is still decoded
    // rather than kept literally.
    QTest::newRow("letters past F count on") << QByteArray("%zz") << QByteArray("S");
    QTest::newRow("percent at the end") << QByteArray("ab%") << QByteArray("ab%");
    // An escape needs two characters after the percent sign; with fewer, the percent is copied as
    // is.
    QTest::newRow("percent with one character left") << QByteArray("ab%4") << QByteArray("ab%4");
    QTest::newRow("percent before a non-alphanumeric") << QByteArray("%-1x") << QByteArray("%-1x");
    // The first '%' is followed by a non-alphanumeric and stays literal, then "%41" decodes to
    // 'A'.
    QTest::newRow("percent percent") << QByteArray("%%41") << QByteArray("%A");
    QTest::newRow("plain text") << QByteArray("abc") << QByteArray("abc");
}

void tst_HttpUtility::urlDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, decoded);
    // A string without spare room behind it, so a read past the end would show under a checker.
    const std::string exact(input.constData(), size_t(input.size()));
    QCOMPARE(QByteArray::fromStdString(HttpUtility::UrlDecode(exact)), decoded);
}

void tst_HttpUtility::utf8Forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("chinese") << QStringLiteral("中") << QStringLiteral("%E4%B8%AD");
    QTest::newRow("form value with ampersand")
        << QStringLiteral("北京 路&1号") << QStringLiteral("%E5%8C%97%E4%BA%AC%20%E8%B7%AF%261%E5%8F%B7");
    QTest::newRow("plain value unchanged") << QStringLiteral("bob_01") << QStringLiteral("bob_01");
    QTest::newRow("empty") << QString() << QString();
}

void tst_HttpUtility::utf8Forms()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(HttpUtility::UrlEncodeUTF8(text), encoded);
    QCOMPARE(HttpUtility::UrlDecodeUTF8(encoded), text);
    // The UTF-8 decoder also maps '+' to space before building the string.
    QCOMPARE(HttpUtility::UrlDecodeUTF8(QStringLiteral("%E4%B8%AD+x")), QStringLiteral("中 x"));
}

void tst_HttpUtility::everyByteSurvivesRoundTrip()
{
    std::string all;
    // Builds one string that holds every byte value once, including zero.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::string encoded = HttpUtility::UrlEncode(all);
    // The encoder's output must stay within the unreserved set plus '%'; the failing character is
    // shown in the message.
    for (const char c : encoded) {
        const bool allowed =
            std::isalnum(static_cast<unsigned char>(c)) || std::string("-._~%").find(c) != std::string::npos;
        QVERIFY2(allowed, std::string(1, c).c_str());
    }
    QCOMPARE(HttpUtility::UrlDecode(encoded), all);
}

QTEST_APPLESS_MAIN(tst_HttpUtility)
#include "tst_httputility.moc"
