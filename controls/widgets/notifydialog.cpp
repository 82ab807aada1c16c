/*
 * A frameless, always-on-top toast that slides up from below the primary screen's available area,
 * stays, then slides down and closes. The first showEvent builds the slide animation and the stay
 * timer; the timer runs CloseAnimation, whose finished slide runs ClearAll, which closes and so
 * deletes the dialog. Locking stops both. All durations pass through a shared time scale.
 */
#include "notifydialog.h"
#include "ui_notifydialog.h"

#include "iconhelper.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTime>
#include <QTimer>

namespace {
double g_timeScale = 1.0;

int scaledMs(int ms)
{
    // Keeps at least 1 ms: at scale 0.01, 2000 ms becomes 20 ms and 100 ms becomes 1 ms rather
    // than 0.
    return qMax(1, qRound(ms * g_timeScale));
}

// Widths and heights of the available area are the coordinates, whatever its origin.
QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}
} // namespace

void NotifyDialog::setTimeScale(double scale)
{
    // Zero or a negative scale means real time.
    g_timeScale = scale > 0 ? scale : 1.0;
}

NotifyDialog::NotifyDialog(QWidget *parent) : QDialog(parent), ui(new Ui::NotifyDialog)
{
    init();
}

NotifyDialog::NotifyDialog(QWidget *parent, QString title, QString text, int)
    : QDialog(parent), ui(new Ui::NotifyDialog)
{
    init();
    setWindowTitle(tr("提示窗口") + title);
    ui->lab_Title->setText(title);
    ui->label_Tip->setText(text);
}

void NotifyDialog::init()
{
    ui->setupUi(this);
    animation = nullptr;
    timer = nullptr;
    mousePressed = false;
    locked = false;
    firstShow = true;
    delaySeconds = 5;
    // Nobody keeps a pointer to a toast, so it frees itself once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QRect area = availableArea();
    // Starts right-aligned just below the bottom edge, so the slide brings it up into view.
    move(area.width() - width(), area.height());
    IconHelper::Instance()->SetIcon(ui->btnMenu_Close, QChar(0xF00D), 10);
    IconHelper::Instance()->SetIcon(ui->btnMenu_Lock, QChar(0xF0B0), 10);
    setWindowTitle(tr("提示窗口"));
    ui->btnMenu_Close->setToolTip(tr("关闭"));
    ui->btnMenu_Lock->setToolTip(tr("锁定"));
    ui->label_Tip->setText(
        QStringLiteral(
            "<html><head/><body><p><span style=\" font-size:36pt; color:#ffff00;\">%1</span></p></body></html>")
            .arg(QTime::currentTime().toString(QStringLiteral("hh:mm"))));
}

NotifyDialog::~NotifyDialog()
{
    delete timer;
    delete ui;
}

void NotifyDialog::showEvent(QShowEvent *)
{
    // Only the first show builds the animation and timer, so showing again does not restart the
    // stay.
    if (!firstShow)
        return;
    firstShow = false;
    const QRect area = availableArea();
    animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(scaledMs(2000));
    animation->setStartValue(pos());
    animation->setEndValue(QPoint(area.width() - width(), area.height() - height()));
    animation->start();
    timer = new QTimer();
    connect(timer, &QTimer::timeout, this, &NotifyDialog::CloseAnimation);
    timer->start(scaledMs(delaySeconds * 1000));
}

void NotifyDialog::CloseAnimation()
{
    // Dropping the timer ends the stay only once and leaves setLocked nothing to restart.
    if (timer) {
        timer->stop();
        disconnect(timer, &QTimer::timeout, this, &NotifyDialog::CloseAnimation);
        delete timer;
        timer = nullptr;
    }
    // Without an animation (never shown, or already cleared) nothing slides away.
    if (!animation)
        return;
    const QRect area = availableArea();
    animation->stop();
    animation->setStartValue(pos());
    animation->setEndValue(QPoint(area.width() - width(), area.height()));
    animation->start();
    // UniqueConnection keeps repeated calls from adding a second ClearAll per finish.
    connect(animation, &QPropertyAnimation::finished, this, &NotifyDialog::ClearAll, Qt::UniqueConnection);
}

void NotifyDialog::ClearAll()
{
    if (animation) {
        disconnect(animation, &QPropertyAnimation::finished, this, &NotifyDialog::ClearAll);
        animation->stop();
        // May run inside the animation's own finished() signal: release it afterwards.
        animation->deleteLater();
        animation = nullptr;
    }
    close();
}

void NotifyDialog::setLocked(bool lock)
{
    if (lock) {
        locked = true;
        // Hiding the lock button leaves only the close button, so a locked toast stays until
        // closed.
        ui->btnMenu_Lock->setVisible(false);
        if (animation)
            animation->stop();
        if (timer && timer->isActive())
            timer->stop();
    } else {
        locked = false;
        if (timer && !timer->isActive())
            timer->start(scaledMs(100));
    }
}

void NotifyDialog::on_btnMenu_Lock_clicked()
{
    setLocked(!locked);
}

void NotifyDialog::on_btnMenu_Close_clicked()
{
    // ClearAll stops the slide just started and closes, so the toast goes at once.
    CloseAnimation();
    ClearAll();
}

void NotifyDialog::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        mousePressed = true;
        // The cursor's offset from the window corner, so dragging moves the toast without a jump.
        mousePoint = e->globalPos() - pos();
        e->accept();
    }
}

void NotifyDialog::mouseReleaseEvent(QMouseEvent *) {}

void NotifyDialog::mouseMoveEvent(QMouseEvent *e)
{
    if (mousePressed && e->buttons() != Qt::NoButton)
        move(e->globalPos() - mousePoint);
    // Grabbing the toast keeps it where the user put it.
    setLocked(true);
    e->accept();
}
