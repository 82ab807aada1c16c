// The frame reader of the TCP frame client on arbitrary bytes from its peer, over a real
// loopback connection. The first byte picks the frame size; bytes short of a whole frame
// stay buffered for the next input, as they would on a live connection.
#include "fuzzsupport.h"

#include <chatclient.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zubfuzz::app();
    static QTcpServer *server = nullptr;
    static ChatClient *client = nullptr;
    static QTcpSocket *peer = nullptr;
    if (!client) {
        server = new QTcpServer();
        if (!server->listen(QHostAddress::LocalHost, 0))
            __builtin_trap();
        client = new ChatClient();
        if (!client->ConnectToService(QStringLiteral("127.0.0.1"), server->serverPort()) ||
            !server->waitForNewConnection(5000))
            __builtin_trap();
        peer = server->nextPendingConnection();
    }
    if (size == 0)
        return 0;
    client->frameSize = int(data[0] % 64) - 1; // 0 and below included
    peer->write(reinterpret_cast<const char *>(data) + 1, qint64(size - 1));
    peer->flush();
    peer->waitForBytesWritten(1000);
    if (size > 1)
        client->waitForReadyRead(200);
    return 0;
}
