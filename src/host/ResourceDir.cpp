#include "ResourceDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

#ifndef ORVANE_INSTALL_BINDIR
#define ORVANE_INSTALL_BINDIR ""
#endif

bool canCreateFilesIn(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".orvane-write-probe-XXXXXX")));
    return probe.open(); // removed when probe goes
}

ResourceDirChoice chooseResourceDir(const QString& executableDir, const QString& installedDir,
                                    const QString& userDataDir)
{
    if (executableDir.isEmpty() || !QFileInfo(executableDir).isDir())
        return {};
    const bool installed = !installedDir.isEmpty()
        && QDir::cleanPath(QFileInfo(executableDir).absoluteFilePath())
            == QDir::cleanPath(QFileInfo(installedDir).absoluteFilePath());
    if (!installed && canCreateFilesIn(executableDir))
        return {QDir::cleanPath(executableDir), false};
    if (userDataDir.isEmpty() || !QDir().mkpath(userDataDir) || !canCreateFilesIn(userDataDir))
        return {};
    // Beside an installed program nobody can make the scanner's drop folder, so
    // the user's data folder gets one; a portable copy keeps the folder its user made.
    QDir(userDataDir).mkdir(QStringLiteral("file-watcher"));
    return {QDir::cleanPath(userDataDir), true};
}

QString installedDirFor(const QString& executableDir)
{
    if (!executableDir.isEmpty()
        && QFileInfo(QDir(executableDir).filePath(QStringLiteral("Orvane.installed"))).isFile())
        return QDir::cleanPath(executableDir);
    return QStringLiteral(ORVANE_INSTALL_BINDIR);
}

QString findResourceDir()
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString executableDir = QCoreApplication::applicationDirPath();
    const ResourceDirChoice choice = chooseResourceDir(executableDir, installedDirFor(executableDir),
                                                       userData);
    static bool told = false;
    if (choice.userDataFolder && !told) {
        told = true;
        const QString line = QStringLiteral("程序所在的文件夹 %1 不能存放数据，数据保存在用户数据文件夹 %2\n")
                                 .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                                      QDir::toNativeSeparators(choice.dir));
        std::fputs(line.toUtf8().constData(), stderr);
    }
    return choice.dir;
}
