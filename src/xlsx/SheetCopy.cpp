// Copying a worksheet inside one workbook or into another one.
//
// The sheet XML is carried over whole, so everything the program does not know about
// (validations, conditional formats, views, print setup, protection, extensions)
// stays. Only what points outside the sheet is adjusted: style indices and shared
// strings (when the target is another workbook), relationship targets of dependent
// parts (notes, tables, drawings, pictures, charts), table ids and names, the
// defined names that belong to the sheet (print area, print titles, filter range),
// and the cell metadata and in-cell pictures its cells name (CellMetadata.cpp).
// Colours given as theme colours of the source are written out as plain colours
// when the target workbook's theme differs, so a copied cell keeps its look.

#include "xlsx/NumberFormat.h"
#include "xlsx/PlainRows.h"
#include "xlsx/Workbook.h"
#include "xlsx/WorkbookPrivate.h"

#include <QLocale>

#include <QSet>

#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace ooxml {

namespace {

// Strict-conformance packages name the same things with other namespaces and
// relationship types; copies into a usual (transitional) workbook take the usual
// names, or readers find a package of two kinds.
const char kStrictPrefix[] = "http://purl.oclc.org/ooxml/";
const char kStrictRelTypes[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
const char kTransitionalRelTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

QString transitionalNamespace(const QString& uri)
{
    static const QHash<QString, QString> names{
        {u"http://purl.oclc.org/ooxml/spreadsheetml/main"_qs,
         u"http://schemas.openxmlformats.org/spreadsheetml/2006/main"_qs},
        {u"http://purl.oclc.org/ooxml/officeDocument/relationships"_qs,
         u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_qs},
        {u"http://purl.oclc.org/ooxml/officeDocument/sharedTypes"_qs,
         u"http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes"_qs},
        {u"http://purl.oclc.org/ooxml/drawingml/main"_qs,
         u"http://schemas.openxmlformats.org/drawingml/2006/main"_qs},
        {u"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"_qs,
         u"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"_qs},
        {u"http://purl.oclc.org/ooxml/drawingml/chart"_qs,
         u"http://schemas.openxmlformats.org/drawingml/2006/chart"_qs},
        {u"http://purl.oclc.org/ooxml/drawingml/chartDrawing"_qs,
         u"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing"_qs},
        {u"http://purl.oclc.org/ooxml/drawingml/picture"_qs,
         u"http://schemas.openxmlformats.org/drawingml/2006/picture"_qs},
    };
    return names.value(uri, uri);
}

QString transitionalRelType(const QString& type)
{
    if (type.startsWith(QLatin1String(kStrictRelTypes)))
        return QLatin1String(kTransitionalRelTypes) + type.mid(int(std::strlen(kStrictRelTypes)));
    return type;
}

// Rewrites every Strict namespace declared in the subtree to its usual name.
void makeTransitional(pugi::xml_node root)
{
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (std::strncmp(a.name(), "xmlns", 5) != 0
                || std::strncmp(a.value(), kStrictPrefix, std::strlen(kStrictPrefix)) != 0)
                continue;
            a.set_value(transitionalNamespace(qstr(a.value())).toUtf8().constData());
        }
        if (std::strcmp(localName(n.name()), "workbook") == 0)
            n.remove_attribute("conformance");
    }
}

// Removes the elements that name a dropped relationship: they would point at nothing.
void removeDropped(pugi::xml_node root, const QSet<QString>& dropped)
{
    QList<pugi::xml_node> remove;
    for (pugi::xml_node n = root.first_child(); n;) {
        const pugi::xml_attribute id = relIdAttribute(n);
        if (n.type() == pugi::node_element && id && dropped.contains(qstr(id.value()))) {
            remove.append(n);
            pugi::xml_node next = n.next_sibling();
            while (!next && n.parent() != root && n.parent()) {
                n = n.parent();
                next = n.next_sibling();
            }
            n = next;
            continue;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        pugi::xml_node next = n.next_sibling();
        while (!next && n.parent() != root && n.parent()) {
            n = n.parent();
            next = n.next_sibling();
        }
        n = next;
    }
    for (pugi::xml_node n : remove) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        // An extension list left empty goes too.
        while (parent != root && !parent.first_child() && parent.parent()) {
            pugi::xml_node up = parent.parent();
            up.remove_child(parent);
            parent = up;
        }
    }
}

// The attributes the schema allows on the elements of a cell format, font, fill,
// border or differential format; readers refuse a file with any other.
const QHash<QByteArray, QSet<QByteArray>>& styleAttributes()
{
    static const QHash<QByteArray, QSet<QByteArray>> allowed = [] {
        const QSet<QByteArray> val{"val"};
        const QSet<QByteArray> colour{"auto", "indexed", "rgb", "theme", "tint"};
        const QSet<QByteArray> edge{"style"};
        QHash<QByteArray, QSet<QByteArray>> a{
            {"xf",
             {"numFmtId", "fontId", "fillId", "borderId", "xfId", "quotePrefix", "pivotButton",
              "applyNumberFormat", "applyFont", "applyFill", "applyBorder", "applyAlignment",
              "applyProtection"}},
            {"alignment",
             {"horizontal", "vertical", "textRotation", "wrapText", "indent", "relativeIndent",
              "justifyLastLine", "shrinkToFit", "readingOrder"}},
            {"protection", {"locked", "hidden"}},
            {"font", {}},
            {"color", colour},
            {"fgColor", colour},
            {"bgColor", colour},
            {"fill", {}},
            {"patternFill", {"patternType"}},
            {"gradientFill", {"type", "degree", "left", "right", "top", "bottom"}},
            {"stop", {"position"}},
            {"border", {"diagonalUp", "diagonalDown", "outline"}},
            {"dxf", {}},
            {"numFmt", {"numFmtId", "formatCode"}},
        };
        for (const char* property : {"b", "i", "strike", "condense", "extend", "outline", "shadow", "u",
                                     "vertAlign", "sz", "name", "family", "charset", "scheme"})
            a.insert(property, val);
        for (const char* side :
             {"left", "right", "top", "bottom", "diagonal", "vertical", "horizontal", "start", "end"})
            a.insert(side, edge);
        return a;
    }();
    return allowed;
}

// Drops, in a style entry copied from another file, every attribute the schema
// does not allow on its element (namespace declarations stay); what lies inside
// an extension list is the extension's own.
void keepSchemaAttributes(pugi::xml_node node)
{
    const auto& allowed = styleAttributes();
    const auto known = allowed.constFind(QByteArray(localName(node.name())));
    if (std::strcmp(localName(node.name()), "extLst") == 0)
        return;
    if (known != allowed.cend())
        for (pugi::xml_attribute a = node.first_attribute(); a;) {
            const pugi::xml_attribute next = a.next_attribute();
            if (std::strncmp(a.name(), "xmlns", 5) != 0 && !known->contains(QByteArray(a.name())))
                node.remove_attribute(a);
            a = next;
        }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            keepSchemaAttributes(c);
}

bool isStrict(const pugi::xml_document& workbookDoc)
{
    const pugi::xml_node root = workbookDoc.document_element();
    const std::string prefix = prefixOf(root);
    const pugi::xml_attribute ns = root.attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix).c_str());
    return std::strncmp(ns.value(), kStrictPrefix, std::strlen(kStrictPrefix)) == 0;
}

const QString kTableType = QStringLiteral(
    "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml");

QString kindOf(const QString& relType)
{
    return relType.mid(relType.lastIndexOf(QLatin1Char('/')) + 1);
}

// "xl/drawings/drawing3.xml" -> "xl/drawings/drawing%1.xml"
QString namePattern(const QString& part)
{
    auto [stem, ext] = Package::numberStem(part);
    stem.replace(QLatin1Char('%'), QStringLiteral("_"));
    return stem + QStringLiteral("%1") + ext;
}

void setAttr(pugi::xml_node node, const char* name, long long value)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a = value;
}

void bumpCount(pugi::xml_node list, size_t count)
{
    setAttr(list, "count", (long long)count);
}

} // namespace

class SheetCopier {
public:
    SheetCopier(Workbook& target, const Workbook& source)
        : m_dst(target)
        , m_src(source)
        , m_same(&target == &source)
    {
        if (!m_same) {
            // Theme colours of the source mean other colours in the target when
            // the themes differ; without a theme in the source there is nothing
            // to translate them with.
            const ThemeColours* srcTheme = m_src.themeColours();
            const ThemeColours* dstTheme = m_dst.themeColours();
            if (srcTheme && (!dstTheme || *dstTheme != *srcTheme))
                m_themeFix = *srcTheme;
            // The same day has serials 1,462 apart in the two date systems.
            if (m_src.m_date1904 != m_dst.m_date1904)
                m_dateShift = m_src.m_date1904 ? 1462 : -1462;
            const bool srcStrict = isStrict(m_src.m_workbookDoc->doc);
            const bool dstStrict = isStrict(m_dst.m_workbookDoc->doc);
            m_toTransitional = srcStrict && !dstStrict;
            m_intoStrict = dstStrict && !srcStrict;
            m_pictureIds = !m_src.richData()->pictures.isEmpty();
        }
    }

    int run(int sourceIndex, const QString& name, EngineError* error, SheetCopyBuffers* buffers);

private:
    bool remapSheet(pugi::xml_node root, EngineError* error);
    bool remapRows(pugi::xml_node parent, EngineError* error);
    bool remapPlainRows(const char* begin, const char* end, QByteArray* out);
    // Cell formats and shared strings are looked up for every cell: their numbers in
    // the target by the source's number, in tables as long as the source's own
    // (-1: not looked up yet).
    int mapXf(int index)
    {
        if (index >= 0 && size_t(index) < m_xfTo.size() && m_xfTo[size_t(index)] >= 0)
            return m_xfTo[size_t(index)];
        return addXf(index);
    }
    int mapString(int index)
    {
        if (index >= 0 && size_t(index) < m_stringTo.size() && m_stringTo[size_t(index)] >= 0)
            return m_stringTo[size_t(index)];
        return addString(index);
    }
    int addXf(int index);
    int addString(int index);
    int mapFont(int index);
    int mapFill(int index);
    int mapBorder(int index);
    int mapNumFmt(int id);
    int mapDxf(int index);
    int appendStyle(const char* listName, pugi::xml_node node, std::vector<pugi::xml_node>& nodes,
                    QHash<QByteArray, int>& keys);
    QString copyPart(const QString& srcPart, const QString& kind, EngineError* error);
    bool copyTable(const QString& srcPart, const QString& dstPart, EngineError* error);
    void collectTables();
    QString renameTables(QString formula) const;
    void renameTablesIn(pugi::xml_node root) const;

    Workbook& m_dst;
    const Workbook& m_src;
    const bool m_same;
    QHash<QString, QString> m_parts;
    std::vector<int> m_xfTo, m_stringTo;
    QHash<int, int> m_font, m_fill, m_border, m_numFmt, m_dxf;
    qint64 m_stringRefs = 0;
    bool m_tablesCollected = false;
    int m_nextTableId = 1;
    QSet<QString> m_tableNames; // lower case
    QList<QPair<QString, QString>> m_tableRenames; // old name, new name, of this sheet's tables
    std::optional<ThemeColours> m_themeFix; // the source's theme, when it must be resolved
    QStringList m_created; // parts this copy added to the target
    std::optional<QStringList> m_paletteFix; // the source's indexed colours, when they differ
    // Colours that mean something only in the source workbook, written out plainly.
    void fixColours(pugi::xml_node node) const
    {
        if (m_themeFix)
            resolveThemeColours(node, *m_themeFix);
        if (m_paletteFix)
            resolveIndexedColours(node, *m_paletteFix);
    }
    int m_dateShift = 0; // days to add to date serials, when the date systems differ
    bool m_toTransitional = false; // a Strict sheet into a usual workbook: translate names
    bool m_intoStrict = false; // a usual sheet into a Strict workbook: refused
    QString relType(const QString& type) const { return m_toTransitional ? transitionalRelType(type) : type; }
    void shiftDate(pugi::xml_node cell, int style); // style: the target's cell format

    // Cell metadata and in-cell pictures, set up when a copied cell first names them.
    CellMetadataCopier* metadata();
    void carryPictureIds(pugi::xml_node cell, pugi::xml_node formula);
    std::optional<CellMetadataCopier> m_metadata;
    bool m_metadataChecked = false;
    bool m_pictureIds = false; // the source has WPS pictures: DISPIMG formulas name them
};

CellMetadataCopier* SheetCopier::metadata()
{
    if (!m_metadataChecked) {
        m_metadataChecked = true;
        RichCellTables* src = m_src.richData();
        if (!src->isEmpty()) {
            m_metadata.emplace(m_src.m_pkg, *src, m_dst.m_pkg, *m_dst.richData(), m_dst.m_workbookPart,
                               [this](const QString& media) {
                                   EngineError ignored;
                                   return copyPart(media, QStringLiteral("image"), &ignored);
                               });
            if (m_toTransitional) {
                m_metadata->adaptRoot = [](pugi::xml_node root) { makeTransitional(root); };
                m_metadata->adaptRelType = [](const QString& type) { return transitionalRelType(type); };
            }
        }
    }
    return m_metadata ? &*m_metadata : nullptr;
}

void SheetCopier::carryPictureIds(pugi::xml_node cell, pugi::xml_node formula)
{
    CellMetadataCopier* meta = metadata();
    if (!meta)
        return;
    QString text = qstr(formula.text().get());
    if (!meta->rewriteDispImg(&text))
        return;
    formula.text().set(text.toUtf8().constData());
    // The text the cell shows holds the id too.
    if (pugi::xml_node v = childLocal(cell, "v")) {
        QString shown = qstr(v.text().get());
        if (meta->rewriteDispImg(&shown))
            v.text().set(shown.toUtf8().constData());
    }
}

int Workbook::copySheet(const Workbook& source, int sourceIndex, const QString& name, EngineError* error)
{
    return copySheet(source, sourceIndex, name, error, nullptr);
}

int Workbook::copySheet(const Workbook& source, int sourceIndex, const QString& name, EngineError* error,
                        SheetCopyBuffers* buffers)
{
    SheetCopier copier(*this, source);
    return copier.run(sourceIndex, name, error, buffers);
}

std::optional<QByteArray> Workbook::sheetXml(int index, EngineError* error, QByteArray reuse) const
{
    if (index < 0 || index >= m_sheets.size()) {
        fail(error, ErrorCode::NoSuchSheet, QStringLiteral("no sheet %1").arg(index));
        return std::nullopt;
    }
    return m_pkg.read(m_sheets[index].part, error, std::move(reuse));
}

int SheetCopier::run(int sourceIndex, const QString& name, EngineError* error, SheetCopyBuffers* buffers)
{
    if (sourceIndex < 0 || sourceIndex >= m_src.m_sheets.size()) {
        fail(error, ErrorCode::NoSuchSheet, QStringLiteral("no sheet %1 to copy").arg(sourceIndex));
        return -1;
    }
    if (!isLegalSheetName(name)) {
        fail(error, ErrorCode::BadSheetName, QStringLiteral("\"%1\" cannot be a sheet name").arg(name), name);
        return -1;
    }
    if (m_dst.indexOf(name, Qt::CaseInsensitive) >= 0) {
        fail(error, ErrorCode::DuplicateSheetName,
             QStringLiteral("the workbook already has a sheet \"%1\"").arg(name), name);
        return -1;
    }
    const SheetInfo srcInfo = m_src.m_sheets[sourceIndex];
    if (m_intoStrict) {
        // Writing usual content into a Strict package would give a package of two
        // kinds; translating the other way is not done.
        fail(error, ErrorCode::StrictConformance,
             QStringLiteral("sheet \"%1\" of a transitional workbook into a Strict one").arg(srcInfo.name),
             srcInfo.name);
        return -1;
    }
    std::optional<QByteArray> xml;
    if (buffers && buffers->xml)
        xml = std::exchange(buffers->xml, std::nullopt);
    else
        xml = m_src.m_pkg.read(srcInfo.part, error);
    if (!xml) {
        failOnSheet(error, srcInfo);
        return -1;
    }
    Package& dpkg = m_dst.m_pkg;
    const QString dstPart = dpkg.freshName(QStringLiteral("xl/worksheets/sheet%1.xml"));
    // Reserve the name before dependent parts are named.
    dpkg.write(dstPart, QByteArray(), m_src.m_pkg.contentType(srcInfo.part));
    const auto undo = [&] {
        dpkg.remove(dstPart);
        for (const QString& part : std::as_const(m_created))
            dpkg.remove(part);
    };

    QList<Relationship> newRels;
    QSet<QString> dropped;
    for (const Relationship& r : m_src.m_pkg.relationships(srcInfo.part)) {
        if (r.external) {
            Relationship nr = r;
            nr.type = relType(r.type);
            newRels.append(nr);
            continue;
        }
        const QString kind = kindOf(r.type);
        const QString target = m_src.m_pkg.resolve(srcInfo.part, r);
        // Pivot tables, slicers and timelines belong to caches of their own workbook;
        // threaded comments to its list of people. Their cells and notes stay.
        const bool workbookBound = kind == QLatin1String("pivotTable") || kind == QLatin1String("slicer")
            || kind == QLatin1String("timeline") || (!m_same && kind == QLatin1String("threadedComment"));
        if (workbookBound || !m_src.m_pkg.has(target)) {
            dropped.insert(r.id);
            continue;
        }
        const QString copied = copyPart(target, kind, error);
        if (copied.isEmpty()) {
            undo();
            return -1;
        }
        Relationship nr = r;
        nr.type = relType(r.type);
        nr.target = Package::relativeTarget(dstPart, copied);
        newRels.append(nr);
    }

    // Everything but the rows is edited as one document; the rows block by block.
    const SheetXmlEdit outside = [&](pugi::xml_node root, EngineError* why) {
        // The copy starts without manual page breaks, not grouped with the selected
        // tab, and without the source's code name (code names are unique in a workbook).
        if (pugi::xml_node b = childLocal(root, "rowBreaks"))
            root.remove_child(b);
        if (pugi::xml_node b = childLocal(root, "colBreaks"))
            root.remove_child(b);
        for (pugi::xml_node v = childLocal(childLocal(root, "sheetViews"), "sheetView"); v;
             v = v.next_sibling())
            v.remove_attribute("tabSelected");
        if (pugi::xml_node pr = childLocal(root, "sheetPr"))
            pr.remove_attribute("codeName");
        if (m_toTransitional)
            makeTransitional(root);
        if (!m_same && !remapSheet(root, why))
            return false;
        if (!dropped.isEmpty())
            removeDropped(root, dropped);
        // A table renamed on the way (its name was taken in the target) is named by
        // its new name wherever the sheet's formulas use it.
        renameTablesIn(root);
        return true;
    };
    SheetXmlEdit rows;
    if (!m_same || !m_tableRenames.isEmpty()) {
        rows = [this](pugi::xml_node parent, EngineError* why) {
            if (!m_same && !remapRows(parent, why))
                return false;
            renameTablesIn(parent);
            return true;
        };
    }
    // Plain rows are remapped in their bytes; the others through the tree.
    const SheetBlockLook plain = [this](const char* begin, const char* end, qsizetype, QByteArray* out) {
        return out && remapPlainRows(begin, end, out);
    };
    QByteArray written = buffers ? std::exchange(buffers->spare, QByteArray()) : QByteArray();
    const bool rewritten = rewriteSheetXml(
        *xml, outside, rows, &written, error, srcInfo.part, [this] { m_stringRefs = 0; }, kRowBlockBytes,
        nullptr, plain);
    // A sheet the copy leaves as it was, byte for byte (every number stays and
    // nothing else changes), keeps the bytes its part is stored with, whose
    // checksum and size are those of these very bytes: it is not compressed again.
    const bool unchanged = rewritten && written.size() == xml->size()
        && std::memcmp(written.constData(), xml->constData(), size_t(written.size())) == 0;
    if (buffers && xml->isDetached()) {
        xml->resize(0);
        buffers->xml = std::move(xml);
    }
    xml.reset();
    if (!rewritten) {
        if (error && error->code == ErrorCode::BrokenXml)
            fail(error, ErrorCode::DamagedSheet, error->detail, srcInfo.name);
        else
            failOnSheet(error, srcInfo);
        undo();
        return -1;
    }
    if (unchanged && dpkg.copyFrom(m_src.m_pkg, srcInfo.part, dstPart, nullptr)) {
        if (buffers && written.isDetached()) {
            written.resize(0);
            buffers->spare = std::move(written);
        }
    } else {
        dpkg.write(dstPart, written);
    }
    written = QByteArray();
    dpkg.setRelationships(dstPart, newRels);

    // Register the sheet in the workbook, last in tab order, visible.
    pugi::xml_node wroot = m_dst.m_workbookDoc->doc.document_element();
    QString prefix = m_dst.relPrefix();
    if (prefix.isEmpty()) {
        prefix = QStringLiteral("r");
        int k = 0;
        while (wroot.attribute(QStringLiteral("xmlns:%1").arg(prefix).toUtf8().constData()))
            prefix = QStringLiteral("r%1").arg(++k);
        wroot.append_attribute(
            QStringLiteral("xmlns:%1").arg(prefix).toUtf8().constData()) = isStrict(m_dst.m_workbookDoc->doc)
            ? kStrictRelNs
            : kRelNs;
    }
    // Chart sheets and macro sheets keep their own kind of relationship.
    QString relType = QString::fromLatin1(rel::worksheet);
    for (const Relationship& r : m_src.m_pkg.relationships(m_src.m_workbookPart))
        if (r.id == srcInfo.relId)
            relType = this->relType(r.type);
    const QString relId = dpkg.addRelationship(m_dst.m_workbookPart, relType, dstPart);
    pugi::xml_node sheets = childLocal(wroot, "sheets");
    if (!sheets)
        sheets = wroot.append_child(qualified(wroot, "sheets").c_str());
    qint64 maxId = 0;
    for (const SheetInfo& s : std::as_const(m_dst.m_sheets))
        maxId = qMax(maxId, s.sheetId);
    pugi::xml_node sheet = sheets.append_child(qualified(sheets, "sheet").c_str());
    sheet.append_attribute("name") = name.toUtf8().constData();
    sheet.append_attribute("sheetId") = (long long)(maxId + 1);
    sheet.append_attribute(
        QStringLiteral("%1:id").arg(prefix).toUtf8().constData()) = relId.toUtf8().constData();
    const int newIndex = int(m_dst.m_sheets.size());

    // Print area, print titles and the filter range belong to the sheet.
    const pugi::xml_node srcNames = childLocal(m_src.m_workbookDoc->doc.document_element(), "definedNames");
    QList<pugi::xml_node> carried;
    for (pugi::xml_node n = srcNames.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && n.attribute("localSheetId")
            && n.attribute("localSheetId").as_int() == sourceIndex
            && std::strncmp(n.attribute("name").value(), "_xlnm.", 6) == 0)
            carried.append(n);
    if (!carried.isEmpty()) {
        pugi::xml_node names = childLocal(wroot, "definedNames");
        if (!names) {
            pugi::xml_node after = sheets;
            for (const char* later : {"functionGroups", "externalReferences"})
                if (pugi::xml_node n = childLocal(wroot, later))
                    after = n;
            names = wroot.insert_child_after(qualified(wroot, "definedNames").c_str(), after);
        }
        for (const pugi::xml_node& n : std::as_const(carried)) {
            pugi::xml_node c = names.append_copy(n);
            c.attribute("localSheetId") = newIndex;
            const QString text = renameTables(renameSheetInFormula(qstr(n.text().get()), srcInfo.name, name));
            c.text().set(text.toUtf8().constData());
        }
    }

    SheetInfo info;
    info.name = name;
    info.part = dstPart;
    info.relId = relId;
    info.sheetId = maxId + 1;
    m_dst.m_sheets.append(info);
    m_dst.markWorkbookChanged();
    if (m_stringRefs > 0) {
        pugi::xml_node sst = m_dst.m_strings->doc.document_element();
        setAttr(sst, "count", sst.attribute("count").as_llong() + m_stringRefs);
    }
    return newIndex;
}

QString SheetCopier::copyPart(const QString& srcPart, const QString& kind, EngineError* error)
{
    if (auto it = m_parts.constFind(srcPart); it != m_parts.cend())
        return *it;
    const Package& spkg = m_src.m_pkg;
    Package& dpkg = m_dst.m_pkg;
    // Inside one workbook pictures are shared, not duplicated.
    if (m_same
        && (kind == QLatin1String("image")
            || spkg.contentType(srcPart).startsWith(QLatin1String("image/")))) {
        m_parts.insert(srcPart, srcPart);
        return srcPart;
    }
    const QString dstPart = dpkg.freshName(namePattern(srcPart));
    m_parts.insert(srcPart, dstPart);
    m_created.append(dstPart);
    if (spkg.contentType(srcPart) == kTableType) {
        if (!copyTable(srcPart, dstPart, error))
            return QString();
    } else if (!dpkg.copyFrom(spkg, srcPart, dstPart, error)) {
        return QString();
    } else if (m_toTransitional && spkg.contentType(srcPart).endsWith(QLatin1String("xml"))) {
        std::optional<QByteArray> xml = spkg.read(srcPart, error);
        pugi::xml_document doc;
        if (!xml || !parseXml(*xml, doc, error, srcPart))
            return QString();
        makeTransitional(doc.document_element());
        dpkg.write(dstPart, writeXml(doc));
    }
    QList<Relationship> rels;
    for (const Relationship& r : spkg.relationships(srcPart)) {
        if (r.external) {
            Relationship nr = r;
            nr.type = relType(r.type);
            rels.append(nr);
            continue;
        }
        const QString target = spkg.resolve(srcPart, r);
        if (!spkg.has(target))
            continue;
        const QString copied = copyPart(target, kindOf(r.type), error);
        if (copied.isEmpty())
            return QString();
        Relationship nr = r;
        nr.type = relType(r.type);
        nr.target = Package::relativeTarget(dstPart, copied);
        rels.append(nr);
    }
    if (!rels.isEmpty())
        dpkg.setRelationships(dstPart, rels);
    return dstPart;
}

void SheetCopier::collectTables()
{
    if (m_tablesCollected)
        return;
    m_tablesCollected = true;
    const Package& dpkg = m_dst.m_pkg;
    for (const QString& part : dpkg.partNames()) {
        if (dpkg.contentType(part) != kTableType)
            continue;
        std::optional<QByteArray> xml = dpkg.read(part, nullptr);
        pugi::xml_document doc;
        if (!xml || !parseXml(*xml, doc, nullptr))
            continue;
        const pugi::xml_node t = doc.document_element();
        m_nextTableId = qMax(m_nextTableId, t.attribute("id").as_int() + 1);
        m_tableNames.insert(qstr(t.attribute("name").value()).toLower());
        m_tableNames.insert(qstr(t.attribute("displayName").value()).toLower());
    }
    // Table names share one namespace with defined names.
    const pugi::xml_node names = childLocal(m_dst.m_workbookDoc->doc.document_element(), "definedNames");
    for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling())
        m_tableNames.insert(qstr(n.attribute("name").value()).toLower());
}

bool SheetCopier::copyTable(const QString& srcPart, const QString& dstPart, EngineError* error)
{
    std::optional<QByteArray> xml = m_src.m_pkg.read(srcPart, error);
    pugi::xml_document doc;
    if (!xml || !parseXml(*xml, doc, error, srcPart))
        return false;
    collectTables();
    pugi::xml_node t = doc.document_element();
    if (m_toTransitional)
        makeTransitional(t);
    setAttr(t, "id", m_nextTableId++);
    const QString base = qstr(t.attribute("displayName").value()).isEmpty()
        ? qstr(t.attribute("name").value())
        : qstr(t.attribute("displayName").value());
    QString fresh = base.isEmpty() ? QStringLiteral("Table") : base;
    for (int k = 2; m_tableNames.contains(fresh.toLower()); ++k)
        fresh = QStringLiteral("%1_%2").arg(base).arg(k);
    m_tableNames.insert(fresh.toLower());
    if (fresh != base && !base.isEmpty())
        m_tableRenames.append({base, fresh});
    if (t.attribute("name"))
        t.attribute("name") = fresh.toUtf8().constData();
    if (t.attribute("displayName"))
        t.attribute("displayName") = fresh.toUtf8().constData();
    if (!m_same) {
        // Differential formats of the table and its columns live in the styles part.
        QList<pugi::xml_node> stack{t};
        while (!stack.isEmpty()) {
            pugi::xml_node n = stack.takeLast();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                const char* an = a.name();
                const size_t len = std::strlen(an);
                if (len >= 5 && std::strcmp(an + len - 5, "DxfId") == 0)
                    a = mapDxf(a.as_int());
            }
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element)
                    stack.append(c);
        }
    }
    // Calculated columns and totals name their own table.
    renameTablesIn(t);
    m_dst.m_pkg.write(dstPart, writeXml(doc), kTableType);
    return true;
}

QString SheetCopier::renameTables(QString formula) const
{
    for (const auto& [from, to] : m_tableRenames)
        formula = renameTableInFormula(formula, from, to);
    return formula;
}

void SheetCopier::renameTablesIn(pugi::xml_node root) const
{
    if (m_tableRenames.isEmpty())
        return;
    // Cell formulas, validation and conditional-format formulas (also inside
    // extensions), and table column formulas.
    static const char* const formulaElements[] = {
        "f", "formula", "formula1", "formula2", "calculatedColumnFormula", "totalsRowFormula"};
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
        const char* ln = localName(n.name());
        for (const char* name : formulaElements) {
            if (std::strcmp(ln, name) != 0)
                continue;
            const QString before = qstr(n.text().get());
            const QString after = renameTables(before);
            if (after != before)
                n.text().set(after.toUtf8().constData());
        }
    }
}

bool SheetCopier::remapSheet(pugi::xml_node root, EngineError* error)
{
    if (!m_src.loadStyles(error) || !m_dst.loadStyles(error) || !m_src.loadStrings(error))
        return false;
    m_dst.m_styles->buildKeys();
    const QStringList srcPalette = indexedPalette(m_src.m_styles->doc.document_element());
    if (srcPalette != indexedPalette(m_dst.m_styles->doc.document_element()))
        m_paletteFix = srcPalette;
    const pugi::xml_node sheetData = childLocal(root, "sheetData");
    for (pugi::xml_node col = childLocal(childLocal(root, "cols"), "col"); col; col = col.next_sibling())
        if (pugi::xml_attribute s = col.attribute("style"))
            s = mapXf(s.as_int());
    for (pugi::xml_node cf = root.first_child(); cf; cf = cf.next_sibling()) {
        if (std::strcmp(localName(cf.name()), "conditionalFormatting") != 0)
            continue;
        for (pugi::xml_node rule = cf.first_child(); rule; rule = rule.next_sibling())
            if (pugi::xml_attribute d = rule.attribute("dxfId"))
                d = mapDxf(d.as_int());
    }
    // Tab colour, colour scales, data bars and the like; cells hold no colours.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (child != sheetData)
            fixColours(child);
    return true;
}

bool SheetCopier::remapRows(pugi::xml_node parent, EngineError* error)
{
    if (!m_src.loadStyles(error) || !m_dst.loadStyles(error) || !m_src.loadStrings(error))
        return false;
    m_dst.m_styles->buildKeys();
    for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element)
            continue;
        if (pugi::xml_attribute s = row.attribute("s"))
            s = mapXf(s.as_int());
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            pugi::xml_attribute s = c.attribute("s");
            const int mapped = mapXf(s ? s.as_int() : 0);
            if (s)
                s = mapped;
            else if (mapped != 0)
                c.append_attribute("s") = mapped;
            // Cell and value metadata (dynamic arrays, pictures in cells) and WPS
            // picture ids name tables of the source workbook: their entries come
            // along, numbered as the target's tables number them.
            for (const char* name : {"cm", "vm"}) {
                pugi::xml_attribute a = c.attribute(name);
                if (!a)
                    continue;
                CellMetadataCopier* meta = metadata();
                const int to = !meta ? 0 : name[0] == 'c' ? meta->cell(a.as_int()) : meta->value(a.as_int());
                if (to > 0)
                    a = to;
                else
                    c.remove_attribute(a);
            }
            if (m_pictureIds)
                if (pugi::xml_node f = childLocal(c, "f"); f && std::strstr(f.text().get(), "DISPIMG("))
                    carryPictureIds(c, f);
            if (std::strcmp(c.attribute("t").value(), "s") == 0) {
                pugi::xml_node v = childLocal(c, "v");
                if (v) {
                    if (!m_dst.ensureStrings(error))
                        return false;
                    const int idx = mapString(v.text().as_int(-1));
                    if (idx < 0) { // a dangling index: keep the cell, empty
                        c.remove_child(v);
                        c.remove_attribute("t");
                    } else {
                        v.text() = idx;
                        ++m_stringRefs;
                    }
                }
            }
        }
    }
    // Cell values that mean something only in the source workbook: inline rich
    // text with its own run colours, and date serials of the other date system.
    // (The outside of the sheet, edited first, has settled the palette.)
    if (m_themeFix || m_paletteFix || m_dateShift) {
        for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                if (std::strcmp(c.attribute("t").value(), "inlineStr") == 0)
                    fixColours(childLocal(c, "is"));
                else if (m_dateShift)
                    shiftDate(c, c.attribute("s").as_int());
            }
        }
    }
    return true;
}

namespace {

// Bytes appended to a QByteArray through a plain pointer: while they are written
// the array is as long as its room (its bytes past what was written are not
// touched), and at the end as long as what was written.
class ByteSink {
public:
    explicit ByteSink(QByteArray* out)
        : m_out(out)
        , m_before(out->size())
    {
        out->resize(qMax(out->capacity(), m_before + kLeastRoom));
        m_begin = out->data();
        m_at = m_begin + m_before;
        m_end = m_begin + out->size();
    }
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    void append(const char* from, size_t n)
    {
        room(n);
        std::memcpy(m_at, from, n);
        m_at += n;
    }
    void appendNumber(int number)
    {
        room(kDigits);
        m_at = std::to_chars(m_at, m_at + kDigits, number).ptr;
    }
    // The array holds what was written after what it held, or (keep false) only
    // what it held.
    void finish(bool keep) { m_out->resize(keep ? m_at - m_begin : m_before); }

private:
    static constexpr qsizetype kLeastRoom = 4096;
    static constexpr size_t kDigits = 16;
    void room(size_t n)
    {
        if (size_t(m_end - m_at) < n)
            grow(n);
    }
    void grow(size_t n)
    {
        const qsizetype used = m_at - m_begin;
        m_out->resize(qMax(2 * m_out->size(), used + qsizetype(n) + kLeastRoom));
        m_begin = m_out->data();
        m_at = m_begin + used;
        m_end = m_begin + m_out->size();
    }

    QByteArray* m_out;
    qsizetype m_before;
    char* m_begin;
    char* m_at;
    char* m_end;
};

// Plain rows written again with the target's numbers for styles and strings, the
// rest of their bytes as they are.
template <typename MapXf, typename MapString>
struct PlainRowsRemap {
    const MapXf& mapXf;
    const MapString& mapString; // -1: give the block to the tree road
    ByteSink& out;
    const char* copied; // the bytes before it are in `out`
    qint64 refs = 0;

    void copyTo(const char* at)
    {
        out.append(copied, size_t(at - copied));
        copied = at;
    }
    // The digits [from, to) of `was` written as `number`. Digits that say the
    // number as it is written already stay, copied with the bytes around them.
    void replace(const char* from, const char* to, int was, int number)
    {
        if (number == was && (to - from == 1 || *from != '0'))
            return;
        copyTo(from);
        out.appendNumber(number);
        copied = to;
    }
    bool row(const char*, const char* sFrom, const char* sTo)
    {
        int style = 0;
        if (!sFrom)
            return true;
        if (!plainrows::plainNumber(sFrom, sTo, &style))
            return false;
        replace(sFrom, sTo, style, mapXf(style));
        return true;
    }
    bool cell(const char* nameEnd, const char* sFrom, const char* sTo, bool metadata)
    {
        if (metadata)
            return false; // metadata tables are carried through the tree road
        int style = 0;
        if (sFrom && !plainrows::plainNumber(sFrom, sTo, &style))
            return false;
        const int mapped = mapXf(style);
        if (sFrom) {
            replace(sFrom, sTo, style, mapped);
        } else if (mapped != 0) {
            copyTo(nameEnd);
            out.append(" s=\"", 4);
            out.appendNumber(mapped);
            out.append("\"", 1);
        }
        return true;
    }
    bool sharedIndex(const char* from, const char* to, int index)
    {
        const int mapped = mapString(index);
        if (mapped < 0)
            return false;
        replace(from, to, index, mapped);
        ++refs;
        return true;
    }
};

} // namespace

bool SheetCopier::remapPlainRows(const char* begin, const char* end, QByteArray* out)
{
    // What the tree road does besides styles and strings (dates of the other date
    // system, picture ids, renamed tables) is left to it.
    if (m_same || m_dateShift || m_pictureIds || !m_tableRenames.isEmpty())
        return false;
    if (!m_src.loadStyles(nullptr) || !m_dst.loadStyles(nullptr) || !m_src.loadStrings(nullptr))
        return false;
    m_dst.m_styles->buildKeys();
    bool stringsReady = false;
    const auto mapXfOf = [this](int index) { return mapXf(index); };
    const auto mapStringOf = [&](int index) {
        if (!stringsReady && !m_dst.ensureStrings(nullptr))
            return -1;
        stringsReady = true;
        return mapString(index);
    };
    ByteSink sink(out);
    PlainRowsRemap<decltype(mapXfOf), decltype(mapStringOf)> remap{mapXfOf, mapStringOf, sink, begin};
    if (!readPlainRows(begin, end, remap)) {
        sink.finish(false);
        return false;
    }
    remap.copyTo(end);
    sink.finish(true);
    m_stringRefs += remap.refs;
    return true;
}

void SheetCopier::shiftDate(pugi::xml_node cell, int style)
{
    // Numbers shown as dates, typed or computed (a formula's cached result). Times
    // of day and durations mean the same in both systems; ISO dates (t="d") too.
    const char* type = cell.attribute("t").value();
    if (*type && std::strcmp(type, "n") != 0)
        return;
    pugi::xml_node v = childLocal(cell, "v");
    if (!v)
        return;
    bool ok = false;
    const double serial = qstr(v.text().get()).trimmed().toDouble(&ok);
    if (!ok)
        return;
    // The style is the target's by now; it carries the source's number format.
    const CellFormat format = m_dst.cellFormat(style);
    if (!format.isDate
        || !formatShowsDate(format.numberFormatId, m_dst.m_styles->numFmts.value(format.numberFormatId)))
        return;
    const double shifted = serial + m_dateShift;
    if (shifted < 0)
        return; // a day before 1904 has no serial there; keep what the cell holds
    v.text().set(QString::number(shifted, 'g', QLocale::FloatingPointShortest).toUtf8().constData());
}

int SheetCopier::appendStyle(const char* listName, pugi::xml_node node, std::vector<pugi::xml_node>& nodes,
                             QHash<QByteArray, int>& keys)
{
    Workbook::Styles& st = *m_dst.m_styles;
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(node);
    retag(copy, prefixOf(m_src.m_styles->doc.document_element()), prefixOf(st.doc.document_element()));
    carryNamespaces(copy, node, st.doc.document_element());
    keepSchemaAttributes(copy);
    fixColours(copy);
    const QByteArray key = writeNode(copy);
    if (auto it = keys.constFind(key); it != keys.cend())
        return *it;
    pugi::xml_node list = st.list(listName);
    pugi::xml_node added = list.append_copy(copy);
    nodes.push_back(added);
    const int index = int(nodes.size()) - 1;
    keys.insert(key, index);
    bumpCount(list, nodes.size());
    st.changed = true;
    st.formatCache.clear();
    return index;
}

int SheetCopier::addXf(int index)
{
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    if (index < 0 || size_t(index) >= src.xfs.size())
        return 0; // a format the source does not have: the default one
    int mapped = 0;
    {
        pugi::xml_document tmp;
        pugi::xml_node xf = tmp.append_copy(src.xfs[size_t(index)]);
        carryNamespaces(xf, src.xfs[size_t(index)], dst.doc.document_element());
        if (pugi::xml_attribute a = xf.attribute("fontId"))
            a = mapFont(a.as_int());
        if (pugi::xml_attribute a = xf.attribute("fillId"))
            a = mapFill(a.as_int());
        if (pugi::xml_attribute a = xf.attribute("borderId"))
            a = mapBorder(a.as_int());
        if (pugi::xml_attribute a = xf.attribute("numFmtId"))
            a = mapNumFmt(a.as_int());
        // Named cell styles are not carried over; the cell format itself holds every
        // attribute the cell shows.
        if (pugi::xml_attribute a = xf.attribute("xfId"))
            a = 0;
        mapped = appendStyle("cellXfs", xf, dst.xfs, dst.xfKeys);
    }
    if (m_xfTo.empty())
        m_xfTo.assign(src.xfs.size(), -1);
    m_xfTo[size_t(index)] = mapped;
    return mapped;
}

int SheetCopier::mapFont(int index)
{
    if (auto it = m_font.constFind(index); it != m_font.cend())
        return *it;
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    const int mapped = (index >= 0 && size_t(index) < src.fonts.size())
        ? appendStyle("fonts", src.fonts[size_t(index)], dst.fonts, dst.fontKeys)
        : 0;
    m_font.insert(index, mapped);
    return mapped;
}

int SheetCopier::mapFill(int index)
{
    if (auto it = m_fill.constFind(index); it != m_fill.cend())
        return *it;
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    const int mapped = (index >= 0 && size_t(index) < src.fills.size())
        ? appendStyle("fills", src.fills[size_t(index)], dst.fills, dst.fillKeys)
        : 0;
    m_fill.insert(index, mapped);
    return mapped;
}

int SheetCopier::mapBorder(int index)
{
    if (auto it = m_border.constFind(index); it != m_border.cend())
        return *it;
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    const int mapped = (index >= 0 && size_t(index) < src.borders.size())
        ? appendStyle("borders", src.borders[size_t(index)], dst.borders, dst.borderKeys)
        : 0;
    m_border.insert(index, mapped);
    return mapped;
}

int SheetCopier::mapDxf(int index)
{
    if (auto it = m_dxf.constFind(index); it != m_dxf.cend())
        return *it;
    if (!m_src.loadStyles(nullptr) || !m_dst.loadStyles(nullptr))
        return index;
    m_dst.m_styles->buildKeys();
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    const int mapped = (index >= 0 && size_t(index) < src.dxfs.size())
        ? appendStyle("dxfs", src.dxfs[size_t(index)], dst.dxfs, dst.dxfKeys)
        : 0;
    m_dxf.insert(index, mapped);
    return mapped;
}

int SheetCopier::mapNumFmt(int id)
{
    if (auto it = m_numFmt.constFind(id); it != m_numFmt.cend())
        return *it;
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    int mapped = id;
    if (src.numFmts.contains(id)) {
        const QString code = src.numFmts.value(id);
        if (dst.numFmtByCode.contains(code)) {
            mapped = dst.numFmtByCode.value(code);
        } else {
            mapped = dst.nextNumFmtId++;
            while (dst.numFmts.contains(mapped))
                mapped = dst.nextNumFmtId++;
            pugi::xml_node list = dst.list("numFmts");
            pugi::xml_node n = list.append_child(qualified(list, "numFmt").c_str());
            n.append_attribute("numFmtId") = mapped;
            n.append_attribute("formatCode") = code.toUtf8().constData();
            dst.numFmts.insert(mapped, code);
            dst.numFmtByCode.insert(code, mapped);
            bumpCount(list, dst.numFmts.size());
            dst.changed = true;
            dst.formatCache.clear();
        }
    }
    m_numFmt.insert(id, mapped);
    return mapped;
}

int SheetCopier::addString(int index)
{
    const Workbook::Strings& src = *m_src.m_strings;
    Workbook::Strings& dst = *m_dst.m_strings;
    if (index < 0 || size_t(index) >= src.items.size())
        return -1;
    if (!dst.keysBuilt) {
        dst.keysBuilt = true;
        for (int i = int(dst.items.size()) - 1; i >= 0; --i)
            dst.keys.insert(writeNode(dst.items[size_t(i)]), i);
    }
    pugi::xml_document tmp;
    pugi::xml_node si = tmp.append_copy(src.items[size_t(index)]);
    retag(si, prefixOf(src.doc.document_element()), prefixOf(dst.doc.document_element()));
    carryNamespaces(si, src.items[size_t(index)], dst.doc.document_element());
    fixColours(si);
    const QByteArray key = writeNode(si);
    int mapped;
    if (auto it = dst.keys.constFind(key); it != dst.keys.cend()) {
        mapped = *it;
    } else {
        pugi::xml_node added = dst.doc.document_element().append_copy(si);
        dst.items.push_back(added);
        mapped = int(dst.items.size()) - 1;
        dst.keys.insert(key, mapped);
        dst.changed = true;
    }
    if (m_stringTo.empty())
        m_stringTo.assign(src.items.size(), -1);
    m_stringTo[size_t(index)] = mapped;
    return mapped;
}

bool Workbook::isStrict() const
{
    return ooxml::isStrict(m_workbookDoc->doc);
}

bool Workbook::convertToTransitional(EngineError* error)
{
    if (!isStrict())
        return true;
    // Every XML part but the workbook's (held as a tree) is rewritten; the
    // tables read on demand are dropped, to be read again from the new parts.
    for (const QString& part : m_pkg.partNames()) {
        if (part == m_workbookPart || !m_pkg.contentType(part).endsWith(QLatin1String("xml")))
            continue;
        std::optional<QByteArray> xml = m_pkg.read(part, error);
        if (!xml)
            return false;
        if (!xml->contains(kStrictPrefix))
            continue;
        pugi::xml_document doc;
        if (!parseXml(*xml, doc, error))
            return false;
        makeTransitional(doc.document_element());
        m_pkg.write(part, writeXml(doc));
    }
    m_styles.reset();
    m_strings.reset();
    m_theme.reset();
    m_richData.reset();
    QStringList sources = m_pkg.partNames();
    sources.prepend(QString()); // the package's own relationships
    for (const QString& source : std::as_const(sources)) {
        QList<Relationship> rels = m_pkg.relationships(source);
        bool changed = false;
        for (Relationship& r : rels) {
            const QString type = transitionalRelType(r.type);
            changed = changed || type != r.type;
            r.type = type;
        }
        if (changed)
            m_pkg.setRelationships(source, rels);
    }
    makeTransitional(m_workbookDoc->doc.document_element());
    markWorkbookChanged();
    return true;
}

} // namespace ooxml
