/*
 * Gives three push-button classes a selection state shown through style sheets. Each picks a sheet
 * by theme and by stateColumn, which folds selectable and selected into one column; a press
 * toggles selected, restyles the button and, for PQPushButton and PQPushButtonIcon, emits
 * ClickedButtonSingnal with the button. PQPushButton and PTextButton log each press.
 */
#include "pqpushbutton.h"

#include "zubcommon.h"

namespace {

// Style sheets by theme and state: [theme][0 not selectable, 1 selected, 2 not selected].
// Theme 0 carries "%1" for the size part.
const char *const kButtonStyles[3][3] = {
    {"QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; font: 14px \"黑体\";"
     "background-color: rgb(43, 52, 53);border-style: none;border: 5px;%1}",
     "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white;font: 14px \"黑体\"; "
     "background-color: rgb(57, 173, 152);border-style: none;border: 5px;%1}",
     "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; font: 14px \"黑体\";"
     "background-color: rgb(43, 52, 53);border-style: none;border: 5px;%1}"},
    {"QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; "
     "background-color: rgb(28, 74, 109);border-style: none;border: 5px;}",
     "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
     "background-color: rgb(57, 173, 152);border-style: none;border: 5px;}",
     "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
     "background-color: rgb(49, 57, 60);border-style: none;border: 5px;}"},
    {"QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; "
     "background-color: rgb(251, 189, 8);border-style: none;border: 5px;}",
     "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
     "background-color: rgb(57, 173, 152);border-style: none;border: 5px;}",
     "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
     "background-color: rgb(49, 57, 60);border-style: none;border: 5px;}"},
};

// Theme 0 of the icon button: no font and size parts.
const char *const kIconTheme0[3] = {
    "QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; "
    "background-color: rgb(43, 52, 53);border-style: none;border: 5px;}",
    "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
    "background-color: rgb(57, 173, 152);border-style: none;border: 5px;}",
    "QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
    "background-color: rgb(43, 52, 53);border-style: none;border: 5px;}",
};

// Text-button sheets, by state column: fully transparent backgrounds, so only the text colour
// shows the state.
const char *const kTextButtonStyles[3] = {
    "QPushButton:hover{background-color: rgba(57, 173, 152, 0);color: rgb(27, 143, 112);}QPushButton{color: white; "
    "background-color: rgba(65, 62, 59, 0);height:25px;font:14px '宋体';border-style: none;border: 5px;}",
    "QPushButton:hover{background-color: rgba(27, 143, 112, 0);color: rgb(27, 143, 112);}QPushButton{color: rgb(57, "
    "173, 152); background-color: rgba(57, 173, 152,0);height:25px;font:14px '宋体';border-style: none;border: 5px;}",
    "QPushButton:hover{background-color: rgba(27, 143, 112,0);color: rgb(27, 143, 112);}QPushButton{color: white; "
    "background-color: rgba(65, 62, 59,0);height:25px;font:14px '宋体';border-style: none;border: 5px;}",
};

// A button that takes no clicks (its page waits for the network, say) says so: its text greys
// and a selected one's teal darkens, still readable on the dark panel.
QString withDisabledLook(const QString &style, bool selected)
{
    // Appended last so the disabled rule is part of the same sheet; a selectable, selected button
    // gets the darker teal background.
    return style + (selected ? QStringLiteral("QPushButton:disabled{color: rgb(190, 190, 190); "
                                              "background-color: rgb(36, 96, 85);}")
                             : QStringLiteral("QPushButton:disabled{color: rgb(140, 140, 140);}"));
}

int stateColumn(bool selectable, bool selected)
{
    // A button that is not selectable always takes column 0, whatever selected holds; otherwise
    // true gives 1 and false 2.
    if (!selectable)
        return 0;
    return selected ? 1 : 2;
}

void logPress(const QString &title, const QAbstractButton *button)
{
    // Logging is skipped while no ZubCommon instance exists; the entry reads objectName:text.
    if (ZubCommon::Instance)
        ZubCommon::Instance->AppenToLog(title, button->objectName() + ":" + button->text(), VakLogUserOperation);
}

} // namespace

// A minimum width or height of -1 adds no size rule to the sheet.
PQPushButton::PQPushButton(QWidget *parent)
    : QPushButton(parent), selectable(true), selected(false), value(-1), minWidth(-1), minHeight(-1), theme(0)
{
    // Both slots run on pressed, in this order, so the state flips on mouse-down rather than on
    // release.
    connect(this, &QPushButton::pressed, this, &PQPushButton::ClickedButtonSlot);
    connect(this, &QPushButton::pressed, this, &PQPushButton::ClickedButton);
    // Applies the unselected sheet at once so the button is styled before any press.
    SetSelected(selected);
    setFlat(false);
}

QString PQPushButton::sizeStyle() const
{
    QString s;
    // minWidth 80 with minHeight -1 gives "min-width: 80px;"; both negative give an empty string,
    // so theme 0's %1 vanishes.
    if (minWidth >= 0)
        s += QStringLiteral("min-width: %1px;").arg(minWidth);
    if (minHeight >= 0)
        s += QStringLiteral("min-height: %1px;").arg(minHeight);
    return s;
}

void PQPushButton::SetSelected(bool _value)
{
    selected = _value;
    // An out-of-range theme records the state but keeps the current sheet.
    if (theme < 0 || theme > 2)
        return;
    QString style = QString::fromUtf8(kButtonStyles[theme][stateColumn(selectable, selected)]);
    // Only theme 0's sheets have a %1 to fill; size settings take effect at the next SetSelected.
    if (theme == 0)
        style = style.arg(sizeStyle());
    setStyleSheet(withDisabledLook(style, selectable && selected));
}

void PQPushButton::ClickedButton()
{
    // Toggles from the current state, so a non-selectable button still flips selected but keeps
    // column 0's look.
    selected = !selected;
    SetSelected(selected);
    logPress(tr("点击按钮"), this);
    emit ClickedButtonSingnal(this);
}

void PQPushButton::ClickedButtonSlot() {}

PQPushButtonIcon::PQPushButtonIcon(QWidget *parent) : QPushButton(parent), selectable(true), selected(false), theme(0)
{
    connect(this, &QPushButton::pressed, this, &PQPushButtonIcon::ClickedButtonSlot);
    connect(this, &QPushButton::pressed, this, &PQPushButtonIcon::ClickedButton);
    SetSelected(selected);
    setFlat(false);
}

void PQPushButtonIcon::SetSelected(bool _value)
{
    selected = _value;
    const int column = stateColumn(selectable, selected);
    // Theme 0 uses the icon sheets without size rules; icon sheets get no disabled rule, and an
    // out-of-range theme leaves the sheet as it was.
    if (theme == 0)
        setStyleSheet(QString::fromUtf8(kIconTheme0[column]));
    else if (theme == 1 || theme == 2)
        setStyleSheet(QString::fromUtf8(kButtonStyles[theme][column]));
}

void PQPushButtonIcon::ClickedButton()
{
    // No log entry here, unlike PQPushButton.
    selected = !selected;
    SetSelected(selected);
    emit ClickedButtonSingnal(this);
}

void PQPushButtonIcon::ClickedButtonSlot() {}

PTextButton::PTextButton(QWidget *parent) : QPushButton(parent), selectable(true), selected(false)
{
    // Only ClickedButton reacts to a press; the text button emits no signal of its own.
    connect(this, &QPushButton::pressed, this, &PTextButton::ClickedButton);
    SetSelected(selected);
}

void PTextButton::SetSelected(bool _value)
{
    selected = _value;
    // One sheet set for every text button; there is no theme.
    setStyleSheet(QString::fromUtf8(kTextButtonStyles[stateColumn(selectable, selected)]));
}

void PTextButton::ClickedButton()
{
    selected = !selected;
    SetSelected(selected);
    logPress(tr("点击按钮"), this);
}
