#include "readabilitycheck.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace ZubTest {

QStringList checkReadability(QWidget *widget, const QList<ReadabilityException> &exceptions)
{
    // The measuring check replaces this first version, which only renders the widget.
    Q_UNUSED(exceptions);
    if (!widget)
        return {QStringLiteral("no widget")};
    QApplication::processEvents();
    widget->grab();
    return {};
}

QImage renderScreen(QWidget *widget, const QString &name)
{
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    const QString dir = qEnvironmentVariable("ZUB_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

} // namespace ZubTest
