#include "vakusercentercontrol.h"
#include "ui_vakusercentercontrol.h"

#include "accountformat.h"
#include "framedpage.h"
#include "frmmessagebox.h"
#include "griddelegatelayout.h"
#include "pageread.h"
#include "tiletable.h"
#include "vakoutflowcontrol.h"
#include "vakpaycontrol.h"
#include "vakuserinfocontrol.h"
#include "vakuserinfothread.h"
#include "xlsxworkbook.h"
#include "zubclock.h"
#include "zubcommon.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTableWidgetItem>

#include <cmath>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

enum BookColumn
{
    ColumnId = 0,
    ColumnNumber = 1,
    ColumnUserName = 2,
    ColumnAgent = 3,
    ColumnAmount = 4,
    ColumnType = 5,
    ColumnRemark = 6,
    ColumnTime = 7
};

// What one refresh of the summary brings.
struct Summary
{
    VakReportView report;
    bool reportLoaded = false;
    VakUserTodayCountView todayCount;
    bool todayCountLoaded = false;
};

// The balance asked once more when a refresh and the account poller disagreed on it.
struct Balance
{
    double amount = 0;
    bool read = false;
};

struct Books
{
    QList<VakBooksView> entries;
    bool loaded = false;
};

QDate today()
{
    return ZubClock::currentDateTime().date();
}

// The user name becomes part of a file name: it must not lead the save dialog elsewhere.
QString fileNamePart(QString text)
{
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return text;
}

} // namespace

VakUserCenterControl::VakUserCenterControl(QWidget *parent)
    : PQWidget(parent), ui(new Ui::VakUserCenterControl), summaryRead(new PageRead(this)), booksRead(new PageRead(this))
{
    ui->setupUi(this);
    // The summary's rows stand close enough to show whole, without scrolling, in the smallest
    // window the program allows.
    ui->verticalLayout_5->setSpacing(0);
    const QMargins margins = ui->verticalLayout_5->contentsMargins();
    ui->verticalLayout_5->setContentsMargins(margins.left(), 0, margins.right(), 0);
    setupTable();
    moneySymbol = tr("￥");
    ui->comboBoxStatus->hide();
    const QDate now = today();
    ui->dateEditStart->setDate(now.addDays(-1));
    ui->dateEditEnd->setDate(now);
}

VakUserCenterControl::~VakUserCenterControl()
{
    delete ui;
}

void VakUserCenterControl::setupTable()
{
    QTableWidget *table = ui->tableWidget;
    auto *delegate = new GridDelegateLayout(table);
    delegate->frameColor = QColor(28, 35, 41);
    table->setItemDelegate(delegate);
    table->verticalHeader()->setVisible(false);
    table->setColumnHidden(ColumnId, true);
    table->setColumnHidden(ColumnRemark, true);
    // The type column holds the entry's whole description ("订单202612122058280014结算(平)"), so
    // the columns follow their values; the time column takes the room that is left.
    TileTable::keepColumnsFitted(table,
                                 {{ColumnNumber, 100},
                                  {ColumnUserName, 150},
                                  {ColumnAgent, 150},
                                  {ColumnAmount, 170},
                                  {ColumnType, 100},
                                  {ColumnRemark, 150},
                                  {ColumnTime, 180}},
                                 ColumnTime);
    table->horizontalHeader()->setFixedHeight(38);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void VakUserCenterControl::afterShown()
{
    moneySymbol = ZubCommon::Instance->getCurrentMoneyTypeSimble();
    connect(ZubCommon::Instance, &ZubCommon::onCurrentMoneySimbleChanged, this,
            &VakUserCenterControl::onCurrentMoneySimbleChanged);
    connect(ZubCommon::Instance, &ZubCommon::serviceAnswered, this, &VakUserCenterControl::onServiceAnswering);
    connect(ZubCommon::Instance, &ZubCommon::userInfoSaved, this, &VakUserCenterControl::onUserInfoSaved);
    loadBooks();
    booksAsked = true;
}

void VakUserCenterControl::showEvent(QShowEvent *event)
{
    // The first show reads the list in afterShown; a later one reads again a list that did not come.
    if (booksAsked && !booksLoaded)
        loadBooks();
    PQWidget::showEvent(event);
}

void VakUserCenterControl::onServiceAnswering()
{
    if (!isVisible())
        return;
    if (!booksRead->noteServiceAnswered() && !booksLoaded)
        loadBooks();
    // Unlike the list, a refresh that fails is not made again for an answer that came while it
    // ran: its own request for today's figures is such an answer, also when its report fails.
    if (summaryFailed && !summaryRead->busy())
        refreshSummary();
}

void VakUserCenterControl::onUserInfoSaved()
{
    // The rows name the user as the account record does, and a workbook takes them as shown: a
    // nickname saved stands in every row from the save's answer on. The last row is the total.
    QTableWidget *table = ui->tableWidget;
    const QString userName = currentUserName();
    for (int i = 0; i + 1 < table->rowCount(); ++i) {
        if (QTableWidgetItem *item = table->item(i, ColumnUserName))
            item->setText(userName);
    }
    TileTable::fitColumns(table);
}

void VakUserCenterControl::logClick(const QString &button)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + button, VakLogUserOperation);
}

QString VakUserCenterControl::moneyText(double value) const
{
    const int decimals = value - std::floor(value) >= 0.000001 ? 2 : 0;
    return QStringLiteral("%1%2").arg(moneySymbol, QString::number(value, 'f', decimals));
}

QString VakUserCenterControl::currentUserName() const
{
    const VakUserInfoView user = ZubCommon::Instance->getUserInfo(false);
    return user.name.isEmpty() ? user.username : user.name;
}

QString VakUserCenterControl::rowNumberText(int number)
{
    QString text = QString::number(number);
    while (text.size() <= 4)
        text.prepend(QLatin1Char('0'));
    return QStringLiteral("M") + text.toUpper();
}

void VakUserCenterControl::refreshSummary()
{
    // A refresh under way brings the figures asked for; one that only asks the balance again
    // gives way to it.
    if (summaryRead->busy() && !balanceAskedAgain)
        return;
    balanceAskedAgain = false;
    ui->labelSummaryError->setText(QString());
    amountDuringRead = false;
    todayDuringRead = false;
    summaryRead->start(
        [] {
            Summary summary;
            summary.report = ZubCommon::Instance->getReport(QString(), QString(), &summary.reportLoaded);
            summary.todayCount = ZubCommon::Instance->getUserTodayCount(&summary.todayCountLoaded);
            return summary;
        },
        [this](const Summary &summary) {
            report = summary.report;
            reportLoaded = summary.reportLoaded;
            todayCount = summary.todayCount;
            todayCountLoaded = summary.todayCountLoaded;
            summaryFailed = !(reportLoaded && todayCountLoaded);
            // A balance the poller brought while the read ran may be newer or older than the
            // report's; when they differ, which one the service holds now is asked. Meanwhile
            // the poller's stays, as it was shown last.
            const bool balancesDiffer = reportLoaded && amountDuringRead && report.balance_today != pollerAmount;
            if (amountDuringRead)
                report.balance_today = pollerAmount;
            if (todayDuringRead)
                todayCount = pollerToday;
            // The poller reports a balance only when it changes, so it is told that the page now
            // shows one of its own: its next balance is shown even when it is the one it had.
            if (reportLoaded && !amountDuringRead)
                VakUserInfoThread::Instance->reportAmountAgain();
            showFundSummary();
            showTodaySummary();
            // Figures that did not come are no zeros of the account: what the page showed stays
            // (the figures of the last refresh, or the marks of figures not loaded yet), and the
            // user is told.
            ui->labelSummaryError->setText(reportLoaded && todayCountLoaded ? QString() : tr("刷新失败,请稍后重试"));
            if (balancesDiffer)
                askBalanceAgain();
        });
}

void VakUserCenterControl::askBalanceAgain()
{
    balanceAskedAgain = true;
    summaryRead->start(
        [] {
            Balance balance;
            balance.amount = ZubCommon::Instance->getUserAmount(&balance.read);
            return balance;
        },
        [this](const Balance &balance) {
            balanceAskedAgain = false;
            // Not answered: the poller's figure stays, the one it reported last.
            if (!balance.read)
                return;
            report.balance_today = balance.amount;
            ui->labelHYuE->setText(moneyText(balance.amount));
            VakUserInfoThread::Instance->reportAmountAgain();
        });
}

void VakUserCenterControl::showFundSummary()
{
    if (reportLoaded) {
        ui->labelHYuE->setText(moneyText(report.balance_today));
        ui->labelHYingKuiZongE->setText(moneyText(report.order_profit));
        ui->labelHRuJinZongE->setText(moneyText(report.income_total));
        ui->labelHChuJingZongE->setText(moneyText(report.pay_total));
        ui->labelHRuJinZongBi->setText(QString::number(report.income_times));
        ui->labelHChuJinZongBi->setText(QString::number(report.pay_times));
    }
    if (todayCountLoaded)
        ui->labelHKaiCuangZongE->setText(moneyText(todayCount.hold));
}

void VakUserCenterControl::showTodaySummary()
{
    if (!todayCountLoaded)
        return;
    ui->labelTJinRiYingKui->setText(moneyText(todayCount.profit));
    ui->labelTJinRiChiCuang->setText(QString::number(todayCount.count));
}

void VakUserCenterControl::loadBooks(bool anew)
{
    QString begin = ui->dateEditStart->date().toString(kDateFormat);
    QString end = ui->dateEditEnd->date().addDays(1).toString(kDateFormat);
    if (!ui->checkBoxStart->isChecked())
        begin = QStringLiteral("1990-01-01");
    if (!ui->CheckBoxEnd->isChecked())
        end = today().addDays(1).toString(kDateFormat);
    const QString query = begin + QLatin1Char('/') + end;
    if (!anew && booksRead->askAgain(query))
        return;
    const QString lastDay =
        ui->CheckBoxEnd->isChecked() ? ui->dateEditEnd->date().toString(kDateFormat) : today().toString(kDateFormat);
    const QString range =
        ui->checkBoxStart->isChecked() ? ui->dateEditStart->date().toString(kDateFormat) + tr("到") + lastDay : lastDay;

    // Until the list comes the page says it is reading: an empty table alone reads as "no entries".
    QTableWidget *table = ui->tableWidget;
    table->clearContents();
    table->setRowCount(0);
    table->setEnabled(false);
    ui->labelBooksError->setText(tr("正在查询,请稍候"));
    booksRead->start(
        query,
        [begin, end] {
            Books books;
            books.entries = ZubCommon::Instance->getBooks(begin, end, &books.loaded);
            return books;
        },
        [this, range](const Books &books) {
            booksRange = range;
            showBooks(books.entries, books.loaded);
        });
}

void VakUserCenterControl::showBooks(const QList<VakBooksView> &entries, bool loaded)
{
    booksLoaded = loaded;
    QTableWidget *table = ui->tableWidget;
    // A list that did not come is no fund flow without entries: the table stays empty and the
    // page says the query failed.
    ui->labelBooksError->setText(booksLoaded ? QString() : tr("查询失败,请稍后重试"));
    if (!entries.isEmpty()) {
        const QString userName = currentUserName();
        const int totalRow = entries.size();
        table->setRowCount(entries.size() + 1);
        double total = 0;
        for (int i = 0; i < entries.size(); ++i) {
            const VakBooksView &entry = entries.at(i);
            table->setItem(i, ColumnId, newCenteredItem(entry.id));
            table->setItem(i, ColumnNumber, newCenteredItem(rowNumberText(i + 1)));
            table->setItem(i, ColumnUserName, newCenteredItem(userName));
            table->setItem(i, ColumnAgent, newCenteredItem(QString()));
            table->setItem(i, ColumnAmount, newCenteredItem(moneySymbol + formatMoney(entry.amount)));
            table->setItem(i, ColumnType, newCenteredItem(entry.remark));
            table->setItem(i, ColumnRemark, newCenteredItem(entry.remark));
            table->setItem(
                i, ColumnTime,
                newCenteredItem(parseServerTime(entry.created).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
            total += entry.amount;
        }
        for (int c = ColumnId; c <= ColumnRemark; ++c)
            table->setItem(totalRow, c, newCenteredItem(QString()));
        table->item(totalRow, ColumnAgent)->setText(tr("合计："));
        table->item(totalRow, ColumnAmount)->setText(moneySymbol + formatMoney(total));
    }
    TileTable::fitColumns(table);
    table->setEnabled(true);
    if (booksRead->takeAnsweredMeanwhile() && !booksLoaded && isVisible())
        loadBooks(true);
}

void VakUserCenterControl::onCurrentMoneySimbleChanged()
{
    moneySymbol = ZubCommon::Instance->getCurrentMoneyTypeSimble();
}

void VakUserCenterControl::onAmountChanged(double amount)
{
    pollerAmount = amount;
    amountDuringRead = true;
    emit onRecvAmountChanged(amount);
    ui->labelHYuE->setText(moneyText(amount));
}

void VakUserCenterControl::onUserTodayInfoChange(int count, double bet, double profit, double hold)
{
    pollerToday.count = count;
    pollerToday.bet = bet;
    pollerToday.profit = profit;
    pollerToday.hold = hold;
    todayDuringRead = true;
    ui->labelTJinRiYingKui->setText(moneyText(profit));
    ui->labelTJinRiChiCuang->setText(QString::number(count));
}

void VakUserCenterControl::on_pushButtonRefreshA_clicked()
{
    logClick(ui->pushButtonRefreshA->objectName());
    refreshSummary();
}

void VakUserCenterControl::on_pushButtonRefreshB_clicked()
{
    logClick(ui->pushButtonRefreshB->objectName());
    refreshSummary();
}

void VakUserCenterControl::on_pushButton_clicked()
{
    logClick(ui->pushButton->objectName());
    loadBooks();
}

void VakUserCenterControl::on_checkBoxStart_clicked(bool checked)
{
    logClick(ui->checkBoxStart->objectName());
    ui->dateEditStart->setEnabled(checked);
}

void VakUserCenterControl::on_CheckBoxEnd_clicked(bool checked)
{
    logClick(ui->CheckBoxEnd->objectName());
    ui->dateEditEnd->setEnabled(checked);
}

void VakUserCenterControl::on_pushButtonPay_clicked()
{
    logClick(ui->pushButtonPay->objectName());
    execFramedPage<VakPayControl>();
}

void VakUserCenterControl::on_pushButtonOut_clicked()
{
    logClick(ui->pushButtonOut->objectName());
    // Balance changes reach the withdrawal page while it is open.
    execFramedPage<VakOutflowControl>([this](VakOutflowControl &page) {
        connect(this, &VakUserCenterControl::onRecvAmountChanged, &page, &VakOutflowControl::onUserAmountChanged);
        connect(&page, &VakOutflowControl::onOutflowInDoubt, this, [this] { loadBooks(true); });
    });
}

void VakUserCenterControl::on_pushButtonModifyInfo_clicked()
{
    logClick(ui->pushButtonModifyInfo->objectName());
    execFramedPage<VakUserInfoControl>();
    emit onModifyUserInfo();
}

void VakUserCenterControl::on_pushButtonExport_clicked()
{
    logClick(ui->pushButtonExport->objectName());
    // A workbook holds a fund flow the service gave, with its total. While the list is read, or
    // after its read failed, the table holds no such list: an empty workbook would read as a
    // range without entries. Asked again after the save dialog, since a read may start while it
    // is open.
    const auto refusedUnread = [this] {
        if (booksLoaded && !booksRead->busy())
            return false;
        auto *box = new frmMessageBox;
        box->SetMessage(booksRead->busy() ? tr("资金流水正在查询,请在查询完成后导出")
                                          : tr("资金流水未能读取,请重新查询后导出"),
                        frmMessageBox::Information);
        box->exec();
        return true;
    };
    if (refusedUnread())
        return;
    // The workbook is named for the range the list was read for, and its rows are taken with the
    // name: whatever the dates show now or is read while the dialog is open, both are of one range.
    const QString suggested =
        fileNamePart(currentUserName()) + tr("的资金流水(") + booksRange + QStringLiteral(").xlsx");

    // The table exactly as shown: visible columns only, in table order, empty cells left out.
    QTableWidget *table = ui->tableWidget;
    const int columnCount = table->horizontalHeader()->count();
    const int rowCount = table->rowCount();
    XlsxWorkbook book;
    QStringList headers;
    QList<int> columns;
    for (int c = 0; c < columnCount; ++c) {
        if (table->isColumnHidden(c))
            continue;
        const QTableWidgetItem *header = table->horizontalHeaderItem(c);
        headers << (header ? header->text() : QString());
        columns << c;
        book.setColumnWidth(columns.size(), table->columnWidth(c) / 6.5);
    }
    for (int k = 0; k < headers.size(); ++k)
        book.writeText(1, k + 1, headers.at(k));
    for (int r = 0; r < rowCount; ++r) {
        for (int k = 0; k < columns.size(); ++k) {
            const QTableWidgetItem *item = table->item(r, columns.at(k));
            if (!item)
                continue;
            const QString text = item->text();
            if (!text.isEmpty())
                book.writeText(r + 2, k + 1, text);
        }
    }

    if (exportFolder.isEmpty())
        exportFolder =
            QStandardPaths::locate(QStandardPaths::DesktopLocation, QString(), QStandardPaths::LocateDirectory);
    if (exportFolder.endsWith(QLatin1Char('/')))
        exportFolder.chop(1);

    QString fileName = QFileDialog::getSaveFileName(this, tr("导出"), exportFolder + QLatin1Char('/') + suggested,
                                                    tr("Excel 2007或以上(*.xlsx)"));
    if (fileName.isNull())
        return;
    exportFolder = fileName.left(fileName.lastIndexOf(QLatin1Char('/')));
    if (!fileName.toLower().endsWith(QLatin1String(".xlsx")))
        fileName += QStringLiteral(".xlsx");
    if (refusedUnread())
        return;

    if (book.saveAs(fileName))
        QMessageBox::information(this, tr("提示"), tr("导出完成"), QMessageBox::Ok, QMessageBox::NoButton);
    else
        QMessageBox::warning(this, tr("提示"),
                             tr("导出失败，未能写入文件：\n%1").arg(QDir::toNativeSeparators(fileName)),
                             QMessageBox::Ok, QMessageBox::NoButton);
}
