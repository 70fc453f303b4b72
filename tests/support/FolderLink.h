#pragma once

#include <QString>

// Makes `link` a link to the folder `target`: a symbolic link. On Windows
// QFile::link makes a shell shortcut (a .lnk file), which no file service follows.
bool linkFolder(const QString& target, const QString& link);

// Whether `link` shows as a folder; under Wine a link made as above may not.
bool linkShowsAsFolder(const QString& link);
