// The main window's helpers: the debug message viewer, the screen watcher thread and the
// API test console, the last against the simulated service.

#include "mainwindowtestsupport.h"

#include "readabilitycheck.h"

#include <debugmessagedialog.h>
#include <deskrectthread.h>
#include <vakapidebugdialog.h>
#include <zubdebugmessagebroadcast.h>
#include <zubscreeninfo.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QThread>

#include <memory>

using namespace mainwindowtest;

namespace {
// How long what must happen is waited for: on a loaded machine, or in a sanitizer build, a
// thread's end or a reply may take seconds.
constexpr int kPatientMs = 60000;
// Builds a screen state whose usable area is 40 pixels shorter than the whole screen; for example,
// screen(1024, 768, 1) gives geometry 1024x768 and available 1024x728, with the screen count taken
// as given.
ZubScreenState screen(int width, int height, int count)
{
    ZubScreenState s;
    s.geometry = QRect(0, 0, width, height);
    s.available = QRect(0, 0, width, height - 40);
    s.count = count;
    return s;
}

// The parameter table as "name=value" rows, top down.
QStringList params(VakApiDebugDialog *console)
{
    // Reads the console's parameter table so tests can compare it as one list; the first column is
    // the name and the second is the value.
    auto *table = part<QTableWidget>(console, "tableWidget");
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A missing cell reads as an empty string, so a row with no value comes out as "name="
        // rather than dereferencing null.
        auto text = [&](int column) { return table->item(row, column) ? table->item(row, column)->text() : QString(); };
        out << text(0) + QLatin1Char('=') + text(1);
    }
    return out;
}

// Returns the first list entry whose text matches exactly, or null when none does;
// consoleTemplates checks for null, while the choose helper in consoleLoginThenTokenRequest clicks
// without checking.
QListWidgetItem *apiItem(VakApiDebugDialog *console, const QString &name)
{
    const QList<QListWidgetItem *> found = part<QListWidget>(console, "listWidget")->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}
} // namespace

// QTest runs the slots in declaration order, calling init before each test; all tests share one
// simulated service, started once and stopped at the end.
class tst_MainWindowParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void debugViewerKeepsNewestLines_data();
    void debugViewerKeepsNewestLines();
    void debugViewerAfterClose();
    void debugViewerTakesLinesFromOtherThreads();

    void watcherReportsSizeChanges_data();
    void watcherReportsSizeChanges();
    void watcherStopsPromptly();

    void consoleList();
    void consoleTemplates_data();
    void consoleTemplates();
    void consoleLoginThenTokenRequest();
    void consoleExtract_data();
    void consoleExtract();
    void consoleRendering();

private:
    // Started in initTestCase and stopped in cleanupTestCase; init clears its recorded requests
    // before each test.
    Service service;
};

void tst_MainWindowParts::initTestCase()
{
    // A failed check in initTestCase makes QTest skip every test, because the console tests need
    // the service running.
    QVERIFY(service.start());
}

void tst_MainWindowParts::cleanupTestCase()
{
    // Drops any screen override a watcher test left behind, so code that runs afterwards sees the
    // real screens again.
    ZubScreenInfo::instance()->clearOverride();
    service.stop();
}

void tst_MainWindowParts::init()
{
    // Clearing the requests lets requestsTo counts in one test see only that test's traffic, and
    // each watcher test sets its own screen override.
    service.server.clearRequests();
    ZubScreenInfo::instance()->clearOverride();
}

// ---------------------------------------------------------------------------------------
// Debug message viewer

void tst_MainWindowParts::debugViewerKeepsNewestLines_data()
{
    // Each row gives how many lines are broadcast and the text expected; the newest line comes
    // first and only six are kept, so 7 messages drop m1 and 20 keep m20 down to m15.
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one") << 1 << QStringLiteral("m1\n");
    QTest::newRow("six") << 6 << QStringLiteral("m6\nm5\nm4\nm3\nm2\nm1\n");
    QTest::newRow("seven keep six") << 7 << QStringLiteral("m7\nm6\nm5\nm4\nm3\nm2\n");
    QTest::newRow("twenty keep six") << 20 << QStringLiteral("m20\nm19\nm18\nm17\nm16\nm15\n");
}

void tst_MainWindowParts::debugViewerKeepsNewestLines()
{
    QFETCH(int, messages);
    QFETCH(QString, shown);
    DebugMessageDialog viewer;
    QCOMPARE(viewer.objectName(), QStringLiteral("DebugMessageDialog"));
    // Pins the viewer's object name and its initial size.
    QCOMPARE(viewer.size(), QSize(799, 378));
    // The comparison after this loop does not wait, so lines broadcast from the test's own thread
    // must be in the viewer by the time broadcastMessage returns.
    for (int i = 1; i <= messages; ++i)
        ZubDebugMessageBroadCast::Instance->broadCastMessage(QStringLiteral("m%1").arg(i));
    QCOMPARE(part<QTextBrowser>(&viewer, "textBrowser")->toPlainText(), shown);
}

void tst_MainWindowParts::debugViewerAfterClose()
{
    DebugMessageDialog viewer;
    viewer.show();
    ZubDebugMessageBroadCast::Instance->broadCastMessage(QStringLiteral("before"));
    // After close the viewer must not take further broadcasts, so "after" is expected to be
    // missing from its text.
    viewer.close();
    ZubDebugMessageBroadCast::Instance->broadCastMessage(QStringLiteral("after"));
    QCOMPARE(part<QTextBrowser>(&viewer, "textBrowser")->toPlainText(), QStringLiteral("before\n"));
    // A new viewer takes the broadcast again; the closed one stays out.
    DebugMessageDialog second;
    ZubDebugMessageBroadCast::Instance->broadCastMessage(QStringLiteral("third"));
    QCOMPARE(part<QTextBrowser>(&second, "textBrowser")->toPlainText(), QStringLiteral("third\n"));
    // The closed viewer's own line list also holds only the line it took while open.
    QCOMPARE(viewer.lines, QStringList{QStringLiteral("before")});
}

void tst_MainWindowParts::debugViewerTakesLinesFromOtherThreads()
{
    DebugMessageDialog viewer;
    // QThread::create runs the lambda on a worker thread; the unique_ptr deletes the thread object
    // once the test ends.
    std::unique_ptr<QThread> sender(QThread::create([] {
        ZubDebugMessageBroadCast::Instance->broadCastMessage(QStringLiteral("from a worker password=hunter2"));
    }));
    sender->start();
    // The thread must have finished before the check, so the broadcast has already happened by
    // then.
    QVERIFY(sender->wait(kPatientMs));
    auto *text = part<QTextBrowser>(&viewer, "textBrowser");
    // The line comes from another thread, so the check polls while processing events instead of
    // comparing once; startsWith is used because the rest of the line is masked.
    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().startsWith(QStringLiteral("from a worker")), kPatientMs);
    // The broadcaster masks secret values before any viewer sees them.
    QVERIFY(!text->toPlainText().contains(QStringLiteral("hunter2")));
}

// ---------------------------------------------------------------------------------------
// Screen watcher

void tst_MainWindowParts::watcherReportsSizeChanges_data()
{
    // Rows list the screen count, the size switched to after start, and how many RectChanged
    // signals are expected, starting from 1024x768: the same size gives none, a height change
    // alone gives one, and two screens never give any.
    QTest::addColumn<int>("screens");
    QTest::addColumn<QSize>("next");
    QTest::addColumn<int>("reports");
    QTest::newRow("one screen, new size") << 1 << QSize(1280, 1024) << 1;
    QTest::newRow("one screen, same size") << 1 << QSize(1024, 768) << 0;
    QTest::newRow("one screen, height only") << 1 << QSize(1024, 800) << 1;
    QTest::newRow("two screens: never") << 2 << QSize(1920, 1080) << 0;
}

void tst_MainWindowParts::watcherReportsSizeChanges()
{
    QFETCH(int, screens);
    QFETCH(QSize, next);
    QFETCH(int, reports);

    // Setting the override before start makes 1024x768 the first size the watcher reads.
    ZubScreenInfo::instance()->setOverride(screen(1024, 768, screens));
    DeskRectThread watcher;
    QSignalSpy changed(&watcher, &DeskRectThread::RectChanged);
    watcher.start();
    // Only this change, made after the thread has started, should lead to a report.
    ZubScreenInfo::instance()->setOverride(screen(next.width(), next.height(), screens));
    if (reports > 0) {
        // When a report is expected, the test waits up to ten seconds for it; otherwise it waits
        // 2.5 seconds, giving the watcher time to send a report it should not send.
        QVERIFY(changed.wait(10000));
    } else {
        QTest::qWait(2500);
    }
    QCOMPARE(changed.count(), reports);
    // The size it reported is the one it compares with from then on.
    QTest::qWait(1200);
    QCOMPARE(changed.count(), reports);
    // The test stops the thread through its flag and then waits for it to end; ending quickly is
    // checked in watcherStopsPromptly.
    watcher.stopFlag = true;
    QVERIFY(watcher.wait(kPatientMs)); // how soon: watcherStopsPromptly
}

void tst_MainWindowParts::watcherStopsPromptly()
{
    // Both the single-screen case and the several-screen case are covered, since each may pause
    // differently between rounds.
    for (int screens : {1, 2}) {
        ZubScreenInfo::instance()->setOverride(screen(1024, 768, screens));
        DeskRectThread watcher;
        watcher.start();
        // Gives the loop time to start and enter its pause before the flag is set.
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        watcher.stopFlag = true;
        // Well within the pause between rounds of several screens, on a loaded machine too.
        QVERIFY(watcher.wait(DeskRectThread::SeveralScreensWaitMs));
        // Stopping must take less than half the several-screen pause, so a loop that only looked
        // at the flag after a full pause would fail here.
        QVERIFY2(clock.elapsed() < DeskRectThread::SeveralScreensWaitMs / 2,
                 qPrintable(QString::number(clock.elapsed())));
    }
}

// ---------------------------------------------------------------------------------------
// API test console

void tst_MainWindowParts::consoleList()
{
    VakApiDebugDialog console;
    QCOMPARE(console.objectName(), QStringLiteral("VakApiDebugDialog"));
    // The console keeps its window frame.
    QVERIFY(!(console.windowFlags() & Qt::FramelessWindowHint));
    auto *list = part<QListWidget>(&console, "listWidget");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names << list->item(i)->text();
        // Each entry stores its own row index under Qt::UserRole.
        QCOMPARE(list->item(i)->data(Qt::UserRole).toInt(), i);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("登录"), QStringLiteral("查询UsetToken"), QStringLiteral("系统时间"),
                                 QStringLiteral("行情数据"), QStringLiteral("最新行情"), QStringLiteral("资产列表")}));
    // The built-in key is this build's quote-server key.
    QCOMPARE(params(&console),
             (QStringList{QStringLiteral("auth=") + VakAPIs::Instance->getQouteAuth(),
                          QStringLiteral("username={username}"), QStringLiteral("password={password}")}));
    // Rows are shown without the vertical header.
    QVERIFY(part<QTableWidget>(&console, "tableWidget")->verticalHeader()->isHidden());
}

void tst_MainWindowParts::consoleTemplates_data()
{
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("post");
    // URLs and the key come from VakAPIs, so the expected templates follow whatever server
    // settings the build uses.
    const QString trade = VakAPIs::Instance->getServerUrl();
    const QString quote = VakAPIs::Instance->getQouteServerUrl();
    const QString key = VakAPIs::Instance->getQouteAuth();
    QTest::newRow("login keeps its placeholders") << QStringLiteral("登录") << trade + QStringLiteral("authorize")
                                                  << QStringLiteral("username={username}&password={password}");
    // The {access_token} placeholder stays in the URL because the table has no access_token row
    // yet.
    QTest::newRow("token user: no such row yet")
        << QStringLiteral("查询UsetToken") << trade + QStringLiteral("user?access_token={access_token}") << QString();
    QTest::newRow("price history carries the key")
        << QStringLiteral("行情数据")
        << quote + QStringLiteral("minutes/1?auth=%1&market={market}&code={code}&start=&end=&limit=100").arg(key)
        << QString();
    QTest::newRow("latest price") << QStringLiteral("最新行情")
                                  << quote + QStringLiteral("qoute/last?auth=%1&market={market}&code={code}").arg(key)
                                  << QString();
}

void tst_MainWindowParts::consoleTemplates()
{
    QFETCH(QString, api);
    QFETCH(QString, url);
    QFETCH(QString, post);
    VakApiDebugDialog console;
    QListWidgetItem *item = apiItem(&console, api);
    QVERIFY(item);
    auto *list = part<QListWidget>(&console, "listWidget");
    // The list must be shown for visualItemRect to give a real rectangle to click.
    list->show();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QCOMPARE(part<QLineEdit>(&console, "lineEdit")->text(), url);
    QCOMPARE(part<QTextEdit>(&console, "textEditPostData")->toPlainText(), post);
}

void tst_MainWindowParts::consoleLoginThenTokenRequest()
{
    VakApiDebugDialog console;
    // Each click waits for its reply: on a loaded machine, or in a sanitizer build, that may
    // take longer than the console's usual wait.
    console.requestTimeOut = kPatientMs;
    console.show();
    // Later checks expect username=demo, so setting "USERNAME" changes the existing username row
    // even though the case differs.
    console.SetParam(QStringLiteral("USERNAME"), QStringLiteral("demo"));
    console.SetParam(QStringLiteral("password"), QStringLiteral("demo123"));
    auto *list = part<QListWidget>(&console, "listWidget");
    auto choose = [&](const QString &api) {
        QListWidgetItem *item = apiItem(&console, api);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    };

    choose(QStringLiteral("登录"));
    // With the box checked the login goes out as POST; with it unchecked, below, the user request
    // goes out as GET.
    part<QCheckBox>(&console, "checkBox")->setChecked(true);
    QTest::mouseClick(part<QPushButton>(&console, "pushButton"), Qt::LeftButton);
    std::vector<sim::RecordedRequest> logins = service.requestsTo("/v1/authorize");
    QCOMPARE(int(logins.size()), 1);
    QCOMPARE(logins[0].method, std::string("POST"));
    // The form body is decoded into pairs, so the check holds whether or not the values were
    // percent-encoded.
    QCOMPARE(decodedPairs(logins[0].body),
             (QStringList{QStringLiteral("username=demo"), QStringLiteral("password=demo123")}));
    const QString reply = part<QTextEdit>(&console, "textEditHttpResult")->toPlainText();
    QVERIFY2(reply.contains(QLatin1String("access_token")), qPrintable(reply));

    // Extracting turns the fields of the login reply into table rows, which is how access_token
    // becomes available as a parameter.
    QTest::mouseClick(part<QPushButton>(&console, "pushButtonExtract"), Qt::LeftButton);
    // The test reads the token from the reply on its own, then checks that the console added the
    // same value as a row.
    const QString token =
        QJsonDocument::fromJson(reply.toUtf8()).object().value(QLatin1String("access_token")).toString();
    QVERIFY(!token.isEmpty());
    QVERIFY(params(&console).contains(QStringLiteral("access_token=") + token));

    choose(QStringLiteral("查询UsetToken"));
    // Choosing the user request now fills {access_token} with the extracted token.
    QCOMPARE(part<QLineEdit>(&console, "lineEdit")->text(),
             VakAPIs::Instance->getServerUrl() + QStringLiteral("user?access_token=") + token);
    part<QCheckBox>(&console, "checkBox")->setChecked(false);
    QTest::mouseClick(part<QPushButton>(&console, "pushButton"), Qt::LeftButton);
    const std::vector<sim::RecordedRequest> users = service.requestsTo("/v1/user");
    QCOMPARE(int(users.size()), 1);
    QCOMPARE(users[0].method, std::string("GET"));
    QVERIFY(part<QTextEdit>(&console, "textEditHttpResult")->toPlainText().contains(QLatin1String("\"demo\"")));

    // A placeholder without a row is sent with its braces; the service answers with an error
    // body, which the console shows as it came.
    choose(QStringLiteral("最新行情"));
    QTest::mouseClick(part<QPushButton>(&console, "pushButton"), Qt::LeftButton);
    // The check accepts the placeholder either percent-encoded or raw, since either form may reach
    // the service.
    const sim::RecordedRequest last = service.server.lastRequest();
    QVERIFY2(qs(last.target).contains(QLatin1String("market=%7Bmarket%7D")) ||
                 qs(last.target).contains(QLatin1String("market={market}")),
             last.target.c_str());
}

void tst_MainWindowParts::consoleExtract_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("rows");
    const QString key = VakAPIs::Instance->getQouteAuth();
    const QStringList initial{QStringLiteral("auth=") + key, QStringLiteral("username={username}"),
                              QStringLiteral("password={password}")};
    // A reply that is not JSON, or is a JSON array, leaves the three initial rows unchanged.
    QTest::newRow("not JSON") << QStringLiteral("TimeOut@5000ms") << initial;
    QTest::newRow("an array") << QStringLiteral("[{\"a\":1}]") << initial;
    // New keys are added in QJsonObject's sorted key order, not the order they appear in the text;
    // null, array and object values become empty text, and 1700000000000 stays a plain integer.
    QTest::newRow("keys in order, values as text")
        << QStringLiteral("{\"zeta\":true,\"count\":12,\"big\":1700000000000,\"rate\":0.25,\"none\":null,"
                          "\"list\":[1],\"obj\":{}}")
        << initial + QStringList{QStringLiteral("big=1700000000000"),
                                 QStringLiteral("count=12"),
                                 QStringLiteral("list="),
                                 QStringLiteral("none="),
                                 QStringLiteral("obj="),
                                 QStringLiteral("rate=0.25"),
                                 QStringLiteral("zeta=true")};
    // Keys match rows regardless of case, so "Auth" and "PASSWORD" overwrite the existing rows
    // while keeping the names auth and password.
    QTest::newRow("other case overwrites, keeps the name")
        << QStringLiteral("{\"Auth\":\"new\",\"PASSWORD\":\"x\"}")
        << QStringList{QStringLiteral("auth=new"), QStringLiteral("username={username}"), QStringLiteral("password=x")};
}

void tst_MainWindowParts::consoleExtract()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, rows);
    VakApiDebugDialog console;
    // The reply is put straight into the result box, so no request to the service is needed.
    part<QTextEdit>(&console, "textEditHttpResult")->setPlainText(reply);
    auto *extract = part<QPushButton>(&console, "pushButtonExtract");
    QTest::mouseClick(extract, Qt::LeftButton);
    QCOMPARE(params(&console), rows);
    // A second extraction adds nothing.
    QTest::mouseClick(extract, Qt::LeftButton);
    QCOMPARE(params(&console), rows);
}

void tst_MainWindowParts::consoleRendering()
{
    // The style object is created before the console and stays in place for the whole test.
    AppStyle style;
    VakApiDebugDialog console;
    console.show();
    // The window must be exposed before it is clicked and rendered.
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QListWidgetItem *item = apiItem(&console, QStringLiteral("登录"));
    auto *list = part<QListWidget>(&console, "listWidget");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    // The login template is selected first, so the rendered screen and the readability check both
    // see a filled-in console.
    ZubTest::renderScreen(&console, QStringLiteral("api-console-login"));
    ZUB_VERIFY_READABLE(&console);
}

// QTEST_MAIN provides main; including the moc output is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(tst_MainWindowParts)
#include "tst_mainwindowparts.moc"
