#pragma once

// Pictures placed inside spreadsheet cells, in the two forms office programs write.
//
// WPS Office: the cell holds the formula _xlfn.DISPIMG("ID_...",1) with the stored
// text =DISPIMG("ID_...",1); the id names an entry of xl/cellimages.xml, whose
// picture points through xl/_rels/cellimages.xml.rels at a media part.
//
// Excel ("Place in cell"): the cell carries a value-metadata index (vm="1"), which
// leads through xl/metadata.xml to a rich value in xl/richData, whose local-image
// key indexes the rich-value relationships, which lead to a media part.
//
//   ooxml::CellPictures pictures;
//   pictures.load(workbook.package(), &error);          // both forms, if present
//   std::optional<QByteArray> png = pictures.byText(u"=DISPIMG(\"ID_1\",1)"_qs);
//   QHash<qint64, int> vm = ooxml::readCellValueMetadata(pkg, sheetPart, &error);
//   std::optional<QByteArray> jpg = pictures.byValueMetadata(vm.value(key));
//
// Both forms are read without trust: a missing entry, a relationship that leads
// nowhere or a media name of an unexpected shape gives no picture, never an error.

#include "package/EngineError.h"
#include "package/Package.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace ooxml {

// The picture id in a text holding =DISPIMG("{id}",1): the first match, with the
// shortest id that completes the pattern. Nothing when the text has no match.
std::optional<QString> dispImgId(const QString& text);

// True for a WPS media target of the expected shape: "media/", a name of ASCII
// letters and digits, a dot and an extension of three or four letters or digits.
bool isCellImageMediaTarget(const QString& target);

class CellPictures {
public:
    // Reads the picture tables of both forms that the package holds. A package
    // without in-cell pictures loads fine and finds nothing. Fails (BrokenXml)
    // only when a picture table is present but not well-formed XML; the tables that
    // could be read stay usable.
    bool load(const Package& package, EngineError* error = nullptr);

    bool isEmpty() const { return m_wps.isEmpty() && m_excel.isEmpty(); }
    int wpsCount() const { return int(m_wps.size()); }
    int excelCount() const { return int(m_excel.size()); }

    // The bytes of the WPS picture whose id the text names (see dispImgId).
    std::optional<QByteArray> byText(const QString& text) const;
    // The bytes of the Excel in-cell picture of a cell's value-metadata index
    // (the 1-based vm attribute); nothing for 0 or an index that is no picture.
    std::optional<QByteArray> byValueMetadata(int vm) const;

    // Media part names, for tests and diagnostics.
    QString wpsPart(const QString& id) const { return m_wps.value(id); }
    QString excelPart(int vm) const { return m_excel.value(vm); }

private:
    bool loadWps(EngineError* error);
    bool loadExcel(EngineError* error);
    std::optional<QByteArray> readMedia(const QString& part) const;

    Package m_package;
    QHash<QString, QString> m_wps; // picture id -> media part
    QHash<int, QString> m_excel; // vm (1-based) -> media part
};

// One lookup for a whole workbook; CellPictures keeps the tables for many.
std::optional<QByteArray> FindCellPicture(const Package& package, const QString& text);

// The vm attribute of every cell of a sheet part that carries one, keyed
// (row << 16) | column with 0-based row and column, as SheetData::index is.
std::optional<QHash<qint64, int>> readCellValueMetadata(const Package& package, const QString& sheetPart,
                                                        EngineError* error = nullptr);

} // namespace ooxml
