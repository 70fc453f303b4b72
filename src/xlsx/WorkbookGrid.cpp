#include "WorkbookGrid.h"

#include "xlsx/IndexedColours.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr const char* kThemeTable[10] = {"#FFFFFF", "#000000", "#BFBFBF", "#323232", "#4472C4",
                                         "#ED7D31", "#A5A5A5", "#FFC000", "#5B9BD5", "#71AD47"};

const QString kUnknownFill = QStringLiteral("#C7C9CC");
const QString kBlack = QStringLiteral("#000000");

bool isHex(const QString& s)
{
    for (QChar c : s)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    return true;
}

// A colour of a fill or font: `fallback` stands for kinds the rules give no colour.
std::optional<QString> colourOf(const ooxml::CellColour& colour, const std::optional<QList<QString>>& palette,
                                const QString& fallback)
{
    switch (colour.kind) {
    case ooxml::CellColour::Kind::Rgb:
        return argbColour(colour.rgb);
    case ooxml::CellColour::Kind::Theme:
        return colour.index > 9 ? fallback : themeColour(colour.index, colour.tint);
    case ooxml::CellColour::Kind::Indexed:
        if (std::optional<QString> c = indexedColour(colour.index, palette))
            return c;
        return fallback;
    case ooxml::CellColour::Kind::Other:
        break;
    }
    return fallback;
}

int decimalsOf(const QString& format)
{
    static const QRegularExpression re(QStringLiteral("0\\.(0+)(?=_|;|$)"));
    const QRegularExpressionMatch m = re.match(format);
    return m.hasMatch() ? int(m.capturedLength(1)) : 0;
}

QString grouped(const QString& digits)
{
    const bool negative = digits.startsWith(QLatin1Char('-'));
    QString body = negative ? digits.mid(1) : digits;
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? body : body.left(point);
    const QString rest = point < 0 ? QString() : body.mid(point);
    for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
        integer.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + integer + rest;
}

QString weekday(const QDate& d)
{
    static const char16_t* const names[7] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
    return QString::fromUtf16(names[d.dayOfWeek() - 1]);
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

bool hasValue(const ooxml::CellValue& v)
{
    return v.type != ooxml::CellValue::Type::Empty;
}

// Which columns of a row merged ranges cover, answered from the ranges alone. A
// sweep down the rows keeps the ranges open at the current row as counts per
// column in a Fenwick tree over the sheet's 16,384 columns: each range is opened
// and closed once, each question costs a walk of 15 steps. Memory follows the
// number of ranges, time the ranges and the cells asked about, never an area.
class MergeCover {
public:
    explicit MergeCover(const QList<ooxml::CellRange>& merges)
    {
        m_opening.reserve(merges.size());
        for (const ooxml::CellRange& m : merges)
            if (m.firstColumn >= 0 && m.lastColumn < kColumns && m.firstColumn <= m.lastColumn
                && m.firstRow <= m.lastRow)
                m_opening.push_back(m);
        m_closing = m_opening;
        std::sort(
            m_opening.begin(), m_opening.end(),
            [](const ooxml::CellRange& a, const ooxml::CellRange& b) { return a.firstRow < b.firstRow; });
        std::sort(m_closing.begin(), m_closing.end(),
                  [](const ooxml::CellRange& a, const ooxml::CellRange& b) { return a.lastRow < b.lastRow; });
    }

    // Rows are visited in ascending order.
    void moveTo(int row)
    {
        for (; m_opened < m_opening.size() && m_opening[m_opened].firstRow <= row; ++m_opened)
            addColumns(m_opening[m_opened], 1);
        for (; m_closed < m_closing.size() && m_closing[m_closed].lastRow < row; ++m_closed)
            addColumns(m_closing[m_closed], -1);
    }

    // Whether a range open at the current row holds the column.
    bool covers(int column) const
    {
        if (column < 0 || column >= kColumns)
            return false;
        int open = 0;
        for (int i = column + 1; i > 0; i -= i & -i)
            open += m_tree[i];
        return open > 0;
    }

private:
    static constexpr int kColumns = 16384;

    void addColumns(const ooxml::CellRange& m, int delta)
    {
        add(m.firstColumn, delta);
        add(m.lastColumn + 1, -delta);
    }
    void add(int column, int delta)
    {
        for (int i = column + 1; i <= kColumns; i += i & -i)
            m_tree[i] += delta;
    }

    std::vector<ooxml::CellRange> m_opening, m_closing; // by first row, by last row
    size_t m_opened = 0, m_closed = 0;
    std::vector<int> m_tree = std::vector<int>(kColumns + 1, 0);
};

// For each cell of the sheet (by position in data.cells): whether a merged range
// covers it. The first cell of a range is never covered, even inside another.
std::vector<bool> coveredCells(const ooxml::SheetData& data, const QHash<qint64, std::pair<int, int>>& firsts)
{
    std::vector<bool> covered(size_t(data.cells.size()), false);
    if (data.merges.isEmpty())
        return covered;
    // The sweep visits rows in order; files list cells row by row, so this
    // order is mostly the file's own.
    std::vector<int> order(size_t(data.cells.size()));
    std::iota(order.begin(), order.end(), 0);
    auto byRow = [&](int a, int b) { return data.cells[a].row < data.cells[b].row; };
    if (!std::is_sorted(order.begin(), order.end(), byRow))
        std::stable_sort(order.begin(), order.end(), byRow);
    MergeCover cover(data.merges);
    for (const int i : order) {
        const ooxml::Cell& c = data.cells[i];
        cover.moveTo(c.row);
        covered[size_t(i)] = cover.covers(c.column) && !firsts.contains((qint64(c.row) << 16) | c.column);
    }
    return covered;
}

} // namespace

bool GridStyle::operator==(const GridStyle& o) const
{
    auto sameSide = [](const std::optional<GridBorderSide>& a, const std::optional<GridBorderSide>& b) {
        return a.has_value() == b.has_value() && (!a || (a->style == b->style && a->colour == b->colour));
    };
    for (int k = 0; k < 4; ++k)
        if (!sameSide(border[k], o.border[k]))
            return false;
    return bgcolor == o.bgcolor && color == o.color && align == o.align && valign == o.valign
        && textwrap == o.textwrap && fontName == o.fontName && fontSize == o.fontSize && bold == o.bold
        && italic == o.italic;
}

const GridCell* GridRow::find(int column) const
{
    auto it = std::lower_bound(cells.cbegin(), cells.cend(), column,
                               [](const GridCell& c, int col) { return c.column < col; });
    return it != cells.cend() && it->column == column ? &*it : nullptr;
}

QString gridShortestDecimal(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN")
            : value > 0          ? QStringLiteral("Infinity")
                                 : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    const double magnitude = std::fabs(value);
    const std::chars_format form = magnitude >= 1e-7 && magnitude < 1e21 ? std::chars_format::fixed
                                                                         : std::chars_format::scientific;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, form);
    return QString::fromLatin1(buffer, int(r.ptr - buffer));
}

QString gridNumberText(double value, const QString& format)
{
    if (format.endsWith(QLatin1Char('%'))) {
        static const QRegularExpression decimals(QStringLiteral("\\.([0-9]+)%$"));
        const QRegularExpressionMatch m = decimals.match(format);
        const double percent = value * 100;
        if (m.hasMatch())
            return QString::number(percent, 'f', int(m.capturedLength(1))) + QLatin1Char('%');
        // 15 significant digits, as spreadsheets show: the product carries noise.
        return gridShortestDecimal(QString::number(percent, 'g', 15).toDouble()) + QLatin1Char('%');
    }
    if (format.contains(QLatin1Char('0'))) {
        QString prefix;
        if (format.startsWith(QLatin1Char('$')))
            prefix = QStringLiteral("$");
        else if (format.startsWith(QStringLiteral("\"¥")))
            prefix = QStringLiteral("¥");
        if (value == 0 && format.startsWith(QLatin1Char('_')))
            return QStringLiteral("-");
        QString digits = QString::number(value, 'f', decimalsOf(format));
        if (digits.startsWith(QLatin1Char('-')) && digits.toDouble() == 0)
            digits.remove(0, 1); // -0.00 reads as 0.00
        if (format.contains(QStringLiteral("#,##")))
            digits = grouped(digits);
        return prefix + digits;
    }
    return gridShortestDecimal(value);
}

QString gridDateText(const QDateTime& when, const QString& format)
{
    const QDate d = when.date();
    const QTime t = when.time();
    if (format == QLatin1String("mm-dd-yy"))
        return QStringLiteral("%1/%2/%3")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(two(d.month()), two(d.day()));
    if (format == QStringLiteral("[$-F800]dddd, mmmm dd, yyyy"))
        return QStringLiteral("%1年%2月%3日 %4").arg(d.year()).arg(d.month()).arg(d.day()).arg(weekday(d));
    if (format == QStringLiteral("m\"月\"d\"日\";@"))
        return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    if (format == QLatin1String("yyyy/m/d h:mm;@") || format == QLatin1String("m/d/yy \"h\":mm"))
        return QStringLiteral("%1/%2/%3 %4:%5")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month())
            .arg(two(d.day()), two(t.hour()), two(t.minute()));
    if (format == QLatin1String("h:mm;@"))
        return two(t.hour()) + QLatin1Char(':') + two(t.minute());
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(two(d.month()), two(d.day()));
}

QString gridCellText(const ooxml::CellValue& v, const QString& numberFormat)
{
    using Type = ooxml::CellValue::Type;
    const bool formula = !v.formula.isEmpty();
    switch (v.type) {
    case Type::Empty:
        return QString();
    case Type::Number:
        if (formula || numberFormat.isEmpty())
            return gridShortestDecimal(v.number);
        return gridNumberText(v.number, numberFormat);
    case Type::Date:
        return v.dateTime.isValid() ? gridDateText(v.dateTime, numberFormat) : gridShortestDecimal(v.number);
    case Type::Text:
    case Type::Error:
        return v.text;
    case Type::Boolean:
        return v.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return QString();
}

std::optional<QString> argbColour(const QString& text)
{
    QString s = text;
    if (s.size() == 7 && s.startsWith(QLatin1Char('#')) && isHex(s.mid(1)))
        return s;
    if (s.size() == 6 && isHex(s))
        return QLatin1Char('#') + s;
    if (s.size() == 8 && isHex(s))
        return QLatin1Char('#') + s.mid(2).toLower();
    return std::nullopt;
}

QString themeColour(int index, std::optional<double> tint)
{
    if (index < 0 || index > 9)
        return kUnknownFill;
    const uint rgb = QString::fromLatin1(kThemeTable[index] + 1).toUInt(nullptr, 16);
    int channels[3] = {int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff)};
    const double t = tint && std::isfinite(*tint) ? std::clamp(*tint, -1.0, 1.0) : 0.0;
    for (int& c : channels) {
        if (t > 0)
            c = int(std::floor(c + (255 - c) * t));
        else if (t < 0)
            c = int(std::floor(c * (1 - std::fabs(t))));
    }
    return QStringLiteral("#%1%2%3")
        .arg(channels[0], 2, 16, QLatin1Char('0'))
        .arg(channels[1], 2, 16, QLatin1Char('0'))
        .arg(channels[2], 2, 16, QLatin1Char('0'));
}

std::optional<QString> indexedColour(int index, const std::optional<QList<QString>>& palette)
{
    if (index == 64)
        return kBlack; // the system's foreground colour
    if (index < 0 || index >= 64)
        return std::nullopt;
    // A workbook with a palette of its own means its own colours by the indexes.
    if (palette && index < palette->size())
        if (std::optional<QString> c = argbColour(palette->at(index)))
            return c;
    return QLatin1Char('#') + QString::fromLatin1(ooxml::kStandardIndexedColours[index]);
}

GridStyle gridStyleOf(const ooxml::RawCellFormat& f, const std::optional<QList<QString>>& palette)
{
    GridStyle s;
    s.fontName = f.fontName;
    s.fontSize = f.fontSize;
    s.bold = f.bold;
    s.italic = f.italic;
    // A fill without a pattern shows nothing, whatever colour it names.
    if (f.fillForeground && !f.fillPattern.isEmpty() && f.fillPattern != QLatin1String("none"))
        s.bgcolor = colourOf(*f.fillForeground, palette, kUnknownFill);
    if (f.fontColour)
        s.color = colourOf(*f.fontColour, palette, kBlack);
    s.align = f.horizontal;
    s.valign = f.vertical;
    s.textwrap = f.wrapText;
    for (int k = 0; k < 4; ++k) {
        if (!f.border[k])
            continue;
        GridBorderSide side;
        side.style = f.border[k]->style.isEmpty() ? QStringLiteral("thin") : f.border[k]->style;
        if (!f.border[k]->colour) {
            side.colour = kBlack;
        } else {
            const ooxml::CellColour& c = *f.border[k]->colour;
            switch (c.kind) {
            case ooxml::CellColour::Kind::Rgb:
                side.colour = argbColour(c.rgb);
                break;
            case ooxml::CellColour::Kind::Theme:
                side.colour = themeColour(c.index, c.tint);
                break;
            case ooxml::CellColour::Kind::Indexed:
                side.colour = indexedColour(c.index, palette);
                break;
            case ooxml::CellColour::Kind::Other:
                side.colour = kBlack;
                break;
            }
        }
        s.border[k] = side;
    }
    return s;
}

std::optional<GridSheet> SheetToGrid(const ooxml::Workbook& workbook, int sheetIndex,
                                     const GridOptions& options, QString* error)
{
    const std::optional<ooxml::SheetData> data = workbook.readSheet(sheetIndex, error);
    if (!data)
        return std::nullopt;
    GridSheet sheet;
    sheet.name = data->name;

    // Rows given without cells (a height, a format) are entries of the grid too.
    if (options.maxCells > 0 && data->cells.size() + data->rows.size() > options.maxCells) {
        sheet.tooLarge = true;
        return sheet;
    }

    // Merged ranges: the top-left cell carries the span, the others show nothing.
    QHash<qint64, std::pair<int, int>> spans;
    auto key = [](int r, int c) { return (qint64(r) << 16) | c; };
    for (const ooxml::CellRange& m : data->merges) {
        sheet.merges.append(ooxml::cellReference(m.firstRow, m.firstColumn) + QLatin1Char(':')
                            + ooxml::cellReference(m.lastRow, m.lastColumn));
        sheet.mergeRanges.append(m);
        spans.insert(key(m.firstRow, m.firstColumn), {m.lastRow - m.firstRow, m.lastColumn - m.firstColumn});
    }
    const std::vector<bool> covered = coveredCells(*data, spans);

    // Columns: the defined ones, up to 999.
    int defined = 0;
    for (const ooxml::ColumnInfo& c : data->columns)
        defined = qMax(defined, qMin(c.last + 1, 999));
    for (int c = 0; c < defined; ++c)
        sheet.columnWidths.insert(c, 80);
    for (const ooxml::ColumnInfo& c : data->columns)
        if (c.width > 0)
            for (int k = c.first; k <= c.last && k < 999; ++k)
                sheet.columnWidths.insert(k, c.width * 6);
    // Cells beyond the defined columns are offered too, or they could not be seen.
    sheet.columnLength = std::max({defined, options.minColLength, qMin(data->columnCount, 16384)});

    const std::optional<QList<QString>> palette = ooxml::StyleReader::palette(workbook);
    QHash<int, int> styleOfFormat; // cell format index -> index in sheet.styles
    auto styleFor = [&](int format) {
        auto it = styleOfFormat.constFind(format);
        if (it != styleOfFormat.cend())
            return *it;
        const int index = int(sheet.styles.size());
        sheet.styles.append(gridStyleOf(ooxml::StyleReader::rawFormat(workbook, format), palette));
        styleOfFormat.insert(format, index);
        return index;
    };
    QHash<int, QString> numberFormats;
    auto numberFormatOf = [&](int format) -> const QString& {
        auto it = numberFormats.find(format);
        if (it == numberFormats.end())
            it = numberFormats.insert(format, workbook.cellFormat(format).numberFormat);
        return *it;
    };

    for (const ooxml::RowInfo& r : data->rows) {
        GridRow& row = sheet.rows[r.row];
        row.height = r.height > 0 ? r.height : 24;
    }
    for (qsizetype i = 0; i < data->cells.size(); ++i) {
        const ooxml::Cell& c = data->cells[i];
        auto rowIt = sheet.rows.find(c.row);
        if (rowIt == sheet.rows.end())
            rowIt = sheet.rows.insert(c.row, GridRow{});
        GridCell cell;
        cell.column = c.column;
        cell.style = styleFor(c.style);
        const qint64 k = key(c.row, c.column);
        if (auto span = spans.constFind(k); span != spans.cend()) {
            cell.mergeRows = span->first;
            cell.mergeColumns = span->second;
        }
        if (!covered[size_t(i)] && hasValue(c.value)) {
            const QString text = gridCellText(
                c.value, c.value.type == ooxml::CellValue::Type::Empty ? QString() : numberFormatOf(c.style));
            cell.text = text;
        }
        rowIt->cells.append(std::move(cell));
    }
    for (GridRow& row : sheet.rows)
        std::sort(row.cells.begin(), row.cells.end(),
                  [](const GridCell& a, const GridCell& b) { return a.column < b.column; });
    const int highest = sheet.rows.isEmpty() ? 0 : sheet.rows.lastKey() + 1;
    sheet.rowLength = qMax(highest, options.minRowLength);
    if (options.maxSpanWork > 0 && gridSpanWork(sheet) > options.maxSpanWork) {
        GridSheet refused;
        refused.name = sheet.name;
        refused.tooLarge = true;
        return refused;
    }
    return sheet;
}

qint64 gridSpanWork(const GridSheet& sheet)
{
    struct Span {
        int top, bottom, width;
    };
    std::vector<Span> spans;
    for (auto it = sheet.rows.cbegin(); it != sheet.rows.cend(); ++it)
        for (const GridCell& c : it->cells)
            if (c.mergeRows > 0 || c.mergeColumns > 0) {
                const int rows = int(
                    qMin<qint64>(qint64(c.mergeRows) + 1, qMax(0, sheet.rowLength - it.key())));
                const int columns = int(
                    qMin<qint64>(qint64(c.mergeColumns) + 1, qMax(0, sheet.columnLength - c.column)));
                if (rows > 0 && columns > 0)
                    spans.push_back({it.key(), it.key() + rows - 1, columns});
            }
    std::vector<int> tops;
    tops.reserve(spans.size());
    for (const Span& s : spans)
        tops.push_back(s.top);
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    qint64 work = 0;
    for (const Span& s : spans) {
        const auto from = std::lower_bound(tops.cbegin(), tops.cend(), s.top);
        const auto to = std::upper_bound(tops.cbegin(), tops.cend(), s.bottom);
        work += qint64(to - from) + (s.bottom - s.top + 1) + s.width;
    }
    return work;
}

std::optional<QList<GridSheet>> WorkbookToGrid(const ooxml::Workbook& workbook, const GridOptions& options,
                                               QString* error)
{
    QList<GridSheet> out;
    for (int i = 0; i < workbook.sheets().size(); ++i) {
        std::optional<GridSheet> s = SheetToGrid(workbook, i, options, error);
        if (!s)
            return std::nullopt;
        out.append(std::move(*s));
    }
    return out;
}

QByteArray gridToJson(const QList<GridSheet>& sheets)
{
    using json = nlohmann::ordered_json;
    auto str = [](const QString& s) { return s.toStdString(); };
    json out = json::array();
    for (const GridSheet& s : sheets) {
        json sheet = json::object();
        sheet["name"] = str(s.name);
        if (s.tooLarge)
            sheet["tooLarge"] = true;
        json merges = json::array();
        for (const QString& m : s.merges)
            merges.push_back(str(m));
        sheet["merges"] = merges;
        json rows = json::object();
        rows["len"] = s.rowLength;
        for (auto it = s.rows.cbegin(); it != s.rows.cend(); ++it) {
            json row = json::object();
            row["height"] = it->height;
            json cells = json::object();
            for (const GridCell& c : it->cells) {
                json cell = json::object();
                if (c.text)
                    cell["text"] = str(*c.text);
                cell["style"] = c.style;
                if (c.mergeRows >= 0)
                    cell["merge"] = json::array({c.mergeRows, c.mergeColumns});
                cells[std::to_string(c.column)] = cell;
            }
            row["cells"] = cells;
            rows[std::to_string(it.key())] = row;
        }
        sheet["rows"] = rows;
        json cols = json::object();
        cols["len"] = s.columnLength;
        for (auto it = s.columnWidths.cbegin(); it != s.columnWidths.cend(); ++it)
            cols[std::to_string(it.key())] = json::object({{"width", it.value()}});
        sheet["cols"] = cols;
        json styles = json::array();
        for (const GridStyle& st : s.styles) {
            json style = json::object();
            if (st.bgcolor)
                style["bgcolor"] = str(*st.bgcolor);
            if (st.color)
                style["color"] = str(*st.color);
            if (st.align)
                style["align"] = str(*st.align);
            if (st.valign)
                style["valign"] = str(*st.valign);
            if (st.textwrap)
                style["textwrap"] = true;
            static const char* const sides[4] = {"top", "right", "bottom", "left"};
            json border = json::object();
            for (int k = 0; k < 4; ++k)
                if (st.border[k])
                    border[sides[k]] = json::array(
                        {str(st.border[k]->style),
                         st.border[k]->colour ? json(str(*st.border[k]->colour)) : json()});
            if (!border.empty())
                style["border"] = border;
            style["font"] = json::object({{"name", str(st.fontName)},
                                          {"size", st.fontSize},
                                          {"bold", st.bold},
                                          {"italic", st.italic}});
            styles.push_back(style);
        }
        sheet["styles"] = styles;
        out.push_back(sheet);
    }
    return QByteArray::fromStdString(out.dump());
}
