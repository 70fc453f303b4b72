// The drop-folder watcher on Linux: inotify, one watch per folder of the tree.

#include "host/DropFolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kinds of change the Windows watcher asks for: names, attributes, size,
// content and creation (access times are left out there as well).
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class InotifyDropFolderWatcher final : public DropFolderWatcher {
public:
    InotifyDropFolderWatcher(HostServices* host, int fd, int wakeRead, int wakeWrite, QString root)
        : DropFolderWatcher(host)
        , m_fd(fd)
        , m_wakeRead(wakeRead)
        , m_wakeWrite(wakeWrite)
        , m_root(std::move(root))
    {
    }

    ~InotifyDropFolderWatcher() override
    {
        if (m_thread.joinable()) {
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write(m_wakeWrite, &byte, 1);
            m_thread.join();
        }
        ::close(m_fd);
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
    }

    // Watches `folder` and every folder below it. With `announce`, entries found
    // below a folder that just appeared are reported as created: they may have
    // been made before the new folder's watch existed.
    bool addTree(const QString& folder, bool announce, QString* error)
    {
        const QByteArray native = QFile::encodeName(folder);
        const int wd = ::inotify_add_watch(m_fd, native.constData(), kMask);
        if (wd < 0) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(folder, errnoText(errno));
            return false;
        }
        m_paths.insert(wd, folder);
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                 | QDir::Hidden | QDir::System);
        for (const QFileInfo& info : entries) {
            if (announce)
                notify(Change::Created, info.filePath());
            if (info.isDir() && !info.isSymLink()) {
                QString subError;
                if (!addTree(info.filePath(), announce, &subError))
                    reportWatchError(subError);
            }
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
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                reportWatchError(errnoText(errno));
                return;
            }
            if (fds[1].revents)
                return;
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                reportWatchError(errnoText(errno));
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void forgetTree(const QString& folder)
    {
        const QString prefix = folder + QLatin1Char('/');
        for (auto it = m_paths.begin(); it != m_paths.end();) {
            if (it.value() == folder || it.value().startsWith(prefix)) {
                ::inotify_rm_watch(m_fd, it.key());
                it = m_paths.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handle(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            reportWatchError(QStringLiteral("too many changes at once; some were not reported"));
            return;
        }
        const auto found = m_paths.constFind(event.wd);
        if (found == m_paths.cend())
            return; // a watch already given up
        const QString folder = found.value();
        if (event.mask & IN_IGNORED) {
            m_paths.remove(event.wd);
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // Sub-folders are reported by their parent; only the drop folder itself
            // has no parent watch here.
            if (folder == m_root)
                reportWatchError(QStringLiteral("the watched folder was removed or moved: %1").arg(folder));
            return;
        }
        const QString name = event.len ? QFile::decodeName(event.name) : QString();
        const QString path = name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
        const bool isDir = event.mask & IN_ISDIR;

        if (event.mask & IN_CREATE)
            notify(Change::Created, path);
        if (event.mask & IN_DELETE)
            notify(Change::Removed, path);
        if (event.mask & (IN_MODIFY | IN_ATTRIB))
            notify(Change::Modified, path);
        if (event.mask & IN_MOVED_FROM) {
            notify(Change::RenamedFrom, path);
            // The folder may have left the tree; if it was only renamed inside it,
            // the matching IN_MOVED_TO watches it again under its new name.
            if (isDir)
                forgetTree(path);
        }
        if (event.mask & IN_MOVED_TO)
            notify(Change::RenamedTo, path);

        if (isDir && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
            QString error;
            if (!addTree(path, true, &error))
                reportWatchError(error);
        }
    }

    int m_fd;
    int m_wakeRead;
    int m_wakeWrite;
    QString m_root;
    QHash<int, QString> m_paths; // watch descriptor -> folder; used by the thread only once running
    std::thread m_thread;
};

} // namespace

std::unique_ptr<DropFolderWatcher> createPlatformDropFolderWatcher(const QString& folder, HostServices* host)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        DropFolderWatcher::reportCreateFailure(errnoText(errno));
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(fd);
        DropFolderWatcher::reportCreateFailure(errnoText(error));
        return nullptr;
    }
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    auto watcher = std::make_unique<InotifyDropFolderWatcher>(host, fd, wake[0], wake[1], root);

    struct stat info {};
    const QByteArray native = QFile::encodeName(root);
    if (::stat(native.constData(), &info) != 0) {
        DropFolderWatcher::reportWatchFailure(QStringLiteral("%1: %2").arg(root, errnoText(errno)));
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        DropFolderWatcher::reportWatchFailure(QStringLiteral("%1: not a folder").arg(root));
        return nullptr;
    }
    QString error;
    if (!watcher->addTree(root, false, &error)) {
        DropFolderWatcher::reportWatchFailure(error);
        return nullptr;
    }
    watcher->run();
    return watcher;
}
