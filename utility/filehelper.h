#ifndef FILEHELPER_H
#define FILEHELPER_H

#include "zublib_global.h"

#include <QString>

// Plain text-file chores. Text goes through a text stream in the locale encoding, files are
// opened in text mode; failures come back as empty text, false or a fixed error text.
class ZUBLIB_EXPORT FileHelper
{
public:
    FileHelper();

    // The folder part of path ("\" read as "/"), created with its parents when missing.
    static QString CreaFileParentDir(QString path);
    // The folder part of path, nothing created.
    static QString GetParentDir(QString path);
    // Lower-case hex MD5 of the file's bytes, or "error: not exists" / "error: read error".
    static QString GetFileMd5(QString path);
    static bool Exists(QString path);
    static QString ReadFirstLine(QString path);
    static QString ReadAll(QString path);
    // Writes text as it is (no line end added); creates the file's folder when needed.
    static bool Write(QString path, QString text, bool append);
};

#endif // FILEHELPER_H
