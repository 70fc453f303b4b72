// Value, size, visibility and print-area edits made in the package's XML.

#include "xlsx/SheetEdit.h"

#include "xlsx/WorkbookPrivate.h"

#include <QMap>

#include <algorithm>
#include <cstring>

namespace ooxml {

namespace {

bool isElement(const pugi::xml_node& n, const char* local)
{
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

// Rows of a sheetData by 0-based index; every row gets its r attribute so that
// rows inserted later cannot shift rows numbered by position.
QMap<int, pugi::xml_node> indexRows(pugi::xml_node sheetData)
{
    QMap<int, pugi::xml_node> rows;
    int next = 0;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (!isElement(row, "row"))
            continue;
        int r = row.attribute("r") ? row.attribute("r").as_int() - 1 : next;
        if (r < 0 || r >= 1048576)
            r = next;
        if (!row.attribute("r"))
            row.append_attribute("r") = r + 1;
        next = r + 1;
        if (!rows.contains(r))
            rows.insert(r, row);
    }
    return rows;
}

pugi::xml_node rowAt(pugi::xml_node sheetData, QMap<int, pugi::xml_node>& rows, int r, bool create)
{
    if (auto it = rows.constFind(r); it != rows.cend())
        return *it;
    if (!create)
        return {};
    const std::string name = qualified(sheetData, "row");
    auto after = rows.upperBound(r);
    pugi::xml_node row = after == rows.end() ? sheetData.append_child(name.c_str())
                                             : sheetData.insert_child_before(name.c_str(), *after);
    row.append_attribute("r") = r + 1;
    rows.insert(r, row);
    return row;
}

// The cell at a column of a row, created in column order when absent. Cells
// without a reference get one, for the same reason rows do.
pugi::xml_node cellAt(pugi::xml_node row, int r, int column)
{
    int next = 0;
    pugi::xml_node before;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        if (!isElement(c, "c"))
            continue;
        int rr, cc = next;
        if (!c.attribute("r") || !parseCellReference(qstr(c.attribute("r").value()), &rr, &cc)) {
            cc = next;
            if (!c.attribute("r"))
                c.append_attribute("r") = cellReference(r, cc).toUtf8().constData();
        }
        next = cc + 1;
        if (cc == column)
            return c;
        if (cc > column && !before)
            before = c;
    }
    const std::string name = qualified(row, "c");
    pugi::xml_node cell;
    if (before) {
        cell = row.insert_child_before(name.c_str(), before);
    } else {
        // Cells come before a row's extension list.
        pugi::xml_node ext = childLocal(row, "extLst");
        cell = ext ? row.insert_child_before(name.c_str(), ext) : row.append_child(name.c_str());
    }
    cell.append_attribute("r") = cellReference(r, column).toUtf8().constData();
    return cell;
}

struct SharedMaster {
    QString formula;
    QString ref;
    int row = 0, column = 0;
};

// Gives the cell a value and a type; its style stays. Returns the shared formula
// the cell was the master of, when it was one.
std::optional<std::pair<int, SharedMaster>> writeCell(pugi::xml_node cell, int r, int column,
                                                      const CellWrite& w)
{
    std::optional<std::pair<int, SharedMaster>> master;
    for (const char* a : {"t", "cm", "vm", "ph"})
        cell.remove_attribute(a);
    for (pugi::xml_node c = cell.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (isElement(c, "f") || isElement(c, "v") || isElement(c, "is")) {
            if (isElement(c, "f") && std::strcmp(c.attribute("t").value(), "shared") == 0
                && std::strlen(c.text().get()) > 0 && c.attribute("si"))
                master = std::make_pair(
                    c.attribute("si").as_int(),
                    SharedMaster{qstr(c.text().get()), qstr(c.attribute("ref").value()), r, column});
            cell.remove_child(c);
        } else if (c.type() != pugi::node_element) {
            cell.remove_child(c);
        }
        c = next;
    }
    const pugi::xml_node ext = childLocal(cell, "extLst");
    auto add = [&](const char* local) {
        const std::string name = qualified(cell, local);
        return ext ? cell.insert_child_before(name.c_str(), ext) : cell.append_child(name.c_str());
    };
    const QByteArray text = w.text.toUtf8();
    if (w.isNumber) {
        add("v").text().set(text.constData());
    } else {
        cell.append_attribute("t") = "inlineStr";
        pugi::xml_node t = add("is").append_child(qualified(cell, "t").c_str());
        t.append_attribute("xml:space") = "preserve";
        t.text().set(encodeCellText(w.text).toUtf8().constData());
    }
    return master;
}

// A shared formula whose master cell was overwritten: the next cell of the group
// becomes its master.
void reseatSharedFormula(pugi::xml_node sheetData, int si, const SharedMaster& m)
{
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            pugi::xml_node f = childLocal(c, "f");
            if (!isElement(c, "c") || !f || std::strcmp(f.attribute("t").value(), "shared") != 0
                || f.attribute("si").as_int(-1) != si)
                continue;
            int r, col;
            if (!parseCellReference(qstr(c.attribute("r").value()), &r, &col))
                continue;
            f.text().set(shiftFormula(m.formula, r - m.row, col - m.column).toUtf8().constData());
            if (!m.ref.isEmpty()) {
                if (!f.attribute("ref"))
                    f.append_attribute("ref");
                f.attribute("ref") = m.ref.toUtf8().constData();
            }
            return;
        }
    }
}

using Attributes = QList<std::pair<QByteArray, QByteArray>>;

Attributes attributesOf(const pugi::xml_node& col)
{
    Attributes out;
    for (pugi::xml_attribute a = col.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), "min") != 0 && std::strcmp(a.name(), "max") != 0)
            out.append({QByteArray(a.name()), QByteArray(a.value())});
    return out;
}

void setAttribute(Attributes& attrs, const QByteArray& name, const QByteArray& value)
{
    for (auto& a : attrs)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attrs.append({name, value});
}

void removeAttribute(Attributes& attrs, const QByteArray& name)
{
    attrs.erase(std::remove_if(attrs.begin(), attrs.end(), [&](const auto& a) { return a.first == name; }),
                attrs.end());
}

void applyColumnWidths(pugi::xml_node root, const QList<std::optional<double>>& widths)
{
    if (widths.isEmpty())
        return;
    const int n = int(widths.size());
    // Per column 1-based: what its <col> says. Columns past n keep their ranges.
    QMap<int, Attributes> perColumn;
    struct Range {
        int min, max;
        Attributes attrs;
    };
    QList<Range> beyond;
    pugi::xml_node cols = childLocal(root, "cols");
    for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
        if (!isElement(col, "col"))
            continue;
        const int lo = qBound(1, col.attribute("min").as_int(), 16384);
        const int hi = qBound(lo, col.attribute("max").as_int(), 16384);
        const Attributes attrs = attributesOf(col);
        for (int c = lo; c <= qMin(hi, n); ++c)
            perColumn.insert(c, attrs);
        if (hi > n)
            beyond.append({qMax(lo, n + 1), hi, attrs});
    }
    for (int c = 1; c <= n; ++c) {
        Attributes attrs = perColumn.value(c);
        if (widths[c - 1]) {
            setAttribute(attrs, "width", QByteArray::number(*widths[c - 1], 'g', 17));
            setAttribute(attrs, "customWidth", "1");
        } else {
            removeAttribute(attrs, "width");
            removeAttribute(attrs, "customWidth");
        }
        if (attrs.isEmpty())
            perColumn.remove(c);
        else
            perColumn.insert(c, attrs);
    }
    QList<Range> ranges;
    for (auto it = perColumn.cbegin(); it != perColumn.cend(); ++it) {
        if (!ranges.isEmpty() && ranges.last().max + 1 == it.key() && ranges.last().attrs == it.value())
            ranges.last().max = it.key();
        else
            ranges.append({it.key(), it.key(), it.value()});
    }
    ranges += beyond;

    if (!cols) {
        if (ranges.isEmpty())
            return;
        const std::string name = qualified(root, "cols");
        pugi::xml_node sheetData = childLocal(root, "sheetData");
        cols = sheetData ? root.insert_child_before(name.c_str(), sheetData)
                         : root.append_child(name.c_str());
    }
    while (cols.first_child())
        cols.remove_child(cols.first_child());
    if (ranges.isEmpty()) {
        root.remove_child(cols);
        return;
    }
    const std::string colName = qualified(cols, "col");
    for (const Range& r : std::as_const(ranges)) {
        pugi::xml_node col = cols.append_child(colName.c_str());
        col.append_attribute("min") = r.min;
        col.append_attribute("max") = r.max;
        for (const auto& a : r.attrs)
            col.append_attribute(a.first.constData()) = a.second.constData();
    }
}

QString quotedSheet(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

pugi::xml_node sheetElement(const pugi::xml_node& workbookRoot, int index)
{
    int i = 0;
    for (pugi::xml_node s = childLocal(childLocal(workbookRoot, "sheets"), "sheet"); s;
         s = s.next_sibling()) {
        if (!isElement(s, "sheet"))
            continue;
        if (i++ == index)
            return s;
    }
    return {};
}

} // namespace

bool SheetEditor::edit(Workbook& workbook, int sheetIndex, const SheetEdit& edit, EngineError* error)
{
    if (sheetIndex < 0 || sheetIndex >= workbook.m_sheets.size())
        return fail(error, ErrorCode::NoSuchSheet, QStringLiteral("no sheet %1").arg(sheetIndex));
    const SheetInfo& info = workbook.m_sheets[sheetIndex];
    EngineError reason;
    std::optional<QByteArray> xml = workbook.m_pkg.read(info.part, &reason);
    if (!xml)
        return fail(error, reason.code, reason.detail, info.name);
    pugi::xml_document doc;
    if (!parseXml(*xml, doc, &reason, info.part))
        return fail(error, ErrorCode::DamagedSheet, reason.detail, info.name);
    xml.reset();
    pugi::xml_node root = doc.document_element();
    pugi::xml_node sheetData = childLocal(root, "sheetData");
    if (!sheetData)
        return fail(error, ErrorCode::DamagedSheet, QStringLiteral("%1 has no sheetData").arg(info.part),
                    info.name);

    QMap<int, pugi::xml_node> rows = indexRows(sheetData);
    QList<std::pair<int, SharedMaster>> masters;
    for (const CellWrite& w : edit.cells) {
        pugi::xml_node row = rowAt(sheetData, rows, w.row, true);
        if (auto m = writeCell(cellAt(row, w.row, w.column), w.row, w.column, w))
            masters.append(*m);
    }
    for (const auto& [si, master] : std::as_const(masters))
        reseatSharedFormula(sheetData, si, master);

    for (const auto& [r, height] : edit.rowHeights) {
        pugi::xml_node row = rowAt(sheetData, rows, r, height.has_value());
        if (!row)
            continue;
        if (height) {
            if (!row.attribute("ht"))
                row.append_attribute("ht");
            row.attribute("ht") = *height;
            if (!row.attribute("customHeight"))
                row.append_attribute("customHeight");
            row.attribute("customHeight") = "1";
        } else {
            row.remove_attribute("ht");
            row.remove_attribute("customHeight");
        }
    }
    applyColumnWidths(root, edit.columnWidths);

    workbook.m_pkg.write(info.part, writeXml(doc));
    return true;
}

bool SheetEditor::setStates(Workbook& workbook, const QList<std::pair<int, SheetState>>& states,
                            EngineError* error)
{
    pugi::xml_node root = workbook.m_workbookDoc->doc.document_element();
    for (const auto& [index, state] : states) {
        pugi::xml_node s = sheetElement(root, index);
        if (!s || index >= workbook.m_sheets.size())
            return fail(error, ErrorCode::NoSuchSheet, QStringLiteral("no sheet %1").arg(index));
        workbook.m_sheets[index].state = state;
        s.remove_attribute("state");
        if (state != SheetState::Visible) {
            // The name comes before the state in the file as spreadsheet programs write it.
            pugi::xml_attribute a = s.insert_attribute_after("state", s.attribute("sheetId"));
            if (!a)
                a = s.append_attribute("state");
            a = state == SheetState::Hidden ? "hidden" : "veryHidden";
        }
    }
    int firstVisible = -1;
    for (int i = 0; i < workbook.m_sheets.size() && firstVisible < 0; ++i)
        if (workbook.m_sheets[i].state == SheetState::Visible)
            firstVisible = i;
    if (firstVisible < 0) {
        firstVisible = 0;
        workbook.m_sheets[0].state = SheetState::Visible;
        sheetElement(root, 0).remove_attribute("state");
    }
    // The selected tab must be a visible sheet, or the file opens on nothing.
    for (pugi::xml_node v = childLocal(childLocal(root, "bookViews"), "workbookView"); v;
         v = v.next_sibling()) {
        if (!isElement(v, "workbookView"))
            continue;
        const int active = v.attribute("activeTab").as_int(0);
        if (active >= 0 && active < workbook.m_sheets.size()
            && workbook.m_sheets[active].state != SheetState::Visible) {
            if (!v.attribute("activeTab"))
                v.append_attribute("activeTab");
            v.attribute("activeTab") = firstVisible;
            // The hidden sheet was the selected one: move the selection mark too.
            for (int i : {active, firstVisible}) {
                const QString part = workbook.m_sheets[i].part;
                std::optional<QByteArray> xml = workbook.m_pkg.read(part, nullptr);
                pugi::xml_document doc;
                if (!xml || !parseXml(*xml, doc, nullptr, part))
                    continue;
                for (pugi::xml_node sv =
                         childLocal(childLocal(doc.document_element(), "sheetViews"), "sheetView");
                     sv; sv = sv.next_sibling()) {
                    if (!isElement(sv, "sheetView"))
                        continue;
                    sv.remove_attribute("tabSelected");
                    if (i == firstVisible)
                        sv.prepend_attribute("tabSelected") = "1";
                }
                workbook.m_pkg.write(part, writeXml(doc));
            }
        }
        const int first = v.attribute("firstSheet").as_int(0);
        if (v.attribute("firstSheet") && first < workbook.m_sheets.size()
            && workbook.m_sheets[first].state != SheetState::Visible)
            v.attribute("firstSheet") = firstVisible;
    }
    workbook.markWorkbookChanged();
    return true;
}

std::optional<QString> SheetEditor::printArea(const Workbook& workbook, int sheetIndex)
{
    const pugi::xml_node names = childLocal(workbook.m_workbookDoc->doc.document_element(), "definedNames");
    for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling())
        if (isElement(n, "definedName") && n.attribute("localSheetId")
            && n.attribute("localSheetId").as_int(-1) == sheetIndex
            && std::strcmp(n.attribute("name").value(), "_xlnm.Print_Area") == 0)
            return qstr(n.text().get());
    return std::nullopt;
}

void SheetEditor::setPrintAreas(Workbook& workbook, const QHash<int, QString>& ranges)
{
    if (ranges.isEmpty())
        return;
    pugi::xml_node root = workbook.m_workbookDoc->doc.document_element();
    pugi::xml_node names = childLocal(root, "definedNames");
    if (!names) {
        pugi::xml_node after = childLocal(root, "sheets");
        for (const char* later : {"functionGroups", "externalReferences"})
            if (pugi::xml_node n = childLocal(root, later))
                after = n;
        names = root.insert_child_after(qualified(root, "definedNames").c_str(), after);
    }
    QHash<int, pugi::xml_node> existing;
    for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling())
        if (isElement(n, "definedName") && n.attribute("localSheetId")
            && std::strcmp(n.attribute("name").value(), "_xlnm.Print_Area") == 0)
            existing.insert(n.attribute("localSheetId").as_int(-1), n);
    const std::string name = qualified(names, "definedName");
    // In tab order, so that the same workbook comes out the same every time.
    QList<int> order = ranges.keys();
    std::sort(order.begin(), order.end());
    for (int index : std::as_const(order)) {
        if (index < 0 || index >= workbook.m_sheets.size())
            continue;
        const QString sheet = quotedSheet(workbook.m_sheets[index].name);
        QStringList parts;
        for (const QString& range : ranges.value(index).split(QLatin1Char(','), Qt::SkipEmptyParts))
            parts.append(sheet + QLatin1Char('!') + range);
        pugi::xml_node n = existing.value(index);
        if (!n) {
            n = names.append_child(name.c_str());
            n.append_attribute("name") = "_xlnm.Print_Area";
            n.append_attribute("localSheetId") = index;
        }
        n.text().set(parts.join(QLatin1Char(',')).toUtf8().constData());
    }
    workbook.markWorkbookChanged();
}

void SheetEditor::dropCalcChain(Workbook& workbook)
{
    QList<Relationship> rels = workbook.m_pkg.relationships(workbook.m_workbookPart);
    for (int i = int(rels.size()) - 1; i >= 0; --i) {
        if (rels[i].type.endsWith(QLatin1String("/calcChain"))) {
            const QString part = workbook.m_pkg.resolve(workbook.m_workbookPart, rels[i]);
            rels.removeAt(i);
            workbook.m_pkg.setRelationships(workbook.m_workbookPart, rels);
            workbook.m_pkg.remove(part);
        }
    }
}

QString printAreaRanges(const QString& definedName)
{
    QStringList out;
    QString current;
    bool quoted = false;
    auto flush = [&] {
        QString part = current.trimmed();
        // Drop the sheet name in front of the range.
        int bang = -1;
        bool q = false;
        for (int i = 0; i < part.size(); ++i) {
            if (part[i] == QLatin1Char('\''))
                q = !q;
            else if (part[i] == QLatin1Char('!') && !q)
                bang = i;
        }
        if (bang >= 0)
            part = part.mid(bang + 1);
        if (!part.isEmpty())
            out.append(part);
        current.clear();
    };
    for (QChar c : definedName) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            flush();
            continue;
        }
        current += c;
    }
    flush();
    return out.join(QLatin1Char(','));
}

} // namespace ooxml
