#ifndef VAKLOGMODEL_H
#define VAKLOGMODEL_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// One record of the operation log as a record object.
class ZUBMODELS_EXPORT VakLogModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString user MEMBER user)
    Q_PROPERTY(int type MEMBER type)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString addon MEMBER addon)
    Q_PROPERTY(QString system MEMBER system)
    Q_PROPERTY(QString version MEMBER version)

public:
    // The source is only the parent.
    explicit VakLogModel(QObject *source = nullptr);

    QString user;
    int type = 0; // a VakLogType value
    QString title;
    QString content;
    QString addon;
    QString system;
    QString version;
};

// One record of the operation log as it waits in the upload queue.
class ZUBMODELS_EXPORT VakLogModelView
{
public:
    VakLogModelView() = default;

    // A null record leaves the View as it was.
    void toView(VakLogModel *log);
    // The record as one line: "用户:..;类型:..;标题:..;内容:..;添加时间:..;系统ID:..;版本:..;".
    QString toText() const;

    QString user;
    int type = -1;
    QString title;
    QString content;
    QString addon = QStringLiteral("1970-1-1 00:00:00");
    QString system;
    QString version;
};

#endif // VAKLOGMODEL_H
