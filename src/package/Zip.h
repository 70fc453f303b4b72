#pragma once

// ZIP archives in memory, for .xlsx / .docx packages and the archives the pages save.
//
// Reading (libzip underneath):
//   ooxml::ZipReader zip;
//   ooxml::EngineError error;
//   if (!zip.open(bytes, &error)) ...            // bounds checked here, see ZipLimits
//   for (const ooxml::ZipEntryInfo& e : zip.entries()) ...   // archive order, UTF-8 names
//   std::optional<QByteArray> xml = zip.read(zip.indexOf(u"xl/workbook.xml"_qs), &error);
//   std::optional<ooxml::ZipRawEntry> raw = zip.readRaw(i, &error);  // still compressed
//
// Writing (own writer, so compressed bytes of an unchanged entry can be copied as
// they are):
//   ooxml::ZipWriter out;
//   out.addFile(u"a.xml"_qs, data);                          // deflate, level 6
//   out.addFile(u"表.xlsx"_qs, data, ooxml::ZipWriter::Stored);
//   out.addRaw(u"xl/media/image1.png"_qs, *raw);            // no inflate/deflate
//   std::optional<QByteArray> archive = out.finish(&error);
//
// Failure is a value: a bool or an empty optional plus an EngineError (NotZip,
// OldFormatXls, Encrypted, ArchiveTooLarge, ArchiveDamaged, ...). Hostile
// input (huge declared or actual sizes, absurd entry counts, sizes that lie, broken
// archives) ends in an error, never in a crash, a hang or unbounded memory.

#include "package/EngineError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ooxml {

// What an archive may claim before it is refused. Legit office files stay far below.
struct ZipLimits {
    qint64 maxEntries = 65536;
    qint64 maxTotalUncompressed = qint64(1) << 30; // 1 GiB for all entries together
    qint64 maxEntryUncompressed = qint64(512) << 20;
    // Compression ratio above which a large entry is taken for a bomb. Parts of real
    // workbooks over 100 KiB stay below about 60:1; bombs reach 400:1 and more.
    double maxRatio = 200.0;
    qint64 ratioCheckAbove = qint64(4) << 20; // small entries may compress as they like
};

struct ZipEntryInfo {
    QString name; // UTF-8 decoded
    int method = 0; // 0 stored, 8 deflate, others refused on read
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0; // uncompressed, as declared
    QDateTime modified;
    bool isDirectory() const { return name.endsWith(QLatin1Char('/')); }
};

// An entry's bytes exactly as stored in the archive.
struct ZipRawEntry {
    QByteArray data; // compressed bytes (or the plain bytes when method is 0)
    int method = 0;
    quint32 crc = 0;
    qint64 size = 0; // uncompressed size
};

class ZipReader final {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive held in memory; the bytes are shared, not copied.
    // Bytes that are an old binary workbook or an encrypted Office file are told
    // apart from other non-archives (OldFormatXls, Encrypted, NotZip).
    bool open(const QByteArray& bytes, EngineError* error, const ZipLimits& limits = {});

    const QList<ZipEntryInfo>& entries() const { return m_entries; }
    int indexOf(const QString& name) const; // -1 when absent

    // The entry inflated; refuses entries whose data exceeds the declared size.
    // The text may be written into the memory of `reuse` (see inflateEntry).
    std::optional<QByteArray> read(int index, EngineError* error, QByteArray reuse = {}) const;
    // The entry's stored bytes, for copying into another archive unchanged.
    std::optional<ZipRawEntry> readRaw(int index, EngineError* error) const;

    // The same for callers that only keep the detail text (not converted yet).
    bool open(const QByteArray& bytes, QString* error, const ZipLimits& limits = {});
    std::optional<QByteArray> read(int index, QString* error) const;
    std::optional<ZipRawEntry> readRaw(int index, QString* error) const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    QByteArray m_bytes;
    QList<ZipEntryInfo> m_entries;
};

class ZipWriter final {
public:
    enum Method { Stored = 0, Deflated = 8 };

    // Entries are written in the order added. A name with a non-ASCII character gets
    // the UTF-8 flag (bit 11); plain ASCII names do not. An invalid time means now.
    void addFile(const QString& name, const QByteArray& data, Method method = Deflated, int level = 6,
                 const QDateTime& modified = {});
    void addRaw(const QString& name, const ZipRawEntry& raw, const QDateTime& modified = {});
    void addDirectory(const QString& name, const QDateTime& modified = {});

    int count() const { return int(m_central.size()); }
    // Room for an archive of about that many bytes, so it is not moved while it
    // grows (an estimate above the real size costs only address space). With
    // `close` (an estimate within a few percent), the memory is made at once.
    void reserve(qint64 bytes, bool close = false);
    // The finished archive; empty optional with an error when an entry was too large
    // for a plain (non-ZIP64) archive.
    std::optional<QByteArray> finish(EngineError* error = nullptr);
    std::optional<QByteArray> finish(QString* error); // detail text only

private:
    void addEntry(const QByteArray& name, bool utf8, const QByteArray& data, int method, quint32 crc,
                  qint64 size, const QDateTime& modified);

    QByteArray m_out;
    QList<QByteArray> m_central;
    QString m_error;
    QDateTime m_now;
};

quint32 zipCrc32(const QByteArray& data);
quint32 zipCrc32(const char* data, qint64 size, quint32 crc = 0); // continues `crc`

// `data` deflated as ZipWriter::addFile deflates an entry (the same bytes), for
// compressing entries ahead, on other threads; nothing when the compressor fails.
// Entries are compressed whole (libdeflate): levels 1 to 9 as zlib counts them,
// each giving a little smaller output than zlib's at that level.
std::optional<ZipRawEntry> deflateEntry(const QByteArray& data, int level);

// What inflating an entry whole met.
enum class InflateResult {
    Done, // exactly `raw.size` bytes with the checksum `raw.crc`
    Longer, // the data holds more than the declared size (a disguised bomb)
    Shorter, // the data ends before the declared size
    Damaged, // not a valid deflate stream
    BadChecksum,
    Unsupported, // a compression method other than stored or deflated
};
// The text of an entry given as stored in the archive, into a buffer of exactly
// the declared size (memory in proportion to what the entry says, which the
// reader's limits bound), never written past it. When `*out` holds memory of its
// own (not shared) with room for that size, the text is written there: a run of
// large entries then reuses pages it has touched already.
InflateResult inflateEntry(const ZipRawEntry& raw, QByteArray* out);

} // namespace ooxml
