#pragma once
// The trade server as the client finds it once the service has stopped: while an object of
// TradeServerStopped lives, the client's trade requests go to a port of 127.0.0.1 that nobody
// listens on, so each connection is refused and no request leaves. The quote server is left
// alone. ConnectionsRefused does the same to the requests of one HTTP client only.

#include "serviceports.h"

#include <vakapis.h>
#include <zubdotnet.h>

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace zubtest {

class TradeServerStopped
{
public:
    TradeServerStopped() : saved(VakAPIs::Instance->getServerUrl())
    {
        QUrl closed(saved);
        closed.setPort(freePorts(1).value(0));
        VakAPIs::Instance->setServerUrl(closed.toString());
    }
    // The service answers again.
    ~TradeServerStopped() { VakAPIs::Instance->setServerUrl(saved); }
    TradeServerStopped(const TradeServerStopped &) = delete;
    TradeServerStopped &operator=(const TradeServerStopped &) = delete;

private:
    const QString saved;
};

// The client's requests go through a proxy port that nobody listens on: its connections are
// refused, so none of its requests leaves, while the client's other connections work.
class ConnectionsRefused
{
public:
    explicit ConnectionsRefused(ZubDotNet *client) : client(client), saved(client->getProxy())
    {
        client->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(freePorts(1).value(0))));
    }
    ~ConnectionsRefused() { client->setProxy(saved); }
    ConnectionsRefused(const ConnectionsRefused &) = delete;
    ConnectionsRefused &operator=(const ConnectionsRefused &) = delete;

private:
    ZubDotNet *const client;
    const QNetworkProxy saved;
};

} // namespace zubtest
