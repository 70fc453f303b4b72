#pragma once

// An Office Open XML package: named parts, their relationships (.rels) and content
// types ([Content_Types].xml), kept as close to the file as possible.
//
//   ooxml::Package pkg;
//   if (!pkg.load(bytes, &error)) ...
//   QString wb = pkg.mainPart(ooxml::rel::officeDocument);      // "xl/workbook.xml"
//   for (const ooxml::Relationship& r : pkg.relationships(wb)) {
//       QString part = pkg.resolve(wb, r);                       // absolute, no '/'
//   }
//   std::optional<QByteArray> xml = pkg.read(part, &error);
//   pkg.write(part, newXml);                    // replaces, or adds a new part
//   pkg.remove(part);
//   pkg.dropUnreachable();                      // parts no relationship leads to
//   std::optional<QByteArray> out = pkg.save(&error);
//
// Part names are written without the leading '/'. Parts never written are saved as
// their original compressed bytes. A Package is a value: copying it is cheap (parts
// share the source archive) and the copies are independent.
//
// A package that is filled rather than rebuilt (a document template) is opened with
// loadLazily(): only the package's own relationships are read at once, every other
// .rels part when it is first asked for, so a broken .rels of a part nobody touches
// costs nothing; names given by relationships find their parts whatever the letter
// case. Parts given already compressed (writeCompressed) are stored as they are.

#include "package/Zip.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace ooxml {

namespace rel {
inline constexpr char officeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr char worksheet[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr char sharedStrings[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr char styles[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr char calcChain[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
inline constexpr char table[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr char hyperlink[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
} // namespace rel

struct Relationship {
    QString id;
    QString type;
    QString target; // as written in the .rels part
    bool external = false;
};

class Package {
public:
    bool load(const QByteArray& bytes, EngineError* error, const ZipLimits& limits = {});
    // The same, reading relationships when they are first asked for (see above).
    bool loadLazily(const QByteArray& bytes, EngineError* error, const ZipLimits& limits = {});

    QStringList partNames() const { return m_order; }
    bool has(const QString& part) const { return m_parts.contains(part); }
    // A part stored compressed may be inflated into the memory of `reuse`
    // (ooxml::inflateEntry).
    std::optional<QByteArray> read(const QString& part, EngineError* error, QByteArray reuse = {}) const;
    // The bytes last written into the part with write(), shared; nothing for a
    // part held as stored in an archive or compressed.
    std::optional<QByteArray> writtenBytes(const QString& part) const;
    // Replaces or adds a part; a new part gets the content type given (or keeps the
    // one its extension implies when empty).
    void write(const QString& part, const QByteArray& data, const QString& contentType = {});
    // Removes the part, its own relationships and its content type override.
    void remove(const QString& part);
    // Replaces or adds a part given as a deflated (or stored) ZIP entry, written
    // into the archive without compressing it again.
    void writeCompressed(const QString& part, const ZipRawEntry& entry, const QString& contentType = {});
    // The part's name as stored when `name` matches it without regard to letter
    // case (part names compare that way); empty when there is no such part.
    QString partNamed(const QString& name) const;
    // Copies a part's stored bytes and content type from another package unchanged.
    bool copyFrom(const Package& other, const QString& otherPart, const QString& part, EngineError* error);

    QString contentType(const QString& part) const;
    void setContentType(const QString& part, const QString& type);
    // The content type a file extension has by default ("png" -> "image/png").
    QString defaultContentType(const QString& extension) const;
    // Declares the type for parts with that extension unless the package already
    // declares one; returns whether it was added.
    bool addDefaultContentType(const QString& extension, const QString& type);

    // Relationships whose source is `part`; an empty name means the package itself.
    QList<Relationship> relationships(const QString& part) const;
    // The same, failing (BrokenXml) when a relationship part read lazily is not
    // well-formed; relationships() then gives none.
    std::optional<QList<Relationship>> readRelationships(const QString& part, EngineError* error) const;
    void setRelationships(const QString& part, const QList<Relationship>& rels);
    // Adds a relationship to an internal part and returns its fresh id.
    QString addRelationship(const QString& source, const QString& type, const QString& targetPart);
    // Absolute part name a relationship of `source` points at (empty for external).
    QString resolve(const QString& source, const Relationship& r) const;
    static QString resolveTarget(const QString& source, const QString& target);
    static QString relativeTarget(const QString& source, const QString& targetPart);
    // The part the package-level relationship of that type leads to.
    QString mainPart(const char* type) const;

    // A part name not in use, from a pattern holding %1 ("xl/worksheets/sheet%1.xml").
    QString freshName(const QString& pattern, int start = 1) const;
    static QString freshRelationshipId(const QList<Relationship>& rels);

    // Drops every part no chain of internal relationships reaches from the package.
    void dropUnreachable();

    std::optional<QByteArray> save(EngineError* error, int level = 6) const;

    static QString relsPartOf(const QString& part);
    // A part name without its trailing number, and its extension:
    // "xl/drawings/drawing3.xml" -> ("xl/drawings/drawing", ".xml").
    static std::pair<QString, QString> numberStem(const QString& part);

private:
    struct Part {
        std::shared_ptr<ZipReader> zip; // archive holding the stored bytes, until written
        int zipIndex = -1;
        QByteArray data; // content once written
        std::shared_ptr<const ZipRawEntry> compressed; // content written compressed
    };
    struct Rels {
        QList<Relationship> list;
        bool changed = false;
        bool broken = false; // read lazily and not well-formed: written back as it was
    };

    bool parseContentTypes(const QByteArray& xml, EngineError* error);
    void matchNamesIgnoringCase();
    bool parseRels(const QString& relsPart, const QByteArray& xml, EngineError* error);
    bool loadPackage(const QByteArray& bytes, EngineError* error, const ZipLimits& limits, bool lazy);
    bool ensureRels(const QString& source, EngineError* error) const;
    void matchSpellingsLazily();
    qint64 estimatedArchiveSize() const;
    QHash<QString, ZipRawEntry> deflateLargePartsAhead(int level) const;
    QByteArray contentTypesXml(const QMap<QString, QString>& defaults) const;
    static QByteArray relsXml(const QList<Relationship>& rels);

    std::shared_ptr<ZipReader> m_zip;
    QHash<QString, Part> m_parts; // every part except [Content_Types].xml and .rels
    QStringList m_order;
    mutable QHash<QString, Rels> m_rels; // keyed by source part ("" = package); filled
                                         // on first use when loaded lazily
    QMap<QString, QString> m_defaults; // extension (lower case) -> type
    QMap<QString, QString> m_overrides; // part -> type
    bool m_typesChanged = false;
    int m_typesIndex = -1;
    QHash<QString, int> m_relsIndex; // rels part name -> zip index, for unchanged rels
    bool m_lazy = false;
    QHash<QString, QString> m_lower; // lower-case name -> stored name, when lazy
};

} // namespace ooxml
