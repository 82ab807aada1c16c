/*
 * Runs the program's start. Library paths are set from argv[0] before the application object
 * exists. Then the crash handler, font and message handler are installed, files are copied beside
 * the program, the entry program is updated and the saved language is loaded. A start without the
 * entry token, a cancelled system choice or a second running instance ends with 0. Otherwise the
 * login dialog repeats until its result opens the main window or exits. Once the handler is in
 * place, kept messages go, redacted, to stderr and to the shared-memory channel.
 */
#include "startup.h"

#include "applicationlook.h"
#include "basedialog.h"
#include "crashhandler.h"
#include "filehelper.h"
#include "logindialog.h"
#include "logindialogsettings.h"
#include "logindialogvog.h"
#include "secretredactor.h"
#include "singleapplication.h"
#include "startup_deploy.h"
#include "vakapis.h"
#include "vaksystemhelper.h"
#include "vaksystemselector.h"
#include "zubcommon.h"
#include "zubipport.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QSysInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

// Channel that logMessageHandler writes each kept message to, replacing the previous one;
// startupMain sets its key before installing the handler.
ShareMemoryUitility logShareMemory;
// Program folder without a trailing slash, so resolve can join it with "/"; set from argv[0]
// before the application exists, then from applicationDirPath.
QString appDir;
// Paths relative to the program folder, optionally starting with "./", that prepareStartupFiles
// copies into the parent folder when they are missing there.
QStringList startupRuntimeFiles;

namespace {

constexpr int TestEdition = 210206;
constexpr int VogEdition = 330000;
const char *const UpdateFile = "../p_bin_update_.bin";
const char *const EntryProgram = "../MorvaneQuorinEnter";

// Example: appDir "/opt/p/bin" with "../plugins" gives "/opt/p/plugins", with cleanPath folding
// the "..".
QString resolve(const QString &relative)
{
    // "./" is the program's folder and "../" the entry program's: never the current folder.
    return QDir::cleanPath(appDir + QLatin1Char('/') + relative);
}

// Replaces the entry program with the update file without a moment in which neither a whole
// old nor a whole new program is there: copy beside it under a temporary name, then rename.
void replaceEntryProgram(const QString &update, const QString &entry)
{
    const QFileInfo info(update);
    // An update anyone may write could put any program in the launcher's place.
    if (info.permissions() & (QFile::WriteGroup | QFile::WriteOther)) {
        qDebug() << "update file refused: writable by others";
        return;
    }
    // The copy sits beside the entry program, so the rename stays within one folder; a leftover
    // from an earlier run is removed first, since QFile::copy does not overwrite.
    const QString temp = entry + QStringLiteral(".update-tmp");
    QFile::remove(temp);
    if (!QFile::copy(update, temp))
        return;
    // Owner may read, write and execute; group and others may only read and execute, so the
    // installed program is not writable by them either.
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // On failure the temporary copy is removed and the old entry program stays as it was.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(entry).constData()) != 0)
        QFile::remove(temp);
}

// Waits while still handling events, so windows and sockets stay served; each processEvents call
// may run up to 100 ms, so the wait can end slightly after msecs.
void processEventsFor(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < msecs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

// An empty name or a missing file installs nothing; logIt prints the load and install outcomes and
// is asked for only at first start.
void loadTranslator(QTranslator &translator, int index, bool logIt)
{
    const QString file = LoginDialogSettings::GetLanguageFileName(index);
    if (file.isEmpty() || !FileHelper::Exists(file))
        return;
    const bool loaded = translator.load(file);
    if (logIt)
        qDebug() << "load translator" << (loaded ? "true" : "false");
    const bool installed = QCoreApplication::installTranslator(&translator);
    if (logIt)
        qDebug() << "install translator" << (installed ? "true" : "false");
}

void information(const QString &title, const QString &text)
{
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

} // namespace

// The token the entry program must pass as argv[1]; its value is fixed at build time by
// ZUB_ENTRY_TOKEN.
QString entryToken()
{
    return QStringLiteral(ZUB_ENTRY_TOKEN);
}

void prepareStartupFiles(bool enabled)
{
    if (!enabled)
        return;
    const QString platforms = resolve(QStringLiteral("../plugins/platforms"));
    if (!QDir(platforms).exists())
        QDir().mkpath(platforms);
    // Example: "./x" becomes "x" and is copied from appDir/x to the parent folder's x only when
    // the first exists and the second does not; an existing copy above is never overwritten.
    for (const QString &file : qAsConst(startupRuntimeFiles)) {
        QString relative = file;
        if (relative.startsWith(QLatin1String("./")))
            relative = relative.mid(2);
        const QString here = resolve(relative);
        const QString above = resolve(QStringLiteral("../") + relative);
        if (QFile::exists(here) && !QFile::exists(above))
            QFile::copy(here, above);
    }

    const QString update = resolve(QLatin1String(UpdateFile));
    const QString entry = resolve(QLatin1String(EntryProgram));
    if (!QFile::exists(update))
        return;
    // With no entry program present, the update is installed at once, with no wait.
    if (QFile::exists(entry)) {
        // Same digest: the entry program already is the update, so nothing is copied.
        if (FileHelper::GetFileMd5(update) == FileHelper::GetFileMd5(entry))
            return;
        // The entry program has just started us and may still be closing.
        processEventsFor(1000);
    }
    replaceEntryProgram(update, entry);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Stays empty only for a type outside the switch; such a message skips stderr but still
    // reaches the channel.
    QString level;
    switch (type) {
    case QtDebugMsg:
        level = QStringLiteral("Debug");
        break;
    case QtWarningMsg:
        // Warnings are dropped entirely: neither stderr nor the channel sees them.
        return;
    case QtCriticalMsg:
        level = QStringLiteral("Critical");
        break;
    case QtFatalMsg:
        level = QStringLiteral("Fatal");
        break;
    case QtInfoMsg:
        level = QStringLiteral("Info");
        break;
    }
    // Callers redact at the source; this is the last stop before stderr and the channel.
    const QString text = SecretRedactor::redact(message);
    // The context's file and function may be null; empty strings keep fprintf and arg from
    // receiving null.
    const char *file = context.file ? context.file : "";
    const char *function = context.function ? context.function : "";
    if (!level.isEmpty()) {
        const QByteArray local = text.toLocal8Bit();
        std::fprintf(stderr, "%s: %s (%s:%u, %s)\n", level.toLatin1().constData(), local.constData(), file,
                     unsigned(context.line), function);
        // A fatal message aborts after stderr, so it never reaches the channel.
        if (type == QtFatalMsg)
            std::abort();
    }
    // All values are substituted in one arg call, so a "%1" inside the message text is not
    // expanded again.
    const QString line = QStringLiteral("[%1][%2](%3@line:%4)%5:\n%6\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                  level, QString::fromUtf8(file), QString::number(context.line),
                                  QString::fromUtf8(function), text);
    logShareMemory.setMemory(line.toUtf8());
}

void logSystemInfo()
{
    // With no primary screen the default QRect stays (left 0, right -1), so width and height come
    // out 0.
    QRect area;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // QRect's right() is left()+width()-1: an area at x 0 that is 1920 wide has right 1919, so
    // width = 1919-0+1 = 1920.
    const int width = area.right() - area.left() + 1;
    const int height = area.bottom() - area.top() + 1;
    const QString content = QStringLiteral("版本:%1;系统:%2;可用桌面:%3;信息:%4")
                                .arg(ZubCommon::Instance->versionInfo, QSysInfo::prettyProductName(),
                                     QStringLiteral("%1 * %2").arg(width).arg(height), QSysInfo::buildAbi());
    ZubCommon::Instance->AppenToLog(QCoreApplication::translate("main", "系统基本信息"), content, VakLogSystemInfo);
}

bool isCrashBoxCall(int argc, char **argv)
{
    // Exactly program, flag, code and address; the flag is the one handed to ZubCrash::install in
    // startupMain.
    return argc == 4 && qstrcmp(argv[1], "--crash-box") == 0;
}

int crashBoxMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Code and address arrive as hex text; text that does not parse gives 0.
    const quint32 code = QByteArray(argv[2]).toUInt(nullptr, 16);
    const quint64 address = QByteArray(argv[3]).toULongLong(nullptr, 16);
    QMessageBox::critical(nullptr, ZubCrash::boxTitle(), ZubCrash::boxText(code, address), QMessageBox::Ok);
    return 0;
}

int startupMain(int argc, char **argv, const std::function<int(SingleApplication &)> &runMainWindow)
{
    logShareMemory.setKey(QStringLiteral("VAKDEBUG"));
    ZubCommon::Instance->versionInfo = QStringLiteral("2016070818");
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    // Library paths must be in place before the application object is made, so the folder comes
    // from argv[0] here, with backslashes turned into slashes.
    appDir = FileHelper::GetParentDir(QString::fromLocal8Bit(argv[0]).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QCoreApplication::addLibraryPath(appDir);
    QCoreApplication::addLibraryPath(appDir + QStringLiteral("/plugins"));

    SingleApplication app(argc, argv, QStringLiteral("morvanequorin"));
    appDir = QCoreApplication::applicationDirPath();
    if (appDir.endsWith(QLatin1Char('/')))
        appDir.chop(1);

    ZubCrash::install(appDir + QStringLiteral("/crash"),
                      {QCoreApplication::applicationFilePath(), QStringLiteral("--crash-box")});

    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/arial.ttf"));
    // If the bundled font does not load, the platform's default font stays.
    if (fontId >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
        if (!families.isEmpty())
            QApplication::setFont(QFont(families.first(), 9));
    }

    // From here on, messages go through logMessageHandler; anything logged earlier went to Qt's
    // default output.
    qInstallMessageHandler(logMessageHandler);
    ZubCommon::Instance->applicationDir = appDir;
    prepareStartupFiles(true);

    LoginDialogSettings::ReloadLanguage();
    ZubCommon::Instance->loadLoginSettings();
    LoginDialogSettings *settings = ZubCommon::Instance->getLoginSettings();
    // No settings, or an index outside 0 to LanguageCount-1, falls back to index 0.
    int language = settings ? settings->Language : 0;
    if (language >= LoginDialogSettings::LanguageCount || language < 0)
        language = 0;
    QTranslator userTranslator;
    loadTranslator(userTranslator, language, true);
    qDebug() << ZubCommon::Instance->applicationDir;

    // The token is checked only after the startup files and the entry program update have been
    // handled.
    if (argc < 2 || QString::fromUtf8(argv[1]) != entryToken()) {
        information(QObject::tr("出错啦"), QObject::tr("不能直接打开该程序，请用入口程序进入。"));
        return 0;
    }

    // Only the test edition asks which system to simulate; closing the selector without accepting
    // ends the program before any service URL is set.
    if (settings && settings->systemId == TestEdition) {
        BaseDialog frame;
        auto *selector = new VakSystemSelector;
        frame.AddMainControl(selector);
        frame.SetButtonsVisableFlags(5);
        frame.exec();
        if (!selector->accepted)
            return 0;
        ZubCommon::Instance->setSimulateSystemId(selector->selectedSystem);
        ZubCommon::Instance->setSimulateBalanceType(selector->balanceType);
    }

    const VakSystem id = ZubCommon::Instance->getSystemId();
    ZubCommon::Instance->initSystemProperty(id);
    VakSystemHelper *editions = VakSystemHelper::Instance;
    ZubCommon::Instance->AddHQService(editions->getSystemTradeUrl(id), editions->getSystemServiceDesc(id),
                                      editions->getSystemQouteUrl(id), editions->getSystemQouteListUrl(id));
    // With no first service, the API URLs are left as they were.
    if (ZubIPPort *line = ZubCommon::Instance->getFirstHQService()) {
        VakAPIs::Instance->setServerUrl(line->TradeUrl);
        VakAPIs::Instance->setQouteServerUrl(line->QouteUrl);
        VakAPIs::Instance->setQouteListServerUrl(line->QouteListUrl);
    }
    QApplication::setWindowIcon(editions->getSystemIcon(id));

    // A second instance asks the running one to show its dialog and exits; the running one gets
    // the text through messageAvailable.
    if (app.isRunning()) {
        information(QObject::tr("出错啦"), QObject::tr("已有程序在运行"));
        app.sendMessage(QStringLiteral("show_dialog"));
        return 0;
    }

    // The style sheet ":/image/blackblack.css" (UTF-8: it names its fonts in Chinese) and the
    // palette from "#F0F0F0", with placeholders kept apart from typed text.
    ApplicationLook::apply(&app);

    // Parented to app, so it lives as long as the application; a failed load installs nothing.
    auto *qtTranslator = new QTranslator(&app);
    if (qtTranslator->load(QStringLiteral(":/image/qt_zh_CN.qm")))
        QCoreApplication::installTranslator(qtTranslator);

    for (;;) {
        LoginDialogBase *dialog = nullptr;
        if (id == VogEdition)
            dialog = new LoginDialogVog;
        else
            dialog = new LoginDialog;
        dialog->language = language;
        // While the dialog is open, a second instance's message reaches it.
        QObject::connect(&app, &SingleApplication::messageAvailable, dialog, &LoginDialogBase::onReceiveOtherAppMessage);
        const int result = dialog->exec();
        // Read before delete, since only the dialog holds the language the user chose.
        const int chosen = dialog->language;
        delete dialog;
        // 1 opens the main window, -99 shows the dialog again in the chosen language, and any
        // other result exits with 0.
        if (result == 1) {
            logSystemInfo();
            return runMainWindow(app);
        }
        if (result != -99)
            return 0;
        language = chosen;
        // The old translation is removed before the same translator is reloaded, so only the new
        // language stays installed.
        QCoreApplication::removeTranslator(&userTranslator);
        loadTranslator(userTranslator, language, false);
    }
}
