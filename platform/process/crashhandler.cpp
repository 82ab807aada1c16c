#include "crashhandler.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace ZubCrash {

quint32 exceptionCode(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
        return 0xc0000005u; // access violation
    case SIGILL:
        return 0xc000001du; // illegal instruction
    case SIGFPE:
        return 0xc0000094u; // integer division by zero
    case SIGABRT:
        return 0x40000015u; // fatal application exit (abort, qFatal, a failed assertion)
    default:
        return 0;
    }
}

QString dumpFileName(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) + QStringLiteral(".dmp");
}

QString boxTitle()
{
    return QStringLiteral("程式崩溃");
}

QString boxText(quint32 code, quint64 address)
{
    return QStringLiteral("<FONT size=4><div><b>对于发生的错误，表示诚挚的歉意</b><br/></div>") +
           QStringLiteral("<div>错误代码：%1</div><div>错误地址：%2</div></FONT>")
               .arg(QString::number(code, 16), QString::number(address, 16));
}

quint32 uncaughtExceptionCode()
{
    return 0xe06d7363u;
}

namespace {

// Everything the handler needs is prepared here at install time: it may not allocate.
constexpr int PathMax = 4096;
constexpr int MaxBoxArgs = 8;
char g_folder[PathMax];
char g_boxArgStore[MaxBoxArgs][PathMax];
char *g_boxArgv[MaxBoxArgs + 3];
int g_boxArgc = 0;
long g_utcOffset = 0; // seconds east of UTC, taken at install time
std::atomic<bool> g_inHandler{false};
std::atomic<long> g_reportingThread{0};
// Set by the terminate handler: the abort that follows is an uncaught C++ exception.
std::atomic<bool> g_uncaughtException{false};
std::terminate_handler g_previousTerminate = nullptr;
constexpr size_t AltStackSize = 128 * 1024;
alignas(16) char g_altStack[AltStackSize];

struct Out
{
    int fd;
    void text(const char *s) const
    {
        const size_t n = std::strlen(s);
        size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, s + done, n - done);
            if (w <= 0) {
                if (w < 0 && errno == EINTR)
                    continue;
                return;
            }
            done += size_t(w);
        }
    }
};

// Writes v in the given base into buf (no prefix), returns buf.
char *formatNumber(char *buf, size_t size, unsigned long long v, unsigned base, int minDigits = 1)
{
    char tmp[32];
    int n = 0;
    do {
        const unsigned d = unsigned(v % base);
        tmp[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v && n < int(sizeof tmp));
    while (n < minDigits && n < int(sizeof tmp))
        tmp[n++] = '0';
    size_t i = 0;
    while (n > 0 && i + 1 < size)
        buf[i++] = tmp[--n];
    buf[i] = '\0';
    return buf;
}

void append(char *dst, size_t size, const char *src)
{
    const size_t used = std::strlen(dst);
    size_t i = 0;
    while (src[i] && used + i + 1 < size) {
        dst[used + i] = src[i];
        ++i;
    }
    dst[used + i] = '\0';
}

// Local "yyyy-MM-dd hh.mm.ss" from the clock and the offset taken at install time; the
// conversion functions of the C library are not safe in a signal handler.
void localStamp(char *out, size_t size)
{
    const long long t = static_cast<long long>(::time(nullptr)) + g_utcOffset;
    long long days = t / 86400;
    long long secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++year;
    char n[32];
    out[0] = '\0';
    append(out, size, formatNumber(n, sizeof n, (unsigned long long)year, 10, 4));
    append(out, size, "-");
    append(out, size, formatNumber(n, sizeof n, month, 10, 2));
    append(out, size, "-");
    append(out, size, formatNumber(n, sizeof n, day, 10, 2));
    append(out, size, " ");
    append(out, size, formatNumber(n, sizeof n, (unsigned long long)(secs / 3600), 10, 2));
    append(out, size, ".");
    append(out, size, formatNumber(n, sizeof n, (unsigned long long)(secs / 60 % 60), 10, 2));
    append(out, size, ".");
    append(out, size, formatNumber(n, sizeof n, (unsigned long long)(secs % 60), 10, 2));
}

void makeFolders(char *path)
{
    for (char *p = path + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            ::mkdir(path, 0755);
            *p = '/';
        }
    }
    ::mkdir(path, 0755);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

unsigned long long instructionPointer(void *context)
{
    if (!context)
        return 0;
    auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
    return (unsigned long long)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    return (unsigned long long)uc->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
    return (unsigned long long)uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

quint32 reportedCode(int sig)
{
    if (sig == SIGABRT && g_uncaughtException.load())
        return uncaughtExceptionCode();
    return exceptionCode(sig);
}

void writeReport(int fd, int sig, const siginfo_t *info, unsigned long long ip)
{
    Out out{fd};
    char n[32];
    out.text("MorvaneQuorin crash report\nprocess id: ");
    out.text(formatNumber(n, sizeof n, (unsigned long long)::getpid(), 10));
    out.text("\nthread id: ");
    out.text(formatNumber(n, sizeof n, (unsigned long long)::syscall(SYS_gettid), 10));
    out.text("\nsignal: ");
    out.text(formatNumber(n, sizeof n, (unsigned long long)sig, 10));
    out.text(" (");
    out.text(signalName(sig));
    out.text(")\nsignal code: ");
    out.text(formatNumber(n, sizeof n, (unsigned long long)(unsigned)info->si_code, 10));
    out.text("\nexception code: ");
    out.text(formatNumber(n, sizeof n, reportedCode(sig), 16));
    out.text("\nfault address: 0x");
    out.text(formatNumber(n, sizeof n, (unsigned long long)(quintptr)info->si_addr, 16));
    out.text("\ninstruction pointer: 0x");
    out.text(formatNumber(n, sizeof n, ip, 16));
    out.text("\n\nbacktrace:\n");
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    out.text("\nmemory map:\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t r;
        while ((r = ::read(maps, buf, sizeof buf)) > 0) {
            ssize_t done = 0;
            while (done < r) {
                const ssize_t w = ::write(fd, buf + done, size_t(r - done));
                if (w <= 0)
                    break;
                done += w;
            }
        }
        ::close(maps);
    }
}

void showBox(int sig, unsigned long long ip)
{
    if (g_boxArgc == 0)
        return;
    char code[32];
    char address[32];
    formatNumber(code, sizeof code, reportedCode(sig), 16);
    formatNumber(address, sizeof address, ip, 16);
    g_boxArgv[g_boxArgc] = code;
    g_boxArgv[g_boxArgc + 1] = address;
    g_boxArgv[g_boxArgc + 2] = nullptr;
    // Not fork(): it runs the at-fork handlers and takes the allocator's locks, which another
    // thread (or this one, when an allocator check aborted) may hold. The C library's spawn
    // starts the child without either.
    pid_t child = -1;
    if (::posix_spawn(&child, g_boxArgv[0], nullptr, nullptr, g_boxArgv, environ) == 0 && child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void endWith(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onCrash(int sig, siginfo_t *info, void *context)
{
    const long self = long(::syscall(SYS_gettid));
    if (g_inHandler.exchange(true)) {
        // The reporting thread itself failed again: end at once rather than wait for itself.
        if (g_reportingThread.load() == self)
            endWith(sig);
        // Another thread is already reporting; it ends the process.
        for (;;)
            ::pause();
    }
    g_reportingThread.store(self);
    const unsigned long long ip = instructionPointer(context);

    char path[PathMax + 64];
    path[0] = '\0';
    append(path, sizeof path, g_folder);
    makeFolders(path);
    char stamp[64];
    localStamp(stamp, sizeof stamp);
    append(path, sizeof path, "/");
    append(path, sizeof path, stamp);
    append(path, sizeof path, ".dmp");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeReport(fd, sig, info, ip);
        ::close(fd);
    }
    showBox(sig, ip);

    // End the process with the signal, as the fault would have without us.
    endWith(sig);
}

// An exception nobody catches ends in std::terminate; the C++ runtime's own handler names
// the exception on standard error and aborts, and the abort handler then writes the report
// with the code of a C++ exception.
[[noreturn]] void onTerminate()
{
    if (abi::__cxa_current_exception_type())
        g_uncaughtException.store(true);
    if (g_previousTerminate && g_previousTerminate != onTerminate)
        g_previousTerminate();
    std::abort();
}

// The alternate stack of a thread other than the main one, freed when the thread ends.
struct ThreadAltStack
{
    void *memory = nullptr;
    size_t size = 0;
    ~ThreadAltStack()
    {
        if (!memory)
            return;
        stack_t off;
        std::memset(&off, 0, sizeof off);
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, size);
    }
};
thread_local ThreadAltStack t_altStack;

bool copyText(char *dst, const QString &text)
{
    const QByteArray bytes = QFile::encodeName(text);
    if (bytes.size() >= PathMax)
        return false;
    std::memcpy(dst, bytes.constData(), size_t(bytes.size()));
    dst[bytes.size()] = '\0';
    return true;
}

} // namespace

void prepareThread()
{
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t size = AltStackSize + page;
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    // A guard page below, so that a handler that overruns the stack faults instead of
    // writing over whatever lies beneath.
    ::mprotect(memory, page, PROT_NONE);
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = static_cast<char *>(memory) + page;
    ss.ss_size = AltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(memory, size);
        return;
    }
    t_altStack.memory = memory;
    t_altStack.size = size;
}

bool install(const QString &dumpFolder, const QStringList &boxCommand)
{
    if (boxCommand.size() > MaxBoxArgs)
        return false;
    if (!copyText(g_folder, QDir::cleanPath(dumpFolder)))
        return false;
    g_boxArgc = 0;
    for (const QString &arg : boxCommand) {
        if (!copyText(g_boxArgStore[g_boxArgc], arg))
            return false;
        g_boxArgv[g_boxArgc] = g_boxArgStore[g_boxArgc];
        ++g_boxArgc;
    }

    const time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;

    // backtrace() loads its unwinder on first use, which may allocate: do it here.
    void *warm[2];
    ::backtrace(warm, 2);

    // The calling (main) thread's alternate stack; every other thread gets its own when it
    // starts (see pthread_create below).
    stack_t current;
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) {
        stack_t ss;
        ss.ss_sp = g_altStack;
        ss.ss_size = sizeof g_altStack;
        ss.ss_flags = 0;
        ::sigaltstack(&ss, nullptr);
    }

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onCrash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;

    const std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate)
        g_previousTerminate = previous;
    return ok;
}

} // namespace ZubCrash

// sigaltstack is per thread, and a thread that overflows its stack can only report from an
// alternate one. The program's threads come from many places (QThread, the C++ library, Qt's
// own helpers), so the one place they all pass through is wrapped: each new thread prepares
// its alternate stack before it runs. The sanitizers wrap pthread_create themselves and keep
// alternate stacks of their own, so their builds leave it alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUB_CRASH_WRAP_THREADS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZUB_CRASH_WRAP_THREADS 0
#endif
#endif
#ifndef ZUB_CRASH_WRAP_THREADS
#define ZUB_CRASH_WRAP_THREADS 1
#endif

#if ZUB_CRASH_WRAP_THREADS
namespace {

struct ThreadStart
{
    void *(*routine)(void *);
    void *arg;
};

void *startWithAltStack(void *p)
{
    const ThreadStart start = *static_cast<ThreadStart *>(p);
    std::free(p);
    ZubCrash::prepareThread();
    return start.routine(start.arg);
}

using CreateFunction = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

CreateFunction realCreate()
{
    static const CreateFunction real = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

} // namespace

extern "C" int pthread_create(pthread_t *__restrict thread, const pthread_attr_t *__restrict attr,
                              void *(*routine)(void *), void *__restrict arg) noexcept
{
    const CreateFunction real = realCreate();
    if (!real)
        return EAGAIN;
    auto *start = static_cast<ThreadStart *>(std::malloc(sizeof(ThreadStart)));
    if (!start)
        return real(thread, attr, routine, arg);
    start->routine = routine;
    start->arg = arg;
    const int result = real(thread, attr, startWithAltStack, start);
    if (result != 0)
        std::free(start);
    return result;
}
#endif
