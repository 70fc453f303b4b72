#include "files/WorkbookJobs.h"

#include "files/PackZip.h"
#include "package/Threads.h"
#include "package/Zip.h"
#include "xlsx/Workbook.h"

#include <QSet>

#include <algorithm>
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
    bool tried = false; // compressed, or the compressor failed
    bool done = false; // the package holds the compressed bytes (or, after a failure, the written ones)
};

// Sheets below this size are left to the writer. Books of many sheets of a few
// hundred kilobytes each are compressed on both threads this way too.
constexpr qsizetype kCompressAheadBytes = qsizetype(64) << 10;
// Large sheets written and not compressed yet: copies wait (their thread
// compresses meanwhile) rather than write more, since compressing takes longer
// than copying and every written sheet holds its XML.
constexpr int kWrittenAhead = 2;

// Memory of large sheets done with, to be written again: tens of megabytes each,
// whose pages are touched already. Only as many are kept as there are sheets
// left to write into them; the others go.
class SpareBuffers {
public:
    void put(QByteArray&& buffer, int left)
    {
        if (buffer.isDetached() && buffer.capacity() >= kCompressAheadBytes
            && int(m_kept.size()) < std::min(kWrittenAhead + 1, left)) {
            buffer.resize(0);
            m_kept.push_back(std::move(buffer));
        }
        buffer = QByteArray();
    }
    QByteArray take()
    {
        if (m_kept.empty())
            return QByteArray();
        QByteArray b = std::move(m_kept.back());
        m_kept.pop_back();
        return b;
    }

private:
    std::vector<QByteArray> m_kept;
};

// Appends `source`'s sheets to `merged` in tab order, each under its own name or a
// legal one; a name the merged book has already is skipped (the first sheet of a
// name wins, without a message).
//
// The copies are made one after another, in order, since each one adds its
// strings and styles to the merged book's tables and the numbers follow the order
// of first use. What is independent per sheet is done by two threads around
// them: reading and inflating the XML of the sheet to copy next (once the one
// before is copied, so the memory holds one sheet's XML read), and compressing
// a sheet once it is written, as save would (at most kWrittenAhead waiting). The
// bytes written are those of copying sheet after sheet on one thread. The memory
// of a sheet's XML once copied, and of a written sheet once its compressed bytes
// are kept, serves the next read and the next copy.
bool copySheetsInto(ooxml::Workbook& merged, const ooxml::Workbook& source, ooxml::EngineError* error)
{
    const QStringList names = source.sheetNames();
    const int n = int(names.size());
    std::vector<std::optional<QByteArray>> read(static_cast<size_t>(n));
    std::vector<char> readDone(static_cast<size_t>(n), 0);
    std::vector<Written> written;
    written.reserve(size_t(n));
    SpareBuffers readSpares, writeSpares;
    std::mutex lock;
    std::condition_variable changed;
    int nextRead = 0, nextCopy = 0;
    size_t nextCompress = 0;
    bool copying = false, failed = false;

    // Everything below runs under the lock. Sheets written and not done yet:
    const auto waiting = [&] {
        return int(std::count_if(written.begin(), written.end(), [](const Written& w) { return !w.done; }));
    };
    // While no copy runs (the merged book is the copy's then): sheets compressed
    // ahead go into the package, and their written bytes serve the next copies.
    const auto keepCompressed = [&] {
        for (Written& w : written) {
            if (w.done || !w.tried)
                continue;
            if (w.compressed) // else the writer compresses the sheet, and reports a failure
                merged.keepCompressed(w.part, w.data, *w.compressed);
            w.done = true;
            w.compressed.reset();
            writeSpares.put(std::move(w.data), n - nextCopy);
        }
    };
    // The copy itself runs outside the lock.
    const auto copy = [&](int i, std::unique_lock<std::mutex>& held) {
        ooxml::SheetCopyBuffers buffers;
        buffers.xml = std::move(read[size_t(i)]);
        read[size_t(i)].reset();
        buffers.spare = writeSpares.take();
        held.unlock();
        int at = -1;
        Written w;
        const bool skipped = merged.indexOf(names[i], Qt::CaseInsensitive) >= 0;
        if (!skipped) {
            // Files not written by a spreadsheet program may hold names no sheet can
            // have (too long, or with [ ] : * ? / \); such a sheet comes under a
            // legal name rather than stopping the merge.
            const QString name = ooxml::isLegalSheetName(names[i])
                ? names[i]
                : ooxml::legalSheetName(names[i], merged.sheetNames() + names);
            // A sheet that could not be read ahead is read again by the copy, which
            // reports why in its own words.
            at = merged.copySheet(source, i, name, error, &buffers);
            if (at >= 0) {
                w.part = merged.sheets()[at].part;
                // A sheet kept as the source stored it is not compressed again.
                w.data = merged.package().writtenBytes(w.part).value_or(QByteArray());
            }
        }
        held.lock();
        if (buffers.xml)
            readSpares.put(std::move(*buffers.xml), n - nextRead);
        writeSpares.put(std::move(buffers.spare), n - nextCopy - 1);
        if (w.data.size() >= kCompressAheadBytes)
            written.push_back(std::move(w));
        return skipped || at >= 0;
    };
    const auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        while (!failed && (nextCopy < n || nextCompress < written.size())) {
            if (!copying)
                keepCompressed();
            if (nextCopy < n && !copying && readDone[size_t(nextCopy)] && waiting() < kWrittenAhead) {
                const int i = nextCopy;
                copying = true;
                const bool ok = copy(i, held);
                copying = false;
                failed = !ok;
                ++nextCopy;
                changed.notify_all();
            } else if (nextRead < n && nextRead <= nextCopy) {
                const int i = nextRead++;
                QByteArray reuse = readSpares.take();
                held.unlock();
                std::optional<QByteArray> ahead = source.sheetXml(i, nullptr, std::move(reuse));
                held.lock();
                read[size_t(i)] = std::move(ahead);
                readDone[size_t(i)] = 1;
                changed.notify_all();
            } else if (nextCompress < written.size()) {
                const size_t k = nextCompress++;
                std::optional<ooxml::ZipRawEntry> entry;
                {
                    // Let go before the bytes are kept, so their memory can serve again.
                    const QByteArray data = written[k].data;
                    held.unlock();
                    entry = ooxml::deflateEntry(data, ooxml::Workbook::kSaveLevel);
                }
                held.lock();
                written[k].compressed = std::move(entry);
                written[k].tried = true;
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
    keepCompressed();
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
