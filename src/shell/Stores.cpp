#include "Stores.h"

#include "host/HostServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    m_active = key;
    jump(key);
}

void ManageStore::closeTab(const QString& key)
{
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
    if (key == m_active) {
        const QString next = m_tabs.at(c < 0 ? 0 : c).key;
        m_active = next;
        emit activeChanged(next);
        jump(next);
    }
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

bool AppStore::makesureElectronicRecordsFolderExist(QString* error)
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
    QString error;
    const auto bytes = m_host->readBinaryFile(configPath(), &error);
    if (bytes) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject()
            && doc.object().value(QStringLiteral("types")).isArray()) {
            const QJsonArray list = doc.object().value(QStringLiteral("types")).toArray();
            if (list.isEmpty())
                return;
            QStringList types;
            for (const QJsonValue& v : list)
                types.append(v.isString() ? v.toString() : v.toVariant().toString());
            if (types != m_scanImageTypies) {
                m_scanImageTypies = types;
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
