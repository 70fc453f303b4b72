#include "FolderLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#endif

bool linkFolder(const QString& target, const QString& link)
{
#ifdef _WIN32
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    // 0x2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
    return CreateSymbolicLinkW(from.c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2);
#else
    return QFile::link(target, link);
#endif
}

bool linkShowsAsFolder(const QString& link)
{
    return QFileInfo(link).isDir();
}
