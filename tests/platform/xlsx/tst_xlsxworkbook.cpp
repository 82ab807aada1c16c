// The workbook writer: what a real reader finds in a saved workbook, and what is left on
// disk when a save fails.

#include "xlsxreader.h"
#include "xlsxworkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_XlsxWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void textStaysText_data();
    void textStaysText();
    void layout();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void replacesOlderFile();

private:
    // Lists every entry of a folder except "." and "..", hidden and system ones included, sorted
    // by name. Two snapshots are equal only when no file was added or removed, a hidden temporary
    // file included.
    static QStringList folderEntries(const QString &path)
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Each row holds text that a spreadsheet could read as a formula, a number or markup. Every one
// must come back as the same string, stored as text.
void tst_XlsxWorkbook::textStaysText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("formula") << QStringLiteral("=SUM(A1:A3)");
    QTest::newRow("hyperlink formula") << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    QTest::newRow("plus") << QStringLiteral("+86 21 1234");
    QTest::newRow("minus") << QStringLiteral("-5+3");
    QTest::newRow("at") << QStringLiteral("@SUM(1)");
    QTest::newRow("number-like") << QStringLiteral("00123");
    QTest::newRow("exponent-like") << QStringLiteral("1E5");
    QTest::newRow("money") << QStringLiteral("￥-12.5");
    QTest::newRow("chinese") << QStringLiteral("订单1结算(盈利)");
    QTest::newRow("markup") << QStringLiteral("<b>&amp;</b> \"q\" 'a'");
}

// Writes the row's text into cell (1, 1) and nothing else. The reader must find exactly one cell,
// equal to the input character for character and of openpyxl type "s". So "00123" keeps its
// leading zeros, and "=SUM(A1:A3)" comes back as text, not as a formula.
void tst_XlsxWorkbook::textStaysText()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    XlsxWorkbook book;
    book.writeText(1, 1, text);
    QString error;
    // saveAs reports why it failed through the optional error string, which becomes the failure
    // message here.
    QVERIFY2(book.saveAs(path, &error), qPrintable(error));
    const xlsxtest::Content content = xlsxtest::read(path);
    QVERIFY2(content.error.isEmpty(), qPrintable(content.error));
    QCOMPARE(content.cells.size(), 1);
    QCOMPARE(content.cells.value({1, 1}).value, text);
    QCOMPARE(content.cells.value({1, 1}).type, QStringLiteral("s"));
}

// Cells are written out of row order and far apart, with row 40 written after row 2. Columns 1 and
// 3 get widths and column 2 is left alone, so gaps and untouched columns must survive the save.
void tst_XlsxWorkbook::layout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.xlsx"));
    XlsxWorkbook book;
    // 100 / 6.5 is about 15.38, not a whole number, so the width check below needs a tolerance of
    // one.
    book.setColumnWidth(1, 100 / 6.5);
    book.setColumnWidth(3, 30);
    book.writeText(1, 1, QStringLiteral("编号"));
    book.writeText(2, 3, QStringLiteral("合计："));
    book.writeText(40, 2, QStringLiteral("last"));
    QVERIFY(book.saveAs(path));

    const xlsxtest::Content content = xlsxtest::read(path);
    QVERIFY2(content.error.isEmpty(), qPrintable(content.error));
    QCOMPARE(content.sheets.size(), 1);
    QCOMPARE(content.cells.size(), 3);
    QCOMPARE(content.cells.value({1, 1}).value, QStringLiteral("编号"));
    QCOMPARE(content.cells.value({2, 3}).value, QStringLiteral("合计："));
    QCOMPARE(content.cells.value({40, 2}).value, QStringLiteral("last"));
    // Widths are stored rounded to whole pixels of the default font.
    QVERIFY2(qAbs(content.widths.value(1) - 100 / 6.5) < 1, qPrintable(QString::number(content.widths.value(1))));
    QVERIFY2(qAbs(content.widths.value(3) - 30) < 1, qPrintable(QString::number(content.widths.value(3))));
    // Column 2 was never given a width, so the saved workbook must hold no width entry for it.
    QVERIFY(!content.widths.contains(2));
}

// Three rows make the target path unusable: a missing parent folder, a parent that is a plain
// file, and a target name taken by a folder. Two rows make the content unwritable: row 0 and
// overlong text. All five must fail in the same way.
void tst_XlsxWorkbook::failedSaveLeavesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder gone") << QStringLiteral("gone");
    QTest::newRow("folder is a file") << QStringLiteral("file");
    QTest::newRow("name is a folder") << QStringLiteral("dir");
    QTest::newRow("cell out of range") << QStringLiteral("range");
    QTest::newRow("text too long") << QStringLiteral("long");
}

void tst_XlsxWorkbook::failedSaveLeavesNothing()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    XlsxWorkbook book;
    book.writeText(1, 1, QStringLiteral("x"));
    QString path = dir.filePath(QStringLiteral("out.xlsx"));
    if (kind == QLatin1String("gone")) {
        path = dir.filePath(QStringLiteral("removed/out.xlsx"));
    } else if (kind == QLatin1String("file")) {
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        path = dir.filePath(QStringLiteral("plain/out.xlsx"));
    } else if (kind == QLatin1String("dir")) {
        // The folder itself still exists after the failed save, so the existence check at the end
        // is skipped for this row.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.xlsx")));
    } else if (kind == QLatin1String("range")) {
        // Rows count from 1, so row 0 is out of range. The path stays valid here, and only the
        // content makes the save fail.
        book.writeText(0, 1, QStringLiteral("y"));
    } else {
        // 40000 copies of one character in cell (2, 1) make a text that the save must refuse.
        book.writeText(2, 1, QString(40000, QLatin1Char('z')));
    }
    // The snapshot is taken after the setup, so the plain file or folder made above is part of the
    // expected state.
    const QStringList before = folderEntries(dir.path());

    QString error;
    QVERIFY(!book.saveAs(path, &error));
    QVERIFY(!error.isEmpty());
    // No temporary file is left behind and nothing appears under the chosen name.
    QCOMPARE(folderEntries(dir.path()), before);
    if (kind != QLatin1String("dir"))
        QVERIFY(!QFileInfo::exists(path));
}

void tst_XlsxWorkbook::replacesOlderFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    XlsxWorkbook first;
    first.writeText(1, 1, QStringLiteral("old"));
    QVERIFY(first.saveAs(path));

    // A save that fails keeps the older workbook whole.
    XlsxWorkbook broken;
    // The same overlong text as in failedSaveLeavesNothing, now aimed at a path that already holds
    // a good workbook.
    broken.writeText(1, 1, QString(40000, QLatin1Char('z')));
    QVERIFY(!broken.saveAs(path));
    QCOMPARE(xlsxtest::read(path).cells.value({1, 1}).value, QStringLiteral("old"));

    XlsxWorkbook second;
    second.writeText(1, 1, QStringLiteral("new"));
    QVERIFY(second.saveAs(path));
    QCOMPARE(xlsxtest::read(path).cells.value({1, 1}).value, QStringLiteral("new"));
    // Only the workbook remains after the replacement, so the successful save left no temporary
    // file beside it either.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

QTEST_GUILESS_MAIN(tst_XlsxWorkbook)
#include "tst_xlsxworkbook.moc"
