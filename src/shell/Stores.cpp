#include "Stores.h"

#include "host/HostServices.h"

#include <nlohmann/json.hpp>

ManageStore::ManageStore(HostServices* host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

QString ManageStore::normalizeKey(const QString& key)
{
    if (key != QStringLiteral("/") && key.endsWith(QLatin1Char('/')))
        return key.chopped(1);
    return key;
}

int ManageStore::indexOf(const QString& key) const
{
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].key == key)
            return i;
    return -1;
}

void ManageStore::jump(const QString& rawKey, const QString& name)
{
    const QString key = normalizeKey(rawKey);
    const bool changed = m_active != key;
    m_active = key;
    if (indexOf(key) < 0) {
        m_tabs.append(Tab{key, name.isNull() ? QStringLiteral("未知") : name});
        emit tabsChanged();
    }
    if (changed)
        emit activeChanged(key);
    emit showRequested(key);
}

void ManageStore::getActive(const QString& rawKey, const QString& name)
{
    const QString key = normalizeKey(rawKey);
    if (indexOf(key) >= 0)
        return;
    m_active = key;
    m_tabs.append(Tab{key, name});
    emit tabsChanged();
    emit activeChanged(key);
}

void ManageStore::selectTab(const QString& key)
{
    // jump sets `active` itself; setting it here first would keep jump from
    // telling the menu and the strip that the active tab changed.
    jump(key);
}

void ManageStore::closeTab(const QString& closedKey)
{
    // A copy: callers pass the key of an entry of the list this removes from.
    const QString key = closedKey;
    const int i = indexOf(key);
    int c = i - 1;
    if (i < 0)
        c = 0;
    if (i >= 0)
        m_tabs.removeAt(i);
    if (m_tabs.isEmpty()) {
        emit tabsChanged();
        m_host->exitProcess(1);
        return;
    }
    emit tabsChanged();
    if (key == m_active)
        jump(m_tabs.at(c < 0 ? 0 : c).key);
}

void ManageStore::setCollapsed(bool collapsed)
{
    if (m_collapsed == collapsed)
        return;
    m_collapsed = collapsed;
    emit collapsedChanged(collapsed);
}

AppStore::AppStore(HostServices* host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

void AppStore::setMaximized(bool maximized)
{
    if (m_maximized == maximized)
        return;
    m_maximized = maximized;
    emit maximizedChanged(maximized);
}

QString AppStore::configPath()
{
    return QStringLiteral("electronic-records/config.json");
}

QByteArray AppStore::defaultConfig()
{
    return QByteArrayLiteral("{\"types\":[\"默认\"]}");
}

bool AppStore::makesureElectronicRecordsFolderExist(ooxml::EngineError* error)
{
    const auto exists = m_host->pathExists(QStringLiteral("electronic-records"), error);
    if (!exists)
        return false;
    if (*exists)
        return true;
    return m_host->createDir(QStringLiteral("electronic-records"), true, error);
}

void AppStore::reloadScanImageTypies()
{
    const auto bytes = m_host->readBinaryFile(configPath());
    if (bytes) {
        if (const std::optional<QStringList> types = typesFromConfig(*bytes)) {
            if (types->isEmpty())
                return;
            if (*types != m_scanImageTypies) {
                m_scanImageTypies = *types;
                emit scanImageTypiesChanged(m_scanImageTypies);
            }
            return;
        }
        // The user's file could not be understood: keep its content before it is
        // replaced by the default, so a hand-edited list is never silently lost.
        m_host->writeFile(configPath() + QStringLiteral(".bak"), *bytes);
    }
    m_host->writeFile(configPath(), defaultConfig());
}

std::optional<QStringList> AppStore::typesFromConfig(const QByteArray& bytes)
{
    // Read as the records settings read it: an entry that is no string is
    // taken as its JSON text (null gives "null", 5 gives "5").
    using Json = nlohmann::ordered_json;
    const Json doc = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    const auto types = doc.find("types");
    if (types == doc.end() || !types->is_array())
        return std::nullopt;
    QStringList list;
    for (const Json& t : *types) {
        const std::string text = t.is_string() ? t.get<std::string>() : t.dump();
        list.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return list;
}
