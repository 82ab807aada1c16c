// The "die" scenario's failed assertion must stay in, whatever the build type.
#undef NDEBUG
#include <cassert>

#include "zubdriver.h"

#include "frmmain.h"
#include "logindialogsettings.h"
#include "pqpushbutton.h"
#include "quorinbtmcontrol.h"
#include "vakapis.h"
#include "vakbookscntrol.h"
#include "vakcichuandancontrol.h"
#include "vakhqtablelist.h"
#include "vakzhexiangthread.h"
#include "verifycontrol.h"
#include "zhexianchartcontrol.h"
#include "zubcommon.h"
#include "zubipport.h"

#include <chartdefs.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>

namespace {

QWidget *visibleTopLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

template <typename T> T *visibleChild(QWidget *root, const QString &name = QString())
{
    if (!root)
        return nullptr;
    for (T *c : root->findChildren<T *>(name))
        if (c->isVisible())
            return c;
    return nullptr;
}

// Clicks after the current tick has returned: a click may open a modal loop, inside which the
// next ticks must run.
void clickLater(QAbstractButton *button)
{
    QTimer::singleShot(0, button, &QAbstractButton::click);
}

volatile int g_never = 0;
volatile int g_bottom = -1;

// Each frame holds a page that the compiler cannot drop, so the stack runs out quickly.
__attribute__((noinline)) int deepen(int depth)
{
    if (depth == g_bottom)
        return 0;
    volatile char page[4096];
    page[0] = char(depth);
    page[sizeof page - 1] = char(depth);
    return deepen(depth + 1) + page[0] + page[sizeof page - 1];
}

// Not derived from std::exception: the application object survives those when an event
// handler throws them, and lets any other exception pass.
struct UnexpectedFailure
{
};

// The ways the program can die, each done where the way names it.
void dieBy(const QString &way)
{
    if (way == QLatin1String("thread-throw"))
        throw std::runtime_error("nobody catches this");
    if (way.endsWith(QLatin1String("throw")))
        throw UnexpectedFailure();
    if (way.endsWith(QLatin1String("qfatal")))
        qFatal("the driver gives up");
    if (way.endsWith(QLatin1String("abort")))
        std::abort();
    if (way.endsWith(QLatin1String("assert")))
        assert(g_never == 1);
    if (way.endsWith(QLatin1String("overflow")))
        deepen(0);
}

class DyingThread : public QThread
{
public:
    explicit DyingThread(const QString &way) : m_way(way) {}

protected:
    void run() override { dieBy(m_way); }

private:
    QString m_way;
};

} // namespace

ZubDriver::ZubDriver(QObject *parent) : QObject(parent)
{
    m_scenario = qEnvironmentVariable("ZUB_DRIVER", QStringLiteral("boxes"));
    if (m_scenario == QLatin1String("language"))
        m_step = -2;
    m_out = qEnvironmentVariable("ZUB_DRIVER_OUT", QDir::tempPath());
    QDir().mkpath(m_out);
    m_log.setFileName(QDir(m_out).filePath(QStringLiteral("driver.log")));
    m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    m_total.start();
    m_stepTime.start();
    m_timer = new QTimer(this);
    // A benchmark looks more often, so that its figures are not rounded up to a long tick.
    const int tick = qEnvironmentVariableIntValue("ZUB_DRIVER_TICK_MS");
    m_timer->setInterval(tick > 0 ? tick : 100);
    connect(m_timer, &QTimer::timeout, this, &ZubDriver::tick);
    QMetaObject::invokeMethod(m_timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    log(QStringLiteral("START %1").arg(m_scenario));
}

void ZubDriver::log(const QString &line)
{
    QTextStream(&m_log) << QString::number(QDateTime::currentMSecsSinceEpoch()) << ' ' << line << '\n';
    m_log.flush();
}

void ZubDriver::shot(QWidget *w, const QString &name)
{
    if (w)
        w->grab().save(QDir(m_out).filePath(name + QStringLiteral(".png")));
}

void ZubDriver::fail(const QString &why)
{
    log(QStringLiteral("FAIL ") + why);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shot(w, QStringLiteral("fail-") + w->metaObject()->className());
    QCoreApplication::exit(97);
}

void ZubDriver::pointAtTestService()
{
    if (m_pointed)
        return;
    const QString trade = qEnvironmentVariable("ZUB_DRIVER_TRADE_URL");
    const QString quote = qEnvironmentVariable("ZUB_DRIVER_QUOTE_URL");
    if (trade.isEmpty() || quote.isEmpty()) {
        m_pointed = true;
        return;
    }
    // The start-up registers the edition's line and sets the request addresses from it in one
    // go, before any event loop runs these ticks; until then there is nothing to replace.
    ZubIPPort *line = ZubCommon::Instance->getFirstHQService();
    if (!line)
        return;
    m_pointed = true;
    line->TradeUrl = trade;
    line->QouteUrl = quote;
    line->QouteListUrl = quote;
    VakAPIs::Instance->setServerUrl(trade);
    VakAPIs::Instance->setQouteServerUrl(quote);
    VakAPIs::Instance->setQouteListServerUrl(quote);
    VakAPIs::Instance->setLoggerUrl(qEnvironmentVariable("ZUB_DRIVER_LOG_URL"));
    frmMain::setUpdateListUrl(qEnvironmentVariable("ZUB_DRIVER_UPDATE_URL"));
    log(QStringLiteral("SERVICE ") + trade);
}

void ZubDriver::tick()
{
    if (m_inTick)
        return;
    m_inTick = true;
    pointAtTestService();
    static bool listening = false;
    if (!listening && qApp->metaObject()->indexOfSignal("messageAvailable(QString)") >= 0) {
        listening = true;
        QObject::connect(qApp, SIGNAL(messageAvailable(QString)), this, SLOT(onMessage(QString)));
    }
    static QSet<QWidget *> seen;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !seen.contains(w)) {
            seen.insert(w);
            log(QStringLiteral("WINDOW %1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
            // The client's own message boxes say why a step did not go on.
            if (w->inherits("frmMessageBox"))
                for (QLabel *label : w->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        log(QStringLiteral("TEXT ") + label->text());
        }
    }
    answerBoxes();
    if (m_scenario == QLatin1String("die"))
        die();
    // Nothing is sent before the client points at the test's service.
    if (m_pointed && m_scenario == QLatin1String("language") && m_step < 0)
        pickLanguage();
    else if (m_pointed && (m_scenario == QLatin1String("session") || m_scenario == QLatin1String("soak") ||
                           m_scenario == QLatin1String("recovery") || m_scenario == QLatin1String("idle") ||
                           m_scenario == QLatin1String("language") || m_scenario == QLatin1String("closing")))
        session();
    m_inTick = false;
}

bool ZubDriver::answerBoxes()
{
    bool any = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || box->property("zubAnswered").toBool())
            continue;
        box->setProperty("zubAnswered", true);
        any = true;
        log(QStringLiteral("BOX %1|%2").arg(box->windowTitle(), box->text()));
        shot(box, QStringLiteral("box"));
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            clickLater(ok);
        else
            QTimer::singleShot(0, box, &QDialog::reject);
    }
    return any;
}

// Once the login dialog shows (the program has set up its crash handling by then), the program
// dies the way ZUB_DRIVER_DIE names: throw, qfatal, abort, assert or overflow, in the user
// interface thread, or with the prefix "thread-" in a QThread of its own.
void ZubDriver::die()
{
    static bool done = false;
    if (done || !visibleTopLevel("LoginDialogBase"))
        return;
    done = true;
    const QString way = qEnvironmentVariable("ZUB_DRIVER_DIE");
    log(QStringLiteral("DIE ") + way);
    if (way.startsWith(QLatin1String("thread-"))) {
        auto *thread = new DyingThread(way);
        thread->start();
        return;
    }
    // From an event of the user-interface thread's loop, as a fault in a slot would.
    QTimer::singleShot(0, qApp, [way] { dieBy(way); });
}

// "language": picks English in the first login dialog's language menu; in the login dialog that
// comes next it notes which language the dialog checks and what the program's translators make
// of a message-box button, then goes on as the session (step 0) to the main window.
void ZubDriver::pickLanguage()
{
    const qint64 waited = m_stepTime.elapsed();
    QWidget *login = visibleTopLevel("LoginDialogBase");
    const QString ok = QCoreApplication::translate("frmMessageBox", "确定");
    if (m_step == -2) {
        if (!login) {
            if (waited > 120000)
                fail(QStringLiteral("waited for the login dialog"));
            return;
        }
        QAction *english = nullptr;
        for (QMenu *menu : login->findChildren<QMenu *>())
            for (QAction *action : menu->actions())
                if (!action->menu() && action->data().isValid() &&
                    LoginDialogSettings::GetLanguageFileName(action->data().toInt())
                        .endsWith(QLatin1String("/english.qm")))
                    english = action;
        if (!english)
            return fail(QStringLiteral("no English in the login dialog's language menu"));
        log(QStringLiteral("LANGUAGE_BEFORE ") + ok);
        log(QStringLiteral("LANGUAGE_PICKED %1").arg(english->data().toInt()));
        m_firstLogin = login;
        QTimer::singleShot(0, english, &QAction::trigger);
        m_step = -1;
        m_stepTime.restart();
        return;
    }
    // The first dialog is gone once its object is; then the start-up shows the next one.
    if (!m_firstLogin.isNull() || !login) {
        if (waited > 120000)
            fail(QStringLiteral("waited for the login dialog to come back"));
        return;
    }
    int checked = -1;
    for (QMenu *menu : login->findChildren<QMenu *>())
        for (QAction *action : menu->actions())
            if (action->isChecked() && action->data().isValid())
                checked = action->data().toInt();
    log(QStringLiteral("LANGUAGE_REOPENED checked=%1 ok=%2").arg(checked).arg(ok));
    m_step = 0;
    m_stepTime.restart();
}

void ZubDriver::onMessage(const QString &message)
{
    log(QStringLiteral("MESSAGE ") + message);
}

// One step of the session a tick; each step waits for what the person would wait for.
void ZubDriver::session()
{
    const qint64 waited = m_stepTime.elapsed();
    auto next = [this](const QString &marker) {
        log(marker);
        ++m_step;
        m_stepTime.restart();
    };
    // Each step's figure is what a quiet machine needs at most; a loaded or sanitizer build may
    // take several times as long, and the deadline is only there to end a step that never comes.
    auto timeout = [&](int msecs, const QString &what) {
        if (waited > qint64(msecs) * 4)
            fail(QStringLiteral("waited %1 ms for %2").arg(waited).arg(what));
    };
    const QString user = qEnvironmentVariable("ZUB_DRIVER_USER", QStringLiteral("demo"));
    const QString password = qEnvironmentVariable("ZUB_DRIVER_PASSWORD", QStringLiteral("demo123"));

    switch (m_step) {
    case 0: { // the login dialog: fill it in as a person would and log in
        QWidget *login = visibleTopLevel("LoginDialogBase");
        if (!login)
            return timeout(30000, QStringLiteral("the login dialog"));
        auto *name = visibleChild<QLineEdit>(login, QStringLiteral("lineEditUserName"));
        auto *pass = visibleChild<QLineEdit>(login, QStringLiteral("lineEditPassword"));
        auto *ok = visibleChild<QPushButton>(login, QStringLiteral("pushButtonOK"));
        if (!name || !pass || !ok)
            return timeout(5000, QStringLiteral("the login fields"));
        next(QStringLiteral("LOGIN_SHOWN"));
        shot(login, QStringLiteral("session-1-login"));
        name->setText(user);
        pass->setText(password);
        if (auto *code = visibleChild<QLineEdit>(login, QStringLiteral("lineEditVerify")))
            if (auto *verify = login->findChild<VerifyControl *>())
                code->setText(verify->getCode());
        clickLater(ok);
        log(QStringLiteral("LOGIN_CLICKED"));
        return;
    }
    case 1: { // the main window
        QWidget *main = visibleTopLevel("frmMain");
        if (!main)
            return timeout(30000, QStringLiteral("the main window"));
        next(QStringLiteral("MAIN_SHOWN"));
        if (m_scenario == QLatin1String("language")) {
            log(QStringLiteral("CLOSING"));
            m_step = 100;
            QTimer::singleShot(0, main, &QWidget::close);
        }
        return;
    }
    case 2: { // its chart has drawn the chosen instrument's history, not the placeholder series
        QWidget *main = visibleTopLevel("frmMain");
        auto *chart = visibleChild<ZheXianChartControl>(main);
        auto *quotes = visibleChild<VakHQTableList>(main);
        const QString chosen = quotes ? quotes->selectedAsset.code : QString();
        VakZheXiangThread *worker = chart ? chart->getWorker() : nullptr;
        if (!chart || chosen.isEmpty() || !worker || worker->getCode() != chosen || chart->getShownCount() == 0) {
            // What is missing, so that a run that gives up says where the chart stopped.
            QString missing = QStringLiteral("%1 chosen, nothing shown").arg(chosen);
            if (!chart)
                missing = QStringLiteral("no chart shown");
            else if (chosen.isEmpty())
                missing = QStringLiteral("no instrument chosen");
            else if (!worker)
                missing = QStringLiteral("%1 chosen, the chart has no worker").arg(chosen);
            else if (worker->getCode() != chosen)
                missing = QStringLiteral("%1 chosen, the chart on %2").arg(chosen, worker->getCode());
            return timeout(30000, QStringLiteral("the chart of the chosen instrument (%1)").arg(missing));
        }
        const double newest = chart->getShownTime().last();
        const bool fetched = Chart::hasValue(newest) && newest == worker->getTimeSeries().last();
        if (!fetched || !(chart->getShownPrice().last() > 0))
            return timeout(30000, QStringLiteral("the history of %1 in the chart").arg(chosen));
        // ZUB_DRIVER_PLAY_TYPE: the page of that play type is shown first, and its chart waited
        // for; then the positions tab is clicked, which lists that play type's positions (a
        // benchmark's positions bought in that play type).
        const QString playType = qEnvironmentVariable("ZUB_DRIVER_PLAY_TYPE");
        if (!playType.isEmpty()) {
            if (m_playTypeShown && !m_positionsListed && waited >= 3000) {
                auto *bottom = visibleChild<QuorinBtmControl>(main);
                for (auto *button : bottom ? bottom->findChildren<PQPushButton *>() : QList<PQPushButton *>()) {
                    if (button->isVisible() && button->value == FormBtnPositions) {
                        m_positionsListed = true;
                        log(QStringLiteral("POSITIONS_TAB"));
                        clickLater(button);
                        m_stepTime.restart();
                        return;
                    }
                }
                return timeout(30000, QStringLiteral("the positions tab"));
            }
            if (!m_playTypeShown) {
                const int type = playType.toInt();
                const QString text = ZubCommon::Instance->getPlayTypeDesc(type);
                for (auto *button : main->findChildren<PQPushButton *>()) {
                    if (button->isVisible() && button->value == type && button->text() == text) {
                        m_playTypeShown = true;
                        log(QStringLiteral("PLAY_TYPE ") + text);
                        clickLater(button);
                        m_stepTime.restart();
                        return;
                    }
                }
                return timeout(30000, QStringLiteral("the page of play type %1").arg(type));
            }
            if (!m_positionsListed || waited < 3000)
                return;
        }
        next(QStringLiteral("CHART_DRAWN ") + chosen);
        if (m_scenario == QLatin1String("closing")) {
            m_step = qEnvironmentVariable("ZUB_DRIVER_CLOSE_DURING") == QLatin1String("buy") ? 70 : 60;
        } else if (qEnvironmentVariable("ZUB_DRIVER_STOP") == QLatin1String("chart")) {
            m_step = 100;
            QTimer::singleShot(0, main, &QWidget::close);
        } else if (m_scenario == QLatin1String("idle")) {
            // Logged in and left alone: the driver stops looking, so that the client's idle
            // figures are its own.
            log(QStringLiteral("IDLE"));
            m_step = 100;
            m_timer->stop();
        }
        return;
    }
    case 3: { // let the chart fill, look at it, then buy "up"
        QWidget *main = visibleTopLevel("frmMain");
        if (waited < 3000)
            return;
        shot(main, QStringLiteral("session-2-main"));
        auto *buy = visibleChild<QPushButton>(main, QStringLiteral("pushButtonBuy_zhang"));
        if (!buy || !buy->isEnabled())
            return timeout(10000, QStringLiteral("the buy button"));
        next(QStringLiteral("BUY_CLICKED"));
        clickLater(buy); // opens the confirmation modally; the next ticks run inside it
        return;
    }
    case 4: { // the confirmation: look at it and confirm
        QWidget *dialog = visibleTopLevel("VakComfirmOrderDialog");
        if (!dialog)
            return timeout(10000, QStringLiteral("the order confirmation"));
        auto *ok = visibleChild<QPushButton>(dialog, QStringLiteral("pushButtonOK"));
        if (!ok || !ok->isEnabled())
            return timeout(10000, QStringLiteral("the confirmation's OK"));
        shot(dialog, QStringLiteral("session-3-confirm"));
        next(QStringLiteral("CONFIRM_CLICKED"));
        clickLater(ok);
        return;
    }
    case 5: { // the order is placed when the confirmation closes by itself
        if (visibleTopLevel("VakComfirmOrderDialog"))
            return timeout(30000, QStringLiteral("the order to be placed"));
        next(QStringLiteral("ORDER_PLACED"));
        return;
    }
    case 6: { // the order shows as an open position in the tab area
        QWidget *main = visibleTopLevel("frmMain");
        auto *tabs = visibleChild<QuorinBtmControl>(main);
        QTableWidget *table = tabs && tabs->ordersTable() ? visibleChild<QTableWidget>(tabs->ordersTable()) : nullptr;
        if (!table || table->rowCount() == 0)
            return timeout(60000, QStringLiteral("the open position"));
        next(QStringLiteral("ORDER_OPEN"));
        shot(main, QStringLiteral("session-4-open"));
        if (m_scenario == QLatin1String("soak"))
            m_step = 20;
        if (m_scenario == QLatin1String("recovery"))
            m_step = 40;
        return;
    }
    case 7: { // after expiry (the test moves the market's clock) it is among today's deals
        QWidget *main = visibleTopLevel("frmMain");
        auto *tabs = visibleChild<QuorinBtmControl>(main);
        if (!tabs)
            return timeout(5000, QStringLiteral("the tab area"));
        if (tabs->currentKind() != FormBtnTodayDeals) {
            if (waited < 5000)
                return; // let the positions refresh first
            for (PQPushButton *b : tabs->tabButtons())
                if (b->text() == QStringLiteral("当天成交") && b->isVisible())
                    clickLater(b);
            return timeout(20000, QStringLiteral("the today's deals tab"));
        }
        QTableWidget *table = tabs->ordersTable() ? visibleChild<QTableWidget>(tabs->ordersTable()) : nullptr;
        bool settled = false;
        for (int r = 0; table && r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem *item = table->item(r, c))
                    settled = settled || item->text().contains(QStringLiteral("赢")) ||
                              item->text().contains(QStringLiteral("损")) || item->text() == QStringLiteral("平");
        if (!settled) {
            // The table asks again on its own every 20 s; a tab click asks at once.
            if (waited > 0 && waited % 10000 < 100)
                for (PQPushButton *b : tabs->tabButtons())
                    if (b->text() == QStringLiteral("当天成交"))
                        clickLater(b);
            return timeout(120000, QStringLiteral("the settled order among today's deals"));
        }
        next(QStringLiteral("ORDER_SETTLED"));
        shot(main, QStringLiteral("session-5-settled"));
        return;
    }
    case 8: { // the fund flow shows the money the order took and paid
        QWidget *main = visibleTopLevel("frmMain");
        auto *books = visibleChild<VakBooksCntrol>(main);
        if (!books) {
            if (auto *button = visibleChild<QAbstractButton>(main, QStringLiteral("pushButtonLiuShui")))
                if (waited % 3000 < 100)
                    clickLater(button);
            return timeout(15000, QStringLiteral("the fund flow"));
        }
        if (!books->table() || books->table()->rowCount() == 0)
            return timeout(20000, QStringLiteral("fund-flow rows"));
        next(QStringLiteral("FUNDFLOW_SHOWN"));
        shot(main, QStringLiteral("session-6-fund-flow"));
        return;
    }
    case 9: { // done: close the main window, which ends the program
        QWidget *main = visibleTopLevel("frmMain");
        if (waited < 1000)
            return;
        next(QStringLiteral("CLOSING"));
        m_step = 100;
        if (main)
            QTimer::singleShot(0, main, &QWidget::close);
        return;
    }
    case 20: { // soak: leave the client alone with its open positions until told to stop
        QWidget *main = visibleTopLevel("frmMain");
        if (!main)
            return fail(QStringLiteral("the main window went away during the soak"));
        if (QFile::exists(QDir(m_out).filePath(QStringLiteral("stop")))) {
            log(QStringLiteral("CLOSING"));
            m_step = 100;
            QTimer::singleShot(0, main, &QWidget::close);
            return;
        }
        // The driver looks once a second while the client is left alone, so that its own work
        // stays out of the client's figures.
        m_timer->setInterval(1000);
        // Keep a position open: a minute after the last purchase (the shortest expiry), buy
        // again as in the session. Settled orders stay listed until the list is cleared, so
        // the list cannot tell.
        if (waited < 60000)
            return;
        log(QStringLiteral("BUY_AGAIN"));
        m_timer->setInterval(100);
        m_step = 3;
        return;
    }
    case 40: { // recovery: wait while the test takes the service away and brings it back
        QWidget *main = visibleTopLevel("frmMain");
        if (!main)
            return fail(QStringLiteral("the main window went away"));
        const QDir out(m_out);
        if (QFile::exists(out.filePath(QStringLiteral("stop")))) {
            log(QStringLiteral("CLOSING"));
            m_step = 100;
            QTimer::singleShot(0, main, &QWidget::close);
            return;
        }
        // What the user sees meanwhile: the network warning, once per time it comes up.
        auto *warning = main->findChild<QLabel *>(QStringLiteral("labelNetStatus"));
        const bool warned = warning && warning->isVisible();
        if (warned != m_warned) {
            m_warned = warned;
            log(warned ? QStringLiteral("WARNING_SHOWN ") + warning->text().trimmed()
                       : QStringLiteral("WARNING_GONE"));
        }
        // The user picks another trading mode while the service does not answer.
        if (QFile::exists(out.filePath(QStringLiteral("switch")))) {
            QFile::remove(out.filePath(QStringLiteral("switch")));
            for (PQPushButton *b : main->findChildren<PQPushButton *>())
                if (b->isVisible() && b->text() == QStringLiteral("短期")) {
                    log(QStringLiteral("PLAY_TYPE_SWITCHED"));
                    clickLater(b);
                    m_switched.start();
                }
        }
        // What the page shows a while later, the service still paused.
        if (m_switched.isValid() && m_switched.elapsed() > 8000) {
            m_switched.invalidate();
            auto *amounts = visibleChild<QComboBox>(main, QStringLiteral("comboBoxAmounts"));
            log(QStringLiteral("DURING_PAUSE amounts=%1").arg(amounts ? amounts->count() : -1));
        }
        if (!QFile::exists(out.filePath(QStringLiteral("go"))))
            return;
        QFile::remove(out.filePath(QStringLiteral("go")));
        next(QStringLiteral("SERVICE_BACK"));
        return;
    }
    case 41: { // without a restart or a click, the client trades again: warning gone, page filled
        QWidget *main = visibleTopLevel("frmMain");
        auto *warning = main ? main->findChild<QLabel *>(QStringLiteral("labelNetStatus")) : nullptr;
        auto *quotes = visibleChild<VakHQTableList>(main);
        auto *table = quotes ? quotes->findChild<QTableWidget *>(QStringLiteral("tableWidget")) : nullptr;
        int rows = 0;
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows += table->isRowHidden(r) ? 0 : 1;
        auto *amounts = visibleChild<QComboBox>(main, QStringLiteral("comboBoxAmounts"));
        auto *cycles = visibleChild<QComboBox>(main, QStringLiteral("comboBoxCycle"));
        auto *buy = visibleChild<QPushButton>(main, QStringLiteral("pushButtonBuy_zhang"));
        const bool ready = warning && !warning->isVisible() && rows > 0 && amounts && amounts->count() > 0 && cycles &&
                           cycles->count() > 0 && buy && buy->isEnabled();
        if (!ready) {
            if (waited > 0 && waited % 5000 < 100)
                log(QStringLiteral("WAITING warning=%1 rows=%2 amounts=%3 cycles=%4")
                        .arg(warning && warning->isVisible() ? warning->text().trimmed() : QStringLiteral("-"))
                        .arg(rows)
                        .arg(amounts ? amounts->count() : -1)
                        .arg(cycles ? cycles->count() : -1));
            return timeout(60000, QStringLiteral("the trading page to come back"));
        }
        log(QStringLiteral("READY_AGAIN after %1 ms").arg(waited));
        shot(main, QStringLiteral("recovery-ready"));
        m_step = 3;
        m_stepTime.restart();
        return;
    }
    case 60: { // closing: once the test has stalled the service, the pages the user opens meanwhile
        QWidget *main = visibleTopLevel("frmMain");
        if (!main)
            return fail(QStringLiteral("the main window went away"));
        if (!QFile::exists(QDir(m_out).filePath(QStringLiteral("stalled"))))
            return;
        next(QStringLiteral("STALLED"));
        return;
    }
    case 61:   // 报表, then 账户: each opens in a frame of its own and is closed again at once
    case 63: { // (the frame is modal: these ticks run inside it)
        QWidget *main = visibleTopLevel("frmMain");
        if (visibleTopLevel("BaseDialog"))
            return timeout(10000, QStringLiteral("the page's frame to close"));
        auto *button = visibleChild<QAbstractButton>(main, m_step == 61 ? QStringLiteral("pushButtonRuJing")
                                                                        : QStringLiteral("pushButtonZhangHu"));
        if (!button)
            return timeout(5000, QStringLiteral("the page button"));
        next(QStringLiteral("PAGE_OPENED ") + button->objectName());
        clickLater(button);
        return;
    }
    case 62:
    case 64: {
        QWidget *frame = visibleTopLevel("BaseDialog");
        auto *close = visibleChild<QAbstractButton>(frame, QStringLiteral("btnMenu_Close"));
        if (!close)
            return timeout(10000, QStringLiteral("the page's frame"));
        next(QStringLiteral("PAGE_CLOSED"));
        clickLater(close);
        return;
    }
    case 65: // 个人中心, 主界面, 个人中心
    case 66:
    case 67: {
        QWidget *main = visibleTopLevel("frmMain");
        if (visibleTopLevel("BaseDialog") || waited < 500)
            return timeout(10000, QStringLiteral("the page's frame to close"));
        auto *button = visibleChild<QAbstractButton>(main, m_step == 66 ? QStringLiteral("pushButtonHome")
                                                                        : QStringLiteral("pushButtonUserCenter"));
        if (!button)
            return timeout(5000, QStringLiteral("the menu row"));
        next(QStringLiteral("SWITCHED ") + button->objectName());
        clickLater(button);
        return;
    }
    case 68: { // then the window's close button, when the test says
        QWidget *main = visibleTopLevel("frmMain");
        if (!main || !QFile::exists(QDir(m_out).filePath(QStringLiteral("close"))))
            return;
        auto *close = visibleChild<QAbstractButton>(main, QStringLiteral("btnMenu_Close"));
        if (!close)
            return fail(QStringLiteral("no close button"));
        m_step = 100;
        // The click runs straight from here, so that the time logged is the click's own.
        log(QStringLiteral("CLOSE_CLICKED"));
        close->click();
        return;
    }
    case 70: { // closing during a buy: the confirmation opens while the service still answers
        QWidget *main = visibleTopLevel("frmMain");
        auto *buy = visibleChild<QPushButton>(main, QStringLiteral("pushButtonBuy_zhang"));
        if (!buy || !buy->isEnabled())
            return timeout(10000, QStringLiteral("the buy button"));
        next(QStringLiteral("BUY_CLICKED"));
        clickLater(buy); // modal: the next ticks run inside the confirmation
        return;
    }
    case 71: {
        QWidget *dialog = visibleTopLevel("VakComfirmOrderDialog");
        auto *ok = visibleChild<QPushButton>(dialog, QStringLiteral("pushButtonOK"));
        if (!ok || !ok->isEnabled())
            return timeout(10000, QStringLiteral("the order confirmation"));
        next(QStringLiteral("CONFIRM_SHOWN"));
        return;
    }
    case 72: { // once the test has stalled the service, its OK: the window's thread waits for the order
        QWidget *dialog = visibleTopLevel("VakComfirmOrderDialog");
        auto *ok = visibleChild<QPushButton>(dialog, QStringLiteral("pushButtonOK"));
        if (!ok)
            return fail(QStringLiteral("the confirmation went away"));
        if (!QFile::exists(QDir(m_out).filePath(QStringLiteral("stalled"))))
            return;
        log(QStringLiteral("CONFIRM_CLICKED"));
        m_step = 68;
        clickLater(ok);
        return;
    }
    default:
        return;
    }
}

class ZubDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "zubdriver.json")
public:
    QObject *create(const QString &, const QString &) override { return new ZubDriver; }
};

#include "zubdriver.moc"
