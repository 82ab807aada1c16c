#include "jsonhelper.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaProperty>
#include <QStringList>

JsonHelper::JsonHelper(QObject *parent) : QObject(parent) {}

QJsonDocument JsonHelper::ToDocument(QString text, QJsonParseError *error)
{
    return QJsonDocument::fromJson(text.toUtf8(), error);
}

QVariantMap JsonHelper::ToMap(QString text)
{
    QJsonParseError error;
    const QJsonDocument doc = ToDocument(text, &error);
    // A parse error and a valid empty object both give an empty map.
    if (error.error != QJsonParseError::NoError)
        return QVariantMap();
    if (doc.isObject())
        return doc.object().toVariantMap();

    QVariantMap map;
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        for (int i = 0; i < array.size(); ++i) {
            const QJsonValue value = array.at(i);
            // Example: ["a",1,null] gives {"0":"a","1":"","2":""}. The keys are text, so the map
            // orders "10" before "2".
            map.insert(QString::number(i), value.isString() ? value.toString() : QString());
        }
    }
    return map;
}

QList<QVariantMap> JsonHelper::ToMapList(QString text)
{
    QJsonParseError error;
    const QJsonDocument doc = ToDocument(text, &error);
    QList<QVariantMap> list;
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "转换JSON出错";
        return list;
    }
    if (doc.isObject()) {
        list.append(doc.object().toVariantMap());
    } else if (doc.isArray()) {
        const QJsonArray array = doc.array();
        list.reserve(array.size());
        for (const QJsonValue &value : array)
            list.append(value.isObject() ? value.toObject().toVariantMap() : QVariantMap());
    }
    return list;
}

void JsonHelper::FillObj(QVariantMap map, QObject *obj)
{
    if (!obj)
        return;
    const QMetaObject *meta = obj->metaObject();
    // propertyCount includes inherited properties, so objectName at index 0 is set too when the
    // map has that key.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        const auto found = map.constFind(name);
        // Keys are matched exactly, case included; map keys without a property are ignored.
        if (found == map.constEnd())
            continue;
        QVariant value = found.value();

        // A plain string becomes a one-item list. Numbers, objects and other values leave a list
        // property unchanged.
        if (property.userType() == QMetaType::QStringList) {
            const int type = value.userType();
            if (type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QString)
                property.write(obj, value.toStringList());
            continue;
        }
        // A JSON null arrives as a nullptr variant; an empty variant makes the setter
        // store the property type's default value.
        if (value.userType() == QMetaType::Nullptr)
            value = QVariant();
        property.write(obj, value);
    }
}

void JsonHelper::FillObj(QString text, QObject *obj)
{
    FillObj(ToMap(text), obj);
}

QString JsonHelper::ToJson(QObject *obj)
{
    QJsonObject json;
    if (obj) {
        const QMetaObject *meta = obj->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString name = QString::fromLatin1(property.name());
            // objectName is skipped, so the output holds only the other declared properties.
            if (name == QLatin1String("objectName"))
                continue;
            const QVariant value = property.read(obj);
            switch (property.userType()) {
            case QMetaType::QString:
                json.insert(name, value.toString());
                break;
            case QMetaType::Int:
                json.insert(name, value.toInt());
                break;
            case QMetaType::Bool:
                // Written as text; the settings files are read back through the
                // string-to-bool conversion.
                json.insert(name, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                break;
            case QMetaType::QStringList: {
                const QStringList items = value.toStringList();
                if (items.isEmpty()) {
                    // An empty list is written as the number 0, not as an empty string or array.
                    json.insert(name, 0);
                } else {
                    // One string in list notation, items taken as they are (the settings
                    // files have always stored text lists this way).
                    json.insert(name,
                                QStringLiteral("[\"") + items.join(QStringLiteral("\",\"")) + QStringLiteral("\"]"));
                }
                break;
            }
            default:
                // Every other type, double included, is written as null.
                json.insert(name, QJsonValue(QJsonValue::Null));
                break;
            }
        }
    }
    // Compact output has no spaces or line breaks.
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
