/*
 * Runs the bottom tab area of the trading page. One stack holds an orders page, shared by the
 * positions, today's deals and history tabs with different status filters, and a news page. A bar
 * holds the tab buttons, a search bar and a pager. switchControl sets the tab, the search bar's
 * contents and the page reload. The fund-flow tab loads nothing itself and emits
 * onSearchCondictionChange. Orders and fund flow keep separate date ranges and check states in one
 * set of date edits. placeSearchBar moves the search bar to a second line when the bar is too
 * narrow.
 */
#include "quorinbtmcontrol.h"
#include "ui_quorinbtmcontrol.h"

#include "pqpushbutton.h"
#include "vakcichuandancontrol.h"
#include "vaknewslistcontrol.h"
#include "zubclock.h"
#include "zubcommon.h"

#include <QComboBox>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {
// Format of the dates sent with an orders search.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// The height the form gives the bar of tabs, search and pager.
constexpr int kBarHeight = 50;
// The least a page of the stack keeps on a low window: a table's header (38 px, with the
// frame); its rows show as far as the trading page above leaves room.
constexpr int kTableFloor = 38 + 2;
} // namespace

// The two pages are created before initTabs, which adds them to the stack and switches to
// positions, which reloads the orders at once.
QuorinBtmControl::QuorinBtmControl(QWidget *parent) : QWidget(parent), ui(new Ui::QuorinBtmControl)
{
    ui->setupUi(this);
    orders = new VakCiChuanDanControl;
    news = new VakNewsListControl;
    // The pager's page field and page count follow the orders page.
    connect(orders, &VakCiChuanDanControl::onPagesChanged, this, &QuorinBtmControl::onPagesChange);
    connect(orders, &VakCiChuanDanControl::onCurrentPageChanged, this, &QuorinBtmControl::onCurrentPageChanged);
    // The stack is as low as the page it shows allows, not as its tallest page (the account
    // form): on a low window the trading page above needs the height for its order panel.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, [this] {
        QWidget *page = ui->stackedWidget->currentWidget();
        // For example, a table page with minimum 0 and hint 30 gets the floor of 40.
        const int need = page ? std::max(page->minimumHeight(), page->minimumSizeHint().height()) : 0;
        ui->stackedWidget->setMinimumHeight(std::max(kTableFloor, need));
    });
    // The search lists are never squeezed below their longest item ("所有状态" cut to "所有状"
    // at a middle window width): the bar takes a second line instead.
    for (QComboBox *list :
         {static_cast<QComboBox *>(ui->comboBoxAsset), static_cast<QComboBox *>(ui->comboBoxStatus)}) {
        // Polishing first lets the style and font be final before anything is measured.
        list->ensurePolished();
        QStyleOptionComboBox opt;
        opt.initFrom(list);
        // A trial width of 200 px measures what the combo box spends outside its text field. If
        // the field is 170 px wide, the frame and arrow take 30 px, so a longest item of 56 px
        // gives a minimum of 30 + 56 + 4 = 90.
        opt.rect = QRect(0, 0, 200, list->sizeHint().height());
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
        int longest = 0;
        for (int i = 0; i < list->count(); ++i)
            longest = std::max(longest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        // The form's own minimum is never lowered.
        list->setMinimumWidth(std::max(list->minimumWidth(), opt.rect.width() - field.width() + longest + 4));
    }
    initTabs();
    // Orders search today only; fund flow covers the two days before today and today.
    const QDate today = ZubClock::currentDateTime().date();
    ordersBegin = today;
    ordersEnd = today;
    booksBegin = today.addDays(-2);
    booksEnd = today;
    updateSearchBar();
}

QuorinBtmControl::~QuorinBtmControl()
{
    delete ui;
}

PQPushButton *QuorinBtmControl::createTabButton(const QString &text, FormBtnTypes kind)
{
    // The kind kept in value is what onButtonClick switches to.
    auto *button = new PQPushButton;
    button->setMinimumSize(72, 23);
    button->setText(text);
    button->value = kind;
    return button;
}

PQPushButton *QuorinBtmControl::createIconTabButton(const QString &text, FormBtnTypes kind, const QString &iconPath)
{
    PQPushButton *button = createTabButton(text, kind);
    button->setIcon(QIcon(iconPath));
    return button;
}

int QuorinBtmControl::pageIndexOf(FormBtnTypes kind) const
{
    // A kind with no page maps to -1.
    return pages.value(kind, -1);
}

void QuorinBtmControl::initTabs()
{
    // Today's deals and history map to the orders page's index and add only a button; the page
    // enters the stack once.
    const int index = addPage(FormBtnPositions, tr("持仓单"), orders, true);
    addTabButton(FormBtnTodayDeals, tr("当天成交"), index, true);
    addTabButton(FormBtnHistoryOrders, tr("历史订单"), index, true);
    addPage(FormBtnNotices, tr("公告"), news, true);
    switchControl(FormBtnPositions);
}

int QuorinBtmControl::addPage(FormBtnTypes kind, const QString &text, QWidget *page, bool withButton)
{
    // The stack's count before adding is the index the new page gets.
    const int index = ui->stackedWidget->count();
    if (withButton) {
        PQPushButton *button = createTabButton(text, kind);
        tabs.append(button);
        ui->horizontalLayoutButtons->addWidget(button, 0);
        button->minWidth = 80;
        button->minHeight = 40;
        connect(button, &QPushButton::clicked, this, &QuorinBtmControl::onButtonClick);
    }
    ui->stackedWidget->addWidget(page);
    pages.insert(kind, index);
    return index;
}

int QuorinBtmControl::addTabButton(FormBtnTypes kind, const QString &text, int pageIndex, bool withButton)
{
    if (withButton) {
        PQPushButton *button = createTabButton(text, kind);
        tabs.append(button);
        ui->horizontalLayoutButtons->addWidget(button, 0);
        button->setFixedSize(140, 40);
        connect(button, &QPushButton::clicked, this, &QuorinBtmControl::onButtonClick);
    }
    // A kind mapped again takes the new index.
    pages.insert(kind, pageIndex);
    return pageIndex;
}

void QuorinBtmControl::onButtonClick(bool checked)
{
    Q_UNUSED(checked)
    if (auto *button = qobject_cast<PQPushButton *>(sender()))
        switchControl(button->value);
}

void QuorinBtmControl::onPageButtonClicked(bool checked)
{
    Q_UNUSED(checked)
}

void QuorinBtmControl::selectTab(FormBtnTypes kind)
{
    // Only the button whose kind matches shows as selected. A kind with no page changes the
    // buttons but leaves the stack where it was.
    for (PQPushButton *button : qAsConst(tabs))
        button->SetSelected(button->value == kind);
    const auto found = pages.constFind(kind);
    if (found != pages.constEnd())
        ui->stackedWidget->setCurrentIndex(found.value());
}

void QuorinBtmControl::setPagerVisible(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->pushButtonFirstPage), static_cast<QWidget *>(ui->pushButtonPrePage),
                       static_cast<QWidget *>(ui->lineEditCurrentPage), static_cast<QWidget *>(ui->label),
                       static_cast<QWidget *>(ui->labelPages), static_cast<QWidget *>(ui->pushButtonNextPage),
                       static_cast<QWidget *>(ui->pushButtonLastPage)})
        w->setVisible(visible);
}

void QuorinBtmControl::switchControl(FormBtnTypes kind)
{
    // current must be set first: selectTab and updateSearchBar both read it.
    current = kind;
    selectTab(kind);
    QString label;
    // The pager shows by default; fund flow and notices hide it again below.
    setPagerVisible(true);
    switch (kind) {
    case FormBtnPositions:
        ui->widgetSearchOp->setVisible(false);
        // Positions and today's deals restore the last real play type. History keeps whatever play
        // type the orders page has.
        orders->setPlayType(savedPlayType);
        orders->setStatusFilter({0, 1, 11, 12});
        orders->setListKind(VakCiChuanDanControl::ListPositions);
        orders->setTodayOnly(false);
        orders->reload(true);
        break;
    case FormBtnTodayDeals:
        ui->widgetSearchOp->setVisible(false);
        orders->setPlayType(savedPlayType);
        orders->setStatusFilter({110, 120});
        orders->setListKind(VakCiChuanDanControl::ListTodayDeals);
        orders->setTodayOnly(true);
        orders->reload(true);
        break;
    case FormBtnHistoryOrders:
        ui->widgetSearchOp->setVisible(true);
        updateSearchBar();
        orders->setStatusFilter({-1, 0, 1, 11, 12, 110, 120});
        orders->setListKind(VakCiChuanDanControl::ListHistory);
        orders->setTodayOnly(false);
        orders->reload(true);
        break;
    case FormBtnFundFlow:
        ui->widgetSearchOp->setVisible(true);
        updateSearchBar();
        // Only fund flow shows a title; every other tab clears it.
        label = tr("资金流水");
        setPagerVisible(false);
        emitBooksSearch();
        break;
    case FormBtnNotices:
        ui->widgetSearchOp->setVisible(false);
        setPagerVisible(false);
        news->loadNews();
        break;
    default:
        // Assets, deposit and account leave the search bar as it was.
        break;
    }
    ui->labelShowingControl->setText(label);
    // Placement comes after the visibility changes above, because it measures only visible
    // widgets.
    placeSearchBar();
}

void QuorinBtmControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSearchBar();
}

void QuorinBtmControl::placeSearchBar()
{
    // Beside the tabs and the pager the search bar needs a wide window; in a narrow one (the
    // smallest the program allows) it takes a second line of the bar instead of squeezing its
    // dates and lists to a few characters.
    QGridLayout *bar = ui->gridLayoutbuttons;
    QWidget *search = ui->widgetSearchOp;
    // The width the bar needs on one line is its margins, the tab buttons and each visible widget
    // at its larger minimum.
    int need = bar->contentsMargins().left() + bar->contentsMargins().right() +
               ui->horizontalLayoutButtons->minimumSize().width();
    for (QWidget *w :
         {static_cast<QWidget *>(ui->labelShowingControl), search, static_cast<QWidget *>(ui->pushButtonFirstPage),
          static_cast<QWidget *>(ui->pushButtonPrePage), static_cast<QWidget *>(ui->lineEditCurrentPage),
          static_cast<QWidget *>(ui->label), static_cast<QWidget *>(ui->labelPages),
          static_cast<QWidget *>(ui->pushButtonNextPage), static_cast<QWidget *>(ui->pushButtonLastPage)}) {
        // Visibility relative to this control lets the measurement work while the tab area itself
        // is still hidden.
        if (w->isVisibleTo(this))
            need += std::max(w->minimumSizeHint().width(), w->minimumWidth());
    }
    const QMargins outer = layout()->contentsMargins();
    // Only a visible search bar ever wraps.
    const bool wrap = search->isVisibleTo(this) && need > width() - outer.left() - outer.right();
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    bar->getItemPosition(bar->indexOf(search), &row, &column, &rowSpan, &columnSpan);
    // Already on the right line, so nothing moves; a resize that changes nothing does no relayout.
    if (wrap == (row == 1))
        return;
    bar->removeWidget(search);
    if (wrap)
        bar->addWidget(search, 1, 0, 1, bar->columnCount());
    else
        bar->addWidget(search, 0, 4);
    // The bar's form height holds one line; two need their own.
    ui->frameBtns->setMinimumHeight(wrap ? std::max(kBarHeight, bar->minimumSize().height()) : kBarHeight);
}

void QuorinBtmControl::setPlayType(int playType)
{
    // -1 reaches the orders page but is not saved, so positions and today's deals later restore
    // the last real play type.
    if (playType != -1)
        savedPlayType = playType;
    orders->setPlayType(playType);
}

void QuorinBtmControl::refreshCurrentTab(bool force)
{
    Q_UNUSED(force)
    selectTab(current);
    if (current == FormBtnPositions || current == FormBtnTodayDeals || current == FormBtnHistoryOrders) {
        // The play type is restored before reloading so the list matches it.
        orders->restorePlayType();
        orders->reload(true);
    }
}

void QuorinBtmControl::updateSearchBar()
{
    // Fund flow shows only the two dates, and its own range and check states are loaded into the
    // shared date edits.
    const bool books = current == FormBtnFundFlow;
    const QDate begin = books ? booksBegin : ordersBegin;
    const QDate end = books ? booksEnd : ordersEnd;
    const bool startChecked = books ? booksStartChecked : ordersStartChecked;
    const bool endChecked = books ? booksEndChecked : ordersEndChecked;
    ui->checkBoxStart->setVisible(!books);
    ui->CheckBoxEnd->setVisible(!books);
    ui->comboBoxAsset->setVisible(!books);
    ui->comboBoxStatus->setVisible(!books);
    ui->dateEditStart->setDate(begin);
    ui->dateEditEnd->setDate(end);
    ui->dateEditStart->setEnabled(startChecked);
    ui->dateEditEnd->setEnabled(endChecked);
    ui->checkBoxStart->setChecked(startChecked);
    ui->CheckBoxEnd->setChecked(endChecked);
}

QList<int> QuorinBtmControl::resultFilter(int statusIndex)
{
    // Status list index 1 sends {1}, 2 sends {-1}, 3 sends {0}; any other index sends an empty
    // list.
    switch (statusIndex) {
    case 1:
        return {1};
    case 2:
        return {-1};
    case 3:
        return {0};
    default:
        return {};
    }
}

void QuorinBtmControl::logClick(const QString &buttonName)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QStringLiteral(":") + buttonName,
                                    VakLogUserOperation);
}

void QuorinBtmControl::on_pushButton_clicked()
{
    logClick(ui->pushButton->objectName());
    const QDate start = ui->dateEditStart->date();
    const QDate end = ui->dateEditEnd->date();
    // Index 0 of the asset list sends no asset; other items carry the asset id added in
    // on_comboxAsset_showpopup.
    QString asset;
    if (ui->comboBoxAsset->currentIndex() > 0)
        asset = ui->comboBoxAsset->currentData().toString();
    const QList<int> win = resultFilter(ui->comboBoxStatus->currentIndex());
    // Fund flow keeps only the two dates and ignores the checkboxes, asset and status.
    if (current == FormBtnFundFlow) {
        booksBegin = start;
        booksEnd = end;
        emitBooksSearch();
        return;
    }
    ordersBegin = start;
    ordersEnd = end;
    // The end is sent exclusive: the day after the chosen one.
    const QString beginText = ui->checkBoxStart->isChecked() ? start.toString(kDateFormat) : QString();
    // An unchecked box sends a null text for that bound. A chosen end day D is sent as D + 1, so D
    // itself is included.
    const QString endText = ui->CheckBoxEnd->isChecked() ? end.addDays(1).toString(kDateFormat) : QString();
    orders->setSearchCondition(beginText, endText, win, asset);
    orders->reload(true);
}

void QuorinBtmControl::emitBooksSearch()
{
    // The books range is sent with the same exclusive end, the day after booksEnd.
    emit onSearchCondictionChange(booksBegin, booksEnd.addDays(1), 1, 1);
}

void QuorinBtmControl::goToPage(int target)
{
    const int count = orders->getPageCount();
    // The target is kept within 1 and the page count. For example, with 5 pages a target of 7
    // becomes 5 and 0 becomes 1; a count of 0 ends at 0.
    if (target <= 0)
        target = 1;
    if (target > count)
        target = count;
    orders->setPageIndex(target);
    // Paging reloads with false, while tab switches and searches pass true.
    orders->reload(false);
}

void QuorinBtmControl::on_pushButtonFirstPage_clicked()
{
    logClick(ui->pushButtonFirstPage->objectName());
    goToPage(1);
}

void QuorinBtmControl::on_pushButtonPrePage_clicked()
{
    logClick(ui->pushButtonPrePage->objectName());
    // From page 1 this asks for 0, which the clamp turns back into 1.
    goToPage(orders->getPageIndex() - 1);
}

void QuorinBtmControl::on_pushButtonNextPage_clicked()
{
    logClick(ui->pushButtonNextPage->objectName());
    goToPage(orders->getPageIndex() + 1);
}

void QuorinBtmControl::on_pushButtonLastPage_clicked()
{
    logClick(ui->pushButtonLastPage->objectName());
    goToPage(orders->getPageCount());
}

void QuorinBtmControl::on_checkBoxStart_clicked(bool checked)
{
    ui->dateEditStart->setEnabled(checked);
}

void QuorinBtmControl::on_CheckBoxEnd_clicked(bool checked)
{
    ui->dateEditEnd->setEnabled(checked);
}

void QuorinBtmControl::on_comboxAsset_showpopup()
{
    // The assets are added on the first popup, while only the first item exists; later popups
    // reuse them.
    if (ui->comboBoxAsset->count() <= 1) {
        const QList<VakAssetView> assets = ZubCommon::Instance->getAssetViewList();
        for (const VakAssetView &asset : assets)
            ui->comboBoxAsset->addItem(asset.name, asset._id);
    }
    ui->comboBoxAsset->repaint();
    ui->comboBoxAsset->RefreshPopup();
}

void QuorinBtmControl::onOrderBuy()
{
    orders->onOrderBuy();
}

void QuorinBtmControl::onCurrentPageChanged(int cPage)
{
    ui->lineEditCurrentPage->setText(QString::number(cPage));
}

void QuorinBtmControl::onPagesChange(int pageCount)
{
    ui->labelPages->setText(QString::number(pageCount));
}

void QuorinBtmControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The popup hook is connected once, on the first show, so later shows never connect it twice.
    if (!firstShow)
        return;
    firstShow = false;
    connect(ui->comboBoxAsset, &PQCombox::onShowPopup, this, &QuorinBtmControl::on_comboxAsset_showpopup);
}
