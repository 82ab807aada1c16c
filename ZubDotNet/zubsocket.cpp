#include "zubsocket.h"

#include "frames_p.h"
#include "secretredactor.h"

#include <QDebug>

ZubSocket::ZubSocket(QObject *parent) : QTcpSocket(parent)
{
    connect(this, &QTcpSocket::readyRead, this, &ZubSocket::onReadyRead);
}

ZubSocket::~ZubSocket()
{
    qDebug().noquote() << "~zubsocket";
    close();
}

bool ZubSocket::SendData(const QString &text)
{
    return zubframes::sendFrames(this, text.toUtf8(), frameSize, [] {});
}

void ZubSocket::onReadyRead()
{
    if (frameSize < 1)
        frameSize = 1;
    if (bytesAvailable() <= 0) {
        qDebug().noquote() << "read data failed: len = 0";
        return;
    }
    // Only whole frames are taken: TCP may deliver a frame in pieces, and frames that
    // arrive together are all answered now, not when some later data happens to come.
    while (bytesAvailable() >= frameSize) {
        const QByteArray frame = read(frameSize);
        if (frame.isEmpty()) {
            qDebug().noquote() << "read data failed: len = 0";
            return;
        }
        qDebug().noquote() << SecretRedactor::redact(QStringLiteral("receive data: ") + zubframes::frameText(frame));
        SendData(QStringLiteral("received"));
    }
}
