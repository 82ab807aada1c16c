#include "pqtablewidgetbutton.h"
#include "ui_pqtablewidgetbutton.h"

#include "zubcommon.h"

#include <QTimer>

namespace {
// One look: four rules with the same properties, differing in their backgrounds.
QString buttonSheet(const char *normal, const char *hover, const char *pressed)
{
    const QString props = QStringLiteral("border-style: none;border: 0px;color: #F0F0F0;padding: 5px;"
                                         "min-height: 15px;min-width: 60px;border-radius: 5px;");
    const QString propsNoFocus = QStringLiteral("border-style: none;border: 0px;color: #F0F0F0;padding: 0px;"
                                                "min-height: 15px;min-width: 60px;border-radius: 3px;");
    return QStringLiteral(".QPushButton{%1background: %3;}\n"
                          ".QPushButton[focusPolicy=\"0\"]{%2background: %3;}\n"
                          ".QPushButton:hover{%1background: %4;}\n"
                          ".QPushButton:pressed{%1background: %5;}")
        .arg(props, propsNoFocus, QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed));
}

// 10000 seconds or more read as 0: such a countdown is no countdown of a short contract.
constexpr qint64 kMaxCountdownSeconds = 10000;

// The expiry text as the countdown reads it: "yyyy-MM-dd HH:mm:ss" local time, a "+" and what
// follows ignored. Not a countdown at all without a blank or a colon.
struct Expiry
{
    bool counts = false;
    bool valid = false;
    qint64 ms = 0;
};

Expiry readExpiry(const QString &expire)
{
    Expiry e;
    if (!expire.contains(QLatin1Char(' ')) || !expire.contains(QLatin1Char(':')))
        return e;
    e.counts = true;
    const int plus = expire.indexOf(QLatin1Char('+'));
    const QDateTime expiry =
        QDateTime::fromString(plus < 0 ? expire : expire.left(plus), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    e.valid = expiry.isValid();
    if (e.valid)
        e.ms = expiry.toMSecsSinceEpoch();
    return e;
}

// Whole seconds left; an unreadable expiry counts as passed.
qint64 secondsLeft(const Expiry &e, qint64 nowMs)
{
    qint64 seconds = e.valid ? (e.ms - nowMs) / 1000 : -1;
    if (seconds >= kMaxCountdownSeconds)
        seconds = 0;
    return seconds;
}

// How long until the whole seconds of msLeft (counted toward zero) change: from 1 to 1000 ms.
int msToNextFigure(qint64 msLeft)
{
    if (msLeft > 0)
        return int(msLeft % 1000) + 1;
    return int(1000 - (-msLeft) % 1000);
}

QString textFor(qint64 seconds, const QString &base, const QString &endText)
{
    if (seconds < 0 && !endText.isNull())
        return endText;
    QString part;
    if (seconds <= 60)
        part = QString::number(seconds);
    else if (seconds % 60 == 0)
        part = QString::number(seconds / 60) + PQTableWidgetButton::tr("分钟");
    else
        part = QString::number(seconds / 60) + PQTableWidgetButton::tr("分") + QString::number(seconds % 60) +
               PQTableWidgetButton::tr("秒");
    return base.isEmpty() ? part : QStringLiteral("%1(%2)").arg(base, part);
}
} // namespace

PQTableWidgetButton::PQTableWidgetButton(QWidget *parent)
    : QWidget(parent), ui(new Ui::PQTableWidgetButton), timer(new QTimer)
{
    ui->setupUi(this);
    connect(ui->pushButton, &QPushButton::clicked, this, &PQTableWidgetButton::onButtonClickedSlot);
    // Each tick sets the next one for when the shown second changes; a precise timer never
    // comes before it, so the figure turns on the second with no ticks in between.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
}

PQTableWidgetButton::~PQTableWidgetButton()
{
    timer->stop();
    delete timer;
    delete ui;
}

QString PQTableWidgetButton::formSheet()
{
    return buttonSheet("rgba(149, 67, 131, 180)", "rgb(149, 67, 131)", "rgba(149, 67, 131, 160)");
}

QString PQTableWidgetButton::activeSheet()
{
    return buttonSheet("rgba(149, 67, 131, 180)", "rgba(149, 67, 131, 255)", "rgba(149, 67, 131, 150)");
}

QString PQTableWidgetButton::dimSheet()
{
    return buttonSheet("rgba(149, 67, 131, 80)", "rgba(149, 67, 131, 80)", "rgba(149, 67, 131, 80)");
}

QPushButton *PQTableWidgetButton::button() const
{
    return ui->pushButton;
}

bool PQTableWidgetButton::isCountingDown() const
{
    return timer->isActive();
}

void PQTableWidgetButton::setOrderData(const QString &orderId_, const QString &no_, const QString &name_,
                                       const QString &amount_, const QString &direction_, const QString &expire_)
{
    orderId = orderId_;
    no = no_;
    name = name_;
    amount = amount_;
    direction = direction_;
    expire = expire_;
    const Expiry e = readExpiry(expire);
    expiryCounts = e.counts;
    expiryValid = e.valid;
    expiryMs = e.ms;
    shownSeconds = kNoSecondsShown;
    lookAgainSoon();
}

void PQTableWidgetButton::setState(int status, bool sellable)
{
    if (status == 1 && sellable) {
        ui->pushButton->setStyleSheet(activeSheet());
        text = tr("出售");
    } else {
        ui->pushButton->setStyleSheet(dimSheet());
        if (status == 0)
            text = tr("确认中");
        else if (status == 12)
            text = tr("出售中");
        else
            text = tr("--");
    }
    ui->pushButton->setText(text);
    shownSeconds = kNoSecondsShown;
    lookAgainSoon();
}

void PQTableWidgetButton::setCountdown(const QString &base, const QString &endText_)
{
    countdown = true;
    text = base;
    endText = endText_;
    ui->pushButton->setText(text);
    shownSeconds = kNoSecondsShown;
    lookAgainSoon();
}

void PQTableWidgetButton::lookAgainSoon()
{
    // A counting button whose texts or expiry changed shows its figure again at once, not at
    // the next change of a second.
    if (ticking)
        timer->start(0);
}

QString PQTableWidgetButton::countdownText(const QString &expire, const QDateTime &now, const QString &base,
                                           const QString &endText)
{
    const Expiry e = readExpiry(expire);
    if (!e.counts)
        return QString();
    return textFor(secondsLeft(e, now.toMSecsSinceEpoch()), base, endText);
}

void PQTableWidgetButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!firstShow)
        return;
    firstShow = false;
    if (countdown) {
        connect(timer, &QTimer::timeout, this, &PQTableWidgetButton::onTimeOut);
        ticking = true;
        // The first figure at once, so a new row never shows an empty button.
        onTimeOut();
    }
}

void PQTableWidgetButton::onButtonClickedSlot(bool click)
{
    Q_UNUSED(click)
    emit onButtonClicked(orderId, no, name, amount, direction, expire);
}

void PQTableWidgetButton::onTimeOut()
{
    // The expiry was read when it was set; a tick only counts, and builds a text only when
    // the second it shows has changed.
    if (!expiryCounts)
        return;
    const Expiry e{expiryCounts, expiryValid, expiryMs};
    const qint64 now = ZubCommon::Instance->getServerDataTimeMSecs();
    // The figure changes where the time left crosses a whole second; an unreadable expiry
    // shows the same figure for good.
    if (expiryValid)
        timer->start(msToNextFigure(expiryMs - now));
    const qint64 seconds = secondsLeft(e, now);
    if (seconds == shownSeconds)
        return;
    shownSeconds = seconds;
    const QString next = textFor(seconds, text, endText);
    if (next != ui->pushButton->text())
        ui->pushButton->setText(next);
}
