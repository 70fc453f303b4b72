#include "HostServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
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

std::optional<QString> HostServices::resolvePath(const QString& path, QString* error) const
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("路径为空"));
        return std::nullopt;
    }
    if (hasParentComponent(path)) {
        setError(error, QStringLiteral("路径不允许包含“..”：%1").arg(path));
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

std::optional<QList<DirEntry>> HostServices::readDir(const QString& path, bool recursive, QString* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return std::nullopt;
    const QFileInfo info(*full);
    if (!info.isDir()) {
        setError(error, QStringLiteral("文件夹不存在：%1").arg(QDir::toNativeSeparators(*full)));
        return std::nullopt;
    }
    return listFolder(*full, recursive);
}

std::optional<QString> HostServices::readTextFile(const QString& path, QString* error)
{
    auto bytes = readBinaryFile(path, error);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QByteArray> HostServices::readBinaryFile(const QString& path, QString* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return std::nullopt;
    QFile file(*full);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(
            error,
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(*full), file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

bool HostServices::writeFile(const QString& path, const QByteArray& data, bool append, QString* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return false;
    if (append) {
        QFile file(*full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size()
            || !file.flush()) {
            setError(error,
                     QStringLiteral("无法写入文件 %1：%2")
                         .arg(QDir::toNativeSeparators(*full), file.errorString()));
            return false;
        }
        return true;
    }
    // Written beside the target and renamed over it: an interrupted write never
    // leaves a truncated file.
    QSaveFile file(*full);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        setError(
            error,
            QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(*full), file.errorString()));
        return false;
    }
    return true;
}

bool HostServices::renameFile(const QString& from, const QString& to, QString* error)
{
    const auto source = resolvePath(from, error);
    if (!source)
        return false;
    const auto target = resolvePath(to, error);
    if (!target)
        return false;
    if (!QFileInfo(*source).isFile()) {
        setError(error, QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(*source)));
        return false;
    }
    if (*source == *target)
        return true;
    QFile file(*source);
    if (QFileInfo::exists(*target)) {
        // Replace: move the old target aside first so it comes back if the move fails.
        const QString aside = *target + QStringLiteral(".orvane-old");
        QFile::remove(aside);
        if (!QFile::rename(*target, aside)) {
            setError(error, QStringLiteral("无法替换文件：%1").arg(QDir::toNativeSeparators(*target)));
            return false;
        }
        if (!file.rename(*target)) {
            QFile::rename(aside, *target);
            setError(error,
                     QStringLiteral("无法移动文件 %1：%2")
                         .arg(QDir::toNativeSeparators(*source), file.errorString()));
            return false;
        }
        QFile::remove(aside);
        return true;
    }
    if (!file.rename(*target)) {
        setError(
            error,
            QStringLiteral("无法移动文件 %1：%2").arg(QDir::toNativeSeparators(*source), file.errorString()));
        return false;
    }
    return true;
}

bool HostServices::removeFile(const QString& path, QString* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return false;
    QFile file(*full);
    if (!file.remove()) {
        setError(
            error,
            QStringLiteral("无法删除文件 %1：%2").arg(QDir::toNativeSeparators(*full), file.errorString()));
        return false;
    }
    return true;
}

std::optional<bool> HostServices::pathExists(const QString& path, QString* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return std::nullopt;
    return QFileInfo::exists(*full);
}

bool HostServices::createDir(const QString& path, bool recursive, QString* error)
{
    const auto full = resolvePath(path, error);
    if (!full)
        return false;
    QDir dir;
    const bool ok = recursive ? dir.mkpath(*full) : dir.mkdir(*full);
    if (!ok) {
        setError(error, QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(*full)));
        return false;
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
