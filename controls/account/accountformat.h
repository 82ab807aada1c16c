#ifndef ACCOUNTFORMAT_H
#define ACCOUNTFORMAT_H

// Texts shared by the account pages.

#include "zubcontrols_global.h"

#include <QString>

// An amount as the report and the fund flow show it: fixed notation with five decimals,
// trailing zeros and then a trailing point removed, locale-independent
// (100 -> "100", 12.5 -> "12.5", 0.123456 -> "0.12346").
ZUBCONTROLS_EXPORT QString formatMoney(double value);

#endif // ACCOUNTFORMAT_H
