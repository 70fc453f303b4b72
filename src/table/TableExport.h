#pragma once

#include "PastedTable.h"
#include "xlsx/TableExportWorkbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A page's own change to a row before it is exported (the marking page writes
// its 选择 as 是 or 否). Runs on a worker thread: it must only touch the row.
using ExportConversion = std::function<void(PastedRow& row)>;

// The rows as the export writes them: every row, each a copy without its 关键词
// field and with the page's conversion applied. Texts give text cells, numbers
// numeric cells and an empty (null) number no cell.
QList<ExportRow> exportRows(const QList<PastedRow>& rows, const ExportConversion& convert = {});

// The workbook of ExportTable; nothing when a text is too long for a cell or the
// table does not fit a sheet.
std::optional<QByteArray> buildExportWorkbook(const QList<PastedRow>& rows,
                                              const ExportConversion& convert = {},
                                              ExportFailure* failure = nullptr);
