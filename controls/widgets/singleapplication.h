#ifndef SINGLEAPPLICATION_H
#define SINGLEAPPLICATION_H

#include "zubcontrols_global.h"

#include <QApplication>
#include <QSharedMemory>

class QTimer;

// The application object of a program that runs once. The first instance owns a named
// shared-memory segment and polls it every second; a later instance finds the segment,
// reports isRunning() and leaves a message there, which the first instance announces with
// messageAvailable(). Segment: byte 0 is "0" (nothing waiting) or "1" (a message follows
// as UTF-8 up to the first zero byte).
class ZUBCONTROLS_EXPORT SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &uniqueKey);
    ~SingleApplication() override;

    bool isRunning();
    bool sendMessage(const QString &message);

    bool notify(QObject *receiver, QEvent *event) override;

    // Size of the segment this process created; room for the marker and any message the
    // client sends.
    static constexpr int SegmentSize = 4096;

public slots:
    void checkForMessage();

signals:
    void messageAvailable(QString message);

private:
    bool _isRunning;
    QSharedMemory sharedMemory;
    QTimer *pollTimer = nullptr;
};

#endif // SINGLEAPPLICATION_H
