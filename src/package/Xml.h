#pragma once

// XML parts of office packages, parsed with pugixml. Whitespace-only text is kept
// (shared strings of a single space must survive a round trip), documents nested
// deeper than kMaxXmlDepth are refused, and DOCTYPE declarations are never expanded:
// pugixml knows no external entities, and parse options here keep it that way.

#include "package/EngineError.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace ooxml {

// Real spreadsheet and document parts nest about 30 levels deep.
inline constexpr int kMaxXmlDepth = 256;

// Fails with BrokenXml naming the part in the detail (the subject is left to
// the caller that knows what the part is to the user: a sheet).
bool parseXml(const QByteArray& bytes, pugi::xml_document& doc, EngineError* error,
              const QString& partName = {});
QByteArray writeXml(const pugi::xml_document& doc);
QByteArray writeNode(const pugi::xml_node& node); // one element, raw, for keys and copies

inline QString qstr(const char* s)
{
    return QString::fromUtf8(s);
}
inline QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

// Local name of an element or attribute, without its namespace prefix.
const char* localName(const char* qualified);
// A child name in the same namespace prefix as its parent ("x:sheet" under
// "x:sheets"), for parts that prefix their main namespace.
std::string qualified(const pugi::xml_node& parent, const char* local);
// The namespace prefix of an element's name ("x" for "x:font", "" for "font").
std::string prefixOf(const pugi::xml_node& element);
// Renames the elements of a subtree from one prefix to another, so a node copied
// from a part that prefixes its main namespace fits a part that does not (or the
// other way round).
void retag(pugi::xml_node node, const std::string& from, const std::string& to);
// Gives `copy` (a fragment copied out of a part, not yet placed) a declaration for
// every namespace prefix it uses that it does not declare itself, taken from where
// the original `source` stood, unless `target` (the element the copy will be put
// under) already binds the prefix to the same namespace. Parts often declare
// prefixes on their root only; without this a copied fragment would use a prefix
// bound nowhere in its new part.
void carryNamespaces(pugi::xml_node copy, const pugi::xml_node& source, const pugi::xml_node& target);

// First child whose local name is `name`, whatever prefix it carries.
pugi::xml_node childLocal(const pugi::xml_node& parent, const char* name);

// Calls visit(element) for `node` and every element below it, in document order,
// without recursion (a hostile file can nest deeply).
template <typename Visit>
void forEachElement(pugi::xml_node node, Visit visit)
{
    std::vector<pugi::xml_node> stack{node};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
        visit(n);
    }
}

} // namespace ooxml
