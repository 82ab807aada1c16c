// Every button and check box of the account pages that writes a usage record writes exactly
// one, "点击按钮" with "<page>:<button>", when clicked. Whatever a click opens (a page, a
// message box, a file dialog) is closed again at once.

#include "accounttestsupport.h"
#include "usagerecords.h"

#include <frmmessagebox.h>
#include <vakmodifypassworddialog.h>
#include <vakoutflowcontrol.h>
#include <vakpaycontrol.h>
#include <vakreportformscontrol.h>
#include <vakusercentercontrol.h>
#include <vakuserinfocontrol.h>
#include <vakversioncontrol.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

using namespace accounttest;

namespace {

// Maps a class name to a new page. An unknown name gives null, which clickIsRecorded's QVERIFY
// reports.
std::unique_ptr<QWidget> makePage(const QString &page)
{
    if (page == QLatin1String("VakModifyPasswordDialog"))
        return std::make_unique<VakModifyPasswordDialog>();
    if (page == QLatin1String("VakOutflowControl"))
        return std::make_unique<VakOutflowControl>();
    if (page == QLatin1String("VakPayControl"))
        return std::make_unique<VakPayControl>();
    if (page == QLatin1String("VakReportFormsControl"))
        return std::make_unique<VakReportFormsControl>();
    if (page == QLatin1String("VakUserCenterControl"))
        return std::make_unique<VakUserCenterControl>();
    if (page == QLatin1String("VakUserInfoControl"))
        return std::make_unique<VakUserInfoControl>();
    if (page == QLatin1String("VakVersionControl"))
        return std::make_unique<VakVersionControl>();
    return nullptr;
}

// Closes every modal window or pop-up as soon as it shows, while alive.
class CloseWhatOpens : public QObject
{
public:
    // Every 20 ms, the active pop-up is taken first, then the active modal widget. A modal dialog
    // opened by the click runs its own event loop, where this timer still fires. Dialogs are
    // rejected so their exec returns; other widgets are closed.
    CloseWhatOpens()
    {
        connect(&timer, &QTimer::timeout, this, [] {
            QWidget *w = QApplication::activePopupWidget();
            if (!w)
                w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        });
        timer.start(20);
    }

private:
    // The timer is a member, so the closing stops when the object is destroyed.
    QTimer timer;
};

} // namespace

class tst_AccountClickRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startLoggedIn(service)); }
    void cleanupTestCase() { service.stop(); }
    // Each row starts with no faults, scripted replies or logged requests, and with a preset
    // answer for the next message box.
    void init()
    {
        reset(service);
        frmMessageBox::setNextAnswer(1);
    }
    void clickIsRecorded_data();
    void clickIsRecorded();

private:
    Service service;
};

// One row per page and button, named "Page:button", e.g. "VakPayControl:pushButtonFinish".
void tst_AccountClickRecords::clickIsRecorded_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    const QList<QPair<QString, QStringList>> pages = {
        {QStringLiteral("VakModifyPasswordDialog"), {"pushButtonOK", "pushButtonCancel"}},
        {QStringLiteral("VakOutflowControl"), {"pushButtonOK", "pushButtonCancel", "pushButtonFinish"}},
        {QStringLiteral("VakPayControl"), {"pushButtonOK", "pushButtonCancel", "pushButtonFinish"}},
        {QStringLiteral("VakReportFormsControl"), {"pushButtonOK", "pushButtonCancel"}},
        {QStringLiteral("VakUserCenterControl"),
         {"pushButtonRefreshA", "pushButtonRefreshB", "pushButton", "checkBoxStart", "CheckBoxEnd", "pushButtonPay",
          "pushButtonOut", "pushButtonModifyInfo", "pushButtonExport"}},
        {QStringLiteral("VakUserInfoControl"), {"pushButtonSaveinfo", "pushButtonModifyPassword", "pushCancel"}},
        {QStringLiteral("VakVersionControl"), {"pushButtonOK"}},
    };
    for (const auto &page : pages)
        for (const QString &button : page.second)
            QTest::newRow(qPrintable(page.first + QLatin1Char(':') + button)) << page.first << button;
}

// The closer exists before the click, so whatever the click opens is closed without blocking the
// test. click() runs the slot synchronously, and the record is counted after it returns.
void tst_AccountClickRecords::clickIsRecorded()
{
    QFETCH(QString, page);
    QFETCH(QString, button);
    std::unique_ptr<QWidget> widget = makePage(page);
    QVERIFY(widget);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QVERIFY(readsDone(widget.get())); // buttons that wait for the page's read are off until it is in
    auto *target = widget->findChild<QAbstractButton *>(button);
    QVERIFY2(target, qPrintable(button));
    QVERIFY(target->isEnabled());
    CloseWhatOpens closer;
    UsageRecords records;
    target->click();
    // Exactly one record of that type with "Page:button" is accepted. On failure, every record is
    // printed.
    QVERIFY2(records.count(QStringLiteral("点击按钮"), page + QLatin1Char(':') + button) == 1,
             qPrintable(records.all()));
}

QTEST_MAIN(tst_AccountClickRecords)
#include "tst_accountclickrecords.moc"
