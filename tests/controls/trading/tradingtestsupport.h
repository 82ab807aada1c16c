#ifndef TRADINGTESTSUPPORT_H
#define TRADINGTESTSUPPORT_H

// Shared by the tests of the trading screens: the simulated trading service on an ephemeral
// port of 127.0.0.1 as the client's one server line, a logged-in client, the client's clock
// following the service's clock (frozen, or live with orders moving on by themselves), orders
// bought through the client core, and readers of the request log.

#include "modalhandler.h"
#include "readabilitycheck.h"

#include <simservice/simserver.h>
#include <simservice/tradingservice.h>

#include <vakpricethread.h>
#include <vakusertoken.h>
#include <zubclock.h>
#include <zubcommon.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tradingtest {

// The start-up program's style sheet and palette, for pictures that look like the client.
using AppStyle = ZubTest::ApplicationStyle;

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// A Wednesday morning in Shanghai: every simulated market is open.
inline qint64 weekdayMorning()
{
    return QDateTime(QDate(2026, 12, 9), QTime(10, 0)).toMSecsSinceEpoch();
}

// One service for the whole test program: the client core keeps its server lines for the life
// of the process. The service's clock stands still unless a test moves it, and the client's
// clock reads the service's, so countdowns and expiries move only when the test says. A live
// service's clock runs from clockMs and its orders confirm and settle by themselves.
struct Service
{
    QTemporaryDir appDir;
    std::unique_ptr<sim::LocalService> local;

    bool start(qint64 clockMs = weekdayMorning(), bool live = false)
    {
        sim::TradingOptions options;
        options.clockMs = clockMs;
        options.frozenClock = !live;
        options.startTicker = live;
        options.tickerIntervalMs = 50;
        options.tokenLifetimeSec = 30 * 24 * 3600;
        local = std::make_unique<sim::LocalService>(options);
        if (!appDir.isValid() || !local->isRunning())
            return false;
        followServiceClock();
        ZubCommon *common = ZubCommon::Instance;
        common->applicationDir = appDir.path();
        common->AddHQService(local->tradeBase(), QStringLiteral("测试线路"), local->quoteBase(), local->quoteBase());
        auto *token = new VakUserToken(nullptr);
        token->access_token = local->token();
        common->installUserToken(token);
        // Decimals of every instrument, as the trading screen loads them.
        for (int mode = 0; mode <= 3; ++mode)
            common->getVakModeList(mode);
        return true;
    }

    void stop()
    {
        ZubClock::setSource(ZubClock::Source());
        local.reset();
    }

    // The client's clock reads the service's again (after a test put its own in place).
    void followServiceClock()
    {
        sim::TradingService *svc = &local->service();
        ZubClock::setSource([svc] { return svc->nowMs(); });
    }

    // A scripted reply for the next `times` requests of a path.
    void reply(const std::string &method, const std::string &path, const std::string &body, int times = 1)
    {
        sim::Reply r;
        r.body = body;
        r.times = times;
        server().pushReply(method, path, r);
    }

    sim::TradingService &svc() { return local->service(); }
    sim::SimServer &server() { return local->server(); }

    // Moves the service's clock (and with it the client's) and lets the orders move on.
    void advance(qint64 ms) { svc().advance(ms); }

    // An order through the client core; its id, empty when the service refused it.
    QString buy(int mode, int direction, const QString &money = QStringLiteral("100"),
                const QString &cycle = QStringLiteral("60"), const QString &market = QStringLiteral("FX"),
                const QString &code = QStringLiteral("EURUSD"))
    {
        return ZubCommon::Instance->getOrderBuyReturnId(svc().tradeId(mode, market, code), direction, money, cycle);
    }

    // The order as the service shows it.
    QJsonObject order(const QString &id) const { return local->service().order(id); }

    // Requests whose path is exactly `path`, or begins with it when prefix is set.
    std::vector<sim::RecordedRequest> requestsTo(const std::string &path, bool prefix = false) const
    {
        std::vector<sim::RecordedRequest> out;
        for (const sim::RecordedRequest &r : local->server().requests())
            if (prefix ? r.path.rfind(path, 0) == 0 : r.path == path)
                out.push_back(r);
        return out;
    }
    int countTo(const std::string &path, bool prefix = false) const { return int(requestsTo(path, prefix).size()); }

    // Feeds the service's price of an instrument into the client's price cache, as the price
    // poller would.
    void feedPrice(const QString &market, const QString &code, double price)
    {
        svc().setPrice(market, code, price);
        ZubCommon::Instance->getQouteDataLastList({ZubCommon::buildCode(market, code)});
    }
};

using ModalHandler = ZubTest::ModalHandler;

// A confirmation has read the server time and its figure once shown: its OK is on.
inline bool confirmationReady(QWidget *confirmation)
{
    auto *ok = confirmation->findChild<QAbstractButton *>(QStringLiteral("pushButtonOK"));
    return ok && ok->isEnabled();
}

// Calls `handler` with the next confirmation once it has read its figures: while it reads, a
// handler that waited would hold the reads up in their nested loops.
class ConfirmationHandler : public ModalHandler
{
public:
    explicit ConfirmationHandler(std::function<void(QWidget *)> handler)
        : ModalHandler(std::move(handler), confirmationReady)
    {
    }
};

// A click (or a double click) as the window system delivers it, at `at` in the target: the events
// queue up before any is handled, so whatever a click opens modally, or a request's wait, meets the
// events behind it, and a window that a modal one blocks does not take them.
inline void queueClick(QWidget *target, const QPoint &at, bool twice = false)
{
    QWidget *top = target->window();
    QWindow *window = top->windowHandle();
    const QPointF local = target->mapTo(top, at);
    const QPointF global = target->mapToGlobal(at);
    QList<QEvent::Type> types{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    if (twice)
        types << QEvent::MouseButtonDblClick << QEvent::MouseButtonRelease;
    for (QEvent::Type type : types) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QCoreApplication::postEvent(window, new QMouseEvent(type, local, local, global, Qt::LeftButton, held,
                                                            Qt::NoModifier, Qt::MouseEventSynthesizedByApplication));
    }
}

inline void queueClick(QWidget *target, bool twice = false)
{
    queueClick(target, target->rect().center(), twice);
}

// What a window shows, for a failure message: a message box's title and text, else the
// window's class, name, title and the texts of its labels.
inline QString windowTexts(const QWidget *w)
{
    if (auto *box = qobject_cast<const QMessageBox *>(w))
        return QStringLiteral("message box \"%1|%2\"").arg(box->windowTitle(), box->text());
    QStringList labels;
    for (const QLabel *label : w->findChildren<QLabel *>())
        if (label->isVisibleTo(w) && !label->text().isEmpty())
            labels << label->text();
    return QStringLiteral("%1 %2 \"%3\" [%4]")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), w->windowTitle(), labels.join(", "));
}

// Answers every message box that opens while it lives, also one opened in a nested loop, and
// keeps what each said: a sale that went wrong says so in one, and nobody else would close it.
class MessageBoxes : public QObject
{
public:
    MessageBoxes()
    {
        connect(&timer, &QTimer::timeout, this, &MessageBoxes::poll);
        timer.start(20);
    }
    const QStringList &shown() const { return texts; }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << windowTexts(box);
        box->accept();
    }

    QTimer timer;
    QStringList texts;
};

// Bounds the modal loops a test runs into: a modal window or popup still open after `limitMs`
// fails the test, naming the window and what it shows, and is closed. A window that nobody
// answers then ends the test at once instead of holding it in the window's loop until ctest
// stops the whole program.
class ModalDeadline : public QObject
{
public:
    explicit ModalDeadline(int limitMs = 20000) : limitMs(limitMs)
    {
        connect(&timer, &QTimer::timeout, this, &ModalDeadline::poll);
        timer.start(100);
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (w != open || !w) {
            open = w;
            since.start();
            return;
        }
        if (since.elapsed() < limitMs)
            return;
        open = nullptr;
        const QString what = QStringLiteral("%1 stayed open %2 ms without an answer; closed it")
                                 .arg(windowTexts(w))
                                 .arg(since.elapsed());
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }

    const int limitMs;
    QTimer timer;
    QPointer<QWidget> open;
    QElapsedTimer since;
};

// A user's double click: two clicks queued at once, so the second reaches the widget while the
// first one's slot may still run (in a modal dialog or a request's wait).
inline void postDoubleClick(QWidget *widget)
{
    const QPointF pos = QPointF(widget->rect().center());
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, pos, Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

// A user's double click as the window system delivers it: press and release, then the second
// press as a double-click event and its release, each handled before the next. (QTest's
// mouseDClick gives a widget the double-click event alone.)
inline void doubleClick(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
}

// A press the user makes once the screen answered the one before: past the double-click interval
// counted from that answer, so that it is not the second click of a double click. With `twice`,
// a double click.
inline void nextPress(QWidget *button, bool twice = false)
{
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    if (twice)
        doubleClick(button);
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

// The process-wide price poller is started by the first quote list shown; the client stops it
// once, at shutdown, and so does a test program that showed one.
inline void stopPricePoller()
{
    VakPriceThread::Instance->stop();
    VakPriceThread::Instance->wait(25000);
}

// Colour pairs the forms give explicitly: white text on the falling-price green of the cancel
// and buy-down buttons, of the order dialog's price and of the quote list's price cells in a
// falling market, and white on the teal of the kit's selected play-type and period buttons.
inline QList<ZubTest::ReadabilityException> tradingColourPairs()
{
    const QColor white(255, 255, 255);
    const QColor green(134, 187, 55);
    const QColor teal(57, 173, 152);
    return {{QStringLiteral("pushButtonCancel"), white, green}, {QStringLiteral("pushButtonBuy_die"), white, green},
            {QStringLiteral("labelNowPrice"), white, green},    {QStringLiteral("tableWidget"), white, green},
            {QStringLiteral("frameBtns"), white, teal},         {QStringLiteral("frameChartBtns"), white, teal}};
}

template <typename T> T *part(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("missing child %s", name);
    return child;
}

} // namespace tradingtest

#endif // TRADINGTESTSUPPORT_H
