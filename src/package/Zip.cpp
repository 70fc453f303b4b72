#include "package/Zip.h"

#include <QSet>

#include <libdeflate.h>
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace ooxml {

namespace {

QString libzipError(zip_error_t* err)
{
    return QString::fromUtf8(zip_error_strerror(err));
}

// Bytes that libzip cannot open as an archive: an old binary workbook, or an Office file
// encrypted with a password (both are OLE2 compound files; only the encrypted one
// holds an "EncryptionInfo" stream, whose name the directory stores in UTF-16).
bool notZip(EngineError* error, const QByteArray& bytes, const QString& detail)
{
    static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (bytes.startsWith(ole2)) {
        static const QByteArray encryption = QByteArray::fromRawData(
            reinterpret_cast<const char*>(u"EncryptionInfo"), 28);
        if (bytes.contains(encryption))
            return fail(error, ErrorCode::Encrypted,
                        QStringLiteral("an encrypted Office file (OLE2 with EncryptionInfo)"));
        return fail(error, ErrorCode::OldFormatXls,
                    QStringLiteral("an OLE2 compound file (old binary format)"));
    }
    // Starts like an archive but cannot be read as one: a damaged (truncated,
    // cut, overwritten) file rather than a file of another kind.
    if (bytes.startsWith("PK\x03\x04"))
        return fail(error, ErrorCode::ArchiveDamaged, detail);
    return fail(error, ErrorCode::NotZip, detail);
}

void putU16(QByteArray& out, quint16 v)
{
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    out.append(b, 4);
}

void dosTime(const QDateTime& when, quint16* time, quint16* date)
{
    const QDateTime local = when.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int year = qBound(1980, d.year(), 2107);
    *time = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    *date = quint16(((year - 1980) << 9) | (d.month() << 5) | d.day());
}

bool isAscii(const QByteArray& s)
{
    for (char c : s)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

} // namespace

quint32 zipCrc32(const QByteArray& data)
{
    return zipCrc32(data.constData(), data.size());
}

quint32 zipCrc32(const char* data, qint64 size, quint32 crc)
{
    return quint32(libdeflate_crc32(crc, data, size_t(qMax<qint64>(size, 0))));
}

namespace {

// Compressors kept for the next entry: each holds tables of a few hundred KiB
// that would be made again for every part. A few per level are kept, shared by
// the threads (none is tied to a thread, whose end would have to free it).
class CompressorShelf {
public:
    CompressorShelf() = default;
    CompressorShelf(const CompressorShelf&) = delete;
    CompressorShelf& operator=(const CompressorShelf&) = delete;
    ~CompressorShelf()
    {
        for (const auto& level : m_free)
            for (libdeflate_compressor* c : level)
                libdeflate_free_compressor(c);
    }

    libdeflate_compressor* take(int level)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::vector<libdeflate_compressor*>& kept = m_free[size_t(level)];
            if (!kept.empty()) {
                libdeflate_compressor* c = kept.back();
                kept.pop_back();
                return c;
            }
        }
        return libdeflate_alloc_compressor(level);
    }

    void put(int level, libdeflate_compressor* c)
    {
        if (!c)
            return;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::vector<libdeflate_compressor*>& kept = m_free[size_t(level)];
            if (kept.size() < kKept) {
                kept.push_back(c);
                return;
            }
        }
        libdeflate_free_compressor(c);
    }

private:
    static constexpr size_t kKept = 4;
    std::mutex m_lock;
    std::array<std::vector<libdeflate_compressor*>, 10> m_free;
};

CompressorShelf& compressors()
{
    static CompressorShelf shelf;
    return shelf;
}

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

} // namespace

InflateResult inflateEntry(const ZipRawEntry& raw, QByteArray* out)
{
    if (raw.method != 0 && raw.method != 8)
        return InflateResult::Unsupported;
    if (raw.size < 0)
        return InflateResult::Damaged;
    if (raw.method == 0) {
        if (raw.data.size() != raw.size)
            return raw.data.size() > raw.size ? InflateResult::Longer : InflateResult::Shorter;
        if (zipCrc32(raw.data) != raw.crc)
            return InflateResult::BadChecksum;
        *out = raw.data;
        return InflateResult::Done;
    }
    // A decompressor is a few KiB, made for each entry.
    const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
        libdeflate_alloc_decompressor());
    libdeflate_decompressor* d = decompressor.get();
    if (!d)
        return InflateResult::Damaged;
    QByteArray text = std::move(*out);
    *out = QByteArray();
    if (!text.isDetached() || text.capacity() < raw.size)
        text = QByteArray(qsizetype(raw.size), Qt::Uninitialized); // exactly the size, no room to grow
    else
        text.resize(qsizetype(raw.size));
    size_t made = 0;
    switch (libdeflate_deflate_decompress(d, raw.data.constData(), size_t(raw.data.size()), text.data(),
                                          size_t(text.size()), &made)) {
    case LIBDEFLATE_SUCCESS:
        break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return InflateResult::Longer;
    default:
        return InflateResult::Damaged;
    }
    if (qint64(made) != raw.size)
        return InflateResult::Shorter;
    if (zipCrc32(text) != raw.crc)
        return InflateResult::BadChecksum;
    *out = std::move(text);
    return InflateResult::Done;
}

struct ZipReader::Handle {
    // libzip archives are not thread-safe; copies of a package may be read from two
    // threads at once.
    std::mutex lock;
    zip_t* archive = nullptr;
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

bool ZipReader::open(const QByteArray& bytes, EngineError* error, const ZipLimits& limits)
{
    m_handle.reset();
    m_entries.clear();
    m_bytes = bytes;
    if (m_bytes.size() < 22)
        return notZip(error, m_bytes, QStringLiteral("not a ZIP archive (too short)"));
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &zerr);
    if (!src) {
        const QString why = libzipError(&zerr);
        zip_error_fini(&zerr);
        return fail(error, ErrorCode::ArchiveDamaged, QStringLiteral("cannot read archive: %1").arg(why));
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!za) {
        zip_source_free(src);
        const QString why = libzipError(&zerr);
        zip_error_fini(&zerr);
        return notZip(error, m_bytes, QStringLiteral("not a valid ZIP archive: %1").arg(why));
    }
    zip_error_fini(&zerr);
    auto handle = std::make_unique<Handle>();
    handle->archive = za;

    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || count > limits.maxEntries) {
        return fail(error, ErrorCode::ArchiveTooLarge,
                    QStringLiteral("archive has too many entries (%1, at most %2)")
                        .arg(count)
                        .arg(limits.maxEntries));
    }
    m_entries.reserve(qsizetype(count));
    QSet<QString> names;
    names.reserve(qsizetype(count));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            return fail(
                error, ErrorCode::ArchiveDamaged,
                QStringLiteral("cannot read entry %1: %2").arg(i).arg(QString::fromUtf8(zip_strerror(za))));
        }
        ZipEntryInfo e;
        e.name = QString::fromUtf8(st.name ? st.name : "");
        e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
        e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
        if (st.size > zip_uint64_t(limits.maxEntryUncompressed)) {
            return fail(
                error, ErrorCode::ArchiveTooLarge,
                QStringLiteral("entry %1 is too large (%2 bytes uncompressed)").arg(e.name).arg(st.size));
        }
        if (e.size > limits.ratioCheckAbove
            && double(e.size) > limits.maxRatio * double(qMax<qint64>(e.compressedSize, 1))) {
            return fail(error, ErrorCode::ArchiveTooLarge,
                        QStringLiteral("entry %1 has an implausible compression ratio (%2 from %3 bytes)")
                            .arg(e.name)
                            .arg(e.size)
                            .arg(e.compressedSize));
        }
        if (e.compressedSize > m_bytes.size()) {
            return fail(error, ErrorCode::ArchiveDamaged,
                        QStringLiteral("entry %1 claims more data than the archive holds").arg(e.name));
        }
        // Two entries of one name: readers take one or the other, so what the
        // file holds depends on who reads it.
        if (names.contains(e.name)) {
            return fail(error, ErrorCode::ArchiveDamaged,
                        QStringLiteral("archive lists entry %1 twice").arg(e.name));
        }
        names.insert(e.name);
        total += e.size;
        if (total > limits.maxTotalUncompressed) {
            return fail(error, ErrorCode::ArchiveTooLarge,
                        QStringLiteral("archive is too large when uncompressed (more than %1 bytes)")
                            .arg(limits.maxTotalUncompressed));
        }
        m_entries.append(std::move(e));
    }
    m_handle = std::move(handle);
    return true;
}

int ZipReader::indexOf(const QString& name) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name)
            return i;
    return -1;
}

std::optional<QByteArray> ZipReader::read(int index, EngineError* error, QByteArray reuse) const
{
    if (!m_handle || index < 0 || index >= m_entries.size()) {
        fail(error, ErrorCode::MissingPart, QStringLiteral("no such archive entry"));
        return std::nullopt;
    }
    const ZipEntryInfo& e = m_entries[index];
    if (e.method != ZIP_CM_STORE && e.method != ZIP_CM_DEFLATE) {
        fail(error, ErrorCode::ArchiveDamaged,
             QStringLiteral("entry %1 uses an unsupported compression method %2").arg(e.name).arg(e.method));
        return std::nullopt;
    }
    // Inflated whole from its stored bytes, into exactly the declared size.
    const std::optional<ZipRawEntry> raw = readRaw(index, error);
    if (!raw)
        return std::nullopt;
    QByteArray out = std::move(reuse);
    switch (inflateEntry(*raw, &out)) {
    case InflateResult::Done:
        return out;
    case InflateResult::Longer: // the sizes lie (a disguised bomb)
        fail(error, ErrorCode::ArchiveDamaged,
             QStringLiteral("entry %1 is longer than declared").arg(e.name));
        break;
    case InflateResult::Shorter:
        fail(error, ErrorCode::ArchiveDamaged,
             QStringLiteral("entry %1 is shorter than declared").arg(e.name));
        break;
    case InflateResult::Damaged:
    case InflateResult::Unsupported:
        fail(error, ErrorCode::ArchiveDamaged, QStringLiteral("entry %1 is damaged").arg(e.name));
        break;
    case InflateResult::BadChecksum:
        fail(error, ErrorCode::ArchiveDamaged, QStringLiteral("entry %1 fails its checksum").arg(e.name));
        break;
    }
    return std::nullopt;
}

std::optional<ZipRawEntry> ZipReader::readRaw(int index, EngineError* error) const
{
    if (!m_handle || index < 0 || index >= m_entries.size()) {
        fail(error, ErrorCode::MissingPart, QStringLiteral("no such archive entry"));
        return std::nullopt;
    }
    const ZipEntryInfo& e = m_entries[index];
    std::lock_guard<std::mutex> guard(m_handle->lock);
    zip_file_t* f = zip_fopen_index(m_handle->archive, zip_uint64_t(index), ZIP_FL_COMPRESSED);
    if (!f) {
        fail(error, ErrorCode::ArchiveDamaged,
             QStringLiteral("cannot open entry %1: %2")
                 .arg(e.name, QString::fromUtf8(zip_strerror(m_handle->archive))));
        return std::nullopt;
    }
    ZipRawEntry raw;
    raw.method = e.method;
    raw.crc = e.crc;
    raw.size = e.size;
    raw.data = QByteArray(qsizetype(e.compressedSize), Qt::Uninitialized);
    qint64 got = 0;
    while (got < e.compressedSize) {
        const zip_int64_t n = zip_fread(f, raw.data.data() + got, zip_uint64_t(e.compressedSize - got));
        if (n <= 0)
            break;
        got += n;
    }
    zip_fclose(f);
    if (got != e.compressedSize) {
        fail(error, ErrorCode::ArchiveDamaged, QStringLiteral("entry %1 is truncated").arg(e.name));
        return std::nullopt;
    }
    return raw;
}

void ZipWriter::addEntry(const QByteArray& name, bool utf8, const QByteArray& data, int method, quint32 crc,
                         qint64 size, const QDateTime& modified)
{
    if (!m_error.isEmpty())
        return;
    if (m_central.size() >= 0xffff || size > 0xfffffffeLL || data.size() > 0xfffffffeLL
        || m_out.size() + data.size() > 0xfffffffeLL || name.size() > 0xffff) {
        m_error = QStringLiteral("archive would be too large (entry %1)").arg(QString::fromUtf8(name));
        return;
    }
    if (!m_now.isValid())
        m_now = QDateTime::currentDateTime();
    quint16 t, d;
    dosTime(modified.isValid() ? modified : m_now, &t, &d);
    const quint16 flags = utf8 ? 0x0800 : 0;
    const quint32 offset = quint32(m_out.size());

    putU32(m_out, 0x04034b50);
    putU16(m_out, 20);
    putU16(m_out, flags);
    putU16(m_out, quint16(method));
    putU16(m_out, t);
    putU16(m_out, d);
    putU32(m_out, crc);
    putU32(m_out, quint32(data.size()));
    putU32(m_out, quint32(size));
    putU16(m_out, quint16(name.size()));
    putU16(m_out, 0);
    m_out.append(name);
    m_out.append(data);

    QByteArray c;
    c.reserve(46 + name.size());
    putU32(c, 0x02014b50);
    // Made by version 2.0; the host is NTFS for a name in UTF-8. Readers that go by
    // the host (Info-ZIP's unzip among them) read a FAT entry's name in the old DOS
    // code page even when the UTF-8 flag is set, which garbles Chinese file names.
    // The attributes mean the same on both hosts.
    putU16(c, utf8 ? quint16((11 << 8) | 20) : quint16(20));
    putU16(c, 20);
    putU16(c, flags);
    putU16(c, quint16(method));
    putU16(c, t);
    putU16(c, d);
    putU32(c, crc);
    putU32(c, quint32(data.size()));
    putU32(c, quint32(size));
    putU16(c, quint16(name.size()));
    putU16(c, 0);
    putU16(c, 0);
    putU16(c, 0);
    putU16(c, 0);
    putU32(c, name.endsWith('/') ? 0x10 : 0);
    putU32(c, offset);
    c.append(name);
    m_central.append(c);
}

void ZipWriter::addFile(const QString& name, const QByteArray& data, Method method, int level,
                        const QDateTime& modified)
{
    const QByteArray n = name.toUtf8();
    if (method == Stored || data.isEmpty()) {
        addEntry(n, !isAscii(n), data, Stored, zipCrc32(data), data.size(), modified);
        return;
    }
    const std::optional<ZipRawEntry> raw = deflateEntry(data, level);
    if (!raw) {
        m_error = QStringLiteral("cannot compress %1").arg(name);
        return;
    }
    addEntry(n, !isAscii(n), raw->data, Deflated, raw->crc, data.size(), modified);
}

std::optional<ZipRawEntry> deflateEntry(const QByteArray& data, int level)
{
    level = qBound(1, level, 9);
    libdeflate_compressor* c = compressors().take(level);
    if (!c)
        return std::nullopt;
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, size_t(data.size()))), Qt::Uninitialized);
    const size_t made = libdeflate_deflate_compress(c, data.constData(), size_t(data.size()), out.data(),
                                                    size_t(out.size()));
    compressors().put(level, c);
    if (made == 0)
        return std::nullopt;
    out.truncate(qsizetype(made));
    out.squeeze();
    ZipRawEntry entry;
    entry.data = std::move(out);
    entry.method = 8;
    entry.crc = zipCrc32(data);
    entry.size = data.size();
    return entry;
}

void ZipWriter::reserve(qint64 bytes, bool close)
{
    if (bytes > m_out.capacity() && bytes < 0xfffffffeLL) {
        m_out.reserve(qsizetype(bytes));
#ifdef __linux__
        // An archive of megabytes is written front to back into fresh memory:
        // huge pages spare one page fault per 4 KiB (only whole 2 MiB pages
        // inside the buffer are asked for, so nothing beyond it is touched).
        constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
        const auto begin = reinterpret_cast<std::uintptr_t>(m_out.data());
        const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
        const std::uintptr_t last = (begin + std::uintptr_t(m_out.capacity())) & ~(huge - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        // An estimate close to the size: its pages are made in one call rather
        // than one fault at a time (a loose upper bound is left untouched).
        constexpr std::uintptr_t page = 4096;
        const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t to = (begin + std::uintptr_t(m_out.capacity())) & ~(page - 1);
        if (close && to > from)
            madvise(reinterpret_cast<void*>(from), to - from, 23 /* MADV_POPULATE_WRITE */);
#endif
    }
}

void ZipWriter::addRaw(const QString& name, const ZipRawEntry& raw, const QDateTime& modified)
{
    const QByteArray n = name.toUtf8();
    addEntry(n, !isAscii(n), raw.data, raw.method, raw.crc, raw.size, modified);
}

void ZipWriter::addDirectory(const QString& name, const QDateTime& modified)
{
    QByteArray n = name.toUtf8();
    if (!n.endsWith('/'))
        n.append('/');
    addEntry(n, !isAscii(n), QByteArray(), Stored, 0, 0, modified);
}

std::optional<QByteArray> ZipWriter::finish(EngineError* error)
{
    if (!m_error.isEmpty()) {
        fail(error,
             m_error.startsWith(QLatin1String("cannot compress")) ? ErrorCode::WriteFailed
                                                                  : ErrorCode::ArchiveTooLarge,
             m_error);
        return std::nullopt;
    }
    const quint32 cdOffset = quint32(m_out.size());
    qint64 cdSize = 0;
    for (const QByteArray& c : std::as_const(m_central)) {
        m_out.append(c);
        cdSize += c.size();
    }
    if (m_out.size() > 0xfffffffeLL) {
        fail(error, ErrorCode::ArchiveTooLarge, QStringLiteral("archive would be too large"));
        return std::nullopt;
    }
    putU32(m_out, 0x06054b50);
    putU16(m_out, 0);
    putU16(m_out, 0);
    putU16(m_out, quint16(m_central.size()));
    putU16(m_out, quint16(m_central.size()));
    putU32(m_out, quint32(cdSize));
    putU32(m_out, cdOffset);
    putU16(m_out, 0);
    QByteArray result = std::move(m_out);
    m_out = QByteArray();
    m_central.clear();
    return result;
}

// ---------------------------------------------------------------- text-only callers

namespace {
template <typename Call>
auto withText(QString* error, Call call)
{
    EngineError e;
    auto result = call(error ? &e : nullptr);
    if (!result && error)
        *error = e.detail;
    return result;
}
} // namespace

bool ZipReader::open(const QByteArray& bytes, QString* error, const ZipLimits& limits)
{
    return withText(error, [&](EngineError* e) { return open(bytes, e, limits); });
}

std::optional<QByteArray> ZipReader::read(int index, QString* error) const
{
    return withText(error, [&](EngineError* e) { return read(index, e); });
}

std::optional<ZipRawEntry> ZipReader::readRaw(int index, QString* error) const
{
    return withText(error, [&](EngineError* e) { return readRaw(index, e); });
}

std::optional<QByteArray> ZipWriter::finish(QString* error)
{
    return withText(error, [&](EngineError* e) { return finish(e); });
}

} // namespace ooxml
