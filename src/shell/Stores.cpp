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
    const std::optional<QStringList> types = readConfigTypes(*m_host);
    if (!types || types->isEmpty() || *types == m_scanImageTypies)
        return;
    m_scanImageTypies = *types;
    emit scanImageTypiesChanged(m_scanImageTypies);
}

std::optional<QStringList> AppStore::readConfigTypes(HostServices& host)
{
    const auto bytes = host.readBinaryFile(configPath());
    if (bytes) {
        if (std::optional<QStringList> types = typesFromConfig(*bytes))
            return types;
        // The user's file could not be understood: keep its content before it is
        // replaced by the default, so a hand-edited list is never silently lost.
        host.writeFile(configPath() + QStringLiteral(".bak"), *bytes);
    }
    host.writeFile(configPath(), defaultConfig());
    return std::nullopt;
}

QByteArray AppStore::configFromTypes(const QStringList& types)
{
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (const QString& t : types)
        list.push_back(t.toStdString());
    Json doc = Json::object();
    doc["types"] = std::move(list);
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QStringList> AppStore::typesFromConfig(const QByteArray& bytes)
{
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
