// Login, token renewal, password change, both registrations, profile and bank details, deposit
// and withdrawal with request tracing on, against the simulated service: afterwards no password,
// token, personal value (name, nickname, phone, e-mail, address, city and province, identity card,
// bank details) and no built-in key is found in the clear (nor percent-encoded) in standard error,
// the shared-memory log channel, the uploaded operation log or the settings files. The profile and
// withdrawal replies are answered with an error status once, so that their bodies reach the debug
// output.
#include "coretestsupport.h"

#include <startup.h>
#include <vakapis.h>
#include <zubcommon.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <unistd.h>

using namespace coretest;

namespace {
QMutex channelMutex;
QStringList channelLines;

// The program's own handler (standard error and the channel), then what reached the channel.
void programHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logMessageHandler(type, context, message);
    QMutexLocker lock(&channelMutex);
    channelLines << logShareMemory.getMemory();
}

// Standard error of this process goes to a file while the object lives.
class StderrCapture
{
public:
    explicit StderrCapture(const QString &path) : file(path)
    {
        fflush(stderr);
        saved = dup(2);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            dup2(file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    void restore()
    {
        if (saved < 0)
            return;
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
        file.close();
    }

private:
    QFile file;
    int saved = -1;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class tst_Secrets : public QObject
{
    Q_OBJECT

private slots:
    void noSecretInLogsUploadsOrFiles();
};

void tst_Secrets::noSecretInLogsUploadsOrFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    sim::SimServer server;
    sim::TradingOptions options;
    options.startTicker = false;
    sim::TradingService service(options);
    QVERIFY(server.start() > 0);
    service.installAll(server);
    const QString bank = QStringLiteral("6222020200112233445");
    const QString idCard = QStringLiteral("110101199003074514");
    // The holder the service keeps is the payee of a withdrawal.
    const QString payee = QStringLiteral("欧阳明远");
    service.setBankDetails(QStringLiteral("demo"), QStringLiteral("ICBC"), bank, payee, QStringLiteral("北京分行"));
    // Personal values of each form, each its own so that a finding names the form.
    struct Person
    {
        QString name, phone, email, address;
    };
    const Person virtualUser{QStringLiteral("司马晓云"), QStringLiteral("13911112222"),
                             QStringLiteral("xiaoyun.sima@example.cn"), QStringLiteral("海淀区学院路甲5号")};
    const Person realUser{QStringLiteral("诸葛文清"), QStringLiteral("13733334444"),
                          QStringLiteral("wenqing.zhuge@example.cn"), QStringLiteral("朝阳区建国路88号")};
    const Person profile{QStringLiteral("夏侯星河"), QStringLiteral("15855556666"),
                         QStringLiteral("xinghe.xiahou@example.cn"), QStringLiteral("浦东新区世纪大道100号")};
    const Person bankForm{QStringLiteral("上官雨桐"), QStringLiteral("18677778888"),
                          QStringLiteral("yutong.shangguan@example.cn"), QStringLiteral("天河区体育西路191号")};
    const QString regBank = QStringLiteral("6217000010002223334");
    const QString regHolder = QStringLiteral("诸葛文澜");
    const QString regBranch = QStringLiteral("建国门外支行");
    const QString formBank = QStringLiteral("6228480402564890018");
    const QString formHolder = QStringLiteral("上官雨霏");
    const QString formBranch = QStringLiteral("体育西路支行");
    const QString formIdCard = QStringLiteral("440106198507201234");
    const QString formCity = QStringLiteral("韶关市");
    const QString formProvince = QStringLiteral("粤北省");

    logShareMemory.setKey(QStringLiteral("zub-secrets-%1").arg(QCoreApplication::applicationPid()));
    FakeClock::install(QDateTime(QDate(2016, 7, 8), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch());
    ZubCommon *c = ZubCommon::Instance;
    c->applicationDir = dir.path();
    QVERIFY(c->loadLoginSettings());
    useServer(c, server);
    VakAPIs::Instance->setLoggerUrl(qs(server.url("/log")));
    c->openDebug(true);
    c->startLog();

    const QString password = QStringLiteral("demo123");
    const QString newPassword = QStringLiteral("N3w&Pa55 word");
    const QString regPassword = QStringLiteral("R3g+Pa55/word");
    QStringList tokens;
    const QtMessageHandler previous = qInstallMessageHandler(programHandler);
    const QString stderrFile = dir.filePath(QStringLiteral("stderr.txt"));
    {
        StderrCapture capture(stderrFile);
        QCOMPARE(c->Login("demo", "demo123"), 0);
        tokens << c->getAccessToken();
        FakeClock::advance(3601 * 1000);
        c->Renewal();
        tokens << c->getAccessToken();
        c->modifyPassword(password, newPassword);
        QCOMPARE(c->Login("demo", newPassword.toUtf8().constData()), 0);
        tokens << c->getAccessToken();
        bool ok = false;
        QVERIFY(c->registVirtualUser(QStringLiteral("newuser6"), regPassword, virtualUser.name, virtualUser.phone,
                                     virtualUser.email, virtualUser.address) >= 0);
        c->registUser(QStringLiteral("newuser7"), regPassword, realUser.name, realUser.phone, realUser.email,
                      realUser.address, QString(), QStringLiteral("ICBC"), regBank, regHolder, regBranch, idCard, &ok);
        // The profile alone (nickname, phone, e-mail, address, identity card), then with the bank details.
        c->SaveUserInfo(profile.name, QStringLiteral("男"), profile.phone, profile.address, profile.email, idCard,
                        QString(), QString(), QString(), QString(), QString(), QString());
        c->SaveUserInfo(bankForm.name, QStringLiteral("女"), bankForm.phone, bankForm.address, bankForm.email,
                        formIdCard, QStringLiteral("ABC"), formBank, formHolder, formBranch, formCity, formProvince);
        // The profile as the withdrawal page reads it, and the withdrawal, each answered once with
        // an error status: their replies (the profile, the payee) are written out.
        sim::Fault failOnce;
        failOnce.status = 500;
        failOnce.times = 1;
        server.setFault("GET", "/v1/user", failOnce);
        c->getUserInfoForForm(&ok);
        bool isUrl = false;
        c->getPayCommon(100, QStringLiteral("入金"), QStringLiteral("ICBC"), QStringLiteral("hc"), &isUrl);
        server.setFault("POST", "/v1/outflow", failOnce);
        c->getOutflow(500, &ok);
        server.clearFaults();
        // A form that reaches the operation log is masked there as in the debug output.
        c->AppenToLog(QStringLiteral("保存资料"),
                      QStringLiteral("name=%1&phone=%2&email=%3&address=%4")
                          .arg(profile.name, profile.phone, profile.email, profile.address),
                      VakLogUserOperation);
        c->getQouteDataLastList({ZubCommon::buildCode(QStringLiteral("NYMEX"), QStringLiteral("CL"))});
        c->AppenToLog(QStringLiteral("登录"), QStringLiteral("login ok"), VakLogUserOperation);
        c->saveLoginSettings();
        c->saveUserSettings();
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(server, "/log").empty(), 10000);
        capture.restore();
    }
    qInstallMessageHandler(previous);
    c->stopLog();
    c->openDebug(false);
    FakeClock::uninstall();
    tokens.removeAll(QString());
    tokens.removeDuplicates();
    QVERIFY2(tokens.size() >= 2, "login and renewal each give a token");

    QStringList secrets = tokens;
    secrets << password << newPassword << regPassword << bank << idCard << VakAPIs::Instance->getQouteAuth()
            << ZubCommon::getASEKey();
    for (const Person &person : {virtualUser, realUser, profile, bankForm})
        secrets << person.name << person.phone << person.email << person.address;
    secrets << payee << regBank << regHolder << regBranch << formBank << formHolder << formBranch << formIdCard
            << formCity << formProvince;
    secrets.removeAll(QString());

    QMap<QString, QByteArray> places;
    places[QStringLiteral("standard error")] = readAll(stderrFile);
    {
        QMutexLocker lock(&channelMutex);
        places[QStringLiteral("log channel")] = channelLines.join(QLatin1Char('\n')).toUtf8();
    }
    QByteArray uploads;
    for (const sim::RecordedRequest &r : requestsTo(server, "/log"))
        uploads += QByteArray::fromStdString(r.target) + '\n' + QByteArray::fromStdString(r.body) + '\n';
    places[QStringLiteral("uploaded operation log")] = uploads;
    QDirIterator files(dir.path() + QStringLiteral("/settings"), QDir::Files, QDirIterator::Subdirectories);
    int settingsFiles = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        places[QStringLiteral("settings file ") + QDir(dir.path()).relativeFilePath(path)] = readAll(path);
        ++settingsFiles;
    }
    QVERIFY(settingsFiles >= 2);
    QVERIFY2(places.value(QStringLiteral("standard error")).contains("Debug"), "request tracing reached stderr");
    QVERIFY(!channelLines.isEmpty());

    QStringList found;
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        for (const QString &secret : qAsConst(secrets)) {
            const QByteArray plain = secret.toUtf8();
            const QByteArray encoded = QUrl::toPercentEncoding(secret);
            if (it.value().contains(plain) || it.value().contains(encoded))
                found << it.key() + QStringLiteral(": ") + secret.left(3) + QStringLiteral("...");
        }
    }
    qInfo().noquote() << "secrets looked for:" << secrets.size() << "in" << places.size() << "places";
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_Secrets)
#include "tst_secrets.moc"
