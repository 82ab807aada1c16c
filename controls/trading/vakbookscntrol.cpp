#include "vakbookscntrol.h"
#include "ui_vakbookscntrol.h"

#include "accountformat.h"
#include "pageread.h"
#include "tiletable.h"
#include "vakdingdanthread.h"
#include "zubclock.h"
#include "zubcommon.h"

#include <QHeaderView>

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

struct Books
{
    QList<VakBooksView> entries;
    bool loaded = false;
};
} // namespace

VakBooksCntrol::VakBooksCntrol(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakBooksCntrol), booksRead(new PageRead(this))
{
    ui->setupUi(this);
    const QDate today = ZubClock::currentDateTime().date();
    begin = today.addDays(-1).toString(kDateFormat);
    end = today.toString(kDateFormat);
    QTableWidget *t = ui->tableWidget;
    TileTable::setup(t);
    t->setColumnHidden(0, true);
    t->setColumnHidden(1, true);
    // Amounts and times are shown whole in whatever font the table gets; the description
    // ("订单202612122058280014结算(平)") takes the room that is left, and more when it needs it.
    TileTable::keepColumnsFitted(t, {{2, 140}, {3, 140}, {4, 170}}, 5, {{4, QStringLiteral("0000-00-00 00:00:00")}});
}

VakBooksCntrol::~VakBooksCntrol()
{
    delete ui;
}

QTableWidget *VakBooksCntrol::table() const
{
    return ui->tableWidget;
}

void VakBooksCntrol::afterShown()
{
    connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &VakBooksCntrol::onServiceAnswering);
}

void VakBooksCntrol::onServiceAnswering()
{
    if (isVisible() && !booksRead->noteServiceAnswered() && !booksLoaded)
        loadBooks();
}

void VakBooksCntrol::setBegin(const QString &text)
{
    begin = text;
}

void VakBooksCntrol::setEnd(const QString &text)
{
    end = text;
}

QString VakBooksCntrol::formatMoney(double value)
{
    return ::formatMoney(value);
}

void VakBooksCntrol::onSearchCondictionChange(QDate beginDate, QDate endDate, int pageSize, int pageIndex)
{
    Q_UNUSED(pageSize)
    Q_UNUSED(pageIndex)
    begin = beginDate.toString(kDateFormat);
    end = endDate.toString(kDateFormat);
    loadBooks();
}

void VakBooksCntrol::loadBooks()
{
    // The same range on its way already is read once more after it, since the list may have
    // changed since it was asked for; meanwhile the page keeps saying that it reads.
    const QString query = begin + QLatin1Char('/') + end;
    if (booksRead->askAgain(query))
        return;
    QTableWidget *t = ui->tableWidget;
    t->clearContents();
    t->setRowCount(0);
    t->setEnabled(false);
    // Until the list comes the page says it is reading: an empty table alone reads as "no entries".
    ui->labelError->setText(tr("正在查询,请稍候"));
    ui->labelError->setVisible(true);
    const QString from = begin, to = end;
    booksRead->start(
        query,
        [from, to] {
            Books books;
            books.entries = ZubCommon::Instance->getBooks(from, to, &books.loaded);
            return books;
        },
        [this](const Books &books) { showBooks(books.entries, books.loaded); });
}

void VakBooksCntrol::showBooks(const QList<VakBooksView> &books, bool loaded)
{
    booksLoaded = loaded;
    QTableWidget *t = ui->tableWidget;
    // A list that did not come is no range without entries.
    ui->labelError->setText(booksLoaded ? QString() : tr("查询失败,请稍后重试"));
    ui->labelError->setVisible(!booksLoaded);
    t->setRowCount(books.size());
    for (int row = 0; row < books.size(); ++row) {
        const VakBooksView &b = books.at(row);
        t->setItem(row, 0, TileTable::centredItem(b.id));
        t->setItem(row, 1, TileTable::centredItem(QString::number(b.type)));
        t->setItem(row, 2, TileTable::centredItem(formatMoney(b.amount)));
        t->setItem(row, 3, TileTable::centredItem(formatMoney(b.balance)));
        t->setItem(row, 4,
                   TileTable::centredItem(VakDingDanThread::formatServerTime(
                       b.created, QStringLiteral("yyyy-MM-dd hh:mm:ss"), VakDingDanThread::ServerTimeFormat)));
        t->setItem(row, 5, TileTable::centredItem(b.remark));
    }
    TileTable::fitColumns(t);
    t->setEnabled(true);
    if (booksRead->takeAnsweredMeanwhile() && !booksLoaded && isVisible()) {
        loadBooks();
    }
}
