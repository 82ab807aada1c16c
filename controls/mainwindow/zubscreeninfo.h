#ifndef ZUBSCREENINFO_H
#define ZUBSCREENINFO_H

#include "zubcontrols_global.h"

#include <QObject>
#include <QRect>

// What the main window knows of the desktop: the primary screen's full and available
// geometry and the number of screens. Screen objects belong to the user-interface thread,
// so they are read only there; worker threads get a copy through changed().
struct ZUBCONTROLS_EXPORT ZubScreenState
{
    QRect geometry;  // full geometry of the primary screen
    QRect available; // its area without task bars
    int count = 0;   // screens attached
};

class ZUBCONTROLS_EXPORT ZubScreenInfo : public QObject
{
    Q_OBJECT
public:
    // The one object, made on first use; call it first on the user-interface thread.
    static ZubScreenInfo *instance();

    // User-interface thread.
    ZubScreenState current() const;

    // Test seam: a desktop of this shape in place of the real one until cleared.
    void setOverride(const ZubScreenState &state);
    void clearOverride();

signals:
    // The desktop changed shape (screens added or removed, a resolution changed).
    void changed();

private:
    explicit ZubScreenInfo(QObject *parent = nullptr);
    void watchScreen(class QScreen *screen);

    bool overridden = false;
    ZubScreenState overrideState;
};

#endif // ZUBSCREENINFO_H
