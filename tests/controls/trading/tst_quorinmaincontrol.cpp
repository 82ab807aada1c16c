// The trading page against the simulated service: play-type buttons per edition, the amount
// and expiry lists, the payout texts, the side panels, the expiry check, the price labels,
// the buy checks, one order per double click, the page as it follows the market, and the
// instrument box in a panel too low for it.

#include "tradingtestsupport.h"

#include "readabilitycheck.h"

#include <chartdefs.h>
#include <frmmessagebox.h>
#include <pqpushbutton.h>
#include <quorinmaincontrol.h>
#include <vakcomfirmorderdialog.h>
#include <vakhqtablelist.h>
#include <vakzhexiangthread.h>
#include <zhexianchartcontrol.h>
#include <zubclock.h>
#include <zubdotnet.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QWindow>

#include <slowbuild.h>

#include <optional>

using namespace tradingtest;

namespace {
// The buttons of a layout, in layout order.
QList<PQPushButton *> buttonsIn(const QWidget *page, const char *layoutName)
{
    QList<PQPushButton *> out;
    QLayout *layout = part<QLayout>(page, layoutName);
    for (int i = 0; i < layout->count(); ++i)
        if (auto *b = qobject_cast<PQPushButton *>(layout->itemAt(i)->widget()))
            out << b;
    return out;
}

PQPushButton *playButton(const QWidget *page, int value)
{
    for (PQPushButton *b : buttonsIn(page, "horizontalLayoutPlayTypeButtons"))
        if (b->value == value)
            return b;
    qFatal("no play-type button %d", value);
    return nullptr;
}

QString textOf(const QWidget *page, const char *name)
{
    return part<QLabel>(page, name)->text();
}

QComboBox *combo(const QWidget *page, const char *name)
{
    return part<QComboBox>(page, name);
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// One trade record of the sixty-seconds mode for gold.
std::string goldOffer(const QString &amounts, const QString &cycles)
{
    return QStringLiteral(R"([{"trade":"tgold","market":"COMEX","code":"GC","decimal":2,"amounts":[%1],"cycle":[%2]}])")
        .arg(amounts, cycles)
        .toStdString();
}

void queueDoubleClick(QWidget *target)
{
    queueClick(target, true);
}

// The thread that wrote the latest debug line naming the offers' path: the client's line for
// each request while its debug output is on, written by the thread that made the request.
QAtomicPointer<QThread> offersReader;
QtMessageHandler passedOn = nullptr;

void noteOffersReader(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("/v1/trades")))
        offersReader.storeRelease(QThread::currentThread());
    if (passedOn)
        passedOn(type, context, text);
}

// Runs a function when a timer's time is up, before the timer's own slots run.
class BeforeTimeOut : public QObject
{
public:
    BeforeTimeOut(QTimer *timer, std::function<void()> run) : run(std::move(run)) { timer->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            run();
        return false;
    }

private:
    std::function<void()> run;
};
} // namespace

class tst_QuorinMainControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void construction();
    void playTypeButtonsPerEdition_data();
    void playTypeButtonsPerEdition();
    void sidePanelWidths_data();
    void sidePanelWidths();
    void splitterInResizableEditions();
    void expiryTexts_data();
    void expiryTexts();
    void payoutTexts_data();
    void payoutTexts();
    void listsKeepThePreviousChoice();
    void expiryCheckAtTheMillisecond();
    void priceLabels();
    void buyChecks_data();
    void buyChecks();
    void doubleClickOnBuyPlacesOneOrder_data();
    void doubleClickOnBuyPlacesOneOrder();
    void buyButtonsStayOffWhileTheConfirmationIsOpen();
    void confirmationOnScreenAtThePress_data();
    void confirmationOnScreenAtThePress();
    void buyWaitsForThePlayTypesOffers_data();
    void buyWaitsForThePlayTypesOffers();
    void firstScreenWithARequestHeld_data();
    void firstScreenWithARequestHeld();
    void pageThatTakesNoClicksLooksSo();
    void dateCheckRefetchesOnce();
    void offersThatFailedComeBack();
    void offersAskedAgainWhenTheServiceAnswers_data();
    void offersAskedAgainWhenTheServiceAnswers();
    void answeredOffersAreNotAskedAgain_data();
    void answeredOffersAreNotAskedAgain();
    void olderOffersNeverReplaceNewer_data();
    void olderOffersNeverReplaceNewer();
    void followsTheMarket();
    void instrumentBoxWholeOrAway_data();
    void instrumentBoxWholeOrAway();
    void selectedChartTypePictureShows_data();
    void selectedChartTypePictureShows();
    void periodButtonsReloadTheChart_data();
    void periodButtonsReloadTheChart();
    void firstShowTimerReadsTheMinutesOnlyForAnotherPeriod_data();
    void firstShowTimerReadsTheMinutesOnlyForAnotherPeriod();
    void chartTypeButtonsSwitchTheChart();
    void chosenInstrumentReachesTheChart();
    void amountReachesTheConfirmationUntrimmed();

private:
    ZheXianChartControl *chartOf(QuorinMainControl *p) const;
    // History requests of the chart since `from` (an index into the service's request log) for
    // a period path and an instrument code.
    int historyRequests(size_t from, const std::string &path, const QString &code);
    // A shown page of the default edition, its quote list filled and an instrument chosen.
    // Waits for the page's offers first, unless told not to (a service that does not answer).
    QuorinMainControl *shownPage(const QString &code = QStringLiteral("GC"), bool waitForOffers = true);
    // The timer that settles the minute period after the page's first show.
    static QTimer *firstShowTimer(QuorinMainControl *p);
    // Clicks a play-type button and waits until the page shows that type's offers: those of the
    // click's own read (or a newer one), as the page takes no read made before the click.
    void pickPlayType(QuorinMainControl *p, int type);
    // Returns once the shown page's reload of the minute period, 1.5 s after its first show, has run.
    void waitForFirstShowReload();
    void choose(const QString &code);
    void feed(const QString &market, const QString &code, double value);

    Service service;
    std::unique_ptr<QuorinMainControl> page;
    QElapsedTimer sinceShown;
    // shownPage stops the first show's timer at once, so the test says when it fires.
    bool holdFirstShowTimer = false;
    int tickSecond = 0;
};

void tst_QuorinMainControl::initTestCase()
{
    // The play-type signal's argument, so that a spy records its value.
    qRegisterMetaType<PlayType>("PlayType");
    QVERIFY(service.start(QDateTime(QDate(2016, 7, 8), QTime(10, 30)).toMSecsSinceEpoch(), true));
    QVERIFY(!ZubCommon::Instance->getAssetViewList().isEmpty());
    // The first quote list shown starts the shared poller, which loads the asset list once;
    // pages made after that fill their lists from a rebuild of their own.
    VakHQTableList first;
    first.show();
    auto *table = part<QTableWidget>(&first, "tableWidget");
    QTRY_VERIFY(table->rowCount() > 0);
}

void tst_QuorinMainControl::cleanupTestCase()
{
    page.reset();
    stopPricePoller();
    service.stop();
}

void tst_QuorinMainControl::init()
{
    service.server().clearReplies();
    service.server().clearFaults();
    ZubCommon::Instance->setSimulateSystemId(510000);
    ZubCommon::Instance->setCurrentMoneyType(VakMoneyRMB);
    frmMessageBox::setNextAnswer(-1);
}

void tst_QuorinMainControl::cleanup()
{
    page.reset();
    holdFirstShowTimer = false;
    service.svc().setClockFrozen(false);
    service.followServiceClock();
}

QuorinMainControl *tst_QuorinMainControl::shownPage(const QString &code, bool waitForOffers)
{
    page = std::make_unique<QuorinMainControl>();
    // The offers come on the page's event loop, so none is announced before the spy is there.
    QSignalSpy announced(page.get(), &QuorinMainControl::offersLoaded);
    if (waitForOffers)
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), 20000); }();
    page->resize(1280, 760);
    page->show();
    sinceShown.start();
    if (holdFirstShowTimer)
        firstShowTimer(page.get())->stop();
    VakHQTableList *list = part<VakHQTableList>(page.get(), "VakHQTableList");
    auto *table = part<QTableWidget>(list, "tableWidget");
    // The poller runs from the first list shown; a page made later rebuilds from its list.
    if (table->rowCount() == 0)
        emit VakPriceThread::Instance->onLoadAssetFinished();
    [&] { QTRY_VERIFY(table->rowCount() > 0); }();
    choose(code);
    return page.get();
}

QTimer *tst_QuorinMainControl::firstShowTimer(QuorinMainControl *p)
{
    return part<QTimer>(p, "firstShowTimer");
}

void tst_QuorinMainControl::pickPlayType(QuorinMainControl *p, int type)
{
    QSignalSpy announced(p, &QuorinMainControl::offersLoaded);
    QTest::mouseClick(playButton(p, type), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty() && announced.last().at(0).toInt() == type, 20000);
}

void tst_QuorinMainControl::waitForFirstShowReload()
{
    // The reload's timer starts within show(); once its time is past, the next round of events runs it.
    QTRY_VERIFY_WITH_TIMEOUT(sinceShown.elapsed() > 1500, 10000);
    QCoreApplication::processEvents();
}

void tst_QuorinMainControl::choose(const QString &code)
{
    auto *table = part<QTableWidget>(page.get(), "tableWidget");
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, VakHQTableList::ColumnCode)->text() == code) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(r, 0)).center());
            return;
        }
    }
    QFAIL("no such row");
}

void tst_QuorinMainControl::feed(const QString &market, const QString &code, double value)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(service.svc().nowMs())
                             .addSecs(600 + ++tickSecond)
                             .toString("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'");
    const QString reply =
        QStringLiteral(R"([{"code":"%1","market":"%2","time":"%3","value":%4,"open":0,"low":0,"high":0,"close":0}])")
            .arg(code, market, time)
            .arg(value);
    ZubCommon::Instance->readQouteDataLastList(reply, {ZubCommon::buildCode(market, code)});
}

void tst_QuorinMainControl::construction()
{
    const int tradesBefore = service.countTo("/v1/trades");
    QuorinMainControl p;
    QCOMPARE(p.getPlayType(), 2);
    QTRY_COMPARE(service.countTo("/v1/trades"), tradesBefore + 1);
    QCOMPARE(sim::parseQuery(service.requestsTo("/v1/trades").back().target).find("mode")->second, QStringLiteral("2"));
    // Nothing chosen yet.
    QCOMPARE(textOf(&p, "labelCurrentPrice"), QStringLiteral("--"));
    QCOMPARE(textOf(&p, "labelCode"), QStringLiteral("--"));
    QCOMPARE(textOf(&p, "labelInOutPricePencent"), QStringLiteral("--%"));
    QCOMPARE(textOf(&p, "labelInOutPrice"), QStringLiteral("￥--/￥--"));
    QCOMPARE(combo(&p, "comboBoxAmounts")->count(), 0);
    QCOMPARE(combo(&p, "comboBoxCycle")->count(), 0);
    QCOMPARE(textOf(&p, "labelRavoni"), QStringLiteral("系统名称占位"));
    // Beside the short periods, minute and hour read with their number before the bar is first shown.
    const QList<PQPushButton *> periods = buttonsIn(&p, "horizontalLayoutChartTimeButtons");
    QCOMPARE(periods.at(1)->text(), QStringLiteral("1分钟"));
    QCOMPARE(periods.at(5)->text(), QStringLiteral("1小时"));
    QVERIFY(!part<QLabel>(&p, "labelOrderError")->isVisibleTo(&p));
    // The chart is page 0 of the chart stack and shown; the stand-alone view is page 1.
    auto *charts = part<QStackedWidget>(&p, "stackedWidget");
    QCOMPARE(charts->count(), 2);
    QCOMPARE(charts->currentIndex(), 0);
    QCOMPARE(charts->widget(0)->objectName(), QStringLiteral("ZheXianChartControl"));
    QCOMPARE(charts->widget(1)->objectName(), QStringLiteral("AnalyseControl"));
}

void tst_QuorinMainControl::playTypeButtonsPerEdition_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("visibleTexts");
    QTest::addColumn<bool>("barShown");
    QTest::newRow("default") << 510000 << QList<int>{2, 0, 1, 3} << QStringList{"60秒", "短期", "长期"} << true;
    QTest::newRow("310000: no short term") << 310000 << QList<int>{2, 1, 3} << QStringList{"60秒", "长期"} << true;
    QTest::newRow("410001: sixty seconds only") << 410001 << QList<int>{2, 3} << QStringList{"交易"} << true;
    QTest::newRow("900003: sixty seconds only") << 900003 << QList<int>{2, 3} << QStringList{"交易"} << true;
    QTest::newRow("341000: bar hidden") << 341000 << QList<int>{2, 0, 1, 3} << QStringList{"交易", "短期", "长期"}
                                        << false;
}

void tst_QuorinMainControl::playTypeButtonsPerEdition()
{
    QFETCH(int, edition);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, visibleTexts);
    QFETCH(bool, barShown);
    ZubCommon::Instance->setSimulateSystemId(edition);
    QuorinMainControl p;
    p.show();
    // The splitter of the resizable editions shows once the event loop has run.
    QCoreApplication::processEvents();
    QList<int> got;
    QStringList shown;
    for (PQPushButton *b : buttonsIn(&p, "horizontalLayoutPlayTypeButtons")) {
        got << b->value;
        if (!b->isHidden())
            shown << b->text();
        QCOMPARE(b->selected, b->value == 2);
    }
    QCOMPARE(got, values);
    QCOMPARE(shown, visibleTexts);
    QVERIFY(!playButton(&p, 3)->isEnabled());
    QCOMPARE(part<QWidget>(&p, "frameBtns")->isVisibleTo(&p), barShown);
    QCOMPARE(textOf(&p, "label"), QString(barShown ? "支付金额" : "收益比例"));
    QCOMPARE(part<QLabel>(&p, "labelInOutPrice")->isVisibleTo(&p), barShown);
}

void tst_QuorinMainControl::sidePanelWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("1000") << 1000 << 230 << 220;
    QTest::newRow("1500") << 1500 << 230 << 220;
    QTest::newRow("1501") << 1501 << 225 << 195;
    QTest::newRow("2000") << 2000 << 300 << 260;
}

// Edition 250000 keeps fixed panels; it also starts on the candlestick chart.
void tst_QuorinMainControl::sidePanelWidths()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QFETCH(int, right);
    ZubCommon::Instance->setSimulateSystemId(250000);
    QuorinMainControl p;
    p.show();
    p.resize(width, 700);
    QWidget *hangQing = part<QWidget>(&p, "widgetHangQing");
    QWidget *peiLv = part<QWidget>(&p, "widgetPeiLv");
    QCOMPARE(hangQing->minimumWidth(), left);
    QCOMPARE(hangQing->maximumWidth(), left);
    QCOMPARE(peiLv->minimumWidth(), right);
    QCOMPARE(peiLv->maximumWidth(), right);
    QCOMPARE(p.findChild<QSplitter *>(), nullptr);
    QVERIFY(part<PQPushButton>(&p, "buttonKXian")->selected);
    QVERIFY(!part<PQPushButton>(&p, "buttonZheXian")->selected);
}

void tst_QuorinMainControl::splitterInResizableEditions()
{
    QuorinMainControl p;
    p.resize(2000, 700);
    QWidget *hangQing = part<QWidget>(&p, "widgetHangQing");
    p.show();
    auto *splitter = p.findChild<QSplitter *>();
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 3);
    QCOMPARE(splitter->widget(0), hangQing);
    QCOMPARE(splitter->widget(1), part<QWidget>(&p, "widget_charts"));
    QCOMPARE(splitter->widget(2), part<QWidget>(&p, "widgetPeiLv"));
    QCOMPARE(hangQing->maximumWidth(), QWIDGETSIZE_MAX);
    // The minimum widths stay as last fixed; resizing no longer fixes them.
    QCOMPARE(hangQing->minimumWidth(), 300);
    p.resize(2400, 700);
    QCOMPARE(hangQing->minimumWidth(), 300);
    QVERIFY(part<PQPushButton>(&p, "buttonZheXian")->selected);
    QVERIFY(!p.findChild<QLabel *>("labelRavoni"));
}

void tst_QuorinMainControl::selectedChartTypePictureShows_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("button");
    QTest::newRow("line chart, selected by default") << int(VakSystemNone) << QStringLiteral("buttonZheXian");
    QTest::newRow("candles, selected by 250000") << 250000 << QStringLiteral("buttonKXian");
}

void tst_QuorinMainControl::selectedChartTypePictureShows()
{
    QFETCH(int, edition);
    QFETCH(QString, button);
    ZubCommon::Instance->setSimulateSystemId(edition);
    QuorinMainControl p;
    p.resize(1200, 700);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto *b = part<PQPushButton>(&p, qPrintable(button));
    QVERIFY(b->selected);
    // The picture stands out from the teal of the selected button: enough of its pixels are far
    // from that colour (a teal line on it would leave none).
    const QImage image = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor teal(57, 173, 152);
    int far = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int dr = c.red() - teal.red(), dg = c.green() - teal.green(), db = c.blue() - teal.blue();
            if (dr * dr + dg * dg + db * db > 120 * 120)
                ++far;
        }
    }
    QVERIFY2(far >= 8, qPrintable(QString::number(far)));
}

void tst_QuorinMainControl::expiryTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("30") << "30"
                        << "30秒";
    QTest::newRow("60") << "60"
                        << "1分钟";
    QTest::newRow("90") << "90"
                        << "1分30秒";
    QTest::newRow("300") << "300"
                         << "5分钟";
    QTest::newRow("3600") << "3600"
                          << "60分钟";
    QTest::newRow("0") << "0"
                       << "";
    QTest::newRow("-30") << "-30"
                         << "";
    QTest::newRow("neither") << "soon"
                             << "soon";
    QTest::newRow("fixed time") << "2016-07-08T11:00:00+08:00"
                                << "08日11:00:00";
    QTest::newRow("fixed time that does not read") << "noonT+8"
                                                   << "";
}

// The items of the expiry list, read from the trade record: text derived, data the value.
void tst_QuorinMainControl::expiryTexts()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(QuorinMainControl::cycleText(value), text);
    service.reply("GET", "/v1/trades",
                  goldOffer(R"("100")", QStringLiteral(R"({"time":"%1","inprice":0.8,"outprice":0})").arg(value)), 2);
    QuorinMainControl *p = shownPage();
    QComboBox *cycles = combo(p, "comboBoxCycle");
    QCOMPARE(cycles->count(), 1);
    QCOMPARE(cycles->itemText(0), text);
    QCOMPARE(cycles->itemData(0).toString(), value);
}

void tst_QuorinMainControl::payoutTexts_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("inprice");
    QTest::addColumn<double>("outprice");
    QTest::addColumn<int>("money");
    QTest::addColumn<QString>("payout");
    QTest::addColumn<QString>("ratio");
    QTest::newRow("RMB") << "100" << 0.75 << 0.1 << int(VakMoneyRMB) << "￥175/￥10"
                         << "75%";
    QTest::newRow("HKD has no symbol") << "100" << 0.75 << 0.1 << int(VakMoneyHKD) << "175/10"
                                       << "75%";
    QTest::newRow("USD") << "50" << 0.8 << 0.0 << int(VakMoneyUSD) << "$90/$0"
                         << "80%";
    QTest::newRow("six digits") << "1000000" << 0.8 << 0.05 << int(VakMoneyRMB) << "￥1.8e+06/￥50000"
                                << "80%";
    QTest::newRow("spaces trimmed") << " 100 " << 0.85 << 0.05 << int(VakMoneyRMB) << "￥185/￥5"
                                    << "85%";
    // The placeholders of the rebuild stay; the offer itself carries no ratio.
    QTest::newRow("not a number keeps the texts") << "abc" << 0.85 << 0.05 << int(VakMoneyRMB) << "￥--/￥--"
                                                  << "--%";
}

void tst_QuorinMainControl::payoutTexts()
{
    QFETCH(QString, amount);
    QFETCH(double, inprice);
    QFETCH(double, outprice);
    QFETCH(int, money);
    QFETCH(QString, payout);
    QFETCH(QString, ratio);
    ZubCommon::Instance->setCurrentMoneyType(money);
    service.reply("GET", "/v1/trades",
                  goldOffer(QStringLiteral(R"("%1")").arg(amount),
                            QStringLiteral(R"({"time":"60","inprice":%1,"outprice":%2})").arg(inprice).arg(outprice)),
                  2);
    QuorinMainControl *p = shownPage();
    QCOMPARE(textOf(p, "labelInOutPrice"), payout);
    QCOMPARE(textOf(p, "labelInOutPricePencent"), ratio);
    QCOMPARE(textOf(p, "labelCurrentQouteName"), QStringLiteral("黄金 XAUUSD"));
}

// Amounts and expiries are rebuilt for each play type and instrument; the amount and expiry
// chosen before are chosen again when the new lists hold them.
void tst_QuorinMainControl::listsKeepThePreviousChoice()
{
    QuorinMainControl *p = shownPage();
    QSignalSpy playTypes(p, &QuorinMainControl::offersLoaded);
    pickPlayType(p, 0);
    QCOMPARE(p->getPlayType(), 0);
    // The page's first date check reloads the offers of the shown type once; on a busy machine
    // it can land inside the click's request, and then announces the same type again.
    QVERIFY(playTypes.count() >= 1);
    for (const QList<QVariant> &announced : qAsConst(playTypes))
        QCOMPARE(announced.at(0).toInt(), 0);
    QComboBox *amounts = combo(p, "comboBoxAmounts");
    QComboBox *cycles = combo(p, "comboBoxCycle");
    QCOMPARE(itemTexts(cycles), QStringList({"1分钟", "3分钟", "5分钟"}));
    amounts->setCurrentIndex(amounts->findText("500"));
    cycles->setCurrentIndex(1);
    // The amount reaches the payout through the index signal.
    QCOMPARE(textOf(p, "labelInOutPrice"), QStringLiteral("￥900/￥25"));

    choose("SI");
    QCOMPARE(amounts->currentText(), QStringLiteral("500"));
    QCOMPARE(cycles->currentData().toString(), QStringLiteral("180"));

    // Sixty seconds offers only 60: the expiry falls back to the first item, the amount stays.
    pickPlayType(p, 2);
    QCOMPARE(itemTexts(cycles), QStringList({"1分钟"}));
    QCOMPARE(amounts->currentText(), QStringLiteral("500"));

    // An offer without that amount: the first amount. The page announces the newest read only,
    // so the click waits for its own read, not one from before it (the date check's, on a busy
    // machine) that answered the earlier offers. Every read from here on gets these: one the date
    // check makes after the click is newer and fills the page too.
    service.reply("GET", "/v1/trades",
                  QStringLiteral(R"([{"trade":"tsi","market":"COMEX","code":"SI","decimal":3,"amounts":["20","30"],)"
                                 R"("cycle":[{"time":"60","inprice":0.7,"outprice":0}]}])")
                      .toStdString(),
                  100);
    pickPlayType(p, 2);
    QCOMPARE(itemTexts(amounts), QStringList({"20", "30"}));
    QCOMPARE(amounts->currentText(), QStringLiteral("20"));
    QCOMPARE(textOf(p, "labelInOutPrice"), QStringLiteral("￥34/￥0"));
}

// A fixed expiry time equal to the server time to the millisecond is still open; one
// millisecond later it has passed: the error shows and the buy buttons go off.
void tst_QuorinMainControl::expiryCheckAtTheMillisecond()
{
    const QString expiry = QStringLiteral("2016-07-08T11:00:00+08:00");
    service.reply("GET", "/v1/trades",
                  goldOffer(R"("100")", QStringLiteral(R"({"time":"%1","inprice":0.85,"outprice":0.1})").arg(expiry)),
                  2);
    QuorinMainControl *p = shownPage();
    // The server clock's offset: a fetch that misses the clock's short time-out on a busy
    // machine learns none, and the next one is made.
    qint64 offset = ZubCommon::NoServerTimeOffset;
    QTRY_VERIFY_WITH_TIMEOUT((ZubCommon::Instance->getServerDataTime2(),
                              (offset = ZubCommon::Instance->getServerTimeOffset()) != ZubCommon::NoServerTimeOffset),
                             60000 * ZubCommon::TimeOutScale);
    const qint64 expiryMs = QDateTime(QDate(2016, 7, 8), QTime(11, 0)).toMSecsSinceEpoch();
    for (qint64 delta : {-1, 0, 1}) {
        ZubClock::setSource([=] { return expiryMs - offset + delta; });
        QCOMPARE(ZubCommon::Instance->getServerDataTime().toMSecsSinceEpoch(), expiryMs + delta);
        QCOMPARE(p->isCycleExpired(), delta > 0);
        // A currency change evaluates the expiry state again.
        ZubCommon::Instance->setCurrentMoneyType(delta == 0 ? VakMoneyUSD : VakMoneyRMB);
        QCOMPARE(part<QLabel>(p, "labelOrderError")->isVisible(), delta > 0);
        QCOMPARE(part<QPushButton>(p, "pushButtonBuy_zhang")->isEnabled(), delta <= 0);
        QCOMPARE(part<QPushButton>(p, "pushButtonBuy_die")->isEnabled(), delta <= 0);
    }
}

void tst_QuorinMainControl::priceLabels()
{
    QuorinMainControl *p = shownPage();
    VakHQTableList *list = part<VakHQTableList>(p, "VakHQTableList");
    feed("COMEX", "GC", 1300);
    feed("COMEX", "GC", 1301.5);
    emit list->priceChanged("COMEX", "GC");
    QCOMPARE(textOf(p, "labelCode"), QStringLiteral("XAUUSD"));
    QCOMPARE(textOf(p, "labelCurrentPrice"), QStringLiteral("1301.50"));
    QVERIFY(part<QLabel>(p, "labelCurrentPrice")->styleSheet().startsWith("color: rgba(215, 54, 84, 255);"));
    feed("COMEX", "GC", 1299);
    emit list->priceChanged("COMEX", "GC");
    QCOMPARE(textOf(p, "labelCurrentPrice"), QStringLiteral("1299.00"));
    QVERIFY(part<QLabel>(p, "labelCurrentPrice")->styleSheet().startsWith("color: rgba(134, 187, 55, 255);"));
    // A notice for another instrument, or the same code in another market, changes nothing.
    feed("COMEX", "SI", 20);
    emit list->priceChanged("COMEX", "SI");
    emit list->priceChanged("NYMEX", "GC");
    QCOMPARE(textOf(p, "labelCurrentPrice"), QStringLiteral("1299.00"));
    QVERIFY(part<QLabel>(p, "labelCurrentPrice")->styleSheet().startsWith("color: rgba(134, 187, 55, 255);"));
}

void tst_QuorinMainControl::buyChecks_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("message");
    QTest::newRow("no offer at all") << "[]"
                                     << "请选择价格";
    QTest::newRow("no amounts, no expiries")
        << R"([{"trade":"tgold","market":"COMEX","code":"GC","amounts":[],"cycle":[]}])"
        << "请选择价格";
    QTest::newRow("no expiries") << R"([{"trade":"tgold","market":"COMEX","code":"GC","amounts":["100"],"cycle":[]}])"
                                 << "请选择到期时间";
}

void tst_QuorinMainControl::buyChecks()
{
    QFETCH(QString, offer);
    QFETCH(QString, message);
    // Every offer list the page asks for: a missing list is asked for again after a few seconds,
    // which a slow machine lets pass before the click.
    service.reply("GET", "/v1/trades", offer.toStdString(), 1000);
    QuorinMainControl *p = shownPage();
    const int buys = service.countTo("/v1/orders/buy");
    frmMessageBox::setNextAnswer(1);
    QTest::mouseClick(part<QPushButton>(p, "pushButtonBuy_zhang"), Qt::LeftButton);
    QCOMPARE(frmMessageBox::lastMessage(), message);
    QCOMPARE(frmMessageBox::lastKind(), 0);
    QCOMPARE(service.countTo("/v1/orders/buy"), buys);
    // The buttons stay off until the expiry state is evaluated again.
    QVERIFY(!part<QPushButton>(p, "pushButtonBuy_zhang")->isEnabled());
    QVERIFY(!part<QPushButton>(p, "pushButtonBuy_die")->isEnabled());
}

void tst_QuorinMainControl::doubleClickOnBuyPlacesOneOrder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("directionText");
    QTest::newRow("up") << "pushButtonBuy_zhang"
                        << "1"
                        << "买涨";
    QTest::newRow("down") << "pushButtonBuy_die"
                          << "0"
                          << "买跌";
}

// A double click on buy: the first click opens the confirmation, the rest of the double
// click meets the open dialog; a double click on its OK places the order once. The service's
// request log holds one order in the button's direction, and the page reports it once.
void tst_QuorinMainControl::doubleClickOnBuyPlacesOneOrder()
{
    QFETCH(QString, button);
    QFETCH(QString, direction);
    QFETCH(QString, directionText);
    QuorinMainControl *p = shownPage();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QSignalSpy bought(p, &QuorinMainControl::onOrderBuy);
    const int buys = service.countTo("/v1/orders/buy");
    bool buyButtonsOff = false;
    QString shownDirection;
    ConfirmationHandler handler([&](QWidget *w) {
        auto *dialog = qobject_cast<VakComfirmOrderDialog *>(w);
        QVERIFY(dialog);
        buyButtonsOff = !part<QPushButton>(p, "pushButtonBuy_zhang")->isEnabled() &&
                        !part<QPushButton>(p, "pushButtonBuy_die")->isEnabled();
        shownDirection = part<QLabel>(dialog, "labelDirection")->text().trimmed();
        // Both clicks of a double click on OK, each pressed and released.
        QTest::mouseClick(part<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
        QTest::mouseClick(part<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
    });
    queueDoubleClick(part<QPushButton>(p, qPrintable(button)));
    QTRY_COMPARE_WITH_TIMEOUT(bought.count(), 1, 10000);
    QTRY_VERIFY(part<QPushButton>(p, qPrintable(button))->isEnabled());
    QTest::qWait(300);
    QVERIFY(handler.handled());
    QVERIFY(buyButtonsOff);
    QCOMPARE(shownDirection, directionText);
    const auto orders = service.requestsTo("/v1/orders/buy");
    QCOMPARE(int(orders.size()), buys + 1);
    const auto form = sim::parseForm(orders.back().body);
    QCOMPARE(form.find("trade")->second, service.svc().tradeId(2, "COMEX", "GC"));
    QCOMPARE(form.find("direction")->second, direction);
    QCOMPARE(form.find("money")->second, QStringLiteral("50"));
    QCOMPARE(form.find("cycle")->second, QStringLiteral("60"));
    QCOMPARE(bought.count(), 1);
}

// The offers are reloaded on a timer (a new day, or a list that did not come): such a reload
// while the confirmation is open leaves the buy buttons off until the confirmation closes.
void tst_QuorinMainControl::buyButtonsStayOffWhileTheConfirmationIsOpen()
{
    QuorinMainControl *p = shownPage();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    auto *buyUp = part<QPushButton>(p, "pushButtonBuy_zhang");
    auto *buyDown = part<QPushButton>(p, "pushButtonBuy_die");
    QTRY_VERIFY(buyUp->isEnabled());
    const int buys = service.countTo("/v1/orders/buy");
    bool offDuringReload = false;
    ConfirmationHandler handler([&](QWidget *w) {
        auto *dialog = qobject_cast<VakComfirmOrderDialog *>(w);
        QVERIFY(dialog);
        playButton(p, p->getPlayType())->click();
        offDuringReload = !buyUp->isEnabled() && !buyDown->isEnabled();
        QTest::mouseClick(part<QPushButton>(dialog, "pushButtonCancel"), Qt::LeftButton);
    });
    queueClick(buyUp);
    QTRY_VERIFY(handler.handled());
    QVERIFY(offDuringReload);
    QTRY_VERIFY(buyUp->isEnabled() && buyDown->isEnabled());
    QCOMPARE(service.countTo("/v1/orders/buy"), buys);
}

void tst_QuorinMainControl::confirmationOnScreenAtThePress_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("fee read held") << "/v1/config/order-handling-percent";
    QTest::newRow("server time read held") << "/v1/time";
}

// The confirmation reads the server time and the fee in nested loops as it opens. From the press
// on it is drawn and modal: a click on another play type meanwhile is not taken, and until the
// reads end OK is off and the fee line says that the fee is not known. OK then sends the offer of
// the page the user is still on.
void tst_QuorinMainControl::confirmationOnScreenAtThePress()
{
    QFETCH(QString, held);
    const std::string heldPath = held.toStdString();
    const bool feeHeld = held.contains(QLatin1String("order-handling-percent"));
    AppStyle style;
    QuorinMainControl *p = shownPage();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QCOMPARE(p->getPlayType(), int(PlayTypeSixtySeconds));
    auto *buyUp = part<QPushButton>(p, "pushButtonBuy_zhang");
    QTRY_VERIFY(buyUp->isEnabled());
    const QString sixtySeconds = service.svc().tradeId(PlayTypeSixtySeconds, "COMEX", "GC");
    const int filed = service.svc().orders("demo").size();
    const int buys = service.countTo("/v1/orders/buy");
    // The fee's read held 5 s is still answered, as on a slow network.
    ZubDotNet *feeClient = ZubCommon::Instance->netPay();
    const int feeTimeOut = feeClient->timeOut;
    feeClient->timeOut = 20000 * ZubCommon::TimeOutScale;
    const auto restore = qScopeGuard([&] { feeClient->timeOut = feeTimeOut; });
    sim::Fault slow;
    if (feeHeld)
        slow.delayMs = 5000;
    else
        slow.holdUntilClosed = true; // until the clock's client gives up
    slow.times = 1;

    QElapsedTimer sincePress;
    qint64 exposedAfter = -1;
    bool clickedMeanwhile = false, modal = false, okOff = false, confirmed = false, clockShown = !feeHeld;
    QString lineWhileReading;
    int typeAtOk = -1;
    QStringList unreadable;
    QPointer<VakComfirmOrderDialog> dialog;
    int reads = 0;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&] {
        if (!dialog) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<VakComfirmOrderDialog *>(w); c && c->isVisible())
                    dialog = c;
            if (!dialog)
                return;
        }
        if (exposedAfter < 0 && dialog->windowHandle() && dialog->windowHandle()->isExposed())
            exposedAfter = sincePress.elapsed();
        auto *ok = part<QPushButton>(dialog, "pushButtonOK");
        if (!clickedMeanwhile) {
            if (service.countTo(heldPath) == reads)
                return;
            clickedMeanwhile = true;
            modal = QApplication::activeModalWidget() == dialog;
            okOff = !ok->isEnabled();
            lineWhileReading = part<QLabel>(dialog, "labelOrderhandlingPercent")->text();
            if (feeHeld) {
                // The page behind the confirmation, each at its own size where it stands on screen,
                // once the clock shows the price and the time (its ticks run while the fee is read)
                // and they have settled the dialog's layout.
                clockShown = QTest::qWaitFor(
                    [&] {
                        return part<QLabel>(dialog, "labelNowPrice")->text() != QStringLiteral("--") &&
                               !part<QLabel>(dialog, "labelDateTime")->text().isEmpty();
                    },
                    3000);
                for (int i = 0; i < 3; ++i) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QApplication::processEvents();
                }
                QImage picture = p->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&picture);
                painter.drawImage(p->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0))), dialog->grab().toImage());
                painter.end();
                QLabel shot;
                shot.setPixmap(QPixmap::fromImage(picture));
                shot.resize(picture.size());
                ZubTest::renderScreen(&shot, "trading-buy-dialog-fee-being-read");
                unreadable = ZubTest::checkReadability(dialog, tradingColourPairs());
            }
            queueClick(playButton(p, PlayTypeShortTerm));
            return;
        }
        // OK of the modal confirmation, once its reads are done.
        if (confirmed || !ok->isEnabled() || QApplication::activeModalWidget() != dialog)
            return;
        confirmed = true;
        watch.stop();
        typeAtOk = p->getPlayType();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QSignalSpy bought(p, &QuorinMainControl::onOrderBuy);
    const ModalDeadline deadline(20000 * ZubCommon::TimeOutScale);
    service.server().setFault("GET", heldPath, slow);
    reads = service.countTo(heldPath);
    watch.start();
    sincePress.start();
    QTest::mouseClick(buyUp, Qt::LeftButton); // returns once the confirmation has closed
    watch.stop();
    QVERIFY(clickedMeanwhile);
    QVERIFY2(exposedAfter >= 0 && exposedAfter < 1000, qPrintable(QString::number(exposedAfter)));
    QVERIFY(modal);
    QVERIFY(okOff);
    QCOMPARE(lineWhileReading, QStringLiteral("*交易手续费--%"));
    QVERIFY(clockShown);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
    QVERIFY(confirmed);
    QCOMPARE(typeAtOk, int(PlayTypeSixtySeconds));
    QCOMPARE(p->getPlayType(), int(PlayTypeSixtySeconds));
    QCOMPARE(bought.count(), 1);
    const auto requests = service.requestsTo("/v1/orders/buy");
    QCOMPARE(int(requests.size()), buys + 1);
    const auto form = sim::parseForm(requests.back().body);
    QCOMPARE(form.find("trade")->second, sixtySeconds);
    QCOMPARE(form.find("cycle")->second, QStringLiteral("60"));
    const QJsonArray orders = service.svc().orders("demo");
    QCOMPARE(orders.size(), filed + 1);
    const QJsonObject order = orders.first().toObject();
    QCOMPARE(order.value("mode").toInt(), int(PlayTypeSixtySeconds));
    QCOMPARE(order.value("trade").toObject().value("_id").toString(), sixtySeconds);
}

void tst_QuorinMainControl::buyWaitsForThePlayTypesOffers_data()
{
    // From sixty seconds the user clicks short term, whose list comes late; maybe a second
    // play-type button meanwhile, or a message box opened over the page while the list is held.
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("secondUnanswered");
    QTest::addColumn<bool>("boxOpen");
    QTest::addColumn<int>("shown");
    QTest::newRow("list on its way") << -1 << false << false << int(PlayTypeShortTerm);
    QTest::newRow("list on its way, a message box open") << -1 << false << true << int(PlayTypeShortTerm);
    // The second click's reload gets no offers: the page shows no list rather than the
    // previous type's until the first click's list comes.
    QTest::newRow("second click's reload unanswered")
        << int(PlayTypeShortTerm) << true << false << int(PlayTypeShortTerm);
    // The late list is no longer wanted when it comes.
    QTest::newRow("another play type chosen meanwhile")
        << int(PlayTypeLongTerm) << false << false << int(PlayTypeLongTerm);
}

// The offers of a new play type are asked for while the page keeps answering: until they come,
// the page shows none of the previous type's terms (no amounts, no expiries, the ratio and payout
// not loaded) and both buy buttons are off, so a buy pressed then opens nothing and sends
// nothing. The list fills the page when it comes, also while a message box is open over it;
// once the shown type's offers are in, a buy carries its trade.
void tst_QuorinMainControl::buyWaitsForThePlayTypesOffers()
{
    QFETCH(int, second);
    QFETCH(bool, secondUnanswered);
    QFETCH(bool, boxOpen);
    QFETCH(int, shown);
    QuorinMainControl *p = shownPage();
    // The same day as the server's: the date check asks for no offers of its own meanwhile.
    p->setRefreshDate(ZubCommon::Instance->getServerDataTime());
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QCOMPARE(p->getPlayType(), int(PlayTypeSixtySeconds));
    auto *buyUp = part<QPushButton>(p, "pushButtonBuy_zhang");
    auto *buyDown = part<QPushButton>(p, "pushButtonBuy_die");
    QVERIFY(buyUp->isEnabled() && buyDown->isEnabled());
    QVERIFY(textOf(p, "labelInOutPricePencent") != QStringLiteral("--%"));
    const int buys = service.countTo("/v1/orders/buy");
    const QString lastBox = frmMessageBox::lastMessage();

    sim::Fault late;
    late.delayMs = 3000 * ZubCommon::TimeOutScale; // within the client's time-out
    late.times = 1;
    service.server().setFault("GET", "/v1/trades", late);
    QSignalSpy announced(p, &QuorinMainControl::offersLoaded);
    // The play types given to the rest of the window (its orders), one at each click.
    QSignalSpy chosen(p, &QuorinMainControl::onPlayTypeChange);
    const auto chosenTypes = [&chosen] {
        QList<int> types;
        for (const QList<QVariant> &args : qAsConst(chosen))
            types << args.at(0).toInt();
        return types;
    };
    const int asked = service.countTo("/v1/trades");
    QElapsedTimer clicked;
    clicked.start();
    QTest::mouseClick(playButton(p, PlayTypeShortTerm), Qt::LeftButton);
    QVERIFY2(clicked.elapsed() < 1000, "the click waited for the list");
    QVERIFY(announced.isEmpty());
    QCOMPARE(chosenTypes(), QList<int>{PlayTypeShortTerm});
    QCOMPARE(textOf(p, "labelInOutPricePencent"), QStringLiteral("--%"));
    QCOMPARE(textOf(p, "labelInOutPrice"), QStringLiteral("￥--/￥--"));
    QCOMPARE(combo(p, "comboBoxAmounts")->count(), 0);
    QCOMPARE(combo(p, "comboBoxCycle")->count(), 0);
    QVERIFY(!buyUp->isEnabled() && !buyDown->isEnabled());
    QTest::mouseClick(buyUp, Qt::LeftButton);
    QCOMPARE(frmMessageBox::lastMessage(), lastBox);

    QTRY_VERIFY(service.countTo("/v1/trades") > asked);
    if (second >= 0) {
        if (secondUnanswered) {
            sim::Reply unanswered;
            unanswered.status = 503;
            service.server().pushReply("GET", "/v1/trades", unanswered);
        }
        QTest::mouseClick(playButton(p, second), Qt::LeftButton);
        QTRY_VERIFY(service.countTo("/v1/trades") > asked + 1);
    }
    if (boxOpen) {
        std::optional<bool> filledWhileOpen;
        ModalHandler handler([&](QWidget *w) {
            QVERIFY(qobject_cast<frmMessageBox *>(w));
            const bool filled = QTest::qWaitFor([&] { return buyUp->isEnabled(); }, 20000);
            filledWhileOpen = filled && w->isVisible() && combo(p, "comboBoxAmounts")->count() > 0;
            qobject_cast<QDialog *>(w)->reject();
        });
        auto *box = new frmMessageBox; // deletes itself once closed
        box->SetMessage(QStringLiteral("提示"), frmMessageBox::Information);
        box->exec();
        QVERIFY(handler.handled());
        QVERIFY2(filledWhileOpen.value_or(false), "the page did not fill while the box was open");
    }
    QTRY_VERIFY_WITH_TIMEOUT(buyUp->isEnabled() && buyDown->isEnabled(), 20000);
    QCOMPARE(p->getPlayType(), shown);
    QVERIFY(!announced.isEmpty());
    // The offers that came gave no play type again.
    QList<int> clicks{PlayTypeShortTerm};
    if (second >= 0)
        clicks << second;
    QCOMPARE(chosenTypes(), clicks);
    for (const QList<QVariant> &type : qAsConst(announced))
        QCOMPARE(type.at(0).toInt(), shown);
    QVERIFY(textOf(p, "labelInOutPricePencent") != QStringLiteral("--%"));
    QVERIFY(combo(p, "comboBoxAmounts")->count() > 0);
    QCOMPARE(service.countTo("/v1/orders/buy"), buys);

    ConfirmationHandler handler([&](QWidget *w) {
        auto *dialog = qobject_cast<VakComfirmOrderDialog *>(w);
        QVERIFY(dialog);
        QTest::mouseClick(part<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
    });
    QSignalSpy bought(p, &QuorinMainControl::onOrderBuy);
    QTest::mouseClick(buyUp, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bought.count(), 1, 10000);
    const auto orders = service.requestsTo("/v1/orders/buy");
    QCOMPARE(int(orders.size()), buys + 1);
    const auto form = sim::parseForm(orders.back().body);
    QCOMPARE(form.find("trade")->second, service.svc().tradeId(shown, "COMEX", "GC"));
    QCOMPARE(form.find("direction")->second, QStringLiteral("1"));
}

void tst_QuorinMainControl::firstScreenWithARequestHeld_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("offers held") << "/v1/trades";
    QTest::newRow("asset list held") << "/v1/assets";
}

// Right after the login dialog's login, the offers or the asset list come late: the login does
// not wait for them, and until both are in the page offers nothing to buy on (no amounts, no
// expiries, the ratio and payout not loaded, the buy buttons off); it fills when they come.
void tst_QuorinMainControl::firstScreenWithARequestHeld()
{
    QFETCH(QString, held);
    AppStyle style;
    const int holdMs = 3000 * ZubCommon::TimeOutScale; // within the client's time-out
    sim::Fault late;
    late.delayMs = holdMs;
    late.times = 1;
    service.server().setFault("GET", held.toStdString(), late);
    QElapsedTimer login;
    login.start();
    QCOMPARE(ZubCommon::Instance->Login("demo", "demo123", true), 0);
    QVERIFY2(login.elapsed() < holdMs, qPrintable(QString::number(login.elapsed())));
    const bool offersHeld = held == QStringLiteral("/v1/trades");

    page = std::make_unique<QuorinMainControl>();
    page->resize(998, 580);
    page->show();
    QuorinMainControl *p = page.get();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    auto *buyUp = part<QPushButton>(p, "pushButtonBuy_zhang");
    auto *buyDown = part<QPushButton>(p, "pushButtonBuy_die");
    QCOMPARE(textOf(p, "labelInOutPricePencent"), QStringLiteral("--%"));
    QCOMPARE(textOf(p, "labelInOutPrice"), QStringLiteral("￥--/￥--"));
    QCOMPARE(combo(p, "comboBoxAmounts")->count(), 0);
    QCOMPARE(combo(p, "comboBoxCycle")->count(), 0);
    QVERIFY(!buyUp->isEnabled() && !buyDown->isEnabled());
    if (offersHeld) {
        ZubTest::renderScreen(p, "trading-page-offers-loading");
        ZUB_VERIFY_READABLE(p, tradingColourPairs());
    } else {
        // The offers are in, but no instrument can be chosen yet: still nothing to buy on.
        QSignalSpy announced(p, &QuorinMainControl::offersLoaded);
        QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), 20000);
        QVERIFY(!buyUp->isEnabled() && !buyDown->isEnabled());
        QCOMPARE(combo(p, "comboBoxAmounts")->count(), 0);
    }
    for (QThread *thread : ZubCommon::Instance->firstScreenThreads())
        QVERIFY(thread->wait(60000 * ZubTest::SlowBuildFactor));
    auto *table = part<QTableWidget>(p, "tableWidget");
    if (table->rowCount() == 0)
        emit VakPriceThread::Instance->onLoadAssetFinished();
    QTRY_VERIFY(table->rowCount() > 0);
    choose(QStringLiteral("GC"));
    QTRY_VERIFY_WITH_TIMEOUT(buyUp->isEnabled() && buyDown->isEnabled(), 20000);
    QVERIFY(textOf(p, "labelInOutPricePencent") != QStringLiteral("--%"));
    QVERIFY(combo(p, "comboBoxAmounts")->count() > 0);
    QVERIFY(combo(p, "comboBoxCycle")->count() > 0);
}

// While the window's network warning shows, the page takes no clicks (the main window turns it
// off): its buttons look so, in the page's own colours, and look as before once it takes clicks
// again. Picture at the smallest window size.
void tst_QuorinMainControl::pageThatTakesNoClicksLooksSo()
{
    AppStyle style;
    QuorinMainControl *p = shownPage();
    p->resize(998, 580);
    QVERIFY(QTest::qWaitForWindowExposed(p));
    auto *buyUp = part<QPushButton>(p, "pushButtonBuy_zhang");
    QTRY_VERIFY(buyUp->isEnabled());
    auto *buyDown = part<QPushButton>(p, "pushButtonBuy_die");
    const QList<QWidget *> playTypes{playButton(p, PlayTypeSixtySeconds), playButton(p, PlayTypeShortTerm)};
    // The buy buttons by their colour (Qt greys their arrows by itself), the play-type buttons
    // (the chosen one and another) by their whole picture.
    const auto looks = [&] {
        QList<QImage> out;
        for (QWidget *b : playTypes)
            out << b->grab().toImage();
        return out;
    };
    const auto colours = [&] {
        return QList<QRgb>{buyUp->grab().toImage().pixel(3, 3), buyDown->grab().toImage().pixel(3, 3)};
    };
    const QList<QImage> active = looks();
    const QList<QRgb> activeColours = colours();
    p->setEnabled(false);
    const QList<QImage> off = looks();
    const QList<QRgb> offColours = colours();
    QVERIFY2(offColours.at(0) != activeColours.at(0), "买涨 looks as it does when it takes clicks");
    QVERIFY2(offColours.at(1) != activeColours.at(1), "买跌 looks as it does when it takes clicks");
    for (int i = 0; i < playTypes.size(); ++i)
        QVERIFY2(off.at(i) != active.at(i), qPrintable(playTypes.at(i)->property("text").toString()));
    ZubTest::renderScreen(p, "trading-page-takes-no-clicks");
    ZUB_VERIFY_READABLE(p, tradingColourPairs());
    p->setEnabled(true);
    QVERIFY(buyUp->isEnabled());
    QVERIFY(looks() == active);
    QVERIFY(colours() == activeColours);
}

// A new day on the server clock fetches the trade records of the play type again, once,
// even though the slow reply lets the 1 s check fire meanwhile.
// The service did not answer when the page asked for its trade offers (a pause of the service,
// say): the page asks again by itself, and fills its amounts and expiries once they come. A
// reload of the shown mode that gets no answer keeps what the page shows.
void tst_QuorinMainControl::offersThatFailedComeBack()
{
    sim::Fault lost;
    lost.drop = true;
    service.server().setFault("GET", "/v1/trades", lost);
    const int before = service.countTo("/v1/trades");
    QuorinMainControl *p = shownPage(QStringLiteral("GC"), false);
    // Asked at construction, at the first date check and again since: never answered.
    QTRY_VERIFY_WITH_TIMEOUT(service.countTo("/v1/trades") >= before + 3, 15000);
    QCOMPARE(combo(p, "comboBoxAmounts")->count(), 0);
    service.server().clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(combo(p, "comboBoxAmounts")->count() > 0, 10000);
    QVERIFY(combo(p, "comboBoxCycle")->count() > 0);
    QVERIFY(textOf(p, "labelInOutPrice") != QStringLiteral("￥--/￥--"));

    lost.times = -1;
    service.server().setFault("GET", "/v1/trades", lost);
    const int asked = service.countTo("/v1/trades");
    for (PQPushButton *b : buttonsIn(p, "horizontalLayoutPlayTypeButtons"))
        if (b->value == p->getPlayType())
            QTest::mouseClick(b, Qt::LeftButton);
    QTRY_VERIFY(service.countTo("/v1/trades") > asked);
    // The dropped connection ends the reload at once.
    QTest::qWait(500);
    QVERIFY(combo(p, "comboBoxAmounts")->count() > 0);
    QVERIFY(combo(p, "comboBoxCycle")->count() > 0);
    service.server().clearFaults();
}

void tst_QuorinMainControl::offersAskedAgainWhenTheServiceAnswers_data()
{
    QTest::addColumn<bool>("onItsWay"); // the request is still held when the service answers
    QTest::newRow("after the request failed") << false;
    QTest::newRow("while the request is on its way") << true;
}

// The page's offers did not come (the service was paused). When the service answers again (the
// account poller's request), they are asked for at once, not when the retry timer next fires; a
// request still on its way then, which may have been sent before, is made again if it fails. The
// page's own timers are held still, so only that answer can ask.
void tst_QuorinMainControl::offersAskedAgainWhenTheServiceAnswers()
{
    QFETCH(bool, onItsWay);
    sim::Fault lost;
    lost.drop = true;
    if (onItsWay)
        lost.delayMs = 2000 * ZubCommon::TimeOutScale; // within the client's time-out
    service.server().setFault("GET", "/v1/trades", lost);
    service.server().clearRequests();
    QuorinMainControl *p = shownPage(QStringLiteral("GC"), false);
    for (QTimer *timer : p->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
    QVERIFY(service.server().waitForRequests(1, 60000 * ZubCommon::TimeOutScale));
    if (!onItsWay)
        QTest::qWait(100); // the dropped request ends at once
    QCOMPARE(combo(p, "comboBoxAmounts")->count(), 0);

    service.server().clearFaults();
    ZubCommon::Instance->getUserTodayCount();
    QTRY_VERIFY_WITH_TIMEOUT(combo(p, "comboBoxAmounts")->count() > 0, 20000 * ZubCommon::TimeOutScale);
    QVERIFY(textOf(p, "labelInOutPricePencent") != QStringLiteral("--%"));
}

void tst_QuorinMainControl::answeredOffersAreNotAskedAgain_data()
{
    QTest::addColumn<QString>("asker");
    QTest::newRow("the service answers") << "service";
    QTest::newRow("the asset list comes") << "assets";
    // The read took longer than the retry timer's period.
    QTest::newRow("the retry timer fires") << "timer";
}

// The page's thread is busy while its read of the offers is answered: the read's thread has ended
// and its answer waits for the page. What asks for missing offers meanwhile (the account poller's
// answer, the asset list coming, the retry timer) asks for none: that answer fills the page, and
// the offers were asked for once.
void tst_QuorinMainControl::answeredOffersAreNotAskedAgain()
{
    QFETCH(QString, asker);
    if (asker == QLatin1String("timer")) {
        sim::Fault slow;
        slow.delayMs = 3500; // past the retry period of 3 s, within the client's time-out
        slow.times = 1;
        service.server().setFault("GET", "/v1/trades", slow);
    }
    const int before = service.countTo("/v1/trades");
    offersReader.storeRelease(nullptr);
    ZubCommon::Instance->openDebug(true);
    passedOn = qInstallMessageHandler(noteOffersReader);
    page = std::make_unique<QuorinMainControl>();
    QuorinMainControl *p = page.get();
    // The same day as the server's: the date check asks for no offers of its own. (Read from the
    // service itself, as the client's read waits for its answer in an event loop.)
    p->setRefreshDate(QDateTime::fromMSecsSinceEpoch(service.svc().nowMs()));
    // No event of this thread runs until the read's thread has ended.
    const QDeadlineTimer deadline(60000 * ZubCommon::TimeOutScale);
    while (!offersReader.loadAcquire() && !deadline.hasExpired())
        QThread::msleep(5);
    qInstallMessageHandler(passedOn);
    ZubCommon::Instance->openDebug(false);
    QThread *reader = offersReader.loadAcquire();
    QVERIFY2(reader, "the page asked for no offers");
    QVERIFY(reader->wait(deadline));
    QCOMPARE(service.countTo("/v1/trades"), before + 1);

    QSignalSpy announced(p, &QuorinMainControl::offersLoaded);
    if (asker == QLatin1String("service"))
        emit ZubCommon::Instance->serviceAnswered();
    else if (asker == QLatin1String("assets"))
        emit VakPriceThread::Instance->onLoadAssetFinished();
    else
        QVERIFY(QMetaObject::invokeMethod(p, "onRefreshOrderTimeTimerTimeout"));
    QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), 20000 * ZubCommon::TimeOutScale);
    QCOMPARE(service.countTo("/v1/trades"), before + 1);
}

void tst_QuorinMainControl::olderOffersNeverReplaceNewer_data()
{
    // The last click's own read is held past the first read's answer, else short term is chosen
    // between the two clicks and the last read answers at once.
    QTest::addColumn<bool>("lastReadHeld");
    QTest::newRow("short term between, the older answer after the newer") << false;
    QTest::newRow("sixty seconds again, the older answer while the click's read is on its way") << true;
}

// Sixty seconds, then sixty seconds again (or short term and sixty seconds): the first request's
// answer comes after the last click, with offers older than that click's. From that click on,
// the page shows only the last read's list.
void tst_QuorinMainControl::olderOffersNeverReplaceNewer()
{
    QFETCH(bool, lastReadHeld);
    QuorinMainControl *p = shownPage();
    // The same day as the server's: the date check asks for no offers of its own meanwhile.
    p->setRefreshDate(ZubCommon::Instance->getServerDataTime());
    pickPlayType(p, PlayTypeShortTerm);
    const int asked = service.countTo("/v1/trades");
    // The first answer has amounts of its own, and an instrument no other list has, whose
    // decimals tell when the client has read that answer.
    service.reply("GET", "/v1/trades",
                  R"([{"trade":"old","market":"COMEX","code":"GC","decimal":2,"amounts":["7"],)"
                  R"("cycle":[{"time":"60","inprice":0.5,"outprice":0}]},)"
                  R"({"trade":"marker","market":"MARK","code":"OLD","decimal":4,"amounts":["7"],)"
                  R"("cycle":[{"time":"60","inprice":0.5,"outprice":0}]}])");
    sim::Fault late;
    late.delayAfterMs = 3000 * ZubCommon::TimeOutScale; // within the client's time-out
    late.times = 1;
    service.server().setFault("GET", "/v1/trades", late);
    QTest::mouseClick(playButton(p, PlayTypeSixtySeconds), Qt::LeftButton);
    QTRY_COMPARE(service.countTo("/v1/trades"), asked + 1);
    QVERIFY(service.server().waitForCarriedOut(service.server().requests().size(), 60000 * ZubCommon::TimeOutScale));
    if (lastReadHeld) {
        sim::Fault held;
        held.delayMs = 4000 * ZubCommon::TimeOutScale; // past the first answer, within the time-out
        held.times = 1;
        service.server().setFault("GET", "/v1/trades", held);
    } else {
        pickPlayType(p, PlayTypeShortTerm);
    }
    QComboBox *amounts = combo(p, "comboBoxAmounts");
    // The amounts each time the page announces its offers, from the last click on.
    QStringList shown;
    QObject watch; // ends the watch with the test, also when it fails
    connect(p, &QuorinMainControl::offersLoaded, &watch, [&] { shown << itemTexts(amounts).join('/'); });
    QTest::mouseClick(playButton(p, PlayTypeSixtySeconds), Qt::LeftButton);
    // The last answer's list.
    QTRY_VERIFY_WITH_TIMEOUT(amounts->count() > 1, 60000 * ZubCommon::TimeOutScale);
    const QStringList newer = itemTexts(amounts);

    // Once the client has read the first answer, that answer changes nothing on the page.
    QTRY_COMPARE_WITH_TIMEOUT(ZubCommon::Instance->getCode_decimal("MARK", "OLD"), 4, 60000 * ZubCommon::TimeOutScale);
    QVERIFY(!QTest::qWaitFor([&] { return itemTexts(amounts) != newer; }, 1000));
    QVERIFY2(!shown.contains(QStringLiteral("7")), qPrintable(shown.join(QStringLiteral("; "))));
    QCOMPARE(p->getPlayType(), int(PlayTypeSixtySeconds));
    QVERIFY(textOf(p, "labelInOutPricePencent") != QStringLiteral("50%"));
    // The client's list of sixty seconds' instruments as the service has it again.
    ZubCommon::Instance->getVakModeList(PlayTypeSixtySeconds);
}

void tst_QuorinMainControl::dateCheckRefetchesOnce()
{
    QuorinMainControl *p = shownPage();
    sim::Fault slow;
    slow.delayMs = 1600;
    service.server().setFault("GET", "/v1/trades", slow);
    const int before = service.countTo("/v1/trades");
    p->setRefreshDate(QDateTime(QDate(2016, 7, 7), QTime(10, 0)));
    QTest::qWait(3500);
    QCOMPARE(service.countTo("/v1/trades"), before + 1);
    QCOMPARE(p->getRefreshDate().date(), QDate(2016, 7, 8));
}

void tst_QuorinMainControl::followsTheMarket()
{
    AppStyle style;
    QuorinMainControl *p = shownPage();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QTRY_VERIFY(textOf(p, "labelCurrentPrice") != QStringLiteral("--"));
    waitForFirstShowReload();
    QTest::qWait(1500);
    ZubTest::renderScreen(p, "trading-page");
    ZUB_VERIFY_READABLE(p, tradingColourPairs());

    bool rendered = false;
    ConfirmationHandler handler([&](QWidget *w) {
        QTRY_VERIFY(part<QLabel>(w, "labelNowPrice")->text() != QStringLiteral("--"));
        ZubTest::renderScreen(w, "trading-page-buy-dialog");
        ZUB_VERIFY_READABLE(w, tradingColourPairs());
        rendered = true;
        w->close();
    });
    QTest::mouseClick(part<QPushButton>(p, "pushButtonBuy_die"), Qt::LeftButton);
    QVERIFY(rendered);
}

void tst_QuorinMainControl::instrumentBoxWholeOrAway_data()
{
    QTest::addColumn<bool>("fitRuns");
    QTest::newRow("the box leaves a view too low for it") << true;
    // The page's own fit kept from running: the readability check finds the price cut through.
    QTest::newRow("fit not run: price cut at the view's edge") << false;
}

// The instrument code and price sit in the scroll area between the payout box and the order
// controls. Lowered until the area's bottom edge runs through the price, the page shows the box
// whole or not at all; with its fit kept from running, the check sees the price cut in half,
// although scrolling would show it whole.
void tst_QuorinMainControl::instrumentBoxWholeOrAway()
{
    QFETCH(bool, fitRuns);
    AppStyle style;
    QuorinMainControl *p = shownPage();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QTRY_VERIFY(textOf(p, "labelCurrentPrice") != QStringLiteral("--"));
    auto *area = part<QScrollArea>(p, "scrollArea");
    auto *box = part<QWidget>(p, "widgetCodePrice");
    auto *price = part<QLabel>(p, "labelCurrentPrice");
    QVERIFY(box->isVisible());
    if (!fitRuns)
        area->viewport()->removeEventFilter(p);
    // Where the price stands in the area's content while the box shows.
    const QRect inContent(price->mapTo(area->widget(), QPoint(0, 0)), price->size());
    const int lower = area->viewport()->height() - inContent.center().y();
    QVERIFY(lower > 0);
    p->resize(p->width(), p->height() - lower);
    QTRY_VERIFY(area->viewport()->height() > inContent.top() + 4 &&
                area->viewport()->height() < inContent.bottom() - 4);
    const QString state = fitRuns ? QStringLiteral("fitted") : QStringLiteral("fit-not-run");
    ZubTest::renderScreen(p, QStringLiteral("trading-page-instrument-box-") + state);
    const QStringList problems = ZubTest::checkReadability(p, tradingColourPairs());
    if (fitRuns) {
        QVERIFY(!box->isVisible());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    } else {
        QVERIFY(price->isVisible());
        const QString all = problems.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("labelCurrentPrice \"%1\": cut by the edge of its scroll area's view")
                                  .arg(price->text())),
                 qPrintable(all));
    }
}

ZheXianChartControl *tst_QuorinMainControl::chartOf(QuorinMainControl *p) const
{
    return part<ZheXianChartControl>(p, "ZheXianChartControl");
}

int tst_QuorinMainControl::historyRequests(size_t from, const std::string &path, const QString &code)
{
    const auto all = service.server().requests();
    int n = 0;
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].path != path)
            continue;
        const auto q = sim::parseQuery(all[i].target);
        const auto found = q.find("code");
        if (found != q.end() && found->second == code)
            ++n;
    }
    return n;
}

void tst_QuorinMainControl::periodButtonsReloadTheChart_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("path");
    QTest::newRow("1 minute") << int(QouteTimeMinute1) << "/minutes/1";
    QTest::newRow("5 minutes") << int(QouteTimeMinute5) << "/minutes/5";
    QTest::newRow("15 minutes") << int(QouteTimeMinute15) << "/minutes/15";
    QTest::newRow("30 minutes") << int(QouteTimeMinute30) << "/minutes/30";
    QTest::newRow("hours") << int(QouteTimeHour) << "/hours";
}

// A period button asks the chart for that period's history of the shown instrument at once,
// not at the worker's next regular fetch.
void tst_QuorinMainControl::periodButtonsReloadTheChart()
{
    QFETCH(int, period);
    QFETCH(QString, path);
    QuorinMainControl *p = shownPage();
    ZheXianChartControl *chart = chartOf(p);
    // After the first-show reload of the minute period.
    waitForFirstShowReload();
    const QString gold = QStringLiteral("GC");
    QTRY_VERIFY(historyRequests(0, "/minutes/1", gold) > 0);
    QTest::qWait(200);
    PQPushButton *button = nullptr;
    for (PQPushButton *b : buttonsIn(p, "horizontalLayoutChartTimeButtons"))
        if (b->value == period && b->isVisible())
            button = b;
    QVERIFY(button);
    const size_t before = service.server().requests().size();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(chart->getQouteTimeType(), period);
    QTRY_VERIFY_WITH_TIMEOUT(historyRequests(before, path.toStdString(), gold) > 0, 3000);
    QVERIFY(button->selected);
}

void tst_QuorinMainControl::firstShowTimerReadsTheMinutesOnlyForAnotherPeriod_data()
{
    QTest::addColumn<int>("chosen"); // the period chosen before the timer fires; 0 for none
    QTest::newRow("no other period chosen: the minutes are not read again") << 0;
    QTest::newRow("5 minutes chosen: the minutes are read and drawn") << int(QouteTimeMinute5);
}

// 1.5 s after the first show the page settles the chart on the minute period. The chart has read
// its minutes on its own by then, so the timer reads them again only when another period was
// chosen meanwhile, and the chart then draws minute bars, not the other period's.
void tst_QuorinMainControl::firstShowTimerReadsTheMinutesOnlyForAnotherPeriod()
{
    QFETCH(int, chosen);
    // A minute that does not end during the row: no new minute of the server clock or of the
    // price cache makes the chart read again.
    service.svc().setClockFrozen(true);
    const QString gold = QStringLiteral("GC");
    // Indices into the request log below stay well under its cap.
    service.server().clearRequests();
    const size_t beforeShow = 0;
    holdFirstShowTimer = true;
    QuorinMainControl *p = shownPage(gold);
    ZheXianChartControl *chart = chartOf(p);
    QTimer *timer = firstShowTimer(p);
    QCOMPARE(timer->interval(), 1500);
    QVERIFY(timer->isSingleShot());
    // The step between the two newest bars drawn, in seconds.
    const auto drawnStep = [chart] {
        const QVector<double> &t = chart->getShownTime();
        const int n = t.size();
        return n >= 2 && Chart::hasValue(t[n - 1]) && Chart::hasValue(t[n - 2]) ? t[n - 1] - t[n - 2] : 0.0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(historyRequests(beforeShow, "/minutes/1", gold) > 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(drawnStep(), 60.0, 10000);
    if (chosen) {
        // The period buttons come first in their bar.
        PQPushButton *button = nullptr;
        for (PQPushButton *b : buttonsIn(p, "horizontalLayoutChartTimeButtons"))
            if (!button && b->value == chosen)
                button = b;
        QVERIFY(button);
        // A resizable edition moves the chart into a splitter at the first show, which shows it
        // through the event loop.
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(historyRequests(beforeShow, "/minutes/5", gold) > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(drawnStep(), 300.0, 10000);
    }

    // Where the request log stood when the timer's time was up.
    size_t atTimer = 0;
    BeforeTimeOut snapshot(timer, [&] { atTimer = service.server().requests().size(); });
    QSignalSpy fired(timer, &QTimer::timeout);
    timer->start();
    QVERIFY(fired.wait(1500 + 20000));
    QCOMPARE(chart->getQouteTimeType(), int(QouteTimeMinute1));
    if (chosen) {
        QTRY_VERIFY_WITH_TIMEOUT(historyRequests(atTimer, "/minutes/1", gold) > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(drawnStep(), 60.0, 10000);
    } else {
        // A read made at the timer reaches the service within milliseconds; a second is ample
        // also on a busy machine.
        QTest::qWait(1000);
        QCOMPARE(historyRequests(atTimer, "/minutes/1", gold), 0);
        QCOMPARE(drawnStep(), 60.0);
    }
}

void tst_QuorinMainControl::chartTypeButtonsSwitchTheChart()
{
    QuorinMainControl *p = shownPage();
    ZheXianChartControl *chart = chartOf(p);
    QCOMPARE(chart->getChartType(), int(ChartTypeLine));
    QTest::mouseClick(part<PQPushButton>(p, "buttonKXian"), Qt::LeftButton);
    QCOMPARE(chart->getChartType(), int(ChartTypeCandle));
    // The chart draws both kinds; the stand-alone candlestick view stays hidden.
    QCOMPARE(part<QStackedWidget>(p, "stackedWidget")->currentIndex(), 0);
    QVERIFY(part<PQPushButton>(p, "buttonKXian")->selected);
    QTest::mouseClick(part<PQPushButton>(p, "buttonZheXian"), Qt::LeftButton);
    QCOMPARE(chart->getChartType(), int(ChartTypeLine));
    QVERIFY(!part<PQPushButton>(p, "buttonKXian")->selected);
}

// Choosing an instrument in the quote list points the chart at it: its worker fetches that
// instrument's history and the chart shows the fetched page.
void tst_QuorinMainControl::chosenInstrumentReachesTheChart()
{
    QuorinMainControl *p = shownPage();
    ZheXianChartControl *chart = chartOf(p);
    QTRY_COMPARE(chart->getWorker() ? chart->getWorker()->getCode() : QString(), QStringLiteral("GC"));
    const size_t before = service.server().requests().size();
    choose("SI");
    QCOMPARE(chart->getWorker()->getCode(), QStringLiteral("SI"));
    QCOMPARE(chart->getWorker()->getMarket(), QStringLiteral("COMEX"));
    const QString silver = QStringLiteral("SI");
    QTRY_VERIFY_WITH_TIMEOUT(historyRequests(before, "/minutes/1", silver) > 0, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(chart->getShownCount() > 0 && Chart::hasValue(chart->getShownTime().last()) &&
                                 chart->getShownPrice().last() == chart->getWorker()->getPriceSeries().last(),
                             5000);
}

// The confirmation gets the amount as the list shows it; only the payout reads it trimmed.
void tst_QuorinMainControl::amountReachesTheConfirmationUntrimmed()
{
    service.reply("GET", "/v1/trades", goldOffer(R"(" 100 ")", R"({"time":"60","inprice":0.85,"outprice":0.05})"), 2);
    QuorinMainControl *p = shownPage();
    QCOMPARE(combo(p, "comboBoxAmounts")->currentText(), QStringLiteral(" 100 "));
    QCOMPARE(textOf(p, "labelInOutPrice"), QStringLiteral("￥185/￥5"));
    QString amount;
    ModalHandler handler([&](QWidget *w) {
        amount = part<QLabel>(w, "labelAmount")->text();
        w->close();
    });
    QTest::mouseClick(part<QPushButton>(p, "pushButtonBuy_zhang"), Qt::LeftButton);
    QVERIFY(handler.handled());
    QCOMPARE(amount, QStringLiteral("   100 "));
}

QTEST_MAIN(tst_QuorinMainControl)
#include "tst_quorinmaincontrol.moc"
