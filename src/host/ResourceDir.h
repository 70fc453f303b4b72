#pragma once

#include <QString>

// Where the program keeps its data (electronic-records/, resource.map.json,
// file-watcher/): the folder of its executable, as a portable copy always has.
// An installed program cannot write there, so when that folder takes no new
// files, or is the folder the program was installed into, the user's data
// folder serves instead.
struct ResourceDirChoice {
    QString dir; // empty when no usable folder was found
    bool userDataFolder = false; // true when dir is the user's data folder
};

// Whether a file can be created in dir: tried with a probe file that is removed
// at once, since permission bits do not tell (read-only mounts, ACLs, root).
bool canCreateFilesIn(const QString& dir);

// The choice for an executable in executableDir. installedDir is the folder the
// build installs the program into (never used for data, even by root);
// userDataDir is created when it is chosen.
ResourceDirChoice chooseResourceDir(const QString& executableDir, const QString& installedDir,
                                    const QString& userDataDir);

// The folder the program counts as installed for an executable in
// executableDir: executableDir itself when the installer left its mark there (the
// file Orvane.installed, as the Windows installer does, wherever the user chose
// to install), else the folder the build installs into (empty on Windows).
QString installedDirFor(const QString& executableDir);

// The choice for this process (QStandardPaths::AppDataLocation as the user's
// data folder); says once on stderr when the user's data folder is used.
// Empty when no folder can be used.
QString findResourceDir();
