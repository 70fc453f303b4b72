#pragma once

#include "common/WorkbookFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class HostServices;

// The work of the split and merge pages that runs on worker threads. Each job
// takes plain values and returns plain values, so nothing is shared with the
// UI thread while it runs.

struct LoadOutcome {
    QString fileName;                       // as shown to the user
    std::optional<LoadedWorkbook> workbook; // nothing when the file is no workbook
    QString error;
};

// Reads a picked or dropped file and parses it as a workbook.
LoadOutcome loadPickedWorkbook(HostServices* host, const QString& path);

struct BytesOutcome {
    std::optional<QByteArray> bytes;
    QString error;
};

// One workbook per sheet of the book, packed as "<sheet name>.xlsx" in tab order.
BytesOutcome splitToArchive(const QByteArray& buffer);

// The first book with the sheets of the others appended (names already held,
// compared without regard to case, are skipped).
BytesOutcome mergeToWorkbook(const QList<QByteArray>& buffers);

// What the pages say when a file cannot be read as a workbook.
QString unreadableFileText(const QString& fileName);
// What the pages say when the result cannot be produced.
QString generateFailedText(const QString& reason);
