#ifndef FRAMES_P_H
#define FRAMES_P_H

// Frame helpers shared by ZubSocket and ChatClient; not exported.

#include "httputility.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>

namespace zubframes {

// The text of a frame ends at its first zero byte; a full frame has none.
inline QString frameText(const QByteArray &frame)
{
    const int zero = frame.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? frame : frame.left(zero));
}

// Sends the percent-encoding of bytes in zero-filled frames of frameSize bytes.
// afterFrame runs after each frame has been written (the client waits for the answer there).
template <typename AfterFrame>
bool sendFrames(QAbstractSocket *socket, const QByteArray &bytes, int &frameSize, AfterFrame afterFrame)
{
    const std::string encodedStd = HttpUtility::UrlEncode(bytes.toStdString());
    const QByteArray encoded(encodedStd.data(), static_cast<int>(encodedStd.size()));
    if (frameSize < 1)
        frameSize = 1;
    const int frames = (encoded.size() + frameSize - 1) / frameSize;
    for (int k = 0; k < frames; ++k) {
        QByteArray frame(frameSize, '\0');
        const QByteArray slice = encoded.mid(k * frameSize, frameSize);
        frame.replace(0, slice.size(), slice);
        if (socket->write(frame) < 0)
            return false;
        socket->waitForBytesWritten(1000);
        afterFrame();
        socket->flush();
    }
    return true;
}

} // namespace zubframes

#endif // FRAMES_P_H
