/*
 * Shows a fixed help page in a read-only rich-text browser that fills the widget. The page has
 * three questions and answers: why the update information cannot be fetched, what to try, and how
 * to set a connection's DNS servers on Windows step by step with pictures. The constructor builds
 * the form by hand, in the shape generated form code has, and sets the page once. Nothing changes
 * after that.
 */
#include "vakupdatehelpecontrol.h"

#include <QGridLayout>
#include <QMetaObject>
#include <QTextBrowser>

// ui is a plain struct of two pointers owned by this object. The layout and the browser it points
// to are children of this widget.
VakUpdateHelpeControl::VakUpdateHelpeControl(QWidget *parent) : PQWidget(parent), ui(new Form)
{
    setObjectName(QStringLiteral("VakUpdateHelpeControl"));
    // Only the starting size; a frame that hosts the widget can resize it.
    resize(939, 660);
    setWindowTitle(QStringLiteral("Form"));
    // The layout is set on this widget. The browser occupies its single cell at row 0, column 0,
    // spanning one row and one column, so it fills the whole widget.
    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->textBrowser = new QTextBrowser(this);
    ui->textBrowser->setObjectName(QStringLiteral("textBrowser"));
    // The document is written black on white; the application's dark style must not turn
    // the background dark under it.
    ui->textBrowser->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);\nbackground-color: rgb(255, 255, 255);"));
    // The browser is the only item in the layout, so any extra space goes to it.
    ui->gridLayout->addWidget(ui->textBrowser, 0, 0, 1, 1);

    // The whole HTML passes through tr() as one translation entry. Editing any character of it
    // changes the lookup key, and an existing translation then stops matching. The pictures are Qt
    // resource paths and load only if the resource file holds them under exactly these names. The
    // raw string with the doc delimiter keeps quotes and parentheses as written.
    ui->textBrowser->setHtml(
        tr(R"doc(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN" "http://www.w3.org/TR/REC-html40/strict.dtd">
<html><head><meta name="qrichtext" content="1" /><style type="text/css">
p, li { white-space: pre-wrap; }
</style></head><body style=" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;">
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt; font-weight:600;">Q：为什么会提示“无法获取更新信息，点击查看帮助”？</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">A：为确保系统能正常使用，会不定期地维护，当有重要功能需要更改或修复程序自身的BUG后，会发布新的程序并提示更新。</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">   但是当当前网络与更新服务器无法通讯时，就会出现此提示信息。</span></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt; font-weight:600;">Q：如何解决此问题？</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">A：1.检查当前网络是否顺畅</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">   2.彻底关闭本程序后重新启动</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">   3.把本机的DNS服务器改为稳定的公共DNS再试，例如114DNS（</span>114.114.114.114<span style=" font-size:10pt;">），改好后彻底关闭本程序并重新启动</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">   </span><span style=" font-size:10pt; font-weight:600; color:#ff0000;">若问题依然存在，请联系管理员获取更多帮助信息。</span></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt; font-weight:600;">Q：如何更改本地DNS设置？</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">A：以下步骤以Windows为例，114DNS的官网上也有图文说明（</span><span style=" font-size:10pt; text-decoration: underline; color:#0000ff;">114DNS设置说明 https://www.114dns.com/</span><span style=" font-size:10pt;">）：</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">1. 在电脑右下角的网络图标上单击鼠标右键可以看到"打开网络和共享中心"选项，点击进入设置</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><img src=":/imgaes/DNS/dns01.jpg" /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">或打开“我的电脑”（Win10“此电脑”）</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">左侧快捷栏有个“网上邻居”（Win10“网络”），选中并右键弹出菜单栏，点击“属性”</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><img src=":/imgaes/DNS/dns0102.png" /><img src=":/imgaes/DNS/dns0101.png" /></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">2. 点击左侧的"更改适配器设置"</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><img src=":/imgaes/DNS/dns02.jpg" /></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">3. 在选中的网络连接上单击鼠标右键，选择"属性"</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><img src=":/imgaes/DNS/dns03.jpg" /></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">4. 单击"网络"选项卡。在"此连接使用下列项目"下，选中"Internet 协议版本 4 (TCP/IPv4)"，然后点击"属性"，或者直接双击"Internet 协议版本 4 (TCP/IPv4)"</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><img src=":/imgaes/DNS/dns04.jpg" /></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:10pt;">5. 选择"使用下面的 DNS 服务器地址"，在"首选 DNS 服务器"中填写 114.114.114.114，在"备用 DNS 服务器"中填写 114.114.115.115，再依次点击"确定"保存</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><img src=":/imgaes/DNS/dns05.jpg" /></p></body></html>)doc"));

    // Connects slots named on_<object>_<signal> by object name. This class declares no slots, so
    // nothing gets connected.
    QMetaObject::connectSlotsByName(this);
    // Replaces the placeholder title "Form" set above; this one is the title that shows.
    setWindowTitle(tr("帮助"));
}

VakUpdateHelpeControl::~VakUpdateHelpeControl()
{
    // Frees only the struct. The layout and the browser are deleted as children of this widget.
    delete ui;
}
