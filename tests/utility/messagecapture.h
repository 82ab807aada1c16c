#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QStringList>
#include <QtGlobal>

// Collects every Qt message while alive, so a test can check that nothing was logged
// (QTest::ignoreMessage can only check that something was).
class MessageCapture
{
public:
    MessageCapture()
    {
        messages().clear();
        previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }
    QStringList captured() const { return messages(); }

private:
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text) { messages().append(text); }
    QtMessageHandler previous;
};

#endif // MESSAGECAPTURE_H
