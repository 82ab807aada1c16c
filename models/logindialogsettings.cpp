#include "logindialogsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QList<LanguageModel> LoginDialogSettings::Models;
int LoginDialogSettings::LanguageCount = 3;

LoginDialogSettings::LoginDialogSettings(QObject *parent) : QObject(parent) {}

void LoginDialogSettings::ReloadLanguage()
{
    QList<LanguageModel> models;

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/languages/");
    if (!QDir(folder).exists())
        QDir().mkdir(folder);

    struct Candidate
    {
        const char *file;
        const char *name;
    };
    // Ascending by file name, which is the registry order.
    static const Candidate candidates[] = {
        {"chinese_simple.qm", QT_TRANSLATE_NOOP("LoginDialogSettings", "简体中文")},
        {"chinese_tradition.qm", QT_TRANSLATE_NOOP("LoginDialogSettings", "繁体中文")},
        {"english.qm", QT_TRANSLATE_NOOP("LoginDialogSettings", "English")},
        {"japan.qm", QT_TRANSLATE_NOOP("LoginDialogSettings", "日本語")},
    };

    // The simplified-Chinese entry is always offered: its (message-free) file comes with the library.
    const QString simplified = folder + QLatin1String(candidates[0].file);
    if (!QFile::exists(simplified) && QFile::copy(QStringLiteral(":/chinese_simple.qm"), simplified)) {
        // Files copied out of the resources are read-only; keep the user's copy replaceable.
        QFile::setPermissions(simplified, QFile::permissions(simplified) | QFileDevice::WriteOwner);
    }

    for (const Candidate &candidate : candidates) {
        const QString path = folder + QLatin1String(candidate.file);
        if (!QFile::exists(path))
            continue;
        LanguageModel model;
        model.index = models.size();
        model.name = QCoreApplication::translate("LoginDialogSettings", candidate.name);
        model.fileName = path;
        models.append(model);
    }

    Models = models;
    LanguageCount = models.size();
}

QString LoginDialogSettings::GetLanguageName(int index)
{
    for (const LanguageModel &model : qAsConst(Models)) {
        if (model.index == index)
            return model.name;
    }
    return QStringLiteral("unknow");
}

QString LoginDialogSettings::GetLanguageFileName(int index)
{
    for (const LanguageModel &model : qAsConst(Models)) {
        if (model.index == index)
            return model.fileName;
    }
    return QString();
}
