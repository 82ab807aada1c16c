/*
 * Keeps one application-wide watcher of the desktop's shape. It re-emits changed() whenever a
 * screen is added or removed, the primary screen changes, or any screen's geometry or available
 * area changes. current() reads the primary screen live unless a test override is set.
 */
#include "zubscreeninfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

ZubScreenInfo *ZubScreenInfo::instance()
{
    // Made once and parented to the application object, so it is deleted along with it.
    static ZubScreenInfo *info = new ZubScreenInfo(qApp);
    return info;
}

ZubScreenInfo::ZubScreenInfo(QObject *parent) : QObject(parent)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application nothing is watched, and changed() only fires from the override
    // calls.
    if (!app)
        return;
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ZubScreenInfo::changed);
    connect(app, &QGuiApplication::screenRemoved, this, &ZubScreenInfo::changed);
    // A screen added later is watched before the change is announced.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watchScreen(screen);
        emit changed();
    });
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watchScreen(screen);
}

void ZubScreenInfo::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ZubScreenInfo::changed);
    connect(screen, &QScreen::availableGeometryChanged, this, &ZubScreenInfo::changed);
}

ZubScreenState ZubScreenInfo::current() const
{
    // While an override is set, the real screens are not read at all.
    if (overridden)
        return overrideState;
    ZubScreenState state;
    state.count = QGuiApplication::screens().size();
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        state.geometry = primary->geometry();
        state.available = primary->availableGeometry();
    }
    return state;
}

void ZubScreenInfo::setOverride(const ZubScreenState &state)
{
    overridden = true;
    overrideState = state;
    emit changed();
}

void ZubScreenInfo::clearOverride()
{
    overridden = false;
    emit changed();
}
