#include "docx/DocumentTemplate.h"

#include "docx/DocumentPartFiller.h"
#include "package/Package.h"
#include "package/Zip.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace ooxml {

namespace {

const char kImageRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char kImageRelStrict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/image";

const char* localName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

// The attribute with that local name, whatever its prefix (r:id, w:type).
pugi::xml_attribute attributeLocal(const pugi::xml_node& n, const char* name)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), name) == 0)
            return a;
    return {};
}

QString dirOf(const QString& part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : part.left(slash);
}

void parseOrRefuse(const QByteArray& bytes, pugi::xml_document& doc, const QString& part)
{
    const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                     kDocumentParseOptions);
    if (!r || !doc.document_element())
        refuseFill(ErrorCode::BrokenXml,
                   QStringLiteral("%1 is not well-formed XML: %2 at offset %3")
                       .arg(part, QString::fromUtf8(r.description()))
                       .arg(qint64(r.offset)));
}

// The template's package, failing the fill where it cannot be read or written.
class Docx {
public:
    // The template's package, opened once (see openTemplate); every fill works
    // on a copy of its own, which shares the template's archive.
    explicit Docx(const Package& package)
        : m_pkg(package)
    {
    }

    static Package openTemplate(const QByteArray& bytes)
    {
        Package pkg;
        EngineError error;
        if (!pkg.loadLazily(bytes, &error)) {
            // Without content types or package relationships it is no document.
            if (error.code == ErrorCode::BrokenPackage)
                error.code = ErrorCode::NotDocument;
            refuseFill(error.code, error.detail, error.subject);
        }
        // The relationships every fill reads, read once for all of them.
        const QString main = pkg.mainPart(rel::officeDocument);
        if (!main.isEmpty())
            pkg.relationships(main);
        return pkg;
    }

    // The part's name as stored, matched without regard to letter case; empty when
    // there is none.
    QString stored(const QString& part) const { return m_pkg.partNamed(part); }
    bool has(const QString& part) const { return !stored(part).isEmpty(); }

    std::optional<QByteArray> read(const QString& part) const
    {
        const QString name = stored(part);
        if (name.isEmpty())
            return std::nullopt;
        if (const auto it = m_cache.constFind(name); it != m_cache.constEnd())
            return *it;
        EngineError error;
        std::optional<QByteArray> data = m_pkg.read(name, &error);
        if (!data)
            refuseFill(ErrorCode::ArchiveDamaged, error.detail, error.subject);
        m_cache.insert(name, *data);
        return data;
    }

    void write(const QString& part, const QByteArray& data)
    {
        const QString name = nameFor(part);
        m_cache.remove(name);
        m_pkg.write(name, data);
    }

    // A part given already deflated. It is not read back while filling.
    void writeDeflated(const QString& part, const ZipRawEntry& entry)
    {
        const QString name = nameFor(part);
        m_cache.remove(name);
        m_pkg.writeCompressed(name, entry);
    }

    QStringList partNames() const { return m_pkg.partNames(); }
    QString mainPart() const { return m_pkg.mainPart(rel::officeDocument); }
    QString resolve(const QString& source, const Relationship& r) const { return m_pkg.resolve(source, r); }

    QList<Relationship> relationships(const QString& source) const
    {
        EngineError error;
        std::optional<QList<Relationship>> rels = m_pkg.readRelationships(source, &error);
        if (!rels)
            refuseFill(error.code, error.detail, error.subject);
        return *rels;
    }
    void setRelationships(const QString& source, const QList<Relationship>& rels)
    {
        m_pkg.setRelationships(source, rels);
    }
    void addDefaultContentType(const QString& extension, const QString& type)
    {
        m_pkg.addDefaultContentType(extension, type);
    }

    QByteArray save() const
    {
        EngineError error;
        std::optional<QByteArray> archive = m_pkg.save(&error, 6);
        if (!archive)
            refuseFill(error.code == ErrorCode::ArchiveDamaged ? error.code : ErrorCode::WriteFailed,
                       error.detail, error.subject);
        return *archive;
    }

private:
    QString nameFor(const QString& part) const
    {
        const QString name = stored(part);
        return name.isEmpty() ? part : name;
    }

    Package m_pkg;
    mutable QHash<QString, QByteArray> m_cache; // parts read once are not inflated again
};

// Relationships of one part, as the package holds them, with the image
// relationships added while filling.
class RelsPart {
public:
    RelsPart(Docx& docx, const QString& source)
        : m_docx(docx)
        , m_source(source)
        , m_list(docx.relationships(source))
    {
    }

    // Target part of the relationship with that id; empty when none or external.
    QString targetOf(const QString& id) const
    {
        for (const Relationship& r : m_list)
            if (r.id == id)
                return r.external ? QString() : m_docx.resolve(m_source, r);
        return QString();
    }

    // Internal targets of the relationships whose type ends with one of the suffixes.
    QStringList targetsOfTypes(const QStringList& suffixes) const
    {
        QStringList out;
        for (const Relationship& r : m_list) {
            if (r.external)
                continue;
            for (const QString& suffix : suffixes)
                if (r.type.endsWith(suffix))
                    out.append(m_docx.resolve(m_source, r));
        }
        return out;
    }

    QString imageRelationship(const QString& mediaPart)
    {
        if (!m_scanned) {
            m_scanned = true;
            for (const Relationship& r : std::as_const(m_list)) {
                m_ids.insert(r.id);
                if ((r.type == QLatin1String(kImageRel) || r.type == QLatin1String(kImageRelStrict))
                    && !r.external) {
                    const QString target = m_docx.resolve(m_source, r).toLower();
                    if (!m_images.contains(target))
                        m_images.insert(target, r.id);
                }
            }
        }
        const QString key = mediaPart.toLower();
        if (const auto it = m_images.constFind(key); it != m_images.constEnd())
            return *it;
        while (m_ids.contains(QStringLiteral("rId%1").arg(m_nextId)))
            ++m_nextId;
        const QString id = QStringLiteral("rId%1").arg(m_nextId);
        m_ids.insert(id);
        m_images.insert(key, id);
        m_list.append(Relationship{id, QString::fromLatin1(kImageRel),
                                   Package::relativeTarget(m_source, mediaPart), false});
        m_changed = true;
        return id;
    }

    void save()
    {
        if (m_changed)
            m_docx.setRelationships(m_source, m_list);
    }

private:
    Docx& m_docx;
    QString m_source;
    QList<Relationship> m_list;
    bool m_scanned = false;
    bool m_changed = false;
    QSet<QString> m_ids;
    QHash<QString, QString> m_images; // lower-case media part -> relationship id
    int m_nextId = 1;
};

// Media parts, content types and drawing ids shared by all parts of one document.
class Media {
public:
    Media(Docx& docx, const QString& mainPart)
        : m_docx(docx)
    {
        const QString dir = dirOf(mainPart);
        m_mediaDir = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("media/");
    }

    QString partFor(const PictureValue& picture)
    {
        if (!m_indexed) {
            m_indexed = true;
            for (const QString& name : m_docx.partNames())
                if (name.startsWith(m_mediaDir, Qt::CaseInsensitive))
                    if (std::optional<QByteArray> data = m_docx.read(name))
                        m_byContent.insert(*data, name);
        }
        if (const auto it = m_byContent.constFind(picture.source); it != m_byContent.constEnd())
            return *it;
        const QString ext = documentPictureExtension(picture.format);
        int& n = m_nextNumber[ext];
        if (n == 0)
            n = 1;
        QString name;
        for (;; ++n) {
            name = QStringLiteral("%1media%2.%3").arg(m_mediaDir).arg(n).arg(ext);
            if (!m_docx.has(name))
                break;
        }
        m_docx.write(name, picture.source);
        m_byContent.insert(picture.source, name);
        m_docx.addDefaultContentType(ext, picture.format);
        return name;
    }

    // Parts whose drawings share one id space with the ones added: the main part and
    // its headers, footers, notes and comments.
    void setDrawingParts(const QStringList& parts) { m_drawingParts = parts; }

    // Reads the ids of the drawings the template holds, before any part is
    // replaced by its filled form.
    void scanDrawings()
    {
        if (m_idsScanned)
            return;
        m_idsScanned = true;
        for (const QString& name : std::as_const(m_drawingParts))
            if (std::optional<QByteArray> xml = m_docx.read(name); xml && xml->contains("docPr"))
                scanDrawingIds(*xml);
    }

    quint32 nextDrawingId()
    {
        scanDrawings();
        return ++m_maxDrawingId;
    }

private:
    // Ids of the drawings a part already holds, read from its XML: however the
    // attributes are quoted or spread over lines.
    void scanDrawingIds(const QByteArray& xml)
    {
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_minimal))
            return; // a part that is not XML has no drawings to collide with
        for (pugi::xml_node n = doc.first_child(); n;) {
            if (n.type() == pugi::node_element && std::strcmp(localName(n.name()), "docPr") == 0) {
                const char* text = n.attribute("id").value();
                bool ok = false;
                const quint32 value = QByteArray(text).trimmed().toUInt(&ok);
                if (ok && value > m_maxDrawingId && value < 0x7fff0000u)
                    m_maxDrawingId = value;
            }
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && !n.next_sibling())
                n = n.parent();
            if (n)
                n = n.next_sibling();
        }
    }

    Docx& m_docx;
    QString m_mediaDir;
    bool m_indexed = false;
    QHash<QByteArray, QString> m_byContent;
    std::map<QString, int> m_nextNumber;
    QStringList m_drawingParts;
    bool m_idsScanned = false;
    quint32 m_maxDrawingId = 0;
};

class PartPictures final : public DocumentPictureStore {
public:
    PartPictures(Media& media, RelsPart& rels)
        : m_media(media)
        , m_rels(rels)
    {
    }
    QString embedPicture(const PictureValue& picture) override
    {
        return m_rels.imageRelationship(m_media.partFor(picture));
    }
    quint32 nextDrawingId() override { return m_media.nextDrawingId(); }

private:
    Media& m_media;
    RelsPart& m_rels;
};

QString mainPartOf(const Docx& docx)
{
    const QString part = docx.mainPart();
    if (part.isEmpty())
        refuseFill(ErrorCode::NotDocument, QStringLiteral("the package has no officeDocument relationship"));
    return part;
}

// Headers and footers (default, first, even) of the document's last section.
QStringList headerFooterParts(const pugi::xml_document& main, const RelsPart& rels)
{
    QStringList parts;
    const pugi::xml_node root = main.document_element();
    pugi::xml_node body;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        if (std::strcmp(localName(n.name()), "body") == 0)
            body = n;
    pugi::xml_node sectPr = body.last_child();
    while (sectPr && sectPr.type() != pugi::node_element)
        sectPr = sectPr.previous_sibling();
    if (!sectPr || std::strcmp(localName(sectPr.name()), "sectPr") != 0)
        return parts;
    for (pugi::xml_node ref = sectPr.first_child(); ref; ref = ref.next_sibling()) {
        const char* ln = localName(ref.name());
        if (std::strcmp(ln, "headerReference") != 0 && std::strcmp(ln, "footerReference") != 0)
            continue;
        const QString type = QString::fromUtf8(attributeLocal(ref, "type").value());
        if (type != QLatin1String("default") && type != QLatin1String("first")
            && type != QLatin1String("even"))
            continue;
        const QString part = rels.targetOf(QString::fromUtf8(attributeLocal(ref, "id").value()));
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    }
    return parts;
}

// The main document part, read and parsed; the fill is refused when the package
// has none or it cannot be read.
std::unique_ptr<pugi::xml_document> mainDocumentOf(const Docx& docx, const QString& mainPart)
{
    std::optional<QByteArray> mainXml = docx.read(mainPart);
    if (!mainXml)
        refuseFill(ErrorCode::NotDocument,
                   QStringLiteral("the main document part %1 is missing").arg(mainPart));
    auto mainDoc = std::make_unique<pugi::xml_document>();
    parseOrRefuse(*mainXml, *mainDoc, mainPart);
    return mainDoc;
}

QByteArray fill(const Package& templatePackage, const DocumentValue& data)
{
    Docx docx(templatePackage);
    const QString mainPart = mainPartOf(docx);
    std::unique_ptr<pugi::xml_document> mainDoc = mainDocumentOf(docx, mainPart);

    Media media(docx, mainPart);
    auto mainRels = std::make_unique<RelsPart>(docx, mainPart);

    struct Content {
        QString part;
        std::unique_ptr<pugi::xml_document> doc;
        std::unique_ptr<RelsPart> rels;
    };
    std::vector<Content> contents;
    const QStringList extra = headerFooterParts(*mainDoc, *mainRels);
    media.setDrawingParts(
        QStringList{mainPart}
        + mainRels->targetsOfTypes({QStringLiteral("/header"), QStringLiteral("/footer"),
                                    QStringLiteral("/footnotes"), QStringLiteral("/endnotes"),
                                    QStringLiteral("/comments")}));
    contents.push_back({mainPart, std::move(mainDoc), std::move(mainRels)});
    for (const QString& part : extra) {
        if (part.compare(mainPart, Qt::CaseInsensitive) == 0)
            continue;
        std::optional<QByteArray> xml = docx.read(part);
        if (!xml)
            continue; // a dangling reference: nothing to fill
        auto doc = std::make_unique<pugi::xml_document>();
        parseOrRefuse(*xml, *doc, part);
        contents.push_back({part, std::move(doc), std::make_unique<RelsPart>(docx, part)});
    }

    media.scanDrawings();
    for (Content& c : contents) {
        PartPictures pictures(media, *c.rels);
        EngineError error;
        DocumentFrozenText frozen;
        if (!fillDocumentPart(*c.doc, data, &pictures, &error, &frozen))
            refuseFill(error.code, QStringLiteral("%1: %2").arg(c.part, error.detail), error.subject);
        std::optional<ZipRawEntry> entry = writeDocumentPartDeflated(*c.doc, &frozen, 6);
        if (!entry)
            refuseFill(ErrorCode::WriteFailed, QStringLiteral("%1 could not be compressed").arg(c.part));
        c.doc.reset(); // its nodes are no longer needed
        docx.writeDeflated(c.part, *entry);
        c.rels->save();
    }
    return docx.save();
}

} // namespace

DocumentRefusal documentRefusalOf(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None:
        return DocumentRefusal::None;
    case ErrorCode::NotZip:
    case ErrorCode::ArchiveDamaged:
    case ErrorCode::ArchiveTooLarge:
    case ErrorCode::Encrypted:
    case ErrorCode::OldFormatXls:
        return DocumentRefusal::NotZip;
    case ErrorCode::NotDocument:
    case ErrorCode::MissingPart:
    case ErrorCode::BrokenPackage:
        return DocumentRefusal::NotDocument;
    case ErrorCode::BrokenXml:
        return DocumentRefusal::BrokenXml;
    case ErrorCode::TagAcrossParagraphs:
        return DocumentRefusal::TagAcrossParagraphs;
    case ErrorCode::UnmatchedOpeningTag:
        return DocumentRefusal::UnmatchedOpeningTag;
    case ErrorCode::SectionNotSiblings:
        return DocumentRefusal::SectionNotSiblings;
    case ErrorCode::TooDeep:
        return DocumentRefusal::TooDeep;
    case ErrorCode::PictureFormat:
        return DocumentRefusal::PictureFormat;
    default:
        return DocumentRefusal::WriteFailed;
    }
}

namespace {

// The filled document, or the refusal that `run` threw.
template <typename Run>
DocumentFillResult fillResult(Run run)
{
    DocumentFillResult result;
    try {
        result.document = run();
    } catch (const DocumentFillFailure& f) {
        result.document.clear();
        result.error = f.error;
    } catch (const std::bad_alloc&) {
        result.document.clear();
        result.error = EngineError{ErrorCode::WriteFailed, QString(), QStringLiteral("out of memory")};
    }
    result.refusal = documentRefusalOf(result.error.code);
    result.reason = result.error.detail;
    return result;
}

} // namespace

DocumentTemplate::DocumentTemplate(const QByteArray& templateBytes)
{
    const DocumentFillResult opened = fillResult([&] {
        m_package = std::make_shared<const Package>(Docx::openTemplate(templateBytes));
        return QByteArray();
    });
    m_error = opened.error;
}

DocumentFillResult DocumentTemplate::fill(const DocumentValue& data) const
{
    if (!m_package)
        return fillResult([&]() -> QByteArray { refuseFill(m_error.code, m_error.detail, m_error.subject); });
    return fillResult([&] { return ooxml::fill(*m_package, data); });
}

EngineError DocumentTemplate::check() const
{
    if (!m_package)
        return m_error;
    return fillResult([&] {
               const Docx docx(*m_package);
               mainDocumentOf(docx, mainPartOf(docx));
               return QByteArray();
           })
        .error;
}

DocumentFillResult FillDocumentTemplate(const QByteArray& templateBytes, const DocumentValue& data)
{
    return DocumentTemplate(templateBytes).fill(data);
}

EngineError CheckDocumentTemplate(const QByteArray& templateBytes)
{
    return DocumentTemplate(templateBytes).check();
}

} // namespace ooxml
