#pragma once

#include "package/EngineError.h"

#include <QByteArray>
#include <QString>

#include <optional>

class HostServices;

// The whole content of a file the user picked or dropped. A path starting with
// ":/" names a file embedded in the program (a sample the page offers) and is
// read from there; any other path goes through the host's file service.
// Safe to call from a worker thread. Fails with the host's reason (NotFound,
// AccessDenied, FileInUse, ... or ReadFailed) naming the file by its name.
std::optional<QByteArray> ReadPickedFile(HostServices& host, const QString& path,
                                         ooxml::EngineError* error = nullptr);

// The name of a picked file without its folder, as the user sees it.
QString pickedFileName(const QString& path);
