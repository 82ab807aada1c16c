/*
 * Shows the client's version notes in a text browser above a right-aligned OK button. The
 * constructor builds the widgets by hand into the Form struct and loads a template document that
 * holds brace placeholders. afterShown reads that document back as HTML, puts in the edition's
 * name and tag, the version text and the two what's-new texts, and sets it again. The OK button's
 * slot is found by name, so the button's object name and the slot's name must stay in step.
 */
#include "vakversioncontrol.h"

#include "vaksystemhelper.h"
#include "zubcommon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>

namespace {
// The files' line breaks as explicit breaks: the document's pre-wrap rule does not survive
// the round trip through toHtml(), so plain newlines would run the lines together. Markup in
// the files is kept and rendered.
QString withLineBreaks(QString text)
{
    // CRLF is reduced to LF first so a Windows break becomes one <br /> and leaves no stray
    // carriage return: "a\r\nb" gives "a\nb" and then "a<br />b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    return text;
}

// The constructor passes this through tr(), so a translation may replace the whole document; the
// braced placeholders must survive that translation for afterShown to fill them.
const char *const kTemplate =
    R"doc(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN" "http://www.w3.org/TR/REC-html40/strict.dtd">
<html><head><meta name="qrichtext" content="1" /><style type="text/css">
p, li { white-space: pre-wrap; }
</style></head><body style=" font-family:'黑体'; font-size:14px; font-weight:400; font-style:normal;">
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:11pt; font-weight:600;">欢迎使用</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:11pt;">《{systemname}》{systemtag}</span></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:11pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:11pt; font-weight:600;">当前版本信息：</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:14px;">版本号：{version}</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:14px;">更新信息：{whatsnew}</span></p>
<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:11pt;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:11pt; font-weight:600;">历史版本信息：</span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:14px;">{whatsnewhistory}</span></p></body></html>)doc";
} // namespace

VakVersionControl::VakVersionControl(QWidget *parent) : PQWidget(parent), ui(new Form)
{
    setObjectName(QStringLiteral("VakVersionControl"));
    resize(459, 360);
    // Replaced by the translated title once the widgets are built.
    setWindowTitle(QStringLiteral("Form"));
    setStyleSheet(QStringLiteral("border-radius:0px;\nfont: 14px \"黑体\";\nbackground-color: rgb(255, 255, 255);"));

    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->gridLayout->setSpacing(0);
    ui->textBrowser = new QTextBrowser(this);
    ui->textBrowser->setObjectName(QStringLiteral("textBrowser"));
    ui->gridLayout->addWidget(ui->textBrowser, 0, 0, 1, 1);

    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setMinimumSize(QSize(0, 0));
    ui->widget->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    ui->horizontalLayout_11 = new QHBoxLayout(ui->widget);
    ui->horizontalLayout_11->setObjectName(QStringLiteral("horizontalLayout_11"));
    ui->horizontalLayout_11->setContentsMargins(9, 2, 9, 2);
    // The expanding spacer ahead of the button pushes it to the right edge.
    ui->horizontalLayout_11->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->pushButtonOK = new QPushButton(ui->widget);
    // connectSlotsByName at the end of the constructor ties this name to on_pushButtonOK_clicked;
    // renaming either one leaves the button without its slot.
    ui->pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    ui->pushButtonOK->setMinimumSize(QSize(82, 31));
    ui->pushButtonOK->setStyleSheet(QStringLiteral(
        "QPushButton:hover{background-color: rgba(215,54,84,180);}\nQPushButton{color:white; background-color: "
        "rgba(215,54,84,255);border-style: none;border: 5px; min-width: 82px; min-height: 31px;font: 16px "
        "\"宋体\";}\n"));
    ui->pushButtonOK->setText(tr("确定"));
    ui->horizontalLayout_11->addWidget(ui->pushButtonOK);
    ui->gridLayout->addWidget(ui->widget, 1, 0, 1, 1);

    // afterShown reads this document back through toHtml(), so the placeholders are searched for
    // in the regenerated markup, not in kTemplate itself.
    ui->textBrowser->setHtml(tr(kTemplate));

    QMetaObject::connectSlotsByName(this);
    setWindowTitle(tr("版本信息"));
}

VakVersionControl::~VakVersionControl()
{
    delete ui;
}

void VakVersionControl::afterShown()
{
    // A second call finds the placeholders already replaced, so the page keeps the values of the
    // first fill unless one of those values carried a placeholder.
    QString html = ui->textBrowser->toHtml();
    const VakSystem id = ZubCommon::Instance->getSystemId();
    const QString whatsNew = withLineBreaks(ZubCommon::Instance->getWhatsNew(id));
    const QString history = withLineBreaks(ZubCommon::Instance->getWhatsNewHistory(id));
    const QString tag = VakSystemHelper::Instance->getSystemTag(id);
    const QString name = VakSystemHelper::Instance->getSystemName(id);
    // The version, tag and name go in unconverted, so a line break in them does not become <br />;
    // only the two what's-new texts pass through withLineBreaks.
    const QString version = ZubCommon::Instance->versionInfo;
    // Each step works on the result of the one before, so a value holding a later
    // placeholder is expanded by that later step.
    html.replace(QStringLiteral("{version}"), version);
    html.replace(QStringLiteral("{systemname}"), name);
    html.replace(QStringLiteral("{systemtag}"), tag);
    html.replace(QStringLiteral("{whatsnew}"), whatsNew);
    html.replace(QStringLiteral("{whatsnewhistory}"), history);
    ui->textBrowser->setHtml(html);
}

void VakVersionControl::on_pushButtonOK_clicked()
{
    // Logs the click as the page's object name and the button's object name, joined by a colon,
    // and then closes the page.
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QLatin1Char(':') + ui->pushButtonOK->objectName(),
                                    VakLogUserOperation);
    close();
}
