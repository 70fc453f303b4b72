// Theme colours: reading them from a workbook's theme part and writing them
// out as plain colours.

#include "xlsx/IndexedColours.h"
#include "xlsx/WorkbookPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ooxml {

std::optional<ThemeColours> readThemeColours(const Package& pkg, const QString& workbookPart)
{
    static const char* const kOrder[12] = {"lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
                                           "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
    for (const Relationship& r : pkg.relationships(workbookPart)) {
        if (r.external || !r.type.endsWith(QLatin1String("/theme")))
            continue;
        const QString part = pkg.resolve(workbookPart, r);
        const std::optional<QByteArray> xml = pkg.read(part, nullptr);
        pugi::xml_document doc;
        if (!xml || !parseXml(*xml, doc, nullptr, part))
            return std::nullopt;
        const pugi::xml_node scheme = childLocal(childLocal(doc.document_element(), "themeElements"),
                                                 "clrScheme");
        ThemeColours colours{};
        for (size_t i = 0; i < colours.size(); ++i) {
            const pugi::xml_node entry = childLocal(scheme, kOrder[i]);
            QString hex;
            if (pugi::xml_node c = childLocal(entry, "srgbClr"))
                hex = qstr(c.attribute("val").value());
            else if (pugi::xml_node c = childLocal(entry, "sysClr"))
                hex = qstr(c.attribute("lastClr").value());
            bool ok = false;
            const uint value = hex.toUInt(&ok, 16);
            if (!ok || hex.size() != 6)
                return std::nullopt;
            colours[i] = Rgb(value);
        }
        return colours;
    }
    return std::nullopt;
}

Rgb tintedColour(Rgb rgb, double tint)
{
    tint = std::isfinite(tint) ? std::clamp(tint, -1.0, 1.0) : 0.0;
    const double r = ((rgb >> 16) & 0xff) / 255.0, g = ((rgb >> 8) & 0xff) / 255.0, b = (rgb & 0xff) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double l = (hi + lo) / 2, sat = 0, h = 0;
    if (hi > lo) {
        const double d = hi - lo;
        sat = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        h = hi == r ? (g - b) / d + (g < b ? 6 : 0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
        h /= 6;
    }
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    auto channel = [&](double t) {
        const double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat;
        const double p = 2 * l - q;
        t -= std::floor(t);
        const double v = t < 1.0 / 6 ? p + (q - p) * 6 * t
            : t < 0.5                ? q
            : t < 2.0 / 3            ? p + (q - p) * (2.0 / 3 - t) * 6
                                     : p;
        return Rgb(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return (channel(h + 1.0 / 3) << 16) | (channel(h) << 8) | channel(h - 1.0 / 3);
}

void resolveThemeColours(pugi::xml_node node, const ThemeColours& theme)
{
    forEachElement(node, [&](pugi::xml_node n) {
        pugi::xml_attribute themeAttr = n.attribute("theme");
        if (!themeAttr)
            return;
        const int index = themeAttr.as_int(-1);
        if (index < 0 || size_t(index) >= theme.size())
            return;
        Rgb rgb = theme[size_t(index)];
        if (pugi::xml_attribute tint = n.attribute("tint")) {
            rgb = tintedColour(rgb, tint.as_double());
            n.remove_attribute(tint);
        }
        n.remove_attribute(themeAttr);
        const QByteArray value = QByteArray("FF")
            + QByteArray::number(rgb, 16).rightJustified(6, '0').toUpper();
        if (pugi::xml_attribute a = n.attribute("rgb"))
            a.set_value(value.constData());
        else
            n.append_attribute("rgb") = value.constData();
    });
}

QStringList indexedPalette(const pugi::xml_node& styleSheet)
{
    QStringList palette;
    for (const char* c : kStandardIndexedColours)
        palette.append(QStringLiteral("FF") + QLatin1String(c));
    const pugi::xml_node own = childLocal(childLocal(styleSheet, "colors"), "indexedColors");
    int i = 0;
    for (pugi::xml_node c = own.first_child(); c && i < palette.size(); c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::strcmp(localName(c.name()), "rgbColor") != 0)
            continue;
        QString rgb = qstr(c.attribute("rgb").value()).toUpper();
        if (rgb.size() == 6)
            rgb.prepend(QStringLiteral("FF"));
        if (rgb.size() == 8)
            palette[i] = rgb;
        ++i;
    }
    return palette;
}

void resolveIndexedColours(pugi::xml_node node, const QStringList& palette)
{
    forEachElement(node, [&](pugi::xml_node n) {
        pugi::xml_attribute indexed = n.attribute("indexed");
        // Colour elements only (color, fgColor, bgColor, tabColor, ...); 64 and 65
        // are the system's window colours and mean the same everywhere.
        if (!indexed || !std::strstr(localName(n.name()), "olor"))
            return;
        const int index = indexed.as_int(-1);
        if (index < 0 || index >= palette.size())
            return;
        n.remove_attribute(indexed);
        if (pugi::xml_attribute a = n.attribute("rgb"))
            a.set_value(palette[index].toUtf8().constData());
        else
            n.append_attribute("rgb") = palette[index].toUtf8().constData();
    });
}

QString colourText(const pugi::xml_node& color, const ThemeColours* theme)
{
    if (!color)
        return QString();
    const char* rgb = color.attribute("rgb").value();
    if (std::strlen(rgb))
        return qstr(rgb).toUpper();
    const int index = color.attribute("theme").as_int(-1);
    if (!theme || index < 0 || size_t(index) >= theme->size())
        return QString();
    const Rgb value = tintedColour((*theme)[size_t(index)], color.attribute("tint").as_double());
    return QStringLiteral("FF%1").arg(value, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace ooxml
