// The version page: the placeholders of its document filled from the version text, the
// edition table and the edition's what's-new files, once.

#include "accounttestsupport.h"
#include "readabilitycheck.h"

#include <basedialog.h>
#include <vaksystemhelper.h>
#include <vakversioncontrol.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>

using namespace accounttest;

namespace {
// The simulated edition: init makes it the system id and initTestCase derives both what's-new
// paths from it, so the pages under test read exactly the files these tests write.
const int Edition = 510000;

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    // QVERIFY returns only from this helper, so a failed open is recorded but the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate matters in filledOnce, where a second, different text replaces the first in the
    // same file.
    file.write(text.toUtf8());
}

// The document's lines as the user reads them: paragraphs, and line breaks inside them.
QStringList lines(VakVersionControl &page)
{
    QString text = part<QTextBrowser>(&page, "textBrowser")->toPlainText();
    // A line break inside a paragraph comes back as U+2028 rather than a newline, so it is mapped
    // to a newline so that both kinds split alike.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // A trailing newline leaves a final empty entry, which is why the expected history lists end
    // in "".
    return text.split(QLatin1Char('\n'));
}
} // namespace

class tst_VakVersionControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placeholders_data();
    void placeholders();
    void filledOnce();
    void okCloses();
    void rendering();

private:
    // Lives for the whole test case and holds the settings folder that the what's-new paths
    // resolve under.
    QTemporaryDir appDir;
    QString whatsNewFile;
    QString historyFile;
};

void tst_VakVersionControl::initTestCase()
{
    QVERIFY(appDir.isValid());
    // Must be set before the two paths are asked for, since they are built under the application
    // folder.
    ZubCommon::Instance->applicationDir = appDir.path();
    whatsNewFile = ZubCommon::Instance->getVersionWhatsNewFile(Edition);
    historyFile = ZubCommon::Instance->getVersionWhatsNewHistoryFile(Edition);
    QVERIFY(whatsNewFile.endsWith(QStringLiteral("/settings/version/499914.vn")));
}

void tst_VakVersionControl::init()
{
    // Runs before every row: the same edition and version text, and neither file present, so rows
    // cannot see each other's files.
    ZubCommon::Instance->setSimulateSystemId(Edition);
    ZubCommon::Instance->versionInfo = QStringLiteral("2016070818");
    QFile::remove(whatsNewFile);
    QFile::remove(historyFile);
}

void tst_VakVersionControl::cleanup()
{
    // Leaves the process unsimulated once each test ends.
    ZubCommon::Instance->setSimulateSystemId(VakSystemNone);
}

void tst_VakVersionControl::placeholders_data()
{
    QTest::addColumn<QString>("whatsNew"); // "<none>": no file at all
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("updateLine");
    QTest::addColumn<QStringList>("historyLines");

    // The history mixes CRLF and LF line ends; each comes out as its own line, and the final LF
    // adds an empty last line.
    QTest::newRow("both files") << "修复出金页面显示"
                                << "2016061201 首个版本\r\n2016062003 增加报表\n"
                                << "更新信息：修复出金页面显示"
                                << QStringList{"2016061201 首个版本", "2016062003 增加报表", ""};
    QTest::newRow("empty files") << ""
                                 << ""
                                 << "更新信息：" << QStringList{""};
    QTest::newRow("no files") << "<none>"
                              << "<none>"
                              << "更新信息：" << QStringList{""};
    // Placeholders are filled in turn, so a later placeholder written into the what's-new text is
    // still expanded, while an earlier one such as {version} stays literal.
    QTest::newRow("later placeholder expands") << "见{whatsnewhistory}"
                                               << "旧版"
                                               << "更新信息：见旧版" << QStringList{"旧版"};
    QTest::newRow("earlier placeholder stays") << "{version}"
                                               << ""
                                               << "更新信息：{version}" << QStringList{""};
    // The file text goes in as markup, so only the visible words reach the plain text.
    QTest::newRow("markup is rendered") << "<b>加粗</b>说明"
                                        << ""
                                        << "更新信息：加粗说明" << QStringList{""};
}

void tst_VakVersionControl::placeholders()
{
    QFETCH(QString, whatsNew);
    QFETCH(QString, history);
    QFETCH(QString, updateLine);
    QFETCH(QStringList, historyLines);

    if (whatsNew != QLatin1String("<none>"))
        writeFile(whatsNewFile, whatsNew);
    if (history != QLatin1String("<none>"))
        writeFile(historyFile, history);
    VakVersionControl page;
    QCOMPARE(page.windowTitle(), QStringLiteral("版本信息"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const QString name = VakSystemHelper::Instance->getSystemName(Edition);
    const QString tag = VakSystemHelper::Instance->getSystemTag(Edition);
    QVERIFY(!name.isEmpty());
    // Greeting, name with tag, current version block, then the history heading, followed by the
    // row's history lines.
    const QStringList expected =
        QStringList{"",         "欢迎使用", "《" + name + "》" + tag, "", "当前版本信息：", "版本号：2016070818",
                    updateLine, "",         "历史版本信息："} +
        historyLines;
    QCOMPARE(lines(page), expected);
    // A missing file is created empty.
    QVERIFY(QFile::exists(whatsNewFile));
    QVERIFY(QFile::exists(historyFile));
}

void tst_VakVersionControl::filledOnce()
{
    writeFile(whatsNewFile, QStringLiteral("第一版说明"));
    VakVersionControl page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The file, the version text and the visibility all change after the first show; the first
    // texts still showing proves the document was filled once and not on later shows.
    writeFile(whatsNewFile, QStringLiteral("第二版说明"));
    ZubCommon::Instance->versionInfo = QStringLiteral("2099");
    page.hide();
    page.show();
    QVERIFY(lines(page).contains(QStringLiteral("更新信息：第一版说明")));
    QVERIFY(lines(page).contains(QStringLiteral("版本号：2016070818")));
}

void tst_VakVersionControl::okCloses()
{
    BaseDialog frame;
    VakVersionControl page;
    frame.AddMainControl(&page);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The frame takes its title from the page it hosts.
    QCOMPARE(frame.windowTitle(), QStringLiteral("版本信息"));
    QTest::mouseClick(part<QPushButton>(&page, "pushButtonOK"), Qt::LeftButton);
    // Polled, since the frame may close only after queued events run.
    QTRY_VERIFY(!frame.isVisible());
}

void tst_VakVersionControl::rendering()
{
    ZubTest::ApplicationStyle style;
    writeFile(whatsNewFile, QStringLiteral("1. 出金页面显示完整金额\n2. 报表按日期查询"));
    writeFile(historyFile, QStringLiteral("2016061201 首个版本\n2016062003 增加个人报表\n2016070101 增加代理设置"));
    BaseDialog frame;
    VakVersionControl page;
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Stored as the "version" screen, then checked for readable text under the application style.
    ZubTest::renderScreen(&frame, QStringLiteral("version"));
    ZUB_VERIFY_READABLE(&frame);
}

QTEST_MAIN(tst_VakVersionControl)
#include "tst_vakversioncontrol.moc"
