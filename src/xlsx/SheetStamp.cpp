#include "SheetStamp.h"

#include "package/Package.h"
#include "package/SplicingDeflater.h"
#include "package/Xml.h"
#include "package/Zip.h"
#include "xlsx/Workbook.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A filled cell of the pattern sheet as the engine writes it:
//   <c r="C2" s="5" t="inlineStr"><is><t xml:space="preserve">MARKER</t></is></c>
// The part from ` t="inlineStr"` to `</is>` is what a copy writes anew.
struct Region {
    qsizetype start = 0, end = 0;
    int marker = 0;
};

// Cell text escaped as the engine writes it (SheetEdit): characters XML cannot
// hold as _xHHHH_, then the XML specials.
QByteArray escapeText(const QString& text)
{
    const QByteArray in = ooxml::encodeCellText(text).toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    for (const char ch : in) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

pugi::xml_attribute relId(const pugi::xml_node& sheet)
{
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const char* colon = std::strchr(a.name(), ':');
        if (colon && std::strcmp(colon + 1, "id") == 0 && std::strncmp(a.name(), "xmlns", 5) != 0)
            return a;
    }
    return {};
}

void setText(pugi::xml_attribute a, const QString& value)
{
    a.set_value(value.toUtf8().constData());
}

QString quotedSheet(const QString& name)
{
    return QLatin1Char('\'') + QString(name).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QStringLiteral("'!");
}

// A defined name of the pattern sheet for a copy: a print area the engine wrote
// names its sheet always quoted, and a copy's is written the same way.
QString renamedSheet(const QString& text, const QString& from, const QString& to)
{
    const QString quoted = quotedSheet(from);
    if (text.startsWith(quoted))
        return QString(text).replace(quoted, quotedSheet(to));
    return ooxml::renameSheetInFormula(text, from, to);
}

// The pattern sheet's XML cut at its filled cells: the regions a copy writes
// anew, in order, and the prefix of the main namespace the cells are written with.
struct PatternCut {
    QList<Region> regions;
    QByteArray prefix; // with its colon, "" when none
};

std::optional<PatternCut> cutAtMarkers(const QByteArray& xml, int markers)
{
    PatternCut out;
    for (int k = 0; k < markers; ++k) {
        const QByteArray marker = stampMarker(k).toUtf8();
        const qsizetype at = xml.indexOf(marker);
        if (at < 0 || xml.indexOf(marker, at + 1) >= 0)
            return std::nullopt;
        static const QByteArray typeAttr = " t=\"inlineStr\"";
        const qsizetype start = xml.lastIndexOf(typeAttr, at);
        if (start < 0)
            return std::nullopt;
        const QByteArray open = xml.mid(start + typeAttr.size(), at - start - typeAttr.size());
        const qsizetype isAt = open.indexOf("is><");
        if (!open.startsWith("><") || isAt < 2)
            return std::nullopt;
        const QByteArray p = open.mid(2, isAt - 2);
        if (k > 0 && p != out.prefix)
            return std::nullopt;
        out.prefix = p;
        if (open != "><" + p + "is><" + p + "t xml:space=\"preserve\">")
            return std::nullopt;
        const QByteArray close = "</" + p + "t></" + p + "is>";
        if (xml.mid(at + marker.size(), close.size()) != close)
            return std::nullopt;
        out.regions.append({start, at + marker.size() + close.size(), k});
    }
    std::sort(out.regions.begin(), out.regions.end(),
              [](const Region& a, const Region& b) { return a.start < b.start; });
    for (int i = 1; i < out.regions.size(); ++i)
        if (out.regions[i].start < out.regions[i - 1].end)
            return std::nullopt;
    return out;
}

// The pattern sheet deflated once, piece by piece between its filled cells; a
// copy is those pieces with its own cells stored between them.
class SheetStamper {
public:
    SheetStamper(const QByteArray& xml, PatternCut cut, int markers)
        : m_cut(std::move(cut))
        , m_markers(markers)
        , m_textOpen(" t=\"inlineStr\"><" + m_cut.prefix + "is><" + m_cut.prefix
                     + "t xml:space=\"preserve\">")
        , m_textClose("</" + m_cut.prefix + "t></" + m_cut.prefix + "is>")
        , m_numberOpen("><" + m_cut.prefix + "v>")
        , m_numberClose("</" + m_cut.prefix + "v>")
    {
        m_ok = deflatePieces(xml);
    }

    bool ok() const { return m_ok; }
    // About what one copy of the sheet takes in the archive, without its values.
    qsizetype copySize() const
    {
        return m_compressedSize
            + qsizetype(m_cut.regions.size()) * (5 + m_textOpen.size() + m_textClose.size());
    }

    std::optional<ooxml::ZipRawEntry> stamp(const StampedSheet& sheet) const
    {
        const QList<Region>& regions = m_cut.regions;
        if (sheet.values.size() != m_markers)
            return std::nullopt;
        ooxml::SplicingDeflater out(kLevel);
        out.reserve(m_compressedSize + 64 * regions.size() + 256);
        QByteArray cell;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            out.splice(m_pieces[i]);
            if (i == size_t(regions.size()))
                break;
            const FilledValue& v = sheet.values[regions[int(i)].marker];
            cell.clear();
            if (v.isNumber)
                cell += m_numberOpen + v.text.toUtf8() + m_numberClose;
            else
                cell += m_textOpen + escapeText(v.text) + m_textClose;
            out.appendStored(cell.constData(), size_t(cell.size()));
        }
        return out.finish();
    }

private:
    // Each run between filled cells deflated on its own, as a piece that ends on a
    // byte boundary; the last one ends the stream.
    bool deflatePieces(const QByteArray& xml)
    {
        const QList<Region>& regions = m_cut.regions;
        ooxml::SplicingDeflater deflater(kLevel);
        for (int i = 0; i <= regions.size(); ++i) {
            const qsizetype from = i == 0 ? 0 : regions[i - 1].end;
            const qsizetype to = i == regions.size() ? xml.size() : regions[i].start;
            deflater.append(xml.constData() + from, size_t(to - from));
            ooxml::DeflatedPiece piece = deflater.take(i == regions.size() ? ooxml::DeflatedPiece::Final
                                                                           : ooxml::DeflatedPiece::Open);
            if (!deflater.ok())
                return false;
            m_compressedSize += piece.deflated.size();
            m_pieces.push_back(std::move(piece));
        }
        return true;
    }

    static constexpr int kLevel = 6;
    PatternCut m_cut;
    int m_markers = 0;
    QByteArray m_textOpen, m_textClose, m_numberOpen, m_numberClose;
    std::vector<ooxml::DeflatedPiece> m_pieces;
    qsizetype m_compressedSize = 0;
    bool m_ok = false;
};

// Free names for the copies' parts: copyParts[j * parts + p] for part p of copy
// j, none taken in the archive (part names ignore case).
QStringList copyPartNames(const ooxml::ZipReader& zip, const QStringList& parts, int copies)
{
    QSet<QString> taken;
    for (const ooxml::ZipEntryInfo& e : zip.entries())
        taken.insert(e.name.toLower());
    QHash<QString, int> nextNumber;
    const auto freshName = [&](const QString& part) {
        const auto [stem, ext] = ooxml::Package::numberStem(part);
        int& n = nextNumber[stem + QLatin1Char('%') + ext];
        QString name;
        do
            name = stem + QString::number(++n) + ext;
        while (taken.contains(name.toLower()));
        taken.insert(name.toLower());
        return name;
    };
    QStringList out;
    out.reserve(copies * parts.size());
    for (int j = 0; j < copies; ++j)
        for (const QString& part : parts)
            out.append(freshName(part));
    return out;
}

bool readXml(const ooxml::ZipReader& zip, int entry, pugi::xml_document& doc)
{
    ooxml::EngineError error;
    std::optional<QByteArray> bytes = zip.read(entry, &error);
    return bytes && ooxml::parseXml(*bytes, doc, &error);
}

// workbook.xml and its relationships: per copy, a tab after the pattern's, a
// relationship to the copy's sheet part and the pattern sheet's own defined names.
bool addCopyTabs(pugi::xml_document& workbook, pugi::xml_document& rels, const StampPattern& pattern,
                 const QList<StampedSheet>& sheets, const QStringList& copyParts)
{
    const int copies = int(sheets.size()) - 1;
    const qsizetype partCount = pattern.parts.size();
    const pugi::xml_node root = workbook.document_element();
    pugi::xml_node sheetsNode = ooxml::childLocal(root, "sheets");
    pugi::xml_node patternSheet;
    int index = 0;
    long long maxSheetId = 0;
    for (pugi::xml_node s = sheetsNode.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element)
            continue;
        if (index++ == pattern.sheetIndex)
            patternSheet = s;
        maxSheetId = std::max(maxSheetId, s.attribute("sheetId").as_llong());
    }
    if (!patternSheet || ooxml::qstr(patternSheet.attribute("name").value()) != pattern.sheetName
        || index != pattern.sheetIndex + 1 || !relId(patternSheet))
        return false;
    const QString patternRelId = ooxml::qstr(relId(patternSheet).value());

    pugi::xml_node patternRel;
    QSet<QString> relIds;
    for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element)
            continue;
        relIds.insert(ooxml::qstr(r.attribute("Id").value()));
        if (ooxml::qstr(r.attribute("Id").value()) == patternRelId)
            patternRel = r;
    }
    if (!patternRel)
        return false;

    QList<pugi::xml_node> ownNames;
    pugi::xml_node definedNames = ooxml::childLocal(root, "definedNames");
    for (pugi::xml_node n = definedNames.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && n.attribute("localSheetId")
            && n.attribute("localSheetId").as_int() == pattern.sheetIndex)
            ownNames.append(n);

    int nextRel = int(relIds.size());
    pugi::xml_node lastSheet = patternSheet;
    pugi::xml_node lastRel = patternRel;
    for (int j = 0; j < copies; ++j) {
        const StampedSheet& sheet = sheets[j + 1];
        QString id;
        do
            id = QStringLiteral("rId%1").arg(++nextRel);
        while (relIds.contains(id));
        relIds.insert(id);
        pugi::xml_node tab = sheetsNode.insert_copy_after(patternSheet, lastSheet);
        setText(tab.attribute("name"), sheet.name);
        tab.attribute("sheetId") = maxSheetId + 1 + j;
        setText(relId(tab), id);
        tab.remove_attribute("state");
        lastSheet = tab;
        pugi::xml_node rel = rels.document_element().insert_copy_after(patternRel, lastRel);
        setText(rel.attribute("Id"), id);
        setText(rel.attribute("Target"),
                ooxml::Package::relativeTarget(pattern.workbookPart, copyParts[j * partCount]));
        lastRel = rel;
        for (const pugi::xml_node& n : std::as_const(ownNames)) {
            pugi::xml_node c = definedNames.append_copy(n);
            c.attribute("localSheetId") = pattern.sheetIndex + 1 + j;
            c.text().set(renamedSheet(ooxml::qstr(n.text().get()), pattern.sheetName, sheet.name)
                             .toUtf8()
                             .constData());
        }
    }
    return true;
}

// Content types: the copies' parts typed as the pattern's.
void addCopyTypes(pugi::xml_document& types, const QStringList& patternParts, const QStringList& copyParts)
{
    const QSet<QString> parts(patternParts.cbegin(), patternParts.cend());
    QHash<QString, pugi::xml_node> overrides;
    for (pugi::xml_node o = types.document_element().first_child(); o; o = o.next_sibling()) {
        const QString name = ooxml::qstr(o.attribute("PartName").value());
        if (name.startsWith(QLatin1Char('/')) && parts.contains(name.mid(1)))
            overrides.insert(name.mid(1), o);
    }
    const qsizetype partCount = patternParts.size();
    for (qsizetype c = 0; c < copyParts.size(); ++c) {
        const auto it = overrides.constFind(patternParts[c % partCount]);
        if (it == overrides.cend())
            continue;
        pugi::xml_node o = types.document_element().append_copy(*it);
        setText(o.attribute("PartName"), QLatin1Char('/') + copyParts[c]);
    }
}

} // namespace

QString stampMarker(int k)
{
    return QStringLiteral("\uE000stamp%1\uE001").arg(k);
}

bool canStampParts(const QStringList& contentTypes)
{
    static const char* const allowed[] = {
        "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
        "application/vnd.openxmlformats-officedocument.drawing+xml",
        "application/vnd.openxmlformats-officedocument.vmlDrawing",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml",
        "application/vnd.openxmlformats-officedocument.drawingml.chart+xml",
        "application/vnd.ms-office.chartstyle+xml",
        "application/vnd.ms-office.chartcolorstyle+xml",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings",
    };
    for (const QString& type : contentTypes)
        if (std::none_of(std::begin(allowed), std::end(allowed),
                         [&](const char* a) { return type == QLatin1String(a); }))
            return false;
    return true;
}

std::optional<QByteArray> stampSheets(const QByteArray& saved, const StampPattern& pattern,
                                      const QList<StampedSheet>& sheets)
{
    if (pattern.parts.isEmpty() || sheets.isEmpty())
        return std::nullopt;
    ooxml::ZipReader zip;
    ooxml::EngineError error;
    if (!zip.open(saved, &error))
        return std::nullopt;
    const QString sheetPart = pattern.parts.first();
    const int sheetEntry = zip.indexOf(sheetPart);
    const int workbookEntry = zip.indexOf(pattern.workbookPart);
    const int workbookRelsEntry = zip.indexOf(ooxml::Package::relsPartOf(pattern.workbookPart));
    const int typesEntry = zip.indexOf(QStringLiteral("[Content_Types].xml"));
    if (sheetEntry < 0 || workbookEntry < 0 || workbookRelsEntry < 0 || typesEntry < 0)
        return std::nullopt;

    std::optional<SheetStamper> stamper;
    {
        std::optional<QByteArray> xml = zip.read(sheetEntry, &error);
        if (!xml)
            return std::nullopt;
        std::optional<PatternCut> cut = cutAtMarkers(*xml, pattern.markers);
        if (!cut)
            return std::nullopt;
        stamper.emplace(*xml, std::move(*cut), pattern.markers);
        if (!stamper->ok())
            return std::nullopt;
    }

    const int copies = int(sheets.size()) - 1;
    const qsizetype partCount = pattern.parts.size();
    const QStringList copyParts = copyPartNames(zip, pattern.parts, copies);
    QHash<QString, int> partIndex;
    for (int p = 0; p < partCount; ++p)
        partIndex.insert(pattern.parts[p], p);

    pugi::xml_document workbook, rels, types;
    if (!readXml(zip, workbookEntry, workbook) || !readXml(zip, workbookRelsEntry, rels)
        || !readXml(zip, typesEntry, types))
        return std::nullopt;
    if (!addCopyTabs(workbook, rels, pattern, sheets, copyParts))
        return std::nullopt;
    addCopyTypes(types, pattern.parts, copyParts);

    // The relationships of the pattern's parts, for the copies to point at their own parts.
    QHash<QString, std::shared_ptr<pugi::xml_document>> partRels;
    for (const QString& part : pattern.parts) {
        const int entry = zip.indexOf(ooxml::Package::relsPartOf(part));
        if (entry < 0)
            continue;
        std::optional<QByteArray> bytes = zip.read(entry, &error);
        auto doc = std::make_shared<pugi::xml_document>();
        if (!bytes || !ooxml::parseXml(*bytes, *doc, &error))
            return std::nullopt;
        partRels.insert(part, doc);
    }

    ooxml::ZipWriter out;
    // Each copy: its sheet's pieces and cells, its other parts, rels and the
    // archive's headers for each.
    qsizetype perCopy = stamper->copySize();
    for (const QString& part : pattern.parts) {
        // A local and a central header with the name, for the part and its rels.
        perCopy += 2 * (76 + 2 * (part.size() + 16));
        const int entry = zip.indexOf(part);
        if (entry >= 0 && part != sheetPart)
            perCopy += zip.entries()[entry].compressedSize;
        const int relsEntry = zip.indexOf(ooxml::Package::relsPartOf(part));
        if (relsEntry >= 0)
            perCopy += zip.entries()[relsEntry].size + 64;
    }
    qsizetype values = 0;
    for (const StampedSheet& sheet : sheets)
        for (const FilledValue& v : sheet.values)
            values += 3 * v.text.size();
    out.reserve(saved.size() + 2 * zip.entries()[typesEntry].size + 2 * zip.entries()[workbookEntry].size
                    + 8192 + qsizetype(copies) * perCopy + values,
                true);
    // workbook.xml and the content types grow with every copy: deflated fast.
    const QDateTime when = zip.entries()[sheetEntry].modified;
    for (int i = 0; i < zip.entries().size(); ++i) {
        const ooxml::ZipEntryInfo& e = zip.entries()[i];
        if (i == typesEntry) {
            out.addFile(e.name, ooxml::writeXml(types), ooxml::ZipWriter::Deflated, 1, e.modified);
        } else if (i == workbookEntry) {
            out.addFile(e.name, ooxml::writeXml(workbook), ooxml::ZipWriter::Deflated, 1, e.modified);
        } else if (i == workbookRelsEntry) {
            out.addFile(e.name, ooxml::writeXml(rels), ooxml::ZipWriter::Deflated, 1, e.modified);
        } else if (i == sheetEntry) {
            std::optional<ooxml::ZipRawEntry> raw = stamper->stamp(sheets.first());
            if (!raw)
                return std::nullopt;
            out.addRaw(e.name, *raw, e.modified);
        } else {
            std::optional<ooxml::ZipRawEntry> raw = zip.readRaw(i, &error);
            if (!raw)
                return std::nullopt;
            out.addRaw(e.name, *raw, e.modified);
        }
    }
    QHash<QString, ooxml::ZipRawEntry> ownParts; // the pattern's other parts, as stored
    for (const QString& part : pattern.parts.mid(1)) {
        const int entry = zip.indexOf(part);
        std::optional<ooxml::ZipRawEntry> raw = entry < 0 ? std::nullopt : zip.readRaw(entry, &error);
        if (!raw)
            return std::nullopt;
        ownParts.insert(part, *raw);
    }
    for (int j = 0; j < copies; ++j) {
        const QString* names = copyParts.constData() + j * partCount;
        for (int p = 0; p < partCount; ++p) {
            const QString& part = pattern.parts[p];
            const QString& name = names[p];
            if (part == sheetPart) {
                std::optional<ooxml::ZipRawEntry> raw = stamper->stamp(sheets[j + 1]);
                if (!raw)
                    return std::nullopt;
                out.addRaw(name, *raw, when);
            } else {
                out.addRaw(name, ownParts.value(part), when);
            }
            const auto relsIt = partRels.constFind(part);
            if (relsIt == partRels.cend())
                continue;
            pugi::xml_document& doc = **relsIt;
            // Point at this copy's parts, then back to the pattern's for the next copy.
            QList<std::pair<pugi::xml_attribute, QByteArray>> restore;
            for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
                if (r.type() != pugi::node_element
                    || std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
                    continue;
                pugi::xml_attribute target = r.attribute("Target");
                const QString to = ooxml::Package::resolveTarget(part, ooxml::qstr(target.value()));
                const auto copied = partIndex.constFind(to);
                if (copied == partIndex.cend())
                    continue;
                restore.append({target, QByteArray(target.value())});
                setText(target, ooxml::Package::relativeTarget(name, names[*copied]));
            }
            out.addFile(ooxml::Package::relsPartOf(name), ooxml::writeXml(doc), ooxml::ZipWriter::Stored, 0,
                        when);
            for (auto& [attribute, value] : restore)
                attribute.set_value(value.constData());
        }
    }
    return out.finish(&error);
}
