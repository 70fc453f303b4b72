#pragma once

// A spreadsheet workbook (.xlsx) edited in place: the package is kept as it was and
// only the parts an operation must change are rewritten.
//
//   ooxml::Workbook wb;
//   ooxml::EngineError error;
//   if (!wb.load(bytes, &error)) ...                       // bounded; error.code to branch on
//   wb.sheets()                                            // tab order, hidden included
//   std::optional<ooxml::SheetData> data = wb.readSheet(0, &error);   // values
//   ooxml::CellFormat f = wb.cellFormat(cell.style);       // font, fill, number format
//   wb.keepOnlySheet(2, &error);                           // split
//   wb.copySheet(otherWb, 0, u"明细"_qs, &error);           // merge / duplicate
//   std::optional<QByteArray> out = wb.save(&error);
//
// Copying keeps the sheet XML (cells, rows, columns, merges, validations, conditional
// formats, views, page setup, protection, ...) and its dependent parts (notes, tables,
// drawings with pictures and charts, hyperlinks); across workbooks style indices,
// strings, cell metadata (dynamic arrays), rich values and in-cell pictures (both
// Excel's and WPS's) are moved into the target's tables. A Workbook is not thread-safe; use one
// per thread.

#include "package/Package.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace ooxml {

struct RichCellTables;

enum class SheetState { Visible, Hidden, VeryHidden };

struct SheetInfo {
    QString name;
    SheetState state = SheetState::Visible;
    QString part; // "xl/worksheets/sheet1.xml"
    QString relId;
    qint64 sheetId = 0;
};

struct TextRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    double size = 0; // points, 0 when not given
    QString font;
    QString color; // "FFRRGGBB", given as RGB or as a colour of the workbook's theme
};

struct CellValue {
    enum class Type { Empty, Number, Text, Boolean, Error, Date };
    Type type = Type::Empty;
    double number = 0; // numbers and the serial of dates; 1/0 for booleans
    QString text; // text (plain text of rich text), or the error code "#N/A"
    QList<TextRun> runs; // rich text runs; empty for plain text
    QDateTime dateTime; // dates (UTC, no zone meaning)
    bool boolean = false;
    QString formula; // without the leading '='; shared formulas translated
    bool isSharedFormula = false;
    bool isArrayFormula = false;
};

struct Cell {
    int row = 0; // 0-based
    int column = 0; // 0-based
    int style = 0; // index into the cell formats, see Workbook::cellFormat
    CellValue value;
};

struct CellRange {
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0; // 0-based, inclusive
    bool contains(int r, int c) const
    {
        return r >= firstRow && r <= lastRow && c >= firstColumn && c <= lastColumn;
    }
};

struct RowInfo {
    int row = 0;
    double height = 0; // points; 0 = default
    bool customHeight = false;
    bool hidden = false;
    int outlineLevel = 0;
    int style = -1; // -1 when the row has no format of its own
};

struct ColumnInfo {
    int first = 0, last = 0; // 0-based, inclusive
    double width = 0; // characters; 0 = default
    bool hidden = false;
    int outlineLevel = 0;
    int style = -1;
};

struct SheetData {
    QString name;
    QList<Cell> cells; // row-major, as in the file
    QList<CellRange> merges;
    QList<RowInfo> rows;
    QList<ColumnInfo> columns;
    double defaultRowHeight = 15;
    double defaultColumnWidth = 0; // 0 when not given
    int rowCount = 0; // one past the last row / column holding a cell
    int columnCount = 0;
    const Cell* find(int row, int column) const;

    QHash<qint64, int> index; // (row << 16 | column) -> position in cells
};

struct CellFont {
    QString name;
    double size = 11;
    bool bold = false, italic = false, underline = false, strike = false;
    QString color; // "FFRRGGBB" (RGB or theme colour), empty for automatic / indexed
};

struct CellFormat {
    int numberFormatId = 0;
    QString numberFormat; // the code ("General", "yyyy-mm-dd", ...)
    bool isDate = false;
    CellFont font;
    QString fillColor; // solid fill foreground "FFRRGGBB", empty when none
    QString horizontal, vertical; // alignment as written ("center", ...)
    bool wrapText = false;
    bool hasBorder[4] = {false, false, false, false}; // left, right, top, bottom
};

// "A1" <-> (row, column), 0-based; false for text that is not a cell reference.
bool parseCellReference(const QString& ref, int* row, int* column);
QString cellReference(int row, int column);
bool parseRangeReference(const QString& ref, CellRange* range);

// Whether a text may name a sheet: 1 to 31 characters, none of [ ] : * ? / \,
// not starting or ending with an apostrophe.
bool isLegalSheetName(const QString& name);
// `wanted` made a legal sheet name that no name in `taken` equals without regard to
// case: illegal characters become "_", the name is cut to 31 characters, and a
// clash gets "_1", "_2", ... (the name cut further to make room).
QString legalSheetName(const QString& wanted, const QStringList& taken);

// Replaces references to sheet `oldName` in a formula by `newName` (quoted as
// needed); an empty `newName` turns them into #REF!.
QString renameSheetInFormula(const QString& formula, const QString& oldName, const QString& newName);
// Replaces the table name `oldName` (compared without regard to case) by `newName`
// where a formula uses the table: in structured references ("Table1[Amount]",
// "Table1[[#This Row],[Amount]]") and alone ("SUM(Table1)"). Text in quotes,
// functions and names of other workbooks are left alone.
QString renameTableInFormula(const QString& formula, const QString& oldName, const QString& newName);
// Moves the relative references of a shared formula by a row and column offset.
QString shiftFormula(const QString& formula, int rowOffset, int columnOffset);

// Cell text as spreadsheet files hold it: a character XML cannot carry (most
// control characters) is written _xHHHH_, and an underscore that would start
// such a sequence is written _x005F_. decodeCellText gives the text a reader
// shows ("a_x000D_" is "a" and a carriage return, "_x005F_x0041_" is "_x0041_");
// encodeCellText the text to write, which decodes to what was given.
QString decodeCellText(const QString& stored);
QString encodeCellText(const QString& text);

// Memory a run of copies of large sheets hands from one copy to the next, so
// that each writes into pages touched already rather than into fresh ones.
struct SheetCopyBuffers {
    // In: the sheet's XML read beforehand by sheetXml (else the copy reads it).
    // Out: its memory, emptied, for the next read.
    std::optional<QByteArray> xml;
    // In: memory the new sheet may be written into (its bytes do not matter).
    // Out: what the copy did not use.
    QByteArray spare;
};

class Workbook final {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    bool load(const QByteArray& bytes, EngineError* error, const ZipLimits& limits = {});

    const QList<SheetInfo>& sheets() const { return m_sheets; }
    QStringList sheetNames() const;
    // Position of a sheet in tab order, -1 when absent.
    int indexOf(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool date1904() const { return m_date1904; }

    // A sheet whose XML cannot be read fails with DamagedSheet naming the sheet.
    std::optional<SheetData> readSheet(int index, EngineError* error) const;
    CellFormat cellFormat(int styleIndex) const;

    // Removes every sheet but one (split): defined names and views are fixed for the
    // remaining sheet, which becomes visible; parts nothing leads to any more go, and
    // so do pivot caches no pivot table of the sheet uses. The shared strings, cell
    // metadata, rich values and in-cell pictures keep only the sheet's own. Refuses
    // a sheet whose XML is not well-formed.
    bool keepOnlySheet(int index, EngineError* error);
    // Appends a copy of `source`'s sheet (source may be this workbook) as a visible
    // sheet named `name`, last in tab order. Returns the new sheet's index or -1.
    int copySheet(const Workbook& source, int sourceIndex, const QString& name, EngineError* error);
    // The same with the sheet's XML read beforehand and memory to reuse (see
    // SheetCopyBuffers). The bytes written are the same either way.
    int copySheet(const Workbook& source, int sourceIndex, const QString& name, EngineError* error,
                  SheetCopyBuffers* buffers);
    // A sheet's XML as its part holds it, inflated (into the memory of `reuse`
    // when it has room). Only reads the package, so it may run on another thread
    // while a sheet of this workbook is copied into another one.
    std::optional<QByteArray> sheetXml(int index, EngineError* error, QByteArray reuse = {}) const;

    std::optional<QByteArray> save(EngineError* error);
    // The level save compresses rewritten parts at.
    static constexpr int kSaveLevel = 4;
    // A part compressed ahead (deflateEntry at kSaveLevel) from `data`: kept, for
    // save to store as it is, while the part still holds those very bytes.
    bool keepCompressed(const QString& part, const QByteArray& data, const ZipRawEntry& entry);

    // A Strict-conformance workbook rewritten under the usual (transitional)
    // names of its parts, namespaces and relationships, so that sheets of usual
    // workbooks can be copied into it; a usual workbook stays as it is. Called
    // before anything of the workbook is changed.
    bool convertToTransitional(EngineError* error);
    bool isStrict() const;

    // load and readSheet for callers that only keep the detail text (not converted yet).
    bool load(const QByteArray& bytes, QString* error, const ZipLimits& limits = {});
    std::optional<SheetData> readSheet(int index, QString* error) const;

    const Package& package() const { return m_pkg; }

private:
    friend class SheetCopier;
    friend class SheetEditor;
    friend class StyleReader;
    // Used by load() to start from an empty object, whatever an earlier load left.
    Workbook& operator=(Workbook&&) noexcept;

    struct Styles;
    struct Strings;
    struct Theme;

    bool loadStyles(EngineError* error) const;
    bool loadStrings(EngineError* error) const;
    bool ensureStrings(EngineError* error);
    void dropUnusedPivotCaches(const QString& sheetPart);
    bool keepOwnStrings(const SheetInfo& sheet, EngineError* error);
    // The two roads of keepOwnStrings: patching the indices in the sheet's bytes
    // (nothing when they are not plain digits there), or rewriting its cells.
    std::optional<bool> keepOwnStringsInPlace(const SheetInfo& sheet, std::optional<QByteArray>& xml,
                                              EngineError* error);
    bool keepOwnStringsInTree(const SheetInfo& sheet, std::optional<QByteArray>& xml, EngineError* error);
    // The shared strings become the entries at `order` (old positions), in that
    // order; kBlankString stands for an empty item.
    static constexpr size_t kBlankString = size_t(-1);
    void replaceStrings(const std::vector<size_t>& order, qint64 refs);
    // The cell metadata and in-cell pictures become the sheet's own (`kept`).
    void keepOnlyRichData(std::unique_ptr<RichCellTables> kept);
    void markWorkbookChanged() { m_workbookChanged = true; }
    // The prefix the workbook element binds to its relationships namespace
    // (usual or Strict), empty when none.
    QString relPrefix() const;

    Package m_pkg;
    QString m_workbookPart;
    QString m_stylesPart;
    QString m_stringsPart;
    struct Doc;
    std::unique_ptr<Doc> m_workbookDoc;
    bool m_workbookChanged = false;
    QList<SheetInfo> m_sheets;
    bool m_date1904 = false;
    mutable std::unique_ptr<Styles> m_styles;
    mutable std::unique_ptr<Strings> m_strings;
    mutable std::unique_ptr<Theme> m_theme;
    mutable std::unique_ptr<RichCellTables> m_richData;
    RichCellTables* richData() const; // loaded on first use
    const std::array<quint32, 12>* themeColours() const;
};

} // namespace ooxml
