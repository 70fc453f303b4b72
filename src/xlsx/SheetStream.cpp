// Worksheet XML edited in blocks of rows instead of as one tree.
//
// A sheet of 100,000 rows is tens of megabytes of XML and, as a tree, several
// hundred. Everything outside <sheetData> (columns, merges, validations, views,
// page setup, ...) is small and is edited as one document; the rows are cut at
// row start tags into blocks of about kRowBlockBytes, and each block is parsed,
// edited and written on its own. Any block that does not parse on its own (a
// cut that fell into a comment or a CDATA section, rows in another prefix, a
// sheet in another encoding) sends the whole sheet down the one-tree road, so
// the result never depends on where the cuts fell.

#include "xlsx/WorkbookPrivate.h"

#include <cstring>

namespace ooxml {

namespace {

// A marker the program puts into the emptied <sheetData> of the document outside
// the rows, to find where the rows go back when it is written.
constexpr char kRowsMarker[] = "\x5f\x5forvane-rows-7c1e9b3a\x5f\x5f";

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || (static_cast<unsigned char>(c) >= 0x80);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only UTF-8 text (declared so, or not declared) can be cut by bytes.
bool cutsAsUtf8(const QByteArray& xml)
{
    if (xml.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(xml[0]), b1 = static_cast<unsigned char>(xml[1]);
        if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || b0 == 0 || b1 == 0)
            return false;
    }
    if (!xml.startsWith("<?xml") && !xml.startsWith("\xEF\xBB\xBF<?xml"))
        return true;
    const qsizetype end = xml.indexOf("?>");
    if (end < 0)
        return false;
    const QByteArray decl = xml.left(end).toLower();
    const qsizetype enc = decl.indexOf("encoding");
    if (enc < 0)
        return true;
    return decl.indexOf("utf-8", enc) >= 0 || decl.indexOf("utf8", enc) >= 0;
}

struct SheetSplit {
    qsizetype bodyBegin = 0; // just after the <sheetData ...> start tag
    qsizetype bodyEnd = 0; // at the </sheetData> end tag
    QByteArray rowTag; // "<row" or "<x:row"
};

// Where the rows lie; nothing when <sheetData> cannot be told apart with
// certainty by its bytes (then the sheet is taken as one tree).
std::optional<SheetSplit> findRows(const QByteArray& xml)
{
    const char* data = xml.constData();
    const qsizetype n = xml.size();
    qsizetype at = 0;
    while (true) {
        at = xml.indexOf("sheetData", at);
        if (at < 0)
            return std::nullopt;
        // "<sheetData" or "<prefix:sheetData"
        qsizetype open = at - 1;
        QByteArray prefix;
        if (open >= 0 && data[open] == ':') {
            qsizetype p = open - 1;
            while (p >= 0 && isNameChar(data[p]))
                --p;
            if (p >= 0 && data[p] == '<' && p < open - 1) {
                prefix = xml.mid(p + 1, open - p - 1);
                open = p;
            }
        }
        const qsizetype after = at + 9;
        if (open >= 0 && data[open] == '<' && after < n
            && (isSpace(data[after]) || data[after] == '>' || data[after] == '/')) {
            // The end of the start tag, past quoted attribute values.
            qsizetype k = after;
            char quote = 0;
            while (k < n) {
                if (quote) {
                    if (data[k] == quote)
                        quote = 0;
                } else if (data[k] == '"' || data[k] == '\'') {
                    quote = data[k];
                } else if (data[k] == '>') {
                    break;
                }
                ++k;
            }
            if (k >= n || data[k - 1] == '/')
                return std::nullopt; // unterminated, or an empty <sheetData/>
            const QByteArray qname = prefix.isEmpty() ? QByteArray("sheetData") : prefix + ":sheetData";
            const qsizetype close = xml.lastIndexOf("</" + qname);
            if (close <= k)
                return std::nullopt;
            qsizetype e = close + 2 + qname.size();
            while (e < n && isSpace(data[e]))
                ++e;
            if (e >= n || data[e] != '>')
                return std::nullopt;
            SheetSplit s;
            s.bodyBegin = k + 1;
            s.bodyEnd = close;
            s.rowTag = "<" + (prefix.isEmpty() ? QByteArray("row") : prefix + ":row");
            return s;
        }
        at = after;
    }
}

// The start of the next row start tag at or after `from`, or `end`.
qsizetype nextRowTag(const QByteArray& xml, const QByteArray& rowTag, qsizetype from, qsizetype end)
{
    qsizetype at = from;
    while (at < end) {
        at = xml.indexOf(rowTag, at);
        if (at < 0 || at >= end)
            return end;
        const qsizetype after = at + rowTag.size();
        if (after < end && (isSpace(xml[after]) || xml[after] == '>' || xml[after] == '/'))
            return at;
        at = after;
    }
    return end;
}

struct ChildWriter final : pugi::xml_writer {
    QByteArray* out;
    explicit ChildWriter(QByteArray* o)
        : out(o)
    {
    }
    void write(const void* data, size_t size) override
    {
        out->append(static_cast<const char*>(data), qsizetype(size));
    }
};

// A block of rows parsed in its own buffer (no copy), with the same options and
// depth bound as every other part.
bool parseBlock(QByteArray& wrapped, pugi::xml_document& block)
{
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    if (!block.load_buffer_inplace(wrapped.data(), size_t(wrapped.size()), options, pugi::encoding_utf8))
        return false;
    int depth = 0;
    for (pugi::xml_node n = block.first_child(); n;) {
        if (n.first_child()) {
            n = n.first_child();
            if (++depth > kMaxXmlDepth)
                return false;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n)
            n = n.next_sibling();
    }
    return true;
}

bool wholeTree(const QByteArray& xml, const SheetXmlEdit& head, const SheetXmlEdit& rows, QByteArray* out,
               EngineError* error, const QString& partName, const std::function<void()>& restart = {},
               SheetBlockOrigin* origin = nullptr)
{
    if (restart)
        restart();
    if (origin)
        *origin = SheetBlockOrigin();
    pugi::xml_document doc;
    if (!parseXml(xml, doc, error, partName))
        return false;
    const pugi::xml_node root = doc.document_element();
    if (head && !head(root, error))
        return false;
    if (rows && !rows(childLocal(root, "sheetData"), error))
        return false;
    if (out)
        *out = writeXml(doc);
    return true;
}

} // namespace

bool rewriteSheetXml(const QByteArray& xml, const SheetXmlEdit& head, const SheetXmlEdit& rows,
                     QByteArray* out, EngineError* error, const QString& partName,
                     const std::function<void()>& restart, qsizetype blockBytes, SheetBlockOrigin* origin,
                     const SheetBlockLook& look)
{
    const std::optional<SheetSplit> split = cutsAsUtf8(xml) ? findRows(xml) : std::nullopt;
    if (!split)
        return wholeTree(xml, head, rows, out, error, partName, {}, origin);

    // Everything but the rows, as one document.
    QByteArray outside;
    outside.reserve(split->bodyBegin + (xml.size() - split->bodyEnd));
    outside.append(xml.constData(), split->bodyBegin);
    outside.append(xml.constData() + split->bodyEnd, xml.size() - split->bodyEnd);
    pugi::xml_document doc;
    if (!parseXml(outside, doc, nullptr, partName))
        return wholeTree(xml, head, rows, out, error, partName, {}, origin);
    outside.clear();
    outside.squeeze();
    const pugi::xml_node root = doc.document_element();
    pugi::xml_node sheetData = childLocal(root, "sheetData");
    if (!sheetData || sheetData.first_child())
        return wholeTree(xml, head, rows, out, error, partName, {}, origin);

    // The outside first, written around a marker where the rows go back.
    if (head && !head(root, error))
        return false;
    QByteArray before, after;
    if (out) {
        sheetData = childLocal(root, "sheetData");
        if (!sheetData) // the editor took the rows away
            return wholeTree(xml, head, rows, out, error, partName, {}, origin);
        sheetData.append_child(pugi::node_pcdata).set_value(kRowsMarker);
        QByteArray written = writeXml(doc);
        const qsizetype mark = written.indexOf(kRowsMarker);
        if (mark < 0 || written.indexOf(kRowsMarker, mark + 1) >= 0)
            return wholeTree(xml, head, rows, out, error, partName, {}, origin);
        before = written.left(mark);
        after = written.mid(mark + qsizetype(std::strlen(kRowsMarker)));
    }
    doc.reset();

    // Then the rows, block by block, straight into the result. A block that does
    // not parse on its own sends the whole sheet down the other road.
    if (out) {
        out->resize(0); // its memory is kept for the rows
        out->reserve(before.size() + (split->bodyEnd - split->bodyBegin) * 17 / 16 + after.size());
        out->append(before);
    }
    pugi::xml_document block;
    QByteArray wrapped;
    ChildWriter w(out);
    for (qsizetype begin = split->bodyBegin; begin < split->bodyEnd;) {
        const qsizetype end = begin + blockBytes >= split->bodyEnd
            ? split->bodyEnd
            : nextRowTag(xml, split->rowTag, begin + blockBytes, split->bodyEnd);
        if (look && look(xml.constData() + begin, xml.constData() + end, begin, out)) {
            begin = end;
            continue;
        }
        wrapped.clear();
        wrapped.append("<rows>");
        wrapped.append(xml.constData() + begin, end - begin);
        wrapped.append("</rows>");
        if (!parseBlock(wrapped, block))
            return wholeTree(xml, head, rows, out, error, partName,
                             begin > split->bodyBegin ? restart : nullptr, origin);
        const pugi::xml_node holder = block.document_element();
        if (origin) {
            origin->base = wrapped.constData() + 6; // past "<rows>"
            origin->offset = begin;
        }
        if (rows && !rows(holder, error))
            return false;
        if (out)
            for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling())
                c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
        begin = end;
    }
    if (out)
        out->append(after);
    return true;
}

} // namespace ooxml
