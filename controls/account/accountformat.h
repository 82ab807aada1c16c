#ifndef ACCOUNTFORMAT_H
#define ACCOUNTFORMAT_H

// Texts and table items shared by the account pages.

#include "zubcontrols_global.h"

#include <QDateTime>
#include <QString>

class QTableWidgetItem;

// An amount as the report and the fund flow show it: fixed notation with five decimals,
// trailing zeros and then a trailing point removed, locale-independent
// (100 -> "100", 12.5 -> "12.5", 0.123456 -> "0.12346").
ZUBCONTROLS_EXPORT QString formatMoney(double value);

// A new table item with the text centred both ways; the caller (or the table) owns it.
ZUBCONTROLS_EXPORT QTableWidgetItem *newCenteredItem(const QString &text);

// A server time "yyyy-MM-ddThh:mm:ss.zzzZ" (UTC) as local time; invalid when the text is not one.
ZUBCONTROLS_EXPORT QDateTime parseServerTime(const QString &text);

#endif // ACCOUNTFORMAT_H
