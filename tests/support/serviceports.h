#pragma once
// The simulated service as a program of its own, on ports chosen at run time, so that a test
// that starts it runs beside any other run and beside a client the user has open.

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace zubtest {

// Ports nobody listens on right now, all held at once so that no two are the same. They are
// free again when this returns, for the service program to take. They are taken below the
// system's range for outgoing connections where there is room: a port from that range, freed
// when a test stops its service to start it again, can meanwhile be taken by any connection
// that another test opens, and the second start then finds it in use.
inline QList<int> freePorts(int n)
{
    int outgoingLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        outgoingLow = QString::fromLatin1(range.readAll())
                          .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                          .value(0)
                          .toInt();
    const int low = 10000;
    QList<int> ports;
    std::vector<std::unique_ptr<QTcpServer>> held;
    for (int k = 0; k < n; ++k) {
        held.push_back(std::make_unique<QTcpServer>());
        bool listening = false;
        for (int tries = 0; !listening && outgoingLow - low > 1000 && tries < 200; ++tries)
            listening = held.back()->listen(QHostAddress::LocalHost,
                                            quint16(QRandomGenerator::global()->bounded(low, outgoingLow)));
        if (!listening)
            listening = held.back()->listen(QHostAddress::LocalHost, 0);
        ports << (listening ? held.back()->serverPort() : -1);
    }
    return ports;
}

// The service program's options for four ports: trade, quote (and quote list), log, update.
inline QStringList servicePortOptions(const QList<int> &ports)
{
    return {QStringLiteral("--trade-port"),  QString::number(ports.value(0)), QStringLiteral("--quote-port"),
            QString::number(ports.value(1)), QStringLiteral("--log-port"),    QString::number(ports.value(2)),
            QStringLiteral("--update-port"), QString::number(ports.value(3))};
}

// A program started by a test that ends with the test: killed when the test process goes, also
// when ctest ends it at its time-out.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != m_test) // the test ended before the signal was asked for
            ::_exit(1);
    }

private:
    const pid_t m_test = ::getpid();
};

} // namespace zubtest
