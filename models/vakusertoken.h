#ifndef VAKUSERTOKEN_H
#define VAKUSERTOKEN_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The reply of the login request, kept while the user is logged in.
class ZUBMODELS_EXPORT VakUserToken : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString access_token MEMBER access_token)
    Q_PROPERTY(int expires_in MEMBER expires_in)
    Q_PROPERTY(QString user_id MEMBER user_id)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakUserToken(QObject *source = nullptr);

    QString access_token;
    int expires_in = 0;
    QString user_id;
};

#endif // VAKUSERTOKEN_H
