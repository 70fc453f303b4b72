#pragma once

#include "RecordsStorage.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the records query: an owner with the keyword it is found by.
struct RecordRow {
    OwnerEntry entry;
    QString keyword; // 关键词 of the owner's name
};

// Rows from a listing, one per entry, in its order.
QList<RecordRow> MakeRecordRows(const QList<OwnerEntry>& owners);
// The listing a rebuild writes: the owners without "config.json".
QList<OwnerEntry> WithoutConfigEntry(QList<OwnerEntry> owners);

// Positions of the rows whose keyword contains query (letter case counts); all
// rows for an empty query.
QList<int> FilterRecordRows(const QList<RecordRow>& rows, const QString& query);
// Owner names of the matching rows, in row order; none for an empty query.
QStringList SuggestRecordOwners(const QList<RecordRow>& rows, const QString& query);

// The name an exported image is offered under: {owner}_{type}_{image}.
QString ExportFileName(const QString& owner, const QString& type, const QString& image);
