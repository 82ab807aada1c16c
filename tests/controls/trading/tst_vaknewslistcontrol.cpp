// The notice list against the simulated trading service: one-line cells with the full notice as
// tooltip, the times as sent, and the copy menu with its numbers and addresses.

#include "readabilitycheck.h"
#include "tradingtestsupport.h"

#include <vaknewslistcontrol.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>

using namespace tradingtest;

namespace {
QStringList actionTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->menu() ? QStringLiteral("[%1]").arg(a->text()) : a->text());
    return out;
}

QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}
} // namespace

class TestVakNewsListControl : public QObject
{
    Q_OBJECT

private:
    Service service;

    // Right-clicks the list with the given cell current; `inspect` sees the open menu, which is
    // then closed, or triggers one of its actions.
    void rightClick(VakNewsListControl &list, int row, int column, const std::function<void(QMenu *)> &inspect)
    {
        // The menu is built from the current cell, so the cell has to be set before the event is
        // sent; noCurrentCellNoMenu shows that with no current cell the menu has no actions.
        list.table()->setCurrentCell(row, column);
        // The handler runs while the menu is open modally inside sendEvent, and closing the menu
        // lets sendEvent return so the checks below can run; it closes only if the menu is still
        // visible, because inspect may already have closed it or triggered an action that did.
        ModalHandler handler([&](QWidget *w) {
            auto *menu = qobject_cast<QMenu *>(w);
            QVERIFY(menu);
            inspect(menu);
            if (menu->isVisible())
                menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 60), list.mapToGlobal(QPoint(20, 60)));
        QApplication::sendEvent(&list, &event);
        // Together the two checks confirm that the menu really opened and that the control took
        // the event instead of passing it on.
        QVERIFY(handler.handled());
        QVERIFY(event.isAccepted());
    }

private slots:
    void initTestCase()
    {
        // The service has to run before a notice can be added or loaded; the seeded notice has a
        // tab in its title and, in its body, HTML tags, CR/LF, a run of spaces and a tab, all of
        // which the list must flatten into one line.
        QVERIFY(service.start());
        service.svc().addNews(QStringLiteral("客服\t通知"),
                              QStringLiteral("<p>客服电话：<b>400-800-1234</b>\n</p>\r\n<p>邮箱   help.desk@example.com"
                                             "\t或 vip_1@quorin.cn</p><p>编号 1234 不是号码</p>"));
    }
    void cleanupTestCase() { service.stop(); }

    void form()
    {
        VakNewsListControl list;
        QCOMPARE(list.objectName(), QStringLiteral("VakNewsListControl"));
        QTableWidget *t = list.table();
        // There are four columns, and the Id column is hidden; the widths of only the title and
        // time columns are fixed by this test.
        QCOMPARE(t->columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < 4; ++c)
            headers << t->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Id", "标题", "内容", "时间"}));
        QVERIFY(t->isColumnHidden(0));
        QCOMPARE(t->columnWidth(1), 180);
        // At least the usual 160 px, and room for a whole time inside the tile in the table's font.
        QVERIFY(t->columnWidth(3) >= 160);
        // A sample time with two leading spaces is measured in the table's own font and 20 px is
        // added, so a larger table font must make the time column wider.
        QVERIFY(t->columnWidth(3) >=
                QFontMetrics(t->font()).horizontalAdvance(QStringLiteral("  2026-12-12 20:54:21")) + 20);
        QCOMPARE(t->rowCount(), 0);
    }

    void loadsOneLineNotices()
    {
        AppStyle style;
        VakNewsListControl list;
        list.resize(1000, 300);
        list.show();
        // One load sends exactly one request to /v1/news and asks for ten notices through the
        // limit query value.
        list.loadNews();
        QCOMPARE(service.requestsTo("/v1/news").size(), size_t(1));
        QCOMPARE(sim::parseQuery(service.requestsTo("/v1/news").back().target).find("limit")->second,
                 QStringLiteral("10"));
        QTableWidget *t = list.table();
        QVERIFY(t->rowCount() >= 1);
        const int row = 0; // the newest notice comes first
        // The tab in the seeded title comes out as a single space.
        QCOMPARE(t->item(row, 1)->text(), QStringLiteral("客服 通知"));
        // Tags are dropped and each run of whitespace, including the CR/LF and the tab, becomes
        // one space; the short 1234 stays in the text, since only the copy menu filters numbers.
        QCOMPARE(
            t->item(row, 2)->text(),
            QStringLiteral("客服电话：400-800-1234 邮箱 help.desk@example.com 或 vip_1@quorin.cn 编号 1234 不是号码"));
        // The tooltip holds the notice as sent, raw markup included, after two leading spaces,
        // rather than the flattened cell text.
        QVERIFY(t->item(row, 2)->toolTip().startsWith(QStringLiteral("  <p>客服电话")));
        QCOMPARE(t->item(row, 2)->textAlignment(), int(Qt::AlignCenter));
        // The screenshot and the readability check are taken on the shown, resized list, so they
        // see the real layout.
        ZubTest::renderScreen(&list, QStringLiteral("notice-list"));
        ZUB_VERIFY_READABLE(&list);

        // Loading again replaces the rows.
        const int rows = t->rowCount();
        // A second load replaces the rows instead of appending to them, so the row count stays the
        // same.
        list.loadNews();
        QCOMPARE(t->rowCount(), rows);
    }

    void noticeTime_data()
    {
        // Each row gives a createtime string as the service sends it and the text the cell should
        // show; an empty expected text means the string is not accepted as a time.
        QTest::addColumn<QString>("createtime");
        QTest::addColumn<QString>("shown");
        // The clock time in the string is shown as it is, with no conversion from the Z zone to
        // local time, and the milliseconds are dropped.
        QTest::newRow("clock time as sent") << "2026-12-09T02:30:00.000Z"
                                            << "2026-12-09 02:30:00";
        // The .999 is cut off and not rounded, so the value does not roll over into the next day.
        QTest::newRow("late evening") << "2026-12-09T23:59:59.999Z"
                                      << "2026-12-09 23:59:59";
        // A time without the trailing Z is rejected and shows nothing.
        QTest::newRow("no zone letter") << "2026-12-09T02:30:00.000"
                                        << "";
        QTest::newRow("not a time") << "明天"
                                    << "";
    }
    void noticeTime()
    {
        QFETCH(QString, createtime);
        QFETCH(QString, shown);
        QCOMPARE(VakNewsListControl::noticeTime(createtime), shown);
        // Whatever the machine's zone.
        qputenv("TZ", "America/New_York");
        tzset();
        QCOMPARE(VakNewsListControl::noticeTime(createtime), shown);
        // Later rows and later tests run with TZ set to this zone.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void findNumbersAndEmails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("emails");
        // Going by these rows, numbers are runs of digits and hyphens at least five characters
        // long: 12-45 counts and 1234 does not, and the results keep their order in the text.
        QTest::newRow("phone with hyphens") << "电话 400-800-1234 转" << QStringList{"400-800-1234"} << QStringList{};
        QTest::newRow("five characters count") << "a 12-45 b" << QStringList{"12-45"} << QStringList{};
        QTest::newRow("four digits do not") << "编号 1234" << QStringList{} << QStringList{};
        QTest::newRow("two numbers in order")
            << "13800138000 或 021-5555" << QStringList{"13800138000", "021-5555"} << QStringList{};
        // Both addresses are found in the order they appear, keeping the dots, the underscore and
        // the digits.
        QTest::newRow("addresses") << "写信 help.desk@example.com 或 vip_1@quorin.cn" << QStringList{}
                                   << QStringList{"help.desk@example.com", "vip_1@quorin.cn"};
        // Text with neither numbers nor addresses gives two empty lists.
        QTest::newRow("nothing") << "交易有风险" << QStringList{} << QStringList{};
    }
    void findNumbersAndEmails()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, emails);
        QCOMPARE(VakNewsListControl::findNumbers(text), numbers);
        QCOMPARE(VakNewsListControl::findEmails(text), emails);
    }

    // The copy menu of a cell with a number and addresses; a copy puts the text on the
    // clipboard and says so.
    void copyMenu()
    {
        VakNewsListControl list;
        list.resize(1000, 300);
        list.show();
        list.loadNews();
        // The right-click is on the content cell of the top row, which holds the seeded notice
        // with one long number and two addresses.
        rightClick(list, 0, 2, [](QMenu *menu) {
            // Copy text comes first, then one submenu for each kind of item that was found; only
            // the hyphenated number is listed, because 1234 is too short.
            QCOMPARE(actionTexts(menu), (QStringList{"复制文字", "[复制号码]", "[复制邮箱]"}));
            QCOMPARE(actionTexts(submenu(menu, "复制号码")), QStringList{"400-800-1234"});
            QCOMPARE(actionTexts(submenu(menu, "复制邮箱")), (QStringList{"help.desk@example.com", "vip_1@quorin.cn"}));
        });

        // The clipboard is cleared first so that the comparison below proves this copy put the
        // text there.
        QApplication::clipboard()->clear();
        QString boxText;
        rightClick(list, 0, 2, [&](QMenu *menu) {
            // The number action is picked out of the submenu first, and the menu is then closed so
            // its modal loop can end before the action is triggered.
            QAction *number = submenu(menu, "复制号码")->actions().at(0);
            menu->close();
            // Triggering a copy opens a modal message box, and this nested handler records the
            // box's title and text, then accepts it so that trigger returns.
            ModalHandler box([&](QWidget *w) {
                auto *mb = qobject_cast<QMessageBox *>(w);
                QVERIFY(mb);
                boxText = mb->windowTitle() + QLatin1Char('|') + mb->text();
                mb->accept();
            });
            number->trigger();
            QVERIFY(box.handled());
        });
        // The clipboard holds only the chosen number, not the whole cell text.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("400-800-1234"));
        QCOMPARE(boxText, QStringLiteral("提示|已复制内容到粘贴板"));

        // A cell with neither numbers nor addresses offers the text alone.
        rightClick(list, 0, 1, [](QMenu *menu) { QCOMPARE(actionTexts(menu), QStringList{"复制文字"}); });
    }

    // Without a current cell there is no menu.
    void noCurrentCellNoMenu()
    {
        VakNewsListControl list;
        list.show();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), list.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&list, &event);
        // The context menu object exists even without a current cell, but nothing is put into it.
        QVERIFY(list.contextMenu()->actions().isEmpty());
    }
};

QTEST_MAIN(TestVakNewsListControl)
#include "tst_vaknewslistcontrol.moc"
