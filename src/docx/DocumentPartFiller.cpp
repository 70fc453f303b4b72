#include "docx/DocumentPartFiller.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ooxml {

namespace {

// Marks, in memory only, the text element that holds one whole tag after gathering;
// copies of a section carry the mark along, so their tags are found again.
const char kTagMark[] = "orvane-tag";
// A leaf placed where filling goes on after a tag was handled.
const char kCursor[] = "orvane-cursor";
// Holds section templates and their copies while they are filled.
const char kScratch[] = "orvane-scratch";
// Stands for filled copies kept as written XML; attribute "i" indexes the text.
const char kFrozen[] = "orvane-frozen";
// Deflate level of the written parts and of the copies kept as text.
constexpr int kDeflateLevel = 6;

const char kMainNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kStrictNs[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";

bool named(pugi::xml_node n, const char* name)
{
    return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

bool named(pugi::xml_node n, const std::string& name)
{
    return named(n, name.c_str());
}

const char* localName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

bool isProperties(pugi::xml_node n)
{
    if (n.type() != pugi::node_element)
        return false;
    const char* ln = localName(n.name());
    const size_t len = std::strlen(ln);
    return len > 2 && std::strcmp(ln + len - 2, "Pr") == 0;
}

// Next node in document order inside `root`; with descend false the subtree of `n`
// is skipped.
pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool descend)
{
    if (descend && n.first_child())
        return n.first_child();
    while (n && n != root) {
        if (n.next_sibling())
            return n.next_sibling();
        n = n.parent();
    }
    return {};
}

std::string textOf(pugi::xml_node t)
{
    std::string s;
    for (pugi::xml_node c = t.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += c.value();
    return s;
}

void setText(pugi::xml_node t, const QString& text)
{
    while (t.first_child())
        t.remove_child(t.first_child());
    const QByteArray bytes = text.toUtf8();
    t.append_child(pugi::node_pcdata).set_value(bytes.constData());
    pugi::xml_attribute space = t.attribute("xml:space");
    if (!space)
        space = t.append_attribute("xml:space");
    space.set_value("preserve");
}

// Characters XML 1.0 cannot hold would make the whole part unreadable.
QString xmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        out.append(c);
    }
    return out;
}

struct TagInfo {
    enum Kind { Simple, Opening, Closing } kind = Simple;
    QString name;
};

TagInfo parseTag(const std::string& text)
{
    // The text element holds exactly "{...}".
    QString inner = QString::fromUtf8(text.data() + 1, qsizetype(text.size()) - 2).trimmed();
    TagInfo info;
    if (inner.startsWith(QLatin1Char('#'))) {
        info.kind = TagInfo::Opening;
        info.name = inner.mid(1).trimmed();
    } else if (inner.startsWith(QLatin1Char('/'))) {
        info.kind = TagInfo::Closing;
        info.name = inner.mid(1).trimmed();
    } else {
        info.name = inner;
    }
    return info;
}

struct Names {
    std::string t, r, p, tc, tr, tbl, pPr, numPr, br, drawing, body, sectPr, lastRendered, tcPr, sdt,
        sdtContent, customXml, bookmarkStart, bookmarkEnd, commentRangeStart, commentRangeEnd,
        commentReference, id, name;

    explicit Names(pugi::xml_node root)
    {
        // Word writes w:, but the prefix is the document's choice.
        std::string prefix = "w";
        bool found = false;
        for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
            const char* value = a.value();
            if (std::strcmp(value, kMainNs) != 0 && std::strcmp(value, kStrictNs) != 0)
                continue;
            if (std::strncmp(a.name(), "xmlns:", 6) == 0) {
                prefix = a.name() + 6;
                found = true;
                break;
            }
            if (std::strcmp(a.name(), "xmlns") == 0) {
                prefix.clear();
                found = true;
                break;
            }
        }
        if (!found) {
            const char* colon = std::strchr(root.name(), ':');
            if (colon)
                prefix.assign(root.name(), colon);
        }
        const std::string pre = prefix.empty() ? std::string() : prefix + ':';
        t = pre + "t";
        r = pre + "r";
        p = pre + "p";
        tc = pre + "tc";
        tr = pre + "tr";
        tbl = pre + "tbl";
        pPr = pre + "pPr";
        numPr = pre + "numPr";
        br = pre + "br";
        drawing = pre + "drawing";
        body = pre + "body";
        sectPr = pre + "sectPr";
        lastRendered = pre + "lastRenderedPageBreak";
        tcPr = pre + "tcPr";
        sdt = pre + "sdt";
        sdtContent = pre + "sdtContent";
        customXml = pre + "customXml";
        bookmarkStart = pre + "bookmarkStart";
        bookmarkEnd = pre + "bookmarkEnd";
        commentRangeStart = pre + "commentRangeStart";
        commentRangeEnd = pre + "commentRangeEnd";
        commentReference = pre + "commentReference";
        id = pre + "id";
        name = pre + "name";
    }
};

void checkDepth(const pugi::xml_document& doc, const char* when)
{
    struct Walker : pugi::xml_tree_walker {
        bool tooDeep = false;
        bool for_each(pugi::xml_node& n) override
        {
            const pugi::xml_node_type type = n.type();
            if (type != pugi::node_element && type != pugi::node_pcdata && type != pugi::node_cdata)
                return true;
            if (depth() > kDocumentMaxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        }
    } walker;
    const_cast<pugi::xml_document&>(doc).traverse(walker);
    if (walker.tooDeep)
        refuseFill(ErrorCode::TooDeep,
                   QStringLiteral("XML nested deeper than %1 levels %2")
                       .arg(kDocumentMaxDepth)
                       .arg(QString::fromLatin1(when)));
}

// Escapes the five XML specials; in attributes also the white space that a reader
// would otherwise turn into plain spaces.
template <typename Sink>
void appendEscaped(Sink& out, const char* s, bool attribute)
{
    const char* run = s;
    for (; *s; ++s) {
        const char* entity = nullptr;
        switch (*s) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\r':
            entity = "&#13;";
            break;
        case '\n':
            entity = attribute ? "&#10;" : nullptr;
            break;
        case '\t':
            entity = attribute ? "&#9;" : nullptr;
            break;
        default:
            break;
        }
        if (!entity)
            continue;
        out(run, size_t(s - run));
        out(entity, std::strlen(entity));
        run = s + 1;
    }
    out(run, size_t(s - run));
}

// Writes `top` and its subtree as XML into `out` (a callable taking bytes and a
// length); `frozen` is called with the index of each piece of copies kept as text.
// The filler's marks and cursors are left out. Walks without recursion: parts that are only copied on may
// nest deeply.
template <typename Sink, typename Frozen>
void serializeNode(pugi::xml_node top, Sink&& out, Frozen&& frozen)
{
    auto put = [&](const char* text) { out(text, std::strlen(text)); };
    pugi::xml_node n = top;
    while (n) {
        bool descend = false;
        switch (n.type()) {
        case pugi::node_element:
            if (std::strcmp(n.name(), kCursor) == 0)
                break;
            if (std::strcmp(n.name(), kFrozen) == 0) {
                frozen(size_t(n.attribute("i").as_ullong()));
                break;
            }
            out("<", 1);
            put(n.name());
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (std::strcmp(a.name(), kTagMark) == 0)
                    continue;
                out(" ", 1);
                put(a.name());
                out("=\"", 2);
                appendEscaped(out, a.value(), true);
                out("\"", 1);
            }
            if (n.first_child()) {
                out(">", 1);
                descend = true;
            } else {
                out("/>", 2);
            }
            break;
        case pugi::node_pcdata:
            appendEscaped(out, n.value(), false);
            break;
        case pugi::node_cdata:
            put("<![CDATA[");
            put(n.value());
            put("]]>");
            break;
        default: // declarations, comments and instructions are not kept
            break;
        }
        if (descend) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) {
            n = n.parent();
            out("</", 2);
            put(n.name());
            out(">", 1);
        }
        if (n == top)
            break;
        n = n.next_sibling();
    }
}

class PartFiller {
public:
    PartFiller(pugi::xml_document& doc, const DocumentValue& data, DocumentPictureStore* pictures,
               DocumentFrozenText* frozen)
        : m_doc(doc)
        , m_root(doc.document_element())
        , m_names(m_root)
        , m_data(data)
        , m_pictures(pictures)
        , m_frozen(frozen)
    {
    }

    void run()
    {
        if (!m_root)
            refuseFill(ErrorCode::BrokenXml, QStringLiteral("the part has no root element"));
        checkDepth(m_doc, "in the template");
        gatherTags();
        scanBookmarks();
        m_scratch = m_doc.append_child(kScratch);
        Scope scope{&m_data};
        fillContainer(m_root, scope);
        m_doc.remove_child(m_scratch);
        finish();
        checkDepth(m_doc, "once filled");
    }

private:
    using Scope = std::vector<const DocumentValue*>; // root first, innermost last

    bool isTag(pugi::xml_node n) const { return named(n, m_names.t) && n.attribute(kTagMark); }

    pugi::xml_node ancestorNamed(pugi::xml_node n, const std::string& name) const
    {
        for (n = n.parent(); n && n.type() == pugi::node_element; n = n.parent())
            if (name == n.name())
                return n;
        return {};
    }

    // A paragraph's properties: its first element, when it is one.
    pugi::xml_node propertiesOf(pugi::xml_node p) const
    {
        pugi::xml_node c = p.first_child();
        while (c && c.type() != pugi::node_element)
            c = c.next_sibling();
        return named(c, m_names.pPr) ? c : pugi::xml_node();
    }

    // Whether a paragraph stands in a table cell, directly or through content
    // controls and custom XML around it or around the cell.
    bool inCell(pugi::xml_node p) const
    {
        for (pugi::xml_node n = p.parent(); n && n.type() == pugi::node_element; n = n.parent()) {
            if (named(n, m_names.tc))
                return true;
            if (!named(n, m_names.sdt) && !named(n, m_names.sdtContent) && !named(n, m_names.customXml))
                return false;
        }
        return false;
    }

    bool hasContent(pugi::xml_node e) const
    {
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && !isProperties(c) && !named(c, m_names.lastRendered))
                return true;
        return false;
    }

    // Removes a text element, and its run when nothing else is left in it.
    void removeText(pugi::xml_node t)
    {
        pugi::xml_node run = t.parent();
        run.remove_child(t);
        if (named(run, m_names.r) && !hasContent(run))
            run.parent().remove_child(run);
    }

    // ---- finding tags -------------------------------------------------------

    // Puts the characters of every tag into one text element, in the run where the
    // tag begins; text around the tag keeps its own element and run.
    void gatherTags()
    {
        std::vector<pugi::xml_node> segs;
        std::vector<std::string> texts;
        for (pugi::xml_node n = m_root; n;) {
            if (named(n, m_names.t)) {
                segs.push_back(n);
                texts.push_back(textOf(n));
                n = nextInOrder(n, m_root, false);
            } else {
                n = nextInOrder(n, m_root, true);
            }
        }

        struct Tag {
            size_t s0, o0, s1, o1;
        };
        std::vector<Tag> tags;
        bool inTag = false;
        Tag cur{};
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& s = texts[i];
            for (size_t j = 0; j < s.size(); ++j) {
                if (!inTag && s[j] == '{') {
                    inTag = true;
                    cur.s0 = i;
                    cur.o0 = j;
                } else if (inTag && s[j] == '}') {
                    inTag = false;
                    cur.s1 = i;
                    cur.o1 = j + 1;
                    tags.push_back(cur);
                }
            }
        }
        // A "{" that nothing closes stays ordinary text.

        struct Cover {
            size_t from, to;
            int tag; // the tag starting here, -1 for the later pieces of a tag
        };
        std::vector<std::vector<Cover>> covers(segs.size());
        std::vector<std::string> tagTexts(tags.size());
        for (size_t k = 0; k < tags.size(); ++k) {
            const Tag& g = tags[k];
            if (g.s0 != g.s1) {
                // Every piece of the tag must be text of the same paragraph: a text
                // box or another nested paragraph between the braces is not part of
                // the tag, and gathering would swallow its text.
                const pugi::xml_node p = ancestorNamed(segs[g.s0], m_names.p);
                for (size_t s = g.s0 + 1; s <= g.s1; ++s)
                    if (ancestorNamed(segs[s], m_names.p) != p)
                        refuseFill(ErrorCode::TagAcrossParagraphs,
                                   QStringLiteral("the tag starting with \"%1\" %2")
                                       .arg(QString::fromUtf8(texts[g.s0].substr(g.o0, 40)),
                                            s == g.s1 ? QStringLiteral("ends in another paragraph")
                                                      : QStringLiteral("spans text outside its paragraph")),
                                   QString::fromUtf8(texts[g.s0].substr(g.o0, 40)));
            }
            for (size_t s = g.s0; s <= g.s1; ++s) {
                const size_t from = s == g.s0 ? g.o0 : 0;
                const size_t to = s == g.s1 ? g.o1 : texts[s].size();
                tagTexts[k] += texts[s].substr(from, to - from);
                covers[s].push_back({from, to, s == g.s0 ? int(k) : -1});
            }
        }

        for (size_t s = 0; s < segs.size(); ++s) {
            if (covers[s].empty())
                continue;
            pugi::xml_node t = segs[s];
            pugi::xml_node parent = t.parent();
            const std::string& text = texts[s];
            size_t pos = 0;
            // Without xml:space="preserve" a reader drops the white space at the
            // element's two ends (a pretty-printed template's indentation) and keeps
            // the rest: each piece shows what it showed before the split.
            const bool preserve = std::strcmp(t.attribute("xml:space").value(), "preserve") == 0;
            auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
            auto addPlain = [&](size_t from, size_t to) {
                if (!preserve) {
                    if (from == 0)
                        while (from < to && isSpace(text[from]))
                            ++from;
                    if (to == text.size())
                        while (to > from && isSpace(text[to - 1]))
                            --to;
                }
                if (to <= from)
                    return;
                pugi::xml_node piece = parent.insert_copy_before(t, t);
                const QString plain = QString::fromUtf8(text.data() + from, qsizetype(to - from));
                if (preserve || isSpace(text[from]) || isSpace(text[to - 1])) {
                    setText(piece, plain);
                } else {
                    while (piece.first_child())
                        piece.remove_child(piece.first_child());
                    piece.append_child(pugi::node_pcdata).set_value(plain.toUtf8().constData());
                }
            };
            for (const Cover& c : covers[s]) {
                addPlain(pos, c.from);
                if (c.tag >= 0) {
                    pugi::xml_node piece = parent.insert_child_before(m_names.t.c_str(), t);
                    piece.append_attribute(kTagMark).set_value("1");
                    piece.append_attribute("xml:space").set_value("preserve");
                    piece.append_child(pugi::node_pcdata).set_value(tagTexts[size_t(c.tag)].c_str());
                }
                pos = c.to;
            }
            addPlain(pos, text.size());
            removeText(t);
        }
    }

    // ---- processing ---------------------------------------------------------

    pugi::xml_node nextTag(pugi::xml_node from, pugi::xml_node container) const
    {
        for (pugi::xml_node n = nextInOrder(from, container, false); n; n = nextInOrder(n, container, true))
            if (isTag(n))
                return n;
        return {};
    }

    // Handles the tags inside `container` one after another in document order.
    void fillContainer(pugi::xml_node container, Scope& scope)
    {
        const pugi::xml_node saved = m_container;
        m_container = container;
        pugi::xml_node cursor = container.prepend_child(kCursor);
        for (;;) {
            pugi::xml_node tag = nextTag(cursor, container);
            cursor.parent().remove_child(cursor);
            if (!tag)
                break;
            cursor = handleTag(tag, scope);
        }
        m_container = saved;
    }

    const DocumentValue& lookup(const QString& name, const Scope& scope) const
    {
        static const DocumentValue nothing;
        if (name.isEmpty())
            return nothing;
        for (auto it = scope.rbegin(); it != scope.rend(); ++it)
            if (const DocumentValue* v = (*it)->field(name))
                return *v;
        return nothing;
    }

    static pugi::xml_node cursorAfter(pugi::xml_node n) { return n.parent().insert_child_after(kCursor, n); }

    static pugi::xml_node cursorBefore(pugi::xml_node n)
    {
        return n.parent().insert_child_before(kCursor, n);
    }

    pugi::xml_node handleTag(pugi::xml_node tag, Scope& scope)
    {
        const TagInfo info = parseTag(textOf(tag));
        switch (info.kind) {
        case TagInfo::Closing:
            // Closes nothing: stays as it was typed.
            tag.remove_attribute(kTagMark);
            return cursorAfter(tag);
        case TagInfo::Simple: {
            const DocumentValue& value = lookup(info.name, scope);
            if (value.kind() == DocumentValue::Kind::Picture)
                return placePicture(tag, value.picture());
            return placeText(tag, value.toText());
        }
        case TagInfo::Opening:
            return section(tag, info, scope);
        }
        return cursorAfter(tag);
    }

    pugi::xml_node placeText(pugi::xml_node tag, const QString& value)
    {
        const QString text = xmlSafe(value);
        if (text.isEmpty()) {
            pugi::xml_node cursor = cursorBefore(tag);
            tag.parent().remove_child(tag);
            return cursor;
        }
        tag.remove_attribute(kTagMark);
        // A line ends at a line feed, a carriage return, or both.
        QStringList lines = QString(text)
                                .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                .split(QLatin1Char('\n'));
        setText(tag, lines.first());
        pugi::xml_node run = tag.parent();
        pugi::xml_node last = tag;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            pugi::xml_node br = run.insert_child_after(m_names.br.c_str(), last);
            last = run.insert_child_after(m_names.t.c_str(), br);
            setText(last, lines.at(i));
        }
        return cursorAfter(last);
    }

    pugi::xml_node placePicture(pugi::xml_node tag, const PictureValue& picture)
    {
        if (picture.source.isEmpty()) {
            pugi::xml_node cursor = cursorBefore(tag);
            tag.parent().remove_child(tag);
            return cursor;
        }
        if (documentPictureExtension(picture.format).isEmpty())
            refuseFill(ErrorCode::PictureFormat,
                       QStringLiteral("picture format \"%1\" is not one of png, jpeg, gif, bmp, svg")
                           .arg(picture.format),
                       picture.format);
        if (!m_pictures)
            refuseFill(ErrorCode::PictureFormat, QStringLiteral("pictures cannot be stored here"));
        const QString rid = m_pictures->embedPicture(picture);
        const quint32 id = m_pictures->nextDrawingId();
        auto emu = [](double pixels) {
            const double v = std::round(pixels * 9525.0);
            return (std::isfinite(v) && v > 0) ? qint64(std::min(v, 27273042316900.0)) : qint64(0);
        };
        const QString cx = QString::number(emu(picture.width));
        const QString cy = QString::number(emu(picture.height));
        const QString idText = QString::number(id);
        const QString drawing = QString::fromUtf8(m_names.drawing.c_str());
        // Inline (moves with the text), aspect locked, stretched into its frame, no
        // line, no fill, decorative so readers skip the missing alternative text.
        const QString xml =
            QStringLiteral(
                "<%1>"
                "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\""
                " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                "<wp:extent cx=\"%2\" cy=\"%3\"/>"
                "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
                "<wp:docPr id=\"%4\" name=\"Picture %4\"><a:extLst>"
                "<a:ext uri=\"{C183D7F6-B498-43B3-948B-1728B52AA6E4}\">"
                "<adec:decorative xmlns:adec=\"http://schemas.microsoft.com/office/drawing/2017/decorative\" val=\"1\"/>"
                "</a:ext></a:extLst></wp:docPr>"
                "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
                "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                "<pic:nvPicPr><pic:cNvPr id=\"%4\" name=\"Picture %4\"/>"
                "<pic:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></pic:cNvPicPr></pic:nvPicPr>"
                "<pic:blipFill><a:blip r:embed=\"%5\""
                " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
                "<a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
                "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm>"
                "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln>"
                "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></%1>")
                .arg(drawing, cx, cy, idText, rid.toHtmlEscaped());
        const QByteArray bytes = xml.toUtf8();
        pugi::xml_node holder = m_scratch.append_child(kScratch);
        holder.append_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default);
        pugi::xml_node node = holder.first_child();
        tag.parent().insert_move_before(node, tag);
        m_scratch.remove_child(holder);
        tag.parent().remove_child(tag);
        return cursorAfter(node);
    }

    // ---- sections -----------------------------------------------------------

    // The closing tag of a section: the next closing tag at the same depth, looked for
    // in the tree as it is now. Joins and splits before this section move nodes and
    // free some, so nothing found earlier is trusted.
    pugi::xml_node closingOf(pugi::xml_node opening) const
    {
        int depth = 0;
        for (pugi::xml_node n = nextTag(opening, m_container); n; n = nextTag(n, m_container)) {
            const TagInfo info = parseTag(textOf(n));
            if (info.kind == TagInfo::Opening) {
                ++depth;
            } else if (info.kind == TagInfo::Closing) {
                if (depth == 0)
                    return n;
                --depth;
            }
        }
        return {};
    }

    struct Copies {
        std::vector<const DocumentValue*> items; // null: a copy in the unchanged scope
    };

    template <typename Place>
    void makeCopies(pugi::xml_node templ, const Copies& copies, Scope& scope, Place place)
    {
        // Drawings, comments and bookmarks need care in every copy after the first;
        // most sections hold none, and their copies are not searched for them.
        bool hasDrawings = false;
        bool hasMarks = false;
        if (copies.items.size() > 1) {
            for (pugi::xml_node n = templ.first_child(); n && !(hasDrawings && hasMarks);
                 n = nextInOrder(n, templ, true)) {
                if (n.type() != pugi::node_element)
                    continue;
                const char* ln = localName(n.name());
                if (std::strcmp(ln, "docPr") == 0)
                    hasDrawings = true;
                else if (named(n, m_names.commentRangeStart) || named(n, m_names.commentRangeEnd)
                         || named(n, m_names.commentReference) || named(n, m_names.bookmarkStart)
                         || named(n, m_names.bookmarkEnd))
                    hasMarks = true;
            }
        }
        bool first = true;
        for (const DocumentValue* item : copies.items) {
            pugi::xml_node copy = m_scratch.append_copy(templ);
            // A drawing of the template appears once per copy; each copy after
            // the first gets fresh drawing ids, which must be unique in the
            // document.
            if (!first && m_pictures && hasDrawings)
                renumberDrawings(copy);
            // Comments stay anchored once, on the first copy; bookmarks of later
            // copies get names and ids of their own.
            if (!first && hasMarks)
                renameMarks(copy);
            first = false;
            if (++m_sectionDepth > kMaxSectionDepth)
                refuseFill(ErrorCode::TooDeep,
                           QStringLiteral("sections nested deeper than %1 levels").arg(kMaxSectionDepth));
            if (item)
                scope.push_back(item);
            fillContainer(copy, scope);
            if (item)
                scope.pop_back();
            --m_sectionDepth;
            place(copy);
            m_scratch.remove_child(copy);
        }
    }

    void renameMarks(pugi::xml_node copy)
    {
        std::vector<pugi::xml_node> comments, starts, ends;
        for (pugi::xml_node n = copy.first_child(); n; n = nextInOrder(n, copy, true)) {
            if (n.type() != pugi::node_element)
                continue;
            if (named(n, m_names.commentRangeStart) || named(n, m_names.commentRangeEnd)
                || named(n, m_names.commentReference))
                comments.push_back(n);
            else if (named(n, m_names.bookmarkStart))
                starts.push_back(n);
            else if (named(n, m_names.bookmarkEnd))
                ends.push_back(n);
        }
        for (pugi::xml_node c : comments) {
            pugi::xml_node parent = c.parent();
            parent.remove_child(c);
            if (named(parent, m_names.r) && !hasContent(parent))
                parent.parent().remove_child(parent);
        }
        if (starts.empty() && ends.empty())
            return;
        // A bookmark wholly inside the copy becomes a new one; a start or end whose
        // other half lies outside the copy would repeat the template's bookmark.
        std::unordered_map<std::string, pugi::xml_node> endById;
        for (pugi::xml_node e : ends)
            endById.emplace(e.attribute(m_names.id.c_str()).value(), e);
        for (pugi::xml_node b : starts) {
            const auto it = endById.find(b.attribute(m_names.id.c_str()).value());
            if (it == endById.end()) {
                b.parent().remove_child(b);
                continue;
            }
            const std::string id = std::to_string(++m_maxBookmarkId);
            b.attribute(m_names.id.c_str()).set_value(id.c_str());
            it->second.attribute(m_names.id.c_str()).set_value(id.c_str());
            pugi::xml_attribute name = b.attribute(m_names.name.c_str());
            if (name)
                name.set_value(freshBookmarkName(name.value()).c_str());
            endById.erase(it);
        }
        for (const auto& [id, e] : endById)
            e.parent().remove_child(e);
    }

    void scanBookmarks()
    {
        for (pugi::xml_node n = m_doc.first_child(); n; n = nextInOrder(n, m_doc, true)) {
            if (!named(n, m_names.bookmarkStart) && !named(n, m_names.bookmarkEnd))
                continue;
            const long long id = std::atoll(n.attribute(m_names.id.c_str()).value());
            if (id > m_maxBookmarkId && id < 0x7fff0000LL)
                m_maxBookmarkId = id;
            if (named(n, m_names.bookmarkStart))
                m_bookmarkNames.insert(n.attribute(m_names.name.c_str()).value());
        }
    }

    // A name used by no other bookmark of the part: the old one with a number,
    // within the 40 characters word processors allow.
    std::string freshBookmarkName(const std::string& old)
    {
        for (;;) {
            const std::string suffix = "_" + std::to_string(++m_bookmarkSerial);
            std::string base = old;
            if (base.size() > 40 - suffix.size()) {
                // Cut at a character boundary, never inside a UTF-8 sequence.
                size_t cut = 40 - suffix.size();
                while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
                    --cut;
                base.resize(cut);
            }
            std::string name = base + suffix;
            if (m_bookmarkNames.insert(name).second)
                return name;
        }
    }

    void renumberDrawings(pugi::xml_node copy)
    {
        for (pugi::xml_node n = copy.first_child(); n; n = nextInOrder(n, copy, true)) {
            const std::string_view name = n.name();
            if (name != "docPr" && !name.ends_with(":docPr"))
                continue;
            pugi::xml_attribute id = n.attribute("id");
            if (id)
                id.set_value(m_pictures->nextDrawingId());
        }
    }

    pugi::xml_node section(pugi::xml_node tag, const TagInfo& info, Scope& scope)
    {
        const pugi::xml_node closing = closingOf(tag);
        if (!closing)
            refuseFill(ErrorCode::UnmatchedOpeningTag,
                       QStringLiteral("the section {#%1} is never closed").arg(info.name),
                       QStringLiteral("{#%1}").arg(info.name));
        const DocumentValue& value = lookup(info.name, scope);
        if (value.kind() == DocumentValue::Kind::Picture)
            return cursorAfter(closing); // left as typed, tags inside unfilled

        Copies copies;
        if (value.kind() == DocumentValue::Kind::List) {
            for (const DocumentValue& item : value.list())
                copies.items.push_back(&item);
        } else if (value.isTrue()) {
            copies.items.push_back(nullptr);
        }

        pugi::xml_node p1 = ancestorNamed(tag, m_names.p);
        pugi::xml_node p2 = ancestorNamed(closing, m_names.p);
        if (!p1 || !p2)
            refuseFill(ErrorCode::SectionNotSiblings,
                       QStringLiteral("the tags of section {#%1} are not inside paragraphs").arg(info.name),
                       QStringLiteral("{#%1}").arg(info.name));
        if (inCell(p1))
            return rowSection(tag, closing, p1, info, copies, scope);
        if (propertiesOf(p1).child(m_names.numPr.c_str()))
            return blockSection(tag, closing, p1, p2, info, copies, scope);
        if (p1 == p2)
            return inlineSection(tag, closing, p1, copies, scope);
        return flowSection(tag, closing, p1, p2, info, copies, scope);
    }

    // Moves the siblings from `first` to `last` into a template, puts the filled
    // copies in their place and returns the cursor after them.
    pugi::xml_node replaceBlock(pugi::xml_node first, pugi::xml_node last, const char* holderName,
                                const Copies& copies, Scope& scope)
    {
        pugi::xml_node parent = first.parent();
        pugi::xml_node cursor = cursorBefore(first);
        pugi::xml_node templ = m_scratch.append_child(holderName);
        for (pugi::xml_node n = first; n;) {
            pugi::xml_node next = n.next_sibling();
            templ.append_move(n);
            if (n == last)
                break;
            n = next;
        }
        // Copies of a block that stands in the document itself are final once
        // filled: they are written out as XML at once, which takes a fraction of the
        // memory their nodes would (a table loop of 100,000 rows).
        const int depth = m_frozen ? documentDepth(parent) : -1;
        std::optional<SplicingDeflater> deflater;
        size_t piece = 0;
        makeCopies(templ, copies, scope, [&](pugi::xml_node copy) {
            if (depth < 0) {
                while (pugi::xml_node c = copy.first_child())
                    parent.insert_move_before(c, cursor);
                return;
            }
            repair(copy);
            if (depth + 1 + depthBelow(copy) > kDocumentMaxDepth)
                refuseFill(
                    ErrorCode::TooDeep,
                    QStringLiteral("XML nested deeper than %1 levels once filled").arg(kDocumentMaxDepth));
            if (!deflater) {
                deflater.emplace(kDeflateLevel);
                piece = m_frozen->pieces.size();
                m_frozen->pieces.emplace_back();
                parent.insert_child_before(kFrozen, cursor)
                    .append_attribute("i")
                    .set_value(qulonglong(piece));
            }
            for (pugi::xml_node c = copy.first_child(); c; c = c.next_sibling())
                serializeNode(
                    c, [&](const char* data, size_t size) { deflater->append(data, size); },
                    [](size_t) {}); // copies in the making hold no written copies
        });
        if (deflater) {
            DeflatedPiece done = deflater->take(DeflatedPiece::Open);
            if (!deflater->ok())
                refuseFill(ErrorCode::WriteFailed,
                           QStringLiteral("copies of a section could not be compressed"));
            m_frozen->pieces[piece] = std::move(done);
        }
        m_scratch.remove_child(templ);
        return cursor;
    }

    // Depth of a node below the part's root (the root is at 0); -1 when the node is
    // not in the document itself but in a section being filled.
    int documentDepth(pugi::xml_node n) const
    {
        int depth = 0;
        for (; n && n != m_root; n = n.parent())
            ++depth;
        return n == m_root ? depth : -1;
    }

    // How many levels the deepest element or text under `top` lies below it, its
    // children counting as 0.
    static int depthBelow(pugi::xml_node top)
    {
        int deepest = 0;
        int depth = 0;
        pugi::xml_node n = top.first_child();
        while (n) {
            deepest = std::max(deepest, depth);
            if (n.first_child()) {
                n = n.first_child();
                ++depth;
                continue;
            }
            while (n && n != top && !n.next_sibling()) {
                n = n.parent();
                --depth;
            }
            if (!n || n == top)
                break;
            n = n.next_sibling();
        }
        return deepest;
    }

    pugi::xml_node rowSection(pugi::xml_node tag, pugi::xml_node closing, pugi::xml_node p1,
                              const TagInfo& info, const Copies& copies, Scope& scope)
    {
        pugi::xml_node row1 = ancestorNamed(p1, m_names.tr);
        pugi::xml_node row2 = ancestorNamed(closing, m_names.tr);
        if (!named(row1, m_names.tr) || !row2 || row2.parent() != row1.parent())
            refuseFill(
                ErrorCode::SectionNotSiblings,
                QStringLiteral("the tags of section {#%1} are not in rows of one table").arg(info.name),
                QStringLiteral("{#%1}").arg(info.name));
        removeText(tag);
        removeText(closing);
        return replaceBlock(row1, row2, m_names.tbl.c_str(), copies, scope);
    }

    pugi::xml_node blockSection(pugi::xml_node tag, pugi::xml_node closing, pugi::xml_node p1,
                                pugi::xml_node p2, const TagInfo& info, const Copies& copies, Scope& scope)
    {
        if (p1.parent() != p2.parent())
            refuseFill(
                ErrorCode::SectionNotSiblings,
                QStringLiteral("the tags of list section {#%1} are not in sibling paragraphs").arg(info.name),
                QStringLiteral("{#%1}").arg(info.name));
        removeText(tag);
        removeText(closing);
        return replaceBlock(p1, p2, m_names.body.c_str(), copies, scope);
    }

    // Splits every element between the tag and `top` at the tag's place and leaves a
    // cursor in `top` where the tag was. Halves left without content are removed.
    pugi::xml_node cutAt(pugi::xml_node tag, pugi::xml_node top)
    {
        pugi::xml_node parent = tag.parent();
        pugi::xml_node before = tag.next_sibling();
        parent.remove_child(tag);
        while (parent && parent != top) {
            pugi::xml_node up = parent.parent();
            pugi::xml_node left = parent;
            pugi::xml_node right = parent;
            // The smaller half moves into a new element, so that many tags in one
            // long run cost time in proportion to the run, not to its square.
            if (rightIsSmaller(parent, before)) {
                right = up.insert_child_after(parent.name(), parent);
                copyHead(parent, right);
                for (pugi::xml_node n = before; n;) {
                    pugi::xml_node next = n.next_sibling();
                    right.append_move(n);
                    n = next;
                }
            } else {
                left = up.insert_child_before(parent.name(), parent);
                copyHead(parent, left);
                pugi::xml_node n = parent.first_child();
                while (n && n != before && isProperties(n))
                    n = n.next_sibling();
                while (n && n != before) {
                    pugi::xml_node next = n.next_sibling();
                    left.append_move(n);
                    n = next;
                }
            }
            pugi::xml_node nextBefore = right;
            if (!hasContent(right)) {
                nextBefore = right.next_sibling();
                up.remove_child(right);
            }
            if (!hasContent(left))
                up.remove_child(left);
            parent = up;
            before = nextBefore;
        }
        return before ? top.insert_child_before(kCursor, before) : top.append_child(kCursor);
    }

    // Whether fewer children follow the gap before `before` than precede it; counts
    // no further than the shorter side.
    static bool rightIsSmaller(pugi::xml_node parent, pugi::xml_node before)
    {
        pugi::xml_node l = before ? before.previous_sibling() : parent.last_child();
        pugi::xml_node r = before;
        for (;;) {
            if (!r)
                return true;
            if (!l)
                return false;
            r = r.next_sibling();
            l = l.previous_sibling();
        }
    }

    // Attributes and leading property elements: what both halves of a split run,
    // link or control keep.
    static void copyHead(pugi::xml_node from, pugi::xml_node to)
    {
        for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute())
            to.append_attribute(a.name()).set_value(a.value());
        for (pugi::xml_node c = from.first_child(); c && isProperties(c); c = c.next_sibling())
            to.append_copy(c);
    }

    pugi::xml_node inlineSection(pugi::xml_node tag, pugi::xml_node closing, pugi::xml_node p,
                                 const Copies& copies, Scope& scope)
    {
        pugi::xml_node cutA = cutAt(tag, p);
        pugi::xml_node cutB = cutAt(closing, p);
        pugi::xml_node templ = m_scratch.append_child(m_names.p.c_str());
        while (cutA.next_sibling() != cutB)
            templ.append_move(cutA.next_sibling());
        p.remove_child(cutA);
        makeCopies(templ, copies, scope, [&](pugi::xml_node copy) {
            while (pugi::xml_node c = copy.first_child())
                p.insert_move_before(c, cutB);
        });
        m_scratch.remove_child(templ);
        return cutB;
    }

    // Moves the content of a paragraph piece to the end of the paragraph it joins:
    // runs, links, fields, bookmarks and controls in their order; only its own
    // properties stay behind.
    void moveContent(pugi::xml_node from, pugi::xml_node to)
    {
        for (pugi::xml_node c = from.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_element && !named(c, m_names.pPr))
                to.append_move(c);
            c = next;
        }
    }

    // The content between the two tags, read as one stream of paragraphs, is copied;
    // where two pieces of paragraph meet they become one paragraph, which keeps the
    // first one's properties and takes everything else of the second.
    pugi::xml_node flowSection(pugi::xml_node tag, pugi::xml_node closing, pugi::xml_node p1,
                               pugi::xml_node p2, const TagInfo& info, const Copies& copies, Scope& scope)
    {
        pugi::xml_node parent = p1.parent();
        if (parent != p2.parent())
            refuseFill(
                ErrorCode::SectionNotSiblings,
                QStringLiteral("the tags of section {#%1} are not in sibling paragraphs").arg(info.name),
                QStringLiteral("{#%1}").arg(info.name));
        pugi::xml_node cutA = cutAt(tag, p1);
        pugi::xml_node cutB = cutAt(closing, p2);

        pugi::xml_node templ = m_scratch.append_child(m_names.body.c_str());
        pugi::xml_node head = templ.append_child(m_names.p.c_str());
        if (pugi::xml_node props = propertiesOf(p1))
            head.append_copy(props);
        while (pugi::xml_node n = cutA.next_sibling())
            head.append_move(n);
        p1.remove_child(cutA);
        while (p1.next_sibling() != p2)
            templ.append_move(p1.next_sibling());
        pugi::xml_node tail = templ.append_child(m_names.p.c_str());
        if (pugi::xml_node props = propertiesOf(p2))
            tail.append_copy(props);
        for (pugi::xml_node n = p2.first_child(); n != cutB;) {
            pugi::xml_node next = n.next_sibling();
            if (!named(n, m_names.pPr))
                tail.append_move(n);
            n = next;
        }
        p2.remove_child(cutB);

        pugi::xml_node current = p1; // the last piece placed, open at its end
        makeCopies(templ, copies, scope, [&](pugi::xml_node copy) {
            bool first = true;
            for (pugi::xml_node n = copy.first_child(); n;) {
                pugi::xml_node next = n.next_sibling();
                if (n.type() != pugi::node_element) {
                    // nothing of a reader's concern lies between paragraphs
                } else if (first && named(n, m_names.p) && named(current, m_names.p)) {
                    moveContent(n, current);
                } else {
                    current = parent.insert_move_after(n, current);
                }
                if (n.type() == pugi::node_element)
                    first = false;
                n = next;
            }
        });
        m_scratch.remove_child(templ);

        if (!named(current, m_names.p))
            return p2.prepend_child(kCursor);
        pugi::xml_node cursor = current.append_child(kCursor);
        moveContent(p2, current);
        parent.remove_child(p2);
        return cursor;
    }

    // ---- the end ------------------------------------------------------------

    // Leaves no marks behind, and no table without rows, cell without a paragraph or
    // body ending in a table: word processors refuse such documents.
    void finish()
    {
        repair(m_root);
        if (pugi::xml_node body = m_root.child(m_names.body.c_str()))
            endWithParagraph(body,
                             body.last_child().type() == pugi::node_element
                                     && named(body.last_child(), m_names.sectPr)
                                 ? body.last_child()
                                 : pugi::xml_node());
        else if (std::strcmp(localName(m_root.name()), "hdr") == 0
                 || std::strcmp(localName(m_root.name()), "ftr") == 0)
            endWithParagraph(m_root, pugi::xml_node());
    }

    // Inside `top`: no marks or cursors left, no table without rows, no cell without
    // a paragraph at its end.
    void repair(pugi::xml_node top)
    {
        std::vector<pugi::xml_node> tables;
        std::vector<pugi::xml_node> cells;
        std::vector<pugi::xml_node> cursors;
        for (pugi::xml_node n = top; n; n = nextInOrder(n, top, true)) {
            if (n.type() != pugi::node_element)
                continue;
            const char* name = n.name();
            if (name == m_names.t)
                n.remove_attribute(kTagMark);
            else if (name == m_names.tc)
                cells.push_back(n);
            else if (name == m_names.tbl)
                tables.push_back(n);
            else if (std::strcmp(name, kCursor) == 0)
                cursors.push_back(n);
        }
        for (pugi::xml_node c : cursors)
            c.parent().remove_child(c);
        // Inner tables come later in document order: deal with them first.
        bool removed = false;
        for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
            pugi::xml_node tbl = *it;
            bool hasRow = false;
            for (pugi::xml_node n = tbl.first_child(); n && !hasRow; n = nextInOrder(n, tbl, true))
                hasRow = named(n, m_names.tr) || named(n, kFrozen);
            if (!hasRow) {
                tbl.parent().remove_child(tbl);
                removed = true;
            }
        }
        // Cells of a removed table are freed with it: the cells are then looked for
        // again.
        if (removed) {
            cells.clear();
            for (pugi::xml_node n = top; n; n = nextInOrder(n, top, true))
                if (named(n, m_names.tc))
                    cells.push_back(n);
        }
        for (pugi::xml_node c : cells)
            endWithParagraph(c, pugi::xml_node());
    }

    void endWithParagraph(pugi::xml_node block, pugi::xml_node sectPr)
    {
        pugi::xml_node last;
        for (pugi::xml_node c = block.last_child(); c; c = c.previous_sibling()) {
            if (c.type() != pugi::node_element || c == sectPr || named(c, m_names.tcPr))
                continue;
            last = c;
            break;
        }
        if (last && !named(last, m_names.tbl))
            return;
        if (sectPr)
            block.insert_child_before(m_names.p.c_str(), sectPr);
        else
            block.append_child(m_names.p.c_str());
    }

    pugi::xml_document& m_doc;
    pugi::xml_node m_root;
    Names m_names;
    const DocumentValue& m_data;
    DocumentPictureStore* m_pictures;
    DocumentFrozenText* m_frozen;
    pugi::xml_node m_scratch;
    pugi::xml_node m_container; // being filled
    long long m_maxBookmarkId = 0;
    long long m_bookmarkSerial = 0;
    std::unordered_set<std::string> m_bookmarkNames;
    int m_sectionDepth = 0;
};

} // namespace

QString documentPictureExtension(const QString& mediaType)
{
    if (mediaType == QLatin1String("image/png"))
        return QStringLiteral("png");
    if (mediaType == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    if (mediaType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    if (mediaType == QLatin1String("image/bmp"))
        return QStringLiteral("bmp");
    if (mediaType == QLatin1String("image/svg+xml"))
        return QStringLiteral("svg");
    return QString();
}

void refuseFill(ErrorCode code, const QString& detail, const QString& subject)
{
    throw DocumentFillFailure{EngineError{code, subject, detail}};
}

bool fillDocumentPart(pugi::xml_document& part, const DocumentValue& data, DocumentPictureStore* pictures,
                      EngineError* error, DocumentFrozenText* frozen)
{
    try {
        PartFiller(part, data, pictures, frozen).run();
    } catch (const DocumentFillFailure& f) {
        if (error)
            *error = f.error;
        return false;
    }
    return true;
}

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

template <typename Sink, typename Frozen>
void serializePart(const pugi::xml_document& part, Sink&& out, Frozen&& frozen)
{
    out(kDeclaration, std::strlen(kDeclaration));
    for (pugi::xml_node n = part.first_child(); n; n = n.next_sibling())
        serializeNode(n, out, frozen);
}

} // namespace

QByteArray writeDocumentPart(const pugi::xml_document& part, const DocumentFrozenText* frozen)
{
    std::string out;
    serializePart(
        part, [&](const char* data, size_t size) { out.append(data, size); },
        [&](size_t i) {
            if (frozen && i < frozen->pieces.size())
                inflatePiece(frozen->pieces[i], out);
        });
    return QByteArray(out.data(), qsizetype(out.size()));
}

std::optional<ZipRawEntry> writeDocumentPartDeflated(const pugi::xml_document& part,
                                                     const DocumentFrozenText* frozen, int level)
{
    SplicingDeflater deflater(level);
    serializePart(
        part, [&](const char* data, size_t size) { deflater.append(data, size); },
        [&](size_t i) {
            if (frozen && i < frozen->pieces.size())
                deflater.splice(frozen->pieces[i]);
        });
    return deflater.finish();
}

} // namespace ooxml
