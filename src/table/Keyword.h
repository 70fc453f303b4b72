#pragma once

#include "PastedTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The keyword that makes a key value findable: the value itself, its full pinyin
// and its pinyin initials, joined by "|". The first "·" is left out of the two
// pinyin parts (买买提·艾力 → 买买提·艾力|maimaitiaili|mmtal).
QString BuildKeyword(QStringView value);

// Indexes (in paste order) of the rows whose 关键词 contains query, exactly as
// typed (case-sensitive, not trimmed). An empty query gives every row.
QList<int> FilterRows(const QList<PastedRow>& rows, const QString& query);
// The same among `candidates` only (indexes into rows, in order): a query that
// grew from one whose matches are known needs to look at those matches alone.
QList<int> FilterRowsAmong(const QList<PastedRow>& rows, const QList<int>& candidates, const QString& query);

// The query box's suggestions: the key value of every row whose 关键词 contains
// query, in paste order, one per row; none for an empty query.
QStringList KeywordSuggestions(const QList<PastedRow>& rows, const QString& keyColumn, const QString& query);
