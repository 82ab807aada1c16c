// The candle file reader on arbitrary file content.
#include "fuzzsupport.h"

#include <candlefile.h>

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zubfuzz::app();
    static QTemporaryDir *dir = new QTemporaryDir();
    const QString name = dir->filePath(QStringLiteral("candles.json"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    const QList<CandleRecord> candles = loadCandleFile(name);
    // What was read is written and read back the same.
    if (!candles.isEmpty()) {
        saveCandleFile(name, candles);
        if (loadCandleFile(name).size() != candles.size())
            __builtin_trap();
    }
    return 0;
}
