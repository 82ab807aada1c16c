/*
 * Lays out a label's status text so it breaks only at commas. showStatus stores the text and the
 * label's original minimum height as dynamic properties and installs one filter per label. Both
 * showStatus and that filter call layOut, which rebuilds the shown lines and the minimum height
 * from those properties.
 */
#include "statusline.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QVariant>

namespace {

const char kTextProperty[] = "statusText";
const char kMinimumHeightProperty[] = "statusMinimumHeight";

bool isComma(QChar c)
{
    // Matches both the ASCII comma and the full-width comma used in Chinese text.
    return c == QLatin1Char(',') || c == QChar(0xFF0C);
}

// The text with a line break after those commas where the next phrase no longer fits.
QString laidOut(const QString &text, const QFontMetrics &metrics, int width)
{
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList lines;
    int start = 0;
    while (start < text.size()) {
        int end = start;
        while (end < text.size() && !isComma(text.at(end)))
            ++end;
        // The phrase keeps its comma; for example "ab,cd" gives "ab," then "cd", because mid clips
        // at the end of the text.
        const QString phrase = text.mid(start, end + 1 - start);
        // The first phrase always opens a line. A phrase wider than the width stays whole on its
        // own line.
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + phrase) <= width)
            lines.last() += phrase;
        else
            lines << phrase;
        start = end + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

void layOut(QLabel *label)
{
    const QString text = label->property(kTextProperty).toString();
    const QFontMetrics metrics = label->fontMetrics();
    const QString shown = laidOut(text, metrics, label->contentsRect().width() - 2 * label->margin());
    const int lines = shown.count(QLatin1Char('\n')) + 1;
    const int minimum = label->property(kMinimumHeightProperty).toInt();
    const QMargins margins = label->contentsMargins();
    // Several lines need their line spacing plus margins, but never less than the recorded
    // minimum; a single line restores that minimum.
    label->setMinimumHeight(lines > 1 ? qMax(minimum, lines * metrics.lineSpacing() + margins.top() + margins.bottom() +
                                                          2 * label->margin())
                                      : minimum);
    if (label->text() != shown)
        label->setText(shown);
}

class StatusLayout : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            layOut(static_cast<QLabel *>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void showStatus(QLabel *label, const QString &text)
{
    // The filter child marks a label that is already set up, so the original minimum height is
    // recorded only once, before layOut changes it.
    if (!label->findChild<StatusLayout *>(QString(), Qt::FindDirectChildrenOnly)) {
        label->setProperty(kMinimumHeightProperty, label->minimumHeight());
        label->installEventFilter(new StatusLayout(label));
    }
    label->setProperty(kTextProperty, text);
    layOut(label);
}
