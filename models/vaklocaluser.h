#ifndef VAKLOCALUSER_H
#define VAKLOCALUSER_H

#include "zubmodels_global.h"

#include <QObject>

// A record without properties or members; kept for the library's interface.
class ZUBMODELS_EXPORT VakLocalUser : public QObject
{
    Q_OBJECT

public:
    // The source is only the parent.
    explicit VakLocalUser(QObject *source = nullptr);
};

#endif // VAKLOCALUSER_H
