/*
 * Constructs the notice record, which only takes its parent, and copies its six fields into the
 * plain View.
 */
#include "vaknews.h"

VakNews::VakNews(QObject *source) : QObject(source) {}

void VakNewsView::toView(VakNews *news)
{
    if (!news)
        return;
    _id = news->_id;
    content = news->content;
    created = news->created;
    createtime = news->createtime;
    title = news->title;
    updated = news->updated;
}
