#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ZubTest {

// Calls `handler` with the next modal window or popup that opens (also one shown while the test
// waits in a nested loop), then stops looking. With `ready`, only once the window is ready for it:
// a window that reads in nested loops after it is shown cannot finish them while the handler runs
// on top of them.
class ModalHandler : public QObject
{
public:
    explicit ModalHandler(std::function<void(QWidget *)> handler, std::function<bool(QWidget *)> ready = {})
        : handler(std::move(handler)), ready(std::move(ready))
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
        if (!w || !w->isVisible() || done || (ready && !ready(w)))
            return;
        done = true;
        timer.stop();
        handler(w);
    }

    std::function<void(QWidget *)> handler;
    std::function<bool(QWidget *)> ready;
    QTimer timer;
    bool done = false;
};

} // namespace ZubTest
