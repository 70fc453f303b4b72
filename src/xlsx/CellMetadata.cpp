// Cell metadata and in-cell picture tables carried with copied cells.
//
// A cell names entries of workbook-wide tables by number: cm="n" a cell-metadata
// block (a dynamic-array formula), vm="n" a value-metadata block (a rich value,
// such as a picture placed in the cell). A block lists records (type, index);
// the index of a future-metadata type counts the blocks of the futureMetadata
// element of that name; a rich-value block there names a rich value; a rich value
// follows its structure, whose "_rvRel:" keys count the rich-value relationships,
// which lead to the media. WPS pictures are named by id in a DISPIMG formula and
// listed in xl/cellimages.xml. A copy brings the entries its cells use, numbered
// after the target's own, so nothing of the target changes meaning.

#include "xlsx/WorkbookPrivate.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <cstring>

namespace ooxml {

namespace {

struct TableKind {
    const char* relKind; // last segment of the relationship type
    const char* usualPart;
    const char* relType;
    const char* contentType;
};

const TableKind kTables[RichCellTables::KindCount] = {
    {"sheetMetadata", "xl/metadata.xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml"},
    {"rdRichValue", "xl/richData/rdrichvalue.xml",
     "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue",
     "application/vnd.ms-excel.rdrichvalue+xml"},
    {"rdRichValueStructure", "xl/richData/rdrichvaluestructure.xml",
     "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure",
     "application/vnd.ms-excel.rdrichvaluestructure+xml"},
    {"rdRichValueTypes", "xl/richData/rdRichValueTypes.xml",
     "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueTypes",
     "application/vnd.ms-excel.rdrichvaluetypes+xml"},
    {"richValueRel", "xl/richData/richValueRel.xml",
     "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel",
     "application/vnd.ms-excel.richvaluerel+xml"},
    {"cellImage", "xl/cellimages.xml", "http://www.wps.cn/officeDocument/2020/cellImage",
     "application/vnd.wps-officedocument.cellimage+xml"},
    {"rdRichValueWebImage", "xl/richData/rdRichValueWebImage.xml",
     "http://schemas.microsoft.com/office/2020/07/relationships/rdRichValueWebImage",
     "application/vnd.ms-excel.rdrichvaluewebimage+xml"},
};

const char kRichValueType[] = "XLRICHVALUE";

bool isLocal(const pugi::xml_node& n, const char* local)
{
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

std::vector<pugi::xml_node> childrenLocal(const pugi::xml_node& parent, const char* local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (isLocal(n, local))
            out.push_back(n);
    return out;
}

// The first element at or below `node` with that local name.
pugi::xml_node findLocal(const pugi::xml_node& node, const char* local)
{
    std::vector<pugi::xml_node> stack{node};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (isLocal(n, local))
            return n;
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
    return {};
}

pugi::xml_attribute attributeLocal(const pugi::xml_node& node, const char* local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), local) == 0)
            return a;
    return {};
}

void setCount(pugi::xml_node list, size_t count)
{
    pugi::xml_attribute a = list.attribute("count");
    if (!a)
        a = list.append_attribute("count");
    a = (unsigned long long)count;
}

// "xl/metadata.xml" -> "xl/metadata%1.xml"
QString numberedPattern(const QString& part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    int dot = int(part.lastIndexOf(QLatin1Char('.')));
    if (dot <= slash)
        dot = int(part.size());
    QString stem = part.left(dot);
    stem.replace(QLatin1Char('%'), QLatin1Char('_'));
    return stem + QStringLiteral("%1") + part.mid(dot);
}

int pictureNumber(const pugi::xml_node& cellImage)
{
    return findLocal(cellImage, "cNvPr").attribute("id").as_int();
}

} // namespace

bool RichCellTables::load(const Package& pkg, const QString& workbookPart)
{
    const QList<Relationship> rels = pkg.relationships(workbookPart);
    for (int k = 0; k < KindCount; ++k) {
        Table& t = tables[size_t(k)];
        const QString kind = QString::fromLatin1(kTables[k].relKind);
        for (const Relationship& r : rels) {
            if (r.external || r.type.section(QLatin1Char('/'), -1).compare(kind, Qt::CaseInsensitive) != 0)
                continue;
            t.part = pkg.resolve(workbookPart, r);
            t.relType = r.type;
            break;
        }
        if (t.part.isEmpty() || !pkg.has(t.part)) {
            // Readers of in-cell pictures look for the usual names as well.
            t.part = pkg.has(QString::fromLatin1(kTables[k].usualPart))
                ? QString::fromLatin1(kTables[k].usualPart)
                : QString();
            t.relType = QString::fromLatin1(kTables[k].relType);
        }
        if (t.part.isEmpty())
            continue;
        t.contentType = pkg.contentType(t.part);
        if (t.contentType.isEmpty() || t.contentType == QLatin1String("application/xml"))
            t.contentType = QString::fromLatin1(kTables[k].contentType);
        std::optional<QByteArray> xml = pkg.read(t.part, nullptr);
        if (!xml || !parseXml(*xml, t.doc, nullptr, t.part) || !t.doc.document_element()) {
            t.doc.reset();
            t.broken = true;
            continue;
        }
        t.rels = pkg.relationships(t.part);
    }

    const pugi::xml_node metadata = tables[Metadata].doc.document_element();
    types = childrenLocal(childLocal(metadata, "metadataTypes"), "metadataType");
    for (pugi::xml_node f = metadata.first_child(); f; f = f.next_sibling()) {
        const QString name = qstr(f.attribute("name").value());
        if (isLocal(f, "futureMetadata") && !futureBlocks.contains(name))
            futureBlocks.insert(name, childrenLocal(f, "bk"));
    }
    cellBlocks = childrenLocal(childLocal(metadata, "cellMetadata"), "bk");
    valueBlocks = childrenLocal(childLocal(metadata, "valueMetadata"), "bk");
    values = childrenLocal(tables[Values].doc.document_element(), "rv");
    structures = childrenLocal(tables[Structures].doc.document_element(), "s");
    relItems = childrenLocal(tables[ValueRels].doc.document_element(), "rel");
    webImages = childrenLocal(tables[WebImages].doc.document_element(), "webImageSrd");
    for (const pugi::xml_node& image :
         childrenLocal(tables[CellImages].doc.document_element(), "cellImage")) {
        const QString id = qstr(findLocal(image, "cNvPr").attribute("name").value());
        if (!id.isEmpty() && !pictures.contains(id))
            pictures.insert(id, image);
        nextPictureNumber = qMax(nextPictureNumber, pictureNumber(image) + 1);
    }
    return true;
}

void RichCellTables::startEmptyLike(const RichCellTables& other)
{
    for (int k = 0; k < KindCount; ++k) {
        tables[size_t(k)].part = other.tables[size_t(k)].part;
        tables[size_t(k)].relType = other.tables[size_t(k)].relType;
        tables[size_t(k)].contentType = other.tables[size_t(k)].contentType;
        tables[size_t(k)].broken = other.tables[size_t(k)].broken;
    }
}

bool RichCellTables::isEmpty() const
{
    for (const Table& t : tables)
        if (t.doc.document_element())
            return false;
    return true;
}

void RichCellTables::flush(Package& pkg, const QString& workbookPart, bool dropUntouched)
{
    QSet<QString> dropped;
    for (Table& t : tables) {
        if (t.part.isEmpty() || t.broken)
            continue;
        if (t.changed) {
            pkg.write(t.part, writeXml(t.doc), t.contentType);
            pkg.setRelationships(t.part, t.rels);
            t.changed = false;
        } else if (dropUntouched && !t.doc.document_element() && pkg.has(t.part)) {
            pkg.remove(t.part);
            dropped.insert(t.part);
        }
    }
    if (dropped.isEmpty())
        return;
    QList<Relationship> rels = pkg.relationships(workbookPart);
    for (int i = int(rels.size()) - 1; i >= 0; --i)
        if (!rels[i].external && dropped.contains(pkg.resolve(workbookPart, rels[i])))
            rels.removeAt(i);
    pkg.setRelationships(workbookPart, rels);
}

void RichCellTables::buildKeys()
{
    if (keysBuilt)
        return;
    keysBuilt = true;
    // Later entries first, so the first of equal entries is the one found.
    for (int i = int(cellBlocks.size()) - 1; i >= 0; --i)
        cellKeys.insert(writeNode(cellBlocks[size_t(i)]), i + 1);
    for (int i = int(valueBlocks.size()) - 1; i >= 0; --i)
        valueKeys.insert(writeNode(valueBlocks[size_t(i)]), i + 1);
    for (int i = int(structures.size()) - 1; i >= 0; --i)
        structureKeys.insert(writeNode(structures[size_t(i)]), i);
    for (auto it = futureBlocks.cbegin(); it != futureBlocks.cend(); ++it) {
        QHash<QByteArray, int>& keys = futureKeys[it.key()];
        for (int i = int(it->size()) - 1; i >= 0; --i)
            keys.insert(writeNode((*it)[size_t(i)]), i);
    }
}

CellMetadataCopier::CellMetadataCopier(const Package& srcPkg, const RichCellTables& src, Package& dstPkg,
                                       RichCellTables& dst, const QString& dstWorkbookPart, MediaCopy media)
    : m_srcPkg(srcPkg)
    , m_src(src)
    , m_dstPkg(dstPkg)
    , m_dst(dst)
    , m_workbookPart(dstWorkbookPart)
    , m_media(std::move(media))
{
    m_dst.buildKeys();
}

bool CellMetadataCopier::ensure(Kind kind)
{
    RichCellTables::Table& d = m_dst.tables[kind];
    const RichCellTables::Table& s = m_src.tables[kind];
    if (d.broken)
        return false; // the target's own table cannot be read; it is left as it is
    if (d.doc.document_element())
        return true;
    const pugi::xml_node srcRoot = s.doc.document_element();
    if (!srcRoot)
        return false;
    if (d.part.isEmpty()) {
        QString part = s.part;
        if (m_dstPkg.has(part))
            part = m_dstPkg.freshName(numberedPattern(part));
        d.part = part;
        d.relType = adaptRelType ? adaptRelType(s.relType) : s.relType;
        d.contentType = s.contentType;
        m_dstPkg.write(part, QByteArray(), d.contentType); // the name is taken from now on
        m_dstPkg.addRelationship(m_workbookPart, d.relType, part);
    }
    // The root of the source's table, with its namespace declarations, empty.
    pugi::xml_node root = d.doc.append_child(srcRoot.name());
    for (pugi::xml_attribute a = srcRoot.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), "count") != 0)
            root.append_copy(a);
    if (kind == RichCellTables::Types) { // key flags, numbered by nothing: taken whole
        for (pugi::xml_node c = srcRoot.first_child(); c; c = c.next_sibling())
            root.append_copy(c);
    }
    if (adaptRoot)
        adaptRoot(root);
    d.changed = true;
    return true;
}

pugi::xml_node CellMetadataCopier::appendCopy(Kind kind, pugi::xml_node parent, const pugi::xml_node& content,
                                              const pugi::xml_node& origin)
{
    // Made in a document of its own first, so the declarations it needs are
    // judged against where it will stand (`parent`), with the ones in force where
    // its original stood in the source (`origin`).
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(content);
    const std::string from = prefixOf(m_src.tables[kind].doc.document_element());
    const std::string to = prefixOf(m_dst.tables[kind].doc.document_element());
    if (from != to)
        retag(copy, from, to);
    carryNamespaces(copy, origin, parent);
    m_dst.tables[kind].changed = true;
    return parent.append_copy(copy);
}

pugi::xml_node CellMetadataCopier::metadataList(const char* local, const char* futureName)
{
    static const char* const order[] = {"metadataTypes", "metadataStrings", "mdxMetadata", "futureMetadata",
                                        "cellMetadata",  "valueMetadata",   "extLst"};
    const auto rank = [](const char* name) {
        for (int i = 0; i < int(std::size(order)); ++i)
            if (std::strcmp(order[i], name) == 0)
                return i;
        return int(std::size(order));
    };
    pugi::xml_node root = m_dst.tables[RichCellTables::Metadata].doc.document_element();
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        if (isLocal(n, local) && (!futureName || std::strcmp(n.attribute("name").value(), futureName) == 0))
            return n;
    // Placed where the schema orders it.
    const int mine = rank(local);
    pugi::xml_node before;
    for (pugi::xml_node n = root.first_child(); n && !before; n = n.next_sibling())
        if (n.type() == pugi::node_element && rank(localName(n.name())) > mine)
            before = n;
    const std::string name = qualified(root, local);
    pugi::xml_node list = before ? root.insert_child_before(name.c_str(), before)
                                 : root.append_child(name.c_str());
    if (futureName)
        list.append_attribute("name") = futureName;
    list.append_attribute("count") = 0;
    m_dst.tables[RichCellTables::Metadata].changed = true;
    return list;
}

int CellMetadataCopier::cell(int cm)
{
    if (auto it = m_cells.constFind(cm); it != m_cells.cend())
        return *it;
    const int mapped = cm >= 1 && size_t(cm) <= m_src.cellBlocks.size()
        ? block(m_src.cellBlocks[size_t(cm - 1)], true)
        : 0;
    m_cells.insert(cm, mapped);
    return mapped;
}

int CellMetadataCopier::value(int vm)
{
    if (auto it = m_values.constFind(vm); it != m_values.cend())
        return *it;
    const int mapped = vm >= 1 && size_t(vm) <= m_src.valueBlocks.size()
        ? block(m_src.valueBlocks[size_t(vm - 1)], false)
        : 0;
    m_values.insert(vm, mapped);
    return mapped;
}

int CellMetadataCopier::block(const pugi::xml_node& srcBlock, bool cellBlock)
{
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(srcBlock);
    bool any = false;
    for (pugi::xml_node rc = copy.first_child(); rc; rc = rc.next_sibling()) {
        if (!isLocal(rc, "rc"))
            continue;
        const int t = rc.attribute("t").as_int();
        if (t < 1 || size_t(t) > m_src.types.size())
            return 0;
        // Records of future-metadata types only; the others (cube functions) index
        // tables that are not carried.
        const QString name = qstr(m_src.types[size_t(t - 1)].attribute("name").value());
        if (!m_src.futureBlocks.contains(name)) {
            m_uncarried = true;
            return 0;
        }
        const int v = future(name, rc.attribute("v").as_int(-1));
        const int dt = v >= 0 ? type(t) : 0;
        if (dt <= 0)
            return 0;
        rc.attribute("t") = dt;
        rc.attribute("v") = v;
        any = true;
    }
    if (!any || !ensure(RichCellTables::Metadata))
        return 0;
    const pugi::xml_node srcRoot = m_src.tables[RichCellTables::Metadata].doc.document_element();
    const pugi::xml_node dstRoot = m_dst.tables[RichCellTables::Metadata].doc.document_element();
    if (prefixOf(srcRoot) != prefixOf(dstRoot))
        retag(copy, prefixOf(srcRoot), prefixOf(dstRoot));
    const QByteArray key = writeNode(copy);
    QHash<QByteArray, int>& keys = cellBlock ? m_dst.cellKeys : m_dst.valueKeys;
    if (auto it = keys.constFind(key); it != keys.cend())
        return *it;
    pugi::xml_node list = metadataList(cellBlock ? "cellMetadata" : "valueMetadata");
    std::vector<pugi::xml_node>& blocks = cellBlock ? m_dst.cellBlocks : m_dst.valueBlocks;
    carryNamespaces(copy, srcBlock, list);
    blocks.push_back(list.append_copy(copy));
    setCount(list, blocks.size());
    keys.insert(key, int(blocks.size()));
    return int(blocks.size());
}

int CellMetadataCopier::type(int t)
{
    if (auto it = m_types.constFind(t); it != m_types.cend())
        return *it;
    const pugi::xml_node srcType = m_src.types[size_t(t - 1)];
    int mapped = 0;
    for (size_t i = 0; i < m_dst.types.size() && !mapped; ++i)
        if (std::strcmp(m_dst.types[i].attribute("name").value(), srcType.attribute("name").value()) == 0)
            mapped = int(i) + 1;
    if (!mapped && ensure(RichCellTables::Metadata)) {
        pugi::xml_node list = metadataList("metadataTypes");
        m_dst.types.push_back(appendCopy(RichCellTables::Metadata, list, srcType, srcType));
        setCount(list, m_dst.types.size());
        mapped = int(m_dst.types.size());
    }
    m_types.insert(t, mapped);
    return mapped;
}

int CellMetadataCopier::future(const QString& name, int index)
{
    QHash<int, int>& cache = m_future[name];
    if (auto it = cache.constFind(index); it != cache.cend())
        return *it;
    static const std::vector<pugi::xml_node> none;
    const auto found = m_src.futureBlocks.constFind(name);
    const std::vector<pugi::xml_node>& blocks = found == m_src.futureBlocks.cend() ? none : *found;
    int mapped = -1;
    if (index >= 0 && size_t(index) < blocks.size() && ensure(RichCellTables::Metadata)) {
        pugi::xml_document tmp;
        pugi::xml_node copy = tmp.append_copy(blocks[size_t(index)]);
        bool ok = true;
        if (name == QLatin1String(kRichValueType)) {
            pugi::xml_node rvb = findLocal(copy, "rvb");
            const int value = rvb ? richValue(rvb.attribute("i").as_int(-1)) : -1;
            if (value < 0)
                ok = false;
            else
                rvb.attribute("i") = value;
        }
        if (ok) {
            const QByteArray nameUtf8 = name.toUtf8();
            pugi::xml_node list = metadataList("futureMetadata", nameUtf8.constData());
            const pugi::xml_node srcRoot = m_src.tables[RichCellTables::Metadata].doc.document_element();
            const pugi::xml_node dstRoot = m_dst.tables[RichCellTables::Metadata].doc.document_element();
            if (prefixOf(srcRoot) != prefixOf(dstRoot))
                retag(copy, prefixOf(srcRoot), prefixOf(dstRoot));
            carryNamespaces(copy, blocks[size_t(index)], list);
            const QByteArray key = writeNode(copy);
            QHash<QByteArray, int>& keys = m_dst.futureKeys[name];
            if (auto it = keys.constFind(key); it != keys.cend()) {
                mapped = *it;
            } else {
                std::vector<pugi::xml_node>& dstBlocks = m_dst.futureBlocks[name];
                dstBlocks.push_back(list.append_copy(copy));
                setCount(list, dstBlocks.size());
                mapped = int(dstBlocks.size()) - 1;
                keys.insert(key, mapped);
                m_dst.tables[RichCellTables::Metadata].changed = true;
            }
        }
    }
    cache.insert(index, mapped);
    return mapped;
}

int CellMetadataCopier::richValue(int index, int depth)
{
    if (auto it = m_rv.constFind(index); it != m_rv.cend())
        return *it;
    // Rich values may name other rich values; a chain that does not end is no value.
    if (index < 0 || size_t(index) >= m_src.values.size() || depth > 16)
        return -1;
    const pugi::xml_node srcValue = m_src.values[size_t(index)];
    const int s = srcValue.attribute("s").as_int(-1);
    if (s < 0 || size_t(s) >= m_src.structures.size())
        return -1;
    const std::vector<pugi::xml_node> keys = childrenLocal(m_src.structures[size_t(s)], "k");
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(srcValue);
    size_t position = 0;
    for (pugi::xml_node v = copy.first_child(); v; v = v.next_sibling()) {
        if (!isLocal(v, "v"))
            continue;
        if (position >= keys.size())
            return -1;
        const pugi::xml_node key = keys[position++];
        const char* n = key.attribute("n").value();
        const char* t = key.attribute("t").value();
        bool ok = true;
        const int number = qstr(v.text().get()).trimmed().toInt(&ok);
        if (std::strncmp(n, "_rvRel:", 7) == 0) {
            const int rel = ok ? relItem(number) : -1;
            if (rel < 0)
                return -1;
            v.text() = rel;
        } else if (std::strcmp(t, "r") == 0) {
            const int other = ok ? richValue(number, depth + 1) : -1;
            if (other < 0)
                return -1;
            v.text() = other;
        } else if (std::strcmp(n, "WebImageIdentifier") == 0) {
            // A picture fetched from the web: its address and cached copy.
            const int image = ok ? webImage(number) : -1;
            if (image < 0) {
                m_uncarried = true;
                return -1;
            }
            v.text() = image;
        } else if (std::strcmp(t, "a") == 0 || std::strcmp(t, "spb") == 0) {
            // Arrays and property bags live in tables not carried.
            m_uncarried = true;
            return -1;
        }
    }
    const int dstStructure = structure(s);
    if (dstStructure < 0 || !ensure(RichCellTables::Values))
        return -1;
    if (m_src.tables[RichCellTables::Types].doc.document_element())
        ensure(RichCellTables::Types);
    copy.attribute("s") = dstStructure;
    pugi::xml_node root = m_dst.tables[RichCellTables::Values].doc.document_element();
    m_dst.values.push_back(appendCopy(RichCellTables::Values, root, copy, srcValue));
    setCount(root, m_dst.values.size());
    const int mapped = int(m_dst.values.size()) - 1;
    m_rv.insert(index, mapped);
    return mapped;
}

int CellMetadataCopier::structure(int index)
{
    if (auto it = m_structures.constFind(index); it != m_structures.cend())
        return *it;
    if (!ensure(RichCellTables::Structures))
        return -1;
    const pugi::xml_node src = m_src.structures[size_t(index)];
    pugi::xml_node root = m_dst.tables[RichCellTables::Structures].doc.document_element();
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(src);
    const std::string from = prefixOf(m_src.tables[RichCellTables::Structures].doc.document_element());
    if (from != prefixOf(root))
        retag(copy, from, prefixOf(root));
    int mapped;
    if (auto it = m_dst.structureKeys.constFind(writeNode(copy)); it != m_dst.structureKeys.cend()) {
        mapped = *it;
    } else {
        m_dst.structures.push_back(appendCopy(RichCellTables::Structures, root, src, src));
        setCount(root, m_dst.structures.size());
        mapped = int(m_dst.structures.size()) - 1;
        m_dst.structureKeys.insert(writeNode(copy), mapped);
    }
    m_structures.insert(index, mapped);
    return mapped;
}

QString CellMetadataCopier::copyRelTarget(Kind kind, const QString& relId, QString* newId)
{
    const RichCellTables::Table& s = m_src.tables[kind];
    RichCellTables::Table& d = m_dst.tables[kind];
    for (const Relationship& r : s.rels) {
        if (r.id != relId)
            continue;
        Relationship nr = r;
        if (adaptRelType)
            nr.type = adaptRelType(r.type);
        if (!r.external) {
            const QString target = Package::resolveTarget(s.part, r.target);
            if (!m_srcPkg.has(target))
                return QString();
            const QString copied = m_media(target);
            if (copied.isEmpty())
                return QString();
            nr.target = Package::relativeTarget(d.part, copied);
        }
        nr.id = Package::freshRelationshipId(d.rels);
        d.rels.append(nr);
        d.changed = true;
        *newId = nr.id;
        return nr.target;
    }
    return QString();
}

int CellMetadataCopier::relItem(int index)
{
    if (auto it = m_rels.constFind(index); it != m_rels.cend())
        return *it;
    int mapped = -1;
    if (index >= 0 && size_t(index) < m_src.relItems.size() && ensure(RichCellTables::ValueRels)) {
        const pugi::xml_node src = m_src.relItems[size_t(index)];
        QString id;
        if (!copyRelTarget(RichCellTables::ValueRels, qstr(relIdAttribute(src).value()), &id).isEmpty()) {
            pugi::xml_node root = m_dst.tables[RichCellTables::ValueRels].doc.document_element();
            pugi::xml_node added = appendCopy(RichCellTables::ValueRels, root, src, src);
            relIdAttribute(added).set_value(id.toUtf8().constData());
            m_dst.relItems.push_back(added);
            mapped = int(m_dst.relItems.size()) - 1;
        }
    }
    m_rels.insert(index, mapped);
    return mapped;
}

int CellMetadataCopier::webImage(int index)
{
    if (auto it = m_webImages.constFind(index); it != m_webImages.cend())
        return *it;
    int mapped = -1;
    if (index >= 0 && size_t(index) < m_src.webImages.size() && ensure(RichCellTables::WebImages)) {
        const pugi::xml_node src = m_src.webImages[size_t(index)];
        pugi::xml_node root = m_dst.tables[RichCellTables::WebImages].doc.document_element();
        pugi::xml_document tmp;
        pugi::xml_node copy = tmp.append_copy(src);
        // Its address, further addresses and cached picture, each by relationship.
        bool carried = true;
        forEachElement(copy, [&](pugi::xml_node n) {
            pugi::xml_attribute id = relIdAttribute(n);
            if (!carried || !id)
                return;
            QString newId;
            carried = !copyRelTarget(RichCellTables::WebImages, qstr(id.value()), &newId).isEmpty();
            id.set_value(newId.toUtf8().constData());
        });
        if (carried) {
            m_dst.webImages.push_back(appendCopy(RichCellTables::WebImages, root, copy, src));
            mapped = int(m_dst.webImages.size()) - 1;
        }
    }
    m_webImages.insert(index, mapped);
    return mapped;
}

QString CellMetadataCopier::picture(const QString& id)
{
    if (auto it = m_pictures.constFind(id); it != m_pictures.cend())
        return *it;
    QString mapped;
    const auto src = m_src.pictures.constFind(id);
    if (src != m_src.pictures.cend() && ensure(RichCellTables::CellImages)) {
        // An id the target uses already gets a fresh one of the same shape.
        QString fresh = id;
        for (int k = 1; m_dst.pictures.contains(fresh); ++k)
            fresh = QStringLiteral("ID_")
                + QString::fromLatin1(
                        QCryptographicHash::hash((id + QString::number(k)).toUtf8(), QCryptographicHash::Md5)
                            .toHex()
                            .toUpper());
        pugi::xml_node root = m_dst.tables[RichCellTables::CellImages].doc.document_element();
        pugi::xml_document tmp;
        pugi::xml_node copy = tmp.append_copy(*src);
        pugi::xml_attribute embed = attributeLocal(findLocal(copy, "blip"), "embed");
        QString relId;
        if (embed && !copyRelTarget(RichCellTables::CellImages, qstr(embed.value()), &relId).isEmpty()) {
            embed.set_value(relId.toUtf8().constData());
            pugi::xml_node cNvPr = findLocal(copy, "cNvPr");
            cNvPr.attribute("name").set_value(fresh.toUtf8().constData());
            if (pugi::xml_attribute number = cNvPr.attribute("id"))
                number = m_dst.nextPictureNumber++;
            const std::string from = prefixOf(
                m_src.tables[RichCellTables::CellImages].doc.document_element());
            if (from != prefixOf(root))
                retag(copy, from, prefixOf(root));
            carryNamespaces(copy, *src, root);
            m_dst.pictures.insert(fresh, root.append_copy(copy));
            m_dst.tables[RichCellTables::CellImages].changed = true;
            mapped = fresh;
        }
    }
    m_pictures.insert(id, mapped);
    return mapped;
}

bool CellMetadataCopier::rewriteDispImg(QString* text)
{
    static const QRegularExpression pattern(QStringLiteral("DISPIMG\\(\\s*\"([^\"]*)\""));
    QList<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(*text); it.hasNext();)
        matches.append(it.next());
    bool changed = false;
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        const QString id = m->captured(1);
        const QString mapped = picture(id);
        if (!mapped.isEmpty() && mapped != id) {
            text->replace(m->capturedStart(1), m->capturedLength(1), mapped);
            changed = true;
        }
    }
    return changed;
}

} // namespace ooxml
