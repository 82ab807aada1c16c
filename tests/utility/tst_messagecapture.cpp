// The tests' message capture, fed from several threads at once as a window's worker threads feed
// it while a test drives the window: every message kept once, each thread's in its own order,
// and the capture may begin and end while threads still log.
#include "messagecapture.h"

#include <QtTest>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_outside{0};

// Stands for the test harness's handler while the rows run: counts what no capture took.
void countOutside(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_outside;
}

// Per thread, the numbers of its messages in `lines` ("<thread> <number>") rise one by one from
// where they start; `count` gets how many each thread has there.
bool inThreadOrder(const QStringList &lines, int threads, QVector<int> *count, QString *why)
{
    QVector<int> last(threads, -1);
    count->fill(0, threads);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        bool okThread = false, okNumber = false;
        const int t = parts.value(0).toInt(&okThread);
        const int n = parts.value(1).toInt(&okNumber);
        if (parts.size() != 2 || !okThread || !okNumber || t < 0 || t >= threads) {
            *why = QStringLiteral("not a message of the row: ") + line;
            return false;
        }
        if (last[t] >= 0 && n != last[t] + 1) {
            *why = QStringLiteral("thread %1: %2 after %3").arg(t).arg(n).arg(last[t]);
            return false;
        }
        last[t] = n;
        ++(*count)[t];
    }
    return true;
}

} // namespace

class tst_MessageCapture : public QObject
{
    Q_OBJECT

private slots:
    void threads_data();
    void threads();
};

void tst_MessageCapture::threads_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("messages"); // per thread
    QTest::addColumn<bool>("restart"); // the capture ends and begins again while threads log

    QTest::newRow("two threads at once") << 2 << 20000 << false;
    QTest::newRow("eight threads at once") << 8 << 5000 << false;
    QTest::newRow("two threads while captures begin and end") << 2 << 20000 << true;
}

void tst_MessageCapture::threads()
{
    QFETCH(int, threads);
    QFETCH(int, messages);
    QFETCH(bool, restart);

    g_outside = 0;
    const QtMessageHandler harness = qInstallMessageHandler(countOutside);
    std::promise<void> go;
    const std::shared_future<void> started = go.get_future().share();
    std::atomic<int> running{threads};
    std::vector<std::thread> loggers;
    QStringList lines;
    QString why;
    QVector<int> count;
    bool ordered = true;
    {
        auto capture = std::make_unique<MessageCapture>();
        for (int t = 0; t < threads; ++t)
            loggers.emplace_back([t, messages, started, &running] {
                started.wait();
                for (int i = 0; i < messages; ++i)
                    qDebug("%d %d", t, i);
                --running;
            });
        go.set_value();
        if (restart) {
            // Each capture's list, read while it lasts, holds only whole messages in order.
            while (running > 0 && ordered) {
                ordered = inThreadOrder(capture->captured(), threads, &count, &why);
                capture.reset();
                capture = std::make_unique<MessageCapture>();
            }
        } else {
            while (running > 0 && ordered)
                ordered = inThreadOrder(capture->captured(), threads, &count, &why);
        }
        for (std::thread &logger : loggers)
            logger.join();
        lines = capture->captured();
    }
    qInstallMessageHandler(harness);

    QVERIFY2(ordered, qPrintable(why));
    QVERIFY2(inThreadOrder(lines, threads, &count, &why), qPrintable(why));
    if (!restart) {
        // Every message once, none lost to another thread's append.
        QCOMPARE(lines.size(), threads * messages);
        QCOMPARE(g_outside.load(), 0);
        for (int t = 0; t < threads; ++t)
            QCOMPARE(count[t], messages);
    } else {
        QVERIFY(lines.size() + g_outside <= threads * messages);
    }
}

QTEST_GUILESS_MAIN(tst_MessageCapture)
#include "tst_messagecapture.moc"
