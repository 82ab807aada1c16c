#include "vaklogmodel.h"

VakLogModel::VakLogModel(QObject *source) : QObject(source) {}

void VakLogModelView::toView(VakLogModel *log)
{
    if (!log)
        return;
    user = log->user;
    type = log->type;
    title = log->title;
    content = log->content;
    addon = log->addon;
    system = log->system;
    version = log->version;
}

QString VakLogModelView::toText() const
{
    // One multi-argument arg() call: a "%1" inside a value is not substituted again.
    return QStringLiteral("用户:%1;类型:%2;标题:%3;内容:%4;添加时间:%5;系统ID:%6;版本:%7;")
        .arg(user, QString::number(type), title, content, addon, system, version);
}
