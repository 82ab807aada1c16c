#ifndef PQPUSHBUTTON_H
#define PQPUSHBUTTON_H

#include "zubcontrols_global.h"

#include <QPushButton>

// A push button that can be selected: each press toggles the selection and the look. The
// trading screens keep their mode, cycle and tab buttons in groups, store their own number
// in `value` and read `selected` on clicked(). Theme 0 is the dark tab look (14 px 黑体,
// optional minimum size), 1 the blue and 2 the amber look; other themes keep their style sheet.
class ZUBCONTROLS_EXPORT PQPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PQPushButton(QWidget *parent = nullptr);

    bool selectable;
    bool selected;
    int value;
    int minWidth;
    int minHeight;
    int theme;

signals:
    void ClickedButtonSingnal(PQPushButton *sender);

public slots:
    void ClickedButton();
    void SetSelected(bool _value);
    void ClickedButtonSlot();

private:
    QString sizeStyle() const;
};

// The same selectable button without font and size parts and without logging; the library
// keeps it for screens that put an icon on the button.
class ZUBCONTROLS_EXPORT PQPushButtonIcon : public QPushButton
{
    Q_OBJECT
public:
    explicit PQPushButtonIcon(QWidget *parent = nullptr);

    bool selectable;
    bool selected;
    int theme;

signals:
    void ClickedButtonSingnal(PQPushButtonIcon *sender);

public slots:
    void ClickedButton();
    void SetSelected(bool _value);
    void ClickedButtonSlot();
};

// A flat text button of the main window's menu row: white text, teal when selected.
class ZUBCONTROLS_EXPORT PTextButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PTextButton(QWidget *parent = nullptr);

    bool selectable;
    bool selected;

public slots:
    void ClickedButton();
    void SetSelected(bool _value);
};

#endif // PQPUSHBUTTON_H
