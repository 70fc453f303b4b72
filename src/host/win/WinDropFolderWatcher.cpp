// The drop-folder watcher on Windows: ReadDirectoryChangesW over the sub-tree.

#include "host/DropFolderWatcher.h"

#include <QDir>
#include <QFileInfo>

#include <thread>
#include <vector>

#include <windows.h>

namespace {

// Names of files and folders, attributes, size, last write, creation and
// security (0x15F); last access is left out.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
    | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE
    | FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
static_assert(kFilter == 0x15F);
constexpr DWORD kBufferSize = 16 * 1024;

QString systemErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString result = n ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                       : QStringLiteral("error %1").arg(code);
    if (text)
        LocalFree(text);
    return result;
}

class WinDropFolderWatcher final : public DropFolderWatcher {
public:
    WinDropFolderWatcher(HostServices* host, HANDLE folder, HANDLE stop, HANDLE ready, QString root)
        : DropFolderWatcher(host)
        , m_folder(folder)
        , m_stop(stop)
        , m_ready(ready)
        , m_root(std::move(root))
        , m_buffer(kBufferSize / sizeof(DWORD))
    {
    }

    ~WinDropFolderWatcher() override
    {
        SetEvent(m_stop);
        if (m_thread.joinable())
            m_thread.join();
        CloseHandle(m_folder);
        CloseHandle(m_stop);
        CloseHandle(m_ready);
    }

    bool arm(QString* error)
    {
        ZeroMemory(&m_overlapped, sizeof m_overlapped);
        m_overlapped.hEvent = m_ready;
        if (!ReadDirectoryChangesW(m_folder, m_buffer.data(), kBufferSize, TRUE, kFilter, nullptr,
                                   &m_overlapped, nullptr)) {
            if (error)
                *error = systemErrorText(GetLastError());
            return false;
        }
        return true;
    }

    void run()
    {
        m_thread = std::thread([this] { loop(); });
    }

private:
    void loop()
    {
        for (;;) {
            HANDLE handles[2] = {m_ready, m_stop};
            const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (woken != WAIT_OBJECT_0) {
                CancelIoEx(m_folder, &m_overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(m_folder, &m_overlapped, &ignored, TRUE);
                return;
            }
            DWORD bytes = 0;
            if (!GetOverlappedResult(m_folder, &m_overlapped, &bytes, FALSE)) {
                const DWORD code = GetLastError();
                reportWatchError(systemErrorText(code));
                // An overflow loses only that batch; anything else (the folder
                // was removed, say) would fail again at once, so watching ends.
                if (code != ERROR_NOTIFY_ENUM_DIR)
                    return;
            } else if (bytes == 0) {
                // The result did not fit into the buffer: the system dropped it.
                reportWatchError(QStringLiteral("too many changes at once; some were not reported"));
            } else {
                dispatch(bytes);
            }
            QString error;
            if (!arm(&error)) {
                reportWatchError(error);
                return;
            }
        }
    }

    void dispatch(DWORD bytes)
    {
        const auto* base = reinterpret_cast<const char*>(m_buffer.data());
        DWORD offset = 0;
        while (offset < bytes) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
            const QString name = QString::fromWCharArray(
                info->FileName, static_cast<int>(info->FileNameLength / sizeof(wchar_t)));
            const QString path = QDir::toNativeSeparators(m_root + QLatin1Char('/') + name);
            switch (info->Action) {
            case FILE_ACTION_ADDED:
                notify(Change::Created, path);
                break;
            case FILE_ACTION_REMOVED:
                notify(Change::Removed, path);
                break;
            case FILE_ACTION_MODIFIED:
                notify(Change::Modified, path);
                break;
            case FILE_ACTION_RENAMED_OLD_NAME:
                notify(Change::RenamedFrom, path);
                break;
            case FILE_ACTION_RENAMED_NEW_NAME:
                notify(Change::RenamedTo, path);
                break;
            default:
                notify(Change::Modified, path);
                break;
            }
            if (info->NextEntryOffset == 0)
                break;
            offset += info->NextEntryOffset;
        }
    }

    HANDLE m_folder;
    HANDLE m_stop;
    HANDLE m_ready;
    QString m_root;
    std::vector<DWORD> m_buffer; // DWORD-aligned, as the call requires
    OVERLAPPED m_overlapped{};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<DropFolderWatcher> createPlatformDropFolderWatcher(const QString& folder, HostServices* host)
{
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop || !ready) {
        DropFolderWatcher::reportCreateFailure(systemErrorText(GetLastError()));
        if (stop)
            CloseHandle(stop);
        if (ready)
            CloseHandle(ready);
        return nullptr;
    }
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const std::wstring native = QDir::toNativeSeparators(root).toStdWString();
    HANDLE handle = CreateFileW(native.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DropFolderWatcher::reportWatchFailure(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(root), systemErrorText(GetLastError())));
        CloseHandle(stop);
        CloseHandle(ready);
        return nullptr;
    }
    auto watcher = std::make_unique<WinDropFolderWatcher>(host, handle, stop, ready, root);
    QString error;
    if (!watcher->arm(&error)) {
        DropFolderWatcher::reportWatchFailure(error);
        return nullptr;
    }
    watcher->run();
    return watcher;
}
