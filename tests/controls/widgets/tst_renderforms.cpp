// Every form of the widget kit rendered with the application style sheet and Qt's Chinese
// translation, as the start-up program applies them, and checked for readability. With
// ZUB_RENDER_DIR set the pictures are kept there as kit-<form>.png.

#include "basedialog.h"
#include "comfirmorderform.h"
#include "dialog.h"
#include "frmmessagebox.h"
#include "griddelegatelayout.h"
#include "messagecontrol.h"
#include "notifydialog.h"
#include "pnumlabel.h"
#include "pqpushbutton.h"
#include "pqwidget.h"
#include "rmblabel.h"
#include "vakassetinfocontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTranslator>
#include <QVBoxLayout>

#include <QtTest>

#include "readabilitycheck.h"

#include <memory>

namespace {

using Form = std::unique_ptr<QWidget>;

// The password field gets text in password mode, so its echo characters are part of the rendered
// picture.
PQWidget *samplePage()
{
    auto *page = new PQWidget;
    page->setWindowTitle(QStringLiteral("修改密码"));
    page->resize(400, 260);
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("原密码："), new QLineEdit);
    auto *pw = new QLineEdit;
    pw->setEchoMode(QLineEdit::Password);
    pw->setText(QStringLiteral("secret"));
    form->addRow(QStringLiteral("新密码："), pw);
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("comboBoxCurrency"));
    combo->addItems({QStringLiteral("人民币"), QStringLiteral("美元")});
    form->addRow(QStringLiteral("币种："), combo);
    auto *remember = new QCheckBox(QStringLiteral("记住账号"));
    remember->setObjectName(QStringLiteral("checkBoxRemember"));
    form->addRow(QString(), remember);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QPushButton(QStringLiteral("确定")));
    row->addWidget(new QPushButton(QStringLiteral("取消")));
    form->addRow(row);
    return page;
}

// Wraps the sample page in the frame and hands the flags to SetButtonsVisableFlags. The rows pass
// 5, and 31, which sets every bit of 5 plus three more.
Form frame(int flags)
{
    auto *frame = new BaseDialog;
    frame->AddMainControl(samplePage());
    frame->SetButtonsVisableFlags(flags);
    return Form(frame);
}

// Lays out a 3×3 grid with one theme per row and one state per column. Column 0 is not selectable,
// column 1 is selected, and column 2 is selectable but not selected. The object name buttonTS
// encodes theme T and state S, and forms_data relies on these names for its colour exceptions.
Form buttons()
{
    auto *w = new QWidget;
    w->resize(520, 150);
    auto *grid = new QGridLayout(w);
    const char *states[] = {"not selectable", "selected", "not selected"};
    for (int theme = 0; theme < 3; ++theme) {
        for (int s = 0; s < 3; ++s) {
            auto *b = new PQPushButton;
            b->setObjectName(QStringLiteral("button%1%2").arg(theme).arg(s));
            b->theme = theme;
            b->selectable = s != 0;
            b->minWidth = 72;
            b->minHeight = 23;
            b->setText(QStringLiteral("主题%1 %2").arg(theme).arg(QLatin1String(states[s])));
            b->SetSelected(s == 1);
            grid->addWidget(b, theme, s);
        }
    }
    // A fourth row holds the text buttons, one selected and one not.
    auto *t1 = new PTextButton;
    t1->setText(QStringLiteral("交易"));
    t1->SetSelected(true);
    auto *t2 = new PTextButton;
    t2->setText(QStringLiteral("用户中心"));
    grid->addWidget(t1, 3, 0);
    grid->addWidget(t2, 3, 1);
    return Form(w);
}

// Both values are set before the form is shown, so the number label reads 1234.50 right away
// instead of walking to it from 0.
Form labels()
{
    auto *w = new QWidget;
    w->resize(300, 90);
    auto *v = new QVBoxLayout(w);
    auto *money = new RMBLabel;
    money->ChangeRate(1, QStringLiteral("￥"));
    money->SetMoney(12.5);
    auto *num = new PNumLabel;
    num->SetPrefix(QStringLiteral("$"));
    num->SetValue(1234.5);
    v->addWidget(money);
    v->addWidget(num);
    return Form(w);
}

// Column 0 holds a fixed name, and every other cell holds 100 × (row + column); for example, row
// 2, column 1 shows 300. Row 1 is selected so that the selection colours are rendered and checked
// too.
Form table()
{
    auto *table = new QTableWidget(4, 3);
    table->setObjectName(QStringLiteral("tableWidget"));
    table->resize(420, 220);
    table->setHorizontalHeaderLabels({QStringLiteral("商品"), QStringLiteral("金额"), QStringLiteral("时间")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setFixedHeight(38);
    for (int r = 0; r < 4; ++r) {
        table->setRowHeight(r, 38);
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(c == 0 ? QStringLiteral("原油") : QString::number(100 * (r + c)));
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(r, c, item);
        }
    }
    // The table is the delegate's parent, so the delegate is freed together with the table.
    auto *delegate = new GridDelegateLayout(table);
    delegate->frameColor = QColor(45, 56, 63);
    table->setItemDelegate(delegate);
    table->selectRow(1);
    return Form(table);
}

// The kind is passed straight to SetMessage. The rows use 0, 1 and 2, and forms_data describes
// kind 1 as the question box.
Form messageBox(int kind, const QString &text)
{
    auto *box = new frmMessageBox;
    // The test owns the box; it must not delete itself under the test's feet.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->SetMessage(text, kind);
    return Form(box);
}

} // namespace

using Builder = std::function<Form()>;
// Registering the metatype lets std::function serve as a QTest data column.
Q_DECLARE_METATYPE(Builder)

class TestRenderForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void forms_data();
    void forms();

private:
    // The translator is a member because it is installed by address, so it must live until every
    // row has rendered.
    QTranslator qtChinese;
    // The application style is created once in initTestCase and kept for the whole run, so every
    // form is built after it exists.
    std::unique_ptr<ZubTest::ApplicationStyle> style;
};

void TestRenderForms::initTestCase()
{
    // A translation that fails to load does not fail the run; the forms are then rendered
    // untranslated.
    if (qtChinese.load(QStringLiteral(":/image/qt_zh_CN.qm")))
        QCoreApplication::installTranslator(&qtChinese);
    style = std::make_unique<ZubTest::ApplicationStyle>();
}

// Each row pairs a builder with the colour pairs that the readability check should accept for
// named widgets. Builders run only inside forms(), after initTestCase has set up the style and the
// translation.
void TestRenderForms::forms_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QList<ZubTest::ReadabilityException>>("exceptions");

    const QList<ZubTest::ReadabilityException> none;
    QTest::newRow("frame") << Builder([] { return frame(5); }) << none;
    QTest::newRow("frame-all") << Builder([] { return frame(31); }) << none;
    QTest::newRow("messagebox-0") << Builder([] { return messageBox(0, QStringLiteral("下单成功，请在持仓中查看。")); })
                                  << none;
    // The question box's green Cancel button carries white text.
    QTest::newRow("messagebox-1") << Builder([] { return messageBox(1, QStringLiteral("确定要退出程序吗？")); })
                                  << QList<ZubTest::ReadabilityException>{
                                         {QStringLiteral("btnCancel"), Qt::white, QColor(134, 187, 55)}};
    QTest::newRow("messagebox-2") << Builder([] {
        return messageBox(2, QStringLiteral("连接服务器失败，请检查网络后重试。"));
    }) << none;
    QTest::newRow("messagebox-four-lines") << Builder([] {
        return messageBox(2, QStringLiteral("下单失败：\n账户余额不足，\n请先充值后再下单，\n或减少下单金额。"));
    }) << none;
    QTest::newRow("messagebox-long") << Builder([] {
        return messageBox(
            0, QStringLiteral("您的账户已在另一台电脑上登录，为保证资金安全，本机已退出登录。如果这不是您本人的操作，"
                              "请立即修改密码并联系客服。修改密码可在用户中心完成，客服电话见官网首页。"));
    }) << none;
    QTest::newRow("toast") << Builder([] {
        return Form(new NotifyDialog(nullptr, QStringLiteral("系统通知"), QStringLiteral("网络已重新连接"), 5));
    }) << none;
    // The selected buttons' teal and the third theme's amber carry white text.
    QList<ZubTest::ReadabilityException> buttonColours;
    // Column 1 holds the selected buttons of all three themes, and button20 is the third theme's
    // button that cannot be selected.
    for (const char *name : {"button01", "button11", "button21"})
        buttonColours.append({QLatin1String(name), Qt::white, QColor(57, 173, 152)});
    buttonColours.append({QStringLiteral("button20"), Qt::white, QColor(251, 189, 8)});
    QTest::newRow("buttons") << Builder(buttons) << buttonColours;
    QTest::newRow("labels") << Builder(labels) << none;
    QTest::newRow("table") << Builder(table) << none;
    QTest::newRow("comfirmorder") << Builder([] { return Form(new ComfirmOrderForm); }) << none;
    QTest::newRow("messagecontrol") << Builder([] { return Form(new MessageControl); }) << none;
    QTest::newRow("dialog") << Builder([] { return Form(new Dialog); }) << none;
    QTest::newRow("assetinfo") << Builder([] { return Form(new VakAssetInfoControl); }) << none;
}

// The form is built, shown, waited on until exposed, rendered, and then checked for readability.
// The unique_ptr deletes it when the row ends.
void TestRenderForms::forms()
{
    QFETCH(Builder, build);
    QFETCH(QList<ZubTest::ReadabilityException>, exceptions);
    Form w = build();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The data tag names the picture; for example, the row "frame-all" gives kit-frame-all.
    const QImage image =
        ZubTest::renderScreen(w.get(), QStringLiteral("kit-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!image.isNull());
    ZUB_VERIFY_READABLE(w.get(), exceptions);
}

QTEST_MAIN(TestRenderForms)
#include "tst_renderforms.moc"
