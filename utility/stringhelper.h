#ifndef STRINGHELPER_H
#define STRINGHELPER_H

#include "zublib_global.h"

#include <QString>

// Path-separator helpers and the password-based AES text cipher.
class ZUBLIB_EXPORT StringHelper
{
public:
    StringHelper();

    // Removes trailing "/" (never a backslash), writing the length before each cut to the
    // debug stream.
    static QString RemoveInputEndSlash(QString text);
    static QString ReplaceBackSlantToSlash(QString text);
    static QString ReplaceSlashToBackSlant(QString text);
    static void Test();

    // AES-128 keyed by the MD5 digest of the password's UTF-8 bytes, in AesCipher's block
    // format, as Base64.
    static QString AESEncode(QString text, QString password);
    // The text that AESEncode encoded, or empty text when the input cannot be deciphered.
    static QString AESDecode(QString text, QString password);
};

#endif // STRINGHELPER_H
