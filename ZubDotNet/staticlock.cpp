#include "staticlock.h"

StaticLock::StaticLock(QObject *parent) : QObject(parent) {}

// Made when the library is loaded and kept for the life of the process.
StaticLock *zubStaticLock = new StaticLock(nullptr);
