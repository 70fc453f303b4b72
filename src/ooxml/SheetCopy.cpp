// Copying a worksheet inside one workbook or into another one.
//
// The sheet XML is carried over whole, so everything the program does not know about
// (validations, conditional formats, views, print setup, protection, extensions)
// stays. Only what points outside the sheet is adjusted: style indices and shared
// strings (when the target is another workbook), relationship targets of dependent
// parts (notes, tables, drawings, pictures, charts), table ids and names, and the
// defined names that belong to the sheet (print area, print titles, filter range).
// Colours given as theme colours of the source are written out as plain colours
// when the target workbook's theme differs, so a copied cell keeps its look.

#include "ooxml/Workbook.h"
#include "ooxml/WorkbookPrivate.h"

#include <QSet>

#include <cstring>
#include <string>

namespace ooxml {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

const QString kTableType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml");

QString kindOf(const QString& relType)
{
    return relType.mid(relType.lastIndexOf(QLatin1Char('/')) + 1);
}

// "xl/drawings/drawing3.xml" -> "xl/drawings/drawing%1.xml"
QString namePattern(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    int dot = part.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = part.size();
    int stemEnd = dot;
    while (stemEnd > slash + 1 && part[stemEnd - 1].isDigit())
        --stemEnd;
    QString stem = part.left(stemEnd);
    stem.replace(QLatin1Char('%'), QStringLiteral("_"));
    return stem + QStringLiteral("%1") + part.mid(dot);
}

bool validSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return false;
    return true;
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

} // namespace

class SheetCopier {
public:
    SheetCopier(Workbook& target, const Workbook& source)
        : m_dst(target), m_src(source), m_same(&target == &source)
    {
        if (!m_same) {
            // Theme colours of the source mean other colours in the target when
            // the themes differ; without a theme in the source there is nothing
            // to translate them with.
            const ThemeColours* srcTheme = m_src.themeColours();
            const ThemeColours* dstTheme = m_dst.themeColours();
            if (srcTheme && (!dstTheme || *dstTheme != *srcTheme))
                m_themeFix = *srcTheme;
        }
    }

    int run(int sourceIndex, const QString& name, QString* error);

private:
    bool remapSheet(pugi::xml_node root, QString* error);
    bool remapRows(pugi::xml_node parent, QString* error);
    int mapXf(int index);
    int mapFont(int index);
    int mapFill(int index);
    int mapBorder(int index);
    int mapNumFmt(int id);
    int mapDxf(int index);
    int mapString(int index);
    int appendStyle(const char* listName, pugi::xml_node node, std::vector<pugi::xml_node>& nodes,
                    QHash<QByteArray, int>& keys);
    QString copyPart(const QString& srcPart, const QString& kind, QString* error);
    bool copyTable(const QString& srcPart, const QString& dstPart, QString* error);
    void collectTables();

    Workbook& m_dst;
    const Workbook& m_src;
    const bool m_same;
    QHash<QString, QString> m_parts;
    QStringList m_created; // parts this copy added to the target
    QHash<int, int> m_xf, m_font, m_fill, m_border, m_numFmt, m_dxf, m_string;
    qint64 m_stringRefs = 0;
    bool m_tablesCollected = false;
    int m_nextTableId = 1;
    QSet<QString> m_tableNames; // lower case
    std::optional<ThemeColours> m_themeFix; // the source's theme, when it must be resolved
};

int Workbook::copySheet(const Workbook& source, int sourceIndex, const QString& name, QString* error)
{
    SheetCopier copier(*this, source);
    return copier.run(sourceIndex, name, error);
}

int SheetCopier::run(int sourceIndex, const QString& name, QString* error)
{
    if (sourceIndex < 0 || sourceIndex >= m_src.m_sheets.size()) {
        setError(error, QStringLiteral("no sheet %1 to copy").arg(sourceIndex));
        return -1;
    }
    if (!validSheetName(name)) {
        setError(error, QStringLiteral("\"%1\" cannot be a sheet name").arg(name));
        return -1;
    }
    if (m_dst.indexOf(name, Qt::CaseInsensitive) >= 0) {
        setError(error, QStringLiteral("the workbook already has a sheet \"%1\"").arg(name));
        return -1;
    }
    const SheetInfo srcInfo = m_src.m_sheets[sourceIndex];
    std::optional<QByteArray> xml = m_src.m_pkg.read(srcInfo.part, error);
    if (!xml)
        return -1;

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
            newRels.append(r);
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
        nr.target = Package::relativeTarget(dstPart, copied);
        newRels.append(nr);
    }

    // Everything but the rows is edited as one document; the rows block by block.
    const SheetXmlEdit outside = [&](pugi::xml_node root, QString* why) {
        // The copy starts without manual page breaks, not grouped with the selected
        // tab, and without the source's code name (code names are unique in a workbook).
        if (pugi::xml_node b = childLocal(root, "rowBreaks"))
            root.remove_child(b);
        if (pugi::xml_node b = childLocal(root, "colBreaks"))
            root.remove_child(b);
        for (pugi::xml_node v = childLocal(childLocal(root, "sheetViews"), "sheetView"); v; v = v.next_sibling())
            v.remove_attribute("tabSelected");
        if (pugi::xml_node pr = childLocal(root, "sheetPr"))
            pr.remove_attribute("codeName");
        if (!m_same && !remapSheet(root, why))
            return false;
        if (!dropped.isEmpty())
            removeDropped(root, dropped);
        return true;
    };
    SheetXmlEdit rows;
    if (!m_same)
        rows = [this](pugi::xml_node parent, QString* why) { return remapRows(parent, why); };
    QByteArray written;
    const bool rewritten = rewriteSheetXml(*xml, outside, rows, &written, error, srcInfo.part,
                                           [this] { m_stringRefs = 0; });
    xml.reset();
    if (!rewritten) {
        undo();
        return -1;
    }
    dpkg.write(dstPart, written);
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
        wroot.append_attribute(QStringLiteral("xmlns:%1").arg(prefix).toUtf8().constData()) = kRelNs;
    }
    // Chart sheets and macro sheets keep their own kind of relationship.
    QString relType = QString::fromLatin1(rel::worksheet);
    for (const Relationship& r : m_src.m_pkg.relationships(m_src.m_workbookPart))
        if (r.id == srcInfo.relId)
            relType = r.type;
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
    sheet.append_attribute(QStringLiteral("%1:id").arg(prefix).toUtf8().constData()) = relId.toUtf8().constData();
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
            const QString text = renameSheetInFormula(qstr(n.text().get()), srcInfo.name, name);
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

QString SheetCopier::copyPart(const QString& srcPart, const QString& kind, QString* error)
{
    if (auto it = m_parts.constFind(srcPart); it != m_parts.cend())
        return *it;
    const Package& spkg = m_src.m_pkg;
    Package& dpkg = m_dst.m_pkg;
    // Inside one workbook pictures are shared, not duplicated.
    if (m_same && (kind == QLatin1String("image") || spkg.contentType(srcPart).startsWith(QLatin1String("image/")))) {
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
    }
    QList<Relationship> rels;
    for (const Relationship& r : spkg.relationships(srcPart)) {
        if (r.external) {
            rels.append(r);
            continue;
        }
        const QString target = spkg.resolve(srcPart, r);
        if (!spkg.has(target))
            continue;
        const QString copied = copyPart(target, kindOf(r.type), error);
        if (copied.isEmpty())
            return QString();
        Relationship nr = r;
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

bool SheetCopier::copyTable(const QString& srcPart, const QString& dstPart, QString* error)
{
    std::optional<QByteArray> xml = m_src.m_pkg.read(srcPart, error);
    pugi::xml_document doc;
    if (!xml || !parseXml(*xml, doc, error, srcPart))
        return false;
    collectTables();
    pugi::xml_node t = doc.document_element();
    setAttr(t, "id", m_nextTableId++);
    const QString base = qstr(t.attribute("displayName").value()).isEmpty()
        ? qstr(t.attribute("name").value())
        : qstr(t.attribute("displayName").value());
    QString fresh = base.isEmpty() ? QStringLiteral("Table") : base;
    for (int k = 2; m_tableNames.contains(fresh.toLower()); ++k)
        fresh = QStringLiteral("%1_%2").arg(base).arg(k);
    m_tableNames.insert(fresh.toLower());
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
    m_dst.m_pkg.write(dstPart, writeXml(doc), kTableType);
    return true;
}

bool SheetCopier::remapSheet(pugi::xml_node root, QString* error)
{
    if (!m_src.loadStyles(error) || !m_dst.loadStyles(error) || !m_src.loadStrings(error))
        return false;
    m_dst.m_styles->buildKeys();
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
    if (m_themeFix) {
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
            if (child != sheetData)
                resolveThemeColours(child, *m_themeFix);
    }
    return true;
}

bool SheetCopier::remapRows(pugi::xml_node parent, QString* error)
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
            // Cell and value metadata index into the source workbook's metadata part.
            c.remove_attribute("cm");
            c.remove_attribute("vm");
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
    return true;
}

int SheetCopier::appendStyle(const char* listName, pugi::xml_node node, std::vector<pugi::xml_node>& nodes,
                             QHash<QByteArray, int>& keys)
{
    Workbook::Styles& st = *m_dst.m_styles;
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(node);
    retag(copy, prefixOf(m_src.m_styles->doc.document_element()), prefixOf(st.doc.document_element()));
    if (m_themeFix)
        resolveThemeColours(copy, *m_themeFix);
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

int SheetCopier::mapXf(int index)
{
    if (auto it = m_xf.constFind(index); it != m_xf.cend())
        return *it;
    const Workbook::Styles& src = *m_src.m_styles;
    Workbook::Styles& dst = *m_dst.m_styles;
    int mapped = 0;
    if (index >= 0 && size_t(index) < src.xfs.size()) {
        pugi::xml_document tmp;
        pugi::xml_node xf = tmp.append_copy(src.xfs[size_t(index)]);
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
    m_xf.insert(index, mapped);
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

int SheetCopier::mapString(int index)
{
    if (auto it = m_string.constFind(index); it != m_string.cend())
        return *it;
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
    if (m_themeFix)
        resolveThemeColours(si, *m_themeFix);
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
    m_string.insert(index, mapped);
    return mapped;
}

} // namespace ooxml
