#ifndef VAKUSERINFO_H
#define VAKUSERINFO_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The account profile. The property order (name second) differs from the member order (amount
// second, name fifth); the View follows the member order.
class ZUBMODELS_EXPORT VakUserInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double amount MEMBER amount)
    Q_PROPERTY(QString sex MEMBER sex)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString idcard MEMBER idcard)
    Q_PROPERTY(int type MEMBER type)
    Q_PROPERTY(QString bank MEMBER bank)
    Q_PROPERTY(QString bankaccount MEMBER bankaccount)
    Q_PROPERTY(QString bankholder MEMBER bankholder)
    Q_PROPERTY(QString bankbranch MEMBER bankbranch)
    Q_PROPERTY(QString city MEMBER city)
    Q_PROPERTY(QString province MEMBER province)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakUserInfo(QObject *source = nullptr);

    QString username;
    double amount = 0.0;
    QString sex;
    QString phone;
    QString name;
    QString address;
    QString email;
    QString idcard;
    int type = -1; // 1 ordinary, 2 demo account; -1 until a reply sets it
    QString bank;
    QString bankaccount;
    QString bankholder;
    QString bankbranch;
    QString city;
    QString province;
};

class ZUBMODELS_EXPORT VakUserInfoView
{
public:
    VakUserInfoView() = default;

    // A null record leaves the View as it was.
    void toView(VakUserInfo *info);

    QString username;
    double amount = 0.0;
    QString sex;
    QString phone;
    QString name;
    QString address;
    QString email;
    QString idcard;
    int type = 0;
    QString bank;
    QString bankaccount;
    QString bankholder;
    QString bankbranch;
    QString city;
    QString province;
};

#endif // VAKUSERINFO_H
