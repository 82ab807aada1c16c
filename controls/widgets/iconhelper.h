#ifndef ICONHELPER_H
#define ICONHELPER_H

#include "zubcontrols_global.h"

#include <QChar>
#include <QFont>
#include <QObject>

class QAbstractButton;
class QAction;
class QLabel;

// Holds the icon font of the resource tree; every title-bar glyph of the client (close,
// minimise, maximise, restore, menu, lock, the message-box mark and the edition mark) is
// one character of it, set as the text of a label, button or action.
class ZUBCONTROLS_EXPORT IconHelper : public QObject
{
    Q_OBJECT
public:
    static IconHelper *Instance();

    // Sets the font at the given point size on the target and the glyph as its text.
    void SetIcon(QLabel *lab, QChar c, int size = 10);
    void SetIcon(QAbstractButton *btn, QChar c, int size = 10);
    void SetIcon(QAction *action, QChar c, int size = 10);

    // The family the icon font registered, empty when it could not be registered.
    QString family() const { return iconFontFamily; }

private:
    explicit IconHelper(QObject *parent = nullptr);

    static IconHelper *_instance;
    QFont iconFont;
    QString iconFontFamily;
};

#endif // ICONHELPER_H
