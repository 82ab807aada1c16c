#ifndef VAKMODE_H
#define VAKMODE_H

#include "zubmodels_global.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// One expiry cycle of a trade offer (an element of an offer's "cycle" list).
class ZUBMODELS_EXPORT VakCycle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double inprice MEMBER inprice)
    Q_PROPERTY(double outprice MEMBER outprice)
    Q_PROPERTY(QString time MEMBER time)

public:
    // The source is only the parent; nothing is copied from it.
    explicit VakCycle(QObject *source = nullptr);

    double inprice = 0.0;
    double outprice = 0.0;
    QString time;
};

class ZUBMODELS_EXPORT VakCycleView
{
public:
    VakCycleView() = default;

    // A null record leaves the View as it was.
    void toView(VakCycle *cycle);

    double inprice = 0.0;
    double outprice = 0.0;
    QString time;

    // The property system compares a new cycle list with the stored one before writing it.
    friend bool operator==(const VakCycleView &a, const VakCycleView &b)
    {
        return a.inprice == b.inprice && a.outprice == b.outprice && a.time == b.time;
    }
    friend bool operator!=(const VakCycleView &a, const VakCycleView &b) { return !(a == b); }
};

Q_DECLARE_METATYPE(VakCycleView)

// One trade offer of a trading mode (an element of the mode-list reply). `cycleview` is never
// filled by the JSON bridge; the client core fills the View's list from the "cycle" objects.
class ZUBMODELS_EXPORT VakMode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString intro MEMBER intro)
    Q_PROPERTY(QString trade MEMBER trade)
    Q_PROPERTY(QString market MEMBER market)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(double decimal MEMBER decimal)
    Q_PROPERTY(double inprice MEMBER inprice)
    Q_PROPERTY(double outprice MEMBER outprice)
    Q_PROPERTY(QStringList amounts MEMBER amounts)
    Q_PROPERTY(QStringList cycle MEMBER cycle)
    Q_PROPERTY(QList<VakCycleView> cycleview MEMBER cycleview)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakMode(QObject *source = nullptr);

    QString name;
    QString intro;
    QString trade;
    QString market;
    QString code;
    double decimal = 0.0;
    double inprice = 0.0;
    double outprice = 0.0;
    QStringList amounts;
    QStringList cycle;
    QList<VakCycleView> cycleview;
};

class ZUBMODELS_EXPORT VakModeView
{
public:
    VakModeView() = default;

    // A null record leaves the View as it was.
    void toView(VakMode *mode);

    QString name;
    QString intro;
    QString trade;
    QString market;
    QString code;
    double decimal = 0.0;
    double inprice = 0.0;
    double outprice = 0.0;
    QStringList amounts;
    QStringList cycle;
    QList<VakCycleView> cycleview;
};

#endif // VAKMODE_H
