/*
 * Tests how ZubCommon loads and saves its settings inside a throwaway application folder. It
 * covers login settings in settings/login.set with the optional sid and sbm override files,
 * per-user settings and the subscription XML under a per-user folder, and the file names built
 * from a system id. It also checks what happens when a file is missing, malformed, out of range or
 * cannot be written. init gives each test a new ZubCommon whose applicationDir is a fresh
 * temporary folder, and cleanup destroys that object before the folder. Tests call a load or save,
 * then check the in-memory objects and the bytes on disk; the ownership tests count frees through
 * destroyed signals.
 */
#include <zubcommon.h>

#include "../../utility/messagecapture.h"

#include <jsonhelper.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {
// Creates any missing parent folders first, so a test can write settings/sid or a per-user file
// before ZubCommon has made the folder. The file is truncated, so bytes left by an earlier write
// never stay behind.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY in a void helper records the failure and returns from this helper only; the calling
    // test carries on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns an empty array both for a missing file and for a path that cannot be opened, such as a
// folder. Tests that compare whole contents rely on this.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The settings stored in login.set, read back into a fresh record.
std::unique_ptr<LoginDialogSettings> storedLoginSettings(const QString &appDir)
{
    // A record built with a null parent and owned by the unique_ptr. It starts with the class
    // defaults, and FillObj overwrites whatever the file holds.
    std::unique_ptr<LoginDialogSettings> s(new LoginDialogSettings(nullptr));
    JsonHelper::FillObj(QString::fromUtf8(readFile(appDir + "/settings/login.set")), s.get());
    return s;
}
} // namespace

// Every test gets an application folder of its own.
class tst_ZubSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartWritesDefaults();
    void overrides_data();
    void overrides();
    void overrideOnFirstStartStaysInMemory();
    void shortOrBrokenLoginFile_data();
    void shortOrBrokenLoginFile();
    void valueOutsideItsScreenFallsBack_data();
    void valueOutsideItsScreenFallsBack();
    void goodLoginFileLoadsUnchanged();
    void saveFailsWhenFileCannotOpen();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void editionFileNames_data();
    void editionFileNames();
    void whatsNewFiles();
    void userSettingsRoundTrip();
    void userFolderStaysInside_data();
    void userFolderStaysInside();
    void subscriptionFile();
    void sortSubscriptions();
    void subscriptionListOwnership_data();
    void subscriptionListOwnership();
    void reloadedSettingsLiveWithTheStateObject();

private:
    // Owns the per-test folder. Resetting it removes the folder and everything written into it.
    std::unique_ptr<QTemporaryDir> dir;
    // The object under test, rebuilt for every test so no loaded settings or held subscription
    // list carry over.
    std::unique_ptr<ZubCommon> common;
    // Path of the temporary folder, kept to build the expected file paths.
    QString appDir;
};

void tst_ZubSettings::init()
{
    // A new QTemporaryDir per test, so the sid, sbm and per-user files of one test cannot affect
    // another.
    dir.reset(new QTemporaryDir());
    QVERIFY(dir->isValid());
    appDir = dir->path();
    // applicationDir is set right after construction, before any call that builds a path from it.
    common.reset(new ZubCommon(nullptr));
    common->applicationDir = appDir;
}

void tst_ZubSettings::cleanup()
{
    // The state object is destroyed first, while its folder still exists; the ownership tests also
    // reset it themselves to count what it frees.
    common.reset();
    dir.reset();
}

void tst_ZubSettings::firstStartWritesDefaults()
{
    // Confirms a true first start: no settings folder exists until the load creates it.
    QVERIFY(!QFileInfo::exists(appDir + "/settings"));
    QVERIFY(common->loadLoginSettings());
    QVERIFY(QFileInfo(appDir + "/settings").isDir());
    const QString written = QString::fromUtf8(readFile(appDir + "/settings/login.set"));
    LoginDialogSettings defaults;
    // The file written on first start must match, byte for byte, the JSON of a default-constructed
    // record.
    QCOMPARE(written, JsonHelper::ToJson(&defaults));
    QCOMPARE(common->getSystemId(), 0);
    // Defaults also reach the in-memory object: system id 0 and indicator MACD.
    QCOMPARE(common->getLoginSettings()->indicatorname, QStringLiteral("MACD"));
}

void tst_ZubSettings::overrides_data()
{
    // A null QByteArray means the override file is not written at all. An empty but non-null one
    // would still create the file.
    QTest::addColumn<QByteArray>("sid");
    QTest::addColumn<QByteArray>("sbm");
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("balanceType");

    // login.set holds systemId 510000 and balanceType 1.
    QTest::newRow("none") << QByteArray() << QByteArray() << 510000 << 1;
    // The sid text is trimmed before parsing: " 210206\n" gives 210206.
    QTest::newRow("sid with blanks and line end") << QByteArray(" 210206\n") << QByteArray() << 210206 << 1;
    QTest::newRow("sbm") << QByteArray() << QByteArray("0") << 510000 << 0;
    // An sbm that does not parse as a number leaves the stored balanceType 1 in place.
    QTest::newRow("sbm letters ignored") << QByteArray() << QByteArray("abc") << 510000 << 1;
    // Only decimal sid text counts: "0x10" is ignored and 510000 stays.
    QTest::newRow("sid not decimal ignored") << QByteArray("0x10") << QByteArray() << 510000 << 1;
    // A leading minus is accepted, so the override can make the id negative.
    QTest::newRow("negative sid") << QByteArray("-999") << QByteArray() << -999 << 1;
}

void tst_ZubSettings::overrides()
{
    QFETCH(QByteArray, sid);
    QFETCH(QByteArray, sbm);
    QFETCH(int, systemId);
    QFETCH(int, balanceType);

    LoginDialogSettings stored;
    stored.systemId = 510000;
    stored.balanceType = 1;
    // A non-ASCII user name checks that the UTF-8 round trip through login.set keeps unrelated
    // fields intact.
    stored.UserName = QStringLiteral("张三");
    writeFile(appDir + "/settings/login.set", JsonHelper::ToJson(&stored).toUtf8());
    if (!sid.isNull())
        writeFile(appDir + "/settings/sid", sid);
    if (!sbm.isNull())
        writeFile(appDir + "/settings/sbm", sbm);

    // Loading reads login.set first and then applies whichever override files exist.
    QVERIFY(common->loadLoginSettings());
    QCOMPARE(common->getLoginSettings()->systemId, systemId);
    QCOMPARE(common->getLoginSettings()->balanceType, balanceType);
    QCOMPARE(common->getLoginSettings()->UserName, QStringLiteral("张三"));
    // getSystemId reports the effective, overridden id, not the one in the file.
    QCOMPARE(common->getSystemId(), systemId);

    // Loading leaves the file as it was; the next save stores the overrides.
    QCOMPARE(storedLoginSettings(appDir)->systemId, 510000);
    // Saving writes the in-memory record, so overrides applied at load time become permanent here.
    QVERIFY(common->saveLoginSettings());
    QCOMPARE(storedLoginSettings(appDir)->systemId, systemId);
    QCOMPARE(storedLoginSettings(appDir)->balanceType, balanceType);
    QCOMPARE(storedLoginSettings(appDir)->UserName, QStringLiteral("张三"));
}

void tst_ZubSettings::overrideOnFirstStartStaysInMemory()
{
    // Only the sid override exists; login.set is missing, so the load writes the defaults.
    writeFile(appDir + "/settings/sid", "210206");
    QVERIFY(common->loadLoginSettings());
    QCOMPARE(common->getLoginSettings()->systemId, 210206);
    // The defaults written on first start keep system id 0; the override lives only in the loaded
    // object.
    QCOMPARE(storedLoginSettings(appDir)->systemId, 0);
}

void tst_ZubSettings::shortOrBrokenLoginFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("result");
    // Empty content and an empty object make the load report false. In every row the file is left
    // untouched and defaults are used.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("braces") << QByteArray("{}") << false;
    // Text that is not JSON, or JSON of the wrong shape, still loads with true, but no field
    // changes from its default.
    QTest::newRow("not JSON") << QByteArray("not json at all") << true;
    QTest::newRow("array") << QByteArray("[1,2,3]") << true;
    // A string where an int is expected and an array where a number is expected are both dropped,
    // so systemId stays 0 and sma1data 5.
    QTest::newRow("wrong types") << QByteArray("{\"systemId\":\"abc\",\"sma1data\":[1]}") << true;
}

void tst_ZubSettings::shortOrBrokenLoginFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, result);
    writeFile(appDir + "/settings/login.set", content);
    QCOMPARE(common->loadLoginSettings(), result);
    // The load never rewrites a file it could not use, whatever the result.
    QCOMPARE(readFile(appDir + "/settings/login.set"), content);
    QCOMPARE(common->getLoginSettings()->systemId, 0);
    // 5 is the default of sma1data, the same value given as the lowest chart option below.
    QCOMPARE(common->getLoginSettings()->sma1data, 5);
}

void tst_ZubSettings::valueOutsideItsScreenFallsBack_data()
{
    QTest::addColumn<QString>("key");
    // Each value is the raw JSON text put in place of the member's value, so quotes make it a
    // string.
    QTest::addColumn<QByteArray>("value"); // as written in the file; "count" is the registry's size

    // The language list offers the registry's entries; the chart options offer 5, 10, 15, 20 and 25.
    QTest::newRow("Language too low") << "Language" << QByteArray("-1");
    // The valid Language range is 0 to LanguageCount - 1, so LanguageCount itself is the first
    // value out of range.
    QTest::newRow("Language one past the list") << "Language" << QByteArray("count");
    QTest::newRow("Language too high") << "Language" << QByteArray("2147483647");
    QTest::newRow("Language as text") << "Language" << QByteArray("\"1\"");
    // A fraction is refused even though rounding it would land inside the range.
    QTest::newRow("Language a fraction") << "Language" << QByteArray("1.5");
    QTest::newRow("sma1data too low") << "sma1data" << QByteArray("-5");
    QTest::newRow("sma1data too high") << "sma1data" << QByteArray("30");
    // 7 lies between the lowest and highest option but is not one of them, so membership is
    // checked, not just bounds.
    QTest::newRow("sma1data not offered") << "sma1data" << QByteArray("7");
    QTest::newRow("sma1data as text") << "sma1data" << QByteArray("\"10\"");
    QTest::newRow("sma2data too low") << "sma2data" << QByteArray("0");
    QTest::newRow("sma2data too high") << "sma2data" << QByteArray("1000000");
    // JSON true is not taken as the number 1.
    QTest::newRow("sma2data a boolean") << "sma2data" << QByteArray("true");
    QTest::newRow("bollingerdata too low") << "bollingerdata" << QByteArray("0");
    QTest::newRow("bollingerdata too high") << "bollingerdata" << QByteArray("26");
    QTest::newRow("bollingerdata as text") << "bollingerdata" << QByteArray("\"20\"");
}

// Only the value out of place goes back to its default; the file's other values stay.
void tst_ZubSettings::valueOutsideItsScreenFallsBack()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    // The count placeholder is resolved here because the data table cannot read LanguageCount into
    // a string literal.
    if (value == "count")
        value = QByteArray::number(LoginDialogSettings::LanguageCount);
    // Every field away from its default, so that a fallback shows.
    LoginDialogSettings stored;
    stored.Language = 1;
    stored.sma1data = 25;
    stored.sma2data = 20;
    stored.bollingerdata = 15;
    stored.UserName = QStringLiteral("张三");
    QString json = JsonHelper::ToJson(&stored);
    // Captures the member name, colon and spacing in group 1 and matches the value up to the next
    // comma or closing brace. For key sma1data, the text "sma1data": 25 becomes "sma1data": -5.
    const QRegularExpression member(QStringLiteral("(\"%1\"\\s*:\\s*)[^,}]*").arg(key));
    // Fails early if the serialiser ever drops the member, since the replace would then silently
    // do nothing.
    QVERIFY(json.contains(member));
    // \1 puts the captured name and colon back, so only the value text changes.
    json.replace(member, QStringLiteral("\\1") + QString::fromUtf8(value));
    writeFile(appDir + "/settings/login.set", json.toUtf8());

    // Out-of-range values still count as a successful load.
    QVERIFY(common->loadLoginSettings());
    const LoginDialogSettings defaults;
    const LoginDialogSettings *loaded = common->getLoginSettings();
    // Compares through Qt properties, so one table serves fields of different types.
    QCOMPARE(loaded->property(qPrintable(key)), defaults.property(qPrintable(key)));
    // Every other field must keep its stored non-default value, so the fallback cannot be a reset
    // of the whole record.
    for (const char *other : {"Language", "sma1data", "sma2data", "bollingerdata", "UserName"})
        if (key != QLatin1String(other))
            QCOMPARE(loaded->property(other), stored.property(other));
}

void tst_ZubSettings::goodLoginFileLoadsUnchanged()
{
    LoginDialogSettings stored;
    stored.UserName = QStringLiteral("张三");
    stored.IsRememberAccount = true;
    // The highest valid language index, the edge the out-of-range rows probe from the other side.
    stored.Language = LoginDialogSettings::LanguageCount - 1;
    stored.showindicator = true;
    stored.indicatorname = QStringLiteral("RSI");
    stored.showsma1 = false;
    stored.sma1data = 25;
    stored.sma2data = 5;
    stored.bollingerdata = 20;
    stored.isEnableUpDownKey = true;
    const QString json = JsonHelper::ToJson(&stored);
    writeFile(appDir + "/settings/login.set", json.toUtf8());
    QVERIFY(common->loadLoginSettings());
    // Serialising the loaded object again must give exactly the written JSON, so no field is
    // changed or normalised.
    QCOMPARE(JsonHelper::ToJson(common->getLoginSettings()), json);
}

void tst_ZubSettings::saveFailsWhenFileCannotOpen()
{
    // A folder where the file should be: the write cannot open it.
    QVERIFY(QDir().mkpath(appDir + "/settings/login.set"));
    // The in-memory change that the save below tries to write.
    common->getLoginSettings()->systemId = 42;
    // A folder sitting at the file's path makes the open fail, and the save reports false.
    QVERIFY(!common->saveLoginSettings());
    // A failed save leaves the in-memory settings as they were.
    QCOMPARE(common->getLoginSettings()->systemId, 42);
}

// While alive, files of this process may not grow beyond a few bytes, as on a full disk:
// a write past the limit fails (the signal it would raise is ignored meanwhile).
struct FileSizeLimit
{
    // The limit applies to the whole process, so it is held only around the one write meant to
    // fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The current limits are kept so the destructor can restore both the soft and the hard
        // value.
        getrlimit(RLIMIT_FSIZE, &saved);
        // Without ignoring SIGXFSZ, going past the limit would end the test process; ignored, the
        // write fails with an error instead.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit is copied from the saved value, so
        // restoring it later stays allowed.
        small.rlim_cur = bytes;
        // active is false when setrlimit refuses, and the test checks this before relying on the
        // limit.
        active = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        // Restored in reverse order, limit first, so nothing can raise SIGXFSZ once the default
        // handler is back.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
    bool active = false;
};

void tst_ZubSettings::failedSaveKeepsOldFile_data()
{
    // One row per file ZubCommon writes: login.set in settings, and the other two in the current
    // user's folder.
    QTest::addColumn<QString>("file");
    QTest::newRow("login settings") << "login.set";
    QTest::newRow("user settings") << "user.set";
    QTest::newRow("subscription list") << "dingyue.xml";
}

void tst_ZubSettings::failedSaveKeepsOldFile()
{
    QFETCH(QString, file);

    common->currentUser->UserName = QStringLiteral("u1");
    // No user.set exists yet, so the load reports false; it still sets up the user's folder that
    // the later saves write into.
    QVERIFY(!common->loadUserSettings());
    const QString folder = file == QLatin1String("login.set") ? appDir + "/settings" : appDir + "/settings/u1";
    const QString path = folder + QLatin1Char('/') + file;
    // A first save that succeeds, then a second one with other content on a full disk.
    auto save = [&](const QString &value) {
        if (file == QLatin1String("login.set")) {
            common->getLoginSettings()->UserName = value;
            return common->saveLoginSettings();
        }
        if (file == QLatin1String("user.set")) {
            common->getUserSettings()->userName = value;
            // saveUserSettings returns nothing, so success is judged by whether the new value
            // reached the file.
            common->saveUserSettings();
            return readFile(path).contains(value.toUtf8());
        }
        // A new one-group list each time. The save takes ownership of it, and saving again frees
        // the list held before.
        auto *group = new DingYueParent();
        group->Name = value;
        group->ChildList = new QList<DingYueModel *>();
        return common->SaveDingYueList(new QList<DingYueParent *>{group});
    };
    // The first save runs without the limit and must succeed, so there is an old file to protect.
    QVERIFY(save(QStringLiteral("first")));
    const QByteArray before = readFile(path);
    QVERIFY(before.contains("first"));

    MessageCapture messages;
    bool saved = true;
    {
        // 16 bytes is smaller than any of the three files holding "first", so the second save
        // cannot finish.
        FileSizeLimit limit(16);
        QVERIFY(limit.active);
        // The longer value makes sure the new content goes past the limit.
        saved = save(QStringLiteral("second, a good deal longer than the disk allows"));
    }
    QVERIFY(!saved);
    // The old file must still be byte-identical, so the save may not write over it in place.
    QCOMPARE(readFile(path), before);
    // No half-written temporary file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    bool reported = false;
    for (const QString &line : messages.captured())
        reported = reported || (line.startsWith(QLatin1String("[Write]")) && line.contains(path));
    // On failure the captured messages are printed to help diagnose it.
    QVERIFY2(reported, qPrintable(messages.captured().join('\n')));

    // Once there is room again, the next save goes through.
    QVERIFY(save(QStringLiteral("third")));
    QVERIFY(readFile(path).contains("third"));
}

void tst_ZubSettings::editionFileNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("vn");
    QTest::addColumn<QString>("vo");
    QTest::addColumn<QString>("prop");
    // In each row the expected file name is the id minus 10086: 510000 gives 499914, -999 gives
    // -11085 and 10086 gives 0.
    QTest::newRow("510000") << 510000 << "/settings/version/499914.vn"
                            << "/settings/version/499914.vo"
                            << "/settings/499914.prop";
    QTest::newRow("-999") << -999 << "/settings/version/-11085.vn"
                          << "/settings/version/-11085.vo"
                          << "/settings/-11085.prop";
    QTest::newRow("10086") << 10086 << "/settings/version/0.vn"
                           << "/settings/version/0.vo"
                           << "/settings/0.prop";
}

void tst_ZubSettings::editionFileNames()
{
    QFETCH(int, id);
    QFETCH(QString, vn);
    QFETCH(QString, vo);
    QFETCH(QString, prop);
    // All three file names come from the same number computed from the id.
    QCOMPARE(common->getVersionWhatsNewFile(id), appDir + vn);
    QCOMPARE(common->getVersionWhatsNewHistoryFile(id), appDir + vo);
    QCOMPARE(common->getSystemPropertyFile(id), appDir + prop);
    // The fixed names do not depend on the id; they are checked in every row anyway.
    QCOMPARE(common->GetLoginSettingFileName(), appDir + "/settings/login.set");
    QCOMPARE(common->getSystemIdFileName(), appDir + "/settings/sid");
    QCOMPARE(common->getSystemSymbleFileName(), appDir + "/settings/sbm");
    // Path queries create their folders, never files.
    QVERIFY(QFileInfo(appDir + "/settings/version").isDir());
    QVERIFY(!QFileInfo::exists(appDir + vn));
    QVERIFY(!QFileInfo::exists(appDir + prop));
}

void tst_ZubSettings::whatsNewFiles()
{
    // A missing what's-new file reads as empty text, and reading it leaves an empty file in its
    // place.
    QCOMPARE(common->getWhatsNew(510000), QString());
    QVERIFY(QFileInfo::exists(appDir + "/settings/version/499914.vn"));
    // The history variant does the same with the .vo name, here for a negative id.
    QCOMPARE(common->getWhatsNewHistory(-999), QString());
    QVERIFY(QFileInfo::exists(appDir + "/settings/version/-11085.vo"));

    writeFile(appDir + "/settings/version/499914.vn", QStringLiteral("新功能\r\n第二行").toUtf8());
    // Content comes back as UTF-8 text with its CR LF line ends kept.
    QCOMPARE(common->getWhatsNew(510000), QStringLiteral("新功能\r\n第二行"));

    // A file that cannot be read gives empty text.
    QDir().mkpath(appDir + "/settings/version/499914.vo");
    QCOMPARE(common->getWhatsNewHistory(510000), QString());
}

void tst_ZubSettings::userSettingsRoundTrip()
{
    common->currentUser->UserName = QStringLiteral("李四");
    // No user.set yet: the load reports false, but it creates the user's folder and a record whose
    // userName is the current user.
    QVERIFY(!common->loadUserSettings());
    QVERIFY(QFileInfo(appDir + "/settings/李四").isDir());
    QCOMPARE(common->getUserSettings()->userName, QStringLiteral("李四"));

    common->saveUserSettings();
    // The saved file is compact JSON holding just the userName member.
    QCOMPARE(readFile(appDir + "/settings/李四/user.set"), QStringLiteral("{\"userName\":\"李四\"}").toUtf8());

    writeFile(appDir + "/settings/李四/user.set", QStringLiteral("{\"userName\":\"王五\"}").toUtf8());
    // Kept only to compare pointers; the reload builds a new object rather than refilling this
    // one.
    VakUserSettings *before = common->getUserSettings();
    QVERIFY(common->loadUserSettings());
    // The old object is not freed here; the last test shows it lives until the state object goes.
    QVERIFY(common->getUserSettings() != before);
    QCOMPARE(common->getUserSettings()->userName, QStringLiteral("王五"));
}

void tst_ZubSettings::userFolderStaysInside_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("folder");
    // Ordinary names, including dots inside a name, are used as the folder name unchanged.
    QTest::newRow("ordinary") << "alice"
                              << "alice";
    QTest::newRow("chinese") << "张三"
                             << "张三";
    QTest::newRow("dots inside") << "a.b.c"
                                 << "a.b.c";
    QTest::newRow("blank and symbols") << "a b_c-1@x"
                                       << "a b_c-1@x";
    // A name made only of dots, or starting with one, has those dots written as %2E, so it cannot
    // mean the current or parent folder or a hidden entry.
    QTest::newRow("parent") << ".."
                            << "%2E%2E";
    QTest::newRow("self") << "."
                          << "%2E";
    QTest::newRow("hidden") << ".hidden"
                            << "%2Ehidden";
    // Slashes, backslashes and the dots between them are all escaped, so the name always stays a
    // single folder level.
    QTest::newRow("climb with slash") << "../../etc"
                                      << "%2E%2E%2F%2E%2E%2Fetc";
    QTest::newRow("climb with backslash") << "..\\win"
                                          << "%2E%2E%5Cwin";
    QTest::newRow("nested") << "a/b"
                            << "a%2Fb";
    QTest::newRow("absolute") << "/tmp"
                              << "%2Ftmp";
    QTest::newRow("dots later") << "x/../y"
                                << "x%2F%2E%2E%2Fy";
    // A name that looks escaped keeps a folder of its own, apart from "a/b".
    QTest::newRow("looks escaped") << "a%2Fb"
                                   << "a%252Fb";
    QTest::newRow("percent") << "50%"
                             << "50%25";
}

void tst_ZubSettings::userFolderStaysInside()
{
    QFETCH(QString, user);
    QFETCH(QString, folder);
    // The static mapping is checked on its own, then again through the path ZubCommon builds from
    // it.
    QCOMPARE(ZubCommon::userFolderName(user), folder);

    common->currentUser->UserName = user;
    // Asking for the path also creates the folder.
    const QString path = common->GetUserSettingPath();
    QCOMPARE(path, appDir + "/settings/" + folder);
    const QFileInfo info(path);
    QVERIFY(info.isDir());
    // Resolving symlinks and dots, the folder's parent must be the settings folder itself.
    QCOMPARE(QFileInfo(info.canonicalFilePath()).dir().canonicalPath(), QDir(appDir + "/settings").canonicalPath());

    common->saveUserSettings();
    QVERIFY(QFileInfo::exists(path + "/user.set"));
    // After the save the application folder may hold nothing but settings, so no stray file
    // escaped the user folder.
    const QStringList outside = QDir(appDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(outside, QStringList{QStringLiteral("settings")});
}

void tst_ZubSettings::subscriptionFile()
{
    common->currentUser->UserName = QStringLiteral("u1");
    // Counts DingYueChange to show that each save announces itself once.
    QSignalSpy spy(common.get(), &ZubCommon::DingYueChange);
    // Saving a null list succeeds and writes an empty document.
    QVERIFY(common->SaveDingYueList(nullptr));
    QCOMPARE(spy.count(), 1);
    const QString file = appDir + "/settings/u1/dingyue.xml";
    QDomDocument empty;
    QVERIFY(empty.setContent(readFile(file)));
    // The document starts with the XML declaration, which DOM reads as a processing instruction
    // node.
    QCOMPARE(empty.firstChild().nodeType(), QDomNode::ProcessingInstructionNode);
    QCOMPARE(empty.documentElement().tagName(), QStringLiteral("Root"));
    QVERIFY(!empty.documentElement().hasChildNodes());

    auto *entries = new QList<DingYueModel *>();
    auto *e = new DingYueModel(nullptr);
    e->Index = 3;
    e->Name = QStringLiteral("原油");
    e->Market = QStringLiteral("NYMEX");
    e->Code = QStringLiteral("CL");
    e->Visable = true;
    entries->append(e);
    auto *group = new DingYueParent();
    group->Index = 1;
    group->Name = QStringLiteral("能源");
    group->ChildList = entries;
    // The default-constructed group has no ChildList, and the save must cope with the null.
    auto *list = new QList<DingYueParent *>{group, new DingYueParent()}; // the second group has no entry list
    // The save takes ownership of the list, its groups and their entries.
    QVERIFY(common->SaveDingYueList(list));
    QCOMPARE(spy.count(), 2);

    QDomDocument doc;
    QVERIFY(doc.setContent(readFile(file)));
    const QDomElement parent = doc.documentElement().firstChildElement(QStringLiteral("Parent"));
    QCOMPARE(parent.attribute("Index"), QStringLiteral("1"));
    QCOMPARE(parent.attribute("Name"), QStringLiteral("能源"));
    QCOMPARE(parent.attribute("ChildCount"), QStringLiteral("1"));
    // The group's Visable was never set, so its default is written as 0.
    QCOMPARE(parent.attribute("Visable"), QStringLiteral("0"));
    const QDomElement child = parent.firstChildElement(QStringLiteral("Child"));
    QCOMPARE(child.attribute("Name"), QStringLiteral("原油"));
    QCOMPARE(child.attribute("Market"), QStringLiteral("NYMEX"));
    QCOMPARE(child.attribute("Code"), QStringLiteral("CL"));
    // Booleans are written as 1 and 0.
    QCOMPARE(child.attribute("Visable"), QStringLiteral("1"));
    // A group with no entry list is written with ChildCount 0.
    QCOMPARE(parent.nextSiblingElement().attribute("ChildCount"), QStringLiteral("0"));
    // The call without an argument saves again the list already held and leaves ownership as it
    // is.
    QVERIFY(common->SaveDingYueList());
}

void tst_ZubSettings::sortSubscriptions()
{
    auto make = [](int index, const char *name) {
        auto *m = new DingYueModel(nullptr);
        m->Index = index;
        m->Name = QLatin1String(name);
        return m;
    };
    // Two entries share index 2, to show that equal indexes keep their input order.
    QList<DingYueModel *> entries{make(2, "first two"), make(1, "one"), make(2, "second two")};
    // Returns a new list in ascending Index order and takes the entries out of the input, which
    // ends up empty.
    QList<DingYueModel *> *sorted = common->SortDingYueChild(&entries);
    QCOMPARE(sorted->size(), 3);
    QCOMPARE(sorted->at(0)->Name, QStringLiteral("one"));
    // The stable order keeps "first two" ahead of "second two".
    QCOMPARE(sorted->at(1)->Name, QStringLiteral("first two"));
    QCOMPARE(sorted->at(2)->Name, QStringLiteral("second two"));
    QVERIFY(entries.isEmpty());

    auto *g1 = new DingYueParent();
    g1->Index = 5;
    g1->ChildList = new QList<DingYueModel *>{make(9, "b"), make(0, "a")};
    auto *g0 = new DingYueParent();
    g0->Index = 0;
    QList<DingYueParent *> groups{g1, g0};
    // Groups are ordered by Index, and each group's entry list is sorted as well; g0 has no entry
    // list.
    QList<DingYueParent *> *sortedGroups = common->SortDingYue(&groups);
    QCOMPARE(sortedGroups->size(), 2);
    QCOMPARE(sortedGroups->at(0), g0);
    QCOMPARE(sortedGroups->at(1), g1);
    // g1's entries were 9 then 0; after sorting, index 0 comes first.
    QCOMPARE(g1->ChildList->at(0)->Name, QStringLiteral("a"));
    // The entry list sorted above was never handed to ZubCommon, so the test frees it here.
    qDeleteAll(*sorted);
    delete sorted;
    // The state object owns a list once it is saved; it frees groups and entries.
    QVERIFY(common->SaveDingYueList(sortedGroups));
}

// The state object owns the subscription list it holds: replacing it frees the old
// groups and entries (but not those the new list still holds), and destroying the state
// object frees what it holds, a null list included.
void tst_ZubSettings::subscriptionListOwnership_data()
{
    QTest::addColumn<QString>("step");
    // Names of the entries that must be freed by the second save alone, sorted for comparison.
    QTest::addColumn<QStringList>("freedBySave");

    const QStringList old{QStringLiteral("a1"), QStringLiteral("a2")};
    // The new list shares nothing with the old one, so both old entries go.
    QTest::newRow("replaced by a new list") << "new" << old;
    // Saving the list already held frees nothing.
    QTest::newRow("same list saved again") << "same" << QStringList();
    // The sorted list holds the same entries under a new container, so none may be freed.
    QTest::newRow("sorted into a new list") << "sorted" << QStringList();
    // A null list still replaces the held one, so the old entries are freed.
    QTest::newRow("null list") << "null" << old;
}

void tst_ZubSettings::subscriptionListOwnership()
{
    QFETCH(QString, step);
    QFETCH(QStringList, freedBySave);
    common->currentUser->UserName = QStringLiteral("u1");

    QStringList freed;
    auto entry = [&freed](int index, const QString &name) {
        auto *m = new DingYueModel(nullptr);
        m->Index = index;
        m->Name = name;
        // The destroyed signal records each freed entry by name, so double frees and leaks both
        // show in the list.
        QObject::connect(m, &QObject::destroyed, [&freed, name] { freed.append(name); });
        return m;
    };
    auto group = [](int index, QList<DingYueModel *> *children) {
        auto *g = new DingYueParent();
        g->Index = index;
        g->ChildList = children;
        return g;
    };
    auto *first = new QList<DingYueParent *>{
        group(2, new QList<DingYueModel *>{entry(2, QStringLiteral("a1")), entry(1, QStringLiteral("a2"))}),
        group(1, nullptr)};
    // The state object now owns first, with its groups and entries.
    QVERIFY(common->SaveDingYueList(first));

    if (step == QLatin1String("new"))
        QVERIFY(common->SaveDingYueList(
            new QList<DingYueParent *>{group(0, new QList<DingYueModel *>{entry(0, QStringLiteral("b1"))})}));
    else if (step == QLatin1String("same"))
        QVERIFY(common->SaveDingYueList(first));
    else if (step == QLatin1String("sorted"))
        QVERIFY(common->SaveDingYueList(common->SortDingYue(first)));
    else
        QVERIFY(common->SaveDingYueList(nullptr));
    // Sorted because the order of freeing is not part of the rule.
    freed.sort();
    QCOMPARE(freed, freedBySave);
    // Saves the held list again without changing ownership, so the destruction count below sees
    // the same list.
    QVERIFY(common->SaveDingYueList());

    // Frees seen during the save are cleared so only those caused by destruction count.
    freed.clear();
    common.reset();
    freed.sort();
    // What destruction must free is whatever list the state object holds after the step: b1 after
    // a new list, nothing after null, and a1 and a2 otherwise.
    const QStringList all = step == QLatin1String("new")    ? QStringList{QStringLiteral("b1")}
                            : step == QLatin1String("null") ? QStringList()
                                                            : QStringList{QStringLiteral("a1"), QStringLiteral("a2")};
    QCOMPARE(freed, all);
}

// A screen may still hold the settings object a reload replaced: it stays valid while the state
// object lives, and goes with it (each once).
void tst_ZubSettings::reloadedSettingsLiveWithTheStateObject()
{
    QStringList freed;
    // Two rounds, so two objects of each kind are replaced and must all stay alive.
    for (int round = 0; round < 2; ++round) {
        // The current objects are taken before reloading, the way a screen would hold them.
        QObject *login = common->getLoginSettings();
        QObject *user = common->getUserSettings();
        QObject::connect(login, &QObject::destroyed,
                         [&freed, round] { freed << QStringLiteral("login %1").arg(round); });
        QObject::connect(user, &QObject::destroyed, [&freed, round] { freed << QStringLiteral("user %1").arg(round); });
        // Each load replaces the held object, but the one taken above must not be freed yet.
        common->loadLoginSettings();
        common->loadUserSettings();
    }
    // Nothing is freed during the reloads, so pointers a screen still holds stay valid.
    QVERIFY(freed.isEmpty());
    // Destroying the state object frees every replaced settings object.
    common.reset();
    freed.sort();
    // Each of the four objects appears exactly once, so none is freed twice and none is leaked.
    QCOMPARE(freed, QStringList({"login 0", "login 1", "user 0", "user 1"}));
}

// Runs without a GUI application, since only QObject signals and files are used.
QTEST_GUILESS_MAIN(tst_ZubSettings)
#include "tst_zubsettings.moc"
