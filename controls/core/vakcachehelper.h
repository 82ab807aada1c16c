#ifndef VAKCACHEHELPER_H
#define VAKCACHEHELPER_H

#include "zubcontrols_global.h"

#include "vakorder.h"
#include "vakqoutesimple.h"
#include "vakuserinfo.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

// An idle cache thread: it holds a user, a token and maps of quotes and orders, and its
// thread body does nothing. The main window stops it at shutdown with the others.
class ZUBCONTROLS_EXPORT VakCacheHelper : public QThread
{
    Q_OBJECT

public:
    static VakCacheHelper *Instance;

    explicit VakCacheHelper(QObject *parent = nullptr);

    void stop();

    // The stored value, or an empty one.
    VakUserInfoView getUser() const;
    QString getToken() const;
    VakQouteSimpleView getQoute(const QString &market, const QString &code) const;
    VakOrderDataView getOrder(const QString &orderId) const;

protected:
    void run() override;

private:
    mutable QMutex mutex;
    std::atomic<bool> running{false};
    VakUserInfoView user;
    QString token;
    QMap<QString, VakQouteSimpleView> qoutes; // keyed "%1_%2" of market and code
    QMap<QString, VakOrderDataView> orders;   // keyed by order id
};

#endif // VAKCACHEHELPER_H
