#pragma once

// Helpers for the template-filling tests: fixtures, reading parts of a filled
// package and the text a reader sees in it.

#include "docx/DocumentTemplate.h"
#include "package/Zip.h"

#include <QFile>
#include <QStringList>

#include <pugixml.hpp>

#include <cstring>
#include <optional>

namespace doctest {

inline QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(ORVANE_TEST_DATA "/docx/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

inline std::optional<QByteArray> part(const QByteArray& package, const QString& name)
{
    ooxml::ZipReader zip;
    QString error;
    if (!zip.open(package, &error))
        return std::nullopt;
    const int i = zip.indexOf(name);
    if (i < 0)
        return std::nullopt;
    return zip.read(i, &error);
}

inline bool parse(const QByteArray& xml, pugi::xml_document& doc)
{
    return bool(doc.load_buffer(xml.constData(), size_t(xml.size()),
                                pugi::parse_default | pugi::parse_ws_pcdata_single));
}

// What a paragraph shows: text, "\n" for a line break, "\t" for a tab, "[pic]" for
// a drawing. Nested paragraphs (text boxes) are not part of it.
inline QString paragraphText(const pugi::xml_node& p)
{
    QString out;
    for (pugi::xml_node n = p.first_child(); n;) {
        const char* name = n.name();
        bool descend = true;
        if (std::strcmp(name, "w:t") == 0) {
            out += QString::fromUtf8(n.text().get());
            descend = false;
        } else if (std::strcmp(name, "w:br") == 0) {
            out += QLatin1Char('\n');
        } else if (std::strcmp(name, "w:tab") == 0) {
            out += QLatin1Char('\t');
        } else if (std::strcmp(name, "w:drawing") == 0) {
            out += QStringLiteral("[pic]");
            descend = false;
        } else if (std::strcmp(name, "w:p") == 0) {
            descend = false;
        }
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != p && !n.next_sibling())
            n = n.parent();
        if (n == p)
            break;
        n = n.next_sibling();
    }
    return out;
}

// Every paragraph of a part, in document order (table cells included).
inline QStringList paragraphs(const pugi::xml_node& root)
{
    QStringList out;
    for (pugi::xpath_node p : root.select_nodes("//w:p"))
        out.append(paragraphText(p.node()));
    return out;
}

inline QStringList paragraphsOf(const QByteArray& package,
                                const QString& partName = QStringLiteral("word/document.xml"))
{
    std::optional<QByteArray> xml = part(package, partName);
    pugi::xml_document doc;
    if (!xml || !parse(*xml, doc))
        return {QStringLiteral("<no part %1>").arg(partName)};
    return paragraphs(doc);
}

} // namespace doctest
