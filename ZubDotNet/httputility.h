#ifndef HTTPUTILITY_H
#define HTTPUTILITY_H

#include "zubdotnet_global.h"

#include <QString>
#include <string>

// Percent-encoding of byte strings and of text in UTF-8 (RFC 3986 unreserved set,
// upper-case hex). Stateless; safe from any thread.
class ZUBDOTNET_EXPORT HttpUtility
{
public:
    HttpUtility() {}

    static unsigned char ToHex(unsigned char v);
    static unsigned char FromHex(unsigned char c);
    static std::string UrlEncode(const std::string &s);
    static std::string UrlDecode(const std::string &s);
    static QString UrlEncodeUTF8(const QString &text);
    static QString UrlDecodeUTF8(const QString &text);
};

#endif // HTTPUTILITY_H
