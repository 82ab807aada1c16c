// A reference for bench_idle: the least a Qt program on the same display pays for a screen of
// live prices. One full-HD window holds a plain QTableWidget of eight instruments. No chart,
// no style sheets.
//
// Without --poll, every 320 ms (the price poller's pass) five price cells get a new text, about
// the sixteen price changes a second the simulated market makes; no network at all.
// With --poll URL, a worker thread of its own GETs URL (the latest prices of the eight
// instruments) 320 ms after each reply, over one kept-alive connection, reads the JSON array
// and hands the prices that changed to the table: the least a program pays for prices polled
// over HTTP at the client's pace. What each costs on a machine is a floor under the client's
// own idle figure there.
//
//   idle_floor [seconds=0: until killed] [--poll URL]

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

namespace {

constexpr int kPassMs = 320;
constexpr int kRows = 8;

// Lives on its own thread: one request at a time, the next one a pass after the reply.
class Poller : public QObject
{
    Q_OBJECT
public:
    explicit Poller(const QUrl &url) : m_url(url) {}

    void start()
    {
        m_manager = new QNetworkAccessManager(this);
        m_next = new QTimer(this);
        m_next->setSingleShot(true);
        connect(m_next, &QTimer::timeout, this, &Poller::request);
        request();
    }

signals:
    void price(int row, const QString &text);

private:
    void request()
    {
        QNetworkReply *reply = m_manager->get(QNetworkRequest(m_url));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            const QJsonArray items = QJsonDocument::fromJson(reply->readAll()).array();
            for (int row = 0; row < items.size() && row < m_last.size(); ++row) {
                const QString text = QString::number(items.at(row).toObject().value(QLatin1String("value")).toDouble());
                if (text != m_last.at(row)) {
                    m_last[row] = text;
                    emit price(row, text);
                }
            }
            m_next->start(kPassMs);
        });
    }

    QUrl m_url;
    QNetworkAccessManager *m_manager = nullptr;
    QTimer *m_next = nullptr;
    QVector<QString> m_last = QVector<QString>(kRows); // the price last shown in each row
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int seconds = 0;
    QUrl poll;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--poll" && i + 1 < argc)
            poll = QUrl(QString::fromLocal8Bit(argv[++i]));
        else
            seconds = std::atoi(argv[i]);
    }

    QMainWindow window;
    auto *table = new QTableWidget(kRows, 3, &window);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Instrument %1").arg(row + 1)));
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("1.00000")));
        table->setItem(row, 2, new QTableWidgetItem(QStringLiteral("+")));
    }
    window.setCentralWidget(table);
    window.setGeometry(0, 0, 1920, 1080);
    window.show();

    int pass = 0;
    QTimer prices;
    QThread network;
    Poller poller(poll);
    if (poll.isValid()) {
        poller.moveToThread(&network);
        QObject::connect(&poller, &Poller::price, table,
                         [table](int row, const QString &text) { table->item(row, 1)->setText(text); });
        QObject::connect(&network, &QThread::started, &poller, &Poller::start);
        QObject::connect(&network, &QThread::finished, [&poller] {
            // The manager and its replies belong to the worker thread: freed there, before it ends.
            qDeleteAll(poller.children());
        });
        network.start();
    } else {
        QObject::connect(&prices, &QTimer::timeout, [&] {
            ++pass;
            for (int k = 0; k < 5; ++k) {
                const int row = (pass * 5 + k) % table->rowCount();
                table->item(row, 1)->setText(QString::number(1.0 + 0.00001 * ((pass * 7 + k * 13) % 1000), 'f', 5));
            }
        });
        prices.start(kPassMs);
    }
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int code = app.exec();
    network.quit();
    network.wait();
    return code;
}

#include "idle_floor.moc"
