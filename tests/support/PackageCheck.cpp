#include "PackageCheck.h"

#include "package/Zip.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <pugixml.hpp>

namespace {

QString localName(const char* name)
{
    const QString n = QString::fromUtf8(name);
    const qsizetype colon = n.indexOf(QLatin1Char(':'));
    return colon < 0 ? n : n.mid(colon + 1);
}

bool is(const pugi::xml_node& node, const char* name)
{
    return localName(node.name()) == QLatin1String(name);
}

QList<pugi::xml_node> children(const pugi::xml_node& node, const char* name)
{
    QList<pugi::xml_node> out;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element && is(child, name))
            out.append(child);
    }
    return out;
}

pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && is(c, name))
            return c;
    }
    return {};
}

// Attribute by local name, whatever prefix the writer used ("r:id" is "id" in
// the relationships namespace; a plain "id" is asked for with wantPrefixed false).
QString attr(const pugi::xml_node& node, const char* name, bool wantPrefixed = false)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const QString full = QString::fromUtf8(a.name());
        const bool prefixed = full.contains(QLatin1Char(':'));
        if (prefixed == wantPrefixed && localName(a.name()) == QLatin1String(name))
            return QString::fromUtf8(a.value());
    }
    return {};
}

bool hasAttr(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_attribute a : node.attributes()) {
        if (QString::fromUtf8(a.name()) == QLatin1String(name))
            return true;
    }
    return false;
}

// Part names are kept without the leading "/".
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsPartFor(const QString& part)
{
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size())
        + QStringLiteral(".rels");
}

QString sourceOfRels(const QString& relsPart)
{
    // "xl/_rels/workbook.xml.rels" -> "xl/workbook.xml"; "_rels/.rels" -> "" (package)
    QString folder = folderOf(relsPart);
    folder.chop(QStringLiteral("_rels/").size());
    QString file = relsPart.mid(folderOf(relsPart).size());
    file.chop(QStringLiteral(".rels").size());
    return folder + file;
}

QString resolveTarget(const QString& sourcePart, const QString& target)
{
    QString t = target;
    const qsizetype hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        t = t.left(hash);
    QStringList parts;
    const QString joined = t.startsWith(QLatin1Char('/')) ? t.mid(1) : folderOf(sourcePart) + t;
    for (const QString& p : joined.split(QLatin1Char('/'))) {
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(p);
    }
    return QUrl::fromPercentEncoding(parts.join(QLatin1Char('/')).toUtf8());
}

struct Rel {
    QString id;
    QString type;
    QString target; // resolved part name, or the raw target when external
    bool external = false;
};

class Checker {
public:
    QStringList problems;

    bool open(const QByteArray& bytes)
    {
        QString error;
        if (!m_zip.open(bytes, &error)) {
            problems.append(QStringLiteral("not a ZIP archive: ") + error);
            return false;
        }
        for (int i = 0; i < m_zip.entries().size(); ++i) {
            const QString name = m_zip.entries()[i].name;
            if (!name.endsWith(QLatin1Char('/')))
                m_parts.insert(name.toLower(), name);
        }
        return true;
    }

    bool exists(const QString& part) const { return m_parts.contains(part.toLower()); }

    bool load(const QString& part, pugi::xml_document& doc)
    {
        const auto it = m_parts.constFind(part.toLower());
        if (it == m_parts.constEnd())
            return false;
        QString error;
        const std::optional<QByteArray> data = m_zip.read(m_zip.indexOf(*it), &error);
        if (!data) {
            problems.append(part + QStringLiteral(": unreadable: ") + error);
            return false;
        }
        const pugi::xml_parse_result parsed = doc.load_buffer(data->constData(), size_t(data->size()));
        if (!parsed) {
            problems.append(part + QStringLiteral(": not well-formed XML: ")
                            + QString::fromUtf8(parsed.description()));
            return false;
        }
        return true;
    }

    QList<Rel> rels(const QString& sourcePart)
    {
        QList<Rel> out;
        const QString relsPart = sourcePart.isEmpty() ? QStringLiteral("_rels/.rels")
                                                      : relsPartFor(sourcePart);
        pugi::xml_document doc;
        if (!load(relsPart, doc))
            return out;
        for (pugi::xml_node r : children(doc.document_element(), "Relationship")) {
            Rel rel;
            rel.id = attr(r, "Id");
            rel.type = attr(r, "Type");
            rel.external = attr(r, "TargetMode") == QLatin1String("External");
            rel.target = rel.external ? attr(r, "Target") : resolveTarget(sourcePart, attr(r, "Target"));
            out.append(rel);
        }
        return out;
    }

    void checkContentTypes()
    {
        pugi::xml_document doc;
        if (!load(QStringLiteral("[Content_Types].xml"), doc)) {
            problems.append(QStringLiteral("[Content_Types].xml is missing"));
            return;
        }
        QSet<QString> defaults;
        QSet<QString> overrides;
        for (pugi::xml_node n : children(doc.document_element(), "Default")) {
            defaults.insert(attr(n, "Extension").toLower());
            m_defaultTypes.insert(attr(n, "Extension").toLower(), attr(n, "ContentType"));
        }
        for (pugi::xml_node n : children(doc.document_element(), "Override")) {
            QString name = attr(n, "PartName");
            if (name.startsWith(QLatin1Char('/')))
                name.remove(0, 1);
            overrides.insert(name.toLower());
            m_contentTypes.insert(name.toLower(), attr(n, "ContentType"));
        }
        for (const QString& part : std::as_const(m_parts)) {
            if (part == QLatin1String("[Content_Types].xml"))
                continue;
            const QString ext = part.mid(part.lastIndexOf(QLatin1Char('.')) + 1).toLower();
            if (!overrides.contains(part.toLower()) && !defaults.contains(ext))
                problems.append(part + QStringLiteral(": no content type"));
        }
    }

    QString contentTypeOf(const QString& part) const
    {
        if (auto it = m_contentTypes.constFind(part.toLower()); it != m_contentTypes.constEnd())
            return *it;
        const QString ext = part.mid(part.lastIndexOf(QLatin1Char('.')) + 1).toLower();
        return m_defaultTypes.value(ext);
    }

    void checkRelationships()
    {
        for (const QString& part : std::as_const(m_parts)) {
            if (!part.endsWith(QLatin1String(".rels")))
                continue;
            const QString source = sourceOfRels(part);
            if (!source.isEmpty() && !exists(source))
                problems.append(part + QStringLiteral(": relationships of a missing part"));
            QSet<QString> ids;
            for (const Rel& rel : rels(source)) {
                if (ids.contains(rel.id))
                    problems.append(part + QStringLiteral(": relationship id repeated: ") + rel.id);
                ids.insert(rel.id);
                if (!rel.external && !exists(rel.target))
                    problems.append(part + QStringLiteral(": target missing: ") + rel.target
                                    + QStringLiteral(" (") + rel.id + QLatin1Char(')'));
            }
        }
    }

    static QString invalidSheetName(const QString& name)
    {
        if (name.isEmpty())
            return QStringLiteral("empty");
        if (name.size() > 31)
            return QStringLiteral("longer than 31 characters");
        static const QRegularExpression bad(QStringLiteral("[:\\\\/?*\\[\\]]"));
        if (name.contains(bad))
            return QStringLiteral("holds one of : \\ / ? * [ ]");
        if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
            return QStringLiteral("begins or ends with an apostrophe");
        return {};
    }

    void checkWorkbook()
    {
        QString workbookPart;
        for (const Rel& rel : rels(QString())) {
            if (rel.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = rel.target;
        }
        pugi::xml_document doc;
        if (workbookPart.isEmpty() || !load(workbookPart, doc)) {
            problems.append(QStringLiteral("no workbook part"));
            return;
        }
        QHash<QString, Rel> wbRels;
        QString sharedStringsPart, stylesPart;
        for (const Rel& rel : rels(workbookPart)) {
            wbRels.insert(rel.id, rel);
            if (rel.type.endsWith(QLatin1String("/sharedStrings")))
                sharedStringsPart = rel.target;
            if (rel.type.endsWith(QLatin1String("/styles")))
                stylesPart = rel.target;
        }
        loadCounts(sharedStringsPart, stylesPart);

        const pugi::xml_node root = doc.document_element();
        QStringList sheetNames;
        QSet<QString> folded;
        QStringList sheetParts;
        for (pugi::xml_node s : children(child(root, "sheets"), "sheet")) {
            const QString name = attr(s, "name");
            const QString why = invalidSheetName(name);
            if (!why.isEmpty())
                problems.append(QStringLiteral("sheet name \"%1\" is invalid: %2").arg(name, why));
            if (folded.contains(name.toCaseFolded()))
                problems.append(QStringLiteral("sheet name \"%1\" repeated (case ignored)").arg(name));
            folded.insert(name.toCaseFolded());
            sheetNames.append(name);
            const QString rid = attr(s, "id", true);
            const auto rel = wbRels.constFind(rid);
            if (rel == wbRels.constEnd()) {
                problems.append(QStringLiteral("sheet \"%1\": no relationship %2").arg(name, rid));
                sheetParts.append(QString());
            } else {
                sheetParts.append(rel->target);
                const QString type = contentTypeOf(rel->target);
                if (!type.endsWith(QLatin1String(".worksheet+xml")))
                    problems.append(rel->target + QStringLiteral(": content type ") + type);
            }
        }
        if (sheetNames.isEmpty())
            problems.append(QStringLiteral("workbook holds no sheet"));

        for (pugi::xml_node d : children(child(root, "definedNames"), "definedName"))
            checkDefinedName(d, sheetNames);

        QSet<QString> tableIds, tableNames;
        for (qsizetype i = 0; i < sheetParts.size(); ++i) {
            if (!sheetParts[i].isEmpty() && exists(sheetParts[i]))
                checkSheet(sheetParts[i], tableIds, tableNames);
        }
    }

    void checkDefinedName(const pugi::xml_node& d, const QStringList& sheetNames)
    {
        const QString name = attr(d, "name");
        const QString local = attr(d, "localSheetId");
        if (local.isEmpty())
            return;
        bool ok = false;
        const int index = local.toInt(&ok);
        if (!ok || index < 0 || index >= sheetNames.size()) {
            problems.append(QStringLiteral("defined name %1: localSheetId %2 with %3 sheets")
                                .arg(name, local)
                                .arg(sheetNames.size()));
            return;
        }
        // Built-in names are about their own sheet; their reference must name it.
        if (!name.startsWith(QLatin1String("_xlnm.")))
            return;
        static const QRegularExpression ref(QStringLiteral("(?:'((?:[^']|'')+)'|([^'!,()\\s]+))!"));
        const QString text = QString::fromUtf8(d.text().get());
        auto it = ref.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            QString sheet = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            sheet.replace(QStringLiteral("''"), QStringLiteral("'"));
            if (sheet != sheetNames[index])
                problems.append(QStringLiteral("defined name %1 of sheet \"%2\" refers to \"%3\"")
                                    .arg(name, sheetNames[index], sheet));
        }
    }

    void loadCounts(const QString& sharedStringsPart, const QString& stylesPart)
    {
        pugi::xml_document doc;
        if (!sharedStringsPart.isEmpty() && load(sharedStringsPart, doc))
            m_sharedStrings = int(children(doc.document_element(), "si").size());
        pugi::xml_document styles;
        if (!stylesPart.isEmpty() && load(stylesPart, styles)) {
            m_cellXfs = int(children(child(styles.document_element(), "cellXfs"), "xf").size());
            m_dxfs = int(children(child(styles.document_element(), "dxfs"), "dxf").size());
        }
    }

    void checkSheet(const QString& part, QSet<QString>& tableIds, QSet<QString>& tableNames)
    {
        pugi::xml_document doc;
        if (!load(part, doc))
            return;
        const pugi::xml_node root = doc.document_element();
        QSet<QString> masters;
        QList<QPair<QString, QString>> followers; // cell, si
        auto styleIndex = [&](const pugi::xml_node& n, const QString& where) {
            const QString s = attr(n, "s");
            if (s.isEmpty())
                return;
            const int v = s.toInt();
            if (v < 0 || v >= m_cellXfs)
                problems.append(QStringLiteral("%1 %2: style %3 out of range (%4 formats)")
                                    .arg(part, where, s)
                                    .arg(m_cellXfs));
        };
        for (pugi::xml_node row : children(child(root, "sheetData"), "row")) {
            if (attr(row, "customFormat") == QLatin1String("1")
                || attr(row, "customFormat") == QLatin1String("true"))
                styleIndex(row, QStringLiteral("row ") + attr(row, "r"));
            for (pugi::xml_node c : children(row, "c")) {
                const QString ref = attr(c, "r");
                const QString type = attr(c, "t");
                styleIndex(c, ref);
                const pugi::xml_node v = child(c, "v");
                const pugi::xml_node inlineString = child(c, "is");
                if (v && inlineString)
                    problems.append(
                        QStringLiteral("%1 %2: both an inline string and a value").arg(part, ref));
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = QString::fromUtf8(v.text().get()).trimmed().toInt(&ok);
                    if (!ok || index < 0 || index >= m_sharedStrings)
                        problems.append(QStringLiteral("%1 %2: shared string %3 out of range (%4 strings)")
                                            .arg(part, ref, QString::fromUtf8(v.text().get()))
                                            .arg(m_sharedStrings));
                }
                const pugi::xml_node f = child(c, "f");
                if (f && attr(f, "t") == QLatin1String("shared")) {
                    const QString si = attr(f, "si");
                    if (hasAttr(f, "ref"))
                        masters.insert(si);
                    else
                        followers.append({ref, si});
                }
            }
        }
        for (const auto& [ref, si] : std::as_const(followers)) {
            if (!masters.contains(si))
                problems.append(QStringLiteral("%1 %2: shared formula %3 has no master").arg(part, ref, si));
        }
        for (pugi::xml_node cf : children(root, "conditionalFormatting")) {
            for (pugi::xml_node rule : children(cf, "cfRule")) {
                const QString dxf = attr(rule, "dxfId");
                if (!dxf.isEmpty() && (dxf.toInt() < 0 || dxf.toInt() >= m_dxfs))
                    problems.append(QStringLiteral("%1: conditional format uses dxf %2 of %3")
                                        .arg(part, dxf)
                                        .arg(m_dxfs));
            }
        }
        const QList<Rel> sheetRels = rels(part);
        QHash<QString, Rel> byId;
        for (const Rel& rel : sheetRels)
            byId.insert(rel.id, rel);
        for (pugi::xml_node tp : children(child(root, "tableParts"), "tablePart")) {
            const auto rel = byId.constFind(attr(tp, "id", true));
            if (rel == byId.constEnd()) {
                problems.append(part + QStringLiteral(": table part without relationship"));
                continue;
            }
            pugi::xml_document table;
            if (!load(rel->target, table))
                continue;
            const QString id = attr(table.document_element(), "id");
            const QString name = attr(table.document_element(), "name").toCaseFolded();
            const QString display = attr(table.document_element(), "displayName").toCaseFolded();
            if (tableIds.contains(id))
                problems.append(QStringLiteral("%1: table id %2 repeated").arg(rel->target, id));
            tableIds.insert(id);
            for (const QString& n : {name, display}) {
                if (!n.isEmpty() && tableNames.contains(n))
                    problems.append(QStringLiteral("%1: table name %2 repeated").arg(rel->target, n));
            }
            tableNames.insert(name);
            if (display != name)
                tableNames.insert(display);
        }
        for (const char* linked : {"drawing", "legacyDrawing"}) {
            for (pugi::xml_node n : children(root, linked)) {
                if (!byId.contains(attr(n, "id", true)))
                    problems.append(
                        QStringLiteral("%1: <%2> without relationship").arg(part, QLatin1String(linked)));
            }
        }
        for (pugi::xml_node h : children(child(root, "hyperlinks"), "hyperlink")) {
            const QString rid = attr(h, "id", true);
            if (!rid.isEmpty() && !byId.contains(rid))
                problems.append(QStringLiteral("%1: hyperlink %2 without relationship").arg(part, rid));
        }
    }

private:
    ooxml::ZipReader m_zip;
    QHash<QString, QString> m_parts; // lower-case name -> name as stored
    QHash<QString, QString> m_contentTypes;
    QHash<QString, QString> m_defaultTypes;
    int m_sharedStrings = 0;
    int m_cellXfs = 0;
    int m_dxfs = 0;
};

} // namespace

QStringList checkPackage(const QByteArray& bytes)
{
    Checker checker;
    if (!checker.open(bytes))
        return checker.problems;
    checker.checkContentTypes();
    checker.checkRelationships();
    checker.checkWorkbook();
    return checker.problems;
}

QStringList checkArchiveOfPackages(const QByteArray& archive)
{
    QStringList problems;
    ooxml::ZipReader zip;
    QString error;
    if (!zip.open(archive, &error))
        return {QStringLiteral("not a ZIP archive: ") + error};
    for (int i = 0; i < zip.entries().size(); ++i) {
        const QString name = zip.entries()[i].name;
        if (name.endsWith(QLatin1Char('/')))
            continue;
        const std::optional<QByteArray> data = zip.read(i, &error);
        if (!data) {
            problems.append(name + QStringLiteral(": ") + error);
            continue;
        }
        for (const QString& p : checkPackage(*data))
            problems.append(name + QStringLiteral(": ") + p);
    }
    return problems;
}

QStringList partsWithStrictNames(const QByteArray& bytes)
{
    QStringList found;
    ooxml::ZipReader zip;
    QString error;
    if (!zip.open(bytes, &error))
        return {u"not an archive: "_qs + error};
    for (int i = 0; i < zip.entries().size(); ++i)
        if (zip.read(i, &error).value_or(QByteArray()).contains("purl.oclc.org"))
            found.append(zip.entries()[i].name);
    return found;
}
