// Faults on purpose after installing the crash handler.
//
//   zub_crash_probe <fault> <dump folder>              crash; the box process prints its texts
//   zub_crash_probe --print-box <code> <address>       stands in for the box: prints title and text
//
// Faults: segv, bus, fpe, ill in the main thread; abort, qfatal, throw, assert, overflow in the
// main thread or, with the prefix "thread-", in a QThread; "std-thread-overflow" in a
// std::thread. A thread prints "THREAD <id>" before it fails.

#undef NDEBUG
#include "crashhandler.h"

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QThread>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

volatile int g_zero = 0;

volatile int g_bottom = -1;

// Each frame holds a page that the compiler cannot drop, so the stack runs out quickly.
__attribute__((noinline, no_sanitize("undefined"))) int deepen(int depth)
{
    if (depth == g_bottom)
        return 0;
    volatile char page[4096];
    page[0] = char(depth);
    page[sizeof page - 1] = char(depth);
    return deepen(depth + 1) + page[0] + page[sizeof page - 1];
}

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
    } else if (!std::strcmp(kind, "abort")) {
        std::abort();
    } else if (!std::strcmp(kind, "qfatal")) {
        qFatal("the probe gives up");
    } else if (!std::strcmp(kind, "throw")) {
        throw std::runtime_error("nobody catches this");
    } else if (!std::strcmp(kind, "assert")) {
        assert(g_zero == 1);
    } else if (!std::strcmp(kind, "overflow")) {
        deepen(0);
    }
    std::fprintf(stderr, "no fault\n");
    _exit(3);
}

void announceThread()
{
    std::printf("THREAD %ld\n", long(::syscall(SYS_gettid)));
    std::fflush(stdout);
}

class FailingThread : public QThread
{
public:
    explicit FailingThread(const char *kind) : m_kind(kind) {}

protected:
    void run() override
    {
        announceThread();
        fault(m_kind);
    }

private:
    const char *m_kind;
};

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
    const char *kind = argv[1];
    if (!std::strncmp(kind, "thread-", 7)) {
        FailingThread thread(kind + 7);
        thread.start();
        thread.wait();
        std::fprintf(stderr, "the thread ended\n");
        return 5;
    }
    if (!std::strcmp(kind, "std-thread-overflow")) {
        std::thread thread([] {
            announceThread();
            fault("overflow");
        });
        thread.join();
        return 5;
    }
    fault(kind);
}
