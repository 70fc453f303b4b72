#pragma once

// Edits of a workbook that a template generator needs, made in the package's own
// XML so that everything else stays as it was:
//
//   ooxml::SheetEdit edit;
//   edit.cells.append({1, 2, ooxml::CellText{u"张三"_qs}});   // C2, keeps its style
//   edit.rowHeights.append({0, 30.0});                        // row 1: 30 pt
//   edit.columnWidths = {10.0, std::nullopt};                 // A: 10, B: no width of its own
//   ooxml::SheetEditor::edit(wb, 3, edit, &error);
//   ooxml::SheetEditor::setStates(wb, {{3, ooxml::SheetState::Hidden}}, &error);
//   ooxml::SheetEditor::setPrintAreas(wb, {{3, u"$A$1:$G$20"_qs}});
//
// Cells take a value and a type only: the style index stays, a formula goes, and
// a cell that did not exist is created in its place in the row.

#include "package/EngineError.h"
#include "xlsx/Workbook.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace ooxml {

struct CellWrite {
    int row = 0; // 0-based
    int column = 0;
    bool isNumber = false;
    QString text; // the text, or for a number its decimal digits as written ("-3.50")
};

struct SheetEdit {
    QList<CellWrite> cells;
    // Rows (0-based) and the height they get in points; nothing removes the
    // row's own height so that it takes the sheet's default.
    QList<std::pair<int, std::optional<double>>> rowHeights;
    // Widths of the first columns (A, B, ...) in characters; nothing removes the
    // column's own width. Columns beyond the list are left alone.
    QList<std::optional<double>> columnWidths;
};

class SheetEditor final {
public:
    static bool edit(Workbook& workbook, int sheetIndex, const SheetEdit& edit, EngineError* error);
    // Sheet visibility by index. When no sheet is left visible the first sheet
    // is shown, since a workbook needs one; the selected tab moves to a visible
    // sheet.
    static bool setStates(Workbook& workbook, const QList<std::pair<int, SheetState>>& states,
                          EngineError* error);
    // The print area of a sheet as its defined name holds it ("'表格模板'!$A$1:$O$5"),
    // or nothing.
    static std::optional<QString> printArea(const Workbook& workbook, int sheetIndex);
    // Sets the print areas of the sheets given: ranges without a sheet name
    // ("$A$1:$G$20", "$A$1:$C$3,$E$1:$F$2"), given for each sheet.
    static void setPrintAreas(Workbook& workbook, const QHash<int, QString>& ranges);
    // Drops the calculation chain: after formulas were replaced by values it
    // would name cells that hold no formula, which spreadsheet programs repair.
    static void dropCalcChain(Workbook& workbook);
};

// "$A$1:$G$20" parts of a print area without their sheet names, comma separated.
QString printAreaRanges(const QString& definedName);

} // namespace ooxml
