#pragma once

// The data workbook of the document template generator: the first sheet read as a
// table of records, one per row, each holding a value for every column title plus
// the flag `next` (true on every row but the last), ready for the document filler.
//
//   ooxml::EngineError error;
//   std::optional<DataTable> table = readDataWorkbook(bytes, &error);
//   table->rows[0].at(u"姓名"_qs).text()
//
// Plain logic on bytes, safe on a worker thread.

#include "docx/DocumentValue.h"
#include "package/EngineError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct DataTable {
    QStringList titles; // in column order, each unique
    QList<ooxml::DocumentRecord> rows; // in sheet order
};

// The field name of the flag that separates records.
inline QString nextFieldName()
{
    return QStringLiteral("next");
}

// Column titles from the texts the title cells show: an empty one becomes
// "__EMPTY"; a title already used becomes title_1, then title_2, ... skipping
// names already taken (generated names count as taken).
QStringList uniqueTitles(const QStringList& shown);

// Sets `next` on every row: true, and false on the last.
void setNextFlags(QList<ooxml::DocumentRecord>& rows);

// A date or time as its cell shows it under the number format `code`: the
// spreadsheet date codes (yyyy, m, d, h, mm, ss, AM/PM, quoted text, ...) and the
// display forms of the workbook preview. A code that cannot be shown gives
// yyyy-mm-dd, with " hh:mm" when the value has a time of day.
QString dateCellText(const QDateTime& when, const QString& code);

// A picture as the document takes it: its real format found from its bytes (PNG,
// JPEG, GIF, BMP and SVG kept as they are; other decodable formats turned into
// PNG) and its size fitted into 120 x 120 pixels with its proportions kept.
// Nothing when the bytes are no picture the program can place.
std::optional<ooxml::PictureValue> cellPictureValue(const QByteArray& bytes);

// Largest side of a picture placed from a cell, in pixels.
inline constexpr int kCellPictureBox = 120;

// Reads the first sheet of an .xlsx, hidden or not: titles from the first row of
// its used range, one record per further row that holds a value (hidden rows
// included), stored values (text, numbers, booleans, formulas' stored results,
// dates as the cell shows them, errors as empty text) and in-cell pictures in
// both the WPS and the Excel form.
std::optional<DataTable> readDataWorkbook(const QByteArray& bytes, ooxml::EngineError* error = nullptr);
