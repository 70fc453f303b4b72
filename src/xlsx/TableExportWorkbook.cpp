#include "TableExportWorkbook.h"

#include "package/Zip.h"

#include <QHash>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

QByteArray contentTypesXml()
{
    return QByteArray(kXmlHead)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "</Types>";
}

QByteArray packageRelsXml()
{
    return QByteArray(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/>"
          "</Relationships>";
}

QByteArray workbookXml()
{
    return QByteArray(kXmlHead)
        + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
          "</workbook>";
}

QByteArray workbookRelsXml()
{
    return QByteArray(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>"
          "</Relationships>";
}

// The smallest style table spreadsheet programs accept without repairing the file.
QByteArray stylesXml()
{
    return QByteArray(kXmlHead)
        + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
          "</font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
          "</cellStyleXfs>"
          "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
          "xfId=\"0\"/></cellXfs>"
          "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
          "</cellStyles>"
          "</styleSheet>";
}

// "A", "B", ..., "Z", "AA", ... for the 0-based column.
QByteArray columnLetters(qsizetype column)
{
    QByteArray letters;
    qsizetype n = column + 1;
    while (n > 0) {
        const qsizetype rest = (n - 1) % 26;
        letters.prepend(char('A' + rest));
        n = (n - 1) / 26;
    }
    return letters;
}

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The sheet XML of a big table runs to tens of megabytes. It is written through
// a raw pointer into a small buffer that is deflated whenever it fills, so the
// whole text never sits in memory and the buffer stays in the cache.
class SheetBuffer {
public:
    explicit SheetBuffer(int level)
    {
        m_bytes.resize(kChunk);
        m_p = m_bytes.data();
        m_compressed.reserve(kChunk);
        std::memset(&m_zs, 0, sizeof m_zs);
        m_ok = deflateInit2(&m_zs, std::clamp(level, 1, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
            == Z_OK;
    }
    ~SheetBuffer() { deflateEnd(&m_zs); }
    SheetBuffer(const SheetBuffer&) = delete;
    SheetBuffer& operator=(const SheetBuffer&) = delete;

    // Makes room for at least n more bytes.
    void ensure(qsizetype n)
    {
        if (m_bytes.size() - (m_p - m_bytes.data()) >= n)
            return;
        deflateChunk(Z_NO_FLUSH);
        if (m_bytes.size() < n) {
            m_bytes.resize(n);
            m_p = m_bytes.data();
        }
    }
    void put(char c) { *m_p++ = c; }
    template <qsizetype N>
    void put(const char (&literal)[N])
    {
        std::memcpy(m_p, literal, N - 1);
        m_p += N - 1;
    }
    void put(const QByteArray& bytes)
    {
        std::memcpy(m_p, bytes.constData(), size_t(bytes.size()));
        m_p += bytes.size();
    }
    void putNumber(qsizetype n) { m_p = std::to_chars(m_p, m_p + 24, n).ptr; }
    void putDouble(double v) { m_p = std::to_chars(m_p, m_p + 32, v).ptr; }
    void putEscapedCode(char16_t code)
    {
        static const char digits[] = "0123456789ABCDEF";
        put("_x");
        put(digits[(code >> 12) & 0xF]);
        put(digits[(code >> 8) & 0xF]);
        put(digits[(code >> 4) & 0xF]);
        put(digits[code & 0xF]);
        put('_');
    }

    // Appends a whole literal, making room first.
    template <qsizetype N>
    void add(const char (&literal)[N])
    {
        ensure(N);
        put(literal);
    }

    // The deflated sheet; nothing when compression failed.
    std::optional<ooxml::ZipRawEntry> finish()
    {
        deflateChunk(Z_FINISH);
        if (!m_ok)
            return std::nullopt;
        ooxml::ZipRawEntry entry;
        entry.data = std::move(m_compressed);
        entry.method = 8;
        entry.crc = m_crc;
        entry.size = m_size;
        return entry;
    }

private:
    static constexpr qsizetype kChunk = qsizetype(1) << 19;

    void deflateChunk(int flush)
    {
        const qsizetype used = m_p - m_bytes.data();
        m_p = m_bytes.data();
        if (!m_ok)
            return;
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(m_bytes.constData()), uInt(used)));
        m_size += used;
        m_zs.next_in = reinterpret_cast<Bytef*>(m_bytes.data());
        m_zs.avail_in = uInt(used);
        int rc = Z_OK;
        do {
            const qsizetype before = m_compressed.size();
            const qsizetype room = std::max<qsizetype>(used / 2, 1 << 16);
            m_compressed.resize(before + room);
            m_zs.next_out = reinterpret_cast<Bytef*>(m_compressed.data() + before);
            m_zs.avail_out = uInt(room);
            rc = deflate(&m_zs, flush);
            m_compressed.resize(before + room - qsizetype(m_zs.avail_out));
            if (rc == Z_STREAM_ERROR) {
                m_ok = false;
                return;
            }
        } while (m_zs.avail_in > 0 || (flush == Z_FINISH && rc != Z_STREAM_END) || m_zs.avail_out == 0);
    }

    QByteArray m_bytes;
    char* m_p = nullptr;
    z_stream m_zs;
    bool m_ok = false;
    QByteArray m_compressed;
    quint32 m_crc = 0;
    qint64 m_size = 0;
};

// The most bytes one UTF-16 unit of cell text can take (an escape _xHHHH_).
constexpr qsizetype kMaxBytesPerUnit = 7;
// Room for a cell's markup around its text.
constexpr qsizetype kCellMarkup = 96;

// Text as the content of a <t> element, in UTF-8. Characters XML cannot carry
// (most control characters) are written the spreadsheet way, _xHHHH_; an
// underscore that would read as the start of such a sequence is escaped the
// same way so that the text comes back unchanged. A carriage return is written
// as a reference, since XML readers turn a literal one into a line feed.
// The caller has made room for kMaxBytesPerUnit bytes per unit.
void putCellText(SheetBuffer& out, const QString& text)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = p->unicode();
        if (u < 0x80) {
            switch (u) {
            case '&':
                out.put("&amp;");
                break;
            case '<':
                out.put("&lt;");
                break;
            case '>':
                out.put("&gt;");
                break;
            case '\r':
                out.put("&#13;");
                break;
            case '\t':
            case '\n':
                out.put(char(u));
                break;
            case '_':
                if (end - p >= 7 && (p[1] == QLatin1Char('x') || p[1] == QLatin1Char('X')) && isHex(p[2])
                    && isHex(p[3]) && isHex(p[4]) && isHex(p[5]) && p[6] == QLatin1Char('_'))
                    out.putEscapedCode(u);
                else
                    out.put('_');
                break;
            default:
                if (u < 0x20)
                    out.putEscapedCode(u);
                else
                    out.put(char(u));
            }
        } else if (u < 0x800) {
            out.put(char(0xC0 | (u >> 6)));
            out.put(char(0x80 | (u & 0x3F)));
        } else if (QChar::isHighSurrogate(u) && end - p >= 2 && p[1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(u, p[1].unicode());
            ++p;
            out.put(char(0xF0 | (cp >> 18)));
            out.put(char(0x80 | ((cp >> 12) & 0x3F)));
            out.put(char(0x80 | ((cp >> 6) & 0x3F)));
            out.put(char(0x80 | (cp & 0x3F)));
        } else if (QChar::isSurrogate(u)) {
            out.put("\xEF\xBF\xBD"); // a lone half of a pair: U+FFFD
        } else if (u == 0xFFFE || u == 0xFFFF) {
            out.putEscapedCode(u);
        } else {
            out.put(char(0xE0 | (u >> 12)));
            out.put(char(0x80 | ((u >> 6) & 0x3F)));
            out.put(char(0x80 | (u & 0x3F)));
        }
    }
}

bool needsPreserve(const QString& text)
{
    auto edge = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r');
    };
    return !text.isEmpty() && (edge(text.front()) || edge(text.back()));
}

void putCellStart(SheetBuffer& out, const QByteArray& column, const QByteArray& rowNumber)
{
    out.put("<c r=\"");
    out.put(column);
    out.put(rowNumber);
    out.put('"');
}

void putTextCell(SheetBuffer& out, const QByteArray& column, const QByteArray& rowNumber, const QString& text)
{
    out.ensure(kCellMarkup + text.size() * kMaxBytesPerUnit);
    putCellStart(out, column, rowNumber);
    if (text.isEmpty()) {
        out.put(" t=\"inlineStr\"><is><t/></is></c>");
        return;
    }
    if (needsPreserve(text))
        out.put(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    else
        out.put(" t=\"inlineStr\"><is><t>");
    putCellText(out, text);
    out.put("</t></is></c>");
}

void putNumberCell(SheetBuffer& out, const QByteArray& column, const QByteArray& rowNumber, double value)
{
    out.ensure(kCellMarkup);
    putCellStart(out, column, rowNumber);
    out.put("><v>");
    // Shortest text that reads back to the same double.
    out.putDouble(value == 0 ? 0.0 : value);
    out.put("</v></c>");
}

} // namespace

std::optional<QByteArray> buildTableWorkbook(const QList<ExportRow>& rows, ExportFailure* failure,
                                             int deflateLevel)
{
    auto fail = [&](ExportFailure why) -> std::optional<QByteArray> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (failure)
        *failure = ExportFailure::None;

    // Column of every field name, in order of first appearance.
    QList<QString> columns;
    QHash<QString, qsizetype> columnOf;
    for (const ExportRow& row : rows)
        for (qsizetype k = 0; k < row.size(); ++k) {
            const ExportField& field = row[k];
            const bool known = (k < columns.size() && columns[k] == field.name)
                || columnOf.contains(field.name);
            if (!known) {
                if (field.name.size() > kMaxCellTextLength)
                    return fail(ExportFailure::TextTooLong);
                columnOf.insert(field.name, columns.size());
                columns.append(field.name);
            }
            if (const QString* text = std::get_if<QString>(&field.value)) {
                if (text->size() > kMaxCellTextLength)
                    return fail(ExportFailure::TextTooLong);
            }
        }
    if (columns.size() > kMaxSheetColumns)
        return fail(ExportFailure::TooManyColumns);
    if (!rows.isEmpty() && rows.size() + 1 > kMaxSheetRows)
        return fail(ExportFailure::TooManyRows);

    QList<QByteArray> letters;
    letters.reserve(columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c)
        letters.append(columnLetters(c));

    SheetBuffer sheet(deflateLevel);
    sheet.add(kXmlHead);
    sheet.add("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    if (rows.isEmpty()) {
        sheet.add("<sheetData/>");
    } else {
        sheet.add("<dimension ref=\"A1:");
        sheet.ensure(64);
        sheet.put(letters.isEmpty() ? QByteArray("A") : letters.last());
        sheet.putNumber(rows.size() + 1);
        sheet.put("\"/><sheetData>");

        sheet.add("<row r=\"1\">");
        const QByteArray one("1");
        for (qsizetype c = 0; c < columns.size(); ++c)
            putTextCell(sheet, letters[c], one, columns[c]);
        sheet.add("</row>");

        // A row's fields may come in any order; cells must go left to right.
        std::vector<const ExportValue*> cells(size_t(columns.size()), nullptr);
        QByteArray rowNumber;
        rowNumber.reserve(16);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            std::fill(cells.begin(), cells.end(), nullptr);
            const ExportRow& row = rows[r];
            for (qsizetype k = 0; k < row.size(); ++k) {
                // Fields mostly come in column order; look the name up otherwise.
                const ExportField& field = row[k];
                const qsizetype c = k < columns.size() && columns[k] == field.name
                    ? k
                    : columnOf.value(field.name);
                cells[size_t(c)] = &field.value;
            }
            rowNumber.resize(16);
            rowNumber.resize(std::to_chars(rowNumber.data(), rowNumber.data() + 16, r + 2).ptr
                             - rowNumber.data());
            sheet.ensure(64);
            sheet.put("<row r=\"");
            sheet.put(rowNumber);
            sheet.put("\">");
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const ExportValue* value = cells[size_t(c)];
                if (!value)
                    continue;
                if (const QString* text = std::get_if<QString>(value)) {
                    putTextCell(sheet, letters[c], rowNumber, *text);
                } else {
                    const std::optional<double>& number = std::get<std::optional<double>>(*value);
                    if (number && std::isfinite(*number))
                        putNumberCell(sheet, letters[c], rowNumber, *number);
                }
            }
            sheet.add("</row>");
        }
        sheet.add("</sheetData>");
    }
    sheet.add("</worksheet>");

    ooxml::ZipWriter zip;
    zip.addFile(QStringLiteral("[Content_Types].xml"), contentTypesXml());
    zip.addFile(QStringLiteral("_rels/.rels"), packageRelsXml());
    zip.addFile(QStringLiteral("xl/workbook.xml"), workbookXml());
    zip.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelsXml());
    zip.addFile(QStringLiteral("xl/styles.xml"), stylesXml());
    const std::optional<ooxml::ZipRawEntry> sheetEntry = sheet.finish();
    if (!sheetEntry)
        return fail(ExportFailure::Packing);
    zip.addRaw(QStringLiteral("xl/worksheets/sheet1.xml"), *sheetEntry);
    QString error;
    std::optional<QByteArray> archive = zip.finish(&error);
    if (!archive)
        return fail(ExportFailure::Packing);
    return archive;
}
