// The log collector's handler.
#include "routes.h"

namespace sim {

void TradingService::hLog(Call &c)
{
    QMap<QString, QString> record;
    for (const auto &kv : parseForm(c.req.body))
        record.insert(kv.first, kv.second);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        State &s = *m_state;
        s.logBytes += logRecordBytes(record);
        s.logs.push_back(record);
        // The newest records only, by count and by size, so an upload loop cannot grow it.
        while (s.logs.size() > kLogRecords || s.logBytes > kLogRecordBytes) {
            s.logBytes -= logRecordBytes(s.logs.front());
            s.logs.pop_front();
        }
    }
    c.json(QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}});
}

} // namespace sim
