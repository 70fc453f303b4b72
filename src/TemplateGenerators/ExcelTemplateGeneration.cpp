#include "ExcelTemplateGeneration.h"

#include "xlsx/SheetStamp.h"

#include "files/EngineErrorText.h"

#include "xlsx/SheetEdit.h"
#include "xlsx/Workbook.h"

#include <QSet>

#include <array>

namespace {

// Rows that hold a value or a cell covered by a merged range, in row order:
// the rows 统一长宽 lines up between the template sheet and the others.
QList<int> sizedRows(const ooxml::SheetData& sheet)
{
    QSet<int> rows;
    for (const ooxml::Cell& c : sheet.cells)
        if (c.value.type != ooxml::CellValue::Type::Empty || !c.value.formula.isEmpty())
            rows.insert(c.row);
    for (const ooxml::CellRange& m : sheet.merges) {
        // Every row of a range holds a covered cell, except a one-row range's
        // only row, whose covered cells lie beside the top-left one.
        if (m.lastColumn > m.firstColumn)
            rows.insert(m.firstRow);
        for (int r = m.firstRow + 1; r <= m.lastRow; ++r)
            rows.insert(r);
    }
    QList<int> out(rows.cbegin(), rows.cend());
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<double> ownHeight(const ooxml::SheetData& sheet, int row)
{
    for (const ooxml::RowInfo& r : sheet.rows)
        if (r.row == row)
            return r.height > 0 ? std::optional<double>(r.height) : std::nullopt;
    return std::nullopt;
}

constexpr int kSizedColumns = 255; // A to IU

QList<std::optional<double>> ownWidths(const ooxml::SheetData& sheet)
{
    QList<std::optional<double>> widths(kSizedColumns);
    for (const ooxml::ColumnInfo& c : sheet.columns)
        for (int k = c.first; k <= c.last && k < kSizedColumns; ++k)
            if (c.width > 0)
                widths[k] = c.width;
    return widths;
}

// Whether sheet i has cells: a chart sheet (or an old dialog sheet) has none,
// so nothing is sized on it and it gets no print area.
bool holdsCells(const ooxml::Workbook& wb, int i)
{
    const QString type = wb.package().contentType(wb.sheets()[i].part);
    return !type.contains(QLatin1String("chartsheet")) && !type.contains(QLatin1String("dialogsheet"));
}

GenerateResult failed(GenerateFailure::Kind kind, const ooxml::EngineError& error = {},
                      const QString& name = {}, SheetNameRule rule = SheetNameRule::Ok)
{
    GenerateResult r;
    r.failure = {kind, rule, name, error};
    return r;
}

ooxml::EngineError engineError(ooxml::ErrorCode code, const QString& detail, const QString& subject = {})
{
    return ooxml::EngineError{code, subject, detail};
}

} // namespace

GenerateResult GenerateWorkbook(const QByteArray& templateBytes, const PastedTable& data,
                                const GenerateOptions& options)
{
    using Kind = GenerateFailure::Kind;
    ooxml::Workbook wb;
    ooxml::EngineError error;
    // The engine's own reason is kept: an encrypted template or an old .xls reads
    // as it does in split and merge.
    if (!wb.load(templateBytes, &error))
        return failed(Kind::Unreadable, error);
    // A Strict template is written as a usual workbook, as merge writes one:
    // more programs read it, and the copies follow the usual names.
    if (!wb.convertToTransitional(&error))
        return failed(Kind::Unreadable, error);
    const std::optional<QList<TemplateCell>> templateCells = FindTemplateCells(wb, &error);
    if (!templateCells)
        return failed(Kind::Unreadable, error);
    const std::optional<ooxml::SheetData> templateSheet = wb.readSheet(0, &error);
    if (!templateSheet)
        return failed(Kind::Unreadable, error);

    // What the other sheets are lined up with, noted before anything changes.
    QList<std::optional<double>> notedHeights;
    for (int r : sizedRows(*templateSheet))
        notedHeights.append(ownHeight(*templateSheet, r));
    const QList<std::optional<double>> notedWidths = ownWidths(*templateSheet);
    const std::optional<QString> templateArea = ooxml::SheetEditor::printArea(wb, 0);
    QString notedArea = templateArea ? ooxml::printAreaRanges(*templateArea) : QString();
    if (notedArea.isEmpty())
        notedArea = QStringLiteral("$A$1:$G$20");

    const SheetBinding binding = BindSheets(wb.sheetNames(), data);
    QHash<int, int> rowOfSheet = binding.existing;
    QSet<int> freshCopies;
    QSet<QString> addedNames; // lower case, to tell a repeat from a clash with the template
    QSet<QString> takenNames; // lower case, every sheet of the workbook
    for (const QString& n : wb.sheetNames())
        takenNames.insert(n.toLower());
    // With stamping the engine copies the template sheet once, for the first new
    // sheet; the others are stamped out of that copy once the workbook is saved.
    QList<StampedSheet> stamped;
    auto stampCopy = [&](const QString& name, const PastedRow& row) {
        StampedSheet s;
        s.name = name;
        for (const TemplateCell& cell : *templateCells)
            s.values.append(FillPlaceholders(cell.text, row));
        stamped.append(s);
    };
    StampPattern pattern;
    const bool stamp = options.stampCopies && !binding.newSheets.isEmpty();
    for (const SheetBinding::NewSheet& wanted : binding.newSheets) {
        const QString name = CutSheetName(wanted.name);
        SheetNameRule rule = CheckSheetName(name, {});
        if (rule == SheetNameRule::Ok && takenNames.contains(name.toLower()))
            rule = SheetNameRule::Taken;
        if (rule == SheetNameRule::Taken && addedNames.contains(name.toLower()))
            return failed(Kind::SameNewName,
                          engineError(ooxml::ErrorCode::DuplicateSheetName,
                                      QStringLiteral("two rows ask for a new sheet \"%1\"").arg(name), name),
                          wanted.name);
        if (rule != SheetNameRule::Ok)
            return failed(Kind::BadSheetName,
                          engineError(ooxml::ErrorCode::BadSheetName,
                                      QStringLiteral("\"%1\" cannot name a sheet").arg(name), name),
                          wanted.name, rule);
        addedNames.insert(name.toLower());
        takenNames.insert(name.toLower());
        if (stamp && !stamped.isEmpty()) {
            stampCopy(name, data.rows[wanted.row]);
            continue;
        }
        const QStringList partsBefore = wb.package().partNames();
        ooxml::EngineError copyError;
        const int index = wb.copySheet(wb, 0, name, &copyError);
        if (index < 0)
            return failed(Kind::Engine, copyError, wanted.name);
        rowOfSheet.insert(index, wanted.row);
        freshCopies.insert(index);
        if (stamp) {
            stampCopy(name, data.rows[wanted.row]);
            pattern.workbookPart = wb.package().mainPart(ooxml::rel::officeDocument);
            pattern.sheetIndex = index;
            pattern.sheetName = name;
            pattern.markers = int(templateCells->size());
            pattern.parts.append(wb.sheets()[index].part);
            const QSet<QString> before(partsBefore.cbegin(), partsBefore.cend());
            QStringList types{wb.package().contentType(wb.sheets()[index].part)};
            for (const QString& part : wb.package().partNames())
                if (!before.contains(part) && part != pattern.parts.first()) {
                    pattern.parts.append(part);
                    types.append(wb.package().contentType(part));
                }
            // Parts that hold names unique in the workbook (tables) need the engine.
            if (!canStampParts(types)) {
                GenerateOptions engineOnly = options;
                engineOnly.stampCopies = false;
                return GenerateWorkbook(templateBytes, data, engineOnly);
            }
        }
    }

    GenerateResult result;
    result.rowsWithoutName = binding.rowsWithoutName;
    QList<std::pair<int, ooxml::SheetState>> states;
    QHash<int, QString> areas;
    for (int i = 1; i < wb.sheets().size(); ++i) {
        ooxml::SheetEdit edit;
        const auto bound = rowOfSheet.constFind(i);
        const ooxml::SheetState state = wb.sheets()[i].state;
        if (bound != rowOfSheet.cend()) {
            if (!templateCells->isEmpty()) // a sheet counts as changed when values were placed
                ++result.changed;
            const PastedRow& row = data.rows[*bound];
            for (int k = 0; k < templateCells->size(); ++k) {
                const TemplateCell& cell = (*templateCells)[k];
                if (stamp && i == pattern.sheetIndex) {
                    // Marked for stamping: every copy writes its own value here.
                    edit.cells.append({cell.row, cell.column, false, stampMarker(k)});
                    continue;
                }
                const FilledValue v = FillPlaceholders(cell.text, row);
                edit.cells.append({cell.row, cell.column, v.isNumber, v.text});
            }
            if (options.hideUnchanged && state != ooxml::SheetState::Visible)
                states.append({i, ooxml::SheetState::Visible});
        } else if (options.hideUnchanged && state == ooxml::SheetState::Visible) {
            states.append({i, ooxml::SheetState::Hidden});
        }
        const bool cells = holdsCells(wb, i);
        if (options.samePrintArea && cells)
            areas.insert(i, notedArea);
        // A fresh copy has the template sheet's sizes already.
        if (options.sameCellSize && cells && !freshCopies.contains(i)) {
            const std::optional<ooxml::SheetData> sheet = wb.readSheet(i, &error);
            if (!sheet)
                return failed(Kind::Engine, error);
            // Sizes follow the filling: the filled cells hold values now.
            QList<int> rows = sizedRows(*sheet);
            for (const ooxml::CellWrite& w : std::as_const(edit.cells))
                if (!rows.contains(w.row))
                    rows.append(w.row);
            std::sort(rows.begin(), rows.end());
            for (int k = 0; k < rows.size() && k < notedHeights.size(); ++k)
                edit.rowHeights.append({rows[k], notedHeights[k]});
            edit.columnWidths = notedWidths;
        }
        if (!edit.cells.isEmpty() || !edit.rowHeights.isEmpty() || !edit.columnWidths.isEmpty()) {
            if (!ooxml::SheetEditor::edit(wb, i, edit, &error))
                return failed(Kind::Engine, error);
        }
    }
    if (!states.isEmpty() && !ooxml::SheetEditor::setStates(wb, states, &error))
        return failed(Kind::Engine, error);
    ooxml::SheetEditor::setPrintAreas(wb, areas);
    if (result.changed > 0)
        ooxml::SheetEditor::dropCalcChain(wb);
    ooxml::EngineError saveError;
    std::optional<QByteArray> bytes = wb.save(&saveError);
    if (!bytes)
        return failed(Kind::Engine, saveError);
    if (stamp) {
        if (!templateCells->isEmpty())
            result.changed += int(stamped.size()) - 1;
        bytes = stampSheets(*bytes, pattern, stamped);
        if (!bytes) {
            // The saved pattern is not as expected: the engine copies every sheet.
            GenerateOptions engineOnly = options;
            engineOnly.stampCopies = false;
            return GenerateWorkbook(templateBytes, data, engineOnly);
        }
    }
    result.bytes = std::move(bytes);
    return result;
}

QString generateFailureText(const GenerateFailure& failure)
{
    using Kind = GenerateFailure::Kind;
    const QString name = failure.name;
    switch (failure.kind) {
    case Kind::None:
        return QString();
    case Kind::Unreadable:
    case Kind::Engine:
        // In the words every page uses for the engine's code.
        return engineErrorText(failure.error);
    case Kind::SameNewName:
        return QStringLiteral("有多行数据的表名都是“%1”（表名最多取前 31 个字符），表名不能重复")
            .arg(CutSheetName(name));
    case Kind::BadSheetName:
        switch (failure.rule) {
        case SheetNameRule::Empty:
            return QStringLiteral("有一行数据的表名为空，表名不能为空");
        case SheetNameRule::ForbiddenCharacter:
            return QStringLiteral("表名“%1”含有表名中不能使用的字符 * ? : \\ / [ ]").arg(name);
        case SheetNameRule::Apostrophe:
            return QStringLiteral("表名“%1”不能以单引号开头或结尾").arg(name);
        case SheetNameRule::Reserved:
            return QStringLiteral("表名“%1”是保留名称，不能使用").arg(name);
        case SheetNameRule::Taken:
            return QStringLiteral("表名“%1”与模板中已有的表重名（不区分大小写）").arg(CutSheetName(name));
        case SheetNameRule::Ok:
            break;
        }
        break;
    }
    return QStringLiteral("未知错误");
}

QString generateFailureDetail(const GenerateFailure& failure)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(ooxml::errorCodeName(failure.error.code)),
                                        failure.error.detail);
}
