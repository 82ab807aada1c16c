#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

namespace ZubTest {

// Records, while it lives, every Qt message that reports a fault of a style text or a layout (an
// unknown property such as "nborder-radius" from a literal backslash-n, an unreadable colour or
// sheet, a widget put into a second layout), and hands every message on to the handler before
// it, so the test's output still shows them. A normal session of a screen records nothing.
class StyleWarningWatch
{
public:
    StyleWarningWatch()
    {
        QMutexLocker lock(&mutex());
        found().clear();
        previous() = qInstallMessageHandler(&StyleWarningWatch::handler);
    }
    ~StyleWarningWatch()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous());
    }
    StyleWarningWatch(const StyleWarningWatch &) = delete;
    StyleWarningWatch &operator=(const StyleWarningWatch &) = delete;

    QStringList warnings() const
    {
        QMutexLocker lock(&mutex());
        return found();
    }

    // The text is (or holds, as a program's standard error does) a style-text or layout fault.
    static bool isFault(const QString &text)
    {
        static const QRegularExpression fault(
            QStringLiteral("Unknown property|QCssParser|Could not parse (application )?stylesheet|"
                           "QLayout|QGridLayout|QBoxLayout|QFormLayout|QWidget::setLayout|wrong parent"));
        return fault.match(text).hasMatch();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        QtMessageHandler next;
        {
            QMutexLocker lock(&mutex());
            if (isFault(text))
                found().append(text);
            next = previous();
        }
        if (next)
            next(type, context, text);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &found()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

} // namespace ZubTest
