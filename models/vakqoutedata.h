#ifndef VAKQOUTEDATA_H
#define VAKQOUTEDATA_H

#include "zubmodels_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// One bar of price history (an element of the quote-history reply). The server's key "new"
// is renamed to "New" in the reply text before filling.
class ZUBMODELS_EXPORT VakQouteData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString market MEMBER market)
    Q_PROPERTY(QString datetime MEMBER datetime)
    Q_PROPERTY(double high MEMBER high)
    Q_PROPERTY(double low MEMBER low)
    Q_PROPERTY(double New MEMBER New)
    Q_PROPERTY(double close MEMBER close)
    Q_PROPERTY(double open MEMBER open)
    Q_PROPERTY(double time_to_chart_double MEMBER time_to_chart_double)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakQouteData(QObject *source = nullptr);

    QString code;
    QString market;
    QString datetime;
    double high = 0.0;
    double low = 0.0;
    double New = 0.0;
    double close = 0.0;
    double open = 0.0;
    double time_to_chart_double = 0.0;
};

class ZUBMODELS_EXPORT VakQouteDataView
{
public:
    VakQouteDataView();

    // Copies the nine record values; localTime keeps the moment this View was made.
    // A null record leaves the View as it was.
    void toVoew(VakQouteData *data);

    QString code;
    QString market;
    QString datetime;
    double high = 0.0;
    double low = 0.0;
    double New = 0.0;
    double close = 0.0;
    double open = 0.0;
    double time_to_chart_double = 0.0;
    QDateTime localTime;
};

#endif // VAKQOUTEDATA_H
