#ifndef CICANGDAN_H
#define CICANGDAN_H

#include "zubmodels_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// Position record of an older server API; nothing in the client constructs it.
class ZUBMODELS_EXPORT CiCangDan : public QObject
{
    Q_OBJECT

public:
    explicit CiCangDan(QObject *parent = nullptr);

    QString Code;
    QString Name;
    int Direction = 0;
    int Count = 0;
    double OpenPrice = 0.0;
    double CurrentPrice = 0.0;
    double Profit = 0.0;
    QString OrderNo;
    QString Remark;
    QDateTime OpenTime;
};

#endif // CICANGDAN_H
