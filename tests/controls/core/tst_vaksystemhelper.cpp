/*
 * Checks VakSystemHelper's edition table. For each edition id, a row fixes the expected names,
 * trade and quote URLs, icon resource, registration pages, pay tag, update URL suffix and
 * ten-character flag string, and ids without a row must get one default record. The expected URLs
 * come from the helpers below, which build them on the default host, so rows name only ports and
 * paths. The shared VakSystemHelper::Instance is only read here; tests that store flags, replace a
 * row or delete a table build a VakSystemHelper of their own. Further tests check the deploy list
 * of per-edition hosts and suffixes, flag lookups, property names, welcome HTML, icon loading, and
 * that destroying a table frees every record it holds.
 */
#include <vaksystemhelper.h>
#include <zubcore_deploy.h>

#include <QRegularExpression>
#include <QtTest>

namespace {
// Every expected URL below is built on this host, so the rows only need to pin ports and paths.
const QString Host = QStringLiteral("127.0.0.1"); // default of every host setting
// These are the paths that page() appends; M1 and M3 differ only in the mode value of the query.
const QString M1 = QStringLiteral("/useredit?mode=1&route=1");
const QString M3 = QStringLiteral("/useredit?mode=3&route=1");
const QString Sim = QStringLiteral("/simulation");

QString trade(int port)
{
    return QStringLiteral("http://%1:%2/v1/").arg(Host).arg(port);
}

QString qoute(int port)
{
    return QStringLiteral("http://%1:%2/").arg(Host).arg(port);
}

QString page(const QString &path, int port = 8866)
{
    return path.isEmpty() ? QString() : QStringLiteral("http://%1:%2").arg(Host).arg(port) + path;
}

// Resource path of an edition icon: ico("main") gives :/image/main.ico.
QString ico(const char *name)
{
    return QStringLiteral(":/image/") + QLatin1String(name) + QStringLiteral(".ico");
}

// Every edition id that rows_data gives a row of its own, in the same order. The tests expect each
// of these to have its own record, and any other id, such as 0, -1 or 12345, to get the default
// one. The 22 entries are distinct, which the pointer counts below rely on.
const int AllIds[] = {510000, 210206, -999,   100000, 250000, 410000, 310000, 300000, 400000, 518000, 330000,
                      900000, 341000, 900001, 900002, 200000, 410001, 550000, 900003, 900004, 900005, 900006};
} // namespace

// QtTest runs each private slot as a test, feeding the rows of each _data slot to the slot of the
// same name without the suffix.
class tst_VakSystemHelper : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void everyRowIsItsOwnRecord();
    void deploymentSettingsPerEdition();
    void flags_data();
    void flags();
    void storingFlagStrings();
    void propertyNames_data();
    void propertyNames();
    void welcomeText();
    void iconsLoad();
    void destructionFreesEveryRecord();
};

// One row per edition plus two unknown ids. Each column holds the expected result of one getter in
// rows(), with an empty string meaning no registration page or no pay tag.
void tst_VakSystemHelper::rows_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("innerName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tradePort");
    QTest::addColumn<int>("qoutePort");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("rigestUrl");
    QTest::addColumn<QString>("rigestSimulateUrl");
    QTest::addColumn<QString>("payTag");
    QTest::addColumn<QString>("updateSuffix"); // "*" means a suffix of the edition's own
    QTest::addColumn<QString>("flags");

    // This flag string is shared by several editions and by the default record. Character i is
    // what checkProperty(id, i) reads, so def turns on flags 0, 2, 3, 4, 6 and 8 and leaves 1, 5,
    // 7 and 9 off.
    const QString def = QStringLiteral("1011101010");
    const QString wjy = QStringLiteral("微交易系统");
    // Editions with names of their own have them built from the id, so own(250000) ends in 250000.
    auto own = [](int id) { return QStringLiteral("版本 %1").arg(id); };
    auto ownName = [](int id) { return QStringLiteral("交易系统 %1").arg(id); };
    const QString star = QStringLiteral("*");

    // clang-format off
    QTest::newRow("510000") << 510000 << "内测" << wjy << 4002 << 7794 << ico("main") << page(M1) << page(Sim) << "" << "" << "1011111010";
    QTest::newRow("210206") << 210206 << "内测" << wjy << 4002 << 7794 << ico("main") << "" << "" << "" << "WENZ" << "1011111111";
    QTest::newRow("-999") << -999 << "内测" << wjy << 4002 << 7794 << ico("main") << "" << "" << "" << "WENZ" << def;
    // Differs from 510000 in its trade port 9101 and in registration pages served on port 8066
    // rather than 8866.
    QTest::newRow("100000") << 100000 << "客户公测" << wjy << 9101 << 7795 << ico("main") << page(M1, 8066) << page(Sim, 8066) << "" << "" << "1011111010";
    QTest::newRow("250000") << 250000 << own(250000) << ownName(250000) << 4002 << 7794 << ico("maintolm") << "" << "" << "ht" << star << "0100001101";
    QTest::newRow("410000") << 410000 << own(410000) << ownName(410000) << 4002 << 7794 << ico("main") << "" << "" << "" << "WENZ" << "1011111111";
    // The only row whose second registration page is /forgetpsw instead of the simulation page.
    QTest::newRow("310000") << 310000 << own(310000) << wjy << 8793 << 7794 << ico("mainkuvet") << page(M1) << page("/forgetpsw") << "hc" << star << "1101101010";
    QTest::newRow("300000") << 300000 << own(300000) << wjy << 4002 << 7794 << ico("main") << "" << "" << "" << "WENZ" << "1011111111";
    QTest::newRow("400000") << 400000 << own(400000) << wjy << 8793 << 7794 << ico("main") << "" << "" << "" << star << "1011111111";
    // The only mode-3 row with no simulation page.
    QTest::newRow("518000") << 518000 << own(518000) << ownName(518000) << 8793 << 7794 << ico("maincavro") << page(M3) << "" << "hc" << star << "1011101001";
    QTest::newRow("330000") << 330000 << own(330000) << ownName(330000) << 8793 << 7794 << ico("mainvogra") << "" << "" << "ips" << star << "1011101111";
    QTest::newRow("900000") << 900000 << own(900000) << ownName(900000) << 8793 << 7794 << ico("mainsenka") << page(M1) << page(Sim) << "hc" << star << "1011101001";
    QTest::newRow("341000") << 341000 << own(341000) << ownName(341000) << 8793 << 7794 << ico("mainlirop") << page(M3) << page(Sim) << "tl" << star << "1011101011";
    QTest::newRow("900001") << 900001 << own(900001) << ownName(900001) << 8793 << 7794 << ico("mainnimbo") << page(M1) << page(Sim) << "rfu" << star << "1011101001";
    // Unlike its neighbours, 900002 ends its update URL in WENZ rather than in a suffix of its
    // own.
    QTest::newRow("900002") << 900002 << own(900002) << ownName(900002) << 8793 << 7794 << ico("mainpomel") << page(M3) << page(Sim) << "hc" << "WENZ" << "1011101010";
    QTest::newRow("200000") << 200000 << own(200000) << ownName(200000) << 8793 << 7794 << ico("mainporra") << page(M1) << page(Sim) << "ips" << star << "1011101010";
    QTest::newRow("410001") << 410001 << own(410001) << ownName(410001) << 8793 << 7794 << ico("main") << page(M1) << page(Sim) << "hc" << star << "1011101000";
    QTest::newRow("550000") << 550000 << own(550000) << ownName(550000) << 8793 << 7794 << ico("maintavel") << page(M3) << page(Sim) << "hc" << star << def;
    QTest::newRow("900003") << 900003 << own(900003) << ownName(900003) << 8793 << 7794 << ico("mainbodri") << page(M3) << page(Sim) << "hc" << star << "1011101000";
    QTest::newRow("900004") << 900004 << own(900004) << ownName(900004) << 8793 << 7794 << ico("maindekla") << page(M3) << page(Sim) << "" << star << "1011111000";
    QTest::newRow("900005") << 900005 << own(900005) << ownName(900005) << 8793 << 7794 << ico("mainulmet") << page(M3) << page(Sim) << "yz" << star << def;
    QTest::newRow("900006") << 900006 << own(900006) << ownName(900006) << 8793 << 7794 << ico("mainwesla") << page(M3) << page(Sim) << "" << star << def;
    // Ids with no row of their own. Both must give the default record's values, which match -999
    // in everything but the two names.
    QTest::newRow("default (0)") << 0 << "未知系统" << "未配置的微交易系统" << 4002 << 7794 << ico("main") << "" << "" << "" << "WENZ" << def;
    QTest::newRow("default (12345)") << 12345 << "未知系统" << "未配置的微交易系统" << 4002 << 7794 << ico("main") << "" << "" << "" << "WENZ" << def;
    // clang-format on
}

// Compares each getter for the row's id with its column. Tag and welcome text are empty and the
// service description is the same for every row. The record's SystemPropertyString field stays
// empty even though getSystemPropertyString returns the full flag string, so that getter does not
// just read the field.
void tst_VakSystemHelper::rows()
{
    QFETCH(int, id);
    QFETCH(QString, innerName);
    QFETCH(QString, name);
    QFETCH(int, tradePort);
    QFETCH(int, qoutePort);
    QFETCH(QString, icon);
    QFETCH(QString, rigestUrl);
    QFETCH(QString, rigestSimulateUrl);
    QFETCH(QString, payTag);
    QFETCH(QString, updateSuffix);
    QFETCH(QString, flags);

    // The shared table is only read here, so the rows see it exactly as it was built at load.
    VakSystemHelper *h = VakSystemHelper::Instance;
    QVERIFY(h);
    QCOMPARE(h->getSystemInnerName(id), innerName);
    QCOMPARE(h->getSystemName(id), name);
    QCOMPARE(h->getSystemTag(id), QString());
    QCOMPARE(h->getSystemServiceDesc(id), QStringLiteral("中国大陆"));
    QCOMPARE(h->getSystemTradeUrl(id), trade(tradePort));
    QCOMPARE(h->getSystemQouteUrl(id), qoute(qoutePort));
    QCOMPARE(h->getSystemQouteListUrl(id), qoute(qoutePort));
    QCOMPARE(h->getSystemConfig(id)->SystemIcon, icon);
    QCOMPARE(h->getSystemRigestUrl(id), rigestUrl);
    QCOMPARE(h->getSystemRigestSimulateUrl(id), rigestSimulateUrl);
    QCOMPARE(h->getSystemPayTag(id), payTag);
    QCOMPARE(h->getSystemConfig(id)->SystemWelcomeText, QString());
    QCOMPARE(h->getSystemConfig(id)->SystemPropertyString, QString());
    QCOMPARE(h->getSystemPropertyString(id), flags);

    const QString update = h->getSystemUpdateUrl(id);
    // The update URL is this base plus a suffix. For example, 210206 expects the base followed by
    // WENZ, and 510000 expects the base alone.
    const QString updateBase = QStringLiteral("http://%1:3000/apps/MorvaneQuorin").arg(Host);
    QVERIFY2(update.startsWith(updateBase), qPrintable(update));
    const QString suffix = update.mid(updateBase.size());
    // A "*" row accepts any non-empty run of capital letters, because which suffix an edition gets
    // is checked per deployment in deploymentSettingsPerEdition. An empty column requires nothing
    // after the base.
    if (updateSuffix == QLatin1String("*"))
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]+$")).match(suffix).hasMatch(), qPrintable(update));
    else
        QCOMPARE(suffix, updateSuffix);
}

// Checks that each listed id has a record of its own. None may be the fallback that id 0 gets, and
// if two ids shared a pointer, seen would hold fewer than the 22 entries. Id -1 must reach that
// same fallback pointer, and the fallback's pay tag is null, not merely empty.
void tst_VakSystemHelper::everyRowIsItsOwnRecord()
{
    VakSystemHelper *h = VakSystemHelper::Instance;
    VakSystermConfig *fallback = h->getSystemConfig(0);
    QVERIFY(fallback);
    QVERIFY(fallback->SystemPayTag.isNull());
    QSet<VakSystermConfig *> seen;
    for (int id : AllIds) {
        VakSystermConfig *c = h->getSystemConfig(id);
        QVERIFY2(c && c != fallback, qPrintable(QString::number(id)));
        seen.insert(c);
    }
    QCOMPARE(seen.size(), int(sizeof(AllIds) / sizeof(AllIds[0])));
    QCOMPARE(h->getSystemConfig(-1), fallback);
    // The test update URL is the shared base with the WENZ suffix.
    QCOMPARE(h->getSystemUpdateUrl_Test(), QStringLiteral("http://%1:3000/apps/MorvaneQuorinWENZ").arg(Host));
}

// Which editions have a server host, a registration web host and an update suffix of
// their own; with every host at its default the rows cannot show it.
void tst_VakSystemHelper::deploymentSettingsPerEdition()
{
    // Matches the layout that ZUB_DEPLOY_EDITIONS initializes: an edition id, then its server
    // host, registration web host and update suffix as C strings. An empty string means the
    // edition has none of its own.
    struct Deploy
    {
        int id;
        const char *host;
        const char *webHost;
        const char *suffix;
    };
    const Deploy deploys[] = ZUB_DEPLOY_EDITIONS;
    QSet<int> ownHost, ownWeb, ownSuffix;
    for (const Deploy &d : deploys) {
        // Testing only the first character makes an empty string count as absent.
        if (*d.host)
            ownHost.insert(d.id);
        if (*d.webHost)
            ownWeb.insert(d.id);
        if (*d.suffix)
            ownSuffix.insert(d.id);
    }
    // Everything but 510000, 210206, -999, 100000, 410000, 300000 and the default record.
    QCOMPARE(ownHost, (QSet<int>{250000, 310000, 400000, 518000, 330000, 900000, 341000, 900001, 900002, 200000, 410001,
                                 550000, 900003, 900004, 900005, 900006}));
    // Registration pages on a web host of the edition; 510000, 100000, 900004-900006 use the server host.
    QCOMPARE(ownWeb, (QSet<int>{310000, 518000, 900000, 341000, 900001, 900002, 200000, 410001, 550000, 900003}));
    // No suffix of its own: 510000 and 100000 (none) and 210206, -999, 410000, 300000, 900002 (WENZ).
    QCOMPARE(ownSuffix, (QSet<int>{250000, 310000, 400000, 518000, 330000, 900000, 341000, 900001, 200000, 410001,
                                   550000, 900003, 900004, 900005, 900006}));
}

// Each row reads one character of an edition's flag string through checkProperty. For example,
// 250000 has 0100001101, so flag 0 is off and flag 1 is on. Indices 10 and -1 lie outside the ten
// characters and must read as off.
void tst_VakSystemHelper::flags_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("on");

    QTest::newRow("250000 flag 0 off") << 250000 << 0 << false;
    QTest::newRow("250000 flag 1 on") << 250000 << 1 << true;
    QTest::newRow("550000 flag 5 off (default)") << 550000 << 5 << false;
    QTest::newRow("550000 flag 6 on (default)") << 550000 << 6 << true;
    QTest::newRow("210206 flag 9 on") << 210206 << 9 << true;
    QTest::newRow("-999 flag 9 off (default)") << -999 << 9 << false;
    QTest::newRow("0 flag 0 on (default)") << 0 << 0 << true;
    QTest::newRow("0 flag 1 off (default)") << 0 << 1 << false;
    QTest::newRow("flag 10 is off") << 210206 << 10 << false;
    QTest::newRow("flag -1 is off") << 210206 << -1 << false;
}

void tst_VakSystemHelper::flags()
{
    QFETCH(int, id);
    QFETCH(int, index);
    QFETCH(bool, on);
    QCOMPARE(VakSystemHelper::Instance->checkProperty(id, index), on);
}

// Storing "10" or an empty string leaves 900005 with its earlier flags, while "101" replaces them.
// Index 5 is then past the end and reads as off, and in "1x1" the x at index 1 reads as off too.
void tst_VakSystemHelper::storingFlagStrings()
{
    VakSystemHelper h; // a table of its own, so the shared one stays as built
    h.setSystemPropertyString(900005, QStringLiteral("10"));
    QCOMPARE(h.getSystemPropertyString(900005), QStringLiteral("1011101010"));
    h.setSystemPropertyString(900005, QString());
    QCOMPARE(h.getSystemPropertyString(900005), QStringLiteral("1011101010"));
    h.setSystemPropertyString(900005, QStringLiteral("101"));
    QCOMPARE(h.getSystemPropertyString(900005), QStringLiteral("101"));
    QVERIFY(h.checkProperty(900005, 2));
    QVERIFY(!h.checkProperty(900005, 5));

    h.setSystemPropertyString(900005, QStringLiteral("1x1"));
    QVERIFY(!h.checkProperty(900005, 1));

    // A replaced record stays valid for whoever still holds it.
    VakSystermConfig *before = h.getSystemConfig(510000);
    // The fourth argument, "b", becomes the name that getSystemName returns for 510000.
    h.addsystem(510000, "a", "", "b", "", "", "", "", "", "", "", "", "", "", "");
    QCOMPARE(h.getSystemName(510000), QStringLiteral("b"));
    QCOMPARE(before->SystemName, QStringLiteral("微交易系统"));
}

// getPropertyName is static. Each known index has its own text, and out-of-range indices such as
// 10 and -1 share one fallback text.
void tst_VakSystemHelper::propertyNames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "主界面控件是否可拖动来改变大小";
    QTest::newRow("4") << 4 << "主界面右上方工具栏是否显示“个人资金”按键";
    QTest::newRow("9") << 9 << "是否在客户端注册模拟账户";
    QTest::newRow("10") << 10 << "未知权限";
    QTest::newRow("-1") << -1 << "未知权限";
}

void tst_VakSystemHelper::propertyNames()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(VakSystemHelper::getPropertyName(index), text);
}

// Expected HTML for 510000: a fixed greeting and the edition's display name, each in a centred
// 24px white paragraph, followed by an empty 10px span after the name.
void tst_VakSystemHelper::welcomeText()
{
    const QString expected = QStringLiteral(
        "<html><head/><body><p align=\"center\"><span style=\" font-size:24px; color:#ffffff;\">欢迎使用</span></p>"
        "<p align=\"center\"><span style=\" font-size:24px; color:#ffffff;\">微交易系统</span><span style=\" "
        "font-size:10px; color:#ffffff;\"></span></p></body></html>");
    QCOMPARE(VakSystemHelper::Instance->getSystemWelcomeText(510000), expected);

    // Placeholder-like text in the name is not substituted a second time.
    VakSystemHelper h;
    // The fourth argument fills the 24px span and the fifth fills the 10px span that is empty for
    // 510000. Both contain %1 or %2, so any step that ran QString::arg over text already inserted
    // would change them and fail these checks.
    h.addsystem(1, "", "", "A%2B", "T%1", "", "", "", "", "", "", "", "", "", "");
    const QString text = h.getSystemWelcomeText(1);
    QVERIFY(text.contains(QStringLiteral(">A%2B</span>")));
    QVERIFY(text.contains(QStringLiteral(">T%1</span>")));
}

// Uses ids with different icon files, including 0 for the default one. The second check needs
// actual image data, not just a non-null QIcon object.
void tst_VakSystemHelper::iconsLoad()
{
    // The icons come from the resource library that ZubControls links.
    for (int id : {0, 250000, 900006}) {
        const QIcon icon = VakSystemHelper::Instance->getSystemIcon(id);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(id)));
        QVERIFY(!icon.availableSizes().isEmpty() || !icon.pixmap(16).isNull());
    }
}

// A table that goes away takes its records with it: the rows, the default record and
// records an edition's row replaced while the table lived.
void tst_VakSystemHelper::destructionFreesEveryRecord()
{
    // Collects the 22 row records, the fallback, the record addsystem makes for 510000, and one
    // made outside and inserted: 25 distinct pointers in all. Each record's destroyed signal bumps
    // freed. Sender and receiver live on the same thread, so the slot runs during delete h and the
    // count is complete before QCOMPARE.
    auto *h = new VakSystemHelper();
    QSet<VakSystermConfig *> records{h->getSystemConfig(-1)};
    for (int id : AllIds)
        records.insert(h->getSystemConfig(id));
    h->addsystem(510000, "a", "", "b", "", "", "", "", "", "", "", "", "", "", "");
    records.insert(h->getSystemConfig(510000));
    // Made with no parent, so only the table's destruction can free it; the test expects
    // insertSystemConfig to make the table its owner.
    auto *external = new VakSystermConfig(nullptr);
    h->insertSystemConfig(900006, external);
    records.insert(external);
    QCOMPARE(records.size(), int(sizeof(AllIds) / sizeof(AllIds[0])) + 3);

    int freed = 0;
    for (VakSystermConfig *c : qAsConst(records))
        connect(c, &QObject::destroyed, this, [&freed] { ++freed; });
    delete h;
    QCOMPARE(freed, records.size());
}

QTEST_MAIN(tst_VakSystemHelper)
#include "tst_vaksystemhelper.moc"
