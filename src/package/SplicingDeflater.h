#pragma once

// Raw deflate cut into pieces that are put together again (spliced) into one
// stream as they are, so that text compressed once can be repeated or held
// compressed until it is written:
//
//   ooxml::SplicingDeflater d(6);
//   d.append(head, n);
//   ooxml::DeflatedPiece a = d.take(ooxml::DeflatedPiece::Open);   // ends on a full flush
//   ...
//   ooxml::SplicingDeflater out(6);
//   out.append(text, n);        // compressed here
//   out.splice(a);              // compressed elsewhere, copied as it is
//   out.appendStored(cell, n);  // not compressed at all
//   std::optional<ooxml::ZipRawEntry> entry = out.finish();
//
// An open piece starts and ends on a byte boundary and refers back to nothing
// before it (what a full flush of zlib ends), so it may follow any other piece;
// a final piece holds the stream's last block. The CRC and size of each piece's
// text travel with it, and combine into the entry's.

#include "package/Zip.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ooxml {

struct DeflatedPiece {
    enum End { Open, Final };
    QByteArray deflated; // raw deflate, spliced as it is
    quint32 crc = 0; // of the text
    qint64 size = 0; // of the text
    End end = Open;
};

class SplicingDeflater final {
public:
    explicit SplicingDeflater(int level);
    ~SplicingDeflater();
    SplicingDeflater(const SplicingDeflater&) = delete;
    SplicingDeflater& operator=(const SplicingDeflater&) = delete;

    // Text to compress; gathered and compressed 64 KiB at a time.
    void append(const char* data, size_t size);
    // A piece made by another deflater, after what came before is ended on a byte
    // boundary. Nothing may follow a final piece.
    void splice(const DeflatedPiece& piece);
    // Text written as stored (uncompressed) blocks, none of them final.
    void appendStored(const char* data, size_t size);
    // Room for about that many bytes of output.
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }

    // False once the compressor failed; what it made is then of no use.
    bool ok() const { return m_ok; }
    // Everything so far as one piece, ended as asked; the deflater is then empty.
    DeflatedPiece take(DeflatedPiece::End end);
    // The whole stream, ended by its last block, as a ZIP entry; nothing when the
    // compressor failed.
    std::optional<ZipRawEntry> finish();

private:
    bool start();
    void drain(int flush);

    struct Stream;
    Stream* m_zs = nullptr; // made at the first text to compress
    int m_level = 6;
    bool m_ok = true;
    bool m_ended = false; // a final block is written
    bool m_pending = false; // text compressed since the last flush
    quint32 m_crc = 0;
    qint64 m_size = 0;
    std::string m_buffer;
    QByteArray m_out;
};

// The text of a piece, appended to `out`.
void inflatePiece(const DeflatedPiece& piece, std::string& out);

} // namespace ooxml
