#include "files/WorkbookJobs.h"

#include "files/PackZip.h"
#include "package/Threads.h"
#include "package/Zip.h"
#include "xlsx/Workbook.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>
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

// A sheet written into the merged book, to be compressed while the next is copied.
struct Written {
    QString part;
    QByteArray data; // shares the package's bytes
    std::optional<ooxml::ZipRawEntry> compressed;
};

// Sheets below this size are left to the writer.
constexpr qsizetype kCompressAheadBytes = qsizetype(1) << 20;

// Appends `source`'s sheets to `merged` in tab order, each under its own name or a
// legal one; a name the merged book has already is skipped (the first sheet of a
// name wins, without a message).
//
// The copies are made one after another, in order, since each one adds its
// strings and styles to the merged book's tables and the numbers follow the order
// of first use. What is independent per sheet is done by two threads around
// them: reading and inflating a sheet's XML (at most one sheet beyond the one
// being copied, so the memory stays at two sheets' XML), and compressing a sheet
// once it is written, as save would. The bytes written are those of copying
// sheet after sheet on one thread.
bool copySheetsInto(ooxml::Workbook& merged, const ooxml::Workbook& source, ooxml::EngineError* error)
{
    const QStringList names = source.sheetNames();
    const int n = int(names.size());
    std::vector<std::optional<QByteArray>> read(static_cast<size_t>(n));
    std::vector<char> readDone(static_cast<size_t>(n), 0);
    std::vector<Written> written;
    written.reserve(size_t(n));
    std::mutex lock;
    std::condition_variable changed;
    int nextRead = 0, nextCopy = 0;
    size_t nextCompress = 0;
    bool copying = false, failed = false;

    // Under the lock only for the bookkeeping; the copy itself runs outside it.
    const auto copy = [&](int i, std::unique_lock<std::mutex>& held) {
        std::optional<QByteArray> ahead = std::move(read[size_t(i)]);
        read[size_t(i)].reset();
        held.unlock();
        if (merged.indexOf(names[i], Qt::CaseInsensitive) >= 0) {
            held.lock();
            return true;
        }
        // Files not written by a spreadsheet program may hold names no sheet can
        // have (too long, or with [ ] : * ? / \); such a sheet comes under a
        // legal name rather than stopping the merge.
        const QString name = ooxml::isLegalSheetName(names[i])
            ? names[i]
            : ooxml::legalSheetName(names[i], merged.sheetNames() + names);
        // A sheet that could not be read ahead is read again by the copy, which
        // reports why in its own words.
        const int at = merged.copySheet(source, i, name, error, ahead ? &*ahead : nullptr);
        ahead.reset();
        Written w;
        if (at >= 0) {
            w.part = merged.sheets()[at].part;
            w.data = merged.package().read(w.part, nullptr).value_or(QByteArray());
        }
        held.lock();
        if (w.data.size() >= kCompressAheadBytes)
            written.push_back(std::move(w));
        return at >= 0;
    };
    const auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        while (!failed && (nextCopy < n || nextCompress < written.size())) {
            if (nextCopy < n && !copying && readDone[size_t(nextCopy)]) {
                const int i = nextCopy;
                copying = true;
                const bool ok = copy(i, held);
                copying = false;
                failed = !ok;
                ++nextCopy;
                changed.notify_all();
            } else if (nextRead < n && nextRead < nextCopy + 2) {
                const int i = nextRead++;
                held.unlock();
                std::optional<QByteArray> ahead = source.sheetXml(i, nullptr);
                held.lock();
                read[size_t(i)] = std::move(ahead);
                readDone[size_t(i)] = 1;
                changed.notify_all();
            } else if (nextCompress < written.size()) {
                const size_t k = nextCompress++;
                const QByteArray data = written[k].data;
                held.unlock();
                std::optional<ooxml::ZipRawEntry> entry = ooxml::deflateEntry(data,
                                                                              ooxml::Workbook::kSaveLevel);
                held.lock();
                written[k].compressed = std::move(entry);
                changed.notify_all();
            } else if (nextCopy < n) {
                changed.wait(held);
            } else {
                break;
            }
        }
        changed.notify_all();
    };
    ooxml::runOnThreads(qMin(2, n), work);
    if (failed)
        return false;
    for (const Written& w : written)
        if (w.compressed) // else the writer compresses it, and reports a failure
            merged.keepCompressed(w.part, w.data, *w.compressed);
    return true;
}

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
        if (!source.load(buffers[b], error) || !copySheetsInto(merged, source, error))
            return failedIn(b);
    }
    return merged.save(error);
}
