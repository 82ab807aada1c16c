/*
 * Backs a developer console for the trading service's HTTP API. LoadApiList fills the list with
 * one item per API type, storing the type in the item. A click loads that API's URL and body
 * templates, and ApplyParams fills their {name} placeholders from the two-column parameter table.
 * The send button runs one blocking request and shows the reply. Extract copies each key of a JSON
 * object reply back into the table through SetParam, ready for the next ApplyParams.
 */
#include "vakapidebugdialog.h"
#include "ui_vakapidebugdialog.h"

#include "vakapis.h"
#include "zubdotnet.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QUrl>

#include <cmath>

namespace {
// Every type from the first to the last, both included, is listed, so this range relies on the
// values between them being the API types the console offers.
constexpr int kFirstListedApi = VakApiDebugLogin;
constexpr int kLastListedApi = VakApiDebugAssetList;
// Room beside the columns for the cells' own padding.
constexpr int kTableSlack = 24;

// A row whose cell was never created reads as an empty text instead of failing.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *cell = table->item(row, column);
    return cell ? cell->text() : QString();
}

// A JSON value as the parameter table keeps it: only texts, numbers and truth values
// carry a value of their own.
QString paramText(const QJsonValue &value)
{
    // Objects, arrays and null fall to the default and become an empty text.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers (ids, times in milliseconds) in full; others in their shortest form.
        const double d = value.toDouble();
        // Below 2^53 a double still holds each whole number exactly. A time of 1500000000000 ms
        // therefore shows as "1500000000000" and not "1.5e+12"; 0.25 goes to the shortest form,
        // "0.25".
        if (std::abs(d) < 9007199254740992.0 && d == std::floor(d))
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}
} // namespace

VakApiDebugDialog::VakApiDebugDialog(QWidget *parent) : QDialog(parent), ui(new Ui::VakApiDebugDialog)
{
    ui->setupUi(this);
    // The quote-server key of this build, the same one the quote requests carry.
    ui->tableWidget->setItem(0, 1, new QTableWidgetItem(VakAPIs::Instance->getQouteAuth()));
    LoadApiList();
    // Only group boxes placed directly on the dialog get the white text; boxes nested deeper keep
    // their own colour.
    const QList<QGroupBox *> boxes = findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly);
    for (QGroupBox *box : boxes)
        box->setStyleSheet(QStringLiteral("color: rgb(255,255,255);"));
    ui->lineEdit->setStyleSheet(QStringLiteral("color: rgb(0,0,0);"));
    QTableWidget *table = ui->tableWidget;
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The built-in rows show whole, the key included: the table is as wide as they need.
    table->resizeColumnsToContents();
    // The header length is the sum of the columns just sized. Adding the frame on both sides and
    // the slack keeps the key column from being cut off.
    table->setMinimumWidth(table->horizontalHeader()->length() + 2 * table->frameWidth() + kTableSlack);
    table->horizontalHeader()->setStretchLastSection(true);
}

VakApiDebugDialog::~VakApiDebugDialog()
{
    delete ui;
}

void VakApiDebugDialog::AddApiItem(int type)
{
    auto *item = new QListWidgetItem(VakAPIs::Instance->getAPIDesc(type));
    // The type kept here is what on_listWidget_itemClicked reads back to fetch the templates.
    item->setData(Qt::UserRole, type);
    ui->listWidget->addItem(item);
}

void VakApiDebugDialog::LoadApiList()
{
    for (int type = kFirstListedApi; type <= kLastListedApi; ++type)
        AddApiItem(type);
}

void VakApiDebugDialog::SetParam(const QString &name, const QString &value)
{
    QTableWidget *table = ui->tableWidget;
    const QString wanted = name.toLower();
    for (int row = 0; row < table->rowCount(); ++row) {
        // The first matching row wins, so a reply key "Access_Token" updates an existing
        // "access_token" row instead of adding another.
        if (cellText(table, row, 0).toLower() == wanted) {
            QTableWidgetItem *cell = table->item(row, 1);
            if (cell)
                cell->setText(value);
            else
                table->setItem(row, 1, new QTableWidgetItem(value));
            return;
        }
    }
    // No row matched, so the pair is appended at the bottom.
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(name));
    table->setItem(row, 1, new QTableWidgetItem(value));
}

void VakApiDebugDialog::ApplyParams()
{
    QString url = ui->lineEdit->text();
    QString post = ui->textEditPostData->toPlainText();
    const QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Replacement happens in place. Once "{access_token}" becomes its value, the placeholder
        // is gone, and a later change of the value needs the template loaded again.
        const QString token = QLatin1Char('{') + cellText(table, row, 0) + QLatin1Char('}');
        const QString value = cellText(table, row, 1);
        url.replace(token, value, Qt::CaseSensitive);
        post.replace(token, value, Qt::CaseSensitive);
    }
    ui->lineEdit->setText(url);
    ui->textEditPostData->setPlainText(post);
}

void VakApiDebugDialog::on_listWidget_itemClicked(QListWidgetItem *item)
{
    // An item whose text is "0" keeps the current URL and body, but the placeholders are still
    // applied below.
    if (item && item->text() != QLatin1String("0")) {
        const int type = item->data(Qt::UserRole).toInt();
        ui->lineEdit->setText(VakAPIs::Instance->getAPIDebug(type));
        ui->textEditPostData->setPlainText(VakAPIs::Instance->getAPIPostDataDebug(type));
    }
    ApplyParams();
}

void VakApiDebugDialog::on_pushButton_clicked()
{
    // The tolerant mode accepts URLs typed by hand with characters that are not escaped.
    const QUrl url(ui->lineEdit->text(), QUrl::TolerantMode);
    // A fresh client serves each request and is deleted once its reply has been returned.
    auto *client = new ZubDotNet(nullptr);
    client->timeOut = requestTimeOut;
    QString reply;
    // The checkbox chooses POST with the body text; otherwise a GET of the URL alone is sent.
    if (ui->checkBox->isChecked())
        reply = client->DownloadString_Post(url, ui->textEditPostData->toPlainText());
    else
        reply = client->DownloadString(url);
    delete client;
    ui->textEditHttpResult->setPlainText(reply);
}

void VakApiDebugDialog::on_pushButtonExtract_clicked()
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(ui->textEditHttpResult->toPlainText().toUtf8(), &error);
    // A reply that is not JSON, or is a JSON array or value rather than an object, leaves the
    // table unchanged.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QVariantMap ordered = doc.object().toVariantMap(); // ascending key order
    // Values are read from the JSON object itself, so paramText still sees their JSON types.
    const QJsonObject object = doc.object();
    for (auto it = ordered.constBegin(); it != ordered.constEnd(); ++it)
        SetParam(it.key(), paramText(object.value(it.key())));
}
