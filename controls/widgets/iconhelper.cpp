#include "iconhelper.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>

IconHelper *IconHelper::_instance = nullptr;

IconHelper *IconHelper::Instance()
{
    if (!_instance) {
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        if (!_instance)
            _instance = new IconHelper(qApp);
    }
    return _instance;
}

IconHelper::IconHelper(QObject *) : QObject(qApp)
{
    // Always a child of the application object, so it lives until the process ends.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/image/fontawesome-webfont.ttf"));
    if (id >= 0)
        iconFontFamily = QFontDatabase::applicationFontFamilies(id).value(0);
    if (!iconFontFamily.isEmpty())
        iconFont = QFont(iconFontFamily);
}

void IconHelper::SetIcon(QLabel *lab, QChar c, int size)
{
    // Without a registered font the target keeps its own font and still gets the glyph.
    if (!iconFontFamily.isEmpty()) {
        iconFont.setPointSize(size);
        lab->setFont(iconFont);
    }
    lab->setText(c);
}

void IconHelper::SetIcon(QAbstractButton *btn, QChar c, int size)
{
    if (!iconFontFamily.isEmpty()) {
        iconFont.setPointSize(size);
        btn->setFont(iconFont);
    }
    btn->setText(c);
}

void IconHelper::SetIcon(QAction *action, QChar c, int size)
{
    if (!iconFontFamily.isEmpty()) {
        iconFont.setPointSize(size);
        action->setFont(iconFont);
    }
    action->setText(c);
}
