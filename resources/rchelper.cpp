#include "rchelper.h"

#include <QFileInfo>

RcHelper::RcHelper(QObject *parent) : QObject(parent) {}

QImage RcHelper::GetImage(QString path)
{
    // No format given: the reader detects it from the data.
    return QImage(path);
}

QIcon RcHelper::GetIcon(QString path)
{
    // QIcon(path) is never null, even for a missing file; callers test isNull().
    if (!QFileInfo::exists(path))
        return QIcon();
    return QIcon(path);
}

QPixmap RcHelper::GetPixmap(QString path)
{
    return QPixmap(path, nullptr, Qt::AutoColor);
}
