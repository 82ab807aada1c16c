#ifndef JSONHELPER_H
#define JSONHELPER_H

#include "zublib_global.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Bridge between JSON text and record objects: the declared properties of an object are
// its JSON keys. Every function is static and keeps no state, so any thread may call it.
class ZUBLIB_EXPORT JsonHelper : public QObject
{
    Q_OBJECT
public:
    explicit JsonHelper(QObject *parent = nullptr);

    // Parses the UTF-8 bytes of text; the outcome is stored through error (may be null).
    static QJsonDocument ToDocument(QString text, QJsonParseError *error);
    // An object gives its map; an array gives "0", "1", ... with the texts of its string
    // elements (other elements give empty text); unparsable text gives an empty map.
    static QVariantMap ToMap(QString text);
    // An object gives a list of one map; an array gives one map per element (empty for a
    // non-object element); unparsable text gives an empty list and a debug message.
    static QList<QVariantMap> ToMapList(QString text);
    // Sets every declared property of obj (objectName included) that has a key in map.
    static void FillObj(QVariantMap map, QObject *obj);
    static void FillObj(QString text, QObject *obj);
    // Compact JSON object of obj's properties except objectName (see jsonhelper.cpp for
    // how each property type is written).
    static QString ToJson(QObject *obj);
};

#endif // JSONHELPER_H
