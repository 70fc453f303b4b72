#pragma once

// Internals shared by the workbook engine's sources (Workbook, SheetCopy,
// ThemeColours); not for use elsewhere.

#include "package/Xml.h"
#include "xlsx/Workbook.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace ooxml {

inline constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A failure reading or rewriting a sheet's own part, told by the sheet's tab
// name as the user knows it (unless it names something more precise already);
// the part's name stays in the detail. Returns false like fail().
inline bool failOnSheet(EngineError* error, const SheetInfo& sheet)
{
    if (error && error->subject.isEmpty())
        error->subject = sheet.name;
    return false;
}
inline constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The same namespace in Strict-conformance packages.
inline constexpr char kStrictRelNs[] = "http://purl.oclc.org/ooxml/officeDocument/relationships";

struct Workbook::Doc {
    pugi::xml_document doc;
};

struct Workbook::Styles {
    pugi::xml_document doc;
    bool changed = false;
    std::vector<pugi::xml_node> xfs, fonts, fills, borders, dxfs;
    QHash<int, QString> numFmts;
    // Lookup tables used when formats are added (copying from another workbook).
    bool keysBuilt = false;
    QHash<QByteArray, int> fontKeys, fillKeys, borderKeys, xfKeys, dxfKeys;
    QHash<QString, int> numFmtByCode;
    int nextNumFmtId = 164;
    mutable QHash<int, CellFormat> formatCache;

    void index();
    void buildKeys();
    pugi::xml_node list(const char* name); // creates the list in schema order when absent
};

struct Workbook::Strings {
    pugi::xml_document doc;
    bool changed = false;
    std::vector<pugi::xml_node> items;
    bool keysBuilt = false;
    QHash<QByteArray, int> keys;
};

// The tables behind cell metadata and in-cell pictures (CellMetadata.cpp):
// xl/metadata.xml (dynamic-array formulas, rich values of cells), the rich-value
// tables under xl/richData (web pictures among them), and the WPS picture table
// xl/cellimages.xml. Cells
// name them by number (cm, vm, 1-based) or by picture id (DISPIMG formulas).
struct RichCellTables {
    enum Kind { Metadata, Values, Structures, Types, ValueRels, CellImages, WebImages, KindCount };
    struct Table {
        QString part; // empty while the workbook has none
        QString relType; // of the workbook's relationship to it
        QString contentType;
        pugi::xml_document doc; // no root while not loaded or not made
        QList<Relationship> rels; // the table's own relationships (pictures)
        bool broken = false; // present but not readable: never used nor written
        bool changed = false;
    };
    std::array<Table, KindCount> tables;
    std::vector<pugi::xml_node> types, cellBlocks, valueBlocks, values, structures, relItems, webImages;
    QHash<QString, std::vector<pugi::xml_node>> futureBlocks; // by futureMetadata name
    QHash<QString, pugi::xml_node> pictures; // WPS picture id -> its cellImage (first wins)
    int nextPictureNumber = 1;
    // What is there already, so a copy adds an equal entry once (built on first use).
    bool keysBuilt = false;
    QHash<QByteArray, int> cellKeys, valueKeys, structureKeys;
    QHash<QString, QHash<QByteArray, int>> futureKeys;

    bool load(const Package& pkg, const QString& workbookPart);
    // A set of empty tables under the same part names (a split rebuilds them).
    void startEmptyLike(const RichCellTables& other);
    bool isEmpty() const;
    // Writes the changed tables into the package; with `dropUntouched`, tables
    // that were not remade go together with the workbook's relationship to them.
    void flush(Package& pkg, const QString& workbookPart, bool dropUntouched = false);
    void buildKeys();
};

// Carries the cell metadata, rich values and WPS pictures that copied cells use
// from one workbook's tables into another's, renumbering as it goes; equal
// entries are added once. A number or id that cannot be carried gives 0 or an
// empty text, and the cell then loses the reference (never a wrong one).
class CellMetadataCopier {
public:
    using MediaCopy = std::function<QString(const QString& sourcePart)>; // empty: failed
    CellMetadataCopier(const Package& srcPkg, const RichCellTables& src, Package& dstPkg, RichCellTables& dst,
                       const QString& dstWorkbookPart, MediaCopy media);
    std::function<void(pugi::xml_node)> adaptRoot; // for tables made from a source root
    std::function<QString(const QString&)> adaptRelType;

    int cell(int cm);
    int value(int vm);
    QString picture(const QString& id);
    // The formula (or its stored text) with every DISPIMG picture id carried;
    // false when nothing changed.
    bool rewriteDispImg(QString* text);
    // True once a cell named an entry of a kind these tables cannot carry (arrays,
    // property bags, cube functions): its reference was dropped.
    bool metUncarriedKind() const { return m_uncarried; }

private:
    using Kind = RichCellTables::Kind;
    bool ensure(Kind kind);
    pugi::xml_node metadataList(const char* local, const char* futureName = nullptr);
    int block(const pugi::xml_node& srcBlock, bool cellBlock);
    int type(int t);
    int future(const QString& name, int index);
    int richValue(int index, int depth = 0);
    int structure(int index);
    int relItem(int index);
    int webImage(int index);
    QString copyRelTarget(Kind kind, const QString& relId, QString* newId);
    pugi::xml_node appendCopy(Kind kind, pugi::xml_node parent, const pugi::xml_node& content,
                              const pugi::xml_node& origin);

    const Package& m_srcPkg;
    const RichCellTables& m_src;
    Package& m_dstPkg;
    RichCellTables& m_dst;
    QString m_workbookPart;
    MediaCopy m_media;
    QHash<int, int> m_cells, m_values, m_types, m_rv, m_structures, m_rels, m_webImages;
    QHash<QString, QHash<int, int>> m_future;
    QHash<QString, QString> m_pictures;
    bool m_uncarried = false;
};

// The twelve theme colours (0xRRGGBB) in the order cell formats number them:
// 0 light 1, 1 dark 1, 2 light 2, 3 dark 2, 4 to 9 accents 1 to 6,
// 10 hyperlink, 11 followed hyperlink. (The theme part lists the first two
// pairs dark first.)
using Rgb = quint32;
using ThemeColours = std::array<Rgb, 12>;

struct Workbook::Theme {
    std::optional<ThemeColours> colours;
};

// The workbook's theme colours; nothing when it has no readable theme part.
std::optional<ThemeColours> readThemeColours(const Package& pkg, const QString& workbookPart);
// A colour lightened (tint > 0) or darkened (tint < 0) the way spreadsheet
// programs apply a tint: on the lightness in the HSL model.
Rgb tintedColour(Rgb rgb, double tint);
// Writes every theme colour in `node` and below as a plain colour.
void resolveThemeColours(pugi::xml_node node, const ThemeColours& theme);
// The indexed colours (64, "FFRRGGBB") a styles part means by indexed="n": the
// standard palette, with the entries of its own <colors><indexedColors> list in
// their place (books converted from the old binary format often carry one).
QStringList indexedPalette(const pugi::xml_node& styleSheet);
// Writes every indexed colour (0 to 63) in `node` and below as a plain colour.
void resolveIndexedColours(pugi::xml_node node, const QStringList& palette);

// "FFRRGGBB" of a colour element given as RGB, or as a theme colour when the
// theme is known; empty for automatic and indexed colours.
QString colourText(const pugi::xml_node& color, const ThemeColours* theme);

// Text and runs of an <si> or <is> element; phonetic runs (<rPh>) are not text.
void readRichText(const pugi::xml_node& node, QString* text, QList<TextRun>* runs, const ThemeColours* theme);

// The r:id style attribute (any prefix bound to the relationships namespace).
pugi::xml_attribute relIdAttribute(const pugi::xml_node& node);

// Worksheet XML edited without holding all its rows as one tree (SheetStream.cpp).
// `outside` edits the document of everything but the rows (its sheetData element is
// empty then); `rows` edits a block of rows (children of the node it is given), block
// after block, or all rows at once when the sheet has to be taken as one tree. Either
// editor may be empty; with `out` null the sheet is only checked. False, with `error`
// naming the part, when the XML is not well-formed or an editor fails. `restart` is
// called before rows that were edited already are edited again from the start.
using SheetXmlEdit = std::function<bool(pugi::xml_node node, EngineError* error)>;
// Small blocks keep the tree of one block in memory the allocator reuses; blocks of
// a megabyte measured twice as slow (fresh pages for every block).
inline constexpr qsizetype kRowBlockBytes = qsizetype(64) << 10;
// Where the block of rows handed to the rows editor lies in the sheet XML: a text
// of the block (parsed in place) at p starts at p - base + offset in the XML. base
// is null while the sheet is taken as one tree (texts lie elsewhere then).
struct SheetBlockOrigin {
    const char* base = nullptr;
    qsizetype offset = 0;
};
// A look at a block of rows by its bytes (`offset` where they start in the XML)
// before it is parsed. True when the look has read the block, vouched that it is
// well-formed and, with `out`, appended it edited there: the block is then not
// parsed. False (with `out` as it was) sends it to the parser and the rows editor
// as usual.
using SheetBlockLook =
    std::function<bool(const char* begin, const char* end, qsizetype offset, QByteArray* out)>;
bool rewriteSheetXml(const QByteArray& xml, const SheetXmlEdit& outside, const SheetXmlEdit& rows,
                     QByteArray* out, EngineError* error, const QString& partName,
                     const std::function<void()>& restart = {}, qsizetype blockBytes = kRowBlockBytes,
                     SheetBlockOrigin* origin = nullptr, const SheetBlockLook& look = {});

} // namespace ooxml
