#ifndef VAKBOOKS_H
#define VAKBOOKS_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// One entry of the fund flow. `amount` is a double end to end, so cents survive on large sums.
class ZUBMODELS_EXPORT VakBooks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString remark MEMBER remark)
    Q_PROPERTY(int type MEMBER type)
    Q_PROPERTY(double amount MEMBER amount)
    Q_PROPERTY(QString created MEMBER created)
    Q_PROPERTY(double balance MEMBER balance)

public:
    // The source is only the parent.
    explicit VakBooks(QObject *source = nullptr);

    QString id;
    QString remark;
    int type = 0; // a BooksType code
    double amount = 0.0;
    QString created;
    double balance = 0.0;
};

class ZUBMODELS_EXPORT VakBooksView
{
public:
    VakBooksView() = default;

    // Copies every field; a balance below -0.0000009 shows as 0.0. A null record leaves the
    // View as it was.
    void toView(VakBooks *books);

    QString id;
    QString remark;
    int type = 0;
    double amount = 0.0;
    QString created;
    double balance = 0.0;
};

#endif // VAKBOOKS_H
