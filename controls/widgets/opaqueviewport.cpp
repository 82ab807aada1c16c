#include "opaqueviewport.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QVariant>

namespace {

// The style sheet style turns the filling off while it polishes a widget (and a view's
// viewport while it polishes the view), so the filling is turned back on once the polishing in
// hand is over.
class BackgroundFiller : public QObject
{
public:
    BackgroundFiller(QWidget *widget, QObject *alsoWatched) : QObject(widget), m_widget(widget)
    {
        widget->installEventFilter(this);
        if (alsoWatched)
            alsoWatched->installEventFilter(this);
        fill();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::ChildPolished:
            if (!m_pending) {
                m_pending = true;
                QMetaObject::invokeMethod(this, [this] { fill(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void fill()
    {
        m_pending = false;
        const QBrush brush = m_widget->palette().brush(m_widget->backgroundRole());
        if (brush.style() == Qt::SolidPattern && brush.isOpaque() && !m_widget->autoFillBackground())
            m_widget->setAutoFillBackground(true);
    }

    QWidget *m_widget;
    bool m_pending = false;
};

void keep(QWidget *widget, QObject *alsoWatched)
{
    static const char kKept[] = "zubKeptOpaque";
    if (!widget || widget->property(kKept).toBool())
        return;
    widget->setProperty(kKept, true);
    new BackgroundFiller(widget, alsoWatched);
}

} // namespace

void keepOpaque(QWidget *widget)
{
    keep(widget, nullptr);
}

void keepViewportOpaque(QAbstractScrollArea *area)
{
    if (area)
        keep(area->viewport(), area);
}
