#include "accountformat.h"

QString formatMoney(double value)
{
    QString text = QStringLiteral("%1").arg(value, 0, 'f', 5);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}
