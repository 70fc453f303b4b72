#include "files/WorkbookJobs.h"

#include "files/PackZip.h"
#include "package/Threads.h"
#include "xlsx/Workbook.h"

#include <QSet>

#include <atomic>
#include <vector>

QString splitEntryName(const QString& sheetName, QSet<QString>* used)
{
    // Sheet names come from the file and may hold anything; an entry name must
    // stay one file inside the folder the user extracts to, on any system.
    QString stem;
    for (QChar c : sheetName)
        stem += (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            ? QChar(u'_')
            : c;
    bool onlyDots = true;
    for (QChar c : stem)
        onlyDots = onlyDots && c == QLatin1Char('.');
    if (onlyDots) // "", "." and ".." are no file names
        stem = QString(qMax<qsizetype>(1, stem.size()), QLatin1Char('_'));
    // Names Windows keeps for devices, whatever follows them after a dot.
    static const QSet<QString> reserved = [] {
        QSet<QString> names{u"CON"_qs, u"PRN"_qs, u"AUX"_qs, u"NUL"_qs, u"CONIN$"_qs, u"CONOUT$"_qs};
        for (int i = 0; i <= 9; ++i) {
            names.insert(QStringLiteral("COM%1").arg(i));
            names.insert(QStringLiteral("LPT%1").arg(i));
        }
        for (QChar digit : {QChar(0xB9), QChar(0xB2), QChar(0xB3)}) {
            names.insert(QStringLiteral("COM") + digit);
            names.insert(QStringLiteral("LPT") + digit);
        }
        return names;
    }();
    const qsizetype dot = stem.indexOf(QLatin1Char('.'));
    const QString device = (dot < 0 ? stem : stem.left(dot)).trimmed().toUpper();
    if (reserved.contains(device))
        stem.insert(dot < 0 ? stem.size() : dot, QLatin1Char('_'));
    const QString extension = QStringLiteral(".xlsx");
    QString name = stem + extension;
    // Folders on Windows and macOS ignore case: "A" and "a" would be one file.
    for (int k = 1; used && used->contains(name.toLower()); ++k)
        name = stem + QStringLiteral("_%1").arg(k) + extension;
    if (used)
        used->insert(name.toLower());
    return name;
}

namespace {

// One output: the file as it was picked, less every sheet but one.
std::optional<QByteArray> splitOne(const QByteArray& buffer, int index, ooxml::EngineError* error)
{
    ooxml::Workbook w;
    if (!w.load(buffer, error) || !w.keepOnlySheet(index, error))
        return std::nullopt;
    return w.save(error);
}

// Outputs made at once: each holds its sheet's text while it is rewritten, so
// two keep the memory within bounds while using a second core.
constexpr int kSplitThreads = 2;

} // namespace

std::optional<QList<SplitOutput>> splitWorkbook(const QByteArray& buffer, ooxml::EngineError* error)
{
    ooxml::Workbook probe;
    if (!probe.load(buffer, error))
        return std::nullopt;
    const QStringList names = probe.sheetNames();
    const int n = int(names.size());
    std::vector<std::optional<QByteArray>> made(static_cast<size_t>(n));
    std::vector<ooxml::EngineError> errors(static_cast<size_t>(n));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    // Sheets are taken in tab order; after a failure no new one is started, so
    // every sheet before the failed one is done.
    const auto work = [&] {
        for (int i; !failed && (i = next++) < n;) {
            made[size_t(i)] = splitOne(buffer, i, &errors[size_t(i)]);
            if (!made[size_t(i)])
                failed = true;
        }
    };
    ooxml::runOnThreads(qMin(kSplitThreads, n), work);
    QList<SplitOutput> outputs;
    outputs.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (!made[size_t(i)]) {
            if (error)
                *error = errors[size_t(i)];
            return std::nullopt;
        }
        outputs.append({names[i], std::move(*made[size_t(i)])});
        made[size_t(i)].reset();
    }
    return outputs;
}

std::optional<QByteArray> splitWorkbookArchive(const QByteArray& buffer, ooxml::EngineError* error)
{
    std::optional<QList<SplitOutput>> outputs = splitWorkbook(buffer, error);
    if (!outputs)
        return std::nullopt;
    QList<ZipEntry> entries;
    entries.reserve(outputs->size());
    QSet<QString> used;
    for (const SplitOutput& o : std::as_const(*outputs))
        entries.append({splitEntryName(o.sheetName, &used), o.bytes});
    outputs.reset();
    return PackZip(entries, error);
}

std::optional<QByteArray> mergeWorkbooks(const QList<QByteArray>& buffers, ooxml::EngineError* error,
                                         const QStringList& fileNames)
{
    if (buffers.isEmpty()) {
        ooxml::fail(error, ooxml::ErrorCode::NoSheets, QStringLiteral("no workbook to merge"));
        return std::nullopt;
    }
    // A failure names the file it came from, as the user listed it.
    auto failedIn = [&](int b) {
        if (error) {
            error->file = fileNames.value(b);
            if (error->file.isEmpty())
                error->detail = QStringLiteral("workbook %1: %2").arg(b + 1).arg(error->detail);
        }
        return std::nullopt;
    };
    ooxml::Workbook merged;
    // A Strict first book is written as a usual one, as its sheets would be when
    // another book came first: the order of the files never decides whether
    // the merge works.
    if (!merged.load(buffers.first(), error) || !merged.convertToTransitional(error))
        return failedIn(0);
    for (int b = 1; b < buffers.size(); ++b) {
        ooxml::Workbook source;
        if (!source.load(buffers[b], error))
            return failedIn(b);
        const QStringList names = source.sheetNames();
        for (int i = 0; i < names.size(); ++i) {
            if (merged.indexOf(names[i], Qt::CaseInsensitive) >= 0)
                continue; // the first sheet of a name wins, without a message
            // Files not written by a spreadsheet program may hold names no sheet can
            // have (too long, or with [ ] : * ? / \); such a sheet comes under a
            // legal name rather than stopping the merge.
            const QString name = ooxml::isLegalSheetName(names[i])
                ? names[i]
                : ooxml::legalSheetName(names[i], merged.sheetNames() + names);
            if (merged.copySheet(source, i, name, error) < 0)
                return failedIn(b);
        }
    }
    return merged.save(error);
}
