#ifndef HTTPANSWER_H
#define HTTPANSWER_H

// For tests that ask the simulated service with cpp-httplib's client directly.

#include <httplib.h>

#include <QtTest>

#include <string>

// A request that must be answered: one that got no reply (refused, timed out on a loaded
// machine) fails the test with the client's error, instead of crashing on the empty result.
#define ZUB_VERIFY_ANSWERED(result)                                                                                    \
    QVERIFY2(bool(result), ("no reply: " + httplib::to_string((result).error())).c_str())

#endif // HTTPANSWER_H
