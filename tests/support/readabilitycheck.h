#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QWidget;

namespace ZubTest {

// A text/background colour pair that the product's look fixes for one widget: the check
// does not report its contrast.
struct ReadabilityException
{
    QString objectName;
    QColor text;
    QColor background;
};

// Renders the (shown) widget and reports every visible piece of text a user cannot read:
// contrast under 3:1 against the pixels behind it (menu pictures too), text wider than its room
// (each label, button and table cell, the tile frame's strips counted), elided, shortened with
// "…" before it was set, or covered by a neighbour the layout laid over it, a chart's axis label
// covered by the text of its cursor while the pointer is not over the plot, and a placeholder
// drawn like typed text. A text counts as seen only as far as every parent up to the window (a
// scroll area's viewport too) leaves it on screen: text partly out of view is cut (in a scroll
// area, at the position the area stands in, unless it is a line of a list that goes on past the
// edge), text wholly scrolled out of a scroll area is left to checkInView. Each entry names the widget's object name and the measured figure; an empty list
// means the screen is readable. Elisions the product's look makes on purpose are listed, with
// their reasons, in the check itself.
QStringList checkReadability(QWidget *widget, const QList<ReadabilityException> &exceptions = {});

// Reports each named widget (found by object name under `root`) that is not shown whole on screen
// as it stands, without scrolling: missing, hidden, or cut by its parents up to the window, a
// scroll area's viewport included. For the texts and controls a screen must show at once.
QStringList checkInView(QWidget *root, const QStringList &objectNames);

// The look the start-up program gives every window: the application style sheet and the
// palette "#F0F0F0", for as long as the object lives.
class ApplicationStyle
{
public:
    ApplicationStyle();
    ~ApplicationStyle();
    ApplicationStyle(const ApplicationStyle &) = delete;
    ApplicationStyle &operator=(const ApplicationStyle &) = delete;
};

// Grabs the widget; when ZUB_RENDER_DIR is set, also writes it there as <name>.png.
QImage renderScreen(QWidget *widget, const QString &name);

} // namespace ZubTest

// Exception lists can be columns of a test's data table.
Q_DECLARE_METATYPE(ZubTest::ReadabilityException)

// Fails the current test with the list of readability problems of the widget (each problem is
// also logged on its own line, since a long failure message is cut short).
#define ZUB_VERIFY_READABLE(widget, ...)                                                                               \
    do {                                                                                                               \
        const QStringList zubProblems = ZubTest::checkReadability((widget), ##__VA_ARGS__);                            \
        for (const QString &zubProblem : zubProblems)                                                                  \
            qWarning("unreadable: %s", qUtf8Printable(zubProblem));                                                    \
        QVERIFY2(zubProblems.isEmpty(), qPrintable(zubProblems.join(QLatin1Char('\n'))));                              \
    } while (0)

// Fails the current test when one of the named widgets is not whole on screen without scrolling.
#define ZUB_VERIFY_IN_VIEW(widget, names)                                                                              \
    do {                                                                                                               \
        const QStringList zubHidden = ZubTest::checkInView((widget), (names));                                         \
        QVERIFY2(zubHidden.isEmpty(), qPrintable(zubHidden.join(QLatin1Char('\n'))));                                  \
    } while (0)
