#pragma once

#include "package/EngineError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One entry of a folder listing. Folders carry `children` (filled when the
// listing is recursive); files carry none. Callers tell folders by isDir.
struct DirEntry {
    QString name;
    QString path; // full path
    bool isDir = false;
    QList<DirEntry> children;
};

struct FileFilter {
    QString name;
    QStringList extensions; // without the dot
};

struct SaveDialogOptions {
    QString defaultPath; // a bare file name, pre-filled
    QString title; // empty: the system's
    QList<FileFilter> filters;
};

struct OpenDialogOptions {
    QString title;
    QList<FileFilter> filters;
    bool multiple = false;
};

// The names of the host's events.
inline const QString kFileChangeEvent = QStringLiteral("file-change-event");
inline const QString kWindowResizedEvent = QStringLiteral("WindowResized");

// Every file, dialog, clipboard, window and event service a page may use. Pages
// never reach the file system, dialogs or the clipboard any other way.
//
// Paths given relative to the resource folder are joined to it; absolute paths
// are taken as they are. A path with a ".." component is refused. Failures are
// values: the call returns false or nothing and, when `error` is given, says why
// as the engines do (ooxml::EngineError): a code for the common causes
// (NotFound, NoSuchFolder, AccessDenied, DiskFull, FileInUse, ReadOnlyMedium,
// PathRefused; ReadFailed or WriteFailed otherwise), the path concerned as its
// subject (the folder for NoSuchFolder), and the system's own words in the
// detail, for logs only. Pages turn the code into Chinese (EngineErrorText).
//
// The file services may be called from any thread; dialogs, clipboard, window
// and event services only from the UI thread. Events are always delivered on the
// UI thread, in the order they were sent.
class HostServices {
public:
    using EventHandler = std::function<void(const QString& name, const QString& payload)>;
    using Unlisten = std::function<void()>;

    explicit HostServices(QString resourceDir);
    virtual ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    const QString& resourceDir() const { return m_resourceDir; }

    // Paths.
    // Joins a relative path to the resource folder, or returns an absolute one
    // cleaned; nothing when the path is empty or holds a ".." component.
    std::optional<QString> resolvePath(const QString& path, ooxml::EngineError* error = nullptr) const;
    QString resolveResource(const QString& relative) const;
    static QString joinPath(const QStringList& parts);

    // Files.
    virtual std::optional<QList<DirEntry>> readDir(const QString& path, bool recursive,
                                                   ooxml::EngineError* error = nullptr);
    virtual std::optional<QString> readTextFile(const QString& path, ooxml::EngineError* error = nullptr);
    virtual std::optional<QByteArray> readBinaryFile(const QString& path,
                                                     ooxml::EngineError* error = nullptr);
    // Creates or replaces the file through a temporary file in the same folder,
    // so a failed write never leaves a truncated file behind. Append adds to the end.
    virtual bool writeFile(const QString& path, const QByteArray& data, bool append = false,
                           ooxml::EngineError* error = nullptr);
    bool writeTextFile(const QString& path, const QString& text, bool append = false,
                       ooxml::EngineError* error = nullptr)
    {
        return writeFile(path, text.toUtf8(), append, error);
    }
    // Moves a file, also into another folder, replacing a file already there.
    virtual bool renameFile(const QString& from, const QString& to, ooxml::EngineError* error = nullptr);
    virtual bool removeFile(const QString& path, ooxml::EngineError* error = nullptr);
    virtual std::optional<bool> pathExists(const QString& path, ooxml::EngineError* error = nullptr);
    virtual bool createDir(const QString& path, bool recursive, ooxml::EngineError* error = nullptr);

    // Dialogs (modal to the main window). Nothing when cancelled.
    virtual std::optional<QString> saveDialog(const SaveDialogOptions& options) = 0;
    virtual QStringList openDialog(const OpenDialogOptions& options) = 0;

    // Clipboard. Nothing when the clipboard holds no text.
    virtual std::optional<QString> readClipboardText() = 0;
    virtual void writeClipboardText(const QString& text) = 0;

    // Process and window.
    virtual void exitProcess(int code) = 0;
    virtual void windowMinimize() = 0;
    virtual void windowToggleMaximize() = 0;
    virtual void windowClose() = 0;
    virtual std::optional<bool> windowIsMaximized() = 0;

    // Events: "file-change-event" and "WindowResized". The returned function
    // removes the handler.
    Unlisten listenEvent(const QString& name, EventHandler handler);
    // Hands an event to the UI thread; safe to call from any thread.
    void sendEvent(const QString& name, const QString& payload);

private:
    void deliver(const QString& name, const QString& payload);

    QString m_resourceDir;
    struct Listener {
        quint64 id;
        QString name;
        EventHandler handler;
    };
    QList<Listener> m_listeners;
    quint64 m_nextListener = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
