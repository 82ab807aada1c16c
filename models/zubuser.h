#ifndef ZUBUSER_H
#define ZUBUSER_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The user of the login attempt in progress.
class ZUBMODELS_EXPORT ZubUser : public QObject
{
    Q_OBJECT

public:
    explicit ZubUser(QObject *parent = nullptr);

    QString UserName;
    QString Password;
};

// The credentials of the last successful login, used again when the token is renewed.
struct ZUBMODELS_EXPORT HQClientUser
{
    HQClientUser() = default;

    QString UserName;
    QString Password;
};

#endif // ZUBUSER_H
