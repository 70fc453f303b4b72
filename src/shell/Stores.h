#pragma once

#include "package/EngineError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class HostServices;

struct Tab {
    QString key;
    QString name;
    bool operator==(const Tab&) const = default;
};

// The open tabs. `active` always holds one key ("" at start).
class ManageStore final : public QObject {
    Q_OBJECT
public:
    explicit ManageStore(HostServices* host, QObject* parent = nullptr);

    const QString& active() const { return m_active; }
    const QList<Tab>& tabs() const { return m_tabs; }
    bool collapsed() const { return m_collapsed; }

    // "/" stays; any other key loses one final "/".
    static QString normalizeKey(const QString& key);

    // Opens or focuses the tab for key and shows its page. A missing name
    // becomes "未知".
    void jump(const QString& key, const QString& name = QString());
    // Makes sure a tab exists for key without showing anything.
    void getActive(const QString& key, const QString& name);
    // A click on a tab.
    void selectTab(const QString& key);
    // Closing the last tab ends the program with exit code 1.
    void closeTab(const QString& closedKey);
    void setCollapsed(bool collapsed);

signals:
    void tabsChanged();
    void activeChanged(const QString& key);
    // The page at key is to be shown (after jump).
    void showRequested(const QString& key);
    void collapsedChanged(bool collapsed);

private:
    int indexOf(const QString& key) const;

    HostServices* m_host;
    QString m_active;
    QList<Tab> m_tabs;
    bool m_collapsed = false;
};

// Window state and the record types of the records library.
class AppStore final : public QObject {
    Q_OBJECT
public:
    explicit AppStore(HostServices* host, QObject* parent = nullptr);

    bool maximized() const { return m_maximized; }
    void setMaximized(bool maximized);
    const QStringList& scanImageTypies() const { return m_scanImageTypies; }

    // Creates "electronic-records" when missing. False when that failed.
    bool makesureElectronicRecordsFolderExist(ooxml::EngineError* error = nullptr);
    // Takes the record types from "electronic-records/config.json". A file that
    // cannot be read or parsed, or has no "types" list, is replaced by the
    // default document; an unreadable one is kept first as config.json.bak.
    void reloadScanImageTypies();

    // The "types" list of a configuration document; nothing when the document
    // is no JSON object with a "types" list. An entry that is no string is taken
    // as its JSON text (null gives "null", 5 gives "5").
    static std::optional<QStringList> typesFromConfig(const QByteArray& bytes);
    // The configuration document holding `types`, compact.
    static QByteArray configFromTypes(const QStringList& types);
    // The record types as config.json holds them. A file that cannot be read
    // or parsed, or has no "types" list, is replaced by the default document
    // (an unreadable one kept first as config.json.bak), and nothing is returned.
    // The store's reload and the records settings both read it this way.
    static std::optional<QStringList> readConfigTypes(HostServices& host);
    static QString configPath();
    static QByteArray defaultConfig();

signals:
    void maximizedChanged(bool maximized);
    void scanImageTypiesChanged(const QStringList& types);

private:
    HostServices* m_host;
    bool m_maximized = false;
    QStringList m_scanImageTypies{QStringLiteral("默认")};
};
