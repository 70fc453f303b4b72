#include "package/Package.h"

#include "package/Threads.h"
#include "package/Xml.h"

#include <QSet>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <vector>

namespace ooxml {

namespace {

const QString kContentTypes = QStringLiteral("[Content_Types].xml");
const char kRelsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kTypesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";

// Entries the program writes itself carry the DOS epoch, so two runs over the same
// input give identical archives.
QDateTime fixedTime()
{
    return QDateTime(QDate(1980, 1, 1), QTime(0, 0));
}

QString extensionOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    const int dot = part.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? part.mid(dot + 1).toLower() : QString();
}

QString normalize(const QString& path)
{
    QStringList out;
    for (const QString& seg : path.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(seg);
    }
    return out.join(QLatin1Char('/'));
}

QString dirOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// The content of an entry given compressed (deflated or stored).
std::optional<QByteArray> inflatedPart(const ZipRawEntry& raw, const QString& part, EngineError* error,
                                       QByteArray reuse)
{
    QByteArray out = std::move(reuse);
    if (inflateEntry(raw, &out) != InflateResult::Done) {
        fail(error, ErrorCode::ArchiveDamaged, QStringLiteral("part %1 cannot be inflated").arg(part));
        return std::nullopt;
    }
    return out;
}

QList<Relationship> relationshipsIn(const pugi::xml_document& doc)
{
    QList<Relationship> list;
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || std::strcmp(localName(n.name()), "Relationship") != 0)
            continue;
        Relationship r;
        r.id = qstr(n.attribute("Id").value());
        r.type = qstr(n.attribute("Type").value());
        r.target = qstr(n.attribute("Target").value());
        r.external = std::strcmp(n.attribute("TargetMode").value(), "External") == 0;
        list.append(r);
    }
    return list;
}

} // namespace

std::pair<QString, QString> Package::numberStem(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = part.size();
    qsizetype stemEnd = dot;
    while (stemEnd > slash + 1 && part[stemEnd - 1].isDigit())
        --stemEnd;
    return {part.left(stemEnd), part.mid(dot)};
}

QString Package::relsPartOf(const QString& part)
{
    if (part.isEmpty())
        return QStringLiteral("_rels/.rels");
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") + file
        + QStringLiteral(".rels");
}

static bool sourceOfRels(const QString& relsPart, QString* source)
{
    if (!relsPart.endsWith(QLatin1String(".rels")))
        return false;
    const int idx = relsPart.lastIndexOf(QLatin1String("_rels/"));
    if (idx < 0 || (idx > 0 && relsPart[idx - 1] != QLatin1Char('/')))
        return false;
    const QString dir = relsPart.left(idx);
    const QString file = relsPart.mid(idx + 6);
    if (file.contains(QLatin1Char('/')))
        return false;
    const QString base = file.left(file.size() - 5);
    *source = base.isEmpty() ? dir.chopped(dir.isEmpty() ? 0 : 1) : dir + base;
    if (base.isEmpty() && !dir.isEmpty())
        return false; // "x/_rels/.rels" has no meaning
    return true;
}

bool Package::load(const QByteArray& bytes, EngineError* error, const ZipLimits& limits)
{
    return loadPackage(bytes, error, limits, false);
}

bool Package::loadLazily(const QByteArray& bytes, EngineError* error, const ZipLimits& limits)
{
    return loadPackage(bytes, error, limits, true);
}

bool Package::loadPackage(const QByteArray& bytes, EngineError* error, const ZipLimits& limits, bool lazy)
{
    *this = Package();
    m_lazy = lazy;
    auto zip = std::make_shared<ZipReader>();
    if (!zip->open(bytes, error, limits))
        return false;
    m_zip = zip;
    const QList<ZipEntryInfo>& entries = zip->entries();
    for (int i = 0; i < entries.size(); ++i) {
        const ZipEntryInfo& e = entries[i];
        if (e.isDirectory())
            continue;
        QString name = e.name;
        // Some writers use Windows separators inside the archive.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        if (name.compare(kContentTypes, Qt::CaseInsensitive) == 0) {
            m_typesIndex = i;
            continue;
        }
        QString source;
        if (sourceOfRels(name, &source)) {
            if (lazy && !source.isEmpty()) {
                m_relsIndex.insert(source, i); // read when first asked for
                continue;
            }
            std::optional<QByteArray> xml = zip->read(i, error);
            if (!xml || !parseRels(name, *xml, error))
                return false;
            m_relsIndex.insert(source, i);
            continue;
        }
        if (m_parts.contains(name))
            continue; // a duplicate entry: the first one counts
        Part p;
        p.zip = zip;
        p.zipIndex = i;
        m_parts.insert(name, p);
        m_order.append(name);
    }
    if (m_typesIndex < 0)
        return fail(error, ErrorCode::BrokenPackage,
                    QStringLiteral("not an Office Open XML package: [Content_Types].xml is missing"));
    std::optional<QByteArray> types = zip->read(m_typesIndex, error);
    if (!types || !parseContentTypes(*types, error))
        return false;
    if (!m_rels.contains(QString()))
        return fail(error, ErrorCode::BrokenPackage,
                    QStringLiteral("not an Office Open XML package: _rels/.rels is missing"));
    if (lazy)
        matchSpellingsLazily();
    else
        matchNamesIgnoringCase();
    return true;
}

void Package::matchSpellingsLazily()
{
    // Parts keep the names they are stored under; relationship parts and content
    // type overrides that spell a part differently are moved onto that name, and
    // relationship targets find their part through m_lower (see resolve()).
    for (const QString& p : std::as_const(m_order))
        if (!m_lower.contains(p.toLower()))
            m_lower.insert(p.toLower(), p);
    auto adopt = [this](auto& map) {
        const auto keys = map.keys();
        for (const QString& key : keys) {
            if (key.isEmpty() || m_parts.contains(key))
                continue;
            const QString actual = m_lower.value(key.toLower());
            if (!actual.isEmpty() && !map.contains(actual))
                map.insert(actual, map.take(key));
        }
    };
    adopt(m_relsIndex);
    adopt(m_rels);
    adopt(m_overrides);
}

bool Package::ensureRels(const QString& source, EngineError* error) const
{
    if (auto it = m_rels.constFind(source); it != m_rels.cend()) {
        if (it->broken && !it->changed)
            return fail(error, ErrorCode::BrokenXml,
                        QStringLiteral("%1 is not well-formed XML").arg(relsPartOf(source)));
        return true;
    }
    const int index = m_relsIndex.value(source, -1);
    if (index < 0 || !m_zip)
        return true; // the part has no relationships
    const QString name = relsPartOf(source);
    std::optional<QByteArray> xml = m_zip->read(index, error);
    // Read once: a broken part reads as no relationships, and is written back
    // as it was unless replaced.
    Rels rels;
    pugi::xml_document doc;
    const bool ok = xml && parseXml(*xml, doc, error, name);
    if (ok)
        rels.list = relationshipsIn(doc);
    rels.broken = !ok;
    m_rels.insert(source, rels);
    return ok;
}

void Package::matchNamesIgnoringCase()
{
    // Part names compare without regard to case; give each part the spelling its
    // relationships and content types use, so lookups stay exact afterwards.
    QHash<QString, QString> lower;
    for (const QString& p : std::as_const(m_order))
        lower.insert(p.toLower(), p);
    auto rename = [&](const QString& from, const QString& to) {
        if (from == to || m_parts.contains(to))
            return;
        m_parts.insert(to, m_parts.take(from));
        m_order[m_order.indexOf(from)] = to;
        if (m_rels.contains(from))
            m_rels.insert(to, m_rels.take(from));
        if (m_relsIndex.contains(from))
            m_relsIndex.insert(to, m_relsIndex.take(from));
        if (m_overrides.contains(from))
            m_overrides.insert(to, m_overrides.take(from));
        lower.insert(to.toLower(), to);
    };
    const QStringList sources = m_rels.keys();
    for (const QString& source : sources) {
        if (!source.isEmpty() && !m_parts.contains(source) && lower.contains(source.toLower())) {
            const QString actual = lower.value(source.toLower());
            if (!m_rels.contains(actual)) {
                m_rels.insert(actual, m_rels.take(source));
                if (m_relsIndex.contains(source))
                    m_relsIndex.insert(actual, m_relsIndex.take(source));
            }
        }
    }
    // Walk from the package so each source is visited under its final name.
    QSet<QString> seen;
    QList<QString> queue{QString()};
    while (!queue.isEmpty()) {
        const QString source = queue.takeFirst();
        for (const Relationship& r : m_rels.value(source).list) {
            if (r.external)
                continue;
            const QString target = resolveTarget(source, r.target);
            if (!m_parts.contains(target) && lower.contains(target.toLower()))
                rename(lower.value(target.toLower()), target);
            if (m_parts.contains(target) && !seen.contains(target)) {
                seen.insert(target);
                queue.append(target);
            }
        }
    }
    const QStringList typed = m_overrides.keys();
    for (const QString& part : typed)
        if (!m_parts.contains(part) && lower.contains(part.toLower())) {
            const QString actual = lower.value(part.toLower());
            if (!m_overrides.contains(actual))
                m_overrides.insert(actual, m_overrides.take(part));
        }
}

bool Package::parseContentTypes(const QByteArray& xml, EngineError* error)
{
    pugi::xml_document doc;
    if (!parseXml(xml, doc, error, kContentTypes))
        return false;
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        const char* ln = localName(n.name());
        if (std::strcmp(ln, "Default") == 0)
            m_defaults.insert(qstr(n.attribute("Extension").value()).toLower(),
                              qstr(n.attribute("ContentType").value()));
        else if (std::strcmp(ln, "Override") == 0) {
            QString part = qstr(n.attribute("PartName").value());
            if (part.startsWith(QLatin1Char('/')))
                part.remove(0, 1);
            m_overrides.insert(QUrl::fromPercentEncoding(part.toUtf8()),
                               qstr(n.attribute("ContentType").value()));
        }
    }
    return true;
}

bool Package::parseRels(const QString& relsPart, const QByteArray& xml, EngineError* error)
{
    QString source;
    sourceOfRels(relsPart, &source);
    pugi::xml_document doc;
    if (!parseXml(xml, doc, error, relsPart))
        return false;
    Rels rels;
    rels.list = relationshipsIn(doc);
    m_rels.insert(source, rels);
    return true;
}

std::optional<QByteArray> Package::read(const QString& part, EngineError* error, QByteArray reuse) const
{
    auto it = m_parts.constFind(part);
    if (it == m_parts.cend()) {
        fail(error, ErrorCode::MissingPart, QStringLiteral("part %1 is missing").arg(part));
        return std::nullopt;
    }
    if (it->compressed)
        return inflatedPart(*it->compressed, part, error, std::move(reuse));
    if (it->zipIndex < 0)
        return it->data;
    return it->zip->read(it->zipIndex, error, std::move(reuse));
}

std::optional<QByteArray> Package::writtenBytes(const QString& part) const
{
    auto it = m_parts.constFind(part);
    if (it == m_parts.cend() || it->compressed || it->zipIndex >= 0)
        return std::nullopt;
    return it->data;
}

void Package::writeCompressed(const QString& part, const ZipRawEntry& entry, const QString& contentType)
{
    write(part, QByteArray(), contentType);
    m_parts[part].compressed = std::make_shared<const ZipRawEntry>(entry);
}

QString Package::partNamed(const QString& name) const
{
    if (m_parts.contains(name))
        return name;
    const QString lower = name.toLower();
    if (m_lazy) {
        const QString stored = m_lower.value(lower);
        if (m_parts.contains(stored))
            return stored;
    }
    for (const QString& p : m_order)
        if (p.size() == name.size() && p.toLower() == lower)
            return p;
    return QString();
}

void Package::write(const QString& part, const QByteArray& data, const QString& contentType)
{
    auto it = m_parts.find(part);
    if (it == m_parts.end()) {
        it = m_parts.insert(part, Part());
        m_order.append(part);
    }
    it->zip.reset();
    it->zipIndex = -1;
    it->data = data;
    it->compressed.reset();
    if (!contentType.isEmpty())
        setContentType(part, contentType);
}

void Package::remove(const QString& part)
{
    if (m_parts.remove(part))
        m_order.removeOne(part);
    m_rels.remove(part);
    m_relsIndex.remove(part);
    if (m_overrides.remove(part))
        m_typesChanged = true;
}

bool Package::copyFrom(const Package& other, const QString& otherPart, const QString& part,
                       EngineError* error)
{
    auto it = other.m_parts.constFind(otherPart);
    if (it == other.m_parts.cend()) {
        return fail(error, ErrorCode::MissingPart, QStringLiteral("part %1 is missing").arg(otherPart));
    }
    const Part copy = *it; // `other` may be this package
    if (!m_parts.contains(part))
        m_order.append(part);
    m_parts.insert(part, copy);
    const QString type = other.contentType(otherPart);
    if (!type.isEmpty() && contentType(part) != type)
        setContentType(part, type);
    return true;
}

QString Package::contentType(const QString& part) const
{
    auto it = m_overrides.constFind(part);
    if (it != m_overrides.cend())
        return *it;
    return m_defaults.value(extensionOf(part));
}

void Package::setContentType(const QString& part, const QString& type)
{
    if (m_defaults.value(extensionOf(part)) == type && !m_overrides.contains(part))
        return;
    m_overrides.insert(part, type);
    m_typesChanged = true;
}

QString Package::defaultContentType(const QString& extension) const
{
    return m_defaults.value(extension.toLower());
}

bool Package::addDefaultContentType(const QString& extension, const QString& type)
{
    const QString ext = extension.toLower();
    if (ext.isEmpty() || m_defaults.contains(ext))
        return false;
    m_defaults.insert(ext, type);
    m_typesChanged = true;
    return true;
}

QList<Relationship> Package::relationships(const QString& part) const
{
    ensureRels(part, nullptr);
    return m_rels.value(part).list;
}

std::optional<QList<Relationship>> Package::readRelationships(const QString& part, EngineError* error) const
{
    if (!ensureRels(part, error))
        return std::nullopt;
    return m_rels.value(part).list;
}

void Package::setRelationships(const QString& part, const QList<Relationship>& rels)
{
    Rels& r = m_rels[part];
    r.list = rels;
    r.changed = true;
    m_relsIndex.remove(part);
}

QString Package::addRelationship(const QString& source, const QString& type, const QString& targetPart)
{
    QList<Relationship> rels = relationships(source);
    Relationship r;
    r.id = freshRelationshipId(rels);
    r.type = type;
    r.target = relativeTarget(source, targetPart);
    rels.append(r);
    setRelationships(source, rels);
    return r.id;
}

QString Package::resolveTarget(const QString& source, const QString& target)
{
    QString t = target;
    const int hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        t.truncate(hash);
    if (t.contains(QLatin1Char('%')))
        t = QUrl::fromPercentEncoding(t.toUtf8());
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (t.startsWith(QLatin1Char('/')))
        return normalize(t);
    const QString base = dirOf(source);
    return normalize(base.isEmpty() ? t : base + QLatin1Char('/') + t);
}

QString Package::resolve(const QString& source, const Relationship& r) const
{
    if (r.external)
        return QString();
    const QString target = resolveTarget(source, r.target);
    if (m_lazy && !m_parts.contains(target)) {
        const QString stored = m_lower.value(target.toLower());
        if (m_parts.contains(stored))
            return stored;
    }
    return target;
}

QString Package::relativeTarget(const QString& source, const QString& targetPart)
{
    const QStringList from = dirOf(source).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList to = targetPart.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int common = 0;
    while (common < from.size() && common < to.size() - 1 && from[common] == to[common])
        ++common;
    QStringList out;
    for (int i = common; i < from.size(); ++i)
        out.append(QStringLiteral(".."));
    for (int i = common; i < to.size(); ++i)
        out.append(to[i]);
    return out.join(QLatin1Char('/'));
}

QString Package::mainPart(const char* type) const
{
    const QString t = QString::fromLatin1(type);
    for (const Relationship& r : m_rels.value(QString()).list)
        if (!r.external && r.type == t)
            return resolve(QString(), r);
    // Strict-conformance files use a different namespace for the same relationship.
    const QString tail = t.mid(t.lastIndexOf(QLatin1Char('/')));
    for (const Relationship& r : m_rels.value(QString()).list)
        if (!r.external && r.type.endsWith(tail))
            return resolve(QString(), r);
    return QString();
}

QString Package::freshName(const QString& pattern, int start) const
{
    for (int i = qMax(1, start);; ++i) {
        const QString name = pattern.arg(i);
        if (!m_parts.contains(name))
            return name;
    }
}

QString Package::freshRelationshipId(const QList<Relationship>& rels)
{
    QSet<QString> used;
    for (const Relationship& r : rels)
        used.insert(r.id);
    for (int i = rels.size() + 1;; ++i) {
        const QString id = QStringLiteral("rId%1").arg(i);
        if (!used.contains(id))
            return id;
    }
}

void Package::dropUnreachable()
{
    QSet<QString> reached;
    QList<QString> queue{QString()};
    while (!queue.isEmpty()) {
        const QString source = queue.takeLast();
        for (const Relationship& r : relationships(source)) {
            if (r.external)
                continue;
            const QString target = resolveTarget(source, r.target);
            if (!m_parts.contains(target) || reached.contains(target))
                continue;
            reached.insert(target);
            queue.append(target);
        }
    }
    const QStringList all = m_order;
    for (const QString& part : all)
        if (!reached.contains(part))
            remove(part);
    // Relationship lists of parts that are gone.
    const QStringList sources = m_rels.keys();
    for (const QString& s : sources)
        if (!s.isEmpty() && !m_parts.contains(s)) {
            m_rels.remove(s);
            m_relsIndex.remove(s);
        }
}

QByteArray Package::relsXml(const QList<Relationship>& rels)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Relationships");
    root.append_attribute("xmlns") = kRelsNs;
    for (const Relationship& r : rels) {
        pugi::xml_node n = root.append_child("Relationship");
        n.append_attribute("Id") = r.id.toUtf8().constData();
        n.append_attribute("Type") = r.type.toUtf8().constData();
        n.append_attribute("Target") = r.target.toUtf8().constData();
        if (r.external)
            n.append_attribute("TargetMode") = "External";
    }
    return writeXml(doc);
}

QByteArray Package::contentTypesXml(const QMap<QString, QString>& defaults) const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Types");
    root.append_attribute("xmlns") = kTypesNs;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        pugi::xml_node n = root.append_child("Default");
        n.append_attribute("Extension") = it.key().toUtf8().constData();
        n.append_attribute("ContentType") = it.value().toUtf8().constData();
    }
    for (const QString& part : m_order) {
        auto it = m_overrides.constFind(part);
        if (it == m_overrides.cend())
            continue;
        pugi::xml_node n = root.append_child("Override");
        n.append_attribute("PartName") = (QLatin1Char('/') + part).toUtf8().constData();
        n.append_attribute("ContentType") = it.value().toUtf8().constData();
    }
    return writeXml(doc);
}

qint64 Package::estimatedArchiveSize() const
{
    // An upper bound, so the archive is written into one buffer that never moves;
    // pages of it that stay unused are never touched.
    const QList<ZipEntryInfo> none;
    const QList<ZipEntryInfo>& entries = m_zip ? m_zip->entries() : none;
    qint64 size = 64 * 1024; // content types, relationships, directory
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
        qint64 data = it->data.size() + it->data.size() / 128 + 64;
        if (it->compressed)
            data = it->compressed->data.size();
        else if (it->zipIndex >= 0 && it->zip)
            data = it->zip->entries().value(it->zipIndex).compressedSize;
        size += data + 2 * (it.key().size() * 3 + 64);
    }
    for (auto it = m_relsIndex.cbegin(); it != m_relsIndex.cend(); ++it)
        size += entries.value(*it).compressedSize + 256;
    return size;
}

QHash<QString, ZipRawEntry> Package::deflateLargePartsAhead(int level) const
{
    // Parts written in a large piece each (copied sheets): compressed by two
    // threads at once, into the same bytes the writer would make one by one.
    constexpr qsizetype kLarge = qsizetype(1) << 20;
    constexpr int kThreads = 2;
    QStringList large;
    for (const QString& name : m_order) {
        const Part& p = m_parts[name];
        if (!p.compressed && p.zipIndex < 0 && p.data.size() >= kLarge)
            large.append(name);
    }
    QHash<QString, ZipRawEntry> ahead;
    if (large.size() < 2)
        return ahead;
    std::vector<std::optional<ZipRawEntry>> made(static_cast<size_t>(large.size()));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i; (i = next++) < large.size();)
            made[size_t(i)] = deflateEntry(m_parts[large[i]].data, level);
    };
    runOnThreads(kThreads, work);
    for (int i = 0; i < large.size(); ++i)
        if (made[size_t(i)]) // a failure is met again, and reported, by the writer
            ahead.insert(large[i], std::move(*made[size_t(i)]));
    return ahead;
}

std::optional<QByteArray> Package::save(EngineError* error, int level) const
{
    ZipWriter out;
    out.reserve(estimatedArchiveSize());
    // Defaults must cover every extension in use; a part with neither a default nor
    // an override makes office programs refuse the file.
    QMap<QString, QString> defaults = m_defaults;
    bool typesChanged = m_typesChanged;
    for (const QString& part : m_order) {
        const QString ext = extensionOf(part);
        if (!m_overrides.contains(part) && !defaults.contains(ext)) {
            defaults.insert(ext, QStringLiteral("application/octet-stream"));
            typesChanged = true;
        }
    }
    const bool typesRaw = !typesChanged && m_typesIndex >= 0 && m_zip;
    std::optional<ZipRawEntry> raw;
    if (typesRaw) {
        raw = m_zip->readRaw(m_typesIndex, error);
        if (!raw)
            return std::nullopt;
        out.addRaw(kContentTypes, *raw, m_zip->entries()[m_typesIndex].modified);
    } else {
        out.addFile(kContentTypes, contentTypesXml(defaults), ZipWriter::Deflated, level, fixedTime());
    }

    auto writeRels = [&](const QString& source) -> bool {
        auto it = m_rels.constFind(source);
        const int idx = m_relsIndex.value(source, -1);
        const bool parsed = it != m_rels.cend();
        // Relationships never read are copied as they are.
        if (parsed ? it->list.isEmpty() && !source.isEmpty() && (it->changed || idx < 0 || !m_lazy) : idx < 0)
            return true;
        const QString name = relsPartOf(source);
        if ((!parsed || !it->changed) && idx >= 0 && m_zip) {
            std::optional<ZipRawEntry> r = m_zip->readRaw(idx, error);
            if (!r)
                return false;
            out.addRaw(name, *r, m_zip->entries()[idx].modified);
        } else {
            out.addFile(name, relsXml(it->list), ZipWriter::Deflated, level, fixedTime());
        }
        return true;
    };
    if (!writeRels(QString()))
        return std::nullopt;
    const QHash<QString, ZipRawEntry> ahead = deflateLargePartsAhead(level);
    for (const QString& name : m_order) {
        const Part& p = m_parts[name];
        if (const auto it = ahead.constFind(name); it != ahead.cend()) {
            out.addRaw(name, *it, fixedTime());
        } else if (p.compressed) {
            out.addRaw(name, *p.compressed, fixedTime());
        } else if (p.zipIndex >= 0) {
            std::optional<ZipRawEntry> r = p.zip->readRaw(p.zipIndex, error);
            if (!r)
                return std::nullopt;
            out.addRaw(name, *r, p.zip->entries()[p.zipIndex].modified);
        } else {
            out.addFile(name, p.data, ZipWriter::Deflated, level, fixedTime());
        }
        if (!writeRels(name))
            return std::nullopt;
    }
    return out.finish(error);
}

} // namespace ooxml
