#pragma once

// Workbook file helpers shared by the pages (split, merge, templates, preview).
//
//   ooxml::EngineError error;
//   std::optional<LoadedWorkbook> wb = LoadWorkbookFile(u"名单.xlsx"_qs, bytes, &error);
//   wb->sheetNames                  // tab order, hidden sheets included
//   wb->workbook->readSheet(0, &error)
//   int idx = CopySheet(target, *wb->workbook, 0, u"名单"_qs, &error);  // -1 on failure
//
// Both are safe to call from a worker thread as long as each thread uses its own
// workbooks. Pictures, charts and drawn shapes are always copied with the sheet.

#include "ooxml/Workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct LoadedWorkbook {
    QString fileName; // the picked file's name without its folder
    QByteArray buffer; // the whole file, kept so it can be parsed again from scratch
    std::shared_ptr<ooxml::Workbook> workbook;
    QStringList sheetNames;
};

// Parses bytes as an .xlsx workbook. Damaged or hostile files give an empty
// optional and the reason in `error` (the page words it, see EngineErrorText).
std::optional<LoadedWorkbook> LoadWorkbookFile(const QString& fileName, const QByteArray& bytes,
                                               ooxml::EngineError* error = nullptr);

// Appends a full copy of `source`'s sheet at `sourceIndex` to `target` under `name`
// (visible, last in tab order); `source` may be `target` itself. Returns the new
// sheet's index, or -1 with a reason in `error`.
int CopySheet(ooxml::Workbook& target, const ooxml::Workbook& source, int sourceIndex, const QString& name,
              ooxml::EngineError* error = nullptr);
