#ifndef VAKQOUTECOMPAIRE_H
#define VAKQOUTECOMPAIRE_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// A record without properties, kept for the client state object's (unfilled) comparison map.
class ZUBMODELS_EXPORT VakQouteCompaire : public QObject
{
    Q_OBJECT

public:
    // The source is only the parent.
    explicit VakQouteCompaire(QObject *source = nullptr);

    QString market;
    QString code;
    int lastIndex = 0;
    int count = 0;
};

#endif // VAKQOUTECOMPAIRE_H
