// The JSON bridge on arbitrary text: parsing to maps, filling records of every property type
// and writing them back.
#include "fuzzsupport.h"

#include <jsonhelper.h>
#include <vakorder.h>
#include <vakuserinfo.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zubfuzz::app();
    const QString input = zubfuzz::text(data, size);
    QJsonParseError error{};
    JsonHelper::ToDocument(input, &error);
    const QVariantMap map = JsonHelper::ToMap(input);
    const QList<QVariantMap> maps = JsonHelper::ToMapList(input);

    VakTrade trade(nullptr); // lists, texts, numbers
    JsonHelper::FillObj(map, &trade);
    JsonHelper::ToJson(&trade);
    for (const QVariantMap &m : maps) {
        VakOrderData order(nullptr);
        JsonHelper::FillObj(m, &order);
        JsonHelper::ToJson(&order);
    }
    VakUserInfo info(nullptr);
    JsonHelper::FillObj(input, &info);
    JsonHelper::ToJson(&info);
    return 0;
}
