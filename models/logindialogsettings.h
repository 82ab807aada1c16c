#ifndef LOGINDIALOGSETTINGS_H
#define LOGINDIALOGSETTINGS_H

#include "zubmodels_global.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One user-interface language of the registry.
class ZUBMODELS_EXPORT LanguageModel
{
public:
    LanguageModel() = default;

    int index = -1;   // position in the registry; set only by the registry
    QString name;     // display name, already translated
    QString fileName; // full path of the translation file
};

// The preferences that outlive a login; the 18 properties are the keys of "login.set".
// The class also carries the language registry: the translation files found in the folder
// "languages" of the application folder.
class ZUBMODELS_EXPORT LoginDialogSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString UserName MEMBER UserName)
    Q_PROPERTY(bool IsRememberAccount MEMBER IsRememberAccount)
    Q_PROPERTY(bool IsAutoRun MEMBER IsAutoRun)
    Q_PROPERTY(int Language MEMBER Language)
    Q_PROPERTY(int balanceType MEMBER balanceType)
    Q_PROPERTY(int systemId MEMBER systemId)
    Q_PROPERTY(bool showindicator MEMBER showindicator)
    Q_PROPERTY(QString indicatorname MEMBER indicatorname)
    Q_PROPERTY(bool showsma1 MEMBER showsma1)
    Q_PROPERTY(bool showsma2 MEMBER showsma2)
    Q_PROPERTY(bool showbollinger MEMBER showbollinger)
    Q_PROPERTY(int sma1data MEMBER sma1data)
    Q_PROPERTY(int sma2data MEMBER sma2data)
    Q_PROPERTY(int bollingerdata MEMBER bollingerdata)
    Q_PROPERTY(bool isShowChartScroll MEMBER isShowChartScroll)
    Q_PROPERTY(bool isEnableLeftRightKey MEMBER isEnableLeftRightKey)
    Q_PROPERTY(bool isEnableLeftRightHistoryKey MEMBER isEnableLeftRightHistoryKey)
    Q_PROPERTY(bool isEnableUpDownKey MEMBER isEnableUpDownKey)

public:
    explicit LoginDialogSettings(QObject *parent = nullptr);

    // Rebuilds Models and LanguageCount from "<application folder>/languages/", creating the
    // folder when missing and restoring "chinese_simple.qm" from the resources when absent.
    static void ReloadLanguage();
    // Display name of the entry with this index; "unknow" when there is none.
    static QString GetLanguageName(int index);
    // Full path of the entry's translation file; empty when there is none (nothing to load).
    static QString GetLanguageFileName(int index);

    static QList<LanguageModel> Models;
    static int LanguageCount;

    // The periods the chart options page offers for the two averages and the Bollinger band.
    static const QList<int> &ChartPeriods();
    // Puts each value of a read "login.set" (`read` as the file gave it) that its screen does not
    // offer back to its default: a language the registry does not list, a period the chart
    // options do not list, or anything that is not a whole number.
    void FallBackOutOfRange(const QVariantMap &read);

    QString UserName;
    bool IsRememberAccount = false;
    bool IsAutoRun = false;
    int Language = 0;
    int balanceType = 0;
    int systemId = 0;
    bool showindicator = false;
    QString indicatorname = QStringLiteral("MACD");
    bool showsma1 = true;
    bool showsma2 = true;
    bool showbollinger = true;
    int sma1data = 5;
    int sma2data = 10;
    int bollingerdata = 10;
    bool isShowChartScroll = false;
    bool isEnableLeftRightKey = false;
    bool isEnableLeftRightHistoryKey = false;
    bool isEnableUpDownKey = false;
};

#endif // LOGINDIALOGSETTINGS_H
