#pragma once

#include "slowbuild.h"

#include <QByteArray>
#include <QFile>

// What the process holds, for tests that bound the memory a peer can make the client take.
namespace ZubTest {

// A sanitizer's shadow memory and its quarantine of freed blocks count as resident too.
constexpr qint64 SanitizerMemoryFactor = SanitizerBuild ? 8 : 1;

// A figure of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline qint64 memoryStatus(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Sets the peak resident size back to the resident size of now.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace ZubTest
