// Faults on purpose after installing the crash handler.
//
//   zub_crash_probe <segv|bus|fpe|ill> <dump folder>   crash; the box process prints its texts
//   zub_crash_probe --print-box <code> <address>       stands in for the box: prints title and text

#include "crashhandler.h"

#include <QCoreApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

volatile int g_zero = 0;

// The faults are the point: the undefined-behaviour checks must not stop them first.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void fault(const char *kind)
{
    if (!std::strcmp(kind, "segv")) {
        volatile int *p = nullptr;
        *p = 1;
    } else if (!std::strcmp(kind, "fpe")) {
        volatile int a = 7;
        a = a / g_zero;
    } else if (!std::strcmp(kind, "ill")) {
        __builtin_trap();
    } else if (!std::strcmp(kind, "bus")) {
        // Touching a mapped page beyond the end of its file is a bus error.
        char name[] = "/tmp/zub_crash_probe_XXXXXX";
        const int fd = mkstemp(name);
        unlink(name);
        if (ftruncate(fd, 0) == 0) {
            auto *p = static_cast<volatile char *>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            p[0] = 1;
        }
    }
    std::fprintf(stderr, "no fault\n");
    _exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--print-box")) {
        const quint32 code = QByteArray(argv[2]).toUInt(nullptr, 16);
        const quint64 address = QByteArray(argv[3]).toULongLong(nullptr, 16);
        std::printf("TITLE %s\nTEXT %s\nADDRESS %s\n", ZubCrash::boxTitle().toUtf8().constData(),
                    ZubCrash::boxText(code, address).toUtf8().constData(), argv[3]);
        std::fflush(stdout);
        return 0;
    }
    if (argc != 3)
        return 2;
    if (!ZubCrash::install(QString::fromLocal8Bit(argv[2]),
                           {QString::fromLocal8Bit(argv[0]), QStringLiteral("--print-box")}))
        return 4;
    fault(argv[1]);
}
