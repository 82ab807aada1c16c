// The frameless frame and the page base: titles, title-bar parts, the close paths, the
// one-time afterShown(), the size formula, maximise and restore, dragging, the glyphs of the
// icon font and the painted shadow.

#include "basedialog.h"
#include "clickablelabel.h"
#include "iconhelper.h"
#include "pqwidget.h"
#include "zubcommon.h"

#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// A page that counts its afterShown calls, so a test can see how many times the hook runs.
class CountingPage : public PQWidget
{
public:
    explicit CountingPage(QWidget *parent = nullptr) : PQWidget(parent) {}
    void afterShown() override { ++afterShownCalls; }
    int afterShownCalls = 0;
};

// Finds a child part by type and object name; a missing part stops the whole run through qFatal
// with the part named, instead of failing just one test.
template <typename T> T *part(QWidget *frame, const char *name)
{
    T *w = frame->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("missing part %s", name);
    return w;
}

} // namespace

class TestBaseDialog : public QObject
{
    Q_OBJECT

private slots:
    void formAndGlyphs();
    void editionMark_data();
    void editionMark();
    void titleFollowsPage();
    void sizeFormula();
    void buttonFlags_data();
    void buttonFlags();
    void closeButtonRejects();
    void pageCloseClosesFrame();
    void afterShownRunsOnce();
    void maximiseAndRestore();
    void titleDoubleClick();
    void dragMovesFrame();
    void clickableLabel();
    void iconHelperTargets();
    void shadowPainting();
};

void TestBaseDialog::formAndGlyphs()
{
    BaseDialog frame;
    QCOMPARE(frame.objectName(), QStringLiteral("BaseDialog"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Dialog"));
    // The title label starts out with placeholder text that ends in a space.
    QCOMPARE(part<QLabel>(&frame, "lab_Title")->text(), QStringLiteral("标题 "));
    // A translucent background together with the frameless flag below lets the frame paint its own
    // shadow band, which shadowPainting checks.
    QVERIFY(frame.testAttribute(Qt::WA_TranslucentBackground));
    const Qt::WindowFlags flags = frame.windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowMinMaxButtonsHint);
    // The flags outside the type mask must be exactly 0xE800, the same value the order
    // confirmation form carries.
    QCOMPARE(int(flags & ~Qt::WindowType_Mask), 0xE800);
    // The title bar is at least 33 px high, the same height that sizeFormula measures for the
    // title label once the frame is shown.
    QCOMPARE(part<QWidget>(&frame, "widget_title")->minimumHeight(), 33);

    // Each title-bar button is paired with the icon font code point it has to show.
    struct Glyph
    {
        const char *name;
        int code;
    } glyphs[] = {{"btnMenu_Close", 0xF00D}, {"btnMenu_Max", 0xF096}, {"btnMenu_Min", 0xF068}, {"btnMenu", 0xF0C9}};
    // Every title-bar button uses FontAwesome at 10 pt and takes no focus, so clicking one does
    // not move keyboard focus.
    for (const Glyph &g : glyphs) {
        auto *b = part<QPushButton>(&frame, g.name);
        QCOMPARE(b->text(), QString(QChar(g.code)));
        QCOMPARE(b->font().family(), QStringLiteral("FontAwesome"));
        QCOMPARE(b->font().pointSize(), 10);
        QVERIFY(b->focusPolicy() == Qt::NoFocus);
    }
    QCOMPARE(part<QPushButton>(&frame, "btnMenu_Close")->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(part<QPushButton>(&frame, "btnMenu_Min")->toolTip(), QStringLiteral("最小化"));
    QCOMPARE(part<QPushButton>(&frame, "btnMenu_Max")->toolTip(), QStringLiteral("最大化"));
    QCOMPARE(part<QPushButton>(&frame, "btnMenu")->toolTip(), QStringLiteral("菜单"));
    // The icon label is a ClickableLabel, so a press on it emits clicked.
    QVERIFY(qobject_cast<ClickableLabel *>(part<QLabel>(&frame, "lab_Ico")));

    // Centred on the desktop for its form size.
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    // The position is half the virtual desktop minus half the 588 x 380 form; for example, a 1920
    // x 1080 desktop gives (960 - 294, 540 - 190) = (666, 350).
    QCOMPARE(frame.pos(), QPoint(desk.width() / 2 - 588 / 2, desk.height() / 2 - 380 / 2));
}

void TestBaseDialog::editionMark_data()
{
    // Each row gives the simulated system id the frame is built under and the code point the icon
    // label must then show.
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("glyph");
    QTest::newRow("default") << 510000 << 0xF503;
    QTest::newRow("250000") << 250000 << 0xF502;
    QTest::newRow("341000") << 341000 << 0xF510;
    QTest::newRow("900004") << 900004 << 0xF514;
    QTest::newRow("900006") << 900006 << 0xF001;
}

void TestBaseDialog::editionMark()
{
    QFETCH(int, edition);
    QFETCH(int, glyph);
    // The id is read while the frame is being built, so it is set just before construction and put
    // back to VakSystemNone straight after, leaving later tests unaffected.
    ZubCommon::Instance->setSimulateSystemId(edition);
    BaseDialog frame;
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
    auto *ico = part<QLabel>(&frame, "lab_Ico");
    QCOMPARE(ico->text(), QString(QChar(glyph)));
    QCOMPARE(ico->font().pointSize(), 12);
    // The icon font holds the mark, so it shows as a glyph and not as a missing box.
    QVERIFY(QFontMetrics(ico->font()).inFont(QChar(glyph)));
}

void TestBaseDialog::titleFollowsPage()
{
    BaseDialog frame;
    PQWidget page;
    page.setWindowTitle(QStringLiteral("用户中心"));
    page.resize(300, 200);
    // AddMainControl copies the page's title into both the window title and the title label, and
    // later title changes on the page are followed as well.
    frame.AddMainControl(&page);
    auto *title = part<QLabel>(&frame, "lab_Title");
    QCOMPARE(frame.windowTitle(), QStringLiteral("用户中心"));
    QCOMPARE(title->text(), QStringLiteral("用户中心"));
    page.setWindowTitle(QStringLiteral("修改密码"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("修改密码"));
    QCOMPARE(title->text(), QStringLiteral("修改密码"));
    // The fixed size set by AddMainControl does not follow a later title change.
    const QSize fixed = frame.size();
    page.resize(100, 100);
    page.setWindowTitle(QStringLiteral("x"));
    QCOMPARE(frame.size(), fixed);
}

void TestBaseDialog::sizeFormula()
{
    BaseDialog frame;
    PQWidget page;
    page.resize(400, 300);
    frame.AddMainControl(&page);
    auto *title = part<QLabel>(&frame, "lab_Title");
    // The width is the page width plus 18 (400 + 18 = 418), and the height is the page height plus
    // the title label's current height plus 18.
    QCOMPARE(frame.width(), 418);
    QCOMPARE(frame.height(), 300 + title->height() + 18);
    // The minimum and maximum sizes are equal, so the frame cannot be resized.
    QCOMPARE(frame.minimumSize(), frame.maximumSize());
    // AddMainControl moves the page into widget_main.
    QCOMPARE(page.parentWidget(), part<QWidget>(&frame, "widget_main"));
    // Flags 5 make the title label visible, so after show it has its laid-out height.
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Title bar and margins as measured, the page keeps its own size.
    QCOMPARE(title->height(), 33);
    QCOMPARE(page.size(), QSize(400, 300));
}

void TestBaseDialog::buttonFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("visible");
    // These three parts are visible for every row, flags 0 included.
    const QStringList always = {"btnMenu_Close", "label_NullText", "widget_menu"};
    QTest::newRow("0 only close") << 0 << always;
    QTest::newRow("5 page") << 5 << always + QStringList{"btnMenu_Min", "lab_Title"};
    QTest::newRow("21 network settings") << 21 << always + QStringList{"btnMenu_Min", "lab_Title", "lab_Ico"};
    QTest::newRow("31 all") << 31
                            << always + QStringList{"btnMenu_Min", "btnMenu_Max", "lab_Title", "btnMenu", "lab_Ico"};
    QTest::newRow("8 menu") << 8 << always + QStringList{"btnMenu"};
}

void TestBaseDialog::buttonFlags()
{
    QFETCH(int, flags);
    QFETCH(QStringList, visible);
    BaseDialog frame;
    frame.SetButtonsVisableFlags(flags);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QStringList parts = {"btnMenu_Min", "btnMenu_Max",   "lab_Title",      "btnMenu",
                               "lab_Ico",     "btnMenu_Close", "label_NullText", "widget_menu"};
    // Every part is checked both ways: it must be visible when listed and hidden when not.
    for (const QString &p : parts)
        QVERIFY2(part<QWidget>(&frame, qPrintable(p))->isVisible() == visible.contains(p), qPrintable(p));
}

void TestBaseDialog::closeButtonRejects()
{
    BaseDialog frame;
    PQWidget page;
    page.resize(200, 100);
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    QSignalSpy pageClosed(&page, &PQWidget::onClose);
    // The click is queued on a zero timer so it runs inside the event loop of exec; the close
    // button makes exec return 0 without emitting the page's onClose.
    QTimer::singleShot(0, part<QPushButton>(&frame, "btnMenu_Close"), &QPushButton::click);
    QCOMPARE(frame.exec(), 0);
    QVERIFY(!frame.isVisible());
    QCOMPARE(pageClosed.count(), 0);
}

void TestBaseDialog::pageCloseClosesFrame()
{
    BaseDialog frame;
    auto *page = new PQWidget; // goes with the frame, as pages made with new do
    page->resize(200, 100);
    frame.AddMainControl(page);
    QSignalSpy pageClosed(page, &PQWidget::onClose);
    // Closing the page inside exec emits its onClose once, and the frame then closes as well, so
    // exec returns 0.
    QTimer::singleShot(0, page, &QWidget::close);
    QCOMPARE(frame.exec(), 0);
    QCOMPARE(pageClosed.count(), 1);
    QVERIFY(!frame.isVisible());
}

void TestBaseDialog::afterShownRunsOnce()
{
    // In a frame, in a tab-like container shown and hidden again: once each.
    CountingPage page;
    QSignalSpy shown(&page, &PQWidget::shown);
    QCOMPARE(page.afterShownCalls, 0);
    page.show();
    QCOMPARE(page.afterShownCalls, 1);
    QCOMPARE(shown.count(), 1);
    page.hide();
    page.show();
    QCOMPARE(page.afterShownCalls, 1);
    QCOMPARE(shown.count(), 1);

    BaseDialog frame;
    CountingPage inFrame;
    inFrame.resize(200, 100);
    frame.AddMainControl(&inFrame);
    // Inside a frame, AddMainControl alone does not run the hook; the frame's first show runs it
    // once.
    QCOMPARE(inFrame.afterShownCalls, 0);
    frame.show();
    QCOMPARE(inFrame.afterShownCalls, 1);
    frame.hide();
    frame.show();
    QCOMPARE(inFrame.afterShownCalls, 1);

    // A page closed inside a layout only hides and tells its frame.
    QWidget container;
    auto *child = new CountingPage(&container);
    container.show();
    QSignalSpy closed(child, &PQWidget::onClose);
    // close reports success even though the child is only hidden and stays inside its container.
    QVERIFY(child->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(child->isHidden());
}

void TestBaseDialog::maximiseAndRestore()
{
    BaseDialog frame;
    // Flags 31 make btnMenu_Max visible, so it can be clicked.
    frame.SetButtonsVisableFlags(31);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QRect normal = frame.geometry();
    auto *max = part<QPushButton>(&frame, "btnMenu_Max");
    // Maximising fills the primary screen's available area and swaps the glyph and the tooltip for
    // the restore ones; a second click brings back exactly the earlier geometry.
    max->click();
    QCOMPARE(frame.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(max->text(), QString(QChar(0xF079)));
    QCOMPARE(max->toolTip(), QStringLiteral("还原"));
    max->click();
    QCOMPARE(frame.geometry(), normal);
    QCOMPARE(max->text(), QString(QChar(0xF096)));
    QCOMPARE(max->toolTip(), QStringLiteral("最大化"));
}

void TestBaseDialog::titleDoubleClick()
{
    // With the maximise button hidden (flags 5) a double click on the title does nothing.
    BaseDialog frame;
    PQWidget page;
    page.resize(300, 200);
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QRect before = frame.geometry();
    auto *title = part<QLabel>(&frame, "lab_Title");
    // The double click changes nothing here, because maximising follows the visible maximise
    // button.
    QTest::mouseDClick(title, Qt::LeftButton);
    QCOMPARE(frame.geometry(), before);

    // With it visible the double click toggles, and a second one restores.
    BaseDialog big;
    big.SetButtonsVisableFlags(31);
    big.show();
    QVERIFY(QTest::qWaitForWindowExposed(&big));
    const QRect normal = big.geometry();
    auto *bigTitle = part<QLabel>(&big, "lab_Title");
    QTest::mouseDClick(bigTitle, Qt::LeftButton);
    QCOMPARE(big.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QTest::mouseDClick(bigTitle, Qt::LeftButton);
    QCOMPARE(big.geometry(), normal);
}

void TestBaseDialog::dragMovesFrame()
{
    BaseDialog frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QPoint start = frame.pos();
    // Press on the frame's own shadow band, move with the button held, release.
    const QPoint local(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, local, frame.mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&frame, &press);
    const QPoint moved = frame.mapToGlobal(local) + QPoint(30, 20);
    // The frame moves by the change in global position, here 30 by 20.
    QMouseEvent move(QEvent::MouseMove, local + QPoint(30, 20), moved, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &move);
    QCOMPARE(frame.pos(), start + QPoint(30, 20));
    QMouseEvent release(QEvent::MouseButtonRelease, local, moved, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &release);
    // After the release a move no longer drags.
    QMouseEvent idle(QEvent::MouseMove, local, moved + QPoint(50, 50), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &idle);
    QCOMPARE(frame.pos(), start + QPoint(30, 20));
}

void TestBaseDialog::clickableLabel()
{
    ClickableLabel label;
    label.show();
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    // A press with either button emits clicked without any release, so two presses give two
    // signals.
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mousePress(&label, Qt::RightButton);
    QCOMPARE(clicked.count(), 2);
}

void TestBaseDialog::iconHelperTargets()
{
    QVERIFY(IconHelper::Instance() == IconHelper::Instance());
    // The single shared instance is parented to the application object and uses the FontAwesome
    // family.
    QCOMPARE(IconHelper::Instance()->parent(), qApp);
    QCOMPARE(IconHelper::Instance()->family(), QStringLiteral("FontAwesome"));
    QLabel label;
    QPushButton button;
    QAction action(nullptr);
    // SetIcon works the same on a label, a button and an action: it sets the glyph as the text and
    // the icon font at the given point size.
    IconHelper::Instance()->SetIcon(&label, QChar(0xF015), 12);
    IconHelper::Instance()->SetIcon(&button, QChar(0xF0B0), 10);
    IconHelper::Instance()->SetIcon(&action, QChar(0xF00D), 16);
    QCOMPARE(label.text(), QString(QChar(0xF015)));
    QCOMPARE(label.font().pointSize(), 12);
    QCOMPARE(button.text(), QString(QChar(0xF0B0)));
    QCOMPARE(button.font().pointSize(), 10);
    QCOMPARE(action.text(), QString(QChar(0xF00D)));
    QCOMPARE(action.font().pointSize(), 16);
    QCOMPARE(action.font().family(), QStringLiteral("FontAwesome"));
}

void TestBaseDialog::shadowPainting()
{
    BaseDialog frame;
    PQWidget page;
    page.setAttribute(Qt::WA_NoSystemBackground); // let the frame's white panel show through
    page.resize(200, 120);
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QImage img(frame.size(), QImage::Format_ARGB32);
    // Starting from a transparent image keeps only what the frame itself paints, so any unpainted
    // pixel reads alpha 0.
    img.fill(Qt::transparent);
    // Only the window background and the children are drawn; at mid height, x 0 to 9 hold the
    // rings and the white panel starts at x 10.
    frame.render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Outside every ring: transparent. From the panel edge outwards the rings fade
    // (150 - 50 * sqrt(i)), so the alpha falls step by step to nothing.
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    const int midY = frame.height() / 2;
    QCOMPARE(qAlpha(img.pixel(0, midY)), 0);
    // Moving inward from the outer edge across the ten shadow columns, the alpha never drops.
    for (int x = 1; x <= 9; ++x)
        QVERIFY2(qAlpha(img.pixel(x, midY)) >= qAlpha(img.pixel(x - 1, midY)), qPrintable(QString::number(x)));
    // The column next to the panel is the darkest, with alpha between 90 and 160, while halfway
    // out it stays below 60.
    QVERIFY(qAlpha(img.pixel(9, midY)) >= 90 && qAlpha(img.pixel(9, midY)) <= 160);
    QVERIFY(qAlpha(img.pixel(5, midY)) > 0 && qAlpha(img.pixel(5, midY)) < 60);
    // The innermost ring darkens the edge of the opaque white panel.
    QCOMPARE(qAlpha(img.pixel(10, midY)), 255);
    // The panel's first column is opaque but darker than white because of the innermost ring, and
    // the next column is pure white.
    QVERIFY(qRed(img.pixel(10, midY)) < 230);
    QCOMPARE(QColor(img.pixel(11, midY)), QColor(Qt::white));
    // The panel under the page is white.
    const QPoint inBody = page.mapTo(&frame, QPoint(100, 60));
    QCOMPARE(QColor(img.pixel(inBody)), QColor(Qt::white));
}

QTEST_MAIN(TestBaseDialog)
#include "tst_basedialog.moc"
