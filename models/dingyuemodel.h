#ifndef DINGYUEMODEL_H
#define DINGYUEMODEL_H

#include "zubmodels_global.h"

#include <QList>
#include <QObject>
#include <QString>

// One entry of the subscription (watch) list. Member names are the attribute names of the
// subscription file.
class ZUBMODELS_EXPORT DingYueModel : public QObject
{
    Q_OBJECT

public:
    explicit DingYueModel(QObject *parent = nullptr);

    // Writes Index, Name, Market, Code and Visable as one debug message.
    void Debug();

    bool Visable = false;
    int Index = 0;
    QString Market;
    QString MarketTr;
    QString Code;
    QString CodeTr;
    QString TypeTr;
    QString Name;
};

// One group of the subscription list. It does not own ChildList or its entries.
struct ZUBMODELS_EXPORT DingYueParent
{
    DingYueParent() = default;

    // Writes Index, Name and Visable as one debug message; the entries are not written.
    void Debug();

    bool Visable = false;
    int Index = 0;
    QString Name;
    QList<DingYueModel *> *ChildList = nullptr;
};

#endif // DINGYUEMODEL_H
