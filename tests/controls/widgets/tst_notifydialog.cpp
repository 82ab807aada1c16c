// The toast: where it starts, its timeline (2 s in, 5 s shown, 2 s out), locking by the
// lock button or by grabbing it, closing at once, and that it frees itself once closed.
// The timeline runs in real time; the other cases run the toast at a tenth of it.

#include "notifydialog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

template <typename T> T *part(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("missing %s", name);
    return c;
}

QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QPoint shownPos(QWidget *w)
{
    return QPoint(area().width() - w->width(), area().height() - w->height());
}

QPoint hiddenPos(QWidget *w)
{
    return QPoint(area().width() - w->width(), area().height());
}

const double kFast = 0.1;

// A real-time span of the toast's timeline, as it passes at the fast scale.
int fast(int realMs)
{
    return int(realMs * kFast);
}

} // namespace

class TestNotifyDialog : public QObject
{
    Q_OBJECT

private slots:
    void init() { NotifyDialog::setTimeScale(kFast); }
    void cleanup() { NotifyDialog::setTimeScale(1); }
    void form();
    void timeline();
    void lockButtonStopsEverything();
    void unlockSlidesOut();
    void grabbingLocks();
    void closeButtonClosesAtOnce();
    void secondShowDoesNotRestart();
};

void TestNotifyDialog::form()
{
    QPointer<NotifyDialog> toast =
        new NotifyDialog(nullptr, QStringLiteral("系统通知"), QStringLiteral("网络已恢复"), 5);
    QCOMPARE(toast->objectName(), QStringLiteral("NotifyDialog"));
    QCOMPARE(toast->size(), QSize(361, 206));
    QCOMPARE(toast->windowTitle(), QStringLiteral("提示窗口系统通知"));
    QCOMPARE(part<QLabel>(toast, "lab_Title")->text(), QStringLiteral("系统通知"));
    QCOMPARE(part<QLabel>(toast, "label_Tip")->text(), QStringLiteral("网络已恢复"));
    const Qt::WindowFlags flags = toast->windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    auto *close = part<QPushButton>(toast, "btnMenu_Close");
    auto *lock = part<QPushButton>(toast, "btnMenu_Lock");
    QCOMPARE(close->text(), QString(QChar(0xF00D)));
    QCOMPARE(lock->text(), QString(QChar(0xF0B0)));
    QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(lock->toolTip(), QStringLiteral("锁定"));
    // Placed just below the bottom edge of the available area, flush right.
    QCOMPARE(toast->pos(), hiddenPos(toast));
    delete toast;

    NotifyDialog plain;
    QCOMPARE(plain.windowTitle(), QStringLiteral("提示窗口"));
    const QString tip = part<QLabel>(&plain, "label_Tip")->text();
    QVERIFY(tip.contains(QStringLiteral("font-size:36pt; color:#ffff00;")));
    QVERIFY(tip.contains(QRegularExpression(QStringLiteral(">\\d\\d:\\d\\d<"))));
}

void TestNotifyDialog::timeline()
{
    NotifyDialog::setTimeScale(1);
    QPointer<NotifyDialog> toast = new NotifyDialog(nullptr, QStringLiteral("提示"), QStringLiteral("暂未开放"), 5);
    QElapsedTimer clock;
    toast->show();
    clock.start();
    // Slides in: fully up after about 2 s, not before.
    QTest::qWait(1000);
    if (clock.elapsed() < 1800) { // unless the machine held this test up
        QVERIFY(toast->pos().y() < hiddenPos(toast).y());
        QVERIFY(toast->pos().y() > shownPos(toast).y());
    }
    QTRY_COMPARE_WITH_TIMEOUT(toast->pos(), shownPos(toast), 3000);
    QVERIFY(clock.elapsed() >= 1900);
    // Stays until 5 s after the show, then slides out and is gone 2 s later. The 5-second
    // timer is a coarse one, which may fire up to 5 % early.
    while (!toast.isNull() && toast->pos() == shownPos(toast) && clock.elapsed() < 9000)
        QTest::qWait(10);
    QVERIFY(!toast.isNull());
    QVERIFY2(clock.elapsed() >= 4700, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 4000);
    QVERIFY(clock.elapsed() >= 6700);
}

void TestNotifyDialog::lockButtonStopsEverything()
{
    QPointer<NotifyDialog> toast = new NotifyDialog(nullptr, QStringLiteral("提示"), QStringLiteral("锁定"), 5);
    toast->show();
    QTest::qWait(fast(300));
    auto *lock = part<QPushButton>(toast, "btnMenu_Lock");
    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(toast->isLocked());
    QVERIFY(lock->isHidden());
    const QPoint stopped = toast->pos();
    // Neither the slide nor the 5-second timer goes on.
    QTest::qWait(fast(7000));
    QCOMPARE(toast->pos(), stopped);
    QVERIFY(!toast.isNull());
    QVERIFY(toast->isVisible());
    QTest::mouseClick(part<QPushButton>(toast, "btnMenu_Close"), Qt::LeftButton);
    QTRY_VERIFY(toast.isNull());
}

void TestNotifyDialog::unlockSlidesOut()
{
    QPointer<NotifyDialog> toast = new NotifyDialog(nullptr, QStringLiteral("提示"), QStringLiteral("解锁"), 5);
    toast->show();
    QTest::qWait(fast(300));
    QTest::mouseClick(part<QPushButton>(toast, "btnMenu_Lock"), Qt::LeftButton);
    QVERIFY(toast->isLocked());
    const QPoint stopped = toast->pos();
    // The lock button is hidden once locked; its slot, reached by name, unlocks: the waiting
    // timer restarts at a tenth of a second and the toast slides out from where it stopped.
    QVERIFY(QMetaObject::invokeMethod(toast, "on_btnMenu_Lock_clicked"));
    QVERIFY(!toast->isLocked());
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() || toast->pos().y() > stopped.y(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 1000);
}

void TestNotifyDialog::grabbingLocks()
{
    QPointer<NotifyDialog> toast = new NotifyDialog(nullptr, QStringLiteral("提示"), QStringLiteral("拖动"), 5);
    toast->show();
    // Grabbed while it slides in; no event is handled between the press and the move.
    QTest::qWait(fast(1000));
    const QPoint grabbedAt = toast->pos();
    const QPoint local(100, 120);
    QMouseEvent press(QEvent::MouseButtonPress, local, toast->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(toast, &press);
    const QPoint target = toast->mapToGlobal(local) + QPoint(-200, -150);
    QMouseEvent move(QEvent::MouseMove, local, target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(toast, &move);
    const QPoint putAt = grabbedAt + QPoint(-200, -150);
    QCOMPARE(toast->pos(), putAt);
    QVERIFY(toast->isLocked());
    QVERIFY(part<QPushButton>(toast, "btnMenu_Lock")->isHidden());
    // Past the time it would have slid out and gone, it stays where it was put.
    QTest::qWait(fast(7000));
    QVERIFY(!toast.isNull());
    QCOMPARE(toast->pos(), putAt);
    delete toast;
}

void TestNotifyDialog::closeButtonClosesAtOnce()
{
    QPointer<NotifyDialog> toast = new NotifyDialog(nullptr, QStringLiteral("提示"), QStringLiteral("关闭"), 5);
    toast->show();
    QTest::qWait(fast(200));
    QTest::mouseClick(part<QPushButton>(toast, "btnMenu_Close"), Qt::LeftButton);
    // No slide: hidden at once, freed at the next turn of the event loop.
    QVERIFY(toast.isNull() || !toast->isVisible());
    QTRY_VERIFY(toast.isNull());
}

void TestNotifyDialog::secondShowDoesNotRestart()
{
    QPointer<NotifyDialog> toast = new NotifyDialog(nullptr, QStringLiteral("提示"), QStringLiteral("再次显示"), 5);
    // A slower scale than the other cases: the toast stays fully up for 0.9 s to be seen there.
    NotifyDialog::setTimeScale(0.3);
    toast->show();
    QTest::qWait(100);
    toast->hide();
    toast->show();
    // The first slide goes on, with the one animation made at the first show.
    QCOMPARE(toast->findChildren<QPropertyAnimation *>().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(toast->pos(), shownPos(toast), 2500);
    QVERIFY(!toast.isNull());
    QCOMPARE(toast->findChildren<QPropertyAnimation *>().size(), 1);
    delete toast;
}

QTEST_MAIN(TestNotifyDialog)
#include "tst_notifydialog.moc"
