// A reference for bench_idle: the least a Qt program on the same display pays for a screen of
// live prices. One full-HD window holds a plain QTableWidget of eight instruments; every 320 ms
// (the price poller's pass) five price cells get a new text, about the sixteen price changes a
// second the simulated market makes. No network, no chart, no style sheets. What this costs
// on a machine is the floor under the client's own idle figure there.
//
//   idle_floor [seconds=0: until killed]

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *table = new QTableWidget(8, 3, &window);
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
    QObject::connect(&prices, &QTimer::timeout, [&] {
        ++pass;
        for (int k = 0; k < 5; ++k) {
            const int row = (pass * 5 + k) % table->rowCount();
            table->item(row, 1)->setText(QString::number(1.0 + 0.00001 * ((pass * 7 + k * 13) % 1000), 'f', 5));
        }
    });
    prices.start(320);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QApplication::quit);
    return app.exec();
}
