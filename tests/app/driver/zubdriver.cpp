#include "zubdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

ZubDriver::ZubDriver(QObject *parent)
    : QObject(parent)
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
        }
    }
    answerBoxes();
    if (m_scenario == QLatin1String("session"))
        session();
    m_inTick = false;
}

bool ZubDriver::answerBoxes()
{
    bool any = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible())
            continue;
        any = true;
        log(QStringLiteral("BOX %1|%2").arg(box->windowTitle(), box->text()));
        shot(box, QStringLiteral("box"));
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
    return any;
}

void ZubDriver::onMessage(const QString &message)
{
    log(QStringLiteral("MESSAGE ") + message);
}

void ZubDriver::session()
{
}

class ZubDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "zubdriver.json")
public:
    QObject *create(const QString &, const QString &) override { return new ZubDriver; }
};

#include "zubdriver.moc"
