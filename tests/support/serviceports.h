#pragma once
// The simulated service as a program of its own, on ports chosen at run time, so that a test
// that starts it runs beside any other run and beside a client the user has open.

#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace zubtest {

// Ports nobody listens on right now, all held at once so that no two are the same. They are
// free again when this returns, for the service program to take.
inline QList<int> freePorts(int n)
{
    QList<int> ports;
    std::vector<std::unique_ptr<QTcpServer>> held;
    for (int k = 0; k < n; ++k) {
        held.push_back(std::make_unique<QTcpServer>());
        ports << (held.back()->listen(QHostAddress::LocalHost, 0) ? held.back()->serverPort() : -1);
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
