// The resource tree is registered while the library is loaded and removed when it is unloaded.
// This test does not link ZubRc, so it controls the load itself.

#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QtTest>

class TestZubRcLoad : public QObject
{
    Q_OBJECT

private slots:
    void registersWhileLoaded();
};

void TestZubRcLoad::registersWhileLoaded()
{
    QVERIFY(!QFile::exists(":/image/blackblack.css"));
    QLibrary lib(QStringLiteral(ZUBRC_FILE));
    QVERIFY2(lib.load(), qPrintable(lib.errorString()));
    QVERIFY(QFile::exists(":/image/blackblack.css"));
    QVERIFY(QFile::exists(":/image/qt_zh_CN.qm"));
    QCOMPARE(QImage(":/image/info.png").size(), QSize(67, 67));
    QVERIFY(lib.unload());
    QVERIFY(!QFile::exists(":/image/blackblack.css"));
    QVERIFY(!QFile::exists(":/image/qt_zh_CN.qm"));
}

QTEST_GUILESS_MAIN(TestZubRcLoad)
#include "tst_zubrc_load.moc"
