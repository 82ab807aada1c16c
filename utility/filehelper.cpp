/*
 * Static text-file helpers built on Qt's file classes. folderPart turns backslashes into slashes
 * and cuts at the last slash; both CreaFileParentDir and GetParentDir rely on it. Write calls
 * CreaFileParentDir before opening a file that does not exist yet, so writing to a new path in a
 * new folder works in one call.
 */
#include "filehelper.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Empty text when the path names no folder.
QString folderPart(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: "C:\a\b.txt" becomes "C:/a/b.txt", the last slash is at index 4, and "C:/a" is
    // returned.
    const int slash = normal.lastIndexOf(QLatin1Char('/'));
    // A bare file name such as "b.txt" has no slash and gives empty text.
    if (slash < 0)
        return QString();
    return normal.left(slash);
}

} // namespace

FileHelper::FileHelper() {}

QString FileHelper::CreaFileParentDir(QString path)
{
    const QString dir = folderPart(path);
    // A path like "/x" has no folder name to create.
    if (!dir.isEmpty() && !QDir(dir).exists())
        QDir().mkpath(dir);
    return dir;
}

QString FileHelper::GetParentDir(QString path)
{
    return folderPart(path);
}

QString FileHelper::GetFileMd5(QString path)
{
    QFile file(path);
    // The existence check comes first so a missing file and an unreadable one return different
    // error texts.
    if (!file.exists())
        return QStringLiteral("error: not exists");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("error: read error");
    // The whole file is read into memory before hashing.
    const QByteArray bytes = file.readAll();
    file.close();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool FileHelper::Exists(QString path)
{
    return QFileInfo::exists(path);
}

QString FileHelper::ReadFirstLine(QString path)
{
    QFile file(path);
    // A missing file is only logged here; the open below then fails and returns empty text.
    if (!file.exists())
        qDebug() << "[ReadFirstLine] file dose not exists";
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "[ReadFirstLine] open error";
        return QString();
    }
    QTextStream stream(&file);
    // readLine drops the line end, so an empty first line and an empty file both give empty text.
    return stream.readLine();
}

QString FileHelper::ReadAll(QString path)
{
    QFile file(path);
    if (!file.exists()) {
        qDebug() << "[ReadAll] file dose not exists";
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "[ReadAll] open error";
        return QString();
    }
    QTextStream stream(&file);
    const QString text = stream.readAll();
    file.close();
    return text;
}

bool FileHelper::Write(QString path, QString text, bool append)
{
    QFile file(path);
    if (!file.exists())
        CreaFileParentDir(path);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Text | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode)) {
        qDebug() << "[Write] open error";
        return false;
    }
    QTextStream stream(&file);
    stream << text;
    stream.flush();
    // A full disk shows only here; the caller must not believe a lost write succeeded.
    const bool written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    // close writes out buffered bytes, so the file error is checked again after it.
    return written && file.error() == QFileDevice::NoError;
}
