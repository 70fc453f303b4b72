#include "CategorizerLogic.h"

#include "RecordsStorage.h"

#include "table/Keyword.h"

QStringList PendingImageNames(const QList<DirEntry>& entries)
{
    QStringList names;
    for (const DirEntry& e : entries)
        if (IsRecordImage(e.name))
            names.append(e.name);
    NaturalSort(names);
    return names;
}

QList<OwnerSuggestion> OwnerSuggestionsFrom(const QList<DirEntry>& entries)
{
    QStringList names;
    for (const DirEntry& e : entries)
        if (e.isDir)
            names.append(e.name);
    NaturalSort(names);
    QList<OwnerSuggestion> owners;
    owners.reserve(names.size());
    for (const QString& name : std::as_const(names))
        owners.append({name, BuildKeyword(name)});
    return owners;
}

QStringList SuggestOwners(const QList<OwnerSuggestion>& owners, const QString& text)
{
    QStringList names;
    if (text.isEmpty())
        return names;
    for (const OwnerSuggestion& o : owners)
        if (o.keyword.contains(text, Qt::CaseSensitive))
            names.append(o.name);
    return names;
}

QString FileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}
