#include "docx/DocModel.h"

#include "package/Package.h"
#include "package/Xml.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

#include <cmath>
#include <cstring>

namespace ooxml {

namespace {

// Elements and attributes are matched by local name: writers differ in prefixes,
// and Strict packages use other namespaces for the same names.
bool is(const pugi::xml_node& n, const char* name)
{
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), name) == 0;
}

pugi::xml_node child(const pugi::xml_node& n, const char* name)
{
    return n ? childLocal(n, name) : pugi::xml_node();
}

pugi::xml_attribute attr(const pugi::xml_node& n, const char* name)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), name) == 0)
            return a;
    return {};
}

QString attrText(const pugi::xml_node& n, const char* name)
{
    return QString::fromUtf8(attr(n, name).value());
}

// The number an attribute starts with, and where its text goes on after it; false
// for a missing or unreadable value.
bool leadingNumber(const pugi::xml_node& n, const char* name, double* value, const char** rest)
{
    const pugi::xml_attribute a = attr(n, name);
    if (!a)
        return false;
    const char* s = a.value();
    char* end = nullptr;
    *value = std::strtod(s, &end);
    *rest = end;
    return end != s && std::isfinite(*value);
}

// A number attribute; `fallback` stands for a missing or unreadable value.
double attrNumber(const pugi::xml_node& n, const char* name, double fallback = 0)
{
    double v = 0;
    const char* end = nullptr;
    return leadingNumber(n, name, &v, &end) ? v : fallback;
}

// A length attribute in the attribute's own unit (`perPt` of them make a point:
// 20 for twips, 2 for half-points, 12700 for EMU, 8 for eighths), or a number with
// a unit as Strict documents write every length ("12pt", "2.5in", "1.27cm", "3mm",
// "1pc", "1pi").
double measure(const pugi::xml_node& n, const char* name, double perPt, double fallback)
{
    double v = 0;
    const char* end = nullptr;
    if (!leadingNumber(n, name, &v, &end))
        return fallback;
    while (*end == ' ')
        ++end;
    static const struct {
        const char* unit;
        double points;
    } units[] = {{"pt", 1}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}, {"pc", 12}, {"pi", 12}};
    for (const auto& u : units)
        if (std::strncmp(end, u.unit, 2) == 0)
            return v * u.points * perPt;
    return v;
}

double twips(const pugi::xml_node& n, const char* name, double fallbackPt = 0)
{
    return measure(n, name, 20, fallbackPt * 20) / 20.0;
}

double emuPt(const pugi::xml_node& n, const char* name)
{
    return measure(n, name, 12700, 0) / 12700.0;
}

// An on/off property: present without a value means on.
bool toggle(const pugi::xml_node& n, const char* name = "val")
{
    const pugi::xml_attribute a = attr(n, name);
    if (!a)
        return true;
    const char* v = a.value();
    return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0
             || std::strcmp(v, "none") == 0);
}

DocColor hexColor(const QString& s)
{
    if (s.isEmpty() || s == QLatin1String("auto") || s.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint v = s.toUInt(&ok, 16);
    return ok ? DocColor(v) : std::nullopt;
}

// The sides text wraps a picture on, as DrawingML's wrapText and VML's side name them.
DocPicture::WrapSide wrapSide(const QString& side)
{
    return side == QLatin1String("left")   ? DocPicture::WrapSide::Left
        : side == QLatin1String("right")   ? DocPicture::WrapSide::Right
        : side == QLatin1String("largest") ? DocPicture::WrapSide::Largest
                                           : DocPicture::WrapSide::Both;
}

DocColor highlightColor(const QString& name)
{
    static const QHash<QString, quint32> colours = {
        {QStringLiteral("yellow"), 0xFFFF00},    {QStringLiteral("green"), 0x00FF00},
        {QStringLiteral("cyan"), 0x00FFFF},      {QStringLiteral("magenta"), 0xFF00FF},
        {QStringLiteral("blue"), 0x0000FF},      {QStringLiteral("red"), 0xFF0000},
        {QStringLiteral("darkBlue"), 0x000080},  {QStringLiteral("darkCyan"), 0x008080},
        {QStringLiteral("darkGreen"), 0x008000}, {QStringLiteral("darkMagenta"), 0x800080},
        {QStringLiteral("darkRed"), 0x800000},   {QStringLiteral("darkYellow"), 0x808000},
        {QStringLiteral("darkGray"), 0x808080},  {QStringLiteral("lightGray"), 0xC0C0C0},
        {QStringLiteral("black"), 0x000000},     {QStringLiteral("white"), 0xFFFFFF},
    };
    const auto it = colours.constFind(name);
    return it == colours.constEnd() ? std::nullopt : DocColor(*it);
}

DocColor shadingFill(const pugi::xml_node& shd)
{
    if (!shd)
        return std::nullopt;
    if (DocColor fill = hexColor(attrText(shd, "fill")))
        return fill;
    // A solid pattern shows its pattern colour.
    if (attrText(shd, "val") == QLatin1String("solid"))
        return hexColor(attrText(shd, "color"));
    return std::nullopt;
}

DocBorder readBorder(const pugi::xml_node& b)
{
    DocBorder out;
    if (!b)
        return out;
    const QString val = attrText(b, "val");
    if (val.isEmpty() || val == QLatin1String("nil") || val == QLatin1String("none"))
        return out;
    out.present = true;
    out.widthPt = qBound(0.25, measure(b, "sz", 8, 4) / 8.0, 12.0);
    out.color = hexColor(attrText(b, "color"));
    // Lines of several strokes take the room of all of them and their gaps.
    if (val == QLatin1String("double") || val == QLatin1String("triple"))
        out.roomPt = 3 * out.widthPt;
    else if (val == QLatin1String("thick"))
        out.roomPt = 2 * out.widthPt;
    else if (val == QLatin1String("inset") || val == QLatin1String("outset"))
        out.roomPt = 2 * out.widthPt + 0.05;
    else if (val.endsWith(QLatin1String("SmallGap")))
        out.roomPt = out.widthPt + 1.5;
    else
        out.roomPt = out.widthPt;
    return out;
}

// Symbol and Wingdings bullets sit in the private use area; shown as the nearest
// ordinary character so no font without them draws a box.
QString mapSymbolText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u >= 0xF000 && u <= 0xF0FF) {
            switch (u & 0xFF) {
            case 0xA7:
                out += QChar(0x25AA);
                break; // small square
            case 0xA8:
                out += QChar(0x25A1);
                break;
            case 0xD8:
                out += QChar(0x27A2);
                break; // arrowhead
            case 0xFC:
                out += QChar(0x2713);
                break; // tick
            case 0x76:
                out += QChar(0x2756);
                break;
            case 0x6F:
                out += QChar(0x25A1);
                break;
            case 0x6E:
                out += QChar(0x25A0);
                break;
            case 0x71:
                out += QChar(0x25A1);
                break;
            default:
                out += QChar(0x2022);
                break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString romanNumber(int v)
{
    if (v <= 0 || v >= 4000)
        return QString::number(v);
    static const int values[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char* letters[] = {"M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"};
    QString out;
    for (int i = 0; i < 13; ++i)
        while (v >= values[i]) {
            out += QLatin1String(letters[i]);
            v -= values[i];
        }
    return out;
}

QString letterNumber(int v)
{
    if (v <= 0)
        return QString::number(v);
    // a..z, then aa..zz, aaa..: the letter repeated.
    const QChar c(u'a' + (v - 1) % 26);
    return QString((v - 1) / 26 + 1, c);
}

QString chineseCounting(int v, bool thousand)
{
    static const char16_t digits[] = u"〇一二三四五六七八九";
    if (v < 0)
        return QString::number(v);
    if (v < 10)
        return QString(QChar(digits[v]));
    if (v >= 100000)
        return QString::number(v);
    static const char16_t units[] = {0, u'十', u'百', u'千', u'万'};
    QString out;
    const QString s = QString::number(v);
    bool zero = false;
    for (int i = 0; i < s.size(); ++i) {
        const int d = s[i].digitValue();
        const int unit = int(s.size()) - 1 - i;
        if (d == 0) {
            zero = true;
            continue;
        }
        if (zero && !out.isEmpty())
            out += QChar(digits[0]);
        zero = false;
        // 十一 rather than 一十一 for the teens, as counting is written.
        if (!(d == 1 && unit == 1 && i == 0 && !thousand))
            out += QChar(digits[d]);
        else if (thousand)
            out += QChar(digits[d]);
        if (unit > 0)
            out += QChar(units[unit]);
    }
    return out;
}

struct NumLevel {
    QString fmt = QStringLiteral("decimal");
    QString text;
    int start = 1;
    QString suffix = QStringLiteral("tab");
    pugi::xml_node pPr;
    pugi::xml_node rPr;
};

class Reader {
public:
    std::optional<DocModel> read(const QByteArray& bytes, EngineError* error);

private:
    std::optional<QByteArray> readPart(const QString& part) const;
    bool parsePart(const QString& part, pugi::xml_document& doc) const;
    QString relTarget(const QString& part, const QString& id) const;
    QString partOfType(const QString& source, const char* tail) const;

    void readTheme();
    void readStyles();
    void readNumbering();
    void readSettings();

    QList<pugi::xml_node> styleChain(const QString& id) const;
    QString themeFont(const QString& theme) const;
    void applyRPr(const pugi::xml_node& rPr, RunProps& p) const;
    void applyPPr(const pugi::xml_node& pPr, ParaProps& p, double* firstChars, double* leftChars) const;

    void readBlocks(const pugi::xml_node& container, QList<DocBlock>& out, bool body);
    void readParagraph(const pugi::xml_node& p, DocParagraph& para);
    void readInlines(const pugi::xml_node& container, DocParagraph& para, const RunProps& base);
    void readRun(const pugi::xml_node& r, DocParagraph& para, const RunProps& base);
    void addText(DocParagraph& para, const RunProps& props, DocInline::Kind kind, const QString& text = {});
    std::shared_ptr<const DocPicture> readDrawing(const pugi::xml_node& drawing);
    std::shared_ptr<const DocPicture> readVml(const pugi::xml_node& pict);
    // The content of a DrawingML shape, picture, group, chart or diagram into `pic`.
    void readGraphic(const pugi::xml_node& node, DocPicture& pic, int depth);
    void readVmlShape(const pugi::xml_node& shape, DocPicture& pic, int depth);
    // Where a VML shape's type puts its text, as parts of the box (left, top,
    // right, bottom, each from the box's own left or top edge); none when the
    // type names no plain rectangle.
    std::optional<std::array<double, 4>> vmlTextArea(const pugi::xml_node& shape);
    // A group's shapes as parts of `pic`, their places scaled from the group's own
    // coordinates to its box.
    void readGroup(const pugi::xml_node& group, DocPicture& pic, int depth);
    void readShape(const pugi::xml_node& shape, DocPicture& pic, int depth);
    std::shared_ptr<const QList<DocBlock>> readTextBox(const pugi::xml_node& txbxContent);
    std::shared_ptr<const QList<DocBlock>> readChart(const QString& part, DocPicture& pic);
    std::shared_ptr<const QList<DocBlock>> readDiagram(const pugi::xml_node& relIds, DocPicture& pic);
    DocParagraph labelParagraph(const QString& text, double sizePt, bool bold, ParaAlign align) const;
    QByteArray imageBytes(const QString& relId) const;
    std::shared_ptr<DocTable> readTable(const pugi::xml_node& tbl);
    DocSection readSection(const pugi::xml_node& sectPr);
    int story(const QString& part);
    void readNotes(const char* relTail, const char* element, QHash<int, QList<DocBlock>>& out);
    const NumLevel* numLevel(int numId, int level) const;
    QString nextNumberText(int numId, int level, const NumLevel& lvl);

    Package m_pkg;
    QString m_main;
    QString m_part; // the part being read, whose relationships apply

    pugi::xml_document m_stylesDoc, m_numberingDoc, m_themeDoc, m_settingsDoc;
    double m_autoSpacePt = 14; // the spacing chosen by the word processor (before/afterAutospacing)
    pugi::xml_document m_tableStyleDoc; // table styles' properties, merged per table
    QHash<QString, pugi::xml_node> m_styles;
    pugi::xml_node m_defaultRPr, m_defaultPPr;
    QString m_defaultParaStyle;
    QString m_defaultTableStyle;
    QString m_majorLatin, m_minorLatin, m_majorEa, m_minorEa;

    QHash<int, QHash<int, NumLevel>> m_abstract; // abstractNumId -> level -> level
    QHash<int, int> m_numAbstract; // numId -> abstractNumId
    QHash<int, QHash<int, NumLevel>> m_numOverride; // numId -> level -> level
    QHash<int, QHash<int, int>> m_startOverride; // numId -> level -> start
    QHash<int, std::array<int, 9>> m_counters; // abstractNumId -> counters (0: not started)
    QSet<int> m_numSeen;

    struct Field {
        QString instr;
        bool result = false;
        bool replaced = false; // PAGE / NUMPAGES: the cached result is not shown
    };
    QList<Field> m_fields;

    bool m_showChanges = true; // tracked changes with their markup, not the final view
    QHash<QString, int> m_changeAuthors; // each author's place, in the order first met
    RunProps::Change m_blockChange = RunProps::Change::None; // paragraphs inside a block-level change
    int m_blockChangeAuthor = 0;
    // In the final view, the paragraph whose deleted mark makes it run on into
    // the next one read into the same list (a block-level change between them
    // included).
    QList<DocBlock>* m_joinList = nullptr;
    qsizetype m_joinInto = -1;
    QList<DocBlock>* m_readingList = nullptr; // the list readBlocks is reading into
    // The run properties of text inside a tracked change `n` (w:ins, w:del,
    // w:moveFrom, w:moveTo) of that kind.
    RunProps changed(const RunProps& base, const pugi::xml_node& n, RunProps::Change kind);
    // Whether the paragraph's mark is a tracked deletion (or moved away).
    static bool markGone(const pugi::xml_node& p);

    QList<pugi::xml_node> m_tableStyles; // the style of each table being read, innermost last
    QHash<QString, int> m_storyIndex;
    mutable QHash<QString, QByteArray> m_images;
    // Each part's VML shape types by id: their coordinate size and text rectangle.
    QHash<QString, QHash<QString, QPair<QString, QString>>> m_shapeTypes;
    DocModel m_model;
    int m_depth = 0;
    // Text added to this paragraph is not joined to its inlines before this
    // index (a ruby's base begins or ends there).
    const DocParagraph* m_unmergedPara = nullptr;
    qsizetype m_unmergedFrom = 0;
};

std::optional<QByteArray> Reader::readPart(const QString& part) const
{
    if (part.isEmpty() || !m_pkg.has(part))
        return std::nullopt;
    EngineError error;
    return m_pkg.read(part, &error);
}

bool Reader::parsePart(const QString& part, pugi::xml_document& doc) const
{
    const std::optional<QByteArray> bytes = readPart(part);
    if (!bytes)
        return false;
    EngineError error;
    return parseXml(*bytes, doc, &error, part);
}

QString Reader::relTarget(const QString& part, const QString& id) const
{
    if (id.isEmpty())
        return {};
    for (const Relationship& r : m_pkg.relationships(part))
        if (r.id == id)
            return r.external ? QString() : m_pkg.resolve(part, r);
    return {};
}

QString Reader::partOfType(const QString& source, const char* tail) const
{
    const QString t = QLatin1Char('/') + QLatin1String(tail);
    for (const Relationship& r : m_pkg.relationships(source))
        if (!r.external && r.type.endsWith(t))
            return m_pkg.resolve(source, r);
    return {};
}

void Reader::readTheme()
{
    if (!parsePart(partOfType(m_main, "theme"), m_themeDoc))
        return;
    pugi::xml_node scheme = child(child(m_themeDoc.document_element(), "themeElements"), "fontScheme");
    auto fonts = [](const pugi::xml_node& f, QString& latin, QString& ea) {
        latin = attrText(child(f, "latin"), "typeface");
        ea = attrText(child(f, "ea"), "typeface");
        if (ea.isEmpty())
            for (pugi::xml_node s : f.children())
                if (is(s, "font") && attrText(s, "script") == QLatin1String("Hans"))
                    ea = attrText(s, "typeface");
    };
    fonts(child(scheme, "majorFont"), m_majorLatin, m_majorEa);
    fonts(child(scheme, "minorFont"), m_minorLatin, m_minorEa);
}

void Reader::readStyles()
{
    if (!parsePart(partOfType(m_main, "styles"), m_stylesDoc))
        return;
    const pugi::xml_node root = m_stylesDoc.document_element();
    const pugi::xml_node defaults = child(root, "docDefaults");
    m_defaultRPr = child(child(defaults, "rPrDefault"), "rPr");
    m_defaultPPr = child(child(defaults, "pPrDefault"), "pPr");
    // A style written without an id is found by its name, as paragraphs that use
    // it refer to it; a style with that id comes first.
    QList<std::pair<QString, pugi::xml_node>> named;
    for (pugi::xml_node s : root.children()) {
        if (!is(s, "style"))
            continue;
        const QString id = attrText(s, "styleId");
        if (id.isEmpty()) {
            const QString name = attrText(child(s, "name"), "val");
            if (!name.isEmpty())
                named.append({name, s});
            continue;
        }
        if (m_styles.contains(id))
            continue;
        m_styles.insert(id, s);
        const QString isDefault = attrText(s, "default");
        if (isDefault == QLatin1String("1") || isDefault == QLatin1String("true")
            || isDefault == QLatin1String("on")) {
            const QString type = attrText(s, "type");
            if (type == QLatin1String("paragraph") && m_defaultParaStyle.isEmpty())
                m_defaultParaStyle = id;
            else if (type == QLatin1String("table") && m_defaultTableStyle.isEmpty())
                m_defaultTableStyle = id;
        }
    }
    for (const auto& [name, s] : named)
        if (!m_styles.contains(name))
            m_styles.insert(name, s);
}

void Reader::readNumbering()
{
    if (!parsePart(partOfType(m_main, "numbering"), m_numberingDoc))
        return;
    auto readLevel = [](const pugi::xml_node& l, NumLevel& out) {
        if (pugi::xml_node n = child(l, "numFmt"))
            out.fmt = attrText(n, "val");
        if (pugi::xml_node n = child(l, "lvlText"))
            out.text = attrText(n, "val");
        if (pugi::xml_node n = child(l, "start"))
            out.start = int(attrNumber(n, "val", 1));
        if (pugi::xml_node n = child(l, "suff"))
            out.suffix = attrText(n, "val");
        if (pugi::xml_node n = child(l, "pPr"))
            out.pPr = n;
        if (pugi::xml_node n = child(l, "rPr"))
            out.rPr = n;
    };
    const pugi::xml_node root = m_numberingDoc.document_element();
    for (pugi::xml_node a : root.children()) {
        if (is(a, "abstractNum")) {
            const int id = int(attrNumber(a, "abstractNumId", -1));
            QHash<int, NumLevel>& levels = m_abstract[id];
            for (pugi::xml_node l : a.children())
                if (is(l, "lvl")) {
                    const int ilvl = int(attrNumber(l, "ilvl", 0));
                    if (ilvl >= 0 && ilvl < 9)
                        readLevel(l, levels[ilvl]);
                }
        } else if (is(a, "num")) {
            const int id = int(attrNumber(a, "numId", 0));
            m_numAbstract.insert(id, int(attrNumber(child(a, "abstractNumId"), "val", -1)));
            for (pugi::xml_node o : a.children()) {
                if (!is(o, "lvlOverride"))
                    continue;
                const int ilvl = int(attrNumber(o, "ilvl", 0));
                if (ilvl < 0 || ilvl >= 9)
                    continue;
                if (pugi::xml_node s = child(o, "startOverride"))
                    m_startOverride[id].insert(ilvl, int(attrNumber(s, "val", 1)));
                if (pugi::xml_node l = child(o, "lvl"))
                    readLevel(l, m_numOverride[id][ilvl]);
            }
        }
    }
}

void Reader::readSettings()
{
    if (!parsePart(partOfType(m_main, "settings"), m_settingsDoc))
        return;
    const pugi::xml_node root = m_settingsDoc.document_element();
    // Paragraph spacing as a web page's: the larger of two paragraphs' spacings
    // between them, 14 pt where the word processor chooses it. A document that
    // turns this off adds the two and chooses 5 pt; so does one without settings.
    const pugi::xml_node noHtmlSpacing = child(child(root, "compat"), "doNotUseHTMLParagraphAutoSpacing");
    if (noHtmlSpacing && toggle(noHtmlSpacing)) {
        m_autoSpacePt = 5;
    } else {
        m_model.largerSpaceBetween = true;
    }
    // The final view: tracked insertions shown as plain text, deletions not at all.
    if (pugi::xml_node n = child(root, "revisionView"))
        m_showChanges = toggle(n, "markup") && toggle(n, "insDel");
    if (pugi::xml_node n = child(root, "evenAndOddHeaders"))
        m_model.evenAndOddHeaders = toggle(n);
    if (pugi::xml_node n = child(child(root, "footnotePr"), "numRestart"))
        m_model.footnotesEachPage = attrText(n, "val") == QLatin1String("eachPage");
    if (pugi::xml_node n = child(root, "defaultTabStop")) {
        const double t = twips(n, "val", 36);
        if (t >= 1)
            m_model.defaultTabPt = t;
    }
}

QList<pugi::xml_node> Reader::styleChain(const QString& id) const
{
    QList<pugi::xml_node> chain;
    QString cur = id;
    // basedOn may loop in a damaged file; a real chain is a handful deep.
    for (int i = 0; i < 32 && !cur.isEmpty(); ++i) {
        const auto it = m_styles.constFind(cur);
        if (it == m_styles.constEnd())
            break;
        chain.prepend(*it);
        cur = attrText(child(*it, "basedOn"), "val");
        if (cur == id)
            break;
    }
    return chain;
}

QString Reader::themeFont(const QString& theme) const
{
    if (theme.startsWith(QLatin1String("major")))
        return theme.endsWith(QLatin1String("EastAsia")) ? m_majorEa : m_majorLatin;
    if (theme.startsWith(QLatin1String("minor")))
        return theme.endsWith(QLatin1String("EastAsia")) ? m_minorEa : m_minorLatin;
    return {};
}

void Reader::applyRPr(const pugi::xml_node& rPr, RunProps& p) const
{
    for (pugi::xml_node n : rPr.children()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = localName(n.name());
        if (!std::strcmp(name, "rFonts")) {
            QString latin = themeFont(attrText(n, "asciiTheme"));
            if (latin.isEmpty())
                latin = attrText(n, "ascii");
            if (latin.isEmpty())
                latin = attrText(n, "hAnsi");
            if (!latin.isEmpty())
                p.latinFont = latin;
            QString ea = themeFont(attrText(n, "eastAsiaTheme"));
            if (ea.isEmpty())
                ea = attrText(n, "eastAsia");
            if (!ea.isEmpty())
                p.eastAsiaFont = ea;
        } else if (!std::strcmp(name, "b")) {
            p.bold = toggle(n);
        } else if (!std::strcmp(name, "i")) {
            p.italic = toggle(n);
        } else if (!std::strcmp(name, "u")) {
            p.underline = toggle(n);
        } else if (!std::strcmp(name, "strike") || !std::strcmp(name, "dstrike")) {
            p.strike = toggle(n);
        } else if (!std::strcmp(name, "vanish")) {
            p.hidden = toggle(n);
        } else if (!std::strcmp(name, "caps")) {
            p.caps = toggle(n);
        } else if (!std::strcmp(name, "smallCaps")) {
            p.smallCaps = toggle(n);
        } else if (!std::strcmp(name, "spacing")) {
            p.letterSpacingPt = qBound(-100.0, twips(n, "val"), 100.0);
        } else if (!std::strcmp(name, "w")) {
            p.scalePercent = qBound(1, int(attrNumber(n, "val", 100)), 600);
        } else if (!std::strcmp(name, "sz")) {
            const double half = measure(n, "val", 2, -1);
            if (half >= 2 && half <= 3276)
                p.sizePt = half / 2.0;
        } else if (!std::strcmp(name, "szCs")) {
            const double half = measure(n, "val", 2, -1);
            if (half >= 2 && half <= 3276)
                p.sizeCsPt = half / 2.0;
        } else if (!std::strcmp(name, "color")) {
            p.color = hexColor(attrText(n, "val"));
        } else if (!std::strcmp(name, "highlight")) {
            p.highlight = highlightColor(attrText(n, "val"));
        } else if (!std::strcmp(name, "shd")) {
            if (DocColor c = shadingFill(n))
                p.highlight = c;
        } else if (!std::strcmp(name, "vertAlign")) {
            const QString v = attrText(n, "val");
            p.vertAlign = v == QLatin1String("superscript") ? VertAlign::Super
                : v == QLatin1String("subscript")           ? VertAlign::Sub
                                                            : VertAlign::Baseline;
        }
    }
}

void Reader::applyPPr(const pugi::xml_node& pPr, ParaProps& p, double* firstChars, double* leftChars) const
{
    for (pugi::xml_node n : pPr.children()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = localName(n.name());
        if (!std::strcmp(name, "jc")) {
            const QString v = attrText(n, "val");
            if (v == QLatin1String("center"))
                p.align = ParaAlign::Center;
            else if (v == QLatin1String("right") || v == QLatin1String("end"))
                p.align = ParaAlign::Right;
            else if (v == QLatin1String("both") || v == QLatin1String("justify"))
                p.align = ParaAlign::Justify;
            else if (v == QLatin1String("distribute"))
                p.align = ParaAlign::Distribute;
            else
                p.align = ParaAlign::Left;
        } else if (!std::strcmp(name, "ind")) {
            if (attr(n, "left") || attr(n, "start")) {
                p.indLeftPt = attr(n, "start") ? twips(n, "start") : twips(n, "left");
                *leftChars = 0;
            }
            if (attr(n, "right") || attr(n, "end"))
                p.indRightPt = attr(n, "end") ? twips(n, "end") : twips(n, "right");
            if (attr(n, "leftChars") || attr(n, "startChars"))
                *leftChars = attr(n, "startChars") ? attrNumber(n, "startChars") : attrNumber(n, "leftChars");
            if (attr(n, "firstLine")) {
                p.indFirstPt = twips(n, "firstLine");
                *firstChars = 0;
            }
            if (attr(n, "hanging")) {
                p.indFirstPt = -twips(n, "hanging");
                *firstChars = 0;
            }
            if (attr(n, "firstLineChars"))
                *firstChars = attrNumber(n, "firstLineChars");
            if (attr(n, "hangingChars"))
                *firstChars = -attrNumber(n, "hangingChars");
        } else if (!std::strcmp(name, "spacing")) {
            if (attr(n, "before"))
                p.spaceBeforePt = twips(n, "before");
            if (attr(n, "after"))
                p.spaceAfterPt = twips(n, "after");
            // Spacing in lines counts a line as 12 points, as word processors do.
            if (attr(n, "beforeLines"))
                p.spaceBeforePt = attrNumber(n, "beforeLines") / 100.0 * 12;
            if (attr(n, "afterLines"))
                p.spaceAfterPt = attrNumber(n, "afterLines") / 100.0 * 12;
            if (attr(n, "beforeAutospacing")) {
                p.autoSpaceBefore = attrText(n, "beforeAutospacing") != QLatin1String("0")
                    && attrText(n, "beforeAutospacing") != QLatin1String("false");
                if (p.autoSpaceBefore)
                    p.spaceBeforePt = m_autoSpacePt;
            }
            if (attr(n, "afterAutospacing")) {
                p.autoSpaceAfter = attrText(n, "afterAutospacing") != QLatin1String("0")
                    && attrText(n, "afterAutospacing") != QLatin1String("false");
                if (p.autoSpaceAfter)
                    p.spaceAfterPt = m_autoSpacePt;
            }
            if (attr(n, "line")) {
                const QString rule = attrText(n, "lineRule");
                const double v = measure(n, "line", 20, 240);
                if (rule == QLatin1String("exact")) {
                    p.lineRule = LineRule::Exact;
                    p.line = qMax(1.0, std::fabs(v) / 20.0);
                } else if (rule == QLatin1String("atLeast")) {
                    p.lineRule = LineRule::AtLeast;
                    p.line = qMax(0.0, v / 20.0);
                } else {
                    p.lineRule = LineRule::Auto;
                    p.line = qBound(0.06, v / 240.0, 132.0);
                }
            }
        } else if (!std::strcmp(name, "pageBreakBefore")) {
            p.pageBreakBefore = toggle(n);
        } else if (!std::strcmp(name, "keepNext")) {
            p.keepNext = toggle(n);
        } else if (!std::strcmp(name, "keepLines")) {
            p.keepLines = toggle(n);
        } else if (!std::strcmp(name, "widowControl")) {
            p.widowControl = toggle(n);
        } else if (!std::strcmp(name, "snapToGrid")) {
            p.snapToGrid = toggle(n);
        } else if (!std::strcmp(name, "bidi")) {
            p.rightToLeft = toggle(n);
        } else if (!std::strcmp(name, "contextualSpacing")) {
            p.contextualSpacing = toggle(n);
        } else if (!std::strcmp(name, "shd")) {
            p.shading = shadingFill(n);
        } else if (!std::strcmp(name, "tabs")) {
            for (pugi::xml_node t : n.children()) {
                if (!is(t, "tab"))
                    continue;
                TabStop stop;
                stop.posPt = twips(t, "pos");
                const QString v = attrText(t, "val");
                if (v == QLatin1String("clear"))
                    stop.kind = TabStop::Clear;
                else if (v == QLatin1String("center"))
                    stop.kind = TabStop::Center;
                else if (v == QLatin1String("right") || v == QLatin1String("end"))
                    stop.kind = TabStop::Right;
                else if (v == QLatin1String("decimal"))
                    stop.kind = TabStop::Decimal;
                const QString leader = attrText(t, "leader");
                if (leader == QLatin1String("dot"))
                    stop.leader = TabStop::Dots;
                else if (leader == QLatin1String("hyphen"))
                    stop.leader = TabStop::Hyphens;
                else if (leader == QLatin1String("underscore"))
                    stop.leader = TabStop::Underline;
                else if (leader == QLatin1String("middleDot"))
                    stop.leader = TabStop::MiddleDots;
                else if (leader == QLatin1String("heavy"))
                    stop.leader = TabStop::Heavy;
                // A cleared stop removes an inherited one at that position.
                p.tabs.removeIf([&](const TabStop& s) { return qAbs(s.posPt - stop.posPt) < 0.5; });
                if (stop.kind != TabStop::Clear && p.tabs.size() < 64)
                    p.tabs.append(stop);
            }
        } else if (!std::strcmp(name, "numPr")) {
            if (pugi::xml_node id = child(n, "numId"))
                p.numId = int(attrNumber(id, "val", 0));
            if (pugi::xml_node l = child(n, "ilvl"))
                p.numLevel = qBound(0, int(attrNumber(l, "val", 0)), 8);
        }
    }
}

const NumLevel* Reader::numLevel(int numId, int level) const
{
    if (const auto o = m_numOverride.constFind(numId); o != m_numOverride.constEnd())
        if (const auto l = o->constFind(level); l != o->constEnd())
            return &*l;
    const auto a = m_numAbstract.constFind(numId);
    if (a == m_numAbstract.constEnd())
        return nullptr;
    const auto levels = m_abstract.constFind(*a);
    if (levels == m_abstract.constEnd())
        return nullptr;
    const auto l = levels->constFind(level);
    return l == levels->constEnd() ? nullptr : &*l;
}

QString Reader::nextNumberText(int numId, int level, const NumLevel& lvl)
{
    const int abstractId = m_numAbstract.value(numId, -1);
    std::array<int, 9>& counters = m_counters[abstractId];
    if (!m_numSeen.contains(numId)) {
        m_numSeen.insert(numId);
        // A list instance with its own start begins counting again.
        const QHash<int, int> starts = m_startOverride.value(numId);
        for (auto it = starts.cbegin(); it != starts.cend(); ++it)
            counters[size_t(it.key())] = 0;
    }
    auto startOf = [&](int l) {
        const int s = m_startOverride.value(numId).value(l, INT_MIN);
        if (s != INT_MIN)
            return s;
        const NumLevel* nl = numLevel(numId, l);
        return nl ? nl->start : 1;
    };
    // Counters hold value + 1 so that 0 means "not started" even for lists from 0.
    counters[size_t(level)] = counters[size_t(level)] == 0 ? startOf(level) + 1 : counters[size_t(level)] + 1;
    for (int l = level + 1; l < 9; ++l)
        counters[size_t(l)] = 0;
    if (lvl.fmt == QLatin1String("bullet"))
        return mapSymbolText(lvl.text);
    if (lvl.fmt == QLatin1String("none"))
        return QString(lvl.text).remove(QRegularExpression(QStringLiteral("%[1-9]")));
    QString out;
    for (int i = 0; i < lvl.text.size(); ++i) {
        const QChar c = lvl.text[i];
        if (c == QLatin1Char('%') && i + 1 < lvl.text.size() && lvl.text[i + 1] >= QLatin1Char('1')
            && lvl.text[i + 1] <= QLatin1Char('9')) {
            const int l = lvl.text[i + 1].unicode() - '1';
            const int value = counters[size_t(l)] == 0 ? startOf(l) : counters[size_t(l)] - 1;
            const NumLevel* nl = l == level ? &lvl : numLevel(numId, l);
            out += formatListNumber(nl ? nl->fmt : QStringLiteral("decimal"), value);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void Reader::addText(DocParagraph& para, const RunProps& props, DocInline::Kind kind, const QString& text)
{
    // Inside a field's instruction nothing shows; a page field's cached result is
    // replaced by the page number when laid out.
    for (const Field& f : m_fields)
        if (!f.result || f.replaced)
            return;
    const bool apart = &para == m_unmergedPara && para.inlines.size() <= m_unmergedFrom;
    if (kind == DocInline::Text && !para.inlines.isEmpty() && !apart) {
        DocInline& last = para.inlines.last();
        if (last.kind == DocInline::Text && last.props == props) {
            last.text += text;
            return;
        }
    }
    DocInline in;
    in.kind = kind;
    in.text = text;
    in.props = props;
    para.inlines.append(std::move(in));
}

QByteArray Reader::imageBytes(const QString& relId) const
{
    const QString part = relTarget(m_part, relId);
    if (part.isEmpty())
        return {};
    if (const auto it = m_images.constFind(part); it != m_images.constEnd())
        return *it;
    const QByteArray bytes = readPart(part).value_or(QByteArray());
    m_images.insert(part, bytes);
    return bytes;
}

namespace {

// The elements of that local name under `root`, in document order (a bounded number).
QList<pugi::xml_node> descendants(const pugi::xml_node& root, const char* name)
{
    QList<pugi::xml_node> out;
    struct Walker : pugi::xml_tree_walker {
        const char* name;
        QList<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& n) override
        {
            if (is(n, name))
                out->append(n);
            return out->size() < 10000;
        }
    } walker;
    walker.name = name;
    walker.out = &out;
    pugi::xml_node r = root;
    r.traverse(walker);
    return out;
}

bool washedOut(const pugi::xml_node& blip)
{
    // Washout is a brightened, low-contrast picture: a:lum bright/contrast, or a
    // colour change that lifts the luminance.
    for (pugi::xml_node n : blip.children()) {
        if (is(n, "lum") && (attrNumber(n, "bright") > 0 || attrNumber(n, "contrast") < 0))
            return true;
        if (is(n, "lumOff") && attrNumber(n, "val") > 0)
            return true;
    }
    return false;
}

// A VML length ("12pt", "1.5in", "20mm", "3cm", "100px", "0") in points; `plain`
// points per unit-less number (a group's own coordinates).
double vmlLength(QString v, double plain = 0.75)
{
    v = v.trimmed();
    static const struct {
        const char* unit;
        double points;
    } units[] = {{"pt", 1}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}, {"px", 0.75}, {"pc", 12}};
    for (const auto& u : units)
        if (v.endsWith(QLatin1String(u.unit)))
            return v.chopped(2).toDouble() * u.points;
    return v.toDouble() * plain;
}

QHash<QString, QString> vmlStyle(const QString& style)
{
    QHash<QString, QString> out;
    for (const QString& item : style.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.insert(item.section(QLatin1Char(':'), 0, 0).trimmed(),
                   item.section(QLatin1Char(':'), 1).trimmed());
    return out;
}

} // namespace

DocParagraph Reader::labelParagraph(const QString& text, double sizePt, bool bold, ParaAlign align) const
{
    DocParagraph p;
    applyRPr(m_defaultRPr, p.markProps);
    p.markProps.sizePt = sizePt;
    p.markProps.bold = bold;
    p.props.align = align;
    DocInline in;
    in.text = text;
    in.props = p.markProps;
    p.inlines.append(in);
    return p;
}

std::shared_ptr<const QList<DocBlock>> Reader::readTextBox(const pugi::xml_node& txbxContent)
{
    if (!txbxContent || m_depth > 32)
        return nullptr;
    // The text box's paragraphs are read in the middle of the paragraph that holds
    // the shape: that paragraph's open fields wait.
    const QList<Field> fields = m_fields;
    auto blocks = std::make_shared<QList<DocBlock>>();
    readBlocks(txbxContent, *blocks, false);
    m_fields = fields;
    return blocks;
}

std::shared_ptr<const QList<DocBlock>> Reader::readChart(const QString& part, DocPicture& pic)
{
    pugi::xml_document doc;
    if (!parsePart(part, doc))
        return nullptr;
    const pugi::xml_node chart = child(doc.document_element(), "chart");
    auto textOf = [](const pugi::xml_node& n) {
        QString out;
        for (pugi::xml_node t : descendants(n, "t"))
            out += QString::fromUtf8(t.child_value());
        return out;
    };
    // A cache's points in the order of their index.
    auto cached = [](const pugi::xml_node& ref) {
        QList<QString> out;
        const pugi::xml_node cache = ref.find_node(
            [](const pugi::xml_node& n) { return is(n, "strCache") || is(n, "numCache") || is(n, "lvl"); });
        if (!cache)
            return out;
        for (pugi::xml_node pt : cache.children()) {
            if (!is(pt, "pt"))
                continue;
            const int idx = int(attrNumber(pt, "idx", -1));
            if (idx < 0 || idx >= 1000)
                continue;
            while (out.size() <= idx)
                out.append(QString());
            out[idx] = QString::fromUtf8(child(pt, "v").child_value());
        }
        return out;
    };
    auto blocks = std::make_shared<QList<DocBlock>>();
    auto add = [&](const QString& text, double size, bool bold) {
        if (text.trimmed().isEmpty())
            return;
        DocBlock b;
        b.paragraph = labelParagraph(text, size, bold, ParaAlign::Center);
        blocks->append(std::move(b));
    };
    const pugi::xml_node plot = child(chart, "plotArea");
    QStringList categories, series, valueLabels;
    QList<double> values;
    bool first = true, pie = false;
    for (pugi::xml_node type : plot.children()) {
        if (is(type, "pieChart") || is(type, "pie3DChart") || is(type, "doughnutChart"))
            pie = true;
        // Value labels asked for by the chart type or by the series.
        auto showsValues = [](const pugi::xml_node& owner) {
            const pugi::xml_node labels = child(owner, "dLbls");
            return labels && child(labels, "showVal") && toggle(child(labels, "showVal"));
        };
        const bool typeValues = showsValues(type);
        for (pugi::xml_node ser : type.children()) {
            if (!is(ser, "ser"))
                continue;
            const QList<QString> name = cached(child(ser, "tx"));
            QString label = name.isEmpty() ? textOf(child(ser, "tx")) : name.join(QLatin1Char(' '));
            if (label.isEmpty())
                label = QString::fromUtf8(child(child(ser, "tx"), "v").child_value());
            if (!label.isEmpty())
                series.append(label);
            const QList<QString> serValues = cached(child(ser, "val"));
            const pugi::xml_node serLabels = child(ser, "dLbls");
            const bool serValuesShown = serLabels && child(serLabels, "showVal")
                ? toggle(child(serLabels, "showVal"))
                : typeValues;
            for (const QString& v : serValues) {
                values.append(v.toDouble());
                if (serValuesShown && !v.isEmpty())
                    valueLabels.append(QString::number(v.toDouble(), 'g', 10));
            }
            if (first) {
                for (const QString& c : cached(child(ser, "cat")))
                    categories.append(c);
                for (const QString& v : serValues)
                    pic.chartValues.append(v.toDouble());
                first = false;
            }
        }
    }
    // A title without text of its own names the only series, or says so.
    if (const pugi::xml_node title = child(chart, "title")) {
        QString text = textOf(title);
        if (text.isEmpty() && !pie)
            text = series.size() == 1 ? series.first() : QStringLiteral("Chart Title");
        add(text, 14, true);
    }
    auto deleted = [](const pugi::xml_node& ax) {
        return child(ax, "delete") && toggle(child(ax, "delete"));
    };
    for (pugi::xml_node ax : plot.children()) {
        if (is(ax, "catAx") || is(ax, "dateAx")) {
            if (!deleted(ax))
                add(categories.join(QLatin1Char(' ')), 9, false);
        } else if (is(ax, "valAx") && !deleted(ax) && !values.isEmpty()) {
            // The value axis's numbers as an automatic scale draws them: from zero
            // (or below the least value) past the greatest, in at most ten steps
            // of 1, 2 or 5 times a power of ten.
            double lo = 0, hi = 0;
            for (double v : values) {
                lo = qMin(lo, v);
                hi = qMax(hi, v);
            }
            if (hi - lo <= 0 || !std::isfinite(hi - lo)) {
                hi = lo + 1;
            }
            double step = std::pow(10.0, std::floor(std::log10((hi - lo) / 10)));
            int ticks = 0;
            double top = 0, bottom = 0;
            for (int guard = 0; guard < 12; ++guard) {
                for (double m : {1.0, 2.0, 5.0}) {
                    top = hi > 0 ? (std::floor(hi / (step * m)) + 1) * step * m : 0;
                    bottom = lo < 0 ? -(std::floor(-lo / (step * m)) + 1) * step * m : 0;
                    if ((top - bottom) / (step * m) <= 10.0 + 1e-9) {
                        step *= m;
                        ticks = int(std::lround((top - bottom) / step));
                        break;
                    }
                }
                if (ticks > 0)
                    break;
                step *= 10;
            }
            QStringList numbers;
            for (int i = 0; i <= ticks && i <= 20; ++i) {
                const double v = bottom + i * step;
                numbers.append(QString::number(std::fabs(v) < step / 1e6 ? 0.0 : v, 'g', 10));
            }
            add(numbers.join(QLatin1Char(' ')), 9, false);
        }
        if (is(ax, "catAx") || is(ax, "valAx") || is(ax, "dateAx") || is(ax, "serAx"))
            add(textOf(child(ax, "title")), 10, true);
    }
    add(valueLabels.join(QLatin1Char(' ')), 9, false);
    if (child(chart, "legend"))
        add((pie ? categories : series).join(QLatin1Char(' ')), 9, false);
    pic.insetsPt = {4, 4, 4, 4};
    return blocks;
}

std::shared_ptr<const QList<DocBlock>> Reader::readDiagram(const pugi::xml_node& relIds, DocPicture& pic)
{
    // A diagram's drawn form (the fallback its writer stores beside the data) holds
    // its shapes and their text; the data part names it.
    pugi::xml_document data, drawing;
    if (!parsePart(relTarget(m_part, attrText(relIds, "dm")), data))
        return nullptr;
    const pugi::xml_node ext = data.find_node([](const pugi::xml_node& n) { return is(n, "dataModelExt"); });
    if (!ext || !parsePart(relTarget(m_part, attrText(ext, "relId")), drawing))
        return nullptr;
    auto blocks = std::make_shared<QList<DocBlock>>();
    for (pugi::xml_node x : descendants(drawing.document_element(), "txBody")) {
        for (pugi::xml_node para : x.children()) {
            if (!is(para, "p"))
                continue;
            QString text;
            for (pugi::xml_node t : descendants(para, "t"))
                text += QString::fromUtf8(t.child_value());
            if (text.isEmpty() || blocks->size() >= 1000)
                continue;
            DocBlock b;
            b.paragraph = labelParagraph(text, 10, false, ParaAlign::Center);
            blocks->append(std::move(b));
        }
    }
    pic.insetsPt = {0, 0, 0, 0};
    return blocks;
}

void Reader::readGraphic(const pugi::xml_node& node, DocPicture& pic, int depth)
{
    const pugi::xml_node data = child(child(node, "graphic"), "graphicData");
    for (pugi::xml_node n : (data ? data : node).children())
        if (n.type() == pugi::node_element)
            readShape(n, pic, depth);
}

void Reader::readShape(const pugi::xml_node& n, DocPicture& pic, int depth)
{
    if (depth > 8)
        return;
    if (is(n, "wgp") || is(n, "grpSp")) {
        readGroup(n, pic, depth + 1);
        return;
    }
    if (is(n, "chart")) {
        pic.text = readChart(relTarget(m_part, attrText(n, "id")), pic);
        return;
    }
    if (is(n, "relIds")) {
        pic.text = readDiagram(n, pic);
        return;
    }
    // A picture, a shape filled with one, a drawing canvas: the first image inside.
    const pugi::xml_node blip = n.find_node([](const pugi::xml_node& b) { return is(b, "blip"); });
    if (blip && pic.bytes.isEmpty()) {
        pic.bytes = imageBytes(attrText(blip, "embed"));
        pic.washout = washedOut(blip);
    }
    if (is(n, "wsp") || is(n, "sp")) {
        // A rectangle's own fill and outline (a theme's, through its style, are not read).
        const pugi::xml_node spPr = child(n, "spPr");
        if (attrText(child(spPr, "prstGeom"), "prst") == QLatin1String("rect")) {
            pic.fill = hexColor(attrText(child(child(spPr, "solidFill"), "srgbClr"), "val"));
            const pugi::xml_node ln = child(spPr, "ln");
            pic.outline = hexColor(attrText(child(child(ln, "solidFill"), "srgbClr"), "val"));
            pic.outlineWidthPt = qBound(0.0, measure(ln, "w", 12700, 9525) / 12700, 20.0);
        }
        if (pugi::xml_node body = child(n, "bodyPr")) {
            const double l = measure(body, "lIns", 12700, 91440), t = measure(body, "tIns", 12700, 45720);
            const double r = measure(body, "rIns", 12700, 91440), b = measure(body, "bIns", 12700, 45720);
            pic.insetsPt = {l / 12700, t / 12700, r / 12700, b / 12700};
            const QString anchor = attrText(body, "anchor");
            pic.textAnchor = anchor == QLatin1String("ctr") ? DocPicture::TextAnchor::Center
                : anchor == QLatin1String("b")              ? DocPicture::TextAnchor::Bottom
                                                            : DocPicture::TextAnchor::Top;
        }
        if (pugi::xml_node content = child(child(n, "txbx"), "txbxContent")) {
            pic.text = readTextBox(content);
            pic.fixedTextBox = !child(child(n, "bodyPr"), "spAutoFit");
        }
    }
}

void Reader::readGroup(const pugi::xml_node& group, DocPicture& pic, int depth)
{
    if (depth > 8)
        return;
    const pugi::xml_node xfrm = child(child(group, "grpSpPr"), "xfrm");
    const pugi::xml_node chOff = child(xfrm, "chOff"), chExt = child(xfrm, "chExt");
    const double sx = attrNumber(chExt, "cx") > 0 ? pic.widthPt * 12700 / attrNumber(chExt, "cx") : 1;
    const double sy = attrNumber(chExt, "cy") > 0 ? pic.heightPt * 12700 / attrNumber(chExt, "cy") : 1;
    for (pugi::xml_node n : group.children()) {
        const bool inner = is(n, "grpSp") || is(n, "wgp");
        if (!inner && !is(n, "wsp") && !is(n, "sp") && !is(n, "pic"))
            continue;
        if (pic.parts.size() >= 256)
            break;
        const pugi::xml_node x = child(child(n, inner ? "grpSpPr" : "spPr"), "xfrm");
        auto part = std::make_shared<DocPicture>();
        part->offsetXPt = (attrNumber(child(x, "off"), "x") - attrNumber(chOff, "x")) * sx / 12700;
        part->offsetYPt = (attrNumber(child(x, "off"), "y") - attrNumber(chOff, "y")) * sy / 12700;
        part->widthPt = qBound(0.0, attrNumber(child(x, "ext"), "cx") * sx / 12700, 10000.0);
        part->heightPt = qBound(0.0, attrNumber(child(x, "ext"), "cy") * sy / 12700, 10000.0);
        readShape(n, *part, depth + 1);
        if (!part->bytes.isEmpty() || part->text || !part->parts.isEmpty() || !part->chartValues.isEmpty())
            pic.parts.append(part);
    }
}

std::shared_ptr<const DocPicture> Reader::readDrawing(const pugi::xml_node& drawing)
{
    pugi::xml_node frame;
    for (pugi::xml_node n : drawing.children())
        if (is(n, "inline") || is(n, "anchor")) {
            frame = n;
            break;
        }
    if (!frame)
        return nullptr;
    auto pic = std::make_shared<DocPicture>();
    const pugi::xml_node extent = child(frame, "extent");
    pic->widthPt = qBound(0.0, emuPt(extent, "cx"), 10000.0);
    pic->heightPt = qBound(0.0, emuPt(extent, "cy"), 10000.0);
    readGraphic(frame, *pic, 0);
    if (is(frame, "anchor")) {
        pic->floating = true;
        const QString behind = attrText(frame, "behindDoc");
        pic->behindText = behind == QLatin1String("1") || behind == QLatin1String("true");
        // Writers may wrap a position in alternate content (a percentage for newer
        // readers): the fallback's offset counts.
        auto position = [&](const char* name) {
            if (pugi::xml_node direct = child(frame, name))
                return direct;
            for (pugi::xml_node alt : frame.children()) {
                if (!is(alt, "AlternateContent"))
                    continue;
                if (pugi::xml_node n = child(child(alt, "Fallback"), name))
                    return n;
                if (pugi::xml_node n = child(child(alt, "Choice"), name))
                    return n;
            }
            return pugi::xml_node();
        };
        const pugi::xml_node h = position("positionH");
        const pugi::xml_node v = position("positionV");
        pic->relativeFromH = attrText(h, "relativeFrom");
        pic->relativeFromV = attrText(v, "relativeFrom");
        pic->offsetXPt = QString::fromUtf8(child(h, "posOffset").child_value()).toDouble() / 12700.0;
        pic->offsetYPt = QString::fromUtf8(child(v, "posOffset").child_value()).toDouble() / 12700.0;
        pic->alignH = QString::fromUtf8(child(h, "align").child_value());
        pic->alignV = QString::fromUtf8(child(v, "align").child_value());
        pic->wrapDistPt = {
            qBound(0.0, emuPt(frame, "distL"), 200.0), qBound(0.0, emuPt(frame, "distT"), 200.0),
            qBound(0.0, emuPt(frame, "distR"), 200.0), qBound(0.0, emuPt(frame, "distB"), 200.0)};
        if (child(frame, "wrapTopAndBottom"))
            pic->wrap = DocWrap::TopAndBottom;
        for (const char* name : {"wrapSquare", "wrapTight", "wrapThrough"})
            if (pugi::xml_node square = child(frame, name)) {
                pic->wrap = DocWrap::Square;
                pic->wrapSide = wrapSide(attrText(square, "wrapText"));
                break;
            }
        // Text above and below a picture that stands with its paragraph: it takes
        // its height in the flow there. Placed on the page instead, or behind the
        // text, it takes no room.
        const bool withParagraph = pic->relativeFromV.isEmpty()
            || pic->relativeFromV == QLatin1String("paragraph")
            || pic->relativeFromV == QLatin1String("line");
        if (pic->wrap == DocWrap::TopAndBottom && !pic->behindText && withParagraph)
            pic->floating = false;
    }
    return pic;
}

std::optional<std::array<double, 4>> Reader::vmlTextArea(const pugi::xml_node& shape)
{
    const QString type = attrText(shape, "type");
    if (!type.startsWith(QLatin1Char('#')))
        return std::nullopt;
    // Types are declared once in a part, where the first shape of the type stands.
    auto types = m_shapeTypes.find(m_part);
    if (types == m_shapeTypes.end()) {
        types = m_shapeTypes.insert(m_part, {});
        for (const pugi::xml_node& t : descendants(shape.root(), "shapetype"))
            types->insert(attrText(t, "id"),
                          {attrText(t, "coordsize"), attrText(child(t, "path"), "textboxrect")});
    }
    const QPair<QString, QString> shapeType = types->value(type.mid(1));
    // "left,top,right,bottom" in the type's coordinates; formulas (@n) are not
    // worked out, and the first rectangle of several is the text's.
    const QStringList rect = shapeType.second.section(QLatin1Char(';'), 0, 0).split(QLatin1Char(','));
    QStringList size = shapeType.first.split(QLatin1Char(','));
    if (size.size() != 2)
        size = {QStringLiteral("21600"), QStringLiteral("21600")};
    const double w = size[0].toDouble(), h = size[1].toDouble();
    if (rect.size() != 4 || w <= 0 || h <= 0)
        return std::nullopt;
    std::array<double, 4> area{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        area[size_t(i)] = qBound(0.0, rect[i].trimmed().toDouble(&ok) / (i % 2 ? h : w), 1.0);
        if (!ok)
            return std::nullopt;
    }
    if (area[2] <= area[0] || area[3] <= area[1])
        return std::nullopt;
    return area;
}

void Reader::readVmlShape(const pugi::xml_node& shape, DocPicture& pic, int depth)
{
    if (depth > 8)
        return;
    const QHash<QString, QString> style = vmlStyle(attrText(shape, "style"));
    pic.widthPt = qBound(0.0, vmlLength(style.value(QStringLiteral("width"))), 10000.0);
    pic.heightPt = qBound(0.0, vmlLength(style.value(QStringLiteral("height"))), 10000.0);
    if (const pugi::xml_node data = child(shape, "imagedata")) {
        pic.bytes = imageBytes(attrText(data, "id"));
        // Washout: the gain lowered and the black level raised.
        const QString black = attrText(data, "blacklevel");
        pic.washout = !black.isEmpty() && !black.startsWith(QLatin1Char('-')) && black != QLatin1String("0");
    }
    if (const pugi::xml_node box = child(shape, "textbox")) {
        pic.text = readTextBox(child(box, "txbxContent"));
        const QString fit = QStringLiteral("mso-fit-shape-to-text");
        pic.fixedTextBox = !style.value(fit).startsWith(QLatin1Char('t'))
            && !vmlStyle(attrText(box, "style")).value(fit).startsWith(QLatin1Char('t'));
        // A text box's rectangle: filled when it names its colour, outlined unless
        // it is not stroked (black, 0.75 pt, unless it says otherwise).
        if (is(shape, "rect") || (is(shape, "shape") && !child(shape, "imagedata"))) {
            auto colour = [](const QString& value) {
                return hexColor(value.section(QLatin1Char(' '), 0, 0).mid(1));
            };
            auto off = [&](const char* name) {
                const QString v = attrText(shape, name);
                return v == QLatin1String("f") || v == QLatin1String("false");
            };
            if (!off("filled"))
                pic.fill = colour(attrText(shape, "fillcolor"));
            if (!off("stroked")) {
                const QString stroke = attrText(shape, "strokecolor");
                pic.outline = stroke.isEmpty() ? DocColor(0) : colour(stroke);
                const QString weight = attrText(shape, "strokeweight");
                pic.outlineWidthPt = weight.isEmpty() ? 0.75 : qBound(0.0, vmlLength(weight), 20.0);
            }
        }
        // A text box (a rectangle, or a shape of the text-box type) keeps its
        // text the box's insets in; any other shape (an oval, a flowchart shape)
        // keeps it 0.15 cm in all round, whatever insets it names, as the
        // reference lays such a shape's text out.
        const bool textBox = is(shape, "rect") || attrText(shape, "type").endsWith(QLatin1String("t202"));
        const QStringList inset = attrText(box, "inset").split(QLatin1Char(','));
        const double defaults[4] = {7.2, 3.6, 7.2, 3.6};
        for (int i = 0; i < 4; ++i)
            pic.insetsPt[size_t(i)] = !textBox ? 72 / 2.54 * 0.15
                : i < inset.size() && !inset[i].trimmed().isEmpty()
                ? vmlLength(inset[i], 1.0 / 12700) // a bare number counts EMU
                : defaults[i];
        // The text stands in the part of the box the shape's type gives it (the
        // middle of a diamond, a flowchart document above its wave).
        if (const auto area = vmlTextArea(shape)) {
            pic.insetsPt[0] += (*area)[0] * pic.widthPt;
            pic.insetsPt[1] += (*area)[1] * pic.heightPt;
            pic.insetsPt[2] += (1 - (*area)[2]) * pic.widthPt;
            pic.insetsPt[3] += (1 - (*area)[3]) * pic.heightPt;
        }
        if (style.value(QStringLiteral("v-text-anchor")).startsWith(QLatin1String("middle")))
            pic.textAnchor = DocPicture::TextAnchor::Center;
        else if (style.value(QStringLiteral("v-text-anchor")).startsWith(QLatin1String("bottom")))
            pic.textAnchor = DocPicture::TextAnchor::Bottom;
    }
    if (const pugi::xml_node path = child(shape, "textpath")) {
        // Word art (a watermark's text): one line filling its box.
        const QString text = attrText(path, "string");
        if (!text.isEmpty()) {
            auto blocks = std::make_shared<QList<DocBlock>>();
            DocBlock b;
            b.paragraph = labelParagraph(text, qBound(6.0, pic.heightPt * 0.7, 400.0), false,
                                         ParaAlign::Center);
            b.paragraph.inlines.first().props.color = 0xC0C0C0;
            blocks->append(std::move(b));
            pic.text = blocks;
            pic.insetsPt = {0, 0, 0, 0};
        }
    }
    if (is(shape, "group")) {
        auto blocks = std::make_shared<QList<DocBlock>>();
        for (pugi::xml_node x : descendants(shape, "txbxContent"))
            if (auto t = readTextBox(x))
                *blocks += *t;
        if (!blocks->isEmpty())
            pic.text = blocks;
        for (pugi::xml_node n : shape.children())
            if (pugi::xml_node data = child(n, "imagedata"); data && pic.bytes.isEmpty())
                pic.bytes = imageBytes(attrText(data, "id"));
    }
    if (style.value(QStringLiteral("position")) == QLatin1String("absolute")) {
        pic.floating = true;
        pic.behindText = style.value(QStringLiteral("z-index")).startsWith(QLatin1Char('-'));
        pic.offsetXPt = vmlLength(
            style.value(QStringLiteral("margin-left"), style.value(QStringLiteral("left"))));
        pic.offsetYPt = vmlLength(
            style.value(QStringLiteral("margin-top"), style.value(QStringLiteral("top"))));
        // VML anchors to the column and the paragraph unless it says otherwise.
        pic.relativeFromH = style.value(QStringLiteral("mso-position-horizontal-relative"),
                                        QStringLiteral("column"));
        pic.relativeFromV = style.value(QStringLiteral("mso-position-vertical-relative"),
                                        QStringLiteral("paragraph"));
        // VML's names for what a shape is placed from, as DrawingML names them.
        static const QHash<QString, QString> names = {
            {QStringLiteral("text"), QString()},
            {QStringLiteral("left-margin-area"), QStringLiteral("leftMargin")},
            {QStringLiteral("right-margin-area"), QStringLiteral("rightMargin")},
            {QStringLiteral("top-margin-area"), QStringLiteral("topMargin")},
            {QStringLiteral("bottom-margin-area"), QStringLiteral("bottomMargin")},
            {QStringLiteral("inner-margin-area"), QStringLiteral("insideMargin")},
            {QStringLiteral("outer-margin-area"), QStringLiteral("outsideMargin")},
            {QStringLiteral("char"), QStringLiteral("character")},
        };
        if (const auto it = names.constFind(pic.relativeFromH); it != names.constEnd())
            pic.relativeFromH = it->isEmpty() ? QStringLiteral("column") : *it;
        if (const auto it = names.constFind(pic.relativeFromV); it != names.constEnd())
            pic.relativeFromV = it->isEmpty() ? QStringLiteral("paragraph") : *it;
        const QString h = style.value(QStringLiteral("mso-position-horizontal"));
        const QString v = style.value(QStringLiteral("mso-position-vertical"));
        if (h != QLatin1String("absolute"))
            pic.alignH = h;
        if (v != QLatin1String("absolute"))
            pic.alignV = v;
        for (pugi::xml_node n : shape.children())
            if (is(n, "wrap")) {
                const QString type = attrText(n, "type");
                pic.wrap = type == QLatin1String("square") || type == QLatin1String("tight")
                        || type == QLatin1String("through")
                    ? DocWrap::Square
                    : type == QLatin1String("topAndBottom") ? DocWrap::TopAndBottom
                                                            : DocWrap::None;
                pic.wrapSide = wrapSide(attrText(n, "side"));
            }
    }
}

std::shared_ptr<const DocPicture> Reader::readVml(const pugi::xml_node& pict)
{
    // The first drawn element: a shape, a rectangle, a group...
    pugi::xml_node shape;
    for (pugi::xml_node n : pict.children()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = localName(n.name());
        if (!std::strcmp(name, "shape") || !std::strcmp(name, "rect") || !std::strcmp(name, "roundrect")
            || !std::strcmp(name, "oval") || !std::strcmp(name, "group") || !std::strcmp(name, "line")
            || !std::strcmp(name, "polyline")) {
            shape = n;
            break;
        }
    }
    if (!shape)
        return nullptr;
    auto pic = std::make_shared<DocPicture>();
    readVmlShape(shape, *pic, 0);
    if (pic->bytes.isEmpty() && !pic->text)
        return nullptr; // a line or a plain shape: nothing this view draws
    return pic;
}

void Reader::readRun(const pugi::xml_node& r, DocParagraph& para, const RunProps& base)
{
    RunProps props = base;
    const pugi::xml_node rPr = child(r, "rPr");
    if (pugi::xml_node rs = child(rPr, "rStyle"))
        for (const pugi::xml_node& s : styleChain(attrText(rs, "val")))
            applyRPr(child(s, "rPr"), props);
    applyRPr(rPr, props);
    if (props.hidden)
        return;
    for (pugi::xml_node n : r.children()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = localName(n.name());
        const bool deleted = props.change == RunProps::Change::Deleted
            || props.change == RunProps::Change::MovedFrom;
        if (!std::strcmp(name, "t") || (deleted && !std::strcmp(name, "delText"))) {
            QString text = QString::fromUtf8(n.child_value());
            if (props.caps)
                text = text.toUpper();
            addText(para, props, DocInline::Text, text);
        } else if (!std::strcmp(name, "tab") || !std::strcmp(name, "ptab")) {
            addText(para, props, DocInline::Tab);
        } else if (!std::strcmp(name, "br")) {
            const QString type = attrText(n, "type");
            addText(para, props,
                    type == QLatin1String("page")         ? DocInline::PageBreak
                        : type == QLatin1String("column") ? DocInline::ColumnBreak
                                                          : DocInline::LineBreak);
        } else if (!std::strcmp(name, "cr")) {
            addText(para, props, DocInline::LineBreak);
        } else if (!std::strcmp(name, "noBreakHyphen")) {
            addText(para, props, DocInline::Text, QStringLiteral("-"));
        } else if (!std::strcmp(name, "sym")) {
            const uint code = attrText(n, "char").toUInt(nullptr, 16);
            if (code > 0 && code < 0x110000)
                addText(para, props, DocInline::Text,
                        mapSymbolText(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)));
        } else if (!std::strcmp(name, "drawing") || !std::strcmp(name, "pict")
                   || !std::strcmp(name, "object")) {
            std::shared_ptr<const DocPicture> pic = !std::strcmp(name, "drawing") ? readDrawing(n)
                                                                                  : readVml(n);
            if (pic) {
                addText(para, props, DocInline::Picture);
                if (!para.inlines.isEmpty() && para.inlines.last().kind == DocInline::Picture)
                    para.inlines.last().picture = pic;
            }
        } else if (!std::strcmp(name, "ruby")) {
            // Phonetic guide text: the base stays in the text, the guide goes
            // above it in the size the ruby's properties give (half points).
            const pugi::xml_node pr = child(n, "rubyPr");
            DocRuby ruby;
            ruby.first = int(para.inlines.size());
            m_unmergedPara = &para;
            m_unmergedFrom = para.inlines.size();
            readInlines(child(n, "rubyBase"), para, props);
            ruby.end = int(para.inlines.size());
            m_unmergedFrom = para.inlines.size();
            DocParagraph guide;
            readInlines(child(n, "rt"), guide, props);
            for (const DocInline& in : guide.inlines)
                if (in.kind == DocInline::Text) {
                    if (ruby.text.isEmpty())
                        ruby.props = in.props;
                    ruby.text += in.text;
                }
            const double hps = attrNumber(child(pr, "hps"), "val", 0);
            ruby.props.sizePt = hps > 0 ? qBound(1.0, hps / 2, 400.0) : qMax(1.0, props.sizePt / 2);
            ruby.props.sizeCsPt = ruby.props.sizePt;
            const QString align = attrText(child(pr, "rubyAlign"), "val");
            if (align == QLatin1String("left"))
                ruby.align = RubyAlign::Left;
            else if (align == QLatin1String("right"))
                ruby.align = RubyAlign::Right;
            else if (align == QLatin1String("distributeLetter"))
                ruby.align = RubyAlign::DistributeLetter;
            else if (align == QLatin1String("distributeSpace"))
                ruby.align = RubyAlign::DistributeSpace;
            if (!ruby.text.isEmpty() && ruby.end > ruby.first)
                para.rubies.append(ruby);
        } else if (!std::strcmp(name, "AlternateContent")) {
            // The first choice a reader of the current format understands; a
            // drawing there is what a word processor shows.
            pugi::xml_node pick = child(n, "Choice");
            if (!pick)
                pick = child(n, "Fallback");
            readRun(pick, para, props);
        } else if (!std::strcmp(name, "footnoteReference") || !std::strcmp(name, "endnoteReference")) {
            const bool foot = name[0] == 'f';
            const int id = int(attrNumber(n, "id", -1));
            addText(para, props, foot ? DocInline::FootnoteRef : DocInline::EndnoteRef);
            if (!para.inlines.isEmpty())
                para.inlines.last().noteId = id;
            if (!foot && !m_model.endnoteOrder.contains(id))
                m_model.endnoteOrder.append(id);
        } else if (!std::strcmp(name, "footnoteRef") || !std::strcmp(name, "endnoteRef")) {
            addText(para, props, DocInline::NoteMark);
        } else if (!std::strcmp(name, "fldChar")) {
            const QString type = attrText(n, "fldCharType");
            if (type == QLatin1String("begin")) {
                if (m_fields.size() < 32)
                    m_fields.append(Field());
            } else if (type == QLatin1String("separate") && !m_fields.isEmpty()) {
                Field& f = m_fields.last();
                const QString word = f.instr.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
                f.result = true;
                if (word == QLatin1String("PAGE") || word == QLatin1String("NUMPAGES")) {
                    // Shown as the page number in place of the cached result.
                    addText(para, props,
                            word == QLatin1String("PAGE") ? DocInline::PageNumber : DocInline::PageCount);
                    m_fields.last().replaced = true;
                }
            } else if (type == QLatin1String("end") && !m_fields.isEmpty()) {
                m_fields.removeLast();
            }
        } else if (!std::strcmp(name, "instrText") || (deleted && !std::strcmp(name, "delInstrText"))) {
            if (!m_fields.isEmpty() && !m_fields.last().result)
                m_fields.last().instr += QString::fromUtf8(n.child_value());
        }
    }
}

// The tracked change an element (w:ins, w:del, w:moveTo, w:moveFrom) holds its
// content as; None for any other element.
static RunProps::Change changeKind(const char* name)
{
    if (!std::strcmp(name, "ins"))
        return RunProps::Change::Inserted;
    if (!std::strcmp(name, "del"))
        return RunProps::Change::Deleted;
    if (!std::strcmp(name, "moveFrom"))
        return RunProps::Change::MovedFrom;
    if (!std::strcmp(name, "moveTo"))
        return RunProps::Change::MovedTo;
    return RunProps::Change::None;
}

// Whether content of that change is gone from the final document.
static bool removal(RunProps::Change kind)
{
    return kind == RunProps::Change::Deleted || kind == RunProps::Change::MovedFrom;
}

void Reader::readInlines(const pugi::xml_node& container, DocParagraph& para, const RunProps& base)
{
    if (++m_depth > 64) {
        --m_depth;
        return;
    }
    for (pugi::xml_node n : container.children()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = localName(n.name());
        if (!std::strcmp(name, "r")) {
            readRun(n, para, base);
        } else if (!std::strcmp(name, "hyperlink") || !std::strcmp(name, "smartTag")
                   || !std::strcmp(name, "customXml") || !std::strcmp(name, "dir")
                   || !std::strcmp(name, "bdo") || !std::strcmp(name, "sdtContent")) {
            readInlines(n, para, base);
        } else if (const RunProps::Change kind = changeKind(name); kind != RunProps::Change::None) {
            if (!removal(kind) || m_showChanges)
                readInlines(n, para, changed(base, n, kind));
        } else if (!std::strcmp(name, "sdt")) {
            readInlines(child(n, "sdtContent"), para, base);
        } else if (!std::strcmp(name, "fldSimple")) {
            const QString word = attrText(n, "instr").trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            if (word == QLatin1String("PAGE") || word == QLatin1String("NUMPAGES"))
                addText(para, base,
                        word == QLatin1String("PAGE") ? DocInline::PageNumber : DocInline::PageCount);
            else
                readInlines(n, para, base);
        } else if (!std::strcmp(name, "AlternateContent")) {
            pugi::xml_node pick = child(n, "Choice");
            readInlines(pick ? pick : child(n, "Fallback"), para, base);
        }
        // bookmarks, proofing marks, math: nothing to show here
    }
    --m_depth;
}

RunProps Reader::changed(const RunProps& base, const pugi::xml_node& n, RunProps::Change kind)
{
    if (!m_showChanges) // the final view: what is left shows as plain text
        return base;
    RunProps props = base;
    props.change = kind;
    const QString author = attrText(n, "author");
    auto it = m_changeAuthors.constFind(author);
    if (it == m_changeAuthors.constEnd())
        it = m_changeAuthors.insert(author, int(m_changeAuthors.size()));
    props.changeAuthor = *it;
    return props;
}

bool Reader::markGone(const pugi::xml_node& p)
{
    const pugi::xml_node rPr = child(child(p, "pPr"), "rPr");
    return child(rPr, "del") || child(rPr, "moveFrom");
}

void Reader::readParagraph(const pugi::xml_node& p, DocParagraph& para)
{
    const pugi::xml_node pPr = child(p, "pPr");
    QString styleId = attrText(child(pPr, "pStyle"), "val");
    if (styleId.isEmpty() || !m_styles.contains(styleId))
        styleId = m_defaultParaStyle;
    const QList<pugi::xml_node> chain = styleChain(styleId);

    ParaProps props;
    RunProps runBase;
    double firstChars = 0, leftChars = 0;
    applyPPr(m_defaultPPr, props, &firstChars, &leftChars);
    applyRPr(m_defaultRPr, runBase);
    // In a table, the table style's paragraph and run properties come after the
    // defaults; a paragraph style of its own overrides them, the default style not.
    const pugi::xml_node tableStyle = m_tableStyles.isEmpty() ? pugi::xml_node() : m_tableStyles.last();
    const bool ownStyle = styleId != m_defaultParaStyle;
    if (ownStyle) {
        applyPPr(child(tableStyle, "pPr"), props, &firstChars, &leftChars);
        applyRPr(child(tableStyle, "rPr"), runBase);
    }
    for (const pugi::xml_node& s : chain) {
        applyPPr(child(s, "pPr"), props, &firstChars, &leftChars);
        applyRPr(child(s, "rPr"), runBase);
    }
    if (!ownStyle) {
        applyPPr(child(tableStyle, "pPr"), props, &firstChars, &leftChars);
        applyRPr(child(tableStyle, "rPr"), runBase);
    }
    // The numbering level's indents sit between the style and direct formatting.
    ParaProps direct;
    double dFirst = 0, dLeft = 0;
    applyPPr(pPr, direct, &dFirst, &dLeft);
    const int numId = child(pPr, "numPr") && child(child(pPr, "numPr"), "numId") ? direct.numId : props.numId;
    const int numLevelIdx = child(child(pPr, "numPr"), "ilvl") ? direct.numLevel : props.numLevel;
    const NumLevel* lvl = numId > 0 ? numLevel(numId, numLevelIdx) : nullptr;
    if (lvl)
        applyPPr(lvl->pPr, props, &firstChars, &leftChars);
    applyPPr(pPr, props, &firstChars, &leftChars);
    props.styleId = styleId;
    props.numId = numId;
    props.numLevel = numLevelIdx;

    if (m_blockChange != RunProps::Change::None) {
        runBase.change = m_blockChange;
        runBase.changeAuthor = m_blockChangeAuthor;
    }
    para.markProps = runBase;
    applyRPr(child(pPr, "rPr"), para.markProps);
    // Indents in characters count the paragraph's own font size.
    if (firstChars != 0)
        props.indFirstPt = firstChars / 100.0 * runBase.sizePt;
    if (leftChars != 0)
        props.indLeftPt = leftChars / 100.0 * runBase.sizePt;
    para.props = props;

    if (lvl) {
        para.numberText = nextNumberText(numId, numLevelIdx, *lvl);
        para.numberProps = para.markProps;
        para.numberProps.underline = false;
        applyRPr(lvl->rPr, para.numberProps);
        if (!para.numberText.isEmpty()) {
            if (lvl->suffix == QLatin1String("space"))
                para.numberText += QLatin1Char(' ');
            else if (lvl->suffix != QLatin1String("nothing"))
                para.numberText += QLatin1Char('\t');
        }
    }
    readInlines(p, para, runBase);
    m_unmergedPara = nullptr;
    // A paragraph with nothing shown, its mark hidden too, shows no number (it
    // still counts).
    if (para.markProps.hidden && para.inlines.isEmpty())
        para.numberText.clear();
}

std::shared_ptr<DocTable> Reader::readTable(const pugi::xml_node& tbl)
{
    auto table = std::make_shared<DocTable>();
    const pugi::xml_node tblPr = child(tbl, "tblPr");

    // Borders and cell margins: the table style first (and what it is based on),
    // then the table's own.
    DocBorder tb[6]; // top, left, bottom, right, insideH, insideV
    std::array<double, 4> margins{0, 5.4, 0, 5.4};
    auto applyTblPr = [&](const pugi::xml_node& pr) {
        if (pugi::xml_node b = child(pr, "tblBorders")) {
            const char* names[6][2] = {{"top", "top"},   {"left", "start"},      {"bottom", "bottom"},
                                       {"right", "end"}, {"insideH", "insideH"}, {"insideV", "insideV"}};
            for (int i = 0; i < 6; ++i) {
                pugi::xml_node e = child(b, names[i][0]);
                if (!e)
                    e = child(b, names[i][1]);
                if (e)
                    tb[i] = readBorder(e);
            }
        }
        if (pugi::xml_node m = child(pr, "tblCellMar")) {
            const char* names[4][2] = {
                {"top", "top"}, {"left", "start"}, {"bottom", "bottom"}, {"right", "end"}};
            for (int i = 0; i < 4; ++i) {
                pugi::xml_node e = child(m, names[i][0]);
                if (!e)
                    e = child(m, names[i][1]);
                if (e)
                    margins[size_t(i)] = twips(e, "w");
            }
        }
        if (pugi::xml_node ind = child(pr, "tblInd"))
            table->indentPt = twips(ind, "w");
        if (pugi::xml_node jc = child(pr, "jc")) {
            const QString v = attrText(jc, "val");
            table->align = v == QLatin1String("center")                      ? ParaAlign::Center
                : (v == QLatin1String("right") || v == QLatin1String("end")) ? ParaAlign::Right
                                                                             : ParaAlign::Left;
        }
    };
    QString styleId = attrText(child(tblPr, "tblStyle"), "val");
    if (styleId.isEmpty())
        styleId = m_defaultTableStyle;
    // The chain's properties folded into one node each, for the cells' paragraphs.
    pugi::xml_node merged = m_tableStyleDoc.append_child("style");
    pugi::xml_node mergedP = merged.append_child("pPr");
    pugi::xml_node mergedR = merged.append_child("rPr");
    for (const pugi::xml_node& s : styleChain(styleId)) {
        applyTblPr(child(s, "tblPr"));
        for (pugi::xml_node n : child(s, "pPr").children())
            mergedP.append_copy(n);
        for (pugi::xml_node n : child(s, "rPr").children())
            mergedR.append_copy(n);
    }
    applyTblPr(tblPr);
    m_tableStyles.append(merged);
    struct Pop {
        QList<pugi::xml_node>& list;
        ~Pop() { list.removeLast(); }
    } pop{m_tableStyles};

    for (pugi::xml_node g : child(tbl, "tblGrid").children())
        if (is(g, "gridCol") && table->gridPt.size() < 1000)
            table->gridPt.append(qBound(0.0, twips(g, "w"), 2000.0));

    // Rows and cells, also those wrapped in content controls.
    QList<pugi::xml_node> rows;
    std::function<void(const pugi::xml_node&, int)> collectRows = [&](const pugi::xml_node& parent,
                                                                      int depth) {
        for (pugi::xml_node n : parent.children()) {
            if (is(n, "tr"))
                rows.append(n);
            else if (depth < 8 && (is(n, "sdt") || is(n, "customXml")))
                collectRows(is(n, "sdt") ? child(n, "sdtContent") : n, depth + 1);
        }
    };
    collectRows(tbl, 0);
    for (int rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        const pugi::xml_node& tr = rows[rowIndex];
        DocRow row;
        const pugi::xml_node trPr = child(tr, "trPr");
        int column = 0;
        if (pugi::xml_node h = child(trPr, "trHeight")) {
            row.heightPt = qBound(0.0, twips(h, "val"), 2000.0);
            row.exactHeight = attrText(h, "hRule") == QLatin1String("exact");
        }
        row.cantSplit = child(trPr, "cantSplit") && toggle(child(trPr, "cantSplit"));
        row.header = child(trPr, "tblHeader") && toggle(child(trPr, "tblHeader"));
        if (pugi::xml_node gb = child(trPr, "gridBefore"))
            column = qBound(0, int(attrNumber(gb, "val", 0)), 1000);
        QList<pugi::xml_node> cells;
        std::function<void(const pugi::xml_node&, int)> collectCells = [&](const pugi::xml_node& parent,
                                                                           int depth) {
            for (pugi::xml_node n : parent.children()) {
                if (is(n, "tc"))
                    cells.append(n);
                else if (depth < 8 && (is(n, "sdt") || is(n, "customXml")))
                    collectCells(is(n, "sdt") ? child(n, "sdtContent") : n, depth + 1);
            }
        };
        collectCells(tr, 0);
        for (const pugi::xml_node& tc : cells) {
            DocCell cell;
            const pugi::xml_node tcPr = child(tc, "tcPr");
            cell.gridSpan = qBound(1, int(attrNumber(child(tcPr, "gridSpan"), "val", 1)), 1000);
            if (pugi::xml_node vm = child(tcPr, "vMerge"))
                cell.vMerge = attrText(vm, "val") == QLatin1String("restart") ? VMerge::Restart
                                                                              : VMerge::Continue;
            cell.shading = shadingFill(child(tcPr, "shd"));
            if (pugi::xml_node va = child(tcPr, "vAlign")) {
                const QString v = attrText(va, "val");
                cell.vAlign = v == QLatin1String("center") ? CellVAlign::Center
                    : v == QLatin1String("bottom")         ? CellVAlign::Bottom
                                                           : CellVAlign::Top;
            }
            cell.marginsPt = margins;
            if (pugi::xml_node m = child(tcPr, "tcMar")) {
                const char* names[4][2] = {
                    {"top", "top"}, {"left", "start"}, {"bottom", "bottom"}, {"right", "end"}};
                for (int i = 0; i < 4; ++i) {
                    pugi::xml_node e = child(m, names[i][0]);
                    if (!e)
                        e = child(m, names[i][1]);
                    if (e)
                        cell.marginsPt[size_t(i)] = twips(e, "w");
                }
            }
            cell.gridColumn = column;
            // A grid too short for its cells (some writers leave it out) grows
            // with the cells' own widths.
            while (table->gridPt.size() < column + cell.gridSpan && table->gridPt.size() < 1000) {
                const double w = twips(child(tcPr, "tcW"), "w", 0);
                const QString type = attrText(child(tcPr, "tcW"), "type");
                table->gridPt.append(
                    w > 0 && (type.isEmpty() || type == QLatin1String("dxa")) ? w / cell.gridSpan : 72);
            }
            column += cell.gridSpan;
            const bool lastColumn = column >= table->gridPt.size();
            // The table's outer borders on its edges, the inside lines between cells.
            cell.borders[BorderTop] = rowIndex == 0 ? tb[0] : tb[4];
            cell.borders[BorderBottom] = rowIndex == rows.size() - 1 ? tb[2] : tb[4];
            cell.borders[BorderLeft] = cell.gridColumn == 0 ? tb[1] : tb[5];
            cell.borders[BorderRight] = lastColumn ? tb[3] : tb[5];
            if (pugi::xml_node b = child(tcPr, "tcBorders")) {
                const char* names[4][2] = {
                    {"top", "top"}, {"left", "start"}, {"bottom", "bottom"}, {"right", "end"}};
                for (int i = 0; i < 4; ++i) {
                    pugi::xml_node e = child(b, names[i][0]);
                    if (!e)
                        e = child(b, names[i][1]);
                    if (e)
                        cell.borders[size_t(i)] = readBorder(e);
                }
            }
            readBlocks(tc, cell.blocks, false);
            // Automatic spacing keeps no space above a cell's first paragraph, nor
            // above one that follows a table in the cell, nor below its last, as a
            // web page's table cell has none.
            for (qsizetype i = 0; i < cell.blocks.size(); ++i)
                if ((i == 0 || cell.blocks[i - 1].isTable()) && !cell.blocks[i].isTable()
                    && cell.blocks[i].paragraph.props.autoSpaceBefore)
                    cell.blocks[i].paragraph.props.spaceBeforePt = 0;
            if (!cell.blocks.isEmpty() && !cell.blocks.last().isTable()
                && cell.blocks.last().paragraph.props.autoSpaceAfter)
                cell.blocks.last().paragraph.props.spaceAfterPt = 0;
            row.cells.append(std::move(cell));
        }
        table->rows.append(std::move(row));
    }
    for (DocRow& row : table->rows)
        for (DocCell& cell : row.cells) {
            cell.widthPt = 0;
            for (int c = cell.gridColumn; c < cell.gridColumn + cell.gridSpan && c < table->gridPt.size();
                 ++c)
                cell.widthPt += table->gridPt[c];
        }
    return table;
}

DocSection Reader::readSection(const pugi::xml_node& sectPr)
{
    DocSection s;
    if (!m_model.sections.isEmpty()) {
        // Headers and footers carry on from the section before unless replaced.
        const DocSection& prev = m_model.sections.last();
        s.headerDefault = prev.headerDefault, s.headerFirst = prev.headerFirst,
        s.headerEven = prev.headerEven;
        s.footerDefault = prev.footerDefault, s.footerFirst = prev.footerFirst,
        s.footerEven = prev.footerEven;
    }
    if (pugi::xml_node sz = child(sectPr, "pgSz")) {
        s.pageWidthPt = qBound(36.0, twips(sz, "w", s.pageWidthPt), 3000.0);
        s.pageHeightPt = qBound(36.0, twips(sz, "h", s.pageHeightPt), 3000.0);
    }
    if (pugi::xml_node m = child(sectPr, "pgMar")) {
        // A negative top or bottom margin means "do not move for the header": the
        // distance counts all the same.
        s.marginTopPt = std::fabs(twips(m, "top", s.marginTopPt));
        s.marginBottomPt = std::fabs(twips(m, "bottom", s.marginBottomPt));
        s.marginLeftPt = twips(m, "left", s.marginLeftPt) + twips(m, "gutter", 0);
        s.marginRightPt = twips(m, "right", s.marginRightPt);
        s.headerPt = twips(m, "header", s.headerPt);
        s.footerPt = twips(m, "footer", s.footerPt);
    }
    // Margins that leave no room for text are shrunk to leave some.
    s.marginLeftPt = qBound(0.0, s.marginLeftPt, s.pageWidthPt / 2 - 9);
    s.marginRightPt = qBound(0.0, s.marginRightPt, s.pageWidthPt / 2 - 9);
    s.marginTopPt = qBound(0.0, s.marginTopPt, s.pageHeightPt / 2 - 9);
    s.marginBottomPt = qBound(0.0, s.marginBottomPt, s.pageHeightPt / 2 - 9);
    s.headerPt = qBound(0.0, s.headerPt, s.pageHeightPt / 2);
    s.footerPt = qBound(0.0, s.footerPt, s.pageHeightPt / 2);
    if (pugi::xml_node t = child(sectPr, "type")) {
        const QString v = attrText(t, "val");
        s.start = v == QLatin1String("continuous") ? SectionStart::Continuous
            : v == QLatin1String("evenPage")       ? SectionStart::EvenPage
            : v == QLatin1String("oddPage")        ? SectionStart::OddPage
            : v == QLatin1String("nextColumn")     ? SectionStart::NextColumn
                                                   : SectionStart::NextPage;
    }
    s.titlePage = child(sectPr, "titlePg") && toggle(child(sectPr, "titlePg"));
    if (pugi::xml_node cols = child(sectPr, "cols")) {
        s.columns = qBound(1, int(attrNumber(cols, "num", 1)), 16);
        s.columnSpacePt = qBound(0.0, twips(cols, "space", 36), 1000.0);
        const QString sep = attrText(cols, "sep");
        s.columnSeparator = sep == QLatin1String("1") || sep == QLatin1String("true")
            || sep == QLatin1String("on");
        const QString equal = attrText(cols, "equalWidth");
        if (equal == QLatin1String("0") || equal == QLatin1String("false") || equal == QLatin1String("off")) {
            for (pugi::xml_node c : cols.children())
                if (is(c, "col") && s.columnWidthsPt.size() < 16) {
                    s.columnWidthsPt.append(qBound(1.0, twips(c, "w", 72), 3000.0));
                    s.columnSpacesPt.append(qBound(0.0, twips(c, "space", 0), 1000.0));
                }
            if (!s.columnWidthsPt.isEmpty())
                s.columns = int(s.columnWidthsPt.size());
        }
    }
    s.footnotesEachPage = m_model.footnotesEachPage;
    if (pugi::xml_node n = child(child(sectPr, "footnotePr"), "numRestart"))
        s.footnotesEachPage = attrText(n, "val") == QLatin1String("eachPage");
    if (pugi::xml_node num = child(sectPr, "pgNumType")) {
        if (attr(num, "start"))
            s.pageNumberStart = qBound(0, int(attrNumber(num, "start", 1)), 1000000);
        s.pageNumberFormat = attrText(num, "fmt");
    }
    // A repeated grid element: the last one counts, as the reference reader takes it.
    pugi::xml_node grid;
    for (pugi::xml_node n : sectPr.children())
        if (is(n, "docGrid"))
            grid = n;
    if (grid) {
        const QString type = attrText(grid, "type");
        if (type == QLatin1String("lines") || type == QLatin1String("linesAndChars")
            || type == QLatin1String("snapToChars"))
            s.linePitchPt = qBound(0.0, twips(grid, "linePitch"), 200.0);
    }
    const QString saved = m_part;
    for (pugi::xml_node n : sectPr.children()) {
        const bool header = is(n, "headerReference");
        if (!header && !is(n, "footerReference"))
            continue;
        // A type other than the three (some writers put "odd") names no page:
        // the reference word processor shows no header for it, neither do we.
        const QString type = attrText(n, "type");
        int* slot = type == QLatin1String("first") ? (header ? &s.headerFirst : &s.footerFirst)
            : type == QLatin1String("even")        ? (header ? &s.headerEven : &s.footerEven)
            : type.isEmpty() || type == QLatin1String("default")
            ? (header ? &s.headerDefault : &s.footerDefault)
            : nullptr;
        if (slot)
            *slot = story(relTarget(m_main, attrText(n, "id")));
    }
    m_part = saved;
    return s;
}

int Reader::story(const QString& part)
{
    if (part.isEmpty())
        return -1;
    if (const auto it = m_storyIndex.constFind(part); it != m_storyIndex.constEnd())
        return *it;
    pugi::xml_document doc;
    QList<DocBlock> blocks;
    if (parsePart(part, doc)) {
        const QString saved = m_part;
        m_part = part;
        readBlocks(doc.document_element(), blocks, false);
        m_part = saved;
    }
    m_model.stories.append(std::move(blocks));
    const int index = int(m_model.stories.size()) - 1;
    m_storyIndex.insert(part, index);
    return index;
}

void Reader::readNotes(const char* relTail, const char* element, QHash<int, QList<DocBlock>>& out)
{
    const QString part = partOfType(m_main, relTail);
    pugi::xml_document doc;
    if (!parsePart(part, doc))
        return;
    const QString saved = m_part;
    m_part = part;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (!is(n, element))
            continue;
        const QString type = attrText(n, "type");
        if (!type.isEmpty() && type != QLatin1String("normal"))
            continue; // separators
        const int id = int(attrNumber(n, "id", -1));
        if (out.contains(id))
            continue;
        QList<DocBlock> blocks;
        readBlocks(n, blocks, false);
        out.insert(id, std::move(blocks));
    }
    m_part = saved;
}

void Reader::readBlocks(const pugi::xml_node& container, QList<DocBlock>& out, bool body)
{
    if (++m_depth > 64) { // tables nested in tables: deeper is no real document
        --m_depth;
        return;
    }
    const qsizetype firstRead = out.size();
    // The call that reads a list's first blocks owns it; the calls it makes for
    // blocks in content controls and changes read on into the same list.
    const bool ownsList = m_readingList != &out;
    QList<DocBlock>* const outerList = m_readingList;
    m_readingList = &out;
    for (pugi::xml_node n : container.children()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = localName(n.name());
        if (!std::strcmp(name, "p")) {
            DocBlock b;
            m_fields.clear(); // a field left open in a damaged paragraph ends there
            readParagraph(n, b.paragraph);
            // In the final view a paragraph whose mark was deleted runs on into the
            // next one, whose mark ends them both.
            if (m_joinList == &out && m_joinInto == out.size() - 1 && !out.last().isTable()) {
                b.paragraph.inlines = out.last().paragraph.inlines + b.paragraph.inlines;
                out.removeLast();
            }
            out.append(std::move(b));
            const bool join = !m_showChanges && markGone(n) && !child(child(n, "pPr"), "sectPr");
            m_joinList = join ? &out : nullptr;
            m_joinInto = out.size() - 1;
            if (body) {
                if (pugi::xml_node sp = child(child(n, "pPr"), "sectPr")) {
                    DocSection s = readSection(sp);
                    s.endBlock = int(out.size());
                    out.last().paragraph.sectionBreak = int(m_model.sections.size());
                    m_model.sections.append(s);
                }
            }
        } else if (!std::strcmp(name, "tbl")) {
            DocBlock b;
            b.table = readTable(n);
            out.append(std::move(b));
        } else if (!std::strcmp(name, "sdt")) {
            readBlocks(child(n, "sdtContent"), out, body);
        } else if (!std::strcmp(name, "customXml") || !std::strcmp(name, "txbxContent")) {
            readBlocks(n, out, body);
        } else if (const RunProps::Change kind = changeKind(name); kind != RunProps::Change::None) {
            // Paragraphs inserted, deleted or moved as a whole.
            if (removal(kind) && !m_showChanges)
                continue;
            const RunProps props = changed(RunProps(), n, kind);
            const RunProps::Change outerChange = m_blockChange;
            const int outerAuthor = m_blockChangeAuthor;
            m_blockChange = props.change;
            m_blockChangeAuthor = props.changeAuthor;
            readBlocks(n, out, body);
            m_blockChange = outerChange;
            m_blockChangeAuthor = outerAuthor;
        } else if (!std::strcmp(name, "AlternateContent")) {
            pugi::xml_node pick = child(n, "Choice");
            readBlocks(pick ? pick : child(n, "Fallback"), out, body);
        } else if (body && !std::strcmp(name, "sectPr")) {
            DocSection s = readSection(n);
            s.endBlock = int(out.size());
            m_model.sections.append(s);
        }
    }
    // A list read to its end (a cell's, a text box's): no paragraph read later
    // joins one of its paragraphs.
    if (ownsList) {
        m_readingList = outerList;
        if (m_joinList == &out)
            m_joinList = nullptr;
    }
    // Automatic spacing leaves no space between the items of a list, as between
    // the items of a web page's list.
    for (qsizetype i = qMax<qsizetype>(1, firstRead); i < out.size(); ++i) {
        ParaProps& prev = out[i - 1].paragraph.props;
        ParaProps& cur = out[i].paragraph.props;
        if (out[i - 1].isTable() || out[i].isTable() || prev.numId <= 0 || cur.numId <= 0)
            continue;
        if (prev.autoSpaceAfter)
            prev.spaceAfterPt = 0;
        if (cur.autoSpaceBefore)
            cur.spaceBeforePt = 0;
    }
    --m_depth;
}

std::optional<DocModel> Reader::read(const QByteArray& bytes, EngineError* error)
{
    // The package names what is wrong with the archive (not one, over its bounds,
    // damaged) in its own codes.
    if (!m_pkg.load(bytes, error))
        return std::nullopt;
    m_main = m_pkg.mainPart(rel::officeDocument);
    if (m_main.isEmpty() && m_pkg.has(QStringLiteral("word/document.xml")))
        m_main = QStringLiteral("word/document.xml");
    if (m_main.isEmpty() || !m_pkg.has(m_main)) {
        fail(error, ErrorCode::NotDocument, QStringLiteral("no main document part"));
        return std::nullopt;
    }
    std::optional<QByteArray> xml = m_pkg.read(m_main, error);
    if (!xml)
        return std::nullopt;
    pugi::xml_document doc;
    if (!parseXml(*xml, doc, error, m_main))
        return std::nullopt;
    const pugi::xml_node bodyNode = child(doc.document_element(), "body");
    if (!is(doc.document_element(), "document") || !bodyNode) {
        fail(error, ErrorCode::NotDocument, QStringLiteral("%1 holds no document body").arg(m_main));
        return std::nullopt;
    }
    m_part = m_main;
    readTheme();
    readSettings(); // before the styles: the settings say how much automatic spacing is
    readStyles();
    readNumbering();
    // A damaged writer may leave more than one body: each is read, in order, and
    // each after the first starts a page, as other readers show them.
    for (pugi::xml_node n : doc.document_element().children()) {
        if (!is(n, "body"))
            continue;
        const qsizetype first = m_model.body.size();
        readBlocks(n, m_model.body, true);
        if (first > 0 && first < m_model.body.size() && !m_model.body[first].isTable())
            m_model.body[first].paragraph.props.pageBreakBefore = true;
    }
    if (m_model.sections.isEmpty() || m_model.sections.last().endBlock < m_model.body.size()) {
        // No closing section: the rest takes the last section's page, or Letter.
        DocSection s = m_model.sections.isEmpty() ? DocSection() : m_model.sections.last();
        s.endBlock = int(m_model.body.size());
        m_model.sections.append(s);
    }
    readNotes("footnotes", "footnote", m_model.footnotes);
    readNotes("endnotes", "endnote", m_model.endnotes);
    return std::move(m_model);
}

} // namespace

int DocModel::headerFor(const DocSection& s, int pageInSection, int pageNumber) const
{
    if (s.titlePage && pageInSection == 0)
        return s.headerFirst;
    if (evenAndOddHeaders && pageNumber % 2 == 0)
        return s.headerEven;
    return s.headerDefault;
}

int DocModel::footerFor(const DocSection& s, int pageInSection, int pageNumber) const
{
    if (s.titlePage && pageInSection == 0)
        return s.footerFirst;
    if (evenAndOddHeaders && pageNumber % 2 == 0)
        return s.footerEven;
    return s.footerDefault;
}

QString formatListNumber(const QString& numFmt, int value)
{
    if (numFmt == QLatin1String("lowerLetter"))
        return letterNumber(value);
    if (numFmt == QLatin1String("upperLetter"))
        return letterNumber(value).toUpper();
    if (numFmt == QLatin1String("lowerRoman"))
        return romanNumber(value).toLower();
    if (numFmt == QLatin1String("upperRoman"))
        return romanNumber(value);
    if (numFmt == QLatin1String("chineseCounting") || numFmt == QLatin1String("ideographTraditional")
        || numFmt == QLatin1String("japaneseCounting") || numFmt == QLatin1String("taiwaneseCounting"))
        return numFmt == QLatin1String("ideographTraditional") && value >= 1 && value <= 10
            ? QString(QChar(u"甲乙丙丁戊己庚辛壬癸"[value - 1]))
            : chineseCounting(value, false);
    if (numFmt == QLatin1String("chineseCountingThousand")
        || numFmt == QLatin1String("taiwaneseCountingThousand")
        || numFmt == QLatin1String("japaneseDigitalTenThousand"))
        return chineseCounting(value, true);
    if (numFmt == QLatin1String("ideographDigital") || numFmt == QLatin1String("taiwaneseDigital")) {
        static const char16_t digits[] = u"〇一二三四五六七八九";
        QString out;
        for (QChar c : QString::number(value))
            out += c.isDigit() ? QChar(digits[c.digitValue()]) : c;
        return out;
    }
    if (numFmt == QLatin1String("decimalZero"))
        return value >= 0 && value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
    if (numFmt == QLatin1String("decimalEnclosedCircle")
        || numFmt == QLatin1String("decimalEnclosedCircleChinese"))
        return value >= 1 && value <= 20 ? QString(QChar(0x2460 + value - 1)) : QString::number(value);
    if (numFmt == QLatin1String("decimalFullWidth") || numFmt == QLatin1String("decimalFullWidth2")) {
        QString out;
        for (QChar c : QString::number(value))
            out += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : c;
        return out;
    }
    if (numFmt == QLatin1String("none"))
        return {};
    return QString::number(value);
}

std::optional<DocModel> readDocModel(const QByteArray& docx, EngineError* error)
{
    Reader reader;
    return reader.read(docx, error);
}

} // namespace ooxml
