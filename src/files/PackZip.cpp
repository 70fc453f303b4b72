#include "PackZip.h"

#include "package/Zip.h"

#include <QDateTime>
#include <QHash>

std::optional<QByteArray> PackZip(const QList<ZipEntry>& entries, ooxml::EngineError* error)
{
    // Settle names first: folders before their files, one slot per name.
    QList<QString> names;
    QList<std::optional<QByteArray>> contents; // nothing = folder entry
    QHash<QString, qsizetype> position;
    for (const ZipEntry& entry : entries) {
        const QStringList parts = entry.name.split(QLatin1Char('/'));
        QString folder;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            folder += parts[i] + QLatin1Char('/');
            if (parts[i].isEmpty() || position.contains(folder))
                continue;
            position.insert(folder, names.size());
            names.append(folder);
            contents.append(std::nullopt);
        }
        if (entry.name.endsWith(QLatin1Char('/')))
            continue; // a bare folder name: its folder entry was made above
        if (auto it = position.constFind(entry.name); it != position.constEnd()) {
            contents[*it] = entry.data;
            continue;
        }
        position.insert(entry.name, names.size());
        names.append(entry.name);
        contents.append(entry.data);
    }

    const QDateTime packedAt = QDateTime::currentDateTime();
    ooxml::ZipWriter writer;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (contents[i])
            writer.addFile(names[i], *contents[i], ooxml::ZipWriter::Stored, 0, packedAt);
        else
            writer.addDirectory(names[i], packedAt);
    }
    return writer.finish(error);
}
