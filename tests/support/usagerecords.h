#ifndef USAGERECORDS_H
#define USAGERECORDS_H

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects, while alive, the operation-log records the client writes: each record is also
// written as a debug line ("用户:...;类型:...;标题:<title>;内容:<content>;..."), from any thread.
class UsageRecords
{
public:
    UsageRecords()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&UsageRecords::handler);
    }
    ~UsageRecords() { qInstallMessageHandler(previous()); }

    // How many records carry exactly this title and content.
    int count(const QString &title, const QString &content) const
    {
        const QString wanted = QStringLiteral("标题:%1;内容:%2;").arg(title, content);
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(wanted) ? 1 : 0;
        return n;
    }
    QString all() const
    {
        QMutexLocker lock(&mutex());
        return lines().filter(QStringLiteral("标题:")).join(QLatin1Char('\n'));
    }

private:
    static QStringList &lines()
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
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(QStringLiteral("标题:"))) {
            QMutexLocker lock(&mutex());
            lines().append(text);
        }
        if (previous())
            previous()(type, context, text);
    }
};

#endif // USAGERECORDS_H
