#pragma once

// Cell formats as written in the styles part, colours unresolved: a colour is
// given the way the file gives it (RGB text, theme index with tint, palette
// index, automatic), so a viewer can apply colour rules of its own.
//
//   ooxml::RawCellFormat f = ooxml::StyleReader::rawFormat(workbook, cell.style);

#include "xlsx/Workbook.h"

#include <QList>
#include <QString>

#include <optional>

namespace ooxml {

struct CellColour {
    enum class Kind { Rgb, Theme, Indexed, Other };
    Kind kind = Kind::Other;
    QString rgb; // the rgb attribute as written
    int index = 0; // theme or palette index
    std::optional<double> tint;
};

struct RawBorderSide {
    QString style; // "thin", ...; empty when not given
    std::optional<CellColour> colour; // when the side names a colour
};

struct RawCellFormat {
    QString numberFormat = QStringLiteral("General");
    bool isDate = false;
    QString fontName;
    double fontSize = 11;
    bool bold = false, italic = false;
    std::optional<CellColour> fontColour;
    QString fillPattern; // patternType of the fill; empty when none is given
    std::optional<CellColour> fillForeground; // the pattern fill's foreground colour
    std::optional<QString> horizontal, vertical;
    bool wrapText = false;
    // top, right, bottom, left; present when the side has a line style or a colour
    std::optional<RawBorderSide> border[4];
};

class StyleReader final {
public:
    static RawCellFormat rawFormat(const Workbook& workbook, int styleIndex);
    // The workbook's own palette (<colors><indexedColors>) as "RRGGBB" texts, or
    // nothing when it uses the default one.
    static std::optional<QList<QString>> palette(const Workbook& workbook);
};

} // namespace ooxml
