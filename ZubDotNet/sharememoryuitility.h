#ifndef SHAREMEMORYUITILITY_H
#define SHAREMEMORYUITILITY_H

#include "zubdotnet_global.h"

#include <QByteArray>
#include <QMutex>
#include <QSharedMemory>
#include <QString>

// Publishes one text at a time in a named shared-memory segment (a mailbox, not a
// queue): each write replaces the block at the start of the segment. Block format:
// one byte D (number of decimal digits of L), the D digits of L, then L payload bytes.
class ZUBDOTNET_EXPORT ShareMemoryUitility
{
public:
    // Smallest segment made, so that a short first text does not cut every later one.
    static constexpr int MinimumSegmentSize = 4096;

    ShareMemoryUitility();

    // Removes the segment on `key` when no process holds it any more, as a killed process
    // leaves it; a segment a running process holds stays untouched.
    static void reapStaleSegment(const QString &key);
    // create() on `memory`'s key after reaping a stale segment there. Fails when a running
    // process holds the segment.
    static bool createSegment(QSharedMemory &memory, int size);

    void setKey(const QString &key);
    QString getKey() const;

    bool setMemory(const QByteArray &payload);
    bool setMemory(const QString &text);
    void writeData(QSharedMemory *memory, const QByteArray &payload);
    bool sendMessage(const QByteArray &payload);
    QByteArray getMemoryBytes();
    QString getMemory();

private:
    bool isCreated = false;
    QString key;
    QSharedMemory sharedMemory;
    // Serialises the threads that log through one channel object.
    QMutex localMutex;
};

#endif // SHAREMEMORYUITILITY_H
