// The settings folder "settings" in the application folder and its files.

#include "zubcommon.h"

#include "filehelper.h"
#include "jsonhelper.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>
#include <QTextStream>
#include <algorithm>

namespace {
// Creates one level of folder when it is missing and returns the path.
QString ensureFolder(const QString &path)
{
    QDir dir;
    if (!dir.exists(path))
        dir.mkdir(path);
    return path;
}

// Per-edition files are named by the edition id minus 10086.
QString editionFileStem(VakSystem id)
{
    return QString::number(qint64(id) - 10086);
}

// The whole file decoded as UTF-8; empty when it cannot be opened.
bool readUtf8(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(file.readAll());
    file.close();
    return true;
}

// Writes the file whole or not at all: the bytes go to a temporary file beside it, which
// then replaces it. A full disk or a failed write leaves the old file as it was.
bool saveWhole(const QString &path, const QByteArray &bytes, bool textMode)
{
    QSaveFile file(path);
    const QIODevice::OpenMode mode = textMode ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly;
    if (!file.open(mode)) {
        qDebug().noquote() << "[Write] open error" << path << file.errorString();
        return false;
    }
    // Not committed, the temporary file is removed with the object. The flush comes
    // first because commit() would rename a file whose buffered bytes failed to go out.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        qDebug().noquote() << "[Write] write error, old file kept" << path << file.errorString();
        return false;
    }
    if (!file.commit()) {
        qDebug().noquote() << "[Write] save error, old file kept" << path << file.errorString();
        return false;
    }
    return true;
}

QString readEditionFile(const QString &path)
{
    if (!QFile::exists(path))
        saveWhole(path, QByteArray(), false);
    QString text;
    readUtf8(path, &text);
    return text;
}

// A new list with the items of list in ascending Index order, equal indexes in their
// order there; list is left empty. The indexes are sorted first and each one takes every
// remaining item that carries it, so a repeated index finds nothing left the second time.
template <typename T> QList<T *> *sortByIndex(QList<T *> *list)
{
    auto *sorted = new QList<T *>();
    if (!list)
        return sorted;
    QList<int> indexes;
    for (T *item : qAsConst(*list))
        indexes.append(item ? item->Index : 0);
    std::sort(indexes.begin(), indexes.end());
    for (int index : qAsConst(indexes)) {
        for (int i = 0; i < list->size();) {
            T *item = list->at(i);
            if ((item ? item->Index : 0) == index)
                sorted->append(list->takeAt(i));
            else
                ++i;
        }
    }
    return sorted;
}

// The content of an override file as an integer.
bool readOverride(const QString &path, int *value)
{
    if (!QFile::exists(path))
        return false;
    bool ok = false;
    *value = FileHelper::ReadAll(path).trimmed().toInt(&ok, 10);
    return ok;
}
} // namespace

QString ZubCommon::userFolderName(const QString &userName)
{
    QString name = userName;
    // "%" first, so that an escaped name never equals another user's literal name.
    name.replace(QLatin1Char('%'), QLatin1String("%25"));
    name.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    name.replace(QLatin1Char('/'), QLatin1String("%2F"));
    name.replace(QLatin1String(".."), QLatin1String("%2E%2E"));
    if (name.startsWith(QLatin1Char('.')))
        name = QLatin1String("%2E") + name.mid(1);
    return name;
}

QString ZubCommon::GetSettingPath()
{
    return ensureFolder(applicationDir + QStringLiteral("/settings"));
}

QString ZubCommon::getVersionPath()
{
    return ensureFolder(GetSettingPath() + QStringLiteral("/version"));
}

QString ZubCommon::GetUserSettingPath()
{
    const QString user = currentUser ? currentUser->UserName : QString();
    return ensureFolder(GetSettingPath() + QLatin1Char('/') + userFolderName(user));
}

QString ZubCommon::GetLoginSettingFileName()
{
    return GetSettingPath() + QStringLiteral("/login.set");
}

QString ZubCommon::getSystemIdFileName()
{
    return GetSettingPath() + QStringLiteral("/sid");
}

QString ZubCommon::getSystemSymbleFileName()
{
    return GetSettingPath() + QStringLiteral("/sbm");
}

QString ZubCommon::getUserSettingsFileName()
{
    return GetUserSettingPath() + QStringLiteral("/user.set");
}

QString ZubCommon::GetDingYueXmlFileName()
{
    return GetUserSettingPath() + QStringLiteral("/dingyue.xml");
}

QString ZubCommon::getVersionWhatsNewFile(VakSystem id)
{
    return getVersionPath() + QLatin1Char('/') + editionFileStem(id) + QStringLiteral(".vn");
}

QString ZubCommon::getVersionWhatsNewHistoryFile(VakSystem id)
{
    return getVersionPath() + QLatin1Char('/') + editionFileStem(id) + QStringLiteral(".vo");
}

QString ZubCommon::getSystemPropertyFile(VakSystem id)
{
    return GetSettingPath() + QLatin1Char('/') + editionFileStem(id) + QStringLiteral(".prop");
}

bool ZubCommon::loadLoginSettings()
{
    // The previous object stays allocated: screens may still hold its pointer.
    if (loginSettings)
        retiredSettings.append(loginSettings);
    loginSettings = new LoginDialogSettings(nullptr);

    int systemId = 0;
    int balanceType = 0;
    const bool hasSystemId = readOverride(getSystemIdFileName(), &systemId);
    const bool hasBalanceType = readOverride(getSystemSymbleFileName(), &balanceType);

    bool result = true;
    const QString fileName = GetLoginSettingFileName();
    if (QFile::exists(fileName)) {
        const QString text = FileHelper::ReadAll(fileName);
        if (text.length() >= 3) {
            const QVariantMap read = JsonHelper::ToMap(text);
            JsonHelper::FillObj(read, loginSettings);
            loginSettings->FallBackOutOfRange(read);
        } else {
            result = false;
        }
    } else {
        saveLoginSettings();
    }

    if (hasSystemId)
        loginSettings->systemId = systemId;
    if (hasBalanceType)
        loginSettings->balanceType = balanceType;
    return result;
}

bool ZubCommon::saveLoginSettings()
{
    // Text in the system's encoding, as a text stream writes it.
    const QString json = JsonHelper::ToJson(loginSettings);
    return saveWhole(GetLoginSettingFileName(), QTextCodec::codecForLocale()->fromUnicode(json), true);
}

bool ZubCommon::loadUserSettings()
{
    auto *settings = new VakUserSettings(nullptr);
    settings->userName = currentUser ? currentUser->UserName : QString();
    // The previous object stays allocated: callers may still hold its pointer.
    if (userSettings)
        retiredSettings.append(userSettings);
    userSettings = settings;

    QString text;
    if (!readUtf8(getUserSettingsFileName(), &text))
        return false;
    JsonHelper::FillObj(text, settings);
    return true;
}

void ZubCommon::saveUserSettings()
{
    saveWhole(getUserSettingsFileName(), JsonHelper::ToJson(userSettings).toUtf8(), false);
}

QString ZubCommon::getWhatsNew(VakSystem id)
{
    return readEditionFile(getVersionWhatsNewFile(id));
}

QString ZubCommon::getWhatsNewHistory(VakSystem id)
{
    return readEditionFile(getVersionWhatsNewHistoryFile(id));
}

void ZubCommon::initSystemProperty(VakSystem id)
{
    // Feature flags come from the edition table; there is no per-edition file to read.
    Q_UNUSED(id)
}

void ZubCommon::freeDingYueList(QList<DingYueParent *> *list, const QList<DingYueParent *> *keep)
{
    if (!list || list == keep)
        return;
    QSet<DingYueParent *> keptGroups;
    QSet<QList<DingYueModel *> *> keptLists;
    QSet<DingYueModel *> keptEntries;
    if (keep) {
        for (DingYueParent *group : *keep) {
            if (!group)
                continue;
            keptGroups.insert(group);
            if (group->ChildList) {
                keptLists.insert(group->ChildList);
                for (DingYueModel *entry : qAsConst(*group->ChildList))
                    keptEntries.insert(entry);
            }
        }
    }
    QSet<DingYueParent *> groups;
    QSet<QList<DingYueModel *> *> lists;
    QSet<DingYueModel *> entries;
    for (DingYueParent *group : qAsConst(*list)) {
        if (!group || keptGroups.contains(group))
            continue;
        groups.insert(group);
        if (group->ChildList && !keptLists.contains(group->ChildList)) {
            lists.insert(group->ChildList);
            for (DingYueModel *entry : qAsConst(*group->ChildList))
                if (entry && !keptEntries.contains(entry))
                    entries.insert(entry);
        }
    }
    qDeleteAll(entries);
    qDeleteAll(lists);
    qDeleteAll(groups);
    delete list;
}

bool ZubCommon::SaveDingYueList(QList<DingYueParent *> *list)
{
    freeDingYueList(dingYueList, list);
    dingYueList = list;
    QList<DingYueParent *> empty;
    const QList<DingYueParent *> &groups = list ? *list : empty;

    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("Root"));
    doc.appendChild(root);
    for (DingYueParent *group : groups) {
        if (!group)
            continue;
        const int childCount = group->ChildList ? group->ChildList->size() : 0;
        QDomElement parent = doc.createElement(QStringLiteral("Parent"));
        parent.setAttribute(QStringLiteral("Index"), group->Index);
        parent.setAttribute(QStringLiteral("Name"), group->Name);
        parent.setAttribute(QStringLiteral("ChildCount"), childCount);
        parent.setAttribute(QStringLiteral("Visable"), group->Visable ? 1 : 0);
        if (group->ChildList) {
            for (DingYueModel *entry : qAsConst(*group->ChildList)) {
                if (!entry)
                    continue;
                QDomElement child = doc.createElement(QStringLiteral("Child"));
                child.setAttribute(QStringLiteral("Index"), entry->Index);
                child.setAttribute(QStringLiteral("Name"), entry->Name);
                child.setAttribute(QStringLiteral("Market"), entry->Market);
                child.setAttribute(QStringLiteral("Code"), entry->Code);
                child.setAttribute(QStringLiteral("MarketTr"), entry->MarketTr);
                child.setAttribute(QStringLiteral("CodeTr"), entry->CodeTr);
                child.setAttribute(QStringLiteral("TypeTr"), entry->TypeTr);
                child.setAttribute(QStringLiteral("Visable"), entry->Visable ? 1 : 0);
                parent.appendChild(child);
            }
        }
        root.appendChild(parent);
    }

    QByteArray xml;
    {
        QTextStream out(&xml, QIODevice::WriteOnly);
        out.setCodec(QTextCodec::codecForName("UTF-8"));
        doc.save(out, 4, QDomNode::EncodingFromTextStream);
    }
    if (!saveWhole(GetDingYueXmlFileName(), xml, true))
        return false;
    emit DingYueChange();
    return true;
}

bool ZubCommon::SaveDingYueList()
{
    return SaveDingYueList(dingYueList);
}

QList<DingYueModel *> *ZubCommon::SortDingYueChild(QList<DingYueModel *> *list)
{
    return sortByIndex(list);
}

QList<DingYueParent *> *ZubCommon::SortDingYue(QList<DingYueParent *> *list)
{
    if (list) {
        for (DingYueParent *group : qAsConst(*list)) {
            if (group && group->ChildList) {
                QList<DingYueModel *> *unsorted = group->ChildList;
                group->ChildList = SortDingYueChild(unsorted);
                delete unsorted; // left empty by the sort
            }
        }
    }
    return sortByIndex(list);
}
