#pragma once

// Workbook file helpers shared by the pages (split, merge, templates, preview).
//
//   ooxml::EngineError error;
//   std::optional<LoadedWorkbook> wb = LoadWorkbookFile(u"名单.xlsx"_qs, bytes, &error);
//   wb->sheetNames                  // tab order, hidden sheets included
//   wb->workbook->readSheet(0, &error)
//
// Safe to call from a worker thread as long as each thread uses its own workbooks.

#include "xlsx/Workbook.h"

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
