#pragma once

#include "files/ExportTable.h"

#include <QString>

class PastedTableWorkspace;
class QPushButton;
struct PageContext;

// The "导出" button of a pasted-table page: exports every row of the page's
// table, whatever its query shows. The button stays disabled while the workbook
// is built and saved, so a second press cannot start a second export.
QPushButton* makeExportButton(QWidget* page, const PageContext& context, PastedTableWorkspace* workspace,
                              const QString& defaultName, ExportConversion convert = {});
