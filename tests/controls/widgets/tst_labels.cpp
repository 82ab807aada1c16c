// Value labels: the money label's texts and change signal, the number label's steps toward
// a new value, and the click labels.

#include "pclicklabel.h"
#include "pnumlabel.h"
#include "rmblabel.h"

#include <QSignalSpy>
#include <QtTest>

// Each slot builds a fresh label, drives it through its public setters or its timer slot, and
// checks the shown text, the stored value and the emitted signals.
class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void moneyTexts_data();
    void moneyTexts();
    void moneyChangeSignal();
    void moneyRate_data();
    void moneyRate();
    void numberJumpsWhileHidden();
    void numberSteps_data();
    void numberSteps();
    void numberTimerRunsOnlyWhileWalking();
    void clickLabel();
};

// A whole amount is shown without decimals and any other amount with two. The symbol goes before
// the minus sign, as in ￥-2.50. In "tiny fraction", 5.0000001 still counts as whole because it
// differs from 5 by less than a cent.
void TestLabels::moneyTexts_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << "￥" << 12.0 << "￥12";
    QTest::newRow("half") << "￥" << 12.5 << "￥12.50";
    QTest::newRow("cents") << "$" << 1234.56 << "$1234.56";
    QTest::newRow("zero") << "" << 0.0 << "0";
    QTest::newRow("negative fraction") << "￥" << -2.5 << "￥-2.50";
    QTest::newRow("negative whole") << "￥" << -2.0 << "￥-2";
    QTest::newRow("large whole") << "$" << 100000000.0 << "$100000000";
    QTest::newRow("tiny fraction") << "￥" << 5.0000001 << "￥5";
}

void TestLabels::moneyTexts()
{
    QFETCH(QString, symbol);
    QFETCH(double, amount);
    QFETCH(QString, text);
    RMBLabel label;
    // A rate of 1 leaves the amount as given, so only the symbol is set here.
    label.ChangeRate(1, symbol);
    label.SetMoney(amount);
    QCOMPARE(label.text(), text);
    // The stored amount is the one passed in, not the rounded one: 5.0000001 comes back unchanged
    // even though the text reads ￥5.
    QCOMPARE(label.money(), amount);
}

// onTextChanged is emitted only when the shown text actually changes, and it carries the new text.
void TestLabels::moneyChangeSignal()
{
    RMBLabel label;
    QSignalSpy changed(&label, &RMBLabel::onTextChanged);
    // Setting the rate alone already formats the default amount of 0, which gives one signal with
    // ￥0.
    label.ChangeRate(1, QStringLiteral("￥"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("￥0"));
    label.SetMoney(12.5);
    // The repeated call produces the same text, so the count stays at 2.
    label.SetMoney(12.5);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("￥12.50"));
    label.SetMoney(12.501); // same text, no signal
    QCOMPARE(changed.count(), 2);
    label.SetMoney(13);
    QCOMPARE(changed.count(), 3);
}

// The amount 650 is divided by the rate: 650 / 6.5 = 100, 650 / 2 = 325, and 650 / 4 = 162.5,
// which is shown as $162.50. A rate of 0 leaves 650 undivided.
void TestLabels::moneyRate_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero rate shows the amount") << 0.0f << "￥"
                                                << "￥650";
    QTest::newRow("dollars") << 6.5f << "$"
                             << "$100";
    QTest::newRow("no symbol") << 2.0f << ""
                               << "325";
    QTest::newRow("fraction") << 4.0f << "$"
                              << "$162.50";
}

void TestLabels::moneyRate()
{
    QFETCH(float, rate);
    QFETCH(QString, symbol);
    QFETCH(QString, text);
    RMBLabel label;
    // The money is set before the rate, so ChangeRate must reformat the text from the stored
    // amount.
    label.SetMoney(650);
    label.ChangeRate(rate, symbol);
    QCOMPARE(label.text(), text);
    QCOMPARE(label.symbol(), symbol);
    // The stored amount stays, so a later SetMoney is in the new symbol but not converted.
    QCOMPARE(label.money(), 650.0);
}

// A label that was never shown takes a new value at once, without starting the timer. The prefix
// is put before a two-decimal number.
void TestLabels::numberJumpsWhileHidden()
{
    PNumLabel label;
    label.SetPrefix(QStringLiteral("$"));
    label.SetValue(150);
    QCOMPARE(label.text(), QStringLiteral("$150.00"));
    QCOMPARE(label.currentValue(), 150.0);
    QVERIFY(!label.timerActive());
}

// The step is the distance divided by 15, but never less than 0.01. For example, 150 / 15 = 10 and
// 15 / 15 = 1, while 0.05 / 15 ≈ 0.0033 is raised to 0.01. Any extra ticks stay on the target
// instead of overshooting it.
void TestLabels::numberSteps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("texts"); // after ticks 1, 2, ...
    QTest::newRow("0 to 150 by 10") << 0.0 << 150.0 << 10.0
                                    << QStringList{"10.00",  "20.00",  "30.00",  "40.00",  "50.00",  "60.00",
                                                   "70.00",  "80.00",  "90.00",  "100.00", "110.00", "120.00",
                                                   "130.00", "140.00", "150.00", "150.00"};
    QTest::newRow("small change by the minimum step")
        << 1.0 << 1.05 << 0.01 << QStringList{"1.01", "1.02", "1.03", "1.04", "1.05", "1.05", "1.05"};
    QTest::newRow("down, clamped at the target")
        << 100.0 << 85.0 << 1.0 << QStringList{"99.00", "98.00", "97.00", "96.00", "95.00", "94.00", "93.00", "92.00",
                                               "91.00", "90.00", "89.00", "88.00", "87.00", "86.00", "85.00", "85.00"};
}

void TestLabels::numberSteps()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, step);
    QFETCH(QStringList, texts);
    PNumLabel label;
    label.SetValue(from); // hidden: taken at once
    label.show();
    QCOMPARE(label.text(), QString::number(from, 'f', 2));
    // Once the label is shown, a new value sets the step but does not move the text yet.
    label.SetValue(to);
    QCOMPARE(label.stepValue(), step);
    QCOMPARE(label.text(), QString::number(from, 'f', 2)); // walks from where it is
    for (int i = 0; i < texts.size(); ++i) {
        // The timer slot is called directly, so each call is one tick and no 100 ms wait is
        // needed.
        label.onTimerTimeOut();
        QCOMPARE(label.text(), texts.at(i));
    }
    QCOMPARE(label.currentValue(), to);
}

// Showing the label starts the timer, and reaching the target stops it.
void TestLabels::numberTimerRunsOnlyWhileWalking()
{
    PNumLabel label;
    label.SetPrefix(QStringLiteral("￥"));
    QVERIFY(!label.timerActive());
    label.show();
    QVERIFY(label.timerActive());
    QCOMPARE(label.text(), QStringLiteral("￥0.00"));
    // Nothing to walk to: the timer stands still until a new value comes.
    QTRY_VERIFY(!label.timerActive());
    label.SetValue(3);
    QVERIFY(label.timerActive());
    // It walks there: 3 / 15 = 0.2 a tick, 15 ticks of 100 ms, and stops on arriving.
    QTRY_COMPARE_WITH_TIMEOUT(label.currentValue(), 3.0, 5000);
    QCOMPARE(label.text(), QStringLiteral("￥3.00"));
    QVERIFY(!label.timerActive());
    label.hide();
    label.show();
    // Unlike the first show, a later show with the value already reached leaves the timer stopped.
    // Setting the same value again does not start it either.
    QVERIFY(!label.timerActive());
    label.SetValue(3);
    QVERIFY(!label.timerActive());
    label.SetValue(2.5);
    QVERIFY(label.timerActive());
    QTRY_COMPARE_WITH_TIMEOUT(label.currentValue(), 2.5, 5000);
    QCOMPARE(label.text(), QStringLiteral("￥2.50"));
    QVERIFY(!label.timerActive());
}

// OnClick fires on release and for either button. The left press with its release gives one signal
// and the right click gives another, for a total of 2.
void TestLabels::clickLabel()
{
    PCLickLabel label;
    label.setText(QStringLiteral("注册账号"));
    label.show();
    QSignalSpy clicks(&label, &PCLickLabel::OnClick);
    QTest::mousePress(&label, Qt::LeftButton);
    QCOMPARE(clicks.count(), 0); // on release, not on press
    QTest::mouseRelease(&label, Qt::LeftButton);
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(clicks.count(), 2);
}

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
