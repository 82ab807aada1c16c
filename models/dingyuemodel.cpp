/*
 * Debug helpers that print the identifying fields of a subscription entry and of a subscription
 * group.
 */
#include "dingyuemodel.h"

#include <QDebug>

DingYueModel::DingYueModel(QObject *parent) : QObject(parent) {}

void DingYueModel::Debug()
{
    qDebug() << "Index:" << Index << "Name:" << Name << "Market:" << Market << "Code:" << Code << "Visable:" << Visable;
}

void DingYueParent::Debug()
{
    qDebug() << "Index:" << Index << "Name:" << Name << "Visable:" << Visable;
}
