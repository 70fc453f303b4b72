#pragma once

// A copy of a ZIP package (a workbook, a document) in which one entry is damaged
// as a bad disk or a broken download damages it: its bytes are there, but their
// checksum does not match, so reading that entry fails while the archive still
// opens and every other entry reads.

#include "package/Zip.h"

#include <QByteArray>
#include <QString>

// Empty when the archive cannot be read or has no such entry.
inline QByteArray withDamagedEntry(const QByteArray& archive, const QString& entry)
{
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    if (!reader.open(archive, &error) || reader.indexOf(entry) < 0)
        return {};
    ooxml::ZipWriter out;
    for (int i = 0; i < reader.entries().size(); ++i) {
        const QString name = reader.entries()[i].name;
        const std::optional<QByteArray> data = reader.read(i, &error);
        if (!data)
            return {};
        if (name != entry) {
            out.addFile(name, *data);
            continue;
        }
        ooxml::ZipRawEntry raw;
        raw.data = *data; // stored as it is
        raw.method = 0;
        raw.size = data->size();
        raw.crc = ooxml::zipCrc32(*data) ^ 0x5a5a5a5au;
        out.addRaw(name, raw);
    }
    return out.finish(&error).value_or(QByteArray());
}
