// The column fitter of the bottom area's tables: it refits when the table is resized, and leaves
// the table alone once the table is being destroyed (its viewport still delivers events then).

#include <tiletable.h>

#include <QHeaderView>
#include <QResizeEvent>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {
// Sends the viewport a resize from inside its own destruction, as the last events a table's
// children deliver come while the table itself is already being taken down.
class ResizeOnDestruction : public QObject
{
public:
    ResizeOnDestruction(QWidget *viewport, bool *destroying)
        : QObject(viewport), m_viewport(viewport), m_destroying(destroying)
    {
    }
    ~ResizeOnDestruction() override
    {
        *m_destroying = true;
        QResizeEvent resize(QSize(640, 200), m_viewport->size());
        QCoreApplication::sendEvent(m_viewport, &resize);
    }

private:
    QWidget *m_viewport;
    bool *m_destroying;
};

std::unique_ptr<QTableWidget> fittedTable()
{
    auto table = std::make_unique<QTableWidget>(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, TileTable::centredItem(QStringLiteral("2016-07-08 10:00:%1").arg(r)));
    TileTable::setup(table.get());
    TileTable::keepColumnsFitted(table.get(), {{0, 60}, {1, 60}}, 2);
    table->resize(400, 200);
    table->show();
    return table;
}
} // namespace

class tst_TileTable : public QObject
{
    Q_OBJECT

private slots:
    void refitsWhenResized()
    {
        auto table = fittedTable();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        table->resize(700, 200);
        // The stretching column takes the new room: the columns fill the wider viewport.
        QTRY_COMPARE_WITH_TIMEOUT(table->columnWidth(0) + table->columnWidth(1) + table->columnWidth(2),
                                  table->viewport()->width(), 30000);
        QVERIFY(table->viewport()->width() > 600);
    }

    void leavesATableBeingDestroyedAlone()
    {
        auto table = fittedTable();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        bool destroying = false;
        int resizedWhileDestroyed = 0;
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this,
                [&] { resizedWhileDestroyed += destroying ? 1 : 0; });
        new ResizeOnDestruction(table->viewport(), &destroying);
        // Narrower than the fitter keeps it, so a fit would widen it again.
        table->setColumnWidth(0, 5);
        table.reset();
        QVERIFY(destroying);
        QCOMPARE(resizedWhileDestroyed, 0);
    }
};

QTEST_MAIN(tst_TileTable)
#include "tst_tiletable.moc"
