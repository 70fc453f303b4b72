#include "RecordsQuery.h"

#include "table/Keyword.h"

namespace {

const QString kConfigName = QStringLiteral("config.json");

} // namespace

QList<OwnerEntry> WithoutConfigEntry(QList<OwnerEntry> owners)
{
    owners.removeIf([](const OwnerEntry& o) { return o.name == kConfigName; });
    return owners;
}

QList<RecordRow> MakeRecordRows(const QList<OwnerEntry>& owners)
{
    QList<RecordRow> rows;
    rows.reserve(owners.size());
    for (const OwnerEntry& o : owners)
        rows.append(RecordRow{o, BuildKeyword(o.name)});
    return rows;
}

QList<int> FilterRecordRows(const QList<RecordRow>& rows, const QString& query)
{
    QList<int> shown;
    for (int i = 0; i < rows.size(); ++i)
        if (query.isEmpty() || rows[i].keyword.contains(query, Qt::CaseSensitive))
            shown.append(i);
    return shown;
}

QStringList SuggestRecordOwners(const QList<RecordRow>& rows, const QString& query)
{
    QStringList names;
    if (query.isEmpty())
        return names;
    for (const RecordRow& r : rows)
        if (r.keyword.contains(query, Qt::CaseSensitive))
            names.append(r.entry.name);
    return names;
}

QString ExportFileName(const QString& owner, const QString& type, const QString& image)
{
    return owner + QLatin1Char('_') + type + QLatin1Char('_') + image;
}
