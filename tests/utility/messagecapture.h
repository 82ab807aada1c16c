#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt message while alive, so a test can check what was logged, or that nothing
// was (QTest::ignoreMessage can only check that something was). Messages come from whichever
// thread logs them (a window's worker threads log while a test drives it), so the list is kept
// under a lock. One capture at a time.
class MessageCapture
{
public:
    MessageCapture()
    {
        QMutexLocker lock(&mutex());
        messages().clear();
        previous() = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous());
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList captured() const
    {
        QMutexLocker lock(&mutex());
        return messages();
    }

private:
    // Function-local statics outlive every capture: a thread still inside the handler while the
    // capture ends finds them in place.
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker lock(&mutex());
        messages().append(text);
    }
};

#endif // MESSAGECAPTURE_H
