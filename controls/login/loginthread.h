#ifndef LOGINTHREAD_H
#define LOGINTHREAD_H

#include "zubcontrols_global.h"

#include <QString>
#include <QThread>

// Runs one password login of the client core off the user-interface thread. The owner
// fills the two fields, starts the thread once and receives the result through
// ExecuteEnd (0 success, otherwise the code that ZubCommon::getLoinErrorCodeDesc explains).
class ZUBCONTROLS_EXPORT LoginThread : public QThread
{
    Q_OBJECT
public:
    explicit LoginThread(QObject *parent = nullptr);

    QString userName;
    QString password;

signals:
    void ExecuteEnd(int loginCode);

protected:
    void run() override;
};

#endif // LOGINTHREAD_H
