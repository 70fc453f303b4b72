#pragma once

// The small language a user writes into a template workbook: template cells
// holding {placeholders}, what a placeholder is replaced by, when a filled cell
// becomes a number, and which sheet belongs to which pasted row. Plain logic,
// no widgets; GenerateWorkbook puts it to work on a workbook.

#include "package/EngineError.h"
#include "xlsx/SheetStamp.h"
#include "table/PastedTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ooxml {
class Workbook;
struct CellValue;
} // namespace ooxml

// The column of the pasted table that names the sheet a row goes to.
inline const QString SheetNameField = QStringLiteral("表名");

struct TemplateCell {
    QString address; // "C2"
    int row = 0; // 0-based, the same cell as address
    int column = 0;
    QString text; // the template text, placeholders included
};

// The template text of a cell: a formula without its "=", a number in its
// shortest decimal form, TRUE or FALSE, otherwise the cell's plain text.
QString templateTextOf(const ooxml::CellValue& value);

// True when the text holds at least one placeholder: a "{" and the first "}"
// that comes at least one character after it on the same line.
bool hasPlaceholder(const QString& text);

// The template cells of the template sheet (the first sheet), in reading order.
std::optional<QList<TemplateCell>> FindTemplateCells(const ooxml::Workbook& workbook,
                                                     ooxml::EngineError* error);

// Replaces every placeholder by the row's value of that field (empty text when
// the row has no such field or it is empty) and reads the result as a number
// when it is written as one: an optional minus sign, digits, and optionally a
// point and digits. Identifiers stay text even so: a leading zero before
// another digit (007, 0123) or more than 15 significant digits (identity and
// card numbers), which a number would not give back as typed.
FilledValue FillPlaceholders(const QString& text, const PastedRow& row);

// The sheet name without its first run of the digits 0-9 (01张三 -> 张三).
QString SheetKey(const QString& sheetName);

// Which sheets the rows of a paste need and which sheet belongs to which row.
struct SheetBinding {
    // 表名 of the rows that ask for a sheet of their own, in paste order, with the row.
    struct NewSheet {
        QString name; // the 表名 as pasted
        int row = 0;
    };
    QList<NewSheet> newSheets;
    // Existing sheet index (never the template sheet) -> row index.
    QHash<int, int> existing;
    // Rows without a 表名 field; they get no sheet.
    int rowsWithoutName = 0;
};

// Binds the rows of `table` to the sheets named `sheetNames` (tab order; the
// first is the template sheet, which never belongs to a row).
SheetBinding BindSheets(const QStringList& sheetNames, const PastedTable& table);

// Why a name cannot be given to a new sheet.
enum class SheetNameRule {
    Ok,
    Empty,
    ForbiddenCharacter, // * ? : \ / [ ]
    Apostrophe, // begins or ends with '
    Reserved, // History
    Taken, // equals an existing sheet's name, case ignored
};

// A 表名 cut to the 31 characters a sheet name may have (never inside a
// surrogate pair).
QString CutSheetName(const QString& name);
// Whether a (cut) name may be added to a workbook holding `existing`.
SheetNameRule CheckSheetName(const QString& name, const QStringList& existing);
