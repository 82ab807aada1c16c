/*
 * Tests the file helpers inside a fresh temporary folder per test. init() replaces dir before each
 * test function, so path() names entries in an empty folder, and the previous folder goes with the
 * previous QTemporaryDir. putBytes and bytesOf write and read raw bytes. That lets the helpers'
 * own text handling be checked against exact bytes: line ends, byte-order marks, and the locale
 * encoding pinned to UTF-8 once in initTestCase.
 */
#include "filehelper.h"
#include "messagecapture.h"

#include <QTextCodec>
#include <QtTest>

class TestFileHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void parentDir_data();
    void parentDir();
    void creaFileParentDirCreatesFolders();
    void creaFileParentDirWithoutFolderNameCreatesNothing();
    void md5_data();
    void md5();
    void md5OfMissingFileAndFolder();
    void exists();
    void readAll_data();
    void readAll();
    void readAllOfMissingFile();
    void readFirstLine_data();
    void readFirstLine();
    void readFirstLineOfMissingFile();
    void writeReplacesAndAppends();
    void writeCreatesFolderAndAddsNothing();
    void writeRoundTripsChinese();
    void writeFailures();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // A failing QVERIFY or QCOMPARE here returns only from this helper, but the failure is still
    // recorded against the running test.
    void putBytes(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    QByteArray bytesOf(const QString &name)
    {
        QFile file(path(name));
        // A fixed marker instead of empty bytes, so a file that cannot be opened never matches an
        // expected empty content, as at the end of writeReplacesAndAppends.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    QScopedPointer<QTemporaryDir> dir;
};

void TestFileHelper::initTestCase()
{
    // Text files go through the locale's encoding; pin it to the one the client runs with.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void TestFileHelper::init()
{
    // reset destroys the previous QTemporaryDir, which removes its folder, then takes the new one.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TestFileHelper::parentDir_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Both separators are accepted and the result uses '/'. A trailing separator ends the folder
    // name. A path with no folder part, even "/x", gives an empty string.
    QTest::newRow("backslashes") << R"(D:\app\crash\x.dmp)"
                                 << "D:/app/crash";
    QTest::newRow("mixed separators") << R"(a\b/c.txt)"
                                      << "a/b";
    QTest::newRow("trailing slash") << "a/b/"
                                    << "a/b";
    QTest::newRow("root file") << "/x"
                               << "";
    QTest::newRow("bare file name") << "file.txt"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFileHelper::parentDir()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(FileHelper::GetParentDir(input), expected);
}

void TestFileHelper::creaFileParentDirCreatesFolders()
{
    QString target = path("a/b/c.txt");
    // Backslashes force the helper's separator handling; the result must come back with '/' to
    // equal path("a/b").
    target.replace('/', '\\');
    QCOMPARE(FileHelper::CreaFileParentDir(target), path("a/b"));
    QVERIFY(QFileInfo(path("a/b")).isDir());
    // Only the folders are made, never the file itself.
    QVERIFY(!QFileInfo::exists(path("a/b/c.txt")));
    // An existing folder is fine too.
    QCOMPARE(FileHelper::CreaFileParentDir(target), path("a/b"));
}

void TestFileHelper::creaFileParentDirWithoutFolderNameCreatesNothing()
{
    const QString oldCurrent = QDir::currentPath();
    // Working inside the temporary folder means any folder wrongly made for a relative name shows
    // up in the entry list checked at the end.
    QVERIFY(QDir::setCurrent(dir->path()));
    MessageCapture capture;
    QCOMPARE(FileHelper::CreaFileParentDir(QStringLiteral("/x")), QString());
    QCOMPARE(FileHelper::CreaFileParentDir(QStringLiteral("file.txt")), QString());
    QCOMPARE(FileHelper::CreaFileParentDir(QString()), QString());
    const QStringList messages = capture.captured();
    // Restored before any QCOMPARE, because a failing compare returns at once and would leave
    // later tests running in the temporary folder.
    QDir::setCurrent(oldCurrent);
    QCOMPARE(messages, QStringList());
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestFileHelper::md5_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("digest");

    // Digests are lower-case hex of the raw file bytes. The CRLF row shows there is no line-end
    // translation before hashing.
    QTest::newRow("empty file") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("line end read raw") << QByteArray("a\r\n") << "933222b19ff3e7ea5f65517ea1f7d57e";
}

void TestFileHelper::md5()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, digest);
    putBytes("f.bin", content);
    QCOMPARE(FileHelper::GetFileMd5(path("f.bin")), digest);
}

void TestFileHelper::md5OfMissingFileAndFolder()
{
    // Failures come back as text in place of a digest, so callers tell them apart by value: a
    // missing path and a folder give different texts.
    QCOMPARE(FileHelper::GetFileMd5(path("missing.bin")), QStringLiteral("error: not exists"));
    QVERIFY(QDir(dir->path()).mkdir("folder"));
    QCOMPARE(FileHelper::GetFileMd5(path("folder")), QStringLiteral("error: read error"));
}

void TestFileHelper::exists()
{
    putBytes("f.txt", "x");
    QVERIFY(FileHelper::Exists(path("f.txt")));
    // Folders count as existing too; an empty path does not.
    QVERIFY(FileHelper::Exists(dir->path()));
    QVERIFY(!FileHelper::Exists(path("missing.txt")));
    QVERIFY(!FileHelper::Exists(QString()));
}

void TestFileHelper::readAll_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one line without end") << QByteArray("one line") << "one line";
    // Read in text mode, so CRLF becomes LF, and a UTF-8 byte-order mark is dropped before
    // decoding.
    QTest::newRow("crlf becomes lf") << QByteArray("a\r\nb\r\n") << "a\nb\n";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("utf8 bom dropped") << QByteArray("\xEF\xBB\xBFx") << "x";
    QTest::newRow("utf8 chinese") << QByteArray("登录") << "登录";
}

void TestFileHelper::readAll()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    putBytes("f.txt", content);
    QCOMPARE(FileHelper::ReadAll(path("f.txt")), expected);
}

void TestFileHelper::readAllOfMissingFile()
{
    // ignoreMessage also fails the test if this exact debug text is never logged, so it must match
    // what ReadAll writes.
    QTest::ignoreMessage(QtDebugMsg, "[ReadAll] file dose not exists");
    QCOMPARE(FileHelper::ReadAll(path("missing.txt")), QString());
}

void TestFileHelper::readFirstLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("crlf lines") << QByteArray("first\r\nsecond\r\n") << "first";
    QTest::newRow("single line without end") << QByteArray("only") << "only";
    QTest::newRow("empty file") << QByteArray() << "";
    // An empty first line gives an empty result even though more lines follow; the line end itself
    // is never returned.
    QTest::newRow("empty first line") << QByteArray("\nsecond") << "";
}

void TestFileHelper::readFirstLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    putBytes("f.txt", content);
    QCOMPARE(FileHelper::ReadFirstLine(path("f.txt")), expected);
}

void TestFileHelper::readFirstLineOfMissingFile()
{
    QTest::ignoreMessage(QtDebugMsg, "[ReadFirstLine] file dose not exists");
    // A missing file logs both texts: the existence check, then the failed open.
    QTest::ignoreMessage(QtDebugMsg, "[ReadFirstLine] open error");
    QCOMPARE(FileHelper::ReadFirstLine(path("missing.txt")), QString());
}

void TestFileHelper::writeReplacesAndAppends()
{
    putBytes("f.txt", "old content that is longer");
    // With false the file is truncated, so no tail of the longer old content survives. With true,
    // text is appended. Empty text with false still succeeds and leaves an empty file.
    QVERIFY(FileHelper::Write(path("f.txt"), QStringLiteral("new"), false));
    QCOMPARE(bytesOf("f.txt"), QByteArray("new"));
    QVERIFY(FileHelper::Write(path("f.txt"), QStringLiteral("+more"), true));
    QCOMPARE(bytesOf("f.txt"), QByteArray("new+more"));
    QVERIFY(FileHelper::Write(path("f.txt"), QString(), false));
    QCOMPARE(bytesOf("f.txt"), QByteArray());
}

void TestFileHelper::writeCreatesFolderAndAddsNothing()
{
    // Missing folders are created, and "\n" is written as is, with no CR added and no final line
    // end.
    QVERIFY(FileHelper::Write(path("new/sub/f.txt"), QStringLiteral("a\nb"), false));
    QCOMPARE(bytesOf("new/sub/f.txt"), QByteArray("a\nb"));
}

void TestFileHelper::writeRoundTripsChinese()
{
    const QString text = QStringLiteral("{\"UserName\":\"张三\"}");
    QVERIFY(FileHelper::Write(path("login.set"), text, false));
    // Write and ReadAll must agree on UTF-8 for non-ASCII text.
    QCOMPARE(FileHelper::ReadAll(path("login.set")), text);
    QCOMPARE(bytesOf("login.set"), text.toUtf8()); // no byte-order mark
}

void TestFileHelper::writeFailures()
{
    // The path names a folder: the open fails.
    QVERIFY(QDir(dir->path()).mkdir("folder"));
    QTest::ignoreMessage(QtDebugMsg, "[Write] open error");
    QVERIFY(!FileHelper::Write(path("folder"), QStringLiteral("x"), false));

    // A full device accepts the open but not the bytes; that is a failed write, not a success.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    // Reached only where the device exists. QSKIP marks the test skipped, after the folder check
    // above has already run.
    QVERIFY(!FileHelper::Write(QStringLiteral("/dev/full"), QStringLiteral("x"), false));
}

QTEST_GUILESS_MAIN(TestFileHelper)
#include "tst_filehelper.moc"
