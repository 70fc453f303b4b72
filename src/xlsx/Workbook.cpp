#include "xlsx/Workbook.h"

#include "xlsx/NumberFormat.h"
#include "xlsx/PlainRows.h"
#include "xlsx/WorkbookPrivate.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace ooxml {

namespace {

bool isTrue(const pugi::xml_attribute& a)
{
    const char* v = a.value();
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0;
}

bool attrTrue(const pugi::xml_node& n, const char* name, bool fallback = false)
{
    const pugi::xml_attribute a = n.attribute(name);
    return a ? isTrue(a) : fallback;
}

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('\\');
}

QString quoteSheetName(const QString& name)
{
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')))
            plain = false;
    int r, col;
    if (plain && parseCellReference(name, &r, &col))
        plain = false; // a name that reads as a cell ("AB12") must be quoted
    if (plain)
        return name;
    QString q = name;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Position of the quote that closes the quoted run opening at `open` (a string
// literal in "" or a sheet name in ''; a doubled quote stands for itself), or
// the length of the formula when it is never closed.
int closingQuote(const QString& formula, int open)
{
    const QChar quote = formula[open];
    const int n = int(formula.size());
    int j = open + 1;
    while (j < n) {
        if (formula[j] == quote) {
            if (j + 1 < n && formula[j + 1] == quote) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    return j;
}

// Position just past the bracket that closes the one opening at `open`: brackets
// nest, and inside them ' makes the next character plain (a structured
// reference's escaped ], [, # or '); the length of the formula when never closed.
int closingBracket(const QString& formula, int open)
{
    const int n = int(formula.size());
    int depth = 0;
    for (int j = open; j < n; ++j) {
        const QChar c = formula[j];
        if (c == QLatin1Char('\'') && depth > 0)
            ++j;
        else if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']') && --depth == 0)
            return j + 1;
    }
    return n;
}

bool wordChar(QChar c)
{
    return nameChar(c) || c == QLatin1Char('$');
}

// Cuts a formula into the pieces that the formula operations look at, with one
// set of rules for all of them:
//  - Text: a string literal in double quotes ("" stands for a quote);
//  - SheetName: a sheet name in single quotes ('' stands for a quote), which may
//    hold another book's [n] or [Book.xlsx] prefix;
//  - Brackets: a structured reference's brackets, nested, with ' escapes;
//  - BookPrefix: brackets that open a reference into another book ([1]Sheet!A1,
//    [1]!Name): not right after a name, and a name or ! right after them;
//  - Word: a run of name characters and $ (a name, a function, a cell reference);
//  - Other: any other single character.
// A quote or bracket that is never closed runs to the end of the formula.
class FormulaScanner {
public:
    enum Kind { None, Text, SheetName, Brackets, BookPrefix, Word, Other };

    explicit FormulaScanner(const QString& formula)
        : m_formula(formula)
    {
    }

    bool next()
    {
        const int n = int(m_formula.size());
        m_previous = m_kind;
        m_begin = m_end;
        if (m_begin >= n) {
            m_kind = None;
            return false;
        }
        const QChar c = m_formula[m_begin];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            m_kind = c == QLatin1Char('"') ? Text : SheetName;
            m_end = qMin(closingQuote(m_formula, m_begin) + 1, n);
        } else if (c == QLatin1Char('[')) {
            m_end = closingBracket(m_formula, m_begin);
            const bool afterName = m_begin > 0 && nameChar(m_formula[m_begin - 1]);
            const bool nameAfter = m_end < n
                && (nameChar(m_formula[m_end]) || m_formula[m_end] == QLatin1Char('!'));
            m_kind = !afterName && nameAfter ? BookPrefix : Brackets;
        } else if (wordChar(c)) {
            m_kind = Word;
            m_end = m_begin + 1;
            while (m_end < n && wordChar(m_formula[m_end]))
                ++m_end;
        } else {
            m_kind = Other;
            m_end = m_begin + 1;
        }
        return true;
    }

    Kind kind() const { return m_kind; }
    // What came right before this piece (None at the start).
    Kind previous() const { return m_previous; }
    QStringView piece() const { return QStringView(m_formula).mid(m_begin, m_end - m_begin); }
    // The character right before and right after the piece, or a null character.
    QChar before() const { return m_begin > 0 ? m_formula[m_begin - 1] : QChar(); }
    QChar after() const { return m_end < m_formula.size() ? m_formula[m_end] : QChar(); }
    // Steps over the character after this piece (a sheet reference's !).
    void skipOne() { ++m_end; }

private:
    const QString& m_formula;
    Kind m_kind = None;
    Kind m_previous = None;
    int m_begin = 0;
    int m_end = 0;
};

} // namespace

// ---------------------------------------------------------------- references

bool parseCellReference(const QString& ref, int* row, int* column)
{
    int i = 0;
    const int n = ref.size();
    if (i < n && ref[i] == QLatin1Char('$'))
        ++i;
    int col = 0;
    int letters = 0;
    while (i < n && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        ++i;
        if (++letters > 3)
            return false;
    }
    if (letters == 0 || col > 16384)
        return false;
    if (i < n && ref[i] == QLatin1Char('$'))
        ++i;
    qint64 r = 0;
    int digits = 0;
    while (i < n && ref[i].isDigit() && ref[i].unicode() < 128) {
        r = r * 10 + (ref[i].unicode() - '0');
        ++i;
        if (++digits > 7)
            return false;
    }
    if (digits == 0 || i != n || r < 1 || r > 1048576)
        return false;
    *row = int(r - 1);
    *column = col - 1;
    return true;
}

QString cellReference(int row, int column)
{
    QString letters;
    int c = column + 1;
    while (c > 0) {
        const int rem = (c - 1) % 26;
        letters.prepend(QChar(char16_t('A' + rem)));
        c = (c - 1) / 26;
    }
    return letters + QString::number(row + 1);
}

bool parseRangeReference(const QString& ref, CellRange* range)
{
    const int colon = ref.indexOf(QLatin1Char(':'));
    int r1, c1, r2, c2;
    if (colon < 0) {
        if (!parseCellReference(ref, &r1, &c1))
            return false;
        *range = {r1, c1, r1, c1};
        return true;
    }
    if (!parseCellReference(ref.left(colon), &r1, &c1) || !parseCellReference(ref.mid(colon + 1), &r2, &c2))
        return false;
    *range = {qMin(r1, r2), qMin(c1, c2), qMax(r1, r2), qMax(c1, c2)};
    return true;
}

bool isLegalSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\''))
        || name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return false;
    return true;
}

QString legalSheetName(const QString& wanted, const QStringList& taken)
{
    QString base;
    for (QChar c : wanted)
        base += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? QChar(u'_') : c;
    if (base.startsWith(QLatin1Char('\'')))
        base[0] = QLatin1Char('_');
    if (base.endsWith(QLatin1Char('\'')))
        base[base.size() - 1] = QLatin1Char('_');
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    // Cut on a character boundary, never through a surrogate pair.
    auto cut = [](const QString& text, int room) {
        QString out = text.left(room);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
        return out;
    };
    auto isTaken = [&](const QString& name) {
        for (const QString& t : taken)
            if (t.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = cut(base, 31);
    for (int k = 1; isTaken(name); ++k) {
        const QString suffix = QStringLiteral("_%1").arg(k);
        name = cut(base, 31 - int(suffix.size())) + suffix;
    }
    return name;
}

QString renameSheetInFormula(const QString& formula, const QString& oldName, const QString& newName)
{
    const QString replacement = newName.isEmpty() ? QStringLiteral("#REF!")
                                                  : quoteSheetName(newName) + QLatin1Char('!');
    QString out;
    out.reserve(formula.size());
    FormulaScanner scan(formula);
    while (scan.next()) {
        const QStringView piece = scan.piece();
        bool ours = false;
        if (scan.after() == QLatin1Char('!')) {
            if (scan.kind() == FormulaScanner::SheetName && piece.size() >= 2
                && piece.back() == QLatin1Char('\''))
                ours = piece.mid(1, piece.size() - 2)
                           .toString()
                           .replace(QStringLiteral("''"), QStringLiteral("'"))
                           .compare(oldName, Qt::CaseInsensitive)
                    == 0;
            else if (scan.kind() == FormulaScanner::Word && scan.previous() != FormulaScanner::BookPrefix)
                ours = piece.compare(oldName, Qt::CaseInsensitive) == 0; // [1]Name! is another book's sheet
        }
        if (ours) {
            out += replacement;
            scan.skipOne();
        } else {
            out += piece;
        }
    }
    return out;
}

QString renameTableInFormula(const QString& formula, const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty() || !formula.contains(oldName, Qt::CaseInsensitive))
        return formula;
    QString out;
    out.reserve(formula.size() + 8);
    FormulaScanner scan(formula);
    while (scan.next()) {
        const QStringView piece = scan.piece();
        const QChar after = scan.after();
        // A function's name, a sheet's name, or a name in another book (after its !) stays.
        const bool table = scan.kind() == FormulaScanner::Word && after != QLatin1Char('(')
            && after != QLatin1Char('!') && scan.before() != QLatin1Char('!');
        out += table && piece.compare(oldName, Qt::CaseInsensitive) == 0 ? QStringView(newName) : piece;
    }
    return out;
}

QString shiftFormula(const QString& formula, int rowOffset, int columnOffset)
{
    if (rowOffset == 0 && columnOffset == 0)
        return formula;
    QString out;
    out.reserve(formula.size() + 8);
    FormulaScanner scan(formula);
    while (scan.next()) {
        if (scan.kind() != FormulaScanner::Word) {
            out += scan.piece();
            continue;
        }
        const QString word = scan.piece().toString();
        const QChar after = scan.after();
        const bool call = after == QLatin1Char('(') || after == QLatin1Char('!') || after == QLatin1Char('[');
        int r, col;
        if (call || !parseCellReference(word, &r, &col)) {
            out += word;
            continue;
        }
        // Rebuild with the same $ anchors.
        const bool colAbs = word.startsWith(QLatin1Char('$'));
        const int dollarRow = word.indexOf(QLatin1Char('$'), colAbs ? 1 : 0);
        const bool rowAbs = dollarRow > 0;
        const int nr = rowAbs ? r : r + rowOffset;
        const int nc = colAbs ? col : col + columnOffset;
        if (nr < 0 || nc < 0 || nr >= 1048576 || nc >= 16384) {
            out += QStringLiteral("#REF!");
        } else {
            const QString ref = cellReference(nr, nc);
            int k = 0;
            while (k < ref.size() && ref[k].isLetter())
                ++k;
            out += (colAbs ? QStringLiteral("$") : QString()) + ref.left(k)
                + (rowAbs ? QStringLiteral("$") : QString()) + ref.mid(k);
        }
    }
    return out;
}

const Cell* SheetData::find(int row, int column) const
{
    auto it = index.constFind((qint64(row) << 16) | column);
    return it == index.cend() ? nullptr : &cells[*it];
}

pugi::xml_attribute relIdAttribute(const pugi::xml_node& node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        if (colon && std::strcmp(colon + 1, "id") == 0)
            return a;
    }
    return {};
}

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The code of an escape _xHHHH_ starting at `p` (7 units from p to end), or -1.
int escapedCode(const QChar* p, const QChar* end, bool anyX)
{
    if (end - p < 7 || p[0] != QLatin1Char('_') || p[6] != QLatin1Char('_')
        || !(p[1] == QLatin1Char('x') || (anyX && p[1] == QLatin1Char('X'))))
        return -1;
    int code = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hexValue(p[k]);
        if (h < 0)
            return -1;
        code = code * 16 + h;
    }
    return code;
}

// Whether XML 1.0 cannot carry the character as it is in element text (a
// carriage return it can, but readers turn it into a line feed).
bool needsEscape(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF;
}

} // namespace

QString decodeCellText(const QString& stored)
{
    if (!stored.contains(QLatin1String("_x")))
        return stored;
    QString out;
    out.reserve(stored.size());
    const QChar* p = stored.constData();
    const QChar* end = p + stored.size();
    while (p < end) {
        const int code = *p == QLatin1Char('_') ? escapedCode(p, end, false) : -1;
        if (code >= 0) {
            out += QChar(char16_t(code));
            p += 7;
        } else {
            out += *p++;
        }
    }
    return out;
}

QString encodeCellText(const QString& text)
{
    bool plain = true;
    for (QChar c : text)
        if (needsEscape(c.unicode()) || c == QLatin1Char('_'))
            plain = false;
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 16);
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = p->unicode();
        if (needsEscape(u) || (u == u'_' && escapedCode(p, end, true) >= 0))
            out += QStringLiteral("_x%1_")
                       .arg(uint(u), 4, 16, QLatin1Char('0'))
                       .toUpper()
                       .replace(QLatin1String("_X"), QLatin1String("_x"));
        else
            out += *p;
    }
    return out;
}

void readRichText(const pugi::xml_node& node, QString* text, QList<TextRun>* runs, const ThemeColours* theme)
{
    text->clear();
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        const char* ln = localName(c.name());
        if (std::strcmp(ln, "t") == 0) {
            *text += decodeCellText(qstr(c.text().get()));
        } else if (std::strcmp(ln, "r") == 0) {
            TextRun run;
            run.text = decodeCellText(qstr(childLocal(c, "t").text().get()));
            if (pugi::xml_node pr = childLocal(c, "rPr")) {
                run.bold = childLocal(pr, "b") && attrTrue(childLocal(pr, "b"), "val", true);
                run.italic = childLocal(pr, "i") && attrTrue(childLocal(pr, "i"), "val", true);
                run.strike = childLocal(pr, "strike") && attrTrue(childLocal(pr, "strike"), "val", true);
                if (pugi::xml_node u = childLocal(pr, "u"))
                    run.underline = std::strcmp(u.attribute("val").value(), "none") != 0;
                run.size = childLocal(pr, "sz").attribute("val").as_double();
                run.font = qstr(childLocal(pr, "rFont").attribute("val").value());
                run.color = colourText(childLocal(pr, "color"), theme);
            }
            *text += run.text;
            if (runs)
                runs->append(run);
        }
    }
}

// ---------------------------------------------------------------- styles

void Workbook::Styles::index()
{
    xfs.clear();
    fonts.clear();
    fills.clear();
    borders.clear();
    dxfs.clear();
    numFmts.clear();
    const pugi::xml_node root = doc.document_element();
    auto collect = [&](const char* listName, std::vector<pugi::xml_node>& into) {
        for (pugi::xml_node c = childLocal(root, listName).first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // An entry wrapped in markup-compatibility alternatives counts once; its
            // fallback is the form every reader understands.
            if (std::strcmp(localName(c.name()), "AlternateContent") == 0) {
                const pugi::xml_node holder = childLocal(c, "Fallback") ? childLocal(c, "Fallback")
                                                                        : childLocal(c, "Choice");
                pugi::xml_node chosen;
                for (pugi::xml_node k = holder.first_child(); k && !chosen; k = k.next_sibling())
                    if (k.type() == pugi::node_element)
                        chosen = k;
                into.push_back(chosen ? chosen : c);
                continue;
            }
            into.push_back(c);
        }
    };
    collect("cellXfs", xfs);
    collect("fonts", fonts);
    collect("fills", fills);
    collect("borders", borders);
    collect("dxfs", dxfs);
    for (pugi::xml_node c = childLocal(root, "numFmts").first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            numFmts.insert(c.attribute("numFmtId").as_int(), qstr(c.attribute("formatCode").value()));
    formatCache.clear();
}

void Workbook::Styles::buildKeys()
{
    if (keysBuilt)
        return;
    keysBuilt = true;
    auto keysOf = [](const std::vector<pugi::xml_node>& nodes, QHash<QByteArray, int>& keys) {
        for (int i = int(nodes.size()) - 1; i >= 0; --i)
            keys.insert(writeNode(nodes[size_t(i)]), i); // the first of equal entries wins
    };
    keysOf(fonts, fontKeys);
    keysOf(fills, fillKeys);
    keysOf(borders, borderKeys);
    keysOf(xfs, xfKeys);
    keysOf(dxfs, dxfKeys);
    for (auto it = numFmts.cbegin(); it != numFmts.cend(); ++it) {
        if (!numFmtByCode.contains(it.value()))
            numFmtByCode.insert(it.value(), it.key());
        nextNumFmtId = qMax(nextNumFmtId, it.key() + 1);
    }
}

pugi::xml_node Workbook::Styles::list(const char* name)
{
    static const char* const order[] = {"numFmts",      "fonts",   "fills",      "borders",
                                        "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                        "tableStyles",  "colors",  "extLst"};
    pugi::xml_node root = doc.document_element();
    if (pugi::xml_node existing = childLocal(root, name))
        return existing;
    int pos = 0;
    while (std::strcmp(order[pos], name) != 0)
        ++pos;
    // Insert before the first list that comes later in schema order.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        for (int k = pos + 1; k < int(std::size(order)); ++k)
            if (std::strcmp(localName(c.name()), order[k]) == 0) {
                pugi::xml_node made = root.insert_child_before(qualified(root, name).c_str(), c);
                made.append_attribute("count") = 0;
                return made;
            }
    }
    pugi::xml_node made = root.append_child(qualified(root, name).c_str());
    made.append_attribute("count") = 0;
    return made;
}

// ---------------------------------------------------------------- workbook

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

const ThemeColours* Workbook::themeColours() const
{
    if (!m_theme) {
        m_theme = std::make_unique<Theme>();
        m_theme->colours = readThemeColours(m_pkg, m_workbookPart);
    }
    return m_theme->colours ? &*m_theme->colours : nullptr;
}

Workbook& Workbook::operator=(Workbook&&) noexcept = default;

RichCellTables* Workbook::richData() const
{
    if (!m_richData) {
        m_richData = std::make_unique<RichCellTables>();
        m_richData->load(m_pkg, m_workbookPart);
    }
    return m_richData.get();
}

bool Workbook::load(const QByteArray& bytes, EngineError* error, const ZipLimits& limits)
{
    // Everything an earlier load read (parts, sheets, styles, strings, theme) goes.
    *this = Workbook();
    m_workbookDoc = std::make_unique<Doc>();
    if (!m_pkg.load(bytes, error, limits))
        return false;
    m_workbookPart = m_pkg.mainPart(rel::officeDocument);
    if (m_workbookPart.isEmpty() || !m_pkg.has(m_workbookPart))
        return fail(error, ErrorCode::NotWorkbook,
                    QStringLiteral("not a workbook: the workbook part is missing"));
    std::optional<QByteArray> xml = m_pkg.read(m_workbookPart, error);
    if (!xml || !parseXml(*xml, m_workbookDoc->doc, error, m_workbookPart))
        return false;
    const pugi::xml_node root = m_workbookDoc->doc.document_element();
    if (std::strcmp(localName(root.name()), "workbook") != 0)
        return fail(error, ErrorCode::NotWorkbook,
                    QStringLiteral("not a workbook: %1 holds no workbook").arg(m_workbookPart));
    m_date1904 = attrTrue(childLocal(root, "workbookPr"), "date1904");

    const QList<Relationship> rels = m_pkg.relationships(m_workbookPart);
    QHash<QString, Relationship> byId;
    for (const Relationship& r : rels) {
        byId.insert(r.id, r);
        if (r.external)
            continue;
        if (r.type.endsWith(QLatin1String("/styles")))
            m_stylesPart = m_pkg.resolve(m_workbookPart, r);
        else if (r.type.endsWith(QLatin1String("/sharedStrings")))
            m_stringsPart = m_pkg.resolve(m_workbookPart, r);
    }
    if (!m_stylesPart.isEmpty() && !m_pkg.has(m_stylesPart))
        m_stylesPart.clear();
    if (!m_stringsPart.isEmpty() && !m_pkg.has(m_stringsPart))
        m_stringsPart.clear();

    QSet<QString> names;
    for (pugi::xml_node s = childLocal(childLocal(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (std::strcmp(localName(s.name()), "sheet") != 0)
            continue;
        SheetInfo info;
        info.name = qstr(s.attribute("name").value());
        info.sheetId = s.attribute("sheetId").as_llong();
        const char* state = s.attribute("state").value();
        info.state = std::strcmp(state, "hidden") == 0 ? SheetState::Hidden
            : std::strcmp(state, "veryHidden") == 0    ? SheetState::VeryHidden
                                                       : SheetState::Visible;
        info.relId = qstr(relIdAttribute(s).value());
        auto it = byId.constFind(info.relId);
        if (it == byId.cend() || it->external)
            return fail(error, ErrorCode::MissingPart,
                        QStringLiteral("broken workbook: sheet \"%1\" has no relationship %2")
                            .arg(info.name, info.relId),
                        info.name);
        info.part = m_pkg.resolve(m_workbookPart, *it);
        if (!m_pkg.has(info.part))
            return fail(error, ErrorCode::MissingPart,
                        QStringLiteral("broken workbook: part %1 of sheet \"%2\" is missing")
                            .arg(info.part, info.name),
                        info.name);
        if (info.name.isEmpty())
            return fail(error, ErrorCode::BadSheetName,
                        QStringLiteral("broken workbook: a sheet without a name"));
        if (names.contains(info.name.toLower()))
            return fail(error, ErrorCode::DuplicateSheetName,
                        QStringLiteral("broken workbook: repeated sheet name \"%1\"").arg(info.name),
                        info.name);
        names.insert(info.name.toLower());
        m_sheets.append(info);
    }
    if (m_sheets.isEmpty())
        return fail(error, ErrorCode::NoSheets, QStringLiteral("the workbook has no sheets"));
    return true;
}

QStringList Workbook::sheetNames() const
{
    QStringList out;
    for (const SheetInfo& s : m_sheets)
        out.append(s.name);
    return out;
}

int Workbook::indexOf(const QString& name, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name.compare(name, cs) == 0)
            return i;
    return -1;
}

bool Workbook::loadStyles(EngineError* error) const
{
    if (m_styles)
        return true;
    auto styles = std::make_unique<Styles>();
    if (!m_stylesPart.isEmpty()) {
        std::optional<QByteArray> xml = m_pkg.read(m_stylesPart, error);
        if (!xml || !parseXml(*xml, styles->doc, error, m_stylesPart))
            return false;
    } else {
        const char minimal[] =
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
            "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
            "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
            "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
            "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
            "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "</styleSheet>";
        styles->doc.load_string(minimal);
    }
    styles->index();
    m_styles = std::move(styles);
    return true;
}

bool Workbook::loadStrings(EngineError* error) const
{
    if (m_strings)
        return true;
    auto strings = std::make_unique<Strings>();
    if (!m_stringsPart.isEmpty()) {
        std::optional<QByteArray> xml = m_pkg.read(m_stringsPart, error);
        if (!xml || !parseXml(*xml, strings->doc, error, m_stringsPart))
            return false;
        for (pugi::xml_node si = strings->doc.document_element().first_child(); si; si = si.next_sibling())
            if (si.type() == pugi::node_element && std::strcmp(localName(si.name()), "si") == 0)
                strings->items.push_back(si);
    }
    m_strings = std::move(strings);
    return true;
}

bool Workbook::ensureStrings(EngineError* error)
{
    if (!loadStrings(error))
        return false;
    if (m_stringsPart.isEmpty()) {
        m_stringsPart = m_pkg.freshName(QStringLiteral("xl/sharedStrings%1.xml"));
        if (m_stringsPart == QLatin1String("xl/sharedStrings1.xml")
            && !m_pkg.has(QStringLiteral("xl/sharedStrings.xml")))
            m_stringsPart = QStringLiteral("xl/sharedStrings.xml");
        pugi::xml_node root = m_strings->doc.append_child("sst");
        root.append_attribute("xmlns") = kMainNs;
        root.append_attribute("count") = 0;
        root.append_attribute("uniqueCount") = 0;
        m_pkg.write(
            m_stringsPart, QByteArray(),
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"));
        m_pkg.addRelationship(m_workbookPart, QString::fromLatin1(rel::sharedStrings), m_stringsPart);
        m_strings->changed = true;
    }
    return true;
}

CellFormat Workbook::cellFormat(int styleIndex) const
{
    CellFormat f;
    f.numberFormat = QStringLiteral("General");
    if (!loadStyles(nullptr))
        return f;
    auto cached = m_styles->formatCache.constFind(styleIndex);
    if (cached != m_styles->formatCache.cend())
        return *cached;
    if (styleIndex >= 0 && size_t(styleIndex) < m_styles->xfs.size()) {
        const pugi::xml_node xf = m_styles->xfs[size_t(styleIndex)];
        f.numberFormatId = xf.attribute("numFmtId").as_int();
        const QString custom = m_styles->numFmts.value(f.numberFormatId);
        f.numberFormat = custom.isEmpty() ? builtinNumberFormat(f.numberFormatId) : custom;
        if (f.numberFormat.isEmpty())
            f.numberFormat = QStringLiteral("General");
        f.isDate = isDateFormat(f.numberFormatId, custom);
        const size_t fontId = xf.attribute("fontId").as_uint();
        if (fontId < m_styles->fonts.size()) {
            const pugi::xml_node font = m_styles->fonts[fontId];
            f.font.name = qstr(childLocal(font, "name").attribute("val").value());
            if (pugi::xml_node sz = childLocal(font, "sz"))
                f.font.size = sz.attribute("val").as_double();
            f.font.bold = childLocal(font, "b") && attrTrue(childLocal(font, "b"), "val", true);
            f.font.italic = childLocal(font, "i") && attrTrue(childLocal(font, "i"), "val", true);
            f.font.strike = childLocal(font, "strike") && attrTrue(childLocal(font, "strike"), "val", true);
            if (pugi::xml_node u = childLocal(font, "u"))
                f.font.underline = std::strcmp(u.attribute("val").value(), "none") != 0;
            f.font.color = colourText(childLocal(font, "color"), themeColours());
        }
        const size_t fillId = xf.attribute("fillId").as_uint();
        if (fillId < m_styles->fills.size()) {
            const pugi::xml_node pattern = childLocal(m_styles->fills[fillId], "patternFill");
            if (std::strcmp(pattern.attribute("patternType").value(), "solid") == 0)
                f.fillColor = colourText(childLocal(pattern, "fgColor"), themeColours());
        }
        const size_t borderId = xf.attribute("borderId").as_uint();
        if (borderId < m_styles->borders.size()) {
            const char* sides[4] = {"left", "right", "top", "bottom"};
            for (int k = 0; k < 4; ++k) {
                pugi::xml_node side = childLocal(m_styles->borders[borderId], sides[k]);
                if (!side) // older files write start/end
                    side = childLocal(m_styles->borders[borderId],
                                      k == 0       ? "start"
                                          : k == 1 ? "end"
                                                   : sides[k]);
                f.hasBorder[k] = side && std::strlen(side.attribute("style").value()) > 0
                    && std::strcmp(side.attribute("style").value(), "none") != 0;
            }
        }
        if (pugi::xml_node al = childLocal(xf, "alignment")) {
            f.horizontal = qstr(al.attribute("horizontal").value());
            f.vertical = qstr(al.attribute("vertical").value());
            f.wrapText = attrTrue(al, "wrapText");
        }
    }
    m_styles->formatCache.insert(styleIndex, f);
    return f;
}

std::optional<SheetData> Workbook::readSheet(int index, EngineError* error) const
{
    if (index < 0 || index >= m_sheets.size()) {
        fail(error, ErrorCode::NoSuchSheet, QStringLiteral("no sheet %1").arg(index));
        return std::nullopt;
    }
    if (!loadStyles(error) || !loadStrings(error))
        return std::nullopt;
    const ThemeColours* theme = themeColours();
    const SheetInfo& info = m_sheets[index];
    std::optional<QByteArray> xml = m_pkg.read(info.part, error);
    if (!xml) {
        failOnSheet(error, info);
        return std::nullopt;
    }
    pugi::xml_document doc;
    if (!parseXml(*xml, doc, error, info.part)) {
        fail(error, ErrorCode::DamagedSheet, error ? error->detail : QString(), info.name);
        return std::nullopt;
    }
    xml.reset();
    const pugi::xml_node root = doc.document_element();

    SheetData data;
    data.name = info.name;
    if (pugi::xml_node fmt = childLocal(root, "sheetFormatPr")) {
        if (fmt.attribute("defaultRowHeight"))
            data.defaultRowHeight = fmt.attribute("defaultRowHeight").as_double();
        data.defaultColumnWidth = fmt.attribute("defaultColWidth").as_double();
    }
    for (pugi::xml_node col = childLocal(childLocal(root, "cols"), "col"); col; col = col.next_sibling()) {
        ColumnInfo c;
        c.first = qBound(1, col.attribute("min").as_int(), 16384) - 1;
        c.last = qBound(c.first + 1, col.attribute("max").as_int(), 16384) - 1;
        c.width = col.attribute("width").as_double();
        c.hidden = attrTrue(col, "hidden");
        c.outlineLevel = col.attribute("outlineLevel").as_int();
        c.style = col.attribute("style") ? col.attribute("style").as_int() : -1;
        data.columns.append(c);
    }
    for (pugi::xml_node m = childLocal(childLocal(root, "mergeCells"), "mergeCell"); m;
         m = m.next_sibling()) {
        CellRange r;
        if (parseRangeReference(qstr(m.attribute("ref").value()), &r))
            data.merges.append(r);
    }

    struct SharedMaster {
        int row, column;
        QString formula;
    };
    QHash<int, SharedMaster> shared;
    // Each shared string is decoded once; the cells that use it share its text
    // (implicitly shared QString and QList). A sheet whose many cells all name one
    // large string costs that string once, not once per cell.
    std::vector<int> firstUse(m_strings->items.size(), -1); // string -> position in cells
    int nextRow = 0;
    for (pugi::xml_node row = childLocal(childLocal(root, "sheetData"), "row"); row;
         row = row.next_sibling()) {
        if (row.type() != pugi::node_element)
            continue;
        int r = row.attribute("r") ? row.attribute("r").as_int() - 1 : nextRow;
        if (r < 0 || r >= 1048576)
            r = nextRow;
        nextRow = r + 1;
        if (row.attribute("ht") || attrTrue(row, "hidden") || row.attribute("outlineLevel")
            || row.attribute("s")) {
            RowInfo ri;
            ri.row = r;
            ri.height = row.attribute("ht").as_double();
            ri.customHeight = attrTrue(row, "customHeight");
            ri.hidden = attrTrue(row, "hidden");
            ri.outlineLevel = row.attribute("outlineLevel").as_int();
            ri.style = attrTrue(row, "customFormat") ? row.attribute("s").as_int() : -1;
            data.rows.append(ri);
        }
        int nextCol = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || std::strcmp(localName(c.name()), "c") != 0)
                continue;
            Cell cell;
            cell.row = r;
            int rr, cc;
            if (c.attribute("r") && parseCellReference(qstr(c.attribute("r").value()), &rr, &cc))
                cell.column = cc;
            else
                cell.column = nextCol;
            nextCol = cell.column + 1;
            cell.style = c.attribute("s").as_int();
            const char* t = c.attribute("t").value();
            const pugi::xml_node v = childLocal(c, "v");
            const char* vtext = v.text().get();
            CellValue& value = cell.value;
            if (pugi::xml_node f = childLocal(c, "f")) {
                value.formula = qstr(f.text().get());
                const char* ft = f.attribute("t").value();
                if (std::strcmp(ft, "shared") == 0) {
                    value.isSharedFormula = true;
                    const int si = f.attribute("si").as_int();
                    if (!value.formula.isEmpty())
                        shared.insert(si, {cell.row, cell.column, value.formula});
                    else if (auto it = shared.constFind(si); it != shared.cend())
                        value.formula = shiftFormula(it->formula, cell.row - it->row,
                                                     cell.column - it->column);
                } else if (std::strcmp(ft, "array") == 0) {
                    value.isArrayFormula = true;
                }
            }
            if (std::strcmp(t, "s") == 0) {
                const size_t idx = size_t(qMax(0ll, v.text().as_llong(-1)));
                if (v && idx < m_strings->items.size()) {
                    value.type = CellValue::Type::Text;
                    if (const int first = firstUse[idx]; first >= 0) {
                        value.text = data.cells[first].value.text;
                        value.runs = data.cells[first].value.runs;
                    } else {
                        readRichText(m_strings->items[idx], &value.text, &value.runs, theme);
                        firstUse[idx] = int(data.cells.size());
                    }
                }
            } else if (std::strcmp(t, "inlineStr") == 0) {
                value.type = CellValue::Type::Text;
                readRichText(childLocal(c, "is"), &value.text, &value.runs, theme);
            } else if (std::strcmp(t, "str") == 0) {
                if (v) {
                    value.type = CellValue::Type::Text;
                    value.text = decodeCellText(qstr(vtext));
                }
            } else if (std::strcmp(t, "b") == 0) {
                if (v) {
                    value.type = CellValue::Type::Boolean;
                    value.boolean = std::strcmp(vtext, "1") == 0 || std::strcmp(vtext, "true") == 0;
                    value.number = value.boolean ? 1 : 0;
                }
            } else if (std::strcmp(t, "e") == 0) {
                if (v) {
                    value.type = CellValue::Type::Error;
                    value.text = qstr(vtext);
                }
            } else if (std::strcmp(t, "d") == 0) {
                QDateTime when = QDateTime::fromString(qstr(vtext), Qt::ISODateWithMs);
                if (when.isValid()) {
                    when.setTimeSpec(Qt::UTC);
                    value.type = CellValue::Type::Date;
                    value.dateTime = when;
                    value.number = dateTimeToSerial(when, m_date1904);
                }
            } else if (v && std::strlen(vtext) > 0) {
                bool ok = false;
                const double d = qstr(vtext).trimmed().toDouble(&ok);
                if (ok) {
                    value.type = CellValue::Type::Number;
                    value.number = d;
                    if (cellFormat(cell.style).isDate) {
                        if (std::optional<QDateTime> when = serialToDateTime(d, m_date1904)) {
                            value.type = CellValue::Type::Date;
                            value.dateTime = *when;
                        }
                    }
                }
            }
            data.rowCount = qMax(data.rowCount, cell.row + 1);
            data.columnCount = qMax(data.columnCount, cell.column + 1);
            data.index.insert((qint64(cell.row) << 16) | cell.column, int(data.cells.size()));
            data.cells.append(std::move(cell));
        }
    }
    return data;
}

QString Workbook::relPrefix() const
{
    const pugi::xml_node root = m_workbookDoc->doc.document_element();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        if (std::strncmp(a.name(), "xmlns:", 6) == 0
            && (std::strcmp(a.value(), kRelNs) == 0 || std::strcmp(a.value(), kStrictRelNs) == 0))
            return qstr(a.name() + 6);
    return QString();
}

bool Workbook::keepOnlySheet(int index, EngineError* error)
{
    if (index < 0 || index >= m_sheets.size())
        return fail(error, ErrorCode::NoSuchSheet, QStringLiteral("no sheet %1").arg(index));
    pugi::xml_node root = m_workbookDoc->doc.document_element();
    const SheetInfo keep = m_sheets[index];
    QStringList removedNames;
    QSet<QString> removedIds;
    for (int i = 0; i < m_sheets.size(); ++i)
        if (i != index) {
            removedNames.append(m_sheets[i].name);
            removedIds.insert(m_sheets[i].relId);
        }

    pugi::xml_node sheets = childLocal(root, "sheets");
    for (pugi::xml_node s = sheets.first_child(); s;) {
        pugi::xml_node next = s.next_sibling();
        if (s.type() == pugi::node_element) {
            if (removedIds.contains(qstr(relIdAttribute(s).value())))
                sheets.remove_child(s);
            else
                s.remove_attribute("state"); // the one sheet left must show
        }
        s = next;
    }

    // Names local to removed sheets go; the kept sheet's move to position 0. Global
    // names that point into removed sheets become #REF!, as when a sheet is deleted.
    if (pugi::xml_node names = childLocal(root, "definedNames")) {
        for (pugi::xml_node n = names.first_child(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (n.type() == pugi::node_element) {
                if (pugi::xml_attribute local = n.attribute("localSheetId")) {
                    if (local.as_int() != index) {
                        names.remove_child(n);
                        n = next;
                        continue;
                    }
                    local = 0;
                }
                QString text = qstr(n.text().get());
                const QString before = text;
                for (const QString& gone : std::as_const(removedNames))
                    text = renameSheetInFormula(text, gone, QString());
                if (text != before)
                    n.text().set(text.toUtf8().constData());
            }
            n = next;
        }
        if (!names.first_child())
            root.remove_child(names);
    }
    for (pugi::xml_node v = childLocal(childLocal(root, "bookViews"), "workbookView"); v;
         v = v.next_sibling()) {
        if (v.attribute("activeTab"))
            v.attribute("activeTab") = 0;
        if (v.attribute("firstSheet"))
            v.attribute("firstSheet") = 0;
    }
    // Per-user views name sheets by id; they would point at sheets that are gone.
    if (pugi::xml_node custom = childLocal(root, "customWorkbookViews"))
        root.remove_child(custom);

    QList<Relationship> rels = m_pkg.relationships(m_workbookPart);
    for (int i = rels.size() - 1; i >= 0; --i) {
        if (removedIds.contains(rels[i].id) || rels[i].type.endsWith(QLatin1String("/calcChain")))
            rels.removeAt(i);
    }
    m_pkg.setRelationships(m_workbookPart, rels);
    dropUnusedPivotCaches(keep.part);
    m_pkg.dropUnreachable();
    // The kept sheet is read once to be sure it is sound, and its text is all
    // the shared strings the file keeps.
    if (!keepOwnStrings(keep, error))
        return false;

    SheetInfo kept = keep;
    kept.state = SheetState::Visible;
    m_sheets = {kept};
    m_workbookChanged = true;
    return true;
}

// Pivot caches serve the pivot tables of the sheets; the ones no pivot table of the
// sheet left (`sheetPart`) uses go, with their records.
void Workbook::dropUnusedPivotCaches(const QString& sheetPart)
{
    QSet<QString> used;
    for (const Relationship& r : m_pkg.relationships(sheetPart)) {
        if (r.external || !r.type.endsWith(QLatin1String("/pivotTable")))
            continue;
        const QString table = m_pkg.resolve(sheetPart, r);
        for (const Relationship& c : m_pkg.relationships(table))
            if (!c.external && c.type.endsWith(QLatin1String("/pivotCacheDefinition")))
                used.insert(m_pkg.resolve(table, c));
    }
    QList<Relationship> rels = m_pkg.relationships(m_workbookPart);
    QSet<QString> goneIds;
    for (int i = rels.size() - 1; i >= 0; --i) {
        if (rels[i].external || !rels[i].type.endsWith(QLatin1String("/pivotCacheDefinition")))
            continue;
        if (!used.contains(m_pkg.resolve(m_workbookPart, rels[i]))) {
            goneIds.insert(rels[i].id);
            rels.removeAt(i);
        }
    }
    if (goneIds.isEmpty())
        return;
    m_pkg.setRelationships(m_workbookPart, rels);
    pugi::xml_node root = m_workbookDoc->doc.document_element();
    if (pugi::xml_node caches = childLocal(root, "pivotCaches")) {
        for (pugi::xml_node c = caches.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_element && goneIds.contains(qstr(relIdAttribute(c).value())))
                caches.remove_child(c);
            c = next;
        }
        if (!caches.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
            root.remove_child(caches);
    }
    m_workbookChanged = true;
}

// Checks the kept sheet and rebuilds the shared strings from the ones it uses, so
// a sheet handed round carries no text of the sheets removed.
//
// The usual road reads the sheet once, noting where each string index stands in
// its bytes; the strings keep their order, so no index grows and the new numbers
// are written over the old ones in the same buffer: no second copy of the sheet,
// no tree written out. Sheets the bytes cannot be patched for (indices that lead
// nowhere, indices written with entities or split by comments, rows that only
// parse as one tree, cell metadata to renumber) take the tree road: rewritten as
// they are read, strings in the order of first use.
namespace {

// Where a sheet's shared-string indices stand in its bytes, when each is plain
// digits there: what the in-place road needs.
struct StringIndexPlaces {
    struct Place {
        qsizetype offset; // of the index's digits in the sheet XML
        int length;
        int index;
    };
    std::vector<Place> places;
    std::vector<char> used; // per string of the table
    qint64 refs = 0;
};

enum class IndexScan { Plain, NeedsTree, Damaged };

// Plain rows' string indices, noted where they stand (from the block's start).
struct IndexPlaces {
    const char* begin;
    size_t count; // strings in the table
    std::vector<StringIndexPlaces::Place>* places;

    bool row(const char*, const char*, const char*) { return true; }
    bool cell(const char*, const char*, const char*, bool) { return true; }
    bool sharedIndex(const char* from, const char* to, int index)
    {
        if (size_t(index) >= count)
            return false; // an index that leads nowhere: the parser's road decides
        places->push_back({from - begin, int(to - from), index});
        return true;
    }
};

// Reads the sheet once, in blocks of rows, noting where each string index stands.
// NeedsTree when an index leads nowhere or its text is not the bytes (entities,
// CDATA, a comment inside), or the rows only parse as one tree.
IndexScan findStringIndices(const QByteArray& bytes, size_t count, const QString& part,
                            StringIndexPlaces* found, EngineError* why)
{
    bool tree = false;
    SheetBlockOrigin origin;
    const auto restart = [&] {
        found->places.clear();
        found->used.assign(count, 0);
        found->refs = 0;
    };
    restart();
    const SheetXmlEdit collect = [&](pugi::xml_node parent, EngineError*) {
        if (tree || !origin.base) {
            tree = true;
            return true;
        }
        for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling())
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || std::strcmp(c.attribute("t").value(), "s") != 0)
                    continue;
                const pugi::xml_node v = childLocal(c, "v");
                if (!v)
                    continue;
                const pugi::xml_node text = v.first_child();
                const long long idx = v.text().as_llong(-1);
                if (idx < 0 || size_t(idx) >= count || text.type() != pugi::node_pcdata
                    || text.next_sibling()) {
                    tree = true;
                    return true;
                }
                const char* digits = text.value();
                const size_t length = std::strlen(digits);
                const qsizetype at = digits - origin.base + origin.offset;
                if (length == 0 || at < 0 || at + qsizetype(length) >= bytes.size()
                    || std::memcmp(bytes.constData() + at, digits, length) != 0
                    || bytes[at + qsizetype(length)] != '<') {
                    tree = true; // the text is not the bytes (entities, CDATA)
                    return true;
                }
                found->places.push_back({at, int(length), int(idx)});
                found->used[size_t(idx)] = 1;
                ++found->refs;
            }
        return true;
    };
    std::vector<StringIndexPlaces::Place> plain;
    const SheetBlockLook look = [&](const char* begin, const char* end, qsizetype offset, QByteArray*) {
        if (tree)
            return false;
        plain.clear();
        IndexPlaces places{begin, count, &plain};
        if (!readPlainRows(begin, end, places))
            return false;
        for (StringIndexPlaces::Place p : plain) {
            p.offset += offset;
            found->places.push_back(p);
            found->used[size_t(p.index)] = 1;
        }
        found->refs += qint64(plain.size());
        return true;
    };
    found->places.reserve(size_t(bytes.size() / 128));
    if (!rewriteSheetXml(bytes, {}, collect, nullptr, why, part, restart, kRowBlockBytes, &origin, look))
        return IndexScan::Damaged;
    return tree ? IndexScan::NeedsTree : IndexScan::Plain;
}

// The strings in use, in their old order (`order`, old positions), and each one's
// new number (`rank`, -1 for a string not used).
void numberUsedStrings(const std::vector<char>& used, std::vector<int>* rank, std::vector<size_t>* order)
{
    rank->assign(used.size(), -1);
    order->clear();
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) {
            (*rank)[i] = int(order->size());
            order->push_back(i);
        }
}

// The sheet with each index written over by its new number. A rank is never above
// the index it replaces, so the text only shrinks and is rewritten front to back
// in the same buffer.
QByteArray writeNewIndices(QByteArray patched, const std::vector<StringIndexPlaces::Place>& places,
                           const std::vector<int>& rank)
{
    char* d = patched.data();
    qsizetype read = 0, write = 0;
    for (const StringIndexPlaces::Place& p : places) {
        std::memmove(d + write, d + read, size_t(p.offset - read));
        write += p.offset - read;
        // A rank is never longer than the index it replaces.
        write = std::to_chars(d + write, d + p.offset + p.length, rank[size_t(p.index)]).ptr - d;
        read = p.offset + p.length;
    }
    std::memmove(d + write, d + read, size_t(patched.size() - read));
    write += patched.size() - read;
    patched.truncate(write);
    return patched;
}

} // namespace

void Workbook::replaceStrings(const std::vector<size_t>& order, qint64 refs)
{
    // An entry kBlankString becomes an empty item: it keeps the numbers of the
    // entries after it without carrying any text.
    auto strings = std::make_unique<Strings>();
    const pugi::xml_node oldRoot = m_strings->doc.document_element();
    for (pugi::xml_node n = m_strings->doc.first_child(); n; n = n.next_sibling())
        if (n != oldRoot)
            strings->doc.append_copy(n);
    pugi::xml_node root = strings->doc.append_child(oldRoot.name());
    for (pugi::xml_attribute a = oldRoot.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), "count") != 0 && std::strcmp(a.name(), "uniqueCount") != 0)
            root.append_copy(a);
    root.append_attribute("count") = refs;
    root.append_attribute("uniqueCount") = (long long)order.size();
    const char* colon = std::strchr(oldRoot.name(), ':');
    const std::string prefix = colon ? std::string(oldRoot.name(), colon + 1) : std::string();
    for (size_t old : order) {
        if (old != kBlankString) {
            strings->items.push_back(root.append_copy(m_strings->items[old]));
            continue;
        }
        // Named with the table's own prefix, as its other items are.
        pugi::xml_node si = root.append_child((prefix + "si").c_str());
        si.append_child((prefix + "t").c_str());
        strings->items.push_back(si);
    }
    strings->changed = true;
    m_strings = std::move(strings);
}

std::optional<bool> Workbook::keepOwnStringsInPlace(const SheetInfo& sheet, std::optional<QByteArray>& xml,
                                                    EngineError* error)
{
    const size_t count = m_strings->items.size();
    StringIndexPlaces found;
    EngineError why;
    switch (findStringIndices(*xml, count, sheet.part, &found, &why)) {
    case IndexScan::Damaged:
        return fail(error, ErrorCode::DamagedSheet, why.detail, sheet.name);
    case IndexScan::NeedsTree:
        return std::nullopt;
    case IndexScan::Plain:
        break;
    }
    std::vector<int> rank;
    std::vector<size_t> order;
    numberUsedStrings(found.used, &rank, &order);
    if (order.size() == count)
        return true; // every string is the sheet's own, where it was
    // When the sheet uses a good part of the table (at least a quarter of its
    // entries), every index stays where it is and the strings the sheet does not
    // use become empty items: the sheet's bytes are then left as they are, and
    // the package writes its stored compressed entry again instead of deflating
    // the sheet anew. With a table much bigger than the sheet's use, those empty
    // items would outweigh the saving (a million strings for a sheet using ten),
    // so the strings are numbered again in order of first use.
    if (order.size() * 4 >= count) {
        std::vector<size_t> blanked(count, kBlankString);
        for (size_t old : order)
            blanked[old] = old;
        replaceStrings(blanked, found.refs);
        return true;
    }
    bool moved = false;
    for (const StringIndexPlaces::Place& p : found.places)
        moved = moved || rank[size_t(p.index)] != p.index;
    if (moved) {
        QByteArray bytes = std::move(*xml);
        xml.reset();
        m_pkg.write(sheet.part, writeNewIndices(std::move(bytes), found.places, rank));
    }
    if (moved || order.size() != count)
        replaceStrings(order, found.refs);
    return true;
}

namespace {

// The tree road's renumbering of one sheet's cells: shared-string indices in the
// order of first use, cell metadata (cm, vm) through the copier of the kept tables.
struct CellRenumbering {
    bool haveStrings = false;
    size_t count = 0; // strings in the table
    CellMetadataCopier* metadata = nullptr;
    bool havePictureIds = false;

    std::vector<int> mapped; // per old index, its new number or -1
    std::vector<size_t> order; // old positions, in the order of first use
    qint64 refs = 0;
    bool moved = false; // a string index changed
    bool metadataMoved = false;

    void restart()
    {
        mapped.assign(count, -1);
        order.clear();
        refs = 0;
        moved = false;
    }

    void renumberMetadata(pugi::xml_node c)
    {
        for (const char* name : {"cm", "vm"}) {
            pugi::xml_attribute a = c.attribute(name);
            if (!a)
                continue;
            const int to = name[0] == 'c' ? metadata->cell(a.as_int()) : metadata->value(a.as_int());
            if (to != a.as_int()) {
                metadataMoved = true;
                if (to > 0)
                    a = to;
                else
                    c.remove_attribute(a);
            }
        }
        if (havePictureIds)
            if (pugi::xml_node f = childLocal(c, "f"); f && std::strstr(f.text().get(), "DISPIMG(")) {
                QString text = qstr(f.text().get());
                metadata->rewriteDispImg(&text); // a split keeps the ids: nothing clashes
            }
    }

    void renumberString(pugi::xml_node c)
    {
        pugi::xml_node v = childLocal(c, "v");
        if (!v)
            return;
        const long long idx = v.text().as_llong(-1);
        if (idx < 0 || size_t(idx) >= count) { // a dangling index: the cell stays, empty
            c.remove_child(v);
            c.remove_attribute("t");
            moved = true;
            return;
        }
        int& to = mapped[size_t(idx)];
        if (to < 0) {
            to = int(order.size());
            order.push_back(size_t(idx));
        }
        if (to != idx) {
            v.text() = to;
            moved = true;
        }
        ++refs;
    }

    void renumberRows(pugi::xml_node parent)
    {
        for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling())
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                if (metadata)
                    renumberMetadata(c);
                if (haveStrings && std::strcmp(c.attribute("t").value(), "s") == 0)
                    renumberString(c);
            }
    }
};

} // namespace

void Workbook::keepOnlyRichData(std::unique_ptr<RichCellTables> kept)
{
    kept->flush(m_pkg, m_workbookPart, true);
    m_richData = std::move(kept);
    // The rebuilt values name no array or property bag (a sheet whose cells
    // do keeps the whole tables): those tables would only carry the other
    // sheets' values along.
    static const QStringList notCarried = {QStringLiteral("rdArray"),
                                           QStringLiteral("rdSupportingPropertyBag"),
                                           QStringLiteral("rdSupportingPropertyBagStructure")};
    QList<Relationship> rels = m_pkg.relationships(m_workbookPart);
    const qsizetype before = rels.size();
    rels.removeIf([](const Relationship& r) {
        return notCarried.contains(r.type.section(QLatin1Char('/'), -1), Qt::CaseInsensitive);
    });
    if (rels.size() != before)
        m_pkg.setRelationships(m_workbookPart, rels);
    m_pkg.dropUnreachable(); // pictures of the other sheets
}

bool Workbook::keepOwnStringsInTree(const SheetInfo& sheet, std::optional<QByteArray>& xml,
                                    EngineError* error)
{
    // Cell metadata and in-cell pictures are rebuilt the same way: the entries the
    // sheet's cells use, renumbered in the order of first use.
    RichCellTables* rich = richData();
    const bool haveMetadata = !rich->isEmpty();
    std::unique_ptr<RichCellTables> keptRich;
    std::optional<CellMetadataCopier> metadata;
    if (haveMetadata) {
        keptRich = std::make_unique<RichCellTables>();
        keptRich->startEmptyLike(*rich);
        metadata.emplace(m_pkg, *rich, m_pkg, *keptRich, m_workbookPart,
                         [](const QString& media) { return media; });
    }
    CellRenumbering cells;
    cells.haveStrings = !m_stringsPart.isEmpty();
    if (cells.haveStrings && !loadStrings(error))
        return false;
    cells.count = cells.haveStrings ? m_strings->items.size() : 0;
    cells.metadata = metadata ? &*metadata : nullptr;
    cells.havePictureIds = haveMetadata && !rich->pictures.isEmpty();
    cells.restart();
    const auto restart = [&] { cells.restart(); };
    const SheetXmlEdit remap = [&](pugi::xml_node parent, EngineError*) {
        cells.renumberRows(parent);
        return true;
    };
    QByteArray written;
    EngineError why;
    const bool edit = cells.haveStrings || haveMetadata;
    if (!rewriteSheetXml(*xml, {}, edit ? remap : SheetXmlEdit(), edit ? &written : nullptr, &why, sheet.part,
                         restart))
        return fail(error, ErrorCode::DamagedSheet, why.detail, sheet.name);
    // A cell naming an entry the rebuild cannot carry (an array, a property bag,
    // a cube function) would lose it: the sheet then keeps the whole
    // tables, with their parts and media, and its cells keep their numbers.
    const bool keepWholeTables = metadata && metadata->metUncarriedKind();
    if (keepWholeTables) {
        cells.metadata = nullptr;
        metadata.reset();
        keptRich.reset();
        cells.metadataMoved = false;
        written = QByteArray();
        if (cells.haveStrings && !rewriteSheetXml(*xml, {}, remap, &written, &why, sheet.part, restart))
            return fail(error, ErrorCode::DamagedSheet, why.detail, sheet.name);
    }
    xml.reset();
    if (cells.moved || cells.metadataMoved)
        m_pkg.write(sheet.part, written);
    written = QByteArray();
    if (haveMetadata && !keepWholeTables) {
        cells.metadata = nullptr;
        metadata.reset();
        keepOnlyRichData(std::move(keptRich));
    }
    if (!cells.haveStrings || (!cells.moved && cells.order.size() == cells.count))
        return true; // every string is the sheet's own, where it was
    replaceStrings(cells.order, cells.refs);
    return true;
}

bool Workbook::keepOwnStrings(const SheetInfo& sheet, EngineError* error)
{
    std::optional<QByteArray> xml = m_pkg.read(sheet.part, error);
    if (!xml)
        return failOnSheet(error, sheet);
    if (!m_stringsPart.isEmpty() && richData()->isEmpty()) {
        if (!loadStrings(error))
            return false;
        if (std::optional<bool> done = keepOwnStringsInPlace(sheet, xml, error))
            return *done;
    }
    return keepOwnStringsInTree(sheet, xml, error);
}

std::optional<QByteArray> Workbook::save(EngineError* error)
{
    if (m_workbookChanged) {
        m_pkg.write(m_workbookPart, writeXml(m_workbookDoc->doc));
        m_workbookChanged = false;
    }
    if (m_styles && m_styles->changed) {
        if (m_stylesPart.isEmpty()) {
            m_stylesPart = QStringLiteral("xl/styles.xml");
            m_pkg.addRelationship(m_workbookPart, QString::fromLatin1(rel::styles), m_stylesPart);
        }
        m_pkg.write(m_stylesPart, writeXml(m_styles->doc),
                    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
        m_styles->changed = false;
    }
    if (m_strings && m_strings->changed) {
        pugi::xml_node root = m_strings->doc.document_element();
        const qint64 unique = qint64(m_strings->items.size());
        if (!root.attribute("uniqueCount"))
            root.append_attribute("uniqueCount");
        root.attribute("uniqueCount") = unique;
        if (root.attribute("count").as_llong() < unique)
            root.attribute("count") = unique;
        m_pkg.write(m_stringsPart, writeXml(m_strings->doc));
        m_strings->changed = false;
    }
    if (m_richData)
        m_richData->flush(m_pkg, m_workbookPart);
    // Parts rewritten here (sheets copied row by row above all) are compressed at
    // level 4: on sheet XML about twice as fast as the usual 6, for a file about a
    // tenth larger. Parts left alone keep their stored bytes.
    return m_pkg.save(error, kSaveLevel);
}

bool Workbook::keepCompressed(const QString& part, const QByteArray& data, const ZipRawEntry& entry)
{
    const std::optional<QByteArray> now = m_pkg.has(part) ? m_pkg.read(part, nullptr) : std::nullopt;
    if (!now || now->constData() != data.constData() || now->size() != data.size())
        return false;
    m_pkg.writeCompressed(part, entry);
    return true;
}

} // namespace ooxml

namespace ooxml {

bool Workbook::load(const QByteArray& bytes, QString* error, const ZipLimits& limits)
{
    EngineError e;
    const bool ok = load(bytes, error ? &e : nullptr, limits);
    if (!ok && error)
        *error = e.detail;
    return ok;
}

std::optional<SheetData> Workbook::readSheet(int index, QString* error) const
{
    EngineError e;
    std::optional<SheetData> data = readSheet(index, error ? &e : nullptr);
    if (!data && error)
        *error = e.detail;
    return data;
}

} // namespace ooxml
