// The deposit page against the simulated service: the amount checks, the QR picture and the
// payment page per edition, the channel lists, and one deposit per press.

#include "accounttestsupport.h"
#include "readabilitycheck.h"
#include "statuslabel.h"

#include <basedialog.h>
#include <vakpaycontrol.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

using namespace accounttest;

namespace {
// Editions by how they deposit.
const int QrEdition = 510000;        // WeChat Pay flag set
const int PageEdition = 900005;      // payment page through channel "yz", with a bank list
const int NoChannelEdition = 123456; // no record: payment page, but no payment channel

// A press the user makes once the page answered the one before: past the double-click interval,
// so that it is not the second click of a double click.
void nextPress(QWidget *button)
{
    // qWait also runs the event loop, so the page handles the answer to the previous press before
    // this click arrives.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    QTest::mouseClick(button, Qt::LeftButton);
}

bool hasPicture(const QLabel *label)
{
    // The pixmap is null while the label shows text, so this tells the QR picture apart from the
    // instruction text in the same label.
    return !label->pixmap(Qt::ReturnByValue).isNull();
}

// Receives what the page hands to the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were opened; init empties the list before every test, so a test
    // counts only its own.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};
} // namespace

// Every test shares one simulated service and one catcher for browser links. init resets them per
// test, and cleanup puts the process-wide edition and currency back.
class tst_VakPayControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void amountChecks_data();
    void amountChecks();
    void currencyShowsAfterNextEdit();
    void qrCode_data();
    void qrCode();
    void qrStateFollowsEdits();
    void keyAfterTheQrCode();
    void paymentPage_data();
    void paymentPage();
    void emptyPayTag();
    void channelLists_data();
    void channelLists();
    void oneDepositPerPress_data();
    void oneDepositPerPress();
    void doubleClickWithAFastAnswer_data();
    void doubleClickWithAFastAnswer();
    void rendering();

private:
    Service service;
    UrlCatcher browser;
};

// Logs in once for the whole run and sends http and https links to the catcher, so a page that
// opens the payment page in the browser records the address instead of launching anything.
void tst_VakPayControl::initTestCase()
{
    QVERIFY(startLoggedIn(service));
    // The slot is found by its name, so "open" has to match the slot declared in UrlCatcher.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
}

void tst_VakPayControl::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Stopped after the handlers are removed, so no link can reach the catcher once the tests are
    // over.
    service.stop();
}

void tst_VakPayControl::init()
{
    // Request counts and caught addresses are compared as totals, so each test has to start from
    // this point.
    reset(service);
    browser.urls.clear();
}

void tst_VakPayControl::cleanup()
{
    // Edition and currency live on the shared ZubCommon instance and outlast the page. Without
    // this a test that switches to dollars would make the next test's ￥ checks fail.
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
    ZubCommon::Instance->setCurrentMoneyType(VakMoneyRMB);
}

// Columns: the currency, the typed text, the error right after the edit, the amount label, the
// error after pressing OK, and the number of QR requests sent.
void tst_VakPayControl::amountChecks_data()
{
    QTest::addColumn<int>("money");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("errorAfterOk");
    QTest::addColumn<int>("deposits");

    // Rejected text counts as no amount: the label stays at ￥0.00, and OK then reports the amount
    // as below 1, not the edit error again.
    QTest::newRow("decimal point") << int(VakMoneyRMB) << "12.5"
                                   << "金额只能是整数"
                                   << "￥0.00"
                                   << "金额不能小于1" << 0;
    QTest::newRow("empty") << int(VakMoneyRMB) << ""
                           << "金额只能是数字"
                           << "￥0.00"
                           << "金额不能小于1" << 0;
    QTest::newRow("letters") << int(VakMoneyRMB) << "12a"
                             << "金额只能是数字"
                             << "￥0.00"
                             << "金额不能小于1" << 0;
    // Eleven digits do not fit in an int, so this row gets the not-a-number message rather than a
    // size check.
    QTest::newRow("beyond int") << int(VakMoneyRMB) << "99999999999"
                                << "金额只能是数字"
                                << "￥0.00"
                                << "金额不能小于1" << 0;
    // A negative number passes the edit check and is shown as ￥-5.00; only the OK press rejects
    // it.
    QTest::newRow("negative") << int(VakMoneyRMB) << "-5"
                              << ""
                              << "￥-5.00"
                              << "金额不能小于1" << 0;
    QTest::newRow("zero") << int(VakMoneyRMB) << "0"
                          << ""
                          << "￥0.00"
                          << "金额不能小于1" << 0;
    // The blanks are dropped: the label shows ￥100.00 and one request goes out.
    QTest::newRow("blanks around") << int(VakMoneyRMB) << " 100 "
                                   << ""
                                   << "￥100.00"
                                   << "" << 1;
    QTest::newRow("dollars") << int(VakMoneyUSD) << "100"
                             << ""
                             << "$100.00"
                             << "" << 1;
    // Hong Kong dollars are shown with no currency sign, as 1.00.
    QTest::newRow("no symbol") << int(VakMoneyHKD) << "1"
                               << ""
                               << "1.00"
                               << "" << 1;
}

// The QR edition is used so that an accepted amount becomes one request to /v1/wx/pay, which the
// last column counts.
void tst_VakPayControl::amountChecks()
{
    QFETCH(int, money);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QFETCH(QString, errorAfterOk);
    QFETCH(int, deposits);

    ZubCommon::Instance->setSimulateSystemId(QrEdition);
    ZubCommon::Instance->setCurrentMoneyType(money);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    // For every other row the 7 is replaced at once, so only the row's own text is checked.
    edit->setText(QStringLiteral("7")); // so that an empty text is an edit too
    edit->setText(text);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);
    QCOMPARE(part<QLabel>(&page, "labelWillMoney")->text(), shown);

    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), errorAfterOk);
    QCOMPARE(service.countTo("/v1/wx/pay"), deposits);
}

// The currency is read when the amount is edited, not when it changes: after the switch to
// dollars, 100 still reads ￥100.00, and only the edit to 101 gives $101.00.
void tst_VakPayControl::currencyShowsAfterNextEdit()
{
    ZubCommon::Instance->setSimulateSystemId(QrEdition);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *shown = part<QLabel>(&page, "labelWillMoney");
    QCOMPARE(shown->text(), QStringLiteral("￥0.00"));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("100"));
    ZubCommon::Instance->setCurrentMoneyType(VakMoneyUSD);
    QCOMPARE(shown->text(), QStringLiteral("￥100.00"));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("101"));
    QCOMPARE(shown->text(), QStringLiteral("$101.00"));
}

// Columns: the typed amount, a scripted reply body and content type, and the error expected once
// the picture has been asked for.
void tst_VakPayControl::qrCode_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("error");

    // An empty body leaves the service's own reply: a PNG QR picture.
    QTest::newRow("png picture") << "250" << QByteArray() << QByteArray() << "";
    QTest::newRow("large amount") << "1234567" << QByteArray() << QByteArray() << "";
    // The server's own message in the error object is not shown; the page reports its generic QR
    // failure instead.
    QTest::newRow("error object") << "250" << QByteArray(R"({"code":10001,"error":"金额无效"})")
                                  << QByteArray("application/json; charset=utf-8") << "获取二维码失败";
    // The PNG signature alone is not enough: bytes that do not decode as a picture count as a
    // failure.
    QTest::newRow("broken picture") << "250" << QByteArray("\x89PNG\r\n\x1a\nbroken") << QByteArray("image/png")
                                    << "获取二维码失败";
}

void tst_VakPayControl::qrCode()
{
    QFETCH(QString, amount);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, error);

    // Rows without a body leave the simulated service's own answer in place.
    if (!body.isEmpty())
        scriptReply(service, "POST", "/v1/wx/pay", body.toStdString(), 200, contentType.toStdString());
    ZubCommon::Instance->setSimulateSystemId(QrEdition);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    QCOMPARE(ok->text(), QStringLiteral("获取二维码"));
    // The QR edition has no bank list, so the combo stays hidden from the start.
    QVERIFY(!part<QWidget>(&page, "comboBoxBank")->isVisible());

    part<QLineEdit>(&page, "lineEdit")->setText(amount);
    QTest::mouseClick(ok, Qt::LeftButton);

    const auto sent = service.requestsTo("/v1/wx/pay");
    QCOMPARE(int(sent.size()), 1);
    // Plain decimals, whatever the size of the amount.
    QCOMPARE(form(sent[0].body)[QStringLiteral("fee")], amount);
    QCOMPARE(form(sent[0].body)[QStringLiteral("body")], QStringLiteral("入金"));
    // A QR edition must not also ask for a payment page.
    QVERIFY(service.countTo("/v1/pay/yz") == 0);

    auto *picture = part<QLabel>(&page, "labelORImage");
    // The picture, the tip lines and Finish show together on success. On failure all three stay
    // hidden and the label keeps its instruction text.
    const bool shown = error.isEmpty();
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);
    QCOMPARE(hasPicture(picture), shown);
    QCOMPARE(part<QWidget>(&page, "labelTip")->isVisible(), shown);
    QCOMPARE(part<QWidget>(&page, "pushButtonFinish")->isVisible(), shown);
    if (!shown)
        QVERIFY(picture->text().startsWith(QStringLiteral("微信二维码")));
    // Both buttons are checked right after the click, so they are usable again once the answer is
    // handled.
    QVERIFY(ok->isEnabled());
    QVERIFY(part<QPushButton>(&page, "pushButtonCancel")->isEnabled());
}

// The picture is kept or dropped depending on what the next edit does to the amount.
void tst_VakPayControl::qrStateFollowsEdits()
{
    ZubCommon::Instance->setSimulateSystemId(QrEdition);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    auto *picture = part<QLabel>(&page, "labelORImage");
    auto *finish = part<QWidget>(&page, "pushButtonFinish");
    edit->setText(QStringLiteral("100"));
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QVERIFY(hasPicture(picture));

    // A point leaves the picture in place and only complains.
    edit->setText(QStringLiteral("100."));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QStringLiteral("金额只能是整数"));
    QVERIFY(hasPicture(picture));

    // Another amount brings the instruction back and hides the tip lines; "完成" stays.
    edit->setText(QStringLiteral("1001"));
    QVERIFY(!hasPicture(picture));
    QVERIFY(picture->text().startsWith(QStringLiteral("微信二维码")));
    QVERIFY(!part<QWidget>(&page, "labelTip")->isVisible());
    QVERIFY(finish->isVisible());

    // A failed request after a successful one starts from the instruction again.
    scriptReply(service, "POST", "/v1/wx/pay", R"({"error":"x"})");
    // nextPress keeps this press from counting as the second click of a double click with the
    // first one.
    nextPress(part<QPushButton>(&page, "pushButtonOK"));
    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QStringLiteral("获取二维码失败"));
    // Finish was still visible after the amount edit; it is the failed request that hides it.
    QVERIFY(!finish->isVisible());

    // Cancel closes the page whatever state the QR picture is in.
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!page.isVisible());
}

// A QR picture asked with Space on OK, in the page's frame as the user has it. The picture shows
// with the focus on Finish, and the Space that follows at once leaves it on screen, with the
// amount it was asked for. The user's next key, later, closes the page.
void tst_VakPayControl::keyAfterTheQrCode()
{
    ZubCommon::Instance->setSimulateSystemId(QrEdition);
    // Held for the whole loop, so every attempt runs with the same double-click interval.
    const DoubleClickInterval interval(1000);
    for (int attempt = 1;; ++attempt) {
        // init is called by hand because an earlier attempt has already sent a request and would
        // spoil the count of one below.
        init();
        BaseDialog frame;
        VakPayControl page;
        QVERIFY(showFramedAndActive(&frame, &page));
        auto *edit = part<QLineEdit>(&page, "lineEdit");
        auto *picture = part<QLabel>(&page, "labelORImage");
        auto *finish = part<QPushButton>(&page, "pushButtonFinish");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("100"));
        part<QPushButton>(&page, "pushButtonOK")->setFocus();

        // Space on the focused OK button clicks it. The picture is checked with no wait, so the
        // answer arrives before keyClick returns.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(hasPicture(picture));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Only a second Space inside the double-click interval tests the case above. A slower one
        // is retried, and the test is skipped after five attempts.
        if (clock.elapsed() >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to press twice within the double-click interval");
            continue;
        }

        QVERIFY(page.isVisible());
        QVERIFY(hasPicture(picture));
        QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), QString());
        QCOMPARE(edit->text(), QStringLiteral("100"));
        QCOMPARE(service.countTo("/v1/wx/pay"), 1);
        // Focus has moved to Finish, so the Space that came at once fell on Finish and still did
        // not close the page.
        QCOMPARE(QApplication::focusWidget(), finish);

        // A Space well past the interval is a new press on Finish. It closes the page without a
        // second request.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!page.isVisible());
        QCOMPARE(service.countTo("/v1/wx/pay"), 1);
        return;
    }
}

// Columns: the edition, the channel path it posts to, the bank to pick, a scripted reply, the bank
// code expected in the form, the expected error, and whether a browser page opens.
void tst_VakPayControl::paymentPage_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("channelIndex");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("bankCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("opened");

    const QString yz = QStringLiteral("/v1/pay/yz");
    QTest::newRow("first bank") << PageEdition << yz << 0 << QByteArray() << "CMBC"
                                << "" << true;
    // Index 16 is the last of the 17 banks that channelLists expects for 900005, so it picks
    // ALIPAY.
    QTest::newRow("alipay") << PageEdition << yz << 16 << QByteArray() << "ALIPAY"
                            << "" << true;
    // Unlike the QR request, the server's own message is shown here word for word.
    QTest::newRow("server error") << PageEdition << yz << 0 << QByteArray(R"({"code":10002,"error":"支付通道维护中"})")
                                  << "CMBC"
                                  << "支付通道维护中" << false;
    // A reply with neither an address nor an error gets the page's generic address failure.
    QTest::newRow("no address, no error") << PageEdition << yz << 0 << QByteArray("ok") << "CMBC"
                                          << "获取地址失败" << false;
    // Edition 250000 pays through channel "ht" and has no bank list.
    QTest::newRow("channel without a bank list") << 250000 << "/v1/pay/ht" << -1 << QByteArray() << ""
                                                 << "" << true;
}

void tst_VakPayControl::paymentPage()
{
    QFETCH(int, edition);
    QFETCH(QString, path);
    QFETCH(int, channelIndex);
    QFETCH(QByteArray, body);
    QFETCH(QString, bankCode);
    QFETCH(QString, error);
    QFETCH(bool, opened);

    if (!body.isEmpty())
        scriptReply(service, "POST", path.toStdString(), body.toStdString());
    ZubCommon::Instance->setSimulateSystemId(edition);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    // The payment-page editions label OK differently from the QR edition.
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QVERIFY(part<QLabel>(&page, "labelORImage")->text().startsWith(QStringLiteral("请输入金额并点击“确定”")));
    part<QComboBox>(&page, "comboBoxBank")->setCurrentIndex(channelIndex);
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("1234567"));
    QTest::mouseClick(ok, Qt::LeftButton);

    const auto sent = service.requestsTo(path.toStdString());
    QCOMPARE(int(sent.size()), 1);
    auto fields = form(sent[0].body);
    QCOMPARE(fields[QStringLiteral("fee")], QStringLiteral("1234567"));
    QCOMPARE(fields[QStringLiteral("body")], QStringLiteral("入金"));
    // Without a bank list no bank code goes out at all.
    QCOMPARE(fields.count(QStringLiteral("bankcode")), size_t(bankCode.isEmpty() ? 0 : 1));
    if (!bankCode.isEmpty())
        QCOMPARE(fields[QStringLiteral("bankcode")], bankCode);
    QCOMPARE(service.countTo("/v1/wx/pay"), 0);

    QCOMPARE(ZubTest::statusText(part<QLabel>(&page, "labelError")), error);
    QCOMPARE(browser.urls.size(), opened ? 1 : 0);
    if (opened) {
        // 13 is the length of "/v1/pay/page/", so this checks the path prefix. The port check
        // shows the address is built from the simulated server.
        QCOMPARE(browser.urls[0].path().left(13), QStringLiteral("/v1/pay/page/"));
        QCOMPARE(browser.urls[0].port(), service.server.port());
    }
    // The page stays open with its instruction, nothing to finish.
    QVERIFY(page.isVisible());
    QVERIFY(!part<QWidget>(&page, "pushButtonFinish")->isVisible());
    QVERIFY(!part<QWidget>(&page, "labelTip")->isVisible());
}

// An edition with no channel record reaches the payment-page path but has nowhere to send the
// deposit.
void tst_VakPayControl::emptyPayTag()
{
    ZubCommon::Instance->setSimulateSystemId(NoChannelEdition);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *edit = part<QLineEdit>(&page, "lineEdit");
    auto *error = part<QLabel>(&page, "labelError");
    // Below 1 the amount check comes first; from 1 on the missing channel.
    edit->setText(QStringLiteral("0"));
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(ZubTest::statusText(error), QStringLiteral("金额不能小于1"));
    for (const char *amount : {"1", "250"}) {
        edit->setText(QLatin1String(amount));
        // nextPress keeps the presses from merging into a double click, so each amount is really
        // pressed for.
        nextPress(part<QPushButton>(&page, "pushButtonOK"));
        QCOMPARE(ZubTest::statusText(error), QStringLiteral("未配置支付接口"));
    }
    // No request of any kind reaches the service.
    QCOMPARE(service.paths(), QStringList());
    QVERIFY(browser.urls.isEmpty());
}

// Columns: the edition, how many banks its list holds, and the code and text of the first and last
// entries.
void tst_VakPayControl::channelLists_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstCode");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("lastCode");
    QTest::addColumn<QString>("lastText");

    QTest::newRow("900005") << 900005 << 17 << "CMBC"
                            << "招商银行"
                            << "ALIPAY"
                            << "支付宝支付";
    QTest::newRow("330000") << 330000 << 25 << "1100"
                            << "工商银行"
                            << "1106"
                            << "中国建设银行";
    QTest::newRow("200000") << 200000 << 25 << "1100"
                            << "工商银行"
                            << "1106"
                            << "中国建设银行";
    QTest::newRow("900003") << 900003 << 21 << "UNIOPAY"
                            << "银联选择银行页面"
                            << "BOC"
                            << "中行（大额）";
    QTest::newRow("900001") << 900001 << 20 << "00004"
                            << "中国工商银行"
                            << "00104"
                            << "南京银行";
    QTest::newRow("341000") << 341000 << 19 << "cmb"
                            << "招商银行"
                            << "PSBC"
                            << "邮政储蓄";
    // An edition whose channel has no list gets an empty, hidden combo.
    QTest::newRow("no list") << 250000 << 0 << ""
                             << ""
                             << ""
                             << "";
}

void tst_VakPayControl::channelLists()
{
    QFETCH(int, edition);
    QFETCH(int, count);
    QFETCH(QString, firstCode);
    QFETCH(QString, firstText);
    QFETCH(QString, lastCode);
    QFETCH(QString, lastText);

    ZubCommon::Instance->setSimulateSystemId(edition);
    VakPayControl page;
    auto *combo = part<QComboBox>(&page, "comboBoxBank");
    // The combo is still empty before the page is shown, so the list is filled in on the first
    // show.
    QCOMPARE(combo->count(), 0); // settled by the first show
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(combo->count(), count);
    // The combo is visible exactly when the list has entries.
    QCOMPARE(combo->isVisible(), count > 0);
    if (count > 0) {
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->itemData(0).toString(), firstCode);
        QCOMPARE(combo->itemText(0), firstText);
        QCOMPARE(combo->itemData(count - 1).toString(), lastCode);
        QCOMPARE(combo->itemText(count - 1), lastText);
    }
    // Codes are unique within a list: each names one bank of its channel.
    QSet<QString> codes;
    for (int i = 0; i < count; ++i)
        codes.insert(combo->itemData(i).toString());
    QCOMPARE(codes.size(), count);
}

// One row per way of depositing, with the path each one posts to.
void tst_VakPayControl::oneDepositPerPress_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("path");

    QTest::newRow("QR code") << QrEdition << "/v1/wx/pay";
    QTest::newRow("payment page") << PageEdition << "/v1/pay/yz";
}

void tst_VakPayControl::oneDepositPerPress()
{
    QFETCH(int, edition);
    QFETCH(QString, path);

    // A 500 ms delay keeps the service from answering until the presses made while the page waits
    // have arrived.
    sim::Fault slow;
    slow.delayMs = 500;
    service.server.setFault("POST", path.toStdString(), slow);
    ZubCommon::Instance->setSimulateSystemId(edition);
    VakPayControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("300"));
    auto *ok = part<QPushButton>(&page, "pushButtonOK");
    auto *cancel = part<QPushButton>(&page, "pushButtonCancel");

    QVERIFY(doubleClickWhileWaiting(&page, ok, cancel, 150));
    // However many presses arrived while waiting, the one deposit in flight is the only request
    // sent.
    QCOMPARE(service.countTo(path.toStdString()), 1);
    // Cancel is usable again once the delayed answer has been handled.
    QVERIFY(cancel->isEnabled());
}

void tst_VakPayControl::doubleClickWithAFastAnswer_data()
{
    // The same two editions and paths as oneDepositPerPress.
    oneDepositPerPress_data();
}

// A double click on OK as the window system delivers it (press, release, the second press as a
// double-click event, release), with the service answering before the second press: the second
// click is the double click's and asks for nothing. A press the user makes later asks again.
void tst_VakPayControl::doubleClickWithAFastAnswer()
{
    QFETCH(int, edition);
    QFETCH(QString, path);
    const DoubleClickInterval interval(1000);

    ZubCommon::Instance->setSimulateSystemId(edition);
    // A loaded machine may make the presses further apart than asked; then they are made again.
    for (int attempt = 1;; ++attempt) {
        init();
        VakPayControl page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("300"));
        auto *ok = part<QPushButton>(&page, "pushButtonOK");

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(ok, Qt::LeftButton);
        // The first click's request has already been counted when mouseClick returns, so the
        // answer comes before the second press.
        QCOMPARE(service.countTo(path.toStdString()), 1);
        QTest::mouseDClick(ok, Qt::LeftButton);
        // Read before the release, so it covers the first click and the second press but not the
        // second release.
        const qint64 pressedApart = clock.elapsed(); // at least the time between the two presses
        QTest::mouseRelease(ok, Qt::LeftButton);
        if (pressedApart >= QApplication::doubleClickInterval()) {
            if (attempt == 5)
                QSKIP("The machine was too slow to press twice within the double-click interval");
            continue;
        }

        QCOMPARE(service.countTo(path.toStdString()), 1);
        // The QR edition opens no browser page; the payment-page edition opens exactly one for its
        // single request.
        QCOMPARE(browser.urls.size(), edition == QrEdition ? 0 : 1);
        QCOMPARE(part<QLabel>(&page, "labelError")->text(), QString());
        QVERIFY(ok->isEnabled());

        // Once past the double-click interval, a press is the user's again and sends a second
        // request.
        nextPress(ok);
        QCOMPARE(service.countTo(path.toStdString()), 2);
        return;
    }
}

// Each edition's page is drawn in its dialog frame after a deposit, saved as an image and checked
// for readable colours.
void tst_VakPayControl::rendering()
{
    ZubTest::ApplicationStyle style;
    struct Case
    {
        int edition;
        const char *name;
    };
    for (const Case &c : {Case{QrEdition, "deposit-qr-code"}, Case{PageEdition, "deposit-payment-page"}}) {
        ZubCommon::Instance->setSimulateSystemId(c.edition);
        BaseDialog frame;
        VakPayControl page;
        // The page is placed inside BaseDialog, which gives it the window title checked below.
        frame.AddMainControl(&page);
        frame.SetButtonsVisableFlags(5);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // A deposit of 100 is made first, so the image shows the state after the answer rather
        // than the empty form.
        part<QLineEdit>(&page, "lineEdit")->setText(QStringLiteral("100"));
        QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
        QCOMPARE(frame.windowTitle(), QStringLiteral("入金"));
        ZubTest::renderScreen(&frame, QLatin1String(c.name));
        // The QR tip lines keep their fixed pink on white.
        ZUB_VERIFY_READABLE(&frame, buttonColourPairs() << ZubTest::ReadabilityException{
                                        QStringLiteral("labelTip"), QColor(252, 161, 161), QColor(255, 255, 255)});
    }
}

// QTEST_MAIN builds the application object that the widgets, the clipboard of events and
// QDesktopServices handlers need.
QTEST_MAIN(tst_VakPayControl)
#include "tst_vakpaycontrol.moc"
