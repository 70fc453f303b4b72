#include "package/Xml.h"

#include <QList>

#include <optional>
#include <vector>

#include <cstring>

namespace ooxml {

namespace {

struct ByteWriter final : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

int maxDepth(const pugi::xml_node& root, int limit)
{
    // Iterative walk: a hostile part may nest far deeper than the call stack allows.
    int depth = 0;
    int deepest = 0;
    pugi::xml_node n = root.first_child();
    if (!n)
        return 0;
    depth = 1;
    while (n) {
        deepest = qMax(deepest, depth);
        if (deepest > limit)
            return deepest;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
            if (n == root)
                return deepest;
        }
        if (n)
            n = n.next_sibling();
    }
    return deepest;
}

} // namespace

bool parseXml(const QByteArray& bytes, pugi::xml_document& doc, EngineError* error, const QString& partName)
{
    const QString where = partName.isEmpty() ? QStringLiteral("XML") : partName;
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), size_t(bytes.size()), options,
                                                     pugi::encoding_auto);
    if (!r)
        return fail(error, ErrorCode::BrokenXml,
                    QStringLiteral("%1 is not well-formed XML: %2 at offset %3")
                        .arg(where, QString::fromUtf8(r.description()))
                        .arg(qint64(r.offset)));
    if (maxDepth(doc, kMaxXmlDepth) > kMaxXmlDepth) {
        doc.reset();
        return fail(
            error, ErrorCode::BrokenXml,
            QStringLiteral("%1 is nested too deeply (more than %2 levels)").arg(where).arg(kMaxXmlDepth));
    }
    if (!doc.document_element())
        return fail(error, ErrorCode::BrokenXml, QStringLiteral("%1 has no root element").arg(where));
    return true;
}

QByteArray writeXml(const pugi::xml_document& doc)
{
    ByteWriter w;
    unsigned flags = pugi::format_raw;
    bool hasDecl = false;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration)
            hasDecl = true;
    if (!hasDecl)
        flags |= pugi::format_no_declaration;
    doc.save(w, "", flags, pugi::encoding_utf8);
    if (!hasDecl)
        w.out.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    return w.out;
}

QByteArray writeNode(const pugi::xml_node& node)
{
    ByteWriter w;
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

const char* localName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

std::string qualified(const pugi::xml_node& parent, const char* local)
{
    const char* name = parent.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, size_t(colon - name + 1)) + local : std::string(local);
}

std::string prefixOf(const pugi::xml_node& element)
{
    const char* name = element.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, size_t(colon - name)) : std::string();
}

void retag(pugi::xml_node node, const std::string& from, const std::string& to)
{
    if (from == to)
        return;
    QList<pugi::xml_node> stack{node};
    while (!stack.isEmpty()) {
        pugi::xml_node n = stack.takeLast();
        if (n.type() != pugi::node_element)
            continue;
        if (prefixOf(n) == from) {
            const std::string local = localName(n.name());
            n.set_name((to.empty() ? local : to + ":" + local).c_str());
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            stack.append(c);
    }
}

namespace {

// The namespace a prefix stands for at `node`, from its own and its ancestors'
// declarations; nothing when unbound.
std::optional<std::string> namespaceOf(pugi::xml_node node, const std::string& prefix)
{
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
    for (; node; node = node.parent())
        if (node.type() == pugi::node_element)
            if (pugi::xml_attribute a = node.attribute(attr.c_str()))
                return std::string(a.value());
    return std::nullopt;
}

} // namespace

void carryNamespaces(pugi::xml_node copy, const pugi::xml_node& source, const pugi::xml_node& target)
{
    std::vector<pugi::xml_node> stack{copy};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            stack.push_back(c);
        std::vector<std::string> used{prefixOf(n)};
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const char* colon = std::strchr(a.name(), ':');
            if (colon)
                used.emplace_back(a.name(), size_t(colon - a.name()));
        }
        for (const std::string& prefix : used) {
            // The default namespace is the part's main one (see retag); xml and
            // xmlns are bound everywhere.
            if (prefix.empty() || prefix == "xml" || prefix == "xmlns" || namespaceOf(n, prefix))
                continue;
            const std::optional<std::string> uri = namespaceOf(source, prefix);
            if (!uri || namespaceOf(target, prefix) == uri)
                continue;
            copy.append_attribute(("xmlns:" + prefix).c_str()) = uri->c_str();
        }
    }
}

pugi::xml_node childLocal(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), name) == 0)
            return c;
    return {};
}

} // namespace ooxml
