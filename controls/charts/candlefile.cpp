/*
 * Turns candle records into one compact JSON array of objects keyed "t", "o", "c", "l", "h" and
 * "v", and reads such an array back. loadCandleFile expects the layout saveCandleFile writes, so
 * those single-letter keys must match in both.
 */
#include "candlefile.h"

#include "filehelper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

void saveCandleFile(const QString &fileName, const QList<CandleRecord> &candles)
{
    // An empty list leaves any existing file untouched rather than writing an empty array over it.
    if (candles.isEmpty() || fileName.isEmpty())
        return;
    QJsonArray array;
    for (const CandleRecord &c : candles) {
        QJsonObject o;
        o.insert(QStringLiteral("t"), c.time);
        o.insert(QStringLiteral("o"), c.open);
        o.insert(QStringLiteral("c"), c.close);
        o.insert(QStringLiteral("l"), c.low);
        o.insert(QStringLiteral("h"), c.high);
        o.insert(QStringLiteral("v"), c.volume);
        array.append(o);
    }
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    FileHelper::Write(fileName, text, false);
}

QList<CandleRecord> loadCandleFile(const QString &fileName)
{
    QList<CandleRecord> out;
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    const QJsonArray array = doc.array();
    for (const QJsonValue &element : array) {
        // An element that is not an object turns into an empty map, so it still yields a candle
        // with every member 0, and the list keeps one entry per array element.
        const QVariantMap map = element.toObject().toVariantMap();
        CandleRecord c;
        const struct
        {
            const char *key;
            double *field;
        } fields[] = {{"t", &c.time}, {"o", &c.open}, {"c", &c.close}, {"l", &c.low}, {"h", &c.high}, {"v", &c.volume}};
        for (const auto &f : fields) {
            const auto it = map.constFind(QLatin1String(f.key));
            if (it != map.constEnd())
                *f.field = it.value().toDouble();
        }
        out.append(c);
    }
    return out;
}
