#include "xlsx/StyleReader.h"

#include "xlsx/NumberFormat.h"
#include "xlsx/WorkbookPrivate.h"

#include <cstring>

namespace ooxml {

namespace {

bool flagOn(const pugi::xml_node& n)
{
    if (!n)
        return false;
    const pugi::xml_attribute v = n.attribute("val");
    return !v || std::strcmp(v.value(), "1") == 0 || std::strcmp(v.value(), "true") == 0;
}

std::optional<CellColour> colourOf(const pugi::xml_node& c)
{
    if (!c)
        return std::nullopt;
    CellColour s;
    if (c.attribute("rgb")) {
        s.kind = CellColour::Kind::Rgb;
        s.rgb = qstr(c.attribute("rgb").value());
    } else if (c.attribute("theme")) {
        s.kind = CellColour::Kind::Theme;
        s.index = c.attribute("theme").as_int();
    } else if (c.attribute("indexed")) {
        s.kind = CellColour::Kind::Indexed;
        s.index = c.attribute("indexed").as_int();
    }
    if (c.attribute("tint"))
        s.tint = c.attribute("tint").as_double();
    return s;
}

} // namespace

RawCellFormat StyleReader::rawFormat(const Workbook& workbook, int styleIndex)
{
    RawCellFormat f;
    if (!workbook.loadStyles(nullptr))
        return f;
    const Workbook::Styles& styles = *workbook.m_styles;
    if (styleIndex < 0 || size_t(styleIndex) >= styles.xfs.size())
        return f;
    const pugi::xml_node xf = styles.xfs[size_t(styleIndex)];
    const int numFmtId = xf.attribute("numFmtId").as_int();
    const QString custom = styles.numFmts.value(numFmtId);
    f.numberFormat = custom.isEmpty() ? builtinNumberFormat(numFmtId) : custom;
    if (f.numberFormat.isEmpty())
        f.numberFormat = QStringLiteral("General");
    f.isDate = isDateFormat(numFmtId, custom);

    const size_t fontId = xf.attribute("fontId").as_uint();
    if (fontId < styles.fonts.size()) {
        const pugi::xml_node font = styles.fonts[fontId];
        f.fontName = qstr(childLocal(font, "name").attribute("val").value());
        if (pugi::xml_node sz = childLocal(font, "sz"))
            f.fontSize = sz.attribute("val").as_double(11);
        f.bold = flagOn(childLocal(font, "b"));
        f.italic = flagOn(childLocal(font, "i"));
        f.fontColour = colourOf(childLocal(font, "color"));
    }
    const size_t fillId = xf.attribute("fillId").as_uint();
    if (fillId < styles.fills.size()) {
        const pugi::xml_node pattern = childLocal(styles.fills[fillId], "patternFill");
        f.fillPattern = qstr(pattern.attribute("patternType").value());
        f.fillForeground = colourOf(childLocal(pattern, "fgColor"));
    }
    const size_t borderId = xf.attribute("borderId").as_uint();
    if (borderId < styles.borders.size()) {
        const pugi::xml_node border = styles.borders[borderId];
        const char* sides[4] = {"top", "right", "bottom", "left"};
        for (int k = 0; k < 4; ++k) {
            pugi::xml_node side = childLocal(border, sides[k]);
            if (!side && k == 1)
                side = childLocal(border, "end");
            if (!side && k == 3)
                side = childLocal(border, "start");
            if (!side)
                continue;
            RawBorderSide s;
            s.style = qstr(side.attribute("style").value());
            if (s.style == QLatin1String("none"))
                s.style.clear();
            s.colour = colourOf(childLocal(side, "color"));
            if (!s.style.isEmpty() || s.colour)
                f.border[k] = s;
        }
    }
    if (pugi::xml_node al = childLocal(xf, "alignment")) {
        if (al.attribute("horizontal"))
            f.horizontal = qstr(al.attribute("horizontal").value());
        if (al.attribute("vertical"))
            f.vertical = qstr(al.attribute("vertical").value());
        const char* wrap = al.attribute("wrapText").value();
        f.wrapText = std::strcmp(wrap, "1") == 0 || std::strcmp(wrap, "true") == 0;
    }
    return f;
}

std::optional<QList<QString>> StyleReader::palette(const Workbook& workbook)
{
    if (!workbook.loadStyles(nullptr))
        return std::nullopt;
    const pugi::xml_node indexed = childLocal(childLocal(workbook.m_styles->doc.document_element(), "colors"),
                                              "indexedColors");
    if (!indexed)
        return std::nullopt;
    QList<QString> out;
    for (pugi::xml_node c = indexed.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        QString rgb = qstr(c.attribute("rgb").value());
        if (rgb.size() == 8)
            rgb = rgb.mid(2);
        out.append(rgb);
    }
    return out.isEmpty() ? std::nullopt : std::optional<QList<QString>>(out);
}

} // namespace ooxml
