#pragma once

#include <QProcessEnvironment>

// A child process that is meant to fault: under AddressSanitizer the signal must reach the
// program's own crash handler, not the sanitizer's.
inline void leaveFaultsToTheProgram(QProcessEnvironment *env)
{
    const QString options = env->value(QStringLiteral("ASAN_OPTIONS"));
    env->insert(QStringLiteral("ASAN_OPTIONS"), (options.isEmpty() ? QString() : options + QLatin1Char(':')) +
                                                    QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"));
}
