#pragma once

// What the workbook preview shows of a workbook: per sheet, the text of every
// cell with a few number and date formats applied, colours, fonts, alignment,
// borders, merged ranges, row heights and column widths in pixels. Plain
// logic over the workbook engine's reader; the grid widget draws it.

#include "xlsx/StyleReader.h"
#include "xlsx/Workbook.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct GridOptions {
    int minColLength = 20; // the least number of columns offered
    int minRowLength = 100;
    // Bounds of a sheet that is converted at all; 0 for none. A sheet beyond one
    // comes back with its name and tooLarge set, nothing else (see gridSpanWork).
    qsizetype maxCells = 0;
    qint64 maxSpanWork = 0;
};

// What the workbook preview shows of one sheet at most: a sheet holding more
// cells, or merged ranges whose spans would cost the table view more steps to
// lay out and paint, says it is too large instead of keeping the window busy.
// The 10,000 × 50 sheet of the preview benchmark holds 500,000 cells.
constexpr qsizetype kPreviewMaxCells = 1000000;
constexpr qint64 kPreviewMaxSpanWork = 4000000;

struct GridBorderSide {
    QString style; // line style, "thin" when the file gives none
    std::optional<QString> colour; // "#rrggbb"; nothing for a palette index outside the table
};

// The display keys of a cell format; absent keys are not given by the file.
struct GridStyle {
    std::optional<QString> bgcolor, color, align, valign;
    bool textwrap = false;
    std::optional<GridBorderSide> border[4]; // top, right, bottom, left
    QString fontName;
    double fontSize = 11;
    bool bold = false, italic = false;
    bool operator==(const GridStyle& other) const;
};

struct GridCell {
    int column = 0;
    std::optional<QString> text; // nothing for an empty or covered cell
    int style = 0; // index into GridSheet::styles
    int mergeRows = -1; // for the top-left cell of a merged range:
    int mergeColumns = -1; // rows and columns spanned, minus one
};

struct GridRow {
    double height = 24; // pixels
    QList<GridCell> cells; // by column
    const GridCell* find(int column) const;
};

struct GridSheet {
    QString name;
    // One entry per distinct cell format the sheet uses: equal formats look alike,
    // and a big sheet resolves each of them once.
    QList<GridStyle> styles;
    QStringList merges; // "A1:O1", ...
    QList<ooxml::CellRange> mergeRanges;
    QMap<int, GridRow> rows; // rows present in the sheet, 0-based
    int rowLength = 100;
    QMap<int, double> columnWidths; // pixels, 0-based
    int columnLength = 20;
    bool tooLarge = false; // beyond the options' bounds: only the name is filled
};

// What showing a sheet's spans costs a table view: per span (the top-left cell of a
// merged range, cut to the sheet's lengths), the rows and columns it reaches, plus
// the other spans' first rows within its rows (the view indexes spans by first row
// and files each span under every such row). It grows with the number of spans,
// not with their area; overlapping tall ranges make it grow fastest.
qint64 gridSpanWork(const GridSheet& sheet);

std::optional<GridSheet> SheetToGrid(const ooxml::Workbook& workbook, int sheetIndex,
                                     const GridOptions& options, QString* error);
std::optional<QList<GridSheet>> WorkbookToGrid(const ooxml::Workbook& workbook, const GridOptions& options,
                                               QString* error);

// The text a cell shows under its number format.
QString gridCellText(const ooxml::CellValue& value, const QString& numberFormat);
QString gridNumberText(double value, const QString& numberFormat);
QString gridDateText(const QDateTime& when, const QString& numberFormat);
// A number in its shortest decimal form (0.5, 1234567, 1e+21).
QString gridShortestDecimal(double value);

// Colour rules: "#rrggbb" texts.
std::optional<QString> argbColour(const QString& text);
QString themeColour(int index, std::optional<double> tint);
std::optional<QString> indexedColour(int index, const std::optional<QList<QString>>& palette);
GridStyle gridStyleOf(const ooxml::RawCellFormat& format, const std::optional<QList<QString>>& palette);

// The grid model as JSON, one array of sheets (see the driver's grid command).
QByteArray gridToJson(const QList<GridSheet>& sheets);
