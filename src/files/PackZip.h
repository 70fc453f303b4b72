#pragma once

#include "package/EngineError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One file of an archive the program hands to the user.
struct ZipEntry {
    QString name; // may hold any character a sheet or file name holds; "/" makes folders
    QByteArray data;
};

// Packs the entries, in the order given, into one ZIP archive with stored
// (uncompressed) entries dated with the time of packing. A name holding a
// non-ASCII character carries the UTF-8 flag. A name with "/" is preceded by
// entries for its parent folders. A name given twice keeps its first position
// and the last content. Empty only when the archive cannot be written (an entry
// too large for a plain ZIP); `error` then says why.
std::optional<QByteArray> PackZip(const QList<ZipEntry>& entries, ooxml::EngineError* error = nullptr);
