/*
 * Builds the language registry from the translation files present on disk and checks values read
 * from the settings file against what the screens offer. ReloadLanguage fills the static Models
 * and LanguageCount; the lookups and FallBackOutOfRange read them, so it has to run before a read
 * language index is checked.
 */
#include "logindialogsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <climits>
#include <cmath>
#include <functional>

QList<LanguageModel> LoginDialogSettings::Models;
// Three until ReloadLanguage runs; after that, the number of files found.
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
    // The copy happens only when the file is missing, so a file already in the folder is never
    // overwritten.
    if (!QFile::exists(simplified) && QFile::copy(QStringLiteral(":/chinese_simple.qm"), simplified)) {
        // Files copied out of the resources are read-only; keep the user's copy replaceable.
        QFile::setPermissions(simplified, QFile::permissions(simplified) | QFileDevice::WriteOwner);
    }

    for (const Candidate &candidate : candidates) {
        const QString path = folder + QLatin1String(candidate.file);
        if (!QFile::exists(path))
            continue;
        LanguageModel model;
        // Indexes are dense over the files found: with only chinese_simple.qm and english.qm
        // present, English gets index 1, not 2.
        model.index = models.size();
        // The name is only marked for translation in the table and is translated here, in whatever
        // language is installed at this moment.
        model.name = QCoreApplication::translate("LoginDialogSettings", candidate.name);
        model.fileName = path;
        models.append(model);
    }

    // Both statics are replaced together after the scan.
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

const QList<int> &LoginDialogSettings::ChartPeriods()
{
    static const QList<int> periods = {5, 10, 15, 20, 25};
    return periods;
}

namespace {

// A whole number as JSON gives it; false for text, booleans, fractions and anything else.
bool wholeNumber(const QVariant &value, int *out)
{
    const int type = value.userType();
    // Only numeric types pass; a JSON string such as "5" falls back even though it would convert.
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong)
        return false;
    const double number = value.toDouble();
    // E.g. 10.0 gives 10, while 10.5, NaN or 3e10 give false.
    if (!std::isfinite(number) || number != std::floor(number) || number < INT_MIN || number > INT_MAX)
        return false;
    *out = int(number);
    return true;
}

} // namespace

void LoginDialogSettings::FallBackOutOfRange(const QVariantMap &read)
{
    // Defaults come from a freshly built object, so the fallbacks follow the member initializers.
    const LoginDialogSettings defaults;
    auto fit = [&read](const char *key, int &value, int fallback, const std::function<bool(int)> &offered) {
        const auto found = read.constFind(QLatin1String(key));
        int number = 0;
        // A key absent from the file leaves the value alone; a present but unusable one gets the
        // default, e.g. sma1data 7 is not among the chart periods and becomes 5.
        if (found != read.constEnd() && (!wholeNumber(found.value(), &number) || !offered(number)))
            value = fallback;
    };
    // The login dialog's language list shows the registry's entries, by their index.
    fit("Language", Language, defaults.Language, [](int index) { return index >= 0 && index < LanguageCount; });
    const auto period = [](int days) { return ChartPeriods().contains(days); };
    fit("sma1data", sma1data, defaults.sma1data, period);
    fit("sma2data", sma2data, defaults.sma2data, period);
    fit("bollingerdata", bollingerdata, defaults.bollingerdata, period);
}
