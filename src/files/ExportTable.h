#pragma once

// Exporting a page's table: built on the pool, then the save step.

#include "table/TableExport.h"

#include <QList>
#include <QString>

#include <functional>

class Feedback;
class HostServices;
class QObject;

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
