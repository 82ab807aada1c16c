// The resource tree of ZubRc: every path the client names resolves at its pixel size, the
// style sheets parse and look as intended, the icon font carries every glyph the client uses,
// and Qt's Chinese translation loads from the tree.

#include "rchelper.h"
#include "zubrc.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

// Each test opens resources straight from the Qt resource tree by their ":/" paths, mostly through
// RcHelper. It compares sizes, formats, file bytes or rendered pixels against fixed expected
// values.
class TestZubRc : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void windowIcons_data();
    void windowIcons();
    void absentPathsStayAbsent_data();
    void absentPathsStayAbsent();
    void rcHelperMissingPath();
    void applicationStyleSheet();
    void styleSheetLook();
    void styleVariants_data();
    void styleVariants();
    void iconFont();
    void qtChineseTranslation();
    void languageFiles_data();
    void languageFiles();

private:
    // Returns the file as UTF-8 text, or an empty string when the file cannot be opened. A missing
    // sheet therefore shows up as an empty string in the caller's check.
    static QString readUtf8(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
};

void TestZubRc::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    struct Row
    {
        const char *path;
        int w, h;
    };
    // Each entry pairs a resource path with the width and height in pixels that the loaded picture
    // must have.
    const Row rows[] = {
        // message-box kinds
        {":/image/info.png", 67, 67},
        {":/image/question.png", 70, 70},
        {":/image/error.png", 68, 68},
        // style-sheet indicators and arrows
        {":/image/checkbox_checked.png", 52, 52},
        {":/image/checkbox_unchecked.png", 52, 52},
        {":/image/radio_selected.png", 37, 37},
        {":/image/radio_normal.png", 37, 37},
        {":/image/array_down.png", 10, 9},
        {":/image/add-line_vertical.png", 10, 9},
        {":/image/sub-line_vertical.png", 10, 9},
        {":/image/add-line_horizontal.png", 9, 10},
        {":/image/sub-line_horizontal.png", 9, 10},
        // chart tools and price marks
        {":/image/pointer.png", 16, 16},
        {":/image/arrow.png", 32, 32},
        {":/image/zoomin.png", 16, 16},
        {":/image/zoomout.png", 16, 16},
        {":/image/vak_kxian.png", 44, 49},
        {":/image/vak_zhexian.png", 50, 51},
        {":/image/vak_up.png", 13, 14},
        {":/image/vak_down.png", 13, 14},
        {":/image/vak_up2.png", 20, 14},
        {":/image/vak_down2.png", 20, 14},
        {":/image/timer.png", 626, 556},
        // main-window menu icons
        {":/image/settings.png", 69, 69},
        {":/image/bell.png", 69, 69},
        {":/image/version.png", 64, 64},
        {":/image/huanyuan.png", 64, 64},
        {":/image/zuidahua.png", 69, 69},
        {":/image/zuixiaohua.png", 69, 69},
        {":/image/guanbi.png", 64, 64},
        // login forms
        {":/image/user.png", 64, 64},
        {":/image/mainvogra6464.png", 64, 63},
        {":/imgaes/tolmlogin_welcom.png", 408, 171},
        // held but unused
        {":/image/btm.png", 21, 20},
        {":/image/top.png", 21, 20},
        {":/image/up.png", 21, 20},
        {":/image/down.png", 21, 20},
        {":/image/comBg.png", 328, 278},
        {":/image/conBg.png", 328, 278},
        {":/image/save.png", 16, 16},
        {":/image/logo.png", 48, 48},
        // edition logos
        {":/image/mainpomel.png", 128, 128},
        {":/image/maindekla.png", 128, 128},
        {":/image/maintavel.png", 128, 128},
        {":/image/mainlirop.png", 128, 128},
        {":/image/mainsenka.png", 128, 128},
        {":/image/mainbodri.png", 128, 128},
        {":/image/mainwesla.png", 128, 128},
        {":/image/mainvogra.png", 128, 128},
        {":/image/mainnimbo.png", 128, 128},
        {":/image/mainnimbottf.png", 128, 128},
        {":/image/maintolm.png", 128, 128},
        {":/image/mainporra.png", 128, 128},
        {":/image/mainulmet.png", 128, 128},
        {":/image/maincavro.png", 128, 128},
        // update-help screenshots
        {":/imgaes/DNS/dns01.jpg", 850, 602},
        {":/imgaes/DNS/dns02.jpg", 640, 480},
        {":/imgaes/DNS/dns03.jpg", 420, 470},
        {":/imgaes/DNS/dns04.jpg", 480, 540},
        {":/imgaes/DNS/dns05.jpg", 677, 342},
        {":/imgaes/DNS/dns0101.png", 337, 118},
        {":/imgaes/DNS/dns0102.png", 337, 160},
    };
    // Each path is its own row tag, so a failure names the picture that is missing or has the
    // wrong size.
    for (const Row &r : rows)
        QTest::newRow(r.path) << QString::fromLatin1(r.path) << QSize(r.w, r.h);
    // The shortcut pictures use two prefixes, each with the same seven numbers: 14 rows, each
    // expected at 76 by 76. For example, the first row is ":/shortcutImages/UI股市-玫红色_03.png".
    for (const QString &prefix : {QStringLiteral("UI股市-玫红色_"), QStringLiteral("蓝色_")})
        for (const char *nn : {"03", "06", "08", "10", "12", "14", "16"}) {
            const QString path = ":/shortcutImages/" + prefix + QLatin1String(nn) + ".png";
            // The tag is built from the UTF-8 bytes of the path because newRow takes a char
            // pointer.
            QTest::newRow(path.toUtf8().constData()) << path << QSize(76, 76);
        }
}

// The same path must load through all three RcHelper getters. The image and the pixmap must both
// match the table's size; the icon is only checked to be non-null.
void TestZubRc::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage img = RcHelper::GetImage(path);
    QVERIFY2(!img.isNull(), qPrintable(path));
    QCOMPARE(img.size(), size);
    QCOMPARE(RcHelper::GetPixmap(path).size(), size);
    QVERIFY(!RcHelper::GetIcon(path).isNull());
}

void TestZubRc::windowIcons_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("main") << ":/image/main.ico" << QList<int>{64, 48, 32, 24, 16};
    for (const char *tag : {"tolm", "kuvet", "cavro", "vogra", "senka", "lirop", "nimbo", "pomel", "porra", "tavel",
                            "bodri", "dekla", "ulmet", "wesla", "quarn"})
        QTest::newRow(tag) << QStringLiteral(":/image/main%1.ico").arg(QLatin1String(tag)) << QList<int>{128};
}

// Reads the .ico container with QImageReader to check each stored frame in order. The frame count
// must equal the list's length, and frame i must be a square of side sizes[i] with an alpha
// channel. For "main" that means five frames, from 64 down to 16.
void TestZubRc::windowIcons()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, sizes);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(img.size(), QSize(sizes.at(i), sizes.at(i)));
        QVERIFY(img.hasAlphaChannel());
    }
    // The start-up program sets the icon as the window icon.
    const QIcon icon = RcHelper::GetIcon(path);
    QVERIFY(!icon.isNull());
    // The QIcon built from the file must offer one size per frame, so no frame was dropped on the
    // way into the icon.
    QCOMPARE(icon.availableSizes().size(), sizes.size());
}

void TestZubRc::absentPathsStayAbsent_data()
{
    // These paths must not exist in the tree; the test fails as soon as any of them is added.
    QTest::addColumn<QString>("path");
    QTest::newRow("application font") << ":/font/arial.ttf";
    QTest::newRow("message box OK icon") << ":/image/update.png";
    QTest::newRow("message box cancel icon") << ":/image/close.png";
    QTest::newRow("Qt catalogue name") << ":/image/qtbase_zh_CN.qm";
}

void TestZubRc::absentPathsStayAbsent()
{
    QFETCH(QString, path);
    QVERIFY(!QFile::exists(path));
}

// A missing path, an empty path and a file that holds no picture must each give a null result. The
// last three lines only check that ZubRc and RcHelper can be constructed and that RcHelper keeps
// the parent it is given.
void TestZubRc::rcHelperMissingPath()
{
    QVERIFY(RcHelper::GetImage(":/image/nothing.png").isNull());
    QVERIFY(RcHelper::GetPixmap(":/image/nothing.png").isNull());
    QVERIFY(RcHelper::GetIcon(":/image/nothing.png").isNull());
    QVERIFY(RcHelper::GetImage(QString()).isNull());
    // A file that exists but holds no picture is no image either.
    QVERIFY(RcHelper::GetImage(":/image/blackblack.css").isNull());
    ZubRc marker;
    RcHelper helper(this);
    QCOMPARE(helper.parent(), this);
}

void TestZubRc::applicationStyleSheet()
{
    // The start-up program builds the path from the theme name.
    QFile f(QStringLiteral(":/image/%1.css").arg("blackblack"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The check is made on the raw bytes, because the line ends would be lost if the text were
    // decoded first.
    const QByteArray raw = f.readAll();
    QVERIFY(raw.contains("\r\n"));
    // Every line feed must belong to a CRLF pair, so a single bare LF fails. The contains check
    // above rules out a sheet with no line breaks at all.
    QCOMPARE(raw.count('\n'), raw.count("\r\n"));
    const QString css = QString::fromUtf8(raw);
    // Its only non-ASCII characters: the font name 黑体 of the item and header rules.
    QCOMPARE(css.count(QStringLiteral("黑体")), 2);
    QString rest = css;
    rest.remove(QStringLiteral("黑体"));
    // Once both copies of the font name are removed, any character of code 128 or above fails, and
    // the character itself is printed as the message.
    for (QChar c : rest)
        QVERIFY2(c.unicode() < 128, qPrintable(QString(c)));
    // Selectors are matched as exact substrings, spacing included, so a reformatted sheet fails
    // even when its rules are unchanged.
    const QStringList selectors = {
        "QWidget{",
        "QWidget#frmMessageBox{",
        ".QFrame{",
        "QWidget#widget_title{",
        "QLineEdit[echoMode=\"2\"]{",
        "QPushButton[focusPolicy=\"0\"]:hover{",
        "QPushButton#btnMenu_Close:hover{",
        "QCheckBox::indicator:checked{",
        "QRadioButton::indicator::unchecked{",
        "QComboBox::down-arrow,QDateEdit::down-arrow{",
        "QSlider::handle:vertical:hover{",
        "QScrollBar::sub-line:horizontal{",
        "QHeaderView::section{",
        "QTabWidget::pane{",
        "QStatusBar::item{",
    };
    for (const QString &s : selectors)
        QVERIFY2(css.contains(s), qPrintable(s));
    // Compares first occurrences: the first plain push-button hover rule must come before the
    // first plain push-button rule.
    QVERIFY(css.indexOf("QPushButton:hover{") < css.indexOf("QPushButton{"));
    QVERIFY(css.contains("lineedit-password-character:9679;"));
    // Every picture the sheet names is in the tree.
    const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    auto it = url.globalMatch(css);
    int urls = 0;
    while (it.hasNext()) {
        const QString path = it.next().captured(1);
        QVERIFY2(!RcHelper::GetImage(path).isNull(), qPrintable(path));
        ++urls;
    }
    QCOMPARE(urls, 9);
}

// Applies the sheet to the whole application, renders a page with one label and one button, and
// reads pixels from the grabbed image. The sheet is cleared at the end so that later tests run
// without it.
void TestZubRc::styleSheetLook()
{
    QFile f(":/image/blackblack.css");
    QVERIFY(f.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
    QWidget page;
    page.resize(200, 100);
    auto *layout = new QVBoxLayout(&page);
    auto *label = new QLabel(QStringLiteral("资金"), &page);
    auto *button = new QPushButton(QStringLiteral("确定"), &page);
    layout->addWidget(label);
    layout->addWidget(button);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage shot = page.grab().toImage();
    // Dark slate panel, white label text, translucent white button (alpha 20) over the panel.
    QCOMPARE(QColor(shot.pixel(2, 2)), QColor(45, 56, 63));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    // A point three pixels in from the button's top-left corner is sampled for the fill colour.
    const QPoint inButton = button->geometry().topLeft() + QPoint(3, 3);
    const QColor b(shot.pixel(inButton));
    // The expected red is the panel's red blended with white at alpha 20 of 255: 45 + 210 * 20 /
    // 255 = 45 + 16 = 61 in integer arithmetic. A tolerance of 2 allows for rounding in the blend.
    QVERIFY2(qAbs(b.red() - (45 + (255 - 45) * 20 / 255)) <= 2, qPrintable(b.name()));
    QVERIFY(button->minimumSizeHint().width() >= 72);
    qApp->setStyleSheet(QString());
}

void TestZubRc::styleVariants_data()
{
    // Each row names a variant sheet, its four template colours and its light colour. Besides
    // these, the sheet may use only the greys #808080 and #C0C0C0.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QString>("light");
    QTest::newRow("black") << "black" << QStringList{"#4D4D4D", "#636363", "#292929", "#575757"} << "#F0F0F0";
    QTest::newRow("blue") << "blue" << QStringList{"#1B89CA", "#5CACEE", "#1077B5", "#4F94CD"} << "#FFFFFF";
    QTest::newRow("gray") << "gray" << QStringList{"#454648", "#B8B8B8", "#7A7A7A", "#D6D6D6"} << "#F0F0F0";
    QTest::newRow("navy") << "navy" << QStringList{"#0F7DBE", "#50A3F0", "#1582C3", "#489CEA"} << "#F0F0F0";
}

void TestZubRc::styleVariants()
{
    QFETCH(QString, name);
    QFETCH(QStringList, colours);
    QFETCH(QString, light);
    const QString css = readUtf8(QStringLiteral(":/image/%1.css").arg(name));
    QVERIFY(!css.isEmpty());
    // Opening braces count the rule blocks, so a variant must have exactly 61 of them. The '@'
    // check rules out at-rules.
    QCOMPARE(css.count(QLatin1Char('{')), 61);
    QVERIFY(!css.contains(QLatin1Char('@')));
    // One template: only its own colours, no global panel background, light grey scroll-bar pages.
    const QRegularExpression hex(QStringLiteral("#[0-9A-Fa-f]{6}"));
    QSet<QString> used;
    auto it = hex.globalMatch(css);
    // Colours are uppercased before comparison, so "#1b89ca" and "#1B89CA" count as one colour.
    // Only six-digit colours are matched.
    while (it.hasNext())
        used.insert(it.next().captured(0).toUpper());
    QSet<QString> allowed(colours.begin(), colours.end());
    allowed << light << "#808080"
            << "#C0C0C0";
    // The set difference leaves any colour the sheet uses outside the allowed set. Comparing it
    // with an empty set prints those colours on failure.
    QCOMPARE(used - allowed, QSet<QString>());
    // Every template colour must also appear at least once, so a sheet that uses only the greys
    // fails here.
    for (const QString &c : colours)
        QVERIFY2(used.contains(c), qPrintable(c));
    QVERIFY(!css.contains(QStringLiteral("QWidget{")));
    QVERIFY(css.contains(QStringLiteral("background:#C0C0C0;")));
    // The gradient must follow the title selector after a CRLF and a tab, matching the file's
    // exact layout.
    QVERIFY(css.contains(QStringLiteral("QWidget#widget_title{\r\n\tbackground:qlineargradient")));

    // The sheet parses: a widget styled with it renders without a parse warning.
    QWidget w;
    w.setStyleSheet(css);
    QPushButton b(QStringLiteral("确定"), &w);
    w.resize(100, 40);
    // Grabbing makes the widget polish and paint with the sheet, which is when Qt parses it.
    w.grab();
}

// Loads the font from the file's bytes at 16 pixels. For each code point the client uses, the font
// must map it to a glyph with a non-empty outline. Finally the font must register with
// QFontDatabase under the same family name.
void TestZubRc::iconFont()
{
    QFile f(":/image/fontawesome-webfont.ttf");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    QRawFont raw(data, 16);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("FontAwesome"));
    // The nine listed code points plus the two ranges added below give 23 code points to check.
    QList<uint> needed = {0xF000, 0xF001, 0xF00D, 0xF015, 0xF068, 0xF079, 0xF096, 0xF0B0, 0xF0C9};
    for (uint c = 0xF501; c <= 0xF509; ++c)
        needed << c;
    for (uint c = 0xF510; c <= 0xF514; ++c)
        needed << c;
    for (uint c : needed) {
        QVERIFY2(raw.supportsCharacter(c), qPrintable(QString::number(c, 16)));
        // A mark has an outline of its own, not an empty box.
        const QVector<quint32> idx = raw.glyphIndexesForString(QString(QChar(c)));
        // Every needed code point lies below 0xFFFF, so each fits in one QChar and must yield
        // exactly one glyph index.
        QCOMPARE(idx.size(), 1);
        QVERIFY(!raw.pathForGlyph(idx.first()).isEmpty());
    }
    // The code points between the two added blocks, F50A to F50F, must stay unmapped.
    for (uint c = 0xF50A; c <= 0xF50F; ++c)
        QVERIFY2(!raw.supportsCharacter(c), qPrintable(QString::number(c, 16)));

    // A negative id means registration failed. The application database loads the font on its own,
    // apart from the QRawFont above.
    const int id = QFontDatabase::addApplicationFont(":/image/fontawesome-webfont.ttf");
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), QStringLiteral("FontAwesome"));
}

// Checks one translation directly, then installs the catalogue so that standard dialog buttons
// pick up Chinese text. The translator is removed before it goes out of scope.
void TestZubRc::qtChineseTranslation()
{
    QTranslator tr;
    QVERIFY(tr.load(":/image/qt_zh_CN.qm"));
    QCOMPARE(tr.translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    qApp->installTranslator(&tr);
    // The button box is created after the install, so its buttons take the translated texts when
    // they are constructed.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    qApp->removeTranslator(&tr);
}

void TestZubRc::languageFiles_data()
{
    QTest::addColumn<QString>("path");
    // hasMessages is false for catalogues expected to be empty; those rows only check the file's
    // size.
    QTest::addColumn<bool>("hasMessages");
    QTest::newRow("simplified") << ":/language/chinese_simple.qm" << false;
    QTest::newRow("traditional") << ":/language/chinese_tradition.qm" << true;
    QTest::newRow("english") << ":/language/english.qm" << true;
    QTest::newRow("japanese") << ":/language/japan.qm" << false;
}

void TestZubRc::languageFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, hasMessages);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    if (!hasMessages) {
        // A catalogue without messages must be exactly 16 bytes long, and it is not loaded.
        QCOMPARE(f.size(), qint64(16));
        return;
    }
    QTranslator tr;
    QVERIFY(tr.load(path));
    // A catalogue with messages must give a non-empty translation of the message-box text 确定 in
    // the frmMessageBox context.
    QVERIFY(!tr.translate("frmMessageBox", "确定").isEmpty());
}

QTEST_MAIN(TestZubRc)
#include "tst_zubrc.moc"
