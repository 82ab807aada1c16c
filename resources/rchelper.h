#ifndef RCHELPER_H
#define RCHELPER_H

#include "zubrc_global.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>

// Reads pictures of the resource tree (or any other path); a path that does not resolve
// gives a null image, pixmap or icon.
class ZUBRC_EXPORT RcHelper : public QObject
{
    Q_OBJECT
public:
    explicit RcHelper(QObject *parent = nullptr);

    static QImage GetImage(QString path);
    static QIcon GetIcon(QString path);
    static QPixmap GetPixmap(QString path);
};

#endif // RCHELPER_H
