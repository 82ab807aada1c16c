#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Crash reports for the start-up program. A handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT (abort, qFatal, a failed assertion and, through the terminate handler, an uncaught C++
// exception) runs on an alternate stack of the failing thread and uses only async-signal-safe calls: it writes a text
// report (process and thread id, signal, fault address, instruction pointer, backtrace, memory map) to
// "<folder>/yyyy-MM-dd hh.mm.ss.dmp", then starts a separate process that shows the crash box
// (no window can be opened from a signal handler), waits for it and ends the process with the
// signal.
namespace ZubCrash {

// Windows exception codes for the faults the signals stand for, as the crash box shows them:
// access violation (SIGSEGV, SIGBUS), illegal instruction (SIGILL), integer division by zero
// (SIGFPE), fatal application exit (SIGABRT); 0 for any other signal.
quint32 exceptionCode(int signal);
// The code the box shows for an uncaught C++ exception (the abort that std::terminate ends in).
quint32 uncaughtExceptionCode();

// "yyyy-MM-dd hh.mm.ss.dmp" for a local time.
QString dumpFileName(const QDateTime &localTime);

QString boxTitle();
// Text of the crash box: code and address in lower-case hexadecimal without prefix or padding.
QString boxText(quint32 code, quint64 address);

// Installs the handler for the calling process. Reports go to dumpFolder (created at crash
// time when missing). boxCommand is the program and its leading arguments; the handler starts
// it with two more arguments, the code and the address in hexadecimal. Returns false when the
// texts are too long for the handler's fixed buffers or a signal could not be set.
bool install(const QString &dumpFolder, const QStringList &boxCommand);

// Gives the calling thread an alternate signal stack of its own when it has none, so that a
// stack overflow in it can still be reported. Every thread started through pthread_create
// calls it as it starts; a thread made some other way may call it itself.
void prepareThread();

} // namespace ZubCrash
