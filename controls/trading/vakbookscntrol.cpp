#include "vakbookscntrol.h"
#include "ui_vakbookscntrol.h"

#include "accountformat.h"
#include "tiletable.h"
#include "vakdingdanthread.h"
#include "zubclock.h"
#include "zubcommon.h"

#include <QHeaderView>

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

VakBooksCntrol::VakBooksCntrol(QWidget *parent) : PQWidget(parent), ui(new Ui::VakBooksCntrol)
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
    connect(ZubCommon::Instance, &ZubCommon::onHttpConnectTypeChanged, this, &VakBooksCntrol::onServiceAnswering);
}

void VakBooksCntrol::onServiceAnswering(int vakApiType, bool connected)
{
    if (vakApiType == 0 && connected && !booksLoaded && isVisible())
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
    QTableWidget *t = ui->tableWidget;
    t->clearContents();
    t->setRowCount(0);
    t->setEnabled(false);
    const QList<VakBooksView> books = ZubCommon::Instance->getBooks(begin, end, &booksLoaded);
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
}
