#ifndef VAKOUTFLOW_H
#define VAKOUTFLOW_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The reply of a withdrawal request. The server's key "operator" is renamed to "Operator" in
// the reply text before filling.
class ZUBMODELS_EXPORT VakOutflow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int __v MEMBER __v)
    Q_PROPERTY(QString _id MEMBER _id)
    Q_PROPERTY(double amount MEMBER amount)
    Q_PROPERTY(QString created MEMBER created)
    Q_PROPERTY(QString Operator MEMBER Operator)
    Q_PROPERTY(QString payee MEMBER payee)
    Q_PROPERTY(QString payer MEMBER payer)
    Q_PROPERTY(int type MEMBER type)

public:
    // The source is only the parent.
    explicit VakOutflow(QObject *source = nullptr);

    int __v = 0;
    QString _id;
    double amount = 0.0;
    QString created;
    QString Operator;
    QString payee;
    QString payer;
    int type = 0;
};

class ZUBMODELS_EXPORT VakOutflowView
{
public:
    VakOutflowView() = default;

    // A null record leaves the View as it was.
    void toView(VakOutflow *outflow);

    int __v = 0;
    QString _id;
    double amount = 0.0;
    QString created;
    QString Operator;
    QString payee;
    QString payer;
    int type = 0;
};

#endif // VAKOUTFLOW_H
