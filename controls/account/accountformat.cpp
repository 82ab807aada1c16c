/*
 * Gives the account pages their money text, centred table items and server times converted to
 * local time.
 */
#include "accountformat.h"

#include <QTableWidgetItem>
#include <QTimeZone>

QString formatMoney(double value)
{
    QString text = QStringLiteral("%1").arg(value, 0, 'f', 5);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QTableWidgetItem *newCenteredItem(const QString &text)
{
    auto *item = new QTableWidgetItem();
    item->setData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
    item->setData(Qt::DisplayRole, text);
    return item;
}

QDateTime parseServerTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"));
    // The parsed value is tagged as UTC (offset zero) first, so toLocalTime shifts the clock
    // fields instead of reading them as local.
    time.setTimeZone(QTimeZone(0));
    return time.toLocalTime();
}
