/*
 * Builds and serves the edition table. The compile-time deployment list gives each edition's
 * server host, registration web host and update suffix; initSystemConfigs turns those plus per-row
 * ports into records through row, addsystem and insertSystemConfig. Every getter looks an id up
 * through getSystemConfig and falls back to the default record, while feature flags live in a
 * separate map seeded by initHistoryProperty and read as one '0'/'1' character per SystemProperty
 * index. The constructor must create the map and default record before initSystemConfigs, which
 * inserts without a null check, and the destructor frees each distinct record once.
 */
#include "vaksystemhelper.h"

#include "zubcore_deploy.h"

#include <QObject>
#include <QSet>

namespace {
// One entry of ZUB_DEPLOY_EDITIONS; an empty host or web host means the edition takes the fallback
// chosen by serverHost or webHost.
struct EditionDeploy
{
    int id;
    const char *host;
    const char *webHost;
    const char *updateSuffix;
};

const EditionDeploy editionDeploys[] = ZUB_DEPLOY_EDITIONS;

// Linear scan returning the first entry with this id, or nullptr when the deployment list lacks
// it; each caller then takes its own fallback.
const EditionDeploy *deployOf(VakSystem id)
{
    for (const EditionDeploy &d : editionDeploys) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

QString internalHost()
{
    return QStringLiteral(ZUB_DEPLOY_HOST_INTERNAL);
}

// The server host of an edition: its own when it has one, else the internal host.
QString serverHost(VakSystem id)
{
    const EditionDeploy *d = deployOf(id);
    // Testing *d->host rejects an empty string, so a listed edition with no host also gets the
    // internal one.
    return d && *d->host ? QString::fromLatin1(d->host) : internalHost();
}

// The host of an edition's registration pages: its web host when it has one, else its server host.
QString webHost(VakSystem id)
{
    const EditionDeploy *d = deployOf(id);
    // Falls back through serverHost, so an edition with neither host ends at the internal host.
    return d && *d->webHost ? QString::fromLatin1(d->webHost) : serverHost(id);
}

QString tradeUrl(const QString &host, int port)
{
    return QStringLiteral("http://%1:%2/v1/").arg(host).arg(port);
}

QString qouteUrl(const QString &host, int port)
{
    return QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

QString updateUrl(const QString &suffix)
{
    // The suffix is appended with no separator, so wenz() makes the last path segment end in WENZ,
    // and an empty or null suffix leaves the bare path at port 3000.
    return QStringLiteral("http://") + QStringLiteral(ZUB_DEPLOY_UPDATE_HOST) +
           QStringLiteral(":3000/apps/MorvaneQuorin") + suffix;
}

QString editionSuffix(VakSystem id)
{
    const EditionDeploy *d = deployOf(id);
    // A null QString for an id outside the deployment list, which updateUrl turns into the bare
    // path.
    return d ? QString::fromLatin1(d->updateSuffix) : QString();
}

// Suffix of the update path shared by the internal editions.
QString wenz()
{
    return QStringLiteral("WENZ");
}

// Ports of the default record's trade and quote addresses on the internal host.
const int InternalTradePort = 4002;
const int InternalQoutePort = 7794;
} // namespace

// Ten characters, one per SystemProperty index 0-9; checkProperty treats only '1' as on.
const char *const VakSystemHelper::DefaultPropertyString = "1011101010";

// Defaults for a record nobody filled in: placeholder labels, internal-host addresses, the shared
// internal update suffix and the main icon; SystemPayTag is not listed, so it starts as a null
// QString.
VakSystermConfig::VakSystermConfig(QObject *parent)
    : QObject(parent), SystemInnerName(QObject::tr("未知系统")), SystemWelcomeText(QLatin1String("")),
      SystemName(QObject::tr("未配置的微交易系统")), SystemTag(QLatin1String("")),
      SystemServiceDesc(QObject::tr("中国大陆")), SystemTradeUrl(tradeUrl(internalHost(), InternalTradePort)),
      SystemQouteUrl(qouteUrl(internalHost(), InternalQoutePort)),
      SystemQouteListUrl(qouteUrl(internalHost(), InternalQoutePort)), SystemIcon(QStringLiteral(":/image/main.ico")),
      SystemPropertyString(QLatin1String("")), SystemUpdateUrl(updateUrl(wenz())), SystemRigestUrl(QLatin1String("")),
      SystemRigestSimulateUrl(QLatin1String(""))
{
}

VakSystemHelper::VakSystemHelper()
{
    // Order: the flag map needs nothing, but systemConfigs and defaultConfig must exist before
    // initSystemConfigs, because insertSystemConfig dereferences systemConfigs unchecked.
    initHistoryProperty();
    defaultConfig = new VakSystermConfig(nullptr);
    systemConfigs = new QMap<VakSystem, VakSystermConfig *>();
    initSystemConfigs();
}

VakSystemHelper::~VakSystemHelper()
{
    // One record may sit under several ids, or be replaced and put back: free each once.
    QSet<VakSystermConfig *> owned(replacedConfigs.cbegin(), replacedConfigs.cend());
    if (systemConfigs) {
        for (VakSystermConfig *config : qAsConst(*systemConfigs))
            owned.insert(config);
        delete systemConfigs;
    }
    owned.insert(defaultConfig);
    owned.remove(nullptr);
    // Records have no QObject parent, so nothing else deletes them. Example: A replaced by B, B by
    // A, then A by B puts A twice in replacedConfigs and B in the map; the set deletes each once.
    qDeleteAll(owned);
}

// Never returns null once constructed: an unknown id, or an id mapped to nullptr, gives
// defaultConfig.
VakSystermConfig *VakSystemHelper::getSystemConfig(VakSystem id) const
{
    if (systemConfigs) {
        auto it = systemConfigs->constFind(id);
        if (it != systemConfigs->constEnd() && it.value())
            return it.value();
    }
    return defaultConfig;
}

// Each getter below reads one field of getSystemConfig's record, so an unknown id yields the
// default record's value.
QString VakSystemHelper::getSystemInnerName(VakSystem id) const
{
    return getSystemConfig(id)->SystemInnerName;
}

QString VakSystemHelper::getSystemName(VakSystem id) const
{
    return getSystemConfig(id)->SystemName;
}

QString VakSystemHelper::getSystemTag(VakSystem id) const
{
    return getSystemConfig(id)->SystemTag;
}

QString VakSystemHelper::getSystemServiceDesc(VakSystem id) const
{
    return getSystemConfig(id)->SystemServiceDesc;
}

QString VakSystemHelper::getSystemTradeUrl(VakSystem id) const
{
    return getSystemConfig(id)->SystemTradeUrl;
}

QString VakSystemHelper::getSystemQouteUrl(VakSystem id) const
{
    return getSystemConfig(id)->SystemQouteUrl;
}

QString VakSystemHelper::getSystemQouteListUrl(VakSystem id) const
{
    return getSystemConfig(id)->SystemQouteListUrl;
}

QString VakSystemHelper::getSystemUpdateUrl(VakSystem id) const
{
    return getSystemConfig(id)->SystemUpdateUrl;
}

QString VakSystemHelper::getSystemRigestUrl(VakSystem id) const
{
    return getSystemConfig(id)->SystemRigestUrl;
}

QString VakSystemHelper::getSystemRigestSimulateUrl(VakSystem id) const
{
    return getSystemConfig(id)->SystemRigestSimulateUrl;
}

QString VakSystemHelper::getSystemPayTag(VakSystem id) const
{
    // For an id without a row this is the default record's null pay tag.
    return getSystemConfig(id)->SystemPayTag;
}

QIcon VakSystemHelper::getSystemIcon(VakSystem id) const
{
    // Builds the icon from the stored resource path, such as :/image/main.ico.
    return QIcon(getSystemConfig(id)->SystemIcon);
}

QString VakSystemHelper::getSystemWelcomeText(VakSystem id) const
{
    // Built from the name and tag, not from SystemWelcomeText; %1 takes the name and %2 the tag.
    const QString tpl = QStringLiteral(
        "<html><head/><body><p align=\"center\"><span style=\" font-size:24px; color:#ffffff;\">欢迎使用</span></p>"
        "<p align=\"center\"><span style=\" font-size:24px; color:#ffffff;\">%1</span><span style=\" "
        "font-size:10px; color:#ffffff;\">%2</span></p></body></html>");
    // The two-argument arg replaces both markers in one pass, so a %2 inside the name is not
    // substituted again.
    return tpl.arg(getSystemName(id), getSystemTag(id));
}

QString VakSystemHelper::getSystemUpdateUrl_Test() const
{
    // VakSystemTest is 210206, whose row uses the shared internal update suffix.
    return getSystemUpdateUrl(VakSystemTest);
}

QString VakSystemHelper::getSystemPropertyString(VakSystem id) const
{
    // Picks the map entry for the id, else the default; example: 250000 gives 0100001101, while
    // 550000, which has no entry, gives DefaultPropertyString.
    QString value = QString::fromLatin1(DefaultPropertyString);
    auto it = historyProperties.constFind(id);
    if (it != historyProperties.constEnd())
        value = it.value();
    if (value.isNull() || value.length() < 2)
        return QString::fromLatin1(DefaultPropertyString);
    return value;
}

bool VakSystemHelper::checkProperty(VakSystem id, SystemProperty property) const
{
    const QString flags = getSystemPropertyString(id);
    // A negative index or one past the string's end reads as off, so a short flag string switches
    // the missing higher flags off.
    if (flags.isEmpty() || property < 0 || property >= flags.length())
        return false;
    bool ok = false;
    // The character is parsed as a decimal digit and only 1 counts; example: with 0100001101,
    // property 1 is on and property 0 off.
    const int v = QString(flags.at(property)).toInt(&ok, 10);
    return ok && v == 1;
}

void VakSystemHelper::setSystemPropertyString(VakSystem id, const QString &flags)
{
    // Strings of three characters or fewer are ignored; a longer one replaces any earlier entry
    // for the id.
    if (flags.isNull() || flags.length() <= 2)
        return;
    historyProperties.insert(id, flags);
}

QString VakSystemHelper::getPropertyName(SystemProperty property)
{
    // Names follow the SystemProperties indices 0-9; any other index gets the unknown-permission
    // text.
    switch (property) {
    case 0:
        return QObject::tr("主界面控件是否可拖动来改变大小");
    case 1:
        return QObject::tr("主界面顶部个人资金标签是否可见");
    case 2:
        return QObject::tr("主界面底部个人资金标签是否可见");
    case 3:
        return QObject::tr("持仓单列表是否显示买涨买跌图标");
    case 4:
        return QObject::tr("主界面右上方工具栏是否显示“个人资金”按键");
    case 5:
        return QObject::tr("入金时以微信支付方式支付（否则跳转页面支付）");
    case 6:
        return QObject::tr("图表是否伸缩");
    case 7:
        return QObject::tr("是否在客户端注册");
    case 8:
        return QObject::tr("显示注册模拟账号");
    case 9:
        return QObject::tr("是否在客户端注册模拟账户");
    default:
        return QObject::tr("未知权限");
    }
}

void VakSystemHelper::addsystem(VakSystem id, const QString &innerName, const QString &welcomeText, const QString &name,
                                const QString &tag, const QString &serviceDesc, const QString &tradeUrl,
                                const QString &qouteUrl, const QString &qouteListUrl, const QString &icon,
                                const QString &propertyString, const QString &updateUrl, const QString &rigestUrl,
                                const QString &rigestSimulateUrl, const QString &payTag)
{
    // Created without a parent, so only the helper's destructor frees it; every field is then
    // overwritten, leaving none of the constructor's defaults.
    auto *c = new VakSystermConfig(nullptr);
    c->SystemInnerName = innerName;
    c->SystemWelcomeText = welcomeText;
    c->SystemName = name;
    c->SystemTag = tag;
    c->SystemServiceDesc = serviceDesc;
    c->SystemTradeUrl = tradeUrl;
    c->SystemQouteUrl = qouteUrl;
    c->SystemQouteListUrl = qouteListUrl;
    c->SystemIcon = icon;
    c->SystemPropertyString = propertyString;
    c->SystemUpdateUrl = updateUrl;
    c->SystemRigestUrl = rigestUrl;
    c->SystemRigestSimulateUrl = rigestSimulateUrl;
    c->SystemPayTag = payTag;
    insertSystemConfig(id, c);
}

void VakSystemHelper::insertSystemConfig(VakSystem id, VakSystermConfig *config)
{
    // A replaced record stays allocated: callers may still hold its pointer.
    VakSystermConfig *replaced = systemConfigs->value(id, nullptr);
    if (replaced && replaced != config)
        replacedConfigs.append(replaced);
    systemConfigs->insert(id, config);
}

void VakSystemHelper::initHistoryProperty()
{
    // Ids without an entry here, such as 550000, 900005, 900006 and -999, read
    // DefaultPropertyString.
    historyProperties.insert(510000, QStringLiteral("1011111010"));
    historyProperties.insert(250000, QStringLiteral("0100001101"));
    historyProperties.insert(410000, QStringLiteral("1011111111"));
    historyProperties.insert(100000, QStringLiteral("1011111010"));
    historyProperties.insert(310000, QStringLiteral("1101101010"));
    historyProperties.insert(300000, QStringLiteral("1011111111"));
    historyProperties.insert(210206, QStringLiteral("1011111111"));
    historyProperties.insert(400000, QStringLiteral("1011111111"));
    historyProperties.insert(518000, QStringLiteral("1011101001"));
    historyProperties.insert(330000, QStringLiteral("1011101111"));
    historyProperties.insert(900000, QStringLiteral("1011101001"));
    historyProperties.insert(341000, QStringLiteral("1011101011"));
    historyProperties.insert(900001, QStringLiteral("1011101001"));
    historyProperties.insert(900002, QStringLiteral("1011101010"));
    historyProperties.insert(200000, QStringLiteral("1011101010"));
    historyProperties.insert(410001, QStringLiteral("1011101000"));
    historyProperties.insert(900003, QStringLiteral("1011101000"));
    historyProperties.insert(900004, QStringLiteral("1011111000"));
}

void VakSystemHelper::initSystemConfigs()
{
    const QString empty = QLatin1String("");
    const QString china = QObject::tr("中国大陆");
    const QString weiJiaoYi = QObject::tr("微交易系统");
    const QString useredit1 = QStringLiteral("/useredit?mode=1&route=1");
    const QString useredit3 = QStringLiteral("/useredit?mode=3&route=1");
    const QString simulation = QStringLiteral("/simulation");

    // Labels of an edition that its deployment names; these neutral texts stand in.
    auto ownInnerName = [](VakSystem id) { return QObject::tr("版本 %1").arg(id); };
    auto ownName = [](VakSystem id) { return QObject::tr("交易系统 %1").arg(id); };

    // One row: the addresses follow from the edition's hosts and the ports given.
    auto row = [&](VakSystem id, const QString &innerName, const QString &name, int tradePort, int qoutePort,
                   const QString &icon, const QString &rigestPath, const QString &simulatePath, const QString &payTag,
                   const QString &updateSuffix, int rigestPort = 8866) {
        const QString host = serverHost(id);
        const QString q = qouteUrl(host, qoutePort);
        auto page = [&](const QString &path) {
            return path.isEmpty() ? empty : QStringLiteral("http://%1:%2").arg(webHost(id)).arg(rigestPort) + path;
        };
        addsystem(id, innerName, empty, name, empty, china, tradeUrl(host, tradePort), q, q, icon, empty,
                  updateUrl(updateSuffix), page(rigestPath), page(simulatePath), payTag);
    };

    const QString mainIco = QStringLiteral(":/image/main.ico");
    const QString inner = QObject::tr("内测");
    // Each of the 22 ids below appears once, so no row replaces another and replacedConfigs stays
    // empty after construction.
    row(510000, inner, weiJiaoYi, 4002, 7794, mainIco, useredit1, simulation, empty, empty);
    row(210206, inner, weiJiaoYi, 4002, 7794, mainIco, empty, empty, empty, wenz());
    // VakSystemNone gets its own row, so it reads these values rather than the default record.
    row(-999, inner, weiJiaoYi, 4002, 7794, mainIco, empty, empty, empty, wenz());
    row(100000, QObject::tr("客户公测"), weiJiaoYi, 9101, 7795, mainIco, useredit1, simulation, empty, empty, 8066);
    row(250000, ownInnerName(250000), ownName(250000), 4002, 7794, QStringLiteral(":/image/maintolm.ico"), empty, empty,
        QStringLiteral("ht"), editionSuffix(250000));
    row(410000, ownInnerName(410000), ownName(410000), 4002, 7794, mainIco, empty, empty, empty, wenz());
    row(310000, ownInnerName(310000), weiJiaoYi, 8793, 7794, QStringLiteral(":/image/mainkuvet.ico"), useredit1,
        QStringLiteral("/forgetpsw"), QStringLiteral("hc"), editionSuffix(310000));
    row(300000, ownInnerName(300000), weiJiaoYi, 4002, 7794, mainIco, empty, empty, empty, wenz());
    row(400000, ownInnerName(400000), weiJiaoYi, 8793, 7794, mainIco, empty, empty, empty, editionSuffix(400000));
    row(518000, ownInnerName(518000), ownName(518000), 8793, 7794, QStringLiteral(":/image/maincavro.ico"), useredit3,
        empty, QStringLiteral("hc"), editionSuffix(518000));
    row(330000, ownInnerName(330000), ownName(330000), 8793, 7794, QStringLiteral(":/image/mainvogra.ico"), empty,
        empty, QStringLiteral("ips"), editionSuffix(330000));
    row(900000, ownInnerName(900000), ownName(900000), 8793, 7794, QStringLiteral(":/image/mainsenka.ico"), useredit1,
        simulation, QStringLiteral("hc"), editionSuffix(900000));
    row(341000, ownInnerName(341000), ownName(341000), 8793, 7794, QStringLiteral(":/image/mainlirop.ico"), useredit3,
        simulation, QStringLiteral("tl"), editionSuffix(341000));
    row(900001, ownInnerName(900001), ownName(900001), 8793, 7794, QStringLiteral(":/image/mainnimbo.ico"), useredit1,
        simulation, QStringLiteral("rfu"), editionSuffix(900001));
    row(900002, ownInnerName(900002), ownName(900002), 8793, 7794, QStringLiteral(":/image/mainpomel.ico"), useredit3,
        simulation, QStringLiteral("hc"), wenz());
    row(200000, ownInnerName(200000), ownName(200000), 8793, 7794, QStringLiteral(":/image/mainporra.ico"), useredit1,
        simulation, QStringLiteral("ips"), editionSuffix(200000));
    row(410001, ownInnerName(410001), ownName(410001), 8793, 7794, mainIco, useredit1, simulation, QStringLiteral("hc"),
        editionSuffix(410001));
    row(550000, ownInnerName(550000), ownName(550000), 8793, 7794, QStringLiteral(":/image/maintavel.ico"), useredit3,
        simulation, QStringLiteral("hc"), editionSuffix(550000));
    row(900003, ownInnerName(900003), ownName(900003), 8793, 7794, QStringLiteral(":/image/mainbodri.ico"), useredit3,
        simulation, QStringLiteral("hc"), editionSuffix(900003));
    row(900004, ownInnerName(900004), ownName(900004), 8793, 7794, QStringLiteral(":/image/maindekla.ico"), useredit3,
        simulation, empty, editionSuffix(900004));
    row(900005, ownInnerName(900005), ownName(900005), 8793, 7794, QStringLiteral(":/image/mainulmet.ico"), useredit3,
        simulation, QStringLiteral("yz"), editionSuffix(900005));
    row(900006, ownInnerName(900006), ownName(900006), 8793, 7794, QStringLiteral(":/image/mainwesla.ico"), useredit3,
        simulation, empty, editionSuffix(900006));
}
