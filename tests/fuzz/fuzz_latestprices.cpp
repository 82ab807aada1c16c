// The latest-price list reader on arbitrary reply text: records read, the price cache
// updated, nothing more.
#include "fuzzsupport.h"

#include <zubcommon.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zubfuzz::app();
    static ZubCommon *common = new ZubCommon(nullptr);
    static const QList<QString> keys{ZubCommon::buildCode(QStringLiteral("NYMEX"), QStringLiteral("CL")),
                                     ZubCommon::buildCode(QStringLiteral("FX"), QStringLiteral("EURUSD")),
                                     ZubCommon::buildCode(QString(), QString())};
    common->readQouteDataLastList(zubfuzz::text(data, size), keys);
    return 0;
}
