#include "package/SplicingDeflater.h"

#include <zlib.h>

#include <algorithm>

namespace ooxml {

struct SplicingDeflater::Stream {
    z_stream zs{};
};

SplicingDeflater::SplicingDeflater(int level)
    : m_level(level)
    , m_crc(quint32(crc32(0L, Z_NULL, 0)))
{
}

SplicingDeflater::~SplicingDeflater()
{
    if (m_zs)
        deflateEnd(&m_zs->zs);
    delete m_zs;
}

bool SplicingDeflater::start()
{
    if (m_zs)
        return true;
    m_zs = new Stream;
    if (deflateInit2(&m_zs->zs, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete m_zs;
        m_zs = nullptr;
        m_ok = false;
        return false;
    }
    return true;
}

void SplicingDeflater::append(const char* data, size_t size)
{
    m_buffer.append(data, size);
    m_pending = true;
    if (m_buffer.size() >= (1u << 16))
        drain(Z_NO_FLUSH);
}

void SplicingDeflater::splice(const DeflatedPiece& piece)
{
    if (m_pending)
        drain(Z_FULL_FLUSH);
    m_out.append(piece.deflated);
    m_crc = quint32(crc32_combine(m_crc, piece.crc, z_off_t(piece.size)));
    m_size += piece.size;
    m_ended = piece.end == DeflatedPiece::Final;
}

void SplicingDeflater::appendStored(const char* data, size_t size)
{
    if (m_pending)
        drain(Z_FULL_FLUSH);
    m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(size)));
    m_size += qint64(size);
    size_t at = 0;
    do {
        const quint16 len = quint16(std::min<size_t>(size - at, 65535));
        const char head[5] = {0, char(len & 0xff), char(len >> 8), char(~len & 0xff),
                              char((~len >> 8) & 0xff)};
        m_out.append(head, 5);
        m_out.append(data + at, len);
        at += len;
    } while (at < size);
}

void SplicingDeflater::drain(int flush)
{
    if (!m_ok || !start())
        return;
    z_stream& zs = m_zs->zs;
    m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(m_buffer.data()), uInt(m_buffer.size())));
    m_size += qint64(m_buffer.size());
    zs.next_in = reinterpret_cast<Bytef*>(m_buffer.data());
    zs.avail_in = uInt(m_buffer.size());
    char chunk[1 << 14];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) {
            m_ok = false;
            return;
        }
        m_out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    m_buffer.clear();
    if (flush != Z_NO_FLUSH)
        m_pending = false;
}

DeflatedPiece SplicingDeflater::take(DeflatedPiece::End end)
{
    if (end == DeflatedPiece::Final) {
        if (!m_ended)
            drain(Z_FINISH);
    } else if (m_pending || !m_zs) {
        drain(Z_FULL_FLUSH);
    }
    DeflatedPiece piece{std::move(m_out), m_crc, m_size, end};
    m_out = QByteArray();
    m_crc = quint32(crc32(0L, Z_NULL, 0));
    m_size = 0;
    m_pending = false;
    m_ended = false;
    if (m_zs && m_ok && deflateReset(&m_zs->zs) != Z_OK)
        m_ok = false;
    return piece;
}

std::optional<ZipRawEntry> SplicingDeflater::finish()
{
    DeflatedPiece piece = take(DeflatedPiece::Final);
    if (!m_ok)
        return std::nullopt;
    ZipRawEntry entry;
    entry.data = std::move(piece.deflated);
    entry.method = 8;
    entry.crc = piece.crc;
    entry.size = piece.size;
    return entry;
}

void inflatePiece(const DeflatedPiece& piece, std::string& out)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.deflated.constData()));
    zs.avail_in = uInt(piece.deflated.size());
    char chunk[1 << 14];
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - zs.avail_out);
        if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0))
            break;
    }
    inflateEnd(&zs);
}

} // namespace ooxml
