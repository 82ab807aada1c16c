#include "zubdriver.h"

#include "pqpushbutton.h"
#include "quorinbtmcontrol.h"
#include "vakbookscntrol.h"
#include "vakcichuandancontrol.h"
#include "verifycontrol.h"
#include "zhexianchartcontrol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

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

} // namespace

ZubDriver::ZubDriver(QObject *parent) : QObject(parent)
{
    m_scenario = qEnvironmentVariable("ZUB_DRIVER", QStringLiteral("boxes"));
    m_out = qEnvironmentVariable("ZUB_DRIVER_OUT", QDir::tempPath());
    QDir().mkpath(m_out);
    m_log.setFileName(QDir(m_out).filePath(QStringLiteral("driver.log")));
    m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    m_total.start();
    m_stepTime.start();
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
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

void ZubDriver::tick()
{
    if (m_inTick)
        return;
    m_inTick = true;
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
    if (m_scenario == QLatin1String("session") || m_scenario == QLatin1String("soak") ||
        m_scenario == QLatin1String("idle"))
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
    auto timeout = [&](int msecs, const QString &what) {
        if (waited > msecs)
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
        return;
    }
    case 2: { // its chart has drawn the market
        QWidget *main = visibleTopLevel("frmMain");
        auto *chart = visibleChild<ZheXianChartControl>(main);
        if (!chart || chart->getShownCount() == 0)
            return timeout(30000, QStringLiteral("the first chart"));
        next(QStringLiteral("CHART_DRAWN"));
        if (qEnvironmentVariable("ZUB_DRIVER_STOP") == QLatin1String("chart")) {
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
