#pragma once

#include <QString>

#include <memory>

class HostServices;

// Watches the drop folder and its whole sub-tree, sub-folders created or moved in
// later included, for the life of the process. Every change notification of the
// system becomes one "file-change-event" sent through HostServices::sendEvent, so
// the UI receives them on its thread in the order they happened. Nothing is
// merged or filtered; debouncing is the receiver's business.
//
// The system's notifications are collected by a thread the watcher owns. The
// host must outlive the watcher.
class DropFolderWatcher {
public:
    enum class Change { Created, Removed, Modified, RenamedFrom, RenamedTo };

    virtual ~DropFolderWatcher();
    DropFolderWatcher(const DropFolderWatcher&) = delete;
    DropFolderWatcher& operator=(const DropFolderWatcher&) = delete;

    // Starts watching `folder`. When the watcher cannot be created or the folder
    // cannot be watched (a missing folder, say), the reason goes to the standard
    // streams and nothing is returned: there is no watching for the rest of the
    // run, and the rest of the program is unaffected.
    static std::unique_ptr<DropFolderWatcher> start(const QString& folder, HostServices* host);

    // The one-line payload of an event: the kind of change, a space, the full path.
    static QString payload(Change kind, const QString& path);

    // Diagnostics on the standard streams: "watch error: ..." (the watcher goes
    // on), "Failed to create file system watcher: ..." and "Failed to watch: ..."
    // followed by "Failed to watch." (nothing is watched).
    static void reportWatchError(const QString& description);
    static void reportCreateFailure(const QString& description);
    static void reportWatchFailure(const QString& description);

protected:
    explicit DropFolderWatcher(HostServices* host);

    // Called from the watcher's thread.
    void notify(Change kind, const QString& path);

private:
    HostServices* m_host;
};

// One implementation per platform (unix/ or win/).
std::unique_ptr<DropFolderWatcher> createPlatformDropFolderWatcher(const QString& folder, HostServices* host);
