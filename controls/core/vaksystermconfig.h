/*
 * Holds one edition's texts and addresses as public QString fields, each also exposed as a
 * Q_PROPERTY so it can be read or set by name through the meta-object system. VakSystemHelper's
 * addsystem creates a record, overwrites every field and hands it to its table, which owns it; the
 * helper's getters return the fields as stored, and getSystemIcon turns SystemIcon into a QIcon.
 */
#ifndef VAKSYSTERMCONFIG_H
#define VAKSYSTERMCONFIG_H

#include "zubcontrols_global.h"

#include <QObject>
#include <QString>

// One edition record: labels, server, update and registration addresses, icon and
// payment channel. A new record holds the values of the table's default record.
class ZUBCONTROLS_EXPORT VakSystermConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SystemInnerName MEMBER SystemInnerName)
    Q_PROPERTY(QString SystemWelcomeText MEMBER SystemWelcomeText)
    Q_PROPERTY(QString SystemName MEMBER SystemName)
    Q_PROPERTY(QString SystemTag MEMBER SystemTag)
    Q_PROPERTY(QString SystemServiceDesc MEMBER SystemServiceDesc)
    Q_PROPERTY(QString SystemTradeUrl MEMBER SystemTradeUrl)
    Q_PROPERTY(QString SystemQouteUrl MEMBER SystemQouteUrl)
    Q_PROPERTY(QString SystemQouteListUrl MEMBER SystemQouteListUrl)
    Q_PROPERTY(QString SystemIcon MEMBER SystemIcon)
    Q_PROPERTY(QString SystemPropertyString MEMBER SystemPropertyString)
    Q_PROPERTY(QString SystemUpdateUrl MEMBER SystemUpdateUrl)
    Q_PROPERTY(QString SystemRigestUrl MEMBER SystemRigestUrl)
    Q_PROPERTY(QString SystemRigestSimulateUrl MEMBER SystemRigestSimulateUrl)
    Q_PROPERTY(QString SystemPayTag MEMBER SystemPayTag)

public:
    // Defined with the helper: placeholder labels and internal-host addresses; the pay tag is left
    // null.
    explicit VakSystermConfig(QObject *parent = nullptr);

    QString SystemInnerName;
    QString SystemWelcomeText;
    QString SystemName;
    QString SystemTag;
    QString SystemServiceDesc;
    QString SystemTradeUrl;
    QString SystemQouteUrl;
    QString SystemQouteListUrl;
    QString SystemIcon;
    // Flags are read from the helper's own map, not from this field.
    QString SystemPropertyString;
    QString SystemUpdateUrl;
    QString SystemRigestUrl;
    QString SystemRigestSimulateUrl;
    QString SystemPayTag;
};

#endif // VAKSYSTERMCONFIG_H
