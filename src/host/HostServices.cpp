#include "HostServices.h"

#include "FileErrorCause.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

using ooxml::EngineError;
using ooxml::ErrorCode;

// What a failing file call was doing: it decides which missing thing counts and
// the code when the system says nothing more.
enum class FileCall { Read, List, Write, CreateFolder, Remove, Move };

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// The folder a call needed and did not find, or nothing: the file's folder, or
// for a listing the folder itself; for folders made with their parents, the
// nearest existing step of the path when it is no folder (a file in the way),
// or the drive when none exists.
std::optional<QString> missingFolder(FileCall call, const QString& path)
{
    const QFileInfo info(path);
    switch (call) {
    case FileCall::List:
        if (!info.isDir())
            return path;
        return std::nullopt;
    case FileCall::CreateFolder: {
        QString step = path;
        while (!QFileInfo::exists(step)) {
            const QString up = QFileInfo(step).absolutePath();
            if (up == step)
                return step; // not even the drive is there
            step = up;
        }
        if (step != path && !isFolder(step))
            return step;
        return std::nullopt;
    }
    default:
        if (!isFolder(info.absolutePath()))
            return info.absolutePath();
        return std::nullopt;
    }
}

// Fills *error with why a file call on `path` failed. `number` is the system's
// number for the failure (read at once after the call); what the file system
// shows now settles a missing file or folder whatever the number says; Windows
// is asked whether another program holds the file. The detail keeps the
// system's own words, for logs.
bool fileFailure(EngineError* error, FileCall call, const QString& path, int number,
                 QFileDevice::FileError qtError = QFileDevice::NoError, const QString& qtText = {})
{
    if (!error)
        return false;
    ErrorCode code = number != 0 ? fileErrorCodeOf(number) : ErrorCode::None;
    if (code == ErrorCode::None) {
        if (qtError == QFileDevice::ResourceError)
            code = ErrorCode::DiskFull; // Qt's name for a full disk when writing
        else if (qtError == QFileDevice::PermissionsError)
            code = ErrorCode::AccessDenied;
    }
    QString subject = native(path);
    const bool needsFile = call == FileCall::Read || call == FileCall::Remove || call == FileCall::Move;
    if (const std::optional<QString> folder = missingFolder(call, path)) {
        code = ErrorCode::NoSuchFolder;
        subject = native(*folder);
    } else if (needsFile && !QFileInfo::exists(path)) {
        code = ErrorCode::NotFound;
    } else if (code == ErrorCode::NotFound || code == ErrorCode::NoSuchFolder) {
        code = ErrorCode::None; // the number was left over from another call
    }
    if ((code == ErrorCode::None || code == ErrorCode::AccessDenied) && QFileInfo(path).isFile()
        && fileHeldByAnotherProgram(path))
        code = ErrorCode::FileInUse;
    if (code == ErrorCode::None)
        code = call == FileCall::Read || call == FileCall::List ? ErrorCode::ReadFailed
                                                                : ErrorCode::WriteFailed;

    static const char* const verbs[] = {"read", "list", "write", "create folder", "remove", "move"};
    QString because = number != 0 ? fileErrorNumberText(number) : QString();
    if (!qtText.isEmpty() && qtText != because)
        because = because.isEmpty() ? qtText : because + QStringLiteral("; ") + qtText;
    if (because.isEmpty())
        because = QStringLiteral("failed");
    return ooxml::fail(
        error, code, QStringLiteral("%1 %2: %3").arg(QLatin1String(verbs[int(call)]), native(path), because),
        subject);
}

// Both separators count, whatever the platform: a path typed or stored on
// Windows must not climb out of its folder here either.
bool hasParentComponent(const QString& path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normal.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QList<DirEntry> listFolder(const QString& folder, bool recursive)
{
    QList<DirEntry> entries;
    // Unsorted: the file system's own order.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        DirEntry entry;
        entry.name = info.fileName();
        entry.path = QDir::toNativeSeparators(info.filePath());
        // A link to a folder is a folder, as every other file service follows it;
        // a recursive listing does not descend through links (one may lead back up).
        entry.isDir = info.isDir();
        if (entry.isDir && recursive && !info.isSymLink())
            entry.children = listFolder(info.filePath(), true);
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace

HostServices::HostServices(QString resourceDir)
    : m_resourceDir(QDir::cleanPath(std::move(resourceDir)))
{
}

HostServices::~HostServices()
{
    *m_alive = false;
}

std::optional<QString> HostServices::resolvePath(const QString& path, EngineError* error) const
{
    if (path.isEmpty()) {
        ooxml::fail(error, ErrorCode::PathRefused, QStringLiteral("empty path"));
        return std::nullopt;
    }
    if (hasParentComponent(path)) {
        ooxml::fail(error, ErrorCode::PathRefused, QStringLiteral("path %1 has a \"..\" component").arg(path),
                    path);
        return std::nullopt;
    }
    const QString normal = QDir::fromNativeSeparators(path);
    if (QDir::isAbsolutePath(normal))
        return QDir::cleanPath(normal);
    return QDir::cleanPath(m_resourceDir + QLatin1Char('/') + normal);
}

QString HostServices::resolveResource(const QString& relative) const
{
    return QDir::toNativeSeparators(QDir::cleanPath(m_resourceDir + QLatin1Char('/') + relative));
}

QString HostServices::joinPath(const QStringList& parts)
{
    return QDir::toNativeSeparators(parts.join(QLatin1Char('/')));
}

std::optional<QList<DirEntry>> HostServices::readDir(const QString& path, bool recursive, EngineError* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return std::nullopt;
    const QFileInfo info(*full);
    if (!info.isDir()) {
        fileFailure(error, FileCall::List, *full, 0);
        return std::nullopt;
    }
    if (!info.isReadable()) {
        fileFailure(error, FileCall::List, *full, 0, QFileDevice::PermissionsError,
                    QStringLiteral("the folder cannot be read"));
        return std::nullopt;
    }
    return listFolder(*full, recursive);
}

std::optional<QString> HostServices::readTextFile(const QString& path, EngineError* error)
{
    auto bytes = readBinaryFile(path, error);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QByteArray> HostServices::readBinaryFile(const QString& path, EngineError* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return std::nullopt;
    QFile file(*full);
    if (!file.open(QIODevice::ReadOnly)) {
        const int number = lastFileErrorNumber();
        fileFailure(error, FileCall::Read, *full, number, file.error(), file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const int number = lastFileErrorNumber();
        fileFailure(error, FileCall::Read, *full, number, file.error(), file.errorString());
        return std::nullopt;
    }
    return bytes;
}

bool HostServices::writeFile(const QString& path, const QByteArray& data, bool append, EngineError* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return false;
    if (append) {
        QFile file(*full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size()
            || !file.flush()) {
            const int number = lastFileErrorNumber();
            return fileFailure(error, FileCall::Write, *full, number, file.error(), file.errorString());
        }
        return true;
    }
    // Written beside the target and renamed over it: an interrupted write never
    // leaves a truncated file.
    QSaveFile file(*full);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        const int number = lastFileErrorNumber();
        return fileFailure(error, FileCall::Write, *full, number, file.error(), file.errorString());
    }
    return true;
}

bool HostServices::renameFile(const QString& from, const QString& to, EngineError* error)
{
    const auto source = resolvePath(from, error);
    if (!source)
        return false;
    const auto target = resolvePath(to, error);
    if (!target)
        return false;
    if (!QFileInfo(*source).isFile())
        return fileFailure(error, FileCall::Move, *source, 0);
    if (*source == *target)
        return true;
    if (!isFolder(QFileInfo(*target).absolutePath()))
        return fileFailure(error, FileCall::Write, *target, 0);
    QFile file(*source);
    if (QFileInfo::exists(*target)) {
        // Replace: move the old target aside first so it comes back if the move fails.
        const QString aside = *target + QStringLiteral(".orvane-old");
        QFile::remove(aside);
        QFile old(*target);
        if (!old.rename(aside)) {
            const int number = lastFileErrorNumber();
            return fileFailure(error, FileCall::Write, *target, number, old.error(), old.errorString());
        }
        if (!file.rename(*target)) {
            const int number = lastFileErrorNumber();
            QFile::rename(aside, *target);
            return fileFailure(error, FileCall::Move, *source, number, file.error(), file.errorString());
        }
        QFile::remove(aside);
        return true;
    }
    if (!file.rename(*target)) {
        const int number = lastFileErrorNumber();
        return fileFailure(error, FileCall::Move, *source, number, file.error(), file.errorString());
    }
    return true;
}

bool HostServices::removeFile(const QString& path, EngineError* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return false;
    QFile file(*full);
    if (!file.remove()) {
        const int number = lastFileErrorNumber();
        return fileFailure(error, FileCall::Remove, *full, number, file.error(), file.errorString());
    }
    return true;
}

std::optional<bool> HostServices::pathExists(const QString& path, EngineError* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return std::nullopt;
    return QFileInfo::exists(*full);
}

bool HostServices::createDir(const QString& path, bool recursive, EngineError* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return false;
    QDir dir;
    if (!(recursive ? dir.mkpath(*full) : dir.mkdir(*full))) {
        const int number = lastFileErrorNumber();
        return fileFailure(error, recursive ? FileCall::CreateFolder : FileCall::Write, *full, number);
    }
    return true;
}

HostServices::Unlisten HostServices::listenEvent(const QString& name, EventHandler handler)
{
    const quint64 id = m_nextListener++;
    m_listeners.append(Listener{id, name, std::move(handler)});
    std::weak_ptr<bool> alive = m_alive;
    return [this, id, alive] {
        if (alive.expired())
            return;
        m_listeners.removeIf([id](const Listener& l) { return l.id == id; });
    };
}

void HostServices::sendEvent(const QString& name, const QString& payload)
{
    std::weak_ptr<bool> alive = m_alive;
    // Queued on the UI thread's event loop: events arrive there in sending order.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, name, payload] {
            if (!alive.expired())
                deliver(name, payload);
        },
        Qt::QueuedConnection);
}

void HostServices::deliver(const QString& name, const QString& payload)
{
    QList<quint64> ids;
    for (const Listener& l : std::as_const(m_listeners))
        if (l.name == name)
            ids.append(l.id);
    // A handler may remove itself or others while it runs.
    for (quint64 id : ids) {
        for (const Listener& l : std::as_const(m_listeners)) {
            if (l.id == id) {
                const EventHandler handler = l.handler;
                handler(name, payload);
                break;
            }
        }
    }
}
