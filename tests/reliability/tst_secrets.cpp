// Login, token renewal, password change, registration, deposit and withdrawal with request
// tracing on, against the simulated service: afterwards no password, token, bank or identity
// value and no built-in key is found in the clear (nor percent-encoded) in standard error,
// the shared-memory log channel, the uploaded operation log or the settings files.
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
    service.setBankDetails(QStringLiteral("demo"), QStringLiteral("ICBC"), bank, QStringLiteral("张三"),
                           QStringLiteral("北京分行"));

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
        c->registUser(QStringLiteral("newuser7"), regPassword, QStringLiteral("李四"), QStringLiteral("13800138000"),
                      QStringLiteral("a@b.c"), QStringLiteral("addr"), QString(), QStringLiteral("ICBC"), bank,
                      QStringLiteral("李四"), QStringLiteral("支行"), idCard, &ok);
        c->SaveUserInfo(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("138"), QStringLiteral("addr"),
                        QStringLiteral("e@x"), idCard, QStringLiteral("ICBC"), bank, QStringLiteral("张三"),
                        QStringLiteral("br"), QStringLiteral("c"), QStringLiteral("p"));
        bool isUrl = false;
        c->getPayCommon(100, QStringLiteral("入金"), QStringLiteral("ICBC"), QStringLiteral("hc"), &isUrl);
        c->getOutflow(50, &ok);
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
