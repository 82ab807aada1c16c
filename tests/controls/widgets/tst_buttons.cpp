// Selectable buttons: the style sheet of each theme and state, the toggle on press, the
// operation-log line of a press, and the small widgets that carry a value or announce a popup.

#include "pqcombox.h"
#include "pqpushbutton.h"
#include "pqradiobutton.h"
#include "zubcommon.h"

#include "../../utility/messagecapture.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Theme 0 sheet used whenever selectable is off, whether or not selected is set; %1 takes the
// min-width/min-height rules and arg(QString()) leaves no size rule. It differs from
// kTheme0NotSelected only in the hover colour, so mixing the two up shows only in the hover rule.
const QString kTheme0NotSelectable =
    QStringLiteral("QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; font: 14px "
                   "\"黑体\";background-color: rgb(43, 52, 53);border-style: none;border: 5px;%1}");
// The selected fill is the hover colour of the other two sheets, and hovering a selected button
// turns it darker.
const QString kTheme0Selected =
    QStringLiteral("QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white;font: 14px "
                   "\"黑体\"; background-color: rgb(57, 173, 152);border-style: none;border: 5px;%1}");
const QString kTheme0NotSelected =
    QStringLiteral("QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; font: 14px "
                   "\"黑体\";background-color: rgb(43, 52, 53);border-style: none;border: 5px;%1}");
// The theme 1 and 2 sheets have no %1, so the size fields never reach them: the row "1 not
// selectable" sets 72x23 and still expects this sheet unchanged.
const QString kTheme1NotSelectable =
    QStringLiteral("QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; "
                   "background-color: rgb(28, 74, 109);border-style: none;border: 5px;}");
const QString kTheme2NotSelectable =
    QStringLiteral("QPushButton:hover{background-color: rgb(57, 173, 152);}QPushButton{color:white; "
                   "background-color: rgb(251, 189, 8);border-style: none;border: 5px;}");
// Themes 1 and 2 share the selected and not-selected sheets, and the icon button's theme 0
// selected sheet is this same text.
const QString kTheme12Selected =
    QStringLiteral("QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
                   "background-color: rgb(57, 173, 152);border-style: none;border: 5px;}");
const QString kTheme12NotSelected =
    QStringLiteral("QPushButton:hover{background-color: rgb(27, 143, 112);}QPushButton{color:white; "
                   "background-color: rgb(49, 57, 60);border-style: none;border: 5px;}");

// The look of a button that takes no clicks, after each sheet of the push button.
const QString kOff = QStringLiteral("QPushButton:disabled{color: rgb(140, 140, 140);}");
// The selected sheets are followed by this instead of kOff, so a push button's whole sheet is one
// theme sheet plus one of the two disabled rules.
const QString kSelectedOff =
    QStringLiteral("QPushButton:disabled{color: rgb(190, 190, 190); background-color: rgb(36, 96, 85);}");

} // namespace

// QtTest runs each private slot as a test; a slot with a _data partner runs once per row that the
// partner adds.
class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void pushButtonStyles_data();
    void pushButtonStyles();
    void pressTogglesAndLogs();
    void notSelectableKeepsItsLook();
    void iconButton_data();
    void iconButton();
    void textButton();
    void radioValue();
    void comboAnnouncesPopup();
};

void TestButtons::defaults()
{
    PQPushButton b;
    QVERIFY(b.selectable);
    QVERIFY(!b.selected);
    QCOMPARE(b.value, -1);
    QCOMPARE(b.minWidth, -1);
    QCOMPARE(b.minHeight, -1);
    QCOMPARE(b.theme, 0);
    QVERIFY(!b.isFlat());
    // A new button already carries the theme 0 not-selected sheet plus kOff, so the constructor
    // styles it without any call to SetSelected.
    QCOMPARE(b.styleSheet(), kTheme0NotSelected.arg(QString()) + kOff);
}

// Each row gives the fields set before SetSelected and the whole sheet expected after it.
void TestButtons::pushButtonStyles_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<QString>("style");

    // With selectable off, selected does not choose the sheet: this row passes true and still gets
    // the not-selectable look and kOff.
    QTest::newRow("0 not selectable") << 0 << false << true << -1 << -1 << kTheme0NotSelectable.arg(QString()) + kOff;
    QTest::newRow("0 selected") << 0 << true << true << -1 << -1 << kTheme0Selected.arg(QString()) + kSelectedOff;
    QTest::newRow("0 not selected") << 0 << true << false << -1 << -1 << kTheme0NotSelected.arg(QString()) + kOff;
    // Both sizes set: 72 and 23 fill %1 as "min-width: 72px;min-height: 23px;", with width first
    // and no space between the rules.
    QTest::newRow("0 tab size 72x23") << 0 << true << false << 72 << 23
                                      << kTheme0NotSelected.arg(QStringLiteral("min-width: 72px;min-height: 23px;")) +
                                             kOff;
    // A width of 0 still writes a rule, so only negative sizes such as the default -1 leave the
    // rule out.
    QTest::newRow("0 width only") << 0 << true << true << 0 << -1
                                  << kTheme0Selected.arg(QStringLiteral("min-width: 0px;")) + kSelectedOff;
    QTest::newRow("0 height only") << 0 << false << false << -1 << 40
                                   << kTheme0NotSelectable.arg(QStringLiteral("min-height: 40px;")) + kOff;
    QTest::newRow("1 not selectable") << 1 << false << false << 72 << 23 << kTheme1NotSelectable + kOff;
    QTest::newRow("1 selected") << 1 << true << true << -1 << -1 << kTheme12Selected + kSelectedOff;
    QTest::newRow("1 not selected") << 1 << true << false << -1 << -1 << kTheme12NotSelected + kOff;
    QTest::newRow("2 not selectable") << 2 << false << true << -1 << -1 << kTheme2NotSelectable + kOff;
    QTest::newRow("2 selected") << 2 << true << true << -1 << -1 << kTheme12Selected + kSelectedOff;
    QTest::newRow("2 not selected") << 2 << true << false << -1 << -1 << kTheme12NotSelected + kOff;
    // For a theme other than 0, 1 or 2, SetSelected leaves the sheet set earlier as it was,
    // although the selected flag still changes.
    QTest::newRow("other theme keeps sheet") << 7 << true << true << -1 << -1 << QStringLiteral("QPushButton{}");
}

void TestButtons::pushButtonStyles()
{
    QFETCH(int, theme);
    QFETCH(bool, selectable);
    QFETCH(bool, selected);
    QFETCH(int, minWidth);
    QFETCH(int, minHeight);
    QFETCH(QString, style);
    PQPushButton b;
    // A marker sheet is set first so the unknown-theme row can show that nothing overwrote it.
    b.setStyleSheet(QStringLiteral("QPushButton{}"));
    b.theme = theme;
    b.selectable = selectable;
    b.minWidth = minWidth;
    b.minHeight = minHeight;
    // SetSelected is called last because the expected sheet depends on every field assigned above
    // it.
    b.SetSelected(selected);
    // The flag is stored even when selectable is off.
    QCOMPARE(b.selected, selected);
    QCOMPARE(b.styleSheet(), style);
}

void TestButtons::pressTogglesAndLogs()
{
    QWidget page;
    // The page's object name is set so the widget tree around the button matches the one the log
    // line is built from.
    page.setObjectName(QStringLiteral("VakTabs"));
    auto *b = new PQPushButton(&page);
    b->setObjectName(QStringLiteral("pushButtonMode"));
    b->setText(QStringLiteral("短期"));
    b->value = 2;
    // The page is shown so the simulated mouse events reach the button.
    page.show();
    // The button's own signal carries the pressed button as its argument, which is checked below.
    QSignalSpy own(b, &PQPushButton::ClickedButtonSingnal);
    QSignalSpy clicked(b, &QPushButton::clicked);
    QStringList lines;
    {
        // The capture gathers messages only while it exists, so the lines are copied out before
        // the scope ends.
        MessageCapture capture;
        QTest::mouseClick(b, Qt::LeftButton);
        lines = capture.captured();
    }
    QVERIFY(b->selected);
    // One click turns the button selected and gives it the selected sheet with the selected
    // disabled rule.
    QCOMPARE(b->styleSheet(), kTheme0Selected.arg(QString()) + kSelectedOff);
    QCOMPARE(own.count(), 1);
    QCOMPARE(own.first().first().value<PQPushButton *>(), b);
    QCOMPARE(clicked.count(), 1);
    // The screens read the flag and their value on clicked().
    QCOMPARE(b->value, 2);
    // The lines are joined so that a match still holds if the log is split over several messages.
    const QString line = lines.join(QLatin1Char('\n'));
    QVERIFY2(line.contains(QStringLiteral("点击按钮")), qPrintable(line));
    // The log names the button as objectName:text.
    QVERIFY2(line.contains(QStringLiteral("pushButtonMode:短期")), qPrintable(line));

    // A second click turns it back off and restores the not-selected sheet.
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(!b->selected);
    QCOMPARE(b->styleSheet(), kTheme0NotSelected.arg(QString()) + kOff);
    // The press, not the release, toggles: a press alone is enough.
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(b->selected);
    // The release leaves the flag alone, so a full click (press plus release) toggles exactly
    // once.
    QTest::mouseRelease(b, Qt::LeftButton);
    QVERIFY(b->selected);
}

// With selectable off, a click changes the flag but not the sheet.
void TestButtons::notSelectableKeepsItsLook()
{
    PQPushButton b;
    b.selectable = false;
    // SetSelected(false) applies the not-selectable sheet first, giving the comparison after the
    // click a baseline.
    b.SetSelected(false);
    b.show();
    QTest::mouseClick(&b, Qt::LeftButton);
    QVERIFY(b.selected);                                           // the flag still flips ...
    QCOMPARE(b.styleSheet(), kTheme0NotSelectable.arg(QString()) + kOff); // ... the look does not
}

// The icon button's theme 0 sheets have no font, no size placeholder and no disabled rule, unlike
// the push button's.
void TestButtons::iconButton_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("style");
    QTest::newRow("0 not selectable") << 0 << false << false
                                      << QStringLiteral("QPushButton:hover{background-color: rgb(57, 173, "
                                                        "152);}QPushButton{color:white; background-color: rgb(43, "
                                                        "52, 53);border-style: none;border: 5px;}");
    QTest::newRow("0 selected") << 0 << true << true << kTheme12Selected;
    QTest::newRow("0 not selected") << 0 << true << false
                                    << QStringLiteral("QPushButton:hover{background-color: rgb(27, 143, "
                                                      "112);}QPushButton{color:white; background-color: rgb(43, 52, "
                                                      "53);border-style: none;border: 5px;}");
    QTest::newRow("1 not selectable") << 1 << false << true << kTheme1NotSelectable;
    QTest::newRow("2 not selected") << 2 << true << false << kTheme12NotSelected;
}

void TestButtons::iconButton()
{
    QFETCH(int, theme);
    QFETCH(bool, selectable);
    QFETCH(bool, selected);
    QFETCH(QString, style);
    // No size fields are set here, and the expected sheets end without kOff or kSelectedOff.
    PQPushButtonIcon b;
    b.theme = theme;
    b.selectable = selectable;
    b.SetSelected(selected);
    QCOMPARE(b.styleSheet(), style);
}

void TestButtons::textButton()
{
    // The text button starts with a transparent background; selecting it changes the text colour
    // rather than the fill.
    PTextButton b;
    b.setObjectName(QStringLiteral("pushButtonTrade"));
    b.setText(QStringLiteral("交易"));
    QVERIFY(b.selectable);
    QVERIFY(!b.selected);
    // Only this part of the starting sheet is checked.
    QVERIFY(b.styleSheet().contains(QStringLiteral("QPushButton{color: white; background-color: rgba(65, 62, 59,0)")));
    b.show();
    QStringList lines;
    {
        MessageCapture capture;
        QTest::mouseClick(&b, Qt::LeftButton);
        lines = capture.captured();
    }
    QVERIFY(b.selected);
    QCOMPARE(b.styleSheet(),
             QStringLiteral("QPushButton:hover{background-color: rgba(27, 143, 112, 0);color: rgb(27, 143, "
                            "112);}QPushButton{color: rgb(57, 173, 152); background-color: rgba(57, 173, "
                            "152,0);height:25px;font:14px '宋体';border-style: none;border: 5px;}"));
    // The press log uses the same objectName:text form as the push button's.
    QVERIFY2(lines.join('\n').contains(QStringLiteral("pushButtonTrade:交易")), qPrintable(lines.join('\n')));

    // The main window clears the flag of some buttons: they never look selected.
    b.selectable = false;
    // With selectable off, SetSelected(true) gives the unselected look with a transparent hover
    // fill.
    b.SetSelected(true);
    QCOMPARE(b.styleSheet(),
             QStringLiteral("QPushButton:hover{background-color: rgba(57, 173, 152, 0);color: rgb(27, 143, "
                            "112);}QPushButton{color: white; background-color: rgba(65, 62, "
                            "59, 0);height:25px;font:14px '宋体';border-style: none;border: 5px;}"));
}

void TestButtons::radioValue()
{
    PQRadioButton r;
    // value starts as an invalid QVariant and takes an int as set.
    QVERIFY(!r.value.isValid());
    r.value = 250000;
    QCOMPARE(r.value.toInt(), 250000);
}

void TestButtons::comboAnnouncesPopup()
{
    PQCombox combo;
    combo.addItems({QStringLiteral("全部"), QStringLiteral("原油")});
    combo.show();
    // The combo must be exposed before its popup can open and its view become visible.
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    // onShowPopup is emitted from showPopup before the list is shown.
    QSignalSpy popup(&combo, &PQCombox::onShowPopup);
    // The receiver refills the list when it opens and reopens it with the new items.
    connect(&combo, &PQCombox::onShowPopup, &combo, [&combo] {
        combo.addItem(QStringLiteral("黄金"));
        combo.RefreshPopup();
    });
    // When showPopup returns, the receiver has already added the third item and reopened the list.
    combo.showPopup();
    QCOMPARE(popup.count(), 1);
    QCOMPARE(combo.count(), 3);
    QVERIFY(combo.view()->isVisible());
    // The popup is closed before the combo is destroyed at the end of the scope.
    combo.hidePopup();
}

// QTEST_MAIN creates the application and runs each slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
