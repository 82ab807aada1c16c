// The edition selector in its frame, the configuration tool it starts, the network-settings
// dialog and the two information pages.

#include "logintestsupport.h"

#include <basedialog.h>
#include <loginsettingsdialog.h>
#include <pqradiobutton.h>
#include <vakfengxiantishicontrol.h>
#include <vaksystemhelper.h>
#include <vaksystemselector.h>
#include <vakupdatehelpecontrol.h>

#include "dnspictures.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using namespace logintest;

// Qt Test runs each private slot as a test in declaration order: initTestCase once before all of
// them, and cleanup after each one. Data-driven slots run once per row of their matching _data
// slot.
class tst_VakSystemSelector : public QObject
{
    Q_OBJECT

private slots:
    // Must run before any selector is built, because the selector resolves the configuration
    // tool's path under the application directory that this sets.
    void initTestCase();
    // Runs after every test function, so each test starts with neither the tool nor its marker
    // file in the temporary directory.
    void cleanup();

    void form();
    void editionButtons();
    void results_data();
    void results();
    void closedWithoutOk();
    void configToolMissing();
    void configToolStarted();
    void networkSettingsDialog();
    void infoPages_data();
    void infoPages();
    void rendering_data();
    void rendering();
    void infoPagesRendering_data();
    void infoPagesRendering();
    void helpPictures();

private:
    // Runs the selector in its frame the way the start-up program does; `drive` acts on the
    // shown selector and must end the frame's run.
    void runFramed(BaseDialog &frame, PQWidget &page, const std::function<void(BaseDialog &)> &drive);

    // Lives as long as the test object and is the application directory for the whole run.
    // QTemporaryDir removes it and its contents on destruction by default.
    QTemporaryDir appDir;
};

void tst_VakSystemSelector::initTestCase()
{
    // A failure here fails initTestCase, and Qt Test then skips every test function.
    QVERIFY(appDir.isValid());
    ZubCommon::Instance->applicationDir = appDir.path();
}

void tst_VakSystemSelector::cleanup()
{
    // Without this, a configToolMissing run after configToolStarted would find the script and
    // start it instead of showing the error box. Removing a file that is not there only returns
    // false.
    QFile::remove(appDir.path() + QStringLiteral("/MorvaneQuorinConfig.exe"));
    QFile::remove(appDir.path() + QStringLiteral("/started.txt"));
}

void tst_VakSystemSelector::runFramed(BaseDialog &frame, PQWidget &page, const std::function<void(BaseDialog &)> &drive)
{
    // The page goes into the frame before exec, so the frame shows it on its first show, which is
    // when the edition buttons are built.
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    // A zero-delay timer fires only once exec's event loop is running, so drive acts inside the
    // modal run. drive is copied into the lambda and the frame is captured by reference, which
    // holds because this function does not return before exec does.
    QTimer::singleShot(0, &frame, [&frame, drive] {
        // The edition buttons come with the first show; let their layout settle first.
        if (!QTest::qWaitForWindowExposed(&frame))
            qWarning("frame not exposed");
        QCoreApplication::processEvents();
        // If drive neither accepts nor closes the frame, exec never returns and the test hangs
        // until Qt Test's timeout.
        drive(frame);
    });
    // Blocks until drive ends the run; the callers check the selector's fields only after this
    // returns.
    frame.exec();
}

void tst_VakSystemSelector::form()
{
    VakSystemSelector selector(nullptr);
    QCOMPARE(selector.objectName(), QStringLiteral("VakSystemSelector"));
    // The width 317 comes back in rendering, where the framed image is 317 + 18 pixels wide.
    QCOMPARE(selector.size(), QSize(317, 391));
    QCOMPARE(selector.windowTitle(), QStringLiteral("模拟系统工具"));
    QVERIFY(!selector.accepted);
    // With no edition buttons yet, nothing is selected; editionButtons shows the first show
    // selecting the first button's id.
    QCOMPARE(selector.selectedSystem, VakSystem(VakSystemNone));
    QCOMPARE(selector.balanceType, 0);
    // The CNY default matches the balanceType of 0 checked above; the USD button gives 1 in
    // results.
    QVERIFY(part<QRadioButton>(&selector, "radioButtonCNY")->isChecked());
    QCOMPARE(part<QPushButton>(&selector, "pushButton")->text(), QStringLiteral("确定"));
    QCOMPARE(part<QPushButton>(&selector, "pushButtonSystemConfig")->text(), QStringLiteral("系统配置"));
    // No edition buttons before the first show.
    QCOMPARE(selector.findChildren<PQRadioButton *>().size(), 0);
}

void tst_VakSystemSelector::editionButtons()
{
    VakSystemSelector selector(nullptr);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // Showing a second time checks that the buttons are built only once: a second set would make
    // the count below 40 instead of 20.
    selector.hide();
    selector.show();
    const QList<PQRadioButton *> buttons =
        part<QWidget>(&selector, "scrollAreaWidgetContents")->findChildren<PQRadioButton *>();
    // Twenty edition ids in the order the selector lays them out; results addresses buttons by
    // their index in this list.
    const QList<int> ids = {510000, 100000, 250000, 310000, 400000, 518000, 330000, 900000, 341000, 900001,
                            900002, 200000, 410001, 550000, 410000, 300000, 900003, 900004, 900005, 900006};
    QCOMPARE(buttons.size(), ids.size());
    // The layout order is the table's order.
    auto *layout = part<QWidget>(&selector, "scrollAreaWidgetContents")->findChild<QLayout *>("verticalLayout");
    QVERIFY(layout);
    for (int i = 0; i < ids.size(); ++i) {
        // qobject_cast returns null for any layout item that is not a PQRadioButton, and the
        // QVERIFY then fails, so the first twenty items must all be edition buttons.
        auto *button = qobject_cast<PQRadioButton *>(layout->itemAt(i)->widget());
        QVERIFY(button);
        QCOMPARE(button->value.toInt(), ids.at(i));
        QCOMPARE(button->text(), VakSystemHelper::Instance->getSystemInnerName(ids.at(i)));
        // Only the button at index 0 starts checked.
        QCOMPARE(button->isChecked(), i == 0);
    }
    // The selection follows the checked button, so without any click it is the first id, 510000.
    QCOMPARE(selector.selectedSystem, 510000);
}

void tst_VakSystemSelector::results_data()
{
    QTest::addColumn<bool>("usd");
    QTest::addColumn<int>("position"); // edition button to click, -1 none
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("balance");
    QTest::newRow("OK at once") << false << -1 << 0 << 510000 << 0;
    // Index 4 in the editionButtons table is 400000, and the USD button turns the balance type
    // into 1.
    QTest::newRow("dollar and the fifth") << true << 4 << 1 << 400000 << 1;
    // Clicking the already checked first button twice neither unchecks it nor changes the
    // selection: the result stays 510000.
    QTest::newRow("checked one clicked again") << false << 0 << 2 << 510000 << 0;
    // Index 19 is the last of the twenty ids, 900006.
    QTest::newRow("last one") << false << 19 << 1 << 900006 << 0;
}

void tst_VakSystemSelector::results()
{
    QFETCH(bool, usd);
    QFETCH(int, position);
    QFETCH(int, clicks);
    QFETCH(int, edition);
    QFETCH(int, balance);

    // The frame first, the page second: the page leaves the frame before the frame goes.
    BaseDialog frame(nullptr);
    VakSystemSelector selector(nullptr);
    // The lambda captures the fetched values and the selector by reference; this is valid because
    // runFramed blocks until the run ends.
    runFramed(frame, selector, [&](BaseDialog &) {
        if (usd)
            QTest::mouseClick(part<QRadioButton>(&selector, "radioButtonUSD"), Qt::LeftButton);
        if (position >= 0) {
            // This is the same layout that editionButtons reads in table order, so position
            // indexes that table.
            auto *layout = part<QLayout>(&selector, "verticalLayout");
            auto *button = qobject_cast<QAbstractButton *>(layout->itemAt(position)->widget());
            // On the indicator: a stretched button takes clicks only over its mark and text.
            for (int i = 0; i < clicks; ++i)
                QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
        }
        // The OK button must both set accepted and end the frame's run, or runFramed would not
        // return.
        QTest::mouseClick(part<QPushButton>(&selector, "pushButton"), Qt::LeftButton);
    });
    // These fields are read after the run, so they show what the selector kept once OK ended it.
    QVERIFY(selector.accepted);
    QCOMPARE(selector.selectedSystem, edition);
    QCOMPARE(selector.balanceType, balance);
}

void tst_VakSystemSelector::closedWithoutOk()
{
    // The frame first, the page second: the page leaves the frame before the frame goes.
    BaseDialog frame(nullptr);
    VakSystemSelector selector(nullptr);
    runFramed(frame, selector, [&](BaseDialog &) {
        // Changing the currency first shows that a changed choice alone does not mark the selector
        // accepted.
        QTest::mouseClick(part<QRadioButton>(&selector, "radioButtonUSD"), Qt::LeftButton);
        // The frame's close button ends the run without going through the selector's OK button.
        QTest::mouseClick(part<QPushButton>(&frame, "btnMenu_Close"), Qt::LeftButton);
    });
    QVERIFY(!selector.accepted);
}

void tst_VakSystemSelector::configToolMissing()
{
    VakSystemSelector selector(nullptr);
    selector.show();
    QString title;
    QString text;
    // The handler runs on the modal message box and clicks Ok, so the box's own exec returns and
    // the click below can finish.
    ModalHandler handler([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // handled() is checked right after the click with no wait, which relies on the box having been
    // answered inside the click.
    QTest::mouseClick(part<QPushButton>(&selector, "pushButtonSystemConfig"), Qt::LeftButton);
    QVERIFY(handler.handled());
    QCOMPARE(title, QStringLiteral("出错啦"));
    // The text is the fixed "file missing" line followed by the full path under the application
    // directory set in initTestCase.
    QCOMPARE(text, QStringLiteral("文件丢失\n") + appDir.path() + QStringLiteral("/MorvaneQuorinConfig.exe"));
    // The error leaves the selector open and not accepted.
    QVERIFY(selector.isVisible());
    QVERIFY(!selector.accepted);
}

void tst_VakSystemSelector::configToolStarted()
{
    // A stand-in for the tool: it writes how many arguments it got next to itself.
    const QString tool = appDir.path() + QStringLiteral("/MorvaneQuorinConfig.exe");
    QFile script(tool);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its argument count ($#) into started.txt beside itself. It needs a POSIX
    // shell to honour the #! line.
    script.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/started.txt\"\n");
    script.close();
    // Without the owner execute bit the process cannot start, and started.txt would never appear.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    VakSystemSelector selector(nullptr);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // The handler only closes whatever modal appears; handled() staying false later proves no
    // error box came up.
    ModalHandler handler([](QWidget *modal) { modal->close(); });
    QTest::mouseClick(part<QPushButton>(&selector, "pushButtonSystemConfig"), Qt::LeftButton);
    const QString marker = appDir.path() + QStringLiteral("/started.txt");
    // The process runs on its own, so the test polls. It polls for the size as well because the
    // file can exist before echo has written to it.
    QTRY_VERIFY(QFile::exists(marker));
    QTRY_VERIFY(QFileInfo(marker).size() > 0);
    QFile started(marker);
    QVERIFY(started.open(QIODevice::ReadOnly));
    // "0" means the tool was started without any arguments.
    QCOMPARE(started.readAll().trimmed(), QByteArray("0"));
    QVERIFY(!handler.handled());
    QVERIFY(selector.isVisible());
    QVERIFY(!selector.accepted);
}

void tst_VakSystemSelector::networkSettingsDialog()
{
    bool cancelled = false;
    QString frameTitle;
    QStringList buttons;
    // LoginSettingsDialog's constructor runs a modal frame, so all checks on the live dialog
    // happen inside this handler.
    ModalHandler handler([&](QWidget *modal) {
        auto *frame = qobject_cast<BaseDialog *>(modal);
        QVERIFY(frame);
        auto *dlg = frame->findChild<LoginSettingsDialog *>();
        QVERIFY(dlg);
        frameTitle = frame->windowTitle();
        QCOMPARE(part<QLabel>(dlg, "labelSelectName")->text(), QStringLiteral("请选择"));
        // The table starts without columns.
        QCOMPARE(part<QTableWidget>(dlg, "tableWidget")->columnCount(), 0);
        // The four unfinished buttons do nothing.
        for (const char *name :
             {"pushButtonNetworkAdd", "pushButtonNetworkModify", "pushButtonNetworkDelete", "pushButtonOk"}) {
            auto *button = part<QPushButton>(dlg, name);
            buttons << button->text();
            // Each click is made while the frame runs; the visibility check after the loop shows
            // that none of the four ends it.
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(frame->isVisible());
        // Cancel is the button that ends the frame and lets the constructor return; the flag
        // records that this point was reached.
        QTest::mouseClick(part<QPushButton>(dlg, "pushButtonCancel"), Qt::LeftButton);
        cancelled = true;
    });
    LoginSettingsDialog dialog(nullptr);
    // The constructor returns once the frame has closed.
    QVERIFY(cancelled);
    QCOMPARE(frameTitle, QStringLiteral("网络设置"));
    QCOMPARE(buttons, (QStringList{QStringLiteral("添加"), QStringLiteral("修改"), QStringLiteral("删除"),
                                   QStringLiteral("确定")}));
    // After construction the page is hidden and has no parent, so it is destroyed by this stack
    // object alone.
    QCOMPARE(dialog.objectName(), QStringLiteral("LoginSettingsDialog"));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.parent());
}

void tst_VakSystemSelector::infoPages_data()
{
    QTest::addColumn<bool>("risk");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("pictures");

    // Row columns: which page to build, its expected object name, title and size, text fragments
    // its plain text must contain, and resource pictures its HTML must name.
    QTest::newRow("update help") << false << "VakUpdateHelpeControl"
                                 << "帮助" << QSize(939, 660)
                                 << QStringList{QStringLiteral("Q：为什么会提示“无法获取更新信息，点击查看帮助”？"),
                                                QStringLiteral("A：1.检查当前网络是否顺畅"),
                                                QStringLiteral("若问题依然存在，请联系管理员获取更多帮助信息。"),
                                                QStringLiteral("2. 点击左侧的\"更改适配器设置\"")}
                                 << QStringList{QStringLiteral(":/imgaes/DNS/dns01.jpg"),
                                                QStringLiteral(":/imgaes/DNS/dns0101.png"),
                                                QStringLiteral(":/imgaes/DNS/dns0102.png"),
                                                QStringLiteral(":/imgaes/DNS/dns02.jpg"),
                                                QStringLiteral(":/imgaes/DNS/dns03.jpg"),
                                                QStringLiteral(":/imgaes/DNS/dns04.jpg"),
                                                QStringLiteral(":/imgaes/DNS/dns05.jpg")};
    // The risk notice has no pictures, so the picture loop in infoPages does nothing for this row.
    QTest::newRow("risk notice") << true << "VakFengXianTiShiControl"
                                 << "风险提醒" << QSize(670, 460)
                                 << QStringList{QStringLiteral("微交易风险揭示书"),
                                                QStringLiteral("·尊敬的用户："),
                                                QStringLiteral("一、温馨提示"),
                                                QStringLiteral("    4、交易风险"),
                                                QStringLiteral("三、特别提示"),
                                                QStringLiteral("·用户告知书"),
                                                QStringLiteral(
                                                    "    二、如果您在交易过程中遇到任何问题请联系交易市场客服。")}
                                 << QStringList();
}

void tst_VakSystemSelector::infoPages()
{
    QFETCH(bool, risk);
    QFETCH(QString, objectName);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, pictures);

    // Both page types are held through their PQWidget base, so one set of checks serves either
    // row.
    std::unique_ptr<PQWidget> page;
    if (risk)
        page = std::make_unique<VakFengXianTiShiControl>(nullptr);
    else
        page = std::make_unique<VakUpdateHelpeControl>(nullptr);
    QCOMPARE(page->objectName(), objectName);
    QCOMPARE(page->windowTitle(), title);
    QCOMPARE(page->size(), size);
    auto *browser = page->findChild<QTextBrowser *>();
    QVERIFY(browser);
    const QString plain = browser->document()->toPlainText();
    for (const QString &text : texts)
        QVERIFY2(plain.contains(text), qPrintable(text));
    // Neither page may contain any link.
    QVERIFY(!browser->toHtml().contains(QStringLiteral("href")));
    for (const QString &picture : pictures) {
        // Each picture must be referenced in the HTML and must also load from the resources as a
        // non-null image.
        QVERIFY2(browser->toHtml().contains(picture), qPrintable(picture));
        QVERIFY2(!QImage(picture).isNull(), qPrintable(picture));
    }
}

void tst_VakSystemSelector::rendering_data()
{
    // The start-up program shows the selector before it applies the application style; the
    // style must not make it unreadable either.
    QTest::addColumn<bool>("styled");
    QTest::newRow("plain") << false;
    QTest::newRow("styled") << true;
}

void tst_VakSystemSelector::rendering()
{
    QFETCH(bool, styled);
    // In the plain row no style object exists. Declared first, the style is destroyed last, after
    // the frame and the selector.
    std::unique_ptr<AppStyle> style(styled ? new AppStyle : nullptr);
    BaseDialog frame(nullptr);
    VakSystemSelector selector(nullptr);
    QImage image;
    QStringList problems;
    runFramed(frame, selector, [&](BaseDialog &) {
        QTest::mouseClick(part<QRadioButton>(&selector, "radioButtonUSD"), Qt::LeftButton);
        // The name differs by row, so the styled and plain screenshots do not overwrite each
        // other.
        image = ZubTest::renderScreen(&frame, styled ? QStringLiteral("selector-styled") : QStringLiteral("selector"));
        problems = ZubTest::checkReadability(&frame);
        // Closing the frame ends its run.
        frame.close();
    });
    QVERIFY(!image.isNull());
    // Only the width is checked, as the selector's 317 pixels plus 18 added by the frame; the
    // height is compared with itself.
    QCOMPARE(image.size(), QSize(317 + 18, image.height()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_VakSystemSelector::infoPagesRendering_data()
{
    QTest::addColumn<bool>("risk");
    QTest::newRow("risk") << true;
    QTest::newRow("help") << false;
}

void tst_VakSystemSelector::infoPagesRendering()
{
    // Both pages as their openers show them: framed, under the application style.
    QFETCH(bool, risk);
    // As in rendering, the style is declared before the frame and page, so it outlives both.
    AppStyle style;
    BaseDialog frame(nullptr);
    // The page is declared after the frame, so it is destroyed first, as results requires of its
    // page.
    std::unique_ptr<PQWidget> page;
    if (risk)
        page = std::make_unique<VakFengXianTiShiControl>(nullptr);
    else
        page = std::make_unique<VakUpdateHelpeControl>(nullptr);
    QStringList problems;
    runFramed(frame, *page, [&](BaseDialog &) {
        const QString name = risk ? QStringLiteral("risk") : QStringLiteral("help");
        ZubTest::renderScreen(&frame, name);
        problems = ZubTest::checkReadability(&frame);
        // The end of the document, with the last steps and their pictures, read as well.
        QScrollBar *bar = page->findChild<QTextBrowser *>()->verticalScrollBar();
        // Scrolling to the bottom puts the document's last part on screen for the second
        // screenshot. += keeps the problems found at the top as well.
        bar->setValue(bar->maximum());
        ZubTest::renderScreen(&frame, name + QStringLiteral("-end"));
        problems += ZubTest::checkReadability(&frame);
        // Closing the frame ends the run after both screenshots.
        frame.close();
    });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_VakSystemSelector::helpPictures()
{
    // The paragraph each picture of the help document stands under.
    VakUpdateHelpeControl help(nullptr);
    QTextDocument *doc = help.findChild<QTextBrowser *>()->document();
    QHash<QString, QString> stepOf;
    QString step;
    // Builds a map from each image name to the text of the last non-empty block before it that has
    // no picture. For blocks "A", [p1], [p2], "B", [p3], both p1 and p2 map to "A" and p3 maps to
    // "B".
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        bool picture = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                // QHash::insert replaces an existing entry, so a picture used twice keeps the step
                // before its last use.
                stepOf.insert(format.toImageFormat().name(), step);
                picture = true;
            }
        }
        // Blocks holding a picture never become the current step, so several pictures in a row
        // stay under the same text.
        if (!picture && !b.text().trimmed().isEmpty())
            step = b.text();
    }
    const QString text = doc->toPlainText();
    const QRegularExpression address(QStringLiteral("\\b\\d{1,3}(\\.\\d{1,3}){3}\\b"));
    // Strips a trailing "(X)" with an optional colon, or a lone trailing colon: "Open(O):" becomes
    // "Open" and "Name:" becomes "Name".
    const QRegularExpression accelerator(QStringLiteral("\\([A-Z]\\):?$|:$"));

    const QVector<DnsPictures::Shot> shots = DnsPictures::shots();
    QSet<QStringList> contents;
    for (const DnsPictures::Shot &shot : shots) {
        // Shot files are relative; adding ":/" gives the resource path under which the document
        // names its images.
        const QString path = QStringLiteral(":/") + shot.file;
        QVERIFY2(stepOf.contains(path), qPrintable(path));
        const QString said = stepOf.value(path);
        // What the picture frames in red is what its step tells the user to use.
        int marked = 0;
        for (const DnsPictures::Row &row : shot.rows) {
            if (!row.marked)
                continue;
            ++marked;
            // A copy is taken because QString::remove changes the string in place.
            const QString words = QString(row.text).remove(accelerator).trimmed();
            QVERIFY2(said.contains(words), qPrintable(shot.file + QStringLiteral(": ") + words));
        }
        // Each shot must frame at least one row; a shot without marks would make the check above
        // it pass without testing anything.
        QVERIFY2(marked > 0, qPrintable(shot.file));
        // No two steps share one mock-up.
        QVERIFY2(!contents.contains(shot.texts()), qPrintable(shot.file));
        contents.insert(shot.texts());
        // Every server address a picture shows is one the help gives.
        for (const QString &t : shot.texts()) {
            auto it = address.globalMatch(t);
            while (it.hasNext()) {
                const QString a = it.next().captured();
                QVERIFY2(text.contains(a), qPrintable(shot.file + QStringLiteral(": ") + a));
            }
        }
        // The resource tree holds what the generator draws from this description.
        const QImage stored = QImage(path).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = DnsPictures::draw(shot).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(stored.size(), QSize(shot.width, shot.height));
        qint64 diff = 0;
        for (int y = 0; y < stored.height(); ++y) {
            const QRgb *a = reinterpret_cast<const QRgb *>(stored.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            for (int x = 0; x < stored.width(); ++x)
                diff +=
                    qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x])) + qAbs(qBlue(a[x]) - qBlue(b[x]));
        }
        // The mean difference per channel per pixel. For a 100 x 50 image with a total of 15000,
        // 15000 / (3 × 100 × 50) = 1.0, which passes the bound of 2.0.
        const double mean = double(diff) / (3.0 * stored.width() * stored.height());
        QVERIFY2(mean < 2.0, qPrintable(shot.file + QStringLiteral(" differs by %1").arg(mean)));
    }
    // The step that names the two servers shows both of them.
    const QString serverStep = stepOf.value(QStringLiteral(":/imgaes/DNS/dns05.jpg"));
    auto it = address.globalMatch(serverStep);
    int servers = 0;
    // The addresses found in that step are compared with the texts of the last shot in
    // DnsPictures::shots().
    const QStringList shown = shots.last().texts();
    while (it.hasNext()) {
        const QString a = it.next().captured();
        QVERIFY2(shown.contains(a), qPrintable(a));
        ++servers;
    }
    // The step must name exactly two addresses, and every one of them must appear in the last
    // shot.
    QCOMPARE(servers, 2);
}

// QTEST_MAIN supplies main, creates the application object and runs the slots. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_VakSystemSelector)
#include "tst_vaksystemselector.moc"
