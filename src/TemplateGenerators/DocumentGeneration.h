#pragma once

// Filling a Word template with the rows of a data table: all rows into one
// document, or one document per row packed into a ZIP archive. Pure functions of
// their inputs, run on a worker thread by the page and by orvane-bench alike.
//
//   GenerationResult all = generateAllRows(templateBytes, table.rows);
//   GenerationResult zip = generatePerRow(templateBytes, table.rows, u"序号"_qs);
//   if (!all.ok()) ... all.failure, all.error.code, all.row, all.detail ...

#include "docx/DocumentTemplate.h"
#include "docx/DocumentValue.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct GenerationResult {
    enum class Failure {
        None,
        NoData, // no rows, or no template
        Refused, // the filler refused the template (see error)
        MissingName, // a row without a usable value in the name column (see row)
        PackFailed, // the archive could not be written
    };
    Failure failure = Failure::None;
    QByteArray bytes; // the document, or the archive
    QStringList entryNames; // per-row archive entries, in order
    ooxml::EngineError error; // why the filler refused the template
    int row = 0; // 1-based row of a MissingName failure
    QString detail; // one line for logs and the driver

    bool ok() const { return failure == Failure::None; }
};

// One document holding every row: the template filled with {loop: rows}.
GenerationResult generateAllRows(const QByteArray& templateBytes, const QList<ooxml::DocumentRecord>& rows);

// One document per row, each filled with {loop: [that row]} and its `next` false,
// named after the row's value in `nameColumn` (see perRowFileName), packed in row
// order. A row whose value is missing, empty text, 0 or false stops the run.
// The rows given are not changed.
GenerationResult generatePerRow(const QByteArray& templateBytes, const QList<ooxml::DocumentRecord>& rows,
                                const QString& nameColumn);

// The file name a value gives, without ".docx": its text form with \ / : * ? " < >
// | and control characters replaced by "_", leading and trailing dots and spaces
// removed. Empty when the value cannot name a file (missing, empty, 0, false, or
// nothing left after the clean-up).
QString perRowFileName(const ooxml::DocumentValue* value);

// `name` + ".docx", or name_1.docx, name_2.docx, ... when an earlier row took that
// name (compared without regard to case, as the file systems of Windows do).
QString uniqueEntryName(const QString& name, QSet<QString>* taken);
