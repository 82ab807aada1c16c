#ifndef ZUBIPPORT_H
#define ZUBIPPORT_H

#include "zubmodels_global.h"

#include <QString>

// One server line: its display name and the three base URLs.
struct ZUBMODELS_EXPORT ZubIPPort
{
    ZubIPPort() = default;

    QString ServiceDesc;
    QString TradeUrl;
    QString QouteUrl;
    QString QouteListUrl;
};

#endif // ZUBIPPORT_H
