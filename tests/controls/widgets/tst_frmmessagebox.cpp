// The message box: form, kinds, exec() results through its buttons, its close button and
// Esc, self-deletion, the next-answer seam for other tests, and dragging.

#include "frmmessagebox.h"
#include "readabilitycheck.h"
#include "stylewarnings.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

// Looks up a child by object name and type; a missing part aborts the whole run with its name,
// rather than crashing later on a null pointer.
template <typename T> T *part(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("missing %s", name);
    return c;
}

// Runs fn once the box's modal loop is running.
void whenShown(frmMessageBox *box, std::function<void()> fn)
{
    // A zero timer fires at the next pass of the event loop, which for exec() is inside the modal
    // loop; because the box is the context, the call is dropped if the box is gone first. A failed
    // QVERIFY only leaves the lambda and skips fn.
    QTimer::singleShot(0, box, [box, fn] {
        QVERIFY(box->isVisible());
        fn();
    });
}

} // namespace

class TestFrmMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void kinds_data();
    void kinds();
    void execResults_data();
    void execResults();
    void deletesItselfOnClose();
    void nextAnswerSeam();
    void drag();
};

void TestFrmMessageBox::form()
{
    QPointer<frmMessageBox> box = new frmMessageBox;
    QCOMPARE(box->objectName(), QStringLiteral("frmMessageBox"));
    QCOMPARE(box->size(), QSize(406, 226));
    // The box is centred on the virtual desktop: on a 1920x1080 desktop it sits at (960 - 203, 540
    // - 113) = (757, 427).
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(box->pos(), QPoint(desk.width() / 2 - 406 / 2, desk.height() / 2 - 226 / 2));
    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(box->testAttribute(Qt::WA_TranslucentBackground));
    // The window-type bits are masked off, leaving FramelessWindowHint as the only flag.
    QCOMPARE(int(box->windowFlags() & ~Qt::WindowType_Mask), int(Qt::FramelessWindowHint));
    auto *ico = part<QLabel>(box, "lab_Ico");
    QCOMPARE(ico->text(), QString(QChar(0xF015)));
    QCOMPARE(ico->font().pointSize(), 12);
    QVERIFY(ico->isHidden());
    auto *close = part<QPushButton>(box, "btnMenu_Close");
    QCOMPARE(close->text(), QString(QChar(0xF00D)));
    QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(part<QLabel>(box, "labInfo")->text(), QStringLiteral("确定要删除吗?"));
    QVERIFY(part<QLabel>(box, "labInfo")->wordWrap());
    auto *ok = part<QPushButton>(box, "btnOk");
    auto *cancel = part<QPushButton>(box, "btnCancel");
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QCOMPARE(ok->geometry(), QRect(308, 145, 72, 31));
    QCOMPARE(cancel->geometry(), QRect(230, 145, 72, 31));
    // The two icons name pictures the tree does not hold: no icon shows.
    QVERIFY(ok->icon().availableSizes().isEmpty());
    QVERIFY(cancel->icon().availableSizes().isEmpty());
    // The box was never shown or closed, so WA_DeleteOnClose never runs and it is deleted by hand.
    delete box;
}

void TestFrmMessageBox::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("cancelShown");
    // Only the question kind and unknown kinds keep Cancel visible; the error kind also changes
    // the title label.
    QTest::newRow("information") << 0 << "border-image: url(:/image/info.png);"
                                 << "提示" << false;
    QTest::newRow("question") << 1 << "border-image: url(:/image/question.png);"
                              << "提示" << true;
    QTest::newRow("error") << 2 << "border-image: url(:/image/error.png);"
                           << "出错啦" << false;
    // Other kinds change only the text.
    QTest::newRow("unknown") << 7 << "border-image: url(:/image/info.png);"
                             << "提示" << true;
}

void TestFrmMessageBox::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, picture);
    QFETCH(QString, title);
    QFETCH(bool, cancelShown);
    // Its style texts parse: showing the box prints no style warning.
    ZubTest::StyleWarningWatch watch;
    ZubTest::ApplicationStyle look;
    auto *box = new frmMessageBox;
    box->SetMessage(QStringLiteral("密码错误"), kind);
    box->show();
    // grab() forces a paint, so the style sheets are parsed and any warnings arrive while the
    // watch is active.
    box->grab();
    QVERIFY2(watch.warnings().isEmpty(), qPrintable(watch.warnings().join(QLatin1Char('\n'))));
    QCOMPARE(part<QLabel>(box, "labInfo")->text(), QStringLiteral("密码错误"));
    QCOMPARE(part<QLabel>(box, "labIcoMain")->styleSheet(), picture);
    QCOMPARE(part<QLabel>(box, "lab_Title")->text(), title);
    QCOMPARE(part<QPushButton>(box, "btnCancel")->isVisible(), cancelShown);
    // The window title stays fixed; only the title label changes with the kind.
    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
    // Closing deletes the box through WA_DeleteOnClose.
    box->close();
}

void TestFrmMessageBox::execResults_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    // Only OK returns 1; Cancel, the close button and Esc all return 0.
    QTest::newRow("OK") << "btnOk" << 1;
    QTest::newRow("Cancel") << "btnCancel" << 0;
    QTest::newRow("close button") << "btnMenu_Close" << 0;
    QTest::newRow("Esc") << "esc" << 0;
}

void TestFrmMessageBox::execResults()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    QPointer<frmMessageBox> box = new frmMessageBox;
    box->SetMessage(QStringLiteral("确定要退出程序吗？"), 1);
    // The action is queued before exec(), so it runs inside the modal loop; box is a QPointer copy
    // held by the lambda.
    whenShown(box, [box, how] {
        if (how == QLatin1String("esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(part<QPushButton>(box, qPrintable(how)), Qt::LeftButton);
    });
    QCOMPARE(box->exec(), result);
    // Deletion on close is deferred, so QTRY keeps processing events until the pointer clears.
    QTRY_VERIFY(box.isNull());
}

void TestFrmMessageBox::deletesItselfOnClose()
{
    QPointer<frmMessageBox> box = new frmMessageBox;
    box->SetMessage(QStringLiteral("下单成功"), 0);
    box->show();
    box->close();
    QTRY_VERIFY(box.isNull());
}

void TestFrmMessageBox::nextAnswerSeam()
{
    QPointer<frmMessageBox> box = new frmMessageBox;
    box->SetMessage(QStringLiteral("连接服务器失败"), 2);
    // With an answer set, exec() returns it without showing the box or waiting for input, and the
    // message and kind are recorded.
    frmMessageBox::setNextAnswer(1);
    QCOMPARE(box->exec(), 1);
    QCOMPARE(frmMessageBox::lastMessage(), QStringLiteral("连接服务器失败"));
    QCOMPARE(frmMessageBox::lastKind(), 2);
    QTRY_VERIFY(box.isNull());

    // One answer, one box: the next box runs modally again.
    QPointer<frmMessageBox> second = new frmMessageBox;
    second->SetMessage(QStringLiteral("确定要删除吗?"), 1);
    frmMessageBox::setNextAnswer(0);
    QCOMPARE(second->exec(), 0);
    // No answer is set for this box, so exec() blocks until the queued click on OK ends it.
    QPointer<frmMessageBox> third = new frmMessageBox;
    whenShown(third, [third] { QTest::mouseClick(part<QPushButton>(third, "btnOk"), Qt::LeftButton); });
    QCOMPARE(third->exec(), 1);
    frmMessageBox::setNextAnswer(-1);
}

void TestFrmMessageBox::drag()
{
    auto *box = new frmMessageBox;
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    const QPoint start = box->pos();
    const QPoint local(200, 200);
    // The press at (200, 200) records where the drag starts.
    QMouseEvent press(QEvent::MouseButtonPress, local, box->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    // Only the global position moves, by (-40, 15), with the left button held, and the box moves
    // by the same amount.
    QMouseEvent move(QEvent::MouseMove, local, box->mapToGlobal(local) + QPoint(-40, 15), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QCOMPARE(box->pos(), start + QPoint(-40, 15));
    box->close();
}

// QTEST_MAIN creates the application and runs each slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFrmMessageBox)
#include "tst_frmmessagebox.moc"
