/*
 * Percent-encodes and decodes byte strings, and text by way of its UTF-8 bytes. Encoding keeps
 * ASCII letters, digits and "-._~" and writes every other byte as "%" followed by two upper-case
 * hex digits. Decoding turns "+" into a space, and "%" followed by two letters or digits into one
 * byte. The UTF-8 wrappers cut the bytes at the first zero byte before the byte-level step, and
 * decoding cuts again after it.
 */
#include "httputility.h"

#include <QByteArray>
#include <QTextCodec>

namespace {

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes up to the first zero byte: the encoded forms never carry one.
QByteArray upToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QTextCodec *utf8Codec()
{
    return QTextCodec::codecForName("UTF-8");
}

} // namespace

unsigned char HttpUtility::ToHex(unsigned char v)
{
    // 55 is 'A' minus 10 and 48 is '0', so 0 to 15 map to '0'-'9' and 'A'-'F'; for example 0x2F
    // gives '2' and 'F'.
    return v > 9 ? v + 55 : v + 48;
}

unsigned char HttpUtility::FromHex(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    // Not a digit or letter: no value of its own.
    return 0;
}

std::string HttpUtility::UrlEncode(const std::string &s)
{
    std::string out;
    // The worst case is every byte becoming three characters.
    out.reserve(s.size() * 3);
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            // The same "%20" the hex branch would give, so a space never becomes "+".
            out += "%20";
        } else {
            out += '%';
            out += static_cast<char>(ToHex(c >> 4));
            out += static_cast<char>(ToHex(c & 0x0F));
        }
    }
    return out;
}

std::string HttpUtility::UrlDecode(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < n && isAsciiAlnum(static_cast<unsigned char>(s[i + 1])) &&
                   isAsciiAlnum(static_cast<unsigned char>(s[i + 2]))) {
            const unsigned int value =
                16u * FromHex(static_cast<unsigned char>(s[i + 1])) + FromHex(static_cast<unsigned char>(s[i + 2]));
            // The mask keeps the value within one byte.
            out += static_cast<char>(value & 0xFF);
            // Skips the two digits just consumed; "a%2Fb+c" decodes to "a/b c".
            i += 2;
        } else {
            // A "%" too close to the end or before a non-hex-like character stays as it is.
            out += static_cast<char>(c);
        }
    }
    return out;
}

QString HttpUtility::UrlEncodeUTF8(const QString &text)
{
    const QByteArray bytes = upToZero(utf8Codec()->fromUnicode(text));
    const std::string encoded = UrlEncode(bytes.toStdString());
    // The encoded text is all ASCII, so Latin-1 reads it exactly.
    return QString::fromLatin1(encoded.data(), static_cast<int>(encoded.size()));
}

QString HttpUtility::UrlDecodeUTF8(const QString &text)
{
    const QByteArray bytes = upToZero(utf8Codec()->fromUnicode(text));
    const std::string decoded = UrlDecode(bytes.toStdString());
    // A decoded "%00" yields a zero byte, so "a%00b" comes back as "a".
    const QByteArray raw = upToZero(QByteArray(decoded.data(), static_cast<int>(decoded.size())));
    return utf8Codec()->toUnicode(raw);
}
