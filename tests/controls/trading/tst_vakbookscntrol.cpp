// The bottom area's fund-flow page against the simulated trading service held by a stall: the
// page answers at once and says it reads, the list is read again by itself when the service
// answers again, and an older read never overwrites a newer one.

#include "tradingtestsupport.h"

#include <pageread.h>
#include <vakbookscntrol.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace tradingtest;

namespace {
const QString kReading = QStringLiteral("正在查询,请稍候");
const QString kQueryFailed = QStringLiteral("查询失败,请稍后重试");
const std::string kBooks = "/v1/books";
// The reads' time-out in these rows, and a stall well past it.
const int kReadTimeOutMs = 2000 * ZubCommon::TimeOutScale;
const int kStallMs = 3 * kReadTimeOutMs;
} // namespace

class TestVakBooksCntrol : public QObject
{
    Q_OBJECT

private:
    Service service;
    std::unique_ptr<QWidget> window;
    VakBooksCntrol *books = nullptr;
    QPushButton *elsewhere = nullptr;
    QDate today;

    QLabel *message() const { return part<QLabel>(books, "labelError"); }
    bool readsDone() const
    {
        return QTest::qWaitFor([this] { return !books->findChild<PageRead *>()->busy(); }, 60000);
    }
    void search(const QDate &begin, const QDate &end) { books->onSearchCondictionChange(begin, end, 1, 1); }
    void stallNextRead()
    {
        sim::Fault stall;
        stall.delayMs = kStallMs;
        stall.times = 1;
        service.server().setFault("GET", kBooks, stall);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        today = ZubClock::currentDateTime().date();
    }
    void cleanupTestCase() { service.stop(); }

    // The page in a window with another button, as the bottom area holds it; its range read once.
    void init()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        books = new VakBooksCntrol;
        elsewhere = new QPushButton(QStringLiteral("持仓单"));
        layout->addWidget(elsewhere);
        layout->addWidget(books);
        window->resize(998, 300);
        window->show();
        search(today.addDays(-2), today.addDays(1));
        QVERIFY(readsDone());
        QVERIFY(books->table()->rowCount() > 0);
        PageRead::setTimeOut(kReadTimeOutMs);
    }

    void cleanup()
    {
        window.reset();
        PageRead::setTimeOut(0);
        service.server().clearFaults();
        QVERIFY(service.server().waitForCarriedOut(service.server().requests().size(), 60000));
    }

    // A search while the service holds the request: the page says at once that it reads, a click
    // elsewhere works meanwhile, and after the read's time-out the page says the query failed.
    void searchDuringStall()
    {
        stallNextRead();
        QElapsedTimer clock;
        clock.start();
        search(today.addDays(-2), today.addDays(1));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(message()->isVisible());
        QCOMPARE(message()->text(), kReading);
        QCOMPARE(books->table()->rowCount(), 0);

        int clicks = 0;
        connect(elsewhere, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QTimer::singleShot(100, elsewhere, [this] { QTest::mouseClick(elsewhere, Qt::LeftButton); });
        QTRY_COMPARE(clicks, 1);
        QCOMPARE(message()->text(), kReading);

        QTRY_COMPARE_WITH_TIMEOUT(message()->text(), kQueryFailed, kReadTimeOutMs + 10000);
        QVERIFY(message()->isVisible());
        QCOMPARE(books->table()->rowCount(), 0);
        QVERIFY(books->table()->isEnabled());
    }

    // The service answers again during a read that then fails, or after the page said the query
    // failed without the account poller having met the outage: the list fills by itself at the
    // poller's next answer. A newer search's list is never overwritten by the older read's end.
    void readAgain_data()
    {
        QTest::addColumn<QString>("when"); // "during the read", "after the failure" or "newer range"
        QTest::newRow("answers again during the read") << "during the read";
        QTest::newRow("answers again after the failure, no warning") << "after the failure";
        QTest::newRow("a newer range answers first") << "newer range";
    }

    void readAgain()
    {
        QFETCH(QString, when);
        const int rows = books->table()->rowCount();
        stallNextRead();
        const int asked = service.countTo(kBooks);
        search(today.addDays(-2), today.addDays(1));
        QTRY_COMPARE(service.countTo(kBooks), asked + 1);
        if (when == QLatin1String("during the read")) {
            // The account poller's request is answered while the list is read.
            ZubCommon::Instance->getUserTodayCount();
            QTRY_COMPARE_WITH_TIMEOUT(service.countTo(kBooks), asked + 2, kReadTimeOutMs + 10000);
        } else if (when == QLatin1String("after the failure")) {
            QTRY_COMPARE_WITH_TIMEOUT(message()->text(), kQueryFailed, kReadTimeOutMs + 10000);
            ZubCommon::Instance->getUserTodayCount();
            QTRY_COMPARE(service.countTo(kBooks), asked + 2);
        } else {
            // A month before the account existed, searched for while the first read waits.
            search(today.addMonths(-2), today.addMonths(-1));
            QVERIFY(readsDone());
            QCOMPARE(books->table()->rowCount(), 0);
            QVERIFY(!message()->isVisible());
            // The older read's end, whatever it brought, changes nothing.
            QVERIFY(service.server().waitForCarriedOut(service.server().requests().size(), 60000));
            QTest::qWait(200);
            QCOMPARE(books->table()->rowCount(), 0);
            QVERIFY(!message()->isVisible());
            return;
        }
        QVERIFY(readsDone());
        QCOMPARE(books->table()->rowCount(), rows);
        QVERIFY(!message()->isVisible());
    }

    // The range being read is searched for again (as the reload after a withdrawal whose outcome
    // is unknown does) after the service has booked an entry: the answer already on its way lacks
    // it, so the newest search gets a read of its own once that one is in, and only its list is
    // shown. More searches meanwhile still make one read more, not one each.
    void sameRangeSearchedAgainDuringTheRead_data()
    {
        QTest::addColumn<int>("again");
        QTest::newRow("searched again") << 1;
        QTest::newRow("searched again twice: one read more") << 2;
    }

    void sameRangeSearchedAgainDuringTheRead()
    {
        QFETCH(int, again);
        QTableWidget *t = books->table();
        const int rows = t->rowCount();
        QList<int> shown;
        connect(t->model(), &QAbstractItemModel::rowsInserted, this, [t, &shown] { shown << t->rowCount(); });
        const int asked = service.countTo(kBooks);
        const size_t carriedOut = service.server().requests().size() + 1;
        search(today.addDays(-2), today.addDays(1));
        // The window's thread does not run its events here, so the answer that the service has
        // given cannot have been delivered before the searches below.
        QVERIFY(service.server().waitForCarriedOut(carriedOut, 60000));
        const double balance = service.svc().balance(QStringLiteral("demo"));
        QVERIFY(service.svc().setBalance(QStringLiteral("demo"), balance + 123.5));
        for (int i = 0; i < again; ++i)
            search(today.addDays(-2), today.addDays(1));
        QCOMPARE(message()->text(), kReading);
        QVERIFY(readsDone());
        QCOMPARE(service.countTo(kBooks), asked + 2);
        QCOMPARE(t->rowCount(), rows + 1);
        QVERIFY(!message()->isVisible());
        QCOMPARE(shown, QList<int>{rows + 1});
        QList<QString> balances;
        for (int row = 0; row < t->rowCount(); ++row)
            balances << t->item(row, 3)->text();
        QVERIFY2(balances.contains(VakBooksCntrol::formatMoney(balance + 123.5)), qPrintable(balances.join(' ')));
    }
};

QTEST_MAIN(TestVakBooksCntrol)
#include "tst_vakbookscntrol.moc"
