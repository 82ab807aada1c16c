// Runs the language registry from wherever this program was copied to and prints what it found
// as JSON, so a test can point the application folder at a temporary directory.
//   langprobe [--translator <file.qm>] [--twice]
#include "logindialogsettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    // The AtLoad values capture the registry as static initialisation left it, before any reload,
    // so a test can compare them with the final values.
    QJsonObject out;
    out.insert(QStringLiteral("countAtLoad"), LoginDialogSettings::LanguageCount);
    out.insert(QStringLiteral("modelsAtLoad"), LoginDialogSettings::Models.size());

    QTranslator translator;
    const int translatorArg = args.indexOf(QStringLiteral("--translator"));
    if (translatorArg > 0 && translatorArg + 1 < args.size()) {
        // An unloadable translator file exits with 2 before anything is printed; a loaded one is
        // installed before the reload runs.
        if (!translator.load(args.at(translatorArg + 1)))
            return 2;
        app.installTranslator(&translator);
    }

    LoginDialogSettings::ReloadLanguage();
    // The second reload lets a test compare the result of repeated reloads with a single one.
    if (args.contains(QStringLiteral("--twice")))
        LoginDialogSettings::ReloadLanguage();

    QJsonArray entries;
    for (const LanguageModel &model : qAsConst(LoginDialogSettings::Models)) {
        entries.append(QJsonObject{{QStringLiteral("index"), model.index},
                                   {QStringLiteral("name"), model.name},
                                   {QStringLiteral("fileName"), model.fileName}});
    }
    out.insert(QStringLiteral("entries"), entries);
    out.insert(QStringLiteral("count"), LoginDialogSettings::LanguageCount);
    QJsonArray names;
    QJsonArray files;
    // Queries indices 0 through LanguageCount inclusive, so a count of 3 yields four names and
    // four file names.
    for (int i = 0; i <= LoginDialogSettings::LanguageCount; ++i) {
        names.append(LoginDialogSettings::GetLanguageName(i));
        files.append(LoginDialogSettings::GetLanguageFileName(i));
    }
    out.insert(QStringLiteral("names"), names);
    out.insert(QStringLiteral("files"), files);

    // Compact JSON is written with no trailing newline, for the test to parse from standard
    // output.
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
