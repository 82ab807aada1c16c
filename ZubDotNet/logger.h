/*
 * Declares an exported QObject subclass with only a parent-taking constructor.
 */
#ifndef LOGGER_H
#define LOGGER_H

#include "zubdotnet_global.h"

#include <QObject>

class ZUBDOTNET_EXPORT Logger : public QObject
{
    Q_OBJECT
public:
    explicit Logger(QObject *parent = nullptr);
};

#endif // LOGGER_H
