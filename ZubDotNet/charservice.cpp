/*
 * Accepts TCP connections on the loopback address only and wraps each one in a ZubSocket that is a
 * child of this server. Each socket is kept in clients until it disconnects. Run must succeed
 * before any connection arrives. The destructor deletes the sockets still listed.
 */
#include "charservice.h"

#include "zubsocket.h"

#include <QDebug>
#include <QHostAddress>

CharService::CharService(QObject *parent) : QTcpServer(parent) {}

CharService::~CharService()
{
    qDeleteAll(clients);
    clients.clear();
}

bool CharService::Run(quint16 newPort)
{
    // The port is stored as requested, so it stays the caller's value even when listen fails. Port
    // 0 lets the system pick a port, which serverPort then reports.
    port = newPort;
    // The frame protocol has no authentication, so it is offered to this machine only.
    if (listen(QHostAddress::LocalHost, newPort)) {
        qDebug().noquote() << "started at port" << serverPort();
        return true;
    }
    qDebug().noquote() << "start failed";
    return false;
}

void CharService::incomingConnection(qintptr socketDescriptor)
{
    qDebug().noquote() << "connected:" << socketDescriptor;
    auto *socket = new ZubSocket(this);
    // A descriptor that cannot be adopted drops the connection, and the socket never enters
    // clients.
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        return;
    }
    connect(socket, &QAbstractSocket::disconnected, this, &CharService::clientDisconnected);
    clients.append(socket);
}

void CharService::clientDisconnected()
{
    qDebug().noquote() << "disconnect";
    // The sender is tried first. If it is not listed, the first client whose descriptor is already
    // -1 is removed instead. A removed socket is not deleted here; it stays a child of the server.
    auto *socket = qobject_cast<ZubSocket *>(sender());
    if (socket && clients.removeOne(socket))
        return;
    for (int i = 0; i < clients.size(); ++i) {
        if (clients.at(i)->socketDescriptor() == -1) {
            clients.removeAt(i);
            return;
        }
    }
}
