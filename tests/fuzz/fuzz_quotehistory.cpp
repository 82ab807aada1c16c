// The quote-history reader on arbitrary reply bodies, served by the simulated service over
// real HTTP so the whole road from socket to bars is taken.
#include "fuzzsupport.h"

#include <simservice/simserver.h>
#include <zubcommon.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zubfuzz::app();
    static sim::SimServer *server = [] {
        auto *s = new sim::SimServer();
        s->start();
        return s;
    }();
    static ZubCommon *common = [] {
        auto *c = new ZubCommon(nullptr);
        const QString url = QString::fromStdString(server->url("/"));
        c->AddHQService(url + QStringLiteral("v1/"), QStringLiteral("fuzz"), url, url);
        return c;
    }();
    sim::Reply reply;
    reply.body.assign(reinterpret_cast<const char *>(data), size);
    server->pushReply("GET", ".*", reply);
    common->GetQouteDataView(QouteTimeMinute1, QStringLiteral("NYMEX"), QStringLiteral("CL"), QString(), QString(),
                             100);
    server->clearReplies();
    server->clearRequests();
    return 0;
}
