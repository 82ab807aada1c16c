// Login settings ("login.set") written and read through the JSON bridge, and the language
// registry. The registry looks at the application folder, so its cases run a small probe
// program copied into a temporary folder.
#include "jsonhelper.h"
#include "logindialogsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Tests that LoginDialogSettings is written by JsonHelper::ToJson as compact JSON and read back by
// FillObj, and that damaged input leaves the defaults in place. They also test that the language
// registry builds its list from a languages folder next to the running program. Registry cases
// copy the probe program into a fresh QTemporaryDir, run it there and parse the JSON it prints on
// standard output. Settings are compared as whole property maps, so one comparison covers every
// setting. allLanguageFiles holds the four translation files the registry lists, in the order the
// registry reports them.
const QStringList allLanguageFiles{"chinese_simple.qm", "chinese_tradition.qm", "english.qm", "japan.qm"};

// Reads only the properties declared by the object's most-derived class. Starting at
// propertyOffset leaves out QObject's objectName, so two objects compare equal on their settings
// alone.
QVariantMap properties(const QObject &obj)
{
    QVariantMap map;
    const QMetaObject *meta = obj.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        map.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(&obj));
    return map;
}

// Returns the translation built into the test resources, or an empty array if it can't be opened;
// the size check in simplifiedChineseResource would then fail.
QByteArray resourceQm()
{
    QFile file(QStringLiteral(":/chinese_simple.qm"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only if the file opens and every byte is written. WriteOnly truncates any existing
// file, so a second write replaces the contents rather than appending.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstLoginDialogSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultsAsJson();
    void saveAndLoadRoundTrip();
    void defaultsTextRestoresDefaults();
    void damagedFileKeepsDefaults_data();
    void damagedFileKeepsDefaults();
    void simplifiedChineseResource();
    void registryWithoutFolder();
    void registryFromFolder_data();
    void registryFromFolder();
    void registryKeepsExistingSimplifiedFile();
    void registryNamesAreTranslated();

private:
    QJsonObject runProbe(const QString &appDir, const QStringList &args = {});
};

void TstLoginDialogSettings::initTestCase()
{
    // Stops the whole run early if the probe program named by ZUB_LANGPROBE is missing, and
    // reports that path as the message.
    QVERIFY2(QFile::exists(QStringLiteral(ZUB_LANGPROBE)), ZUB_LANGPROBE);
}

// The probe is copied into appDir as "langprobe" because the registry looks at the folder of the
// running program. An existing copy is reused, so a second call in the same folder doesn't fail on
// the copy. An empty object means the copy failed, the run timed out after 30000 ms, crashed or
// exited nonzero, or its output was not a JSON object; callers check isEmpty.
QJsonObject TstLoginDialogSettings::runProbe(const QString &appDir, const QStringList &args)
{
    const QString probe = appDir + QStringLiteral("/langprobe");
    if (!QFile::exists(probe)) {
        if (!QFile::copy(QStringLiteral(ZUB_LANGPROBE), probe))
            return {};
        // Adds owner execute permission so QProcess can start the copy.
        QFile::setPermissions(probe, QFile::permissions(probe) | QFileDevice::ExeOwner);
    }
    QProcess process;
    process.start(probe, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "probe failed" << process.exitCode() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The expected object must list every property, because QJsonObject equality needs the exact same
// key set; a new property on LoginDialogSettings needs an entry here. Booleans come out as the
// texts "true" and "false", while numbers stay JSON numbers.
void TstLoginDialogSettings::defaultsAsJson()
{
    LoginDialogSettings settings;
    const QString text = JsonHelper::ToJson(&settings);
    // The default user name is empty, so any space or newline here could only come from indented
    // formatting.
    QVERIFY(!text.contains(QLatin1Char(' ')));
    QVERIFY(!text.contains(QLatin1Char('\n')));
    const QJsonObject expected{
        {"UserName", ""},
        {"IsRememberAccount", "false"},
        {"IsAutoRun", "false"},
        {"Language", 0},
        {"balanceType", 0},
        {"systemId", 0},
        {"showindicator", "false"},
        {"indicatorname", "MACD"},
        {"showsma1", "true"},
        {"showsma2", "true"},
        {"showbollinger", "true"},
        {"sma1data", 5},
        {"sma2data", 10},
        {"bollingerdata", 10},
        {"isShowChartScroll", "false"},
        {"isEnableLeftRightKey", "false"},
        {"isEnableLeftRightHistoryKey", "false"},
        {"isEnableUpDownKey", "false"},
    };
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), expected);
}

// Every property is moved away from its default so the round trip through a UTF-8 login.set file
// shows each one is both written and read.
void TstLoginDialogSettings::saveAndLoadRoundTrip()
{
    LoginDialogSettings saved;
    saved.UserName = QStringLiteral("张三_trader");
    saved.IsRememberAccount = true;
    saved.IsAutoRun = true;
    saved.Language = 2;
    saved.balanceType = 1;
    saved.systemId = 210206;
    saved.showindicator = true;
    saved.indicatorname = QStringLiteral("KDJ");
    saved.showsma1 = false;
    saved.showsma2 = false;
    saved.showbollinger = false;
    saved.sma1data = 7;
    saved.sma2data = 21;
    saved.bollingerdata = 20;
    saved.isShowChartScroll = true;
    saved.isEnableLeftRightKey = true;
    saved.isEnableLeftRightHistoryKey = true;
    saved.isEnableUpDownKey = true;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("login.set"));
    QVERIFY(writeFile(path, JsonHelper::ToJson(&saved).toUtf8()));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    LoginDialogSettings loaded;
    JsonHelper::FillObj(QString::fromUtf8(file.readAll()), &loaded);
    QCOMPARE(properties(loaded), properties(saved));
    // Confirms that non-ASCII user names survive the UTF-8 encode and decode done by writeFile and
    // fromUtf8.
    QCOMPARE(loaded.UserName, QStringLiteral("张三_trader"));
}

// Filling a changed object with the defaults' JSON must reset each changed property, so FillObj
// overwrites present keys rather than only filling empty fields.
void TstLoginDialogSettings::defaultsTextRestoresDefaults()
{
    const LoginDialogSettings defaults;
    LoginDialogSettings changed;
    changed.UserName = QStringLiteral("u");
    changed.showsma1 = false;
    changed.IsAutoRun = true;
    changed.sma2data = 99;
    changed.indicatorname = QStringLiteral("RSI");
    // ToJson takes a non-const pointer, hence the const_cast on the const defaults.
    JsonHelper::FillObj(JsonHelper::ToJson(const_cast<LoginDialogSettings *>(&defaults)), &changed);
    QCOMPARE(properties(changed), properties(defaults));
}

void TstLoginDialogSettings::damagedFileKeepsDefaults_data()
{
    // Each row gives the file text and the properties it should set; every other property must
    // stay at its default.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("changes"); // properties that differ from the defaults

    QTest::newRow("empty file") << QString() << QVariantMap();
    QTest::newRow("not JSON") << QStringLiteral("garbage") << QVariantMap();
    // The UserName here is not applied even though it appears complete, because the whole document
    // fails to parse.
    QTest::newRow("truncated") << QStringLiteral(R"({"UserName":"abc","Language":2)") << QVariantMap();
    QTest::newRow("array") << QStringLiteral(R"(["abc",2])") << QVariantMap();
    QTest::newRow("only the user name") << QStringLiteral(R"({"UserName":"abc"})") << QVariantMap{{"UserName", "abc"}};
    // Each mistyped value is skipped on its own and the property keeps its default.
    QTest::newRow("wrong types") << QStringLiteral(R"({"Language":"abc","sma1data":{"x":1},"showsma1":[1]})")
                                 << QVariantMap();
    // Real JSON booleans are accepted as well as the "true"/"false" texts that ToJson writes.
    QTest::newRow("old boolean form") << QStringLiteral(R"({"IsRememberAccount":true,"showsma2":false})")
                                      << QVariantMap{{"IsRememberAccount", true}, {"showsma2", false}};
    // Unknown keys are ignored, while a known key in the same object is still applied.
    QTest::newRow("unknown keys") << QStringLiteral(R"({"theme":"dark","Language":1})") << QVariantMap{{"Language", 1}};
}

void TstLoginDialogSettings::damagedFileKeepsDefaults()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, changes);
    const LoginDialogSettings defaults;
    // Overlays the row's changes on the defaults' map; insert replaces the default value for each
    // changed key.
    QVariantMap expected = properties(defaults);
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        expected.insert(it.key(), it.value());

    LoginDialogSettings loaded;
    JsonHelper::FillObj(text, &loaded);
    QCOMPARE(properties(loaded), expected);
}

// The built-in resource is only a header, so a translator loads it but finds no messages and no
// language. Because it holds nothing, the registry tests can copy it under every language file
// name, and the names they see don't come from the files' contents.
void TstLoginDialogSettings::simplifiedChineseResource()
{
    const QByteArray qm = resourceQm();
    QCOMPARE(qm.size(), 16);
    QCOMPARE(qm.toHex(), QByteArray("3cb86418caef9c95cd211cbf60a1bddd")); // the bare .qm header

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/chinese_simple.qm")));
    QVERIFY(translator.isEmpty());
    QVERIFY(translator.language().isEmpty());
}

// The temporary folder has no languages subfolder. The probe reports its state before and after a
// reload. The reload must create languages/, copy the built-in simplified-Chinese file there, and
// list it as the only entry.
void TstLoginDialogSettings::registryWithoutFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QJsonObject out = runProbe(dir.path());
    QVERIFY(!out.isEmpty());

    // Before the first reload the registry is empty and counts 3.
    QCOMPARE(out.value("modelsAtLoad").toInt(), 0);
    QCOMPARE(out.value("countAtLoad").toInt(), 3);

    const QString copied = dir.filePath(QStringLiteral("languages/chinese_simple.qm"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("languages"))).isDir());
    QFile file(copied);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), resourceQm());
    // The copied file must be writable by its owner.
    QVERIFY(file.permissions() & QFileDevice::WriteOwner);

    QCOMPARE(out.value("count").toInt(), 1);
    const QJsonArray entries = out.value("entries").toArray();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].toObject().value("index").toInt(), 0);
    QCOMPARE(entries[0].toObject().value("name").toString(), QStringLiteral("简体中文"));
    QCOMPARE(entries[0].toObject().value("fileName").toString(), copied);
    // Index 1 is one past the only entry, so it gives the name "unknow" and an empty file name.
    QCOMPARE(out.value("names").toArray().at(1).toString(), QStringLiteral("unknow"));
    QCOMPARE(out.value("files").toArray().at(1).toString(), QString());
}

void TstLoginDialogSettings::registryFromFolder_data()
{
    // present lists the files written into languages/ before the run, each with the resource
    // bytes. The expected lists give names and files in registry order.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QStringList>("expectedFiles");

    // Simplified Chinese is listed first even when its file is absent, because the registry copies
    // it in.
    QTest::newRow("empty folder") << QStringList() << QStringList() << QStringList{"简体中文"}
                                  << QStringList{"chinese_simple.qm"};
    QTest::newRow("only japan") << QStringList{"japan.qm"} << QStringList() << QStringList{"简体中文", "日本語"}
                                << QStringList{"chinese_simple.qm", "japan.qm"};
    // Only the four known file names count; french.qm, readme.txt and english.ts are skipped.
    QTest::newRow("english and other files")
        << QStringList{"english.qm", "french.qm", "readme.txt", "english.ts"} << QStringList()
        << QStringList{"简体中文", "English"} << QStringList{"chinese_simple.qm", "english.qm"};
    QTest::newRow("all four") << allLanguageFiles << QStringList()
                              << QStringList{"简体中文", "繁体中文", "English", "日本語"} << allLanguageFiles;
    // --twice makes the probe reload again, and the list must not gain duplicate entries.
    QTest::newRow("reloaded twice") << allLanguageFiles << QStringList{"--twice"}
                                    << QStringList{"简体中文", "繁体中文", "English", "日本語"} << allLanguageFiles;
}

void TstLoginDialogSettings::registryFromFolder()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, args);
    QFETCH(QStringList, expectedNames);
    QFETCH(QStringList, expectedFiles);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("languages")));
    for (const QString &name : present)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("languages/") + name), resourceQm()));

    const QJsonObject out = runProbe(dir.path(), args);
    QVERIFY(!out.isEmpty());
    const QJsonArray entries = out.value("entries").toArray();
    QCOMPARE(out.value("count").toInt(), expectedNames.size());
    QCOMPARE(entries.size(), expectedNames.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries[i].toObject();
        // Each entry's index equals its position, and its file name is the absolute path inside
        // the temporary folder. The probe's names and files arrays must agree with the entries.
        QCOMPARE(entry.value("index").toInt(), i);
        QCOMPARE(entry.value("name").toString(), expectedNames[i]);
        QCOMPARE(entry.value("fileName").toString(), dir.filePath(QStringLiteral("languages/") + expectedFiles[i]));
        QCOMPARE(out.value("names").toArray().at(i).toString(), expectedNames[i]);
        QCOMPARE(out.value("files").toArray().at(i).toString(), entry.value("fileName").toString());
    }
    // One index past the registry names no language.
    QCOMPARE(out.value("names").toArray().at(entries.size()).toString(), QStringLiteral("unknow"));
    QCOMPARE(out.value("files").toArray().at(entries.size()).toString(), QString());
}

// A chinese_simple.qm already in the folder, here with different bytes, must be kept as it is and
// not overwritten by the built-in copy; it is still the single entry.
void TstLoginDialogSettings::registryKeepsExistingSimplifiedFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("languages")));
    QFile custom(QStringLiteral(ZUB_ENGLISH_NAMES_QM));
    QVERIFY(custom.open(QIODevice::ReadOnly));
    const QByteArray bytes = custom.readAll();
    const QString path = dir.filePath(QStringLiteral("languages/chinese_simple.qm"));
    QVERIFY(writeFile(path, bytes));

    const QJsonObject out = runProbe(dir.path());
    QCOMPARE(out.value("count").toInt(), 1);
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
}

// With the translator from ZUB_ENGLISH_NAMES_QM installed, simplified Chinese and Japanese come
// out in English. Traditional Chinese keeps its own text, and English is unchanged.
void TstLoginDialogSettings::registryNamesAreTranslated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("languages")));
    for (const QString &name : allLanguageFiles)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("languages/") + name), resourceQm()));

    const QJsonObject out =
        runProbe(dir.path(), {QStringLiteral("--translator"), QStringLiteral(ZUB_ENGLISH_NAMES_QM)});
    QVERIFY(!out.isEmpty());
    QStringList names;
    for (const QJsonValue &entry : out.value("entries").toArray())
        names.append(entry.toObject().value("name").toString());
    QCOMPARE(names, (QStringList{"Simplified Chinese", "繁体中文", "English", "Japanese"}));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstLoginDialogSettings)
#include "tst_logindialogsettings.moc"
