#ifndef LISHICICANG_H
#define LISHICICANG_H

#include "zubmodels_global.h"

#include <QObject>

// Position-history record of an older server API; nothing in the client constructs it.
class ZUBMODELS_EXPORT LiShiCiCang : public QObject
{
    Q_OBJECT

public:
    explicit LiShiCiCang(QObject *parent = nullptr);
};

#endif // LISHICICANG_H
