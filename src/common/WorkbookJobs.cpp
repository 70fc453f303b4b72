/*
 * Splits and merges .xlsx packages held in memory. Splitting loads the bytes once to list the
 * sheets and once more per sheet; the archive variant zips those results. Merging copies sheets
 * into the first workbook and saves it at the end. Any failed step returns an empty optional, with
 * no partial result.
 */
#include "common/WorkbookJobs.h"

#include "common/PackZip.h"
#include "ooxml/Workbook.h"

std::optional<QList<SplitOutput>> splitWorkbook(const QByteArray& buffer, QString* error)
{
    ooxml::Workbook probe;
    if (!probe.load(buffer, error))
        return std::nullopt;
    const QStringList names = probe.sheetNames();
    QList<SplitOutput> outputs;
    outputs.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Every output starts from the file as it was picked.
        ooxml::Workbook w;
        // keepOnlySheet drops the other sheets, so a reused workbook would lack the next one;
        // three sheets take four loads, the probe's included.
        if (!w.load(buffer, error) || !w.keepOnlySheet(i, error))
            return std::nullopt;
        std::optional<QByteArray> bytes = w.save(error);
        if (!bytes)
            return std::nullopt;
        outputs.append({names[i], *bytes});
    }
    return outputs;
}

std::optional<QByteArray> splitWorkbookArchive(const QByteArray& buffer, QString* error)
{
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(buffer, error);
    if (!outputs)
        return std::nullopt;
    QList<ZipEntry> entries;
    entries.reserve(outputs->size());
    for (const SplitOutput& o : std::as_const(*outputs))
        entries.append({o.sheetName + QStringLiteral(".xlsx"), o.bytes});
    outputs.reset();
    return PackZip(entries, error);
}

std::optional<QByteArray> mergeWorkbooks(const QList<QByteArray>& buffers, QString* error)
{
    // first() below needs a non-empty list.
    if (buffers.isEmpty()) {
        if (error)
            *error = QStringLiteral("no workbook to merge");
        return std::nullopt;
    }
    ooxml::Workbook merged;
    if (!merged.load(buffers.first(), error))
        return std::nullopt;
    for (int b = 1; b < buffers.size(); ++b) {
        ooxml::Workbook source;
        if (!source.load(buffers[b], error))
            return std::nullopt;
        const QStringList names = source.sheetNames();
        for (int i = 0; i < names.size(); ++i) {
            // Checked against the growing result, so earlier additions count too: merging [A],
            // [B], [b, C] skips b and appends C.
            if (merged.indexOf(names[i], Qt::CaseInsensitive) >= 0)
                continue; // the first sheet of a name wins, without a message
            // Kept apart from *error so the message can add the sheet and the one-based workbook
            // number: buffers[1] is workbook 2.
            QString why;
            if (merged.copySheet(source, i, names[i], &why) < 0) {
                if (error)
                    *error = QStringLiteral("sheet \"%1\" of workbook %2: %3").arg(names[i]).arg(b + 1).arg(why);
                return std::nullopt;
            }
        }
    }
    return merged.save(error);
}
