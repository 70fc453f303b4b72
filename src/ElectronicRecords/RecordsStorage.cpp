#include "RecordsStorage.h"

#include "host/HostServices.h"

#include <nlohmann/json.hpp>

#include <QCollator>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The Chinese (pinyin) collation with numeric digit runs, ignoring letter case;
// QCollator uses ICU where Qt is built with it (Debian) and the system's
// CompareStringEx on Windows. Made for each sort or comparison, on the thread
// that uses it: a collator is not meant to be shared between threads, and a
// thread_local one would be destroyed after its thread's storage with MinGW.
QCollator makeCollator()
{
    QCollator c(QLocale(QLocale::Chinese, QLocale::China));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    c.setIgnorePunctuation(false);
    return c;
}

// Accents do not count: the name without its combining marks (á is a and U+0301).
// Neither backend has a setting for that, so it is done here, the same everywhere.
QString withoutAccents(const QString& s)
{
    bool plain = true;
    for (QChar c : s)
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return s;
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return folded;
}

std::string toStd(const QString& s)
{
    return s.toStdString();
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

const DirEntry* findChild(const QList<DirEntry>& entries, const QString& name)
{
    for (const DirEntry& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

} // namespace

std::optional<QStringList> OwnerEntry::imagesOf(const QString& type) const
{
    for (const TypeImages& t : children)
        if (t.type == type)
            return t.images;
    return std::nullopt;
}

bool IsRecordImage(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot).toLower();
    return extension == u".jpg" || extension == u".jpeg" || extension == u".png";
}

int NaturalCompare(const QString& a, const QString& b)
{
    const int r = makeCollator().compare(withoutAccents(a), withoutAccents(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The positions of `names` in NaturalCompare order, ties in listing order.
// With ICU each name's sort key is made once and the keys are compared; Windows
// makes its keys apart from its comparison (and Wine's keys ignore the
// settings), so there the names are compared pairwise, the one order that is
// NaturalCompare's.
static QList<qsizetype> naturalOrder(const QStringList& names)
{
    const QCollator c = makeCollator();
#ifdef Q_OS_WIN
    struct Item {
        QString folded; // accents removed once per name
        qsizetype index;
    };
    const auto before = [&c](const Item& x, const Item& y) { return c.compare(x.folded, y.folded) < 0; };
    const auto item = [](const QString& folded, qsizetype i) { return Item{folded, i}; };
#else
    struct Item {
        QCollatorSortKey key;
        qsizetype index;
    };
    const auto before = [](const Item& x, const Item& y) { return x.key.compare(y.key) < 0; };
    const auto item = [&c](const QString& folded, qsizetype i) { return Item{c.sortKey(folded), i}; };
#endif
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        items.push_back(item(withoutAccents(names.at(i)), i));
    std::stable_sort(items.begin(), items.end(), before);
    QList<qsizetype> order;
    order.reserve(names.size());
    for (const Item& it : items)
        order.append(it.index);
    return order;
}

void NaturalSort(QStringList& names)
{
    if (names.size() < 2)
        return;
    QStringList sorted;
    sorted.reserve(names.size());
    for (qsizetype i : naturalOrder(names))
        sorted.append(names.at(i));
    names = std::move(sorted);
}

std::optional<QList<OwnerEntry>> ListRecordOwners(HostServices* host, const QString& root,
                                                  const QStringList& types, ooxml::EngineError* error)
{
    // The root itself, then each owner folder on the worker pool: a big library
    // is tens of thousands of folders, and the host's file services may be used
    // from any thread. Only the levels that matter are read.
    const auto listing = host->readDir(root, false, error);
    if (!listing)
        return std::nullopt;

    // config.json and other files are not owners; a link to a folder is one, as
    // filing for that owner goes through the link.
    QStringList ownerNames;
    for (const DirEntry& entry : *listing)
        if (entry.isDir)
            ownerNames.append(entry.name);
    const QList<qsizetype> order = naturalOrder(ownerNames);

    QList<OwnerEntry> owners(ownerNames.size());
    const auto build = [&](qsizetype position) {
        OwnerEntry& owner = owners[position];
        owner.name = ownerNames.at(order.at(position));
        const QString ownerPath = root + QLatin1Char('/') + owner.name;
        const auto children = host->readDir(ownerPath, false);
        owner.children.reserve(types.size());
        for (const QString& type : types) {
            TypeImages list{type, {}};
            // The exact name, letter case included, and a folder or a link to one:
            // listing it succeeds exactly when it is one.
            const DirEntry* typeFolder = children ? findChild(*children, type) : nullptr;
            if (typeFolder) {
                if (const auto images = host->readDir(ownerPath + QLatin1Char('/') + type, false)) {
                    for (const DirEntry& image : *images)
                        if (IsRecordImage(image.name))
                            list.images.append(image.name);
                    NaturalSort(list.images);
                }
            }
            owner.children.append(std::move(list));
        }
    };
    QList<qsizetype> positions(owners.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    QtConcurrent::blockingMap(positions, [&](qsizetype position) { build(position); });
    return owners;
}

QByteArray OwnersToJson(const QList<OwnerEntry>& owners)
{
    Json array = Json::array();
    for (const OwnerEntry& owner : owners) {
        Json children = Json::object();
        for (const TypeImages& t : owner.children) {
            Json images = Json::array();
            for (const QString& name : t.images)
                images.push_back(toStd(name));
            children[toStd(t.type)] = std::move(images);
        }
        Json entry = Json::object();
        entry["name"] = toStd(owner.name);
        entry["children"] = std::move(children);
        array.push_back(std::move(entry));
    }
    // A name that is not valid Unicode must not stop the whole listing.
    const std::string text = array.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QList<OwnerEntry>> OwnersFromJson(const QByteArray& bytes)
{
    const Json doc = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return std::nullopt;
    QList<OwnerEntry> owners;
    owners.reserve(static_cast<qsizetype>(doc.size()));
    for (const Json& entry : doc) {
        if (!entry.is_object())
            return std::nullopt;
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string())
            return std::nullopt;
        OwnerEntry owner;
        owner.name = fromStd(name->get<std::string>());
        const auto children = entry.find("children");
        if (children != entry.end() && children->is_object()) {
            for (auto it = children->begin(); it != children->end(); ++it) {
                TypeImages t{fromStd(it.key()), {}};
                if (it.value().is_array())
                    for (const Json& image : it.value())
                        if (image.is_string())
                            t.images.append(fromStd(image.get<std::string>()));
                owner.children.append(std::move(t));
            }
        }
        owners.append(std::move(owner));
    }
    return owners;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (Windows also counts the superscript
// digits ¹ ² ³), whatever the letter case, before the first dot and trailing spaces.
static bool isReservedDeviceName(const QString& name)
{
    QString base = name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size()
                                                                : name.indexOf(QLatin1Char('.')));
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL")
        return true;
    if (base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT"))) {
        const QChar d = base.at(3);
        return (d >= QLatin1Char('1') && d <= QLatin1Char('9')) || d == QChar(0x00B9) || d == QChar(0x00B2)
            || d == QChar(0x00B3);
    }
    return false;
}

bool IsSafeRecordName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) || isReservedDeviceName(name))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}
