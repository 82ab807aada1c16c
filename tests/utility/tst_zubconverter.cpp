#include "zubconverter.h"

#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

class TestZubConverter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void intToByte_data();
    void intToByte();
    void bytesToInt_data();
    void bytesToInt();
    void round_data();
    void round();
    void roundAgreesWithTheText();
    void gb18030RoundTrip_data();
    void gb18030RoundTrip();
    void localeBytesReadAsGb18030();
};

void TestZubConverter::initTestCase()
{
    // The locale pass depends on the locale's encoding; make it the one of our test runs.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QVERIFY(QTextCodec::codecForName("GB18030"));
}

void TestZubConverter::intToByte_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("258") << 258 << QByteArray::fromHex("02010000");
    QTest::newRow("zero") << 0 << QByteArray::fromHex("00000000");
    QTest::newRow("minus one") << -1 << QByteArray::fromHex("ffffffff");
    QTest::newRow("max") << std::numeric_limits<int>::max() << QByteArray::fromHex("ffffff7f");
    QTest::newRow("min") << std::numeric_limits<int>::min() << QByteArray::fromHex("00000080");
}

void TestZubConverter::intToByte()
{
    QFETCH(int, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ZubConverter::intToByte(value), bytes);
    QCOMPARE(ZubConverter::bytesToInt(bytes), value);
}

void TestZubConverter::bytesToInt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("value");

    QTest::newRow("one byte is unsigned") << QByteArray::fromHex("ff") << 255;
    QTest::newRow("two bytes") << QByteArray::fromHex("3412") << 0x1234;
    QTest::newRow("three high bytes unsigned") << QByteArray::fromHex("80ff80") << 0x80ff80;
    QTest::newRow("four bytes") << QByteArray::fromHex("02010000") << 258;
    QTest::newRow("only first four count") << QByteArray::fromHex("0201000005") << 258;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestZubConverter::bytesToInt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, value);
    QCOMPARE(ZubConverter::bytesToInt(bytes), value);
}

void TestZubConverter::round_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");

    QTest::newRow("half up") << 1.23456 << 3 << 1.235;
    QTest::newRow("double below the half") << 2.675 << 2 << 2.67;
    QTest::newRow("negative") << -3.14159 << 2 << -3.14;
    QTest::newRow("large amount keeps cents") << 1234567.891 << 2 << 1234567.89;
    QTest::newRow("no decimals") << 2.4 << 0 << 2.0;
    QTest::newRow("more decimals than needed") << 0.1 << 5 << 0.1;
}

void TestZubConverter::round()
{
    QFETCH(double, x);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    const double result = ZubConverter::Round(x, short(decimals));
    QCOMPARE(result, expected);
    QCOMPARE(ZubConverter::Round2(x, short(decimals)), result);
}

// Values with fewer, as many and more decimals than asked, near halves and large ones: every
// result is the double the decimal text reads back as, to the last bit.
void TestZubConverter::roundAgreesWithTheText()
{
    QRandomGenerator random(25);
    for (int decimals = -1; decimals <= 10; ++decimals) {
        for (int i = 0; i < 4000; ++i) {
            const int given = random.bounded(0, 12);
            const double scale = std::pow(10.0, random.bounded(0, 10));
            double x = std::round(random.generateDouble() * scale * std::pow(10.0, given)) / std::pow(10.0, given);
            if (i % 3 == 0)
                x = -x;
            if (i % 7 == 0)
                x += 0.5 / std::pow(10.0, qMax(0, decimals)); // a half of the last digit
            const double text = QString::number(x, 'f', decimals).toDouble();
            const double result = ZubConverter::Round(x, short(decimals));
            if (std::memcmp(&text, &result, sizeof(double)) != 0)
                QFAIL(qPrintable(QStringLiteral("%1 to %2 decimals: %3, the text reads %4")
                                     .arg(x, 0, 'g', 17)
                                     .arg(decimals)
                                     .arg(result, 0, 'g', 17)
                                     .arg(text, 0, 'g', 17)));
        }
    }
    for (double x : {0.0, -0.0, 1e12 + 0.5, 123456789.123, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        const double text = QString::number(x, 'f', 3).toDouble();
        const double result = ZubConverter::Round(x, 3);
        QVERIFY(std::memcmp(&text, &result, sizeof(double)) == 0 || (qIsNaN(text) && qIsNaN(result)));
    }
}

void TestZubConverter::gb18030RoundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << "abc 123";
    QTest::newRow("simplified") << "交易客户端";
    QTest::newRow("traditional and symbols") << "買漲 ￥€";
    QTest::newRow("empty") << "";
}

void TestZubConverter::gb18030RoundTrip()
{
    // GB18030 covers all of Unicode, so the pass changes nothing.
    QFETCH(QString, text);
    QCOMPARE(ZubConverter::GBK2UTF8(text), text);
    QCOMPARE(QString::fromStdString(ZubConverter::gbk2utf8(text)), text);
    QCOMPARE(ZubConverter::gbk2utf8(text), text.toUtf8().toStdString());
}

void TestZubConverter::localeBytesReadAsGb18030()
{
    QCOMPARE(ZubConverter::UTF82GBK(QStringLiteral("abc")), QStringLiteral("abc"));
    // The UTF-8 bytes e4 ba a4 e6 98 93 of 交易 read as GB18030.
    const QString expected = QString(QChar(0x6d5c)) + QChar(0x3086) + QChar(0x69d7);
    QCOMPARE(ZubConverter::UTF82GBK(QStringLiteral("交易")), expected);
    QCOMPARE(ZubConverter::utf82gbk(std::string("\xe4\xba\xa4\xe6\x98\x93")), expected);
}

QTEST_GUILESS_MAIN(TestZubConverter)
#include "tst_zubconverter.moc"
