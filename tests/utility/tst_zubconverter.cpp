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
    void chargeRoundedIsTheExactDecimal();
    void chargeRounded_data();
    void chargeRounded();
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

// Every whole amount 1-20,000 under every percentage 0.01 %-10.00 % in steps of 0.01 %: the fee
// is amount x hundredths of a percent / 10000 of a unit, so in cents the exact value is
// amount x hundredths / 100, rounded half up in integers.
void TestZubConverter::chargeRoundedIsTheExactDecimal()
{
    int differing = 0;
    QString first;
    for (int hundredths = 1; hundredths <= 1000; ++hundredths) {
        const double percent = hundredths / 100.0;
        for (qint64 amount = 1; amount <= 20000; ++amount) {
            const qint64 cents = (amount * hundredths + 50) / 100;
            const double fee = ZubConverter::chargeRounded(double(amount), percent, 2);
            if (fee != cents / 100.0 && differing++ == 0)
                first = QStringLiteral("%1 at %2 %: %3, exact %4")
                            .arg(amount)
                            .arg(percent)
                            .arg(fee, 0, 'g', 17)
                            .arg(cents / 100.0, 0, 'f', 2);
        }
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 fees differ, the first %2").arg(differing).arg(first)));
}

void TestZubConverter::chargeRounded_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("fee");

    // Decimal halves whose binary products lie below the half.
    QTest::newRow("1.5 % of 103") << 103.0 << 1.5 << 2 << 1.55;
    QTest::newRow("0.5 % of 117") << 117.0 << 0.5 << 2 << 0.59;
    QTest::newRow("2.5 % of 101") << 101.0 << 2.5 << 2 << 2.53;
    QTest::newRow("1 % of 250") << 250.0 << 1.0 << 2 << 2.5;
    QTest::newRow("a fraction of 0.0045 on 50") << 50.0 << 0.0045 << 0 << 0.23;
    QTest::newRow("negative amount rounds away from zero") << -5.0 << 1.5 << 2 << -0.08;
    // Beyond the cents a double holds, and not finite: the plain product.
    QTest::newRow("beyond cents") << 1e300 << 1.0 << 2 << 1e298;
    QTest::newRow("infinite rate") << 100.0 << HUGE_VAL << 2 << HUGE_VAL;
}

// The fee on a sample of halves of a cent, and on amounts and rates whose fee is no sum of cents.
void TestZubConverter::chargeRounded()
{
    QFETCH(double, amount);
    QFETCH(double, rate);
    QFETCH(int, scale);
    QFETCH(double, fee);
    QCOMPARE(ZubConverter::chargeRounded(amount, rate, scale), fee);
    QVERIFY(qIsNaN(ZubConverter::chargeRounded(std::nan(""), rate, scale)));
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
