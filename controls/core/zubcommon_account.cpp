// The account side of the trade server: identity-card check, registration, profile and
// password, payment settings, deposits, withdrawal, report, fund flow and notices.

#include "zubcommon.h"

#include "vakapis.h"
#include "vakerrorinfo.h"
#include "zubdotnet.h"
#include "zubrequests_p.h"

#include <QImage>
#include <QJsonArray>

using namespace ZubRequests;

namespace {

// An account, an order or a withdrawal was created when the service answers with the
// new object, which always carries its id. Error texts that mention "_id" do not count.
bool createdObject(const QString &reply)
{
    QJsonObject object;
    return replyObject(reply, &object) && !memberText(object, QStringLiteral("_id")).isEmpty();
}

// The rows of a list reply. Only a JSON array holds rows: an error object in its place
// would otherwise show as one empty row.
QList<QVariantMap> replyRows(const QString &reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isArray()) {
        if (!reply.isEmpty() && !doc.isObject())
            qDebug() << "转换JSON出错";
        return QList<QVariantMap>();
    }
    return JsonHelper::ToMapList(reply);
}

// A whole reply that is one number, as text: "12.5" or 12.5, with or without surrounding space.
QString replyNumberText(const QString &reply)
{
    QString text = reply.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

// The rows of a list reply, each filled into a Record and copied into its View.
template <typename Record, typename View> QList<View> replyViews(const QString &reply)
{
    QList<View> result;
    const QList<QVariantMap> rows = replyRows(reply);
    for (const QVariantMap &row : rows) {
        Record record(nullptr);
        JsonHelper::FillObj(row, &record);
        View view;
        view.toView(&record);
        result.append(view);
    }
    return result;
}

// The form of every deposit request: the amount and the URL-encoded description.
QString payForm(double fee, const QString &body)
{
    return QStringLiteral("fee=%1&body=%2").arg(moneyText(fee), formValue(body));
}

QString errorText(const QString &reply)
{
    VakErrorInfo error(nullptr);
    JsonHelper::FillObj(reply, &error);
    return error.error;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Identity card and registration.
// ---------------------------------------------------------------------------------------

bool ZubCommon::isValidIdCard(const QString &number)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[11] = {'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
    const QString upper = number.toUpper();
    if (upper.size() != 18)
        return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = upper.at(i);
        const int digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
        sum += digit * weights[i];
    }
    return upper.at(17) == QLatin1Char(checks[sum % 11]);
}

int ZubCommon::checkExistUser(const QString &userName)
{
    const QString reply = netRegist()->DownloadString(url(VakAPIs::Instance->getCheckExistUser(userName)));
    if (reply.isEmpty())
        return -1;
    if (reply.contains(QLatin1String("false")))
        return 0;
    if (reply.contains(QLatin1String("true")))
        return 1;
    return -1;
}

int ZubCommon::registVirtualUser(const QString &username, const QString &password, const QString &name,
                                 const QString &phone, const QString &email, const QString &address)
{
    const QString body = QStringLiteral("username=%1&password=%2&name=%3&phone=%4&email=%5&address=%6")
                             .arg(formValue(username), formValue(password), formValue(name), formValue(phone),
                                  formValue(email), formValue(address));
    debugLine(body);
    const QString reply = netRegist()->DownloadString_Post(url(VakAPIs::Instance->getRegistVirtualUser()), body);
    if (reply.isEmpty())
        return -1;
    return createdObject(reply) ? 0 : 1;
}

QString ZubCommon::registUser(const QString &username, const QString &password, const QString &name,
                              const QString &phone, const QString &email, const QString &address, const QString &proxy,
                              const QString &bank, const QString &bankaccount, const QString &bankholder,
                              const QString &bankbranch, const QString &idcard, bool *ok)
{
    const QString body = QStringLiteral("username=%1&password=%2&name=%3&proxy=%4&phone=%5&email=%6&address=%7")
                             .arg(formValue(username), formValue(password), formValue(name), formValue(proxy),
                                  formValue(phone), formValue(email), formValue(address)) +
                         QStringLiteral("&bank=%1&bankaccount=%2&bankholder=%3&bankbranch=%4&idcard=%5")
                             .arg(formValue(bank), formValue(bankaccount), formValue(bankholder), formValue(bankbranch),
                                  formValue(idcard));
    debugLine(body);
    const QString reply = netRegist()->DownloadString_Post(url(VakAPIs::Instance->getRegistUser()), body);
    debugLine(SecretRedactor::loggedBody(reply));

    if (ok)
        *ok = false;
    if (reply.isEmpty())
        return tr("网络错误");
    if (createdObject(reply)) {
        if (ok)
            *ok = true;
        return QString();
    }
    QString result;
    if (reply.contains(QLatin1String("error")))
        result = errorText(reply);
    if (result.isEmpty())
        result = tr("未知错误");
    return result;
}

// ---------------------------------------------------------------------------------------
// Profile and password.
// ---------------------------------------------------------------------------------------

namespace {
QString accountChangeResult(const QString &reply, const ZubDotNet *client, bool *unknown = nullptr)
{
    // No answer is no refusal: the change may have been made, unless the request never left.
    const bool notAnswered = !reply.toLower().contains(QLatin1String("created")) &&
                             outcomeUnknown(client->statusCode, client->mayHaveReachedServer(), reply);
    if (unknown)
        *unknown = notAnswered;
    if (notAnswered)
        return ZubCommon::tr("未收到服务器回复,修改结果未知,请稍后查看");
    // An error object is a failure whatever its text says, also when the text is empty
    // or mentions "created"; the generic text stands in for an empty one.
    QJsonObject object;
    if (replyObject(reply, &object) && object.contains(QLatin1String("error"))) {
        const QString text = memberText(object, QStringLiteral("error"));
        return text.isEmpty() ? ZubCommon::tr("出错了，请联系管理员") : text;
    }
    if (reply.toLower().contains(QLatin1String("created")))
        return QString();
    return ZubCommon::tr("出错了，请联系管理员");
}
} // namespace

QString ZubCommon::SaveUserInfo(const QString &name, const QString &sex, const QString &phone, const QString &address,
                                const QString &email, const QString &idcard, const QString &bank,
                                const QString &bankaccount, const QString &bankholder, const QString &bankbranch,
                                const QString &city, const QString &province)
{
    QString body = QStringLiteral("name=%1&sex=%2&phone=%3&address=%4&email=%5&idcard=%6")
                       .arg(formValue(name), formValue(sex), formValue(phone), formValue(address), formValue(email),
                            formValue(idcard));
    if (!bank.isEmpty())
        body += QStringLiteral("&bank=%1&bankaccount=%2&bankholder=%3&bankbranch=%4&city=%5&province=%6")
                    .arg(formValue(bank), formValue(bankaccount), formValue(bankholder), formValue(bankbranch),
                         formValue(city), formValue(province));
    ZubDotNet *client = netUserForm();
    const QString reply = client->DownloadString_Post(url(VakAPIs::Instance->getSaveUserInfo(getAccessToken())), body);
    bool unknown = false;
    const QString result = accountChangeResult(reply, client, &unknown);
    if (unknown) {
        // The service may hold the profile sent: the next read of the account record tells.
        QMutexLocker lock(&stateMutex);
        profileInDoubt = true;
    }
    if (!result.isEmpty())
        return result;
    // The account record that names the user everywhere takes what the service now holds, so
    // the saved nickname shows from this answer on, not from the next login.
    {
        QMutexLocker lock(&stateMutex);
        profileInDoubt = false;
        userInfo.name = name;
        userInfo.sex = sex;
        userInfo.phone = phone;
        userInfo.address = address;
        userInfo.email = email;
        userInfo.idcard = idcard;
        if (!bank.isEmpty()) {
            userInfo.bank = bank;
            userInfo.bankaccount = bankaccount;
            userInfo.bankholder = bankholder;
            userInfo.bankbranch = bankbranch;
            userInfo.city = city;
            userInfo.province = province;
        }
    }
    emit userInfoSaved();
    return result;
}

QString ZubCommon::modifyPassword(const QString &oldPassword, const QString &newPassword)
{
    const QString body = QStringLiteral("new=%1&old=%2").arg(formValue(newPassword), formValue(oldPassword));
    ZubDotNet *client = netUserInfo();
    const QString reply =
        client->DownloadString_Post(url(VakAPIs::Instance->getModifypassword(getAccessToken())), body);
    return accountChangeResult(reply, client);
}

// ---------------------------------------------------------------------------------------
// Payment settings. Nothing is cached: every call asks the server.
// ---------------------------------------------------------------------------------------

namespace {
// 0 when the reply is not a number (also when none came); *read, when given, tells a read 0 from that.
double payConfigDouble(ZubCommon *common, const QString &address, bool *read = nullptr)
{
    bool ok = false;
    const double value = replyNumberText(common->netPay()->DownloadString(url(address))).toDouble(&ok);
    if (read)
        *read = ok;
    return ok ? value : 0.0;
}
} // namespace

double ZubCommon::getPayLeastAmount()
{
    return payConfigDouble(this, VakAPIs::Instance->getPayLeastAmount(getAccessToken()));
}

int ZubCommon::getHandlingType()
{
    const QString reply = netPay()->DownloadString(url(VakAPIs::Instance->getHandlingType(getAccessToken())));
    bool ok = false;
    const int value = replyNumberText(reply).toInt(&ok, 10);
    return ok ? value : -1;
}

double ZubCommon::getHandlingPercent(bool *read)
{
    return payConfigDouble(this, VakAPIs::Instance->getHandlingPercent(getAccessToken()), read);
}

double ZubCommon::getHandlingAmount(bool *read)
{
    return payConfigDouble(this, VakAPIs::Instance->getHandlingAmount(getAccessToken()), read);
}

double ZubCommon::getOrderHandlingPercent(bool *read)
{
    return payConfigDouble(this, VakAPIs::Instance->getOrderHandlingPercent(getAccessToken()), read);
}

double ZubCommon::getGoodsSalePercent(bool *read)
{
    return payConfigDouble(this, VakAPIs::Instance->getGoodsSalePercent(getAccessToken()), read);
}

// ---------------------------------------------------------------------------------------
// Deposits and withdrawal.
// ---------------------------------------------------------------------------------------

QByteArray ZubCommon::getPay(double fee, const QString &body, bool *isImage)
{
    const QString form = payForm(fee, body);
    ZubDotNet *client = netPay();
    const QByteArray reply = client->DownloadData_Post(url(VakAPIs::Instance->getPay(getAccessToken())), form);
    // Only a picture that can be shown counts as the QR code; anything else (an error
    // text, a broken body under a picture's content type) goes to the caller as text.
    if (isImage)
        *isImage = client->getReplyContentType().contains(QLatin1String("image"), Qt::CaseInsensitive) &&
                   !QImage::fromData(reply).isNull();
    return reply;
}

namespace {
QString payPageRequest(ZubCommon *common, const QString &address, const QString &form, bool *isUrl)
{
    const QString reply = common->netPay()->DownloadString_Post(url(address), form);
    const bool page = reply.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                      reply.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (isUrl)
        *isUrl = page;
    return page ? reply : errorText(reply);
}
} // namespace

QString ZubCommon::getPayCommon(double fee, const QString &body, const QString &bankcode, const QString &channel,
                                bool *isUrl)
{
    QString form = payForm(fee, body);
    if (!bankcode.isEmpty())
        form += QStringLiteral("&bankcode=") + formValue(bankcode);
    return payPageRequest(this, VakAPIs::Instance->getPayCommon(getAccessToken(), channel), form, isUrl);
}

QString ZubCommon::getPayNew(double fee, const QString &body, bool *isUrl)
{
    return payPageRequest(this, VakAPIs::Instance->getPayNew(getAccessToken()), payForm(fee, body), isUrl);
}

QString ZubCommon::getPayHZ(double fee, const QString &body, bool *isUrl)
{
    return payPageRequest(this, VakAPIs::Instance->getPayHZ(getAccessToken()), payForm(fee, body), isUrl);
}

QString ZubCommon::getPayHuanXun(double fee, const QString &body, const QString &bankcode, bool *isUrl)
{
    const QString form = payForm(fee, body) + QStringLiteral("&bankcode=") + formValue(bankcode);
    return payPageRequest(this, VakAPIs::Instance->getPayHuanXun(getAccessToken()), form, isUrl);
}

QString ZubCommon::getPayRuiFu(double fee, const QString &body, const QString &bankcode, bool *isUrl)
{
    const QString form = payForm(fee, body) + QStringLiteral("&bankcode=") + formValue(bankcode);
    return payPageRequest(this, VakAPIs::Instance->getPayRuiFu(getAccessToken()), form, isUrl);
}

VakOutflowView ZubCommon::getOutflow(double amount, bool *ok, bool *inDoubt, int *errorCode)
{
    if (ok)
        *ok = false;
    const QString form = QStringLiteral("amount=%1").arg(moneyText(amount));
    ZubDotNet *client = netOutflow();
    QString reply = client->DownloadString_Post(url(VakAPIs::Instance->getOutflow(getAccessToken())), form);
    const bool created = createdObject(reply);
    if (inDoubt)
        *inDoubt = !created && outcomeUnknown(client->statusCode, client->mayHaveReachedServer(), reply);
    if (errorCode) {
        VakErrorInfo error(nullptr);
        if (!created)
            JsonHelper::FillObj(reply, &error);
        *errorCode = error.error_code;
    }
    VakOutflowView view;
    if (reply.isEmpty())
        return view;
    reply.replace(QStringLiteral("operator"), QStringLiteral("Operator"));
    if (ok)
        *ok = created;
    VakOutflow record(nullptr);
    JsonHelper::FillObj(reply, &record);
    view.toView(&record);
    return view;
}

// ---------------------------------------------------------------------------------------
// Report, fund flow and notices.
// ---------------------------------------------------------------------------------------

VakReportView ZubCommon::getReport(const QString &begin, const QString &end, bool *ok)
{
    ZubDotNet *client = netReport();
    const QString reply = client->DownloadString(url(VakAPIs::Instance->getReport(getAccessToken(), begin, end)));
    if (ok) {
        // A report is a JSON object of a successful reply without an error; missing figures
        // in it are zeros of the period.
        QJsonObject object;
        *ok = client->statusCode >= 200 && client->statusCode < 300 && replyObject(reply, &object) &&
              !object.contains(QLatin1String("error"));
    }
    VakReport record(nullptr);
    JsonHelper::FillObj(reply, &record);
    VakReportView view;
    view.toView(&record);
    return view;
}

QList<VakBooksView> ZubCommon::getBooks(const QString &begin, const QString &end, bool *ok)
{
    ZubDotNet *client = netBooks();
    const QString reply = client->DownloadString(url(VakAPIs::Instance->getBooks(getAccessToken(), begin, end)));
    if (ok)
        *ok =
            client->statusCode >= 200 && client->statusCode < 300 && QJsonDocument::fromJson(reply.toUtf8()).isArray();
    return replyViews<VakBooks, VakBooksView>(reply);
}

QList<VakNewsView> ZubCommon::getNewsList(int limit)
{
    const QString reply = netNews()->DownloadString(url(VakAPIs::Instance->getNews(getAccessToken(), limit)));
    return replyViews<VakNews, VakNewsView>(reply);
}
