#include "TableExportWorkbook.h"

#include "ooxml/Zip.h"

#include <QHash>

#include <charconv>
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

void appendEscapedCode(QByteArray& out, char16_t code)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "_x";
    out += digits[(code >> 12) & 0xF];
    out += digits[(code >> 8) & 0xF];
    out += digits[(code >> 4) & 0xF];
    out += digits[code & 0xF];
    out += '_';
}

// Text as the content of a <t> element, in UTF-8. Characters XML cannot carry
// (most control characters) are written the spreadsheet way, _xHHHH_; an
// underscore that would read as the start of such a sequence is escaped the
// same way so that the text comes back unchanged. A carriage return is written
// as a reference, since XML readers turn a literal one into a line feed.
void appendCellText(QByteArray& out, const QString& text)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = p->unicode();
        if (u < 0x80) {
            switch (u) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
            case '\n':
                out += char(u);
                break;
            case '_':
                if (end - p >= 7 && (p[1] == QLatin1Char('x') || p[1] == QLatin1Char('X'))
                    && isHex(p[2]) && isHex(p[3]) && isHex(p[4]) && isHex(p[5])
                    && p[6] == QLatin1Char('_'))
                    appendEscapedCode(out, u);
                else
                    out += '_';
                break;
            default:
                if (u < 0x20)
                    appendEscapedCode(out, u);
                else
                    out += char(u);
            }
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && end - p >= 2 && p[1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(u, p[1].unicode());
            ++p;
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            out += "\xEF\xBF\xBD"; // a lone half of a pair: U+FFFD
        } else if (u == 0xFFFE || u == 0xFFFF) {
            appendEscapedCode(out, u);
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
}

bool needsPreserve(const QString& text)
{
    auto edge = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t')
                                     || c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    return !text.isEmpty() && (edge(text.front()) || edge(text.back()));
}

void appendNumber(QByteArray& out, qsizetype n)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr - buffer);
}

void appendCellStart(QByteArray& out, const QByteArray& column, const QByteArray& rowNumber)
{
    out += "<c r=\"";
    out += column;
    out += rowNumber;
    out += '"';
}

void appendTextCell(QByteArray& out, const QByteArray& column, const QByteArray& rowNumber,
                    const QString& text)
{
    appendCellStart(out, column, rowNumber);
    if (text.isEmpty()) {
        out += " t=\"inlineStr\"><is><t/></is></c>";
        return;
    }
    out += needsPreserve(text) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                               : " t=\"inlineStr\"><is><t>";
    appendCellText(out, text);
    out += "</t></is></c>";
}

void appendNumberCell(QByteArray& out, const QByteArray& column, const QByteArray& rowNumber,
                      double value)
{
    appendCellStart(out, column, rowNumber);
    out += "><v>";
    char buffer[32];
    // Shortest text that reads back to the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value);
    out.append(buffer, result.ptr - buffer);
    out += "</v></c>";
}

} // namespace

QList<QString> exportColumns(const QList<ExportRow>& rows)
{
    QList<QString> columns;
    QHash<QString, qsizetype> seen;
    for (const ExportRow& row : rows)
        for (const ExportField& field : row)
            if (!seen.contains(field.name)) {
                seen.insert(field.name, columns.size());
                columns.append(field.name);
            }
    return columns;
}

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
    qsizetype textBytes = 0;
    for (const ExportRow& row : rows)
        for (const ExportField& field : row) {
            if (!columnOf.contains(field.name)) {
                if (field.name.size() > kMaxCellTextLength)
                    return fail(ExportFailure::TextTooLong);
                columnOf.insert(field.name, columns.size());
                columns.append(field.name);
            }
            if (const QString* text = std::get_if<QString>(&field.value)) {
                if (text->size() > kMaxCellTextLength)
                    return fail(ExportFailure::TextTooLong);
                textBytes += text->size();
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

    QByteArray sheet;
    // About 40 bytes of markup per cell besides its text, which takes up to three
    // bytes per character.
    sheet.reserve(512 + textBytes * 2 + (rows.size() + 1) * columns.size() * 40);
    sheet += kXmlHead;
    sheet += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (rows.isEmpty()) {
        sheet += "<sheetData/>";
    } else {
        sheet += "<dimension ref=\"A1:";
        sheet += letters.isEmpty() ? QByteArray("A") : letters.last();
        appendNumber(sheet, rows.size() + 1);
        sheet += "\"/><sheetData>";

        sheet += "<row r=\"1\">";
        const QByteArray one("1");
        for (qsizetype c = 0; c < columns.size(); ++c)
            appendTextCell(sheet, letters[c], one, columns[c]);
        sheet += "</row>";

        // A row's fields may come in any order; cells must go left to right.
        std::vector<const ExportValue*> cells(size_t(columns.size()), nullptr);
        QByteArray rowNumber;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            std::fill(cells.begin(), cells.end(), nullptr);
            for (const ExportField& field : rows[r])
                cells[size_t(columnOf.value(field.name))] = &field.value;
            rowNumber.clear();
            appendNumber(rowNumber, r + 2);
            sheet += "<row r=\"";
            sheet += rowNumber;
            sheet += "\">";
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const ExportValue* value = cells[size_t(c)];
                if (!value)
                    continue;
                if (const QString* text = std::get_if<QString>(value)) {
                    appendTextCell(sheet, letters[c], rowNumber, *text);
                } else {
                    const std::optional<double>& number = std::get<std::optional<double>>(*value);
                    if (number && std::isfinite(*number))
                        appendNumberCell(sheet, letters[c], rowNumber, *number);
                }
            }
            sheet += "</row>";
        }
        sheet += "</sheetData>";
    }
    sheet += "</worksheet>";

    ooxml::ZipWriter zip;
    zip.addFile(QStringLiteral("[Content_Types].xml"), contentTypesXml());
    zip.addFile(QStringLiteral("_rels/.rels"), packageRelsXml());
    zip.addFile(QStringLiteral("xl/workbook.xml"), workbookXml());
    zip.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelsXml());
    zip.addFile(QStringLiteral("xl/styles.xml"), stylesXml());
    zip.addFile(QStringLiteral("xl/worksheets/sheet1.xml"), sheet, ooxml::ZipWriter::Deflated,
                deflateLevel);
    QString error;
    std::optional<QByteArray> archive = zip.finish(&error);
    if (!archive)
        return fail(ExportFailure::Packing);
    return archive;
}
