#ifndef HUOBI_H
#define HUOBI_H

#include "zubmodels_global.h"

#include <QObject>

// Currency record of an older server API; nothing in the client constructs it.
class ZUBMODELS_EXPORT HuoBi : public QObject
{
    Q_OBJECT

public:
    explicit HuoBi(QObject *parent = nullptr);
};

#endif // HUOBI_H
