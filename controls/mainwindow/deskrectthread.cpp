#include "deskrectthread.h"

#include "zubscreeninfo.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
// Longest wait for the loop to end when the object is deleted.
constexpr int kDeleteWaitMs = 3000;

// The size as the watcher counts it: right - left + 1 by bottom - top + 1.
int widthOf(const QRect &r)
{
    return r.right() - r.left() + 1;
}

int heightOf(const QRect &r)
{
    return r.bottom() - r.top() + 1;
}
} // namespace

DeskRectThread::DeskRectThread(QObject *parent) : QThread(parent)
{
    takeScreenState();
    rememberedWidth = screenWidth;
    rememberedHeight = screenHeight;
    connect(ZubScreenInfo::instance(), &ZubScreenInfo::changed, this, &DeskRectThread::takeScreenState);
}

DeskRectThread::~DeskRectThread()
{
    stopFlag = true;
    // Waited for even when isRunning() is already false: that holds while Qt still ends the
    // thread (it emits finished() there). wait() returns at once for a thread that never ran.
    if (!wait(kDeleteWaitMs))
        qWarning() << "DeskRectThread deleted while its loop still runs";
}

void DeskRectThread::takeScreenState()
{
    const ZubScreenState state = ZubScreenInfo::instance()->current();
    QMutexLocker locker(&mutex);
    screenWidth = widthOf(state.geometry);
    screenHeight = heightOf(state.geometry);
    screenCount = state.count;
}

bool DeskRectThread::pause(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!stopFlag && sleeper.sleepUntil(deadline)) {
    }
    return !stopFlag;
}

void DeskRectThread::run()
{
    while (!stopFlag) {
        int width, height, count;
        {
            QMutexLocker locker(&mutex);
            width = screenWidth;
            height = screenHeight;
            count = screenCount;
        }
        if (count == 1) {
            if (width != rememberedWidth || height != rememberedHeight) {
                rememberedWidth = width;
                rememberedHeight = height;
                emit RectChanged();
            }
        } else if (count > 1) {
            if (!pause(SeveralScreensWaitMs))
                return;
        }
        if (!pause(RoundMs))
            return;
    }
}
