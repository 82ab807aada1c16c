/*
 * Declares the frame-protocol client. frameSize must equal the server's frame size, because both
 * sending and reading cut data into pieces of exactly that many bytes. A value below 1 is raised
 * to 1 when used.
 */
#ifndef CHATCLIENT_H
#define CHATCLIENT_H

#include "zubdotnet_global.h"

#include <QAbstractSocket>
#include <QString>
#include <QTcpSocket>

// Client of the frame protocol spoken by CharService.
class ZUBDOTNET_EXPORT ChatClient : public QTcpSocket
{
    Q_OBJECT
public:
    explicit ChatClient(QObject *parent = nullptr);
    ~ChatClient() override;

    int frameSize = 1024;

    bool ConnectToService(const QString &ip, quint16 port);
    void Close();
    bool WriteData(const char *text);
    void ParseData(const char *data, qint64 length);

signals:
    void ReceivedServiceReply();

public slots:
    void OnConnected();
    void OnReadyRead();
    void OnDisconnected();
    void OnError(QAbstractSocket::SocketError error);
    void OnStateChanged(QAbstractSocket::SocketState state);
};

#endif // CHATCLIENT_H
