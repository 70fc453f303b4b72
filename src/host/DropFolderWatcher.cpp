#include "DropFolderWatcher.h"

#include "HostServices.h"

#include <QDir>

#include <cstdio>

DropFolderWatcher::DropFolderWatcher(HostServices* host)
    : m_host(host)
{
}

DropFolderWatcher::~DropFolderWatcher() = default;

std::unique_ptr<DropFolderWatcher> DropFolderWatcher::start(const QString& folder, HostServices* host)
{
    return createPlatformDropFolderWatcher(folder, host);
}

QString DropFolderWatcher::payload(Change kind, const QString& path)
{
    QString name;
    switch (kind) {
    case Change::Created:
        name = QStringLiteral("created");
        break;
    case Change::Removed:
        name = QStringLiteral("removed");
        break;
    case Change::Modified:
        name = QStringLiteral("modified");
        break;
    case Change::RenamedFrom:
        name = QStringLiteral("renamed-from");
        break;
    case Change::RenamedTo:
        name = QStringLiteral("renamed-to");
        break;
    }
    // One line, whatever the name holds.
    QString shown = QDir::toNativeSeparators(path);
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return name + QLatin1Char(' ') + shown;
}

void DropFolderWatcher::notify(Change kind, const QString& path)
{
    m_host->sendEvent(kFileChangeEvent, payload(kind, path));
}

void DropFolderWatcher::reportWatchError(const QString& description)
{
    std::fprintf(stdout, "watch error: %s\n", description.toUtf8().constData());
    std::fflush(stdout);
}

void DropFolderWatcher::reportCreateFailure(const QString& description)
{
    std::fprintf(stderr, "Failed to create file system watcher: %s\n", description.toUtf8().constData());
}

void DropFolderWatcher::reportWatchFailure(const QString& description)
{
    std::fprintf(stdout, "Failed to watch: %s\n", description.toUtf8().constData());
    std::fflush(stdout);
    std::fprintf(stderr, "Failed to watch.\n");
}
