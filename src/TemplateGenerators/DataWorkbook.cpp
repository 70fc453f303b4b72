#include "DataWorkbook.h"

#include "xlsx/CellPicture.h"
#include "xlsx/NumberFormat.h"
#include "xlsx/Workbook.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>

using ooxml::CellValue;
using ooxml::DocumentRecord;
using ooxml::DocumentValue;

QStringList uniqueTitles(const QStringList& shown)
{
    QStringList titles;
    QSet<QString> used;
    QHash<QString, int> repeats; // title -> next number to try
    for (const QString& s : shown) {
        const QString base = s.isEmpty() ? QStringLiteral("__EMPTY") : s;
        QString name = base;
        if (used.contains(base)) {
            int& n = repeats[base];
            do
                name = base + QLatin1Char('_') + QString::number(++n);
            while (used.contains(name));
        }
        used.insert(name);
        titles.append(name);
    }
    return titles;
}

void setNextFlags(QList<DocumentRecord>& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].insert_or_assign(nextFieldName(), DocumentValue(i + 1 < rows.size()));
}

namespace {

QString pad2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString fallbackDateText(const QDateTime& when)
{
    const QTime t = when.time();
    QString s = when.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (t.hour() || t.minute() || t.second())
        s += QLatin1Char(' ') + pad2(t.hour()) + QLatin1Char(':') + pad2(t.minute());
    return s;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char16_t* const kChineseDays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// The first section of a number format, without [colour] and [$-locale] brackets;
// empty when the code holds elapsed time ([h], [mm], [ss]), which is no date.
std::optional<QString> firstDateSection(const QString& code)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            out += c;
            if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            out += c;
        } else if (c == QLatin1Char('\\') && i + 1 < code.size()) {
            out += c;
            out += code[++i];
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty()
                && (inner[0] == QLatin1Char('h') || inner[0] == QLatin1Char('m')
                    || inner[0] == QLatin1Char('s')))
                return std::nullopt;
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

// Renders a date code token by token; nothing when a token is not understood.
std::optional<QString> renderDateCode(const QDateTime& when, const QString& code)
{
    const std::optional<QString> section = firstDateSection(code);
    if (!section || section->trimmed().isEmpty())
        return std::nullopt;
    const QString f = *section;
    const QDate d = when.date();
    const QTime t = when.time();
    const bool twelveHour = f.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive)
        || f.contains(QLatin1String("A/P"), Qt::CaseInsensitive) || f.contains(u"上午/下午");

    struct Token {
        QChar kind; // y m d h s, 'M' minutes, 'L' literal, 'P' am/pm
        int count;
        QString text;
    };
    QList<Token> tokens;
    for (int i = 0; i < f.size();) {
        const QChar c = f[i];
        const QChar lower = c.toLower();
        if (c == QLatin1Char('"')) {
            const int close = f.indexOf(QLatin1Char('"'), i + 1);
            const int end = close < 0 ? f.size() : close;
            tokens.append({QLatin1Char('L'), 0, f.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < f.size())
                tokens.append({QLatin1Char('L'), 0, QString(f[i + 1])});
            i += 2;
        } else if (c == QLatin1Char('_')) {
            tokens.append({QLatin1Char('L'), 0, QStringLiteral(" ")});
            i += 2;
        } else if (c == QLatin1Char('*')) {
            i += 2;
        } else if (c == QLatin1Char('@')) {
            ++i;
        } else if (f.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.append({QLatin1Char('P'), 0, t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM")});
            i += 5;
        } else if (f.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            tokens.append({QLatin1Char('P'), 0, t.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P")});
            i += 3;
        } else if (f.mid(i, 5) == u"上午/下午") {
            tokens.append(
                {QLatin1Char('P'), 0, t.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午")});
            i += 5;
        } else if (lower == QLatin1Char('y') || lower == QLatin1Char('m') || lower == QLatin1Char('d')
                   || lower == QLatin1Char('h') || lower == QLatin1Char('s') || lower == QLatin1Char('a')
                   || lower == QLatin1Char('e')) {
            int n = 1;
            while (i + n < f.size() && f[i + n].toLower() == lower)
                ++n;
            tokens.append({lower, n, QString()});
            i += n;
        } else if (c.isLetter() && c.unicode() < 128) {
            return std::nullopt; // a code letter this renderer does not know
        } else if (c == QLatin1Char('0') && !tokens.isEmpty() && tokens.last().text == QLatin1String(".")) {
            return std::nullopt; // fractions of a second
        } else {
            tokens.append({QLatin1Char('L'), 0, QString(c)});
            ++i;
        }
    }
    // "m" next to hours or seconds means minutes.
    for (int k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != QLatin1Char('m') || tokens[k].count > 2)
            continue;
        auto neighbour = [&](int step) -> QChar {
            for (int j = k + step; j >= 0 && j < tokens.size(); j += step)
                if (tokens[j].kind != QLatin1Char('L'))
                    return tokens[j].kind;
            return QChar();
        };
        if (neighbour(-1) == QLatin1Char('h') || neighbour(1) == QLatin1Char('s'))
            tokens[k].kind = QLatin1Char('M');
    }
    QString out;
    bool hasField = false;
    for (const Token& tk : tokens) {
        const char k = char(tk.kind.unicode());
        if (k != 'L' && k != 'P')
            hasField = true;
        switch (k) {
        case 'L':
        case 'P':
            out += tk.text;
            break;
        case 'y':
        case 'e':
            out += tk.count <= 2 && k == 'y' ? pad2(d.year() % 100) : QString::number(d.year());
            break;
        case 'm':
            if (tk.count == 1)
                out += QString::number(d.month());
            else if (tk.count == 2)
                out += pad2(d.month());
            else if (tk.count == 3)
                out += QString::fromLatin1(kMonths[d.month() - 1]).left(3);
            else if (tk.count == 5)
                out += QString::fromLatin1(kMonths[d.month() - 1]).left(1);
            else
                out += QString::fromLatin1(kMonths[d.month() - 1]);
            break;
        case 'd':
            if (tk.count == 1)
                out += QString::number(d.day());
            else if (tk.count == 2)
                out += pad2(d.day());
            else if (tk.count == 3)
                out += QString::fromLatin1(kDays[d.dayOfWeek() - 1]).left(3);
            else
                out += QString::fromLatin1(kDays[d.dayOfWeek() - 1]);
            break;
        case 'a': // Chinese weekday: aaa 日, aaaa 星期日
            if (tk.count < 3)
                return std::nullopt;
            out += (tk.count == 3 ? QString() : QStringLiteral("星期"))
                + QString::fromUtf16(kChineseDays[d.dayOfWeek() - 1]);
            break;
        case 'h': {
            int h = t.hour();
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += tk.count == 1 ? QString::number(h) : pad2(h);
            break;
        }
        case 'M':
            out += tk.count == 1 ? QString::number(t.minute()) : pad2(t.minute());
            break;
        case 's':
            out += tk.count == 1 ? QString::number(t.second()) : pad2(t.second());
            break;
        default:
            return std::nullopt;
        }
    }
    if (!hasField)
        return std::nullopt;
    return out;
}

} // namespace

QString dateCellText(const QDateTime& when, const QString& code)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const QString ymd = QString::number(d.year()) + QLatin1Char('-') + pad2(d.month()) + QLatin1Char('-')
        + pad2(d.day());
    const QString hm = pad2(t.hour()) + QLatin1Char(':') + pad2(t.minute());
    // The display forms the workbook preview gives these codes (as a Chinese
    // spreadsheet program shows them).
    if (code == QLatin1String("yyyy-mm-dd;@"))
        return ymd;
    if (code == QLatin1String("mm-dd-yy"))
        return QString::number(d.year()) + QLatin1Char('/') + pad2(d.month()) + QLatin1Char('/')
            + pad2(d.day());
    if (code == QLatin1String("[$-F800]dddd, mmmm dd, yyyy"))
        return QStringLiteral("%1年%2月%3日 周%4")
            .arg(d.year())
            .arg(d.month())
            .arg(d.day())
            .arg(QString::fromUtf16(kChineseDays[d.dayOfWeek() - 1]));
    if (code == QLatin1String("m\"月\"d\"日\";@"))
        return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    if (code == QLatin1String("yyyy/m/d h:mm;@") || code == QLatin1String("m/d/yy \"h\":mm")
        || code == QLatin1String("m/d/yy h:mm"))
        return QStringLiteral("%1/%2/%3 %4").arg(d.year()).arg(d.month()).arg(pad2(d.day()), hm);
    if (code == QLatin1String("h:mm;@"))
        return hm;
    if (std::optional<QString> shown = renderDateCode(when, code))
        return *shown;
    return fallbackDateText(when);
}

namespace {

// One length of an SVG drawing's root in pixels (CSS units, 96 per inch);
// nothing for a percentage or what is not a length.
std::optional<double> svgLength(QStringView text)
{
    text = text.trimmed();
    struct Unit {
        const char16_t* name;
        double pixels;
    };
    static const Unit units[] = {{u"px", 1},  {u"pt", 96.0 / 72}, {u"pc", 16},
                                 {u"in", 96}, {u"cm", 96 / 2.54}, {u"mm", 96 / 25.4}};
    double factor = 1;
    for (const Unit& unit : units)
        if (text.endsWith(QStringView(unit.name))) {
            factor = unit.pixels;
            text.chop(2);
            break;
        }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0))
        return std::nullopt;
    return value * factor;
}

// The size an SVG drawing gives itself: width and height of its root element,
// else its viewBox. Read here, as the program has no SVG renderer.
QSize svgSize(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != u"svg")
        return {};
    const QXmlStreamAttributes attributes = xml.attributes();
    const std::optional<double> width = svgLength(attributes.value(QLatin1String("width")));
    const std::optional<double> height = svgLength(attributes.value(QLatin1String("height")));
    if (width && height)
        return QSize(int(std::lround(*width)), int(std::lround(*height)));
    const QList<QStringView> box = attributes.value(QLatin1String("viewBox"))
                                       .split(QRegularExpression(u"[\\s,]+"_qs), Qt::SkipEmptyParts);
    if (box.size() == 4) {
        const std::optional<double> w = svgLength(box[2]);
        const std::optional<double> h = svgLength(box[3]);
        if (w && h)
            return QSize(int(std::lround(*w)), int(std::lround(*h)));
    }
    return {};
}

} // namespace

std::optional<ooxml::PictureValue> cellPictureValue(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    ooxml::PictureValue picture;
    picture.source = bytes;
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        picture.format = QStringLiteral("image/png");
    else if (bytes.startsWith("\xff\xd8\xff"))
        picture.format = QStringLiteral("image/jpeg");
    else if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        picture.format = QStringLiteral("image/gif");
    else if (bytes.startsWith("BM") && bytes.size() > 26)
        picture.format = QStringLiteral("image/bmp");
    else {
        const QByteArray head = bytes.left(1024).trimmed();
        if ((head.startsWith("<?xml") || head.startsWith("<svg") || head.startsWith("\xef\xbb\xbf"))
            && head.contains("<svg"))
            picture.format = QStringLiteral("image/svg+xml");
    }

    QSize size;
    if (picture.format == QLatin1String("image/svg+xml")) {
        size = svgSize(bytes);
    } else if (!picture.format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        size = reader.size();
        if (!size.isValid()) {
            const QImage image = QImage::fromData(bytes);
            if (image.isNull())
                return std::nullopt; // says PNG or JPEG, is neither
            size = image.size();
        }
    } else {
        // Another format (WebP, TIFF, ...): documents take it as PNG.
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return std::nullopt;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return std::nullopt;
        picture.source = out.data();
        picture.format = QStringLiteral("image/png");
        size = image.size();
    }
    if (!size.isValid() || size.isEmpty())
        size = QSize(kCellPictureBox, kCellPictureBox);
    const double scale = std::min(double(kCellPictureBox) / size.width(),
                                  double(kCellPictureBox) / size.height());
    picture.width = std::max(1.0, std::round(size.width() * scale));
    picture.height = std::max(1.0, std::round(size.height() * scale));
    return picture;
}

namespace {

QString numberFormatCode(const ooxml::CellFormat& format)
{
    if (!format.numberFormat.isEmpty())
        return format.numberFormat;
    return ooxml::builtinNumberFormat(format.numberFormatId);
}

// What a title cell shows.
QString shownText(const ooxml::Workbook& wb, const ooxml::Cell& cell)
{
    const CellValue& v = cell.value;
    switch (v.type) {
    case CellValue::Type::Text:
    case CellValue::Type::Error:
        return v.text;
    case CellValue::Type::Number:
        return ooxml::documentNumberText(v.number);
    case CellValue::Type::Boolean:
        return v.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellValue::Type::Date:
        return dateCellText(v.dateTime, numberFormatCode(wb.cellFormat(cell.style)));
    case CellValue::Type::Empty:
        break;
    }
    return QString();
}

} // namespace

std::optional<DataTable> readDataWorkbook(const QByteArray& bytes, ooxml::EngineError* error)
{
    ooxml::Workbook wb;
    QString text;
    if (!wb.load(bytes, &text))
        return ooxml::fail(error, ooxml::ErrorCode::NotWorkbook, text), std::nullopt;
    if (wb.sheets().isEmpty())
        return ooxml::fail(error, ooxml::ErrorCode::NoSheets, QStringLiteral("the workbook has no sheet")),
               std::nullopt;
    const std::optional<ooxml::SheetData> sheet = wb.readSheet(0, &text);
    if (!sheet)
        return ooxml::fail(error, ooxml::ErrorCode::DamagedSheet, text, wb.sheets().first().name),
               std::nullopt;

    // Pictures of both forms. A damaged picture table costs the pictures, not the
    // values: those cells then give their stored text.
    ooxml::CellPictures pictures;
    pictures.load(wb.package());
    QHash<qint64, int> valueMetadata;
    if (pictures.excelCount() > 0)
        valueMetadata = ooxml::readCellValueMetadata(wb.package(), wb.sheets().first().part)
                            .value_or(QHash<qint64, int>());

    DataTable table;
    if (sheet->cells.isEmpty())
        return table;
    int firstRow = INT_MAX, firstColumn = INT_MAX, lastRow = 0, lastColumn = 0;
    for (const ooxml::Cell& c : sheet->cells) {
        firstRow = std::min(firstRow, c.row);
        firstColumn = std::min(firstColumn, c.column);
        lastRow = std::max(lastRow, c.row);
        lastColumn = std::max(lastColumn, c.column);
    }

    QStringList shown;
    for (int c = firstColumn; c <= lastColumn; ++c) {
        const ooxml::Cell* cell = sheet->find(firstRow, c);
        shown.append(cell ? shownText(wb, *cell) : QString());
    }
    table.titles = uniqueTitles(shown);

    // Rows in sheet order; cells are row-major, so walk them once.
    const DocumentValue empty{QString()};
    DocumentRecord row;
    bool hasValue = false;
    int current = -1;
    auto flush = [&] {
        if (current >= 0 && hasValue) {
            for (const QString& title : table.titles)
                row.try_emplace(title, empty);
            table.rows.append(std::move(row));
        }
        row = DocumentRecord();
        hasValue = false;
    };
    for (const ooxml::Cell& cell : sheet->cells) {
        if (cell.row <= firstRow)
            continue;
        if (cell.row != current) {
            flush();
            current = cell.row;
        }
        const QString& title = table.titles[cell.column - firstColumn];
        const CellValue& v = cell.value;
        DocumentValue value = empty;
        bool counts = true;
        switch (v.type) {
        case CellValue::Type::Text:
            value = DocumentValue(v.text);
            counts = !v.text.isEmpty();
            break;
        case CellValue::Type::Number:
            value = DocumentValue(v.number);
            break;
        case CellValue::Type::Boolean:
            value = DocumentValue(v.boolean);
            break;
        case CellValue::Type::Date:
            value = DocumentValue(dateCellText(v.dateTime, numberFormatCode(wb.cellFormat(cell.style))));
            break;
        case CellValue::Type::Error:
        case CellValue::Type::Empty:
            counts = false;
            break;
        }
        std::optional<QByteArray> picture;
        if (v.type == CellValue::Type::Text)
            picture = pictures.byText(v.text);
        if (!picture && !valueMetadata.isEmpty()) {
            const int vm = valueMetadata.value((qint64(cell.row) << 16) | cell.column);
            if (vm > 0)
                picture = pictures.byValueMetadata(vm);
        }
        if (picture) {
            if (std::optional<ooxml::PictureValue> p = cellPictureValue(*picture)) {
                value = DocumentValue(std::move(*p));
                counts = true;
            }
        }
        hasValue = hasValue || counts;
        row.insert_or_assign(title, std::move(value));
    }
    flush();
    setNextFlags(table.rows);
    return table;
}
