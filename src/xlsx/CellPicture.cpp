#include "xlsx/CellPicture.h"

#include "package/Xml.h"
#include "xlsx/Workbook.h"

#include <QRegularExpression>

#include <cstring>

namespace ooxml {

namespace {

const char kWpsPart[] = "xl/cellimages.xml";

// Where Excel keeps the tables of its in-cell pictures, when the workbook's
// relationships do not say.
const char kMetadataPart[] = "xl/metadata.xml";
const char kRichValuePart[] = "xl/richData/rdrichvalue.xml";
const char kStructurePart[] = "xl/richData/rdrichvaluestructure.xml";
const char kRichRelPart[] = "xl/richData/richValueRel.xml";
const char kLocalImageKey[] = "_rvRel:LocalImageIdentifier";

bool readXml(const Package& package, const QString& part, pugi::xml_document& doc, EngineError* error)
{
    EngineError why;
    std::optional<QByteArray> xml = package.read(part, &why);
    if (!xml)
        return fail(error, ErrorCode::MissingPart, why.detail);
    if (!parseXml(*xml, doc, &why, part))
        return fail(error, ErrorCode::BrokenXml, why.detail);
    return true;
}

// The part the workbook's relationship of a type ending in `suffix` leads to, or
// the usual name when there is no such relationship.
QString workbookRelated(const Package& package, const char* suffix, const char* fallback)
{
    const QString workbook = package.mainPart(rel::officeDocument);
    if (!workbook.isEmpty()) {
        const QString s = QString::fromLatin1(suffix);
        for (const Relationship& r : package.relationships(workbook))
            if (!r.external && r.type.endsWith(s, Qt::CaseInsensitive))
                return package.resolve(workbook, r);
    }
    return QString::fromLatin1(fallback);
}

bool isMediaPart(const QString& part)
{
    return part.startsWith(QLatin1String("xl/media/")) && !part.contains(QLatin1String(".."));
}

// Children of `parent` with the local name given, in document order.
template <typename F>
void forEachChild(const pugi::xml_node& parent, const char* local, F f)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0)
            f(n);
}

pugi::xml_attribute attributeLocal(const pugi::xml_node& node, const char* local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), local) == 0)
            return a;
    return {};
}

} // namespace

std::optional<QString> dispImgId(const QString& text)
{
    // Lazy: the shortest id that completes the pattern, across line breaks too.
    static const QRegularExpression pattern(QStringLiteral("=DISPIMG\\(\"(.*?)\",1\\)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    if (!text.contains(QLatin1String("=DISPIMG(")))
        return std::nullopt;
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

bool isCellImageMediaTarget(const QString& target)
{
    static const QRegularExpression pattern(QStringLiteral("^media/[A-Za-z0-9]+\\.[A-Za-z0-9]{3,4}$"));
    return pattern.match(target).hasMatch();
}

bool CellPictures::load(const Package& package, EngineError* error)
{
    m_package = package;
    m_wps.clear();
    m_excel.clear();
    EngineError first;
    const bool wpsOk = loadWps(&first);
    EngineError second;
    const bool excelOk = loadExcel(&second);
    if (!wpsOk)
        return fail(error, first.code, first.detail, first.subject);
    if (!excelOk)
        return fail(error, second.code, second.detail, second.subject);
    return true;
}

bool CellPictures::loadWps(EngineError* error)
{
    const QString part = QString::fromLatin1(kWpsPart);
    if (!m_package.has(part))
        return true;
    pugi::xml_document doc;
    if (!readXml(m_package, part, doc, error))
        return false;
    QHash<QString, QString> targets; // relationship id -> target
    for (const Relationship& r : m_package.relationships(part))
        if (!r.external)
            targets.insert(r.id, r.target);

    // WPS writes these prefixed names; entries are recognised by them.
    const pugi::xml_node root = doc.child("etc:cellImages");
    for (pugi::xml_node image = root.child("etc:cellImage"); image;
         image = image.next_sibling("etc:cellImage")) {
        const pugi::xml_node pic = image.child("xdr:pic");
        const QString id = qstr(pic.child("xdr:nvPicPr").child("xdr:cNvPr").attribute("name").value());
        const QString relId = qstr(pic.child("xdr:blipFill").child("a:blip").attribute("r:embed").value());
        const auto target = targets.constFind(relId);
        if (target == targets.cend() || m_wps.contains(id))
            continue; // the first entry of an id wins
        if (!isCellImageMediaTarget(*target))
            continue;
        const QString media = QStringLiteral("xl/") + *target;
        if (m_package.has(media))
            m_wps.insert(id, media);
    }
    return true;
}

bool CellPictures::loadExcel(EngineError* error)
{
    const QString metadataPart = workbookRelated(m_package, "/sheetMetadata", kMetadataPart);
    const QString valuePart = workbookRelated(m_package, "/rdRichValue", kRichValuePart);
    const QString structurePart = workbookRelated(m_package, "/rdRichValueStructure", kStructurePart);
    const QString relPart = workbookRelated(m_package, "/richValueRel", kRichRelPart);
    for (const QString& p : {metadataPart, valuePart, structurePart, relPart})
        if (!m_package.has(p))
            return true; // no Excel in-cell pictures

    pugi::xml_document metadata, values, structures, rels;
    if (!readXml(m_package, metadataPart, metadata, error) || !readXml(m_package, valuePart, values, error)
        || !readXml(m_package, structurePart, structures, error) || !readXml(m_package, relPart, rels, error))
        return false;

    // Rich-value relationships: position -> media part.
    QHash<QString, QString> relTargets;
    for (const Relationship& r : m_package.relationships(relPart))
        if (!r.external)
            relTargets.insert(r.id, m_package.resolve(relPart, r));
    QList<QString> relMedia;
    forEachChild(rels.document_element(), "rel", [&](const pugi::xml_node& rel) {
        relMedia.append(relTargets.value(qstr(attributeLocal(rel, "id").value())));
    });

    // Structures: position of the local-image key in each.
    QList<int> imageKey;
    forEachChild(structures.document_element(), "s", [&](const pugi::xml_node& s) {
        int position = -1, k = 0;
        forEachChild(s, "k", [&](const pugi::xml_node& key) {
            if (position < 0 && std::strcmp(key.attribute("n").value(), kLocalImageKey) == 0)
                position = k;
            ++k;
        });
        imageKey.append(position);
    });

    // Rich values: position -> media part, for those that are local images.
    QList<QString> valueMedia;
    forEachChild(values.document_element(), "rv", [&](const pugi::xml_node& rv) {
        QString media;
        const int s = rv.attribute("s").as_int(-1);
        const int key = s >= 0 && s < imageKey.size() ? imageKey[s] : -1;
        if (key >= 0) {
            int k = 0;
            forEachChild(rv, "v", [&](const pugi::xml_node& v) {
                if (k++ == key) {
                    bool ok = false;
                    const int index = qstr(v.text().get()).trimmed().toInt(&ok);
                    if (ok && index >= 0 && index < relMedia.size())
                        media = relMedia[index];
                }
            });
        }
        valueMedia.append(media);
    });

    // The metadata types: which index (1-based) is the rich-value type.
    const pugi::xml_node root = metadata.document_element();
    int richType = 0, t = 0;
    forEachChild(childLocal(root, "metadataTypes"), "metadataType", [&](const pugi::xml_node& type) {
        ++t;
        if (!richType && std::strcmp(type.attribute("name").value(), "XLRICHVALUE") == 0)
            richType = t;
    });
    if (!richType)
        return true;
    // The future-metadata blocks of that type: position -> rich value index.
    QList<int> blockValue;
    forEachChild(root, "futureMetadata", [&](const pugi::xml_node& future) {
        if (std::strcmp(future.attribute("name").value(), "XLRICHVALUE") != 0 || !blockValue.isEmpty())
            return;
        forEachChild(future, "bk", [&](const pugi::xml_node& bk) {
            int index = -1;
            forEachChild(childLocal(bk, "extLst"), "ext", [&](const pugi::xml_node& ext) {
                if (const pugi::xml_node rvb = childLocal(ext, "rvb"); rvb && index < 0)
                    index = rvb.attribute("i").as_int(-1);
            });
            blockValue.append(index);
        });
    });
    // Value metadata: vm (1-based) -> its first record of the rich-value type.
    int vm = 0;
    forEachChild(childLocal(root, "valueMetadata"), "bk", [&](const pugi::xml_node& bk) {
        ++vm;
        const pugi::xml_node rc = childLocal(bk, "rc");
        if (rc.attribute("t").as_int() != richType)
            return;
        const int block = rc.attribute("v").as_int(-1);
        const int value = block >= 0 && block < blockValue.size() ? blockValue[block] : -1;
        const QString media = value >= 0 && value < valueMedia.size() ? valueMedia[value] : QString();
        if (isMediaPart(media) && m_package.has(media))
            m_excel.insert(vm, media);
    });
    return true;
}

std::optional<QByteArray> CellPictures::readMedia(const QString& part) const
{
    EngineError error;
    std::optional<QByteArray> bytes = m_package.read(part, &error);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> CellPictures::byText(const QString& text) const
{
    if (m_wps.isEmpty())
        return std::nullopt;
    const std::optional<QString> id = dispImgId(text);
    if (!id)
        return std::nullopt;
    const auto part = m_wps.constFind(*id);
    if (part == m_wps.cend())
        return std::nullopt;
    return readMedia(*part);
}

std::optional<QByteArray> CellPictures::byValueMetadata(int vm) const
{
    const auto part = m_excel.constFind(vm);
    if (vm <= 0 || part == m_excel.cend())
        return std::nullopt;
    return readMedia(*part);
}

std::optional<QByteArray> FindCellPicture(const Package& package, const QString& text)
{
    CellPictures pictures;
    pictures.load(package);
    return pictures.byText(text);
}

std::optional<QHash<qint64, int>> readCellValueMetadata(const Package& package, const QString& sheetPart,
                                                        EngineError* error)
{
    pugi::xml_document doc;
    if (!readXml(package, sheetPart, doc, error))
        return std::nullopt;
    QHash<qint64, int> out;
    int nextRow = 0;
    forEachChild(childLocal(doc.document_element(), "sheetData"), "row", [&](const pugi::xml_node& row) {
        int r = row.attribute("r") ? row.attribute("r").as_int() - 1 : nextRow;
        if (r < 0 || r >= 1048576)
            r = nextRow;
        nextRow = r + 1;
        int nextColumn = 0;
        forEachChild(row, "c", [&](const pugi::xml_node& c) {
            int column = nextColumn, rr = 0, cc = 0;
            if (c.attribute("r") && parseCellReference(qstr(c.attribute("r").value()), &rr, &cc))
                column = cc;
            nextColumn = column + 1;
            const int vm = c.attribute("vm").as_int();
            if (vm > 0)
                out.insert((qint64(r) << 16) | column, vm);
        });
    });
    return out;
}

} // namespace ooxml
