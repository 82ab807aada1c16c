// Renders a form of the widget kit to a PNG offscreen, with the application style sheet and
// Qt's Chinese translation applied as the start-up program applies them.
//
//   zub_render_forms <form> <output.png> [--bare] [--background <colour>]
//
// Forms: frame, frame-all, messagebox-0, messagebox-1, messagebox-2, toast, buttons, labels,
// table, comfirmorder, messagecontrol, dialog, assetinfo. --bare leaves out the style sheet;
// --background puts the picture on a colour, so that a translucent shadow shows.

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

#include <cstdio>

namespace {

// Shows the widget and runs pending events first, so the layout and style polish that show()
// requests are applied before the widget paints itself into the image.
QImage grabWindow(QWidget *w)
{
    w->show();
    QApplication::processEvents();
    return w->grab().toImage();
}

// Builds a fresh change-password page with labelled line edits, a masked password field, a
// currency combo, a check box and a right-aligned OK/Cancel row, so the common controls appear
// under the style sheet; the caller takes the parentless page.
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
    combo->addItems({QStringLiteral("人民币"), QStringLiteral("美元")});
    form->addRow(QStringLiteral("币种："), combo);
    form->addRow(QString(), new QCheckBox(QStringLiteral("记住账号")));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QPushButton(QStringLiteral("确定")));
    row->addWidget(new QPushButton(QStringLiteral("取消")));
    form->addRow(row);
    return page;
}

QImage renderFrame(int flags)
{
    // Static, so the frame is built once on the first call and kept for the process; each call
    // hands it a new sample page and a flag set before the grab.
    static BaseDialog frame;
    PQWidget *page = samplePage();
    frame.AddMainControl(page);
    frame.SetButtonsVisableFlags(flags);
    return grabWindow(&frame);
}

QImage renderButtons()
{
    QWidget w;
    w.resize(520, 150);
    auto *grid = new QGridLayout(&w);
    const char *states[] = {"not selectable", "selected", "not selected"};
    // Rows are the three themes and columns the three states: s 0 is not selectable, s 1 is
    // selectable and selected, s 2 is selectable but unselected; theme 1 with s 2 lands at row 1,
    // column 2, labelled 主题1 not selected.
    for (int theme = 0; theme < 3; ++theme) {
        for (int s = 0; s < 3; ++s) {
            auto *b = new PQPushButton;
            b->theme = theme;
            b->selectable = s != 0;
            b->minWidth = 72;
            b->minHeight = 23;
            b->setText(QStringLiteral("主题%1 %2").arg(theme).arg(QLatin1String(states[s])));
            b->SetSelected(s == 1);
            grid->addWidget(b, theme, s);
        }
    }
    // Row 3 adds two text buttons, one selected and one not, for comparison.
    auto *t1 = new PTextButton;
    t1->setText(QStringLiteral("交易"));
    t1->SetSelected(true);
    auto *t2 = new PTextButton;
    t2->setText(QStringLiteral("用户中心"));
    grid->addWidget(t1, 3, 0);
    grid->addWidget(t2, 3, 1);
    return grabWindow(&w);
}

QImage renderLabels()
{
    QWidget w;
    w.resize(300, 90);
    auto *v = new QVBoxLayout(&w);
    auto *money = new RMBLabel;
    money->ChangeRate(1, QStringLiteral("￥"));
    money->SetMoney(12.5);
    auto *num = new PNumLabel;
    num->SetPrefix(QStringLiteral("$"));
    num->SetValue(1234.5);
    v->addWidget(money);
    v->addWidget(num);
    return grabWindow(&w);
}

QImage renderTable()
{
    QTableWidget table(4, 3);
    table.resize(420, 220);
    table.setHorizontalHeaderLabels({QStringLiteral("商品"), QStringLiteral("金额"), QStringLiteral("时间")});
    table.verticalHeader()->hide();
    table.horizontalHeader()->setFixedHeight(38);
    for (int r = 0; r < 4; ++r) {
        table.setRowHeight(r, 38);
        for (int c = 0; c < 3; ++c) {
            // Column 0 holds the commodity name and the other cells hold 100 times row plus
            // column, so row 2, column 1 reads 300.
            auto *item = new QTableWidgetItem(c == 0 ? QStringLiteral("原油") : QString::number(100 * (r + c)));
            item->setTextAlignment(Qt::AlignCenter);
            table.setItem(r, c, item);
        }
    }
    auto *delegate = new GridDelegateLayout(&table);
    delegate->frameColor = QColor(45, 56, 63);
    table.setItemDelegate(delegate);
    // Selecting row 1 puts a selected row into the picture beside unselected ones.
    table.selectRow(1);
    return grabWindow(&table);
}

} // namespace

int main(int argc, char **argv)
{
    // This must be set before QApplication is constructed, because the platform plugin is chosen
    // then; it lets the program render without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <form> <output.png> [--bare] [--background <colour>]\n", argv[0]);
        return 2;
    }
    const QString form = args.at(1);
    const QString out = args.at(2);
    QColor background;
    // Index 0 is the program itself, so the option counts only after it and only with a value
    // following; a colour name QColor cannot parse leaves background invalid, and the compositing
    // step below is then skipped.
    const int bgAt = args.indexOf(QStringLiteral("--background"));
    if (bgAt > 0 && bgAt + 1 < args.size())
        background = QColor(args.at(bgAt + 1));

    QTranslator qtChinese;
    // When the translation resource cannot be loaded, the forms render untranslated rather than
    // failing.
    if (qtChinese.load(QStringLiteral(":/image/qt_zh_CN.qm")))
        app.installTranslator(&qtChinese);
    if (!args.contains(QStringLiteral("--bare"))) {
        // The sheet names its fonts in Chinese: read it as UTF-8.
        QFile css(QStringLiteral(":/image/blackblack.css"));
        if (css.open(QIODevice::ReadOnly))
            app.setStyleSheet(QString::fromUtf8(css.readAll()));
        // --bare skips this palette as well as the sheet.
        app.setPalette(QPalette(QColor(QStringLiteral("#F0F0F0"))));
    }

    QImage img;
    if (form == QLatin1String("frame")) {
        img = renderFrame(5);
    } else if (form == QLatin1String("frame-all")) {
        img = renderFrame(31);
    } else if (form.startsWith(QLatin1String("messagebox-"))) {
        // Eleven is the length of the messagebox- prefix, so messagebox-2 yields 2 and a
        // non-numeric suffix yields 0; the text index is clamped to 0–2 while kind is passed as
        // parsed, so messagebox-7 shows the third text with kind 7.
        const int kind = form.mid(11).toInt();
        auto *box = new frmMessageBox;
        const QString texts[] = {QStringLiteral("下单成功，请在持仓中查看。"), QStringLiteral("确定要退出程序吗？"),
                                 QStringLiteral("连接服务器失败，请检查网络后重试。")};
        box->SetMessage(texts[qBound(0, kind, 2)], kind);
        img = grabWindow(box);
    } else if (form == QLatin1String("toast")) {
        auto *toast = new NotifyDialog(nullptr, QStringLiteral("系统通知"), QStringLiteral("网络已重新连接"), 5);
        img = grabWindow(toast);
    } else if (form == QLatin1String("buttons")) {
        img = renderButtons();
    } else if (form == QLatin1String("labels")) {
        img = renderLabels();
    } else if (form == QLatin1String("table")) {
        img = renderTable();
    } else if (form == QLatin1String("comfirmorder")) {
        // Each widget in these branches is grabbed while still in scope; the resulting QImage
        // holds its own pixels after the widget is gone.
        ComfirmOrderForm f;
        img = grabWindow(&f);
    } else if (form == QLatin1String("messagecontrol")) {
        MessageControl f;
        img = grabWindow(&f);
    } else if (form == QLatin1String("dialog")) {
        Dialog f;
        img = grabWindow(&f);
    } else if (form == QLatin1String("assetinfo")) {
        VakAssetInfoControl f;
        img = grabWindow(&f);
    } else {
        std::fprintf(stderr, "unknown form %s\n", qPrintable(form));
        return 2;
    }
    // Fills a canvas of the same size with the colour and draws the grab over it in the painter's
    // default source-over mode, so translucent shadow pixels blend into the colour; p.end()
    // finishes painting before the canvas is copied.
    if (background.isValid()) {
        QImage onColour(img.size(), QImage::Format_ARGB32);
        onColour.fill(background);
        QPainter p(&onColour);
        p.drawImage(0, 0, img);
        p.end();
        img = onColour;
    }
    // The file format follows the suffix of the output name; exit code 1 marks a write failure,
    // distinct from 2 for usage errors.
    if (!img.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
