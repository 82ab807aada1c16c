/*
 * Connects to a numeric address, sends text through zubframes::sendFrames, and reads replies only
 * as whole frames of frameSize bytes. Each frame goes to ParseData, then ReceivedServiceReply is
 * emitted. The constructor wires the socket's own signals to slots that only log. The destructor
 * cuts those connections before the socket base is torn down.
 */
#include "chatclient.h"

#include "frames_p.h"
#include "secretredactor.h"

#include <QDebug>
#include <QHostAddress>

ChatClient::ChatClient(QObject *parent) : QTcpSocket(parent)
{
    connect(this, &QAbstractSocket::connected, this, &ChatClient::OnConnected);
    connect(this, &QIODevice::readyRead, this, &ChatClient::OnReadyRead);
    connect(this, &QAbstractSocket::disconnected, this, &ChatClient::OnDisconnected);
    connect(this, &QAbstractSocket::errorOccurred, this, &ChatClient::OnError);
    connect(this, &QAbstractSocket::stateChanged, this, &ChatClient::OnStateChanged);
}

ChatClient::~ChatClient()
{
    // The socket base still emits its state changes while it is torn down, when this
    // part of the object no longer exists: its own slots must not be reached then.
    disconnect(this, nullptr, this, nullptr);
}

bool ChatClient::ConnectToService(const QString &ip, quint16 port)
{
    // Only a numeric address parses here. A host name gives a null address, so the call fails at
    // once without trying to connect. Otherwise it blocks for up to 10 seconds.
    const QHostAddress address(ip);
    if (!address.isNull()) {
        connectToHost(address, port, QIODevice::ReadWrite);
        if (waitForConnected(10000))
            return true;
    }
    qDebug().noquote() << "connect timeout";
    return false;
}

void ChatClient::Close()
{
    disconnectFromHost();
    close();
}

bool ChatClient::WriteData(const char *text)
{
    // A null pointer is sent as empty text.
    const QByteArray bytes(text ? text : "");
    // After each frame it waits up to one second for the answer before writing the next frame.
    return zubframes::sendFrames(this, bytes, frameSize, [this] { waitForReadyRead(1000); });
}

void ChatClient::ParseData(const char *data, qint64 length)
{
    Q_UNUSED(length)
    qDebug().noquote() << SecretRedactor::redact(QStringLiteral("receive data:") + QString::fromUtf8(data));
}

void ChatClient::OnConnected()
{
    qDebug().noquote() << "connected" << socketDescriptor();
}

void ChatClient::OnReadyRead()
{
    // Raised to 1 so the loop always consumes bytes.
    if (frameSize < 1)
        frameSize = 1;
    // Whole frames only, all that have come (see ZubSocket::onReadyRead).
    while (bytesAvailable() >= frameSize) {
        QByteArray frame = read(frameSize);
        if (frame.isEmpty())
            return;
        // ParseData reads data as zero-terminated text, so this zero ends a frame that has no zero
        // fill of its own.
        frame.append('\0');
        ParseData(frame.constData(), frame.size() - 1);
        emit ReceivedServiceReply();
    }
}

void ChatClient::OnDisconnected()
{
    qDebug().noquote() << "disconnected";
}

void ChatClient::OnError(QAbstractSocket::SocketError error)
{
    qDebug() << "error:" << error;
}

void ChatClient::OnStateChanged(QAbstractSocket::SocketState state)
{
    qDebug() << "state changed:" << state;
}
