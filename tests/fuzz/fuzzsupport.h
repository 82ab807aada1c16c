// Shared by the fuzz targets: one application object for the whole run, made on first use,
// and the fuzz input as text the way the client receives it (UTF-8 bytes, NUL bytes kept).
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace zubfuzz {

inline QCoreApplication *app()
{
    static int argc = 1;
    static char name[] = "zub-fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Debug lines of every input would cost more than the parsing itself.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        new QCoreApplication(argc, argv); // lives for the whole process, as the fuzzer does
    }
    return QCoreApplication::instance();
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
}

} // namespace zubfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
