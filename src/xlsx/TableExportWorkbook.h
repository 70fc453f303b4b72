#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// One value of an exported row: a text gives a text cell (also when empty), a
// number a numeric cell, an empty number no cell.
using ExportValue = std::variant<QString, std::optional<double>>;

struct ExportField {
    QString name;
    ExportValue value;
};

// A row's fields in their order; a field the row does not carry leaves its cell out.
using ExportRow = QList<ExportField>;

// What a spreadsheet cell and sheet can hold.
inline constexpr qsizetype kMaxCellTextLength = 32767;
inline constexpr qsizetype kMaxSheetColumns = 16384;
inline constexpr qsizetype kMaxSheetRows = 1048576;

enum class ExportFailure { None, TextTooLong, TooManyColumns, TooManyRows, Packing };

// A workbook (.xlsx, deflated) with one sheet "Sheet1": row 1 the column names,
// then one row per table row. The columns are every field name in order of first
// appearance: the first row's fields, then those first met in the second row, and so on. Texts are inline
// strings in the cells themselves; there is no shared-string table. A table without rows gives a sheet
// without any cell. Nothing when a text (a name or a value) is longer than a cell holds, or the table does
// not fit a sheet; `failure` then says which. The sheet is deflated at level 1 by default: a big table
// exports several times faster for a file about a fifth larger than at zlib's usual level 6.
std::optional<QByteArray> buildTableWorkbook(const QList<ExportRow>& rows, ExportFailure* failure = nullptr,
                                             int deflateLevel = 1);
