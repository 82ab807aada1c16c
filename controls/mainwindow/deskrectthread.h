#ifndef DESKRECTTHREAD_H
#define DESKRECTTHREAD_H

#include "workerwait.h"
#include "zubcontrols_global.h"

#include <QMutex>
#include <QThread>

// The screen watcher of the main window: once a second it compares the primary screen's
// size with the size it saw last and emits RectChanged() when it moved; while more than
// one screen is attached it only waits (five seconds a round) and reports nothing.
//
// Screen objects may only be read on the user-interface thread, so the object (which
// lives there) copies the desktop's shape whenever it changes and the loop reads that copy.
class ZUBCONTROLS_EXPORT DeskRectThread : public QThread
{
    Q_OBJECT
public:
    explicit DeskRectThread(QObject *parent = nullptr);
    ~DeskRectThread() override;

private:
    WorkerWait sleeper; // declared before the flag that wakes it

public:
    // Setting it ends the loop at once, also in the middle of a round's pause.
    WakingFlag stopFlag{false, true, &sleeper};

    static constexpr int RoundMs = 1000;
    static constexpr int SeveralScreensWaitMs = 5000;

signals:
    void RectChanged();

protected:
    void run() override;

private:
    // User-interface thread: takes a fresh copy of the desktop's shape.
    void takeScreenState();
    // Sleeps until ms have passed or the loop is stopped; false once stopped.
    bool pause(int ms);

    QMutex mutex; // guards the copy below
    int screenWidth = 0;
    int screenHeight = 0;
    int screenCount = 0;

    // Touched only by the watcher's loop (and the constructor, before it starts).
    int rememberedWidth = 0;
    int rememberedHeight = 0;
};

#endif // DESKRECTTHREAD_H
