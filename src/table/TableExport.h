#pragma once

#include "PastedTable.h"
#include "TableExportWorkbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Feedback;
class HostServices;
class QObject;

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

enum class ExportOutcome { Saved, Cancelled, WriteFailed, Refused };

// Exports all rows of a table (whatever the page's query shows) to a workbook
// and offers to save it under defaultName, with the title "导出文件" and the
// filter "xlsx". The workbook is built on a worker thread; a table that cannot
// be exported (a text over 32767 characters) stops there, before the dialog,
// and shows nothing. Cancelling writes and shows nothing; a failed write is
// told to the user. `done` runs on the UI thread unless context was destroyed.
void ExportTable(QObject* context, HostServices& host, Feedback* feedback, const QList<PastedRow>& rows,
                 const QString& defaultName, ExportConversion convert = {},
                 std::function<void(ExportOutcome)> done = {});
