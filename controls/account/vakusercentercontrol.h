#ifndef VAKUSERCENTERCONTROL_H
#define VAKUSERCENTERCONTROL_H

#include "pqwidget.h"
#include "vakbooks.h"
#include "vakreport.h"
#include "vakusertodaycount.h"
#include "zubcontrols_global.h"

class PageRead;

namespace Ui {
class VakUserCenterControl;
}

// The user centre, second page of the main window: the fund summary from the account report
// and today's figures, buttons to deposit, withdraw and edit the personal details, and the
// fund flow of a date range with its total, which can be exported as an Excel workbook.
// Summary labels that nothing writes keep their form texts ("￥NA", "--"), and so do the others
// until their figures first come.
class ZUBCONTROLS_EXPORT VakUserCenterControl : public PQWidget
{
    Q_OBJECT
public:
    explicit VakUserCenterControl(QWidget *parent = nullptr);
    ~VakUserCenterControl() override;

    // Report and today's figures again; the main window calls it at each switch to the page.
    void refreshSummary();
    void afterShown() override;

protected:
    void showEvent(QShowEvent *event) override;

signals:
    void onModifyUserInfo();
    void onRecvAmountChanged(double amount);

public slots:
    void onCurrentMoneySimbleChanged();
    void on_pushButtonRefreshA_clicked();
    void on_pushButtonRefreshB_clicked();
    void on_pushButtonPay_clicked();
    void on_pushButtonOut_clicked();
    void on_pushButtonModifyInfo_clicked();
    void on_CheckBoxEnd_clicked(bool checked);
    void on_checkBoxStart_clicked(bool checked);
    void on_pushButton_clicked();
    void on_pushButtonExport_clicked();
    void onAmountChanged(double amount);
    void onUserTodayInfoChange(int count, double bet, double profit, double hold);

private:
    void setupTable();
    // Reads the balance alone, after a refresh and the account poller gave different ones.
    void askBalanceAgain();
    void showFundSummary();
    void showTodaySummary();
    // Reads the fund flow of the range chosen. A read of the same range under way is left to
    // answer, and another is made once it has (the list may have changed since it was asked
    // for); anew reads at once instead.
    void loadBooks(bool anew = false);
    void showBooks(const QList<VakBooksView> &entries, bool loaded);
    void onServiceAnswering();
    void onUserInfoSaved();
    QString moneyText(double value) const;
    QString currentUserName() const;
    static QString rowNumberText(int number);
    void logClick(const QString &button);

    Ui::VakUserCenterControl *ui;
    QString moneySymbol;
    VakUserTodayCountView todayCount;
    VakReportView report;
    // Whether the last load got the report and today's figures from the server.
    bool reportLoaded = false;
    bool todayCountLoaded = false;
    // The last refresh did not bring every figure: it is made again when the service answers.
    bool summaryFailed = false;
    // The account poller's newest figures, and whether they came while the summary was read:
    // the read's own may then be older, and the poller reports a balance only when it changes.
    double pollerAmount = 0;
    VakUserTodayCountView pollerToday;
    bool amountDuringRead = false;
    bool todayDuringRead = false;
    // The summary's read under way asks only the balance again.
    bool balanceAskedAgain = false;
    QString exportFolder;
    // The summary's and the fund flow's reads run off the window's thread.
    PageRead *summaryRead;
    PageRead *booksRead;
    // Whether the fund flow shown is the server's answer; until it is, the list is read again
    // at each show and when the service answers again.
    bool booksLoaded = false;
    bool booksAsked = false;
    // The range the list shown was read for, as a workbook's name gives it: the dates on screen
    // may have changed since without a query.
    QString booksRange;
};

#endif // VAKUSERCENTERCONTROL_H
