#pragma once

// The two workbook jobs of the file tools, shared by the pages and orvane-bench so
// both do exactly the same. Pure functions of bytes: call them inside
// QtConcurrent::run.
//
//   std::optional<QByteArray> zip = splitWorkbookArchive(loaded.buffer, &error);
//   std::optional<QByteArray> xlsx = mergeWorkbooks({a.buffer, b.buffer}, &error);

#include "package/EngineError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct SplitOutput {
    QString sheetName;
    QByteArray bytes; // a workbook holding only that sheet
};

// One workbook per sheet, in tab order (hidden sheets included, made visible). Each
// is the source package minus the other sheets: document properties, theme, styles,
// pictures and charts of the kept sheet stay.
std::optional<QList<SplitOutput>> splitWorkbook(const QByteArray& buffer,
                                                ooxml::EngineError* error = nullptr);

// The archive entry for a sheet: "<sheet name>.xlsx", made safe to extract anywhere.
// / \ : * ? " < > | and control characters become "_", a name of dots only
// becomes underscores, a name Windows reserves for a device (CON, NUL, COM1, ...,
// with any extension) gets "_" after it, and a name already in `used` (compared
// without regard to case) gets "_1", "_2", ...; the result is added to `used`.
QString splitEntryName(const QString& sheetName, QSet<QString>* used);

// splitWorkbook packed into one archive with an entry splitEntryName(sheet) per sheet.
std::optional<QByteArray> splitWorkbookArchive(const QByteArray& buffer, ooxml::EngineError* error = nullptr);

// The first workbook unchanged, then every sheet of the later ones whose name it
// does not hold yet (names compared without regard to case; the first one wins),
// appended visible, in list order and tab order. A failure names the file it came
// from (error->file, from `fileNames` in the order of `buffers`).
std::optional<QByteArray> mergeWorkbooks(const QList<QByteArray>& buffers,
                                         ooxml::EngineError* error = nullptr,
                                         const QStringList& fileNames = {});
