#include "SheetTemplate.h"

#include "xlsx/Workbook.h"

#include <QLocale>
#include <QSet>

QString templateTextOf(const ooxml::CellValue& value)
{
    using Type = ooxml::CellValue::Type;
    if (!value.formula.isEmpty())
        return value.formula;
    switch (value.type) {
    case Type::Number:
    case Type::Date:
        return QString::number(value.number, 'g', QLocale::FloatingPointShortest);
    case Type::Boolean:
        return value.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Text:
    case Type::Error:
        return value.text;
    case Type::Empty:
        break;
    }
    return QString();
}

namespace {

// End of the placeholder that opens at `open` ("{"), or -1: the first "}" at
// least one character later, with no line break before it.
qsizetype placeholderEnd(const QString& text, qsizetype open)
{
    for (qsizetype j = open + 1; j < text.size(); ++j) {
        const QChar c = text[j];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return -1;
        if (c == QLatin1Char('}'))
            return j > open + 1 ? j : -1;
    }
    return -1;
}

bool isPlainDecimal(const QString& s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && s[i] == QLatin1Char('-'))
        ++i;
    const qsizetype intStart = i;
    while (i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'))
        ++i;
    if (i == intStart)
        return false;
    if (i == n)
        return true;
    if (s[i] != QLatin1Char('.'))
        return false;
    const qsizetype fracStart = ++i;
    while (i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'))
        ++i;
    return i > fracStart && i == n;
}

// A decimal that a double would not give back as it was typed, because it is
// really an identifier: 007, or an 18-digit identity number.
bool looksLikeIdentifier(const QString& s)
{
    const qsizetype start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (s.size() > start + 1 && s[start] == QLatin1Char('0') && s[start + 1].isDigit())
        return true;
    int significant = 0;
    bool seenNonZero = false;
    for (qsizetype i = start; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!c.isDigit())
            continue;
        if (c != QLatin1Char('0'))
            seenNonZero = true;
        if (seenNonZero)
            ++significant;
    }
    return significant > 15;
}

} // namespace

bool hasPlaceholder(const QString& text)
{
    for (qsizetype i = text.indexOf(QLatin1Char('{')); i >= 0; i = text.indexOf(QLatin1Char('{'), i + 1))
        if (placeholderEnd(text, i) > 0)
            return true;
    return false;
}

std::optional<QList<TemplateCell>> FindTemplateCells(const ooxml::Workbook& workbook,
                                                     ooxml::EngineError* error)
{
    if (workbook.sheets().isEmpty()) {
        ooxml::fail(error, ooxml::ErrorCode::NoSheets, QStringLiteral("the workbook has no sheets"));
        return std::nullopt;
    }
    // The template sheet is the first one; a chart sheet (or an old dialog sheet)
    // has no cells to fill, and copies of it would show nothing filled.
    const ooxml::SheetInfo& first = workbook.sheets().first();
    const QString type = workbook.package().contentType(first.part);
    if (type.contains(QLatin1String("chartsheet")) || type.contains(QLatin1String("dialogsheet"))) {
        ooxml::fail(error, ooxml::ErrorCode::NotAWorksheet,
                    QStringLiteral("the first sheet is not a worksheet (%1)").arg(type), first.name);
        return std::nullopt;
    }
    // The engine's reason, naming the sheet.
    const std::optional<ooxml::SheetData> sheet = workbook.readSheet(0, error);
    if (!sheet)
        return std::nullopt;
    QList<TemplateCell> cells;
    for (const ooxml::Cell& cell : sheet->cells) {
        const QString text = templateTextOf(cell.value);
        if (text.isEmpty() || !hasPlaceholder(text))
            continue;
        cells.append({ooxml::cellReference(cell.row, cell.column), cell.row, cell.column, text});
    }
    // Files normally list cells in reading order already; some writers do not.
    std::stable_sort(cells.begin(), cells.end(), [](const TemplateCell& a, const TemplateCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    return cells;
}

FilledValue FillPlaceholders(const QString& text, const PastedRow& row)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            const qsizetype end = placeholderEnd(text, i);
            if (end > 0) {
                const QString key = text.mid(i + 1, end - i - 1);
                out += row.text(key); // empty when absent
                i = end + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    FilledValue value;
    if (isPlainDecimal(out) && !looksLikeIdentifier(out)) {
        value.isNumber = true;
        value.number = out.toDouble();
    }
    value.text = std::move(out);
    return value;
}

QString SheetKey(const QString& sheetName)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i < sheetName.size(); ++i)
        if (sheetName[i] >= QLatin1Char('0') && sheetName[i] <= QLatin1Char('9')) {
            start = i;
            break;
        }
    if (start < 0)
        return sheetName;
    qsizetype end = start;
    while (end < sheetName.size() && sheetName[end] >= QLatin1Char('0') && sheetName[end] <= QLatin1Char('9'))
        ++end;
    return sheetName.left(start) + sheetName.mid(end);
}

SheetBinding BindSheets(const QStringList& sheetNames, const PastedTable& table)
{
    SheetBinding binding;
    QSet<QString> keys;
    for (const QString& name : sheetNames)
        keys.insert(SheetKey(name));
    QHash<QString, int> firstRowOfName;
    for (int r = 0; r < table.rows.size(); ++r) {
        const PastedRow& row = table.rows[r];
        if (!row.contains(SheetNameField)) {
            ++binding.rowsWithoutName;
            continue;
        }
        const QString name = row.text(SheetNameField);
        if (!firstRowOfName.contains(name))
            firstRowOfName.insert(name, r);
        if (!keys.contains(name))
            binding.newSheets.append({name, r});
    }
    for (int s = 1; s < sheetNames.size(); ++s) {
        const auto it = firstRowOfName.constFind(SheetKey(sheetNames[s]));
        if (it != firstRowOfName.cend())
            binding.existing.insert(s, *it);
    }
    return binding;
}

QString CutSheetName(const QString& name)
{
    if (name.size() <= 31)
        return name;
    const qsizetype cut = name[30].isHighSurrogate() ? 30 : 31;
    return name.left(cut);
}

SheetNameRule CheckSheetName(const QString& name, const QStringList& existing)
{
    if (name.isEmpty())
        return SheetNameRule::Empty;
    for (QChar c : name)
        if (QStringLiteral("*?:\\/[]").contains(c))
            return SheetNameRule::ForbiddenCharacter;
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return SheetNameRule::Apostrophe;
    if (name.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0)
        return SheetNameRule::Reserved;
    for (const QString& e : existing)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return SheetNameRule::Taken;
    return SheetNameRule::Ok;
}
