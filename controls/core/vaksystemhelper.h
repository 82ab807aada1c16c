#ifndef VAKSYSTEMHELPER_H
#define VAKSYSTEMHELPER_H

#include "vaksystermconfig.h"
#include "vaktypes.h"
#include "zubcontrols_global.h"

#include <QIcon>
#include <QMap>
#include <QString>

// The edition table: edition id -> edition record and feature-flag string. Built once
// at library load, before any other thread runs, and only read afterwards, so readers
// need no lock. An id without a row reads the default record and the default flags.
class ZUBCONTROLS_EXPORT VakSystemHelper
{
public:
    static VakSystemHelper *Instance;

    // Flags of an edition without a string of its own.
    static const char *const DefaultPropertyString;

    VakSystemHelper();
    // Frees every record it holds, replaced ones included.
    ~VakSystemHelper();
    VakSystemHelper(const VakSystemHelper &) = delete;
    VakSystemHelper &operator=(const VakSystemHelper &) = delete;

    VakSystermConfig *getSystemConfig(VakSystem id) const;

    QString getSystemInnerName(VakSystem id) const;
    QString getSystemName(VakSystem id) const;
    QString getSystemTag(VakSystem id) const;
    QString getSystemServiceDesc(VakSystem id) const;
    QString getSystemTradeUrl(VakSystem id) const;
    QString getSystemQouteUrl(VakSystem id) const;
    QString getSystemQouteListUrl(VakSystem id) const;
    QString getSystemUpdateUrl(VakSystem id) const;
    QString getSystemRigestUrl(VakSystem id) const;
    QString getSystemRigestSimulateUrl(VakSystem id) const;
    QString getSystemPayTag(VakSystem id) const;
    QIcon getSystemIcon(VakSystem id) const;
    QString getSystemWelcomeText(VakSystem id) const;
    QString getSystemUpdateUrl_Test() const;

    QString getSystemPropertyString(VakSystem id) const;
    bool checkProperty(VakSystem id, SystemProperty property) const;
    // Not for use while other threads read the table.
    void setSystemPropertyString(VakSystem id, const QString &flags);
    static QString getPropertyName(SystemProperty property);

    // Not for use while other threads read the table.
    void addsystem(VakSystem id, const QString &innerName, const QString &welcomeText, const QString &name,
                   const QString &tag, const QString &serviceDesc, const QString &tradeUrl, const QString &qouteUrl,
                   const QString &qouteListUrl, const QString &icon, const QString &propertyString,
                   const QString &updateUrl, const QString &rigestUrl, const QString &rigestSimulateUrl,
                   const QString &payTag);
    // The table owns the record from now on.
    void insertSystemConfig(VakSystem id, VakSystermConfig *config);

    void initHistoryProperty();
    void initSystemConfigs();

private:
    QMap<VakSystem, QString> historyProperties;
    QMap<VakSystem, VakSystermConfig *> *systemConfigs = nullptr;
    VakSystermConfig *defaultConfig = nullptr;
    // Records replaced in the table; kept until the table goes, since callers may hold them.
    QList<VakSystermConfig *> replacedConfigs;
};

#endif // VAKSYSTEMHELPER_H
