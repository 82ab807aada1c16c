#include "applicationlook.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

namespace ApplicationLook {

namespace {

// A style sheet that forces a text colour sets the placeholder colour of the line edits it
// reaches to that same colour, and sets it again on every polish; this filter dims it back
// after each such change.
class PlaceholderDimmer : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Polish || t == QEvent::PaletteChange || t == QEvent::StyleChange) {
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                dim(edit);
        }
        return false;
    }

    static void dim(QLineEdit *edit)
    {
        QPalette p = edit->palette();
        bool changed = false;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor wanted = placeholderFor(p.color(group, QPalette::Text));
            if (p.color(group, QPalette::PlaceholderText) != wanted) {
                p.setColor(group, QPalette::PlaceholderText, wanted);
                changed = true;
            }
        }
        if (changed)
            edit->setPalette(p);
    }
};

QPointer<PlaceholderDimmer> g_dimmer;

} // namespace

QColor placeholderFor(const QColor &text)
{
    QColor c = text;
    c.setAlpha((text.alpha() + 1) / 2);
    return c;
}

QString styleSheet()
{
    QFile css(QStringLiteral(":/image/blackblack.css"));
    if (!css.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(css.readAll());
}

QPalette palette()
{
    QPalette p(QColor(QStringLiteral("#F0F0F0")));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::PlaceholderText, placeholderFor(p.color(group, QPalette::Text)));
    return p;
}

void apply(QApplication *app)
{
    if (!g_dimmer) {
        g_dimmer = new PlaceholderDimmer(app);
        app->installEventFilter(g_dimmer);
    }
    app->setStyleSheet(styleSheet());
    app->setPalette(palette());
}

} // namespace ApplicationLook
