#pragma once

#include <QList>
#include <QtGlobal>

// What a soak samples of a process once a second, and what it judges after the warm-up.
struct SoakSample
{
    double seconds = 0;
    qint64 rssKb = 0;
    int threads = 0;
    int fds = 0;
    double cpuSeconds = 0;
};

struct SoakFigures
{
    SoakSample first, afterWarmUp, last;
    qint64 maxRssKb = 0;
    int maxThreads = 0;
    int maxFds = 0;
    double cpuPercent = 0; // of one core, after the warm-up
    // The lowest threads and descriptors in the first and the last third after the warm-up:
    // connections and dialogs come and go, a leak raises the level they fall back to.
    int earlyThreads = 0, lateThreads = 0, earlyFds = 0, lateFds = 0;

    SoakFigures(const QList<SoakSample> &samples, double warmUp)
    {
        if (samples.isEmpty())
            return;
        first = samples.first();
        last = samples.last();
        afterWarmUp = last;
        for (const SoakSample &s : samples) {
            if (s.seconds < warmUp)
                continue;
            if (s.seconds < afterWarmUp.seconds)
                afterWarmUp = s;
            maxThreads = qMax(maxThreads, s.threads);
            maxFds = qMax(maxFds, s.fds);
            maxRssKb = qMax(maxRssKb, s.rssKb);
        }
        cpuPercent = 100.0 * (last.cpuSeconds - afterWarmUp.cpuSeconds) / qMax(1.0, last.seconds - afterWarmUp.seconds);
        const double span = last.seconds - afterWarmUp.seconds;
        earlyThreads = lateThreads = maxThreads;
        earlyFds = lateFds = maxFds;
        for (const SoakSample &s : samples) {
            if (s.seconds < afterWarmUp.seconds)
                continue;
            if (s.seconds <= afterWarmUp.seconds + span / 3) {
                earlyThreads = qMin(earlyThreads, s.threads);
                earlyFds = qMin(earlyFds, s.fds);
            }
            if (s.seconds >= last.seconds - span / 3) {
                lateThreads = qMin(lateThreads, s.threads);
                lateFds = qMin(lateFds, s.fds);
            }
        }
    }

    // The figures, each line starting with the prefix the test log is searched for.
    void print(const char *prefix) const
    {
        qInfo("%s: resident memory %lld kB at start, %lld kB after warm-up, %lld kB at end (peak %lld kB)", prefix,
              first.rssKb, afterWarmUp.rssKb, last.rssKb, maxRssKb);
        qInfo("%s: threads %d after warm-up, %d at end (most %d); descriptors %d after warm-up, %d at end (most %d)",
              prefix, afterWarmUp.threads, last.threads, maxThreads, afterWarmUp.fds, last.fds, maxFds);
        qInfo("%s: lowest threads %d early, %d late; lowest descriptors %d early, %d late", prefix, earlyThreads,
              lateThreads, earlyFds, lateFds);
        // Printed, not judged: a CPU share depends on the machine and on what else runs.
        qInfo("%s: CPU after warm-up %.2f%% of one core", prefix, cpuPercent);
    }
};
