// The chart options page: what it shows for the chart's values, what each of its buttons sends
// to the chart and writes into "login.set", the edition without history keys, and its look.
#include "basedialog.h"
#include "readabilitycheck.h"
#include "setchartoptioncontrol.h"
#include "zubcommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The chart's values as the page hands them over.
struct ChartValues
{
    // Defaults the page is handed when a test gives no values; buttons compares against them as
    // the stored values.
    bool showSma1 = true;
    int sma1 = 5;
    bool showSma2 = true;
    int sma2 = 10;
    bool showBollinger = true;
    int bollinger = 10;
    bool showIndicator = false;
    QString indicator = QStringLiteral("MACD");

    QVariantList args() const
    {
        // Same order as the arguments of onShowChartChanged, so the list compares directly with a
        // spy entry.
        return {showSma1, sma1, showSma2, sma2, showBollinger, bollinger, showIndicator, indicator};
    }
};

struct KeyValues
{
    // All four keys off by default; args follows the argument order of onChartKeyChanged.
    bool scroll = false, leftRight = false, history = false, upDown = false;
    QVariantList args() const { return {scroll, leftRight, history, upDown}; }
};

// The page in its frame, shown, with spies on both signals.
struct Fixture
{
    BaseDialog frame{nullptr};
    SetChartOptionControl page;
    // The spies take the page's address, so they are declared after page and built once it exists.
    QSignalSpy chartSpy{&page, &SetChartOptionControl::onShowChartChanged};
    QSignalSpy keySpy{&page, &SetChartOptionControl::onChartKeyChanged};

    Fixture(const ChartValues &c = ChartValues(), const KeyValues &k = KeyValues())
    {
        // Values are set before the page goes into the frame and is shown, as the chart hands them
        // over.
        page.setChartValues(c.showSma1, c.sma1, c.showSma2, c.sma2, c.showBollinger, c.bollinger, c.showIndicator,
                            c.indicator);
        page.setKeyValues(k.scroll, k.leftRight, k.history, k.upDown);
        frame.AddMainControl(&page);
        frame.SetButtonsVisableFlags(5);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
    }

    // Looks children up by object name; it returns null when no child has that name and type.
    template <typename T> T *child(const char *name) { return page.findChild<T *>(QLatin1String(name)); }
    void click(const char *name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }
    void choose(const char *combo, const QVariant &data)
    {
        QComboBox *box = child<QComboBox>(combo);
        // findData gives -1 for data not in the list, and index -1 leaves the box blank.
        box->setCurrentIndex(box->findData(data));
    }
    void showTab(int index) { child<QTabWidget>("tabWidget")->setCurrentIndex(index); }
};

QString loginSetPath()
{
    // Lies under the application directory that initTestCase points at the temporary directory.
    return ZubCommon::Instance->GetLoginSettingFileName();
}

// The keys of "login.set" as written, or an empty map when nothing was written.
QVariantMap savedSettings()
{
    QFile f(loginSetPath());
    // A missing file gives an empty map, which buttons reads as "nothing was saved".
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

} // namespace

class tst_SetChartOptionControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithTheSettingsDefaults();
    void listsTheIndicatorCodesInOrder();
    void buttons_data();
    void buttons();
    void editionWithoutHistoryKeys();
    void valueOutsideTheListsLeavesBoxBlank();
    void leftRightOptionTakesHistoryOptionWithIt();
    void frameCloseButtonSendsAndSavesNothing();
    void rendersBothTabs();

private:
    // Becomes the application directory, so "login.set" is written here and removed along with it.
    QTemporaryDir appDir;
};

void tst_SetChartOptionControl::initTestCase()
{
    QVERIFY(appDir.isValid());
    ZubCommon::Instance->applicationDir = appDir.path();
}

void tst_SetChartOptionControl::init()
{
    // Every test starts in the default edition, because editionWithoutHistoryKeys switches to
    // another one.
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
    // A fresh settings object with the record's defaults; the file it writes on load is removed so
    // that a test sees exactly what the page saves.
    QFile::remove(loginSetPath());
    ZubCommon::Instance->loadLoginSettings();
    QFile::remove(loginSetPath());
}

void tst_SetChartOptionControl::cleanup()
{
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
}

void tst_SetChartOptionControl::opensWithTheSettingsDefaults()
{
    // The chart hands in what the settings record holds on a first run.
    const LoginDialogSettings defaults;
    ChartValues c;
    c.showSma1 = defaults.showsma1;
    c.sma1 = defaults.sma1data;
    c.showSma2 = defaults.showsma2;
    c.sma2 = defaults.sma2data;
    c.showBollinger = defaults.showbollinger;
    c.bollinger = defaults.bollingerdata;
    c.showIndicator = defaults.showindicator;
    c.indicator = defaults.indicatorname;
    KeyValues k;
    k.scroll = defaults.isShowChartScroll;
    k.leftRight = defaults.isEnableLeftRightKey;
    k.history = defaults.isEnableLeftRightHistoryKey;
    k.upDown = defaults.isEnableUpDownKey;
    Fixture f(c, k);

    QCOMPARE(f.page.windowTitle(), QStringLiteral("图表设置"));
    QCOMPARE(f.child<QTabWidget>("tabWidget")->currentIndex(), 0);
    QCOMPARE(f.child<QTabWidget>("tabWidget")->tabText(0), QStringLiteral("K线图"));
    QCOMPARE(f.child<QTabWidget>("tabWidget")->tabText(1), QStringLiteral("方向键"));
    QVERIFY(f.child<QCheckBox>("checkBoxSMA1")->isChecked());
    QCOMPARE(f.child<QComboBox>("comboBoxSMA1")->currentData().toInt(), 5);
    QVERIFY(f.child<QCheckBox>("checkBoxSMA2")->isChecked());
    QCOMPARE(f.child<QComboBox>("comboBoxSMA2")->currentData().toInt(), 10);
    QVERIFY(f.child<QCheckBox>("checkBoxBollinger")->isChecked());
    QCOMPARE(f.child<QComboBox>("comboBoxBollinger")->currentData().toInt(), 10);
    QVERIFY(!f.child<QCheckBox>("checkBoxIndicator")->isChecked());
    QCOMPARE(f.child<QComboBox>("comboBoxIndicator")->currentData().toString(), QStringLiteral("MACD"));
    // None of the four key options is on in the record's defaults.
    for (const char *box :
         {"checkBoxIsShowScrollBar", "checkBoxUpDownKey", "checkBoxLeftRightKey", "checkBoxLeftRightHistoryKey"})
        QVERIFY2(!f.child<QCheckBox>(box)->isChecked(), box);
    // The default edition shows the history option.
    QVERIFY(!f.child<QCheckBox>("checkBoxLeftRightHistoryKey")->isHidden());
    for (const char *combo : {"comboBoxSMA1", "comboBoxSMA2", "comboBoxBollinger"}) {
        QComboBox *box = f.child<QComboBox>(combo);
        // Each period box offers 5, 10, 15, 20 and 25, with the number as both data and text.
        QCOMPARE(box->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(box->itemData(i).toInt(), 5 * (i + 1));
            QCOMPARE(box->itemText(i), QString::number(5 * (i + 1)));
        }
    }
}

void tst_SetChartOptionControl::listsTheIndicatorCodesInOrder()
{
    Fixture f;
    const QStringList codes = {"MACD",        "AccDist",     "AroonOsc",    "Aroon",    "ADX", "ATR",     "BBW",
                               "CMF",         "COscillator", "CVolatility", "CLV",      "CCI", "DPO",     "DCW",
                               "EMV",         "FStoch",      "MDX",         "Momentum", "MFI", "NVI",     "OBV",
                               "Performance", "PPO",         "PVO",         "PVI",      "PVT", "ROC",     "RSI",
                               "SStoch",      "StochRSI",    "TRIX",        "UO",       "Vol", "WilliamR"};
    QComboBox *box = f.child<QComboBox>("comboBoxIndicator");
    // 34 indicators; the item data is the code, and the index order follows the list above.
    QCOMPARE(box->count(), 34);
    for (int i = 0; i < codes.size(); ++i)
        QCOMPARE(box->itemData(i).toString(), codes.at(i));
    // Fixed English names, a few checked where the name is not the code.
    QCOMPARE(box->itemText(1), QStringLiteral("Accumulation/Distribution"));
    QCOMPARE(box->itemText(22), QStringLiteral("% Price Oscillator"));
    QCOMPARE(box->itemText(33), QStringLiteral("William's %R"));
}

// Each row edits both tabs (tab 1: SMA 1 off at 20, indicator on at RSI; tab 2: scroll bar and
// left/right keys on), presses the buttons, and checks the last values each signal sent, the
// keys written into "login.set" and whether the page closed.
void tst_SetChartOptionControl::buttons_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QVariantList>("lastChart"); // empty: not sent
    QTest::addColumn<QVariantList>("lastKeys");
    QTest::addColumn<QVariantMap>("saved"); // empty: no file written
    QTest::addColumn<bool>("closed");

    // What Fixture hands in: what cancel must send back.
    const QVariantList stored = ChartValues().args();
    // Only SMA 1 (off, 20) and the indicator (on, RSI) differ from the stored values.
    const QVariantList edited = {false, 20, true, 10, true, 10, true, QStringLiteral("RSI")};
    const QVariantList storedKeys = KeyValues().args();
    const QVariantList editedKeys = {true, true, false, false};
    // Saving on tab 1 writes its own edits, while the key values stay as stored, all false.
    QVariantMap savedChart{{"showsma1", false},          {"sma1data", 20},
                           {"showindicator", true},      {"indicatorname", "RSI"},
                           {"isShowChartScroll", false}, {"isEnableLeftRightKey", false}};
    // Saving on tab 2 writes the key edits, while the chart values stay as stored.
    QVariantMap savedKeys{{"showsma1", true},          {"sma1data", 5},
                          {"showindicator", false},    {"indicatorname", "MACD"},
                          {"isShowChartScroll", true}, {"isEnableLeftRightKey", true}};

    QTest::newRow("apply on tab 1 sends the edits and keeps nothing")
        << QStringList{"pushButtonApply"} << edited << QVariantList() << QVariantMap() << false;
    QTest::newRow("save on tab 1 sends, writes its keys and closes")
        << QStringList{"pushButtonOK"} << edited << QVariantList() << savedChart << true;
    QTest::newRow("apply on tab 2 sends the key edits and keeps nothing")
        << QStringList{"pushButtonKeyApply"} << QVariantList() << editedKeys << QVariantMap() << false;
    QTest::newRow("save on tab 2 sends, writes its keys and closes")
        << QStringList{"pushButtonKeyOK"} << QVariantList() << editedKeys << savedKeys << true;
    // Cancel sends the stored values on both signals, even the tab that was never applied, and
    // writes nothing.
    QTest::newRow("cancel on tab 2 undoes an apply on tab 1")
        << QStringList{"pushButtonApply", "pushButtonKeyCancle"} << stored << storedKeys << QVariantMap() << true;
    QTest::newRow("cancel on tab 1 undoes an apply on tab 2")
        << QStringList{"pushButtonKeyApply", "pushButtonCancle"} << stored << storedKeys << QVariantMap() << true;
    // An apply only sends, so the key values written by the tab 1 save are still the stored false
    // ones.
    QTest::newRow("apply on tab 2 then save on tab 1 keeps the key edits out of the file")
        << QStringList{"pushButtonKeyApply", "pushButtonOK"} << edited << editedKeys << savedChart << true;
}

void tst_SetChartOptionControl::buttons()
{
    QFETCH(QStringList, presses);
    QFETCH(QVariantList, lastChart);
    QFETCH(QVariantList, lastKeys);
    QFETCH(QVariantMap, saved);
    QFETCH(bool, closed);

    Fixture f;
    f.child<QCheckBox>("checkBoxSMA1")->setChecked(false);
    f.choose("comboBoxSMA1", 20);
    f.child<QCheckBox>("checkBoxIndicator")->setChecked(true);
    f.choose("comboBoxIndicator", QStringLiteral("RSI"));
    f.child<QCheckBox>("checkBoxIsShowScrollBar")->setChecked(true);
    f.child<QCheckBox>("checkBoxLeftRightKey")->setChecked(true);

    for (const QString &button : presses) {
        // Button names containing "Key" lie on tab 2, which is shown first so that the click lands
        // on a visible button.
        f.showTab(button.contains(QLatin1String("Key")) ? 1 : 0);
        f.click(qPrintable(button));
    }

    // Only the last emission is compared; a signal never sent compares as an empty list.
    QCOMPARE(f.chartSpy.isEmpty() ? QVariantList() : f.chartSpy.last(), lastChart);
    QCOMPARE(f.keySpy.isEmpty() ? QVariantList() : f.keySpy.last(), lastKeys);
    const QVariantMap file = savedSettings();
    // The file exists exactly in the rows that expect saved keys.
    QCOMPARE(file.isEmpty(), saved.isEmpty());
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        QCOMPARE(file.value(it.key()), it.value());
    if (!saved.isEmpty())
        QCOMPARE(file.size(), 18); // the whole record is written, not only the tab's keys
    // The frame is hidden exactly in the rows that press a save or cancel button.
    QCOMPARE(f.frame.isVisible(), !closed);
}

void tst_SetChartOptionControl::editionWithoutHistoryKeys()
{
    // A simulated system id under which the page hides the history option.
    ZubCommon::Instance->setSimulateSystemId(250000);
    KeyValues k;
    k.leftRight = true;
    k.history = true; // what an edited "login.set" may hold; this edition never offers it
    Fixture f(ChartValues(), k);
    QCheckBox *history = f.child<QCheckBox>("checkBoxLeftRightHistoryKey");
    QVERIFY(history->isHidden());
    QVERIFY(!history->isChecked());

    f.showTab(1);
    f.click("pushButtonKeyOK");
    // The history value goes out as false even though it was handed in as true, while left/right
    // stays true.
    QCOMPARE(f.keySpy.last(), (QVariantList{false, true, false, false}));
    QCOMPARE(savedSettings().value("isEnableLeftRightHistoryKey"), QVariant(false));
    QCOMPARE(savedSettings().value("isEnableLeftRightKey"), QVariant(true));
}

void tst_SetChartOptionControl::valueOutsideTheListsLeavesBoxBlank()
{
    // 7 and "XYZ" as a hand-edited "login.set" may hold them.
    ChartValues c;
    c.sma1 = 7;
    c.indicator = QStringLiteral("XYZ");
    Fixture f(c);
    // Values absent from the lists leave both boxes blank, at index -1.
    QCOMPARE(f.child<QComboBox>("comboBoxSMA1")->currentIndex(), -1);
    QCOMPARE(f.child<QComboBox>("comboBoxIndicator")->currentIndex(), -1);

    f.click("pushButtonApply");
    // A blank period box sends 0, and a blank indicator box sends an empty code.
    QCOMPARE(f.chartSpy.last().at(1).toInt(), 0);
    QCOMPARE(f.chartSpy.last().at(7).toString(), QString());
    f.click("pushButtonOK");
    QCOMPARE(savedSettings().value("sma1data"), QVariant(0));
    QCOMPARE(savedSettings().value("indicatorname"), QVariant(QString()));
    // Saving updates the settings held in memory as well as the file.
    QCOMPARE(ZubCommon::Instance->getLoginSettings()->sma1data, 0);
}

void tst_SetChartOptionControl::leftRightOptionTakesHistoryOptionWithIt()
{
    KeyValues k;
    k.history = true; // history on with left/right off, as the chart may hand it in
    Fixture f(ChartValues(), k);
    f.showTab(1);
    QCheckBox *leftRight = f.child<QCheckBox>("checkBoxLeftRightKey");
    QCheckBox *history = f.child<QCheckBox>("checkBoxLeftRightHistoryKey");
    QVERIFY(!leftRight->isChecked());
    QVERIFY(history->isChecked());

    // Turning left/right on leaves the history option as it was.
    f.click("checkBoxLeftRightKey"); // on: history stays
    QVERIFY(history->isChecked());
    // Turning left/right off also clears the history option.
    f.click("checkBoxLeftRightKey"); // off: history goes with it
    QVERIFY(!history->isChecked());
    f.click("checkBoxLeftRightHistoryKey"); // and can come back by itself
    QVERIFY(history->isChecked());
    QVERIFY(!leftRight->isChecked());
}

void tst_SetChartOptionControl::frameCloseButtonSendsAndSavesNothing()
{
    Fixture f;
    f.click("pushButtonApply");
    QCOMPARE(f.chartSpy.count(), 1);
    QTest::mouseClick(f.frame.findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    QTRY_VERIFY(!f.frame.isVisible());
    // Closing through the frame sends nothing more and leaves the earlier apply standing.
    QCOMPARE(f.chartSpy.count(), 1);
    QCOMPARE(f.keySpy.count(), 0);
    QVERIFY(!QFile::exists(loginSetPath()));
}

void tst_SetChartOptionControl::rendersBothTabs()
{
    // Applies the application's style sheet for the length of this test, so the selected-tab
    // colour is the one the program uses.
    ZubTest::ApplicationStyle style;
    // The page gives its tab texts white; the application's style sheet gives the selected tab
    // its green.
    const QList<ZubTest::ReadabilityException> given{
        {QStringLiteral("tabWidget"), QColor(255, 255, 255), QColor(57, 173, 152)}};
    Fixture f;
    ZubTest::renderScreen(&f.frame, QStringLiteral("chart-options-kline"));
    ZUB_VERIFY_READABLE(&f.frame, given);
    // The keys tab is rendered and checked against the same accepted colour pair.
    f.showTab(1);
    ZubTest::renderScreen(&f.frame, QStringLiteral("chart-options-keys"));
    ZUB_VERIFY_READABLE(&f.frame, given);
}

QTEST_MAIN(tst_SetChartOptionControl)
#include "tst_setchartoptioncontrol.moc"
