#ifndef CHARSERVICE_H
#define CHARSERVICE_H

#include "zubdotnet_global.h"

#include <QList>
#include <QTcpServer>

class ZubSocket;

// Server of the frame protocol: text percent-encoded in zero-filled frames of a fixed
// size, each frame answered with "received". Listens on the loopback address only.
class ZUBDOTNET_EXPORT CharService : public QTcpServer
{
    Q_OBJECT
public:
    explicit CharService(QObject *parent = nullptr);
    ~CharService() override;

    bool Run(quint16 port);

    int port = 0;
    QList<ZubSocket *> clients;

public slots:
    void clientDisconnected();

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

#endif // CHARSERVICE_H
