// The auxiliary forms the library keeps: their object names, sizes and texts, and the early
// order confirmation with its running clock and its OK/Cancel outcome.

#include "comfirmorderform.h"
#include "dialog.h"
#include "messagecontrol.h"
#include "vakassetinfocontrol.h"
#include "zubclock.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

class TestAuxForms : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void emptyForms_data();
    void emptyForms();
    void messageTable();
    void confirmFormTexts();
    void confirmFormClock();
    void confirmFormOutcome_data();
    void confirmFormOutcome();
};

void TestAuxForms::cleanup()
{
    // Clears any clock source a test has set, so a pinned time does not carry over into the next
    // test.
    ZubClock::setSource({});
}

void TestAuxForms::emptyForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("title");
    QTest::newRow("Dialog") << "Dialog" << QSize(400, 300) << "Dialog";
    QTest::newRow("VakAssetInfoControl") << "VakAssetInfoControl" << QSize(464, 334) << "Form";
    QTest::newRow("MessageControl") << "MessageControl" << QSize(320, 240) << "Form";
    QTest::newRow("ComfirmOrderForm") << "ComfirmOrderForm" << QSize(401, 271) << "Form";
}

void TestAuxForms::emptyForms()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QString, title);
    // The form is picked by its name, and any name not matched before this falls through to
    // ComfirmOrderForm.
    std::unique_ptr<QWidget> w;
    if (name == QLatin1String("Dialog"))
        w.reset(new Dialog);
    else if (name == QLatin1String("VakAssetInfoControl"))
        w.reset(new VakAssetInfoControl);
    else if (name == QLatin1String("MessageControl"))
        w.reset(new MessageControl);
    else
        w.reset(new ComfirmOrderForm);
    QCOMPARE(w->objectName(), name);
    QCOMPARE(w->size(), size);
    QCOMPARE(w->windowTitle(), title);
    // Only these two forms are required to have no child widgets; the other two hold a table, or
    // labels and buttons.
    if (name == QLatin1String("Dialog") || name == QLatin1String("VakAssetInfoControl"))
        QVERIFY(w->findChildren<QWidget *>().isEmpty());
}

void TestAuxForms::messageTable()
{
    MessageControl m;
    // The table is found by its object name, so renaming it in the form breaks this lookup.
    auto *table = m.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 6);
    // The first column's header is empty.
    const QStringList headers = {"", "标题", "内容", "发送人", "日期", "时间"};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(table->horizontalHeaderItem(c)->text(), headers.at(c));
    QCOMPARE(table->rowCount(), 0);
}

void TestAuxForms::confirmFormTexts()
{
    ComfirmOrderForm f;
    // Each pair gives a label's object name and the text the form starts with, placeholder values
    // included.
    const QList<QPair<const char *, QString>> texts = {{"labelTitle", "标题"},
                                                       {"label", "商品"},
                                                       {"labelAsset", "原油"},
                                                       {"label_2", "金额"},
                                                       {"labelAmount", "100"},
                                                       {"label_3", "涨跌"},
                                                       {"labelDirection", "买涨"},
                                                       {"label_4", "现价"},
                                                       {"labelCurrentPrice", "39.92"},
                                                       {"label_5", "时间"},
                                                       {"labelDateTime", "2016-03-28 20:46:52"}};
    // Every listed label has to exist and use the Arial family.
    for (const auto &t : texts) {
        auto *l = f.findChild<QLabel *>(QLatin1String(t.first));
        QVERIFY2(l, t.first);
        QCOMPARE(l->text(), t.second);
        QCOMPARE(l->font().family(), QStringLiteral("Arial"));
    }
    QCOMPARE(f.findChild<QLabel *>("labelTitle")->font().pointSize(), 14);
    QCOMPARE(f.findChild<QLabel *>("labelAsset")->font().pointSize(), 11);
    QCOMPARE(f.findChild<QPushButton *>("pushButtonOK")->text(), QStringLiteral("确定"));
    QCOMPARE(f.findChild<QPushButton *>("pushButtonCancel")->text(), QStringLiteral("取消"));
    // accepted starts out false, and confirmFormOutcome shows that only the OK button sets it.
    QVERIFY(!f.accepted);
    // The flags outside the type mask must be exactly this value, the same value that BaseDialog
    // is checked for.
    QCOMPARE(int(f.windowFlags() & ~Qt::WindowType_Mask), 0xE800);
    // The timer ticks every 100 ms and is already running after construction, before the form is
    // ever shown.
    QCOMPARE(f.timer->interval(), 100);
    QVERIFY(f.timer->isActive());
}

void TestAuxForms::confirmFormClock()
{
    const QDateTime pinned(QDate(2031, 5, 6), QTime(7, 8, 9));
    // The pinned source gives the form a fixed time; the placeholder text is replaced only on a
    // timer tick, so QTRY_VERIFY waits for that tick.
    ZubClock::setSource([pinned] { return pinned.toMSecsSinceEpoch(); });
    ComfirmOrderForm f;
    auto *clock = f.findChild<QLabel *>("labelDateTime");
    // Server time, as the client's clock gives it while the server has not answered.
    QTRY_VERIFY(clock->text() != QStringLiteral("2016-03-28 20:46:52"));
    // Only the format yyyy-MM-dd hh:mm:ss is checked, not the pinned value itself.
    QVERIFY(QDateTime::fromString(clock->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
    // Closing the form has to stop its timer.
    f.close();
    QVERIFY(!f.timer->isActive());
}

void TestAuxForms::confirmFormOutcome_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    // Each row names a button and the accepted value that clicking it must leave behind.
    QTest::newRow("OK") << "pushButtonOK" << true;
    QTest::newRow("Cancel") << "pushButtonCancel" << false;
}

void TestAuxForms::confirmFormOutcome()
{
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    ComfirmOrderForm f;
    f.show();
    // Either button hides the form and stops its timer, and only OK sets accepted.
    QTest::mouseClick(f.findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(f.accepted, accepted);
    QVERIFY(!f.isVisible());
    QVERIFY(!f.timer->isActive());
}

QTEST_MAIN(TestAuxForms)
#include "tst_auxforms.moc"
