/*
 * Builds the risk-notice widget in code rather than from a form file: a grid with no spacing or
 * margins holds a white strip 21 pixels high above a text browser. The browser is filled with one
 * fixed HTML document that sets out the risks of the trading service and a notice to its users.
 * The Form struct only keeps the created pointers, while the widgets themselves are children of
 * the control.
 */
#include "vakfengxiantishicontrol.h"

#include <QGridLayout>
#include <QMetaObject>
#include <QTextBrowser>

VakFengXianTiShiControl::VakFengXianTiShiControl(QWidget *parent) : PQWidget(parent), ui(new Form)
{
    setObjectName(QStringLiteral("VakFengXianTiShiControl"));
    resize(670, 460);
    setWindowTitle(QStringLiteral("Form"));
    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->gridLayout->setSpacing(0);
    ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setMinimumSize(QSize(0, 21));
    // The strip carries no content; it only adds a white band above the text.
    ui->widget->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    ui->gridLayout->addWidget(ui->widget, 0, 0, 1, 1);
    ui->textBrowserTip = new QTextBrowser(this);
    ui->textBrowserTip->setObjectName(QStringLiteral("textBrowserTip"));
    // Black on white is set on the browser itself, so the document reads the same whatever palette
    // or style sheet the surrounding window carries.
    ui->textBrowserTip->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);\nbackground-color: rgb(255, 255, 255);"));
    ui->gridLayout->addWidget(ui->textBrowserTip, 1, 0, 1, 1);

    // The whole document goes through tr as a single entry, so a translation file replaces it in
    // one piece. Its inline styles fix the 9-point SimSun body and the centred bold heading.
    ui->textBrowserTip->setHtml(
        tr(R"doc(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN" "http://www.w3.org/TR/REC-html40/strict.dtd">
<html><head><meta name="qrichtext" content="1" /><style type="text/css">
p, li { white-space: pre-wrap; }
</style></head><body style=" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;">
<p align="center" style=" margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><span style=" font-size:medium; font-weight:600;">微交易风险揭示书 </span></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;">·尊敬的用户：<br />    本揭示书用于向您说明参与微交易可能面临的投资风险，但无法列出商品交易中的全部风险。请您在同意本揭示书并开始交易之前认真阅读，并结合自己的交易经验、财务状况和风险承受能力审慎判断是否参与。<br />    目前微交易为用户提供的在线培训和真实环境演练平台中，可能存在以下风险：<br />    （1）您是自愿参与演练交易的，演练交易产生的一切结果由您本人承担。<br />    （2）系统、设备、通讯、电力或网络出现故障时，交易可能中断、延迟或出现数据偏差，交易中心有权对受影响的交易结果进行更正。</p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;">    （3）体验券是交易中心免费发放的奖励，其使用规则由交易中心制定，交易中心可以随时调整或收回；交易中心不对演练结果承担任何经济责任。<br />    （4）本平台不以营利为目的。对不以学习为目的使用本平台的用户，交易中心将给予警告，累计警告三次后将停止其使用资格。<br />    （5）本揭示书不能揭示全部风险，请您认真学习交易规则，并根据自身能力作出判断。</p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><br />一、温馨提示<br />    1、本软件用于金融交易技能的学习和训练，不适合使用养老金、借贷资金等参与投资。<br />    2、微交易业务只适合于满足以下全部条件的用户：<br />      （1）了解微交易的全部风险，并有能力承担这些风险；<br />      （2）即使投入的资金部分或全部损失，也不会影响您正常的生活或经营。<br />二、相关的风险揭示<br />    1、政策风险<br />    国家法律、法规、政策或监管规则发生变化时，交易可能受到限制或暂停，由此产生的损失需由您自行承担。<br />    2、价格波动的风险<br />    商品价格受供求关系、国际局势、汇率和市场情绪等多种因素影响，可能在短时间内大幅波动，您可能因此损失全部投入。<br />    3、技术风险<br />    交易依赖计算机、网络和通讯系统，软硬件故障、网络中断或遭受攻击都可能使您无法及时下单或查询，由此产生的损失需由您自行承担。<br />    4、交易风险<br />      （1）交易价格依据国际市场价格、国内市场价格以及中国人民银行公布的人民币兑美元汇率中间价计算得出，可能与其他渠道的报价略有差异，运营方不保证两者完全一致；<br />      （2）市价指令一经成交即不可撤销；<br />      （3）任何会员均不会向您承诺收益，也不会与您分享收益或分担损失；<br />      （4）交易决定由您本人作出，任何分析和建议仅供参考；<br />      （5）通过移动终端交易时如出现明显错误的报价，交易中心有权在事后予以更正。<br />    5、操作风险<br />    因您自身操作不当或对规则理解有误造成的损失，需由您自行承担；在行情剧烈变化时，您设置的止盈、止损价格可能无法及时成交。<br />    6、不可抗风险<br />    地震、火灾、战争、政府行为等不可抗力事件可能导致交易无法进行，由此产生的损失需由您自行承担。<br />三、特别提示<br />    1、在参与交易之前，请先学习相关的基础知识和业务规则。<br />    2、本揭示书所列风险仅为举例，并未涵盖全部风险。<br />    3、请您审慎决策，合理安排资金。<br /></p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"><br />·用户告知书<br />·各位用户：<br />    一、为规范交易行为、保护用户的合法权益，交易市场特作如下提醒：<br />      1、请按用户协议进行交易，不要将账户交给他人代为操作；<br />      2、请妥善保管您的账号和密码，切勿告知他人；<br />      3、请勿相信来自其他渠道的“喊单”或虚假的交易指导。<br />    二、如果您在交易过程中遇到任何问题请联系交易市场客服。</p>
<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;">&nbsp; </p></body></html>)doc"));

    // Connects any slot of this class that is named after a child object and one of its signals.
    // It must come after every child has been created and given its object name.
    QMetaObject::connectSlotsByName(this);
    // Replaces the placeholder title set earlier with the translated one.
    setWindowTitle(tr("风险提醒"));
}

VakFengXianTiShiControl::~VakFengXianTiShiControl()
{
    // Only the struct of pointers is deleted here; the layout and the widgets go with this widget
    // as its children.
    delete ui;
}

// Nothing is left to do once the widget is shown, because the document is complete from
// construction.
void VakFengXianTiShiControl::afterShown() {}
