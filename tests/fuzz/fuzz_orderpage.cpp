// The order-page reader on arbitrary reply bodies, both shapes (today's plain list and a
// page with its counts), served by the simulated service over real HTTP. The first byte
// picks the shape.
#include "fuzzsupport.h"

#include <simservice/simserver.h>
#include <vakorder.h>
#include <vakusertoken.h>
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
        auto *token = new VakUserToken(nullptr);
        token->access_token = QStringLiteral("fuzz");
        c->installUserToken(token);
        return c;
    }();
    if (size == 0)
        return 0;
    const bool today = data[0] & 1;
    sim::Reply reply;
    reply.body.assign(reinterpret_cast<const char *>(data) + 1, size - 1);
    server->pushReply("GET", ".*", reply);
    VakOrder *page = common->getOrder(1, 10, -1, today, nullptr, QString(), QString(), QList<int>(), QString());
    // The page hands its order records to the caller.
    if (page && page->data)
        qDeleteAll(*page->data);
    delete page;
    server->clearReplies();
    server->clearRequests();
    return 0;
}
