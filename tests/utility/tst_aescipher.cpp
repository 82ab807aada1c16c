/*
 * Tests the AES block cipher and the block format built on it, against published vectors and
 * vectors computed separately. Aes encrypts or decrypts one 16-byte block with a 16-, 24- or
 * 32-byte key. AesCipher zero-fills its input to a 16-byte multiple and encrypts each block alone.
 * It then appends one encrypted trailer block whose first four bytes hold 16 plus the fill count,
 * little-endian. StringHelper's AESEncode and AESDecode add UTF-8, Base64 and an MD5 password key
 * on top, so each level is checked for exact bytes, lengths and broken trailers.
 */
#include "aes.h"
#include "aescipher.h"
#include "stringhelper.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// Read-only view of a byte array as the unsigned char pointer that Aes and AesCipher take, used
// for keys and inputs.
const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// Writable view for output buffers. data() detaches a shared array, so writes land only here. The
// buffer must already have its final size.
unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

// The 16-byte MD5 of the UTF-8 password is the AES-128 key that AESDecode must also use, so blocks
// built here can be read through StringHelper.
QByteArray passwordKey(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5);
}

// An encrypted block holding the given little-endian trailer value and zeros.
QByteArray trailerBlock(Aes &aes, quint32 value)
{
    QByteArray plain(16, '\0');
    // Byte i takes bits 8i to 8i+7, so 29 becomes 1D 00 00 00 followed by twelve zero bytes.
    for (int i = 0; i < 4; ++i)
        plain[i] = char((value >> (8 * i)) & 0xFF);
    QByteArray block(16, '\0');
    // The bare block cipher with the same key gives exactly what AesCipher writes as its last
    // block.
    aes.Cipher(bytes(plain), bytes(block));
    return block;
}

} // namespace

class TestAesCipher : public QObject
{
    Q_OBJECT
private slots:
    void fips197_data();
    void fips197();
    void independentVectors_data();
    void independentVectors();
    void defaultKey();
    void cipherLengths_data();
    void cipherLengths();
    void blocksAreEncryptedAlone();
    void widerKeysRoundTrip();
    void decryptRejectsBadInput();
    void badTrailerGivesEmptyResult_data();
    void badTrailerGivesEmptyResult();
    void aesDecodeOfDamagedText_data();
    void aesDecodeOfDamagedText();
};

void TestAesCipher::fips197_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    // FIPS-197 Appendix B and C.1 to C.3.
    QTest::newRow("B aes-128") << QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c")
                               << QByteArray::fromHex("3243f6a8885a308d313198a2e0370734")
                               << QByteArray::fromHex("3925841d02dc09fbdc118597196a0b32");
    QTest::newRow("C.1 aes-128") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                                 << QByteArray::fromHex("00112233445566778899aabbccddeeff")
                                 << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("C.2 aes-192") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << QByteArray::fromHex("00112233445566778899aabbccddeeff")
                                 << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("C.3 aes-256") << QByteArray::fromHex(
                                        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << QByteArray::fromHex("00112233445566778899aabbccddeeff")
                                 << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
}

void TestAesCipher::fips197()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // The key length in bytes picks AES-128, -192 or -256.
    Aes aes(key.size(), bytes(key));
    QByteArray out(16, '\0');
    aes.Cipher(bytes(plain), bytes(out));
    QCOMPARE(out.toHex(), cipher.toHex());
    aes.InvCipher(bytes(cipher), bytes(out));
    QCOMPARE(out.toHex(), plain.toHex());

    // Through the block format: the data block first, then the trailer block (value 16).
    AesCipher aesCipher;
    aesCipher.setKey(key.size(), bytes(key));
    QByteArray formatted(32, '\0');
    // Sixteen input bytes need no fill, so the output is one data block plus the trailer: 32
    // bytes, of which decrypt reports 16.
    QCOMPARE(aesCipher.encrypt(bytes(plain), 16, bytes(formatted)), 32);
    QCOMPARE(formatted.left(16).toHex(), cipher.toHex());
    QCOMPARE(formatted.mid(16).toHex(), trailerBlock(aes, 16).toHex());
    QByteArray back(32, '\0');
    QCOMPARE(aesCipher.decrypt(bytes(formatted), 32, bytes(back)), 16);
    QCOMPARE(back.left(16).toHex(), plain.toHex());
}

void TestAesCipher::independentVectors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("base64");

    // Computed apart from this code: the block format assembled by hand and encrypted with
    // `openssl enc -aes-128-ecb -nopad -K <md5 of the password>`.
    QTest::newRow("abc") << "abc"
                         << "secret"
                         << "Q7CoKTU9oWIR+1Vmg6TcwwZfqvYHlRextrCY+k7Dx8A=";
    QTest::newRow("chinese, two blocks") << "交易客户端 price 1234567.89"
                                         << "口令pass"
                                         << "cVb2Ih1VnqY+VgDrEMlETBjboHu8PgHFGURkHScyiuJAoNtO8D5JrMTzQeHWjwvN";
    QTest::newRow("empty text is the trailer alone") << ""
                                                     << "secret"
                                                     << "IibISuCDu6GjamHtT0PFLA==";
}

void TestAesCipher::independentVectors()
{
    QFETCH(QString, text);
    QFETCH(QString, password);
    QFETCH(QString, base64);
    // Both directions are checked, so an encoder and decoder that agree only with each other still
    // fail.
    QCOMPARE(StringHelper::AESEncode(text, password), base64);
    QCOMPARE(StringHelper::AESDecode(base64, password), text);
}

void TestAesCipher::defaultKey()
{
    // openssl with the key "qodatumiberazolt" over "abc", zero fill and trailer 29.
    AesCipher cipher;
    QByteArray out(32, '\0');
    // Without setKey the built-in key is used. The 3 bytes take 13 zero bytes of fill, then the
    // trailer follows.
    QCOMPARE(cipher.encrypt(bytes(QByteArray("abc")), 3, bytes(out)), 32);
    QCOMPARE(out.toHex(), QByteArray("663dd788914b92acf05975d92f13c1836c7349ea67713f2d9636fb4c6471e7f7"));
}

void TestAesCipher::cipherLengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cipherBytes");

    // Cipher size is the UTF-8 length rounded up to 16, plus 16 for the trailer. So 17 bytes give
    // 32 + 16 = 48, and empty text gives the trailer alone.
    QTest::newRow("empty") << "" << 16;
    QTest::newRow("3 bytes") << "abc" << 32;
    QTest::newRow("15 bytes") << QString(15, 'x') << 32;
    QTest::newRow("16 bytes") << QString(16, 'x') << 32;
    QTest::newRow("17 bytes") << QString(17, 'x') << 48;
    QTest::newRow("32 bytes") << QString(32, 'x') << 48;
    QTest::newRow("33 bytes") << QString(33, 'x') << 64;
    // Decoding stops at the length taken from the trailer, not at a zero byte, so the nul and the
    // b come back.
    QTest::newRow("embedded nul comes back whole") << QString("a") + QChar(0) + "b" << 32;
    QTest::newRow("chinese 15 utf8 bytes") << "张三丰测试" << 32;
    // Sixteen characters of three UTF-8 bytes each fill exactly three blocks, giving 48 + 16 = 64.
    QTest::newRow("chinese 48 utf8 bytes") << "交易客户端登录交易客户端登录交" << 64;
}

void TestAesCipher::cipherLengths()
{
    QFETCH(QString, text);
    QFETCH(int, cipherBytes);
    const QString encoded = StringHelper::AESEncode(text, QStringLiteral("pw"));
    QCOMPARE(QByteArray::fromBase64(encoded.toLatin1()).size(), cipherBytes);
    // Base64 writes 4 characters per 3 bytes, rounded up: 32 bytes give (32 + 2) / 3 * 4 = 44
    // characters.
    QCOMPARE(encoded.size(), (cipherBytes + 2) / 3 * 4);
    QCOMPARE(StringHelper::AESDecode(encoded, QStringLiteral("pw")), text);
}

void TestAesCipher::blocksAreEncryptedAlone()
{
    const QString half = QStringLiteral("0123456789abcdef");
    // Two equal 16-byte halves under one key give equal cipher blocks, since no block depends on
    // another. The third block is the trailer and differs.
    const QByteArray cipher = QByteArray::fromBase64(StringHelper::AESEncode(half + half, "k").toLatin1());
    QCOMPARE(cipher.size(), 48);
    QCOMPARE(cipher.mid(0, 16), cipher.mid(16, 16));
    QVERIFY(cipher.mid(32, 16) != cipher.mid(0, 16));
}

void TestAesCipher::widerKeysRoundTrip()
{
    // Twenty-one bytes need two data blocks, so 48 bytes in all, and decrypt must report 21 again.
    for (int length : {24, 32}) {
        QByteArray key(length, '\0');
        for (int i = 0; i < length; ++i)
            key[i] = char(i * 7 + 1);
        AesCipher cipher;
        cipher.setKey(length, bytes(key));
        const QByteArray plain("twenty one bytes long");
        QByteArray out(48, '\0');
        QCOMPARE(cipher.encrypt(bytes(plain), unsigned(plain.size()), bytes(out)), 48);
        QByteArray back(48, '\0');
        QCOMPARE(cipher.decrypt(bytes(out), 48, bytes(back)), plain.size());
        QCOMPARE(back.left(plain.size()), plain);
    }
}

void TestAesCipher::decryptRejectsBadInput()
{
    AesCipher cipher;
    QByteArray in(32, 'x');
    QByteArray out(32, '\0');
    // Here 20 is not a multiple of 16, 0 leaves no trailer block, and a null output has nowhere to
    // write; each call returns 0.
    QCOMPARE(cipher.decrypt(bytes(in), 20, bytes(out)), 0);
    QCOMPARE(cipher.decrypt(bytes(in), 0, bytes(out)), 0);
    QCOMPARE(cipher.decrypt(bytes(in), 32, nullptr), 0);
    QCOMPARE(cipher.encrypt(bytes(in), 3, nullptr), 0);

    // A key of a length AES does not know leaves the cipher without a key.
    cipher.setKey(10, bytes(in));
    // The built-in key worked before this call, but now both directions return 0.
    QCOMPARE(cipher.encrypt(bytes(in), 3, bytes(out)), 0);
    QCOMPARE(cipher.decrypt(bytes(in), 32, bytes(out)), 0);
}

void TestAesCipher::badTrailerGivesEmptyResult_data()
{
    QTest::addColumn<quint32>("trailer");
    QTest::addColumn<int>("dataBlocks");
    QTest::addColumn<int>("plainLength");

    // Plain length is the data bytes minus (trailer - 16), so only 16 to 31 can pass. For example,
    // 31 leaves 16 - 15 = 1 byte, and 20 with no data block would need 4 fill bytes that are not
    // there.
    QTest::newRow("zero") << 0u << 1 << 0;
    QTest::newRow("below 16") << 15u << 1 << 0;
    QTest::newRow("32") << 32u << 1 << 0;
    // Read as a signed 32-bit number this is -16, below the valid range.
    QTest::newRow("negative") << 0xFFFFFFF0u << 1 << 0;
    QTest::newRow("longer than the data") << 20u << 0 << 0;
    QTest::newRow("largest fill") << 31u << 1 << 1;
    QTest::newRow("no fill") << 16u << 1 << 16;
}

void TestAesCipher::badTrailerGivesEmptyResult()
{
    QFETCH(quint32, trailer);
    QFETCH(int, dataBlocks);
    QFETCH(int, plainLength);

    const QByteArray key = passwordKey(QStringLiteral("pw"));
    Aes aes(16, bytes(key));
    QByteArray cipher;
    for (int i = 0; i < dataBlocks; ++i)
        cipher += trailerBlock(aes, 0x41414141u); // any data block
    cipher += trailerBlock(aes, trailer);

    // Guard bytes behind the output buffer must stay untouched.
    QByteArray out(cipher.size() + 16, '\x5a');
    AesCipher aesCipher;
    aesCipher.setKey(16, bytes(key));
    QCOMPARE(aesCipher.decrypt(bytes(cipher), unsigned(cipher.size()), bytes(out)), plainLength);
    QCOMPARE(out.mid(cipher.size()), QByteArray(16, '\x5a'));

    // The same blocks through Base64 and AESDecode must give text of the same UTF-8 length, which
    // is 0 for each rejected trailer.
    const QString decoded = StringHelper::AESDecode(QString::fromLatin1(cipher.toBase64()), QStringLiteral("pw"));
    QCOMPARE(decoded.toUtf8().size(), plainLength);
}

void TestAesCipher::aesDecodeOfDamagedText_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("not base64") << "!!!";
    QTest::newRow("length not a block multiple") << "QUJD";
    // Twenty characters encode to 48 bytes, or 64 Base64 characters. Keeping 44 leaves 33 bytes
    // and cuts into the trailer block.
    QTest::newRow("one block cut off") << StringHelper::AESEncode(QString(20, 'x'), "pw").left(44);
}

void TestAesCipher::aesDecodeOfDamagedText()
{
    QFETCH(QString, text);
    const QString decoded = StringHelper::AESDecode(text, QStringLiteral("pw"));
    // A damaged text never gives back the plain text, and never the fill or trailer bytes.
    QVERIFY(!decoded.contains(QString(20, 'x')));
    QVERIFY(decoded.size() <= 16);
}

QTEST_GUILESS_MAIN(TestAesCipher)
#include "tst_aescipher.moc"
