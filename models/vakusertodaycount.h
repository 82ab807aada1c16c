#ifndef VAKUSERTODAYCOUNT_H
#define VAKUSERTODAYCOUNT_H

#include "zubmodels_global.h"

#include <QObject>

// Today's trading summary of the account.
class ZUBMODELS_EXPORT VakUserTodayCount : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(double bet MEMBER bet)
    Q_PROPERTY(double profit MEMBER profit)
    Q_PROPERTY(double hold MEMBER hold)

public:
    // The source is only the parent.
    explicit VakUserTodayCount(QObject *source = nullptr);

    int count = 0;
    double bet = 0.0;
    double profit = 0.0;
    double hold = 0.0;
};

class ZUBMODELS_EXPORT VakUserTodayCountView
{
public:
    VakUserTodayCountView() = default;

    // A null record leaves the View as it was.
    void toView(VakUserTodayCount *count);

    int count = 0;
    double bet = 0.0;
    double profit = 0.0;
    double hold = 0.0;
};

#endif // VAKUSERTODAYCOUNT_H
