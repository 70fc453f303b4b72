#include "DocumentGeneration.h"

#include "DataWorkbook.h"
#include "package/Zip.h"

#include <QDateTime>
#include <QSet>

using ooxml::DocumentList;
using ooxml::DocumentRecord;
using ooxml::DocumentValue;

namespace {

DocumentValue loopOf(DocumentList rows)
{
    return DocumentValue(DocumentRecord{{QStringLiteral("loop"), DocumentValue(std::move(rows))}});
}

GenerationResult refused(const ooxml::DocumentFillResult& fill)
{
    GenerationResult r;
    r.failure = GenerationResult::Failure::Refused;
    r.error = fill.error;
    r.detail = fill.error.detail;
    return r;
}

} // namespace

GenerationResult generateAllRows(const QByteArray& templateBytes, const QList<DocumentRecord>& rows)
{
    GenerationResult result;
    if (rows.isEmpty() || templateBytes.isEmpty()) {
        result.failure = GenerationResult::Failure::NoData;
        return result;
    }
    DocumentList list;
    list.reserve(size_t(rows.size()));
    for (const DocumentRecord& row : rows)
        list.emplace_back(row);
    ooxml::DocumentFillResult fill = ooxml::FillDocumentTemplate(templateBytes, loopOf(std::move(list)));
    if (!fill.ok())
        return refused(fill);
    result.bytes = std::move(fill.document);
    return result;
}

QString perRowFileName(const DocumentValue* value)
{
    if (!value || !value->isTrue() || value->kind() == DocumentValue::Kind::Picture
        || value->kind() == DocumentValue::Kind::List || value->kind() == DocumentValue::Kind::Record)
        return QString();
    QString name = value->toText();
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?'
            || u == u'"' || u == u'<' || u == u'>' || u == u'|')
            c = QLatin1Char('_');
    }
    auto trimmable = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    qsizetype begin = 0, end = name.size();
    while (begin < end && trimmable(name[begin]))
        ++begin;
    while (end > begin && trimmable(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

QString uniqueEntryName(const QString& name, QSet<QString>* taken)
{
    const QString docx = QStringLiteral(".docx");
    QString entry = name + docx;
    for (int n = 1; taken->contains(entry.toCaseFolded()); ++n)
        entry = name + QLatin1Char('_') + QString::number(n) + docx;
    taken->insert(entry.toCaseFolded());
    return entry;
}

GenerationResult generatePerRow(const QByteArray& templateBytes, const QList<DocumentRecord>& rows,
                                const QString& nameColumn)
{
    GenerationResult result;
    if (rows.isEmpty() || templateBytes.isEmpty()) {
        result.failure = GenerationResult::Failure::NoData;
        return result;
    }
    // Each document goes into the archive as soon as it is made, stored as it is
    // (it is compressed already): the documents are never all held at once.
    ooxml::ZipWriter archive;
    const QDateTime packedAt = QDateTime::currentDateTime();
    QSet<QString> taken;
    const ooxml::DocumentTemplate form(templateBytes); // opened once for every row
    for (int k = 0; k < rows.size(); ++k) {
        // Each document holds one record: nothing stands after it.
        DocumentRecord row = rows[k];
        row.insert_or_assign(nextFieldName(), DocumentValue(false));
        const auto found = row.find(nameColumn);
        const QString name = perRowFileName(found == row.end() ? nullptr : &found->second);
        ooxml::DocumentFillResult fill = form.fill(loopOf({DocumentValue(std::move(row))}));
        if (!fill.ok())
            return refused(fill);
        if (name.isEmpty()) {
            result.failure = GenerationResult::Failure::MissingName;
            result.row = k + 1;
            result.detail = QStringLiteral("row %1 has no value in \"%2\"").arg(k + 1).arg(nameColumn);
            return result;
        }
        const QString entry = uniqueEntryName(name, &taken);
        result.entryNames.append(entry);
        archive.addFile(entry, fill.document, ooxml::ZipWriter::Stored, 0, packedAt);
    }
    ooxml::EngineError error;
    std::optional<QByteArray> zip = archive.finish(&error);
    if (!zip) {
        result.failure = GenerationResult::Failure::PackFailed;
        result.error = error;
        result.detail = error.detail;
        result.entryNames.clear();
        return result;
    }
    result.bytes = std::move(*zip);
    return result;
}
