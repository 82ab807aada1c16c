#ifndef VAKERRORINFO_H
#define VAKERRORINFO_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The error reply of the trade server.
class ZUBMODELS_EXPORT VakErrorInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int error_code MEMBER error_code)
    Q_PROPERTY(QString error MEMBER error)

public:
    // The source is only the parent.
    explicit VakErrorInfo(QObject *source = nullptr);

    int error_code = 0;
    QString error;
};

#endif // VAKERRORINFO_H
