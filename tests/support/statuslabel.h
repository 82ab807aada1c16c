#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace ZubTest {

// What a status label says, as the user reads it: without the line breaks the page put
// between its phrases.
inline QString statusText(const QLabel *label)
{
    return QString(label->text()).remove(QLatin1Char('\n'));
}

// The lines a word-wrapped label draws its plain text in, as it breaks them in its room.
inline QStringList statusLines(const QLabel *label)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal width = label->contentsRect().width();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return lines;
}

} // namespace ZubTest
