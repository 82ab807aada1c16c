#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>

// A program a test starts writes its undefined-behaviour reports to its standard error: the UBSan
// runtime of a GCC build takes no report file of its own (AddressSanitizer's and ThreadSanitizer's
// reports go to the files scripts/test names). Where a test keeps a program's standard error to
// itself, it hands the text over here; under scripts/test's sanitizer runs (ZUB_SANITIZER_REPORTS
// names their report folder) it is kept there, so that the run counts the reports in it.
inline void keepChildStderr(const QByteArray &text, const QString &program)
{
    const QString folder = qEnvironmentVariable("ZUB_SANITIZER_REPORTS");
    if (folder.isEmpty() || text.isEmpty())
        return;
    QFile f(QStringLiteral("%1/stderr.%2.%3").arg(folder, program).arg(QCoreApplication::applicationPid()));
    if (f.open(QIODevice::Append))
        f.write(text);
}

inline void keepChildStderrFile(const QString &path, const QString &program)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        keepChildStderr(f.readAll(), program);
}
