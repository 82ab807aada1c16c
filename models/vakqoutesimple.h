#ifndef VAKQOUTESIMPLE_H
#define VAKQOUTESIMPLE_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The latest price of one instrument (an element of the latest-price reply).
class ZUBMODELS_EXPORT VakQouteSimple : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(double value MEMBER value)
    Q_PROPERTY(double open MEMBER open)
    Q_PROPERTY(double low MEMBER low)
    Q_PROPERTY(double high MEMBER high)
    Q_PROPERTY(double close MEMBER close)
    Q_PROPERTY(QString market MEMBER market)

public:
    // The source is only the parent; nothing is copied from it.
    explicit VakQouteSimple(QObject *source = nullptr);

    QString code;
    QString time;
    double value = 0.0;
    double open = 0.0;
    double low = 0.0;
    double high = 0.0;
    double close = 0.0;
    QString market;
};

class ZUBMODELS_EXPORT VakQouteSimpleView
{
public:
    VakQouteSimpleView() = default;

    // A null record leaves the View as it was.
    void toView(VakQouteSimple *data);

    QString code;
    QString market;
    QString time;
    double value = 0.0;
    double open = 0.0;
    double low = 0.0;
    double high = 0.0;
    double close = 0.0;
};

#endif // VAKQOUTESIMPLE_H
