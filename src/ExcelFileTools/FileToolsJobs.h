#pragma once

#include "files/WorkbookFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class HostServices;

// The work of the split and merge pages that runs on worker threads. Each job
// takes plain values and returns plain values, so nothing is shared with the
// UI thread while it runs.

struct LoadOutcome {
    QString fileName; // as shown to the user
    std::optional<LoadedWorkbook> workbook; // nothing when the file is no workbook
    ooxml::EngineError error;
};

// Reads a picked or dropped file and parses it as a workbook.
LoadOutcome loadPickedWorkbook(HostServices* host, const QString& path);

struct BytesOutcome {
    std::optional<QByteArray> bytes;
    ooxml::EngineError error;
};

// One workbook per sheet of the book, packed as "<sheet name>.xlsx" in tab order.
BytesOutcome splitToArchive(const QByteArray& buffer);

// The first book with the sheets of the others appended (names already held,
// compared without regard to case, are skipped). A failure names the file, from
// `fileNames` in the order of `buffers`.
BytesOutcome mergeToWorkbook(const QList<QByteArray>& buffers, const QStringList& fileNames);

// What the pages say when a file cannot be read as a workbook, and why.
QString unreadableFileText(const QString& fileName, const ooxml::EngineError& error);
// What the pages say when the result cannot be produced, and why.
QString generateFailedText(const ooxml::EngineError& error);
