/*
 * Path-string edits and a password-based text cipher. AESEncode and AESDecode each build a fresh
 * AesCipher and key it through setPasswordKey, so the same password gives the same key on both
 * sides. Encoding goes from UTF-8 to cipher blocks to Base64; decoding reverses that.
 */
#include "stringhelper.h"

#include "aescipher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDebug>

namespace {

// The text cipher is always AES-128: the key is the raw MD5 digest of the password.
void setPasswordKey(AesCipher &cipher, const QString &password)
{
    const QByteArray digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5);
    // An MD5 digest is always 16 bytes, so setKey always receives a valid AES-128 length.
    cipher.setKey(digest.size(), reinterpret_cast<const unsigned char *>(digest.constData()));
}

} // namespace

StringHelper::StringHelper() {}

QString StringHelper::RemoveInputEndSlash(QString text)
{
    // Example: "a//" loses both slashes and becomes "a".
    while (text.endsWith(QLatin1Char('/'))) {
        qDebug() << text.length();
        text.chop(1);
    }
    return text;
}

QString StringHelper::ReplaceBackSlantToSlash(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString StringHelper::ReplaceSlashToBackSlant(QString text)
{
    return text.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void StringHelper::Test() {}

QString StringHelper::AESEncode(QString text, QString password)
{
    AesCipher cipher;
    setPasswordKey(cipher, password);
    const QByteArray plain = text.toUtf8();
    // The buffer is never smaller than the cipher needs. For 20 bytes it holds 48, which is
    // exactly enough; for 32 bytes it holds 64 where 48 are used.
    QByteArray encrypted(plain.size() / 16 * 16 + 32, '\0');
    const int length =
        cipher.encrypt(reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<unsigned>(plain.size()),
                       reinterpret_cast<unsigned char *>(encrypted.data()));
    // The buffer is cut to the cipher length actually written.
    encrypted.truncate(length);
    return QString::fromLatin1(encrypted.toBase64());
}

QString StringHelper::AESDecode(QString text, QString password)
{
    const QByteArray encrypted = QByteArray::fromBase64(text.toUtf8());
    // Empty text, or text that decodes to no bytes, gives empty text without deciphering.
    if (encrypted.isEmpty())
        return QString();
    AesCipher cipher;
    setPasswordKey(cipher, password);
    // The plain text is never longer than the cipher text.
    QByteArray plain(encrypted.size(), '\0');
    // A failed decrypt returns length 0, so the result is empty text.
    const int length =
        cipher.decrypt(reinterpret_cast<const unsigned char *>(encrypted.constData()),
                       static_cast<unsigned>(encrypted.size()), reinterpret_cast<unsigned char *>(plain.data()));
    // Sized decode: a text holding U+0000 must come back whole.
    return QString::fromUtf8(plain.constData(), length);
}
