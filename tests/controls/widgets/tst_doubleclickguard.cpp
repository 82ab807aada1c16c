// The double-click guard on a dialog's OK, fed the events the window system delivers for the
// user's presses at their times: which clicks it takes for fresh ones and which for the second
// click of a double click.

#include "doubleclickguard.h"
#include "doubleclickinterval.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QtTest>

namespace {

struct Step
{
    enum Kind
    {
        Press,
        Release,
        DoubleClick, // the second press of a double click, as Qt delivers it
        Return
    };
    int atMs;
    Kind kind;
};
using Script = QVector<Step>;

// Handles events until `clock` reads `ms`.
void waitUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// A dialog whose OK is watched by the guard. A click the guard takes counts as an action; OK is
// off for `offMs` of it, as a page's OK is while its request waits.
class Fixture
{
public:
    explicit Fixture(int offMs) : ok(new QPushButton(QStringLiteral("确定"), &dialog))
    {
        ok->setGeometry(10, 10, 100, 30);
        guard.watch(ok);
        QObject::connect(ok, &QPushButton::clicked, [this, offMs] {
            if (guard.tooSoon())
                return;
            ++taken;
            ok->setEnabled(false);
            QElapsedTimer off;
            off.start();
            waitUntil(off, offMs);
            ok->setEnabled(true);
            guard.actionEnded();
        });
        dialog.resize(200, 60);
        dialog.show();
    }

    void deliver(Step::Kind kind)
    {
        if (kind == Step::Return) {
            QTest::keyClick(ok, Qt::Key_Return);
            return;
        }
        static const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                             QEvent::MouseButtonDblClick};
        const QPointF pos(ok->rect().center());
        const Qt::MouseButtons held = kind == Step::Release ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(types[kind], pos, ok->mapToGlobal(pos.toPoint()), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(ok, &event);
    }

    QDialog dialog;
    QPushButton *ok;
    DoubleClickGuard guard;
    int taken = 0;
};

} // namespace

Q_DECLARE_METATYPE(Script)

class tst_DoubleClickGuard : public QObject
{
    Q_OBJECT

private slots:
    void clicksTaken_data();
    void clicksTaken();
};

void tst_DoubleClickGuard::clicksTaken_data()
{
    QTest::addColumn<int>("offMs"); // OK is off this long in a taken click
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("taken");

    // Under a double-click interval of a second. Every step's time is the earliest it is made: a
    // loaded machine only makes presses further apart.
    QTest::newRow("second press of a double click held past the interval")
        << 0 << Script{{0, Step::Press}, {30, Step::Release}, {150, Step::DoubleClick}, {1300, Step::Release}} << 1;
    QTest::newRow("Return long after a mouse click")
        << 0 << Script{{0, Step::Press}, {30, Step::Release}, {1200, Step::Return}} << 2;
    QTest::newRow("Return long after a press on OK while it was off")
        << 600
        << Script{{0, Step::Press}, {30, Step::Release}, {200, Step::Press}, {250, Step::Release}, {1800, Step::Return}}
        << 2;
}

void tst_DoubleClickGuard::clicksTaken()
{
    QFETCH(int, offMs);
    QFETCH(Script, script);
    QFETCH(int, taken);
    const DoubleClickInterval interval(1000);

    Fixture fixture(offMs);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
    // Steps that fall within a taken click's action are delivered from inside it, as the window
    // system's are while a page's request waits.
    int delivered = 0;
    for (const Step &step : script)
        QTimer::singleShot(step.atMs, &fixture.dialog, [&fixture, &delivered, kind = step.kind] {
            fixture.deliver(kind);
            ++delivered;
        });
    QTRY_COMPARE_WITH_TIMEOUT(delivered, script.size(), 30000);
    QCOMPARE(fixture.taken, taken);
}

QTEST_MAIN(tst_DoubleClickGuard)
#include "tst_doubleclickguard.moc"
