#ifndef QUORINBTMCONTROL_H
#define QUORINBTMCONTROL_H

#include "zubcontrols_global.h"

#include "vaktypes.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class PQPushButton;
class VakCiChuanDanControl;
class VakNewsListControl;

namespace Ui {
class QuorinBtmControl;
}

// The tab area under the trading screen: a row of tab buttons, the title of the current
// page, a search bar, a pager and a stack of pages. Its own tabs are positions, today's deals
// and history orders (all shown by the one orders table with different queries) and the
// notices; the main window adds its asset, fund-flow, deposit and account pages without tab
// buttons and switches to them from its own menu. Pages are identified by FormBtnTypes.
class ZUBCONTROLS_EXPORT QuorinBtmControl : public QWidget
{
    Q_OBJECT

public:
    explicit QuorinBtmControl(QWidget *parent = nullptr);
    ~QuorinBtmControl() override;

    // Adds the page to the stack under kind, with a tab button when asked; the page's index.
    int addPage(FormBtnTypes kind, const QString &text, QWidget *page, bool withButton);
    // A further kind for an existing page; returns pageIndex.
    int addTabButton(FormBtnTypes kind, const QString &text, int pageIndex, bool withButton);
    // A tab button whose text goes with an icon; nothing in the client uses one yet.
    PQPushButton *createIconTabButton(const QString &text, FormBtnTypes kind, const QString &iconPath);
    // The stack index of a kind's page, -1 when it has none.
    int pageIndexOf(FormBtnTypes kind) const;

    // Shows the page of that kind and sets its query.
    void switchControl(FormBtnTypes kind);
    // The trading screen's play type; -1 (all modes) is passed on but not remembered.
    void setPlayType(int playType);
    // Re-selects the current tab; the order tabs restore their play type and query again.
    void refreshCurrentTab(bool force = false);

    FormBtnTypes currentKind() const { return current; }
    // Reads the fund flow again when its tab is the one shown (another tab reads it when chosen).
    void reloadFundFlow()
    {
        if (current == FormBtnFundFlow)
            emitBooksSearch();
    }
    VakCiChuanDanControl *ordersTable() const { return orders; }
    VakNewsListControl *newsTable() const { return news; }
    QList<PQPushButton *> tabButtons() const { return tabs; }

    // The result-filter item of the status box as the win values of the order query.
    static QList<int> resultFilter(int statusIndex);

    // Fills the asset box on the first opening of its list (connected at the first show).
    void on_comboxAsset_showpopup();

signals:
    void onSearchCondictionChange(QDate begin, QDate end, int pageSize, int pageIndex);
    void onChangeControl(FormBtnTypes typs);

public slots:
    void onOrderBuy();
    void onButtonClick(bool checked);
    void onPageButtonClicked(bool checked);
    void onCurrentPageChanged(int cPage);
    void onPagesChange(int pages);

private slots:
    void on_pushButtonFirstPage_clicked();
    void on_pushButtonPrePage_clicked();
    void on_pushButtonNextPage_clicked();
    void on_pushButtonLastPage_clicked();
    void on_pushButton_clicked();
    void on_checkBoxStart_clicked(bool checked);
    void on_CheckBoxEnd_clicked(bool checked);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSearchBar();
    PQPushButton *createTabButton(const QString &text, FormBtnTypes kind);
    void initTabs();
    void selectTab(FormBtnTypes kind);
    void setPagerVisible(bool visible);
    void updateSearchBar();
    void emitBooksSearch();
    void logClick(const QString &buttonName);
    void goToPage(int target);

    Ui::QuorinBtmControl *ui;
    bool firstShow = true;
    QList<PQPushButton *> tabs;
    QMap<FormBtnTypes, int> pages;
    VakCiChuanDanControl *orders;
    VakNewsListControl *news;
    FormBtnTypes current = FormBtnPositions;
    int savedPlayType = -1;
    QDate ordersBegin;
    QDate ordersEnd;
    QDate booksBegin;
    QDate booksEnd;
    // The check boxes return to these on every switch; the user's clicks only last until then.
    bool ordersStartChecked = false;
    bool ordersEndChecked = true;
    bool booksStartChecked = true;
    bool booksEndChecked = true;
};

#endif // QUORINBTMCONTROL_H
