#ifndef ZUBSOCKET_H
#define ZUBSOCKET_H

#include "zubdotnet_global.h"

#include <QString>
#include <QTcpSocket>

// One accepted connection of CharService: answers every frame it receives with a
// frame holding "received".
class ZUBDOTNET_EXPORT ZubSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit ZubSocket(QObject *parent = nullptr);
    ~ZubSocket() override;

    int frameSize = 1024;

    bool SendData(const QString &text);

public slots:
    void onReadyRead();
};

#endif // ZUBSOCKET_H
