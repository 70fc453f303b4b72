#include "ooxml/DocumentTemplate.h"

#include "ooxml/DocumentPartFiller.h"
#include "ooxml/Package.h"
#include "ooxml/Zip.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace ooxml {

namespace {

const char kOfficeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char kOfficeDocumentStrict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
const char kImageRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char kImageRelStrict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/image";
const char kRelsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const QString kContentTypes = QStringLiteral("[Content_Types].xml");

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

// Every entry gets the same time stamp: two fills of the same input give the same
// bytes, and no time-zone lookups are paid per entry.
QDateTime fixedTime()
{
    static const QDateTime time(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
    return time;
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

// The package as read, plus the parts written while filling.
class Docx {
public:
    explicit Docx(const QByteArray& bytes)
    {
        QString error;
        if (!m_zip.open(bytes, &error))
            refuseFill(ErrorCode::NotZip, error);
        const QList<ZipEntryInfo>& entries = m_zip.entries();
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].isDirectory())
                continue;
            QString name = entries[i].name;
            while (name.startsWith(QLatin1Char('/')))
                name.remove(0, 1);
            const QString key = name.toLower();
            if (m_index.contains(key))
                continue; // a repeated entry: the first one counts
            m_index.insert(key, i);
            m_names.insert(key, name);
        }
    }

    bool has(const QString& part) const
    {
        const QString key = part.toLower();
        return m_index.contains(key) || m_written.contains(key);
    }

    std::optional<QByteArray> read(const QString& part) const
    {
        const QString key = part.toLower();
        if (const auto it = m_written.constFind(key); it != m_written.constEnd())
            return it->second;
        if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
            return *it;
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return std::nullopt;
        QString error;
        std::optional<QByteArray> data = m_zip.read(*it, &error);
        if (!data)
            refuseFill(ErrorCode::ArchiveDamaged, error);
        m_cache.insert(key, *data);
        return data;
    }

    void write(const QString& part, const QByteArray& data)
    {
        const QString key = part.toLower();
        if (!m_index.contains(key) && !m_written.contains(key) && !m_writtenRaw.contains(key))
            m_added.append(key);
        m_writtenRaw.remove(key);
        m_written.insert(key, {m_names.value(key, part), data});
    }

    // A part given already deflated. It is not read back while filling.
    void writeDeflated(const QString& part, const ZipRawEntry& entry)
    {
        const QString key = part.toLower();
        if (!m_index.contains(key) && !m_written.contains(key) && !m_writtenRaw.contains(key))
            m_added.append(key);
        m_written.remove(key);
        m_cache.remove(key);
        m_writtenRaw.insert(key, {m_names.value(key, part), entry});
    }

    // Names of the stored parts (not those added while filling).
    QStringList storedParts() const { return m_names.values(); }

    QByteArray save() const
    {
        ZipWriter out;
        QString error;
        const QList<ZipEntryInfo>& entries = m_zip.entries();
        QSet<QString> done;
        for (int i = 0; i < entries.size(); ++i) {
            const ZipEntryInfo& e = entries[i];
            const QDateTime time = fixedTime();
            if (e.isDirectory()) {
                out.addDirectory(e.name, time);
                continue;
            }
            QString name = e.name;
            while (name.startsWith(QLatin1Char('/')))
                name.remove(0, 1);
            const QString key = name.toLower();
            if (m_index.value(key, -1) != i || done.contains(key))
                continue;
            done.insert(key);
            if (const auto it = m_written.constFind(key); it != m_written.constEnd()) {
                out.addFile(e.name, it->second, ZipWriter::Deflated, 6, time);
            } else if (const auto raw = m_writtenRaw.constFind(key); raw != m_writtenRaw.constEnd()) {
                out.addRaw(e.name, raw->second, time);
            } else if (e.method == ZipWriter::Deflated) {
                // Unchanged content: its compressed bytes are copied as they are.
                std::optional<ZipRawEntry> raw = m_zip.readRaw(i, &error);
                if (!raw)
                    refuseFill(ErrorCode::ArchiveDamaged, error);
                out.addRaw(e.name, *raw, time);
            } else {
                std::optional<QByteArray> data = m_zip.read(i, &error);
                if (!data)
                    refuseFill(ErrorCode::ArchiveDamaged, error);
                out.addFile(e.name, *data, ZipWriter::Deflated, 6, time);
            }
        }
        for (const QString& key : m_added) {
            if (const auto raw = m_writtenRaw.constFind(key); raw != m_writtenRaw.constEnd()) {
                out.addRaw(raw->first, raw->second, fixedTime());
                continue;
            }
            const auto& entry = m_written[key];
            out.addFile(entry.first, entry.second, ZipWriter::Deflated, 6, fixedTime());
        }
        std::optional<QByteArray> archive = out.finish(&error);
        if (!archive)
            refuseFill(ErrorCode::WriteFailed, error);
        return *archive;
    }

private:
    ZipReader m_zip;
    QHash<QString, int> m_index; // lower-case part name -> entry
    QHash<QString, QString> m_names; // lower-case part name -> name as stored
    QHash<QString, std::pair<QString, QByteArray>> m_written;
    QHash<QString, std::pair<QString, ZipRawEntry>> m_writtenRaw;
    QStringList m_added;
    mutable QHash<QString, QByteArray> m_cache; // parts read once are not inflated again
};

// Relationships of one part, edited in place so everything else in them survives.
class RelsPart {
public:
    RelsPart(Docx& docx, const QString& source)
        : m_docx(docx)
        , m_source(source)
        , m_name(Package::relsPartOf(source))
    {
        if (std::optional<QByteArray> xml = docx.read(m_name)) {
            parseOrRefuse(*xml, m_doc, m_name);
        } else {
            pugi::xml_node root = m_doc.append_child("Relationships");
            root.append_attribute("xmlns").set_value(kRelsNs);
        }
        m_root = m_doc.document_element();
        const char* colon = std::strchr(m_root.name(), ':');
        m_childName = colon ? std::string(m_root.name(), colon + 1) + "Relationship" : "Relationship";
    }

    // Target part of the relationship with that id; empty when none or external.
    QString targetOf(const QString& id) const
    {
        const QByteArray key = id.toUtf8();
        for (pugi::xml_node r = m_root.first_child(); r; r = r.next_sibling()) {
            if (std::strcmp(localName(r.name()), "Relationship") != 0 || key != r.attribute("Id").value())
                continue;
            if (QLatin1String(r.attribute("TargetMode").value())
                    .compare(QLatin1String("External"), Qt::CaseInsensitive)
                == 0)
                return QString();
            return Package::resolveTarget(m_source, QString::fromUtf8(r.attribute("Target").value()));
        }
        return QString();
    }

    // Internal targets of the relationships whose type ends with one of the suffixes.
    QStringList targetsOfTypes(const QStringList& suffixes) const
    {
        QStringList out;
        for (pugi::xml_node r = m_root.first_child(); r; r = r.next_sibling()) {
            if (std::strcmp(localName(r.name()), "Relationship") != 0
                || QLatin1String(r.attribute("TargetMode").value())
                        .compare(QLatin1String("External"), Qt::CaseInsensitive)
                    == 0)
                continue;
            const QString type = QString::fromUtf8(r.attribute("Type").value());
            for (const QString& suffix : suffixes)
                if (type.endsWith(suffix))
                    out.append(
                        Package::resolveTarget(m_source, QString::fromUtf8(r.attribute("Target").value())));
        }
        return out;
    }

    QString imageRelationship(const QString& mediaPart)
    {
        if (!m_scanned) {
            m_scanned = true;
            for (pugi::xml_node r = m_root.first_child(); r; r = r.next_sibling()) {
                if (std::strcmp(localName(r.name()), "Relationship") != 0)
                    continue;
                const QString id = QString::fromUtf8(r.attribute("Id").value());
                m_ids.insert(id);
                const char* type = r.attribute("Type").value();
                if ((std::strcmp(type, kImageRel) == 0 || std::strcmp(type, kImageRelStrict) == 0)
                    && QLatin1String(r.attribute("TargetMode").value())
                            .compare(QLatin1String("External"), Qt::CaseInsensitive)
                        != 0) {
                    const QString target = Package::resolveTarget(
                                               m_source, QString::fromUtf8(r.attribute("Target").value()))
                                               .toLower();
                    if (!m_images.contains(target))
                        m_images.insert(target, id);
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
        pugi::xml_node r = m_root.append_child(m_childName.c_str());
        r.append_attribute("Id").set_value(id.toUtf8().constData());
        r.append_attribute("Type").set_value(kImageRel);
        r.append_attribute("Target").set_value(
            Package::relativeTarget(m_source, mediaPart).toUtf8().constData());
        m_changed = true;
        return id;
    }

    void save()
    {
        if (m_changed)
            m_docx.write(m_name, writeDocumentPart(m_doc));
    }

private:
    Docx& m_docx;
    QString m_source;
    QString m_name;
    pugi::xml_document m_doc;
    pugi::xml_node m_root;
    std::string m_childName;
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
            for (const QString& name : m_docx.storedParts())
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
        addDefault(ext, picture.format);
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

    void save()
    {
        if (m_typesChanged)
            m_docx.write(kContentTypes, writeDocumentPart(m_types));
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

    void addDefault(const QString& ext, const QString& mediaType)
    {
        if (!m_typesParsed) {
            m_typesParsed = true;
            std::optional<QByteArray> xml = m_docx.read(kContentTypes);
            if (!xml)
                refuseFill(ErrorCode::NotDocument, QStringLiteral("the package has no [Content_Types].xml"));
            parseOrRefuse(*xml, m_types, kContentTypes);
        }
        pugi::xml_node root = m_types.document_element();
        pugi::xml_node lastDefault;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
            if (std::strcmp(localName(n.name()), "Default") != 0)
                continue;
            if (QString::fromUtf8(n.attribute("Extension").value()).compare(ext, Qt::CaseInsensitive) == 0)
                return;
            lastDefault = n;
        }
        const char* colon = std::strchr(root.name(), ':');
        const std::string name = colon ? std::string(root.name(), colon + 1) + "Default" : "Default";
        pugi::xml_node d = lastDefault ? root.insert_child_after(name.c_str(), lastDefault)
                                       : root.prepend_child(name.c_str());
        d.append_attribute("Extension").set_value(ext.toUtf8().constData());
        d.append_attribute("ContentType").set_value(mediaType.toUtf8().constData());
        m_typesChanged = true;
    }

    Docx& m_docx;
    QString m_mediaDir;
    bool m_indexed = false;
    QHash<QByteArray, QString> m_byContent;
    std::map<QString, int> m_nextNumber;
    QStringList m_drawingParts;
    bool m_idsScanned = false;
    quint32 m_maxDrawingId = 0;
    pugi::xml_document m_types;
    bool m_typesParsed = false;
    bool m_typesChanged = false;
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

QString mainPartOf(Docx& docx)
{
    std::optional<QByteArray> xml = docx.read(QStringLiteral("_rels/.rels"));
    if (!xml)
        refuseFill(ErrorCode::NotDocument, QStringLiteral("the package has no relationships (_rels/.rels)"));
    pugi::xml_document doc;
    parseOrRefuse(*xml, doc, QStringLiteral("_rels/.rels"));
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        const char* type = r.attribute("Type").value();
        if (std::strcmp(type, kOfficeDocument) == 0 || std::strcmp(type, kOfficeDocumentStrict) == 0)
            return Package::resolveTarget(QString(), QString::fromUtf8(r.attribute("Target").value()));
    }
    refuseFill(ErrorCode::NotDocument, QStringLiteral("the package has no officeDocument relationship"));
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

QByteArray fill(const QByteArray& bytes, const DocumentValue& data)
{
    Docx docx(bytes);
    const QString mainPart = mainPartOf(docx);
    std::optional<QByteArray> mainXml = docx.read(mainPart);
    if (!mainXml)
        refuseFill(ErrorCode::NotDocument,
                   QStringLiteral("the main document part %1 is missing").arg(mainPart));

    Media media(docx, mainPart);
    auto mainDoc = std::make_unique<pugi::xml_document>();
    parseOrRefuse(*mainXml, *mainDoc, mainPart);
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
    media.save();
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

DocumentFillResult FillDocumentTemplate(const QByteArray& templateBytes, const DocumentValue& data)
{
    DocumentFillResult result;
    try {
        result.document = fill(templateBytes, data);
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

} // namespace ooxml
