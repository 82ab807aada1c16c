/*
 * Lets the user pick a proxy type, fills or disables the detail fields to match, and on OK turns
 * the fields into a QNetworkProxy kept in currentProxy for callers to read. The type handler runs
 * on every index change, including ones made by showProxy. OK checks the host, then the port's
 * form, then its range, and shows the first failure in the error label. Cancel closes without
 * touching the stored proxy.
 */
#include "vakproxycontrol.h"
#include "ui_vakproxycontrol.h"

namespace {
enum ProxyChoice
{
    ChoiceCustom = 0,
    ChoiceFiddler = 1,
    ChoiceNone = 2
};
} // namespace

// The form logs nothing: its inputs include the proxy password.
VakProxyControl::VakProxyControl(QWidget *parent) : QWidget(parent), ui(new Ui::VakProxyControl)
{
    ui->setupUi(this);
    ui->labelError->setText(QString());
}

VakProxyControl::~VakProxyControl()
{
    delete ui;
}

void VakProxyControl::on_comboBoxType_currentIndexChanged(int index)
{
    switch (index) {
    case ChoiceCustom:
        ui->widgetDetail->setEnabled(true);
        ui->lineEditHost->clear();
        ui->lineEditPort->clear();
        ui->lineEditAcc->clear();
        ui->lineEditPsw->clear();
        break;
    case ChoiceFiddler:
        ui->widgetDetail->setEnabled(true);
        ui->lineEditHost->setText(QStringLiteral("127.0.0.1"));
        ui->lineEditPort->setText(QStringLiteral("8888"));
        ui->lineEditAcc->clear();
        ui->lineEditPsw->clear();
        break;
    default:
        ui->widgetDetail->setEnabled(false);
        break;
    }
}

void VakProxyControl::showProxy(const QString &host, int port, const QString &account, const QString &password)
{
    if (port > 0 && !host.trimmed().isEmpty()) {
        // The index change clears the fields through the type handler, so they are written after
        // it.
        ui->comboBoxType->setCurrentIndex(ChoiceCustom);
        ui->lineEditHost->setText(host);
        ui->lineEditPort->setText(QString::number(port));
        ui->lineEditAcc->setText(account);
        ui->lineEditPsw->setText(password);
    } else {
        ui->comboBoxType->setCurrentIndex(ChoiceNone);
    }
}

void VakProxyControl::on_pushButtonOK_clicked()
{
    ui->labelError->setText(QString());
    // Only the no-proxy choice disables the details, so this stands for that choice.
    if (!ui->widgetDetail->isEnabled()) {
        currentProxy = QNetworkProxy(QNetworkProxy::NoProxy);
        close();
        return;
    }
    const QString host = ui->lineEditHost->text().trimmed();
    if (host.isEmpty()) {
        ui->labelError->setText(tr("主机地址不能为空"));
        return;
    }
    bool ok = false;
    // Text such as "80a" fails here; "70000" parses and is caught by the range check.
    const int port = ui->lineEditPort->text().toInt(&ok, 10);
    if (!ok) {
        ui->labelError->setText(tr("端口必须为整数"));
        return;
    }
    // A port outside the valid range would silently become another port.
    if (port < 1 || port > 65535) {
        ui->labelError->setText(tr("端口必须在1到65535之间"));
        return;
    }
    currentProxy =
        QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port), ui->lineEditAcc->text(), ui->lineEditPsw->text());
    close();
}

void VakProxyControl::on_pushButtonCancel_clicked()
{
    // The last accepted proxy stays as it was.
    close();
}
