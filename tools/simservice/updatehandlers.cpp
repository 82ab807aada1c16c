// The update server's handler: the list of published versions.
#include "routes.h"

namespace sim {

void TradingService::hApps(Call &c)
{
    c.json(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("MorvaneQuorin")},
                                  {QStringLiteral("version"), QStringLiteral("2016070818")},
                                  {QStringLiteral("notes"), QStringLiteral("当前已是最新版本")}}});
}

} // namespace sim
