/*
 * Data-driven checks of StringHelper: trailing forward slashes are stripped while backslashes,
 * inner slashes and empty input are left alone, and the two separator conversions undo each other
 * on paths holding only one kind of separator.
 */
#include "stringhelper.h"

#include <QtTest>

class TestStringHelper : public QObject
{
    Q_OBJECT
private slots:
    void removeInputEndSlash_data();
    void removeInputEndSlash();
    void replaceSeparators_data();
    void replaceSeparators();
};

void TestStringHelper::removeInputEndSlash_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("logged");

    QTest::newRow("two slashes") << "a//"
                                 << "a" << QStringList{"3", "2"};
    QTest::newRow("only slashes") << "//"
                                  << "" << QStringList{"2", "1"};
    QTest::newRow("backslash kept") << R"(a\)"
                                    << R"(a\)" << QStringList{};
    QTest::newRow("inner slash kept") << "a/b"
                                      << "a/b" << QStringList{};
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
}

void TestStringHelper::removeInputEndSlash()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QStringList, logged);
    // Each listed line must be logged as a debug message during the call, or QTest fails the row;
    // the rows expect the input's length before each slash is dropped, so "a//" logs 3 then 2.
    for (const QString &line : logged)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    QCOMPARE(StringHelper::RemoveInputEndSlash(input), expected);
}

void TestStringHelper::replaceSeparators_data()
{
    QTest::addColumn<QString>("backslashed");
    QTest::addColumn<QString>("slashed");

    QTest::newRow("windows path") << R"(C:\app\crash\)"
                                  << "C:/app/crash/";
    QTest::newRow("no separator") << "plain"
                                  << "plain";
    QTest::newRow("empty") << ""
                           << "";
}

void TestStringHelper::replaceSeparators()
{
    QFETCH(QString, backslashed);
    QFETCH(QString, slashed);
    QCOMPARE(StringHelper::ReplaceBackSlantToSlash(backslashed), slashed);
    QCOMPARE(StringHelper::ReplaceSlashToBackSlant(slashed), backslashed);
    // A mixed path shows each conversion turns only the other kind of separator, so a\b/c does not
    // round-trip.
    QCOMPARE(StringHelper::ReplaceBackSlantToSlash(R"(a\b/c)"), QStringLiteral("a/b/c"));
    QCOMPARE(StringHelper::ReplaceSlashToBackSlant(R"(a\b/c)"), QStringLiteral(R"(a\b\c)"));
}

QTEST_GUILESS_MAIN(TestStringHelper)
#include "tst_stringhelper.moc"
