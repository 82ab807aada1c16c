/*
 * Defines the constructor, which only passes the parent on.
 */
#include "logger.h"

Logger::Logger(QObject *parent) : QObject(parent) {}
