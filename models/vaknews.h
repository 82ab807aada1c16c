#ifndef VAKNEWS_H
#define VAKNEWS_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// One notice.
class ZUBMODELS_EXPORT VakNews : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString _id MEMBER _id)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString created MEMBER created)
    Q_PROPERTY(QString createtime MEMBER createtime)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString updated MEMBER updated)

public:
    // The source is only the parent.
    explicit VakNews(QObject *source = nullptr);

    QString _id;
    QString content;
    QString created;
    QString createtime;
    QString title;
    QString updated;
};

class ZUBMODELS_EXPORT VakNewsView
{
public:
    VakNewsView() = default;

    // A null record leaves the View as it was.
    void toView(VakNews *news);

    QString _id;
    QString content;
    QString created;
    QString createtime;
    QString title;
    QString updated;
};

#endif // VAKNEWS_H
