#pragma once

// Rows of a worksheet read by their bytes alone, for the common sheet that holds
// nothing but rows of <c> cells with <v> and <f> children: what a scan or a copy
// of the rows needs to know (each row's and cell's style, a cell's type and
// metadata, a shared-string index) is handed to a visitor as places in the bytes,
// without building a tree.
//
// Whatever else turns up (a comment, CDATA, an inline string or any other element,
// a prefix, an entity or a control character where it could change a value, a tag
// it cannot match) makes the reader give the block back: the caller then parses it
// as XML, which decides. So the reader only vouches for blocks an XML parser takes
// as well-formed and reads the same way.
//
//   struct Visitor {
//       // After "<row" / "<c" (`nameEnd`, where an attribute could be put), with
//       // the s attribute's value [sFrom, sTo) or null when there is none.
//       bool row(const char* nameEnd, const char* sFrom, const char* sTo);
//       bool cell(const char* nameEnd, const char* sFrom, const char* sTo, bool metadata);
//       // The digits of a shared-string cell's first <v>.
//       bool sharedIndex(const char* from, const char* to, int index);
//   };                                   // each false: give the block back
//   if (readPlainRows(begin, end, visitor)) ... // else parse the block

#include <cstring>
#include <utility>

namespace ooxml {

namespace plainrows {

// What the reader tells apart in a byte, looked up in one table.
enum CharClass : unsigned char {
    kSpace = 1,
    kNameStart = 2,
    kNameChar = 4,
    kValueStop = 8, // ends the plain bytes of an attribute value: a quote, '<', '&' or a control character
    kTextStop = 16, // ends the plain bytes of a text: '<' or a control character other than white space
};

struct CharClasses {
    unsigned char of[256] = {};
    constexpr CharClasses()
    {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
            const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            unsigned char k = 0;
            if (space)
                k |= kSpace;
            if (letter)
                k |= kNameStart | kNameChar;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                k |= kNameChar;
            if (c < 0x20 || c == '"' || c == '\'' || c == '<' || c == '&')
                k |= kValueStop;
            if ((c < 0x20 && !space) || c == '<')
                k |= kTextStop;
            of[c] = k;
        }
    }
};

inline constexpr CharClasses kCharClasses;

inline bool is(char c, CharClass k)
{
    return (kCharClasses.of[static_cast<unsigned char>(c)] & k) != 0;
}

inline bool isSpace(char c)
{
    return is(c, kSpace);
}

inline bool isNameStart(char c)
{
    return is(c, kNameStart);
}

inline bool isNameChar(char c)
{
    return is(c, kNameChar);
}

// The attributes of a start tag that the reader tells apart.
struct Attributes {
    std::pair<const char*, const char*> t{nullptr, nullptr};
    std::pair<const char*, const char*> s{nullptr, nullptr};
    bool metadata = false; // cm or vm
    bool empty = false; // the tag closes itself
};

class Cursor {
public:
    Cursor(const char* begin, const char* end)
        : p(begin)
        , m_end(end)
    {
    }

    bool atEnd() const { return p == m_end; }

    void skipSpace()
    {
        while (p < m_end && isSpace(*p))
            ++p;
    }

    // "<name" followed by a space, '>' or '/'; the position moves past the name.
    bool startTag(const char* name)
    {
        const size_t n = std::strlen(name);
        if (m_end - p < std::ptrdiff_t(n) + 2 || p[0] != '<' || std::memcmp(p + 1, name, n) != 0)
            return false;
        const char after = p[1 + n];
        if (!isSpace(after) && after != '>' && after != '/')
            return false;
        p += 1 + n;
        return true;
    }

    bool endTag(const char* name)
    {
        const size_t n = std::strlen(name);
        if (m_end - p < std::ptrdiff_t(n) + 3 || p[0] != '<' || p[1] != '/'
            || std::memcmp(p + 2, name, n) != 0)
            return false;
        p += 2 + n;
        skipSpace();
        if (p == m_end || *p != '>')
            return false;
        ++p;
        return true;
    }

    // Attributes up to the end of the start tag.
    bool attributes(Attributes* a)
    {
        while (true) {
            const bool spaced = p < m_end && isSpace(*p);
            skipSpace();
            if (p == m_end)
                return false;
            if (*p == '>') {
                ++p;
                a->empty = false;
                return true;
            }
            if (*p == '/') {
                if (m_end - p < 2 || p[1] != '>')
                    return false;
                p += 2;
                a->empty = true;
                return true;
            }
            if (!spaced || !isNameStart(*p))
                return false;
            const char* name = p;
            while (p < m_end && isNameChar(*p))
                ++p;
            const std::ptrdiff_t nameLength = p - name;
            skipSpace();
            if (p == m_end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (p == m_end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            const char* value = p;
            while (true) {
                while (p < m_end && !is(*p, kValueStop))
                    ++p;
                if (p == m_end)
                    return false;
                if (*p == quote)
                    break;
                // An entity or a white space character would be read as something
                // else than its bytes; the other quote is a plain byte here.
                if (*p != '"' && *p != '\'')
                    return false;
                ++p;
            }
            if (nameLength == 1 && (*name == 't' || *name == 's')) {
                auto& slot = *name == 't' ? a->t : a->s;
                if (slot.first)
                    return false; // twice
                slot = {value, p};
            } else if (nameLength == 2 && (name[0] == 'c' || name[0] == 'v') && name[1] == 'm') {
                a->metadata = true;
            }
            ++p; // the closing quote
        }
    }

    // Text up to the next '<', with no control character in it.
    bool text(const char** from, const char** to)
    {
        *from = p;
        while (p < m_end && !is(*p, kTextStop))
            ++p;
        *to = p;
        return p < m_end && *p == '<';
    }

    const char* p;

private:
    const char* m_end;
};

// Plain digits, at most nine of them.
inline bool plainNumber(const char* from, const char* to, int* number)
{
    if (from == to || to - from > 9)
        return false;
    int n = 0;
    for (const char* d = from; d < to; ++d) {
        if (*d < '0' || *d > '9')
            return false;
        n = n * 10 + (*d - '0');
    }
    *number = n;
    return true;
}

template <typename Visitor>
bool cellContent(Cursor& in, bool shared, Visitor& visitor)
{
    bool haveValue = false;
    while (true) {
        in.skipSpace();
        if (in.endTag("c"))
            return true;
        const bool value = in.startTag("v");
        if (!value && !in.startTag("f"))
            return false;
        Attributes a;
        if (!in.attributes(&a))
            return false;
        if (a.empty) {
            if (value && shared && !haveValue)
                return false; // an index with no digits
            haveValue = haveValue || value;
            continue;
        }
        const char *from, *to;
        if (!in.text(&from, &to) || !in.endTag(value ? "v" : "f"))
            return false;
        if (value && shared && !haveValue) {
            int index = 0;
            if (!plainNumber(from, to, &index) || !visitor.sharedIndex(from, to, index))
                return false;
        }
        haveValue = haveValue || value;
    }
}

template <typename Visitor>
bool rowContent(Cursor& in, Visitor& visitor)
{
    while (true) {
        in.skipSpace();
        if (in.endTag("row"))
            return true;
        if (!in.startTag("c"))
            return false;
        const char* nameEnd = in.p;
        Attributes a;
        if (!in.attributes(&a) || !visitor.cell(nameEnd, a.s.first, a.s.second, a.metadata))
            return false;
        const bool shared = a.t.first && a.t.second - a.t.first == 1 && *a.t.first == 's';
        if (!a.empty && !cellContent(in, shared, visitor))
            return false;
    }
}

} // namespace plainrows

// True when [begin, end) is plain rows, all of them handed to the visitor.
template <typename Visitor>
bool readPlainRows(const char* begin, const char* end, Visitor& visitor)
{
    plainrows::Cursor in(begin, end);
    while (true) {
        in.skipSpace();
        if (in.atEnd())
            return true;
        if (!in.startTag("row"))
            return false;
        const char* nameEnd = in.p;
        plainrows::Attributes a;
        if (!in.attributes(&a) || !visitor.row(nameEnd, a.s.first, a.s.second))
            return false;
        if (!a.empty && !plainrows::rowContent(in, visitor))
            return false;
    }
}

} // namespace ooxml
