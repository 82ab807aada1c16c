#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ZubTest {

// Calls `handler` with the next modal window or popup that opens (also one shown while the test
// waits in a nested loop), then stops looking.
class ModalHandler : public QObject
{
public:
    explicit ModalHandler(std::function<void(QWidget *)> handler) : handler(std::move(handler))
    {
        connect(&timer, &QTimer::timeout, this, &ModalHandler::poll);
        timer.start(20);
    }
    bool handled() const { return done; }

private:
    void poll()
    {
        QWidget *w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || done)
            return;
        done = true;
        timer.stop();
        handler(w);
    }

    std::function<void(QWidget *)> handler;
    QTimer timer;
    bool done = false;
};

} // namespace ZubTest
