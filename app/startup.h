#pragma once

#include "sharememoryuitility.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class SingleApplication;

// The log channel every log line is published into (key set first thing in main).
extern ShareMemoryUitility logShareMemory;
// The application folder without a trailing "/".
extern QString appDir;

// Runtime files the entry program's folder needs, relative to the program's folder ("./...").
// Empty on Linux, where the libraries and the platform plug-in come from the system.
extern QStringList startupRuntimeFiles;

// The start-up file step: copies the runtime files one folder up when missing there and
// replaces the entry program from the update file. "./" is the program's folder, "../" its
// parent. Does nothing when enabled is false.
void prepareStartupFiles(bool enabled);

// Qt message handler: standard error and the log channel, by message type.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
// One operation-log record with the version, the system and the desktop size.
void logSystemInfo();

// The entry program's token (a deployment setting).
QString entryToken();

// The crash box is shown by a separate process of the program: "<program> --crash-box <code> <address>".
bool isCrashBoxCall(int argc, char **argv);
int crashBoxMain(int argc, char **argv);

// The whole start-up from process start to the end of the event loop. runMainWindow opens
// the main window after a successful login and returns the event loop's result.
int startupMain(int argc, char **argv, const std::function<int(SingleApplication &)> &runMainWindow);
