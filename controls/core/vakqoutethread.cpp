/*
 * run checks both running flags every 20 ms and returns once either clears; the destructor clears
 * its own and waits up to 2 s.
 */
#include "vakqoutethread.h"

#include "zubcommon.h"

VakQouteThread::VakQouteThread(QObject *parent) : QThread(parent) {}

VakQouteThread::~VakQouteThread()
{
    stop();
    wait(2000);
}

void VakQouteThread::stop()
{
    running = false;
}

void VakQouteThread::run()
{
    ZubCommon *common = ZubCommon::Instance;
    while (running && common->running) {
        for (int i = 0; i < 50; ++i) {
            if (!isRunning() || !running || !common->running)
                return;
            msleep(20);
        }
    }
}
